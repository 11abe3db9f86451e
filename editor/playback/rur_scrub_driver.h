#pragma once
// The driver's side of snippet scrubbing: two snippet buffers, one played by the driver's output in a
// loop while the main thread prepares the next snippet into the other, and the switch between them,
// which happens only at the played snippet's end and only to a finished snippet.
// Thread: RUR_ASIOScrubSource on the driver's audio thread (it never allocates, waits or locks); the
// rest on the main thread.

#include "editor/common/rur_types.h"
#include "editor/playback/rur_scrub_driver_state.h"

#include <atomic>

// Which buffer plays and whether the other holds a finished snippet, in one word so that the
// main thread and the output never disagree on it: bit 0 (the played buffer, 0 A, 1 B) and bit 1 (a
// new snippet is ready in the other buffer).
constexpr uint8_t kScrubPlaysB = 0x1, kScrubSwitchReady = 0x2;

// Audio thread, once per output block of `blockFrames`: advances the counter modulo the snippet
// length, switches to a ready snippet when the counter comes back to 0, and gives the buffer to play
// with the frame offset into it (the counter). Null when no snippet buffer exists.
Ptr RUR_ASIOScrubSource(int32_t blockFrames, int32_t* offset);
// Main thread: takes back a ready snippet that has not been switched to yet and answers the buffer
// the next snippet may be written into (the one not playing); null without buffers.
Ptr RUR_ASIOScrubClaimSpare();
// Main thread: the spare buffer holds a finished snippet; the output switches to it at the end of the
// snippet that plays.
void RUR_ASIOScrubPublish();
