// The band-limited sinc converter of Convert Sample Rate: its sizes by quality, its refusals, the
// clipping copies back to integers, the alignment of its outputs with its input, and its quality on
// sines beside libsoxr at very-high quality and libsamplerate's best sinc, measured the same way.

#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "src_measure.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <samplerate.h>
#include <soxr.h>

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
// truncated, so overshoot past +-1 never wraps round to the other sign.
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
    };
    for (const Case& c : cases)
    {
        int16_t a[2] = {7, 7};
        int32_t b[2] = {7, 7}, d[2] = {7, 7};
        orvel::SRCCopyToInt16(&c.value, a, 2, 1, 1);
        orvel::SRCCopyToInt24(&c.value, b, 2, 1, 1);
        orvel::SRCCopyToInt32(&c.value, d, 2, 1, 1);
        EXPECT_EQ(a[1], c.at16) << c.value;
        EXPECT_EQ(b[1], c.at24) << c.value;
        EXPECT_EQ(d[1], c.at32) << c.value;
        EXPECT_EQ(a[0], 7);
        EXPECT_EQ(b[0], 7);
    }
    const int16_t words16[] = {32767, -32767, 0};
    float f[3];
    orvel::SRCCopyFromInt16(f, words16, 1, 0, 3);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], -1.0f);
}

// The gain of every output: 0.97 of headroom below the top quality, unity at it.
double Gain(long quality)
{
    return quality == orvel::kBandLtdTopQuality ? 1.0 : 0.97;
}

// Output k is the input at instant k / ratio: with ratio 1 a slow sine comes out as itself x 0.97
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
            worst = std::max(worst, std::fabs(double(out[k]) - 0.97 * in[k]));
        EXPECT_LT(worst, 0.002) << block; // the sinc's own error at 12 taps and cutoff 0.999 is below this
    }
}

// Every output against the sum Convert is defined by, in double precision beside it: output k lies
// at input instant t = k / ratio and is Gain(quality) x the sum of x[i] x T(|i - t|) over the taps on both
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
            worst = std::max(worst, std::fabs(double(out[k]) - Gain(c.quality) * sum));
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
        EXPECT_NEAR(fit.amplitude, 0.5 * 0.97, 0.01) << ratio;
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
    for (float& v : out)
        v = float(v / Gain(quality)); // the converter's headroom, taken out so the gains compare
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
