#pragma once
// The microsecond clock that the debug Benchmark routines read.

#include "platform/mp/timing.h"

#include <cstdint>

namespace orvel::dsp_debug
{

inline uint64_t Now()
{
    UnsignedWide now;
    Microseconds(&now);
    return (uint64_t(now.hi) << 32) | now.lo;
}

} // namespace orvel::dsp_debug
