#pragma once
// Measuring a sample-rate converter on sines: a converter is a function from input samples at one
// rate to output samples at another. The tone's amplitude and what is left beside it are found by a
// least-squares fit of a sine and a cosine at the known output frequency, away from both ends.

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace src_measure
{

using Converter = std::function<std::vector<float>(const std::vector<float>& in, double inRate, double outRate)>;

inline std::vector<float> Sine(double frequency, double rate, size_t frames, double amplitude)
{
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
    return v;
}

struct Fit
{
    double amplitude; // of the fitted tone
    double residual;  // RMS of what is left after the tone is taken out
    double rms;       // RMS of the stretch measured
};

// Fits a tone of the frequency to x[from, to).
inline Fit FitTone(const std::vector<float>& x, double frequency, double rate, size_t from, size_t to)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0, xx = 0;
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    for (size_t i = from; i < to; ++i)
    {
        const double s = std::sin(w * double(i)), c = std::cos(w * double(i)), v = x[i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += v * s;
        xc += v * c;
        xx += v * v;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double rr = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double r = x[i] - a * std::sin(w * double(i)) - b * std::cos(w * double(i));
        rr += r * r;
    }
    const double n = double(to - from);
    return {std::hypot(a, b), std::sqrt(rr / n), std::sqrt(xx / n)};
}

struct Figures
{
    double rippleDB;     // peak-to-peak gain over the pass band
    double rejectionDB;  // least attenuation of a tone in the stop band (positive)
    double thdn1kDB;     // THD+N of a 1 kHz tone at -1 dBFS (negative)
    double thdn18kDB;    // the same of an 18 kHz tone
};

// A quarter second of each tone; inRate -> outRate. A rejection of -1 means the conversion has no
// stop band to measure (48 -> 44.1 kHz: the input holds nothing 10 % above the output's Nyquist).
inline Figures Measure(const Converter& convert, double inRate, double outRate)
{
    const auto frames = size_t(inRate / 4);
    const double amplitude = std::pow(10.0, -1.0 / 20.0);
    auto gain = [&](double f) {
        const std::vector<float> out = convert(Sine(f, inRate, frames, amplitude), inRate, outRate);
        const size_t edge = out.size() / 8;
        return FitTone(out, f, outRate, edge, out.size() - edge);
    };
    // The pass band: up to 20 kHz or 0.9 of the lower Nyquist frequency, whichever is lower.
    const double nyquist = std::min(inRate, outRate) / 2.0;
    const double passEdge = std::min(20000.0, 0.9 * nyquist);
    double low = 1e9, high = -1e9;
    for (double f = 100.0; f <= passEdge; f += passEdge / 11.0)
    {
        const double g = 20.0 * std::log10(gain(f).amplitude / amplitude);
        low = std::min(low, g);
        high = std::max(high, g);
    }
    // The stop band: tones of the input above the output's Nyquist frequency (a conversion down)
    // must vanish; going up, the input has none, so the images above the input's Nyquist frequency are
    // measured as everything in the output that is not the tone near the top of the pass band.
    double rejection = 1e9;
    const double reference = high;
    if (outRate < inRate)
    {
        for (double f = outRate / 2.0 * 1.1; f < inRate / 2.0 * 0.98; f += (inRate - outRate) / 9.0)
        {
            const std::vector<float> out = convert(Sine(f, inRate, frames, amplitude), inRate, outRate);
            const size_t edge = out.size() / 8;
            const Fit fit = FitTone(out, 1000.0, outRate, edge, out.size() - edge);
            rejection = std::min(rejection, reference - 20.0 * std::log10(fit.rms * std::sqrt(2.0) / amplitude + 1e-20));
        }
    }
    else
    {
        const double f = passEdge;
        const Fit fit = gain(f);
        rejection = reference - 20.0 * std::log10(fit.residual * std::sqrt(2.0) / amplitude + 1e-20);
    }
    if (rejection > 1e8)
        rejection = -1.0;
    auto thdn = [&](double f) {
        const Fit fit = gain(f);
        return 20.0 * std::log10(fit.residual * std::sqrt(2.0) / fit.amplitude + 1e-20);
    };
    return {high - low, rejection, thdn(1000.0), thdn(18000.0)};
}

} // namespace src_measure
