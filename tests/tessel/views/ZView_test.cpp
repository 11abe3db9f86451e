// The view object: its tree, show counts, geometry and following, element targets and XML form.

#include "tests/tessel/views/views_test_support.h"

#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/elements/ZElement.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;

namespace
{

// The names are listed from index 0, the back, to the front. A child without a name shows as "-",
// so it still takes up a place in the result.
std::string Names(const ZView& parent)
{
    std::string out;
    for (long i = 0; i < parent.NumChildren(); i++)
    {
        boost::shared_ptr<ZView> child;
        parent.Child(child, i);
        out += std::string(child->mName ? child->mName : "-") + (i + 1 < parent.NumChildren() ? " " : "");
    }
    return out;
}

TEST(ZViewTree, ChildOrderAndHitTestsAgree)
{
    std::vector<std::string> log;
    ZView parent("parent", ZRect(0, 0, 200, 200), nullptr, 0);
    auto a = MakeLogView("a", ZRect(0, 0, 100, 100), &log);
    auto b = MakeLogView("b", ZRect(50, 50, 150, 150), &log);
    auto c = MakeLogView("c", ZRect(60, 60, 70, 70), &log);
    parent.AddChild(a, false);
    parent.AddChild(b, false);
    // Passing true inserts at index 0, behind the others, so the order becomes c, a, b. Child c
    // spans 60 to 70 and does not contain the test point (80, 80), which leaves a and b to compete
    // for it.
    parent.AddChild(c, true);
    EXPECT_EQ(Names(parent), "c a b");

    // Where a and b overlap, b is in front: the click and the hover must both find b, or a view
    // would be told the mouse entered it while clicks there go to its sibling.
    boost::shared_ptr<ZView> clicked;
    ASSERT_TRUE(parent.FindChild(clicked, ZPoint{80, 80}));
    ZView* hovered = nullptr;
    ASSERT_TRUE(parent.FindDeepChild(hovered, ZPoint{80, 80}));
    EXPECT_EQ(clicked.get(), b.get());
    EXPECT_EQ(hovered, b.get());

    // Edges count as inside; a hidden child is never hit.
    ASSERT_TRUE(parent.FindChild(clicked, ZPoint{150, 150}));
    EXPECT_EQ(clicked.get(), b.get());
    b->Hide();
    ASSERT_TRUE(parent.FindChild(clicked, ZPoint{80, 80}));
    EXPECT_EQ(clicked.get(), a.get());
    ASSERT_TRUE(parent.FindDeepChild(hovered, ZPoint{80, 80}));
    EXPECT_EQ(hovered, a.get());
}

TEST(ZViewTree, AddChildRefusesAViewThatHasAParent)
{
    ZView one("one", nullptr, 0), two("two", nullptr, 0);
    boost::shared_ptr<ZView> child(new ZView("child", nullptr, 0));
    one.AddChild(child, false);
    // The child is already listed by its first parent and has a single parent pointer. Accepting
    // it again would put it into two lists while Parent() could name only one of them, so the call
    // leaves both parents unchanged.
    two.AddChild(child, false);
    EXPECT_EQ(one.NumChildren(), 1);
    EXPECT_EQ(two.NumChildren(), 0);
    EXPECT_EQ(child->Parent(), &one);
    two.RemoveChild(child); // another parent's child: nothing happens
    EXPECT_EQ(one.NumChildren(), 1);
    one.RemoveChild(child);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(one.NumChildren(), 0);
}

TEST(ZViewTree, FindViewSearchesDepthFirstAndNeverItself)
{
    // The root bears the searched name too, so a search that began with itself would return it.
    // The match under the first child comes before the root's own second child, because a subtree
    // is searched to its end before the next sibling.
    ZView root("x", nullptr, 0);
    boost::shared_ptr<ZView> first(new ZView("first", nullptr, 0));
    boost::shared_ptr<ZView> deep(new ZView("x", nullptr, 0));
    boost::shared_ptr<ZView> second(new ZView("x", nullptr, 0));
    first->AddChild(deep, false);
    root.AddChild(first, false);
    root.AddChild(second, false);
    boost::shared_ptr<ZView> found;
    ASSERT_TRUE(root.FindView(found, "x"));
    EXPECT_EQ(found.get(), deep.get());
    EXPECT_FALSE(root.FindView(found, "nobody"));
    EXPECT_FALSE(root.FindView(found, nullptr));
}

TEST(ZViewTree, FindNearestChildMeasuresToTheNearestCornerAndPrefersTheBack)
{
    ZView parent("p", nullptr, 0);
    boost::shared_ptr<ZView> a(new ZView("a", ZRect(0, 0, 10, 10), nullptr, 0));
    boost::shared_ptr<ZView> b(new ZView("b", ZRect(20, 0, 30, 10), nullptr, 0));
    boost::shared_ptr<ZView> found;
    // Without children there is no nearest one, so the call returns false. Once there are children
    // it finds one even for a point that lies in none of them, such as (15, 0).
    EXPECT_FALSE(parent.FindNearestChild(found, ZPoint{0, 0}));
    parent.AddChild(a, false);
    parent.AddChild(b, false);
    // (15, 0) is 5 from a's right edge and 5 from b's left edge: the one nearer index 0 wins.
    ASSERT_TRUE(parent.FindNearestChild(found, ZPoint{15, 0}));
    EXPECT_EQ(found.get(), a.get());
    // The point is 1 across and 1 down from b's corner (30, 10), but 19 across from a's nearest
    // corner (10, 10).
    ASSERT_TRUE(parent.FindNearestChild(found, ZPoint{29, 9}));
    EXPECT_EQ(found.get(), b.get());
}

TEST(ZViewTree, BringToFrontMovesTheViewItselfNotASameNamedSibling)
{
    ZView parent("p", nullptr, 0);
    boost::shared_ptr<ZView> a(new ZView("twin", nullptr, 0));
    boost::shared_ptr<ZView> b(new ZView("other", nullptr, 0));
    boost::shared_ptr<ZView> c(new ZView("twin", nullptr, 0));
    parent.AddChild(a, false);
    parent.AddChild(b, false);
    parent.AddChild(c, false);
    // The order is twin, other, twin, and the last is already in front. Looking up the view by
    // name would find the twin at index 0 and move that one, so the view has to be matched by
    // identity.
    c->BringToFront();
    boost::shared_ptr<ZView> last;
    parent.Child(last, 2);
    EXPECT_EQ(last.get(), c.get()) << "the same-named sibling at the back must stay where it is";
    parent.Child(last, 0);
    EXPECT_EQ(last.get(), a.get());

    // Raising the view hides it, moves it and shows it again. The count must come back to 1, or
    // each raise would leave the view a step nearer to hidden or to needing an extra Hide.
    a->BringToFront();
    parent.Child(last, 2);
    EXPECT_EQ(last.get(), a.get());
    EXPECT_EQ(a->ShowCount(), 1);

    ZView lone("lone", nullptr, 0);
    lone.BringToFront(); // no parent: not even hidden and shown
    EXPECT_EQ(lone.ShowCount(), 1);
}

// A view starts at 1 and shows while its count is above 0. The parent goes 1, 0, -1, but the child
// is told only when the parent really changes state, so it goes from 1 to 0 once. On the way back
// -1 to 0 changes nothing visible, and 0 to 1 shows both again.
TEST(ZViewShowCount, RedundantCallsMoveOnlyTheViewsOwnCount)
{
    std::vector<std::string> log;
    auto parent = MakeLogView("p", ZRect(0, 0, 10, 10), &log);
    auto child = MakeLogView("c", ZRect(0, 0, 5, 5), &log);
    parent->AddChild(child, false);

    parent->Hide();
    parent->Hide();
    EXPECT_EQ(parent->ShowCount(), -1);
    EXPECT_EQ(child->ShowCount(), 0) << "the second Hide of a hidden parent must not hide the child again";
    parent->Show();
    EXPECT_FALSE(parent->IsShowing());
    parent->Show();
    EXPECT_TRUE(parent->IsShowing());
    EXPECT_TRUE(child->IsShowing()) << "a child hidden only with its parent shows again with it";
    EXPECT_EQ(child->ShowCount(), 1);

    // A redundant Show of a showing parent does not undo the child's own Hide.
    child->Hide();
    parent->Show();
    EXPECT_FALSE(child->IsShowing());
    // Six calls leave five entries, as the redundant ones log nothing. A child is notified before
    // its parent, both when hiding and when showing.
    EXPECT_EQ((std::vector<std::string>{"c hidden", "p hidden", "c shown", "p shown", "c hidden"}), log);
}

TEST(ZViewGeometry, MoveScrollAndOffsetsOfAnAttachedTree)
{
    ViewsApp app;
    ZWindow window(ReadXML("<window name=\"w\"><rect left=\"0\" top=\"0\" width=\"300\" height=\"200\"/></window>"),
                   &app);
    boost::shared_ptr<ZView> outer(new ZView("outer", ZRect(10, 20, 110, 70), nullptr, 0));
    boost::shared_ptr<ZView> inner(new ZView("inner", ZRect(5, 5, 25, 15), nullptr, 0));
    outer->AddChild(inner, false);
    window.AddChild(outer);
    window.Attach();
    // A window offset adds up the frame corners on the way to the window: (10, 20) + (5, 5) = (15,
    // 25). Moving the outer view to (30, 40) gives (35, 45), so the offsets of children must be
    // refreshed when a parent moves.
    EXPECT_EQ(inner->WindowOffset(), (ZPoint{15, 25}));
    EXPECT_EQ(inner->WindowFrame(), ZRect(15, 25, 35, 35));

    outer->Move(ZPoint{30, 40});
    EXPECT_EQ(outer->Frame(), ZRect(30, 40, 130, 90));
    EXPECT_EQ(inner->WindowOffset(), (ZPoint{35, 45}));

    // Scrolling shifts the corner of the bounds and keeps their size of 100 by 50. Children move
    // the opposite way: (35, 45) - (10, 20) = (25, 25).
    outer->ScrollTo(10, 20);
    EXPECT_EQ(outer->Bounds(), ZRect(10, 20, 110, 70));
    EXPECT_EQ(inner->WindowOffset(), (ZPoint{25, 25}));

    // SetWidth after SetBounds: the bounds keep their corner and take the frame's height again.
    ZView plain("plain", ZRect(0, 0, 20, 30), nullptr, 0);
    // These bounds are 20 wide and 95 high, unlike the 20 by 30 frame. After SetWidth(40) they are
    // 40 by 30 from (5, 5), so the height of 95 is lost although only the width was set.
    plain.SetBounds(ZRect(5, 5, 25, 100));
    plain.SetWidth(40);
    EXPECT_EQ(plain.Frame(), ZRect(0, 0, 40, 30));
    EXPECT_EQ(plain.Bounds(), ZRect(5, 5, 45, 35));
}

// One row of the follow table: the edges the child is tied to, and where its frame must end up.
// The child starts at (10, 20, 60, 50) in every row.
struct FollowCase
{
    ZViewFollow follow;
    ZRect expected; // after the parent grows from 200 x 100 to 250 x 130
};

class ZViewFollowRules : public ::testing::TestWithParam<FollowCase>
{
};

TEST_P(ZViewFollowRules, ChildrenFollowTheirParentsEdges)
{
    ViewsApp app;
    ZWindow window(ReadXML("<window name=\"w\"><rect left=\"0\" top=\"0\" width=\"200\" height=\"100\"/></window>"),
                   &app);
    std::vector<std::string> log;
    auto child = MakeLogView("c", ZRect(10, 20, 60, 50), &log);
    child->SetFollow(GetParam().follow);
    window.AddChild(child);
    window.Attach();
    // The root view is resized directly, by 50 across and 30 down, and passes the change on to its
    // children. The child has to be in the attached tree by then.
    window.RootView()->Resize(250, 130);
    EXPECT_EQ(child->Frame(), GetParam().expected);
    // The resize notice is tied to the flags and not to a change of size. With kFollowRight alone
    // the child only moves and stays 50 by 30, and it is still notified once.
    EXPECT_EQ(child->mResizes, (GetParam().follow & (kFollowRight | kFollowBottom)) ? 1 : 0);
}

// An edge that follows moves by the growth of the parent. Right alone shifts the whole frame by
// 50, from 10..60 to 60..110, while left and right together keep 10 and stretch to 110. Bottom
// works the same way with 30. No flags at all give the same result as left alone.
INSTANTIATE_TEST_SUITE_P(Table, ZViewFollowRules,
                         ::testing::Values(FollowCase{0, ZRect(10, 20, 60, 50)},
                                           FollowCase{kFollowLeft, ZRect(10, 20, 60, 50)},
                                           FollowCase{kFollowRight, ZRect(60, 20, 110, 50)},
                                           FollowCase{kFollowLeft | kFollowRight, ZRect(10, 20, 110, 50)},
                                           FollowCase{kFollowBottom, ZRect(10, 50, 60, 80)},
                                           FollowCase{kFollowTop | kFollowBottom, ZRect(10, 20, 60, 80)},
                                           FollowCase{kFollowAll, ZRect(10, 20, 110, 80)}));

TEST(ZViewTargets, BindingFollowsTheElementAndEndsWithTheView)
{
    ViewsApp app;
    boost::shared_ptr<ZElement> a(new ZElement("a", ZFLOAT, &app));
    boost::shared_ptr<ZElement> b(new ZElement("b", ZFLOAT, &app));
    {
        std::vector<std::string> log;
        auto view = MakeLogView("v", ZRect(0, 0, 10, 10), &log, &app);
        view->SetTarget(a);
        // Binding to the same element again must not register the view twice, so the count stays
        // at 1. The notice is posted both times all the same, and it waits in the app's queue
        // until ProcessAllMessages runs, hence 2 changes.
        view->SetTarget(a);
        EXPECT_EQ(a->CountTargets(), 1);
        app.ProcessAllMessages();
        EXPECT_EQ(view->mChanges, 2) << "each binding posts ZELEMENTATTACHED";
        view->SetTarget(b);
        EXPECT_EQ(a->CountTargets(), 0);
        EXPECT_EQ(b->CountTargets(), 1);
        // Detaching takes the view off the element's list but keeps its pointer to the element, so
        // Target() still returns b. A non-null target therefore does not prove that the view is
        // registered.
        view->DetachFromElements();
        EXPECT_EQ(b->CountTargets(), 0);
        EXPECT_EQ(view->Target().get(), b.get());
        // The view is bound again so that it is on b's list when the scope ends. Without this the
        // count would already be 0 from the detach, and the final check would say nothing about
        // destruction.
        view->SetTarget(b);
    }
    EXPECT_EQ(b->CountTargets(), 0) << "a destroyed view must leave its element's targets";
}

TEST(ZViewXML, DefaultsAndTheirWrittenForm)
{
    ViewsApp app;
    ZView view(ReadXML("<view class=\"ZViewClass\" name=\"a\"></view>"), &app);
    // A view without a rectangle gets a 1 by 1 frame at the origin. The default limits and the
    // undrawn background are left out of the written text, while the rectangle and the font are
    // written even at their defaults.
    EXPECT_EQ(view.Frame(), ZRect(0, 0, 1, 1));
    EXPECT_EQ(view.MinWidth(), 1);
    EXPECT_EQ(view.MaxHeight(), 10000);
    EXPECT_FALSE(view.IsDrawBackground());
    const std::string written = Written(view);
    EXPECT_NE(written.find("<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"1\" height=\"1\">"), std::string::npos)
        << written;
    EXPECT_NE(written.find("<font typeface=\"Arial\" height=\"12\">"), std::string::npos) << written;
    EXPECT_EQ(written.find("bgcolor"), std::string::npos);
    EXPECT_EQ(written.find("constraint"), std::string::npos);
}

TEST(ZViewXML, ReadsTheVocabularyAndWritesItBack)
{
    ViewsApp app;
    // The element mixes valid, malformed and partial values to show that reading does not throw on
    // them. An unknown keyword, a number that is not one and a missing attribute each fall back to
    // a fixed value.
    ZView view(ReadXML("<view class=\"ZViewClass\" name=\"v\" flex=\"2\" align=\"Top\" fill=\"true\">"
                       "<element target=\"gain\"/><constraint minheight=\"5\" minwidth=\"abc\"/>"
                       "<rect name=\"frame\" left=\"5\" top=\"5\" width=\"30\" height=\"30\"/>"
                       "<rect name=\"bounds\" left=\"10\" top=\"20\" width=\"100\" height=\"50\"/>"
                       "<scale horizontal=\"2\"/><pencolor red=\"256\" green=\"0\" blue=\"0\"/>"
                       "<frame style=\"rect\" width=\"2\"/>"
                       "<tooltip type=\"short\" text=\"one\"/><tooltip type=\"short\" text=\"two\"/>"
                       "</view>"),
               &app);
    EXPECT_EQ(view.Frame(), ZRect(5, 5, 35, 35)) << "frame rectangles apply after bounds ones";
    // The bounds keep the 100 by 50 size of their own rectangle but start at (0, 0), not at its
    // corner (10, 20). The 30 by 30 frame does not shrink them.
    EXPECT_EQ(view.Bounds(), ZRect(0, 0, 100, 50));
    EXPECT_EQ(view.Flex(), 2);
    EXPECT_EQ(view.Align(), 0) << "keywords match case-sensitively";
    EXPECT_EQ(view.Follow(), kFollowAll);
    EXPECT_TRUE(view.StretchToParent());
    // The text "abc" reads as 0, which differs from the default of 1 used when no constraint is
    // given.
    EXPECT_EQ(view.MinWidth(), 0);
    EXPECT_EQ(view.MinHeight(), 5);
    EXPECT_FLOAT_EQ(view.HorizontalScale(), 2.0f);
    // A scale element with one attribute sets both scales, and the absent one becomes 0. Anyone
    // who writes such an element has to give both values to keep the vertical scale.
    EXPECT_FLOAT_EQ(view.VerticalScale(), 0.0f);
    EXPECT_EQ(view.PenColor(), (ZColor{0, 0, 0, 255})) << "256 wraps to 0; absent alpha is 255";
    EXPECT_EQ(view.FrameStyle(), 1);
    EXPECT_EQ(view.FrameStrokeWidth(), 2);
    EXPECT_TRUE(view.IsDrawBackground()) << "a frame draws the background";
    EXPECT_EQ(Text(view.GetHelpTagText(ZPoint{}, false)), "two");
    EXPECT_STREQ(view.TargetName(), "gain");

    const std::string written = Written(view);
    EXPECT_NE(written.find("<element target=\"gain\">"), std::string::npos) << written;
    // The match covers the whole start tag, so it also shows that the minimum width of 0 is not
    // written. Reading the text back would then take a different path for that value than the
    // original "abc" did.
    EXPECT_NE(written.find("<constraint minheight=\"5\">"), std::string::npos) << written;
    // The input has no bgcolor, but its frame turned background drawing on, and that brings the
    // opaque white colour into the output. The default view above writes none.
    EXPECT_NE(written.find("<bgcolor red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\">"), std::string::npos);
    EXPECT_NE(written.find("<frame style=\"rect\" width=\"2\">"), std::string::npos) << written;
}

TEST(ZViewXML, LayoutSubviewsBuildsChildrenInOrderAndStopsAtAnUnknownClass)
{
    ViewsApp app;
    ZView parent("p", nullptr, 0);
    // The parent is made without a looper. It is given the app, which holds the class registry,
    // before it has to build children by class name.
    parent.SetLooper(&app);
    parent.LayoutSubviews(ReadXML("<subviews><view class=\"ZViewClass\" name=\"a\"/><spacer/>"
                                  "<view class=\"ZViewClass\" name=\"b\"/></subviews>"));
    // The spacer is not a view element, so it is passed over without an error and leaves no gap in
    // the order.
    EXPECT_EQ(Names(parent), "a b");
    // Children are added one by one as they are built. When "d" throws, "c" is already in the tree
    // and stays there, and "e" is never reached, so a caller that catches the exception is left
    // with a partly filled parent.
    EXPECT_EQ(Thrown([&] {
                  parent.LayoutSubviews(ReadXML("<subviews><view class=\"ZViewClass\" name=\"c\"/>"
                                                "<view class=\"NoSuchClass\" name=\"d\"/>"
                                                "<view class=\"ZViewClass\" name=\"e\"/></subviews>"));
              }),
              "-1 Unregistered Class found in xml\n");
    EXPECT_EQ(Names(parent), "a b c");
}

TEST(ZViewMessages, MissingItemsAreNamed)
{
    ZView view("v", ZRect(0, 0, 10, 10), nullptr, 0);
    // A message that lacks the item its handler needs throws -1 and names that item. ZKEYDOWN
    // needs none here, and an unknown code such as -1 is ignored without an exception.
    EXPECT_EQ(Thrown([&] { view.HandleZMessage(Message(ZDRAW)); }), "-1 Couldn't find DrawRect in Message");
    EXPECT_EQ(Thrown([&] { view.HandleZMessage(Message(ZMOUSEDOWN)); }), "-1 Couldn't find ClickPoint in Message");
    EXPECT_EQ(Thrown([&] { view.HandleZMessage(Message(ZTIMER)); }), "-1 Couldn't find Timer in Message");
    EXPECT_EQ(Thrown([&] { view.HandleZMessage(Message(ZRESIZE)); }), "-1 Couldn't find SizedRect in Message");
    EXPECT_EQ(Thrown([&] { view.HandleZMessage(Message(ZDOCUMENTNEW)); }), "-1 Couldn't find NewDocument in msg");
    EXPECT_EQ(Thrown([&] { view.HandleZMessage(Message(ZKEYDOWN)); }), "(nothing)");
    EXPECT_EQ(Thrown([&] { view.HandleZMessage(Message(-1)); }), "(nothing)");
}

TEST(ZViewMessages, MouseUpReachesEveryViewOnThePathDeepestFirst)
{
    std::vector<std::string> log;
    auto parent = MakeLogView("p", ZRect(0, 0, 100, 100), &log);
    auto child = MakeLogView("c", ZRect(10, 10, 50, 50), &log);
    parent->AddChild(child, false);
    auto up = Message(ZMOUSEUP);
    // Each view gets the point in its own coordinates. The child's frame starts at (10, 10), so
    // (20, 30) in the parent reaches it as (10, 20).
    up->AddObject("UpPoint", ZPoint{20, 30});
    up->AddObject("MouseMods", 1ul);
    parent->HandleZMessage(up);
    auto wheel = Message(ZMOUSEWHEEL);
    // The child covers 10 to 50, so (70, 70) misses it and the parent handles the wheel itself.
    // The negative delta must arrive with its sign.
    wheel->AddObject("WheelPoint", ZPoint{70, 70});
    wheel->AddObject("MouseMods", 1ul);
    wheel->AddObject("WheelAxis", static_cast<unsigned short>(1));
    wheel->AddObject("WheelDelta", -3l);
    parent->HandleZMessage(wheel);
    EXPECT_EQ((std::vector<std::string>{"c up 10,20", "p up 20,30", "p wheel 70,70 1 -3"}), log);
}

} // namespace
