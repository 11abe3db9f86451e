#pragma once
// What the output engines leave for the main thread while they play: the buffer boundary they last
// crossed, the frames handed over, the end flag, the playback speed and the driver's levels. The
// buffer callbacks and the driver's audio context write these; the play-cursor follow and the meters
// read them on the main thread without locks, so every value written from another thread is atomic.
//
// The Sound Manager engine and the driver host own these values and define them; the definitions in
// rur_playreport.cpp are weak, so they stand only while neither engine is linked (as in this part's
// own tests) and give way to the engines' definitions otherwise. Names and types match theirs.

#include <atomic>
#include <cstdint>

// Frames per refill of a playback buffer.
extern std::atomic<int32_t> dbIncSize;
// The frame the next refill starts at.
extern std::atomic<int32_t> SamplesPlayed;
// Set when the last buffer of the playing entry has been handed over.
extern std::atomic<uint8_t> gTimeToStop;
// The frame of the last buffer boundary, and the tick at which the Sound Manager engine crossed it
// (lastReadClick, rur_sm.h, is the tick the follow extrapolates from).
extern std::atomic<int32_t> gLastIndex;
extern std::atomic<uint32_t> lastBufferTick;
// The playback speed factor (1 normal, negative in reverse). Main thread.
extern float gPlayRate;
// Frames by which the driver's play bar trails the buffer boundary.
extern std::atomic<int32_t> gASIOPlaybarOffset;

// The driver's output levels on the meter scale (0 to 200) and its clip flags, one per side. The
// driver's audio context sets them; the main thread clears a clip flag when its lamp goes dark.
struct ASIOMeters
{
    std::atomic<int32_t> left{0};
    std::atomic<int32_t> right{0};
    std::atomic<uint8_t> leftClip{0};
    std::atomic<uint8_t> rightClip{0};
};
extern ASIOMeters gASIOMeters;
