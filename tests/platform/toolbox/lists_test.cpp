// The List Manager and the list-box control: cells as rows come and go, selection by clicks with their
// modifiers, double-clicks, scrolling, drawing, and a list box in a dialog answered by injected clicks.

#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Lists.h"
#include "platform/toolbox/dialog_items.h"
#include "toolbox_fixture.h"

#include <set>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

constexpr int16_t kRowHeight = 20;
const Rect kContent{100, 100, 400, 500};
const Rect kView{10, 10, 110, 210}; // five rows of 20 pixels

// Gives a test a 400 by 300 window holding one list of a single column and no rows. A test fills
// the list with AddRows, clicks through RowPoint and ClickAt, and reads the outcome back with
// Text, Selected and Top. RowPoint and ClickAt work in global coordinates, while the list takes
// points local to the window, so kContent's origin is added or subtracted between the two.
class ListTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        window = Make(kDocumentWindowClass, kContent);
        // One column from the start, so AddRows has a column 0 to write into; the bottom and right
        // bounds are exclusive.
        ListBounds data{0, 0, 0, 1};
        list = LNew(&kView, &data, Point{kRowHeight, 0}, 0, window, true, false, false, true);
        ASSERT_NE(list, nullptr);
        Drain();
    }
    void TearDown() override
    {
        // The list goes before the base fixture is torn down. In AListOutlivesItsWindowQuietly its
        // window is already disposed by then, so LDispose has to manage without one.
        LDispose(list);
        ToolboxTest::TearDown();
    }

    void AddRows(const std::vector<std::string>& texts)
    {
        for (const std::string& t : texts)
        {
            // A row number past the end appends, and the number returned is where the row really
            // landed; the text must go to that one, not to 32767.
            int16_t row = LAddRow(1, 32767, list);
            LSetCell(t.data(), int16_t(t.size()), Cell{row, 0}, list);
        }
    }
    std::string Text(int16_t row, int16_t column = 0)
    {
        char bytes[64];
        // Goes in as the buffer's room and comes back as the bytes copied, so a text longer than
        // 64 bytes would be cut here.
        int16_t length = sizeof bytes;
        LGetCell(bytes, &length, Cell{row, column}, list);
        return std::string(bytes, size_t(length));
    }
    std::set<int> Selected()
    {
        std::set<int> rows;
        Cell c{0, 0};
        // The search starts at c itself and writes the cell found back into it; without the step
        // to the next row it would find the same cell for ever. The step keeps the column, so this
        // suits one-column lists: after a find at row 1, column 1, a selected cell at row 2,
        // column 0 would be passed over.
        while (LGetSelect(true, &c, list))
        {
            rows.insert(c.v);
            ++c.v;
        }
        return rows;
    }
    int16_t Top()
    {
        ListBounds visible;
        GetListVisibleCells(list, &visible);
        return visible.top;
    }
    // The global point in the middle of a row as it shows now, well right of its text.
    Point RowPoint(int row)
    {
        // Counts from the top row in view: row 3 is at v = 100 + 10 + 60 + 10 = 180 unscrolled,
        // and at 140 once Top() is 2. A row scrolled out of view gives a point outside it.
        return Pt(kContent.left + kView.left + 150,
                  kContent.top + kView.top + (row - Top()) * kRowHeight + 10);
    }
    // Clicks at a global point and hands the mouse-down to LClick as a window's event loop would.
    Boolean ClickAt(Point global, EventModifiers modifiers = 0)
    {
        test::Click(global, modifiers);
        EventRecord e{};
        // Drops whatever is queued ahead of the press, such as the release of an earlier click. An
        // empty queue ends the loop too, and the check below then reports the missing press.
        while (GetNextEvent(everyEvent, &e) && e.what != mouseDown)
        {
        }
        EXPECT_EQ(e.what, mouseDown);
        // A Point is built with v first, unlike Pt, which takes h first.
        Point local{int16_t(e.where.v - kContent.top), int16_t(e.where.h - kContent.left)};
        return LClick(local, e.modifiers, list);
    }

    WindowRef window = nullptr;
    ListHandle list = nullptr;
};

TEST_F(ListTest, CellsKeepTheirBytesAsRowsAndColumnsComeAndGo)
{
    AddRows({"alpha", "beta", "gamma"});
    EXPECT_EQ(LAddRow(1, 1, list), 1); // before beta
    EXPECT_EQ(Text(0), "alpha");
    EXPECT_EQ(Text(1), "");
    EXPECT_EQ(Text(2), "beta");
    EXPECT_EQ(LAddColumn(1, 0, list), 0); // the text moves to column 1
    EXPECT_EQ(Text(3, 1), "gamma");
    EXPECT_EQ(Text(3, 0), "");
    ListBounds data;
    GetListDataBounds(list, &data);
    EXPECT_EQ(data.bottom, 4);
    EXPECT_EQ(data.right, 2);

    // A short buffer takes what fits; a cell outside the list gives nothing.
    char two[2];
    // LGetCell overwrites the length with the bytes copied, so it is set to the buffer's room
    // again before the next call.
    int16_t length = sizeof two;
    LGetCell(two, &length, Cell{0, 1}, list);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(two, 2), "al");
    length = sizeof two;
    LGetCell(two, &length, Cell{9, 0}, list);
    EXPECT_EQ(length, 0);
    LClrCell(Cell{0, 1}, list);
    EXPECT_EQ(Text(0, 1), "");

    // The count comes first, then the row: alpha and the empty row go, and beta moves up to row 0.
    LDelRow(2, 0, list);
    EXPECT_EQ(Text(0, 1), "beta");
    LDelRow(0, 0, list); // every row
    GetListDataBounds(list, &data);
    EXPECT_EQ(data.bottom, 0);
}

TEST_F(ListTest, GetSelectWalksAlongRowsThenDown)
{
    AddRows({"a", "b", "c", "d"});
    LAddColumn(1, 1, list);
    LSetSelect(true, Cell{1, 1}, list);
    LSetSelect(true, Cell{3, 0}, list);
    Cell c{0, 0};
    // With false, the cell given is tested and no search is made.
    EXPECT_FALSE(LGetSelect(false, &c, list));
    ASSERT_TRUE(LGetSelect(true, &c, list));
    EXPECT_EQ(c.v, 1);
    EXPECT_EQ(c.h, 1);
    c.h = 2; // past the last column: the search goes on in the next row
    ASSERT_TRUE(LGetSelect(true, &c, list));
    EXPECT_EQ(c.v, 3);
    EXPECT_EQ(c.h, 0);
    // Row 4 is past the last row, so the search ends with nothing found.
    ++c.v;
    EXPECT_FALSE(LGetSelect(true, &c, list));
}

TEST_F(ListTest, ClicksSelectByTheirModifiers)
{
    struct Click
    {
        int row;
        EventModifiers modifiers;
    };
    struct Case
    {
        const char* what;
        OptionBits flags;
        std::vector<Click> clicks;
        std::set<int> selected;
    };
    // The Command case goes {1}, {1, 3}, {0, 1, 3}, {0, 3}. In the last case row 4 is the fifth
    // place in the view, inside the list's rectangle but below its four rows.
    const Case kCases[] = {
        {"a plain click selects only its row", 0, {{1, 0}, {3, 0}}, {3}},
        {"Shift extends to a range", 0, {{1, 0}, {3, shiftKey}}, {1, 2, 3}},
        {"Command adds and removes rows", 0, {{1, 0}, {3, cmdKey}, {0, cmdKey}, {1, cmdKey}}, {0, 3}},
        {"one-only lists ignore Shift", lOnlyOne, {{2, 0}, {3, shiftKey}}, {3}},
        {"a click past the last row clears", 0, {{1, 0}, {4, 0}}, {}},
    };
    AddRows({"a", "b", "c", "d"});
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        SetListSelectionFlags(list, c.flags);
        LClick(Point{1000, 1000}, 0, list); // outside: nothing happens
        // Clears what the case before left selected, so the result comes from this case's clicks.
        for (int row = 0; row < 4; ++row)
            LSetSelect(false, Cell{int16_t(row), 0}, list);
        // No click repeats the cell of the one before it, even from case to case (3 then 1, 1 then
        // 2), as LClick would answer a quick second click on a cell with true. A new case should
        // keep to that.
        for (const Click& click : c.clicks)
            EXPECT_FALSE(ClickAt(RowPoint(click.row), click.modifiers));
        EXPECT_EQ(Selected(), c.selected);
    }
}

TEST_F(ListTest, ASecondClickOnTheSameCellIsADoubleClick)
{
    AddRows({"a", "b", "c"});
    EXPECT_FALSE(ClickAt(RowPoint(1)));
    EXPECT_TRUE(ClickAt(RowPoint(1)));
    EXPECT_FALSE(ClickAt(RowPoint(1))); // a third click begins anew
    EXPECT_FALSE(ClickAt(RowPoint(2)));
    Cell last = LLastClick(list);
    EXPECT_EQ(last.v, 2);
    EXPECT_EQ(last.h, 0);
    EXPECT_FALSE(ClickAt(RowPoint(4))); // past the rows
    // A click below the rows leaves -1 as the last cell, so it cannot pair with a later click on a
    // row.
    EXPECT_EQ(LLastClick(list).v, -1);
}

TEST_F(ListTest, ScrollingStaysInsideTheRows)
{
    AddRows({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    ControlRef bar = GetListVerticalScrollBar(list);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetControl32BitMaximum(bar), 5); // ten rows, five in view
    // Columns come first, then rows, both relative to the present place: 0 + 100 is held at 5, and
    // the scroll by -1000 below at 0.
    LScroll(0, 100, list);
    EXPECT_EQ(Top(), 5);
    EXPECT_EQ(GetControl32BitValue(bar), 5);
    LScroll(-1000, -1000, list);
    EXPECT_EQ(Top(), 0);

    // The scroll bar's down arrow, clicked through LClick, moves one row.
    Rect b;
    GetControlBounds(bar, &b);
    EXPECT_FALSE(ClickAt(Pt(kContent.left + (b.left + b.right) / 2, kContent.top + b.bottom - 4)));
    EXPECT_EQ(Top(), 1);

    // A drag from the first row to below the view selects the range and scrolls on.
    LScroll(0, -1, list);
    // The row must be back in view first: with row 1 at the top, RowPoint(0) would fall above the
    // list. The drag ends 30 pixels below the view, and LClick follows the queued movements
    // itself.
    test::Drag(RowPoint(0), Pt(kContent.left + 150, kContent.top + kView.bottom + 30), 6);
    EventRecord e{};
    while (GetNextEvent(everyEvent, &e) && e.what != mouseDown)
    {
    }
    Point local{int16_t(e.where.v - kContent.top), int16_t(e.where.h - kContent.left)};
    LClick(local, 0, list);
    EXPECT_GT(Top(), 0);
    std::set<int> selected = Selected();
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(*selected.begin(), 0);
    // Row 5 is the first below the original view of rows 0 to 4, so reaching it takes scrolling.
    // How much further the drag gets is left open.
    EXPECT_GE(*selected.rbegin(), 5);

    LSetSelect(false, Cell{0, 0}, list);
    LScroll(0, 1000, list);
    LAutoScroll(list); // the first selected row, now row 1, comes to the top
    EXPECT_EQ(Top(), 1);
}

TEST_F(ListTest, TheSelectedRowIsDrawnInTheHighlight)
{
    AddRows({"a", "b"});
    LSetSelect(true, Cell{1, 0}, list);
    test::RunUntilIdle(0.1);
    // RowPoint is 150 pixels into the view, clear of the one-letter texts, so these pixels are the
    // rows' background.
    platform::graphics::Pixel on = test::ScreenPixel(RowPoint(1)), off = test::ScreenPixel(RowPoint(0));
    EXPECT_GT(on.b, on.r + 60); // blue
    EXPECT_GT(off.r, 240);      // white
    LActivate(false, list);
    test::RunUntilIdle(0.1);
    on = test::ScreenPixel(RowPoint(1));
    EXPECT_NEAR(on.r, on.b, 10); // grey when inactive
    // Equal red and blue would fit white as well; this rules it out.
    EXPECT_LT(on.r, 240);
}

TEST_F(ListTest, AListOutlivesItsWindowQuietly)
{
    AddRows({"a"});
    DisposeWindow(window);
    // The cells belong to the list, not to the window, so they can still be written and read.
    LSetCell("b", 1, Cell{0, 0}, list);
    EXPECT_EQ(Text(0), "b");
    EXPECT_FALSE(LClick(Point{20, 20}, 0, list));
    EXPECT_EQ(GetListPort(list), nullptr);
    EXPECT_EQ(GetListVerticalScrollBar(list), nullptr);
}

TEST_F(ListTest, AListBoxOwnsItsListAndTakesItsClicks)
{
    ControlRef box = nullptr;
    // Starts at 150, below the fixture's own list, which ends at 110 in the same window, so the
    // clicks meet the box alone.
    Rect bounds{150, 10, 252, 210};
    ASSERT_EQ(
        CreateListBoxControl(window, &bounds, false, 3, 1, false, true, kRowHeight, 0, false, nullptr, &box),
        noErr);
    // Borrowed from the control, which disposes of it; the test must not call LDispose on it.
    ListHandle owned = nullptr;
    Size size = 0;
    ASSERT_EQ(GetControlData(box, 0, kControlListBoxListHandleTag, sizeof owned, &owned, &size), noErr);
    EXPECT_EQ(size, Size(sizeof owned));
    ASSERT_NE(owned, nullptr);
    ControlKindRec kind{};
    GetControlKind(box, &kind);
    EXPECT_EQ(kind.kind, kControlKindListBox);
    Rect view;
    GetListViewBounds(owned, &view);
    EXPECT_TRUE(view.right <= bounds.right - 16 && view.top > bounds.top);

    // A click anywhere in the box, its scroll bar too, finds the box.
    ControlRef found = nullptr;
    // At h = 200 the point is right of the view, which ends at 194 or before, so it falls in the
    // scroll bar's strip and still gives the box.
    EXPECT_EQ(FindControl(Point{200, 200}, window, &found), kControlListBoxPart);
    EXPECT_EQ(found, box);
    Point row1{int16_t(view.top + kRowHeight + 5), 50};
    // Both clicks are queued before any tracking. The loops below take one press at a time, so the
    // first TrackControl sees a single click and the second the double-click.
    test::Click(Pt(kContent.left + row1.h, kContent.top + row1.v));
    test::Click(Pt(kContent.left + row1.h, kContent.top + row1.v));
    EventRecord e{};
    while (GetNextEvent(everyEvent, &e) && e.what != mouseDown)
    {
    }
    EXPECT_EQ(TrackControl(box, row1, nullptr), kControlListBoxPart);
    while (GetNextEvent(everyEvent, &e) && e.what != mouseDown)
    {
    }
    EXPECT_EQ(TrackControl(box, row1, nullptr), kControlListBoxDoubleClickPart);
    Cell c{1, 0};
    EXPECT_TRUE(LGetSelect(false, &c, owned));

    // The list goes with its control.
    DisposeControl(box);
    GetListViewBounds(owned, &view);
    EXPECT_TRUE(EmptyRect(&view));
}

TEST_F(ListTest, AListBoxInADialogAnswersItsItem)
{
    // Items are numbered from 1 in the order of their lines, which makes the list item 3; the
    // numbers are top, left, bottom, right.
    DialogRef d = platform::toolbox::NewDialogFromItemText(Rect{100, 100, 300, 400}, nullptr,
                                                           "button 160 200 180 280 \"OK\"\n"
                                                           "button 160 100 180 180 \"Cancel\"\n"
                                                           "list 10 10 112 210\n");
    ASSERT_NE(d, nullptr);
    ControlRef box = nullptr;
    ASSERT_EQ(GetDialogItemAsControl(d, 3, &box), noErr);
    ListHandle owned = nullptr;
    ASSERT_EQ(GetControlData(box, 0, kControlListBoxListHandleTag, sizeof owned, &owned, nullptr), noErr);
    for (int i = 0; i < 12; ++i)
        LAddRow(1, 32767, owned);
    Rect content, view;
    GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
    GetListViewBounds(owned, &view);
    Point cell;
    GetListCellSize(owned, &cell);

    // Two pixels into the second row. The click is queued beforehand because ModalDialog runs its
    // own event loop and returns once an item is hit.
    test::Click(Pt(content.left + view.left + 20, content.top + view.top + cell.v + 2));
    DialogItemIndex hit = 0;
    ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 3);
    Cell c{1, 0};
    EXPECT_TRUE(LGetSelect(false, &c, owned));

    // The down arrow scrolls one row: the click is tracked once, by the list.
    ControlRef bar = GetListVerticalScrollBar(owned);
    Rect b;
    GetControlBounds(bar, &b);
    test::Click(Pt(content.left + (b.left + b.right) / 2, content.top + b.bottom - 4));
    ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 3);
    EXPECT_EQ(GetControl32BitValue(bar), 1);
    DisposeDialog(d);
}

} // namespace
