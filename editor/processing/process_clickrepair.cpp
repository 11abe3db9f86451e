#include "editor/processing/process_clickrepair.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/processing/processing_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The stretch shorter than this has no blend length (15 % of it truncates to 0).
constexpr int32_t kShortestStretch = 7;
// The band elimination's first two and last two rows need this many points.
constexpr int kShortestSmoothing = 5;

double* NewArray(int32_t count)
{
    return reinterpret_cast<double*>(ZephNewPtrClear(Size(count) * 16));
}

void Free(double* p)
{
    if (p)
        ZephDisposePtr(reinterpret_cast<Ptr>(p));
}

} // namespace

void smooth2(const double* w, const double* y, double* z, double lambda, int m)
{
    if (m < kShortestSmoothing)
        return;
    double* d = NewArray(m);
    double* c = d ? NewArray(m) : nullptr;
    double* e = c ? NewArray(m) : nullptr;
    if (!e)
    {
        Free(d);
        Free(c);
        return;
    }
    // Forward elimination into a unit upper-triangular band: pivots d, super-diagonals c and e.
    d[1] = w[1] + lambda;
    c[1] = -2 * lambda / d[1];
    e[1] = lambda / d[1];
    z[1] = w[1] * y[1];
    d[2] = w[2] + 5 * lambda - d[1] * c[1] * c[1];
    c[2] = (-4 * lambda - d[1] * c[1] * e[1]) / d[2];
    e[2] = lambda / d[2];
    z[2] = w[2] * y[2] - c[1] * z[1];
    for (int i = 3; i < m - 1; ++i)
    {
        d[i] = w[i] + 6 * lambda - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2];
        c[i] = (-4 * lambda - d[i - 1] * c[i - 1] * e[i - 1]) / d[i];
        e[i] = lambda / d[i];
        z[i] = w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2];
    }
    int i = m - 1;
    d[i] = w[i] + 5 * lambda - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2];
    c[i] = (-2 * lambda - d[i - 1] * c[i - 1] * e[i - 1]) / d[i];
    z[i] = w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2];
    i = m;
    d[i] = w[i] + lambda - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2];
    z[i] = (w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2]) / d[i];
    // Back substitution.
    z[m - 1] = z[m - 1] / d[m - 1] - c[m - 1] * z[m];
    for (i = m - 2; i >= 1; --i)
        z[i] = z[i] / d[i] - c[i] * z[i + 1] - e[i] * z[i + 2];
    Free(d);
    Free(c);
    Free(e);
}

int16_t DoRepairClickProcessing(int32_t frames, int16_t stride, int16_t channel, const double* source,
                                void* destination, int16_t bits, double amount)
{
    const int32_t n = frames;
    // Too short to blend (15 % of it is no frame at all) or to smooth: the stretch stays as drawn.
    if (n < kShortestStretch)
        return 1;
    double* y = NewArray(n + 1);
    double* w = y ? NewArray(n + 1) : nullptr;
    double* z = w ? NewArray(n + 1) : nullptr;
    if (!z)
    {
        Free(y);
        Free(w);
        ErrMessText("Repair click could not complete because it ran out of memory.", 0);
        return 0;
    }
    for (int32_t i = 1; i <= n; ++i)
    {
        y[i] = source[size_t(channel) + size_t(i - 1) * size_t(stride)];
        w[i] = 1;
    }
    // A larger amount lowers the threshold: at 1000 any change at all is held.
    const double threshold = 1.0 - amount / 1000.0;
    for (int32_t i = 2; i <= n; ++i)
        if (std::fabs(y[i] - y[i - 1]) > threshold)
            y[i] = y[i - 1];
    smooth2(w, y, z, amount, int(n));

    // The first and last samples keep their held values; the middle is the smoothed curve.
    const int32_t k = int32_t(0.15 * n);
    for (int32_t i = 0; i <= k; ++i)
    {
        const float f = float(i) / float(k);
        z[1 + i] = z[1 + i] * f + y[1 + i] * (1 - f);
        z[n - i] = y[n - i] * (1 - f) + z[n - i] * f;
    }

    // The spline may overshoot near full scale: it is held there, so a 16-bit sample cannot wrap.
    const double full = bits == 24 ? 8388607.0 : bits == 32 ? 2147483647.0 : 32767.0;
    for (int32_t i = 0; i < n; ++i)
    {
        const double v = std::trunc(full * std::clamp(z[1 + i], -1.0, 1.0));
        const size_t at = size_t(channel) + size_t(i) * size_t(stride);
        if (bits <= 16)
            static_cast<int16_t*>(destination)[at] = int16_t(v);
        else
            static_cast<int32_t*>(destination)[at] = int32_t(v);
    }
    Free(y);
    Free(w);
    Free(z);
    return 1;
}
