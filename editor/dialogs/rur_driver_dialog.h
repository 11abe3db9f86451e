#pragma once
// The driver's settings: the CoreAudio Playback dialog (clock source, a fixed sample rate or none, the
// output channel pair, the quality of the driver's real-time rate conversion), the driver's own
// control panel, and the list of recording rates the driver supports.
// Thread: main thread.

#include "editor/common/rur_types.h"

constexpr int16_t kASIODialogID = 563;
constexpr int kASIOStandardRateCount = 10;
constexpr int kMaxASIOInputRates = 100;

// The standard rates offered; the dialog offers the first nine.
extern const double ASIOSampleRates[kASIOStandardRateCount];

// The recording rates the driver supports, in the order found, without duplicates.
struct ASIOInputRates
{
    int16_t count;
    int32_t* rates; // room for kMaxASIOInputRates
};
extern ASIOInputRates gASIOInputRates;

// 0 when a driver is current or OK ended the dialog, else -1 (also when the dialog cannot be made).
int16_t RUR_DoASIODialog();
// Opens the driver's control panel and takes over its new settings; offers to remove the inserted
// effects when the buffer size changed while any is active.
void RUR_ASIOHardwareSettings();
// Rebuilds gASIOInputRates from the current driver's rate ranges.
void BuildInputSampleRates();
// Appends rate unless listed already; a rate past the list's room of kMaxASIOInputRates is dropped.
void AddRateToList(int32_t rate);
