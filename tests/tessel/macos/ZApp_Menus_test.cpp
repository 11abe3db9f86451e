// The application's menu bar built from its setup resource over its command list: the menus in the
// system menu bar in order, start-up commands, a menu item chosen by its key equivalent and by a
// click in the bar dispatching its command to the manager it names, and menus brought up to date
// from their commands when they open.

#include "platform/toolbox/Menus.h"
#include "platform/toolbox/headless/test_input.h"
#include "tessel/commands/ZCommandList.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/macos/ZMenu.h"
#include "tests/tessel/support/command_test_app.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace commands_test;
namespace test = platform::toolbox::test;

namespace
{

Point Pt(int h, int v)
{
    return Point{int16_t(v), int16_t(h)};
}

// The middle of item `item` of a menu opened from the bar at `left`: menus open under the 22-pixel bar,
// their items begin 4 pixels down, 18 pixels each.
Point ItemOf(int left, int item)
{
    return Pt(left + 10, 22 + 4 + 18 * (item - 1) + 9);
}

class AppMenusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::Reset();
        ClearMenuBar();
        tessel_test::LoadTestBundle();
        ZApp::sIdentifier.AssignFrom("com.example.tesseltest");
        mApp.reset(new CommandsApp);
    }
    void TearDown() override
    {
        mApp.reset();
        if (MenuRef apple = GetMenuHandle(128))
            DisposeMenu(apple);
        ClearMenuBar();
        test::Reset();
    }
    void Build()
    {
        mApp->SetResource(ZString("menus_test.xml"));
        mApp->PostZMessage(Message(ZLOOPERSTART));
        mApp->ProcessAllMessages();
        ASSERT_TRUE(mApp->WaitForBuilt());
    }
    // What the window does with a chosen item: the command ID goes to the command list.
    void Choose(int32_t result)
    {
        ASSERT_NE(result, 0);
        MenuCommand id = 0;
        ASSERT_EQ(
            GetMenuItemCommandID(GetMenuHandle(MenuID(result >> 16)), MenuItemIndex(result & 0xFFFF), &id),
            noErr);
        auto message = Message(ZMENUCOMMAND);
        message->AddObject("MenuID", long(id));
        mApp->CommandList()->HandleZMessage(message);
        HiliteMenu(0);
    }
    // Presses at `from` in the bar, moves to `to` and releases there; the menu bar follows the mouse.
    static int32_t Click(Point from, Point to)
    {
        test::MouseDown(from);
        test::MouseMove(to);
        test::MouseUp(to);
        EventRecord e;
        EXPECT_TRUE(GetNextEvent(mDownMask, &e));
        int32_t result = MenuSelect(e.where);
        HiliteMenu(0);
        return result;
    }
    int Documents() { return mApp->DocumentManager()->NumDocuments(); }
    void Open(MenuRef menu, bool withTop = true)
    {
        auto message = Message(ZMENUSELECT);
        message->AddObject("Handle", menu);
        message->AddObject("Position", 0L);
        if (withTop)
            message->AddObject("Top", 0L);
        mApp->HandleZMessage(message);
    }

    std::unique_ptr<CommandsApp> mApp;
};

TEST_F(AppMenusTest, TheSetupsMenusAppearInTheBarInOrder)
{
    Build();
    boost::shared_ptr<ZMenu> bar = mApp->GetMenuBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Menu(), nullptr);
    ASSERT_EQ(bar->CountSubmenus(), 2); // "No Items" has no <submenus>
    EXPECT_EQ(Text(bar->Submenu(0)->Title()), "File");
    EXPECT_EQ(Text(bar->Submenu(1)->Title()), "Edit");

    // Walking along the bar opens the Apple menu, then File, then Edit.
    std::vector<int> order;
    for (int h = 12; h < 300 && order.size() < 3; h += 8)
    {
        int32_t result = Click(Pt(h, 10), ItemOf(h, 1));
        int menu = result >> 16;
        if (result && (order.empty() || order.back() != menu))
            order.push_back(menu);
    }
    EXPECT_EQ(order, (std::vector<int>{128, bar->Submenu(0)->MenuID(), bar->Submenu(1)->MenuID()}));
}

TEST_F(AppMenusTest, StartUpItemsRunTheirCommands)
{
    Build();
    EXPECT_EQ(Documents(), 1); // cmdNew; the other child and the unknown command run nothing
    EXPECT_EQ(mApp->mAbouts, 0);
    EXPECT_EQ(Text(mApp->Title()), "Menus Test");
}

TEST_F(AppMenusTest, AnItemChosenByKeyOrClickDispatchesItsCommand)
{
    Build();
    const int file = mApp->GetMenuBar()->Submenu(0)->MenuID();

    // Command-N chooses File's "New", which asks the document manager for a new document.
    Choose(MenuKey('n'));
    EXPECT_EQ(Documents(), 2);
    EventRecord e{keyDown, 'N', 0, Point{0, 0}, cmdKey};
    EXPECT_EQ(MenuEvent(&e), uint32_t(file << 16 | 1));
    HiliteMenu(0);

    // Shift-Command-Z chooses "Zoom In" in Edit's hierarchical menu, which the application handles.
    e = EventRecord{keyDown, 'z', 0, Point{0, 0}, EventModifiers(cmdKey | shiftKey)};
    Choose(int32_t(MenuEvent(&e)));
    EXPECT_EQ(mApp->mAbouts, 1);
    EXPECT_EQ(MenuKey('z'), 0); // without Shift: no item

    // A click on "File" and a release on "New".
    int left = 12;
    while (left < 300 && (Click(Pt(left, 10), ItemOf(left, 1)) >> 16) != file)
        left += 8;
    Choose(Click(Pt(left, 10), ItemOf(left, 1)));
    EXPECT_EQ(Documents(), 3);

    // The about item in the Apple menu reaches the application; "Close" goes to the window
    // manager, which this application lacks: nothing happens.
    MenuRef found = nullptr;
    MenuItemIndex index = 0;
    boost::shared_ptr<ZCommand> about;
    mApp->CommandList()->GetCommand(ZString("cmdAbout"), about);
    ASSERT_EQ(GetIndMenuItemWithCommandID(nullptr, MenuCommand(about->MenuID()), 1, &found, &index), noErr);
    EXPECT_EQ(GetMenuID(found), 128);
    Choose(128 << 16 | index);
    EXPECT_EQ(mApp->mAbouts, 2);
    Choose(MenuKey('w'));
    EXPECT_EQ(Documents(), 3);
}

TEST_F(AppMenusTest, OpeningAMenuBringsItsItemsUpToDate)
{
    Build();
    MenuRef edit = mApp->GetMenuBar()->Submenu(1)->Menu();
    EXPECT_TRUE(IsMenuItemEnabled(edit, 2)); // as made; the command is disabled
    Open(edit);
    EXPECT_FALSE(IsMenuItemEnabled(edit, 2));

    auto enable = Message(ZENABLE);
    enable->AddObject("commandName", Str("cmdLoop"));
    mApp->CommandList()->HandleZMessage(enable);
    boost::shared_ptr<ZCommand> loop;
    mApp->CommandList()->GetCommand(ZString("cmdLoop"), loop);
    loop->Select();
    Open(edit);
    EXPECT_TRUE(IsMenuItemEnabled(edit, 2));
    CharParameter mark = 0;
    GetItemMark(edit, 2, &mark);
    EXPECT_EQ(mark, checkMark);

    EXPECT_EQ(Thrown([&] { Open(edit, false); }), "-1 Couldn't find position in Message");
}

TEST_F(AppMenusTest, TheApplicationOwnsItsCommandList)
{
    // Without a command list there is no menu bar to build, and no menus to bring up to date.
    EXPECT_EQ(Thrown(
                  [&]
                  {
                      mApp->CreateSysMenuBar(ReadXML("<menubar><menuitem name=\"File\"><submenus></submenus>"
                                                     "</menuitem></menubar>"));
                  }),
              "-1 Unable to return ZCommandManager because it doesn't exist.");
    Open(nullptr);
    EXPECT_EQ(Thrown([&] { mApp->AddCommandList(ReadXML("<commands></commands>")); }),
              "-1 ZApp::AddCommandList,  XML tag is not a <commandlist>.");

    // A second list replaces the first; the menus keep the commands they were built with.
    Build();
    ZCommandList* first = mApp->CommandList();
    EXPECT_EQ(first->CountCommands(), 6);
    mApp->AddCommandList(
        ReadXML("<commandlist><command name=\"cmdOnly\" target=\"app\"></command></commandlist>"));
    EXPECT_EQ(mApp->CommandList()->CountCommands(), 1);
    Open(mApp->GetMenuBar()->Submenu(1)->Menu());
    EXPECT_FALSE(IsMenuItemEnabled(mApp->GetMenuBar()->Submenu(1)->Menu(), 2));
}

} // namespace

namespace
{

// A host's menus: File (ID 1), Edit (2) and an Apple menu (128) with its own about item.
struct HostMenus
{
    HostMenus()
    {
        apple = NewMenu(128, reinterpret_cast<const unsigned char*>("\x01\xF0"));
        AppendMenu(apple, reinterpret_cast<const unsigned char*>("\x0A" "About Host"));
        InsertMenu(apple, 0);
        for (MenuID id : {MenuID(1), MenuID(2)})
        {
            MenuRef menu = NewMenu(id, reinterpret_cast<const unsigned char*>("\x04Host"));
            AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x04Item"));
            InsertMenu(menu, 0);
            menus.push_back(menu);
        }
    }
    MenuRef apple;
    std::vector<MenuRef> menus;
};

} // namespace

TEST_F(AppMenusTest, APlugInsMenusKeepClearOfTheHostsAndGoWithIt)
{
    HostMenus host;
    Build();
    boost::shared_ptr<ZMenu> bar = mApp->GetMenuBar();
    ASSERT_EQ(bar->CountSubmenus(), 2);
    std::vector<MenuID> ours;
    for (long i = 0; i < bar->CountSubmenus(); i++)
    {
        ours.push_back(MenuID(bar->Submenu(i)->MenuID()));
        for (long j = 0; j < bar->Submenu(i)->CountSubmenus(); j++)
            ours.push_back(MenuID(bar->Submenu(i)->Submenu(j)->MenuID()));
    }
    ASSERT_EQ(ours.size(), 3u);
    for (MenuID id : ours)
    {
        EXPECT_GE(id, ZMenu::kFirstPluginMenuID);
        EXPECT_LE(id, ZMenu::kLastPluginMenuID);
    }
    // The host's menus are still the ones under their IDs; the about item went into the host's
    // Apple menu, after the host's own.
    EXPECT_EQ(GetMenuHandle(1), host.menus[0]);
    EXPECT_EQ(GetMenuHandle(2), host.menus[1]);
    EXPECT_EQ(GetMenuHandle(128), host.apple);
    EXPECT_EQ(CountMenuItems(host.apple), 2);

    // The plug-in goes: its menus and its about item go with it, the host's stay.
    bar.reset();
    mApp.reset();
    for (MenuID id : ours)
        EXPECT_EQ(GetMenuHandle(id), nullptr) << id;
    EXPECT_EQ(GetMenuHandle(1), host.menus[0]);
    EXPECT_EQ(GetMenuHandle(128), host.apple);
    ASSERT_EQ(CountMenuItems(host.apple), 1);
    Str255 text;
    GetMenuItemText(host.apple, 1, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "About Host");
}

TEST_F(AppMenusTest, AnAppleMenuThePlugInMadeGoesWithIt)
{
    Build();
    ASSERT_NE(GetMenuHandle(128), nullptr);
    mApp.reset();
    EXPECT_EQ(GetMenuHandle(128), nullptr);
}
