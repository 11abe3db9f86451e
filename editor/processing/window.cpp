/*
 * Builds one half of a Kaiser window, centre outwards, dividing a Bessel series sum per value by
 * the sum at beta.
 */
#include "editor/common/apm_levels.h"
#include "editor/processing/rur_srateconvert.h"

#include <cmath>

double ino(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 25; ++k)
    {
        // term is (x/2)^k / k! and its square is added: x = 2 gives sums 1, 2, 2.25.
        term *= (x / 2.0) / k;
        sum += term * term;
        if (sum * 1e-8 > term * term)
            break;
    }
    return sum;
}

void kaiser(int32_t length, double* values, int32_t count, int32_t odd, float beta)
{
    const SquareRootFunction root = opt_sqrt ? opt_sqrt : static_cast<double (*)(double)>(std::sqrt);
    const double span = double(length - 1) * double(length - 1);
    const double scale = ino(beta);
    for (int32_t i = 0; i < count; ++i)
    {
        const double c = odd ? double(i) : i + 0.5;
        // Past the window's edge this goes negative, so the root takes 0 instead.
        const double inside = 1.0 - 4.0 * c * c / span;
        values[i] = ino(beta * root(inside > 0.0 ? inside : 0.0)) / scale;
    }
}
