// The box: the flex layout, packing and cross-axis placement against the worked examples of box
// sizing (the table below is those examples, with their own numbers), the limits a box reports, the
// three redistributions and their message, and the XML vocabulary of boxes, spacers and splitter bars.

#include "tessel/layout/ZSplitterBar.h"
#include "tests/tessel/layout/layout_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace layout_test;

namespace
{

::testing::Environment* const kBundle = ::testing::AddGlobalTestEnvironment(new BundleEnvironment);

// One row of the table: a box, its children and where each must end up. The children and the
// frames run in step, because the test looks up the expected frame by the child's own index; a row
// with fewer frames than children would read past the end of the vector.
struct LayoutCase
{
    const char* name;
    long width, height;
    ZBoxOrient orient;
    ZBoxPacking packing;
    std::vector<ChildSpec> children;
    std::vector<ZRect> frames; // expected, one per child
};

// {width, height, flex, minimum, maximum, align, shown, cross minimum, cross maximum}
const LayoutCase kCases[] = {
    {"flex0_first_300",
     300,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{100, 40}, {10, 40, 1}, {10, 40, 1}},
     {ZRect(0, 0, 100, 40), ZRect(100, 0, 200, 40), ZRect(200, 0, 300, 40)}},
    // 100.5 each, truncated; the one leftover pixel is spent on the flex-0 first child.
    {"flex0_first_301",
     301,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{100, 40}, {10, 40, 1}, {10, 40, 1}},
     {ZRect(0, 0, 100, 40), ZRect(100, 0, 200, 40), ZRect(200, 0, 300, 40)}},
    {"flex0_last_301",
     301,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{10, 40, 1}, {10, 40, 1}, {100, 40}},
     {ZRect(0, 0, 101, 40), ZRect(101, 0, 201, 40), ZRect(201, 0, 301, 40)}},
    // 100.33 and 199.67 truncate to 100 and 199; the leftover pixel goes to the first.
    {"flex1_flex2_300",
     300,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{10, 40, 1}, {10, 40, 2}},
     {ZRect(0, 0, 101, 40), ZRect(101, 0, 300, 40)}},
    {"maximum100_400",
     400,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{10, 40, 1, 1, 100}, {10, 40, 1}},
     {ZRect(0, 0, 100, 40), ZRect(100, 0, 400, 40)}},
    // B reaches its maximum 60 in the first pass; A takes the rest.
    {"minimum50_flex3_max60_300",
     300,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{10, 40, 1, 50}, {10, 40, 3, 10, 60}},
     {ZRect(0, 0, 240, 40), ZRect(240, 0, 300, 40)}},
    // Both stop at 100 and then each takes a leftover pixel; the rest of the box stays empty.
    {"maximum100_500",
     500,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{10, 40, 1, 1, 100}, {10, 40, 1, 1, 100}},
     {ZRect(0, 0, 101, 40), ZRect(101, 0, 202, 40)}},
    // The minimums overflow the box: the second ends 60 pixels past it.
    {"minimum80_100",
     100,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{10, 40, 1, 80}, {10, 40, 1, 80}},
     {ZRect(0, 0, 80, 40), ZRect(80, 0, 160, 40)}},
    {"center_300", 300, 40, kBoxHorizontal, kPackCenter, {{100, 40}}, {ZRect(100, 0, 200, 40)}},
    {"end_300",
     300,
     40,
     kBoxHorizontal,
     kPackEnd,
     {{50, 40}, {70, 40}},
     {ZRect(180, 0, 230, 40), ZRect(230, 0, 300, 40)}},
    // Across the axis of a box 40 high.
    {"align_center", 100, 40, kBoxHorizontal, kPackBegin, {{30, 20, 0, 1, 10000, 0}}, {ZRect(0, 10, 30, 30)}},
    {"align_end", 100, 40, kBoxHorizontal, kPackBegin, {{30, 20, 0, 1, 10000, 2}}, {ZRect(0, 20, 30, 40)}},
    {"stretch_max30",
     100,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{30, 20, 0, 1, 10000, 3, true, 1, 30}},
     {ZRect(0, 5, 30, 35)}},
    {"stretch_min50",
     100,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{30, 20, 0, 1, 10000, 3, true, 50, 10000}},
     {ZRect(0, -5, 30, 45)}},
    // A vertical box 100 wide: the width limit of a stretch child counts only when packing at the end.
    {"vertical_stretch_begin",
     100,
     200,
     kBoxVertical,
     kPackBegin,
     {{40, 30, 0, 1, 10000, 3, true, 1, 60}},
     {ZRect(0, 0, 100, 30)}},
    {"vertical_stretch_center",
     100,
     200,
     kBoxVertical,
     kPackCenter,
     {{40, 30, 0, 1, 10000, 3, true, 1, 60}},
     {ZRect(0, 85, 100, 115)}},
    {"vertical_stretch_end",
     100,
     200,
     kBoxVertical,
     kPackEnd,
     {{40, 30, 0, 1, 10000, 3, true, 1, 60}},
     {ZRect(20, 170, 80, 200)}},
    // A hidden child takes no length and is not moved, but a hidden flex child uses up a leftover
    // pixel: 301 shares 150.5 and 150.5, and column 300 stays empty.
    {"hidden_flex_takes_a_pixel",
     301,
     40,
     kBoxHorizontal,
     kPackBegin,
     {{7, 40, 1, 1, 10000, 1, false}, {10, 40, 1}, {10, 40, 1}},
     {ZRect(0, 0, 7, 40), ZRect(0, 0, 150, 40), ZRect(150, 0, 300, 40)}},
};

// Has no set-up of its own, because each case builds its box and children from its row.
class BoxLayout : public ::testing::TestWithParam<LayoutCase>
{
};

// Runs one row: build the box at the row's size, add the children in order, resize, compare.
// Across the axis, a stretch child held to 30 in a box 40 high starts at (40 - 30) / 2 = 5, while
// one that needs 50 starts at -5 and sticks out on both sides.
TEST_P(BoxLayout, MatchesTheWorkedExample)
{
    const LayoutCase& c = GetParam();
    ZBox box("box", ZRect(0, 0, int32_t(c.width), int32_t(c.height)), c.orient, c.packing, nullptr);
    std::vector<boost::shared_ptr<ZView>> children;
    for (size_t i = 0; i < c.children.size(); i++)
    {
        // The flag tells which way the box runs, so that a spec's minimum and maximum limit the
        // length along the box and the cross pair limits the other side. In vertical_stretch_end
        // the 60 therefore caps the width, from 20 to 80, and not the height.
        children.push_back(MakeChild(c.children[i], c.orient == kBoxVertical, int(i)));
        box.AddChild(children.back(), false);
    }
    // Comes after the last AddChild so that one layout sees all the children, although the size
    // passed is the one the box was built with.
    box.Resize(c.width, c.height);
    for (size_t i = 0; i < children.size(); i++)
        EXPECT_EQ(RectText(children[i]->Frame()), RectText(c.frames[i])) << "child " << i;
}

// Google Test makes the row's name part of the test's name, so names must be unique and use just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, BoxLayout, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& param)
                         { return std::string(param.param.name); });

// Limits come from the children's specs, so no Resize is needed before asking for them. The
// vertical box adds up its children in both directions; the horizontal one adds along its length
// but takes the largest value across it.
TEST(BoxLimits, AreComputedFromTheShownChildren)
{
    // Three children of 100 by 20 give minimums of 3 * 100 and 3 * 20. Their specs name no
    // maximum, and each counts 10000 towards both maximums.
    ZBox vertical("v", ZRect(0, 0, 50, 50), kBoxVertical, kPackBegin, nullptr);
    for (int i = 0; i < 3; i++)
        vertical.AddChild(MakeChild({100, 20}, true, i), false);
    EXPECT_EQ(vertical.MinWidth(), 300) << "a vertical box adds its children's widths too";
    EXPECT_EQ(vertical.MinHeight(), 60);
    EXPECT_EQ(vertical.MaxWidth(), 30000);
    EXPECT_EQ(vertical.MaxHeight(), 30000);

    ZBox horizontal("h", ZRect(0, 0, 50, 50), kBoxHorizontal, kPackBegin, nullptr);
    // Without children and without limits set by hand, the four add up to 0.
    EXPECT_EQ(horizontal.MinWidth() + horizontal.MaxWidth() + horizontal.MinHeight() + horizontal.MaxHeight(),
              0);
    horizontal.AddChild(MakeChild({100, 20}, false, 0), false);
    // The flexible child counts its limits and not its width of 10, so the width runs from 100 +
    // 40 = 140 to 100 + 90 = 190. The flex-0 child beside it adds its 100 to both ends.
    horizontal.AddChild(MakeChild({10, 30, 1, 40, 90, 1, true, 25, 35}, false, 1), false);
    // Hidden and larger than the others on purpose: if it counted, the minimum width would be 640
    // and the height limits would rise to 60.
    horizontal.AddChild(MakeChild({500, 60, 0, 1, 10000, 1, false}, false, 2), false);
    EXPECT_EQ(horizontal.MinWidth(), 140);
    EXPECT_EQ(horizontal.MaxWidth(), 190);
    // Across the box the larger value wins: 25 against the fixed height 20 for the minimum, 35
    // against 20 for the maximum.
    EXPECT_EQ(horizontal.MinHeight(), 25);
    EXPECT_EQ(horizontal.MaxHeight(), 35) << "the flex-0 child counts its height, the hidden one nothing";

    // A box without children reports the limits it was given, and a limit that was not set stays
    // 0.
    ZBox empty("e", ZRect(0, 0, 50, 50), kBoxVertical, kPackBegin, nullptr);
    empty.SetMinHeight(7);
    empty.SetMaxHeight(70);
    EXPECT_EQ(empty.MinHeight(), 7);
    EXPECT_EQ(empty.MaxHeight(), 70);
    EXPECT_EQ(empty.MinWidth(), 0);
}

// A parent that records the messages a box hands it.
class RecordingParent : public ZView
{
public:
    RecordingParent() : ZView("parent", ZRect(0, 0, 500, 500), nullptr, 0) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        // Records first and then hands the message on, so that watching a parent does not replace
        // ZView's own handling.
        codes.push_back(message->what);
        ZView::HandleZMessage(message);
    }
    // Counts the call in place of ZView's version, so the test can tell one notice from two.
    void ChildResized() override { childResized++; }
    std::vector<long> codes;
    int childResized = 0;
};

// Each test starts from the same layout: a from 0 to 100, b from 100 to 180, and the spacer over
// the remaining 120 pixels up to 300. The messages name the children by their order in the box, so
// a is 0, b is 1 and the spacer is 2.
struct Redistribution : ::testing::Test
{
    // A horizontal box 300 wide: flex-0 children 100 and 80 wide, then a flexible spacer.
    Redistribution()
    {
        a = MakeChild({100, 40}, false, 0);
        b = MakeChild({80, 40}, false, 1);
        spacer = MakeChild({10, 40, 1}, false, 2);
        box->AddChild(a, false);
        box->AddChild(b, false);
        box->AddChild(spacer, false);
        box->Resize(300, 40);
    }
    // The initializer runs before the constructor's body, which needs the box to add children to.
    // It is held by a shared pointer because one test hands it to a parent.
    boost::shared_ptr<ZBox> box{new ZBox("box", ZRect(0, 0, 300, 40), kBoxHorizontal, kPackBegin, nullptr)};
    boost::shared_ptr<ZView> a, b, spacer;
};

// Moving the border gives to one child what it takes from the other, so the far edge of the pair
// stays put and the flexible spacer is not touched.
TEST_F(Redistribution, MovesTheBorderWithinTheLimits)
{
    // With an offset of 10, a grows from 100 to 110 and b shrinks from 80 to 70, still ending at
    // 180.
    box->HandleZMessage(Redistribute(kResizeRedistribute, 10, 0, 1));
    EXPECT_EQ(RectText(a->Frame()), "0,0,110,40");
    EXPECT_EQ(RectText(b->Frame()), "110,0,180,40");
    // The second would reach 0, below its minimum of 1: nothing changes.
    box->HandleZMessage(Redistribute(kResizeRedistribute, 70, 0, 1));
    EXPECT_EQ(RectText(a->Frame()), "0,0,110,40");
    EXPECT_EQ(RectText(b->Frame()), "110,0,180,40");
    // A flex child never takes part, nor does an index naming no child.
    box->HandleZMessage(Redistribute(kResizeRedistribute, 5, 1, 2));
    box->HandleZMessage(Redistribute(kResizeRedistribute, 5, 0, 3));
    box->HandleZMessage(Redistribute(kResizeRedistribute, 5, -1, 1));
    EXPECT_EQ(RectText(b->Frame()), "110,0,180,40");
}

// The box keeps its width here, so the spacer pays: b grows from 80 to 100 and the spacer shrinks
// from 120 to 100.
TEST_F(Redistribution, ChangesOneChildAtTheFlexChildrensCost)
{
    box->HandleZMessage(Redistribute(kResizeChildSize, 20, 1));
    EXPECT_EQ(RectText(b->Frame()), "100,0,200,40");
    EXPECT_EQ(RectText(spacer->Frame()), "200,0,300,40");
    b->SetMaxWidth(105);
    // 100 + 10 would pass the maximum of 105. The change is dropped as a whole, not cut down to
    // the 5 pixels that would still fit.
    box->HandleZMessage(Redistribute(kResizeChildSize, 10, 1));
    EXPECT_EQ(b->Width(), 100) << "beyond the maximum: refused";
}

// The box grows with the child, 300 to 320, so the other children keep their widths: b slides from
// 100 to 120 and is still 80 wide.
TEST_F(Redistribution, GrowsAChildWithTheBoxAndTellsTheParentChain)
{
    // Two parents are stacked so that the test sees the notice pass beyond the box's direct
    // parent.
    RecordingParent outer;
    boost::shared_ptr<RecordingParent> parent(new RecordingParent);
    outer.AddChild(parent, false);
    parent->AddChild(box, false);
    box->HandleZMessage(Redistribute(kResizeChildAndBox, 20, 0));
    EXPECT_EQ(box->Width(), 320);
    EXPECT_EQ(a->Width(), 120);
    EXPECT_EQ(RectText(b->Frame()), "120,0,200,40");
    EXPECT_EQ(parent->childResized, 1);
    EXPECT_EQ(outer.childResized, 1) << "ZCHILDRESIZED travels up to the root";

    // Refused: a flex child, or a box with a flex of its own.
    box->HandleZMessage(Redistribute(kResizeChildAndBox, 20, 2));
    // The same message was accepted a moment ago, so the flex of the box is what makes the
    // difference.
    box->SetFlex(1);
    box->HandleZMessage(Redistribute(kResizeChildAndBox, 20, 0));
    EXPECT_EQ(box->Width(), 320);
    // Still 1: a refused change tells the parent nothing.
    EXPECT_EQ(parent->childResized, 1);
}

// Calls the method directly, which takes the child's index before the offset, the reverse of the
// order in Redistribute. The spacer moves from 180 to 200 and keeps its 120 pixels, ending at the
// new edge of 320.
TEST_F(Redistribution, GrowsABoxThatHasNoParent)
{
    // Checked first, because the rest proves something about a box without a parent just while
    // this holds.
    ASSERT_EQ(box->Parent(), nullptr);
    box->GrowChildAndBox(0, 20);
    EXPECT_EQ(box->Width(), 320);
    EXPECT_EQ(a->Width(), 120);
    EXPECT_EQ(RectText(spacer->Frame()), "200,0,320,40");
}

// The items are read in a fixed order, Mode, then Offset, then the children, and the first one
// absent is reported. Which child items are needed depends on the mode: View for a single child,
// View1 and View2 for a border.
TEST_F(Redistribution, ReadsTheItemsItNeedsBeforeActing)
{
    auto bare = Message(ZBOXREDISTIBUTE);
    // Thrown turns an error into its number and text, and gives "(nothing)" when the call returns
    // normally.
    EXPECT_EQ(Thrown([&] { box->HandleZMessage(bare); }), "-1 Couldn't find mode in Message");
    auto modeOnly = Message(ZBOXREDISTIBUTE);
    modeOnly->AddObject("Mode", ZResizeTargetMode(5));
    EXPECT_EQ(Thrown([&] { box->HandleZMessage(modeOnly); }), "-1 Couldn't find Offset in Message");
    modeOnly->AddObject("Offset", 10l);
    // This mode value asks for no child item and changes nothing, so a message with just these two
    // items passes quietly.
    EXPECT_EQ(Thrown([&] { box->HandleZMessage(modeOnly); }), "(nothing)");
    auto noView = Message(ZBOXREDISTIBUTE);
    noView->AddObject("Mode", kResizeChildSize);
    noView->AddObject("Offset", 10l);
    EXPECT_EQ(Thrown([&] { box->HandleZMessage(noView); }), "-1 Couldn't find View in Message");
    auto noSecond = Message(ZBOXREDISTIBUTE);
    noSecond->AddObject("Mode", kResizeRedistribute);
    noSecond->AddObject("Offset", 10l);
    noSecond->AddObject("View1", 0l);
    EXPECT_EQ(Thrown([&] { box->HandleZMessage(noSecond); }), "-1 Couldn't find View2 in Message");
    // The frames are still those the fixture set up, so none of the messages above was carried out
    // in part.
    EXPECT_EQ(RectText(a->Frame()), "0,0,100,40");
    EXPECT_EQ(RectText(b->Frame()), "100,0,180,40");
}

TEST(BoxXML, ReadsOrientationPackingAndBoxviews)
{
    LayoutApp app;
    // Goes through the class registry as a real window would. The cast gives null for anything
    // that is not a box, hence the ASSERT_TRUE before the result is used at length.
    auto make = [&](const std::string& xml) {
        return boost::dynamic_pointer_cast<ZBox>(
            app.ClassRegistry()->ClassInstance("ZBoxClass", ReadXML(xml)));
    };
    auto plain = make("<view class=\"ZBoxClass\" name=\"b\"/>");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Orientation(), kBoxHorizontal);
    EXPECT_EQ(plain->Packing(), kPackBegin);
    // Attribute values are matched with their case: "Vertical" is not "vertical" and falls back to
    // horizontal, as the unknown packing "middle" falls back to the beginning.
    EXPECT_EQ(make("<view class=\"ZBoxClass\" orient=\"Vertical\" packing=\"middle\"/>")->Orientation(),
              kBoxHorizontal);
    EXPECT_EQ(make("<view class=\"ZBoxClass\" packing=\"middle\"/>")->Packing(), kPackBegin);
    EXPECT_EQ(make("<view class=\"ZBoxClass\" packing=\"right\"/>")->Packing(), kPackEnd);
    EXPECT_EQ(make("<view class=\"ZBoxClass\" packing=\"center\"/>")->Packing(), kPackCenter);

    // Of the five elements in the first boxviews the label is skipped, which leaves four children:
    // the view at 0, the spacer at 1, the bar at 2 and the second spacer at 3. A further boxviews
    // element adds nothing.
    auto box = make("<view class=\"ZBoxClass\" orient=\"vertical\"><boxviews>"
                    "<view class=\"ZViewClass\" name=\"first\"/>"
                    "<spacer size=\"10\" flex=\"1\" maxsize=\"40\" debug=\"true\"/>"
                    "<label text=\"skipped\"/>"
                    "<splitter after=\"grow\" before=\"grow\" grippy=\"true\"/>"
                    "<spacer size=\"7\"/>"
                    "</boxviews><boxviews><view class=\"ZViewClass\" name=\"ignored\"/></boxviews></view>");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Orientation(), kBoxVertical);
    ASSERT_EQ(box->NumChildren(), 4);
    boost::shared_ptr<ZView> spacer, bar, quiet;
    box->Child(spacer, 1);
    box->Child(bar, 2);
    box->Child(quiet, 3);
    // In a vertical box a spacer's size is its height, and its width is a fixed 2. The size is no
    // minimum: the spacer may shrink from 10 to 0.
    EXPECT_EQ(spacer->Height(), 10);
    EXPECT_EQ(spacer->Width(), 2);
    EXPECT_EQ(spacer->MaxHeight(), 40);
    EXPECT_EQ(spacer->MinHeight(), 0);
    // The debug attribute makes a spacer visible in red. Without it the spacer still carries a
    // colour, green, but does not draw it.
    EXPECT_EQ(spacer->BackgroundColor(), (ZColor{255, 0, 0, 255}));
    EXPECT_TRUE(spacer->IsDrawBackground());
    EXPECT_EQ(quiet->BackgroundColor(), (ZColor{0, 255, 0, 255}));
    EXPECT_FALSE(quiet->IsDrawBackground());
    EXPECT_EQ(quiet->MaxHeight(), 0) << "a spacer without maxsize cannot grow";

    auto splitter = boost::dynamic_pointer_cast<ZSplitterBar>(bar);
    ASSERT_TRUE(splitter);
    EXPECT_EQ(splitter->Orientation(), kBoxHorizontal) << "a bar crosses its box";
    // A bar without a size attribute is 5 thick. Its length is still 0 because the box has not
    // been laid out yet.
    EXPECT_EQ(RectText(splitter->Frame()), "0,0,0,5");
    EXPECT_EQ(splitter->ResizeBefore(), kResizeClosest) << "\"grow\" before the bar is ignored";
    EXPECT_EQ(splitter->ResizeAfter(), kResizeGrow);
    // The same value as in the stretch cases of the table.
    EXPECT_EQ(splitter->Align(), 3);
    EXPECT_TRUE(splitter->Grip()->IsShowing());
    // A bar reports the class name of a box, so the name cannot tell the two apart; the cast above
    // can.
    EXPECT_TRUE(splitter->classNameString().IsEqual("ZBoxClass"));

    EXPECT_EQ(Thrown([&] { plain->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { plain->ExtractBody(ReadXML("<x/>")); }), "-2 Implement ExtractBody\n");
}

// Children are added as they are read and are not taken back on an error: the first spacer stays,
// the view without a class throws, and the last spacer is never reached.
TEST(BoxXML, AViewWithoutAClassStopsTheReadingAfterTheOnesBefore)
{
    LayoutApp app;
    ZBox box("b", ZRect(0, 0, 10, 10), kBoxHorizontal, kPackBegin, &app);
    EXPECT_EQ(Thrown(
                  [&] {
                      box.LayoutBoxviews(
                          ReadXML("<boxviews><spacer size=\"3\"/><view name=\"x\"/><spacer/></boxviews>"));
                  }),
              "-1 ERROR (ZView::LayoutSubviews) no class name found in XML!\n");
    EXPECT_EQ(box.NumChildren(), 1);
    // A class name that is present but unknown fails in the registry, with a different text from a
    // name that is absent.
    EXPECT_EQ(
        Thrown([&] { box.LayoutBoxviews(ReadXML("<boxviews><view class=\"NoSuchClass\"/></boxviews>")); }),
        "-1 Unregistered Class found in xml\n");
}

} // namespace
