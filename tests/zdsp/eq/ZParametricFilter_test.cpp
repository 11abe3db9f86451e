// The band filter's magnitude response for every type the equaliser offers, against the analytic
// response of the same design; the guard on the shelf term; and the coefficient ramp.

#include "zdsp/eq/ZParametricFilter.h"
#include "tests/marlo/common/eq_response.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace orvel;

namespace
{

constexpr double kRate = 48000.0;
constexpr long kSettle = 32768, kWindow = 16384;

// Filters `n` samples of `data` in place through `filter`.
void RunFilter(ZParametricFilter& filter, float* data, long n)
{
    ZBuffer buffer(static_cast<unsigned long>(n), "probe");
    buffer.CopyFromFloat(data, 1, 0, static_cast<unsigned long>(n));
    filter.Filter(&buffer, &buffer);
    buffer.CopyToFloat(data, 1, 0, static_cast<unsigned long>(n));
}

struct Band
{
    ZParametricFilter::zparametrictype type;
    float frequency, gain, q;
};

} // namespace

TEST(ZParametricFilter, MagnitudeMatchesTheAnalyticResponseWithinATenthOfADecibel)
{
    const Band kBands[] = {
        {ZParametricFilter::kThru, 1000.0f, 6.0f, 1.0f},
        {ZParametricFilter::kPeak, 1000.0f, 12.0f, 2.0f},
        {ZParametricFilter::kPeak, 120.0f, -18.0f, 8.0f},
        {ZParametricFilter::kPeak, 9000.0f, 24.0f, 0.3f},
        {ZParametricFilter::kLowShelf, 300.0f, 9.0f, 1.0f},
        {ZParametricFilter::kLowShelf, 2000.0f, -24.0f, 0.5f},
        {ZParametricFilter::kHighShelf, 4000.0f, -12.0f, 1.5f},
        {ZParametricFilter::kHighShelf, 800.0f, 20.0f, 0.7f},
        {ZParametricFilter::kLowPass, 2500.0f, 0.0f, 0.7f},
        {ZParametricFilter::kLowPass, 400.0f, 0.0f, 5.0f},
        {ZParametricFilter::kHighPass, 150.0f, 0.0f, 0.7f},
        {ZParametricFilter::kHighPass, 6000.0f, 0.0f, 3.0f},
    };
    const double kProbes[] = {0.125, 0.35, 0.7, 1.0, 1.4, 2.8, 8.0};
    for (const Band& band : kBands)
        for (double ratio : kProbes)
        {
            const double probe = marlo_test::BinFrequency(kRate, band.frequency * ratio, kWindow);
            if (probe >= kRate * 0.45)
                continue;
            SCOPED_TRACE(testing::Message() << "type " << band.type << " f0 " << band.frequency << " gain "
                                            << band.gain << " Q " << band.q << " probe " << probe);
            std::unique_ptr<ZParametricFilter> filter(ZParametricFilter::Create(float(kRate)));
            filter->SetParameters(band.type, band.frequency, band.q, band.gain, true);
            const double measured = marlo_test::MeasuredDb(
                kRate, probe, kSettle, kWindow, [&](float* data, long n) { RunFilter(*filter, data, n); });
            const double analytic =
                marlo_test::AnalyticDb(band.type, kRate, band.frequency, band.q, band.gain, probe);
            // Deep stop bands are below the float noise floor of the measurement.
            if (analytic > -60.0)
            {
                EXPECT_NEAR(measured, analytic, 0.1);
            }
        }
}

TEST(ZParametricFilter, PeakAndShelvesReachTheirGain)
{
    // The analytic response itself at the points where the design fixes it.
    EXPECT_NEAR(marlo_test::AnalyticDb(1, kRate, 1000.0, 2.0, 12.0, 1000.0), 12.0, 1e-9);
    EXPECT_NEAR(marlo_test::AnalyticDb(2, kRate, 300.0, 1.0, 9.0, 0.0), 9.0, 1e-9);
    EXPECT_NEAR(marlo_test::AnalyticDb(3, kRate, 4000.0, 1.0, -12.0, kRate / 2), -12.0, 1e-9);
    std::unique_ptr<ZParametricFilter> filter(ZParametricFilter::Create(float(kRate)));
    filter->SetParameters(ZParametricFilter::kPeak, 1500.0f, 2.0f, 0.0f, true);
    float c[6];
    filter->Coefficients(c);
    // At 0 dB the numerator equals the denominator: the peak passes the signal unchanged.
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], c[4]);
    EXPECT_FLOAT_EQ(c[2], c[5]);
}

TEST(ZParametricFilter, SteepShelvesAtFullGainStayFinite)
{
    // (A^2+1)/Q - (A-1)^2 is negative here; unguarded, every coefficient and then the state go NaN.
    for (auto type : {ZParametricFilter::kLowShelf, ZParametricFilter::kHighShelf})
        for (float gain : {24.0f, -24.0f, 23.0f})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " gain " << gain);
            std::unique_ptr<ZParametricFilter> filter(ZParametricFilter::Create(float(kRate)));
            filter->SetParameters(type, 1000.0f, 2.0f, gain, false);
            float c[6];
            filter->Coefficients(c);
            for (float v : c)
                EXPECT_TRUE(std::isfinite(v));
            std::vector<float> data(4096, 0.0f);
            data[0] = 1.0f;
            RunFilter(*filter, data.data(), long(data.size()));
            RunFilter(*filter, data.data(), long(data.size()));
            for (float v : data)
                ASSERT_TRUE(std::isfinite(v));
        }
}

TEST(ZParametricFilter, RampsAcrossOneBufferThenUsesTheTargets)
{
    std::unique_ptr<ZParametricFilter> ramped(ZParametricFilter::Create(float(kRate)));
    std::unique_ptr<ZParametricFilter> settled(ZParametricFilter::Create(float(kRate)));
    ramped->SetParameters(ZParametricFilter::kPeak, 1000.0f, 1.0f, 12.0f, false);
    settled->SetParameters(ZParametricFilter::kPeak, 1000.0f, 1.0f, 12.0f, true);
    std::vector<float> a(256), b(256);
    for (size_t i = 0; i < a.size(); i++)
        a[i] = b[i] = float(std::sin(0.05 * double(i)));
    RunFilter(*ramped, a.data(), 256);
    RunFilter(*settled, b.data(), 256);
    // The first samples still run close to thru; by the end the ramp has arrived.
    EXPECT_NEAR(a[0], float(std::sin(0.0)), 1e-3);
    EXPECT_NE(a[200], b[200]);
    // After the ramp both run on identical coefficients: once their states are cleared they agree.
    ramped->Reset();
    settled->Reset();
    for (size_t i = 0; i < a.size(); i++)
        a[i] = b[i] = float(std::sin(0.05 * double(i)));
    RunFilter(*ramped, a.data(), 256);
    RunFilter(*settled, b.data(), 256);
    EXPECT_EQ(a, b);
}

TEST(ZParametricFilter, FrequenciesAtOrAboveNyquistFilterJustBelowIt)
{
    std::unique_ptr<ZParametricFilter> filter(ZParametricFilter::Create(44100.0f));
    filter->SetParameters(ZParametricFilter::kLowPass, 30000.0f, 0.7f, 0.0f, true);
    EXPECT_EQ(filter->Frequency(), 30000.0f);
    std::unique_ptr<ZParametricFilter> reference(ZParametricFilter::Create(44100.0f));
    reference->SetParameters(ZParametricFilter::kLowPass, (44100.0f * 0.95f) * 0.5f, 0.7f, 0.0f, true);
    float c[6], r[6];
    filter->Coefficients(c);
    reference->Coefficients(r);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(c[i], r[i]);
    // A higher rate recomputes from the requested frequency, which now lies below Nyquist.
    filter->SetSampleRate(96000.0f);
    filter->Coefficients(c);
    EXPECT_NE(c[0], r[0]);
}

// Setting a band again with the settings it has keeps its coefficients only while they were designed
// for them: the rate a filter runs at is part of the design, and a fresh filter is the reference.
TEST(ZParametricFilter, SettingTheSameBandAgainFollowsTheSampleRate)
{
    std::unique_ptr<ZParametricFilter> moved(ZParametricFilter::Create(48000.0f));
    moved->SetParameters(ZParametricFilter::kPeak, 1000.0f, 2.0f, 6.0f, true);
    moved->SetSampleRate(96000.0f);
    moved->SetParameters(ZParametricFilter::kPeak, 1000.0f, 2.0f, 6.0f, false);
    std::unique_ptr<ZParametricFilter> fresh(ZParametricFilter::Create(96000.0f));
    fresh->SetParameters(ZParametricFilter::kPeak, 1000.0f, 2.0f, 6.0f, true);
    float a[6], b[6];
    moved->Coefficients(a);
    fresh->Coefficients(b);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(a[k], b[k]) << "coefficient " << k;
}

// A bay skips setting a band again when the filter holds the settings: over a run of blocks that change,
// repeat and change back the settings and the rate, with blocks of 0, 1 and 64 frames and a block the
// band sits out (bypassed: no Filter call), the filter that is set again only when it does not hold the
// settings gives the same bits as the one set on every block. Holds must say no while a ramp is pending
// (a change made in a block the band sat out), or the skipping filter would ramp where the other does not.
TEST(ZParametricFilter, SkippingHeldSettingsFiltersTheSameBitsAsSettingThemAgain)
{
    struct Step
    {
        Band band;
        float rate;
        long frames; // -1: the band sits the block out
    };
    const Band kA = {ZParametricFilter::kPeak, 1000.0f, 6.0f, 2.0f};
    const Band kB = {ZParametricFilter::kLowShelf, 300.0f, -9.0f, 0.7f};
    const Step kSteps[] = {{kA, 48000.0f, 64}, {kA, 48000.0f, 64}, {kB, 48000.0f, -1}, {kB, 48000.0f, 64},
                           {kB, 48000.0f, 64}, {kA, 48000.0f, 1},  {kA, 48000.0f, 64}, {kA, 96000.0f, 64},
                           {kB, 96000.0f, 0},  {kB, 96000.0f, 64}, {kA, 96000.0f, 64}, {kA, 96000.0f, 64}};
    std::unique_ptr<ZParametricFilter> always(ZParametricFilter::Create(48000.0f));
    std::unique_ptr<ZParametricFilter> skipping(ZParametricFilter::Create(48000.0f));
    long position = 0, skipped = 0;
    for (const Step& step : kSteps)
    {
        for (ZParametricFilter* filter : {always.get(), skipping.get()})
            if (filter->SampleRate() != step.rate)
                filter->SetSampleRate(step.rate);
        const Band& b = step.band;
        always->SetParameters(b.type, b.frequency, b.q, b.gain, false);
        if (skipping->Holds(b.type, b.frequency, b.q, b.gain))
            skipped++;
        else
            skipping->SetParameters(b.type, b.frequency, b.q, b.gain, false);
        if (step.frames < 0)
            continue;
        const auto n = static_cast<unsigned long>(step.frames);
        std::vector<float> x(n + 1), y(n + 1);
        for (unsigned long i = 0; i < n; i++)
            x[i] = float(std::sin(0.05 * double(position + long(i))));
        // Buffers of 64 frames, of which the first n are filtered (a buffer cannot hold 0 frames).
        ZBuffer one(64, "one"), two(64, "two");
        one.CopyFromFloat(x.data(), 1, 0, n);
        two.CopyFromFloat(x.data(), 1, 0, n);
        always->Filter(&one, &one, n);
        skipping->Filter(&two, &two, n);
        one.CopyToFloat(x.data(), 1, 0, n);
        two.CopyToFloat(y.data(), 1, 0, n);
        for (unsigned long i = 0; i < n; i++)
            ASSERT_EQ(std::memcmp(&x[i], &y[i], sizeof(float)), 0) << "sample " << position + long(i);
        position += step.frames;
    }
    // Skipped: the repeats of blocks 2, 5, 7 and 12, block 8 (a new rate designs the held settings
    // again at once) and block 10 (a block of 0 frames ends the pending ramp); not block 4, whose ramp
    // was pending.
    EXPECT_EQ(skipped, 6);
}
