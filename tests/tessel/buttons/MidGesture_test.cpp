// Every button pressed and then, before the release, detached from its window or destroyed with it:
// the window keeps no capture, the host hears the end of every edit it heard begin, and nothing is
// touched after it is gone (run under AddressSanitizer).

#include "tests/tessel/buttons/buttons_test_support.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

// One row of the table: a view's XML and a point that hits it. Each row names its view "c" and
// targets element "e", because Press() creates the element under that name and the detach test
// looks the view up by its own. A new row must keep both names.
struct Control
{
    // Becomes the suffix of the test's name, so googletest needs it unique within the table and
    // made of letters, digits or underscores.
    const char* name;
    const char* xml;
    int x, y; // where to press, in the window
};

// The radio group is pressed lower than the rest, at y 70: 30 pixels into bounds that start at 40,
// so past the first 20-pixel button.
const Control kControls[] = {
    {"toggle",
     "<view class=\"ZBitmapButtonClass\" name=\"c\"><element target=\"e\"/>"
     "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"20\" height=\"12\"/>"
     "<bitmap type=\"off\" id=\"Off.png\"/><bitmap type=\"press\" id=\"Press.png\"/></view>",
     45, 45},
    {"momentary",
     "<view class=\"ZBitmapButtonClass\" name=\"c\" momentary=\"true\"><element target=\"e\"/>"
     "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"20\" height=\"12\"/>"
     "<bitmap type=\"off\" id=\"Off.png\"/></view>",
     45, 45},
    {"label",
     "<view class=\"ZLabelButtonClass\" name=\"c\" momentary=\"true\"><element target=\"e\"/>"
     "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"20\" height=\"12\"/>"
     "<bitmap type=\"off\" id=\"Off.png\"/><label text=\"L\"/></view>",
     45, 45},
    {"metal",
     "<view class=\"ZMetalButtonClass\" name=\"c\" momentary=\"true\"><element target=\"e\"/>"
     "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"40\" height=\"20\"/><label text=\"M\"/></view>",
     45, 45},
    {"checkbox",
     "<view class=\"ZCheckBoxClass\" name=\"c\"><element target=\"e\"/>"
     "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"60\" height=\"20\"/>"
     "<bitmap type=\"off\" id=\"Box16.png\"/><bitmap type=\"on\" id=\"Tick16.png\"/></view>",
     45, 45},
    {"checkboxgroup",
     "<view class=\"ZCheckBoxGroupClass\" name=\"c\" title=\"G\"><element target=\"e\"/>"
     "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"100\" height=\"60\"/>"
     "<bitmap type=\"off\" id=\"Box16.png\"/><bitmap type=\"on\" id=\"Tick16.png\"/></view>",
     50, 45},
    {"radiogroup",
     "<view class=\"ZRadioButtonGroupClass\" name=\"c\"><element target=\"e\"/>"
     "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"100\" height=\"40\"/>"
     "<rect name=\"buttonbounds\" left=\"0\" top=\"0\" width=\"100\" height=\"20\"/>"
     "<bitmap type=\"off\" id=\"Off.png\"/><bitmap type=\"pressed\" id=\"Press.png\"/></view>",
     45, 70},
};

class MidGesture : public ButtonWindow, public ::testing::WithParamInterface<Control>
{
protected:
    void Press()
    {
        // The element is added before the window opens, so that the XML's target "e" has something
        // to bind to when the view is built.
        e = DiscreteElement("e", {"Off", "On"}, 0, app.get());
        Add(e);
        Open(GetParam().xml);
        input::MouseDown(At(GetParam().x, GetParam().y));
        Settle();
        ASSERT_NE(window->MouseTrackingView(), nullptr) << "the press holds the mouse";
        // One begin and no end: the edit is still open, which is the state both tests start from.
        ASSERT_EQ(host->Edits(), (std::vector<std::string>{"begin 0"}));
    }
    // Held by the fixture, so the tests can still write to it once the control is gone.
    boost::shared_ptr<ZElement> e;
};

TEST_P(MidGesture, DetachedBeforeTheRelease)
{
    Press();
    boost::shared_ptr<ZView> control;
    ASSERT_TRUE(window->FindView(control, "c"));
    // `control` keeps the view alive through the removal, so the capture is checked on a view that
    // is detached but not yet destroyed, and before any message is processed.
    window->RemoveChild(control);
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    Settle(); // the end follows the gesture's value reports through the application's queue
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    // Drops the test's own reference before the release and the writes to the element, so a
    // pointer to the control left in the window or the element would now be a stale one.
    control.reset();
    input::MouseUp(At(GetParam().x, GetParam().y));
    Settle();
    e->SetDiscrete(1, false, nullptr);
    e->UIDisable(false);
    Settle();
    EXPECT_TRUE(host->EditsPaired());
}

TEST_P(MidGesture, DestroyedWithItsWindowBeforeTheRelease)
{
    Press();
    // Worked out while the window is still open; by the time the button is released there is none
    // to measure from.
    const Point release = At(GetParam().x, GetParam().y);
    auto closed = Message(ZDOCUMENTCLOSED);
    closed->AddObject("CloseDocument", document);
    // The fixture's reference goes first, otherwise it would keep the window object alive after
    // the manager has closed it.
    window.reset();
    app->WindowManager()->HandleZMessage(closed);
    Settle();
    EXPECT_EQ(app->WindowManager()->NumWindows(), 0);
    input::MouseUp(release);
    Settle();
    e->SetDiscrete(1, false, nullptr);
    Settle();
    EXPECT_TRUE(host->EditsPaired());
}

INSTANTIATE_TEST_SUITE_P(Every, MidGesture, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<Control>& p) { return std::string(p.param.name); });

} // namespace
