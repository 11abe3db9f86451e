// Change Duration and Change Pitch through the time and pitch kit: runs on sine documents of 16, 24
// and 32 bits, mono and stereo, whose new length and pitch are measured here (zero crossings of the
// sine) against the length and frequency the operation asks for, each undone sample for sample; the
// two channels of a stereo document kept apart (a silent side stays silent, a tone comes out the same
// beside noise, and as clean as the rubberband tool makes it) at exactly the length the ratio gives;
// the rate factor's worked values, the preview's fixed-point rate, the sample conversions, and the runs
// that cannot start (no memory, no workspace) leaving the document and the kit's instances as they were.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_progress.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_pitch.h"
#include "editor/processing/process_timemachine.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_srateconvert.h"
#include "editor/shell/apm_toolbar.h"
#include "editor_fixture.h"
#include "platform/timepitch/timepitch.h"
#include "platform/toolbox/headless/test_input.h"
#include "src_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
namespace test = platform::toolbox::test;

constexpr double kRate = 44100.0, kTone = 440.0;
constexpr int32_t kBlock = 256;

// Rate factors by hand, 2^(cents/1200): an octave doubles; semitones and cents of either sign
// combine as one power, so -5 semitones + 50 cents is -450 cents, 2^(-0.375) = 0.771105 (a sum of
// 2^(-4/12) and the excess 2^(-50/1200) - 1 would give 0.765233, -463 cents), and +5 semitones - 50
// cents is 2^(0.375) = 1.296840.
TEST(TimePitch, CentsToRateIsOnePowerOfTwo)
{
    struct Case
    {
        int16_t cents;
        float rate;
    } cases[] = {
        {0, 1.0f},         {1200, 2.0f},     {-1200, 0.5f},
        {-450, 0.771105f}, {450, 1.296840f}, {150, 1.090508f}, // 2^(1/8)
        {-150, 0.917004f},                                     // 2^(-1/8)
        {1250, 2.058604f},                                     // 2 x 2^(50/1200) = 2 x 1.029302
        {100, 1.059463f},                                      // 2^(1/12)
        {37, 1.021602f},                                       // 2^(37/1200)
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CentsToRate(c.cents), c.rate, 2e-6) << c.cents;
    EXPECT_EQ(CentsToMenu(-250), -2);
    EXPECT_EQ(MenuToCents(-2), -200);
}

// The rate multiplier: integer part in the high 16 bits, the hundredths (truncated) x 65536 / 100.
TEST(TimePitch, PreviewRateIsSixteenSixteenOfTheHundredths)
{
    struct Case
    {
        float rate;
        int32_t fixed;
    } cases[] = {
        {1.0f, 0x10000},    {1.5f, 0x10000 + 32768},
        {0.5f, 32768},      {2.029302f, 0x20000 + 1310}, // 2 x 65536 / 100 = 1310.72
        {0.915406f, 59637},                              // 91 x 65536 / 100 = 59637.76
    };
    for (const Case& c : cases)
        EXPECT_EQ(PitchRateFixed(c.rate), c.fixed) << c.rate;
    EXPECT_EQ(PitchSettingsWord(-100, -37), int32_t(0xFF9CFFDBu));
}

// Floats back to samples: clamped to [-1, 1], scaled by the width's full scale, truncated toward 0.
TEST(TimePitch, InterleavingClampsAndTruncates)
{
    struct Case
    {
        int16_t bits;
        std::vector<float> in;
        std::vector<int32_t> out;
    } cases[] = {
        {16, {1.5f, -2.0f, 0.5f, -0.00002f}, {32767, -32767, 16383, 0}},
        {24, {1.0f, -1.0f, 0.25f}, {8388607, -8388607, 2097151}},
        {32, {1.0f, -7.0f, 0.5f}, {2147483647, -2147483647, 1073741823}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> ch = c.in;
        float* channels[] = {ch.data()};
        std::vector<int32_t> got(c.in.size());
        if (c.bits == 16)
        {
            std::vector<int16_t> words(c.in.size());
            MakeInterleavedInt(words.data(), channels, c.bits, 1, int32_t(c.in.size()));
            got.assign(words.begin(), words.end());
        }
        else
            MakeInterleavedInt(got.data(), channels, c.bits, 1, int32_t(c.in.size()));
        EXPECT_EQ(got, c.out) << c.bits;
        // And back: full scale reads as 1.
        std::vector<float> back(c.in.size());
        float* outs[] = {back.data()};
        if (c.bits == 16)
        {
            std::vector<int16_t> words(c.out.begin(), c.out.end());
            MakeDeinterleavedFloat(outs, words.data(), c.bits, 1, int32_t(back.size()));
        }
        else
            MakeDeinterleavedFloat(outs, c.out.data(), c.bits, 1, int32_t(back.size()));
        EXPECT_FLOAT_EQ(back[0], 1.0f);
    }
}

// The frequency of a sine from its rising zero crossings (linearly interpolated) over [from, to).
double Frequency(const std::vector<double>& x, size_t from, size_t to)
{
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0 && x[i] >= 0)
        {
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++cycles;
        }
    return cycles > 0 ? cycles * kRate / (last - first) : 0;
}

double Cents(double f, double target)
{
    return 1200.0 * std::log2(f / target);
}

// The peak of x over [from, to) in dB against a sine of amplitude 0.5 (-6 dBFS).
double PeakDb(const std::vector<double>& x, size_t from, size_t to)
{
    double peak = 0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return 20 * std::log10(peak / 0.5);
}

class TimePitchRuns : public EditorTest
{
protected:
    // A document of a 440 Hz sine at half scale (the right channel at a quarter).
    RURWin* SineDocument(int16_t bits, int16_t channels, int32_t frames, double rate = kRate)
    {
        const int width = bits <= 16 ? 2 : 4;
        RURFile* f = NewWorkspaceRecord(bits, channels, frames, rate, width);
        const double full = bits <= 16 ? 32767.0 : bits <= 24 ? 8388607.0 : 2147483647.0;
        std::vector<char> buf(size_t(frames) * channels * width);
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                Put(buf.data() + (size_t(i) * channels + c) * width, width,
                    int32_t(std::lround((c ? 0.25 : 0.5) * full * std::sin(2 * M_PI * kTone * i / rate))));
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
        RURWin* w = ShownDocument(f, 0);
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
        return w;
    }
    // The document of the record, shown, both channels chosen and [0, selected) selected, current.
    RURWin* ShownDocument(RURFile* f, int32_t selected)
    {
        RURWin* w = MakeDocument(f);
        w->hidden = 0;
        w->blending = 0;
        w->selChannel = 2;
        w->selStart = 0;
        w->selEnd = selected;
        currRURWin = int16_t(w - gafmWin);
        return w;
    }
    // Channel c of [from, to) as fractions of full scale.
    static std::vector<double> Channel(RURWin* w, int32_t from, int32_t to, int c)
    {
        const std::vector<int32_t> s = Samples(w, from, to);
        const int channels = w->editList->channels;
        const double full = w->bits <= 16 ? 32767.0 : w->bits <= 24 ? 8388607.0 : 2147483647.0;
        std::vector<double> x;
        for (size_t i = size_t(c); i < s.size(); i += size_t(channels))
            x.push_back(s[i] / full);
        return x;
    }
    // Runs Change Duration with these settings on the current document's selection: it succeeds and
    // says nothing.
    static void RunChangeDuration(const TICESettings& s)
    {
        ProcessDescriptor d{};
        d.settings = NewHandleClear(sizeof s);
        std::memcpy(*d.settings, &s, sizeof s);
        EXPECT_EQ(TimeMachineExecute(&d), 0);
        DisposeHandle(d.settings);
        EXPECT_TRUE(AlertTexts().empty()) << testing::PrintToString(AlertTexts());
    }
    static double Peak(const std::vector<double>& x, size_t from, size_t to)
    {
        double p = 0;
        for (size_t i = from; i < to && i < x.size(); ++i)
            p = std::max(p, std::fabs(x[i]));
        return p;
    }

    // Runs one operation on [start, end) and checks the new length, the pitch of each channel over the
    // middle of the new audio, sound from its first block to its last, the audio after it moved along,
    // and the undo step giving back every sample.
    void Check(RURWin* w, int32_t start, int32_t end, double expectedLength, double expectedFrequency,
               const std::function<void()>& run, const char* undoName, double lengthTolerance = kBlock)
    {
        const int32_t frames = w->editList->length;
        const std::vector<int32_t> before = Samples(w, 0, frames);
        const int32_t steps = RUR_UndoChainLength(w);
        const int16_t marker = RUR_NewMarker(w, end + 100, "after", false, true);
        ASSERT_GE(marker, 0);
        const int live = Elastique_LiveInstances();
        w->selStart = start;
        w->selEnd = end;
        run();
        EXPECT_TRUE(AlertTexts().empty()) << testing::PrintToString(AlertTexts());
        EXPECT_EQ(Elastique_LiveInstances(), live);
        const int32_t length = w->editList->length - (frames - (end - start));
        EXPECT_LE(std::fabs(length - expectedLength), lengthTolerance) << length << " for " << expectedLength;
        // The marker after the selection moved with the frames after it.
        EXPECT_EQ(w->markers[0].position, end + 100 + (length - (end - start)));
        for (int c = 0; c < w->editList->channels; ++c)
        {
            SCOPED_TRACE(c);
            const std::vector<double> x = Channel(w, start, start + length, c);
            const double f = Frequency(x, x.size() / 5, x.size() * 4 / 5);
            EXPECT_LE(std::fabs(Cents(f, expectedFrequency)), 5.0) << f << " Hz for " << expectedFrequency;
            // Sound from the first block to the last: the output lines up with the input.
            const double level = c ? 0.25 : 0.5;
            EXPECT_GT(Peak(x, 0, kBlock * 2), level * 0.4);
            EXPECT_GT(Peak(x, x.size() - kBlock * 2, x.size()), level * 0.4);
            // The tone keeps its peak within 0.5 dB from the selection's start (mid-cycle) to its end,
            // the last 50 ms included: the kit's output before the end of its input rose 3.5 dB over
            // the tone at 200 % in the faster mode and 1.9 dB an octave up, and 0.8 dB after an abrupt
            // start.
            const size_t last = size_t(kRate / 20);
            EXPECT_LE(20 * std::log10(Peak(x, 0, x.size()) / level), 0.5);
            EXPECT_LE(std::fabs(20 * std::log10(Peak(x, x.size() - last, x.size()) / level)), 0.5)
                << "the last 50 ms";
        }
        // The frames after the selection are the original ones, moved.
        const std::vector<int32_t> after = Samples(w, start + length, w->editList->length);
        EXPECT_TRUE(
            std::equal(after.begin(), after.end(), before.begin() + ptrdiff_t(end) * w->editList->channels));
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(w->editList->length, frames);
        EXPECT_TRUE(Samples(w, 0, frames) == before);
    }
};

TEST_F(TimePitchRuns, ChangeDurationGivesTheLengthAtThePitch)
{
    struct Case
    {
        int16_t percent, bits, channels;
        uint8_t option;
    } cases[] = {
        {50, 16, 1, 0},  {80, 24, 2, 0}, {125, 32, 1, 1},
        {200, 16, 2, 1}, {80, 32, 2, 1}, {100, 24, 1, 0}, // a constant stretch of 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.percent << "%, " << c.bits << " bits, " << c.channels
                                        << " channels, option " << int(c.option));
        RURWin* w = SineDocument(c.bits, c.channels, 40000);
        const int32_t start = 3000, end = 36000;
        TICESettings s;
        s.mode = 4;
        s.percentage = c.percent;
        s.targetLength = 1; // set, so the percentage applies
        s.envelopeScale = 20;
        s.option = c.option;
        ProcessDescriptor d{};
        d.settings = NewHandleClear(sizeof s);
        std::memcpy(*d.settings, &s, sizeof s);
        Check(
            w, start, end, (end - start) * c.percent / 100.0, kTone,
            [&] { EXPECT_EQ(TimeMachineExecute(&d), 0); }, "Change Duration");
        DisposeHandle(d.settings);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// Change Duration to 80 % of a whole mono document of 2,796,207 frames (63 s at 44.1 kHz): the
// percentage reaches the kit as the float 0.79999995 (the envelope's 0.04 times 20), so the new length
// is 2,796,207 x 0.79999995 = 2,236,965.47, 2,236,965 whole frames, which the kit gives. The length
// once allowed for the float's error on top of the product (its relative error times the length, more
// than a frame here) and waited for 2,236,966 frames: every long selection ended with the alert that
// the kit gave back less audio, and the document unchanged.
TEST_F(TimePitchRuns, ChangeDurationOfALongSelectionGetsTheLengthTheKitGives)
{
    constexpr int32_t frames = 2796207;
    RURWin* w = SineDocument(16, 1, frames);
    w->selStart = 0;
    w->selEnd = frames;
    TICESettings s;
    s.mode = 4;
    s.percentage = 80;
    s.targetLength = 1;
    s.envelopeScale = 20;
    s.option = 1;
    RunChangeDuration(s);
    EXPECT_EQ(w->editList->length, 2236965);
    RUR_WinKillRecord(int16_t(w - gafmWin));
    platform::alert::ClearRecordedAlerts();
}

// Change Duration of a whole 48 kHz 16-bit stereo document of tones starting at zero (440 Hz left,
// 660 Hz right, each at half scale, 4 s: whole cycles, so the last frame is one step short of zero), in
// each of the dialog's ways (a new duration of 3.2 s, 125 %, a tempo of 120 to 150, which the dialog
// gives as 3.2 s) with and without its check box: the output starts at zero, as the source does, and
// ends one step short of it (3.2 s and 5 s are whole cycles of both tones too), so neither the step
// from the silence before the first frame, nor the one after the last to the silence after it, nor
// any between the first and last 32 frames, is larger than the tone's own largest step, 2 pi f / rate
// x 0.5: 0.0288 at 440 Hz, 0.0432 at 660 Hz, by more than 60 % of it (the output's phase is matched
// to the source's in whole frames, up to half a frame off, half a step, and the stretch's level ripples
// a little). The output began at 0.05 to 0.47 of full scale and, but for one channel of one run, ended
// at 0.19 to 0.48.
TEST_F(TimePitchRuns, ChangeDurationStartsAndEndsWhereTheSourceDoes)
{
    constexpr double rate = 48000.0, tones[2] = {440.0, 660.0};
    constexpr int32_t frames = 192000;
    struct Case
    {
        int16_t mode;
        double targetLength;
        int16_t percentage;
        int32_t length;
    } cases[] = {{3, 3.2, 100, 153600}, {4, 1, 125, 240000}, {5, 3.2, 100, 153600}};
    for (const Case& c : cases)
        for (uint8_t option : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << "way " << c.mode << ", option " << int(option));
            RURFile* f = NewWorkspaceRecord(16, 2, frames, rate, 2);
            std::vector<char> buf(size_t(frames) * 2 * 2);
            for (int32_t i = 0; i < frames; ++i)
                for (int k = 0; k < 2; ++k)
                    Put(buf.data() + (size_t(i) * 2 + size_t(k)) * 2, 2,
                        int32_t(std::lround(0.5 * 32767.0 * std::sin(2 * M_PI * tones[k] * i / rate))));
            ASSERT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
            RURWin* w = ShownDocument(f, frames);
            TICESettings s;
            s.mode = c.mode;
            s.targetLength = c.targetLength;
            s.percentage = c.percentage;
            s.envelopeScale = 20;
            s.option = option;
            RunChangeDuration(s);
            ASSERT_EQ(w->editList->length, c.length);
            for (int k = 0; k < 2; ++k)
            {
                SCOPED_TRACE(tones[k]);
                const double largest = 2 * M_PI * tones[k] / rate * 0.5 * 1.6;
                std::vector<double> x = Channel(w, 0, c.length, k);
                x.insert(x.begin(), 0.0); // the silence before
                x.push_back(0.0);         // and after
                for (size_t i = 1; i < x.size(); i = i == 32 ? x.size() - 32 : i + 1)
                    EXPECT_LE(std::fabs(x[i] - x[i - 1]), largest)
                        << "frame " << int64_t(i) - 1 << ": " << x[i - 1] << " to " << x[i];
            }
            RUR_WinKillRecord(int16_t(w - gafmWin));
            platform::alert::ClearRecordedAlerts();
        }
}

// Change Duration on a 96 kHz 24-bit stereo document, with and without its check box, at 125 % and
// 80 %: no alert, and the selection's new length is its length times the ratio in whole frames
// (38,400 x 1.25 = 48,000; x 0.8 = 30,720).
TEST_F(TimePitchRuns, ChangeDurationRunsAtNinetySixKilohertz)
{
    for (int16_t percent : {125, 80})
        for (uint8_t option : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << percent << " %, option " << int(option));
            RURWin* w = SineDocument(24, 2, 48000, 96000.0);
            w->selStart = 4800;
            w->selEnd = 43200;
            TICESettings s;
            s.mode = 4;
            s.percentage = percent;
            s.targetLength = 1;
            s.envelopeScale = 20;
            s.option = option;
            RunChangeDuration(s);
            EXPECT_EQ(w->editList->length, 48000 - 38400 + (percent == 125 ? 48000 : 30720));
            // The left's tone of 0.5 keeps its peak within 0.5 dB to the selection's new end (the faster
            // mode at 125 % rose 0.9 dB over it in the last 4 ms).
            const std::vector<double> x = Channel(w, 4800, 4800 + (percent == 125 ? 48000 : 30720), 0);
            EXPECT_LE(PeakDb(x, 0, x.size()), 0.5);
            EXPECT_LE(std::fabs(PeakDb(x, x.size() - 4800, x.size())), 0.5) << "the last 50 ms";
            RUR_WinKillRecord(int16_t(w - gafmWin));
            platform::alert::ClearRecordedAlerts();
        }
}

TEST_F(TimePitchRuns, ChangePitchGivesThePitchAtTheLengthOrByResampling)
{
    struct Case
    {
        int16_t coarse, fine, bits, channels;
        bool keep;
    } cases[] = {
        {1200, 0, 16, 1, true},
        {-1200, 0, 24, 2, true},
        {100, 0, 32, 1, true},
        {-100, 0, 16, 2, true},
        {0, 37, 24, 1, true},
        // Resampling through the sinc converter: the length scales by 1 / F, truncated.
        {1200, 0, 16, 1, false},
        {-100, 0, 32, 2, false},
        // Semitones and cents combine as one power: 2^(1250/1200) = 2.058604; -5 semitones + 50 cents
        // 2^(-450/1200) = 0.771105 (440 Hz to 339.29 Hz), +5 - 50 2^(450/1200) = 1.296840 (570.61 Hz).
        {1200, 50, 24, 2, false},
        {-500, 50, 16, 1, false},
        {500, -50, 24, 2, false},
    };
    for (const Case& c : cases)
    {
        const int cents = c.coarse + c.fine;
        SCOPED_TRACE(testing::Message() << cents << " cents, " << c.bits << " bits, " << c.channels
                                        << " channels, " << (c.keep ? "keeping the duration" : "resampling"));
        RURWin* w = SineDocument(c.bits, c.channels, 40000);
        const int32_t start = 3000, end = 36000;
        const double factor = std::pow(2.0, cents / 1200.0);
        ProcessDescriptor d{};
        d.settings = NewHandleClear(4);
        const int32_t word = PitchSettingsWord(c.coarse, c.fine);
        std::memcpy(*d.settings, &word, 4);
        TheProcessing().pitch.gPCPreserveDuration = c.keep ? 1 : 0;
        // Resampling gives (int)((end - start) / F) frames: within the rounding of F.
        Check(
            w, start, end, c.keep ? end - start : std::floor((end - start) / factor), kTone * factor,
            [&] { EXPECT_EQ(PitchChangeExecute(&d), 0); }, "Change Pitch", c.keep ? kBlock : 1);
        TheProcessing().pitch.gPCPreserveDuration = 1;
        DisposeHandle(d.settings);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// Change Pitch's resampling writes the document at the converter's top quality, whatever the DSP
// quality preference (here its default, 4): a 24-bit 440 Hz tone of 0.5 raised a semitone comes out
// at 440 x 2^(1/12) = 466.16 Hz and 0.5 within 0.01 dB (0.49942 to 0.50058), and what is left beside
// it lies below -120 dB of it.
TEST_F(TimePitchRuns, ChangePitchResamplesAtTheTopQuality)
{
    const int16_t preference = ThePreferences().dspQualityPref;
    ThePreferences().dspQualityPref = 4;
    RURWin* w = SineDocument(24, 1, 40000);
    const int32_t start = 3000, end = 36000;
    w->selStart = start;
    w->selEnd = end;
    ProcessDescriptor d{};
    d.settings = NewHandleClear(4);
    const int32_t word = PitchSettingsWord(100, 0);
    std::memcpy(*d.settings, &word, 4);
    TheProcessing().pitch.gPCPreserveDuration = 0;
    EXPECT_EQ(PitchChangeExecute(&d), 0);
    TheProcessing().pitch.gPCPreserveDuration = 1;
    ThePreferences().dspQualityPref = preference;
    DisposeHandle(d.settings);
    // The factor as the operation holds it (a float: 2^(1/12) to within 3e-8, which over the stretch
    // measured would leave a tone of the exact factor some -95 dB beside the fitted one).
    const double factor = CentsToRate(100);
    const auto length = int32_t((end - start) / factor);
    const std::vector<double> x = Channel(w, start, start + length, 0);
    const src_measure::Tones fit =
        src_measure::FitTones(x, {kTone * factor}, kRate, x.size() / 8, x.size() * 7 / 8);
    ASSERT_EQ(fit.amplitudes.size(), 1u);
    EXPECT_NEAR(20 * std::log10(fit.amplitudes[0] / 0.5), 0.0, 0.01);
    EXPECT_LT(20 * std::log10(fit.residual * std::sqrt(2.0) / fit.amplitudes[0]), -120.0);
    RUR_WinKillRecord(int16_t(w - gafmWin));
}

// Runs that cannot start: no memory for the buffers, no scratch disk for the workspace, and Change
// Pitch's resampling without a scratch disk or with the converter's write buffer or filter table not
// allocated. Each says so, leaves the document and its undo chain as they were (a converter that
// stopped for lack of memory is not taken as finished), and releases the kit's instance.
TEST_F(TimePitchRuns, RunsThatCannotStartChangeNothing)
{
    struct Case
    {
        bool memory;
        const char* alert;
        bool resample = false;
        int32_t converterAllocation = 0; // the converter's allocation that fails (1 write buffer, 2 table)
    } cases[] = {
        {true, "Out of memory error.  Unable to perform time/pitch conversion.|"},
        {false,
         "Unable to perform Change Duration.  All scratch disks may be full, or the process may have been "
         "canceled.|"},
        {false,
         "Unable to perform Change Pitch.  All scratch disks may be full, or the process may have been "
         "canceled.|",
         true},
        {true, "Convert sample rate ran out of memory.|", true, 1},
        {true, "Sample Rate Conversion could not complete because it ran out of memory.|", true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alert);
        RURWin* w = SineDocument(16, 2, 20000);
        w->selStart = 1000;
        w->selEnd = 19000;
        const std::vector<int32_t> before = Samples(w, 0, 20000);
        const int32_t steps = RUR_UndoChainLength(w);
        const int live = Elastique_LiveInstances();
        std::vector<uint8_t> used;
        if (c.converterAllocation)
            TheProcessing().rateConvert.gCARLFailAllocation = c.converterAllocation;
        else if (c.memory)
            platform::memory::SetLargestBlock(1000000);
        else
            for (int i = 0; i < numDrives; ++i)
                used.push_back(std::exchange(drives[i].used, uint8_t(0)));
        if (c.resample)
        {
            ProcessDescriptor d{};
            d.settings = NewHandleClear(4);
            const int32_t word = PitchSettingsWord(1200, 0);
            std::memcpy(*d.settings, &word, 4);
            TheProcessing().pitch.gPCPreserveDuration = 0;
            EXPECT_EQ(PitchChangeExecute(&d), -1);
            TheProcessing().pitch.gPCPreserveDuration = 1;
            DisposeHandle(d.settings);
        }
        else
        {
            Envelope ratio;
            NewSegment(&ratio, 0, 0.05f);
            NewSegment(&ratio, 1, 0.05f);
            EXPECT_EQ(ElastiqueChangePitchNTime(w, &ratio, 20, 0, 0), -1);
        }
        TheProcessing().rateConvert.gCARLFailAllocation = 0;
        platform::memory::SetLargestBlock(0);
        for (size_t i = 0; i < used.size(); ++i)
            drives[i].used = used[i];
        const auto alerts = AlertTexts();
        ASSERT_EQ(alerts.size(), 1u) << testing::PrintToString(alerts);
        EXPECT_EQ(alerts[0], c.alert);
        EXPECT_EQ(Elastique_LiveInstances(), live);
        EXPECT_EQ(RUR_UndoChainLength(w), steps);
        EXPECT_TRUE(Samples(w, 0, 20000) == before);
        platform::alert::ClearRecordedAlerts();
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// A ratio envelope that varies over the selection (stretch 1 at its start to 2 at its end): the new
// length is the integral, 1.5 x the selection, within 8 %: the factor is read at the start of the block
// just processed, and the kit's first block takes 8,448 input frames (a quarter of this selection) at
// the first factor. The workspace keeping the selection's length, or the sign counting, would miss by
// a third or more. The tone keeps its pitch.
TEST_F(TimePitchRuns, AVaryingStretchGivesTheIntegralOfTheEnvelope)
{
    RURWin* w = SineDocument(16, 1, 40000);
    const int32_t start = 3000, end = 36000;
    Envelope ratio;
    // Lengthening stored as negative values: the sign is ignored (x 20: 1 to 2).
    NewSegment(&ratio, 0, -0.05f);
    NewSegment(&ratio, 1, -0.1f);
    Check(
        w, start, end, 1.5 * (end - start), kTone,
        [&] { EXPECT_EQ(RUR_ChangeDuration(w, &ratio, 20, 0, start, end, 0), 0); }, "Change Duration",
        0.08 * 1.5 * (end - start));
    RUR_WinKillRecord(int16_t(w - gafmWin));
}

// The energy of x over [from, to) outside its strongest sinusoid near f0 (within 3 Hz), in dB below
// the whole: a least-squares fit of a sine and a cosine, its frequency found coarse to fine.
double OutsideToneDb(const std::vector<double>& x, size_t from, size_t to, double f0)
{
    double total = 0;
    for (size_t i = from; i < to; ++i)
        total += x[i] * x[i];
    // The energy a sinusoid at f explains.
    auto explained = [&](double f)
    {
        const double w = 2 * M_PI * f / kRate;
        const double cw = std::cos(w), sw = std::sin(w);
        double s = std::sin(w * double(from)), c = std::cos(w * double(from));
        double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
        for (size_t i = from; i < to; ++i)
        {
            ss += s * s;
            cc += c * c;
            sc += s * c;
            xs += x[i] * s;
            xc += x[i] * c;
            const double next = s * cw + c * sw;
            c = c * cw - s * sw;
            s = next;
        }
        const double det = ss * cc - sc * sc;
        const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
        return a * xs + b * xc;
    };
    double best = f0, most = explained(f0);
    for (double step : {0.5, 0.05, 0.005})
    {
        const double around = best;
        for (int k = -10; k <= 10; ++k)
        {
            const double f = around + k * step;
            if (std::fabs(f - f0) > 3)
                continue;
            const double e = explained(f);
            if (e > most)
            {
                most = e;
                best = f;
            }
        }
    }
    return 10 * std::log10(std::max(total - most, 1e-30) / total);
}

// A stereo 16-bit WAVE file of two channels (fractions of full scale), and the channels of one back.
void WriteWave(const std::string& path, const std::vector<double>& left, const std::vector<double>& right)
{
    std::vector<char> b;
    auto put = [&](uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    const uint32_t data = uint32_t(left.size() * 4);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(uint32_t(kRate), 4);
    put(uint32_t(kRate) * 4, 4);
    put(4, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (size_t i = 0; i < left.size(); ++i)
        for (double v : {left[i], right[i]})
            put(uint32_t(uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767)))), 2);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// The channels of a 16-bit or float WAVE file; empty when it cannot be read.
std::vector<std::vector<double>> ReadWave(const std::string& path)
{
    std::vector<char> b;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            b.insert(b.end(), buf, buf + n);
        std::fclose(f);
    }
    auto u = [&](size_t at, int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(uint8_t(b[at + size_t(i)])) << (8 * i);
        return v;
    };
    uint32_t format = 0, channels = 0, bits = 0;
    for (size_t p = 12; p + 8 <= b.size();)
    {
        const uint32_t size = u(p + 4, 4);
        if (std::memcmp(&b[p], "fmt ", 4) == 0)
        {
            format = u(p + 8, 2);
            channels = u(p + 10, 2);
            bits = u(p + 22, 2);
            if (format == 0xFFFE)
                format = u(p + 32, 2);
        }
        else if (std::memcmp(&b[p], "data", 4) == 0 && channels > 0 && (bits == 16 || bits == 32))
        {
            std::vector<std::vector<double>> out(channels);
            const size_t frames = std::min<size_t>(size, b.size() - p - 8) / (channels * bits / 8);
            for (size_t i = 0; i < frames; ++i)
                for (uint32_t c = 0; c < channels; ++c)
                {
                    const size_t at = p + 8 + (i * channels + c) * (bits / 8);
                    const uint32_t v = u(at, int(bits / 8));
                    float x;
                    std::memcpy(&x, &v, 4);
                    out[c].push_back(bits == 16    ? int16_t(v) / 32767.0
                                     : format == 3 ? double(x)
                                                   : int32_t(v) / 2147483647.0);
                }
            return out;
        }
        p += 8 + size + (size & 1);
    }
    return {};
}

// Change Pitch and Change Duration keep a stereo document's channels apart: with a tone on the left
// and silence on the right the right stays silent (within 1 LSB), and the left comes out the same
// sample for sample with noise at -10 dB on the right. The left's energy outside its tone stays within
// 6 dB of what the rubberband tool gives on the same input: the tool as it comes (its faster engine,
// R2, offline) for Change Pitch, which runs the kit's faster mode; with -3 (the finer engine) for
// Change Duration, which runs the finer mode; and for Change Duration with its check box (the faster
// mode) with -R -c 0, the tool's streaming mode that the kit shares, with smooth transients as the kit
// has them (-56 dB against -59 dB at 80 %, where the tool offline reaches -65 dB: streaming R2 does no
// better, alone or beside another channel, and the tool's own streaming mode with sharp transients
// leaves a tone stretched to 125 % at -5 dB; the kit's faster mode now stretches with the finer engine's
// short window, cleaner still). The new length is frames x ratio in whole frames, the
// ratio's float error aside: 80 % of 22,050 frames is 17,640, never 17,639, and 125 % is 27,562.
TEST_F(TimePitchRuns, StereoChannelsStayApart)
{
    constexpr int32_t frames = 22050;
    struct Case
    {
        const char* name;
        int16_t cents; // Change Pitch keeping the duration when not 0, else Change Duration
        int16_t percent;
        uint8_t option; // Change Duration's check box: the faster kit mode
    } cases[] = {
        {"Change Pitch +100 cents", 100, 100, 0},   {"Change Pitch +1200 cents", 1200, 100, 0},
        {"Change Duration 80 %", 0, 80, 0},         {"Change Duration 125 %", 0, 125, 0},
        {"Change Duration 80 %, faster", 0, 80, 1}, {"Change Duration 125 %, faster", 0, 125, 1},
    };
    char folder[] = "/tmp/zeph-timepitch-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string in = std::string(folder) + "/in.wav", out = std::string(folder) + "/out.wav";
    for (const Case& c : cases)
    {
        std::vector<double> silentLeft;
        for (bool noise : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << c.name << (noise ? ", noise on the right" : ", silence on the right"));
            // The tone at half scale on the left; on the right silence, or uniform noise at -10 dB RMS.
            std::vector<double> left(frames), right(frames);
            uint32_t seed = 12345;
            for (int32_t i = 0; i < frames; ++i)
            {
                left[size_t(i)] = std::lround(0.5 * 32767 * std::sin(2 * M_PI * kTone * i / kRate)) / 32767.0;
                seed = seed * 1664525u + 1013904223u;
                const double u = double(seed >> 8) / double(1 << 24) * 2 - 1;
                right[size_t(i)] = noise ? std::lround(std::sqrt(3.0) * 0.316 * u * 32767) / 32767.0 : 0.0;
            }
            const int16_t slot = RUR_CreateTempFile(int64_t(frames) * 4);
            ASSERT_GE(slot, 0);
            RURFile* f = &availRUR[slot];
            f->frames = frames;
            f->channels = 2;
            f->bits = 16;
            f->rate = kRate;
            std::vector<int16_t> words;
            for (int32_t i = 0; i < frames; ++i)
                for (double v : {left[size_t(i)], right[size_t(i)]})
                    words.push_back(int16_t(std::lround(v * 32767)));
            ASSERT_TRUE(RUR_WriteRURSamps(f, 0, frames, reinterpret_cast<Ptr>(words.data())));
            RURWin* w = ShownDocument(f, frames);
            ASSERT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);

            ProcessDescriptor d{};
            double stretch = 1, pitch = 1;
            int16_t result = -1;
            if (c.cents)
            {
                pitch = CentsToRate(c.cents);
                d.settings = NewHandleClear(4);
                const int32_t word = PitchSettingsWord(c.cents, 0);
                std::memcpy(*d.settings, &word, 4);
                TheProcessing().pitch.gPCPreserveDuration = 1;
                result = PitchChangeExecute(&d);
            }
            else
            {
                stretch = c.percent / 100.0;
                TICESettings s;
                s.mode = 4;
                s.percentage = c.percent;
                s.targetLength = 1;
                s.envelopeScale = 20;
                s.option = c.option;
                d.settings = NewHandleClear(sizeof s);
                std::memcpy(*d.settings, &s, sizeof s);
                result = TimeMachineExecute(&d);
            }
            DisposeHandle(d.settings);
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(AlertTexts().empty()) << testing::PrintToString(AlertTexts());
            const int32_t length = w->editList->length;
            EXPECT_EQ(length, c.percent == 125 ? 27562 : c.percent == 80 ? 17640 : frames);
            const std::vector<double> l = Channel(w, 0, length, 0), r = Channel(w, 0, length, 1);
            // The left keeps the tone's peak of 0.5 within 0.5 dB to the file's end, its last 50 ms
            // included (before the end an octave up rose 1.7 dB over it, 125 % in the faster mode
            // 0.6 dB).
            EXPECT_LE(PeakDb(l, 0, l.size()), 0.5);
            EXPECT_LE(std::fabs(PeakDb(l, l.size() - size_t(kRate / 20), l.size())), 0.5) << "the last 50 ms";
            if (!noise)
            {
                EXPECT_LE(Peak(r, 0, r.size()) * 32767, 1.0) << "the silent channel";
                silentLeft = l;
            }
            else
            {
                EXPECT_TRUE(l == silentLeft) << "the left does not hear the noise on the right";
            }

            WriteWave(in, left, right);
            const char* engine = c.cents ? "" : c.option ? "-R -c 0 " : "-3 ";
            char command[512];
            std::snprintf(command, sizeof command,
                          "rubberband -q %s-t %.9g -f %.9g '%s' '%s' >/dev/null 2>&1", engine, stretch, pitch,
                          in.c_str(), out.c_str());
            ASSERT_EQ(std::system(command), 0)
                << command << " (tools/bootstrap installs the rubberband tool)";
            const std::vector<std::vector<double>> tool = ReadWave(out);
            ASSERT_EQ(tool.size(), 2u);
            const double f0 = kTone * pitch;
            const double ours = OutsideToneDb(l, l.size() / 5, l.size() * 4 / 5, f0);
            const double theirs = OutsideToneDb(tool[0], tool[0].size() / 5, tool[0].size() * 4 / 5, f0);
            EXPECT_LE(ours, theirs + 6.0)
                << "the left outside its tone: " << ours << " dB, the tool " << theirs << " dB";
            RUR_WinKillRecord(int16_t(w - gafmWin));
            platform::alert::ClearRecordedAlerts();
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(folder);
}

// The kit refuses what it cannot do with an error code, and keeps the factors within its range.
TEST(TimePitch, TheKitRefusesBadParametersAndClampsTheStretch)
{
    struct Case
    {
        int outFrames, channels, mode;
        float rate;
    } refused[] = {
        {0, 1, 0, 44100}, {256, 0, 0, 44100}, {256, 3, 1, 44100}, {256, 2, 2, 44100}, {256, 2, 1, 0}};
    for (const Case& c : refused)
    {
        ElastiqueHandle kit = reinterpret_cast<ElastiqueHandle>(1);
        EXPECT_EQ(Elastique_CreateInstance(&kit, c.outFrames, c.channels, c.mode, c.rate),
                  kElastiqueBadParameter);
        EXPECT_EQ(kit, nullptr);
    }
    float stretch = 1;
    EXPECT_EQ(Elastique_SetStretchQPitchFactor(nullptr, &stretch, 1), kElastiqueNoInstance);
    EXPECT_EQ(Elastique_GetFramesNeeded(nullptr), 0);
    ElastiqueHandle kit = nullptr;
    ASSERT_EQ(Elastique_CreateInstance(&kit, 256, 2, 1, 48000), 0);
    for (float bad : {0.0f, -1.0f, NAN})
    {
        stretch = bad;
        EXPECT_EQ(Elastique_SetStretchQPitchFactor(kit, &stretch, 1), kElastiqueBadParameter);
    }
    stretch = 100;
    EXPECT_EQ(Elastique_SetStretchQPitchFactor(kit, &stretch, 1), 0);
    EXPECT_EQ(stretch, 20.0f);
    float out[256], *outs[] = {out, out};
    EXPECT_EQ(Elastique_ProcessData(kit, nullptr, 5, outs), kElastiqueBadParameter);
    EXPECT_EQ(Elastique_ProcessData(kit, outs, kElastiqueMaxFramesNeeded + 1, outs), kElastiqueInputTooLarge);
    Elastique_DestroyInstance(kit);
}

// The finer mode's standard window reads past its own buffer at a ratio stretch x pitch strictly
// between 1/16 and 1/8 (valgrind), which Change Duration gives at 6.25 % to 12.5 %: the kit runs such
// ratios on the short window, from the start when the first factors fall there, or from the block at
// which an envelope reaches them. A second of a 440 Hz tone at 44.1 kHz at half scale comes out finite,
// under full scale, at the length the stretches give: at one stretch 44100 x stretch (0.1: 4410,
// 0.0626: 2760.66 gives 2761, 0.1249: 5508.09 gives 5508, 0.2: 8820, 0.15: 6615, 0.0625: 2756.25
// gives 2756, 0.05: 2205); with the stretch changed between blocks (the first third of the input at
// the first, the second at the middle one, the rest at the last), the sum over the blocks of their
// frames times the stretch they were fed at.
TEST(TimePitch, TheFinerModeRunsTheRatiosItsWindowCannotOnTheShortOne)
{
    struct Case
    {
        int mode;
        float pitch;
        float stretches[3]; // over the input's thirds
        size_t length;      // frames out of 44100, 0: the sum over the blocks
    } cases[] = {
        {1, 1.0f, {0.1f, 0.1f, 0.1f}, 4410},          // 0.1, as Change Duration gives it
        {1, 1.0f, {0.0626f, 0.0626f, 0.0626f}, 2761}, // just above 1/16
        {1, 1.0f, {0.1249f, 0.1249f, 0.1249f}, 5508}, // just below 1/8
        {1, 0.5f, {0.2f, 0.2f, 0.2f}, 8820},          // 0.1 an octave down
        {1, 2.0f, {0.05f, 0.05f, 0.05f}, 2205},       // 0.1 an octave up at the smallest stretch
        {1, 0.5f, {0.15f, 0.15f, 0.15f}, 6615},       // 0.075
        {1, 2.0f, {0.0625f, 0.0625f, 0.0625f}, 2756}, // 1/8 itself, on the standard window
        {1, 1.0f, {0.5f, 0.1f, 0.5f}, 0},             // into the fault and out again
        {1, 1.0f, {0.3f, 0.08f, 0.05f}, 0},           // into it and below it
        {0, 2.0f, {0.05f, 0.05f, 0.05f}, 2205},       // 0.1 in the faster mode
    };
    constexpr int32_t kFrames = 44100;
    std::vector<float> in(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        in[size_t(i)] = float(0.5 * std::sin(2 * M_PI * kTone * i / kRate));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << ", pitch " << c.pitch << ", stretches " << c.stretches[0] << ", "
                     << c.stretches[1] << ", " << c.stretches[2]);
        ElastiqueHandle kit = nullptr;
        ASSERT_EQ(Elastique_CreateInstance(&kit, kBlock, 1, c.mode, float(kRate)), 0);
        float stretch = c.stretches[0];
        EXPECT_EQ(Elastique_SetStretchQPitchFactor(kit, &stretch, c.pitch), 0);
        EXPECT_EQ(stretch, c.stretches[0]);
        std::vector<double> out;
        float block[kBlock];
        float* outs[] = {block};
        bool ok = true;
        double sum = 0;
        for (int32_t fed = 0; ok && fed < kFrames;)
        {
            const int32_t n = std::min(Elastique_GetFramesNeeded(kit), kFrames - fed);
            float* ins[] = {in.data() + fed};
            const int result = Elastique_ProcessData(kit, ins, n, outs);
            EXPECT_EQ(result, 0) << "at input frame " << fed;
            ok = result == 0;
            out.insert(out.end(), block, block + kBlock);
            sum += double(n) * double(stretch);
            fed += n;
            stretch = c.stretches[std::min(2, 3 * fed / kFrames)];
            const int set = Elastique_SetStretchQPitchFactor(kit, &stretch, c.pitch);
            EXPECT_EQ(set, 0) << "at input frame " << fed;
            ok = ok && set == 0;
        }
        for (int result = 0; ok && (result = Elastique_ProcessData(kit, nullptr, 0, outs)) != -1;)
        {
            EXPECT_EQ(result, 0) << "draining";
            ok = result == 0;
            out.insert(out.end(), block, block + kBlock);
        }
        if (ok)
            out.insert(out.end(), block, block + Elastique_FlushBuffer(kit, outs));
        Elastique_DestroyInstance(kit);
        if (!ok)
            continue;
        EXPECT_EQ(out.size(), c.length ? c.length : size_t(std::llround(sum)));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(),
                                [](double x) { return std::isfinite(x) && std::fabs(x) < 1; }));
    }
}

// Feeds the kit `frames` frames of mono input in the blocks it asks for, then drains it, appending
// every output block to out; false (with the failure reported) when a call fails.
bool RunKit(ElastiqueHandle kit, std::vector<float>& in, int32_t frames, std::vector<double>& out)
{
    float block[kBlock];
    float* outs[] = {block};
    for (int32_t p = 0; p < frames;)
    {
        const int32_t n = Elastique_GetFramesNeeded(kit);
        float* ins[] = {in.data() + p};
        const int result = Elastique_ProcessData(kit, ins, n, outs);
        EXPECT_EQ(result, 0) << "at input frame " << p << ": " << Elastique_ErrorText(result);
        if (result != 0)
            return false;
        out.insert(out.end(), block, block + kBlock);
        p += n;
    }
    for (int result = 0; (result = Elastique_ProcessData(kit, nullptr, 0, outs)) != -1;)
    {
        EXPECT_EQ(result, 0) << "draining";
        if (result != 0)
            return false;
        out.insert(out.end(), block, block + kBlock);
    }
    return true;
}

// A steady 1 kHz tone at half scale, one second of it, stretched by the kit: every block gives its
// output, whatever the rate (the finer engine's windows double above 48 kHz, and at 96 kHz its first
// block at 125 % came back empty), and the tone keeps its level, the RMS of the middle half of the
// output within 0.5 dB of the input's 0.5 / sqrt(2) (the faster mode lost 3.5 dB at 96 kHz and 125 %;
// the rubberband tool, R2 offline, stays within 1.2 dB over these rates and stretches).
TEST(TimePitch, TheKitKeepsAStretchedTonesLevelAtEveryRate)
{
    struct Case
    {
        float rate, stretch;
        int mode;
    } cases[] = {{44100, 1.25f, 0}, {96000, 1.25f, 0}, {96000, 1.25f, 1},
                 {96000, 0.8f, 0},  {96000, 0.8f, 1},  {192000, 0.05f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, stretch " << c.stretch << ", mode " << c.mode);
        const int32_t frames = int32_t(c.rate);
        std::vector<float> in(size_t(frames + kElastiqueMaxFramesNeeded), 0.0f);
        for (int32_t i = 0; i < frames; ++i)
            in[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 1000.0 * i / c.rate));
        ElastiqueHandle kit = nullptr;
        ASSERT_EQ(Elastique_CreateInstance(&kit, kBlock, 1, c.mode, c.rate), 0);
        float stretch = c.stretch;
        ASSERT_EQ(Elastique_SetStretchQPitchFactor(kit, &stretch, 1.0f), 0);
        std::vector<double> out;
        const bool ok = RunKit(kit, in, frames, out);
        Elastique_DestroyInstance(kit);
        if (!ok)
            continue;
        const size_t length = size_t(double(frames) * c.stretch);
        ASSERT_GE(out.size(), length);
        double sum = 0;
        for (size_t i = length / 4; i < length * 3 / 4; ++i)
            sum += out[i] * out[i];
        const double db =
            20 * std::log10(std::sqrt(sum / double(length * 3 / 4 - length / 4)) / (0.5 / std::sqrt(2.0)));
        EXPECT_LE(std::fabs(db), 0.5) << db << " dB";
    }
}

// A tone of 440 Hz at -6 dBFS shifted at its length (stretch 1) by the faster engine, as Change Pitch
// runs it: an octave up and down and a semitone up, at 44.1, 48 and 96 kHz. Over the middle half the
// shifted tone keeps the source's level (RMS of a sine of amplitude 0.5: 0.5 / sqrt(2), within
// 0.1 dB), and no sample of the first second rises more than 0.5 dB above the source's peak of 0.5
// (0.5 * 10^(0.5 / 20) = 0.5296).
TEST(TimePitch, TheKitKeepsAPitchedTonesLevelAndPeakAtEveryRate)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (int cents : {100, 1200, -1200})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << cents << " cents");
            // The tone runs a quarter second past the second measured: its abrupt end overshoots in
            // any shifter (by up to 1 dB in the rubberband tool's output) and is left out.
            const int32_t frames = int32_t(rate), total = frames + frames / 4;
            std::vector<float> in(size_t(total + kElastiqueMaxFramesNeeded), 0.0f);
            for (int32_t i = 0; i < total; ++i)
                in[size_t(i)] = float(0.5 * std::sin(2 * M_PI * kTone * i / rate));
            ElastiqueHandle kit = nullptr;
            ASSERT_EQ(Elastique_CreateInstance(&kit, kBlock, 1, 0, rate), 0);
            float stretch = 1.0f;
            ASSERT_EQ(Elastique_SetStretchQPitchFactor(kit, &stretch, float(std::pow(2.0, cents / 1200.0))),
                      0);
            std::vector<double> out;
            const bool ok = RunKit(kit, in, total, out);
            if (ok)
            {
                float block[kBlock];
                float* outs[] = {block};
                out.insert(out.end(), block, block + Elastique_FlushBuffer(kit, outs));
            }
            Elastique_DestroyInstance(kit);
            if (!ok)
                continue;
            const size_t length = size_t(frames);
            ASSERT_GE(out.size(), length);
            double sum = 0, peak = 0;
            for (size_t i = length / 4; i < length * 3 / 4; ++i)
                sum += out[i] * out[i];
            for (size_t i = 0; i < length; ++i)
                peak = std::max(peak, std::fabs(out[i]));
            const double db = 20 * std::log10(std::sqrt(sum / double(length * 3 / 4 - length / 4)) /
                                              (0.5 / std::sqrt(2.0)));
            EXPECT_LE(std::fabs(db), 0.1) << db << " dB";
            EXPECT_LE(20 * std::log10(peak / 0.5), 0.5) << "peak " << peak;
        }
}

// Runs two channels of input through the kit as the engine feeds it: the blocks it asks for until
// `frames` are given (the last one cut short at `frames` when `cutLast`, else taken whole from the
// input's padding after them), then what it still holds, then its flush. The output of each channel in
// out; the frames given in *fed. False when a call failed.
bool RunKitOnTwoChannels(ElastiqueHandle kit, std::vector<float> (&in)[2], int32_t frames, bool cutLast,
                         std::vector<double> (&out)[2], int32_t* fed)
{
    float block[2][kBlock];
    float* outs[] = {block[0], block[1]};
    auto take = [&](int32_t n)
    {
        for (int c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), block[c], block[c] + n);
    };
    bool ok = true;
    for (*fed = 0; ok && *fed < frames;)
    {
        const int32_t needed = Elastique_GetFramesNeeded(kit);
        const int32_t n = cutLast ? std::min(needed, frames - *fed) : needed;
        float* ins[] = {in[0].data() + *fed, in[1].data() + *fed};
        ok = Elastique_ProcessData(kit, ins, n, outs) == 0;
        take(kBlock);
        *fed += n;
    }
    for (int result = 0; ok && (result = Elastique_ProcessData(kit, nullptr, 0, outs)) != -1;)
    {
        ok = result == 0;
        take(kBlock);
    }
    if (ok)
        take(Elastique_FlushBuffer(kit, outs));
    return ok;
}

// A tone of 440 Hz at -6 dBFS on the left and silence on the right, half a second and a quarter cycle
// of it (it ends at its peak), through the kit as the engine feeds it: the blocks it asks for, the
// last one short (the input ends there). Shifted at its length an octave up, an octave down and a
// semitone up, and stretched to 80 % and 125 %, by both modes at 44.1, 48 and 96 kHz (and in the finer
// mode to 10 %, and to 20 % an octave down: the time ratio 0.1 it runs on its short window), the output
// is the input's length times the stretch (rounded: 22,075 x 1.25 = 27,593.75 gives 27,594), the
// right stays silent, and the left keeps the source's peak of 0.5 within 0.5 dB over the whole output
// and over its last 50 ms alone (0.4720 to 0.5296): an octave up the last 4 to 6 ms rose 3 to 3.9 dB
// over it (the rubberband tool's finer engine ends the same input within 0.4 dB), and 125 % in the
// faster mode 0.6 to 1.5 dB. Its first 50 ms (all of it when shorter), in windows of whole periods of
// the output tone (about 5 ms each), keep the source's peak of 0.5 and RMS of 0.5 / sqrt(2) = 0.3536
// within 0.5 dB: the finer mode faded in over its first
// 10 to 15 ms from 3.4 dB under the source (the rubberband tool's engines, starting from silence, fade
// in over 20 to 50 ms or rise 1 dB over it).
TEST(TimePitch, TheKitEndsAToneAtItsLevel)
{
    struct Case
    {
        int cents;
        float stretch;
        int mode;
    } cases[] = {{100, 1.0f, 0}, {1200, 1.0f, 0}, {-1200, 1.0f, 0}, {0, 0.8f, 0},
                 {0, 1.25f, 0},  {100, 1.0f, 1},  {1200, 1.0f, 1},  {-1200, 1.0f, 1},
                 {0, 0.8f, 1},   {0, 1.25f, 1},   {0, 0.1f, 1},     {-1200, 0.2f, 1}};
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.cents << " cents, stretch " << c.stretch
                                            << ", mode " << c.mode);
            const int32_t frames = int32_t(rate / 2 + rate / kTone / 4);
            std::vector<float> in[2];
            for (int32_t i = 0; i < frames; ++i)
                in[0].push_back(float(0.5 * std::sin(2 * M_PI * kTone * i / rate)));
            in[1].assign(size_t(frames), 0.0f);
            ElastiqueHandle kit = nullptr;
            ASSERT_EQ(Elastique_CreateInstance(&kit, kBlock, 2, c.mode, rate), 0);
            float stretch = c.stretch;
            ASSERT_EQ(Elastique_SetStretchQPitchFactor(kit, &stretch, float(std::pow(2.0, c.cents / 1200.0))),
                      0);
            std::vector<double> out[2];
            int32_t fed = 0;
            const bool ok = RunKitOnTwoChannels(kit, in, frames, true, out, &fed);
            Elastique_DestroyInstance(kit);
            ASSERT_TRUE(ok);
            const size_t length = size_t(std::llround(double(frames) * double(c.stretch)));
            ASSERT_EQ(out[0].size(), length);
            EXPECT_EQ(*std::max_element(out[1].begin(), out[1].end()), 0.0) << "the silent channel";
            EXPECT_EQ(*std::min_element(out[1].begin(), out[1].end()), 0.0) << "the silent channel";
            const size_t last = size_t(rate / 20);
            EXPECT_LE(PeakDb(out[0], 0, length), 0.5);
            EXPECT_LE(std::fabs(PeakDb(out[0], length - last, length)), 0.5) << "the last 50 ms";
            const double tone = kTone * std::pow(2.0, c.cents / 1200.0);
            const size_t window = size_t(std::lround(std::max(1.0, std::round(tone / 200)) * rate / tone));
            for (size_t from = 0; from < last && from + window <= length; from += window)
            {
                double sum = 0;
                for (size_t i = from; i < from + window; ++i)
                    sum += out[0][i] * out[0][i];
                const double rms = 20 * std::log10(std::sqrt(sum / double(window)) / (0.5 / std::sqrt(2.0)));
                EXPECT_LE(std::fabs(PeakDb(out[0], from, from + window)), 0.5)
                    << "the peak from frame " << from;
                EXPECT_LE(std::fabs(rms), 0.5) << "the RMS from frame " << from;
            }
        }
}

// Every code the kit gives is told in words of its own; success and unknown codes have none.
TEST(TimePitch, TheKitsErrorsAreToldInWords)
{
    std::vector<std::string> seen;
    for (int code : {kElastiqueBadParameter, kElastiqueOutOfMemory, kElastiqueNoInstance,
                     kElastiqueInputTooLarge, kElastiqueStarved})
    {
        const char* words = Elastique_ErrorText(code);
        ASSERT_NE(words, nullptr) << code;
        EXPECT_GT(std::strlen(words), 20u) << code;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), words), seen.end()) << words;
        seen.push_back(words);
    }
    EXPECT_EQ(Elastique_ErrorText(0), nullptr);
    EXPECT_EQ(Elastique_ErrorText(-1), nullptr);
}

// The kit on two channels, both engines: at a stretch of 0.8 each channel keeps its own tone
// (440 Hz left, 660 Hz right, measured within 5 cents), the two stay the same length (0.8 of the
// input given within a block), and two equal channels come out equal sample for sample, so that the
// channels never drift apart however the kit divides its work between them.
TEST(TimePitch, TheKitKeepsTwoChannelsInStep)
{
    const int32_t frames = 88200;
    for (int mode : {0, 1})
        for (bool same : {true, false})
        {
            SCOPED_TRACE(testing::Message()
                         << "mode " << mode << (same ? ", equal channels" : ", two tones"));
            const double tones[2] = {kTone, same ? kTone : 660.0};
            std::vector<float> in[2];
            for (int c = 0; c < 2; ++c)
                for (int32_t i = 0; i < frames + kElastiqueMaxFramesNeeded; ++i)
                    in[c].push_back(i < frames ? float(0.5 * std::sin(2 * M_PI * tones[c] * i / kRate))
                                               : 0.0f);
            ElastiqueHandle kit = nullptr;
            ASSERT_EQ(Elastique_CreateInstance(&kit, kBlock, 2, mode, float(kRate)), 0);
            float stretch = 0.8f;
            ASSERT_EQ(Elastique_SetStretchQPitchFactor(kit, &stretch, 1.0f), 0);
            std::vector<double> out[2];
            int32_t fed = 0;
            const bool ok = RunKitOnTwoChannels(kit, in, frames, false, out, &fed);
            Elastique_DestroyInstance(kit);
            ASSERT_TRUE(ok);

            ASSERT_EQ(out[0].size(), out[1].size());
            // The last block reaches past the tone into the silence after it: the output stands for
            // all the input given.
            EXPECT_LE(std::fabs(double(out[0].size()) - 0.8 * fed), kBlock)
                << out[0].size() << " for " << fed;
            for (int c = 0; c < 2; ++c)
            {
                const double f = Frequency(out[c], out[c].size() / 5, out[c].size() * 4 / 5);
                EXPECT_LE(std::fabs(Cents(f, tones[c])), 5.0) << c << ": " << f << " Hz";
            }
            if (same)
            {
                EXPECT_TRUE(out[0] == out[1]);
            }
        }
}

// Command-period during the engine's loop, and during Change Pitch's resampling: the document, its
// undo chain and its open files stay as they were, and the kit's instance is released.
TEST_F(TimePitchRuns, ACancelledRunChangesNothing)
{
    const std::function<int16_t(RURWin*)> runs[] = {
        [](RURWin* w)
        {
            Envelope ratio;
            NewSegment(&ratio, 0, 0.1f);
            NewSegment(&ratio, 1, 0.1f);
            return RUR_ChangeDuration(w, &ratio, 20, 0, 0, 60000, 0);
        },
        [](RURWin*)
        {
            ProcessDescriptor d{};
            d.settings = NewHandleClear(4);
            const int32_t word = PitchSettingsWord(-700, 0);
            std::memcpy(*d.settings, &word, 4);
            TheProcessing().pitch.gPCPreserveDuration = 0;
            const int16_t result = PitchChangeExecute(&d);
            TheProcessing().pitch.gPCPreserveDuration = 1;
            DisposeHandle(d.settings);
            return result;
        },
    };
    for (const auto& run : runs)
    {
        RURWin* w = SineDocument(24, 2, 60000);
        w->selStart = 0;
        w->selEnd = 60000;
        const std::vector<int32_t> before = Samples(w, 0, 60000);
        const int32_t steps = RUR_UndoChainLength(w);
        const int live = Elastique_LiveInstances();
        const Rect bounds{40, 40, 91, 640};
        WindowRef transport = nullptr;
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &transport),
                  noErr);
        static WindowRef sTransport;
        sTransport = transport;
        APMProgressHooks hooks = QuietProgressHooks();
        hooks.transport = [] { return sTransport; };
        EXPECT_TRUE(InstallProgressHooks(hooks));
        static uint32_t sNow = 0;
        APM_SetProgressClock([] { return sNow += 40; }); // every reading a processed update
        test::KeyDown(47, '.', cmdKey);
        EventRecord e{};
        GetNextEvent(keyDownMask, &e);

        EXPECT_EQ(run(w), -1);
        EXPECT_TRUE(AlertTexts().empty())
            << "a cancel, not a failure: " << testing::PrintToString(AlertTexts());
        test::KeyUp(47, '.', 0);
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(QuietProgressHooks()));
        DisposeWindow(transport);

        EXPECT_EQ(w->editList->length, 60000);
        EXPECT_TRUE(Samples(w, 0, 60000) == before);
        EXPECT_EQ(RUR_UndoChainLength(w), steps);
        EXPECT_EQ(Elastique_LiveInstances(), live);
        int open = 0;
        for (int i = 0; i < kRURFileCount; ++i)
            open += availRUR[i].dataRef != 0;
        EXPECT_EQ(open, 1) << "only the document's own file stays open";
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// The settings refuse what the operation cannot do, with the message, before any dialog.
TEST_F(TimePitchRuns, ChangeDurationSettingsRefuseWithoutADocumentOrOnOneSide)
{
    ProcessDescriptor d{};
    EXPECT_EQ(PitchChangeSettings(&d), -1);
    EXPECT_EQ(TimeMachineSettings(&d), -1);
    RURWin* w = SineDocument(16, 2, 1000);
    w->selChannel = 0;
    EXPECT_EQ(TimeMachineSettings(&d), -1);
    const std::string noDocument = "Zeph™ cannot configure this DSP process without an audio "
                                   "document.  Please open and select some audio "
                                   "before attempting to configure this process.|";
    const std::vector<std::string> expected = {noDocument, noDocument,
                                               "You cannot perform this operation on one side of a stereo "
                                               "audio document.  Make a stereo selection and "
                                               "try again.|"};
    EXPECT_EQ(AlertTexts(), expected);
    EXPECT_EQ(d.settings, nullptr);
}

// Change Duration is offered ahead of Change Gain, and Change Pitch between Change Gain and Convert
// Sample Rate, each with its settings dialog.
TEST_F(TimePitchRuns, ChangeDurationIsRegisteredBeforeChangeGain)
{
    APM_DisposeRegistry();
    APM_Init();
    const int16_t duration = APM_FindDescriptorFromID(platform::FourCC("TICE")),
                  gain = APM_FindDescriptorFromID(platform::FourCC("GAIN")),
                  pitch = APM_FindDescriptorFromID(platform::FourCC("CHPI")),
                  rate = APM_FindDescriptorFromID(platform::FourCC("SRAT"));
    ASSERT_GE(duration, 0);
    EXPECT_LT(duration, gain);
    EXPECT_EQ(APM_FindDescriptorFromName("Change Duration..."), duration);
    EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(duration)].kind, kRegistryDSP);
    EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(duration)].settingsFunction,
              &TimeMachineSettings);
    ASSERT_GE(pitch, 0);
    EXPECT_EQ(pitch, gain + 1);
    EXPECT_EQ(rate, pitch + 1);
    EXPECT_EQ(APM_FindDescriptorFromName("Change Pitch..."), pitch);
    EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(pitch)].kind, kRegistryDSP);
    EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(pitch)].settingsFunction, &PitchChangeSettings);
    EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(pitch)].executeFunction, &PitchChangeExecute);
    APM_DisposeRegistry();
}

} // namespace
