#pragma once
// What the output engines leave for the main thread while they play: the buffer boundary they last
// crossed, the frames handed over, the end flag and the driver's levels. The buffer callbacks and the
// driver's audio context write these; the play-cursor follow and the meters read them on the main
// thread without locks, so every value written from another thread is atomic.

#include <atomic>
#include <cstdint>

// Frames handed to the output since playback started (the driver counts its own buffers into it).
extern std::atomic<int32_t> SamplesPlayed;
// Frames per refill of a playback buffer.
extern std::atomic<int32_t> dbIncSize;
// Set when the last buffer of the playing entry has been handed over.
extern std::atomic<uint8_t> gTimeToStop;
// The tick of the last Sound Manager buffer switch: the meters read the meter buffer from there.
extern std::atomic<uint32_t> lastBufferTick;
// Frames by which the driver's play bar trails the buffer boundary.
extern std::atomic<int32_t> gASIOPlaybarOffset;

// The driver's output levels on the meter scale (0 to 200) and its clip flags, one per side. The
// driver's audio context sets them; the main thread clears a clip flag when its lamp goes dark.
struct ASIOMeterLevels
{
    std::atomic<int32_t> left{0};
    std::atomic<int32_t> right{0};
    std::atomic<uint8_t> leftClip{0};
    std::atomic<uint8_t> rightClip{0};
};
extern ASIOMeterLevels gASIOMeters;
