// The splitter bar: the ZBOXREDISTIBUTE each drag step hands its box for each pair of resize targets,
// its item checks, its grip, and a real drag through a box that moves the border.

#include "tessel/layout/ZSplitterBar.h"
#include "tests/tessel/layout/layout_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace layout_test;

namespace
{

// A box that writes down each redistribution it is handed ("mode view(s) offset") and applies none.
class RecordingBox : public ZBox
{
public:
    RecordingBox(ZBoxOrient orient) : ZBox("box", ZRect(0, 0, 300, 300), orient, kPackBegin, nullptr) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> m) override
    {
        // Only the redistribution is intercepted; other messages still reach ZBox. As nothing is
        // applied, the children keep their places and the expected indexes hold throughout a drag.
        if (m->what != ZBOXREDISTIBUTE)
            return ZBox::HandleZMessage(m);
        ZResizeTargetMode mode{};
        long offset = 0, v = 0, v1 = 0, v2 = 0;
        m->FindObject("Mode", mode);
        m->FindObject("Offset", offset);
        std::string line = std::to_string(long(mode));
        // A message names one view under "View" or a pair under "View1" and "View2". Mode 2 on
        // views 1 and 3 with offset 7 reads "2 1 3 7"; mode 0 on view 3 with offset -4 reads "0 3
        // -4".
        if (m->FindObject("View", v))
            line += " " + std::to_string(v);
        if (m->FindObject("View1", v1) && m->FindObject("View2", v2))
            line += " " + std::to_string(v1) + " " + std::to_string(v2);
        sent.push_back(line + " " + std::to_string(offset));
    }
    std::vector<std::string> sent;
};

// A box of five children with the bar at `index`; the bar crosses the box.
struct Rig
{
    Rig(ZBoxOrient boxOrient, ZResizeTarget before, ZResizeTarget after, long index = 2) : box(boxOrient)
    {
        // A vertical box stacks its children, so its bar has to lie horizontally. The bar's
        // rectangle sets only the thickness of 5 and leaves the length at 0.
        const bool horizontalBar = boxOrient == kBoxVertical;
        bar.reset(new ZSplitterBar("splitter", horizontalBar ? ZRect(0, 0, 0, 5) : ZRect(0, 0, 5, 0),
                                   horizontalBar ? kBoxHorizontal : kBoxVertical, kPackCenter, nullptr));
        bar->SetResizeBefore(before);
        bar->SetResizeAfter(after);
        // The bar takes the place of one child, so there are five in all. At index 2 its closest
        // neighbours are 1 and 3 and its farthest are 0 and 4, so the index in a message tells
        // which target was used.
        for (long i = 0; i < 5; i++)
            box.AddChild(i == index ? boost::shared_ptr<ZView>(bar) : MakeChild({20, 20}, false, int(i)),
                         false);
    }
    // Calls the bar's handler directly. The item name must fit the message: ClickPoint for a
    // press, MovePoint for a move, UpPoint for a release.
    void Mouse(long what, const char* item, ZPoint p)
    {
        auto m = Message(what);
        m->AddObject(item, p);
        m->AddObject("MouseMods", 0ul);
        bar->HandleZMessage(m);
    }
    RecordingBox box;
    boost::shared_ptr<ZSplitterBar> bar;
};

TEST(ZSplitterBar, SendsOneMessagePerTrackedMoveByItsTargets)
{
    struct Case
    {
        ZBoxOrient boxOrient;
        ZResizeTarget before, after;
        ZPoint move; // from a press at (10, 2)
        std::vector<std::string> expected;
    };
    // The offset is the move along the box's own direction: y from 2 to 9 gives 7 in a vertical
    // box, x from 10 to 14 gives 4 in a horizontal one. When only the view after the bar is a
    // target the sign flips, because the bar moves into that view: a move of 4 arrives as -4.
    const Case cases[] = {
        {kBoxVertical, kResizeClosest, kResizeClosest, {10, 9}, {"2 1 3 7"}},
        {kBoxVertical, kResizeClosest, kResizeClosest, {10, -5}, {"2 1 3 -7"}},
        {kBoxVertical, kResizeClosest, kResizeClosest, {40, 2}, {"2 1 3 0"}}, // sideways still sends
        {kBoxHorizontal, kResizeFarthest, kResizeFarthest, {14, 2}, {"2 0 4 4"}},
        {kBoxHorizontal, kResizeNone, kResizeClosest, {14, 2}, {"0 3 -4"}},
        {kBoxVertical, kResizeNone, kResizeClosest, {10, 6}, {"0 3 -4"}},
        {kBoxVertical, kResizeClosest, kResizeGrow, {10, 6}, {"1 1 4"}},
        {kBoxVertical, kResizeFarthest, kResizeNone, {10, 6}, {"0 0 4"}},
        {kBoxVertical, kResizeNone, kResizeNone, {10, 6}, {}},
        {kBoxVertical, kResizeNone, kResizeGrow, {10, 6}, {}},
        {kBoxVertical, kResizeGrow, kResizeClosest, {10, 6}, {}},
    };
    for (const Case& c : cases)
    {
        Rig rig(c.boxOrient, c.before, c.after);
        rig.Mouse(ZMOUSEDOWN, "ClickPoint", ZPoint{10, 2});
        EXPECT_TRUE(rig.bar->MouseTracking());
        rig.Mouse(ZMOUSEMOVED, "MovePoint", c.move);
        EXPECT_EQ(rig.box.sent, c.expected) << int(c.before) << "/" << int(c.after);
        rig.Mouse(ZMOUSEUP, "UpPoint", c.move);
        EXPECT_FALSE(rig.bar->MouseTracking());
        // In the cases that do send, a bar still tracking would add a second entry here.
        rig.Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{0, 50});
        EXPECT_EQ(rig.box.sent, c.expected) << "after the release nothing is sent";
    }
}

TEST(ZSplitterBar, ABarAtTheEndNamesTheIndexPastIt)
{
    // The closest view before index 0 is 0 - 1 = -1, and the bar sends that index without checking
    // it against the box.
    Rig rig(kBoxVertical, kResizeClosest, kResizeNone, 0);
    rig.Mouse(ZMOUSEDOWN, "ClickPoint", ZPoint{0, 0});
    rig.Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{0, 3});
    EXPECT_EQ(rig.box.sent, (std::vector<std::string>{"0 -1 3"}));
}

TEST(ZSplitterBar, ChecksItsItemsBeforeAnythingElse)
{
    Rig rig(kBoxVertical, kResizeClosest, kResizeClosest);
    // No press came first, yet the missing item still throws: the lookup comes before the test for
    // tracking.
    auto noMods = Message(ZMOUSEMOVED);
    noMods->AddObject("MovePoint", ZPoint{1, 1});
    EXPECT_EQ(Thrown([&] { rig.bar->HandleZMessage(noMods); }), "-1 Couldn't find MouseMods in message")
        << "even when not tracking";
    EXPECT_EQ(Thrown([&] { rig.bar->HandleZMessage(Message(ZMOUSEDOWN)); }),
              "-1 Couldn't find ClickPoint in Message");
    // A press that throws must not leave a drag started, so tracking may begin only once
    // ClickPoint is found.
    EXPECT_FALSE(rig.bar->MouseTracking());
    EXPECT_EQ(Thrown([&] { rig.bar->HandleZMessage(Message(ZMOUSEUP)); }),
              "-1 Couldn't find UpPoint in message");
}

TEST(ZSplitterBar, CentresAThinGripThatShowsOnlyWhenAskedTo)
{
    ZBox box("box", ZRect(0, 0, 300, 100), kBoxVertical, kPackBegin, nullptr);
    boost::shared_ptr<ZSplitterBar> bar(
        new ZSplitterBar("splitter", ZRect(0, 0, 0, 5), kBoxHorizontal, kPackCenter, nullptr));
    bar->SetHeight(5);
    bar->SetAlign(3);
    box.AddChild(bar, false);
    box.Resize(300, 100);
    ASSERT_EQ(bar->NumChildren(), 3);
    EXPECT_EQ(RectText(bar->Frame()), "0,0,300,5");
    // Along the bar (300 - 40) / 2 = 130, and across it (5 - 3) / 2 = 1.
    EXPECT_EQ(RectText(bar->Grip()->Frame()), "130,1,170,4") << "3 thick, 40 long, in the middle";
    bar->SetShowGrippy(false);
    EXPECT_FALSE(bar->Grip()->IsShowing());
}

TEST(ZSplitterBar, ADragThroughItsBoxMovesTheBorder)
{
    LayoutApp app;
    // The box and its children come from XML through the class registry. The splitter element has
    // no attributes, so the bar's thickness and targets are its defaults.
    boost::shared_ptr<ZObject> made = app.ClassRegistry()->ClassInstance(
        "ZBoxClass",
        ReadXML("<view class=\"ZBoxClass\" orient=\"vertical\"><boxviews>"
                "<view class=\"ZViewClass\" name=\"top\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                "width=\"50\" height=\"60\"/></view><splitter/>"
                "<view class=\"ZViewClass\" name=\"bottom\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                "width=\"50\" height=\"40\"/></view></boxviews></view>"));
    auto box = boost::dynamic_pointer_cast<ZBox>(made);
    ASSERT_TRUE(box);
    // 60 + 5 + 40 = 105, so the children fill the box exactly and no spare height is shared out
    // before the drag.
    box->Resize(50, 105);
    boost::shared_ptr<ZView> top, bar, bottom;
    box->Child(top, 0);
    box->Child(bar, 1);
    box->Child(bottom, 2);
    EXPECT_EQ(RectText(bar->Frame()), "0,60,50,65");
    auto mouse = [&](long what, const char* item, ZPoint p)
    {
        auto m = Message(what);
        m->AddObject(item, p);
        m->AddObject("MouseMods", 0ul);
        bar->HandleZMessage(m);
    };
    mouse(ZMOUSEDOWN, "ClickPoint", ZPoint{20, 2});
    mouse(ZMOUSEMOVED, "MovePoint", ZPoint{20, 12}); // 10 down
    // The top grows from 60 to 70 and the bottom shrinks from 40 to 30, while the bar stays 5
    // thick and the total stays 105.
    EXPECT_EQ(RectText(top->Frame()), "0,0,50,70");
    EXPECT_EQ(RectText(bar->Frame()), "0,70,50,75");
    EXPECT_EQ(RectText(bottom->Frame()), "0,75,50,105");
    mouse(ZMOUSEMOVED, "MovePoint", ZPoint{20, 2 + 40}); // would leave the bottom 0 high: refused
    // The refused step is dropped whole, not cut down to the largest move that would fit, so the
    // bottom keeps the 30 it had after the first step.
    EXPECT_EQ(RectText(bottom->Frame()), "0,75,50,105");
}

} // namespace
