// The splitter view: its XML, pane and divider rectangles for pixel and percent panes, sizing at the
// views' minimums, the divider drag with its clamps, and what it does with style words it does not
// know and with shares that add up to nothing.

#include "tessel/layout/ZSplitter.h"
#include "tests/tessel/layout/layout_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace layout_test;

namespace
{

struct SplitterTest : ::testing::Test
{
    // The attributes land in the view's own tag and the inner text between its bounds and its
    // closing tag; the height is fixed at 100. Tests call Resize before they read pane rectangles.
    boost::shared_ptr<ZSplitter> Make(const std::string& attrs, long width, const std::string& inner)
    {
        const std::string xml = "<view class=\"ZSplitterClass\" name=\"split\" " + attrs +
                                "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" +
                                std::to_string(width) + "\" height=\"100\"/>" + inner + "</view>";
        auto made = boost::dynamic_pointer_cast<ZSplitter>(
            app.ClassRegistry()->ClassInstance("ZSplitterClass", ReadXML(xml)));
        // EXPECT and not ASSERT, because a fatal assertion returns void and does not compile in a
        // function with a result.
        EXPECT_TRUE(made);
        return made;
    }
    static std::string Pane(const std::string& attrs) { return "<pane class=\"ZViewClass\" " + attrs + "/>"; }
    void Mouse(ZSplitter& s, long what, const char* item, ZPoint p)
    {
        auto m = Message(what);
        m->AddObject(item, p);
        m->AddObject("MouseMods", 0ul);
        s.HandleZMessage(m);
    }
    LayoutApp app;
};

TEST_F(SplitterTest, PercentPanesShareWhatTheDividersLeave)
{
    auto s = Make("", 300,
                  "<panes>" + Pane("name=\"a\" percentsize=\"1\"") + Pane("name=\"b\" percentsize=\"1\"") +
                      Pane("name=\"c\" percentsize=\"2\"") + "</panes>");
    ASSERT_EQ(s->NumPanes(), 3);
    EXPECT_EQ(s->NumDividers(), 2);
    // The weights 1, 1 and 2 become fractions of their total before any Resize: 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(s->Pane(2)->mShare, 0.5f);
    s->Resize(300, 100);
    // Two dividers of 5 leave 290 of the 300, and a quarter of that is 72.5.
    EXPECT_FLOAT_EQ(s->Pane(0)->mSize, 72.5f);
    EXPECT_FLOAT_EQ(s->Pane(2)->mSize, 145.0f);
    // Sizes keep their fractions and only the edges are rounded: 72.5 becomes 73, 77.5 becomes 78,
    // and 77.5 + 72.5 is 150 exactly. Two panes of equal size thus come out 73 and 72 wide, and
    // the row still ends at 300.
    EXPECT_EQ(RectText(s->PaneBounds(0)), "0,0,73,100");
    EXPECT_EQ(RectText(s->PaneBounds(1)), "78,0,150,100");
    EXPECT_EQ(RectText(s->PaneBounds(2)), "155,0,300,100");
    EXPECT_EQ(RectText(s->DividerBounds(0)), "73,0,78,100");
    EXPECT_EQ(RectText(s->DividerBounds(1)), "150,0,155,100");
    EXPECT_EQ(RectText(s->Pane(1)->mView->Frame()), "78,0,150,100") << "each view sits in its pane";
    // An index out of range, above or below, gives an empty rectangle instead of an error.
    EXPECT_EQ(RectText(s->PaneBounds(3)), "0,0,0,0");
    EXPECT_EQ(RectText(s->DividerBounds(-1)), "0,0,0,0");
}

TEST_F(SplitterTest, PixelPanesKeepTheirSizeInsideTheBorder)
{
    auto s = Make("", 300,
                  "<divider size=\"6\"><color type=\"foreground\" red=\"1\" green=\"2\" blue=\"3\"/>"
                  "<color type=\"highlight\" red=\"9\" green=\"9\" blue=\"9\" alpha=\"9\"/>"
                  "<color type=\"other\" red=\"7\"/></divider>"
                  "<border size=\"2\"><color red=\"10\" green=\"20\" blue=\"30\"/></border><panes>" +
                      Pane("name=\"fixed\" pixelsize=\"100\" percentsize=\"5\"") +
                      Pane("name=\"rest\" percentsize=\"1\"") + "</panes>");
    s->Resize(300, 100);
    EXPECT_EQ(s->Pane(0)->mKind, 1) << "pixelsize decides over percentsize";
    EXPECT_EQ(RectText(s->PaneBounds(0)), "2,2,102,98");
    EXPECT_EQ(RectText(s->DividerBounds(0)), "102,2,108,98");
    EXPECT_EQ(RectText(s->PaneBounds(1)), "108,2,298,98");
    // The 300 less two borders of 2, the fixed 100 and the divider of 6 leaves 190.
    EXPECT_FLOAT_EQ(s->Pane(1)->mSize, 190.0f);
    // The type attribute picks which colour is set. The one typed "other" shows up in none of
    // them, and a colour without alpha gets 255.
    EXPECT_EQ(s->DividerColor(), (ZColor{1, 2, 3, 255}));
    EXPECT_EQ(s->HighlightColor(), (ZColor{9, 9, 9, 9}));
    EXPECT_EQ(s->BorderColor(), (ZColor{10, 20, 30, 255}));
    EXPECT_EQ(s->BackgroundColor(), (ZColor{10, 20, 30, 255}));
    // The fixed pane needs its 100, the two borders 4 and the divider 6, which leaves 1 for the
    // pane without a pixel size.
    EXPECT_EQ(s->MinWidth(), 100 + 1 + 4 + 6);
    EXPECT_EQ(s->MinHeight(), 10);
    EXPECT_EQ(Thrown([&] { s->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
}

TEST_F(SplitterTest, WithoutPanesItReportsOnlyItsBorderAndDivider)
{
    auto s = Make("", 300, "<border size=\"3\"/>");
    EXPECT_EQ(s->NumPanes(), 0);
    // The count is panes minus one with no floor at 0, so an empty splitter reports -1. The
    // minimum width then has one default divider of 5 taken off the two borders: 6 - 5 = 1.
    EXPECT_EQ(s->NumDividers(), -1);
    EXPECT_EQ(s->MinWidth(), 2 * 3 - 5);
    EXPECT_EQ(s->MinHeight(), 10);
    s->Resize(200, 50); // lays out nothing, draws nothing
}

TEST_F(SplitterTest, AStyleWordItDoesNotKnowGivesARow)
{
    auto column = Make("style=\"col\"", 100,
                       "<panes>" + Pane("percentsize=\"1\"") + Pane("percentsize=\"1\"") + "</panes>");
    EXPECT_EQ(column->Orientation(), 1);
    column->Resize(100, 205);
    EXPECT_EQ(RectText(column->PaneBounds(1)), "0,105,100,205");

    auto odd = Make("style=\"diagonal\"", 205,
                    "<panes>" + Pane("percentsize=\"1\"") + Pane("percentsize=\"1\"") + "</panes>");
    EXPECT_EQ(odd->Orientation(), 0);
    odd->Resize(205, 100);
    EXPECT_EQ(RectText(odd->PaneBounds(0)), "0,0,100,100");
    EXPECT_EQ(RectText(odd->PaneBounds(1)), "105,0,205,100");
}

TEST_F(SplitterTest, SharesThatAddUpToNothingSplitEvenly)
{
    // Weights of 0 and views without a minimum: every total the sizing divides by is 0.
    const std::string zero = "percentsize=\"0\"><constraint minwidth=\"0\"/></pane";
    auto s = Make("", 205,
                  "<panes><pane class=\"ZViewClass\" " + zero + "><pane class=\"ZViewClass\" " + zero +
                      "></panes>");
    s->Resize(205, 100);
    EXPECT_EQ(RectText(s->PaneBounds(0)), "0,0,100,100");
    EXPECT_EQ(RectText(s->PaneBounds(1)), "105,0,205,100");
    EXPECT_FLOAT_EQ(s->Pane(0)->mShare, 0.5f);
    s->Resize(305, 100);
    EXPECT_EQ(RectText(s->PaneBounds(0)), "0,0,150,100");
}

TEST_F(SplitterTest, APaneAtItsMinimumIsHeldThereWhenTheSplitterWidens)
{
    auto s = Make("", 205,
                  "<panes><pane class=\"ZViewClass\" percentsize=\"1\"><constraint minwidth=\"80\"/></pane>" +
                      Pane("percentsize=\"3\"") + "</panes>");
    s->Resize(205, 100);
    EXPECT_EQ(RectText(s->PaneBounds(0)), "0,0,80,100") << "a quarter of 200 is below the minimum of 80";
    // The width forced by the minimum is written back as the share: 80 / 200 = 0.4 replaces the
    // 0.25 that the weights gave.
    EXPECT_FLOAT_EQ(s->Pane(0)->mShare, 0.4f);
    s->Resize(405, 100);
    // Of the 400 now available the pane takes neither a quarter, 100, nor its new share of 0.4,
    // 160. It stays at 80 and the other pane takes the whole gain, from 120 to 320.
    EXPECT_EQ(RectText(s->PaneBounds(0)), "0,0,80,100") << "the earlier quarter does not come back";
    EXPECT_EQ(RectText(s->PaneBounds(1)), "85,0,405,100");
}

TEST_F(SplitterTest, ADividerDragIsClampedByTheViewsMinimums)
{
    const std::string min30 =
        "<pane class=\"ZViewClass\" percentsize=\"1\"><constraint minwidth=\"30\"/></pane>";
    auto s = Make("", 205, "<panes>" + min30 + min30 + "</panes>");
    s->Resize(205, 100);
    ASSERT_EQ(RectText(s->DividerBounds(0)), "100,0,105,100");
    // The press lands 2 inside the divider, and the drag keeps that distance: a pointer at 72 puts
    // the divider at 70.
    Mouse(*s, ZMOUSEDOWN, "ClickPoint", ZPoint{102, 50});
    EXPECT_TRUE(s->IsDragging());
    EXPECT_EQ(s->ActiveDivider(), 0);
    Mouse(*s, ZMOUSEMOVED, "MovePoint", ZPoint{72, 50});
    EXPECT_EQ(RectText(s->PaneBounds(0)), "0,0,70,100");
    // A pointer at 12 would put the divider at 10, below the left pane's minimum of 30, so it
    // stops at 30.
    Mouse(*s, ZMOUSEMOVED, "MovePoint", ZPoint{12, 50});
    EXPECT_EQ(RectText(s->PaneBounds(0)), "0,0,30,100");
    EXPECT_EQ(RectText(s->PaneBounds(1)), "35,0,205,100");
    Mouse(*s, ZMOUSEMOVED, "MovePoint", ZPoint{-500, 50});
    EXPECT_EQ(RectText(s->DividerBounds(0)), "30,0,35,100") << "however far left the pointer goes";
    Mouse(*s, ZMOUSEMOVED, "MovePoint", ZPoint{900, 50});
    // To the right the other pane's minimum is the limit: it must start by 205 - 30 = 175, so the
    // divider stops at 170.
    EXPECT_EQ(RectText(s->PaneBounds(1)), "175,0,205,100");
    Mouse(*s, ZMOUSEUP, "UpPoint", ZPoint{900, 50});
    EXPECT_FALSE(s->IsDragging());
    EXPECT_EQ(s->ActiveDivider(), -1);
    Mouse(*s, ZMOUSEMOVED, "MovePoint", ZPoint{100, 50});
    EXPECT_EQ(RectText(s->PaneBounds(1)), "175,0,205,100") << "no drag after the release";
}

TEST_F(SplitterTest, APaneThatMayNotResizeKeepsItsDividersStill)
{
    auto s =
        Make("", 205,
             "<panes>" + Pane("percentsize=\"1\" resize=\"no\"") + Pane("percentsize=\"1\"") + "</panes>");
    s->Resize(205, 100);
    EXPECT_FALSE(s->CanDividerMove(0));
    // The point is inside the divider, which runs from 100 to 105, so it is the pane's resize
    // setting that stops the drag.
    Mouse(*s, ZMOUSEDOWN, "ClickPoint", ZPoint{102, 50});
    EXPECT_FALSE(s->IsDragging());
    // The items are looked up even with no drag under way, so a move or a release that lacks one
    // still throws.
    EXPECT_EQ(Thrown(
                  [&]
                  {
                      auto m = Message(ZMOUSEMOVED);
                      m->AddObject("MovePoint", ZPoint{1, 1});
                      s->HandleZMessage(m);
                  }),
              "-1 Couldn't find MouseMods in message");
    EXPECT_EQ(Thrown([&] { s->HandleZMessage(Message(ZMOUSEUP)); }), "-1 Couldn't find UpPoint in message");
}

TEST_F(SplitterTest, AnUnregisteredPaneClassFailsTheSplitter)
{
    EXPECT_EQ(
        Thrown(
            [&]
            {
                // The error from creating one pane passes up through the creation of the splitter,
                // so the caller gets the exception and no splitter with a pane left out.
                app.ClassRegistry()->ClassInstance(
                    "ZSplitterClass",
                    ReadXML("<view class=\"ZSplitterClass\"><panes><pane class=\"Nope\"/></panes></view>"));
            }),
        "-1 Unregistered Class found in xml\n");
}

} // namespace
