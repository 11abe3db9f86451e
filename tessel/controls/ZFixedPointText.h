#pragma once
// The text of a value with a fixed number of digits after the point, as the number display and the
// meter slider's thumb show it ("%.2f" for two digits). A precision that a setup leaves out reads as a
// negative count, which no format can carry: such a value is shown with kDefaultTrailingPrecision
// digits. Precisions above kMaxTrailingPrecision are held there.

#include "tessel/core/ZString.h"

namespace orvel
{

constexpr long kDefaultTrailingPrecision = 2;
constexpr long kMaxTrailingPrecision = 12;

ZString FixedPointText(double value, long precision);

} // namespace orvel
