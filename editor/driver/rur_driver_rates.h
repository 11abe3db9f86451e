#pragma once
// The sample rates of the current driver: the standard rates offered, and the list of recording rates
// the driver supports.
// Thread: main thread.

#include "editor/common/rur_types.h"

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

// Rebuilds gASIOInputRates from a driver's rate ranges, as its getRates entry point gives them (the
// current driver's; null for a driver without one, which leaves the list empty).
void BuildInputSampleRates(int32_t (*getRates)(const double** pairs));
// Appends rate unless listed already; a rate past the list's room of kMaxASIOInputRates is dropped.
void AddRateToList(int32_t rate);
