#include "editor/driver/rur_driver_src.h"

#include "editor/common/ZBandLtdSampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

void* Make(int32_t quality, double ratio, int32_t largestBlock)
{
    if (!(ratio > 0.0) || largestBlock <= 0)
        return nullptr;
    // The history the taps read is sized for ratios down to the minimum, and a ratio above 1 reads no
    // further than 1 does; just below the ratio, so that the exact (double) ratio set next is taken.
    const float minimum = std::nextafter(std::min(float(ratio), 1.0f), 0.0f);
    auto* c = new (std::nothrow)
        orvel::ZBandLtdSampleRateConverter(static_cast<unsigned long>(largestBlock), minimum, RUR_DriverConverterQuality(quality),
                                           float(ratio));
    if (!c)
        return nullptr;
    if (c->Taps() == 0)
    {
        delete c;
        return nullptr;
    }
    c->SetRatio(ratio);
    return c;
}

int32_t Convert(void* converter, const float* in, float* out, int32_t n)
{
    return int32_t(static_cast<orvel::ZBandLtdSampleRateConverter*>(converter)->Convert(in, out, n));
}

void Dispose(void* converter)
{
    delete static_cast<orvel::ZBandLtdSampleRateConverter*>(converter);
}

constexpr TamsinRateConverter kConverter{Make, Convert, Dispose};

} // namespace

long RUR_DriverConverterQuality(int32_t srcQuality)
{
    // Each step of the setting roughly doubles the taps; the best is the converter's top quality.
    static constexpr long kQualities[5] = {4, 6, 8, 9, orvel::kBandLtdTopQuality};
    return kQualities[std::clamp(srcQuality, 1, 5) - 1];
}

const TamsinRateConverter& RUR_DriverRateConverter()
{
    return kConverter;
}
