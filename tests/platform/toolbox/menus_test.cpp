// Menus chosen by a click in the bar, through submenus, from pop-ups and by key equivalents; item texts
// taken as they stand, key glyphs and styles; menus from 'MENU' resources.

#include "../files/temp_folder.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Menus.h"
#include "tests/platform/toolbox/menu_resource_file.h"
#include "toolbox_fixture.h"

namespace test = platform::toolbox::test;

namespace
{

const unsigned char* P(const char* s)
{
    static unsigned char buf[8][256];
    static int next = 0;
    unsigned char* b = buf[next++ % 8];
    b[0] = uint8_t(strlen(s));
    memcpy(b + 1, s, b[0]);
    return b;
}

class MenuTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        ClearMenuBar();
        file = NewMenu(128, P("File"));
        AppendMenu(file, P("New/N;Open.../O;(-;(Print/P;Export"));
        edit = NewMenu(129, P("Edit"));
        AppendMenu(edit, P("Undo/Z;Redo;Paste Special"));
        SetItemCmd(edit, 2, 'Z');
        SetMenuItemModifiers(edit, 2, kMenuShiftModifier);
        SetMenuItemModifiers(edit, 3, kMenuOptionModifier | kMenuShiftModifier);
        SetItemCmd(edit, 3, 'V');
        formats = NewMenu(200, P("Formats"));
        AppendMenu(formats, P("AIFF;WAVE/W"));
        SetMenuItemHierarchicalID(file, 5, 200);
        InsertMenu(file, 0);
        InsertMenu(edit, 0);
        InsertMenu(formats, hierMenu);
    }
    void TearDown() override
    {
        for (MenuRef m : {file, edit, formats})
            DisposeMenu(m);
        ToolboxTest::TearDown();
    }
    // Presses at `from`, moves through `path` and releases at its last point, then lets MenuSelect
    // take the press as the program's event loop would.
    static int32_t Choose(Point from, std::vector<Point> path)
    {
        test::MouseDown(from);
        for (Point p : path)
            test::MouseMove(p);
        test::MouseUp(path.empty() ? from : path.back());
        EventRecord e;
        while (GetNextEvent(mDownMask, &e) == false)
        {
        }
        EXPECT_EQ(FindWindow(e.where, nullptr), inMenuBar);
        return MenuSelect(e.where);
    }

    MenuRef file = nullptr, edit = nullptr, formats = nullptr;
};

// The File title starts at 10; its menu's items begin 4 pixels below the bar, 18 pixels each.
Point ItemOf(int h, int item)
{
    return Pt(h, platform::toolbox::kMenuBarHeight + 4 + 18 * (item - 1) + 9);
}

TEST_F(MenuTest, ClickInTheBarChoosesTheItemReleasedOn)
{
    EXPECT_EQ(Choose(Pt(20, 10), {ItemOf(30, 1), ItemOf(30, 2)}), (128 << 16) | 2);
    // The title stays highlighted until the program is done with the command.
    EXPECT_EQ(test::ScreenPixel(Pt(12, 5)).b > 150 && test::ScreenPixel(Pt(12, 5)).r < 120, true);
    HiliteMenu(0);
    EXPECT_GT(test::ScreenPixel(Pt(12, 5)).r, 200);
}

// A window lying partly under the menu bar (placed there by a program) leaves the bar's strip to the
// menu bar, which is drawn over it: a press on File there opens File; below the strip the window is hit.
TEST_F(MenuTest, AWindowUnderTheBarLeavesItsStripToTheMenus)
{
    WindowRef under = Make(kDocumentWindowClass, Rect{10, 0, 200, 400}, kWindowStandardDocumentAttributes);
    Rect structure;
    GetWindowBounds(under, kWindowStructureRgn, &structure);
    ASSERT_LT(structure.top, 0); // its title bar and the top of its content lie under the bar
    WindowRef hit = under;
    EXPECT_EQ(FindWindow(Pt(20, 10), &hit), inMenuBar);
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(FindWindow(Pt(20, platform::toolbox::kMenuBarHeight), &hit), inContent);
    EXPECT_EQ(hit, under);
    EXPECT_EQ(Choose(Pt(20, 10), {ItemOf(30, 1), ItemOf(30, 2)}), (128 << 16) | 2);
}

// A key typed while the menu is held waits for the event loop; the moves and the release queued
// behind it still reach the menu (a tracking loop stuck at the key left the menu open for good).
TEST_F(MenuTest, AKeyQueuedDuringTheHoldNeitherStopsTheTrackingNorIsLost)
{
    test::MouseDown(Pt(20, 10));
    test::KeyDown(0x00, 'a');
    test::MouseMove(ItemOf(30, 1));
    test::MouseMove(ItemOf(30, 2));
    test::MouseUp(ItemOf(30, 2));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EXPECT_EQ(MenuSelect(e.where), (128 << 16) | 2);
    ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
    EXPECT_EQ(char(e.message & charCodeMask), 'a');
}

TEST_F(MenuTest, ReleaseOnDisabledItemsSeparatorsOrOutsideChoosesNothing)
{
    // Item 3 is a separator; item 4 is disabled (its y is after the 8-pixel separator).
    EXPECT_EQ(Choose(Pt(20, 10), {ItemOf(30, 3)}), 0);
    Point print = Pt(30, platform::toolbox::kMenuBarHeight + 4 + 18 * 2 + 8 + 9);
    EXPECT_EQ(Choose(Pt(20, 10), {print}), 0);
    EXPECT_EQ(Choose(Pt(20, 10), {Pt(600, 500)}), 0);
    EnableMenuItem(file, 4);
    EXPECT_EQ(Choose(Pt(20, 10), {print}), (128 << 16) | 4);
    DisableMenuItem(file, 0);
    EXPECT_EQ(Choose(Pt(20, 10), {ItemOf(30, 1)}), 0);
}

// Three separators in a row (kept for the numbers of the items after them) take the room of one: the
// item after them lies one 8-pixel separator below the item before, with no blank row between.
TEST_F(MenuTest, ARunOfSeparatorsTakesTheRoomOfOne)
{
    MenuRef links = NewMenu(131, P("Links"));
    AppendMenu(links, P("Home;(-;(-;(-;Support"));
    ClearMenuBar();
    InsertMenu(links, 0); // alone in the bar, where File's title was
    const int16_t titleX = 20;
    const Point support = Pt(titleX + 10, platform::toolbox::kMenuBarHeight + 4 + 18 + 8 + 9);
    test::MouseDown(Pt(titleX, 10));
    test::MouseMove(support);
    test::MouseUp(support);
    EventRecord e;
    while (GetNextEvent(mDownMask, &e) == false)
    {
    }
    EXPECT_EQ(MenuSelect(e.where), (131 << 16) | 5);
    DeleteMenu(131);
    DisposeMenu(links);
}

// Separators show only between items: a pop-up at (100, 300) holding a separator, Home, two
// separators, Support and two separators is, by hand, 4 + 18 + 8 + 18 + 4 = 52 rows high (its frame's
// last row 151, then the grey desktop), with Support from row 130 to 147; 8 rows more for a leading
// or a trailing separator. A timer reads the column at h = 310 while the menu is open, then clicks
// Support.
TEST_F(MenuTest, SeparatorsAtTheEndsOfAMenuTakeNoRoom)
{
    MenuRef menu = NewMenu(300, P("Places"));
    AppendMenu(menu, P("(-;Home;(-;(-;Support;(-;(-"));
    struct Seen
    {
        int rows = 0;
    } seen;
    auto look = [](EventLoopTimerRef, void* data)
    {
        // The menu's fill (0.97) and frame (0.6) are lighter than the desktop (0.45) below it.
        int v = 100;
        while (v < 200 && test::ScreenPixel(Pt(310, int16_t(v))).r > 140)
            ++v;
        static_cast<Seen*>(data)->rows = v - 100;
        test::Click(Pt(310, 139));
    };
    // Pressed and released on the menu's top edge: it stays open for the click.
    test::MouseDown(Pt(310, 100));
    test::MouseUp(Pt(310, 100));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0, look, &seen, &timer);
    EXPECT_EQ(PopUpMenuSelect(menu, 100, 300, 0), (300 << 16) | 5);
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(seen.rows, 52);
    DisposeMenu(menu);
}

TEST_F(MenuTest, MovingAlongTheBarSwitchesMenus)
{
    // Edit's title begins where File's ends; its first item is under it.
    int editLeft = 60;
    EXPECT_EQ(Choose(Pt(20, 10), {Pt(editLeft + 5, 10), ItemOf(editLeft + 10, 1)}), (129 << 16) | 1);
}

// A click on a title (pressed and released there) leaves its menu open, as on Linux desktops: the
// pointer then moves with the button up and the next click chooses, or closes the menu without a
// choice when it lands outside the menus, on the same title again, or Escape is typed.
TEST_F(MenuTest, AClickOnATitleLeavesTheMenuOpenUntilTheNextClick)
{
    struct Case
    {
        const char* what;
        std::vector<Point> then; // the pointer's next stops; the click comes at the last
        bool escape;
        int32_t chosen;
    };
    const Case cases[] = {
        {"an item", {ItemOf(30, 1), ItemOf(30, 2)}, false, (128 << 16) | 2},
        {"an item of the menu opened by moving along the bar",
         {Pt(65, 10), ItemOf(70, 1)},
         false,
         (129 << 16) | 1},
        {"outside every menu", {Pt(600, 500)}, false, 0},
        {"the same title", {Pt(22, 10)}, false, 0},
        {"Escape", {ItemOf(30, 1)}, true, 0},
    };
    for (const Case& c : cases)
    {
        test::Click(Pt(20, 10));
        for (Point p : c.then)
            test::MouseMove(p);
        if (c.escape)
            test::KeyDown(0x35, 0x1B);
        else
            test::Click(c.then.back());
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(mDownMask, &e)) << c.what;
        EXPECT_EQ(MenuSelect(e.where), c.chosen) << c.what;
        HiliteMenu(0);
        EXPECT_FALSE(GetNextEvent(mDownMask | mUpMask | keyDownMask, &e))
            << c.what << ": the clicks were the menu's";
    }
    // A key other than Escape closes the menu and waits for the event loop.
    test::Click(Pt(20, 10));
    test::KeyDown(0x00, 'a');
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EXPECT_EQ(MenuSelect(e.where), 0);
    ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
    EXPECT_EQ(char(e.message & charCodeMask), 'a');
}

TEST_F(MenuTest, SubmenuOpensBesideItsItem)
{
    Point exportItem = Pt(30, platform::toolbox::kMenuBarHeight + 4 + 18 * 3 + 8 + 9);
    // Moving right from Export enters the submenu, whose first item sits level with Export.
    test::MouseDown(Pt(20, 10));
    test::MouseMove(exportItem);
    test::MouseUp(exportItem);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EXPECT_EQ(MenuSelect(e.where), 0); // releasing on the parent item chooses nothing
    int32_t chosen = 0;
    for (int h = 60; h < 400 && !chosen; h += 20)
        chosen = Choose(Pt(20, 10), {exportItem, Pt(h, exportItem.v), Pt(h, exportItem.v + 18)});
    EXPECT_EQ(chosen, (200 << 16) | 2);
}

TEST_F(MenuTest, KeyEquivalentsMatchModifiersExactly)
{
    struct Case
    {
        char key;
        EventModifiers modifiers;
        uint32_t result;
    } cases[] = {
        {'n', cmdKey, (128u << 16) | 1},
        {'N', cmdKey, (128u << 16) | 1}, // case does not matter
        {'n', 0, 0},                     // no Command
        {'n', cmdKey | optionKey, 0},    // an extra modifier
        {'z', cmdKey, (129u << 16) | 1},
        {'Z', cmdKey | shiftKey, (129u << 16) | 2},
        {'v', cmdKey | shiftKey | optionKey, (129u << 16) | 3},
        {'p', cmdKey, 0},                // disabled
        {'w', cmdKey, (200u << 16) | 2}, // in a submenu
    };
    for (const Case& c : cases)
    {
        EventRecord e{keyDown, uint32_t(uint8_t(c.key)), 0, Pt(0, 0), c.modifiers};
        EXPECT_EQ(MenuEvent(&e), c.result) << c.key << " " << c.modifiers;
    }
    EXPECT_EQ(MenuKey('o'), (128 << 16) | 2);
    DisableMenuItem(edit, 0);
    EXPECT_EQ(MenuKey('z'), 0);
}

TEST_F(MenuTest, ItemStateAndCommandIDs)
{
    CheckMenuItem(formats, 1, true);
    CharParameter mark = 0;
    GetItemMark(formats, 1, &mark);
    EXPECT_EQ(mark, checkMark);
    EXPECT_EQ(SetMenuItemCommandID(formats, 2, 0x77617665u), noErr);
    MenuRef found = nullptr;
    MenuItemIndex index = 0;
    EXPECT_EQ(GetIndMenuItemWithCommandID(nullptr, 0x77617665u, 1, &found, &index), noErr);
    EXPECT_EQ(found, formats);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(GetIndMenuItemWithCommandID(nullptr, 0x6E6F6E65u, 1, &found, &index), menuItemNotFoundErr);
    EXPECT_EQ(SetMenuItemCommandID(formats, 9, 'x'), menuItemNotFoundErr);
    Str255 text;
    GetMenuItemText(file, 2, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Open...");
    EXPECT_EQ(CountMenuItems(file), 5);
    DeleteMenuItem(file, 1);
    EXPECT_EQ(CountMenuItems(file), 4);
    EXPECT_EQ(GetMenuHandle(200), formats);
    DeleteMenu(200);
    EXPECT_EQ(GetMenuHandle(200), nullptr);
}

// A pop-up of 150 items (4 + 150 x 18 + 4 = 2708 pixels) is taller than the screen: opened at 100 with
// no current item, it stays there (a pop-up's items stay where they were placed, under the pointer) and
// is cut 4 pixels above the screen's bottom, with a scroll arrow (16 pixels) at the cut.
// The press and each move of the pointer on that arrow scroll one item (18 pixels), up to the last
// item at the menu's foot; the item then under the pointer is chosen. By hand, with the pointer 40
// pixels below the menu's top after s scrolls: the item at 40 + 18 s, counted from the first item's
// top at 4, is (36 + 18 s) / 18 + 1; 10 scrolls give item 13. Past the end the last item, 150, sits
// at the foot (13 pixels above the cut: 9 into its 18).
TEST_F(MenuTest, AMenuLongerThanTheScreenScrollsThroughItsArrowToItsLastItem)
{
    MenuRef tall = NewMenu(300, P("Tall"));
    for (int i = 1; i <= 150; ++i)
        AppendMenu(tall, P(("Item " + std::to_string(i)).c_str()));
    const int cut = platform::toolbox::ScreenHeight() - 4;
    const int top = 100;
    const struct
    {
        int moves; // on the arrow, after the press there
        int at;    // the release, pixels below the menu's top
        MenuItemIndex chosen;
    } cases[] = {{9, 40, 13}, {200, cut - top - 13, 150}};
    for (const auto& c : cases)
    {
        test::MouseDown(Pt(310, int16_t(cut - 8)));
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        for (int k = 0; k < c.moves; ++k)
            test::MouseMove(Pt(int16_t(311 + k % 2), int16_t(cut - 8)));
        test::MouseMove(Pt(310, int16_t(top + c.at)));
        test::MouseUp(Pt(310, int16_t(top + c.at)));
        EXPECT_EQ(PopUpMenuSelect(tall, int16_t(top), 300, 0), (300 << 16) | c.chosen) << c.moves;
    }
    // With item 100 current at 300, the items above the screen's top are scrolled out of sight: item
    // 100 is still the one under the pointer, as in a pop-up that fits (the click leaves the menu
    // open; the second chooses).
    test::Click(Pt(310, 300));
    test::Click(Pt(310, 300));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EXPECT_EQ(PopUpMenuSelect(tall, 300 - 9, 300, 100), (300 << 16) | 100);
    DisposeMenu(tall);
}

// Edit's menu as a pop-up pressed at (300, 300) with item 2 current: its items lie 18 pixels apart,
// item 2 from 291 to 309 under the pointer, item 1 above it, item 3 from 309 to 327. A press dragged
// to an item and released there chooses it; a click (released where it was pressed) leaves the menu
// open whatever lies under the pointer, and what follows chooses: a second click on an item, the
// arrows and Return, or Escape and a click outside, which choose nothing.
TEST_F(MenuTest, PopUpPutsTheCurrentItemUnderTheMouseAndStaysOpenAfterAClick)
{
    constexpr uint8_t kReturn = 0x24, kEscape = 0x35, kDown = 0x7D, kUp = 0x7E;
    struct Step
    {
        enum
        {
            Release,
            Move,
            Click,
            Key
        } what;
        Point at;
        uint8_t key = 0;
    };
    struct Case
    {
        const char* what;
        int16_t menuTop; // the top of item popUpItem, or of the menu with 0
        int16_t popUpItem;
        std::vector<Step> steps; // after the press at (300, 300)
        int32_t chosen;
    };
    const Point at = Pt(300, 300);
    const Case cases[] = {
        {"a drag to the next item",
         291,
         2,
         {{Step::Move, Pt(300, 318)}, {Step::Release, Pt(300, 318)}},
         (129 << 16) | 3},
        {"a click, then a click on the next item",
         291,
         2,
         {{Step::Release, at}, {Step::Click, Pt(300, 318)}},
         (129 << 16) | 3},
        {"a click, then a click on the current item",
         291,
         2,
         {{Step::Release, at}, {Step::Click, at}},
         (129 << 16) | 2},
        {"a click, then Escape", 291, 2, {{Step::Release, at}, {Step::Key, at, kEscape}}, 0},
        {"a click, then a click outside", 291, 2, {{Step::Release, at}, {Step::Click, Pt(600, 600)}}, 0},
        {"a click, then Down and Return",
         291,
         2,
         {{Step::Release, at}, {Step::Key, at, kDown}, {Step::Key, at, kReturn}},
         (129 << 16) | 3},
        {"a click, then Up twice (the first item is the last up) and Return",
         291,
         2,
         {{Step::Release, at}, {Step::Key, at, kUp}, {Step::Key, at, kUp}, {Step::Key, at, kReturn}},
         (129 << 16) | 1},
        // A menu opened below its control: the click is released off the menu and leaves it open; its
        // first item is 4 + 9 pixels below its top at 320.
        {"a click beside a menu opened below it, then a click on its first item",
         320,
         0,
         {{Step::Release, at}, {Step::Click, Pt(300, 333)}},
         (129 << 16) | 1},
        {"a drag released beside a menu opened below it",
         320,
         0,
         {{Step::Move, Pt(300, 250)}, {Step::Release, Pt(300, 250)}},
         0},
    };
    for (const Case& c : cases)
    {
        test::MouseDown(at);
        for (const Step& step : c.steps)
            switch (step.what)
            {
            case Step::Release:
                test::MouseUp(step.at);
                break;
            case Step::Move:
                test::MouseMove(step.at);
                break;
            case Step::Click:
                test::MouseMove(step.at);
                test::Click(step.at);
                break;
            case Step::Key:
                test::KeyDown(step.key, step.key == kReturn ? '\r' : 0);
                break;
            }
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(mDownMask, &e)) << c.what;
        EXPECT_EQ(PopUpMenuSelect(edit, c.menuTop, 290, c.popUpItem), c.chosen) << c.what;
        EXPECT_FALSE(GetNextEvent(mDownMask | mUpMask | keyDownMask, &e))
            << c.what << ": the input was the menu's";
    }
}

// A pop-up of 150 items opened by a click at (310, 100) with its top there, taller than the screen.
// By hand: item i begins 4 + 18 (i - 1) pixels below the items' top. The wheel turned one notch down
// scrolls three items (54 pixels): a click 45 pixels below the menu's top then lands 99 pixels into the
// items, on item 6 ((99 - 4) / 18 = 5.3); without the scroll it lands on item 3. Up with nothing
// highlighted goes to the last item, scrolled into sight, and Return chooses it.
TEST_F(MenuTest, TheWheelAndTheArrowsScrollALongMenu)
{
    MenuRef tall = NewMenu(300, P("Tall"));
    for (int i = 1; i <= 150; ++i)
        AppendMenu(tall, P(("Item " + std::to_string(i)).c_str()));
    const struct
    {
        const char* what;
        bool wheel;
        MenuItemIndex chosen;
    } cases[] = {{"the wheel, then a click", true, 6}, {"Up, then Return", false, 150}};
    for (const auto& c : cases)
    {
        test::MouseDown(Pt(310, 100));
        test::MouseUp(Pt(310, 100));
        if (c.wheel)
        {
            test::MouseMove(Pt(310, 145));
            test::Wheel(Pt(310, 145), -1);
            test::Click(Pt(310, 145));
        }
        else
        {
            test::KeyDown(0x7E, 0);
            test::KeyDown(0x24, '\r');
        }
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(mDownMask, &e)) << c.what;
        EXPECT_EQ(PopUpMenuSelect(tall, 100, 300, 0), (300 << 16) | c.chosen) << c.what;
        EXPECT_FALSE(GetNextEvent(mDownMask | mUpMask | keyDownMask, &e))
            << c.what << ": the input was the menu's";
    }
    DisposeMenu(tall);
}

// The same pop-up scrolled one notch of the wheel (54 pixels): the upper arrow takes its first 16
// pixels, and item 4 (4 + 3 x 18 - 54 = 4 to 22 pixels below the menu's top) is half under it. Nothing
// of item 4 is drawn in the 6 pixels below the arrow (its text's foot was), while item 6 (40 to 58)
// shows its text; a timer reads the screen while the menu is open, then a click chooses item 6.
TEST_F(MenuTest, AnItemHalfUnderTheScrollArrowIsNotDrawn)
{
    MenuRef tall = NewMenu(300, P("Tall"));
    for (int i = 1; i <= 150; ++i)
        AppendMenu(tall, P(("Item " + std::to_string(i)).c_str()));
    struct Seen
    {
        int underArrow = -1, item6 = -1;
    } seen;
    auto look = [](EventLoopTimerRef, void* data)
    {
        auto& s = *static_cast<Seen*>(data);
        auto dark = [](int v0, int v1)
        {
            int n = 0;
            for (int v = v0; v < v1; ++v)
                for (int h = 312; h < 400; ++h)
                    n += test::ScreenPixel(Pt(h, v)).r < 100;
            return n;
        };
        s.underArrow = dark(100 + 16, 100 + 22);
        s.item6 = dark(100 + 40, 100 + 58);
        test::Click(Pt(310, 145));
    };
    test::MouseDown(Pt(310, 100));
    test::MouseUp(Pt(310, 100));
    test::MouseMove(Pt(310, 145));
    test::Wheel(Pt(310, 145), -1);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0, look, &seen, &timer);
    EXPECT_EQ(PopUpMenuSelect(tall, 100, 300, 0), (300 << 16) | 6);
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(seen.underArrow, 0);
    EXPECT_GT(seen.item6, 10);
    DisposeMenu(tall);
}

// The bar's menus left open by a click on a title take the keys: File holds New, Open..., a
// separator, the disabled Print and Export with the Formats submenu (AIFF, WAVE); Edit follows File.
TEST_F(MenuTest, AMenuLeftOpenTakesTheArrowsReturnAndEscape)
{
    constexpr uint8_t kReturn = 0x24, kEscape = 0x35, kLeft = 0x7B, kRight = 0x7C, kDown = 0x7D;
    const struct
    {
        const char* what;
        std::vector<uint8_t> keys;
        int32_t chosen;
    } cases[] = {
        {"Down, Return", {kDown, kReturn}, (128 << 16) | 1},
        {"Down past the separator and the disabled item to the submenu, Return, Return",
         {kDown, kDown, kDown, kReturn, kReturn},
         (200 << 16) | 1},
        {"into the submenu with Right, Down, Return",
         {kDown, kDown, kDown, kRight, kDown, kReturn},
         (200 << 16) | 2},
        {"out of the submenu with Left, Up, Return",
         {kDown, kDown, kDown, kRight, kLeft, 0x7E, kReturn},
         (128 << 16) | 2},
        {"Right to the next menu, Down, Return", {kRight, kDown, kReturn}, (129 << 16) | 1},
        {"Left round to the last menu, Down, Down, Return", {kLeft, kDown, kDown, kReturn}, (129 << 16) | 2},
        {"Down, Escape", {kDown, kEscape}, 0},
    };
    for (const auto& c : cases)
    {
        test::Click(Pt(20, 10));
        for (uint8_t key : c.keys)
            test::KeyDown(key, key == kReturn ? '\r' : key == kEscape ? 0x1B : 0);
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(mDownMask, &e)) << c.what;
        EXPECT_EQ(MenuSelect(e.where), c.chosen) << c.what;
        HiliteMenu(0);
        EXPECT_FALSE(GetNextEvent(mDownMask | mUpMask | keyDownMask, &e))
            << c.what << ": the keys were the menu's";
    }
}

std::string ItemText(MenuRef menu, MenuItemIndex item)
{
    Str255 text;
    GetMenuItemText(menu, item, text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

bool IsSeparator(MenuRef menu, MenuItemIndex item)
{
    // Separators are the items that can never be enabled.
    EnableMenuItem(menu, item);
    return !IsMenuItemEnabled(menu, item);
}

TEST_F(MenuTest, LiteralTextsMakeSeparatorsOnlyFromALeadingDash)
{
    AppendMenuItemTextWithCFString(edit, CFSTR("-Dash"), 0, 0, nullptr);
    AppendMenuItemTextWithCFString(edit, CFSTR("-Dash"), kMenuItemAttrIgnoreMeta, 0, nullptr);
    AppendMenuItemText(edit, P("(Literal;/X"));
    AppendMenuItemText(edit, P("-"));
    ASSERT_EQ(CountMenuItems(edit), 7);
    EXPECT_TRUE(IsSeparator(edit, 4));
    EXPECT_FALSE(IsSeparator(edit, 5));
    EXPECT_EQ(ItemText(edit, 5), "-Dash");
    EXPECT_FALSE(IsSeparator(edit, 6));
    EXPECT_EQ(ItemText(edit, 6), "(Literal;/X"); // no metacharacters: one item, no key
    CharParameter key = 1;
    GetItemCmd(edit, 6, &key);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(IsSeparator(edit, 7));
}

TEST_F(MenuTest, CommandKeysGlyphsAndStyles)
{
    EXPECT_EQ(SetMenuItemCommandKey(edit, 1, false, 'Q'), noErr);
    EXPECT_EQ(SetMenuItemCommandKey(edit, 1, true, 12), paramErr);
    EXPECT_EQ(SetMenuItemCommandKey(edit, 9, false, 'Q'), menuItemNotFoundErr);
    EXPECT_EQ(MenuKey('q'), (129 << 16) | 1);

    // A glyph changes what the shortcut shows, not what it matches.
    EXPECT_EQ(SetMenuItemKeyGlyph(edit, 1, kMenuSpaceGlyph), noErr);
    int16_t glyph = 0;
    EXPECT_EQ(GetMenuItemKeyGlyph(edit, 1, &glyph), noErr);
    EXPECT_EQ(glyph, kMenuSpaceGlyph);
    EXPECT_EQ(MenuKey('q'), (129 << 16) | 1);
    EXPECT_EQ(SetMenuItemKeyGlyph(edit, 9, 76), menuItemNotFoundErr);

    Style style = bold;
    GetItemStyle(edit, 2, &style);
    EXPECT_EQ(style, normal);
    SetItemStyle(edit, 2, Style(extend | condense));
    GetItemStyle(edit, 2, &style);
    EXPECT_EQ(style, extend | condense);
    GetItemStyle(edit, 0, &style);
    EXPECT_EQ(style, normal);
}

// The dark pixels right of the item text of a pop-up menu at (300, 296), where the shortcut is drawn,
// counted from inside the menu's tracking by a timer, which then releases the mouse away from it.
// Every other row is enough to see a glyph; reading a pixel composites the whole screen.
int DarkPixelsWhileOpen(MenuRef menu)
{
    struct Count
    {
        int dark = 0;
    } count;
    auto look = [](EventLoopTimerRef, void* data)
    {
        for (int v = 300; v < 318; v += 2)
            for (int h = 350; h < 430; ++h)
                static_cast<Count*>(data)->dark += test::ScreenPixel(Pt(h, v)).r < 100;
        // Released away from the press: a drag that ends off the menu, which closes it.
        test::MouseMove(Pt(40, 800));
        test::MouseUp(Pt(40, 800));
    };
    test::MouseDown(Pt(5, 800));
    EventRecord e;
    EXPECT_TRUE(GetNextEvent(mDownMask, &e));
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0, 0, look, &count, &timer);
    EXPECT_EQ(PopUpMenuSelect(menu, 300, 300, 1), 0);
    RemoveEventLoopTimer(timer);
    return count.dark;
}

TEST_F(MenuTest, TheShortcutShowsTheKeyGlyph)
{
    MenuRef play = NewMenu(300, P("Play"));
    AppendMenu(play, P("Play"));
    SetMenuItemCommandKey(play, 1, false, ' ');
    SetMenuItemModifiers(play, 1, kMenuNoCommandModifier); // the shortcut is the key alone
    const int blank = DarkPixelsWhileOpen(play);
    for (int16_t glyph : {int16_t(kMenuSpaceGlyph), int16_t(76)})
    {
        SetMenuItemKeyGlyph(play, 1, glyph);
        EXPECT_GT(DarkPixelsWhileOpen(play), blank + 4) << glyph;
    }
    DisposeMenu(play);
}

// The command key is typed with Ctrl here (Alt for option, Super for control), and the menus write the
// shortcut the way the desktop's own menus do, with the keys' names.
TEST_F(MenuTest, TheShortcutIsWrittenWithTheKeysTyped)
{
    struct Case
    {
        CharParameter key;
        uint8_t modifiers;
        int16_t glyph;
        const char* shown;
    };
    const Case cases[] = {
        {'s', kMenuNoModifiers, kMenuNullGlyph, "Ctrl+S"},
        {'s', kMenuShiftModifier, kMenuNullGlyph, "Shift+Ctrl+S"},
        {'z', kMenuShiftModifier | kMenuOptionModifier, kMenuNullGlyph, "Shift+Ctrl+Alt+Z"},
        {'k', kMenuControlModifier, kMenuNullGlyph, "Ctrl+Super+K"},
        {' ', kMenuNoCommandModifier, kMenuSpaceGlyph, "Space"},
        {'1', kMenuNoCommandModifier, 111, "F1"},
        {'h', kMenuNoModifiers, 76, "Ctrl+Home"},
        {0, kMenuNoModifiers, kMenuNullGlyph, ""},
    };
    MenuRef menu = NewMenu(301, P("Keys"));
    AppendMenu(menu, P("Item"));
    for (const Case& c : cases)
    {
        SetMenuItemCommandKey(menu, 1, false, c.key);
        SetMenuItemModifiers(menu, 1, c.modifiers);
        SetMenuItemKeyGlyph(menu, 1, c.glyph);
        EXPECT_EQ(test::MenuItemShortcutText(menu, 1), c.shown) << c.shown;
    }
    EXPECT_EQ(test::MenuItemShortcutText(menu, 2), "");
    DisposeMenu(menu);
}

// Per item of a pop-up menu at (300, 300) with item 1 at the top: the pixels of the item text's middle
// rows that are nearly pure red and nearly pure blue, counted from inside the menu's tracking.
struct TintedPixels
{
    int red = 0, blue = 0;
};
std::vector<TintedPixels> TintedItemTextPixels(MenuRef menu)
{
    std::vector<TintedPixels> items(CountMenuItems(menu));
    auto look = [](EventLoopTimerRef, void* data)
    {
        auto& counts = *static_cast<std::vector<TintedPixels>*>(data);
        for (size_t i = 0; i < counts.size(); ++i)
            for (int v = 300 + 18 * int(i) + 5; v < 300 + 18 * int(i) + 14; v += 3)
                for (int h = 318; h < 372; ++h)
                {
                    const auto p = test::ScreenPixel(Pt(h, v));
                    counts[i].red += p.r > 200 && p.g < 90 && p.b < 90;
                    counts[i].blue += p.b > 200 && p.r < 90 && p.g < 90;
                }
        // Released away from the press: a drag that ends off the menu, which closes it.
        test::MouseMove(Pt(40, 800));
        test::MouseUp(Pt(40, 800));
    };
    test::MouseDown(Pt(5, 800));
    EventRecord e;
    EXPECT_TRUE(GetNextEvent(mDownMask, &e));
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0, 0, look, &items, &timer);
    EXPECT_EQ(PopUpMenuSelect(menu, 300, 300, 1), 0);
    RemoveEventLoopTimer(timer);
    return items;
}

// The menu colour table's text colour is the colour an item's text is drawn in; a disabled item stays
// grey, an item without an entry black, and a deleted entry colours nothing.
TEST_F(MenuTest, TheColourTableColoursTheItemTexts)
{
    MenuRef menu = NewMenu(302, P("Colours"));
    AppendMenu(menu, P("Plain HHHH;Red HHHH;Blue HHHH;(Off HHHH"));
    const RGBColor black{0, 0, 0}, white{65535, 65535, 65535}, red{65535, 0, 0}, blue{0, 0, 65535};
    MCEntry entries[] = {{302, 2, black, blue, black, white, 0},
                         {302, 3, black, blue, black, white, 0},
                         {302, 4, black, red, black, white, 0},
                         {302, 2, black, red, black, white, 0}}; // the last entry for an item holds
    SetMCEntries(4, entries);
    ASSERT_NE(GetMCEntry(302, 2), nullptr);
    EXPECT_EQ(GetMCEntry(302, 2)->mctRGB2.red, 65535);
    EXPECT_EQ(GetMCEntry(302, 1), nullptr);
    struct Case
    {
        bool red, blue;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {false, false}};
    std::vector<TintedPixels> seen = TintedItemTextPixels(menu);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].red > 8, cases[i].red) << "item " << i + 1 << ": " << seen[i].red;
        EXPECT_EQ(seen[i].blue > 8, cases[i].blue) << "item " << i + 1 << ": " << seen[i].blue;
    }
    DeleteMCEntries(302, 3);
    EXPECT_EQ(GetMCEntry(302, 3), nullptr);
    seen = TintedItemTextPixels(menu);
    EXPECT_EQ(seen[2].blue, 0);
    EXPECT_GT(seen[1].red, 8);
    DeleteMCEntries(302, mctAllItems);
    EXPECT_EQ(GetMCEntry(302, 2), nullptr);
    EXPECT_EQ(TintedItemTextPixels(menu)[1].red, 0);
    DisposeMenu(menu);
}

TEST_F(MenuTest, DeleteMenuItemsCutsTheCountToTheItemsThere)
{
    EXPECT_EQ(DeleteMenuItems(file, 2, 2), noErr);
    ASSERT_EQ(CountMenuItems(file), 3);
    EXPECT_EQ(ItemText(file, 2), "Print");
    EXPECT_EQ(DeleteMenuItems(file, 4, 1), menuItemNotFoundErr);
    EXPECT_EQ(DeleteMenuItems(file, 2, 99), noErr);
    EXPECT_EQ(CountMenuItems(file), 1);
    EXPECT_EQ(DeleteMenuItems(file, 1, 1), noErr);
    EXPECT_EQ(CountMenuItems(file), 0);
    EXPECT_EQ(DeleteMenuItems(file, 1, 0), noErr);
}

using MenuResourceTest = MenuResourceFile;

TEST_F(MenuResourceTest, MenusComeFromTextResources)
{
    Add(300, "# the File menu\n"
             "title \"File\"\n"
             "item \"New\" key N\n"
             "item \"Export\" submenu 301\n"
             "separator\n"
             "item \"-Quit\" key Q style 64 mark 18 disabled\n");
    MenuRef menu = GetMenu(300);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuID(menu), 300);
    EXPECT_EQ(GetMenuHandle(300), nullptr); // not in the menu list until inserted
    ASSERT_EQ(CountMenuItems(menu), 4);
    EXPECT_EQ(ItemText(menu, 1), "New");
    CharParameter c = 0;
    GetItemCmd(menu, 1, &c);
    EXPECT_EQ(c, 'N');
    GetItemCmd(menu, 2, &c);
    EXPECT_EQ(c, hMenuCmd);
    GetItemMark(menu, 2, &c);
    EXPECT_EQ(c, 301);
    MenuID sub = 0;
    GetMenuItemHierarchicalID(menu, 2, &sub);
    EXPECT_EQ(sub, 301);
    EXPECT_EQ(ItemText(menu, 4), "-Quit"); // resource texts are taken as they stand
    EXPECT_FALSE(IsMenuItemEnabled(menu, 4));
    Style style = normal;
    GetItemStyle(menu, 4, &style);
    EXPECT_EQ(style, extend);
    GetItemMark(menu, 4, &c);
    EXPECT_EQ(c, checkMark);
    EXPECT_TRUE(IsSeparator(menu, 3));
    DisposeMenu(menu);
}

TEST_F(MenuResourceTest, BadResourcesGiveNoMenu)
{
    const char* bad[] = {
        "item \"Open\n",          // an open quote
        "item \"Open\" key\n",    // an option without its value
        "item \"Open\" key NO\n", // a key of two characters
        "item \"Open\" mark 99999\n",
        "item \"Open\" style 128\n",
        "item \"Open\" colour 3\n",
        "title File\n",
        "menu \"File\"\n",
    };
    int16_t id = 400;
    for (const char* text : bad)
    {
        SCOPED_TRACE(text);
        Add(id, text);
        EXPECT_EQ(GetMenu(id), nullptr);
        ++id;
    }
    EXPECT_EQ(GetMenu(999), nullptr);
}

} // namespace
