// The pitch-correction engine: sizing and latency, pitch detection on known signals, correction to
// the notes of a scale (measured on the output by an autocorrelation estimator of the test's own),
// the glide, and the guards on shifts, block lengths and bad input.

#include "zdsp/pitch/PsolaClass.h"

#include "tests/zdsp/pitch/pitch_test_signals.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace orvel;
using namespace pitch_test;

namespace
{

// Opens the analysis results the engine keeps for itself.
class Probe : public PsolaClass
{
public:
    using PsolaClass::mBlockSize;
    using PsolaClass::mCorrectionFactor;
    using PsolaClass::mDetectedPitch;
    using PsolaClass::mGridTable;
    using PsolaClass::mSampleCount;
    using PsolaClass::mVoicing;

    // Runs x (both channels) through the engine in blocks of `block` frames; returns channel 0 and
    // calls `each` after every block.
    template <typename F> std::vector<float> Run(const std::vector<float>& x, long block, F each)
    {
        std::vector<float> left(x), right(x), out0(x.size()), out1(x.size());
        for (size_t done = 0; done < x.size(); done += size_t(block))
        {
            const long n = long(std::min(x.size() - done, size_t(block)));
            float* in[2] = {left.data() + done, right.data() + done};
            float* out[2] = {out0.data() + done, out1.data() + done};
            Process(in, out, n);
            each();
        }
        return out0;
    }
    std::vector<float> Run(const std::vector<float>& x, long block = 512)
    {
        return Run(x, block, [] {});
    }
};

void Size(PsolaClass& engine, float rate, long block)
{
    engine.setSampleRate(rate);
    engine.setBlockSize(block);
}

TEST(PsolaSizing, LatencyFollowsRateAndBlockSize)
{
    // 6 * (trunc(rate / 20) + 1) + 3 + 10 * block.
    PsolaClass engine;
    EXPECT_EQ(engine.Delay(), 0);
    Size(engine, 44100.0f, 512);
    EXPECT_EQ(engine.Delay(), 6 * 2206 + 3 + 5120); // 18359
    engine.setBlockSize(256);
    EXPECT_EQ(engine.Delay(), 15799);
    engine.setSampleRate(48000.0f);
    EXPECT_EQ(engine.Delay(), 6 * 2401 + 3 + 2560);
}

TEST(PsolaSizing, OutputIsInputDelayedByLatencyWithoutShift)
{
    // Correction and transposition off: ratio 1, and the overlapping grains add back to the input.
    Probe engine;
    Size(engine, 44100.0f, 512);
    const auto x = Sawtooth(220.0, 44100.0, 44100 * 2);
    const auto y = engine.Run(x);
    const long L = engine.Delay();
    double err = 0.0, energy = 0.0;
    for (size_t i = size_t(L) + 8192; i < x.size(); i++)
    {
        err += std::pow(double(y[i]) - double(x[i - size_t(L)]), 2.0);
        energy += double(x[i - size_t(L)]) * double(x[i - size_t(L)]);
    }
    EXPECT_LT(err / energy, 0.01);
    EXPECT_NEAR(Cents(AutocorrelationPitch(y, size_t(L) + 8192, 8192, 44100.0), 220.0), 0.0, 2.0);
}

enum class Wave
{
    Sine,
    Sawtooth
};

struct DetectionCase
{
    Wave wave;
    double hz;
    float rate;
    // The detector's range, as the bay's source types set it: "Lower Register" (20..330 Hz) for the
    // pitches below twice the lowest pitch of "Normal" (73..1318 Hz), "Normal" otherwise.
    float lowest;
    float highest;
};

void PrintTo(const DetectionCase& c, std::ostream* os)
{
    *os << (c.wave == Wave::Sine ? "sine " : "sawtooth ") << c.hz << " Hz at " << c.rate;
}

class PsolaDetection : public ::testing::TestWithParam<DetectionCase>
{
};

TEST_P(PsolaDetection, FindsTheGeneratorsPitchWithinFiveCents)
{
    // The expected pitch is the generator's frequency. A pure sine is a single partial: its
    // sub-harmonics and the candidates within one FFT bin of it must not outscore it.
    const auto c = GetParam();
    Probe engine;
    engine.setPitchRange(c.lowest, c.highest);
    Size(engine, c.rate, 512);
    const auto x =
        c.wave == Wave::Sine ? Sine(c.hz, c.rate, size_t(c.rate)) : Sawtooth(c.hz, c.rate, size_t(c.rate));
    int voiced = 0, checked = 0;
    long block = 0;
    engine.Run(x, 512, [&] {
        // Once the analysis frame holds only the signal and a few frames have been smoothed in.
        if (++block < 10)
            return;
        checked++;
        if (engine.mVoicing > 0.0f)
        {
            voiced++;
            EXPECT_NEAR(Cents(engine.mDetectedPitch, c.hz), 0.0, 5.0) << "block " << block;
        }
    });
    EXPECT_GT(voiced, checked / 2);
}

std::vector<DetectionCase> KnownPitches()
{
    std::vector<DetectionCase> cases;
    for (float rate : {44100.0f, 48000.0f})
        for (Wave wave : {Wave::Sine, Wave::Sawtooth})
        {
            for (double hz : {55.0, 98.0, 110.0})
                cases.push_back({wave, hz, rate, 20.0f, 330.0f});
            // E4 for the sine only: a harmonic of a 330 Hz sawtooth lies just above the analysed band
            // (twice the highest pitch), which pulls it flat (a limit the README names).
            const double e4OrG4 = wave == Wave::Sine ? 330.0 : 392.0;
            for (double hz : {196.0, 261.63, e4OrG4, 440.0, 523.25, 880.0, 1000.0})
                cases.push_back({wave, hz, rate, 73.0f, 1318.0f});
        }
    // The sawtooth's lowest harmonics are resolved from near the bottom of the "Normal" range.
    cases.push_back({Wave::Sawtooth, 98.0, 44100.0f, 73.0f, 1318.0f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(KnownPitches, PsolaDetection, ::testing::ValuesIn(KnownPitches()),
                         [](const auto& testCase) {
                             const auto& c = testCase.param;
                             return std::string(c.wave == Wave::Sine ? "Sine" : "Sawtooth") +
                                    std::to_string(int(c.hz)) + "Hz_" + std::to_string(int(c.rate)) +
                                    "_from" + std::to_string(int(c.lowest));
                         });

TEST(PsolaDetection, WhiteNoiseIsUnvoicedAtEveryLevelAndSilenceHasNoVoicing)
{
    // At or below 0.3 a frame counts as unvoiced (the grain stretch uses the same limit).
    for (double amplitude : {0.01, 0.05, 0.3, 0.9})
        for (unsigned seed : {7u, 11u})
        {
            Probe engine;
            Size(engine, 44100.0f, 512);
            engine.setPitchRange(73.0f, 1318.0f);
            long block = 0;
            float sum = 0.0f;
            int unvoiced = 0;
            engine.Run(WhiteNoise(44100 * 2, seed, amplitude), 512, [&] {
                if (++block <= 4)
                    return;
                sum += engine.mVoicing;
                unvoiced += engine.mVoicing <= 0.3f;
            });
            EXPECT_LT(sum / float(block - 4), 0.1f) << amplitude << " seed " << seed;
            EXPECT_GT(unvoiced, (block - 4) * 9 / 10) << amplitude << " seed " << seed;
        }

    Probe engine;
    Size(engine, 44100.0f, 512);
    engine.setPitchRange(73.0f, 1318.0f);
    engine.Run(WhiteNoise(44100, 7, 0.3));
    engine.Reset();
    engine.Run(std::vector<float>(4096, 0.0f));
    EXPECT_EQ(engine.mVoicing, 0.0f);
    // Every candidate ties at 0 and the lowest wins.
    EXPECT_FLOAT_EQ(engine.mDetectedPitch, 73.0f);
}

TEST(PsolaDetection, VoicingDoesNotDependOnTheInputLevel)
{
    // The same noise at 0.05 and at 0.5 (both well above the level gate at -60 dB) must read alike:
    // the spectral contrast is a matter of the spectrum's shape, not of how loud it is.
    const auto quiet = WhiteNoise(44100, 5, 0.05);
    auto loud = quiet;
    for (auto& v : loud)
        v *= 10.0f;
    std::vector<float> voicing[2];
    int which = 0;
    for (const std::vector<float>* x : {&quiet, static_cast<const std::vector<float>*>(&loud)})
    {
        Probe engine;
        Size(engine, 44100.0f, 512);
        engine.setPitchRange(73.0f, 1318.0f);
        engine.Run(*x, 512, [&] { voicing[which].push_back(engine.mVoicing); });
        which++;
    }
    ASSERT_EQ(voicing[0].size(), voicing[1].size());
    for (size_t i = 4; i < voicing[0].size(); i++)
        EXPECT_NEAR(voicing[0][i], voicing[1][i], 1e-3f) << "block " << i;
}

TEST(PsolaDetection, AClickIsNotVoiced)
{
    // An impulse has a flat spectrum but for rounding; every frame that holds it must read unvoiced
    // rather than stretch that rounding over the whole normalised band. Blocks of 7 frames analyse
    // every 7 frames: the impulse meets the window at 126 places.
    Probe engine;
    Size(engine, 44100.0f, 7);
    std::vector<float> x(8192, 0.0f);
    x[1000] = 1.0f;
    long block = 0;
    engine.Run(x, 7, [&] {
        block++;
        ASSERT_EQ(engine.mVoicing, 0.0f) << "block " << block;
    });
}

TEST(PsolaDetection, NotANumberInTheInputDoesNotPoisonTheScores)
{
    Probe engine;
    Size(engine, 44100.0f, 512);
    auto x = Sawtooth(220.0, 44100.0, 44100);
    for (size_t i = 1000; i < 1600; i++)
        x[i] = std::nanf("");
    std::vector<float> out = engine.Run(x);
    for (float g : engine.mGridTable)
        ASSERT_TRUE(std::isfinite(g));
    EXPECT_NEAR(Cents(engine.mDetectedPitch, 220.0), 0.0, 5.0);
    // The poisoned stretch has left the output once it has been handed out.
    const auto later = engine.Run(Sawtooth(220.0, 44100.0, 44100));
    for (size_t i = later.size() / 2; i < later.size(); i++)
        ASSERT_TRUE(std::isfinite(later[i])) << i;
}

// Pure sines from A1 to E6 at 44.1, 48 and 96 kHz, quiet (0.05) and loud (0.9), each under every
// source type's range that holds it ("Lower Register" 20..330 Hz, "Normal" 73..1318, "Upper
// Register" 330..2489, which the engine keeps at 1500): once the tone has filled the output for an
// eighth of a second (the slowest to settle, 82 Hz at 96 kHz, reads its note within 0.05 s), the
// read-out of the audio leaving the engine is the tone's note, 12 log2(f / 440) semitones from A4,
// within 5 cents, and voiced, for the quarter of a second after that. Before, a lone partial read as
// a pitch below it whose first two harmonics both fell on its spectral lobe (110 Hz as 73 under
// "Normal", 220 as 165 under "Female", 440 as 330 under "Upper Register"), its voicing stayed low in
// a wide band (0 for 82 and 110 Hz under "Normal"), and with voicing below a half the period track
// never left its start-up period: under "Normal" 220 Hz read 85.8 Hz at 48 kHz and 440 Hz read
// 138.4 Hz at 96 kHz (20 semitones low).
struct SineReadCase
{
    float rate;
    double amplitude;
};

void PrintTo(const SineReadCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, amplitude " << c.amplitude;
}

class PsolaSineReadOut : public ::testing::TestWithParam<SineReadCase>
{
};

TEST_P(PsolaSineReadOut, AToneReadsItsNoteUnderEveryRangeThatHoldsIt)
{
    const auto c = GetParam();
    struct Range
    {
        const char* name;
        float lowest, highest;
        std::vector<double> tones;
    };
    const Range ranges[] = {
        {"Lower Register", 20.0f, 330.0f, {55.0, 82.41, 110.0, 146.83, 220.0}},
        {"Normal", 73.0f, 1318.0f, {82.41, 110.0, 146.83, 220.0, 329.63, 440.0, 659.26, 880.0, 1174.66}},
        {"Female", 165.0f, 1318.0f, {220.0, 329.63, 440.0, 880.0}},
        {"Upper Register", 330.0f, 2489.0f, {440.0, 659.26, 880.0, 1318.51}},
    };
    for (const auto& range : ranges)
        for (double hz : range.tones)
        {
            Probe engine;
            engine.setPitchRange(range.lowest, range.highest);
            Size(engine, c.rate, 512);
            const size_t delay = size_t(engine.Delay());
            const size_t settled = delay + size_t(c.rate / 8);
            const auto x = Sine(hz, c.rate, settled + size_t(c.rate / 4), c.amplitude);
            const double expected = 12.0 * std::log2(hz / 440.0);
            size_t done = 0;
            int checked = 0;
            double worst = expected;
            float leastVoicing = 1.0f;
            engine.Run(x, 512,
                       [&]
                       {
                           done += 512;
                           if (done < settled)
                               return;
                           checked++;
                           const double read = 12.0 * std::log2(double(engine.getInputPitch()) / 440.0);
                           if (std::fabs(read - expected) > std::fabs(worst - expected))
                               worst = read;
                           leastVoicing = std::min(leastVoicing, engine.getInputVoicing());
                       });
            ASSERT_GT(checked, 10);
            EXPECT_NEAR(worst, expected, 0.05) << range.name << ", " << hz << " Hz";
            EXPECT_GE(leastVoicing, 0.5f) << range.name << ", " << hz << " Hz";
        }
}

INSTANTIATE_TEST_SUITE_P(RatesAndLevels, PsolaSineReadOut,
                         ::testing::Values(SineReadCase{44100.0f, 0.05}, SineReadCase{44100.0f, 0.9},
                                           SineReadCase{48000.0f, 0.05}, SineReadCase{48000.0f, 0.9},
                                           SineReadCase{96000.0f, 0.05}, SineReadCase{96000.0f, 0.9}),
                         [](const auto& testCase)
                         {
                             return std::to_string(int(testCase.param.rate)) + "_amplitude" +
                                    std::to_string(int(testCase.param.amplitude * 100));
                         });

// ---------------------------------------------------------------------------------------------------
// Correction

TEST(PsolaCorrection, SharpSawtoothComesOutOnTheNote)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        Probe engine;
        Size(engine, rate, 512);
        engine.setPitchRange(73.0f, 1318.0f);
        engine.setPitchCorrectionTime(0.0f);
        engine.setPitchCorrection(true);
        const double sharp = 440.0 * std::pow(2.0, 40.0 / 1200.0);
        const auto y = engine.Run(Sawtooth(sharp, rate, size_t(rate) * 2));
        const size_t start = size_t(engine.Delay()) + size_t(rate / 4);
        const double measured = AutocorrelationPitch(y, start, 8192, rate);
        EXPECT_NEAR(Cents(measured, 440.0), 0.0, 5.0) << rate;
        EXPECT_NEAR(engine.getCorrectionInCents(), -40.0, 5.0);
    }
}

// A sustained /a/ at 150 Hz (the test's own vowel: strong formants, harmonics up to 0.45 of the rate)
// shifted down 5 semitones, to 112.36 Hz: the output's spectrum from 56 Hz to 5 kHz holds at least 40 dB
// less energy between its harmonics than on them (the input itself: about -90 dB), at both rates and
// with the host's blocks of 64, 512 or 4096 frames (a block of 1 gives 66 dB too, but takes minutes
// under the sanitizers).
TEST(PsolaCorrection, AVowelShiftedDownKeepsItsSpectrumBetweenTheHarmonicsClean)
{
    for (long block : {512L, 64L, 4096L})
        for (float rate : {44100.0f, 48000.0f})
        {
            Probe engine;
            Size(engine, rate, block);
            engine.setPitchRange(73.0f, 1318.0f);
            engine.setTransposition(true);
            engine.setPitchShift(-5.0f / 12.0f);
            // An eighth of a second after the latency to settle (the spectrum between the harmonics
            // reads the same from a sixteenth of a second on), then 32768 frames to measure.
            const size_t start = size_t(engine.Delay()) + size_t(rate / 8);
            const auto x = Vowel(150.0, rate, start + 32768);
            ASSERT_LT(BetweenHarmonicsDb(x, 8192, 32768, 150.0, rate), -80.0);
            const auto y = engine.Run(x, block);
            const double f0 = 150.0 * std::pow(2.0, -5.0 / 12.0);
            EXPECT_NEAR(Cents(AutocorrelationPitch(y, start, 8192, rate), f0), 0.0, 1.0)
                << rate << ", block " << block;
            EXPECT_LT(BetweenHarmonicsDb(y, start, 32768, f0, rate), -40.0) << rate << ", block " << block;
        }
}

// A sung vowel with bright upper partials (BrightVowel: 150 Hz, partials up to 8 kHz at random phases)
// shifted down 5 semitones: every 1 kHz band from 4 to 8 kHz holds at least 40 dB less energy between
// the output's harmonics than on them, at 44.1, 48 and 96 kHz and with the host's blocks of 64 or 512
// frames, and its level stays within 1.5 dB of the input's. The grains sit at fractional times whose
// fraction moves by a different step at each rate (0.41 of a sample per grain at 44.1 kHz, 0.13 at
// 48 kHz, 0.26 at 96 kHz); reading them by linear interpolation left 26 dB at 7-8 kHz (44.1 kHz).
TEST(PsolaCorrection, ABrightVowelShiftedDownKeepsItsLevelAndIsCleanBetweenItsHarmonicsAboveFourKilohertz)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (long block : {512L, 64L})
        {
            Probe engine;
            Size(engine, rate, block);
            engine.setPitchRange(73.0f, 1318.0f);
            engine.setTransposition(true);
            engine.setPitchShift(-5.0f / 12.0f);
            // An eighth of a second after the latency to settle (the bands and the level read the
            // same from a sixteenth of a second on), then 65536 frames to measure (0.68 s at 96 kHz,
            // resolving the 112 Hz harmonics into 76 bins each).
            const size_t settle = size_t(rate / 8);
            const size_t start = size_t(engine.Delay()) + settle;
            const size_t length = 65536;
            const auto x = BrightVowel(150.0, rate, start + length);
            for (double band = 4000.0; band < 8000.0; band += 1000.0)
                ASSERT_LT(BetweenHarmonicsDb(x, settle, length, 150.0, rate, band + 1000.0, band), -80.0)
                    << band;
            const auto y = engine.Run(x, block);
            const double f0 = 150.0 * std::pow(2.0, -5.0 / 12.0);
            EXPECT_NEAR(Cents(AutocorrelationPitch(y, start, 8192, rate), f0), 0.0, 1.0)
                << rate << ", block " << block;
            for (double band = 4000.0; band < 8000.0; band += 1000.0)
                EXPECT_LT(BetweenHarmonicsDb(y, start, length, f0, rate, band + 1000.0, band), -40.0)
                    << rate << " Hz, block " << block << ", band from " << band << " Hz";
            // The level is kept: grains a shifted period apart no longer overlap to a sum of 1 but of
            // r = 0.749 on average, and each is raised by 1 / r (before: 1.6 to 2.9 dB down).
            double in = 0.0, out = 0.0;
            for (size_t i = 0; i < length; i++)
            {
                in += double(x[settle + i]) * double(x[settle + i]);
                out += double(y[start + i]) * double(y[start + i]);
            }
            EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 1.5) << rate << " Hz, block " << block;
        }
}

TEST(PsolaCorrection, TranspositionShiftsTheOutputAnOctaveAtMost)
{
    Probe engine;
    Size(engine, 44100.0f, 512);
    engine.setTransposition(true);
    engine.setPitchShift(5.0f); // beyond an octave: kept at one
    const auto y = engine.Run(Sawtooth(220.0, 44100.0, 88200));
    const size_t start = size_t(engine.Delay()) + 11025;
    EXPECT_NEAR(Cents(AutocorrelationPitch(y, start, 8192, 44100.0), 440.0), 0.0, 5.0);
    EXPECT_NEAR(engine.getOutputPitch() / engine.getInputPitch(), 2.0f, 1e-4f);
}

TEST(PsolaCorrection, FormantShiftsAtTheLimitsStayInsideTheGrains)
{
    // At a factor of 2 the first interpolation positions fall before the grain and at 0.5 the last
    // ones after it; both read silence there (the sanitizer build checks the bounds).
    for (float formant : {-3.0f, -1.0f, 1.0f, 3.0f})
    {
        Probe engine;
        Size(engine, 44100.0f, 256);
        engine.setTransposition(true);
        engine.setPitchShift(-1.0f);
        engine.setFormantShift(formant);
        const auto y = engine.Run(Sawtooth(150.0, 44100.0, 44100), 256);
        float peak = 0.0f;
        for (float v : y)
        {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(peak, 0.05f);
        EXPECT_LT(peak, 4.0f);
    }
}

struct StepCase
{
    const char* what;
    float pitch;
    float weight;
    std::vector<float> scale;
    std::vector<float> ignored; // 12 values or none
    float expectedCents;
};

TEST(PsolaCorrection, OneStepGoesToTheNearestNoteOfTheScale)
{
    // Key 440 Hz, correction time 0: the factor equals the target ratio after one call.
    auto above = [](double semitones) { return float(440.0 * std::pow(2.0, semitones / 12.0)); };
    const std::vector<float> major = {2, 4, 5, 7, 9, 11};
    const std::vector<StepCase> cases = {
        {"root", 440.0f, 1.0f, major, {}, 0.0f},
        {"root an octave down", 220.0f, 1.0f, major, {}, 0.0f},
        // 450 Hz lies 38.9 cents above A: down to the root.
        {"450 Hz", 450.0f, 1.0f, major, {}, float(-1200.0 * std::log2(450.0 / 440.0))},
        {"just under a semitone up", above(0.98), 1.0f, major, {}, -98.0f},
        {"just over six up", above(6.1), 1.0f, major, {}, 90.0f},
        {"next root nearer than 11", above(11.6), 1.0f, major, {}, 40.0f},
        // Pentatonic without 5: 5.3 goes to 4 (1.3 away), the next note down.
        {"missing note", above(5.3), 1.0f, {2, 4, 7, 9}, {}, -130.0f},
        {"missing note, next up", above(5.8), 1.0f, {2, 4, 7, 9}, {}, 120.0f},
        {"empty scale below six", above(5.0), 1.0f, {}, {}, -500.0f},
        {"empty scale from six", above(6.0), 1.0f, {}, {}, 600.0f},
        {"sung note ignored", 450.0f, 1.0f, major, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f},
        {"0.5 does not ignore", 450.0f, 1.0f, major, {0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         float(-1200.0 * std::log2(450.0 / 440.0))},
        // 11.7 counts as note 0, so marking 11 ignores nothing.
        {"11.7 is note 0", above(11.7), 1.0f, major, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 30.0f},
        {"weight 0", 450.0f, 0.0f, major, {}, 0.0f},
    };
    for (const auto& c : cases)
    {
        PsolaClass engine;
        engine.setPitchCorrectionTime(0.0f);
        engine.setScale(c.scale.data(), long(c.scale.size()));
        ZBuffer notes(12, "notes");
        if (!c.ignored.empty())
        {
            notes.CopyFromZfloat(c.ignored.data(), 12);
            engine.setIgnoredNotes(&notes);
        }
        engine.CorrectPitch(c.pitch, c.weight);
        EXPECT_NEAR(engine.getCorrectionInCents(), c.expectedCents, 0.05f) << c.what;
    }
}

TEST(PsolaCorrection, GlidesWithTheCorrectionTime)
{
    // 200 Hz against A = 440 Hz lies 10.35 semitones above an A; the major scale's 11 is nearest, so
    // the target ratio is 2^((11 - p) / 12). With 0.2 s each call keeps a = 0.25^(1 / (0.2 * 200))
    // = 0.965936 of the remaining way, so 40 calls leave a quarter of it.
    const double p = 12.0 * std::log2(200.0 / 440.0) + 24.0;
    const double r = std::pow(2.0, (11.0 - p) / 12.0);
    const double a = std::pow(0.25, 1.0 / 40.0);
    Probe engine;
    engine.setPitchCorrectionTime(200.0f);
    engine.setPitchCorrection(true);
    EXPECT_NEAR(engine.CorrectPitch(200.0f, 1.0f), a + (1.0 - a) * r, 1e-5);
    for (int i = 1; i < 40; i++)
        engine.CorrectPitch(200.0f, 1.0f);
    EXPECT_NEAR(engine.mCorrectionFactor, r + 0.25 * (1.0 - r), 1e-4);
    engine.setPitchCorrection(true);
    EXPECT_EQ(engine.getCorrectionInCents(), 0.0f);
}

TEST(PsolaCorrection, GlideIsAudibleOnTheOutput)
{
    // With a correction time the output starts near the input pitch and reaches the note later.
    Probe engine;
    Size(engine, 44100.0f, 512);
    engine.setPitchRange(73.0f, 1318.0f);
    engine.setPitchCorrectionTime(400.0f);
    engine.setPitchCorrection(true);
    const double sharp = 440.0 * std::pow(2.0, 40.0 / 1200.0);
    const auto y = engine.Run(Sawtooth(sharp, 44100.0, 44100 * 4));
    const size_t L = size_t(engine.Delay());
    const double early = Cents(AutocorrelationPitch(y, L + 4410, 2048, 44100.0), 440.0);
    const double late = Cents(AutocorrelationPitch(y, y.size() - 8192, 8192, 44100.0), 440.0);
    EXPECT_GT(early, 10.0);
    EXPECT_NEAR(late, 0.0, 5.0);
}

// ---------------------------------------------------------------------------------------------------
// Settings and block lengths

// A 220 Hz sawtooth of 0.2 s shifted up 3 semitones (to 261.63 Hz), then silence. The read-outs
// describe the audio leaving the engine, at any block size: 220 / 261.63 Hz while the last of the tone
// leaves (1000 frames before its end reaches the output, Delay() after its end went in), although the
// silence behind it has long been analysed.
TEST(PsolaReadOuts, TheReadOutsDescribeTheAudioLeavingTheEngineAtEveryBlockSize)
{
    for (long block : {512L, 1L})
    {
        Probe engine;
        Size(engine, 44100.0f, block);
        engine.setTransposition(true);
        engine.setPitchShift(0.25f);
        const size_t tone = 8820, delay = size_t(engine.Delay());
        auto x = Sawtooth(220.0, 44100.0, tone);
        const size_t leaving = tone + delay - 1000;
        x.resize(leaving + size_t(block), 0.0f);
        float in = 0.0f, out = 0.0f;
        size_t done = 0;
        const auto y = engine.Run(x, block, [&] {
            done += size_t(block);
            if (done <= leaving && leaving < done + size_t(block))
            {
                in = engine.getInputPitch();
                out = engine.getOutputPitch();
            }
        });
        // The tone is still leaving.
        ASSERT_GT(std::fabs(y[leaving - 300]) + std::fabs(y[leaving - 200]), 0.01f) << block;
        EXPECT_NEAR(Cents(in, 220.0), 0.0, 5.0) << block;
        EXPECT_NEAR(Cents(out, 220.0 * std::pow(2.0, 0.25)), 0.0, 5.0) << block;
    }
}

// A 220 Hz sine at 0.5 stopped dead `past` frames after a whole number of hops, then silence,
// shifted up 3 semitones. The frames holding the tone's last stretch and the silence after it were
// read as voiced at the pitch the cut skews them to (214.4 Hz at 48 kHz from 73 Hz, 242.0 Hz at
// 48 kHz in blocks of 64), and the silence then held that pitch. Every voiced read-out is the
// tone's, 220 Hz and 220 * 2^(3/12) = 261.63 Hz out; once the silence has left the engine the
// read-out is unvoiced and carries on the candidate the tone left highest, within two steps of the
// 5-cent grid of 220 Hz.
TEST(PsolaReadOuts, AToneCutOffKeepsItsPitchThroughTheSilenceAfterIt)
{
    struct Case
    {
        float rate;
        long block;
        float lowest, highest;
        size_t past;
    };
    for (const Case c : {Case{48000.0f, 512, 73.0f, 1318.0f, 0}, Case{48000.0f, 64, 100.0f, 1300.0f, 0},
                         Case{44100.0f, 512, 100.0f, 1300.0f, 130}, Case{96000.0f, 512, 100.0f, 1300.0f, 0}})
    {
        Probe engine;
        engine.setPitchRange(c.lowest, c.highest);
        Size(engine, c.rate, c.block);
        engine.setTransposition(true);
        engine.setPitchShift(0.25f);
        const size_t tone = size_t(c.rate / 2) / 512 * 512 + c.past, delay = size_t(engine.Delay());
        auto x = Sine(220.0, double(c.rate), tone, 0.5);
        x.resize(tone + delay + size_t(c.rate / 4), 0.0f);
        const size_t settled = delay + size_t(c.rate / 8);
        size_t done = 0;
        int voiced = 0;
        double worstIn = 0.0, worstOut = 0.0;
        engine.Run(x, c.block,
                   [&]
                   {
                       done += size_t(c.block);
                       if (done < settled || engine.getInputVoicing() < 0.5f)
                           return;
                       voiced++;
                       const double in = Cents(engine.getInputPitch(), 220.0);
                       const double out = Cents(engine.getOutputPitch(), 220.0 * std::pow(2.0, 0.25));
                       worstIn = std::fabs(in) > std::fabs(worstIn) ? in : worstIn;
                       worstOut = std::fabs(out) > std::fabs(worstOut) ? out : worstOut;
                   });
        const std::string name = std::to_string(int(c.rate)) + " Hz, block " + std::to_string(c.block);
        ASSERT_GT(voiced, 10) << name;
        EXPECT_NEAR(worstIn, 0.0, 2.0) << name;
        EXPECT_NEAR(worstOut, 0.0, 2.0) << name;
        EXPECT_LT(engine.getInputVoicing(), 0.5f) << name;
        EXPECT_NEAR(Cents(engine.getInputPitch(), 220.0), 0.0, 10.0) << name;
    }
}

TEST(PsolaSettings, SettersKeepValuesInRange)
{
    Probe engine;
    engine.setKey(0.0f);
    engine.setPitchCorrectionTime(0.0f);
    engine.CorrectPitch(450.0f, 1.0f); // against 440
    EXPECT_NEAR(engine.getCorrectionInCents(), -38.9f, 0.05f);
    engine.setKey(std::nanf(""));
    engine.CorrectPitch(450.0f, 1.0f);
    EXPECT_NEAR(engine.getCorrectionInCents(), -38.9f, 0.05f);

    // More than 32 scale values keep the first 32; a negative count gives an empty scale.
    std::vector<float> many(40, 11.0f);
    many[0] = 5.0f;
    engine.setScale(many.data(), 40);
    engine.CorrectPitch(float(440.0 * std::pow(2.0, 5.2 / 12.0)), 1.0f);
    EXPECT_NEAR(engine.getCorrectionInCents(), -20.0f, 0.05f);
    engine.setScale(many.data(), -3);
    engine.CorrectPitch(float(440.0 * std::pow(2.0, 5.2 / 12.0)), 1.0f);
    EXPECT_NEAR(engine.getCorrectionInCents(), -520.0f, 0.05f);
}

TEST(PsolaSettings, ShortOddAndOversizedBlocksKeepTheLatency)
{
    // An impulse comes out exactly Delay() frames later, whatever the lengths of the calls: without a
    // shift every grain comes from its own synthesis mark's time.
    for (long block : {1L, 7L, 511L, 512L, 1500L})
    {
        Probe engine;
        Size(engine, 44100.0f, 512);
        const long L = engine.Delay();
        std::vector<float> x(size_t(L) + 4096, 0.0f);
        x[1000] = 1.0f;
        const auto y = engine.Run(x, block);
        size_t peak = 0;
        for (size_t i = 0; i < y.size(); i++)
            if (std::fabs(y[i]) > std::fabs(y[peak]))
                peak = i;
        EXPECT_EQ(long(peak), 1000 + L) << block;
        EXPECT_NEAR(y[peak], 1.0f, 0.05f) << block;
    }
}

// The analysis runs on its own hop of 512 input frames (the block size), not at every call: sized for
// 512-frame blocks, calls of 1, 7, 64, 511 and 1500 frames give the output of 512-frame calls sample
// for sample (and those of 1 and 64 frames the same read-outs at every 4096th frame), for a 200 Hz
// sawtooth corrected and shifted a fifth up, and run 32768 / 512 = 64 analyses over 32768 frames. (Before, every call ran an analysis:
// 32768 at calls of 1 frame, which also made the period track 512 times finer than at 512 frames.)
TEST(PsolaSettings, ShortCallsGiveTheOutputOfWholeBlocksWithOneAnalysisPerBlock)
{
    const auto x = Sawtooth(200.0, 44100.0, 32768);
    std::vector<float> whole;
    std::vector<float> wholeReadOuts;
    for (long block : {512L, 1L, 7L, 64L, 511L, 1500L})
    {
        Probe engine;
        Size(engine, 44100.0f, 512);
        engine.setPitchCorrection(true);
        engine.setTransposition(true);
        engine.setPitchShift(7.0f / 12.0f);
        std::vector<float> readOuts;
        size_t done = 0;
        const auto y = engine.Run(x, block, [&] {
            const size_t before = done;
            done = std::min(x.size(), done + size_t(block));
            if (before < done && done % 4096 == 0)
                readOuts.insert(readOuts.end(), {engine.getInputPitch(), engine.getOutputPitch(),
                                                 engine.getCorrectionInCents()});
        });
        EXPECT_EQ(engine.Analyses(), 64) << block;
        if (block == 512)
        {
            whole = y;
            wholeReadOuts = readOuts;
            continue;
        }
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < y.size(); i++)
            if (y[i] != whole[i] && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << block << ", first at frame " << first;
        // Calls that divide 4096 end at every 4096th frame.
        if (4096 % block == 0)
        {
            EXPECT_EQ(readOuts, wholeReadOuts) << block;
        }
    }
}

TEST(PsolaSettings, ResetWithoutResizingKeepsTheClockAndClearsTheAudio)
{
    Probe engine;
    Size(engine, 44100.0f, 512);
    engine.Run(Sawtooth(220.0, 44100.0, 20000));
    const auto count = engine.mSampleCount;
    engine.setSampleRate(44100.0f);
    EXPECT_EQ(engine.mSampleCount, count);
    const auto y = engine.Run(std::vector<float>(size_t(engine.Delay()), 0.0f));
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
