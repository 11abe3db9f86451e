#pragma once
// The driver engine's link to the rest of playback: the scheduler's hooks through which it starts and
// stops playing a queue entry, and the driver host's table of the engine's callbacks. What it shares
// with the Sound Manager engine is in rur_smout.h (the double buffer's position and size, the stop flag,
// the buffer boundary and the buffer callback) and rur_refill.h (the refill of a queue entry).

#include "editor/playback/rur_driver_link_state.h"

// Installs the driver's start and stop of playback as the scheduler's hooks.
void RUR_ASIOInstallPlaybackHooks();
