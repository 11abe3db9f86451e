#pragma once
// Plays the queue out through a driver whose clock the test steps by hand: the buffer halves the
// driver's switch hands over, collected as they are played.

#include "editor/driver/rur_driver.h"
#include "editor/documents/rur_sm.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_smout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace driver_playout
{
// Waits until the refill the last switch asked for has been read and converted.
inline void SettleRefills()
{
    RUR_WaitRefillIdle();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RUR_ReadRequestsArePending() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Appends the `frames` 32-bit frames of output half `half` of the driver's first two channels,
// interleaved left, right.
inline void Collect(const ASIODriverRecord& r, int half, int32_t frames, std::vector<int32_t>* out)
{
    const auto* left = static_cast<const int32_t*>(r.bufferInfos[0].buffers[half]);
    const auto* right = static_cast<const int32_t*>(r.bufferInfos[1].buffers[half]);
    for (int32_t i = 0; i < frames; ++i)
    {
        out->push_back(left[i]);
        out->push_back(right[i]);
    }
}

// From the start on, steps the clock one half at a time (step()) while the driver plays, collecting
// each half and letting its refill settle: at most 1000 steps, and no more once `enough` samples are
// there when that is not 0. The first switch after the start sends the start's block, into the half
// after the one the last idle switch asked for. Returns the interleaved samples played.
template <typename Step>
std::vector<int32_t> PlayOut(const ASIODriverRecord& r, int32_t frames, Step step, size_t enough = 0)
{
    std::vector<int32_t> played;
    int half = ThePlayback().driverPlay.gASIOWhichBuffer.load() ^ 1;
    for (int i = 0; i < 1000 && r.mode.load() == kASIOModePlaying && (enough == 0 || played.size() < enough);
         ++i)
    {
        step();
        Collect(r, half, frames, &played);
        half ^= 1;
        SettleRefills();
    }
    return played;
}

// Fails for each of the first five frames in [from, to) of `played` (interleaved left, right) whose
// sample is not `want(frame, side)`, naming the frame and side.
template <typename Want>
void ExpectFrames(const std::vector<int32_t>& played, int32_t from, int32_t to, Want want)
{
    size_t mismatches = 0;
    for (int32_t k = from; k < to && mismatches < 5; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const int64_t expected = want(k, c);
            if (played[size_t(2 * k + c)] != expected)
            {
                ADD_FAILURE() << "frame " << k << " side " << c << ": " << played[size_t(2 * k + c)]
                              << " != " << expected;
                ++mismatches;
            }
        }
}

} // namespace driver_playout
