// Mix, Reverse Boomerang and click repair: their kernels on values worked out by hand beside each case,
// whole runs through the registry on 16-, 24- and 32-bit, mono and stereo documents against samples
// computed here from the test signal, one undo restoring the document sample for sample, a stopped run
// changing nothing, and the pencil's smoothing of one channel of its buffer.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_envelope.h"
#include "editor/common/apm_progress.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_boomerang.h"
#include "editor/processing/process_clickrepair.h"
#include "editor/processing/process_mix.h"
#include "editor/processing/processing.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/events/rur_tools.h"
#include "editor_fixture.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/headless/test_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

constexpr int32_t kMix = platform::FourCC("MIXR"), kBoomerang = platform::FourCC("BMRG");

// Runs a kernel on samples held as the work buffers hold them: 16-bit words up to 16 bits, else 32-bit.
template <typename Run> std::vector<int32_t> Held(int16_t bits, std::vector<std::vector<int32_t>> in, size_t n, Run run)
{
    if (bits <= 16)
    {
        std::vector<std::vector<int16_t>> words;
        for (const auto& v : in)
            words.emplace_back(v.begin(), v.end());
        std::vector<int16_t> out(n, 0x5A5A);
        run(words.size() > 0 ? reinterpret_cast<Ptr>(words[0].data()) : nullptr,
            words.size() > 1 ? reinterpret_cast<Ptr>(words[1].data()) : nullptr, reinterpret_cast<Ptr>(out.data()));
        return {out.begin(), out.end()};
    }
    std::vector<int32_t> out(n, 0x5A5A);
    run(in.size() > 0 ? reinterpret_cast<Ptr>(in[0].data()) : nullptr,
        in.size() > 1 ? reinterpret_cast<Ptr>(in[1].data()) : nullptr, reinterpret_cast<Ptr>(out.data()));
    return out;
}

// trunc((1 - m) x document) + trunc(m x clipboard), clipped to the width's +-limit.
TEST(MixKernel, MixesByTheEnvelopeAndClips)
{
    Envelope half, ramp;
    NewSegment(&half, 0, 0.5f);
    NewSegment(&half, 1, 0.5f);
    NewSegment(&ramp, 0, 0);
    NewSegment(&ramp, 1, 1);
    struct Case
    {
        int16_t bits;
        bool stereo;
        const Envelope* envelope;
        int32_t done, total;
        std::vector<int32_t> document, clipboard, out;
    } cases[] = {
        // 0.5 x 1001 = 500.5 -> 500, twice: 1000. -1001 gives -500 - 500.
        {16, false, &half, 0, 10, {1001, -1001}, {1001, -1001}, {1000, -1000}},
        // trunc(16383.5) twice is 32766; -16384 twice is -32768, held at -32767 (the most negative written).
        {16, true, &half, 0, 10, {32767, -32768}, {32767, -32768}, {32766, -32767}},
        // Ramp over 4 frames from frame 0: m = 0, 0.25, 0.5, 0.75 -> doc, 0.75d + 0.25c, ...
        {24, false, &ramp, 0, 4, {400, 400, 400, 400}, {800, 800, 800, 800}, {400, 500, 600, 700}},
        // From frame 2 of 4: m = 0.5 and 0.75, each channel alike.
        {32, true, &ramp, 2, 4, {100, -100, 100, -100}, {-300, 300, -300, 300}, {-100, 100, -200, 200}},
        // 24 bits: trunc(0.5 x 8388607) x 2 = 8388606; at m = 0.5 two negatives -4194304 each.
        {24, false, &half, 0, 2, {8388607, -8388608}, {8388607, -8388608}, {8388606, -8388607}},
        // 32 bits at m = 0.75 (ramp, frame 3 of 4): trunc(0.25 x -2147483648) + trunc(0.75 x -2147483648)
        // = -536870912 - 1610612736 = -2147483648, held at -2147483647.
        {32, false, &ramp, 3, 4, {INT32_MIN}, {INT32_MIN}, {-2147483647}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, from " << c.done);
        const int32_t frames = int32_t(c.document.size()) / (c.stereo ? 2 : 1);
        const std::vector<int32_t> out = Held(c.bits, {c.document, c.clipboard}, c.out.size(), [&](Ptr d, Ptr k, Ptr o)
                                              { DoMIXProcessing(frames, c.stereo, d, k, o, c.done, c.total, c.envelope, c.bits); });
        EXPECT_EQ(out, c.out);
    }
}

// out[i] = trunc((1 - x) in[i] + x in[n - 1 - i]); at amount 100 a full-scale 32-bit sample rounds up
// to 2^31 in single precision and is held at 2147483647 rather than wrapping.
TEST(BoomerangKernel, MixesTheMirroredFramesAndHoldsFullScale)
{
    struct Case
    {
        int16_t bits;
        bool stereo;
        float x;
        std::vector<int32_t> in, out;
    } cases[] = {
        {16, false, 0.0f, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {16, false, 1.0f, {1, 2, 3, 4}, {4, 3, 2, 1}},
        // Amount 50: (1 + 4) / 2 = 2.5 -> 2 at both ends: symmetric.
        {16, false, 0.5f, {1, 2, 3, 4}, {2, 2, 2, 2}},
        {16, false, 0.5f, {-32768, 0, 32767}, {0, 0, 0}},
        // Stereo: each channel with the same channel of the mirrored frame.
        {24, true, 1.0f, {10, -10, 20, -20, 30, -30}, {30, -30, 20, -20, 10, -10}},
        {24, true, 0.5f, {8388607, 0, -8388608, 8}, {0, 4, 0, 4}},
        {32, false, 1.0f, {2147483647, 0, INT32_MIN}, {INT32_MIN, 0, 2147483647}},
        {32, false, 0.0f, {2147483647, INT32_MIN}, {2147483647, INT32_MIN}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, x " << c.x);
        const int32_t frames = int32_t(c.in.size()) / (c.stereo ? 2 : 1);
        const std::vector<int32_t> out = Held(c.bits, {c.in}, c.out.size(), [&](Ptr in, Ptr, Ptr o)
                                              { DoBOOMERANGProcessing(nullptr, frames, c.stereo, in, in, o, c.bits, c.x); });
        EXPECT_EQ(out, c.out);
    }
}

// smooth2 against the same system solved densely here: (I + lambda DtD) z = y.
TEST(ClickRepair, TheSmootherSolvesTheBandSystem)
{
    for (int m : {5, 6, 9, 40})
        for (double lambda : {0.5, 10.0, 900.0})
        {
            SCOPED_TRACE(testing::Message() << m << " points, lambda " << lambda);
            std::vector<double> w(size_t(m) + 1, 1.0), y(size_t(m) + 1), z(size_t(m) + 1, 0.0);
            for (int i = 1; i <= m; ++i)
                y[size_t(i)] = std::sin(i * 1.7) * 0.6 + (i % 3 == 0 ? 0.3 : 0.0);
            // A = I + lambda DtD, D with rows (1, -2, 1).
            std::vector<std::vector<double>> a(size_t(m), std::vector<double>(size_t(m) + 1, 0.0));
            for (int i = 0; i < m; ++i)
            {
                a[size_t(i)][size_t(i)] = 1.0;
                a[size_t(i)][size_t(m)] = y[size_t(i) + 1];
            }
            for (int r = 0; r + 2 < m; ++r)
            {
                const double row[3] = {1, -2, 1};
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q)
                        a[size_t(r + p)][size_t(r + q)] += lambda * row[p] * row[q];
            }
            for (int col = 0; col < m; ++col)
                for (int r = col + 1; r < m; ++r)
                {
                    const double f = a[size_t(r)][size_t(col)] / a[size_t(col)][size_t(col)];
                    for (int k = col; k <= m; ++k)
                        a[size_t(r)][size_t(k)] -= f * a[size_t(col)][size_t(k)];
                }
            std::vector<double> expected(static_cast<size_t>(m));
            for (int r = m - 1; r >= 0; --r)
            {
                double s = a[size_t(r)][size_t(m)];
                for (int k = r + 1; k < m; ++k)
                    s -= a[size_t(r)][size_t(k)] * expected[size_t(k)];
                expected[size_t(r)] = s / a[size_t(r)][size_t(r)];
            }
            smooth2(w.data(), y.data(), z.data(), lambda, m);
            for (int i = 0; i < m; ++i)
                EXPECT_NEAR(z[size_t(i) + 1], expected[size_t(i)], 1e-9) << i;
        }
    // Too few points for the band's end rows: z is left as it was (and nothing outside it is read).
    for (int m : {1, 2, 3, 4})
    {
        std::vector<double> w(size_t(m) + 1, 1.0), y(size_t(m) + 1, 0.25), z(size_t(m) + 1, -7.0);
        smooth2(w.data(), y.data(), z.data(), 5.0, m);
        EXPECT_EQ(z, std::vector<double>(size_t(m) + 1, -7.0)) << m;
    }
}

// The repair's own rules, each on a stretch whose answer is known without running it.
TEST(ClickRepair, HoldsJumpsKeepsItsEndsAndNeverWraps)
{
    struct Case
    {
        const char* what;
        int16_t bits;
        double amount;
        std::vector<double> in;
        std::vector<int32_t> out; // empty: only the checks below
    } cases[] = {
        // A straight line: second differences are 0, so the spline is the line; trunc(32767 x v).
        {"line", 16, 50, {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7},
         {0, 3276, 6553, 9830, 13106, 16383, 19660, 22936}},
        // Amount 900: any step above 0.1 is held, so the jump to 0.9 never happens: all 0.
        {"held jump", 16, 900, {0, 0, 0, 0.9, 0.9, 0.9, 0.9, 0.9}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // Amount 1000: any change at all is held: a constant 0.5 throughout (trunc(8388607 x 0.5)).
        {"all held", 24, 1000, {0.5, -0.5, 0.25, 1, -1, 0.75, 0.1}, {4194303, 4194303, 4194303, 4194303, 4194303, 4194303, 4194303}},
        // Fewer than 7 frames cannot be blended (15 % of them is no frame): the destination is untouched.
        {"short", 16, 50, {0.5, -0.5, 0.5, -0.5, 0.5, -0.5}, {0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A}},
        {"shortest", 32, 50, {1.0}, {0x5A5A}},
        // A stretch at full scale with a dip: the spline overshoots beyond 1 next to it, held at 32767
        // (stored as it came it would wrap to a large negative sample).
        {"overshoot", 16, 5, {1, 1, 1, 1, 1, 1, 1, 0.2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t n = c.in.size();
        std::vector<int32_t> out = Held(
            c.bits, {}, n,
            [&](Ptr, Ptr, Ptr o)
            { EXPECT_EQ(DoRepairClickProcessing(int32_t(n), 1, 0, c.in.data(), o, c.bits, c.amount), 1); });
        if (!c.out.empty())
            EXPECT_EQ(out, c.out);
        else
        {
            // The case does overshoot: the spline through it passes 1 somewhere.
            std::vector<double> w(n + 1, 1.0), y(n + 1), z(n + 1);
            std::copy(c.in.begin(), c.in.end(), y.begin() + 1);
            smooth2(w.data(), y.data(), z.data(), c.amount, int(n));
            EXPECT_GT(*std::max_element(z.begin() + 1, z.end()), 1.0);
            for (int32_t v : out)
                EXPECT_GE(v, 0) << "no sample of a stretch near +1 wraps negative";
            EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
        }
        if (n >= 7 && c.amount < 500)
        {
            // The first and last samples keep the input (nothing there is a jump at these amounts).
            const double full = c.bits == 24 ? 8388607.0 : c.bits == 32 ? 2147483647.0 : 32767.0;
            EXPECT_EQ(out.front(), int32_t(std::trunc(full * c.in.front())));
            EXPECT_EQ(out.back(), int32_t(std::trunc(full * c.in.back())));
        }
    }
}

// Blending: 100 frames blend over k = 15, indices 0 to 15 from each end; index 16 is the spline alone.
// A stretch of y = 0 with one sample of 0.05 at index 50: the spline spreads it, the ends stay at 0
// and the blend weight at index i (i <= 15) is i / 15 of the spline's value.
TEST(ClickRepair, BlendsTheFirstAndLastFifteenPercent)
{
    const int n = 100;
    std::vector<double> in(n, 0.0);
    in[50] = 0.05;
    std::vector<double> w(n + 1, 1.0), y(n + 1, 0.0), z(n + 1, 0.0);
    y[51] = 0.05;
    smooth2(w.data(), y.data(), z.data(), 2.0, n);
    std::vector<int32_t> out(n, 0);
    ASSERT_EQ(DoRepairClickProcessing(n, 1, 0, in.data(), out.data(), 32, 2.0), 1);
    for (int i : {0, 1, 10, 15, 16, 30, 50, 84, 85, 98, 99})
    {
        const int from = i <= 50 ? i : n - 1 - i;
        const double f = from <= 15 ? double(float(from) / 15.0f) : 1.0;
        EXPECT_EQ(out[size_t(i)], int32_t(std::trunc(2147483647.0 * (z[size_t(i) + 1] * f)))) << i;
    }
}

// The pencil smooths only the drawn stretch of the drawn channel of its interleaved buffer: the other
// channel and the frames around stay as drawn; a stretch too short is kept; smoothing off keeps all.
TEST(ClickRepair, ThePencilSmoothsItsStrokeInOneChannel)
{
    const uint8_t keptSmoothing = gDrawToolSmoothing;
    const int16_t keptAmount = ThePreferences().gDrawSmoothingAmount;
    struct Case
    {
        uint8_t smoothing;
        int16_t amount;
        int32_t first, last;
        bool changes;
    } cases[] = {
        {1, 100, 10, 29, true}, {0, 100, 10, 29, false}, {1, 0, 10, 29, false}, {1, 100, 10, 14, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.smoothing) << " " << c.amount << " [" << c.first << ", " << c.last << "]");
        gDrawToolSmoothing = c.smoothing;
        ThePreferences().gDrawSmoothingAmount = c.amount;
        // Stereo 16-bit, the right channel drawn: alternating +-16000 (amount 100 holds every step above 0.9,
        // so the stroke becomes its first sample, 16000, throughout).
        std::vector<int16_t> buffer(80);
        for (int f = 0; f < 40; ++f)
        {
            buffer[size_t(2 * f)] = int16_t(f);
            buffer[size_t(2 * f + 1)] = int16_t(f % 2 ? -16000 : 16000);
        }
        const std::vector<int16_t> drawn = buffer;
        RUR_PencilSmooth(buffer.data(), 2, 1, c.first, c.last, 16, 32767);
        for (int f = 0; f < 40; ++f)
        {
            EXPECT_EQ(buffer[size_t(2 * f)], drawn[size_t(2 * f)]);
            const bool inStroke = f >= c.first && f <= c.last;
            // 16000 / 32767 scaled back: trunc(32767 x 0.48829...) = 15999 or 16000.
            if (c.changes && inStroke)
                EXPECT_NEAR(buffer[size_t(2 * f + 1)], 16000, 1) << f;
            else
                EXPECT_EQ(buffer[size_t(2 * f + 1)], drawn[size_t(2 * f + 1)]) << f;
        }
    }
    gDrawToolSmoothing = keptSmoothing;
    ThePreferences().gDrawSmoothingAmount = keptAmount;
}

int32_t sNow = 0;
uint32_t Clock()
{
    return uint32_t(sNow += 40); // every reading a processed update
}

class MixRuns : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        APM_DisposeRegistry();
        APM_Init();
    }
    void TearDown() override
    {
        CCP.file = nullptr;
        CCP.length = 0;
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(QuietProgressHooks()));
        for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
            if (d.settings)
                DisposeHandle(d.settings);
        APM_DisposeRegistry();
        EditorTest::TearDown();
    }
    RURWin* Document(int16_t bits, int16_t channels, int32_t frames)
    {
        RURWin* w = MakeDocument(MakeSignal(bits, channels, frames));
        w->hidden = 0;
        w->blending = 0;
        w->selChannel = 2;
        currRURWin = int16_t(w - gafmWin);
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
        return w;
    }
    // A clipboard of frames frames: the test signal from frame 5000 on, so it differs from the document.
    void Clipboard(int16_t bits, int16_t channels, int32_t frames)
    {
        RURFile* f = MakeSignal(bits, channels, frames + 5000);
        std::vector<char> buf(size_t(frames) * channels * (bits <= 16 ? 2 : 4));
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                Put(buf.data() + (size_t(i) * channels + c) * (bits <= 16 ? 2 : 4), bits <= 16 ? 2 : 4,
                    Value(i + 5000, c, bits));
        ASSERT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
        f->frames = frames;
        CCP.file = f;
        CCP.length = frames;
    }
    static std::vector<int32_t> Samples(RURWin* w)
    {
        const int channels = w->editList->channels;
        const int32_t to = w->editList->length;
        std::vector<int32_t> out(size_t(to) * channels);
        if (w->bits <= 16)
        {
            std::vector<int16_t> raw(out.size());
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(raw.data()), 0, to, channels == 2 ? 2 : 0, to, 0, -1, false);
            std::copy(raw.begin(), raw.end(), out.begin());
        }
        else
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(out.data()), 0, to, channels == 2 ? 2 : 0, to, 0, -1, false);
        return out;
    }
    template <typename T> static void Setting(int32_t ID, T value)
    {
        ProcessDescriptor& d = TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(ID))];
        if (!d.settings)
            d.settings = NewHandleClear(sizeof(T));
        std::memcpy(*d.settings, &value, sizeof(T));
    }
    void PressCommandPeriod()
    {
        const Rect bounds{40, 40, 91, 640};
        ASSERT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &mTransport),
            noErr);
        static WindowRef sTransport;
        sTransport = mTransport;
        APMProgressHooks hooks = QuietProgressHooks();
        hooks.transport = [] { return sTransport; };
        EXPECT_TRUE(InstallProgressHooks(hooks));
        APM_SetProgressClock(&Clock);
        test::KeyDown(47, '.', cmdKey);
        EventRecord e{};
        GetNextEvent(keyDownMask, &e);
    }
    void ReleaseCommandPeriod()
    {
        test::KeyUp(47, '.', 0);
        DisposeWindow(mTransport);
        mTransport = nullptr;
    }
    WindowRef mTransport = nullptr;
};

// The registry's order puts Mix after Invert and Reverse Boomerang after Normalize, both with settings.
TEST_F(MixRuns, MixAndBoomerangAreRegisteredInTheirPlace)
{
    const int16_t invert = APM_FindDescriptorFromID(platform::FourCC("INVT")), mix = APM_FindDescriptorFromID(kMix),
                  normalize = APM_FindDescriptorFromID(platform::FourCC("NORM")),
                  boomerang = APM_FindDescriptorFromID(kBoomerang),
                  reverse = APM_FindDescriptorFromID(platform::FourCC("REVS"));
    EXPECT_EQ(mix, invert + 1);
    EXPECT_EQ(normalize, mix + 1);
    EXPECT_EQ(boomerang, normalize + 1);
    EXPECT_EQ(reverse, boomerang + 1);
    EXPECT_EQ(APM_FindDescriptorFromName("Mix..."), mix);
    EXPECT_EQ(APM_FindDescriptorFromName("Reverse Boomerang..."), boomerang);
    EXPECT_NE(TheProcessing().registry.zephDescriptors[size_t(mix)].settingsFunction, nullptr);
    EXPECT_NE(TheProcessing().registry.zephDescriptors[size_t(boomerang)].settingsFunction, nullptr);
}

// Mix from the insertion point (or selection start) over the clipboard's length, stopping at the
// document's end, at m = 0.5 (the default envelope): trunc(d / 2) + trunc(c / 2) by hand. The
// document keeps its length; one undo gives the original back.
TEST_F(MixRuns, MixGivesTheHandComputedSamplesAndOneUndoStep)
{
    struct Case
    {
        int16_t bits, docChannels, clipChannels;
        int32_t frames, clipFrames, selStart, selEnd;
        int16_t side = 2; // the selected channel of a stereo document: 0 left, 1 right, 2 both
    } cases[] = {
        {16, 1, 1, 20000, 3000, 1000, 1000},
        {24, 2, 2, 20000, 3000, 500, 900}, // the selection's end does not shorten the mix
        {32, 2, 2, 9000, 2000, 0, 0},
        // 100 frames left after the insertion point, a 300-frame clipboard: 100 frames are mixed.
        {16, 2, 2, 1000, 300, 900, 900},
        // Longer than one work buffer (65,536 stereo 32-bit frames).
        {32, 2, 2, 150000, 140000, 1000, 1000},
        // A mono clipboard into a stereo document goes to both channels at full level.
        {24, 2, 1, 5000, 1000, 10, 10},
        // One side selected: the other keeps its samples.
        {16, 2, 2, 6000, 2000, 100, 100, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.docChannels << "/" << c.clipChannels
                                        << " channels, at " << c.selStart);
        RURWin* w = Document(c.bits, c.docChannels, c.frames);
        Clipboard(c.bits, c.clipChannels, c.clipFrames);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        w->selChannel = c.side;
        const std::vector<int32_t> original = Samples(w);
        const int32_t steps = RUR_UndoChainLength(w);
        ASSERT_EQ(APM_DoExecute(kMix, nullptr, 1), 0);
        std::vector<int32_t> expected = original;
        const int32_t t = std::min(c.clipFrames, c.frames - c.selStart);
        const double limit = c.bits == 24 ? 8388607.0 : c.bits == 32 ? 2147483647.0 : 32767.0;
        for (int32_t i = 0; i < t; ++i)
            for (int ch = 0; ch < c.docChannels; ++ch)
            {
                if (c.side != 2 && c.side != ch)
                    continue;
                const size_t k = size_t(c.selStart + i) * size_t(c.docChannels) + size_t(ch);
                const int32_t clip = Value(i + 5000, c.clipChannels == 1 ? 0 : ch, c.bits);
                const double v = std::trunc(0.5 * original[k]) + std::trunc(0.5 * clip);
                expected[k] = int32_t(std::clamp(v, -limit, limit));
            }
        EXPECT_EQ(w->editList->length, c.frames);
        EXPECT_TRUE(Samples(w) == expected);
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        EXPECT_TRUE(AlertTexts().empty()) << testing::PrintToString(AlertTexts());
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_TRUE(Samples(w) == original);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// A mix envelope named by the settings handle: a ramp from 0 to 1 over the clipboard's length, so
// frame i gets m = i / 1000 (exact in single precision for these frames).
TEST_F(MixRuns, MixFollowsTheEnvelopeOfItsSettings)
{
    RURWin* w = Document(16, 1, 4000);
    Clipboard(16, 1, 1000);
    w->selStart = w->selEnd = 200;
    Envelope ramp;
    NewSegment(&ramp, 0, 0);
    NewSegment(&ramp, 1, 1);
    Setting(kMix, &ramp);
    const std::vector<int32_t> original = Samples(w);
    ASSERT_EQ(APM_DoExecute(kMix, nullptr, 1), 0);
    const std::vector<int32_t> after = Samples(w);
    for (int32_t i : {0, 1, 250, 500, 999})
    {
        const double m = double(float(double(i) / 1000.0));
        const int32_t expected = int32_t(std::trunc((1 - m) * original[size_t(200 + i)]) +
                                         std::trunc(m * Value(i + 5000, 0, 16)));
        EXPECT_EQ(after[size_t(200 + i)], expected) << i;
    }
    EXPECT_EQ(TheProcessing().mix.mixEnvelope, &ramp) << "the settings' envelope becomes the mix envelope";
    TheProcessing().mix.mixEnvelope = nullptr;
}

// Refusals: an empty clipboard, or one of another depth, changes nothing and says why; Command-period
// during the mix leaves the document and its undo chain as they were.
TEST_F(MixRuns, MixRefusalsAndAStopChangeNothing)
{
    struct Case
    {
        const char* what;
        int16_t clipBits; // 0: empty clipboard
        bool stop;
        const char* message;
    } cases[] = {
        {"empty", 0, false,
         "This DSP operation requires clipboard contents.  Please copy some audio material to the clipboard "
         "first."},
        {"depth", 24, false,
         "The clipboard contents are at a different bit-depth than this audio document.  Zeph™ cannot "
         "complete this operation."},
        {"stopped", 16, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RURWin* w = Document(16, 2, 200000);
        if (c.clipBits)
            Clipboard(c.clipBits, 2, 150000);
        w->selStart = w->selEnd = 10;
        const std::vector<int32_t> before = Samples(w);
        const int32_t steps = RUR_UndoChainLength(w);
        const size_t alerts = AlertTexts().size();
        if (c.stop)
            PressCommandPeriod();
        EXPECT_EQ(APM_DoExecute(kMix, nullptr, 1), -1);
        if (c.stop)
            ReleaseCommandPeriod();
        EXPECT_TRUE(Samples(w) == before);
        EXPECT_EQ(RUR_UndoChainLength(w), steps);
        if (c.message)
        {
            ASSERT_EQ(AlertTexts().size(), alerts + 1);
            EXPECT_NE(AlertTexts().back().find(c.message), std::string::npos) << AlertTexts().back();
            EXPECT_EQ(APM_DoSettings(kMix, nullptr), -1) << "the dialog refuses too";
        }
        CCP.file = nullptr;
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// Boomerang over the selection: (1 - x) d[i] + x d[mirror], by hand in the kernel's precision (the
// mirrored sample and x in single precision). One undo restores the document.
TEST_F(MixRuns, BoomerangGivesTheHandComputedSamplesAndOneUndoStep)
{
    struct Case
    {
        int16_t bits, channels;
        int32_t amount, frames, selStart, selEnd;
        int16_t side = 2;
    } cases[] = {
        {16, 1, 0, 20000, 1000, 19000},  {16, 2, 100, 20000, 3, 19999}, {24, 2, 50, 20000, 0, 20000},
        {32, 1, 30, 9000, 100, 8000},
        // Longer than one work buffer: the mirrored block comes from the other end of the selection.
        {32, 2, 75, 150000, 10, 149990},
        // The left side only: the right keeps its samples.
        {24, 2, 100, 9000, 50, 8000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels, " << c.amount << " %");
        RURWin* w = Document(c.bits, c.channels, c.frames);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        w->selChannel = c.side;
        Setting(kBoomerang, c.amount);
        const std::vector<int32_t> original = Samples(w);
        const int32_t steps = RUR_UndoChainLength(w);
        ASSERT_EQ(APM_DoExecute(kBoomerang, nullptr, 1), 0);
        std::vector<int32_t> expected = original;
        const float x = float(c.amount) / 100.0f;
        for (int32_t f = c.selStart; f < c.selEnd; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                if (c.side != 2 && c.side != ch)
                    continue;
                const int32_t mirror = Value(c.selStart + c.selEnd - 1 - f, ch, c.bits);
                const double v = (1.0 - double(x)) * Value(f, ch, c.bits) + double(x * float(mirror));
                expected[size_t(f) * size_t(c.channels) + size_t(ch)] = int32_t(std::trunc(v));
            }
        EXPECT_TRUE(Samples(w) == expected);
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        EXPECT_TRUE(AlertTexts().empty()) << testing::PrintToString(AlertTexts());
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_TRUE(Samples(w) == original);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// Command-period during Boomerang: the document, its undo chain and the open files as they were.
TEST_F(MixRuns, AStoppedBoomerangChangesNothing)
{
    RURWin* w = Document(24, 2, 200000);
    w->selStart = 0;
    w->selEnd = 200000;
    Setting(kBoomerang, int32_t(60));
    const std::vector<int32_t> before = Samples(w);
    const int32_t steps = RUR_UndoChainLength(w);
    int open = 0;
    for (int i = 0; i < kRURFileCount; ++i)
        open += availRUR[i].dataRef != 0;
    PressCommandPeriod();
    EXPECT_EQ(APM_DoExecute(kBoomerang, nullptr, 1), -1);
    ReleaseCommandPeriod();
    EXPECT_TRUE(Samples(w) == before);
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
    int openAfter = 0;
    for (int i = 0; i < kRURFileCount; ++i)
        openAfter += availRUR[i].dataRef != 0;
    EXPECT_EQ(openAfter, open) << "both workspaces are gone";
}

} // namespace
