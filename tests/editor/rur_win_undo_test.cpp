#include "edit_fixture.h"


namespace
{

struct State
{
    std::vector<int16_t> samples;
    std::vector<std::string> markers;
    int16_t regions, loops;
    int32_t selStart, selEnd;

    bool operator==(const State&) const = default;
};

} // namespace

class UndoTest : public EditTest
{
protected:
    static State Now(RURWin* w)
    {
        return State{Samples(w), Markers(w), w->regionCount, w->loopCount, w->selStart, w->selEnd};
    }

    // Six edits of every kind; the state after each (index 0 the start).
    std::vector<State> MakeEdits(RURWin*& w)
    {
        struct Step
        {
            int16_t item;
            bool option;
            int32_t s, e;
        };
        const Step steps[] = {
            {kEditCut, false, 4000, 5000},    {kEditPaste, false, 1000, 1000}, {kEditDelete, true, 1900, 2600},
            {kEditInsert, false, 300, 800},   {kEditSilence, false, 50, 90},   {kEditCrop, false, 200, 8000},
        };
        std::vector<State> states{Now(w)};
        for (const Step& s : steps)
        {
            w->selStart = s.s;
            w->selEnd = s.e;
            kbdOPT = s.option;
            DoEditMenu(s.item);
            kbdOPT = 0;
            w = Doc();
            states.push_back(Now(w));
        }
        return states;
    }
};

TEST_F(UndoTest, UndoingEveryEditReturnsToTheStartAndRedoReplaysThem)
{
    RURWin* w = MakeMarkedDocument();
    const std::vector<State> states = MakeEdits(w);
    ASSERT_EQ(RUR_UndoChainLength(w), 7);
    // Shift keeps the view and selection the snapshots hold, so whole states compare.
    kbdSHIFT = 1;
    for (size_t i = states.size() - 1; i > 0; --i)
    {
        SCOPED_TRACE(i);
        DoEditMenu(kEditUndo);
        const State now = Now(w);
        EXPECT_TRUE(now.samples == states[i - 1].samples) << "sample for sample";
        EXPECT_EQ(now.markers, states[i - 1].markers);
        EXPECT_EQ(now.regions, states[i - 1].regions);
        EXPECT_EQ(now.loops, states[i - 1].loops);
    }
    EXPECT_STREQ(w->undoNewest->undoName, "to Original");
    DoEditMenu(kEditUndo); // nothing older
    EXPECT_TRUE(Now(w).samples == states[0].samples);
    for (size_t i = 1; i < states.size(); ++i)
    {
        SCOPED_TRACE(i);
        DoEditMenu(kEditRedo);
        EXPECT_TRUE(Samples(w) == states[i].samples);
        EXPECT_EQ(Markers(w), states[i].markers);
    }
    const int32_t position = RUR_UndoChainPosition(w);
    DoEditMenu(kEditRedo); // nothing newer
    EXPECT_EQ(RUR_UndoChainPosition(w), position);
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(UndoTest, UndoWithoutShiftShowsWhereTheEditHappened)
{
    RURWin* w = MakeMarkedDocument();
    w->selStart = w->selEnd = 9000;
    DoEditMenu(kEditPaste); // 300 frames at 9,000: the snapshot records 9,000 and 300
    w->viewStart = 8000;
    w->viewEnd = 10300;
    w->selStart = w->selEnd = 0;
    RUR_WinMakeUndoable(w, "view", 0, 0, false); // a marker-only step holding this view
    DoEditMenu(kEditUndo);
    DoEditMenu(kEditUndo);
    EXPECT_EQ(w->editList->length, 10000);
    EXPECT_EQ(w->selStart, 9000);
    EXPECT_EQ(w->selEnd, 9300);
    // Undo of an edit that ended at the end selects up to the length (the end is exclusive), so that
    // the last frame is in the selection a process then takes.
    DoEditMenu(kEditRedo);
    w->selStart = 10000;
    w->selEnd = 10300;
    DoEditMenu(kEditDelete); // records 10,000 and 300
    DoEditMenu(kEditUndo);
    EXPECT_EQ(w->editList->length, 10300);
    EXPECT_EQ(w->selStart, 10000);
    EXPECT_EQ(w->selEnd, 10300);
    // One that reaches past the document as undo leaves it stops at its end: a paste at the end
    // undone leaves the insertion point there.
    w->selStart = w->selEnd = 10300;
    DoEditMenu(kEditPaste); // records 10,300 and 300
    DoEditMenu(kEditUndo);
    EXPECT_EQ(w->editList->length, 10300);
    EXPECT_EQ(w->selStart, 10300);
    EXPECT_EQ(w->selEnd, 10300);
}

TEST_F(UndoTest, ANewEditAfterUndoReleasesTheRedoBranch)
{
    RURWin* w = MakeMarkedDocument();
    const std::vector<State> states = MakeEdits(w);
    kbdSHIFT = 1;
    for (int i = 0; i < 3; ++i)
        DoEditMenu(kEditUndo);
    ASSERT_EQ(RUR_UndoChainPosition(w), 4);
    w->selStart = 0;
    w->selEnd = 10;
    DoEditMenu(kEditDelete);
    EXPECT_EQ(RUR_UndoChainLength(w), 5) << "the three undone snapshots are gone";
    EXPECT_EQ(w->undoNewest->undoNewest, nullptr);
    DoEditMenu(kEditRedo);
    EXPECT_EQ(RUR_UndoChainPosition(w), 5);
    DoEditMenu(kEditUndo);
    EXPECT_TRUE(Samples(w) == states[3].samples) << "undo goes back to the state before the new edit";
}

TEST_F(UndoTest, TheHistoryIsCappedButKeepsTheOriginal)
{
    gUndoStepLimit = 4;
    RURWin* w = MakeMarkedDocument();
    const std::vector<State> states = MakeEdits(w);
    EXPECT_EQ(RUR_UndoChainLength(w), 4);
    EXPECT_STREQ(RUR_GetFirstEdit(w)->undoName, "to Original");
    kbdSHIFT = 1;
    DoEditMenu(kEditUndo);
    EXPECT_TRUE(Samples(w) == states[5].samples);
    DoEditMenu(kEditUndo);
    EXPECT_TRUE(Samples(w) == states[4].samples);
    DoEditMenu(kEditUndo);
    EXPECT_TRUE(Samples(w) == states[0].samples) << "the oldest intermediate steps were released";
    EXPECT_EQ(Markers(w), states[0].markers);
}

TEST_F(UndoTest, AFailedCopyLeavesTheDocumentAndTheChain)
{
    // Undo from the state after an Option-Delete (6 markers, no regions) back to the start (9 markers,
    // 2 regions, 1 edit) needs, in order: 3 marker name blocks (1-3), 2 region name blocks (4, 5),
    // the edit list (6) and its block of edits (7).
    struct Case
    {
        const char* what;
        int32_t failAt;
        const char* message;
    };
    const Case cases[] = {
        {"a marker name", 1, "Not enough memory to undo this action."},
        {"a region name", 4, "Not enough memory to undo this action."},
        {"the edit list", 6, "Not enough memory to undo this action."},
        {"the edits", 7, "Not enough memory to undo this action.  (copying edits)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RURWin* w = MakeMarkedDocument();
        w->selStart = 2400;
        w->selEnd = 5600;
        kbdOPT = 1;
        DoEditMenu(kEditDelete);
        kbdOPT = 0;
        w->selStart = 0;
        w->selEnd = 100;
        DoEditMenu(kEditDelete);
        kbdSHIFT = 1;
        DoEditMenu(kEditUndo);
        const State before = Now(w);
        RURWin* current = w->undoNewest;
        AAMEditList* list = w->editList;
        platform::alert::ClearRecordedAlerts();
        gUndoFailAllocation = c.failAt;
        DoEditMenu(kEditUndo);
        EXPECT_EQ(gUndoFailAllocation, 0) << "the failure was reached";
        EXPECT_TRUE(Now(w) == before) << "document unchanged";
        EXPECT_EQ(w->undoNewest, current) << "chain unchanged";
        EXPECT_EQ(w->editList, list);
        ASSERT_EQ(AlertTexts().size(), 1u);
        EXPECT_NE(AlertTexts()[0].find(c.message), std::string::npos) << AlertTexts()[0];
        // Once memory is back the same undo works.
        DoEditMenu(kEditUndo);
        EXPECT_STREQ(w->undoNewest->undoName, "to Original");
        EXPECT_EQ(Markers(w), (std::vector<std::string>{"A@1000", "R1@2000", "R1@2500", "B@4500", "R2@5500", "C@6000",
                                                        "R2@7000", "beg loop@8000", "end loop@9000"}));
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        CCP_Clear();
        kbdSHIFT = 0;
        platform::alert::ClearRecordedAlerts();
    }
}

TEST_F(UndoTest, AFailedSnapshotKeepsTheEditAndTheChain)
{
    RURWin* w = MakeMarkedDocument();
    for (int32_t failAt : {1, 2, 12, 13, 14})
    {
        SCOPED_TRACE(failAt);
        RURWin* current = w->undoNewest;
        const int32_t length = RUR_UndoChainLength(w);
        // 1 the snapshot block, 2-10 the marker names, 11-12 the region names, 13 the edit list, 14 its edits.
        gUndoFailAllocation = failAt;
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Edit Marker", 0, 0, false), -1);
        EXPECT_EQ(gUndoFailAllocation, 0);
        EXPECT_EQ(w->undoNewest, current);
        EXPECT_EQ(RUR_UndoChainLength(w), length);
        ASSERT_FALSE(AlertTexts().empty());
        platform::alert::ClearRecordedAlerts();
    }
}
