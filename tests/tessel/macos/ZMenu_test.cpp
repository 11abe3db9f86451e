// Menus: built from XML over a command list (key equivalents, glyphs, '&' marks, skipped items, the
// about item, hierarchical pop-ups), refreshed from their commands when they open, built and tracked
// as pop-ups in code, the operations this platform lacks, and menus installed from 'MENU' resources.

#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Menus.h"
#include "platform/toolbox/headless/test_input.h"
#include "tessel/commands/ZCommandList.h"
#include "tessel/macos/ZMenu.h"
#include "tests/platform/toolbox/menu_resource_file.h"
#include "tests/tessel/support/command_test_app.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace commands_test;
namespace test = platform::toolbox::test;

namespace
{

// Takes the horizontal coordinate first, while Point holds v first: Pt(290, 291) gives h 290 and v
// 291.
Point Pt(int h, int v)
{
    return Point{int16_t(v), int16_t(h)};
}

// Str255 is a Pascal string: text[0] holds the length and the characters begin at text + 1, with
// no terminating zero to rely on.
std::string ItemText(MenuRef menu, MenuItemIndex item)
{
    Str255 text;
    GetMenuItemText(menu, item, text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

// The hotkey keys are character codes: 83 is 'S' and 32 the space. The four 'S' commands differ
// only in shift and control, so each combination of the two is tried once. Only cmdNone and
// cmdAbout set a menu id of their own.
const char* const kCommands =
    "<commandlist>"
    "<command name=\"cmdS1\" target=\"app\"><menu name=\"&amp;Save\"></menu><hotkey "
    "key=\"83\"></hotkey></command>"
    "<command name=\"cmdS3\" target=\"app\"><menu name=\"Save As\"></menu>"
    "<hotkey key=\"83\" shift=\"true\"></hotkey></command>"
    "<command name=\"cmdS11\" target=\"app\"><menu name=\"Send\"></menu>"
    "<hotkey key=\"83\" control=\"true\"></hotkey></command>"
    "<command name=\"cmdS13\" target=\"app\"><menu name=\"Send All\"></menu>"
    "<hotkey key=\"83\" shift=\"true\" control=\"true\"></hotkey></command>"
    "<command name=\"cmdSpace\" target=\"app\"><menu name=\"Play\"></menu><hotkey "
    "key=\"32\"></hotkey></command>"
    "<command name=\"cmdHome\" target=\"app\"><menu name=\"Start\"></menu>"
    "<hotkey key=\"36\" control=\"true\"></hotkey></command>"
    "<command name=\"cmdNone\" target=\"app\"><menu name=\"Plain\" id=\"77\"></menu></command>"
    "<command name=\"cmdAbout\" target=\"app\"><menu name=\"&amp;About Test\" id=\"5\"></menu></command>"
    "</commandlist>";

class ZMenuTest : public testing::Test
{
protected:
    // Menus and simulated input are shared by the whole process, so both are cleared before a test
    // builds anything.
    void SetUp() override
    {
        test::Reset();
        ClearMenuBar();
        mCommands.reset(new ZCommandList(ReadXML(kCommands), &mApp));
    }
    void TearDown() override
    {
        // An about item creates the Apple menu in the shared menu list, outside the ZMenu under
        // test. It has to be looked up and disposed of before ClearMenuBar empties that list, or
        // the next test could no longer find it by its ID.
        if (MenuRef apple = GetMenuHandle(128))
            DisposeMenu(apple);
        ClearMenuBar();
        test::Reset();
    }
    // The menu gets a plain pointer to the fixture's command list. A menu held in a test's local
    // variable goes before the fixture does, so the list outlives it.
    std::unique_ptr<ZMenu> Build(const std::string& items)
    {
        return std::make_unique<ZMenu>(ReadXML("<submenus>" + items + "</submenus>"), mCommands.get());
    }
    // Hands back the command the list itself holds, so Disable or Select on it shows up the next
    // time InitMenu runs over a menu using it.
    boost::shared_ptr<ZCommand> Command(const char* name)
    {
        boost::shared_ptr<ZCommand> command;
        mCommands->GetCommand(ZString(name), command);
        return command;
    }
    CommandsApp mApp;
    // Built with a pointer to mApp and declared after it, so it is destroyed first.
    std::unique_ptr<ZCommandList> mCommands;
};

TEST_F(ZMenuTest, CommandItemsTakeTextIDAndKeyFromTheirCommands)
{
    // One row for each item, in menu order. The Command key is implied unless
    // kMenuNoCommandModifier is set: a hotkey without control sets that bit, one with control
    // clears it, and shift adds its own bit either way. So cmdS3 expects both bits and cmdS13 only
    // shift. With no hotkey, cmdNone has key 0 and still carries the no-command bit.
    struct Case
    {
        const char* command;
        const char* text;
        CharParameter key;
        uint8_t modifiers;
        int16_t glyph;
    } cases[] = {
        {"cmdS1", "Save", 'S', kMenuNoCommandModifier, 0},
        {"cmdS3", "Save As", 'S', kMenuNoCommandModifier | kMenuShiftModifier, 0},
        {"cmdS11", "Send", 'S', kMenuNoModifiers, 0}, // control: the Command key
        {"cmdS13", "Send All", 'S', kMenuShiftModifier, 0},
        {"cmdSpace", "Play", ' ', kMenuNoCommandModifier, kMenuSpaceGlyph},
        {"cmdHome", "Start", 36, kMenuNoModifiers, 76},
        {"cmdNone", "Plain", 0, kMenuNoCommandModifier, 0},
    };
    std::string items;
    // The item's own name is given as well, to show that the text comes from the command's menu
    // name instead.
    for (const Case& c : cases)
        items += std::string("<menuitem command=\"") + c.command + "\" name=\"ignored\"></menuitem>";
    auto menu = Build(items);
    ASSERT_EQ(menu->CountItems(), long(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); i++)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.command);
        // Toolbox items count from 1, the cases from 0.
        const MenuItemIndex item = MenuItemIndex(i + 1);
        EXPECT_EQ(ItemText(menu->Menu(), item), c.text);
        MenuCommand id = 0;
        GetMenuItemCommandID(menu->Menu(), item, &id);
        EXPECT_EQ(int(id), Command(c.command)->MenuID());
        // The key, modifiers and glyph start at values that no case expects, so a call that left
        // its output untouched would fail the comparison.
        CharParameter key = -1;
        GetItemCmd(menu->Menu(), item, &key);
        EXPECT_EQ(key, c.key);
        uint8_t modifiers = 0xFF;
        GetMenuItemModifiers(menu->Menu(), item, &modifiers);
        EXPECT_EQ(modifiers, c.modifiers);
        int16_t glyph = -1;
        GetMenuItemKeyGlyph(menu->Menu(), item, &glyph);
        EXPECT_EQ(glyph, c.glyph);
    }
}

// Five elements make three items: the one with mac="false" is dropped, and so is the toolbar
// element, which is no kind of menu entry.
TEST_F(ZMenuTest, SeparatorsSkippedItemsAndUnknownCommands)
{
    auto menu = Build("<menuitem command=\"cmdS1\" mac=\"false\"></menuitem>"
                      "<menuitem command=\"cmdS3\" mac=\"true\"></menuitem>"
                      "<separator></separator>"
                      "<menuitem command=\"cmd&amp;Missing\"></menuitem>"
                      "<toolbar command=\"cmdS11\"></toolbar>");
    ASSERT_EQ(menu->CountItems(), 3);
    EXPECT_EQ(ItemText(menu->Menu(), 1), "Save As");
    EXPECT_FALSE(IsMenuItemEnabled(menu->Menu(), 2)); // the separator line
    // An item whose command is not in the list still appears, labelled with the command's name
    // after its '&' is taken out.
    EXPECT_EQ(ItemText(menu->Menu(), 3), "cmdMissing");
    // Starts at 1 so that the 0 expected below has to come from the call: an item without a
    // command has command ID 0.
    MenuCommand id = 1;
    GetMenuItemCommandID(menu->Menu(), 3, &id);
    EXPECT_EQ(id, 0u);

    EXPECT_STREQ(
        []
        {
            // ParseMenuName edits the text in place, so it needs a writable array, and static
            // keeps the array alive after the lambda returns it. The '&' marks at the start, in
            // the middle and at the end all go.
            static char text[] = "&F&ile&";
            ZMenu::ParseMenuName(text);
            return text;
        }(),
        "File");
}

// The about item is recognised by its command name and moved out of the menu being built. Its
// mac="false" does not hold it back, unlike the cmdS1 item of the previous test.
TEST_F(ZMenuTest, TheAboutItemGoesToTheAppleMenu)
{
    auto menu = Build("<menuitem command=\"cmdS1\"></menuitem>"
                      "<menuitem command=\"cmdAbout\" mac=\"false\"></menuitem>");
    EXPECT_EQ(menu->CountItems(), 1);
    MenuRef apple = GetMenuHandle(128);
    ASSERT_NE(apple, nullptr);
    ASSERT_EQ(CountMenuItems(apple), 1);
    EXPECT_EQ(ItemText(apple, 1), "&About Test"); // shown as the command names it
    MenuCommand id = 0;
    GetMenuItemCommandID(apple, 1, &id);
    // The id given to cmdAbout in the command list.
    EXPECT_EQ(id, 5u);

    // Without the command in the list there is no about item to add.
    ZCommandList empty(ReadXML("<commandlist><command name=\"x\" target=\"app\"></command></commandlist>"),
                       &mApp);
    // The element here is a separator, which shows that the command attribute decides, whatever
    // the tag.
    EXPECT_EQ(
        Thrown(
            [&]
            { ZMenu(ReadXML("<submenus><separator command=\"cmdAbout\"></separator></submenus>"), &empty); }),
        "-1 Unable to add About menu item");
}

// A menu takes its ID before its submenus do, and they follow in the order of their items: with
// the outer menu at n, Formats gets n + 1 and the second submenu n + 2.
TEST_F(ZMenuTest, PopUpItemsOpenTheirSubmenusAndMenusAreNumberedInOrder)
{
    auto menu = Build("<menuitem type=\"popup\" name=\"&amp;Formats\"><submenus>"
                      "<menuitem command=\"cmdS3\"></menuitem></submenus></menuitem>"
                      "<menuitem command=\"cmdS1\"><submenus><separator></separator></submenus></menuitem>");
    ASSERT_EQ(menu->CountSubmenus(), 2);
    auto formats = menu->Submenu(0);
    EXPECT_EQ(formats->MenuID(), menu->MenuID() + 1);
    EXPECT_EQ(menu->Submenu(1)->MenuID(), menu->MenuID() + 2);
    EXPECT_EQ(GetMenuID(menu->Menu()), menu->MenuID());
    EXPECT_EQ(ItemText(menu->Menu(), 1), "Formats");
    MenuID hier = 0;
    GetMenuItemHierarchicalID(menu->Menu(), 1, &hier);
    EXPECT_EQ(hier, formats->MenuID());
    // A hierarchical item refers to its submenu by ID alone, so the submenu has to be in the
    // Toolbox's menu list for that ID to lead anywhere.
    EXPECT_EQ(GetMenuHandle(MenuID(formats->MenuID())), formats->Menu());
    // Only a pop-up item hangs its submenu under itself.
    GetMenuItemHierarchicalID(menu->Menu(), 2, &hier);
    // hier still holds the ID of Formats from the query above, so the zero must have been written
    // by this call.
    EXPECT_EQ(hier, 0);
    // The second submenu exists in the ZMenu tree and has an ID, but was not put into the menu
    // list.
    EXPECT_EQ(GetMenuHandle(MenuID(menu->Submenu(1)->MenuID())), nullptr);
}

TEST_F(ZMenuTest, InitMenuCopiesTheCommandsStateIntoTheOpeningMenu)
{
    // The first element is skipped, so the items are 1 Save As, 2 the separator, 3 cmdMissing and
    // 4 the More pop-up. The numbers used below follow from that.
    auto built = Build("<menuitem command=\"cmdS1\" mac=\"false\"></menuitem>"
                       "<menuitem command=\"cmdS3\"></menuitem>"
                       "<separator></separator>"
                       "<menuitem command=\"cmdMissing\"></menuitem>"
                       "<menuitem type=\"popup\" name=\"More\"><submenus>"
                       "<menuitem command=\"cmdS11\"></menuitem></submenus></menuitem>");
    // AddSubmenu takes a shared pointer, so ownership moves out of the unique_ptr that Build
    // returns.
    boost::shared_ptr<ZMenu> menu(built.release());
    ZMenu root;
    root.AddSubmenu(menu);
    // The command is disabled and selected at once, to show that the two states reach the item
    // separately: dimmed and checked.
    Command("cmdS3")->Disable();
    Command("cmdS3")->Select();
    Command("cmdS11")->Select();
    // Disabled and checked by hand, the opposite of how the item was made, so a refresh that
    // touched it would be noticed.
    DisableMenuItem(menu->Menu(), 3); // items without a command stay as they are
    CheckMenuItem(menu->Menu(), 3, true);

    // InitMenu is called on the root with the handle of the menu being opened, and the matching
    // ZMenu is searched for down the tree. Below, the same call finds More one level further in.
    root.InitMenu(menu->Menu(), 0);
    EXPECT_FALSE(IsMenuItemEnabled(menu->Menu(), 1));
    CharParameter mark = 0;
    GetItemMark(menu->Menu(), 1, &mark);
    EXPECT_EQ(mark, checkMark);
    EXPECT_FALSE(IsMenuItemEnabled(menu->Menu(), 3));
    GetItemMark(menu->Menu(), 3, &mark);
    EXPECT_EQ(mark, checkMark);
    EXPECT_TRUE(IsMenuItemEnabled(menu->Menu(), 4));
    // The submenu is refreshed only when it opens itself.
    MenuRef more = menu->Submenu(0)->Menu();
    GetItemMark(more, 1, &mark);
    EXPECT_EQ(mark, noMark);
    root.InitMenu(more, 0);
    GetItemMark(more, 1, &mark);
    EXPECT_EQ(mark, checkMark);

    Command("cmdS3")->Enable();
    Command("cmdS3")->Unselect();
    root.InitMenu(menu->Menu(), 0);
    EXPECT_TRUE(IsMenuItemEnabled(menu->Menu(), 1));
    GetItemMark(menu->Menu(), 1, &mark);
    EXPECT_EQ(mark, noMark);
    // The handle is not a real menu, so it may only be compared with those in the tree, never
    // followed.
    root.InitMenu(reinterpret_cast<MenuRef>(0x10), 0); // no menu of the tree: nothing
}

class ZMenuPopupTest : public ZMenuTest
{
protected:
    // Presses and releases the mouse at `at`, as the click that opens a pop-up and chooses in it.
    // The press that opens the menu where it pops up, dragged to `at` and released there (a release
    // where the press was would leave the menu open for a second click).
    bool Track(ZMenu& menu, Point at, long& position)
    {
        // Press and release are both queued before tracking starts, because TrackPopupMenu does
        // not return until the choice is made. Only the press is taken off the queue here, as an
        // event loop would have done before opening the menu; the release stays for the tracking
        // to find.
        test::MouseDown(Pt(290, 291));
        test::MouseUp(at);
        EventRecord e;
        EXPECT_TRUE(GetNextEvent(mDownMask, &e));
        return menu.TrackPopupMenu(ZPoint{290, 291}, nullptr, position);
    }
};

// Positions count from 0, Toolbox items from 1. On the way in, position says which item to place
// under the mouse; on the way out, it says which one was chosen.
TEST_F(ZMenuPopupTest, TrackPopupMenuAnswersTheChosenPositionFromZero)
{
    ZMenu menu("Pop", true);
    EXPECT_STREQ(menu.mName, "Pop");
    menu.AddItem(ZString("One"), 0, 0);
    // In AppendMenu's text a leading '-' makes a dividing line, ';' begins another item and '('
    // disables one. The count of 4 and the unchanged text show that AddItem takes the characters
    // literally.
    menu.AddItem(ZString("-Two; (three)"), 0, 0);
    menu.AddSeperator(0);
    menu.AddItem(ZString("Four"), 0, 0);
    ASSERT_EQ(menu.CountItems(), 4);
    EXPECT_EQ(ItemText(menu.Menu(), 2), "-Two; (three)");
    EXPECT_TRUE(IsMenuItemEnabled(menu.Menu(), 2));
    EXPECT_FALSE(IsMenuItemEnabled(menu.Menu(), 3));

    // Item `position` + 1 sits under (290, 291): its middle row is at 300.
    long position = 1;
    EXPECT_TRUE(Track(menu, Pt(300, 300), position));
    EXPECT_EQ(position, 1);
    // Items are 18 pixels high. With item 2 centred on row 300, row 282 is the middle of item 1,
    // which is position 0.
    EXPECT_TRUE(Track(menu, Pt(300, 300 - 18), position));
    EXPECT_EQ(position, 0);
    // Set to a value other than the last answer, so the check below shows that dismissing the menu
    // leaves it alone.
    position = 3;
    EXPECT_FALSE(Track(menu, Pt(900, 700), position)); // released outside: dismissed
    EXPECT_EQ(position, 3);
}

TEST_F(ZMenuTest, ItemsMadeInCode)
{
    ZMenu first("First", true), second("Second", true);
    EXPECT_EQ(second.MenuID(), first.MenuID() + 1);
    EXPECT_EQ(ItemText(first.Menu(), 0), "");
    first.AddItem(ZString("A"), 0, 0);
    first.AddItem(ZString("B"), 0, 0);
    // CheckItem counts from 0, so this marks Toolbox item 1.
    first.CheckItem(0, true);
    CharParameter mark = 0;
    GetItemMark(first.Menu(), 1, &mark);
    EXPECT_EQ(mark, checkMark);
    // RemoveItemAt counts from 1, unlike CheckItem: of A and B it takes out A, and B moves up to
    // item 1.
    first.RemoveItemAt(1);
    EXPECT_EQ(ItemText(first.Menu(), 1), "B");

    second.SetTitle(ZString("Sub"));
    // AddMenu hangs the menu under a new last item named by its title and enters it in the menu
    // list. It does not join the submenus that CountSubmenus reports, and stays owned by this
    // test.
    first.AddMenu(&second, 7);
    ASSERT_EQ(first.CountItems(), 2);
    EXPECT_EQ(ItemText(first.Menu(), 2), "Sub");
    MenuID hier = 0;
    GetMenuItemHierarchicalID(first.Menu(), 2, &hier);
    EXPECT_EQ(hier, second.MenuID());
    EXPECT_EQ(GetMenuHandle(MenuID(second.MenuID())), second.Menu());
    EXPECT_EQ(first.CountSubmenus(), 0);
    first.ClearMenu();
    EXPECT_EQ(first.CountItems(), 0);

    // Code -2 marks operations that are not implemented, where other failures here use -1. For
    // separators it depends on the argument: 0 works in the pop-up test, 1 and 2 throw.
    EXPECT_EQ(Thrown([&] { first.AddSeperator(1); }), "-2 Implement ZMenu::AddSeperator");
    EXPECT_EQ(Thrown([&] { first.RemoveMenu(boost::shared_ptr<ZMenu>()); }),
              "-2 Implement ZMenu::RemoveMenu");
    EXPECT_EQ(Thrown([&] { first.GetMenu(0); }), "-2 Implement ZMenu::GetMenu");
    EXPECT_EQ(Thrown([&] { first.RemoveItem(0); }), "-2 Implement ZMenu::RemoveItem");
    EXPECT_EQ(Thrown([&] { first.EnableItem(0, true); }), "-2 Implement ZMenu::EnableItem");
    // Caught by hand because the text from Thrown holds the code and message but not the source
    // file the exception records.
    try
    {
        first.AddSeperator(2);
    }
    catch (const ZException& e)
    {
        EXPECT_NE(Text(e.File()).find("tessel/macos/ZMenu"), std::string::npos);
    }
}

class ZMenuInstallTest : public MenuResourceFile
{
protected:
    void SetUp() override
    {
        MenuResourceFile::SetUp();
        ClearMenuBar();
    }
    void TearDown() override
    {
        // InstallMenu leaves its menus in the shared menu list even after the ZMenu is gone, so
        // they are removed by ID here. A test that installed neither finds null and skips both.
        for (MenuID id : {500, 501})
            if (MenuRef menu = GetMenuHandle(id))
                DisposeMenu(menu);
        MenuResourceFile::TearDown();
    }
};

// In these resources style bit 64 stands for Shift and 32 for Option, so 96 (64 + 32) gives both.
// Once turned into modifiers the style is reset to normal.
TEST_F(ZMenuInstallTest, StylesBecomeModifiersAndSubmenusAreInstalled)
{
    Add(500, "title \"Edit\"\nitem \"Undo\" key Z\nitem \"Redo\" key Z style 64\n"
             "item \"Paste Special\" key V style 96\nitem \"Format\" submenu 501\n");
    // The second item leads back to menu 500, so the two menus refer to each other. Installing has
    // to stop at a menu it has already met, or it would go round for ever.
    Add(501, "title \"Format\"\nitem \"Plain\" key T style 32\nitem \"Edit again\" submenu 500\n");
    ZMenu menu("Holder", true);
    // Only 500 is asked for; 501 comes along because the Format item names it as its submenu.
    menu.InstallMenu(500, 0);
    MenuRef edit = GetMenuHandle(500);
    ASSERT_NE(edit, nullptr);
    MenuRef format = GetMenuHandle(501);
    ASSERT_NE(format, nullptr);

    struct Case
    {
        MenuRef menu;
        MenuItemIndex item;
        uint8_t modifiers;
    } cases[] = {
        {edit, 1, kMenuNoModifiers},
        {edit, 2, kMenuShiftModifier},
        {edit, 3, kMenuShiftModifier | kMenuOptionModifier},
        {format, 1, kMenuOptionModifier},
    };
    for (const Case& c : cases)
    {
        uint8_t modifiers = 0xFF;
        GetMenuItemModifiers(c.menu, c.item, &modifiers);
        EXPECT_EQ(modifiers, c.modifiers) << c.item;
        // Starts as bold so that normal has to come from the call.
        Style style = bold;
        GetItemStyle(c.menu, int16_t(c.item), &style);
        EXPECT_EQ(style, normal);
    }
    // Chosen by their keys: Shift-Command-Z redoes; the submenu's Option-Command-T.
    EventRecord e{keyDown, 'z', 0, Point{0, 0}, EventModifiers(cmdKey | shiftKey)};
    // MenuEvent packs the menu ID into the high 16 bits and the item into the low ones. Undo and
    // Redo share the key Z, so Shift alone leads to item 2 instead of item 1.
    EXPECT_EQ(MenuEvent(&e), (500u << 16) | 2);
    e = EventRecord{keyDown, 't', 0, Point{0, 0}, EventModifiers(cmdKey | optionKey)};
    EXPECT_EQ(MenuEvent(&e), (501u << 16) | 1);
    EXPECT_EQ(ItemText(format, 2), "Edit again");
    // A missing resource installs nothing.
    menu.InstallMenu(502, 0);
    EXPECT_EQ(GetMenuHandle(502), nullptr);
}

} // namespace
