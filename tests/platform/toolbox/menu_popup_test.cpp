// A pop-up menu that stays open between calls: every gesture is one event sent to the owner's window,
// as a plug-in editor's child window sends them, and each send returns at once. The menu's place is
// worked out here: opened at (left 150, top 200) with item 2 under the point, its top edge lies at
// 200 - 22 = 178 (item 2's top is 4 + 18 pixels down), so item n spans rows 178 + 4 + 18 (n - 1) to
// 18 rows further: item 1 182-199, item 2 200-217, item 3 218-235, item 4 236-253, from column 150.

#include "platform/toolbox/menu_popup.h"
#include "tests/platform/toolbox/toolbox_fixture.h"

#include <optional>
#include <vector>

namespace
{

using platform::toolbox::Input;
using platform::toolbox::PopUpMenuSession;
using platform::toolbox::PopUpMenuSessionShowing;

constexpr MenuID kMenuID = 140;
constexpr uint32_t kEscape = 0x35;
constexpr uint32_t kKeyA = 0x00;
constexpr uint32_t kReturn = 0x24, kDown = 0x7D, kUp = 0x7E;

struct Step
{
    enum Kind
    {
        Press,
        Move,
        Release,
        Key,
    } kind;
    int h = 0, v = 0;
    uint32_t key = 0;
};

Step Press(int h, int v)
{
    return {Step::Press, h, v};
}
Step Move(int h, int v)
{
    return {Step::Move, h, v};
}
Step Release(int h, int v)
{
    return {Step::Release, h, v};
}
Step Key(uint32_t code)
{
    return {Step::Key, 0, 0, code};
}

// Counts the events that get past the menu to the window's own handler.
OSStatus CountEvent(EventHandlerCallRef, EventRef, void* count)
{
    ++*static_cast<int*>(count);
    return noErr;
}

class PopUpMenuSessionTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        window = Make(kDocumentWindowClass, Rect{100, 100, 400, 500});
        static const EventTypeSpec kTypes[] = {
            {kEventClassWindow, kEventWindowHandleContentClick},
            {kEventClassMouse, kEventMouseMoved},
            {kEventClassMouse, kEventMouseDragged},
            {kEventClassMouse, kEventMouseUp},
            {kEventClassKeyboard, kEventRawKeyDown},
        };
        InstallEventHandler(GetWindowEventTarget(window), NewEventHandlerUPP(&CountEvent), std::size(kTypes),
                            kTypes, &reachedWindow, nullptr);
        menu = NewMenu(kMenuID, reinterpret_cast<const unsigned char*>("\x05Shape"));
        AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x12One;Two;Three;Four"));
    }

    // The press that opens the menu at (h, v), as a view opens it from that press's handling.
    std::unique_ptr<PopUpMenuSession> OpenAt(int h, int v)
    {
        Input().mouse = Pt(h, v);
        Input().button = true;
        return PopUpMenuSession::Open(menu, 200, 150, 2, window,
                                      [this](int32_t result) { results.push_back(result); });
    }

    void Send(const Step& step)
    {
        EventRef event = nullptr;
        const Point where = Pt(step.h, step.v);
        switch (step.kind)
        {
        case Step::Press:
            Input().button = true;
            CreateEvent(nullptr, kEventClassWindow, kEventWindowHandleContentClick, 0, 0, &event);
            break;
        case Step::Move:
            CreateEvent(nullptr, kEventClassMouse, Input().button ? kEventMouseDragged : kEventMouseMoved, 0,
                        0, &event);
            break;
        case Step::Release:
            Input().button = false;
            CreateEvent(nullptr, kEventClassMouse, kEventMouseUp, 0, 0, &event);
            break;
        case Step::Key:
            CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &event);
            SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof step.key, &step.key);
            break;
        }
        if (step.kind != Step::Key)
        {
            Input().mouse = where;
            SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
        }
        SendEventToEventTarget(event, GetWindowEventTarget(window));
        ReleaseEvent(event);
    }

    WindowRef window = nullptr;
    MenuRef menu = nullptr;
    int reachedWindow = 0;
    std::vector<int32_t> results;
};

// Each gesture after the opening press at (160, 205), on item 2: what the menu reports (nothing while
// it stays open) and how many of the gesture's events went on to the window.
TEST_F(PopUpMenuSessionTest, FollowsTheGesturesOneEventAtATime)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::optional<int32_t> result; // none: still open
        int reachedWindow;
    };
    const int32_t item3 = kMenuID << 16 | 3, item4 = kMenuID << 16 | 4;
    const Case cases[] = {
        {"a release on another item chooses it", {Move(160, 225), Release(160, 225)}, item3, 0},
        {"a release on the opening item chooses it",
         {Move(170, 210), Release(170, 210)},
         kMenuID << 16 | 2,
         0},
        {"a click leaves the menu open",
         {Release(161, 206), Move(160, 245), Move(160, 230)},
         std::nullopt,
         0},
        {"a click, then a click on an item, chooses it",
         {Release(161, 206), Move(160, 245), Press(160, 245), Release(160, 245)},
         item4,
         0},
        {"a click, then a click in the menu off the items, leaves it open",
         {Release(160, 205), Press(160, 180), Release(160, 180)},
         std::nullopt,
         0},
        {"a drag that ends off the menu chooses nothing", {Move(300, 300), Release(300, 300)}, 0, 0},
        {"a press outside a menu left open closes it; its release goes nowhere",
         {Release(160, 205), Press(300, 300), Move(305, 300), Release(305, 300)},
         0,
         0},
        {"Escape closes it choosing nothing, and no more", {Key(kEscape)}, 0, 0},
        {"the release after Escape goes nowhere", {Key(kEscape), Release(160, 225)}, 0, 0},
        {"another key closes it and goes on to the window", {Key(kKeyA)}, 0, 1},
        {"a click, then Down and Return, chooses the next item",
         {Release(161, 206), Key(kDown), Key(kReturn)},
         item3,
         0},
        {"a click, then Up twice (the first item is the last up) and Return, chooses the first item",
         {Release(161, 206), Key(kUp), Key(kUp), Key(kReturn)},
         kMenuID << 16 | 1,
         0},
        {"after the menu closed, events reach the window again",
         {Move(160, 225), Release(160, 225), Move(10, 10)},
         item3,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        results.clear();
        reachedWindow = 0;
        std::unique_ptr<PopUpMenuSession> session = OpenAt(160, 205);
        ASSERT_TRUE(session->IsOpen());
        EXPECT_TRUE(PopUpMenuSessionShowing());
        for (const Step& step : c.steps)
            Send(step);
        if (c.result)
        {
            EXPECT_FALSE(session->IsOpen());
            EXPECT_FALSE(PopUpMenuSessionShowing());
            EXPECT_EQ(results, std::vector<int32_t>{*c.result});
        }
        else
        {
            EXPECT_TRUE(session->IsOpen());
            EXPECT_TRUE(results.empty());
        }
        EXPECT_EQ(reachedWindow, c.reachedWindow);
    }
}

// The highlight follows the pointer over the items, and leaves them off the menu.
TEST_F(PopUpMenuSessionTest, TheHighlightFollowsThePointer)
{
    std::unique_ptr<PopUpMenuSession> session = OpenAt(160, 205);
    const struct
    {
        int v;
        MenuItemIndex item;
    } rows[] = {{190, 1}, {217, 2}, {218, 3}, {250, 4}, {260, 0}};
    for (const auto& row : rows)
    {
        Send(Move(160, row.v));
        EXPECT_EQ(session->Highlighted(), row.item) << row.v;
    }
}

// A disabled item is not chosen: the release on it, away from the press, closes the menu with nothing.
TEST_F(PopUpMenuSessionTest, ADisabledItemIsNotChosen)
{
    DisableMenuItem(menu, 3);
    std::unique_ptr<PopUpMenuSession> session = OpenAt(160, 205);
    Send(Move(160, 225));
    Send(Release(160, 225));
    EXPECT_EQ(results, std::vector<int32_t>{0});
}

// Cancel reports nothing chosen once; a session that goes while open closes its menu without a report
// and takes nothing from the window any more.
TEST_F(PopUpMenuSessionTest, CancelReportsOnceAndDestructionQuietly)
{
    std::unique_ptr<PopUpMenuSession> session = OpenAt(160, 205);
    Input().button = false;
    session->Cancel();
    session->Cancel();
    EXPECT_EQ(results, std::vector<int32_t>{0});

    // Its window losing the focus, hidden or gone, closes every open menu with nothing chosen.
    results.clear();
    session = OpenAt(160, 205);
    platform::toolbox::CancelPopUpMenuSessions();
    EXPECT_FALSE(session->IsOpen());
    EXPECT_EQ(results, std::vector<int32_t>{0});

    results.clear();
    session = OpenAt(160, 205);
    session.reset();
    EXPECT_FALSE(PopUpMenuSessionShowing());
    EXPECT_TRUE(results.empty());
    Send(Release(160, 225));
    EXPECT_EQ(reachedWindow, 1);
}

// Nothing opens for a menu without items or without a window.
TEST_F(PopUpMenuSessionTest, NothingOpensWithoutItemsOrWindow)
{
    MenuRef empty = NewMenu(141, reinterpret_cast<const unsigned char*>("\x05"
                                                                        "Empty"));
    Input().button = true;
    for (auto [m, w] : {std::pair{empty, window}, std::pair{menu, WindowRef(nullptr)}})
    {
        std::unique_ptr<PopUpMenuSession> session =
            PopUpMenuSession::Open(m, 200, 150, 1, w, [this](int32_t result) { results.push_back(result); });
        EXPECT_FALSE(session->IsOpen());
        EXPECT_FALSE(PopUpMenuSessionShowing());
    }
    EXPECT_TRUE(results.empty());
}

} // namespace
