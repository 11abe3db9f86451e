// The view's plain properties (stored as given, nothing else happens), the standard creators of the
// registry and the window manager's refused writers.

#include "tests/tessel/views/views_test_support.h"

#include "tessel/views/ZGraphView.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;

namespace
{

TEST(ZViewProperties, SettersStoreWithoutCheckingOrDrawing)
{
    ZView v("plain", ZRect(0, 0, 50, 20), nullptr, 0);
    v.SetMaxWidth(100);
    // The minimum of 500 is set above the maximum of 100 on purpose. Both values must read back
    // unchanged, so code that uses them cannot count on the minimum being the smaller.
    v.SetMinWidth(500);
    EXPECT_EQ(v.MinWidth(), 500);
    EXPECT_EQ(v.MaxWidth(), 100);
    v.SetMinHeight(7);
    v.SetMaxHeight(9);
    EXPECT_EQ(v.MinHeight(), 7);
    EXPECT_EQ(v.MaxHeight(), 9);
    v.SetFrameStyle(2);
    v.SetFrameRadius(4);
    v.SetFrameStrokeWidth(3);
    v.SetFrameStrokeColor(ZColor{1, 2, 3, 4});
    v.SetFrameFillColor(ZColor{5, 6, 7, 8});
    v.SetAlign(3);
    EXPECT_EQ(v.FrameStyle(), 2);
    EXPECT_EQ(v.FrameRadius(), 4);
    EXPECT_EQ(v.FrameStrokeWidth(), 3);
    EXPECT_EQ(v.FrameStrokeColor(), (ZColor{1, 2, 3, 4}));
    EXPECT_EQ(v.FrameFillColor(), (ZColor{5, 6, 7, 8}));
    EXPECT_EQ(v.Align(), 3);
    // The view has no window or looper here, and scrolling must still work. The help tag area is
    // read after the scroll, so it has to match the bounds as they are now.
    v.ScrollTo(30, 40);
    EXPECT_EQ(v.ScrollOffset(), (ZPoint{30, 40}));
    EXPECT_EQ(v.GetHelpTagArea(), v.Bounds());
    EXPECT_TRUE(v.classNameString().IsEqual("ZViewClass"));
}

TEST(ZViewProperties, HelpTagTextIsTheSameEverywhere)
{
    // The last short tooltip replaces the earlier one, so "Gain" wins over "first". The long one
    // is never returned, not even when the extended text is asked for.
    ZView v(ReadXML("<view class=\"ZViewClass\" name=\"tip\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"10\" "
                    "height=\"10\"/><tooltip type=\"short\" text=\"first\"/><tooltip type=\"long\" text=\"no\"/>"
                    "<tooltip type=\"short\" text=\"Gain\"/></view>"),
            nullptr);
    // The point (-100, 300) lies well outside the 10 by 10 bounds, which shows that the position
    // plays no part in choosing the text.
    for (bool extended : {false, true})
        for (ZPoint p : {ZPoint{0, 0}, ZPoint{5, 9}, ZPoint{-100, 300}})
            EXPECT_EQ(Text(v.GetHelpTagText(p, extended)), "Gain");
}

// A graph view (which keeps the view's class name) is written back as a plain view.
TEST(ZViewProperties, GraphViewIsWrittenAsAPlainView)
{
    // The element says ZBufferPlot while the written text must say ZViewClass. Reading the output
    // back therefore asks the registry for a plain view, not for a graph.
    ZGraphView graph(ReadXML("<view class=\"ZBufferPlot\" name=\"plot\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                             "width=\"40\" height=\"30\"/><Xaxis/><Yaxis/><plotcolor/><fillcolor/></view>"),
                     nullptr);
    EXPECT_NE(Written(graph).find("class=\"ZViewClass\""), std::string::npos) << Written(graph);
}

TEST(ZStandardCreators, BuildViewsAndWindowsAndLeakNothingOnFailure)
{
    ViewsApp app;
    // A view may leave out its rectangle and falls back to a default size. A window may not: its
    // constructor throws, and the creator must let that exception through to the caller of
    // ClassInstance.
    boost::shared_ptr<ZObject> view = app.ClassRegistry()->ClassInstance(
        "ZViewClass", ReadXML("<view class=\"ZViewClass\" name=\"made\"/>"));
    ASSERT_TRUE(boost::dynamic_pointer_cast<ZView>(view));
    // Thrown gives the code and text of what the call throws as one string, so the comparison
    // covers the trailing line break in the message as well.
    EXPECT_EQ(Thrown([&] {
                  app.ClassRegistry()->ClassInstance("ZWindowClass", ReadXML("<window class=\"ZWindowClass\"/>"));
              }),
              "-1 XML Parser error: No bounds information found in Window!\n");
}

TEST(ZStandardCreators, WindowManagerCannotBeWritten)
{
    ViewsApp app;
    ZWindowManager manager(ReadXML("<windowmanager/>"), &app);
    // The code -2 goes with writers that are not implemented, as opposed to the -1 that reports
    // bad input. A caller can tell the two apart by the code alone.
    EXPECT_EQ(Thrown([&] { manager.ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { manager.ExtractBody(ReadXML("<x/>")); }), "-2 Implement ExtractBody\n");
}

} // namespace
