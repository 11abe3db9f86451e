#pragma once
// Measuring a sample-rate converter on sines: a converter is a function from input samples at one
// rate to output samples at another. The tone's amplitude and what is left beside it are found by a
// least-squares fit of a sine and a cosine at the known output frequency, away from both ends.

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <utility>
#include <vector>

namespace src_measure
{

using Converter =
    std::function<std::vector<float>(const std::vector<float>& in, double inRate, double outRate)>;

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

struct Tones
{
    std::vector<double> amplitudes; // of each fitted tone, in the order of the frequencies
    double residual;                // RMS of what is left after all of them are taken out
};

// Fits tones of all the frequencies to x[from, to) together (least squares over a sine and a cosine
// each, solved by elimination), so that tones of one signal are measured apart from each other.
inline Tones FitTones(const std::vector<double>& x, const std::vector<double>& frequencies, double rate,
                      size_t from, size_t to)
{
    const size_t m = frequencies.size() * 2;
    auto basis = [&](size_t j, size_t i)
    {
        const double phase = 2.0 * std::numbers::pi * frequencies[j / 2] / rate * double(i);
        return j % 2 ? std::cos(phase) : std::sin(phase);
    };
    std::vector<double> a(m * (m + 1), 0.0), row(m); // the normal equations, augmented
    for (size_t i = from; i < to; ++i)
    {
        for (size_t j = 0; j < m; ++j)
            row[j] = basis(j, i);
        for (size_t j = 0; j < m; ++j)
        {
            for (size_t k = 0; k < m; ++k)
                a[j * (m + 1) + k] += row[j] * row[k];
            a[j * (m + 1) + m] += row[j] * x[i];
        }
    }
    for (size_t c = 0; c < m; ++c)
    {
        size_t pivot = c;
        for (size_t r = c + 1; r < m; ++r)
            if (std::fabs(a[r * (m + 1) + c]) > std::fabs(a[pivot * (m + 1) + c]))
                pivot = r;
        for (size_t k = 0; k <= m; ++k)
            std::swap(a[c * (m + 1) + k], a[pivot * (m + 1) + k]);
        for (size_t r = 0; r < m; ++r)
            if (r != c)
            {
                const double f = a[r * (m + 1) + c] / a[c * (m + 1) + c];
                for (size_t k = c; k <= m; ++k)
                    a[r * (m + 1) + k] -= f * a[c * (m + 1) + k];
            }
    }
    std::vector<double> coefficients(m);
    for (size_t j = 0; j < m; ++j)
        coefficients[j] = a[j * (m + 1) + m] / a[j * (m + 1) + j];
    Tones t{{}, 0.0};
    for (size_t j = 0; j < m; j += 2)
        t.amplitudes.push_back(std::hypot(coefficients[j], coefficients[j + 1]));
    double rr = 0;
    for (size_t i = from; i < to; ++i)
    {
        double r = x[i];
        for (size_t j = 0; j < m; ++j)
            r -= coefficients[j] * basis(j, i);
        rr += r * r;
    }
    t.residual = std::sqrt(rr / double(to - from));
    return t;
}

// A conversion of channels, each a function of time in seconds, to output channels (full scale 1).
using Channels = std::vector<std::function<double(double)>>;
using ChannelConverter =
    std::function<std::vector<std::vector<double>>(const Channels& channels, double inRate, double outRate)>;

inline std::function<double(double)> ToneSum(std::vector<double> frequencies, double amplitude)
{
    return [frequencies, amplitude](double t)
    {
        double x = 0;
        for (double f : frequencies)
            x += amplitude * std::sin(2 * std::numbers::pi * f * t);
        return x;
    };
}

struct MasteringFigures
{
    double passLowDB, passHighDB; // the least and greatest gain of the pass band's tones
    double thdnDB;                // THD+N of a 1 kHz tone at -1 dBFS
    double stopDB;                // what is left of the stop band's tones, of one tone's amplitude
};

// Two conversions of a fifth of a second each, measured away from both ends: a stereo signal of eight
// tones of 0.1 from 20 Hz to 20 kHz on the left and a 1 kHz tone of 10^(-1/20) on the right, and a
// mono one of the stop band's tones of 0.25 each. Of the stop band's tones only those below the new
// Nyquist frequency are taken out before what is left is measured.
inline MasteringFigures MeasureMastering(const ChannelConverter& convert, double inRate, double outRate,
                                         const std::vector<double>& stop)
{
    const std::vector<double> pass = {20, 100, 1000, 5000, 10000, 15000, 18000, 20000};
    auto dB = [](double ratio) { return 20.0 * std::log10(ratio + 1e-30); };
    MasteringFigures m{1e9, -1e9, 0, 0};
    const auto both =
        convert({ToneSum(pass, 0.1), ToneSum({1000}, std::pow(10.0, -1.0 / 20.0))}, inRate, outRate);
    if (both.size() != 2 || both[0].size() < 64)
        return {-1e9, 1e9, 0, 0};
    const size_t n = both[0].size(), from = n / 8, to = n - n / 8;
    const src_measure::Tones left = FitTones(both[0], pass, outRate, from, to);
    for (double a : left.amplitudes)
    {
        m.passLowDB = std::min(m.passLowDB, dB(a / 0.1));
        m.passHighDB = std::max(m.passHighDB, dB(a / 0.1));
    }
    const src_measure::Tones right = FitTones(both[1], {1000}, outRate, from, to);
    m.thdnDB = dB(right.residual * std::sqrt(2.0) / right.amplitudes[0]);
    const auto rest = convert({ToneSum(stop, 0.25)}, inRate, outRate);
    std::vector<double> kept;
    for (double f : stop)
        if (f < outRate / 2)
            kept.push_back(f);
    m.stopDB = dB(FitTones(rest.at(0), kept, outRate, from, to).residual * std::sqrt(2.0) / 0.25);
    return m;
}

// The mastering bounds, checked for 96 -> 44.1 and 44.1 -> 48 kHz: each pass-band tone within 0.01 dB,
// THD+N of the 1 kHz tone -130 dB or less, and of the stop band's tones (going down, tones above the
// new Nyquist frequency; going up, 20.5, 21.5 and 22 kHz, whose images at 23.6, 22.6 and 22.1 kHz lie
// above the old one) nothing but themselves left above -120 dB.
inline void ExpectMasteringQuality(const ChannelConverter& convert)
{
    const struct
    {
        double from, to;
        std::vector<double> stop;
    } cases[] = {{96000, 44100, {22500, 30000, 47000}}, {44100, 48000, {20500, 21500, 22000}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const MasteringFigures m = MeasureMastering(convert, c.from, c.to, c.stop);
        EXPECT_GT(m.passLowDB, -0.01);
        EXPECT_LT(m.passHighDB, 0.01);
        EXPECT_LT(m.thdnDB, -130.0);
        EXPECT_LT(m.stopDB, -120.0);
    }
}

struct Figures
{
    double rippleDB;    // peak-to-peak gain over the pass band
    double rejectionDB; // least attenuation of a tone in the stop band (positive)
    double thdn1kDB;    // THD+N of a 1 kHz tone at -1 dBFS (negative)
    double thdn18kDB;   // the same of an 18 kHz tone
};

// A quarter second of each tone; inRate -> outRate. A rejection of -1 means the conversion has no
// stop band to measure (48 -> 44.1 kHz: the input holds nothing 10 % above the output's Nyquist).
inline Figures Measure(const Converter& convert, double inRate, double outRate)
{
    const auto frames = size_t(inRate / 4);
    const double amplitude = std::pow(10.0, -1.0 / 20.0);
    auto gain = [&](double f)
    {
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
            rejection = std::min(rejection,
                                 reference - 20.0 * std::log10(fit.rms * std::sqrt(2.0) / amplitude + 1e-20));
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
    auto thdn = [&](double f)
    {
        const Fit fit = gain(f);
        return 20.0 * std::log10(fit.residual * std::sqrt(2.0) / fit.amplitude + 1e-20);
    };
    return {high - low, rejection, thdn(1000.0), thdn(18000.0)};
}

} // namespace src_measure
