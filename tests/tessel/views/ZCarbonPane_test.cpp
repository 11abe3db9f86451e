// The Carbon pane on the headless display: views inside a host's user-pane control, drawn when the
// host draws the control, clicked in pane coordinates, and gone again without touching the host's
// window or leaving a handler on its control.

#include "tests/tessel/views/views_test_support.h"

#include "platform/toolbox/Controls.h"
#include "platform/toolbox/headless/test_input.h"
#include "tessel/views/macos/ZCarbonPane.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
namespace input = platform::toolbox::test;

namespace
{

bool Is(platform::graphics::Pixel p, int r, int g, int b)
{
    return p.r == r && p.g == g && p.b == b;
}

TEST(ZCarbonPane, LivesInTheHostsControlAndLeavesTheHostsWindowAlone)
{
    input::Reset();
    ViewsApp app;
    std::vector<std::string> log;
    LogView::sLog = &log;
    Rect content{100, 100, 300, 400};
    WindowRef host = nullptr;
    CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &content, &host);
    ASSERT_TRUE(host);
    Rect paneBounds{50, 100, 110, 180};
    ControlRef control = nullptr;
    CreateUserPaneControl(host, &paneBounds, 0, &control);
    ShowWindow(host);
    {
        // Without child="true": the pane must still never dispose of the host's window.
        boost::shared_ptr<ZObject> object = app.ClassRegistry()->ClassInstance(
            "ZCarbonPaneClass", ReadXML("<window name=\"pane\"><rect width=\"80\" height=\"60\"/><subviews>"
                                        "<view class=\"LogViewClass\" name=\"inside\"><rect name=\"bounds\" left=\"10\" "
                                        "top=\"10\" width=\"20\" height=\"20\"/><bgcolor red=\"255\" green=\"0\" "
                                        "blue=\"0\"/></view></subviews></window>"));
        auto pane = boost::dynamic_pointer_cast<ZCarbonPane>(object);
        ASSERT_TRUE(pane);
        pane->AttachToCarbonPane(control, host, ZPoint{100, 50});
        EXPECT_TRUE(pane->IsReady());
        Draw1Control(control);
        input::RunUntilIdle(0.2);
        // The host window's content starts at (100, 100) on the screen; the pane at (100, 50) in it.
        EXPECT_TRUE(Is(input::ScreenPixel(Point{165, 215}), 255, 0, 0));

        input::Click(Point{165, 215});
        input::RunUntilIdle(0.2);
        EXPECT_EQ((std::vector<std::string>{"inside down 5,5 1", "inside up 5,5"}), log)
            << "the press and the release reach the view under them, in its coordinates";
        log.clear();
        input::Click(Point{90 + 100, 10 + 100}); // right of the pane: the host's
        input::RunUntilIdle(0.2);
        EXPECT_TRUE(log.empty());
    }
    // The pane is gone: its window stays, and drawing the control reaches no pane.
    EXPECT_TRUE(IsWindowVisible(host));
    Draw1Control(control);
    input::RunUntilIdle(0.2);
    DisposeWindow(host);
    LogView::sLog = nullptr;
}

} // namespace
