#pragma once
// The driver's settings: the CoreAudio Playback dialog (clock source, a fixed sample rate or none, the
// output channel pair, the quality of the driver's real-time rate conversion), the driver's own
// control panel. The rates it offers are the driver's (rur_driver_rates.h).
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "editor/driver/rur_driver_rates.h"

constexpr int16_t kASIODialogID = 563;

// 0 when a driver is current or OK ended the dialog, else -1 (also when the dialog cannot be made).
int16_t RUR_DoASIODialog();
// Opens the driver's control panel and takes over its new settings; offers to remove the inserted
// effects when the buffer size changed while any is active.
void RUR_ASIOHardwareSettings();
