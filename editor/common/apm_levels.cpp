#include "editor/common/apm_levels.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace
{

double PercentTodBOf(double percent)
{
    if (percent == 100.0)
        return 0.0;
    if (percent == 0.0)
        return -std::numeric_limits<double>::infinity();
    // A typed negative percentage is taken by its magnitude: -50 % halves the level (-6.02 dB), where
    // negating the result would have turned the cut into a boost.
    return 20.0 * std::log10(std::fabs(percent) / 100.0);
}

} // namespace

float PercentTodB(int32_t percent)
{
    return float(PercentTodBOf(double(percent)));
}

float PercentTodBF(float percent)
{
    return float(PercentTodBOf(double(percent)));
}

int32_t dBToPercent(float dB)
{
    const double percent = std::trunc(100.0 * std::pow(10.0, double(dB) / 20.0));
    if (std::isnan(percent))
        return 0;
    // A gain so large that its percentage leaves the int32 range is held at the range's end rather
    // than converted into an undefined value.
    if (percent >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(percent);
}

float dBToPercentF(float dB)
{
    return float(100.0 * std::pow(10.0, double(dB) / 20.0));
}

double __fsqrt(double x)
{
    return __builtin_sqrt(x);
}

namespace
{

double LibrarySqrt(double x)
{
    return std::sqrt(x);
}

} // namespace

SquareRootFunction GetSquareRootFunction(bool hardware)
{
    return hardware ? &__fsqrt : &LibrarySqrt;
}

bool IsG5()
{
#if defined(__powerpc64__) || defined(__ppc64__)
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("cpu", 0) == 0 && line.find("970") != std::string::npos)
            return true;
#endif
    return false;
}

SquareRootFunction opt_sqrt = GetSquareRootFunction(IsG5());
