#include "edit_fixture.h"

#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_win_menus.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_menus.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_routines.h"
#include "platform/mp/timing.h"

namespace
{

uint32_t Key(uint8_t code, char c)
{
    return uint32_t(code) << 8 | uint8_t(c);
}

// Types a word into the auto-locator as key-down messages (letter keys by their codes).
void TypeLocator(const char* text)
{
    for (const char* p = text; *p; ++p)
        AWM_AutoLocatorKeypress(Key(0, *p));
}

} // namespace

class MenusTest : public EditTest
{
protected:
    // An empty new document with a window of its own.
    RURWin* NewWindowDocument()
    {
        EXPECT_EQ(RUR_WinNew(false, nullptr, false), 1);
        EXPECT_EQ(RUR_WinSetup(nullptr, false), 1);
        return Doc();
    }
};

TEST_F(MenusTest, TheAutoLocatorFindsTheFirstMarkerContainingTheTypedText)
{
    RURWin* w = MakeMarkedDocument(true);
    RUR_NewMarker(w, 3000, "Chorus", false, false);
    RUR_NewMarker(w, 7500, "Verse 2", false, false);
    RUR_NewMarker(w, 9500, "verse 3", false, false);
    w->viewStart = 0;
    w->viewEnd = 1000;
    w->wholeShown = 0; // the last draw showed the whole document; this view does not
    gLocatorKeys[0] = 0;
    gTypingLocatorKeys = 0;
    TypeLocator("ver");
    EXPECT_STREQ(gLocatorKeys, "ver");
    EXPECT_EQ(gTypingLocatorKeys, 1);
    AWM_AutoLocatorKeypress(Key(36, '\r'));
    // "VER" is in "VERSE 2" (table order before "verse 3"): centred, and the insertion point moves.
    EXPECT_EQ(gTypingLocatorKeys, 0);
    EXPECT_STREQ(gLocatorKeys, "");
    EXPECT_EQ(w->selStart, 7500);
    EXPECT_EQ(w->selEnd, 7500);
    EXPECT_EQ(w->viewStart, 7000);
    EXPECT_EQ(w->viewEnd, 8000);

    // Delete edits the text; a 32nd character is ignored; number-row keys are not collected.
    TypeLocator("ab");
    AWM_AutoLocatorKeypress(Key(51, 8));
    EXPECT_STREQ(gLocatorKeys, "a");
    AWM_AutoLocatorKeypress(Key(51, 8));
    AWM_AutoLocatorKeypress(Key(51, 8));
    EXPECT_STREQ(gLocatorKeys, "");
    TypeLocator("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"); // 31
    AWM_AutoLocatorKeypress(Key(0, 'c'));
    AWM_AutoLocatorKeypress(Key(18, '1'));
    EXPECT_EQ(std::string(gLocatorKeys), std::string(31, 'b'));
    // Keypad digits become digits.
    gLocatorKeys[0] = 0;
    AWM_AutoLocatorKeypress(Key(83, '1'));
    AWM_AutoLocatorKeypress(Key(92, '9'));
    EXPECT_STREQ(gLocatorKeys, "19");

    // A key after a pause of more than 90 ticks jumps (without moving the insertion point) and is
    // itself dropped.
    gLocatorKeys[0] = 0;
    TypeLocator("chor");
    gALLastKeyPress = TickCount() - 100;
    AWM_AutoLocatorKeypress(Key(0, 'x'));
    EXPECT_EQ(gTypingLocatorKeys, 0);
    EXPECT_STREQ(gLocatorKeys, "");
    EXPECT_EQ(w->viewStart, 2500);
    EXPECT_EQ(w->selStart, 7500) << "the poll's jump leaves the insertion point";
}

TEST_F(MenusTest, GoToCentresSelectionEdgesLoopAndNamedMarker)
{
    RURWin* w = MakeMarkedDocument(true);
    w->viewStart = 0;
    w->viewEnd = 2000;
    w->wholeShown = 0;
    w->selStart = 3000;
    w->selEnd = 5000;
    struct Case
    {
        int16_t item;
        int32_t viewStart, selStart, selEnd;
    };
    // A 2,000-frame view centred on the frame: frame - 1,000.
    const Case cases[] = {{1, 2000, 3000, 5000}, {2, 4000, 3000, 5000}, {3, 7000, 8000, 8000}, {4, 8000, 9000, 9000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        DoGotoMenu(c.item);
        EXPECT_EQ(w->viewStart, c.viewStart);
        EXPECT_EQ(w->selStart, c.selStart);
        EXPECT_EQ(w->selEnd, c.selEnd);
    }
    TypeThenReturn("C");
    DoGotoMenu(5);
    EXPECT_EQ(w->selStart, 6000);
    EXPECT_EQ(w->viewStart, 5000);
    TypeThenReturn("c"); // the exact name is needed
    DoGotoMenu(5);
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_NE(AlertTexts()[0].find("could not find a marker by that name"), std::string::npos);
    EXPECT_EQ(w->selStart, 6000);
}

TEST_F(MenusTest, TheScrubMenuChecksOneItem)
{
    ASSERT_TRUE(SetUpMenus());
    for (int16_t item : {7, 2, 10})
    {
        DoScrubMenu(item);
        EXPECT_EQ(ThePreferences().ScrubbingTime, item);
        MenuHandle menu = RUR_Menu(kScrubMenuID);
        for (int16_t i = 1; i <= 10; ++i)
        {
            CharParameter mark = 0;
            GetItemMark(menu, MenuItemIndex(i), &mark);
            EXPECT_EQ(mark != 0, i == item) << i;
        }
    }
}

TEST_F(MenusTest, TilingTwoAndFiveDocuments)
{
    Rect area{};
    RUR_GetLargestWorkspace(&area);
    const int W = area.right - area.left, H = area.bottom - area.top;
    struct Case
    {
        int documents;
        int grid;
        int cellHeight; // by hand: rows left empty give their height to the others
    };
    // 2: grid 2, one row empty, H/2 + (H/2) x 1 / 1; 5: grid 3, (9 - 5) / 3 = 1 row empty, H/3 + (H/3) x 1 / 2.
    const Case cases[] = {{2, 2, H / 2 + (H / 2) * 1 / 1}, {5, 3, H / 3 + (H / 3) * 1 / 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.documents);
        for (int i = 0; i < c.documents; ++i)
            NewWindowDocument();
        AWM_TileWindows(true);
        const int cellW = W / c.grid;
        for (int i = 0; i < c.documents; ++i)
        {
            const RURWin& w = gafmWin[i];
            const int col = i % c.grid, row = c.documents > 2 ? i / c.grid : 0;
            EXPECT_EQ(w.savedLeft, area.left + col * cellW) << i;
            EXPECT_EQ(w.savedTop, area.top + row * c.cellHeight) << i;
            EXPECT_EQ(w.savedWidth, cellW - 12) << i;
            EXPECT_EQ(w.savedHeight, (c.cellHeight - 24) & ~1) << i << " (heights are kept even)";
            EXPECT_EQ(w.zoomed, 0);
        }
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
    }
}

TEST_F(MenusTest, StackingStepsEachWindowRightAndDown)
{
    for (int i = 0; i < 3; ++i)
        NewWindowDocument();
    GDHandle device = GetMainDevice();
    const Rect screen = (*device)->gdRect;
    ThePreferences().gShowToolbar = 0;
    AWM_StackWindows();
    for (int i = 0; i < 3; ++i)
    {
        int16_t left = 0, top = 0;
        AWM_GetWindowPosition(gafmWin[i].window, &left, &top);
        // Each window's content goes to (screen left + 8 (i + 1), screen top + 32 + 16 (i + 1)).
        EXPECT_EQ(left, screen.left + 8 * (i + 1)) << i;
        EXPECT_EQ(top, screen.top + 32 + 16 * (i + 1)) << i;
    }
    while (numRURWin > 0)
        RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
}

TEST_F(MenusTest, SmallRoutines)
{
    RURWin* w = MakeMarkedDocument();
    // A region near the start shows from frame 0, keeping the view's width.
    w->viewStart = 5000;
    w->viewEnd = 9000;
    AWM_HiliteAndShowRegion(w, 0, false); // R1, 2,000 to 2,500
    EXPECT_EQ(w->selStart, 2000);
    EXPECT_EQ(w->selEnd, 2500);
    EXPECT_EQ(w->viewStart, 0);
    EXPECT_EQ(w->viewEnd, 4000);
    RUR_DeleteAllRML(w);
    EXPECT_EQ(w->markerCount, 0);
    EXPECT_EQ(w->regionCount, 0);
    EXPECT_EQ(w->loopCount, 0);
    EXPECT_EQ(w->loops[0].startMarkerID, 8) << "the loop entry's data stays";
    // Decibels of a slider percentage: 20 log10(p / 100).
    EXPECT_FLOAT_EQ(PercentTodB(100), 0.0f);
    EXPECT_NEAR(PercentTodB(50), -6.0206, 1e-4);
    EXPECT_NEAR(PercentTodB(-50), -6.0206, 1e-4) << "a negative percentage cuts by its magnitude";
    EXPECT_NEAR(PercentTodB(-200), 6.0206, 1e-4);
    EXPECT_NEAR(PercentTodB(1000), 20.0, 1e-4);
}
