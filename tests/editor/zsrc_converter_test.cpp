// The band-limited sinc converter of Convert Sample Rate: its sizes by quality, its refusals, the
// clipping copies back to integers, the alignment of its outputs with its input, and its quality on
// sines beside libsoxr at very-high quality and libsamplerate's best sinc, measured the same way.

#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "src_measure.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <numbers>
#include <samplerate.h>
#include <soxr.h>
#include <vector>

namespace
{

using orvel::ZBandLtdSampleRateConverter;

// taps = floor(2^(q - 2)) + 2q; latency = floor(1 + taps / 0.05); table = taps x 2048 + 1.
TEST(BandLtdConverter, SizesFollowTheQuality)
{
    struct Case
    {
        long quality;
        unsigned long taps, latency, table;
    } cases[] = {{1, 2, 41, 4097}, {4, 12, 241, 24577}, {10, 276, 5521, 565249}};
    for (const Case& c : cases)
    {
        ZBandLtdSampleRateConverter z(524288, 0.05f, c.quality, 1.0f);
        ASSERT_NE(z.Table(), nullptr) << c.quality;
        EXPECT_EQ(z.Taps(), c.taps);
        EXPECT_EQ(z.Latency(), c.latency);
        EXPECT_EQ(z.TableLength(), c.table);
    }
    // H = floor(1 + (2 x 12 + 1) / 0.05) = 501, plus the largest block.
    EXPECT_EQ(ZBandLtdSampleRateConverter(524288, 0.05f, 4, 0.5f).HistoryLength(), 501u + 524288u);
    EXPECT_FLOAT_EQ(ZBandLtdSampleRateConverter(1024, 0.05f, 4, 0.5f).Cutoff(), 0.4995f);
    EXPECT_FLOAT_EQ(ZBandLtdSampleRateConverter(1024, 0.05f, 4, 2.0f).Cutoff(), 0.999f);
    // The top quality puts the stop edge on the lower Nyquist frequency, the 6 dB point Kaiser's
    // transition width w = (150 - 7.95) / (14.36 x 2 x 276) = 0.0179196 below it: 96 -> 44.1 kHz
    // (ratio 0.459375) gives 0.459375 - w = 0.4414554, any step up 1 - w = 0.9820804.
    EXPECT_NEAR(ZBandLtdSampleRateConverter(1024, 0.05f, 10, 0.459375f).Cutoff(), 0.4414554f, 1e-6f);
    EXPECT_NEAR(ZBandLtdSampleRateConverter(1024, 0.05f, 10, 2.0f).Cutoff(), 0.9820804f, 1e-6f);
}

TEST(BandLtdConverter, InitRefusesWhatItCannotDo)
{
    struct Case
    {
        unsigned long block;
        float minimum;
        long quality;
        float ratio;
        int result;
    } cases[] = {{0, 0.05f, 4, 1.0f, -1},     {1024, 0.005f, 4, 1.0f, -1}, {1024, 0.05f, 0, 1.0f, -1},
                 {1024, 0.05f, 11, 1.0f, -1}, {1024, 0.05f, 4, 0.04f, -1}, {1024, 0.05f, 10, 0.05f, 0}};
    for (const Case& c : cases)
    {
        ZBandLtdSampleRateConverter z(0, 0.0f, 0, 1.0f);
        EXPECT_EQ(z.Init(c.block, c.minimum, c.quality, c.ratio), c.result) << c.quality << " " << c.ratio;
        EXPECT_EQ(z.Table() != nullptr, c.result == 0);
        // A refused converter makes nothing rather than reading a table it does not have.
        float in[8] = {1, 1, 1, 1, 1, 1, 1, 1}, out[8] = {};
        if (c.result != 0)
        {
            EXPECT_EQ(z.Convert(in, out, 8), 0);
        }
    }
}

// Back to integers: clipped to full scale first, then x full scale (2^31 - 1 at 32 bits) and
// truncated, so overshoot past +-1 never wraps round to the other sign. The values go as one run
// into every channel position of mono, stereo and three-channel words (the runs long enough for
// the copies' vector form and its scalar tail), and the other channels' words stay as they were.
TEST(BandLtdConverter, CopiesBackToIntegersClipAtFullScale)
{
    struct Case
    {
        float value;
        int32_t at16, at24, at32;
    } cases[] = {
        {1.0f, 32767, 8388607, 2147483647},
        {-1.0f, -32767, -8388607, -2147483647},
        {1.3f, 32767, 8388607, 2147483647},
        {-1.02f, -32767, -8388607, -2147483647},
        {0.5f, 16383, 4194303, 1073741823},
        {-0.25f, -8191, -2097151, -536870911},
        {float(NAN), 0, 0, 0},
        {float(INFINITY), 32767, 8388607, 2147483647},
        {-float(INFINITY), -32767, -8388607, -2147483647},
        {0.0f, 0, 0, 0},
        {-0.0f, 0, 0, 0},
        // 1e-4 x 8388607 = 838.8607 and x 2147483647 = 214748.3647; x 32767 = 3.2767.
        {1e-4f, 3, 838, 214748},
        {-1e-4f, -3, -838, -214748},
    };
    const size_t n = std::size(cases);
    std::vector<float> values;
    for (const Case& c : cases)
        values.push_back(c.value);
    for (long stride = 1; stride <= 3; ++stride)
        for (long offset = 0; offset < stride; ++offset)
        {
            std::vector<int16_t> a(n * size_t(stride), 7);
            std::vector<int32_t> b(n * size_t(stride), 7), d(n * size_t(stride), 7);
            orvel::SRCCopyToInt16(values.data(), a.data(), stride, offset, n);
            orvel::SRCCopyToInt24(values.data(), b.data(), stride, offset, n);
            orvel::SRCCopyToInt32(values.data(), d.data(), stride, offset, n);
            for (size_t i = 0; i < n * size_t(stride); ++i)
            {
                const Case* c = long(i) % stride == offset ? &cases[i / size_t(stride)] : nullptr;
                EXPECT_EQ(a[i], c ? c->at16 : 7) << stride << " " << offset << " " << i;
                EXPECT_EQ(b[i], c ? c->at24 : 7) << stride << " " << offset << " " << i;
                EXPECT_EQ(d[i], c ? c->at32 : 7) << stride << " " << offset << " " << i;
            }
        }
}

// From integers: word / full scale, rounded to a float once, for every 16- and 24-bit word (the
// 24-bit ones as the two channels of stereo words) and a spread of 32-bit ones.
TEST(BandLtdConverter, CopiesFromIntegersDivideByFullScale)
{
    std::vector<int32_t> words;
    for (int32_t w = -8388608; w <= 8388607; ++w)
        words.push_back(w);
    std::vector<float> got(words.size());
    for (size_t channel = 0; channel < 2; ++channel)
    {
        const size_t n = words.size() / 2;
        orvel::SRCCopyFromInt24(got.data(), words.data(), 2, long(channel), n);
        size_t wrong = 0;
        for (size_t i = 0; i < n; ++i)
            wrong += got[i] != float(double(words[i * 2 + channel]) / 8388607.0);
        EXPECT_EQ(wrong, 0u) << "channel " << channel;
    }
    std::vector<int16_t> words16;
    for (int32_t w = -32768; w <= 32767; ++w)
        words16.push_back(int16_t(w));
    orvel::SRCCopyFromInt16(got.data(), words16.data(), 1, 0, words16.size());
    for (size_t i = 0; i < words16.size(); ++i)
        ASSERT_EQ(got[i], float(double(words16[i]) / 32767.0)) << words16[i];
    std::vector<int32_t> words32;
    for (int64_t w = INT32_MIN; w <= INT32_MAX; w += 65521)
        words32.push_back(int32_t(w));
    words32.push_back(INT32_MAX);
    orvel::SRCCopyFromInt32(got.data(), words32.data(), 1, 0, words32.size());
    for (size_t i = 0; i < words32.size(); ++i)
        ASSERT_EQ(got[i], float(double(words32[i]) / 2147483647.0)) << words32[i];
}

// The table is the Kaiser-windowed sinc of the converter's own filter, worked out here from the
// window's definition with the standard library's I0: entry i at x = i / 2048 input samples is
// cutoff x sinc(cutoff x) x I0(beta sqrt(1 - (i / length)^2)) / I0(beta), beta = 0.1102 (A - 8.7) for
// A dB of attenuation (150 at the top quality, 120 below it). Converters of different filters made
// in turn each have their own, and one made again after another has the same as before.
TEST(BandLtdConverter, TheTableIsTheKaiserWindowedSincOfItsOwnFilter)
{
    struct Case
    {
        long quality;
        float ratio;
        double attenuation;
    } cases[] = {{10, 0.459375f, 150.0},
                 {4, 1.0f, 120.0},
                 {10, 2.0f, 150.0},
                 {10, 0.459375f, 150.0},
                 {10, 0.91875f, 150.0}};
    for (const Case& c : cases)
    {
        ZBandLtdSampleRateConverter z(4096, 0.05f, c.quality, c.ratio);
        const float* table = z.Table();
        ASSERT_NE(table, nullptr);
        const double cutoff = z.Cutoff(), length = z.TableLength();
        const double beta = 0.1102 * (c.attenuation - 8.7);
        for (unsigned long i :
             {1ul, 700ul, 2048ul, 5000ul, 20480ul, z.TableLength() / 2, z.TableLength() - 2})
        {
            const double x = i / 2048.0, r = i / length;
            const double t = std::numbers::pi * cutoff * x;
            const double expected = cutoff * std::sin(t) / t *
                                    std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) /
                                    std::cyl_bessel_i(0.0, beta);
            EXPECT_NEAR(table[i], expected, 1e-5 * std::fabs(expected) + 1e-9)
                << "quality " << c.quality << " ratio " << c.ratio << " entry " << i;
        }
    }
}

// Output k is the input at instant k / ratio: with ratio 1 a slow sine comes out as itself
// from the first sample on (nothing before the input began, nothing of later input at the start),
// and blocks join without a seam whatever their sizes.
TEST(BandLtdConverter, OutputsLineUpWithTheInputAndBlocksJoin)
{
    const size_t frames = 20000;
    const std::vector<float> in = src_measure::Sine(441.0, 44100.0, frames, 0.5);
    for (size_t block : {size_t(1), size_t(333), size_t(4096), frames})
    {
        ZBandLtdSampleRateConverter z(frames, 0.05f, 4, 1.0f);
        std::vector<float> out, buffer(frames + 8);
        for (size_t at = 0; at < frames + z.Latency() + 2; at += block)
        {
            const size_t n = std::min(block, frames + z.Latency() + 2 - at);
            std::vector<float> piece(n, 0.0f);
            for (size_t i = 0; i < n; ++i)
                piece[i] = at + i < frames ? in[at + i] : 0.0f;
            const long made = z.Convert(piece.data(), buffer.data(), long(n));
            out.insert(out.end(), buffer.begin(), buffer.begin() + made);
        }
        ASSERT_GE(out.size(), frames) << block;
        double worst = 0;
        for (size_t k = 0; k < frames - 100; ++k)
            worst = std::max(worst, std::fabs(double(out[k]) - double(in[k])));
        EXPECT_LT(worst, 0.002) << block; // the sinc's own error at 12 taps and cutoff 0.999 is below this
    }
}

// Every output against the sum Convert is defined by, in double precision beside it: output k lies
// at input instant t = k / ratio and is the sum of x[i] x T(|i - t|) over the taps on both
// sides, T read from the table with linear interpolation at 2048 |i - t|. Fractions with a small
// numerator (96 -> 44.1 kHz is 147 / 320, 44.1 -> 48 kHz 160 / 147) are made from rows kept for
// their phases; the other ratio takes the interpolated rows. A phase or a sample off by one moves
// outputs of this full-band noise by far more than the rounding allowed here.
TEST(BandLtdConverter, OutputsAreTheTabulatedSincSumAtEveryRatio)
{
    struct Case
    {
        long quality;
        double p, q; // ratio p / q
    } cases[] = {{4, 147, 320}, {10, 147, 320}, {10, 160, 147}, {4, 1, 1}, {4, 4591, 10000}};
    const size_t frames = 6000;
    std::vector<float> in(frames);
    uint32_t seed = 12345;
    for (float& v : in)
    {
        seed = seed * 1664525u + 1013904223u;
        v = float(double(seed >> 8) / double(1u << 24) - 0.5);
    }
    for (const Case& c : cases)
    {
        const double ratio = c.p / c.q;
        ZBandLtdSampleRateConverter z(4096, 0.05f, c.quality, float(ratio));
        z.SetRatio(ratio);
        std::vector<float> out, buffer(8192);
        const size_t total = frames + z.Latency() + size_t(c.q / c.p) + 2;
        for (size_t at = 0; at < total; at += 777)
        {
            const size_t n = std::min<size_t>(777, total - at);
            std::vector<float> piece(n, 0.0f);
            for (size_t i = 0; i < n; ++i)
                piece[i] = at + i < frames ? in[at + i] : 0.0f;
            const long made = z.Convert(piece.data(), buffer.data(), long(n));
            out.insert(out.end(), buffer.begin(), buffer.begin() + made);
        }
        ASSERT_GE(out.size(), size_t(double(frames) * ratio)) << c.p << "/" << c.q;
        const float* table = z.Table();
        const long taps = long(z.Taps()), length = long(z.TableLength());
        auto weight = [&](double d)
        {
            const double x = 2048.0 * d;
            const auto g = long(x);
            const double f = x - double(g);
            auto entry = [&](long i) { return i < length ? double(table[i]) : 0.0; };
            return (1.0 - f) * entry(g) + f * entry(g + 1);
        };
        double worst = 0;
        for (size_t k = 0; k < size_t(double(frames) * ratio); ++k)
        {
            const double t = double(k) * c.q / c.p;
            const auto newest = long(std::ceil(t)); // the first sample at or after the instant
            double sum = 0;
            for (long i = newest - taps; i < newest + taps; ++i)
                if (i >= 0 && i < long(frames))
                    sum += double(in[size_t(i)]) * weight(std::fabs(double(i) - t));
            worst = std::max(worst, std::fabs(double(out[k]) - sum));
        }
        EXPECT_LT(worst, 1e-6) << "quality " << c.quality << " ratio " << c.p << "/" << c.q;
    }
}

// A 48 kHz -> 96 kHz step (ratio 2) puts every second output on an input sample, and a step down
// with the stretched filter (ratio 0.5) keeps the tone: both against the sine itself.
TEST(BandLtdConverter, PerCallRatiosKeepTheTone)
{
    for (float ratio : {2.0f, 0.5f})
    {
        ZBandLtdSampleRateConverter z(100000, 0.05f, 8, 1.0f);
        std::vector<float> in = src_measure::Sine(1000.0, 48000.0, 48000, 0.5);
        in.resize(in.size() + z.Latency() + 4, 0.0f);
        std::vector<float> out(size_t(double(in.size()) * ratio) + 8);
        const long made = z.Convert(in.data(), out.data(), long(in.size()), ratio);
        ASSERT_GT(made, 10000);
        const src_measure::Fit fit =
            src_measure::FitTone(out, 1000.0, 48000.0 * ratio, size_t(made) / 8, size_t(made) * 3 / 4);
        EXPECT_NEAR(fit.amplitude, 0.5, 0.01) << ratio;
        EXPECT_LT(fit.residual / fit.amplitude, 0.01) << ratio;
    }
}

std::vector<float> Ours(long quality, const std::vector<float>& in, double inRate, double outRate)
{
    const double ratio = outRate / inRate;
    ZBandLtdSampleRateConverter z(in.size() + 100000, 0.05f, quality, float(ratio));
    z.SetRatio(ratio);
    std::vector<float> padded = in;
    padded.resize(in.size() + z.Latency() + size_t(1.0 / ratio) + 2, 0.0f);
    std::vector<float> out(size_t(double(padded.size()) * ratio) + 8);
    out.resize(size_t(z.Convert(padded.data(), out.data(), long(padded.size()))));
    out.resize(std::min(out.size(), size_t(ratio * double(in.size()))));
    return out;
}

std::vector<float> Soxr(const std::vector<float>& in, double inRate, double outRate)
{
    std::vector<float> out(size_t(double(in.size()) * outRate / inRate) + 16);
    size_t done = 0;
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_oneshot(inRate, outRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, nullptr,
                 &q, nullptr);
    out.resize(done);
    return out;
}

std::vector<float> SampleRate(const std::vector<float>& in, double inRate, double outRate)
{
    std::vector<float> out(size_t(double(in.size()) * outRate / inRate) + 16);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = long(in.size());
    d.data_out = out.data();
    d.output_frames = long(out.size());
    d.src_ratio = outRate / inRate;
    src_simple(&d, SRC_SINC_BEST_QUALITY, 1);
    out.resize(size_t(d.output_frames_gen));
    return out;
}

// The figures of the three side by side (printed for the record). The bounds are the quality asked
// of the converter at its top setting, which every offline conversion runs at: a pass band flat to
// 0.01 dB, 120 dB of rejection and THD+N under -130 dB; libsoxr at very-high quality must meet the
// same bounds, which checks the measurement itself. libsamplerate's best sinc is held to 0.05 dB,
// 100 dB and -90 dB, the default setting 4 (12 taps) to nothing: their figures are only printed.
TEST(BandLtdConverter, QualityBesideLibsoxrAndLibsamplerate)
{
    struct Pair
    {
        double in, out;
    } pairs[] = {{44100, 48000}, {48000, 44100}, {96000, 44100}};
    struct Bounds
    {
        double ripple, rejection, thdn;
    };
    const Bounds top{0.01, 120.0, -130.0}, best{0.05, 100.0, -90.0};
    for (const Pair& p : pairs)
    {
        struct Entry
        {
            const char* name;
            src_measure::Converter convert;
            const Bounds* bounds;
        } entries[] = {
            {"zeph q4", [](auto& in, double a, double b) { return Ours(4, in, a, b); }, nullptr},
            {"zeph q10", [](auto& in, double a, double b) { return Ours(10, in, a, b); }, &top},
            {"soxr VHQ", &Soxr, &top},
            {"libsamplerate best", &SampleRate, &best},
        };
        for (const Entry& e : entries)
        {
            const src_measure::Figures f = src_measure::Measure(e.convert, p.in, p.out);
            std::printf(
                "%6.0f -> %6.0f  %-19s ripple %.4f dB  rejection %.1f dB  THD+N 1k %.1f dB  18k %.1f dB\n",
                p.in, p.out, e.name, f.rippleDB, f.rejectionDB, f.thdn1kDB, f.thdn18kDB);
            if (!e.bounds)
                continue;
            SCOPED_TRACE(testing::Message() << e.name << " " << p.in << " -> " << p.out);
            EXPECT_LT(f.rippleDB, e.bounds->ripple);
            if (f.rejectionDB >= 0)
            {
                EXPECT_GT(f.rejectionDB, e.bounds->rejection);
            }
            EXPECT_LT(f.thdn1kDB, e.bounds->thdn);
            EXPECT_LT(f.thdn18kDB, e.bounds->thdn);
        }
    }
}

} // namespace
