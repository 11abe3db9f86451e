#pragma once
// Where converted material lies in a capture of a JACK client's outputs, and how near it is to soxr's
// conversion of the same material (sox "rate -v"), for the live checks of the driver's rate
// conversion. The material is a 330 Hz tone on the left and a 1 kHz tone on the right at half scale,
// 16-bit stereo; capture frame k holds the material at instant (k - tau) / device, for the shift tau
// found here to a small fraction of a frame.

#include "tests/editor/sox_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace jack_rate_match
{

constexpr double kPi = 3.14159265358979323846;

// `seconds` of the material at `rate`, interleaved.
inline std::vector<int16_t> Tones(double rate, double seconds)
{
    const auto frames = size_t(seconds * rate);
    std::vector<int16_t> v(2 * frames, 0);
    for (size_t i = 0; i < frames; ++i)
    {
        v[2 * i] = int16_t(std::lround(16384.0 * std::sin(2.0 * kPi * 330.0 * double(i) / rate)));
        v[2 * i + 1] = int16_t(std::lround(16384.0 * std::sin(2.0 * kPi * 1000.0 * double(i) / rate)));
    }
    return v;
}

// How far the capture is from the tones placed at shift tau, summed over every `step`-th frame
// between 0.3 and 0.8 s after `stirs`.
inline double Misfit(const std::vector<float>& left, const std::vector<float>& right, double device,
                     double tau, size_t stirs, size_t step)
{
    double sum = 0.0;
    for (auto k = size_t(double(stirs) + 0.3 * device); k < size_t(double(stirs) + 0.8 * device); k += step)
    {
        const double t = (double(k) - tau) / device;
        const double l = left[k] - 0.5 * std::sin(2.0 * kPi * 330.0 * t),
                     r = right[k] - 0.5 * std::sin(2.0 * kPi * 1000.0 * t);
        sum += l * l + r * r;
    }
    return sum;
}

// Where the material lies in the capture, to a five-hundredth of a frame, against the tones
// themselves, from 0.09 s before the output first stirs (the material may begin before it is heard:
// a start's first blocks can be lost to the switches that follow it; 0.09 s is less than the tones'
// common period of 0.1 s, within which the fit is unique) to just after.
inline double FindShift(const std::vector<float>& left, const std::vector<float>& right, double device,
                        size_t stirs)
{
    // Steps of a fifth of a frame: at whole frames a shift three periods of the 1 kHz tone away (about
    // one of the 330 Hz tone's) can fit as well as the true one, off by a fraction of a frame.
    // The best shift's misfit is kept beside it rather than summed again for every shift tried.
    auto coarse = [&](double tau) { return Misfit(left, right, device, tau, stirs, 211); };
    double best = double(stirs), bestMisfit = coarse(best);
    for (double tau = double(stirs) - 0.09 * device; tau <= double(stirs) + 64.0; tau += 0.2)
        if (const double m = coarse(tau); m < bestMisfit)
            best = tau, bestMisfit = m;
    auto misfit = [&](double tau) { return Misfit(left, right, device, tau, stirs, 61); };
    for (double step : {0.02, 0.002})
    {
        const double around = best;
        bestMisfit = misfit(best);
        for (double tau = around - 10.0 * step; tau <= around + 10.0 * step; tau += step)
            if (const double m = misfit(tau); m < bestMisfit)
                best = tau, bestMisfit = m;
    }
    return best;
}

// The material's place in a capture, in the terms of soxr's conversion: soxr's output frame j of the
// material after s frames of silence is the material at j / ratio - s, and capture frame k is
// reference frame k + K.
struct Placement
{
    bool fits = false;    // half-scale tones that fit to a ten-thousandth of full scale, frame by frame
    double tau = 0.0;     // the material's first frame in the capture
    int64_t s = 0, K = 0; // the silence before the material in the reference, and the frames between
};

// Capture frame k is the material at host frame (k - tau) / ratio, so j = k + K with
// K = s x ratio - tau, which must be whole: tau is one of the values s x ratio - K for whole s and K.
// Of those within a twentieth of a frame of the tones' estimate, the one they fit best (the candidates
// lie as little as 1/320 of a frame apart).
inline Placement Place(const std::vector<float>& left, const std::vector<float>& right, double device,
                       double ratio, size_t stirs)
{
    const double estimate = FindShift(left, right, device, stirs);
    Placement p;
    p.tau = estimate;
    double bestMisfit = -1.0;
    // The candidates repeat a few shifts many times over (the ratio's fraction has a small
    // denominator): each shift's misfit is summed once.
    std::vector<std::pair<double, double>> summed; // (shift, misfit)
    for (int64_t candidate = 0; candidate < 4096; ++candidate)
    {
        const double exact = double(candidate) * ratio - std::round(double(candidate) * ratio - estimate);
        if (std::fabs(exact - estimate) > 0.05)
            continue;
        const auto known = std::find_if(summed.begin(), summed.end(),
                                        [&](const std::pair<double, double>& e) { return e.first == exact; });
        const double m =
            known != summed.end()
                ? known->second
                : summed.emplace_back(exact, Misfit(left, right, device, exact, stirs, 7)).second;
        if (bestMisfit < 0.0 || m < bestMisfit - 1e-12)
        {
            bestMisfit = m;
            p.tau = exact;
            p.s = candidate;
        }
    }
    p.K = int64_t(std::llround(double(p.s) * ratio - p.tau));
    const auto fitted = size_t(0.5 * device / 7.0);
    p.fits = bestMisfit >= 0.0 && bestMisfit / double(fitted) <= 1e-8;
    return p;
}

struct Difference
{
    bool compared = false; // some frames were compared
    double dB = 0.0;       // the difference's energy against the reference's
    double worst = 0.0;    // the largest difference of one sample
};

// Capture frames [from, to) against the reference (interleaved stereo), capture frame k being
// reference frame k + K; frames past the reference's end are not compared.
inline Difference Compare(const std::vector<float>& left, const std::vector<float>& right, size_t from,
                          size_t to, const std::vector<float>& reference, int64_t K)
{
    Difference d;
    double energy = 0.0, error = 0.0;
    for (size_t k = from; k < to; ++k)
    {
        const int64_t j = int64_t(k) + K;
        if (j < 0)
            continue;
        const auto at = size_t(j);
        if (2 * at + 1 >= reference.size())
            break;
        for (int c = 0; c < 2; ++c)
        {
            const double got = c == 0 ? left[k] : right[k];
            const double want = reference[2 * at + size_t(c)];
            d.worst = std::max(d.worst, std::fabs(got - want));
            energy += want * want;
            error += (got - want) * (got - want);
        }
    }
    d.compared = energy > 0.0;
    d.dB = d.compared ? 10.0 * std::log10(error / energy) : 0.0;
    return d;
}

// The converter's top quality against soxr (the headless test's bounds): the difference 100 dB below
// the tones, every sample within 2e-5 of full scale.
inline bool WithinTopQualityError(const Difference& d)
{
    return d.compared && d.dB <= -100.0 && d.worst <= 2e-5;
}

} // namespace jack_rate_match
