#pragma once
// The state of rur_compression, a part of the one FileFormats object (file_formats.h), apart from
// rur_compression.h so that the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/sound/SoundConverter.h"

// One installed sound compressor. The settings are the converter's 'wave' data, filled by the options
// dialog or the first conversion that finds none, kept only while the program runs.
struct CompressorEntry
{
    OSType type; // the component's subtype, also the sound format it makes
    Handle settings;
    Str255 name;
};

constexpr int kMaxCompressors = 50;

// The decoding state of one compressed file. Adaptive packets depend on those before them, so a read
// continues the previous one's converter when it starts where that ended, and starts over otherwise.
struct CompressedDecodeState
{
    const RURFile* file = nullptr;
    int16_t dataRef = 0;
    OSType type = 0;
    SoundConverter converter = nullptr;
    int64_t nextPacket = 0;
};

// The compressors and the decoder, held by FileFormats (file_formats.h): TheFileFormats().compression.
struct CompressionState
{
    CompressorEntry compressorList[kMaxCompressors]{};
    int16_t gNumSoundCompressors = 0;
    CompressedDecodeState sDecode;
};
