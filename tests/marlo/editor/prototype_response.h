#pragma once
// The response the equaliser's graph draws, designed independently: the squared magnitude of each
// band type's analog second-order prototype, in double precision.

#include <algorithm>
#include <cmath>

namespace marlo_test
{

// The squared magnitude, in dB, of a band's analog second-order prototype at `f` Hz (the shelves'
// slope term taken as 0 where it has no real value), worked out in double precision.
inline double PrototypeDb(long type, double f0, double gainDb, double q, double f)
{
    const double pi = 3.14159265358979323846;
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * pi * f0, w = 2 * pi * f;
    const double d = w0 * w0 - w * w;
    const double b2 = std::max(0.0, (A * A + 1) / q - (A - 1) * (A - 1));
    double r = 1;
    switch (type)
    {
    case 1:
        r = (std::pow(A * w0 * w / q, 2) + d * d) / (std::pow(w0 * w / (q * A), 2) + d * d);
        break;
    case 2:
        r = A * A * (std::pow(A * w0 * w0 - w * w, 2) + b2 * w0 * w0 * w * w) /
            (std::pow(w0 * w0 - A * w * w, 2) + b2 * w0 * w0 * w * w);
        break;
    case 3:
        r = A * A * (std::pow(w0 * w0 - A * w * w, 2) + b2 * w0 * w0 * w * w) /
            (std::pow(A * w0 * w0 - w * w, 2) + b2 * w0 * w0 * w * w);
        break;
    case 4:
        r = std::pow(w0, 4) / (d * d + std::pow(w0 * w / q, 2));
        break;
    case 5:
        r = std::pow(w, 4) / (d * d + std::pow(w0 * w / q, 2));
        break;
    default:
        break;
    }
    return 10 * std::log10(r);
}

} // namespace marlo_test
