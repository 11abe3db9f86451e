#pragma once
// The window shapes and the overlap normalisation shared by ZSignalWindow and ZHammingWindow.

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"

#include <cmath>

namespace orvel::window_shapes
{

// I0(x) by its power series, summed until a term falls to 1e-6 (an absolute bound).
inline double BesselI0(double x)
{
    double y = x / 2.0;
    double sum = 1.0 + y * y;
    if (y * y > 1e-6)
    {
        double power = y;
        double factorial = 1.0;
        for (int k = 2;; ++k)
        {
            power *= y;
            factorial *= k;
            double ratio = power / factorial;
            double term = ratio * ratio;
            sum += term;
            if (!(term > 1e-6))
                break;
        }
    }
    return sum;
}

// The symmetric Hamming window: w[0] = w[N-1] = 0.08.
inline void FillHamming(float* window, float* inverse, unsigned long n, float* sum)
{
    float step = 6.2831855f / float(n - 1);
    for (unsigned long i = 0; i < n; ++i)
    {
        float angle = step * float(i);
        float w = float(std::fma(-0.46, std::cos(double(angle)), 0.54));
        window[i] = w;
        inverse[i] = 1.0f / w;
        if (sum)
            *sum += w;
    }
}

inline float KaiserBeta(float attenuation)
{
    if (attenuation >= 50.0f)
        return 0.1102f * (attenuation - 8.7f);
    if (attenuation > 21.0f)
        return std::fma(0.07886f, attenuation - 21.0f, 0.5842f * std::pow(attenuation - 21.0f, 0.4f));
    return 0.0f;
}

inline void FillKaiser(float* window, float* inverse, unsigned long n, float attenuation, float* sum)
{
    float beta = KaiserBeta(attenuation);
    float i0Beta = float(BesselI0(beta));
    float half = float(n - 1) * 0.5f;
    for (unsigned long i = 0; i < n; ++i)
    {
        float x = (float(i) - half) / half;
        float r = std::sqrt(1.0f - x * x);
        float w = float(BesselI0(beta * r)) / i0Beta;
        window[i] = w;
        *sum += w;
        inverse[i] = 1.0f / w;
    }
}

// The factor of an overlap of K segments from the samples at phase 0 of the hop.
inline float OverlapSum(const ZBuffer* window, long overlap, bool squares)
{
    unsigned long n = window->Count();
    unsigned long hop = n / static_cast<unsigned long>(overlap);
    const float* w = window->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float s = 0.0f;
    for (unsigned long i = 0; i < n; i += hop)
        s = squares ? std::fma(w[i], w[i], s) : s + w[i];
    return s;
}

inline void Normalize(const ZGain* gain, ZBuffer* window, ZBuffer* inverse, long overlap, bool squares)
{
    ZASSERT(overlap >= 1 && window->Count() % static_cast<unsigned long>(overlap) == 0);
    float s = OverlapSum(window, overlap, squares);
    gain->Gain(window, 1.0f / s);
    gain->Gain(inverse, s);
}

} // namespace orvel::window_shapes
