// The run path of registered entries and the work loop DSP operations share: a test process
// registered as the built-in ones are (it inverts the samples) runs over the selection or the whole
// document, leaves one undo step that restores the document sample for sample, and changes nothing
// when its dialog is cancelled, its run is cancelled or its reads fail; menu commands go to the
// dispatcher only while their item is enabled.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_progress.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/apm_run.h"
#include "editor_fixture.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/headless/test_input.h"

#include <filesystem>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

constexpr int32_t kInvertID = 0x54494E56;  // 'TINV'
constexpr int32_t kMixID = 0x4D495852;     // 'MIXR': keeps an insertion point
constexpr int32_t kRateID = 0x53524154;    // 'SRAT': always the whole document
constexpr int16_t kTestMenuID = 250;

int sSettingsCalls = 0, sExecuteCalls = 0;
int16_t sSettingsAnswer = 0;
std::vector<int32_t> sCommands;
std::vector<std::pair<int32_t, int16_t>> sToolbarStates;
int32_t sSelStartSeen = -1, sSelEndSeen = -1;

// The test kernel: each sample negated, the most negative one clipped to the largest positive.
void InvertKernel(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t, int32_t, int16_t bits, void*)
{
    const int32_t samples = frames * (stereo ? 2 : 1);
    if (bits <= 16)
    {
        auto* in = reinterpret_cast<const int16_t*>(source);
        auto* out = reinterpret_cast<int16_t*>(work);
        for (int32_t i = 0; i < samples; ++i)
            out[i] = in[i] == INT16_MIN ? INT16_MAX : int16_t(-in[i]);
    }
    else
    {
        auto* in = reinterpret_cast<const int32_t*>(source);
        auto* out = reinterpret_cast<int32_t*>(work);
        for (int32_t i = 0; i < samples; ++i)
            out[i] = in[i] == INT32_MIN ? INT32_MAX : -in[i];
    }
}

int16_t InvertSettings(ProcessDescriptor*)
{
    ++sSettingsCalls;
    return sSettingsAnswer;
}

int16_t InvertExecute(ProcessDescriptor*)
{
    ++sExecuteCalls;
    return APM_RunWorkLoop(APMWorkLoop{"Invert Test", &InvertKernel, nullptr});
}

// Notes the selection it was run with and changes nothing.
int16_t NoteSelection(ProcessDescriptor*)
{
    ++sExecuteCalls;
    sSelStartSeen = gafmWin[currRURWin].selStart;
    sSelEndSeen = gafmWin[currRURWin].selEnd;
    return 0;
}

int32_t RecordCommand(int32_t command)
{
    sCommands.push_back(command);
    return 1;
}

void RecordToolbar(int32_t ID, int16_t state)
{
    sToolbarStates.emplace_back(ID, state);
}

int32_t sNow = 0;
uint32_t Clock()
{
    return uint32_t(sNow += 40); // every reading a processed update, the bar shown at once
}

class RunPath : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        APM_DisposeRegistry();
        APM_RegisterFunction("Invert Test", 1, kInvertID, kRegistryDSP, 0, 0, 1, 0, &InvertSettings, &InvertExecute);
        APM_RegisterFunction("Mix Test", 1, kMixID, kRegistryDSP, 0, 0, 1, 0, nullptr, &NoteSelection);
        APM_RegisterFunction("Rate Test", 1, kRateID, kRegistryDSP, 0, 0, 1, 0, nullptr, &NoteSelection);
        APM_SetRunHooks({&RecordCommand, &RecordToolbar});
        sSettingsCalls = sExecuteCalls = 0;
        sSettingsAnswer = 0;
        sCommands.clear();
        sToolbarStates.clear();
        sSelStartSeen = sSelEndSeen = -1;
    }
    void TearDown() override
    {
        platform::memory::SetLargestBlock(0);
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(QuietProgressHooks()));
        APM_DisposeRegistry();
        if (mMenu)
        {
            DeleteMenu(kTestMenuID);
            DisposeMenu(mMenu);
        }
        EditorTest::TearDown();
    }
    // A stereo 16-bit document of the test signal, blending off so the splice is exact.
    RURWin* Document(int32_t frames, int16_t bits = 16, int16_t channels = 2)
    {
        RURWin* w = MakeDocument(MakeSignal(bits, channels, frames));
        w->blending = 0;
        w->selChannel = 2;
        currRURWin = int16_t(w - gafmWin);
        // As an opened document has: its first state in the undo chain.
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
        return w;
    }
    // The test signal's samples of [from, to), inverted where [invertFrom, invertTo) says.
    static std::vector<int32_t> Expected(int32_t from, int32_t to, int channels, int16_t bits, int32_t invertFrom,
                                         int32_t invertTo)
    {
        std::vector<int32_t> out;
        for (int32_t f = from; f < to; ++f)
            for (int c = 0; c < channels; ++c)
            {
                const int32_t v = Value(f, c, bits);
                out.push_back(f >= invertFrom && f < invertTo ? -v : v);
            }
        return out;
    }
    MenuHandle mMenu = nullptr;
};

TEST_F(RunPath, AProcessInvertsTheSelectionWithOneUndoStepThatRestoresIt)
{
    for (int16_t bits : {16, 24})
    {
        SCOPED_TRACE(bits);
        RURWin* w = Document(5000, bits);
        w->selStart = 1000;
        w->selEnd = 3000;
        const int32_t stepsBefore = RUR_UndoChainLength(w);
        APM_Do(kInvertID, nullptr, 1);
        EXPECT_EQ(sSettingsCalls, 1);
        EXPECT_EQ(Samples(w, 0, 5000), Expected(0, 5000, 2, bits, 1000, 3000));
        EXPECT_EQ(RUR_UndoChainLength(w), stepsBefore + 1);
        // The toolbar button shows pressed while Execute runs.
        EXPECT_EQ(sToolbarStates, (std::vector<std::pair<int32_t, int16_t>>{{kInvertID, 4}, {kInvertID, 1}}));

        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(Samples(w, 0, 5000), Expected(0, 5000, 2, bits, 0, 0));
        RUR_WinKillRecord(int16_t(w - gafmWin));
        sSettingsCalls = 0;
        sToolbarStates.clear();
    }
}

// Nothing selected: a DSP process takes the whole document; Mix keeps the insertion point; Convert
// Sample Rate takes the whole document whatever was selected.
TEST_F(RunPath, TheSelectionRulesOfDSPProcesses)
{
    RURWin* w = Document(4000);
    w->selStart = w->selEnd = 1500;
    APM_Do(kInvertID, nullptr, 1);
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, 4000);
    EXPECT_EQ(Samples(w, 0, 4000), Expected(0, 4000, 2, 16, 0, 4000));

    w->selStart = w->selEnd = 1500;
    APM_Do(kMixID, nullptr, 1);
    EXPECT_EQ(sSelStartSeen, 1500);
    EXPECT_EQ(sSelEndSeen, 1500);

    w->selStart = 100;
    w->selEnd = 200;
    w->selChannel = 0;
    APM_Do(0, "Rate Test", 1);
    EXPECT_EQ(sSelStartSeen, 0);
    EXPECT_EQ(sSelEndSeen, 4000);
    EXPECT_EQ(w->selChannel, 2);
}

TEST_F(RunPath, ACancelledDialogRunsNothingAndUnknownEntriesDoNothing)
{
    RURWin* w = Document(2000);
    w->selStart = 0;
    w->selEnd = 1000;
    sSettingsAnswer = -1;
    const int32_t steps = RUR_UndoChainLength(w);
    APM_Do(kInvertID, nullptr, 1);
    EXPECT_EQ(sSettingsCalls, 1);
    EXPECT_EQ(sExecuteCalls, 0);
    EXPECT_EQ(Samples(w, 0, 2000), Expected(0, 2000, 2, 16, 0, 0));
    EXPECT_EQ(RUR_UndoChainLength(w), steps);

    EXPECT_EQ(APM_DoSettings(0x5A5A5A5A, nullptr), -1);
    EXPECT_EQ(APM_DoExecute(0, "No Such Process", 1), -1);
    EXPECT_EQ(APM_DoSettings(kMixID, nullptr), 0) << "no Settings function: go on";
    APM_Do(0, "No Such Process", 1);
    EXPECT_EQ(sExecuteCalls, 0);
}

// A process started with no document open reaches Settings and Execute; its work loop returns at once.
TEST_F(RunPath, WithNoDocumentTheWorkLoopReturnsAtOnce)
{
    APM_Do(kInvertID, nullptr, 1);
    EXPECT_EQ(sSettingsCalls, 1);
    EXPECT_EQ(sExecuteCalls, 1);
    EXPECT_TRUE(AlertTexts().empty());
}

// Command-period during the run: the document and its undo chain stay as they were, and the
// workspace is gone.
TEST_F(RunPath, ACancelledRunLeavesTheDocumentAndItsUndoChainUnchanged)
{
    RURWin* w = Document(200000);
    w->selStart = 0;
    w->selEnd = 200000;
    const int32_t steps = RUR_UndoChainLength(w);
    const Rect bounds{40, 40, 91, 640};
    WindowRef transport = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &transport), noErr);
    static WindowRef sTransport;
    sTransport = transport;
    APMProgressHooks hooks = QuietProgressHooks();
    hooks.transport = [] { return sTransport; };
    EXPECT_TRUE(InstallProgressHooks(hooks));
    APM_SetProgressClock(&Clock);
    test::KeyDown(47, '.', cmdKey);
    EventRecord e{};
    GetNextEvent(keyDownMask, &e);

    EXPECT_EQ(APM_DoExecute(kInvertID, nullptr, 1), -1);
    EXPECT_EQ(Samples(w, 0, 200000), Expected(0, 200000, 2, 16, 0, 0));
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
    int open = 0;
    for (int i = 0; i < kRURFileCount; ++i)
        open += availRUR[i].dataRef != 0;
    EXPECT_EQ(open, 1) << "only the document's own file stays open";
    test::KeyUp(47, '.', 0);
    DisposeWindow(transport);
}

// A read that fails stops the loop with a message instead of going round for ever, and leaves the
// document as it was.
TEST_F(RunPath, AFailedReadStopsTheRunWithAMessage)
{
    RURWin* w = Document(30000);
    w->selStart = 0;
    w->selEnd = 30000;
    const int32_t steps = RUR_UndoChainLength(w);
    // The document's file loses all but its first 1,000 frames on disk.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        if (entry.path().filename().string().rfind("RUR.temp", 0) == 0)
        {
            std::filesystem::resize_file(entry.path(), 1000 * 4);
            ++files;
        }
    ASSERT_EQ(files, 1);
    EXPECT_EQ(APM_DoExecute(kInvertID, nullptr, 1), -1);
    ASSERT_FALSE(AlertTexts().empty());
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
    EXPECT_EQ(AAM_Edits(w->editList)[0].file->frames, 30000) << "the document's edit list is untouched";
    EXPECT_EQ(w->editList->editCount, 1);
}

// The work buffer is 524,288 bytes, halved after each refusal: with nothing above 300,000 bytes it is
// 262,144; with nothing of 512 bytes there is none.
TEST_F(RunPath, TheWorkBufferHalvesDownTo512Bytes)
{
    struct Case
    {
        Size largest, expected;
    } cases[] = {{0, 524288}, {300000, 262144}, {1000, 512}, {511, 0}};
    for (const Case& c : cases)
    {
        platform::memory::SetLargestBlock(c.largest);
        Size bytes = -1;
        Ptr buffer = APM_NewWorkBuffer(&bytes);
        EXPECT_EQ(bytes, c.expected) << c.largest;
        EXPECT_EQ(buffer != nullptr, c.expected != 0);
        if (buffer)
            DisposePtr(buffer);
    }
}

// The overview of the new audio cannot be had after the splice: the document changed, so the change
// gets its undo step, and undoing it gives the document back sample for sample.
TEST_F(RunPath, AnAcceptanceThatFailsAfterTheSpliceStillRecordsTheUndoStep)
{
    constexpr int32_t kFrames = 4000000;
    RURWin* w = Document(kFrames);
    w->hidden = 0; // a shown document gets its overview computed
    w->selStart = 0;
    w->selEnd = kFrames;
    const int32_t steps = RUR_UndoChainLength(w);
    // The overview needs (4,000,000 x 2 >> 6) + 8 + 16 = 125,024 bytes; the work buffer gets 65,536,
    // and the undo step's copy of the document record (under 110,000 bytes) fits.
    platform::memory::SetLargestBlock(110000);
    EXPECT_EQ(APM_DoExecute(kInvertID, nullptr, 1), -1);
    platform::memory::SetLargestBlock(0);
    const auto alerts = AlertTexts();
    ASSERT_EQ(alerts.size(), 2u) << testing::PrintToString(alerts);
    EXPECT_EQ(alerts[0], "There is not enough memory to add this edit.|");
    EXPECT_EQ(alerts[1], "Invert Test could not complete because Zeph™ ran out of memory.|");
    EXPECT_EQ(Samples(w, 0, 10), Expected(0, 10, 2, 16, 0, kFrames));
    ASSERT_EQ(RUR_UndoChainLength(w), steps + 1);
    ASSERT_EQ(RUR_WinUndo(w), 0);
    EXPECT_EQ(Samples(w, 0, kFrames), Expected(0, kFrames, 2, 16, 0, 0));
}

// A menu command runs through the dispatcher while its item is enabled, or when no document is open;
// a disabled one with a document open does nothing.
TEST_F(RunPath, MenuCommandsGoToTheDispatcherOnlyWhileEnabled)
{
    mMenu = NewMenu(kTestMenuID, reinterpret_cast<ConstStr255Param>("\x04Test"));
    AppendMenu(mMenu, reinterpret_cast<ConstStr255Param>("\x03One"));
    InsertMenu(mMenu, 0);
    const int32_t command = (int32_t(kTestMenuID) << 16) | 1;
    APM_RegisterFunction("One", 0, command, kRegistryMenuCommand, 0, 0, 1, 0, nullptr, nullptr);

    APM_Do(command, nullptr, 1);
    EXPECT_EQ(sCommands, std::vector<int32_t>{command});
    DisableMenuItem(mMenu, 1);
    APM_Do(command, nullptr, 1); // no document: runs anyway
    EXPECT_EQ(sCommands.size(), 2u);
    Document(100);
    APM_Do(command, nullptr, 1);
    EXPECT_EQ(sCommands.size(), 2u) << "a disabled command with a document open only beeps";
    EXPECT_EQ(APM_DoExecute(command, nullptr, 1), 1) << "Execute runs it through the dispatcher";
}

} // namespace
