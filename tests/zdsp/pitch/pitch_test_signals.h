#pragma once
// Test signals and an independent pitch estimator for the pitch-correction tests.
#include <algorithm>
#include <cmath>
#include <complex>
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

// A sustained vowel /a/: harmonics of hz falling 6 dB per octave, shaped by three formant resonances
// (730, 1090 and 2440 Hz with bandwidths 90, 110 and 170 Hz), in cosine phase so each period starts
// with a pulse as a voice's does; its largest harmonic has the given amplitude.
inline std::vector<float> Vowel(double hz, double rate, size_t n, double amplitude = 0.1)
{
    const double formants[3][2] = {{730.0, 90.0}, {1090.0, 110.0}, {2440.0, 170.0}};
    std::vector<double> gains;
    double largest = 0.0;
    for (int k = 1; k * hz < 0.45 * rate; k++)
    {
        const double f = k * hz;
        double g = 1.0 / k;
        for (const auto& formant : formants)
        {
            const double r = f / formant[0];
            g /= std::abs(std::complex<double>(1.0 - r * r, f * formant[1] / (formant[0] * formant[0])));
        }
        gains.push_back(g);
        largest = std::max(largest, g);
    }
    std::vector<float> s(n, 0.0f);
    for (size_t k = 0; k < gains.size(); k++)
    {
        const double a = amplitude * gains[k] / largest, w = 2.0 * kPi * double(k + 1) * hz / rate;
        for (size_t i = 0; i < n; i++)
            s[i] += float(a * std::cos(w * double(i)));
    }
    return s;
}

// A sung /a/ with bright upper harmonics: every harmonic of hz up to 8 kHz (and below 0.45 of the
// rate) at a level of 0.02 plus three formant peaks (700, 1220 and 2600 Hz, half-widths 110, 120 and
// 160 Hz, heights 1, 0.5 and 0.25), each at its own fixed random phase, so the waveform has no pulse
// per period and the bands above 4 kHz hold partials 20 to 35 dB below the strongest; scaled to a
// peak of `peak`.
inline std::vector<float> BrightVowel(double hz, double rate, size_t n, double peak = 0.5)
{
    const double formants[3][3] = {{700.0, 110.0, 1.0}, {1220.0, 120.0, 0.5}, {2600.0, 160.0, 0.25}};
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
    std::vector<double> x(n, 0.0);
    for (int k = 1; k * hz < 0.45 * rate && k * hz <= 8000.0; k++)
    {
        const double f = k * hz;
        double a = 0.02;
        for (const auto& formant : formants)
        {
            const double d = (f - formant[0]) / formant[1];
            a += formant[2] / (1.0 + d * d);
        }
        const double p = phase(gen), w = 2.0 * kPi * f / rate;
        for (size_t i = 0; i < n; i++)
            x[i] += a * std::sin(w * double(i) + p);
    }
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::fabs(v));
    std::vector<float> s(n);
    for (size_t i = 0; i < n; i++)
        s[i] = float(peak * x[i] / largest);
    return s;
}

// In-place radix-2 transform of a power-of-two length.
inline void Fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; i++)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / double(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; k++, w *= step)
            {
                const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

// Energy between the harmonics of hz relative to the energy of the harmonics, in dB, over
// x[start .. start + length) (length a power of two) from minHz (hz / 2 when not given) up to maxHz: a
// 4-term Blackman-Harris window (sidelobes below -92 dB) and a transform; the bins within 6 of the
// strongest bin near each harmonic are the harmonic's, every other bin in the range lies between
// harmonics.
inline double BetweenHarmonicsDb(const std::vector<float>& x, size_t start, size_t length, double hz,
                                 double rate, double maxHz = 5000.0, double minHz = 0.0)
{
    std::vector<std::complex<double>> spectrum(length);
    for (size_t i = 0; i < length; i++)
    {
        const double p = 2.0 * kPi * double(i) / double(length);
        const double w =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        spectrum[i] = w * double(x[start + i]);
    }
    Fft(spectrum);
    const double binHz = rate / double(length);
    std::vector<bool> harmonic(length / 2, false);
    for (int k = 1; k * hz < maxHz + hz; k++)
    {
        const long centre = long(std::lround(k * hz / binHz));
        long best = centre;
        for (long b = centre - 3; b <= centre + 3; b++)
            if (b > 0 && size_t(b) < length / 2 &&
                std::norm(spectrum[size_t(b)]) > std::norm(spectrum[size_t(best)]))
                best = b;
        for (long b = best - 6; b <= best + 6; b++)
            if (b > 0 && size_t(b) < length / 2)
                harmonic[size_t(b)] = true;
    }
    double on = 0.0, off = 0.0;
    for (size_t b = size_t(std::max(hz / 2, minHz) / binHz); b * binHz <= maxHz && b < length / 2; b++)
        (harmonic[b] ? on : off) += std::norm(spectrum[b]);
    return 10.0 * std::log10(off / on);
}

inline double Cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

} // namespace pitch_test
