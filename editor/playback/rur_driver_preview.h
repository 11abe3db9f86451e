#pragma once
// The preview engine: plays audio that does not come from a queue entry through the driver. The
// caller gives the format and a fill callback; the engine runs the driver's double buffer and asks
// the callback for every new block. The caller sets up once, then starts; it stops before starting
// anew or when done.
// Thread: APE_Setup, APE_Start and APE_Stop on the main thread; the fill callback on the driver's
// audio thread, where it must not block (it only issues asynchronous reads, or copies).

#include "editor/common/rur_types.h"
#include "editor/playback/rur_driver_preview_state.h"

#include <atomic>

void APE_Setup(double rate, int16_t channels, int16_t bytesPerSample, APEFillProc fill, APERealTimeProc realTime);
// Starts playing at sample position `position`; 1.
int16_t APE_Start(int32_t position);
// fromCallback: 1 when called from the driver's callback.
void APE_Stop(uint8_t fromCallback);
