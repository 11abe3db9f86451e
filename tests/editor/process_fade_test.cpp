// Fade In and Fade Out run through the registry and the shared work loop on 16-, 24- and 32-bit, mono
// and stereo documents, checked against sox's linear fade of the same samples; their kernel against
// gains worked out by hand. Gain Envelope, whose curves sox does not draw, against the same by hand. The
// fades', Gain Envelope's and Change Gain's sample loops against the DSP library's gain kernels.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_envelope.h"
#include "editor/common/apm_progress.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_ampenv.h"
#include "editor/processing/process_fade.h"
#include "editor/processing/process_gain.h"
#include "editor/processing/processing.h"
#include "editor_fixture.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/headless/test_input.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

constexpr int32_t kFadeInID = 0x4641494E;  // 'FAIN'
constexpr int32_t kFadeOutID = 0x46414F55; // 'FAOU'
constexpr int32_t kGainEnvelopeID = 0x4741454E; // 'GAEN'

void SetShape(Envelope* e, std::initializer_list<EnvelopeSegment> points)
{
    NewEnvelope(e);
    for (const EnvelopeSegment& s : points)
        NewSegment(e, s.position, s.level);
}

// The kernel by hand: with (0, 0) to (1, 1) over 4 frames the gains are 0, 0.25, 0.5 and 0.75 (the last
// frame is not at full level); fading out, 1, 0.75, 0.5, 0.25. Products truncate toward zero.
TEST(FadeKernel, GainsFollowTheEnvelopeAcrossTheSelection)
{
    struct Case
    {
        bool fadeIn;
        int16_t bits;
        bool stereo;
        int32_t done, total;
        std::vector<int32_t> in, out;
    } cases[] = {
        {true, 16, false, 0, 4, {1000, 1000, 1000, 1000}, {0, 250, 500, 750}},
        {true, 16, false, 2, 4, {-7, -7}, {-3, -5}},                   // -7 x 0.5 = -3.5, x 0.75 = -5.25
        {false, 16, true, 0, 4, {-7, 8, -7, 8, -7, 8, -7, 8}, {-7, 8, -5, 6, -3, 4, -1, 2}},
        {true, 24, true, 1, 2, {8388607, -8388607}, {4194303, -4194303}}, // x 0.5
        {false, 32, false, 3, 4, {1 << 30}, {1 << 28}},                    // x 0.25, exact in a float
    };
    SetShape(&ThePreferences().fadeInEnvelope, {{0, 0}, {1, 1}});
    SetShape(&ThePreferences().fadeOutEnvelope, {{0, 1}, {1, 0}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.fadeIn ? "in " : "out ") << c.bits << " bits, frames from "
                                        << c.done << " of " << c.total);
        const int32_t frames = int32_t(c.in.size()) / (c.stereo ? 2 : 1);
        std::vector<int32_t> got;
        if (c.bits <= 16)
        {
            std::vector<int16_t> in(c.in.begin(), c.in.end()), out(in.size() + 1, -99);
            (c.fadeIn ? DoFADEINProcessing : DoFADEOUTProcessing)(frames, c.stereo, reinterpret_cast<Ptr>(in.data()),
                                                                  reinterpret_cast<Ptr>(out.data()), c.done,
                                                                  c.total, c.bits);
            EXPECT_EQ(out.back(), -99); // nothing written beyond the block
            got.assign(out.begin(), out.end() - 1);
        }
        else
        {
            std::vector<int32_t> in = c.in, out(in.size() + 1, -99);
            (c.fadeIn ? DoFADEINProcessing : DoFADEOUTProcessing)(frames, c.stereo, reinterpret_cast<Ptr>(in.data()),
                                                                  reinterpret_cast<Ptr>(out.data()), c.done,
                                                                  c.total, c.bits);
            EXPECT_EQ(out.back(), -99);
            got.assign(out.begin(), out.end() - 1);
        }
        EXPECT_EQ(got, c.out);
    }
}

// Gain Envelope's kernel by hand: the gain is twice the level. A constant 0.5 leaves samples as they
// are; a constant 1 doubles them and holds them at +-32767 (never -32768) or +-8388607; a ramp from 0
// to 1 over 4 frames gives gains 0, 0.5, 1 and 1.5, counted from the selection's start.
TEST(GainEnvelopeKernel, TwiceTheLevelTruncatedAndHeldInRange)
{
    struct Case
    {
        std::vector<EnvelopeSegment> shape;
        int16_t bits;
        bool stereo;
        int32_t offset, length;
        std::vector<int32_t> in, out;
    } cases[] = {
        {{{0, 0.5f}, {1, 0.5f}}, 16, false, 0, 3, {-32768, 12345, 32767}, {-32767, 12345, 32767}},
        {{{0, 1}, {1, 1}}, 16, true, 0, 2, {20000, -20000, -7, 3}, {32767, -32767, -14, 6}},
        {{{0, 1}, {1, 1}}, 24, false, 0, 2, {5000000, -5000000}, {8388607, -8388607}},
        {{{0, 0}, {1, 1}}, 16, false, 0, 4, {-101, -101, -101, -101}, {0, -50, -101, -151}},
        {{{0, 0}, {1, 1}}, 32, true, 2, 4, {1 << 29, -(1 << 29), 1 << 30, 3}, {1 << 29, -(1 << 29), 1610612736, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, frames from " << c.offset << " of " << c.length);
        Envelope e;
        for (const EnvelopeSegment& s : c.shape)
            NewSegment(&e, s.position, s.level);
        const int32_t frames = int32_t(c.in.size()) / (c.stereo ? 2 : 1);
        std::vector<int32_t> got;
        if (c.bits <= 16)
        {
            std::vector<int16_t> in(c.in.begin(), c.in.end()), out(in.size());
            DoAmpEnvProcessing(&e, frames, c.stereo, reinterpret_cast<Ptr>(in.data()),
                               reinterpret_cast<Ptr>(out.data()), c.offset, c.length, c.bits);
            got.assign(out.begin(), out.end());
        }
        else
        {
            std::vector<int32_t> in = c.in, out(in.size());
            DoAmpEnvProcessing(&e, frames, c.stereo, reinterpret_cast<Ptr>(in.data()),
                               reinterpret_cast<Ptr>(out.data()), c.offset, c.length, c.bits);
            got = out;
        }
        EXPECT_EQ(got, c.out);
    }
}

// The operations' sample loops against the gain kernels of the DSP library (the scalar class and the
// one Create(false) gives): fed the same samples as floats and the same gains, the kernel's products,
// truncated toward zero, are what the operation writes. Samples stay where the products neither clip
// nor lose bits in a float (within 2^24 for 32 bits); 1,003 frames leave vector tails.
TEST(GainKernels, TheOperationsWriteTheKernelsProducts)
{
    enum Operation
    {
        kFade,
        kGainEnvelope,
        kChangeGain
    };
    const struct Case
    {
        Operation op;
        int16_t bits;
        bool stereo;
        int32_t largest; // sample magnitude
    } cases[] = {
        {kFade, 16, false, 32767},           {kFade, 24, true, 8388607},
        {kFade, 32, true, 1 << 24},          {kGainEnvelope, 16, true, 16383},
        {kGainEnvelope, 24, false, 4194303}, {kGainEnvelope, 32, true, 1 << 23},
        {kChangeGain, 16, true, 32767},      {kChangeGain, 24, false, 8388607},
        {kChangeGain, 32, true, 1 << 24},
    };
    constexpr int32_t kFrames = 1003;
    Envelope curve;
    SetShape(&curve, {{0, 0.1f}, {0.3f, 0.9f}, {0.7f, 0.2f}, {1, 0.5f}});
    for (const Case& c : cases)
        for (const bool scalar : {true, false})
        {
            SCOPED_TRACE(testing::Message()
                         << "operation " << int(c.op) << ", " << c.bits << " bits, "
                         << (c.stereo ? "stereo" : "mono") << (scalar ? ", scalar" : ", vector"));
            const int channels = c.stereo ? 2 : 1;
            const int32_t n = kFrames * channels;
            std::vector<int32_t> in(static_cast<size_t>(n));
            uint32_t seed = 12345;
            for (int32_t& v : in)
            {
                seed = seed * 1664525u + 1013904223u;
                v = int32_t(int64_t(seed % (2u * uint32_t(c.largest) + 1u)) - c.largest);
            }
            // The kernel: one gain a sample (the frame's gain on both channels, or the constant 0.5).
            std::unique_ptr<orvel::ZGain> kernels(orvel::ZGain::Create(scalar));
            orvel::ZBuffer samples(static_cast<unsigned long>(n), "ZBuffer"),
                gains(static_cast<unsigned long>(n), "ZBuffer"),
                products(static_cast<unsigned long>(n), "ZBuffer");
            for (int32_t i = 0; i < n; ++i)
            {
                orvel::Data(samples)[i] = float(in[size_t(i)]);
                const float position = float(double(i / channels) / double(kFrames));
                orvel::Data(gains)[i] = c.op == kFade ? GetEnvelopeMeasurement(&curve, position)
                                        : c.op == kGainEnvelope
                                            ? 2.0f * GetEnvelopeMeasurement(&curve, position)
                                            : 0.5f;
            }
            kernels->GainCopy(&samples, &gains, &products);
            std::vector<int32_t> expected(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                expected[size_t(i)] = int32_t(std::trunc(orvel::Data(products)[i]));

            // The operation on the same samples, in the run path's words.
            std::vector<int32_t> got;
            auto run = [&](Ptr source, Ptr destination)
            {
                if (c.op == kFade)
                    DoFadeProcessing(&curve, kFrames, c.stereo, source, destination, 0, kFrames, c.bits);
                else if (c.op == kGainEnvelope)
                    DoAmpEnvProcessing(&curve, kFrames, c.stereo, source, destination, 0, kFrames, c.bits);
                else
                    DoGainChangeProcessing(kFrames, c.stereo, source, destination, c.bits, 0.5);
            };
            if (c.bits <= 16)
            {
                std::vector<int16_t> from(in.begin(), in.end()), to(from.size());
                run(reinterpret_cast<Ptr>(from.data()), reinterpret_cast<Ptr>(to.data()));
                got.assign(to.begin(), to.end());
            }
            else
            {
                std::vector<int32_t> to(in.size());
                run(reinterpret_cast<Ptr>(in.data()), reinterpret_cast<Ptr>(to.data()));
                got = to;
            }
            EXPECT_EQ(got, expected);
        }
}

int32_t sNow = 0;
uint32_t Clock()
{
    return uint32_t(sNow += 40); // every reading a processed update
}

class FadeProcess : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        APM_DisposeRegistry();
        APM_RegisterFunction("Fade In", 1, kFadeInID, kRegistryDSP, 0, 0, 1, 0, &FadeInSettings, &FadeInExecute);
        APM_RegisterFunction("Fade Out", 1, kFadeOutID, kRegistryDSP, 0, 0, 1, 0, &FadeOutSettings,
                             &FadeOutExecute);
        APM_RegisterFunction("Gain Envelope...", 1, kGainEnvelopeID, kRegistryDSP, 0, 0, 1, 0, &AmpEnvSettings,
                             &AmpEnvExecute);
        SetShape(&ThePreferences().fadeInEnvelope, {{0, 0}, {1, 1}});
        SetShape(&ThePreferences().fadeOutEnvelope, {{0, 1}, {1, 0}});
    }
    void TearDown() override
    {
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(QuietProgressHooks()));
        for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
            if (d.settings)
                DisposeHandle(d.settings);
        APM_DisposeRegistry();
        EditorTest::TearDown();
    }
    RURWin* Signal(int16_t bits, int16_t channels, int32_t frames)
    {
        RURWin* w = MakeDocument(MakeSignal(bits, channels, frames));
        w->blending = 0;
        w->selChannel = 2;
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
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(raw.data()), 0, to, channels == 2 ? 2 : 0, to, 0, -1, false);
            std::copy(raw.begin(), raw.end(), out.begin());
        }
        else
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(out.data()), 0, to, channels == 2 ? 2 : 0, to, 0, -1, false);
        return out;
    }
    // sox's linear fade ("t") of the samples, in or out over all of them, as raw little-endian files
    // of the depth (24 bits packed in three bytes); sox runs without dither.
    std::vector<int32_t> SoxFade(const std::vector<int32_t>& samples, int16_t bits, int channels, bool fadeIn)
    {
        const int bytes = bits / 8;
        std::string raw;
        for (int32_t v : samples)
            for (int b = 0; b < bytes; ++b)
                raw.push_back(char(uint32_t(v) >> (8 * b)));
        std::ofstream(PathOf("in.raw"), std::ios::binary) << raw;
        const size_t frames = samples.size() / size_t(channels);
        const std::string format = "-t raw -e signed-integer -b " + std::to_string(bits) + " -c " +
                                   std::to_string(channels) + " -r 44100 -L ";
        const std::string fade = fadeIn ? "fade t " + std::to_string(frames) + "s"
                                        : "fade t 0 " + std::to_string(frames) + "s " + std::to_string(frames) + "s";
        const std::string command = "sox -D " + format + "\"" + PathOf("in.raw") + "\" " + format + "\"" +
                                    PathOf("out.raw") + "\" " + fade + " 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return {};
        std::ifstream in(PathOf("out.raw"), std::ios::binary);
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int32_t> result;
        for (size_t i = 0; i + size_t(bytes) <= out.size(); i += size_t(bytes))
        {
            uint32_t u = 0;
            for (int b = 0; b < bytes; ++b)
                u |= uint32_t(uint8_t(out[i + size_t(b)])) << (8 * b);
            const int shift = 32 - bits;
            result.push_back(shift ? int32_t(u << shift) >> shift : int32_t(u));
        }
        return result;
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

// Each fade against sox's linear fade of the selection's samples. sox rounds its products where the
// fades truncate (1 step apart), and the fades multiply in single precision, which keeps 24
// significant bits of a 32-bit sample: the tolerance is a step plus that rounding. Outside the
// selection nothing changes, and one undo restores every sample. The 24-bit stereo case is long enough
// to run through several blocks.
TEST_F(FadeProcess, FadesMatchSoxAtEveryDepthAndOneUndoRestores)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    struct Case
    {
        bool fadeIn;
        int16_t bits, channels;
        int32_t frames, selStart, selEnd;
    } cases[] = {
        {true, 16, 2, 4000, 1000, 3000},  {false, 16, 1, 4000, 0, 4000},   {true, 24, 2, 150000, 0, 150000},
        {false, 24, 1, 5000, 100, 4100},  {true, 32, 2, 3000, 0, 3000},    {false, 32, 1, 3000, 500, 2999},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.fadeIn ? "Fade In, " : "Fade Out, ") << c.bits << " bits, "
                                        << c.channels << " channels");
        RURWin* w = Signal(c.bits, c.channels, c.frames);
        const std::vector<int32_t> before = Samples(w);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        const std::vector<int32_t> selection(before.begin() + ptrdiff_t(c.selStart) * c.channels,
                                             before.begin() + ptrdiff_t(c.selEnd) * c.channels);
        const std::vector<int32_t> sox = SoxFade(selection, c.bits, c.channels, c.fadeIn);
        ASSERT_EQ(sox.size(), selection.size());
        const int32_t steps = RUR_UndoChainLength(w);
        ASSERT_EQ(APM_DoExecute(c.fadeIn ? kFadeInID : kFadeOutID, nullptr, 1), 0);
        const std::vector<int32_t> after = Samples(w);
        ASSERT_EQ(after.size(), before.size());
        int mismatches = 0;
        for (size_t i = 0; i < after.size(); ++i)
        {
            const size_t frame = i / size_t(c.channels);
            if (frame < size_t(c.selStart) || frame >= size_t(c.selEnd))
            {
                mismatches += after[i] != before[i];
                continue;
            }
            const int32_t expected = sox[i - size_t(c.selStart) * size_t(c.channels)];
            const double tolerance = 1.0 + std::fabs(double(before[i])) / double(1 << 23);
            if (std::fabs(double(after[i]) - double(expected)) > tolerance && mismatches++ < 5)
                ADD_FAILURE() << "sample " << i << ": " << after[i] << ", sox " << expected;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(Samples(w), before);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// Gain Envelope with a ramp from 0 to 1 named in its settings: frame f of a selection of n frames is
// scaled by 2 f / n, worked out here in whole numbers (truncated toward zero, held within the width);
// the kernel multiplies in single precision, within a step (and 24 bits of a 32-bit sample) of that.
// One undo restores the document.
TEST_F(FadeProcess, GainEnvelopeScalesByTwiceTheCurveAtEveryDepth)
{
    Envelope ramp;
    SetShape(&ramp, {{0, 0}, {1, 1}});
    struct Case
    {
        int16_t bits, channels;
        int32_t selStart, selEnd;
    } cases[] = {{16, 2, 100, 2100}, {16, 1, 0, 3000}, {24, 2, 0, 3000}, {24, 1, 500, 1500}, {32, 2, 0, 3000},
                 {32, 1, 1000, 2000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        RURWin* w = Signal(c.bits, c.channels, 3000);
        const std::vector<int32_t> before = Samples(w);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        ProcessDescriptor& d =
            TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(kGainEnvelopeID))];
        if (!d.settings)
            d.settings = NewHandleClear(sizeof(Envelope*));
        Envelope* address = &ramp;
        std::memcpy(*d.settings, &address, sizeof address);
        ASSERT_EQ(APM_DoExecute(kGainEnvelopeID, nullptr, 1), 0);
        const std::vector<int32_t> after = Samples(w);
        const int64_t limit = (int64_t(1) << (c.bits - 1)) - 1, n = c.selEnd - c.selStart;
        int mismatches = 0;
        for (size_t i = 0; i < after.size(); ++i)
        {
            const int64_t f = int64_t(i / size_t(c.channels)) - c.selStart;
            int64_t expected = before[i];
            if (f >= 0 && f < n)
                expected = std::clamp<int64_t>(int64_t(before[i]) * 2 * f / n, -limit, limit);
            const double tolerance = f >= 0 && f < n ? 1.0 + std::fabs(double(before[i])) / double(1 << 22) : 0.0;
            if (std::fabs(double(after[i]) - double(expected)) > tolerance && mismatches++ < 5)
                ADD_FAILURE() << "sample " << i << ": " << after[i] << ", expected " << expected;
        }
        EXPECT_EQ(mismatches, 0);
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(Samples(w), before);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// The fade shapes its own edges: with blending on, the selection's first frame of a fade-in is still
// silent and the frame after the selection keeps its value.
TEST_F(FadeProcess, TheFadeIsNotBlendedAtItsEdges)
{
    RURWin* w = Signal(16, 1, 2000);
    w->blending = 1;
    const std::vector<int32_t> before = Samples(w);
    w->selStart = 500;
    w->selEnd = 1500;
    ASSERT_EQ(APM_DoExecute(kFadeInID, nullptr, 1), 0);
    const std::vector<int32_t> after = Samples(w);
    EXPECT_EQ(after[500], 0);
    EXPECT_EQ(after[1500], before[1500]);
    EXPECT_EQ(after[1499], before[1499] * 999 / 1000); // gain 999 / 1000, truncated toward zero
}

// Command-period during a fade leaves the document and its undo chain as they were; without a
// document the settings say so and nothing runs; without Option the settings go straight on.
TEST_F(FadeProcess, AStoppedFadeChangesNothingAndSettingsNeedADocument)
{
    EXPECT_EQ(APM_DoSettings(kFadeInID, nullptr), -1);
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_NE(AlertTexts()[0].find("cannot configure this DSP process without an audio document"),
              std::string::npos);

    RURWin* w = Signal(24, 2, 200000);
    const std::vector<int32_t> before = Samples(w);
    w->selStart = 0;
    w->selEnd = 200000;
    EXPECT_EQ(APM_DoSettings(kFadeOutID, nullptr), 0);
    const int32_t steps = RUR_UndoChainLength(w);
    PressCommandPeriod();
    EXPECT_EQ(APM_DoExecute(kFadeOutID, nullptr, 1), -1);
    ReleaseCommandPeriod();
    EXPECT_EQ(Samples(w), before);
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
}

} // namespace
