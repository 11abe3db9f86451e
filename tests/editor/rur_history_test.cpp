// The edit-history dialog opened from the Edit menu on a real document: its rows, the current step's
// mark, and moving the document to a chosen step with Go To and with a double-click.

#include "modal_script.h"
#include "shell_fixture.h"

#include "editor/common/dialog_helpers.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/dialogs/rur_history.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win_undo.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Lists.h"

#include <ctime>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

class HistoryDialog : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        ThePreferences().mousePosMode = 1; // samples
        const std::string path = mPath + "/take.aif";
        OpenMonoAIFF(path, 44100);
        ASSERT_EQ(numRURWin, 1);
        w = &gafmWin[0];
        mTitle = std::string(reinterpret_cast<char*>(w->title + 1), w->title[0]) + " Edits";
    }
    // The rows of the dialog's list.
    static std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        ListBounds bounds{};
        GetListDataBounds(theList, &bounds);
        for (int16_t r = 0; r < bounds.bottom; ++r)
        {
            char text[512];
            int16_t n = sizeof text;
            LGetCell(text, &n, Cell{r, 0}, theList);
            rows.emplace_back(text, size_t(n));
        }
        return rows;
    }
    // A row as made by hand: the mark, ctime's text with its newline made a space, the action, the range.
    static std::string Row(const char* mark, const RURWin* step, const std::string& range)
    {
        const std::time_t t = step->undoTime;
        std::string stamp = std::ctime(&t);
        stamp.back() = ' ';
        return std::string(mark) + " " + stamp + ": " + step->undoName + range;
    }
    // A point in the list's row (rows of Monaco 9 are at least 9 pixels high; a point 4 pixels into
    // a row lies in it for any height up to 16).
    static Point RowPoint(DialogRef d, int row)
    {
        Rect cell{};
        LRect(&cell, Cell{int16_t(row), 0}, theList);
        Rect content;
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        return Point{int16_t(content.top + cell.top + 4), int16_t(content.left + cell.left + 20)};
    }
    RURWin* w = nullptr;
    std::string mTitle;
};

TEST_F(HistoryDialog, RowsListEveryStepAndChoosingOneStepsTheDocumentThere)
{
    ASSERT_NE(RUR_GetFirstEdit(w), nullptr);
    RUR_NewMarker(w, 100, "one", false, true);
    ASSERT_EQ(RUR_WinMakeUndoable(w, "New Marker", 100, 0, 0), 0);
    RUR_NewMarker(w, 300, "two", false, true);
    ASSERT_EQ(RUR_WinMakeUndoable(w, "Gain", 1000, 2000, 1), 0);
    RURWin* first = RUR_GetFirstEdit(w);
    RURWin* second = first->undoNewest;
    RURWin* third = second->undoNewest;
    ASSERT_EQ(third, w->undoNewest);

    std::vector<std::string> opening, afterGoTo, afterDoubleClick;
    int goToEnabled = -1;
    int rowInk = 0;
    int16_t markersAfterGoTo = -1;
    const size_t ran = PlayModal(
        mTitle,
        {[&](DialogRef d)
         {
             opening = Rows();
             ControlRef goTo = nullptr;
             GetDialogItemAsControl(d, 1, &goTo);
             goToEnabled = IsControlActive(goTo) ? 1 : 0;
             Rect row{};
             LRect(&row, Cell{0, 0}, theList);
             rowInk = DarkPixels(d, row);
             // Select the middle row and go to it: one undo.
             test::Click(RowPoint(d, 1));
             test::Click(BoxCentre(GlobalItemBox(d, 1)));
             return true;
         },
         [&](DialogRef)
         {
             if (w->undoNewest != second)
                 return false;
             afterGoTo = Rows();
             markersAfterGoTo = w->markerCount;
             return true;
         },
         [&](DialogRef d)
         {
             // A double-click on the last row redoes the step.
             test::Click(RowPoint(d, 2));
             test::Click(RowPoint(d, 2));
             return true;
         },
         [&](DialogRef d)
         {
             if (w->undoNewest != third)
                 return false;
             afterDoubleClick = Rows();
             test::Click(BoxCentre(GlobalItemBox(d, 2)));
             return true;
         }},
        [] { DoCommand(int32_t(kEditMenuID) << 16 | 3); });
    EXPECT_EQ(ran, 4u);
    const std::vector<std::string> expected = {
        Row("+", first, " at 0"),
        Row("+", second, " at 100"),
        Row("\xA5", third, " from 1000 to 3000"), // "•" in Mac Roman
    };
    EXPECT_EQ(opening, expected);
    EXPECT_EQ(goToEnabled, 1) << "the current row starts selected";
    EXPECT_GT(rowInk, 0) << "the first row's text is drawn";
    EXPECT_EQ(afterGoTo, (std::vector<std::string>{Row("+", first, " at 0"), Row("\xA5", second, " at 100"),
                                                   Row("+", third, " from 1000 to 3000")}));
    EXPECT_EQ(markersAfterGoTo, 1);
    EXPECT_EQ(afterDoubleClick, expected);
    EXPECT_EQ(w->markerCount, 2);
    EXPECT_EQ(gListActive, 0);
    EXPECT_EQ(theList, nullptr);
}

TEST_F(HistoryDialog, ChoosingTheFirstRowUndoesEveryLaterStep)
{
    for (int i = 0; i < 4; ++i)
    {
        RUR_NewMarker(w, 100 * (i + 1), "m", false, true);
        ASSERT_EQ(RUR_WinMakeUndoable(w, "New Marker", 100 * (i + 1), 0, 0), 0);
    }
    RURWin* first = RUR_GetFirstEdit(w);
    const size_t ran = PlayModal(mTitle,
                                 {[&](DialogRef d)
                                  {
                                      test::Click(RowPoint(d, 0));
                                      test::Click(RowPoint(d, 0));
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (w->undoNewest != first)
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                      return true;
                                  }},
                                 [] { DoCommand(int32_t(kEditMenuID) << 16 | 3); });
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(w->undoNewest, first);
    EXPECT_EQ(w->markerCount, 0);
    EXPECT_EQ(RUR_UndoChainLength(w), 5) << "the later steps stay to be redone";
}

// The dialog is titled with the document's name as its window shows it, in any script: a file named
// "Café 日本.aif" gives "Café 日本.aif Edits". The title is read as the window keeps it (UTF-8), and Done
// closes the dialog.
TEST_F(HistoryDialog, TheTitleKeepsTheDocumentsUtf8Name)
{
    const std::string name = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.aif";
    OpenMonoAIFF(mPath + "/" + name, 44100);
    ASSERT_EQ(numRURWin, 2);
    ASSERT_EQ(currRURWin, 1);
    static std::string seen;
    seen.clear();
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(
        GetMainEventLoop(), 0.05, 0.05,
        [](EventLoopTimerRef, void*)
        {
            WindowRef front = FrontWindow();
            CFStringRef title = nullptr;
            if (!seen.empty() || !front || CopyWindowTitleAsCFString(front, &title) != noErr || !title)
                return;
            const std::string text = platform::cf::ToUTF8(title);
            CFRelease(title);
            if (text.size() < 6 || text.compare(text.size() - 6, 6, " Edits") != 0)
                return;
            seen = text;
            test::Click(BoxCentre(GlobalItemBox(GetDialogFromWindow(front), 2)));
        },
        nullptr, &timer);
    DoCommand(int32_t(kEditMenuID) << 16 | 3);
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(seen, name + " Edits");
    EXPECT_EQ(theList, nullptr);
}

} // namespace
