// Convert Sample Rate run through the registry on 16-, 24- and 32-bit, mono and stereo documents:
// the samples against sox converting the same audio ("rate -v"), the length by the rounding
// (int)(new rate / old rate x frames), silence before the first sound, full scale without wrapping,
// the markers, the rate fields, one undo step, and a failed splice leaving the document as it was.

#include "tests/editor/progress_hooks.h"
#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "editor/common/apm_progress.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_src.h"
#include "editor/processing/processing.h"
#include "editor_fixture.h"
#include "platform/toolbox/headless/test_input.h"
#include "src_measure.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace
{

constexpr int32_t kSRATID = 0x53524154; // 'SRAT'

class ConvertSampleRate : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        APM_DisposeRegistry();
        APM_RegisterFunction("Convert Sample Rate...", 5, kSRATID, kRegistryDSP, 0, 0, 1, 0, &ZSRCSettings,
                             &ZSRCExecute);
        mQuality = ThePreferences().dspQualityPref;
    }
    void TearDown() override
    {
        ThePreferences().dspQualityPref = mQuality;
        TheProcessing().src.gZSRCFailSplice = false;
        TheProcessing().src.gZSRCLeastTwoThreadLength = mLeastTwoThreadLength;
        for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
            if (d.settings)
                DisposeHandle(d.settings);
        APM_DisposeRegistry();
        EditorTest::TearDown();
    }
    static double FullScale(int16_t bits)
    {
        return bits <= 16 ? 32767.0 : bits == 24 ? 8388607.0 : 2147483647.0;
    }
    // A document of the interleaved values (-1..1 of full scale) at the rate.
    RURWin* Document(int16_t bits, int16_t channels, double rate, const std::vector<double>& values)
    {
        const auto frames = int32_t(values.size() / size_t(channels));
        const int width = bits <= 16 ? 2 : 4;
        RURFile* f = NewWorkspaceRecord(bits, channels, frames, rate, width);
        std::vector<char> buf(values.size() * size_t(width));
        for (size_t i = 0; i < values.size(); ++i)
            Put(buf.data() + i * size_t(width), width, int32_t(std::lround(values[i] * FullScale(bits))));
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
        RURWin* w = MakeDocument(f);
        w->blending = 0;
        w->selChannel = 2;
        w->selStart = 0;
        w->selEnd = frames;
        currRURWin = int16_t(w - gafmWin);
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
        return w;
    }
    static std::vector<int32_t> Samples(RURWin* w)
    {
        const int channels = w->editList->channels;
        const int32_t to = w->editList->length;
        std::vector<int32_t> out(size_t(to) * channels);
        if (w->bits <= 16)
        {
            std::vector<int16_t> raw(out.size());
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(raw.data()), 0, to, channels == 2 ? 2 : 0, to, 0, -1,
                           false);
            std::copy(raw.begin(), raw.end(), out.begin());
        }
        else
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(out.data()), 0, to, channels == 2 ? 2 : 0, to, 0, -1,
                           false);
        return out;
    }
    static void Rate(int32_t rate)
    {
        ProcessDescriptor& d =
            TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(kSRATID))];
        if (!d.settings)
            d.settings = NewHandleClear(4);
        std::memcpy(*d.settings, &rate, 4);
    }
    // sox's very-high-quality conversion of the same values, as doubles.
    std::vector<double> Sox(const std::vector<double>& in, int channels, double from, double to)
    {
        const std::string a = mPath + "/sox_in.raw", b = mPath + "/sox_out.raw";
        {
            std::ofstream f(a, std::ios::binary);
            f.write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size() * sizeof(double)));
        }
        char command[1024];
        std::snprintf(
            command, sizeof command,
            "sox -t raw -e floating-point -b 64 -c %d -r %.0f '%s' -t raw -e floating-point -b 64 '%s' "
            "rate -v %.0f",
            channels, from, a.c_str(), b.c_str(), to);
        EXPECT_EQ(std::system(command), 0) << command;
        std::ifstream f(b, std::ios::binary | std::ios::ate);
        std::vector<double> out(size_t(f.tellg()) / sizeof(double));
        f.seekg(0);
        f.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * sizeof(double)));
        return out;
    }
    int16_t mQuality = 4;
    const int32_t mLeastTwoThreadLength = TheProcessing().src.gZSRCLeastTwoThreadLength;
};

enum class Signal
{
    Sweep,      // 0.7 of full scale, 50 Hz to 18 kHz, after 2,000 frames of silence
    FullSquare, // a full-scale 1 kHz square wave, whose sinc overshoot passes full scale
};

std::vector<double> Make(Signal s, int channels, double rate, int32_t frames)
{
    std::vector<double> v;
    const double seconds = frames / rate;
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double t = i / rate;
            double x = 0.0;
            if (s == Signal::Sweep)
            {
                const double t0 = 2000 / rate, f0 = 50.0, f1 = 18000.0, span = seconds - t0;
                if (t >= t0)
                {
                    const double u = t - t0;
                    x = 0.7 * std::sin(2 * std::numbers::pi * (f0 * u + (f1 - f0) * u * u / (2 * span)));
                }
            }
            else
                x = std::fmod(t * 1000.0 + (c ? 0.25 : 0.0), 1.0) < 0.5 ? 1.0 : -1.0;
            v.push_back(c == 1 ? -x : x);
        }
    return v;
}

// Lengths by hand: 44,100 x 48,000 / 44,100 = 48,000; 48,000 x 44,100 / 48,000 = 44,100;
// 96,000 x 44,100 / 96,000 = 44,100; 30,001 x 48,000 / 44,100 = 32,654.15 -> 32,654;
// 40,000 x 44,100 / 96,000 = 18,375; 200,000 x 44,100 / 48,000 = 183,750 (a stereo 24-bit run of
// four blocks of 65,536 frames and the tail, each block written after the next one is converted).
TEST_F(ConvertSampleRate, MatchesSoxAtEveryDepthWithTheExactLengthAndNoWrap)
{
    struct Case
    {
        int16_t bits, channels;
        double from, to;
        int32_t frames, length;
        Signal signal;
        int16_t quality;  // the DSP quality preference, which the run does not follow: always the top quality
        double tolerance; // most difference from sox's output, of full scale
    } cases[] = {
        {16, 1, 44100, 48000, 44100, 48000, Signal::Sweep, 4, 0.002},
        {24, 2, 48000, 44100, 48000, 44100, Signal::Sweep, 100, 0.002},
        {32, 1, 96000, 44100, 96000, 44100, Signal::Sweep, 1, 0.002},
        {16, 2, 44100, 48000, 30001, 32654, Signal::FullSquare, 4, 0.2},
        {24, 1, 96000, 44100, 40000, 18375, Signal::FullSquare, 10, 0.2},
        {32, 2, 48000, 44100, 48000, 44100, Signal::FullSquare, 4, 0.2},
        {24, 2, 48000, 44100, 200000, 183750, Signal::Sweep, 4, 0.002},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, " << c.channels << " channels, " << c.from << " -> " << c.to);
        ThePreferences().dspQualityPref = c.quality;
        const std::vector<double> in = Make(c.signal, c.channels, c.from, c.frames);
        RURWin* w = Document(c.bits, c.channels, c.from, in);
        Rate(int32_t(c.to));
        ASSERT_EQ(APM_DoExecute(kSRATID, nullptr, 1), 0);
        EXPECT_EQ(w->editList->length, c.length);
        EXPECT_EQ(w->editList->rate, c.to);
        EXPECT_EQ(w->rate, c.to);
        const std::vector<int32_t> out = Samples(w);
        const std::vector<double> sox = Sox(in, c.channels, c.from, c.to);
        const double full = FullScale(c.bits);
        ASSERT_GE(sox.size(), out.size() - size_t(c.channels));
        // The last 100 frames are left out: where the sound stops abruptly at full level, filters of
        // other lengths ring differently.
        const size_t n = out.size() - 100 * size_t(c.channels);
        double worst = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            // Unity gain, as sox; whatever passes full scale is clipped to it.
            const double ours = out[i] / full, theirs = std::clamp(sox[i], -1.0, 1.0);
            worst = std::max(worst, std::fabs(ours - theirs));
            EXPECT_LE(std::fabs(double(out[i])), full) << i;
        }
        EXPECT_LT(worst, c.tolerance);
        if (c.signal == Signal::Sweep)
        {
            // Silence in, silence out: nothing of the later sound reaches the frames well before it.
            const auto quiet = size_t(2000 * c.to / c.from) - 200;
            for (size_t i = 0; i < quiet * size_t(c.channels); ++i)
                ASSERT_EQ(out[i], 0) << i;
        }
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// The run's figures on the 24-bit files it writes, at the DSP quality preference's default of 4 (the
// run does not follow it), measured as src_measure::MeasureMastering tells: each pass-band tone of 0.1
// from 20 Hz to 20 kHz comes out at 0.1 within 0.01 dB (0.09988 to 0.10012); THD+N of the 1 kHz tone
// is -130 dB or less; and of tones of 0.25 above the new Nyquist frequency going down, or going up to
// 48 kHz of tones of 20.5, 21.5 and 22 kHz (whose images at 23.6, 22.6 and 22.1 kHz lie above the old
// Nyquist frequency), nothing but the tones themselves is left above -120 dB.
TEST_F(ConvertSampleRate, IsFlatToTwentyKilohertzRejectsAboveNyquistAndAddsNoDistortion)
{
    auto run = [&](const src_measure::Channels& signals, double from, double to)
    {
        const auto channels = int16_t(signals.size());
        const auto frames = int32_t(from / 5);
        std::vector<double> in;
        for (int32_t i = 0; i < frames; ++i)
            for (const auto& signal : signals)
                in.push_back(signal(i / from));
        RURWin* w = Document(24, channels, from, in);
        Rate(int32_t(to));
        EXPECT_EQ(APM_DoExecute(kSRATID, nullptr, 1), 0);
        const std::vector<int32_t> words = Samples(w);
        std::vector<std::vector<double>> out(static_cast<size_t>(channels));
        for (size_t i = 0; i < words.size(); ++i)
            out[i % size_t(channels)].push_back(words[i] / 8388607.0);
        RUR_WinKillRecord(int16_t(w - gafmWin));
        return out;
    };
    ThePreferences().dspQualityPref = 4;
    src_measure::ExpectMasteringQuality(run);
}

// Halving the rate: markers move to (int)(frame / 2 + 0.5), those at or past the new length end on
// its last frame; one undo brings back the samples, the length, the rate and the markers. A failed
// splice leaves all of it as it was, the markers too.
TEST_F(ConvertSampleRate, MarkersMoveOnlyWithASuccessfulRunAndUndoRestoresEverything)
{
    const std::vector<double> in = Make(Signal::Sweep, 2, 44100, 20000);
    RURWin* w = Document(24, 2, 44100, in);
    const int32_t at[] = {0, 1001, 1002, 19999, 20000};
    for (int32_t frame : at)
        ASSERT_GE(RUR_NewMarker(w, frame, "m", false, false), 0);
    ASSERT_EQ(RUR_WinMakeUndoable(w, "New Marker", 0, 0, false), 0);
    const std::vector<int32_t> before = Samples(w);
    auto positions = [&]
    {
        std::vector<int32_t> p;
        for (int16_t i = 0; i < w->markerCount; ++i)
            p.push_back(w->markers[i].position);
        std::sort(p.begin(), p.end());
        return p;
    };
    const std::vector<int32_t> original = positions();
    ASSERT_EQ(original, std::vector<int32_t>(std::begin(at), std::end(at)));
    Rate(22050);

    TheProcessing().src.gZSRCFailSplice = true;
    const int32_t steps = RUR_UndoChainLength(w);
    EXPECT_EQ(APM_DoExecute(kSRATID, nullptr, 1), -1);
    EXPECT_EQ(positions(), original);
    EXPECT_EQ(Samples(w), before);
    EXPECT_EQ(w->editList->rate, 44100.0);
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
    TheProcessing().src.gZSRCFailSplice = false;

    ASSERT_EQ(APM_DoExecute(kSRATID, nullptr, 1), 0);
    // 1001 / 2 + 0.5 = 501, 1002 / 2 + 0.5 = 501.5 -> 501, 19999 -> 10000, 20000 -> 10000 = the new
    // length, so 9999.
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 501, 501, 9999, 10000 - 1}));
    EXPECT_EQ(w->editList->length, 10000);
    EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
    ASSERT_EQ(RUR_WinUndo(w), 0);
    EXPECT_EQ(w->editList->length, 20000);
    EXPECT_EQ(w->editList->rate, 44100.0);
    EXPECT_EQ(w->rate, 44100.0);
    EXPECT_EQ(positions(), original);
    EXPECT_EQ(Samples(w), before);
}

uint32_t sNow = 0;
uint32_t Clock()
{
    return sNow += 40; // every reading a processed update
}
int sAnswers = 0, sStopAt = 0;
int16_t Answer()
{
    return int16_t(++sAnswers == sStopAt ? 2 : 1);
}

// Command-period held through the run, answered "go on" until the report chosen: the stop at the
// first report (after the input's one block) and at the second (in the zero tail) both leave the
// document, its rate, markers and undo chain as they were.
TEST_F(ConvertSampleRate, CommandPeriodInTheInputOrTheTailLeavesTheDocumentAlone)
{
    for (int stopAt : {1, 2})
    {
        SCOPED_TRACE(stopAt);
        RURWin* w = Document(16, 2, 44100, Make(Signal::Sweep, 2, 44100, 6000));
        ASSERT_GE(RUR_NewMarker(w, 3000, "m", false, false), 0);
        const std::vector<int32_t> before = Samples(w);
        const int32_t steps = RUR_UndoChainLength(w);
        Rate(48000);
        const Rect bounds{40, 40, 91, 640};
        WindowRef transport = nullptr;
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &transport),
                  noErr);
        static WindowRef sTransport;
        sTransport = transport;
        APMProgressHooks hooks = QuietProgressHooks();
        hooks.transport = [] { return sTransport; };
        hooks.batchCancel = &Answer;
        EXPECT_TRUE(InstallProgressHooks(hooks));
        APM_SetProgressClock(&Clock);
        sAnswers = 0;
        sStopAt = stopAt;
        platform::toolbox::test::KeyDown(47, '.', cmdKey);
        EventRecord e{};
        GetNextEvent(keyDownMask, &e);
        EXPECT_EQ(APM_DoExecute(kSRATID, nullptr, 1), -1);
        platform::toolbox::test::KeyUp(47, '.', 0);
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(QuietProgressHooks()));
        DisposeWindow(transport);
        EXPECT_EQ(sAnswers, stopAt);
        EXPECT_EQ(Samples(w), before);
        EXPECT_EQ(w->editList->rate, 44100.0);
        EXPECT_EQ(w->rate, 44100.0);
        EXPECT_EQ(w->markers[0].position, 3000);
        EXPECT_EQ(RUR_UndoChainLength(w), steps);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// A stereo run converts its second channel on a second thread, a block behind the first, and writes
// that channel's words itself once the thread is done; a run shorter than the least length for two
// threads converts both on one. Either way every word is the one a converter of that channel alone
// makes on this thread, fed the same blocks of 65,536 frames (the work buffer's 512 KB
// of 24-bit stereo words) and the same tail of zeros, for a run of several blocks and one shorter
// than a block. The channels carry different sounds, so a channel written to the other's place, a
// block written twice or one left out shows.
TEST_F(ConvertSampleRate, TheSecondThreadWritesTheSamplesOneThreadMakes)
{
    struct Case
    {
        double from, to;
        int32_t frames;
    } cases[] = {{96000, 44100, 200000}, {44100, 48000, 140000}, {48000, 44100, 9000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", " << c.frames << " frames");
        std::vector<double> in;
        for (int32_t i = 0; i < c.frames; ++i)
        {
            const double t = i / c.from;
            in.push_back(0.7 * std::sin(2 * std::numbers::pi * (100 * t + 4000 * t * t)));
            in.push_back(0.5 * std::sin(2 * std::numbers::pi * 997 * t));
        }
        // Converted on two threads (the least length for them lowered to 0: these runs are short)
        // and on one (a run shorter than the least length), each from the same document.
        std::vector<int32_t> words, out, one;
        int32_t length = 0;
        for (const int32_t least : {0, c.frames * 2})
        {
            TheProcessing().src.gZSRCLeastTwoThreadLength = least;
            RURWin* w = Document(24, 2, c.from, in);
            words = Samples(w);
            Rate(int32_t(c.to));
            ASSERT_EQ(APM_DoExecute(kSRATID, nullptr, 1), 0);
            (least == 0 ? out : one) = Samples(w);
            length = w->editList->length;
            ASSERT_EQ(length, int32_t(c.to / c.from * c.frames));
            RUR_WinKillRecord(int16_t(w - gafmWin));
        }
        TheProcessing().src.gZSRCLeastTwoThreadLength = mLeastTwoThreadLength;

        // Each channel alone: the same blocks and a tail of zeros past the latency. The buffer holds
        // 65,536 frames, and a block going up in rate takes no more input than leaves its outputs
        // room: (65,536 - 2) / (48,000 / 44,100) = 60,207.9 -> 60,207 frames.
        const double ratio = c.to / c.from;
        const int32_t block = ratio <= 1.0 ? 65536 : int32_t((65536 - 2) / ratio);
        std::vector<int32_t> expected(out.size());
        for (int channel = 0; channel < 2; ++channel)
        {
            orvel::ZBandLtdSampleRateConverter z(524288, 0.05f, orvel::kBandLtdTopQuality, float(ratio));
            z.SetRatio(ratio);
            const auto tail = int32_t(z.Latency()) + int32_t(std::ceil(1.0 / ratio)) + 1;
            std::vector<float> run(65536 + 8);
            int32_t written = 0;
            for (int32_t done = 0; done < c.frames + tail;)
            {
                const int32_t n = done < c.frames ? std::min(block, c.frames - done)
                                                  : std::min(block, c.frames + tail - done);
                if (done < c.frames)
                    orvel::SRCCopyFromInt24(run.data(), words.data() + size_t(done) * 2, 2, channel,
                                            size_t(n));
                else
                    std::fill(run.begin(), run.end(), 0.0f);
                const auto made =
                    int32_t(std::min<long>(z.Convert(run.data(), run.data(), n), length - written));
                if (made > 0)
                    orvel::SRCCopyToInt24(run.data(), expected.data() + size_t(written) * 2, 2, channel,
                                          size_t(made));
                written += std::max(made, 0);
                done += n;
            }
            ASSERT_EQ(written, length);
        }
        size_t differ = 0, first = out.size();
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != expected[i])
            {
                ++differ;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << "first at word " << first;
        EXPECT_TRUE(one == expected) << "one thread";
    }
}

// Below one twentieth of the rate is refused with the message; exactly one twentieth runs.
TEST_F(ConvertSampleRate, ATwentiethOfTheRateIsTheLowest)
{
    RURWin* w = Document(16, 1, 44100, Make(Signal::Sweep, 1, 44100, 4410));
    Rate(2204);
    EXPECT_EQ(APM_DoExecute(kSRATID, nullptr, 1), -1);
    ASSERT_FALSE(AlertTexts().empty());
    EXPECT_NE(
        AlertTexts().back().find("New sample rate cannot be less than current sample rate divided by 20."),
        std::string::npos);
    EXPECT_EQ(w->editList->length, 4410);
    Rate(2205);
    EXPECT_EQ(APM_DoExecute(kSRATID, nullptr, 1), 0);
    EXPECT_EQ(w->editList->length, 220); // 4,410 / 20 = 220.5 -> 220
}

} // namespace
