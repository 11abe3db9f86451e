// The two-pane view: its layout from XML, the see-more area above or below the separator, the move
// between the two heights by timer ticks, clicks routed to the panes, one timer at most and none left
// behind, and its registry entry.

#include "dialogs_test_support.h"

#include "tessel/dialogs/ZTwoPaneView.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace dialogs_test;
namespace test = platform::toolbox::test;

namespace
{

std::string Pane(const char* name, int height)
{
    return std::string("<view name=\"") + name +
           "\" class=\"LogViewClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"200\" height=\"" +
           std::to_string(height) + "\"/></view>";
}

std::string Panes(const std::string& attributes, const std::string& children)
{
    return "<view name=\"panes\" class=\"ZTwoPaneViewClass\" " + attributes +
           "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"200\" height=\"300\"/><subviews>" + children +
           "</subviews></view>";
}

const std::string kStandard = Panes("upperpanemax=\"100\" upperpanemin=\"50\" seperatorsize=\"2\"",
                                    Pane("upper", 10) + Pane("lower", 10));

class TwoPaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::Reset();
        LoadFrameworkBundle();
        LogView::sLog = &mLog;
        mApp.reset(new DialogsApp);
    }
    void TearDown() override
    {
        mWindow.reset();
        mApp.reset();
        LogView::sLog = nullptr;
        test::Reset();
    }
    boost::shared_ptr<ZTwoPaneView> Shown(const std::string& xml)
    {
        mWindow = ShowWindow(*mApp, xml, 200, 300);
        boost::shared_ptr<ZView> view;
        mWindow->FindView(view, "panes");
        return boost::dynamic_pointer_cast<ZTwoPaneView>(view);
    }
    ZRect FrameOf(const char* name)
    {
        boost::shared_ptr<ZView> view;
        mWindow->FindView(view, name);
        return view ? view->Frame() : ZRect();
    }
    static void Press(const boost::shared_ptr<ZView>& view, int x, int y)
    {
        auto down = Message(ZMOUSEDOWN);
        down->AddObject("ClickPoint", ZPoint{x, y});
        down->AddObject("MouseMods", 1ul);
        view->HandleZMessage(down);
    }

    std::vector<std::string> mLog;
    std::unique_ptr<DialogsApp> mApp;
    boost::shared_ptr<ZWindow> mWindow;
};

TEST_F(TwoPaneTest, MovesTheUpperPaneBetweenItsHeightsByTicks)
{
    auto panes = Shown(kStandard);
    ASSERT_TRUE(panes);
    EXPECT_EQ(Text(panes->classNameString()), "ZTwoPaneViewClass");
    // Attached: upper 100 high, lower the rest (300 - 100 - 2) under the separator.
    EXPECT_EQ(FrameOf("upper"), ZRect(0, 0, 200, 100));
    EXPECT_EQ(FrameOf("lower"), ZRect(0, 102, 200, 300));
    // The midpoint is 75: at 100 the 100 x 16 area lies under the separator.
    EXPECT_EQ(panes->GetSeeMoreRect(), ZRect(0, 102, 100, 118));
    EXPECT_EQ(mWindow->NumTimers(), 0);

    Press(panes, 10, 110);
    EXPECT_TRUE(mLog.empty()) << "the see-more area takes the click before the lower pane";
    EXPECT_EQ(mWindow->NumTimers(), 1);
    EXPECT_EQ(panes->Direction(), -1);
    std::vector<int> heights;
    const unsigned long id = panes->TimerID();
    EXPECT_FALSE(panes->Timer(id + 1));
    while (panes->Direction() != 0 && heights.size() < 20)
    {
        ASSERT_TRUE(panes->Timer(id));
        heights.push_back(panes->UpperPaneHeight());
    }
    EXPECT_EQ(heights, (std::vector<int>{92, 84, 76, 68, 60, 52, 50}));
    EXPECT_EQ(mWindow->NumTimers(), 0) << "the last tick removes the timer";
    EXPECT_EQ(FrameOf("upper"), ZRect(0, 0, 200, 50));
    EXPECT_EQ(FrameOf("lower"), ZRect(0, 52, 200, 300));
    EXPECT_EQ(panes->GetSeeMoreRect(), ZRect(0, 34, 100, 50)) << "now above the separator";

    // Back up again from the area above the separator.
    Press(panes, 99, 34);
    while (panes->Direction() != 0)
        panes->Timer(panes->TimerID());
    EXPECT_EQ(panes->UpperPaneHeight(), 100);
}

TEST_F(TwoPaneTest, OtherClicksReachThePanesOrNothing)
{
    auto panes = Shown(kStandard);
    Press(panes, 150, 110); // beside the area, in the lower pane
    Press(panes, 20, 40);   // in the upper pane
    EXPECT_EQ(mLog, (std::vector<std::string>{"lower down 150,8 1", "upper down 20,40 1"}));
    EXPECT_EQ(mWindow->NumTimers(), 0);
    EXPECT_EQ(Thrown([&] { panes->HandleZMessage(Message(ZMOUSEDOWN)); }), "-1 Couldn't find ClickPoint in Message");
    auto noMods = Message(ZMOUSEDOWN);
    noMods->AddObject("ClickPoint", ZPoint{1, 1});
    EXPECT_EQ(Thrown([&] { panes->HandleZMessage(noMods); }), "-1 Couldn't find MouseMods in Message");
}

TEST_F(TwoPaneTest, KeepsOneTimerAndLeavesNoneBehind)
{
    auto panes = Shown(kStandard);
    Press(panes, 10, 110);
    panes->Timer(panes->TimerID());
    panes->Timer(panes->TimerID());
    EXPECT_EQ(panes->UpperPaneHeight(), 84);
    // A click during the move turns it back toward the maximum on the same timer.
    Press(panes, 10, 90);
    EXPECT_EQ(panes->Direction(), 1);
    EXPECT_EQ(mWindow->NumTimers(), 1);
    panes->Timer(panes->TimerID());
    EXPECT_EQ(panes->UpperPaneHeight(), 92);

    // Detached in the middle of a move: no timer is left, the height stays.
    boost::shared_ptr<ZView> held = panes;
    mWindow->RootView()->RemoveChild(held);
    EXPECT_EQ(mWindow->NumTimers(), 0);
    EXPECT_EQ(panes->UpperPaneHeight(), 92);
    test::RunUntilIdle(0.1);
    EXPECT_EQ(panes->UpperPaneHeight(), 92);
}

TEST_F(TwoPaneTest, RefusesAThirdPane)
{
    auto panes = boost::dynamic_pointer_cast<ZTwoPaneView>(mApp->ClassRegistry()->ClassInstance(
        "ZTwoPaneViewClass",
        ReadXML(Panes("upperpanemax=\"100\"", Pane("a", 1) + Pane("b", 1) + Pane("c", 1)))));
    ASSERT_TRUE(panes);
    EXPECT_EQ(Thrown([&] { panes->AttachedToWindow(); }), "-1 Too many children for ZTwoPaneView");
    // Without its attributes every length is -1.
    auto bare = boost::dynamic_pointer_cast<ZTwoPaneView>(
        mApp->ClassRegistry()->ClassInstance("ZTwoPaneViewClass", ReadXML(Panes("", Pane("a", 1)))));
    EXPECT_EQ(bare->UpperPaneHeight(), -1);
}

} // namespace
