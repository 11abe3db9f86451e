// The shared modal filter and the dialog helpers, driven through ModalDialog by injected keys and clicks.

#include "dialog_fixture.h"
#include "editor/documents/aam.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "platform/mp/timing.h"

#include <cstring>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

// Bounds run top, left, bottom, right, so the window is 160 high and 300 wide. The items line
// names the item list by its ID.
constexpr const char* kSettings = "bounds 100 100 260 400\nitems 700\ntitle \"Settings\"\n";
// Items are numbered from 1 in this order: OK is 1, Cancel 2, the edit field 3 and the check box
// 4. The tests use these numbers, so a new item belongs at the end.
constexpr const char* kSettingsItems = "button 120 210 140 290 \"OK\"\n"
                                       "button 120 110 140 190 \"Cancel\"\n"
                                       "edit 40 10 56 120 \"44100\"\n"
                                       "checkbox 70 10 90 200 \"Loop\"\n";
constexpr const char* kChooser = "bounds 100 100 260 400\nitems 701\ntitle \"Tracks\"\n";
constexpr const char* kChooserItems = "button 120 210 140 290 \"OK\"\n"
                                      "button 120 110 140 190 \"Cancel\"\n"
                                      "list 10 10 112 200\n";

class DialogHelperTest : public DialogFixture
{
protected:
    // The resources must be added before GetNewDialog, which looks them up by ID.
    void SetUp() override
    {
        DialogFixture::SetUp();
        Add("DLOG", 700, kSettings);
        Add("DITL", 700, kSettingsItems);
        Add("DLOG", 701, kChooser);
        Add("DITL", 701, kChooserItems);
        DialogHelpersInit();
        dialog = GetNewDialog(700, nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
        FixEditTextControls(dialog);
        // A value of -1 means that a sheet is waiting for its answer. Starting from -2 keeps
        // Return from answering one in the other tests.
        gSheetAnswer = -2;
        gMDWantsNullEvents = 0;
    }
    void TearDown() override
    {
        // The filter's list globals are cleared before the dialog closes, so nothing of one test's
        // list is left for the next.
        gListActive = 0;
        theList = nullptr;
        gListFont = 0;
        gLastKeyString[0] = 0;
        DisposeDialog(dialog);
        loop_undo_error.store(0);
        DialogFixture::TearDown();
    }
    // Makes one pass through ModalDialog with the shared filter. Input is queued beforehand, and
    // the result may be one of the filter's own numbers, such as kFilterIdleItem, which belong to
    // no item in the dialog.
    DialogItemIndex Run()
    {
        DialogItemIndex item = 0;
        ModalDialog(myAboutFilterUPP, &item);
        return item;
    }
    std::string Text(DialogItemIndex item)
    {
        Handle h = nullptr;
        GetDialogItem(dialog, item, nullptr, &h, nullptr);
        Str255 text;
        GetDialogItemText(h, text);
        // The text is a Pascal string: its length is in byte 0 and the letters start at byte 1.
        return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    }
    DialogRef dialog = nullptr;
};

TEST_F(DialogHelperTest, KeysBecomeTheItemsTheLoopsActOn)
{
    struct Case
    {
        uint8_t key;
        char ch;
        EventModifiers modifiers;
        DialogItemIndex item;
    };
    // Three different keys, sending 13 or 3, all confirm with item 1. A period cancels only with
    // Command.
    const Case kCases[] = {
        {36, '\r', 0, 1},
        {52, 3, 0, 1},
        {76, 3, 0, 1},
        {53, 27, 0, 2},
        {47, '.', cmdKey, 2},
        {126, 30, 0, kFilterUpItem},
        {125, 31, 0, kFilterDownItem},
        {15, 'r', cmdKey, kFilterCommandRItem},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.key);
        test::Type(c.key, c.ch, c.modifiers);
        EXPECT_EQ(Run(), c.item);
        // The filter also leaves the state of Command in kbdCMD, for loops that need it after the
        // item has come back.
        EXPECT_EQ(kbdCMD, c.modifiers & cmdKey ? 1 : 0);
    }
}

TEST_F(DialogHelperTest, TheIdlePumpRunsUnderTheDialog)
{
    // The pump's recovery after a lost loop runs on the first null event the filter sees.
    loop_undo_error.store(1);
    // Without this request the filter would keep idle time to itself and return no idle item.
    gMDWantsNullEvents = 1;
    DialogItemIndex item = 0;
    // The dialog's first drawing comes first; the loop draws it as the dialogs do.
    while ((item = Run()) == kFilterRedrawItem)
    {
        // The pair clears the window's update region. Left uncleared, the same redraw request
        // would come back and this loop would not end.
        BeginUpdate(GetDialogWindow(dialog));
        DrawDialog(dialog);
        EndUpdate(GetDialogWindow(dialog));
    }
    EXPECT_EQ(item, kFilterIdleItem);
    EXPECT_EQ(loop_undo_error.load(), 0);
}

TEST_F(DialogHelperTest, AReturnWhileASheetWaitsAnswersItToo)
{
    gSheetAnswer = -1;
    // A key event's message carries the key code in its second byte and the character in the
    // lowest.
    EventRecord e{keyDown, (36 << 8) | '\r', 0, Pt(0, 0), 0};
    DialogItemIndex item = 0;
    // True means that the filter has dealt with the event and chosen the item itself, so one
    // Return answers both the sheet and the dialog.
    EXPECT_TRUE(myAboutFilter(dialog, &e, &item));
    EXPECT_EQ(item, 1);
    EXPECT_EQ(gSheetAnswer, 1);
    gSheetAnswer = -1;
    e = EventRecord{keyDown, (2 << 8) | 'd', 0, Pt(0, 0), cmdKey};
    EXPECT_FALSE(myAboutFilter(dialog, &e, &item)); // Command-D answers the sheet only
    EXPECT_EQ(gSheetAnswer, 3);
    // A period without Command is left to the Dialog Manager.
    e = EventRecord{keyDown, (47 << 8) | '.', 0, Pt(0, 0), 0};
    EXPECT_FALSE(myAboutFilter(dialog, &e, &item));
}

TEST_F(DialogHelperTest, NumericFieldsTakeOnlyNumbers)
{
    struct Case
    {
        int16_t ch;
        EventModifiers modifiers;
        bool pass;
    };
    // 8 is backspace, and 28 and 31 are arrow characters, which editing needs. Tab and forward
    // delete are refused, and a letter passes when Command is held, so that shortcuts still work.
    const Case kCases[] = {{'0', 0, true},  {'9', 0, true},   {'-', 0, true},  {'.', 0, true},
                           {':', 0, true},  {8, 0, true},     {28, 0, true},   {31, 0, true},
                           {'a', 0, false}, {'\t', 0, false}, {127, 0, false}, {'a', cmdKey, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.ch);
        int16_t key = 0, ch = c.ch;
        EventModifiers m = c.modifiers;
        EXPECT_EQ(NumericFilter(nullptr, &key, &ch, &m) == kControlKeyFilterPassKey, c.pass);
    }
    EXPECT_EQ(DialogItemText(dialog, 3, "12", true), noErr);
    // The x is refused and the 5 goes in behind the 12, which gives 125.
    test::Type(0, 'x');
    test::Type(0, '5');
    test::Type(36, '\r');
    DialogItemIndex item = 0;
    // A key typed into the field ends ModalDialog with item 3, so the loop goes on until Return
    // brings item 1.
    do
        item = Run();
    while (item == 3);
    EXPECT_EQ(item, 1);
    EXPECT_EQ(Text(3), "125");
}

TEST_F(DialogHelperTest, SetUpMakesItemOneTheDefaultAndClicksReachTheLoop)
{
    ControlRef first = nullptr, defaultButton = nullptr;
    GetDialogItemAsControl(dialog, 1, &first);
    GetWindowDefaultButton(GetDialogWindow(dialog), &defaultButton);
    EXPECT_EQ(defaultButton, first);
    DisableAControl(dialog, 4);
    // Both clicks are queued before the one Run. Had the disabled box reacted, its number 4 would
    // have come back first.
    test::Click(ItemCentre(dialog, 4));
    test::Click(ItemCentre(dialog, 2));
    EXPECT_EQ(Run(), 2); // the disabled check box took nothing
    EnableAControl(dialog, 4);
    test::Click(ItemCentre(dialog, 4));
    EXPECT_EQ(Run(), 4);
}

TEST_F(DialogHelperTest, SmallHelpers)
{
    int16_t v = 4;
    ForceLimit(&v, 5, 3); // low wins when it is above high
    EXPECT_EQ(v, 5);
    v = 9;
    ForceLimit(&v, 0, 7);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(UPPER('q'), 'Q');
    // The brace comes directly after z in ASCII, so it tests the upper edge of the letters. The
    // next line shows that a byte above ASCII is left alone.
    EXPECT_EQ(UPPER('{'), '{');
    EXPECT_EQ(UPPER(char(0xE9)), char(0xE9));
    FSSpec a{-1, 20,
             "\x05"
             "Take1"},
        b = a;
    // 1 means equal. Each change below alters one part of the copy, which is enough to make the
    // answer 0.
    EXPECT_EQ(CompareFSSpec(a, b), 1);
    b.name[5] = '2';
    EXPECT_EQ(CompareFSSpec(a, b), 0);
    b = a;
    b.name[1] = 't'; // names compare with case
    EXPECT_EQ(CompareFSSpec(a, b), 0);
    b = a;
    b.parID = 21;
    EXPECT_EQ(CompareFSSpec(a, b), 0);
}

} // namespace

namespace
{

// The rows of a list, added at its end.
void AddRows(ListHandle list, const std::vector<std::string>& texts)
{
    for (const std::string& t : texts)
    {
        // A row number beyond the last one adds the row at the end, and LAddRow returns the number
        // it really got.
        int16_t row = LAddRow(1, 32767, list);
        LSetCell(t.data(), int16_t(t.size()), Cell{row, 0}, list);
    }
}

int16_t SelectedRow(ListHandle list)
{
    Cell c{0, 0};
    // With true, LGetSelect searches onward from the given cell and stores what it finds there, so
    // this is the first selected row. It is -1 when no row is selected.
    return LGetSelect(true, &c, list) ? c.v : int16_t(-1);
}

int16_t TopRow(ListHandle list)
{
    ListBounds visible;
    GetListVisibleCells(list, &visible);
    return visible.top;
}

class ListFilterTest : public DialogHelperTest
{
protected:
    void SetUp() override
    {
        DialogHelperTest::SetUp();
        GetWindowBounds(GetDialogWindow(dialog), kWindowContentRgn, &content);
        // A plain list right of the check box, five rows in view, as the edit-history dialog makes one.
        Rect view{10, 210, 110, 274};
        // No rows and one column to begin with; AddRows supplies the eight rows.
        ListBounds data{0, 0, 0, 1};
        // Cells are 20 high and the view 100, hence five rows in view and three to scroll to.
        list = LNew(&view, &data, Point{20, 0}, 0, GetDialogWindow(dialog), true, false, false, true);
        ASSERT_NE(list, nullptr);
        AddRows(list, {"one", "two", "three", "four", "five", "six", "seven", "eight"});
        // The list is no item of the dialog, so the filter learns of it only through these
        // globals.
        theList = list;
        gListFont = 4;
        gListActive = 1;
    }
    void TearDown() override
    {
        // The list lives in the dialog's window, so it goes before the dialog does.
        LDispose(list);
        DialogHelperTest::TearDown();
    }
    Point RowPoint(int row)
    {
        // Gives the middle of a row in global coordinates, allowing for scrolling. Unscrolled, row
        // 2 is at 10 + 40 + 10 = 60 below the window's top. The row must be in view.
        return Pt(content.left + 240, content.top + 10 + (row - TopRow(list)) * 20 + 10);
    }
    DialogItemIndex RunPastRedraws()
    {
        DialogItemIndex item = 0;
        while ((item = Run()) == kFilterRedrawItem)
        {
        }
        return item;
    }
    Rect content{};
    ListHandle list = nullptr;
};

TEST_F(ListFilterTest, ADoubleClickInTheActiveListIsItem450)
{
    SetPortDialogPort(dialog);
    FontInfo plain{};
    GetFontInfo(&plain);
    // A single click selects and the dialog runs on.
    test::Click(RowPoint(1));
    // A single click returns no item, so Escape is queued behind it to end the run with item 2.
    test::Type(53, 27);
    EXPECT_EQ(RunPastRedraws(), 2);
    EXPECT_EQ(SelectedRow(list), 1);

    test::Click(RowPoint(2));
    test::Click(RowPoint(2));
    EXPECT_EQ(RunPastRedraws(), kFilterListDoubleItem);
    EXPECT_EQ(SelectedRow(list), 2);
    SetPortDialogPort(dialog);
    FontInfo after{};
    GetFontInfo(&after); // the list's small font is put back
    EXPECT_EQ(after.ascent, plain.ascent);
    EXPECT_EQ(after.descent, plain.descent);
}

TEST_F(ListFilterTest, TheListTakesItsScrollBarAndLeavesOtherClicks)
{
    // The down arrow moves one row: the Dialog Manager does not track the bar a second time.
    ControlRef bar = GetListVerticalScrollBar(list);
    Rect b;
    GetControlBounds(bar, &b);
    // Four pixels above the bar's foot is inside the down arrow.
    test::Click(Pt(content.left + (b.left + b.right) / 2, content.top + b.bottom - 4));
    test::Type(53, 27);
    EXPECT_EQ(RunPastRedraws(), 2);
    EXPECT_EQ(TopRow(list), 1);

    // Outside the list a click reaches the dialog's items.
    test::Click(ItemCentre(dialog, 4));
    EXPECT_EQ(RunPastRedraws(), 4);
    // Neither the scroll bar nor the check box selects a row.
    EXPECT_EQ(SelectedRow(list), -1);
}

class TypeToSelectTest : public DialogHelperTest
{
protected:
    void SetUp() override
    {
        DialogHelperTest::SetUp();
        chooser = GetNewDialog(701, nullptr, nullptr);
        ASSERT_NE(chooser, nullptr);
        ASSERT_EQ(GetDialogItemAsControl(chooser, 3, &box), noErr);
        ASSERT_EQ(GetListBoxListHandle(box, &list), noErr);
        ASSERT_NE(list, nullptr);
        lastKeyListTime = 0;
    }
    void TearDown() override
    {
        DisposeDialog(chooser);
        DialogHelperTest::TearDown();
    }
    // Hands the key straight to the list code, without the dialog loop. The unsigned cast keeps a
    // character above 127 from spreading its sign into the key code.
    void Key(char ch)
    {
        EventRecord e{keyDown, uint32_t(uint8_t(ch)), 0, Pt(0, 0), 0};
        RUR_ProcessKeyList(box, &e);
    }
    DialogRef chooser = nullptr;
    ControlRef box = nullptr;
    ListHandle list = nullptr;
};

TEST_F(TypeToSelectTest, AListBoxIsFoundThroughItsHandle)
{
    ListHandle none = nullptr;
    EXPECT_EQ(GetListBoxListHandle(nullptr, &none), paramErr);
    EXPECT_EQ(GetListBoxListHandle(box, nullptr), paramErr);
    ControlRef button = nullptr;
    GetDialogItemAsControl(chooser, 1, &button);
    // A real control that is no list box gets an error too, rather than a wrong handle.
    EXPECT_NE(GetListBoxListHandle(button, &none), noErr);

    // The shared region holds the list's view, and the dialog's visible region next.
    Rect view, bounds;
    GetListViewBounds(list, &view);
    RgnHandle rgn = CA_GetListVisRgn(list);
    EXPECT_EQ(rgn, helperRgn);
    GetRegionBounds(rgn, &bounds);
    EXPECT_TRUE(EqualRect(&bounds, &view));
    // Both calls fill and return the same region, so a caller must finish with the first result,
    // or copy it, before making the second call.
    EXPECT_EQ(CA_GetDlgVisRgn(chooser), rgn);
    EXPECT_FALSE(EmptyRgn(rgn));
}

TEST_F(TypeToSelectTest, TypedLettersSelectTheFirstRowWithThatStart)
{
    AddRows(list, {"Alpha", "beta", "Bravo", "Charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
                   "juliet", "kilo"});
    struct Step
    {
        char key;
        bool pause; // more than a second since the key before
        int16_t row;
        const char* typed;
    };
    // Case does not matter: bR finds Bravo at row 2, past beta. Nothing starts with cx, so the
    // selection is cleared, and after a pause D starts afresh and finds delta at row 4.
    const Step kSteps[] = {
        {'b', true, 1, "b"},    {'R', false, 2, "bR"}, {'c', true, 3, "c"},
        {'x', false, -1, "cx"}, {'D', true, 4, "D"},
    };
    for (const Step& s : kSteps)
    {
        SCOPED_TRACE(s.typed);
        // Ticks are sixtieths of a second, so 61 is just over the second that ends a word.
        if (s.pause)
            lastKeyListTime = TickCount() - 61;
        Key(s.key);
        EXPECT_STREQ(gLastKeyString, s.typed);
        EXPECT_EQ(SelectedRow(list), s.row);
    }
    EXPECT_EQ(TopRow(list), 4); // the chosen row is scrolled to the top
}

TEST_F(TypeToSelectTest, ABurstKeepsAtMost255Letters)
{
    // The long row has more letters than are kept, so it still matches once the typed text has
    // stopped growing at 255.
    AddRows(list, {"b", std::string(260, 'a')});
    for (int i = 0; i < 300; ++i)
        Key('a');
    EXPECT_EQ(std::strlen(gLastKeyString), 255u);
    EXPECT_EQ(SelectedRow(list), 1);
}

} // namespace
