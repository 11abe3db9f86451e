#pragma once
// What the driver engine shares with the Sound Manager engine: the double buffer's position and size,
// the stop flag and the buffer boundary the play cursor reads, and the refill of a playback buffer.
// The Sound Manager engine owns these; the definitions in rur_driver_link.cpp are weak and give way
// to that engine's own once it is linked in.
// Thread: written by the start routines on the main thread and by the buffer callbacks on the audio
// thread, so every value is atomic.

#include "editor/rur_types.h"

#include <atomic>

extern std::atomic<int32_t> SamplesPlayed; // the document frame of the play position
extern std::atomic<int32_t> dbIncSize;     // frames per playback buffer (per refill)
extern std::atomic<int32_t> gLastIndex;    // the buffer boundary the play cursor follows
extern std::atomic<uint8_t> gTimeToStop;
extern std::atomic<uint32_t> gTickStart;

// The buffer callback: with the driver as output it refills the playback buffer just played out
// (gdb[1 - whichBuffer]) and flips whichBuffer. Thread: audio.
void SoundBuffCmdCallback(void* channel, void* command);
// Issues the asynchronous reads that fill buffer with the next dbIncSize frames of queue entry
// `entry` from SamplesPlayed. Thread: any; never blocks.
void RUR_MaintainAQEvent(int16_t entry, Ptr buffer);
