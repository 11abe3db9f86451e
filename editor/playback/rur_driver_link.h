#pragma once
// What the driver engine shares with the Sound Manager engine (rur_smout.h: the double buffer's
// position and size, the stop flag, the buffer boundary and the buffer callback; rur_scheduler.h: the
// refill of a queue entry and the hooks the driver installs), and the preview engine's own refill.

#include "editor/playback/rur_scheduler.h"
#include "editor/playback/rur_smout.h"

#include <atomic>

// The preview engine's share of the buffer callback: refills the playback buffer just played out
// (gdb[1 - whichBuffer]) through the fill callback, then flips whichBuffer. Thread: audio.
void RUR_ASIOPreviewRefill();
// Installs the driver's start and stop of playback as the scheduler's hooks.
void RUR_ASIOInstallPlaybackHooks();

// This concern's state, a part of the one Playback object (playback.h).
struct DriverLinkState
{
    std::atomic<uint32_t> gTickStart{0}; // TickCount at the start of a play
};
