// Typed times read back as seconds in every unit, and the ring of a window's last 32 selections.

#include "editor/documents/rur_win.h"
#include "editor/windows/rur_win_time.h"

#include <gtest/gtest.h>
#include <string>

// Checks the conversion of typed time texts to seconds, then the storing and recalling of window
// selections. The first two tests need only a local window value and plain text buffers. The
// history tests work on a record in the global window table, so their fixture initialises that
// table first and empties it afterwards. They write a selection into the window, store it, step
// backward or forward, and compare the window's fields with what was stored.
TEST(TypedTimes, EveryUnitReadsAsItsText)
{
    RURWin w{};
    // At 120 beats a minute a beat lasts 0.5 s and a 4-beat bar 2 s. So in unit 9, "2/1.0" is one
    // whole bar, 2 s, and "1/2.240" is one beat plus 240 of 480 ticks: 0.5 + 0.25 = 0.75 s.
    w.tempo = 120;
    w.beatsPerBar = 4;
    struct Case
    {
        int16_t unit;
        const char* text;
        double rate;
        // Offset for signed texts: "-10" at rate 10 with base 2 gives 2 - 10/10 = 1 s.
        double base;
        double seconds;
    };
    const Case cases[] = {
        {1, "44100", 44100, 0, 1.0},
        {1, "+10", 10, 2.0, 3.0},
        {1, "-10", 10, 2.0, 1.0},
        {2, "5", 44100, 0, 5},
        {2, "59", 44100, 0, 59},
        {2, "100", 44100, 0, 100},
        {2, ".5", 44100, 0, 0.5},
        {2, "1.5", 44100, 0, 1.5},
        {2, "1:30", 44100, 0, 90},
        {2, "1:02:03", 44100, 0, 3723},
        {2, "01:00:00.50000", 44100, 0, 3600.5},
        {2, "0:00.00049", 44100, 0, 0}, // finer than a millisecond: truncated
        {2, "1:30.50", 44100, 0, 90.5},
        {2, "1:30.5", 44100, 0, 90.5}, // a one-digit fraction counts
        {3, "00:00:01:15", 44100, 0, 1.5},
        {5, "00:00:00:05", 44100, 0, 0.2},
        {3, "10:05", 44100, 0, 36300}, // missing trailing pieces are 0: 10 hours 5 minutes
        {6, "00:00:00:12", 48000, 0, 0.5},
        {8, "00:00:00:30", 48000, 0, 0.5},
        {4, "00:00:00:30", 44100, 0, 30 / 29.97},
        {9, "1/1.0", 44100, 0, 0},
        {9, "2/1.0", 44100, 0, 2},
        {9, "1/2.240", 44100, 0, 0.75},
        {10, "75", 44100, 0, 1},
        {10, "+75", 44100, 4, 5},
        {11, "12", 44100, 0, 0},
        {11, "+12", 44100, 3, 3},
        {2, "", 44100, 0, 0},
        {3, "abc", 44100, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A string literal must not be written to, so each case is parsed from its own writable
        // copy.
        char text[256];
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_NEAR(AWM_ReadTime(&w, c.rate, text, c.unit, c.base), c.seconds, 1e-9)
            << "unit " << c.unit << " '" << c.text << "'";
    }
    // A beat now lasts 1 s, so the same 240 ticks are worth 0.5 s instead of 0.25 s.
    w.tempo = 60;
    char text[] = "1/1.240";
    EXPECT_NEAR(AWM_ReadTime(&w, 44100, text, 9, 0), 0.5, 1e-12);
    // A field wraps at 16 bits: 32768 frames of SMPTE 30 read as -32768.
    char wrapped[] = "00:00:00:32768";
    EXPECT_NEAR(AWM_ReadTime(&w, 30, wrapped, 3, 0), -32768.0 / 30, 1e-9);
}

TEST(TypedTimes, PiecesAndHelpers)
{
    int16_t position = 0;
    const char* text = "12: 7:x";
    EXPECT_EQ(AWM_GetNextTimeStringPiece(text, &position, ':'), 12);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(AWM_GetNextTimeStringPiece(text, &position, ':'), 7);
    EXPECT_EQ(AWM_GetNextTimeStringPiece(text, &position, ':'), 0); // no digits
    EXPECT_EQ(AWM_GetNextTimeStringPiece(text, &position, ':'), 0); // past the end
    // The text has 7 characters, so the position ends one beyond the terminator at index 7.
    EXPECT_EQ(position, 8);
    EXPECT_EQ(ColonCount("1:2:3"), 2);
    EXPECT_TRUE(AWM_ContainsCharacter("1.5", '.'));
    EXPECT_FALSE(AWM_ContainsCharacter("15", '.'));
    char one[] = "+";
    DeleteChar(one);
    EXPECT_STREQ(one, "");
    DeleteChar(one);
    EXPECT_STREQ(one, "");
}

namespace
{

struct Selection
{
    int32_t selStart, selEnd, viewStart, viewEnd;
    int16_t channel;
};

// Writes the fields as given, without ordering or storing them, so a test can hand over reversed
// pairs.
void Select(RURWin* w, Selection s)
{
    w->selStart = s.selStart;
    w->selEnd = s.selEnd;
    w->viewStart = s.viewStart;
    w->viewEnd = s.viewEnd;
    w->selChannel = s.channel;
}

// The label names the failing step, since the reported line lies in this helper and not in the
// test.
void ExpectShown(const RURWin* w, Selection s, const char* what)
{
    EXPECT_EQ(w->selStart, s.selStart) << what;
    EXPECT_EQ(w->selEnd, s.selEnd) << what;
    EXPECT_EQ(w->viewStart, s.viewStart) << what;
    EXPECT_EQ(w->viewEnd, s.viewEnd) << what;
    EXPECT_EQ(w->selChannel, s.channel) << what;
}

class History : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RUR_WinInit();
        const int16_t i = RUR_WinNewRecord(true);
        // A fatal failure here leaves SetUp before a negative index can reach the table, and the
        // test body is then skipped.
        ASSERT_GE(i, 0);
        w = &gafmWin[i];
        // Long enough for the largest positions used below, so clamping starts only once a test
        // shortens the document.
        w->editList->length = 100000;
    }
    void TearDown() override
    {
        // Ends only because removing record 0 lowers the count each time.
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
    }
    RURWin* w = nullptr;
};

} // namespace

TEST_F(History, PreviousAndNextStepThroughTheStoredSelections)
{
    const Selection a{10, 20, 0, 1000, 2}, b{30, 40, 0, 2000, 0}, c{50, 60, 100, 3000, 1};
    EXPECT_EQ(w->selHistoryIndex, 0);
    AWM_PreviousSelectionState(w); // nothing stored yet
    for (Selection s : {a, b, c})
    {
        Select(w, s);
        AWM_StoreSelectionState(w);
    }
    // The index names the next slot to fill. After three stores it is 3 and c sits in entry 2, so
    // the first step back lands on entry 1, b.
    AWM_PreviousSelectionState(w);
    ExpectShown(w, b, "first Previous");
    AWM_PreviousSelectionState(w);
    ExpectShown(w, a, "second Previous");
    AWM_PreviousSelectionState(w);
    ExpectShown(w, a, "a third Previous does nothing");
    AWM_NextSelectionState(w);
    ExpectShown(w, b, "Next");
    AWM_NextSelectionState(w);
    ExpectShown(w, c, "Next again");
    AWM_NextSelectionState(w);
    ExpectShown(w, c, "a further Next does nothing");
}

TEST_F(History, StoresInOrderWrapsAfter32AndClampsToTheDocument)
{
    // Both pairs are reversed on purpose: the stored entry must hold them in ascending order.
    Select(w, Selection{900, 100, 5000, 10, 2});
    AWM_StoreSelectionState(w);
    EXPECT_EQ(w->selHistory[0].selStart, 100);
    EXPECT_EQ(w->selHistory[0].selEnd, 900);
    EXPECT_EQ(w->selHistory[0].viewStart, 10);
    EXPECT_EQ(w->selHistory[0].viewEnd, 5000);

    // These 31 stores fill entries 1 to 31, with selStart i in entry i - 1, and bring the index
    // back to 0.
    for (int i = 2; i <= 32; ++i)
    {
        Select(w, Selection{i, i + 1, 0, 1000, 2});
        AWM_StoreSelectionState(w);
    }
    EXPECT_EQ(w->selHistoryIndex, 0);
    AWM_PreviousSelectionState(w); // from index 0: entry 30, the 31st store
    EXPECT_EQ(w->selStart, 31);
    Select(w, Selection{33, 34, 0, 1000, 2});
    // The step back moved the index, so it is reset to make the next store land on entry 0.
    w->selHistoryIndex = 0;
    AWM_StoreSelectionState(w); // the 33rd store overwrites the first
    EXPECT_EQ(w->selHistoryIndex, 1);
    EXPECT_EQ(w->selHistory[0].selStart, 33);

    // An entry past a document that has since become shorter comes back clamped to length - 1.
    Select(w, Selection{50, 90000, 0, 99000, 2});
    AWM_StoreSelectionState(w);
    Select(w, Selection{1, 2, 0, 10, 2});
    AWM_StoreSelectionState(w);
    // Shortened after storing, so the limit has to be applied on recall: 90000 and 99000 both
    // become 79999, while 50 stays.
    w->editList->length = 80000;
    AWM_PreviousSelectionState(w);
    EXPECT_EQ(w->selStart, 50);
    EXPECT_EQ(w->selEnd, 79999);
    EXPECT_EQ(w->viewEnd, 79999);
}
