#pragma once
// Test signals and an independent pitch estimator for the pitch-correction tests.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace pitch_test
{

constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> Sine(double hz, double rate, size_t n, double amplitude = 0.5)
{
    std::vector<float> s(n);
    for (size_t i = 0; i < n; i++)
        s[i] = float(amplitude * std::sin(2.0 * kPi * hz * double(i) / rate));
    return s;
}

// A sawtooth built from its harmonics below 0.45 of the rate, so nothing aliases.
inline std::vector<float> Sawtooth(double hz, double rate, size_t n, double amplitude = 0.3)
{
    std::vector<float> s(n, 0.0f);
    for (int k = 1; k * hz < 0.45 * rate; k++)
        for (size_t i = 0; i < n; i++)
            s[i] += float(amplitude / k * std::sin(2.0 * kPi * k * hz * double(i) / rate));
    return s;
}

inline std::vector<float> WhiteNoise(size_t n, unsigned seed = 7, double amplitude = 0.5)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(float(-amplitude), float(amplitude));
    std::vector<float> s(n);
    for (auto& x : s)
        x = dist(gen);
    return s;
}

// Fundamental of x[start .. start + length) by autocorrelation: the strongest lag between the
// periods of maxHz and minHz, refined by a parabola through it and its neighbours.
inline double AutocorrelationPitch(const std::vector<float>& x, size_t start, size_t length, double rate,
                                   double minHz = 50.0, double maxHz = 1500.0)
{
    const size_t lo = size_t(rate / maxHz);
    const size_t hi = size_t(rate / minHz) + 1;
    std::vector<double> r(hi + 2, 0.0);
    for (size_t lag = lo - 1; lag <= hi + 1; lag++)
    {
        double sum = 0.0;
        for (size_t i = start; i + lag < start + length; i++)
            sum += double(x[i]) * double(x[i + lag]);
        r[lag] = sum; // biased, so the first period outweighs its multiples
    }
    size_t best = lo;
    for (size_t lag = lo; lag <= hi; lag++)
        if (r[lag] > r[best])
            best = lag;
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    const double denom = a - 2.0 * b + c;
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return rate / (double(best) + shift);
}

inline double Cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

} // namespace pitch_test
