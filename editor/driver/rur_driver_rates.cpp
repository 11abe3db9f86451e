/*
 * Turns a driver's rate ranges into a flat list of whole-number rates. BuildInputSampleRates
 * replaces the shared array, so pointers to the old one go stale, then passes each rate found to
 * AddRateToList.
 */
#include "editor/driver/rur_driver_rates.h"

#include "editor/common/rur_utils.h"

const double ASIOSampleRates[kASIOStandardRateCount] = {192000.0, 96000.0, 88200.0, 88000.0, 64000.0,
                                                        48000.0,  44100.0, 32000.0, 22050.0, 11025.0};
ASIOInputRates gASIOInputRates{0, nullptr};

void AddRateToList(int32_t rate)
{
    // Null until the first build, or after a failed allocation.
    if (!gASIOInputRates.rates)
        return;
    for (int16_t i = 0; i < gASIOInputRates.count; ++i)
        if (gASIOInputRates.rates[i] == rate)
            return;
    // The list has room for kMaxASIOInputRates; a driver reporting more keeps the first ones.
    if (gASIOInputRates.count >= kMaxASIOInputRates)
        return;
    gASIOInputRates.rates[gASIOInputRates.count++] = rate;
}

void BuildInputSampleRates(int32_t (*getRates)(const double** pairs))
{
    ZephDisposePtr(reinterpret_cast<Ptr>(gASIOInputRates.rates));
    // Zeroed before allocating, so a failure leaves an empty list.
    gASIOInputRates.count = 0;
    gASIOInputRates.rates =
        reinterpret_cast<int32_t*>(ZephNewPtrClear(Size(kMaxASIOInputRates) * Size(sizeof(int32_t))));
    if (!getRates || !gASIOInputRates.rates)
        return;
    const double* pairs = nullptr;
    const int32_t doubles = getRates(&pairs);
    if (doubles <= 0 || !pairs)
        return;
    // The count is of doubles, not pairs; an odd last one is ignored.
    for (int32_t i = 0; i + 1 < doubles; i += 2)
    {
        // Equal ends add that rate even if non-standard; 44100 to 96000 adds the six standard
        // rates from 96000 down to 44100.
        const double low = pairs[i], high = pairs[i + 1];
        if (low == high)
            AddRateToList(int32_t(low));
        else
            for (double rate : ASIOSampleRates)
                if (rate >= low && rate <= high)
                    AddRateToList(int32_t(rate));
    }
}
