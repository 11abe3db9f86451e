// Change Gain and Normalize run through the registry and the shared work loop on 16-, 24- and 32-bit,
// mono and stereo documents, against sample values worked out by hand; the level measurement they
// use; and the level conversions of the gain dialogs.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_envelope.h"
#include "editor/common/apm_levels.h"
#include "editor/common/apm_progress.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_gain.h"
#include "editor/processing/process_rms.h"
#include "editor/processing/processing.h"
#include "editor_fixture.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/headless/test_input.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

constexpr int32_t kGainID = 0x4741494E; // 'GAIN'
constexpr int32_t kNormID = 0x4E4F524D; // 'NORM'

TEST(LevelConversions, DecibelsAndPercentagesConvertByTheirRules)
{
    // 100 x 10^(dB / 20), truncated: 10^(-0.3) = 0.50119, 10^(0.3) = 1.99526.
    EXPECT_EQ(dBToPercent(-6.0f), 50);
    EXPECT_EQ(dBToPercent(6.0f), 199);
    EXPECT_EQ(dBToPercent(0.0f), 100);
    EXPECT_EQ(dBToPercent(-std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(dBToPercent(400.0f), std::numeric_limits<int32_t>::max()) << "held at the int32 range";
    EXPECT_NEAR(dBToPercentF(6.0f), 199.526f, 0.001f);
    EXPECT_NEAR(dBToPercentF(-20.0f), 10.0f, 1e-5f);
    // 20 log10(2) = 6.0206; a negative percentage cuts by its magnitude.
    struct Case
    {
        float percent, dB;
    } cases[] = {{200, 6.0206f}, {-50, -6.0206f}, {50, -6.0206f}, {100, 0.0f}, {1000, 20.0f}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(PercentTodB(int32_t(c.percent)), c.dB, 1e-4f) << c.percent;
        EXPECT_NEAR(PercentTodBF(c.percent), c.dB, 1e-4f) << c.percent;
    }
    EXPECT_EQ(PercentTodB(100), 0.0f) << "exactly 0 for 100 %";
    EXPECT_TRUE(std::isinf(PercentTodB(0)) && PercentTodB(0) < 0);
    EXPECT_TRUE(std::isinf(PercentTodBF(0.0f)) && PercentTodBF(0.0f) < 0);
    // 20 log10(32768) = 90.309, with the sample's sign.
    EXPECT_NEAR(SampleTodB(-32768), -90.309f, 0.001f);
    EXPECT_EQ(SampleTodB(0), 0.0f);
}

// Both square roots give the correctly rounded root; the one chosen at start-up is the library's on a
// processor other than a PowerPC 970.
TEST(LevelConversions, TheSquareRootIsChosenOnceForTheProcessor)
{
    for (bool hardware : {false, true})
    {
        const SquareRootFunction root = GetSquareRootFunction(hardware);
        EXPECT_EQ(root(16.0), 4.0);
        EXPECT_EQ(root(2.0), 1.4142135623730951) << hardware;
    }
    EXPECT_NE(GetSquareRootFunction(true), GetSquareRootFunction(false));
#if !defined(__powerpc64__) && !defined(__ppc64__)
    EXPECT_FALSE(IsG5());
#endif
    EXPECT_EQ(opt_sqrt, GetSquareRootFunction(IsG5()));
}

// The shared kernel: scale, truncate toward zero, clip to +-limit (never -limit - 1).
TEST(GainKernel, ScalesTruncatesAndClipsAtEveryDepth)
{
    struct Case
    {
        int16_t bits;
        double factor;
        int32_t in, out;
    } cases[] = {
        {16, 2.0, 20000, 32767},
        {16, 2.0, -20000, -32767},
        {16, 0.5, -3, -1},
        {16, 1.0, -32768, -32767},
        {16, 1.0, 1234, 1234},
        {24, 2.0, 5000000, 8388607},
        {24, 2.0, -5000000, -8388607},
        {24, 0.5, 7, 3},
        {32, 2.0, 2000000000, 2147483647},
        {32, 1.0, INT32_MIN, -2147483647},
        {32, 0.5, -3, -1},
        {32, 3.0, -1000, -3000},
        // Typed gains of "inf" and "nan": silence stays silent, the rest clips; nan changes nothing.
        {16, INFINITY, 0, 0},
        {16, INFINITY, -5, -32767},
        {24, -INFINITY, 5, -8388607},
        {32, NAN, 7, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.in << " x " << c.factor);
        // Mono: one sample a frame, so the second sample of the buffer is left alone.
        if (c.bits <= 16)
        {
            int16_t in[2] = {int16_t(c.in), 5}, out[2] = {0, -99};
            DoGainChangeProcessing(1, false, reinterpret_cast<Ptr>(in), reinterpret_cast<Ptr>(out), c.bits,
                                   c.factor);
            EXPECT_EQ(out[0], c.out);
            EXPECT_EQ(out[1], -99);
        }
        else
        {
            // Stereo: both samples of the one frame, and nothing of the next.
            int32_t in[4] = {c.in, c.in, 5, 5}, out[4] = {0, 0, -99, -99};
            DoNormalizeProcessing(1, true, reinterpret_cast<Ptr>(in), reinterpret_cast<Ptr>(out), c.bits,
                                  c.factor);
            EXPECT_EQ(out[0], c.out);
            EXPECT_EQ(out[1], c.out);
            EXPECT_EQ(out[2], -99);
        }
    }
}

int32_t sNow = 0;
uint32_t Clock()
{
    return uint32_t(sNow += 40); // every reading a processed update
}

class GainProcess : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        APM_DisposeRegistry();
        // As the program registers them.
        APM_RegisterFunction("Change Gain...", 1, kGainID, kRegistryDSP, 0, 0, 1, 0, &GainChangeSettings,
                             &GainChangeExecute);
        APM_RegisterFunction("Normalize...", 1, kNormID, kRegistryDSP, 0, 0, 1, 0, &NormalizeSettings,
                             &NormalizeExecute);
    }
    void TearDown() override
    {
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(QuietProgressHooks()));
        // The registry keeps settings for as long as the program runs; a test frees its own.
        for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
            if (d.settings)
                DisposeHandle(d.settings);
        APM_DisposeRegistry();
        EditorTest::TearDown();
    }
    // A document of the given interleaved samples.
    RURWin* Document(int16_t bits, int16_t channels, const std::vector<int32_t>& samples)
    {
        const int32_t frames = int32_t(samples.size() / size_t(channels));
        const int width = bits <= 16 ? 2 : 4;
        RURFile* f = NewWorkspaceRecord(bits, channels, frames, 44100, width);
        std::vector<char> buf(samples.size() * size_t(width));
        for (size_t i = 0; i < samples.size(); ++i)
            Put(buf.data() + i * size_t(width), width, samples[i]);
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
        RURWin* w = MakeDocument(f);
        w->blending = 0;
        w->selChannel = 2;
        currRURWin = int16_t(w - gafmWin);
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
        return w;
    }
    RURWin* Signal(int16_t bits, int16_t channels, int32_t frames)
    {
        std::vector<int32_t> samples;
        for (int32_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                samples.push_back(Value(f, c, bits));
        return Document(bits, channels, samples);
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
    // Puts the setting into the entry's settings handle, as a finished dialog leaves it.
    template <typename T> static void Setting(int32_t ID, T value)
    {
        ProcessDescriptor& d = TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(ID))];
        if (!d.settings)
            d.settings = NewHandleClear(sizeof(T));
        std::memcpy(*d.settings, &value, sizeof(T));
    }
    // Command-period held down while the next run shows its progress; with firstOnly, only the first
    // progress report takes it as a stop (as a batch run's question answered so would).
    void PressCommandPeriod(bool firstOnly = false)
    {
        const Rect bounds{40, 40, 91, 640};
        ASSERT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &mTransport),
            noErr);
        static WindowRef sTransport;
        sTransport = mTransport;
        APMProgressHooks hooks = QuietProgressHooks();
        hooks.transport = [] { return sTransport; };
        static int sStops;
        sStops = 0;
        if (firstOnly)
            hooks.batchCancel = [] { return int16_t(sStops++ == 0 ? 0 : 1); };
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

// +20 dB is a factor of exactly 10 (1000 %) and -20 dB one of 0.1 (10 %): by hand, v x 10 clipped to
// the depth's limit, and v / 10 truncated toward zero (C's integer division).
TEST_F(GainProcess, ChangeGainScalesTheSelectionAtEveryDepthAndOneUndoRestoresIt)
{
    struct Case
    {
        int16_t bits, channels;
        float dB;
        int32_t selStart, selEnd;
    } cases[] = {
        {16, 2, 20.0f, 1000, 3000}, {16, 1, -20.0f, 0, 4000}, {24, 2, -20.0f, 500, 3500},
        {24, 1, 20.0f, 100, 200},   {32, 2, 20.0f, 0, 4000},  {32, 1, -20.0f, 3999, 4000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, " << c.channels << " channels, " << c.dB << " dB");
        RURWin* w = Signal(c.bits, c.channels, 4000);
        const std::vector<int32_t> before = Samples(w);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        Setting(kGainID, c.dB);
        const int32_t steps = RUR_UndoChainLength(w);
        ASSERT_EQ(APM_DoExecute(kGainID, nullptr, 1), 0);
        const int64_t limit = (int64_t(1) << (c.bits - 1)) - 1;
        std::vector<int32_t> expected = before;
        for (int32_t f = c.selStart; f < c.selEnd; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                int32_t& v = expected[size_t(f) * c.channels + ch];
                v = c.dB > 0 ? int32_t(std::clamp<int64_t>(int64_t(v) * 10, -limit, limit)) : v / 10;
            }
        EXPECT_EQ(Samples(w), expected);
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(Samples(w), before);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// The document's highest level and its "Max" placard follow the audio: down after a cut in gain, back
// with Undo, down again with Redo. A 16-bit square of +-16384: 20 log10(16384) - 90.3 = -6.01 dB;
// -6.0 dB is a factor of 10^(-0.3) = 0.501187, and 16384 x 0.501187 = 8211.45, truncated 8211:
// 20 log10(8211) - 90.3 = 78.288 - 90.3 = -12.01 dB.
TEST_F(GainProcess, TheHighestLevelFollowsAChangeOfGainItsUndoAndItsRedo)
{
    std::vector<int32_t> square;
    for (int32_t f = 0; f < 4000; ++f)
        square.push_back(f % 2 ? 16384 : -16384);
    RURWin* w = Document(16, 1, square);
    // The placard under the waveform, in decibels.
    WindowRef window = nullptr;
    const Rect bounds{40, 40, 340, 640}, placard{270, 2, 284, 120};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window),
              noErr);
    ASSERT_EQ(CreateStaticTextControl(window, &placard, nullptr, nullptr, &w->maxText), noErr);
    w->maxInDecibels = 1;
    // The file's overview, as opening the file builds it.
    RURFile* file = reinterpret_cast<AAMEdit*>(*w->editList->edits)[0].file;
    file->overviewHolder =
        reinterpret_cast<RUROverviewHolder*>(ZephNewPtrClear(Size(sizeof(RUROverviewHolder))));
    file->overviewHolder->overview = ZephNewPtrClear(Size((4000 + 255) / 256 * 8 + 256));
    ASSERT_GE(RUR_RecalculateRedux(w, file, true), 0);
    RUR_ComputeWinMax(w);
    ASSERT_EQ(w->maxLevel, 16384);
    w->selStart = 0;
    w->selEnd = 4000;
    Setting(kGainID, -6.0f);
    ASSERT_EQ(APM_DoExecute(kGainID, nullptr, 1), 0);
    RUR_TaskManager();
    EXPECT_EQ(w->maxLevel, 8211) << "after Change Gain";
    EXPECT_STREQ(w->lastMaxText, "Max: -12.0dB");
    ASSERT_EQ(RUR_WinUndo(w), 0);
    EXPECT_EQ(w->maxLevel, 16384) << "after Undo";
    EXPECT_STREQ(w->lastMaxText, "Max: -6.0dB");
    ASSERT_EQ(RUR_WinRedo(w), 0);
    EXPECT_EQ(w->maxLevel, 8211) << "after Redo";
    EXPECT_STREQ(w->lastMaxText, "Max: -12.0dB");
    w->maxText = nullptr;
    DisposeWindow(window);
    RUR_WinKillRecord(int16_t(w - gafmWin));
}

// To 100 %: full scale (32,766 for 16 bits, 8,388,607 and 2,147,483,647) over the peak. The peaks are
// chosen so the factor is exact: 16383 (x 2), 2^22 and 2^30; the products worked out beside them.
TEST_F(GainProcess, NormalizeBringsThePeakToFullScale)
{
    struct Case
    {
        int16_t bits, channels;
        std::vector<int32_t> in, out;
    } cases[] = {
        {16, 1, {16383, -8000, 3, -16383}, {32766, -16000, 6, -32766}},
        {16, 2, {100, -16383, 7, 0}, {200, -32766, 14, 0}},
        // x 8388607 / 4194304: 2097152 -> 4194303.5, 1024 -> 2047.9995, 3 -> 5.9999993
        {24, 2, {4194304, -2097152, 1024, -3}, {8388607, -4194303, 2047, -5}},
        // x 2147483647 / 2^30: 536870912 -> 1073741823.5, 1000 -> 1999.999998
        {32, 1, {-1073741824, 536870912, 1000, -3}, {-2147483647, 1073741823, 1999, -5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        RURWin* w = Document(c.bits, c.channels, c.in);
        w->selStart = 0;
        w->selEnd = w->editList->length;
        Setting(kNormID, 100.0);
        ASSERT_EQ(APM_DoExecute(kNormID, nullptr, 1), 0);
        EXPECT_EQ(Samples(w), c.out);
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(Samples(w), c.in);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
    // 50 % of full scale over a peak of 16383: exactly 1.0, nothing changes but the step.
    EXPECT_DOUBLE_EQ(NormalizeFactor(16, 50.0, 16383), 1.0);
    // Whatever the peak, at 100 % it lands on full scale itself, not one below from a rounded quotient.
    struct Peak
    {
        int16_t bits;
        int32_t peak, full;
    } peaks[] = {{16, 13993, 32766},          {16, 3, 32766},   {16, 32768, 32766},
                 {24, 1000003, 8388607},      {24, 7, 8388607}, {32, 999999937, 2147483647},
                 {32, 2147483647, 2147483647}};
    for (const Peak& p : peaks)
        EXPECT_EQ(std::trunc(double(p.peak) * NormalizeFactor(p.bits, 100.0, p.peak)), double(p.full))
            << p.peak;
}

// Silence has no peak to scale by, and a stopped peak search none at all: the selection stays as it
// was (not divided by 0, not inverted by a peak of -1) and no undo step is made.
TEST_F(GainProcess, NormalizeLeavesSilenceAndAStoppedSearchAlone)
{
    RURWin* w = Document(16, 1, {0, 0, 0, 0, 0, 0});
    w->selStart = 0;
    w->selEnd = 6;
    Setting(kNormID, 100.0);
    int32_t steps = RUR_UndoChainLength(w);
    EXPECT_EQ(APM_DoExecute(kNormID, nullptr, 1), -1);
    EXPECT_EQ(TheProcessing().gain.theMax, 0);
    EXPECT_EQ(Samples(w), std::vector<int32_t>(6, 0));
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
    EXPECT_EQ(AlertTexts().size(), 1u) << "the user is told why nothing changed";
    RUR_WinKillRecord(int16_t(w - gafmWin));

    w = Signal(16, 2, 100000);
    const std::vector<int32_t> before = Samples(w);
    w->selStart = 0;
    w->selEnd = 100000;
    steps = RUR_UndoChainLength(w);
    // Stopped in the peak search only: the scaling that would follow must not run.
    PressCommandPeriod(true);
    EXPECT_EQ(APM_DoExecute(kNormID, nullptr, 1), -1);
    ReleaseCommandPeriod();
    EXPECT_EQ(TheProcessing().gain.theMax, -1);
    EXPECT_EQ(Samples(w), before) << "not inverted";
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
}

// A document whose file lost its audio on disk: the measurement stops with the disk-error message
// instead of going round for ever on reads of no frames, and Normalize leaves the document alone.
TEST_F(GainProcess, AFailedReadEndsTheMeasurement)
{
    RURWin* w = Signal(16, 2, 30000);
    w->selStart = 0;
    w->selEnd = 30000;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        if (entry.path().filename().string().rfind("RUR.temp", 0) == 0)
        {
            std::filesystem::resize_file(entry.path(), 1000 * 4);
            ++files;
        }
    ASSERT_EQ(files, 1);
    int32_t frame = 0;
    double level = 0;
    EXPECT_EQ(RUR_FindMaxAmp(w, 0, 30000, &frame, 2, &level), -1);
    ASSERT_EQ(AlertTexts().size(), 1u);
    Setting(kNormID, 100.0);
    const int32_t steps = RUR_UndoChainLength(w);
    EXPECT_EQ(APM_DoExecute(kNormID, nullptr, 1), -1);
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
    EXPECT_EQ(w->editList->editCount, 1);
}

// Command-period during Change Gain leaves the document and its undo chain as they were.
TEST_F(GainProcess, AStoppedChangeGainChangesNothing)
{
    RURWin* w = Signal(24, 2, 200000);
    const std::vector<int32_t> before = Samples(w);
    w->selStart = 0;
    w->selEnd = 200000;
    Setting(kGainID, 20.0f);
    const int32_t steps = RUR_UndoChainLength(w);
    PressCommandPeriod();
    EXPECT_EQ(APM_DoExecute(kGainID, nullptr, 1), -1);
    ReleaseCommandPeriod();
    EXPECT_EQ(Samples(w), before);
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
}

// No document: the work loops return at once and do nothing.
TEST_F(GainProcess, WithoutADocumentNothingRuns)
{
    Setting(kGainID, 6.0f);
    Setting(kNormID, 100.0);
    EXPECT_EQ(APM_DoExecute(kGainID, nullptr, 1), 0);
    EXPECT_EQ(APM_DoExecute(kNormID, nullptr, 1), 0);
    EXPECT_TRUE(AlertTexts().empty());
}

// The peak, its first frame and the level of a range, on the channels asked for.
TEST_F(GainProcess, MaximumLevelAndPowerOfARange)
{
    struct Case
    {
        const char* what;
        int16_t bits, channels;
        std::vector<int32_t> samples;
        int32_t start, end;
        int16_t which;
        int32_t peak, frame;
        double level; // dB; NAN where not checked
    } cases[] = {
        // Loudest on the right, measured on the left: the left's 300 at frame 1.
        {"left only", 16, 2, {100, -200, -300, 900, 50, 0}, 0, 3, 0, 300, 1, NAN},
        {"right only", 16, 2, {100, -200, -300, 900, 50, 0}, 0, 3, 1, 900, 1, NAN},
        {"both", 16, 2, {100, -200, -300, 900, 50, -901}, 0, 3, 2, 901, 2, NAN},
        {"equal peaks: the first", 16, 1, {5, -9, 9, 9, 1}, 0, 5, 2, 9, 1, NAN},
        // The right channel's 900 at frame 1 comes before the left's at frame 2.
        {"equal peaks on both channels: the first frame",
         16,
         2,
         {0, 0, 0, -900, 900, 0},
         0,
         3,
         2,
         900,
         1,
         NAN},
        {"-32768 is a peak of 32768", 16, 1, {1, -32768, 2}, 0, 3, 0, 32768, 1, NAN},
        // A full-scale square: every sample squared is 1, so 0 dB.
        {"full-scale square", 16, 1, {32767, -32767, 32767, -32767}, 0, 4, 0, 32767, 0, 0.0},
        // Half scale: (1/2)^2 = 1/4, 10 log10(0.25) = -6.0206 dB; a range inside the document.
        {"half scale from frame 2",
         24,
         1,
         {0, 8388607, 4194304, -4194304, 4194304, -4194304},
         2,
         6,
         0,
         4194304,
         2,
         -6.0206},
        // Left at full scale (0 dB), right at a tenth (-20 dB): both channels average to -10 dB.
        {"average of two levels",
         32,
         2,
         {2147483647, 214748365, -2147483647, -214748365},
         0,
         2,
         2,
         2147483647,
         0,
         -10.0},
        {"the most negative 32-bit sample", 32, 1, {INT32_MIN, 3}, 0, 2, 0, 2147483647, 0, NAN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RURWin* w = Document(c.bits, c.channels, c.samples);
        int32_t frame = -7;
        double level = 99;
        EXPECT_EQ(RUR_FindMaxAmp(w, c.start, c.end, &frame, c.which, &level), c.peak);
        EXPECT_EQ(frame, c.frame);
        if (!std::isnan(c.level))
        {
            EXPECT_NEAR(level, c.level, 1e-3);
        }
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// Silence: a peak of 0, the frame left as it was, -144 dB. A sine at full scale: -3.01 dB (its mean
// square is 1/2), measured over several blocks of 16,384 frames, every frame counted.
TEST_F(GainProcess, SilenceAndASineMeasureByTheirKnownLevels)
{
    RURWin* w = Document(16, 1, std::vector<int32_t>(100, 0));
    int32_t frame = -7;
    double level = 0;
    EXPECT_EQ(RUR_FindMaxAmp(w, 0, 100, &frame, 0, &level), 0);
    EXPECT_EQ(frame, -7);
    EXPECT_EQ(level, -144.0);
    RUR_WinKillRecord(int16_t(w - gafmWin));

    // 40,000 frames hold exactly 1,000 periods of 40 frames.
    std::vector<int32_t> sine;
    for (int i = 0; i < 40000; ++i)
        sine.push_back(int32_t(std::lround(8388607.0 * std::sin(2 * M_PI * i / 40.0))));
    w = Document(24, 1, sine);
    EXPECT_EQ(RUR_FindMaxAmp(w, 0, 40000, &frame, 2, &level), 8388607);
    EXPECT_EQ(frame, 10) << "the first crest, a quarter period in";
    EXPECT_NEAR(level, -3.0103, 1e-3);
}

} // namespace
