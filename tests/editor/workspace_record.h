#pragma once
// An empty workspace of a given shape, made for a test that then writes its samples through the sample
// writer.

#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"

#include <cstdint>
#include <gtest/gtest.h>

// A workspace record of `frames` frames of `channels` at `bits` and `rate`, its samples not yet
// written. Its file is made for `sampleBytes` bytes a sample (0: bits / 8).
inline RURFile* NewWorkspaceRecord(int16_t bits, int16_t channels, int32_t frames, double rate = 44100.0,
                                   int sampleBytes = 0)
{
    const int width = sampleBytes > 0 ? sampleBytes : bits / 8;
    const int16_t slot = RUR_CreateTempFile(int64_t(frames) * channels * width);
    EXPECT_GE(slot, 0);
    RURFile* f = &availRUR[slot];
    f->frames = frames;
    f->channels = channels;
    f->bits = bits;
    f->rate = rate;
    return f;
}
