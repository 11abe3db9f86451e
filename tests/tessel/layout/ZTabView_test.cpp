// The plain tab view: its strip built on attach and taken down on detach (one strip however often
// the tree is detached and attached again), panes switched by label clicks, the strip keeping a run of
// neighbouring tabs around the active one, show and hide counts that never go below zero, and the
// join pictures chosen from the labels beside them.

#include "tessel/layout/ZTabLabel.h"
#include "tessel/layout/ZTabView.h"
#include "tessel/macos/ZMenu.h"
#include "tests/tessel/layout/layout_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace layout_test;

namespace
{

const char* const kWindow =
    "<window name=\"w\"><rect left=\"0\" top=\"0\" width=\"400\" height=\"300\"/></window>";

std::string TabViewXML(const std::string& attrs, const std::string& extra = "")
{
    std::string panes;
    for (const char* name : {"alpha", "beta", "gamma"})
        panes += std::string("<view class=\"ZViewClass\" name=\"") + name +
                 "\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"200\" height=\"100\"/></view>";
    return "<view class=\"ZTabViewClass\" name=\"tabs\" " + attrs +
           "><rect name=\"bounds\" left=\"10\" top=\"20\" width=\"200\" height=\"100\"/>" + extra +
           "<subviews>" + panes + "</subviews></view>";
}

struct TabViewTest : ::testing::Test
{
    boost::shared_ptr<ZTabView> Make(const std::string& xml)
    {
        return boost::dynamic_pointer_cast<ZTabView>(
            app.ClassRegistry()->ClassInstance("ZTabViewClass", ReadXML(xml)));
    }
    boost::shared_ptr<ZView> Pane(long i)
    {
        boost::shared_ptr<ZView> pane;
        view->Child(pane, i);
        return pane;
    }
    void Click(ZView* target)
    {
        auto m = Message(ZMOUSEDOWN);
        m->AddObject("ClickPoint", ZPoint{2, 2});
        m->AddObject("MouseMods", 0ul);
        target->HandleZMessage(m);
    }
    // Which panes show, as "100" for pane 0 alone.
    std::string Shown()
    {
        std::string s;
        for (long i = 0; i < 3; i++)
            s += Pane(i)->IsShowing() ? "1" : "0";
        return s;
    }

    LayoutApp app;
    ZWindow window{ReadXML(kWindow), &app};
    boost::shared_ptr<ZTabView> view;
};

TEST_F(TabViewTest, BuildsOneStripPerAttachAndShowsPaneZero)
{
    view = Make(TabViewXML(""));
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->IsDrawBackground());
    window.AddChild(view);
    window.Attach();
    for (int round = 0; round < 3; round++)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(view->NumChildren(), 4) << "three panes and one strip";
        boost::shared_ptr<ZView> last;
        view->Child(last, 3);
        EXPECT_EQ(last, view->EnclosingBox());
        EXPECT_EQ(RectText(view->EnclosingBox()->Frame()), "0,0,200,15");
        EXPECT_EQ(RectText(view->Chevron()->Frame()), "185,0,200,15");
        EXPECT_EQ(view->TabBox()->TabCount(), 3);
        EXPECT_EQ(view->Chevron()->ItemCount(), 3);
        EXPECT_EQ(view->Chevron()->Menu()->CountItems(), 3);
        EXPECT_EQ(RectText(Pane(1)->Frame()), "0,16,200,100") << "below the strip, 16 shorter";
        EXPECT_EQ(Shown(), "100");
        EXPECT_EQ(view->TabBox()->ActiveTab(), 0);
        EXPECT_TRUE(view->TabBox()->Label(0)->Active());
        EXPECT_FALSE(view->TabBox()->Label(2)->Active());
        EXPECT_EQ(Text(view->TabBox()->Label(1)->Text()), "beta");
        for (long i = 0; i < 3; i++)
            EXPECT_EQ(Pane(i)->ShowCount(), i == 0 ? 1 : 0);

        // The plug-in's editor closes and opens again: the whole tree leaves the window and returns.
        window.RemoveChild(view);
        EXPECT_EQ(view->NumChildren(), 3) << "the strip goes with the window";
        EXPECT_EQ(RectText(Pane(1)->Frame()), "0,16,200,116") << "its height given back";
        EXPECT_FALSE(view->TabBox());
        window.AddChild(view);
    }
}

TEST_F(TabViewTest, ALabelClickShowsItsPaneAlone)
{
    view = Make(TabViewXML(""));
    window.AddChild(view);
    window.Attach();
    Click(view->TabBox()->Label(2).get());
    EXPECT_EQ(Shown(), "001");
    EXPECT_EQ(view->TabBox()->ActiveTab(), 2);
    EXPECT_TRUE(view->TabBox()->Label(2)->Active());
    EXPECT_FALSE(view->TabBox()->Label(0)->Active());
    Click(view->TabBox()->Label(2).get()); // the active tab again: nothing changes
    EXPECT_EQ(Shown(), "001");
    EXPECT_EQ(Pane(2)->ShowCount(), 1);
    EXPECT_EQ(Thrown([&] { view->TabBox()->Label(1)->HandleZMessage(Message(ZMOUSEDOWN)); }),
              "-1 Couldn't find ClickPoint in message");
    EXPECT_EQ(Shown(), "001");
}

TEST_F(TabViewTest, ReadsBackgroundAndOrientation)
{
    view = Make(TabViewXML("orientation=\"bottom\"", "<bgcolor red=\"0\"/>"));
    EXPECT_TRUE(view->IsDrawBackground());
    EXPECT_EQ(view->BackgroundColor(), (ZColor{0, 255, 255, 255}));
    EXPECT_EQ(view->Orientation(), 1);
    window.AddChild(view);
    window.Attach();
    EXPECT_EQ(RectText(view->EnclosingBox()->Frame()), "0,84,200,100");
    EXPECT_EQ(RectText(Pane(0)->Frame()), "0,0,200,84") << "in place, 16 shorter";
    EXPECT_EQ(Make(TabViewXML("orientation=\"Bottom\""))->Orientation(), 0);
    EXPECT_EQ(Thrown([&] { view->ExtractBody(ReadXML("<x/>")); }), "-2 Implement ExtractBody\n");
}

TEST_F(TabViewTest, AViewWithoutPanesGetsAnEmptyStrip)
{
    view = Make(
        "<view class=\"ZTabViewClass\" name=\"t\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"200\" "
        "height=\"100\"/></view>");
    window.AddChild(view);
    window.Attach();
    EXPECT_EQ(view->NumChildren(), 1);
    EXPECT_EQ(view->TabBox()->TabCount(), 0);
    EXPECT_EQ(view->TabBox()->MaxWidth(), 0);
    EXPECT_EQ(view->TabBox()->MinWidth(), 0);
    EXPECT_EQ(view->Chevron()->ItemCount(), 0);
}

// A strip alone, its labels never measured: each may be 5 to 20 wide, each join is 9 wide and reckoned
// 10. Five tabs do not fit 45 pixels; two do (27 for three joins and 18 shared by two labels).
struct Strip : ::testing::Test
{
    Strip()
    {
        for (long i = 0; i < 5; i++)
        {
            panes.push_back(MakeChild({10, 10}, false, int(i)));
            box->AddTab(ZString(("tab" + std::to_string(i)).c_str()), i, panes.back());
        }
        box->Resize(45, 16);
    }
    // "first-last" of the run, then each tab's label and join after it showing (1) or not (0).
    std::string State()
    {
        std::string s =
            std::to_string(box->FirstVisibleTab()) + "-" + std::to_string(box->LastVisibleTab()) + " ";
        for (long i = 0; i < 5; i++)
        {
            boost::shared_ptr<ZView> join;
            box->Child(join, 2 * i + 2);
            s += box->Label(i)->IsShowing() ? (join->IsShowing() ? "1" : "?")
                                            : (join->IsShowing() ? "?" : "0");
        }
        return s;
    }
    std::string Join(long i)
    {
        boost::shared_ptr<ZView> child;
        box->Child(child, 2 * i);
        return dynamic_cast<ZTabJoin*>(child.get())->PictureName();
    }
    boost::shared_ptr<ZTabBox> box{
        new ZTabBox("tabbox", ZRect(0, 0, 45, 16), kBoxHorizontal, nullptr, nullptr)};
    std::vector<boost::shared_ptr<ZView>> panes;
};

TEST_F(Strip, HidesTabsFromTheEndOfTheRunUntilItFits)
{
    EXPECT_EQ(State(), "0-1 11000");
    EXPECT_EQ(box->Label(0)->Width() + box->Label(1)->Width(), 18);
    EXPECT_EQ(box->MinWidth(), 25);
    EXPECT_EQ(box->MaxWidth(), 5 * 20 + 5 * 20);
}

TEST_F(Strip, TabsHiddenTwiceComeBackWithOneShow)
{
    // Tab 4 lies behind the run: every tab before it is hidden, 2 and 3 for the second time.
    box->ActivateTab(4);
    EXPECT_EQ(State(), "3-4 00011");
    for (long i = 0; i < 5; i++)
        EXPECT_GE(box->Label(i)->ShowCount(), 0) << i;
    // Tab 2, hidden twice, is shown by a single ShowTab; the re-layout brings tab 1 back beside it.
    box->ActivateTab(2);
    EXPECT_EQ(State(), "1-2 01100");
}

TEST_F(Strip, JoinsShowWhichSideTheActiveTabIsOn)
{
    box->ActivateTab(1);
    box->ActivateTab(0);
    EXPECT_EQ(Join(0), "tab_active_ledge.png");
    EXPECT_EQ(Join(1), "tab_active_rjoin.png");
    EXPECT_EQ(Join(2), "tab_inactive_redge.png") << "the next tab is hidden";
    box->ActivateTab(1);
    EXPECT_EQ(Join(0), "tab_inactive_ledge.png");
    EXPECT_EQ(Join(1), "tab_active_ljoin.png");
    EXPECT_EQ(Join(2), "tab_active_redge.png");
    box->Resize(200, 16); // room for all five
    EXPECT_EQ(State(), "0-4 11111");
    EXPECT_EQ(Join(3), "tab_inactive_join.png");
    EXPECT_EQ(Join(5), "tab_inactive_redge.png");
}

} // namespace
