// What each restoration bay does to test signals, against values worked out by hand: the gates'
// attenuation below and above the threshold, hum and harmonics removed by the depth asked for while a
// tone between them passes, clicks removed from a sine, a learned noise profile reducing stationary
// noise while a tone passes, and control values outside their ranges held inside them.

#include "tests/signalbays/restoration/restoration_rig.h"

#include "baylib/common/ZSignalBay.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orvel;
using namespace restoration_test;

namespace
{

const double kRate = 44100.0;

std::vector<std::vector<float>> Constant(float value, size_t frames)
{
    return {std::vector<float>(frames, value)};
}

// The gate on a constant input a: its envelope settles at a^2. With threshold T dB (power 10^(T/10))
// and depth D the gain is 1 at or above the threshold and (a^2 / 10^(T/10))^(D - 1) below it.
TEST(GateEffect, AttenuatesBelowTheThresholdByTheGateLawAndPassesAbove)
{
    RigApp app;
    Rig rig(app, "ZNoiseGateBayClass", 1, 512);
    rig.SetChoice("NoiseGateMode", 1);
    rig.SetFloat("NoiseGateThreshold", -20.0f); // power 0.01
    rig.SetFloat("NoiseGateReduction", 2.0f);
    // 0.01^2 = 1e-4 = threshold / 100: gain 0.01, so 0.01 becomes 1e-4 (-40 dB).
    auto out = rig.Run(Constant(0.01f, 44032));
    EXPECT_NEAR(out[0].back(), 1e-4f, 1e-6f);
    // 0.2^2 = 0.04 is above 0.01: unchanged.
    out = rig.Run(Constant(0.2f, 44032));
    EXPECT_FLOAT_EQ(out[0].back(), 0.2f);
    // Depth 3: gain 0.01^2 = 1e-4, so 0.01 becomes 1e-6 (-80 dB).
    rig.SetFloat("NoiseGateReduction", 3.0f);
    out = rig.Run(Constant(0.01f, 44032 * 2));
    EXPECT_NEAR(out[0].back(), 1e-6f, 2e-8f);
}

// The look-ahead gate starts open: after initialisation its gain is 1, and on an input below the
// threshold from the first frame it closes from there. Threshold -40 dB, depth 2, default attack 30 ms
// and release 100 ms, a constant 0.001 (power 1e-6, 1/100 of the threshold): the first frame out
// (after the 4410-frame latency) carries gain 1 - 1/1323 (one attack step toward the target while the
// envelope rises: -0.007 dB); 10 ms on, about e^(-441/1323) = 0.72 (-2.9 dB); by 0.5 s the gate law's
// gain 1e-6 / 1e-4 = 0.01 (-40 dB).
TEST(GateEffect, TheLookAheadGateStartsOpenAndClosesOnQuietInput)
{
    RigApp app;
    Rig rig(app, "ZNoiseGateBayAdvClass", 1, 512);
    rig.SetFloat("NoiseGateThreshold", -40.0f);
    rig.SetFloat("NoiseGateReduction", 2.0f);
    const auto out = rig.Run(Constant(0.001f, 44032))[0];
    auto db = [&](size_t after) { return 20.0 * std::log10(std::fabs(out[4410 + after]) / 0.001); };
    EXPECT_NEAR(db(0), 0.0, 0.05);
    EXPECT_GT(db(441), -6.0);
    EXPECT_LT(db(441), -1.0);
    EXPECT_NEAR(db(22050), -40.0, 0.1);
}

TEST(GateEffect, TheLookAheadGateAttenuatesTheSameWayOneHundredMillisecondsLate)
{
    RigApp app;
    Rig rig(app, "ZNoiseGateBayAdvClass", 1, 512);
    EXPECT_EQ(rig.Bay().Latency(), 4410u); // 100 ms at 44100 Hz
    rig.SetFloat("NoiseGateThreshold", -40.0f); // power 1e-4
    rig.SetFloat("NoiseGateReduction", 2.0f);
    rig.SetFloat("NoiseGateRelease", 50.0f);
    // 0.001^2 = 1e-6 = threshold / 100: target gain 0.01 (above the -90 dB floor): 1e-5.
    auto out = rig.Run(Constant(0.001f, 44032 * 2));
    EXPECT_NEAR(out[0].back(), 1e-5f, 1e-7f);
    // Above the threshold the gain heads back to 1; the first 4410 frames still carry the quiet input.
    out = rig.Run(Constant(0.1f, 44032));
    EXPECT_LT(std::fabs(out[0][4000]), 0.0011f);
    EXPECT_NEAR(out[0].back(), 0.1f, 1e-4f);
    // The floor bounds the attenuation: -20 dB floor, gain 0.1 at most down.
    rig.SetFloat("NoiseGateFloor", -20.0f);
    rig.SetFloat("NoiseGateReduction", 50.0f);
    out = rig.Run(Constant(0.001f, 44032 * 2));
    EXPECT_NEAR(out[0].back(), 1e-4f, 1e-6f);
}

// A 1 kHz burst of 0.5 from frame 30000 to 36000 over a 0.001 tone, through the look-ahead gate
// (threshold -40 dB, depth 2, attack 10 ms, release 50 ms, look-ahead 50 ms). The quiet tone's mean
// power 5e-7 is 1/200 of the threshold: gain about 1/200 (-46 dB). At the onset the gate has been
// opening for 50 ms = 2205 frames with the attack coefficient 1/441 per frame: e^(-5) of the way is
// left, a gain of 0.993, so the burst's first 5 ms and first 50 ms pass within 0.1 dB; 60 ms before the
// onset it is still shut. Every host pass size gives the same result.
TEST(GateEffect, TheLookAheadOpensTheGateBeforeTheOnsetAtEveryPassSize)
{
    const size_t onset = 30000, end = 36000, frames = 4096 * 10;
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; i++)
        x[i] = float((i >= onset && i < end ? 0.5 : 0.001) * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
    auto db = [&](const std::vector<float>& y, size_t from, size_t to)
    { return 10 * std::log10(Energy(y, from, to) / Energy(x, from, to)); };
    const size_t ms5 = 220, ms50 = 2205;
    std::vector<double> reference;
    for (unsigned long pass : {512ul, 1ul, 64ul, 4096ul})
    {
        RigApp app;
        Rig rig(app, "ZNoiseGateBayAdvClass", 1, pass);
        rig.SetFloat("NoiseGateThreshold", -40.0f);
        rig.SetFloat("NoiseGateReduction", 2.0f);
        rig.SetFloat("NoiseGateAttack", 10.0f);
        rig.SetFloat("NoiseGateRelease", 50.0f);
        rig.SetFloat("NoiseGateLookAhead", 50.0f);
        auto out = rig.Run({x});
        const size_t latency = rig.Bay().Latency();
        ASSERT_EQ(latency, 4410u);
        std::vector<float> y(out[0].begin() + long(latency), out[0].end());
        EXPECT_NEAR(db(y, onset, onset + ms5), 0.0, 0.1) << "pass " << pass;
        EXPECT_NEAR(db(y, onset, onset + ms50), 0.0, 0.1) << "pass " << pass;
        EXPECT_LT(db(y, onset - 2 * ms50, onset - ms50 - ms5), -40.0) << "pass " << pass;
        // 5 ms windows from 60 ms before the onset to the end of the burst, against pass 512.
        std::vector<double> levels;
        for (size_t from = onset - ms50 - 2 * ms5; from + ms5 <= end; from += ms5)
            levels.push_back(db(y, from, from + ms5));
        if (reference.empty())
            reference = levels;
        for (size_t k = 0; k < levels.size(); k++)
            ASSERT_NEAR(levels[k], reference[k], 0.1) << "pass " << pass << " window " << k;
    }
}

// Both gates work sample by sample, so the host's pass size changes nothing: a quiet 1 kHz tone with a
// loud burst (0.5, frames 30000 to 36000) and a soft one (0.05, frames 50000 to 53000), both above the
// -40 dB threshold, through each gate (depth 2, attack 10 ms, release 50 ms; the look-ahead gate with 50
// ms of look-ahead) at passes of 1, 64 and 4096 frames gives, after the latency, every 5 ms of the
// output (closing, shut, opening, open, releasing) within 0.1 dB of what passes of 512 give.
TEST(GateEffect, EveryPassSizeGivesTheSameOutputAfterTheLatency)
{
    const size_t frames = 4096 * 16, ms5 = 220;
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; i++)
    {
        const double level = (i >= 30000 && i < 36000) ? 0.5 : ((i >= 50000 && i < 53000) ? 0.05 : 0.001);
        x[i] = float(level * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
    }
    for (const char* cls : {"ZNoiseGateBayClass", "ZNoiseGateBayAdvClass"})
    {
        std::vector<double> reference;
        for (unsigned long pass : {512ul, 1ul, 64ul, 4096ul})
        {
            RigApp app;
            Rig rig(app, cls, 1, pass);
            rig.SetChoice("NoiseGateMode", 1);
            rig.SetFloat("NoiseGateThreshold", -40.0f);
            rig.SetFloat("NoiseGateReduction", 2.0f);
            rig.SetFloat("NoiseGateAttack", 10.0f);
            rig.SetFloat("NoiseGateRelease", 50.0f);
            if (std::string(cls) == "ZNoiseGateBayAdvClass")
                rig.SetFloat("NoiseGateLookAhead", 50.0f);
            auto out = rig.Run({x});
            const size_t latency = rig.Bay().Latency();
            ASSERT_EQ(out[0].size(), frames);
            std::vector<double> levels;
            for (size_t from = latency; from + ms5 <= frames; from += ms5)
                levels.push_back(10 * std::log10(Energy(out[0], from, from + ms5) /
                                                 Energy(x, from - latency, from - latency + ms5)));
            if (reference.empty())
            {
                reference = levels;
                // The gate acts: shut on the quiet tone (about -46 dB) well before the first burst.
                EXPECT_LT(levels[20000 / ms5], -40.0) << cls;
            }
            ASSERT_EQ(levels.size(), reference.size());
            for (size_t k = 0; k < levels.size(); k++)
                ASSERT_NEAR(levels[k], reference[k], 0.1)
                    << cls << ", pass " << pass << ", 5 ms window " << k;
        }
    }
}

TEST(GateEffect, ControlValuesOutsideThePortRangesAreHeldInsideThem)
{
    RigApp app;
    // No "Depth" route: the import reads 0, held to 1, so the gate never boosts.
    Rig rig(app, "ZNoiseGateBayClass", 1, 512, {{"NoiseGateThreshold", 1, -20.0f}});
    rig.SetChoice("NoiseGateMode", 1);
    auto out = rig.Run(Constant(0.001f, 44032));
    EXPECT_FLOAT_EQ(out[0].back(), 0.001f);
    // Depth 100 is held to 5: 0.01 has gain 0.01^4 = 1e-8, to 1e-10.
    Rig deep(app, "ZNoiseGateBayClass", 1, 512);
    deep.SetChoice("NoiseGateMode", 1);
    deep.SetFloat("NoiseGateThreshold", -20.0f);
    deep.SetFloat("NoiseGateReduction", 100.0f);
    out = deep.Run(Constant(0.01f, 44032 * 2));
    EXPECT_NEAR(out[0].back(), 1e-10f, 1e-11f);
    // A look-ahead past the delay and a hold out of range from a preset.
    Rig ahead(app, "ZNoiseGateBayAdvClass", 1, 512);
    ahead.SetFloat("NoiseGateLookAhead", 5000.0f);
    ahead.SetFloat("NoiseGateHold", -10.0f);
    std::vector<float> bursts(44032 * 2, 0.0f);
    for (size_t i = 0; i < bursts.size(); i++)
        bursts[i] = (i / 8000) % 2 ? 0.5f : 0.0001f;
    out = ahead.Run({bursts});
    for (float v : out[0])
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 0.5f);
}

// 60 Hz hum with harmonics at 120 and 180 Hz, 0.1 each, and a 90 Hz tone of 0.3 between them.
std::vector<float> Hum(size_t frames)
{
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; i++)
    {
        const double t = double(i) / kRate;
        x[i] = float(0.1 * std::sin(2 * M_PI * 60 * t) + 0.1 * std::sin(2 * M_PI * 120 * t + 1.0) +
                     0.1 * std::sin(2 * M_PI * 180 * t + 2.0) + 0.3 * std::sin(2 * M_PI * 90 * t + 0.5));
    }
    return x;
}

void ExpectHumRemoved(const char* cls, double tolerance)
{
    RigApp app;
    Rig rig(app, cls, 1, 512);
    rig.SetChoice("HumMode", 1);
    rig.SetFloat("HumDepth", 20.0f); // 20 dB: each hum component down to 0.01
    const size_t frames = 44032 * 6;
    auto out = rig.Run({Hum(frames)});
    const size_t latency = rig.Bay().Latency();
    std::vector<float> aligned(out[0].begin() + long(latency), out[0].end());
    // The last two seconds: 120 whole periods of 60 Hz and 180 of 90 Hz.
    const size_t end = aligned.size(), start = end - 88200;
    for (double hz : {60.0, 120.0, 180.0})
        EXPECT_NEAR(20 * std::log10(Amplitude(aligned, hz, kRate, start, end) / 0.1), -20.0, tolerance)
            << cls << " " << hz << " Hz";
    EXPECT_NEAR(20 * std::log10(Amplitude(aligned, 90.0, kRate, start, end) / 0.3), 0.0, 1.0) << cls;
}

TEST(HumEffect, TheFilterBayCutsHumAndHarmonicsByTheDepthAndPassesATone)
{
    ExpectHumRemoved("ZHumReductionBayClass", 1.0);
}

TEST(HumEffect, TheLinearPhaseBayCutsHumAndHarmonicsByTheDepthAndPassesATone)
{
    ExpectHumRemoved("ZHumReductionBayLinPhClass", 1.0);
}

// When the hum stops, the linear-phase bay goes on subtracting the hum its window fitted until the
// window has moved past it, and then puts out digital silence, the same at every pass size. By hand:
// "Q" 20 is a window of 20 entries of 512 frames (10240 frames at 44.1 kHz); the fundamental's fit
// falls to 0 as silent entries replace the hum's and ramps out over one block of 512. Each harmonic is
// fitted to what the lower ones' subtraction leaves, so each of the three harmonics can take one window
// and one block longer than the one below: nothing but zeros leaves later than 3 x (10240 + 512)
// frames after the hum's end (latency aside), and not before the fundamental's window has passed. The
// tail holds the same energy at every pass as at 512. (Before, the window was 20 working blocks, so at
// passes of 4096 the fitted hum ran on 8 times as long, about -74 dBFS for 2 s.)
TEST(HumEffect, TheLinearPhaseBaysTailAfterTheHumStopsIsTheSameAtEveryPassSize)
{
    const size_t hum = 11 * 4096, silence = 27 * 4096;
    std::vector<float> input = Hum(hum);
    input.resize(hum + silence, 0.0f);
    double reference = 0.0; // tail energy at pass 512
    for (unsigned long pass : {512ul, 1ul, 64ul, 4096ul})
    {
        RigApp app;
        Rig rig(app, "ZHumReductionBayLinPhClass", 1, pass);
        rig.SetChoice("HumMode", 1);
        rig.SetFloat("HumDepth", 20.0f);
        const auto out = rig.Run({input})[0];
        const size_t stop = hum + rig.Bay().Latency();
        size_t last = stop;
        for (size_t i = stop; i < out.size(); i++)
            if (out[i] != 0.0f)
                last = i;
        EXPECT_LE(last - stop, 3 * (10240 + 512)) << "pass " << pass;
        EXPECT_GT(last - stop, 10240u) << "pass " << pass;
        const double energy = Energy(out, stop, out.size());
        if (pass == 512)
            reference = energy;
        else
            EXPECT_NEAR(10.0 * std::log10(energy / reference), 0.0, 0.001) << "pass " << pass;
    }
}

// The linear-phase bay works on its own blocks of 512 frames, gathered across the host's passes, so
// how the host cuts the signal changes nothing: a full-scale 60 Hz square wave with a 25 Hz rumble under
// it, five harmonics cut 30 dB and the rumble filter at 100 Hz, gives at passes of 1, 64, 256, 1024,
// 2048 and 4096 frames the output of passes of 512 sample for sample, with the latency 512 + 256 = 768
// frames (the gathering block and half the filter) at every pass. (Before, the block was the pass
// rounded up to a power of two: at 4096 and 512 the outputs differed by up to 0.51 near the onset.)
TEST(HumEffect, TheLinearPhaseBayGivesTheSameOutputAtEveryPassSize)
{
    const size_t frames = 4096 * 12;
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; i++)
        x[i] = float(0.8 * (std::fmod(double(i) * 60.0 / kRate, 1.0) < 0.5 ? 1.0 : -1.0) +
                     0.2 * std::sin(2 * M_PI * 25.0 * double(i) / kRate));
    std::vector<float> reference;
    for (unsigned long pass : {512ul, 1ul, 64ul, 256ul, 1024ul, 2048ul, 4096ul})
    {
        RigApp app;
        Rig rig(app, "ZHumReductionBayLinPhClass", 1, pass);
        rig.SetChoice("HumMode", 1);
        rig.SetChoice("HumHarmonics", 4);
        rig.SetChoice("RumbleMode", 1);
        rig.SetFloat("HumDepth", 30.0f);
        rig.SetFloat("RumbleFrequency", 100.0f);
        EXPECT_EQ(rig.Bay().Latency(), 768u) << "pass " << pass;
        const auto out = rig.Run({x})[0];
        ASSERT_EQ(out.size(), frames);
        if (reference.empty())
        {
            reference = out;
            // Processed: the hum's fundamental and the rumble are gone from the last half second.
            std::vector<float> aligned(out.begin() + 768, out.end());
            const size_t end = aligned.size(), start = end - 22050;
            EXPECT_LT(Amplitude(aligned, 60.0, kRate, start, end), 0.8 * 4 / M_PI * 0.1);
            EXPECT_LT(Amplitude(aligned, 25.0, kRate, start, end), 0.2 * 0.1);
            continue;
        }
        for (size_t i = 0; i < frames; i++)
            ASSERT_EQ(out[i], reference[i]) << "pass " << pass << ", frame " << i;
    }
}

// A full-scale 60 Hz square wave through the linear-phase bay at the default harmonics (three, Q 20)
// cut 20 dB, at each rate, from its first frame: the peaks its header gives, at the onset while the fit
// forms and over the second second once it has settled; both above full scale, unclipped.
TEST(HumEffect, TheLinearPhaseBaysPeaksOnAFullScaleSquareAreWhatItsHeaderSays)
{
    const struct
    {
        float rate, onset, settled;
    } cases[] = {{44100.0f, 1.33f, 1.011f}, {48000.0f, 1.32f, 1.012f}, {96000.0f, 1.63f, 1.016f}};
    for (const auto& c : cases)
    {
        RigApp app;
        Rig rig(app, "ZHumReductionBayLinPhClass", 1, 512, {}, c.rate);
        rig.SetChoice("HumMode", 1);
        rig.SetFloat("HumDepth", 20.0f);
        const size_t second = size_t(c.rate);
        std::vector<float> square((2 * second + 1024) / 512 * 512);
        for (size_t i = 0; i < square.size(); i++)
            square[i] = std::fmod(double(i) * 60.0 / double(c.rate), 1.0) < 0.5 ? 1.0f : -1.0f;
        const auto out = rig.Run({square})[0];
        float onset = 0.0f, settled = 0.0f;
        for (size_t i = 0; i < second; i++)
            onset = std::max(onset, std::fabs(out[i]));
        for (size_t i = second + 768; i < 2 * second + 768; i++)
            settled = std::max(settled, std::fabs(out[i]));
        EXPECT_NEAR(onset, c.onset, 0.01f) << c.rate;
        EXPECT_NEAR(settled, c.settled, 0.002f) << c.rate;
    }
}

// A full-scale 60 Hz square wave: cutting its fundamental and harmonics leaves a waveform that peaks
// above full scale, which both bays pass on as it is (they neither limit nor clip), while what they do
// to the harmonics stays bounded: the peak stays below 1.5.
TEST(HumEffect, AFullScaleSquareWaveComesOutAboveFullScaleUnclipped)
{
    for (const char* cls : {"ZHumReductionBayClass", "ZHumReductionBayLinPhClass"})
    {
        RigApp app;
        Rig rig(app, cls, 1, 512);
        rig.SetChoice("HumMode", 1);
        rig.SetFloat("HumDepth", 20.0f);
        const size_t frames = 44032 * 4;
        std::vector<float> square(frames);
        for (size_t i = 0; i < frames; i++)
            square[i] = std::fmod(double(i) * 60.0 / kRate, 1.0) < 0.5 ? 1.0f : -1.0f;
        auto out = rig.Run({square});
        float peak = 0.0f;
        for (size_t i = frames / 2; i < frames; i++)
            peak = std::max(peak, std::fabs(out[0][i]));
        EXPECT_GT(peak, 1.0f) << cls;
        EXPECT_LT(peak, 1.5f) << cls;
    }
}

// Deeper cuts of more harmonics, as the headers give them at 44.1 kHz: the filter bay takes a
// full-scale 60 Hz square to 1.76 with five harmonics at Q 10 cut 50 dB (far past the 1.27 an earlier
// header gave as the most), while the linear-phase bay stays within 5 % of full scale even with nine.
TEST(HumEffect, DeepCutsOfManyHarmonicsPeakAsTheHeadersSay)
{
    const struct
    {
        const char* cls;
        long harmonicsChoice;
        float low, high;
    } cases[] = {{"ZHumReductionBayClass", 4, 1.6f, 1.9f}, {"ZHumReductionBayLinPhClass", 8, 1.0f, 1.05f}};
    for (const auto& c : cases)
    {
        RigApp app;
        Rig rig(app, c.cls, 1, 512);
        rig.SetChoice("HumMode", 1);
        rig.SetChoice("HumHarmonics", c.harmonicsChoice);
        rig.SetFloat("HumQ", 10.0f);
        rig.SetFloat("HumDepth", 50.0f);
        const size_t frames = 44032 * 4;
        std::vector<float> square(frames);
        for (size_t i = 0; i < frames; i++)
            square[i] = std::fmod(double(i) * 60.0 / kRate, 1.0) < 0.5 ? 1.0f : -1.0f;
        auto out = rig.Run({square});
        float peak = 0.0f;
        for (size_t i = frames / 2; i < frames; i++)
            peak = std::max(peak, std::fabs(out[0][i]));
        EXPECT_GT(peak, c.low) << c.cls;
        EXPECT_LT(peak, c.high) << c.cls;
    }
}

// The filter bay's onset: a full-scale 50 Hz square from silence, cut 50 dB at Q 10, peaks at its first
// edges at what its header gives, at each rate, for the harmonics that peak highest there (five at 44.1
// and 48 kHz, six at 96 kHz); at 96 kHz that is 2.05, above the 1.95 the header gave before.
TEST(HumEffect, TheFilterBaysOnsetPeaksOnAFullScaleSquareAreWhatItsHeaderSays)
{
    const struct
    {
        float rate;
        long harmonicsChoice;
        float peak;
    } cases[] = {{44100.0f, 4, 1.938f}, {48000.0f, 4, 1.953f}, {96000.0f, 5, 2.048f}};
    for (const auto& c : cases)
    {
        RigApp app;
        Rig rig(app, "ZHumReductionBayClass", 1, 512, {}, c.rate);
        rig.SetChoice("HumMode", 1);
        rig.SetChoice("HumHarmonics", c.harmonicsChoice);
        rig.SetFloat("HumFrequency", 50.0f);
        rig.SetFloat("HumQ", 10.0f);
        rig.SetFloat("HumDepth", 50.0f);
        std::vector<float> square(size_t(c.rate) / 2 / 512 * 512);
        for (size_t i = 0; i < square.size(); i++)
            square[i] = std::fmod(double(i) * 50.0 / double(c.rate), 1.0) < 0.5 ? 1.0f : -1.0f;
        const auto out = rig.Run({square})[0];
        size_t at = 0;
        for (size_t i = 0; i < out.size(); i++)
            if (std::fabs(out[i]) > std::fabs(out[at]))
                at = i;
        EXPECT_NEAR(std::fabs(out[at]), c.peak, 0.005f) << c.rate;
        EXPECT_LE(std::fabs(out[at]), 2.05f) << c.rate;
        // At the first falling edge, one period of 50 Hz in.
        EXPECT_EQ(at, size_t(c.rate / 50.0f)) << c.rate;
    }
}

TEST(HumEffect, OutOfRangeControlsAndAHarmonicChoicePastTheTableStayFinite)
{
    RigApp app;
    for (const char* cls : {"ZHumReductionBayClass", "ZHumReductionBayLinPhClass"})
    {
        // Frequency and Q read 0 (below their ranges), depth 1000 (above).
        Rig rig(app, cls, 1, 512,
                {{"HumFrequency", 1, 0.0f}, {"HumQ", 2, 0.0f}, {"HumDepth", 3, 1000.0f}, {"RumbleFrequency", 4, -5.0f}});
        rig.SetChoice("HumMode", 1);
        rig.SetChoice("HumHarmonics", 20);
        rig.SetChoice("RumbleMode", 1);
        auto out = rig.Run({Hum(44032)});
        for (float v : out[0])
            ASSERT_TRUE(std::isfinite(v)) << cls;
        EXPECT_GT(Amplitude(out[0], 90.0, kRate, 22050, 44032), 0.1) << cls;
    }
}

// A 440 Hz sine of 0.3 with a click every 0.1 s: three samples of +0.8, -0.6, +0.4 added.
struct Clicked
{
    std::vector<float> clean, input;
};

Clicked Clicks(size_t frames)
{
    Clicked c{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t i = 0; i < frames; i++)
        c.clean[i] = c.input[i] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / kRate));
    for (size_t i = 20000; i + 3 < frames; i += 4410)
    {
        c.input[i] += 0.8f;
        c.input[i + 1] -= 0.6f;
        c.input[i + 2] += 0.4f;
    }
    return c;
}

// The energy of the error (output less the clean sine, aligned by the latency) against the energy
// of the clicks themselves, over the same span.
double ClickErrorRatio(const char* cls, const char* mode, std::vector<Control> controls)
{
    RigApp app;
    Rig rig(app, cls, 1, 512, controls);
    rig.SetChoice(mode, 1);
    for (const Control& control : controls)
        rig.SetFloat(control.name.c_str(), control.value);
    const size_t latency = rig.Bay().Latency();
    const size_t frames = (latency + 44100 * 3) / 512 * 512;
    Clicked c = Clicks(frames);
    auto out = rig.Run({c.input});
    double error = 0.0, clicks = 0.0;
    for (size_t i = latency + 20000; i < frames; i++)
    {
        const double e = double(out[0][i]) - double(c.clean[i - latency]);
        error += e * e;
        const double k = double(c.input[i - latency]) - double(c.clean[i - latency]);
        clicks += k * k;
    }
    return error / clicks;
}

TEST(ClickEffect, TheClickAndCrackleBayRemovesClicksFromASine)
{
    // Clicks 10 dB above the click processor's median level are found and repaired: the error left
    // is well below a hundredth of the clicks' energy.
    EXPECT_LT(ClickErrorRatio("ZClickAndCrackleBayClass", "ClickCrackleMode",
                              {{"CrackleThreshold", 1, 14.0f}, {"ClickThreshold", 2, 10.0f}}),
              0.01);
}

TEST(ClickEffect, TheClickRemovalBayRemovesClicksFromASine)
{
    EXPECT_LT(ClickErrorRatio("ZClickRemovalBayClass", "ClickMode",
                              {{"ClickThreshold", 1, -20.0f}, {"ClickSensitivity", 2, 0.5f}}),
              0.25);
}

// Stationary noise: uniform in +-0.05 from a fixed generator.
std::vector<float> Noise(size_t frames, uint32_t seed)
{
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; i++)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = (float(seed >> 8) / float(1 << 24) - 0.5f) * 0.1f;
    }
    return x;
}

TEST(BroadbandEffect, ALearnedProfileReducesStationaryNoiseAndATonePasses)
{
    RigApp app;
    Rig rig(app, "ZBroadBandReductionBayClass", 1, 512);
    // One-shot analysis of the noise alone: 64 hops, then the bay switches itself on.
    rig.SetChoice("BroadBandAnalyze", 1);
    rig.Run({Noise(512 * 40, 1)});
    EXPECT_EQ(rig.Find("BroadBandAnalyze")->GetDiscrete(), 0);
    EXPECT_EQ(rig.Find("BroadBandMode")->GetDiscrete(), 1);
    const float* profile = rig.Find("BroadBandThresholds0")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    // Uniform noise of variance 0.1^2 / 12 through the 1024-point transform (divided by 1024) with a
    // Kaiser window: the profile is twice the mean bin power, far above the -96 dB default.
    EXPECT_GT(profile[200], 1e-8f);
    const size_t latency = rig.Bay().Latency();
    const size_t frames = 512 * 200;
    auto noise = Noise(frames, 7);
    auto out = rig.Run({noise});
    const double in = Energy(noise, 44100, frames - latency);
    const double reduced = Energy(out[0], 44100 + latency, frames);
    // 15 dB reductions at twice the mean noise power: at least 10 dB off the noise.
    EXPECT_LT(10 * std::log10(reduced / in), -10.0);

    // A 1 kHz tone of 0.3 with the noise passes within 1 dB.
    std::vector<float> tone(frames);
    for (size_t i = 0; i < frames; i++)
        tone[i] = float(0.3 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate)) + noise[i];
    out = rig.Run({tone});
    std::vector<float> aligned(out[0].begin() + long(latency), out[0].end());
    EXPECT_NEAR(20 * std::log10(Amplitude(aligned, 1000.0, kRate, 44100, aligned.size()) / 0.3), 0.0, 1.0);
}

TEST(BroadbandEffect, TheLearnedProfileSurvivesReinitialisation)
{
    RigApp app;
    Rig rig(app, "ZBroadBandReductionBayClass", 2, 512);
    rig.SetChoice("BroadBandAnalyze", 1);
    rig.Run({Noise(512 * 40, 1), Noise(512 * 40, 2)});
    const float learned = rig.Find("BroadBandThresholds1")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[100];
    EXPECT_GT(learned, 1e-8f);
    rig.mLooper.Initialize();
    rig.mLooper.ProcessMessages();
    EXPECT_EQ(rig.Find("BroadBandThresholds1")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[100],
              learned);
    EXPECT_EQ(rig.Find("BroadBandMode")->GetDiscrete(), 1);

    // The profile goes with the network's XML text, as a host's chunk keeps it, and comes back.
    boost::shared_ptr<ZXMLElement> root(new ZXMLElement());
    root->AddChildElement(rig.mNet->Extract(), 0);
    const std::string text(root->mText, size_t(root->mLength));
    ZBuffer* thresholds = rig.Find("BroadBandThresholds1")->GetZBuffer();
    thresholds->Zero();
    ZXMLDocument chunk(text.data(), int(text.size()));
    rig.mNet->Load(chunk.GetChildElement(0));
    rig.mLooper.Initialize();
    rig.mLooper.ProcessMessages();
    EXPECT_EQ(thresholds->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[100], learned);
}

} // namespace

// The broadband bay works on hops of 256 frames gathered across the host's passes, and a one-shot
// analysis sums exactly 64 hops and switches the bay on from the 65th hop, inside the pass that holds
// it: noise of 0.1 learned from the start, then a 1 kHz tone of 0.3 joining it, at passes of 1, 64,
// 256, 1024, 2048 and 4096 frames gives the learned profile and the output of passes of 512 sample for
// sample. The spectrum read-out is the mean of the pass's hops, so it reads the same level at passes of
// 1 and 4096 as at 512. (Before, the hops after the 64th that the pass held were counted into the
// profile's divisor, 0.9 dB low at passes of 4096, and passed unprocessed until the pass ended; the
// spectrum was the pass's sum, 9 dB higher at 4096 and all 0 in most passes of 1.)
TEST(BroadbandEffect, EveryPassSizeLearnsTheSameProfileAndGivesTheSameOutput)
{
    const size_t frames = 4096 * 10;
    auto x = Noise(frames, 3);
    for (size_t i = 20000; i < frames; i++)
        x[i] += float(0.3 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
    std::vector<float> reference, referenceProfile;
    double referenceSpectrum = 0.0;
    for (unsigned long pass : {512ul, 1ul, 64ul, 256ul, 1024ul, 2048ul, 4096ul})
    {
        RigApp app;
        Rig rig(app, "ZBroadBandReductionBayClass", 1, pass);
        rig.SetChoice("BroadBandAnalyze", 1);
        const auto out = rig.Run({x})[0];
        EXPECT_EQ(rig.Find("BroadBandMode")->GetDiscrete(), 1) << pass;
        const float* learned = rig.Find("BroadBandThresholds0")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        const std::vector<float> profile(learned, learned + 513);
        const float* shown = rig.Find("BroadBandSpectrumPower")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        double spectrum = 0.0;
        for (size_t k = 300; k < 500; k++) // above the tone: the noise alone
            spectrum += double(shown[k]);
        if (reference.empty())
        {
            reference = out;
            referenceProfile = profile;
            referenceSpectrum = spectrum;
            EXPECT_GT(profile[200], 1e-8f);
            EXPECT_GT(spectrum, 0.0);
            continue;
        }
        for (size_t k = 0; k < profile.size(); k++)
            ASSERT_EQ(profile[k], referenceProfile[k]) << "pass " << pass << ", bin " << k;
        for (size_t i = 0; i < frames; i++)
            ASSERT_EQ(out[i], reference[i]) << "pass " << pass << ", frame " << i;
        EXPECT_NEAR(10 * std::log10(spectrum / referenceSpectrum), 0.0, 1.5) << "pass " << pass;
    }
}

// "HumBandPower" reads the hum band's level within its range, -50 to 0. By hand, for a 60 Hz hum of
// amplitude A (the networks' fundamental 60 Hz, Q 20): the filter bay's measuring filter raises 60 Hz by
// 50 dB, so once it has settled (its peak builds up with a time constant of about 2 s at Q 20, so 15 s
// of hum) the meter reads 20 log10(316.2 A) - 50 = 20 log10(A): -20 for A = 0.1 (within 0.5 dB: the
// filter's coefficients, held in single precision, give it 49.67 dB at 60 Hz). The linear-phase bay
// reads its fit of the fundamental, A, as 20 log10(512 / 2 x A) - 50 over its 512-frame blocks: -21.84
// for A = 0.1. A hum of 0.002 works out at -53.98 and -55.82: below the range, it reads -50, as silence
// does (before, the meter showed those values, outside its element's range).
TEST(HumEffect, TheBandPowerMeterReadsTheHumLevelWithinItsRange)
{
    struct Case
    {
        const char* cls;
        size_t seconds;
        double amplitude;
        double expected;
        double tolerance = 0.1;
    };
    const double loudLinPh = 20 * std::log10(256 * 0.1) - 50; // -21.84
    const Case cases[] = {
        {"ZHumReductionBayClass", 15, 0.1, 20 * std::log10(0.1), 0.5},
        {"ZHumReductionBayClass", 15, 0.002, -50.0}, // 20 log10(0.002) = -53.98
        {"ZHumReductionBayClass", 2, 0.0, -50.0},
        {"ZHumReductionBayLinPhClass", 2, 0.1, loudLinPh},
        {"ZHumReductionBayLinPhClass", 2, 0.002, -50.0}, // 20 log10(256 x 0.002) - 50 = -55.82
        {"ZHumReductionBayLinPhClass", 2, 0.0, -50.0},
    };
    for (const auto& c : cases)
    {
        RigApp app;
        Rig rig(app, c.cls, 1, 512);
        rig.SetChoice("HumMode", 1);
        std::vector<float> x(44032 * c.seconds);
        for (size_t i = 0; i < x.size(); i++)
            x[i] = float(c.amplitude * std::sin(2 * M_PI * 60 * double(i) / kRate));
        rig.Run({x});
        const auto meter = rig.Find("HumBandPower");
        EXPECT_NEAR(meter->GetZFloat(), c.expected, c.tolerance) << c.cls << ", hum of " << c.amplitude;
        EXPECT_GE(meter->GetZFloat(), -50.0f) << c.cls << ", hum of " << c.amplitude;
    }
}
