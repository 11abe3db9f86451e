#pragma once
// The analytic magnitude response of an equaliser band, designed independently in double precision
// from the band's type, frequency, gain and Q, and a measurement of a processor's response to a sine.

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace marlo_test
{

// |H(e^jw)| in dB of the band at `probe` Hz.
inline double AnalyticDb(int type, double fs, double f0, double q, double gainDb, double probe)
{
    const double pi = 3.14159265358979323846;
    const double A = std::pow(10.0, gainDb / 40.0);
    const double f = f0 >= fs * 0.5 ? fs * 0.95 * 0.5 : f0;
    const double w0 = 2.0 * pi * f / fs;
    const double c = std::cos(w0), s = std::sin(w0);
    const double alpha = s * std::sinh(1.0 / (2.0 * q));
    const double beta = std::sqrt(std::max(0.0, (A * A + 1.0) / q - (A - 1.0) * (A - 1.0)));
    double b[3] = {1, 0, 0}, a[3] = {1, 0, 0};
    switch (type)
    {
    case 1:
        b[0] = 1 + alpha * A, b[1] = -2 * c, b[2] = 1 - alpha * A;
        a[0] = 1 + alpha / A, a[1] = -2 * c, a[2] = 1 - alpha / A;
        break;
    case 2:
        b[0] = A * ((A + 1) - (A - 1) * c + beta * s), b[1] = 2 * A * ((A - 1) - (A + 1) * c);
        b[2] = A * ((A + 1) - (A - 1) * c - beta * s);
        a[0] = (A + 1) + (A - 1) * c + beta * s, a[1] = -2 * ((A - 1) + (A + 1) * c);
        a[2] = (A + 1) + (A - 1) * c - beta * s;
        break;
    case 3:
        b[0] = A * ((A + 1) + (A - 1) * c + beta * s), b[1] = -2 * A * ((A - 1) + (A + 1) * c);
        b[2] = A * ((A + 1) + (A - 1) * c - beta * s);
        a[0] = (A + 1) - (A - 1) * c + beta * s, a[1] = 2 * ((A - 1) - (A + 1) * c);
        a[2] = (A + 1) - (A - 1) * c - beta * s;
        break;
    case 4:
        b[0] = (1 - c) / 2, b[1] = 1 - c, b[2] = (1 - c) / 2;
        a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
        break;
    case 5:
        b[0] = (1 + c) / 2, b[1] = -(1 + c), b[2] = (1 + c) / 2;
        a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
        break;
    default:
        break;
    }
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * probe / fs);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
    return 20.0 * std::log10(std::abs(h));
}

// A probe frequency near `f` that fits a whole number of periods into `window` samples.
inline double BinFrequency(double fs, double f, long window)
{
    const double bin = std::max(1.0, std::round(f * double(window) / fs));
    return bin * fs / double(window);
}

// The gain in dB that `process` applies to a unit sine of `probe` Hz, measured over `window` samples
// after `settle` samples. `process` filters `n` samples in place and is called on consecutive blocks.
inline double MeasuredDb(double fs, double probe, long settle, long window,
                         const std::function<void(float*, long)>& process, long block = 4096)
{
    const double pi = 3.14159265358979323846;
    const long total = settle + window;
    std::vector<float> signal(static_cast<size_t>(total));
    for (long i = 0; i < total; i++)
        signal[size_t(i)] = float(std::sin(2.0 * pi * probe * double(i) / fs));
    for (long start = 0; start < total; start += block)
        process(signal.data() + start, std::min(block, total - start));
    double sinPart = 0.0, cosPart = 0.0;
    for (long i = settle; i < total; i++)
    {
        const double phase = 2.0 * pi * probe * double(i) / fs;
        sinPart += double(signal[size_t(i)]) * std::sin(phase);
        cosPart += double(signal[size_t(i)]) * std::cos(phase);
    }
    const double amplitude = 2.0 * std::sqrt(sinPart * sinPart + cosPart * cosPart) / double(window);
    return 20.0 * std::log10(amplitude);
}

} // namespace marlo_test
