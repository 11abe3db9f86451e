// The toolbar model built from the setup's <toolbarmanager>: groups with their separator and menu
// items and group menus, toolbars and positions, item states and commands, the views told of changes,
// the add and remove messages (which do opposite things), and the errors.

#include "platform/toolbox/Menus.h"
#include "tessel/commands/ZCommand.h"
#include "tessel/macos/ZToolbar.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/macos/ZMenu.h"
#include "tests/tessel/support/command_test_app.h"

#include <gtest/gtest.h>

#include <regex>

using namespace orvel;
using namespace commands_test;

namespace
{

// The framework's XML has no empty-element tags: each <tag .../> is spelled out.
std::string Spelled(const std::string& compact)
{
    // Group 1 is the tag name and group 2 the attributes, so a toolbargroup element ending in a
    // slash gains its own closing tag. Tag names must be letters only: a digit would fall into
    // group 2 and be missing from the closing tag. Attribute values must not contain angle
    // brackets.
    static const std::regex empty("<([A-Za-z]+)([^<>]*)/>");
    return std::regex_replace(compact, empty, "<$1$2></$1>");
}

// Both commands send ZABOUT, so the application's mAbouts counts how often one was dispatched.
// Only cmdPlay has a tooltip, which leaves cmdStop to show what is used without one.
const std::string kCommands = "<commandlist name=\"c\">"
                              "<command name=\"cmdPlay\" target=\"app\"><tool tooltip=\"Play it\"/>"
                              "<message id=\"ZABOUT\"/></command>"
                              "<command name=\"cmdStop\" target=\"app\"><message id=\"ZABOUT\"/></command>"
                              "</commandlist>";

// Chosen for its edge cases: IDs out of order, an item whose command does not exist, a group with
// no items, an ID that meets an automatic one, an item without an ID, and a toolbar naming the
// same group twice.
const std::string kToolbars =
    "<toolbarmanager name=\"tb\"><toolbargroups>"
    "<toolbargroup name=\"Transport\"><toolbaritem name=\"cmdPlay\" id=\"2\"/>"
    "<toolbaritem name=\"cmdStop\" id=\"1\"/><toolbaritem name=\"cmdNone\" id=\"1500\"/></toolbargroup>"
    "<toolbargroup name=\"Empty\"/>"
    "<toolbargroup name=\"Edges\"><toolbaritem name=\"a\" id=\"1002\"/><toolbaritem name=\"noid\"/></toolbargroup>"
    "</toolbargroups><toolbars>"
    "<toolbar name=\"Main\"><toolbargroupitem name=\"Transport\"/><toolbargroupitem name=\"Empty\"/></toolbar>"
    "<toolbar name=\"Side\"><toolbargroupitem name=\"Empty\"/><toolbargroupitem name=\"Transport\"/>"
    "<toolbargroupitem name=\"Empty\"/></toolbar>"
    "</toolbars></toolbarmanager>";

// Keeps each notification in order, so a test can check both how many came and what they carried.
// The toolbar holds views by plain pointer, so a view must be removed before it goes away.
class CountingView : public ZToolbarView
{
public:
    void ToolbarChanged(long what) override { mTold.push_back(what); }
    std::vector<long> mTold;
};

std::string Text(const ZString& s)
{
    // bytes owns the converted characters only until the function returns, so they are copied into
    // the string. A null buffer gives an empty string.
    Zboost_char_array bytes(s);
    return bytes.get() ? bytes.get() : "";
}

boost::shared_ptr<ZString> Str(const char* text)
{
    return boost::shared_ptr<ZString>(new ZString(text));
}

class ToolbarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tessel_test::LoadTestBundle();
        mApp.reset(new CommandsApp);
        // The command list stands before the toolbars in the setup because toolbar items look up
        // their commands as they are built.
        mApp->BuildFrom(Spelled("<app identifier=\"com.example.tesseltest\">" + kCommands + kToolbars + "</app>"));
        mToolbar = mApp->Toolbar();
        ASSERT_TRUE(mToolbar);
    }
    void TearDown() override
    {
        // The toolbar was built against the application, so the test lets go of its share before
        // the application is destroyed.
        mToolbar.reset();
        mApp.reset();
    }
    // Asks by position from 0, so the result shows the order in which the group keeps its items.
    std::vector<unsigned long> IDs(const char* group)
    {
        std::vector<unsigned long> ids;
        for (int i = 0; i < mToolbar->CountGroupItems(ZString(group)); i++)
            ids.push_back(mToolbar->GetID(ZString(group), i));
        return ids;
    }
    // Carries the three entries that the add and remove messages are read for. The toolbar is
    // "Main" throughout; the tests vary the group and the item.
    boost::shared_ptr<ZMessage> ItemMessage(long what, const char* group, unsigned long id)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(what));
        message->AddObject("toolbarname", Str("Main"));
        message->AddObject("groupname", Str(group));
        message->AddObject("itemID", id);
        return message;
    }

    std::unique_ptr<CommandsApp> mApp;
    boost::shared_ptr<ZToolbar> mToolbar;
};

TEST_F(ToolbarTest, GroupsHoldTheirItemsWithSeparatorAndMenuItems)
{
    EXPECT_EQ(mToolbar->NumGroups(), 3);
    // Items are kept in order of ID, not of the setup. Each group also gets a separator with ID
    // 1000 plus its index and a menu item with 20000 plus its index, so item 1500 lands between
    // the two.
    EXPECT_EQ(IDs("Transport"), (std::vector<unsigned long>{1, 2, 1000, 1500, 20000}));
    EXPECT_EQ(IDs("Empty"), (std::vector<unsigned long>{1001, 20001}));
    // Item 1002 replaces the third group's separator; an item without "id" sorts last.
    EXPECT_EQ(IDs("Edges"), (std::vector<unsigned long>{1002, 20002, 4294967295ul}));
    EXPECT_EQ(Text(mToolbar->ItemAt(ZString("Edges"), 0)->mName), "a");

    struct Case
    {
        long position;
        const char* name;
        const char* toolTip;
        bool command;
        bool menuItem;
    };
    const Case cases[] = {{0, "cmdStop", "cmdStop", true, false},
                          {1, "cmdPlay", "Play it", true, false},
                          {2, "separator", "Move Toolbar Group", false, false},
                          {3, "cmdNone", "cmdNone", false, false},
                          {4, "menu", "Add/Remove items to toolbar group", false, true}};
    // Taken from the first item and compared with that of each other item in the loop.
    boost::shared_ptr<ZMenu> groupMenu = mToolbar->ItemAt(ZString("Transport"), 0)->mMenu;
    ASSERT_TRUE(groupMenu);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        boost::shared_ptr<ToolbarButton> item = mToolbar->ItemAt(ZString("Transport"), c.position);
        EXPECT_EQ(Text(item->mName), c.name);
        EXPECT_EQ(Text(item->mLabel), c.name);
        EXPECT_EQ(Text(item->mToolTip), c.toolTip);
        EXPECT_EQ(bool(item->mCommand), c.command);
        EXPECT_EQ(item->mIsMenu, c.menuItem);
        EXPECT_TRUE(item->mHideFlag);
        EXPECT_EQ(item->mState, 1);
        EXPECT_EQ(item->mMenu, groupMenu) << "one group menu for the whole group";
        ASSERT_TRUE(item->mBitmap);
        EXPECT_EQ(item->mBitmap->Bounds(), ZRect(0, 0, 0, 0)) << "no picture of that name: an empty image";
    }
    // The group menu: its two submenus (one entry per item), a separator, load and save.
    EXPECT_EQ(Text(groupMenu->Title()), "Toolbar Group");
    EXPECT_EQ(groupMenu->CountItems(), 5);
    MenuID addItems = 0, removeItems = 0;
    GetMenuItemHierarchicalID(groupMenu->Menu(), 1, &addItems);
    GetMenuItemHierarchicalID(groupMenu->Menu(), 2, &removeItems);
    // Of the group's five items only cmdStop, cmdPlay and cmdNone are listed; the separator and
    // the menu item cannot be added or removed.
    EXPECT_EQ(CountMenuItems(GetMenuHandle(addItems)), 3);
    EXPECT_EQ(CountMenuItems(GetMenuHandle(removeItems)), 3);
    // The Empty group holds nothing but its separator and menu item, so its list of items to add
    // has no entries.
    EXPECT_EQ(CountMenuItems(GetMenuHandle(
                  [&] {
                      MenuID id = 0;
                      GetMenuItemHierarchicalID(mToolbar->ItemAt(ZString("Empty"), 0)->mMenu->Menu(), 1, &id);
                      return id;
                  }())),
              0);

    // Positions run from 0 to 4, so 5 is one past the end. GetID answers 4294967295, the same
    // value an item without an ID has, while ItemAt throws.
    EXPECT_EQ(mToolbar->GetID(ZString("Transport"), 5), 4294967295ul);
    EXPECT_EQ(Thrown([&] { mToolbar->ItemAt(ZString("Transport"), 5); }), "-1 No button in toolbar");
}

TEST_F(ToolbarTest, ToolbarsCountTheirGroupsOnceAndKeepTheOrderOfAdding)
{
    EXPECT_EQ(mToolbar->NumToolbars(), 2);
    // Five items in Transport and two in Empty, the separator and the menu item that each group
    // gets.
    EXPECT_EQ(mToolbar->CountToolbarItems(ZString("Main")), 7);
    EXPECT_EQ(mToolbar->CountToolbarItems(ZString("Side")), 7) << "a group named twice counts once";
    boost::shared_ptr<Toolbar> side = mToolbar->GetToolbar(ZString("Side"));
    // mGroupCount counts additions, so naming Empty twice makes it 3, while mGroups holds each
    // group once.
    EXPECT_EQ(side->mGroupCount, 3);
    EXPECT_EQ(side->mGroups.size(), 2u);
    // The place is stored in the group, which both toolbars share, so the later toolbar overwrites
    // it. Side adds Empty at 0, Transport at 1 and Empty again at 2.
    EXPECT_EQ(mToolbar->GetToolbarGroup(ZString("Transport"))->mPosition, 1) << "the last addition's place";
    EXPECT_EQ(mToolbar->GetToolbarGroup(ZString("Empty"))->mPosition, 2);

    // Out and back in takes a new, higher place; the group stays in the model.
    mToolbar->RemoveGroupFromToolbar(ZString("Main"), ZString("Transport"));
    EXPECT_EQ(mToolbar->CountToolbarItems(ZString("Main")), 2);
    mToolbar->AddGroupToToolbar(ZString("Main"), ZString("Transport"));
    // Main had counted two additions and the removal did not lower that, so Transport comes back
    // at 2 and not at 1.
    EXPECT_EQ(mToolbar->GetToolbarGroup(ZString("Transport"))->mPosition, 2);
    // Taking out an unknown group is ignored, whereas adding one throws, as checked further down.
    mToolbar->RemoveGroupFromToolbar(ZString("Main"), ZString("Nothing"));

    // A replaced group is new in the model, while toolbars keep showing the old one.
    mToolbar->CreateNewGroup(ZString("Transport"));
    // A group made in code starts with no items at all; the separator and menu item come only with
    // groups built from the setup.
    EXPECT_EQ(mToolbar->CountGroupItems(ZString("Transport")), 0);
    EXPECT_EQ(mToolbar->CountToolbarItems(ZString("Main")), 7);
    // A replaced toolbar starts empty; a deleted one is gone.
    mToolbar->CreateNewToolbar(ZString("Main"));
    EXPECT_EQ(mToolbar->GetToolbar(ZString("Main"))->mGroupCount, 0);
    mToolbar->DeleteToolbar(ZString("Main"));
    // Deleting a toolbar that is already gone does nothing.
    mToolbar->DeleteToolbar(ZString("Main"));
    EXPECT_EQ(Thrown([&] { mToolbar->GetToolbar(ZString("Main")); }), "-1 No toolbar found.");
    EXPECT_EQ(Thrown([&] { mToolbar->AddGroupToToolbar(ZString("Side"), ZString("Nothing")); }),
              "-1 No toolbar group found.");
    // side was fetched at the start and is still the model's own toolbar, so it would show a count
    // raised before the group was looked up.
    EXPECT_EQ(side->mGroupCount, 3) << "nothing changed by the failed addition";
}

TEST_F(ToolbarTest, StatesAndCommandsOfItems)
{
    const ZString transport("Transport");
    EXPECT_EQ(mToolbar->GetGroupItemState(transport, 2), 1);
    mToolbar->SetGroupItemState(transport, 2, 3);
    EXPECT_EQ(mToolbar->GetGroupItemState(transport, 2), 3);
    EXPECT_EQ(mToolbar->GetGroupItemState(transport, 77), -1);
    // Setting the state of an item that does not exist is ignored without an error.
    mToolbar->SetGroupItemState(transport, 77, 3);

    // Compared as a difference, so only the dispatches below count. Of the three, just the first
    // finds an item with a command.
    const int before = mApp->mAbouts;
    // The number is an item ID, not a position: 2 is cmdPlay, while position 2 holds the
    // separator.
    mToolbar->DispatchToolbarCommand(transport, 2);
    mToolbar->DispatchToolbarCommand(transport, 1500); // no command
    mToolbar->DispatchToolbarCommand(transport, 77);   // no item
    EXPECT_EQ(mApp->mAbouts, before + 1);
    // A missing group is an error, although a missing item in an existing group is not.
    EXPECT_EQ(Thrown([&] { mToolbar->DispatchToolbarCommand(ZString("Nothing"), 2); }),
              "-1 No toolbar group found.");
}

TEST_F(ToolbarTest, AddAndRemoveMessagesDoOppositeThingsAndTellTheViews)
{
    CountingView twice, once;
    mToolbar->AddView(&twice);
    mToolbar->AddView(&once);
    // Adding a view again is not filtered out: it is registered twice and told twice of each
    // change.
    mToolbar->AddView(&twice);
    EXPECT_EQ(mToolbar->CountViews(), 3);

    mToolbar->HandleZMessage(ItemMessage(ZREMOVETOOLBARITEM, "Transport", 2));
    // The message names the item by ID 2, which sits at position 1 after cmdStop with ID 1.
    EXPECT_FALSE(mToolbar->ItemAt(ZString("Transport"), 1)->mHideFlag) << "removed";
    EXPECT_EQ(twice.mTold, (std::vector<long>{0, 0}));
    EXPECT_EQ(once.mTold, (std::vector<long>{0}));
    mToolbar->HandleZMessage(ItemMessage(ZADDTOOLBARITEM, "Transport", 2));
    EXPECT_TRUE(mToolbar->ItemAt(ZString("Transport"), 1)->mHideFlag) << "added back";

    // An ID the group lacks still tells every view.
    mToolbar->HandleZMessage(ItemMessage(ZREMOVETOOLBARITEM, "Transport", 77));
    EXPECT_EQ(once.mTold.size(), 3u);
    // Errors, in the order the items are read, change nothing and tell nobody.
    boost::shared_ptr<ZMessage> bare(new ZMessage(ZADDTOOLBARITEM));
    EXPECT_EQ(Thrown([&] { mToolbar->HandleZMessage(bare); }), "-1 Couldn't find toolbarname in Message");
    bare->AddObject("toolbarname", Str("Main"));
    EXPECT_EQ(Thrown([&] { mToolbar->HandleZMessage(bare); }), "-1 Couldn't find groupname in Message");
    bare->AddObject("groupname", Str("Transport"));
    EXPECT_EQ(Thrown([&] { mToolbar->HandleZMessage(bare); }), "-1 Couldn't find itemname in Message");
    // The message itself is complete here; it fails at looking up the group, before a view is
    // told.
    EXPECT_EQ(Thrown([&] { mToolbar->HandleZMessage(ItemMessage(ZADDTOOLBARITEM, "Nothing", 2)); }),
              "-1 No toolbar group found.");
    // A message of another kind passes through without an error and without telling the views.
    mToolbar->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZTIMER)));
    EXPECT_EQ(once.mTold.size(), 3u);

    // Takes out both registrations of the view at once, so three become one.
    mToolbar->RemoveView(&twice);
    EXPECT_EQ(mToolbar->CountViews(), 1);
    // The name is not looked up: the remaining view is told even though no such group exists.
    mToolbar->GroupChanged(ZString("no such group"));
    EXPECT_EQ(once.mTold.size(), 4u);
    // Three changes told twice each make six; the fourth came after the view was removed.
    EXPECT_EQ(twice.mTold.size(), 6u);
    // The views are local to this test, so none may stay registered when it ends.
    mToolbar->RemoveAllViews();
    EXPECT_EQ(mToolbar->CountViews(), 0);
    mToolbar->GroupChanged(ZString("Transport"));
    EXPECT_EQ(once.mTold.size(), 4u);
}

// Uses an application without a setup instead of the fixture, so that the command list is missing
// until the test adds it.
TEST(ToolbarSetup, RefusesWhatItCannotBuild)
{
    tessel_test::LoadTestBundle();
    CommandsApp app;
    ZApp::sIdentifier.AssignFrom("com.example.tesseltest");
    // The document is local to the lambda, so the element it returns has to remain usable after
    // the document is gone.
    auto element = [](const std::string& xml) {
        const std::string text = Spelled(xml);
        ZXMLDocument doc(text.data(), int(text.size()));
        return doc.GetChildElement(0);
    };
    // Items need the application's command list.
    EXPECT_EQ(Thrown([&] { ZToolbar(element(kToolbars), &app); }),
              "-1 Unable to return ZCommandManager because it doesn't exist.");
    // With the list in place, the failures that follow come from the toolbar's own XML.
    app.AddCommandList(element(kCommands));
    EXPECT_EQ(Thrown([&] {
                  ZToolbar(element("<toolbarmanager><toolbargroups/><toolbars><toolbar name=\"T\">"
                                   "<toolbargroupitem name=\"Nothing\"/></toolbar></toolbars></toolbarmanager>"),
                           &app);
              }),
              "-1 No toolbar group found.");
    EXPECT_EQ(Thrown([&] { ZToolbar(element("<toolbarmanager><toolbars/></toolbarmanager>"), &app); }),
              "-1 A <toolbarmanager> needs <toolbargroups> and <toolbars>.");
    // Both child elements must be present, but they may be empty: that gives a working model
    // without groups or views, and reporting a change to it does nothing.
    ZToolbar empty(element("<toolbarmanager><toolbargroups/><toolbars/></toolbarmanager>"), &app);
    EXPECT_EQ(empty.NumGroups(), 0);
    EXPECT_EQ(empty.CountViews(), 0);
    empty.GroupChanged(ZString("x"));
}

} // namespace
