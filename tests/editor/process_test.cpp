// Invert and Reverse, the built-in processes without settings: their kernels on the values the
// operations are defined by, and whole runs through the registry on 16-, 24- and 32-bit, mono and
// stereo documents and one-channel selections, each checked against samples computed here from the
// test signal, with its one undo step restoring the document sample for sample and the overview the
// run built while writing equal to the one a full pass over the new audio gives.

#include "editor/documents/aam.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_fade.h"
#include "editor/processing/process_invert.h"
#include "editor/processing/process_reverse.h"
#include "editor/processing/processing.h"
#include "editor/shell/apm_toolbar.h"
#include "editor_fixture.h"
#include "platform/base/byte_order.h"

#include <cstring>
#include <set>
#include <vector>

namespace
{

constexpr int32_t kInvert = platform::FourCC("INVT"), kReverse = platform::FourCC("REVS");

// The kernels on the samples the operations are defined by: negation with the most negative value
// of each width kept (it has no positive counterpart), and frames in reverse with the channels of a
// frame in their order.
TEST(ProcessKernels, InvertNegatesAndKeepsTheMostNegativeValue)
{
    struct Case
    {
        int16_t bits;
        std::vector<int32_t> in, out;
    } cases[] = {
        {16, {1, -1, 32767, -32768, 0}, {-1, 1, -32767, -32768, 0}},
        {24, {8388607, -8388608, -8388607, 5}, {-8388607, -8388608, 8388607, -5}},
        {32, {2147483647, INT32_MIN, -2147483647, 100000}, {-2147483647, INT32_MIN, 2147483647, -100000}},
    };
    for (Case c : cases)
    {
        SCOPED_TRACE(c.bits);
        // Each case nine times over (36 or 45 samples): runs long enough for the loop's vector form
        // and a tail after it.
        const std::vector<int32_t> once = c.in, onceOut = c.out;
        for (int k = 1; k < 9; ++k)
        {
            c.in.insert(c.in.end(), once.begin(), once.end());
            c.out.insert(c.out.end(), onceOut.begin(), onceOut.end());
        }
        const int32_t n = int32_t(c.in.size());
        if (c.bits <= 16)
        {
            std::vector<int16_t> in(c.in.begin(), c.in.end()), out(in.size(), 77);
            DoInvertProcessing(n, false, reinterpret_cast<Ptr>(in.data()), reinterpret_cast<Ptr>(out.data()),
                               c.bits);
            EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), c.out);
        }
        else
        {
            std::vector<int32_t> in = c.in, out(in.size(), 77);
            // As stereo: the same samples taken two to a frame.
            DoInvertProcessing(n / 2, true, reinterpret_cast<Ptr>(in.data()),
                               reinterpret_cast<Ptr>(out.data()), c.bits);
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(ProcessKernels, ReverseTurnsTheFramesAroundAndKeepsTheirChannels)
{
    struct Case
    {
        int16_t bits;
        bool stereo;
        std::vector<int32_t> in, out;
    } cases[] = {
        {16, false, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
        {16, true, {1, -1, 2, -2, 3, -3}, {3, -3, 2, -2, 1, -1}},
        {24, true, {10, 11, 20, 21}, {20, 21, 10, 11}},
        {32, false, {INT32_MIN, 0, INT32_MAX}, {INT32_MAX, 0, INT32_MIN}},
    };
    for (const Case& c : cases)
    {
        const int32_t frames = int32_t(c.in.size()) / (c.stereo ? 2 : 1);
        if (c.bits <= 16)
        {
            std::vector<int16_t> in(c.in.begin(), c.in.end()), out(in.size());
            DoReverseProcessing(frames, c.stereo, reinterpret_cast<Ptr>(in.data()),
                                reinterpret_cast<Ptr>(out.data()), c.bits);
            EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), c.out);
        }
        else
        {
            std::vector<int32_t> in = c.in, out(in.size());
            DoReverseProcessing(frames, c.stereo, reinterpret_cast<Ptr>(in.data()),
                                reinterpret_cast<Ptr>(out.data()), c.bits);
            EXPECT_EQ(out, c.out);
        }
    }
}

class Processes : public EditorTest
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
        APM_DisposeRegistry();
        EditorTest::TearDown();
    }
    // A shown document of the test signal whose edit list breaks at frame split (0: one edit), so
    // that the reads of a run deliver blocks that do not start on an overview block.
    RURWin* Document(int16_t bits, int16_t channels, int32_t frames, int32_t split)
    {
        RURFile* file = MakeSignal(bits, channels, frames);
        RURWin* w = MakeDocument(file);
        if (split > 0)
        {
            const AAMEdit tail{file, split, frames, split, frames};
            EXPECT_EQ(AAM_AddEdit(w->editList, &tail, 0), 1);
        }
        w->hidden = 0;
        w->blending = 0;
        currRURWin = int16_t(w - gafmWin);
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
        return w;
    }
    // The slots of the open files: the one a run adds is its workspace.
    static std::set<int> OpenSlots()
    {
        std::set<int> slots;
        for (int i = 0; i < kRURFileCount; ++i)
            if (availRUR[i].dataRef != 0)
                slots.insert(i);
        return slots;
    }
    // The workspace's overview entries and the window's largest level as the run left them, and as
    // a full pass over the workspace gives them from the level the document had before.
    static void ExpectOverviewOfAFullPass(RURWin* w, RURFile* ws, int32_t levelBefore)
    {
        ASSERT_TRUE(ws->overviewHolder && ws->overviewHolder->overview);
        const Size bytes = GetPtrSize(ws->overviewHolder->overview);
        const std::vector<char> built(ws->overviewHolder->overview, ws->overviewHolder->overview + bytes);
        const int32_t builtLevel = w->maxLevel;
        std::fill(ws->overviewHolder->overview, ws->overviewHolder->overview + bytes, 0);
        w->maxLevel = levelBefore;
        ASSERT_EQ(RUR_RecalculateRedux(w, ws, true), 1);
        EXPECT_TRUE(std::vector<char>(ws->overviewHolder->overview, ws->overviewHolder->overview + bytes) ==
                    built);
        EXPECT_EQ(w->maxLevel, builtLevel);
    }
};

// The built-in entries in the registry's order, Invert and Reverse without settings.
TEST_F(Processes, InvertAndReverseAreRegisteredInTheirPlace)
{
    const int16_t invert = APM_FindDescriptorFromID(kInvert), reverse = APM_FindDescriptorFromID(kReverse),
                  colors = APM_FindDescriptorFromID(platform::FourCC("COLO"));
    ASSERT_GE(invert, 0);
    EXPECT_LT(invert, reverse);
    EXPECT_LT(reverse, colors);
    for (int16_t i : {invert, reverse})
    {
        EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(i)].kind, kRegistryDSP);
        EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(i)].settingsFunction, nullptr);
    }
    EXPECT_EQ(APM_FindDescriptorFromName("Invert"), invert);
    EXPECT_EQ(APM_FindDescriptorFromName("Reverse"), reverse);
}

// Each run: the selected frames of the selected channels inverted, or in reverse order over the whole
// selection (not block by block); everything else as it was; one undo step that gives the original
// back; the overview as a full pass gives it.
TEST_F(Processes, RunsGiveTheComputedSamplesAndOneUndoStep)
{
    struct Case
    {
        int32_t id;
        int16_t bits, channels, selChannel;
        int32_t frames, split, selStart, selEnd;
    } cases[] = {
        {kInvert, 16, 1, 2, 20000, 5037, 1000, 19000},
        {kInvert, 24, 2, 2, 20000, 5037, 0, 20000},
        {kInvert, 32, 2, 0, 20000, 0, 300, 17001},
        {kInvert, 24, 2, 1, 9000, 4099, 10, 8990},
        {kReverse, 16, 1, 2, 20000, 5037, 1000, 19000},
        {kReverse, 16, 2, 2, 20000, 7777, 3, 19999},
        {kReverse, 24, 2, 0, 20000, 5037, 1000, 19000},
        {kReverse, 32, 1, 2, 9000, 0, 0, 9000},
        // Longer than the work buffer holds (65,536 stereo 32-bit frames): three blocks.
        {kReverse, 32, 2, 2, 140000, 0, 0, 140000},
        {kReverse, 24, 2, 1, 140000, 70001, 5, 139990},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (c.id == kInvert ? "Invert " : "Reverse ") << c.bits << " bits, " << c.channels
                     << " channels, side " << c.selChannel << ", [" << c.selStart << ", " << c.selEnd << ")");
        RURWin* w = Document(c.bits, c.channels, c.frames, c.split);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        w->selChannel = c.selChannel;
        const int32_t steps = RUR_UndoChainLength(w), levelBefore = w->maxLevel;
        const std::set<int> before = OpenSlots();

        APM_Do(c.id, nullptr, 1);

        std::vector<int32_t> expected;
        for (int32_t f = 0; f < c.frames; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                const bool selected = f >= c.selStart && f < c.selEnd &&
                                      (c.channels == 1 || c.selChannel == 2 || c.selChannel == ch);
                if (!selected)
                    expected.push_back(Value(f, ch, c.bits));
                else if (c.id == kInvert)
                    expected.push_back(-Value(f, ch, c.bits));
                else
                    expected.push_back(Value(c.selStart + c.selEnd - 1 - f, ch, c.bits));
            }
        EXPECT_TRUE(Samples(w, 0, c.frames) == expected);
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        EXPECT_TRUE(AlertTexts().empty()) << testing::PrintToString(AlertTexts());

        std::set<int> added;
        for (int slot : OpenSlots())
            if (!before.count(slot))
                added.insert(slot);
        ASSERT_EQ(added.size(), 1u);
        ExpectOverviewOfAFullPass(w, &availRUR[*added.begin()], levelBefore);

        ASSERT_EQ(RUR_WinUndo(w), 0);
        std::vector<int32_t> original;
        for (int32_t f = 0; f < c.frames; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
                original.push_back(Value(f, ch, c.bits));
        EXPECT_TRUE(Samples(w, 0, c.frames) == original);
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// Process, undo, process: Normalize over the whole document (the selection it takes from an empty
// one), undone, leaves the selection [0, length) the undone step covered, and the next process takes
// every frame of it, the last included: Change Gain (-20 dB, a tenth, truncated), Invert, Reverse and
// Fade In ((0, 0) to (1, 1): frame i of n at gain i / n, the sample times the gain in single precision,
// truncated), each checked frame by frame against those values worked out here. Undo used to
// end the selection on the last frame (length - 1), and the next process then left that frame as it
// was.
TEST_F(Processes, AProcessAfterUndoTakesTheLastFrame)
{
    constexpr int32_t kGain = platform::FourCC("GAIN"), kNormalize = platform::FourCC("NORM"),
                      kFadeIn = platform::FourCC("FAIN");
    const Envelope fadeInBefore = ThePreferences().fadeInEnvelope;
    NewEnvelope(&ThePreferences().fadeInEnvelope);
    NewSegment(&ThePreferences().fadeInEnvelope, 0, 0);
    NewSegment(&ThePreferences().fadeInEnvelope, 1, 1);
    auto setting = [](int32_t id, auto value)
    {
        ProcessDescriptor& d = TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(id))];
        if (!d.settings)
            d.settings = NewHandleClear(sizeof value);
        std::memcpy(*d.settings, &value, sizeof value);
    };
    setting(kNormalize, 100.0);
    setting(kGain, -20.0f);
    struct Layout
    {
        int16_t bits, channels;
        int32_t split;
    } layouts[] = {{16, 2, 337}, {24, 1, 0}, {32, 2, 500}};
    constexpr int32_t frames = 1000;
    for (int32_t id : {kGain, kInvert, kReverse, kFadeIn})
        for (const Layout& doc : layouts)
        {
            SCOPED_TRACE(
                testing::Message()
                << TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(id))].name << ", "
                << doc.bits << " bits, " << doc.channels << " channels");
            RURWin* w = Document(doc.bits, doc.channels, frames, doc.split);
            w->selChannel = 2;
            std::vector<int32_t> original;
            for (int32_t f = 0; f < frames; ++f)
                for (int ch = 0; ch < doc.channels; ++ch)
                    original.push_back(Value(f, ch, doc.bits));

            w->selStart = 0;
            w->selEnd = frames;
            ASSERT_EQ(APM_DoExecute(kNormalize, nullptr, 1), 0);
            ASSERT_EQ(RUR_WinUndo(w), 0);
            ASSERT_TRUE(Samples(w, 0, frames) == original);
            EXPECT_EQ(w->selStart, 0);
            EXPECT_EQ(w->selEnd, frames) << "the undone step's whole span, the last frame included";

            ASSERT_EQ(APM_DoExecute(id, nullptr, 1), 0);
            EXPECT_TRUE(AlertTexts().empty()) << testing::PrintToString(AlertTexts());
            ASSERT_EQ(w->editList->length, frames);
            const std::vector<int32_t> got = Samples(w, 0, frames);
            for (int32_t f = 0; f < frames; ++f)
                for (int ch = 0; ch < doc.channels; ++ch)
                {
                    const int32_t v = Value(f, ch, doc.bits);
                    int32_t expected = v;
                    if (id == kGain)
                        expected = v / 10;
                    else if (id == kInvert)
                        expected = -v;
                    else if (id == kReverse)
                        expected = Value(frames - 1 - f, ch, doc.bits);
                    else
                        expected = int32_t(double(float(v) * float(double(f) / double(frames))));
                    const int32_t at = got[size_t(f) * size_t(doc.channels) + size_t(ch)];
                    if (at != expected)
                    {
                        ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << at << " for "
                                      << expected << " (was " << v << ")";
                        f = frames; // one report a run
                        break;
                    }
                }
            RUR_WinKillRecord(int16_t(w - gafmWin));
        }
    ThePreferences().fadeInEnvelope = fadeInBefore;
    // The registry keeps settings for as long as the program runs; a test frees its own.
    for (int32_t id : {kNormalize, kGain})
    {
        ProcessDescriptor& d = TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(id))];
        DisposeHandle(d.settings);
        d.settings = nullptr;
    }
}

// With edge blending on, the blended edges are written again after the run: the overview still equals
// a full pass, and frames away from the edges are the process's own.
TEST_F(Processes, TheOverviewFollowsTheBlendedEdges)
{
    for (int32_t id : {kInvert, kReverse})
    {
        RURWin* w = Document(24, 2, 30000, 5037);
        w->blending = 1;
        w->selStart = 2000;
        w->selEnd = 28000;
        w->selChannel = 2;
        const int32_t levelBefore = w->maxLevel;
        const std::set<int> before = OpenSlots();
        APM_Do(id, nullptr, 1);
        RURFile* ws = nullptr;
        for (int slot : OpenSlots())
            if (!before.count(slot))
                ws = &availRUR[slot];
        ASSERT_NE(ws, nullptr);
        ExpectOverviewOfAFullPass(w, ws, levelBefore);
        // 100 ms at 44,100 Hz blend at each edge; the middle frame is processed alone.
        const int32_t middle = 15000;
        const int32_t source = id == kInvert ? middle : 2000 + 28000 - 1 - middle;
        const int32_t sign = id == kInvert ? -1 : 1;
        EXPECT_EQ(Samples(w, middle, middle + 1),
                  (std::vector<int32_t>{sign * Value(source, 0, 24), sign * Value(source, 1, 24)}));
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

} // namespace
