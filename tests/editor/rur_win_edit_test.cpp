#include "edit_fixture.h"

#include "editor/events/rur_win_menus.h"

using edit_test::Seg;

namespace
{

// The document: 10,000 frames; markers A 1,000, R1 2,000-2,500 (region), B 4,500, R2 5,500-7,000
// (region), C 6,000, loop 8,000-9,000. The clipboard: 300 frames, the signal's frames 7,000-7,300.
const std::vector<std::string> kStartMarkers = {"A@1000",  "R1@2000", "R1@2500",        "B@4500",       "R2@5500",
                                                "C@6000",  "R2@7000", "beg loop@8000", "end loop@9000"};

struct EditCase
{
    const char* what;
    int16_t item;
    bool option;
    int32_t selStart, selEnd;
    std::vector<Seg> audio;
    std::vector<std::string> markers;
    int16_t regions, loops;
    int32_t snapshots; // added to the chain
};

} // namespace

TEST_F(EditTest, EachEditItemGivesTheExpectedAudioAndMarkers)
{
    // Positions by hand. A delete of [d, e) removes the markers in it (a region whose marker goes is
    // removed first; loop markers stay, moved to d) and moves later markers back by e - d; an insert of
    // n frames at p moves the markers at or after p on by n.
    const EditCase cases[] = {
        {"Cut removes the selection and B; later markers move back 1,000", kEditCut, false, 4000, 5000,
         {{'d', 0, 4000}, {'d', 5000, 10000}},
         {"A@1000", "R1@2000", "R1@2500", "R2@4500", "C@5000", "R2@6000", "beg loop@7000", "end loop@8000"}, 2, 1,
         1},
        {"Copy changes nothing", kEditCopy, false, 4000, 5000, {{'d', 0, 10000}}, kStartMarkers, 2, 1, 0},
        // Delete [4000, 5000) (-1,000 after it), then 300 inserted at 4,000 (+300 from there).
        {"Paste replaces the selection: delete, then insert", kEditPaste, false, 4000, 5000,
         {{'d', 0, 4000}, {'d', 7000, 7300}, {'d', 5000, 10000}},
         {"A@1000", "R1@2000", "R1@2500", "R2@4800", "C@5300", "R2@6300", "beg loop@7300", "end loop@8300"}, 2, 1,
         2},
        {"Paste at an insertion point inserts", kEditPaste, false, 4000, 4000,
         {{'d', 0, 4000}, {'d', 7000, 7300}, {'d', 4000, 10000}},
         {"A@1000", "R1@2000", "R1@2500", "B@4800", "R2@5800", "C@6300", "R2@7300", "beg loop@8300",
          "end loop@9300"},
         2, 1, 1},
        {"Option-Paste pastes no audio", kEditPaste, true, 4000, 5000, {{'d', 0, 10000}}, kStartMarkers, 2, 1, 1},
        {"Replace overwrites 300 frames from the selection start", kEditReplace, false, 4000, 5000,
         {{'d', 0, 4000}, {'d', 7000, 7300}, {'d', 4300, 10000}}, kStartMarkers, 2, 1, 1},
        {"Insert opens 300 frames at the selection start", kEditInsert, false, 4000, 5000,
         {{'d', 0, 4000}, {'d', 7000, 7300}, {'d', 4000, 10000}},
         {"A@1000", "R1@2000", "R1@2500", "B@4800", "R2@5800", "C@6300", "R2@7300", "beg loop@8300",
          "end loop@9300"},
         2, 1, 1},
        {"Silence zeroes the selection", kEditSilence, false, 4000, 5000,
         {{'d', 0, 4000}, {'s', 4000, 5000}, {'d', 5000, 10000}}, kStartMarkers, 2, 1, 1},
        {"Delete is Cut without the clipboard", kEditDelete, false, 4000, 5000,
         {{'d', 0, 4000}, {'d', 5000, 10000}},
         {"A@1000", "R1@2000", "R1@2500", "R2@4500", "C@5000", "R2@6000", "beg loop@7000", "end loop@8000"}, 2, 1,
         1},
        // [2400, 5600]: R1's end takes R1 (its start stays plain), B goes, R2's start takes R2 (its
        // end at 7,000 stays plain).
        {"Option-Delete removes the markers and what uses them", kEditDelete, true, 2400, 5600, {{'d', 0, 10000}},
         {"A@1000", "R1@2000", "C@6000", "R2@7000", "beg loop@8000", "end loop@9000"}, 0, 1, 1},
        {"A marker at the selection end counts as inside", kEditDelete, true, 4000, 4500, {{'d', 0, 10000}},
         {"A@1000", "R1@2000", "R1@2500", "R2@5500", "C@6000", "R2@7000", "beg loop@8000", "end loop@9000"}, 2, 1,
         1},
        // [1500, 5600]: R1 lies wholly inside and goes with both markers, B goes, R2 lies partly
        // inside and keeps its start marker.
        {"Delete except Audio keeps regions partly outside", kEditDeleteExceptAudio, false, 1500, 5600,
         {{'d', 0, 10000}}, {"A@1000", "R2@5500", "C@6000", "R2@7000", "beg loop@8000", "end loop@9000"}, 1, 1, 1},
        // [0, 4000) goes (A and R1 with its markers), the rest moves back 4,000; then [1000, 6000) of
        // what is left goes: B stays at 500, R2 and C go, the loop markers move to 1,000.
        {"Crop keeps the selection only", kEditCrop, false, 4000, 5000, {{'d', 4000, 5000}},
         {"B@500", "beg loop@1000", "end loop@1000"}, 0, 1, 1},
        {"Crop from frame 0 removes only the tail", kEditCrop, false, 0, 2200, {{'d', 0, 2200}},
         {"A@1000", "R1@2000", "beg loop@2200", "end loop@2200"}, 0, 1, 1},
        // 650 frames hold two whole copies and 50 frames of a third; the markers after the selection
        // move back 650 and on again 300 + 300 + 50.
        {"Duplicate fills the selection with copies", kEditDuplicate, false, 4000, 4650,
         {{'d', 0, 4000}, {'d', 7000, 7300}, {'d', 7000, 7300}, {'d', 7000, 7050}, {'d', 4650, 10000}},
         {"A@1000", "R1@2000", "R1@2500", "R2@5500", "C@6000", "R2@7000", "beg loop@8000", "end loop@9000"}, 2, 1,
         4},
    };
    for (const EditCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        RURWin* w = MakeMarkedDocument();
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        kbdOPT = c.option ? 1 : 0;
        const int32_t before = RUR_UndoChainLength(w);
        EXPECT_TRUE(DoEditMenu(c.item));
        kbdOPT = 0;
        w = Doc();
        const std::vector<int16_t> want = Expected(c.audio);
        EXPECT_EQ(w->editList->length, int32_t(want.size()));
        EXPECT_TRUE(Samples(w) == want);
        EXPECT_EQ(Markers(w), c.markers);
        EXPECT_EQ(w->regionCount, c.regions);
        EXPECT_EQ(w->loopCount, c.loops);
        EXPECT_EQ(RUR_UndoChainLength(w) - before, c.snapshots);
        EXPECT_TRUE(AlertTexts().empty()) << (AlertTexts().empty() ? "" : AlertTexts()[0]);
        EXPECT_EQ(CCP.length, c.item == kEditCut ? 1000 : c.item == kEditCopy ? 1000 : 300)
            << "Duplicate puts the clipboard length back";
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        CCP_Clear();
        platform::alert::ClearRecordedAlerts();
    }
}

TEST_F(EditTest, SnapshotNamesRangesAndTheSelectionAfterwards)
{
    RURWin* w = MakeMarkedDocument();
    w->selStart = 4000;
    w->selEnd = 5000;
    DoEditMenu(kEditPaste);
    w = Doc();
    ASSERT_EQ(RUR_UndoChainLength(w), 3);
    EXPECT_STREQ(w->undoNewest->undoName, "Paste Audio");
    EXPECT_EQ(w->undoNewest->undoStart, 4000);
    EXPECT_EQ(w->undoNewest->undoLength, 300);
    EXPECT_STREQ(w->undoNewest->undoOlder->undoName, "Delete before Paste");

    w->selStart = 100;
    w->selEnd = 600;
    DoEditMenu(kEditDelete);
    EXPECT_STREQ(w->undoNewest->undoName, "Delete audio");
    EXPECT_EQ(w->undoNewest->undoLength, 500);
    EXPECT_EQ(w->selStart, 100);
    EXPECT_EQ(w->selEnd, 100) << "the deleted selection becomes an insertion point";

    DoEditMenu(kEditSelectAll);
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, w->editList->length);
    DoEditMenu(kEditSelectLoop);
    EXPECT_EQ(w->selStart, 7300 - 500); // the loop moved by +300 - 1,000 and then -500
    EXPECT_EQ(w->selEnd, 8300 - 500);
    DoEditMenu(kEditInsertionAtEnd);
    EXPECT_EQ(w->selStart, 7800);
    EXPECT_EQ(w->selEnd, 7800);
}

TEST_F(EditTest, RefusalsLeaveTheDocument)
{
    RURWin* w = MakeMarkedDocument();
    const std::vector<int16_t> start = Samples(w);
    const int32_t chain = RUR_UndoChainLength(w);
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        int16_t item;
        const char* message;
    };
    const Case cases[] = {
        {"one side of a stereo document", [&] { w->editList->channels = 2; w->selChannel = 0; }, kEditCrop,
         "This operation cannot be completed on just one side of a stereo document.  Make a stereo selection and "
         "try again."},
        {"clipboard of another depth, Paste", [&] { CCP.file->bits = 24; }, kEditPaste,
         "Unable to paste because the clipboard and target audio document have different sample bit-depths."},
        {"clipboard of another depth, Insert", [&] { CCP.file->bits = 24; }, kEditInsert,
         "Unable to insert because the clipboard and target audio document have different sample bit-depths."},
        {"clipboard of another depth, Duplicate", [&] { CCP.file->bits = 24; }, kEditDuplicate,
         "The clipboard contents must be the same bit-depth as the destination audio document's bit-depth."},
        {"empty clipboard", [&] { CCP.file = nullptr; }, kEditReplace, "That operation requires clipboard contents."},
    };
    RURFile* clip = CCP.file;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        w->selStart = 4000;
        w->selEnd = 5000;
        c.setUp();
        EXPECT_TRUE(DoEditMenu(c.item));
        ASSERT_EQ(AlertTexts().size(), 1u);
        EXPECT_NE(AlertTexts()[0].find(c.message), std::string::npos) << AlertTexts()[0];
        EXPECT_TRUE(Samples(w) == start);
        EXPECT_EQ(RUR_UndoChainLength(w), chain);
        w->editList->channels = 1;
        w->selChannel = 1;
        CCP.file = clip;
        CCP.file->bits = 16;
        platform::alert::ClearRecordedAlerts();
    }
    // While the auto-locator collects keys, Delete does nothing.
    gTypingLocatorKeys = 1;
    DoEditMenu(kEditDelete);
    gTypingLocatorKeys = 0;
    EXPECT_TRUE(Samples(w) == start);
}

TEST_F(EditTest, InsertSilenceAsksForSecondsAndUndoSelectsTheSilence)
{
    RURWin* w = MakeMarkedDocument();
    w->selStart = w->selEnd = 4000;
    // 0.0625 s (exact in binary) at 44,100 Hz is 2,756.25 frames, truncated to 2,756.
    TypeThenReturn("0.0625");
    DoEditMenu(kEditInsertSilence);
    w = Doc();
    EXPECT_TRUE(Samples(w) == Expected({{'d', 0, 4000}, {'s', 0, 2756}, {'d', 4000, 10000}}));
    EXPECT_FLOAT_EQ(defaultInsertTime, 0.0625f);
    EXPECT_STREQ(w->undoNewest->undoName, "Insert Silence");
    EXPECT_EQ(w->undoNewest->undoLength, 2756);
    DoEditMenu(kEditUndo);
    EXPECT_EQ(w->editList->length, 10000);
    EXPECT_EQ(w->selStart, 4000);
    EXPECT_EQ(w->selEnd, 6756) << "undo selects where the silence was";
    // Cancel inserts nothing.
    platform::toolbox::test::Type(53, 27);
    DoEditMenu(kEditInsertSilence);
    EXPECT_EQ(w->editList->length, 10000);
}

// A duration past the dialog's range is refused with the range, the dialog staying up (Escape then
// closes it), and nothing is inserted. The range ends at 32767 seconds, or sooner when the document's
// frame count would overflow: at 192 kHz a 10,000-frame document has room for
// (2,147,483,647 - 10,000) / 192,000 = 11,184.7 seconds, so 11184 whole seconds.
TEST_F(EditTest, InsertSilenceRefusesADurationOutsideItsRange)
{
    const struct
    {
        double rate;
        const char* typed;
        const char* alert;
    } cases[] = {
        {44100, "99999999",
         "The duration of silence must be between 0 and 32767 seconds: 99999999 seconds cannot be used."},
        {44100, "-1", "The duration of silence must be between 0 and 32767 seconds: -1 seconds cannot be used."},
        {192000, "20000",
         "The duration of silence must be between 0 and 11184 seconds: 20000 seconds cannot be used."},
    };
    RURWin* w = MakeMarkedDocument();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        w->editList->rate = c.rate;
        w->selStart = w->selEnd = 4000;
        const float before = defaultInsertTime;
        platform::alert::ClearRecordedAlerts();
        TypeThenReturn(c.typed);
        platform::toolbox::test::Type(53, 27); // Escape, once the alert has kept the dialog up
        DoEditMenu(kEditInsertSilence);
        w = Doc();
        ASSERT_EQ(platform::alert::RecordedAlerts().size(), 1u);
        EXPECT_EQ(platform::alert::RecordedAlerts()[0].title, c.alert);
        EXPECT_EQ(w->editList->length, 10000) << "nothing is inserted";
        EXPECT_FLOAT_EQ(defaultInsertTime, before);
        platform::alert::ClearRecordedAlerts();
    }
}

TEST_F(EditTest, DuplicateWithoutSelectionAsksForTheCountAndLaysCopiesFromTheStart)
{
    RURWin* w = MakeMarkedDocument();
    w->selStart = w->selEnd = 6000; // the insertion point does not matter
    TypeThenReturn("3");
    DoEditMenu(kEditDuplicate);
    w = Doc();
    EXPECT_EQ(gDuplicateSetting, 3);
    EXPECT_TRUE(Samples(w) == Expected({{'d', 7000, 7300}, {'d', 7000, 7300}, {'d', 7000, 7300}, {'d', 0, 10000}}));
    // Undo removes the copies one at a time.
    DoEditMenu(kEditUndo);
    EXPECT_EQ(w->editList->length, 10600);
}

TEST_F(EditTest, VerticalZoomStepsWithControlAndStopsAtItsBounds)
{
    RURWin* w = MakeMarkedDocument();
    w->verticalZoom = 1.0f;
    kbdCTL = 1;
    for (int i = 0; i < 4; ++i)
        DoEditMenu(kEditInsertionAtStart);
    EXPECT_FLOAT_EQ(w->verticalZoom, 8.0f);
    w->redrawMode = 5;
    DoEditMenu(kEditInsertionAtStart);
    EXPECT_FLOAT_EQ(w->verticalZoom, 8.0f);
    EXPECT_EQ(w->redrawMode, 5) << "nothing is redrawn at the bound";
    for (int i = 0; i < 7; ++i)
        DoEditMenu(kEditInsertionAtEnd);
    EXPECT_FLOAT_EQ(w->verticalZoom, 0.125f);
}

// The clipboard's workspace is replaced on every Copy and Cut, and closing a document that used it
// (or quitting) frees it: none of these is a missing file to warn of.
TEST_F(EditTest, ClipboardWorkspacesComeAndGoWithoutAlerts)
{
    const int16_t kSteps[][2] = {{kEditCut, kEditCopy}, {kEditCopy, kEditCut}, {kEditCut, kEditCut}};
    for (const auto& steps : kSteps)
    {
        SCOPED_TRACE(steps[0] * 100 + steps[1]);
        RURWin* w = MakeMarkedDocument();
        for (int16_t item : steps)
        {
            w = Doc();
            w->selStart = 1000;
            w->selEnd = 2000;
            EXPECT_TRUE(DoEditMenu(item));
            ASSERT_NE(CCP.file, nullptr);
            EXPECT_NE(CCP.file->dataRef, 0);
            EXPECT_EQ(CCP.length, 1000);
        }
        EXPECT_TRUE(AlertTexts().empty()) << (AlertTexts().empty() ? "" : AlertTexts()[0]);
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        CCP_Clear();
        EXPECT_TRUE(AlertTexts().empty()) << (AlertTexts().empty() ? "" : AlertTexts()[0]);
        platform::alert::ClearRecordedAlerts();
    }
}

// Paste on one side of a stereo document. Over a selection it is refused, as deleting the selection
// would take the unselected side's audio with it (the whole document on that side after Select All);
// at an insertion point the clipboard goes into the selected side and the other side gets silence of
// the clipboard's length, its own audio moved on whole.
TEST_F(EditTest, PasteOnOneSideOfAStereoDocumentKeepsTheOtherSide)
{
    RURWin* source = MakeDocument(MakeSignal(16, 2, 2000));
    source->selStart = 100;
    source->selEnd = 400;
    source->selChannel = 2;
    ASSERT_EQ(CCP_Copy(source), 0);
    RURWin* w = MakeDocument(MakeSignal(16, 2, 2000));
    w->blending = 0;
    currRURWin = int16_t(w - gafmWin);
    ASSERT_EQ(RUR_WinMakeUndoable(w, "to Original", 0, 0, 0), 0);
    const std::vector<int32_t> start = EditorTest::Samples(w, 0, 2000);
    const int32_t chain = RUR_UndoChainLength(w);

    w->selStart = 0;
    w->selEnd = 2000;
    w->selChannel = 0;
    EXPECT_TRUE(DoEditMenu(kEditPaste));
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_NE(
        AlertTexts()[0].find("This operation cannot be completed on just one side of a stereo document.  "
                             "Make a stereo selection and try again."),
        std::string::npos)
        << AlertTexts()[0];
    w = Doc();
    ASSERT_EQ(w->editList->length, 2000);
    EXPECT_TRUE(EditorTest::Samples(w, 0, 2000) == start);
    EXPECT_EQ(RUR_UndoChainLength(w), chain);
    platform::alert::ClearRecordedAlerts();

    // Left side at frame 500: left = document 0-500, clipboard (source 100-400), document 500-2000;
    // right = document 0-500, 300 zeros, document 500-2000.
    w->selStart = w->selEnd = 500;
    EXPECT_TRUE(DoEditMenu(kEditPaste));
    EXPECT_TRUE(AlertTexts().empty()) << (AlertTexts().empty() ? "" : AlertTexts()[0]);
    w = Doc();
    ASSERT_EQ(w->editList->length, 2300);
    std::vector<int32_t> want;
    for (int32_t f = 0; f < 2300; ++f)
    {
        const int32_t from = f < 500 ? f : f < 800 ? -1 : f - 300;
        want.push_back(from >= 0 ? Value(from, 0, 16) : Value(f - 500 + 100, 0, 16));
        want.push_back(from >= 0 ? Value(from, 1, 16) : 0);
    }
    EXPECT_TRUE(EditorTest::Samples(w, 0, 2300) == want);
}
