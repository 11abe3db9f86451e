#include "tessel/controls/ZFixedPointText.h"

#include <cstdio>

namespace orvel
{

ZString FixedPointText(double value, long precision)
{
    if (precision < 0)
        precision = kDefaultTrailingPrecision;
    if (precision > kMaxTrailingPrecision)
        precision = kMaxTrailingPrecision;
    // Room for any float at the largest precision: 39 integer digits, the point and 12 decimals.
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", int(precision), value);
    return ZString(text);
}

} // namespace orvel
