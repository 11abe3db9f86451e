// The picture controls, the status window, the info overlay and the animated wait cursor on the
// headless screen, with Zeph's own pictures.
#include "dialog_fixture.h"
#include "editor/common/GWslider.h"
#include "editor/common/cspin.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_status.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/windows/rur_timeoverlay.h"
#include "platform/cf/CFString.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/cursor_state.h"

#include <vector>

namespace test = platform::toolbox::test;

namespace
{

std::vector<int32_t> sValues;

void Heard(int32_t* value, void*, int32_t userData)
{
    sValues.push_back(*value);
    EXPECT_EQ(userData, 7);
}

} // namespace

class WidgetTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        sValues.clear();
        const Rect content{100, 100, 300, 500};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &mWindow), noErr);
        ShowWindow(mWindow);
    }
    void TearDown() override
    {
        DisposeWindow(mWindow);
        DialogFixture::TearDown();
    }
    WindowRef mWindow = nullptr;
};

// The Transport's volume slider: a built background 234 wide, thumb 5203 (12 wide), range 0-1000.
// Value 500 puts the thumb's left edge at trunc(222 / 1000 x 500) = 111; values clamp to the range;
// a drag past the right end ends at the maximum, each change heard once.
TEST_F(WidgetTest, PictureSlidersPlaceTheirThumbAndClamp)
{
    GWCControl c{};
    ASSERT_TRUE(GWC_ControlInit(&c, mWindow, Point{20, 10}, 0, 5203, 0, 0, 1000, 500, false, false, 234, false, Heard,
                                nullptr, 7));
    EXPECT_EQ(c.gwcFrame.right - c.gwcFrame.left, 234);
    EXPECT_EQ(c.gwcFrame.bottom - c.gwcFrame.top, 16);
    EXPECT_EQ(GWC_ThumbRect(&c).left, 111);
    // The thumb's orange face, drawn in the window at 111 + 6 across, 2 + 6 down.
    const auto face = test::ScreenPixel(Point{int16_t(100 + 20 + 8), int16_t(100 + 10 + 111 + 6)});
    EXPECT_EQ(face.r, 230);
    EXPECT_EQ(face.g, 120);
    // The built background's right end piece (dark at its last column) closes the 234 pixels.
    const auto end = test::ScreenPixel(Point{int16_t(100 + 20 + 3), int16_t(100 + 10 + 233)});
    EXPECT_EQ(end.r, 60);
    GWC_SetControlValue(5000, &c);
    EXPECT_EQ(c.gwcValue, 1000);
    GWC_SetControlValue(-3, &c);
    EXPECT_EQ(c.gwcValue, 0);
    EXPECT_TRUE(sValues.empty());

    GWC_SetControlValue(990, &c);
    const Point start{int16_t(100 + 28), int16_t(100 + 10 + 220)};
    test::MouseDown(start);
    test::MouseMove(Point{start.v, int16_t(start.h + 100)});
    test::MouseMove(Point{start.v, int16_t(start.h + 200)});
    test::MouseUp(Point{start.v, int16_t(start.h + 200)});
    EXPECT_TRUE(GWC_TrackControl(&c, start));
    EXPECT_EQ(c.gwcValue, 1000);
    ASSERT_FALSE(sValues.empty());
    EXPECT_EQ(sValues.back(), 1000);
    // Every value heard differs from the one before it.
    for (size_t i = 1; i < sValues.size(); ++i)
        EXPECT_NE(sValues[i], sValues[i - 1]);
    EXPECT_FALSE(GWC_TrackControl(&c, Point{5, 5}));
    GWC_DisposeControl(&c);
    EXPECT_EQ(c.gwcBackground, nullptr);
}

// A two-state picture control toggles on release and the callback sees the new value.
TEST_F(WidgetTest, TwoStatePictureControlsToggle)
{
    GWCControl c{};
    ASSERT_TRUE(GWC_ControlInit(&c, mWindow, Point{0, 0}, 5203, 5204, 0, 0, 1, 0, false, true, 0, false, Heard,
                                nullptr, 7));
    const Point inside{105, 105};
    test::MouseDown(inside);
    test::MouseUp(inside);
    EXPECT_TRUE(GWC_TrackControl(&c, inside));
    EXPECT_EQ(c.gwcValue, 1);
    EXPECT_EQ(sValues, std::vector<int32_t>{1});
    // On: the background picture (5203, orange) is shown.
    EXPECT_EQ(test::ScreenPixel(Point{106, 106}).r, 230);
    GWC_DisposeControl(&c);
    EXPECT_FALSE(GWC_ControlInit(&c, mWindow, Point{0, 0}, 5203, 999, 0, 0, 1, 0, false, true, 0, false, Heard,
                                 nullptr, 7));
}

// The status window: an indeterminate bar until a value comes; a value of 0 changes only the text.
TEST_F(WidgetTest, TheStatusWindowShowsProgressAndText)
{
    gScreenSpace = Rect{0, 0, 768, 1024};
    const unsigned char title[] = "\x07Opening";
    EXPECT_EQ(StartStatus(title, 0, 10), 0);
    ASSERT_NE(TheDialogs().status.statusW, nullptr);
    Rect bounds{};
    GetWindowBounds(TheDialogs().status.statusW, kWindowContentRgn, &bounds);
    EXPECT_EQ(bounds.left, 512 - 200);
    EXPECT_EQ(bounds.top, 384 - 50);
    EXPECT_TRUE(TheDialogs().status.statusIndeterminate);
    UpdateStatus(0, CFSTR("take 1.aif"));
    EXPECT_TRUE(TheDialogs().status.statusIndeterminate);
    CFStringRef text = nullptr;
    ASSERT_EQ(GetControlData(TheDialogs().status.statusMESS, kControlNoPart, kControlStaticTextCFStringTag,
                             sizeof text, &text, nullptr),
              noErr);
    EXPECT_EQ(platform::cf::ToUTF8(text), "take 1.aif");
    if (text)
        CFRelease(text);
    UpdateStatus(4, nullptr);
    EXPECT_FALSE(TheDialogs().status.statusIndeterminate);
    EXPECT_EQ(GetControlValue(TheDialogs().status.statusBAR), 4);
    EndStatus();
    EXPECT_EQ(TheDialogs().status.statusW, nullptr);
    EXPECT_EQ(TheDialogs().status.statusBAR, nullptr);
}

// A file name too wide for the status window's line (a long UTF-8 name of many bytes) is shortened in
// its middle to the line's 336 pixels (24 to 360) in the line's font, the system font: its start and its
// end with the take number and extension stay, and the line holds one ellipsis between them.
TEST_F(WidgetTest, TheStatusWindowShortensALongNameInItsMiddle)
{
    gScreenSpace = Rect{0, 0, 768, 1024};
    const unsigned char title[] = "\x14Open Audio Documents";
    StartStatus(title, 0, 10);
    ASSERT_NE(TheDialogs().status.statusW, nullptr);
    std::string name = "Aufnahme";
    for (int i = 0; i < 12; ++i)
        name += " Größenänderung"; // 17 bytes, 15 characters each
    name += " take 2.aif";
    ASSERT_GT(name.size(), 200u);
    CFStringRef whole = platform::cf::MakeStringFromUTF8(name);
    UpdateStatus(1, whole);
    CFRelease(whole);
    CFStringRef text = nullptr;
    ASSERT_EQ(GetControlData(TheDialogs().status.statusMESS, kControlNoPart, kControlStaticTextCFStringTag,
                             sizeof text, &text, nullptr),
              noErr);
    const std::string shown = platform::cf::ToUTF8(text);
    Point size{0, 0};
    int16_t baseline = 0;
    GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &size, &baseline);
    if (text)
        CFRelease(text);
    EXPECT_LE(size.h, 336) << shown;
    EXPECT_GT(size.h, 300) << "the line is used to its width: " << shown;
    EXPECT_EQ(shown.rfind("Aufnahme Größen", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 10), "take 2.aif") << shown;
    const size_t ellipsis = shown.find("…");
    ASSERT_NE(ellipsis, std::string::npos) << shown;
    EXPECT_EQ(shown.find("…", ellipsis + 1), std::string::npos) << shown;
    EndStatus();
}

// The info overlay follows the pointer only while it is wanted.
TEST_F(WidgetTest, TheInfoOverlayFollowsThePointerWhenShown)
{
    RUR_TOInit(mWindow);
    ASSERT_NE(gOverlay, nullptr);
    EXPECT_TRUE(IsWindowVisible(gOverlay));
    const unsigned char x[] = "\x04" "1.00", y[] = "\x02" "-3", sel[] = "\x01" "0", dtr[] = "\x01" "0",
                        bpm[] = "\x03" "120";
    test::MouseMove(Point{250, 300});
    test::RunUntilIdle();
    ThePreferences().gShowOverlay = 0;
    RUR_TOUpdate(x, y, sel, dtr, bpm);
    Rect r{};
    GetWindowBounds(gOverlay, kWindowContentRgn, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    ThePreferences().gShowOverlay = 1;
    RUR_TOUpdate(x, y, sel, dtr, bpm);
    GetWindowBounds(gOverlay, kWindowContentRgn, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 250);
    EXPECT_EQ(r.right - r.left, 238);
    RUR_TOHide();
    EXPECT_FALSE(IsWindowVisible(gOverlay));
    RUR_TOKill();
    EXPECT_EQ(gOverlay, nullptr);
    ThePreferences().gShowOverlay = 0;
}

// The wait cursor: frames in turn when due, from the first again after the last, and nothing while
// the application is in the background.
TEST_F(WidgetTest, TheWaitCursorSpinsItsFramesWhenDue)
{
    platform::toolbox::SetCursorLoader(
        [](int16_t id, bool colour, uint32_t pixels[256], Point* hot) -> bool
        {
            if (!colour || id < 300 || id > 302)
                return false;
            for (int i = 0; i < 256; ++i)
                pixels[i] = 0xFF000000u | uint32_t(id);
            *hot = Point{8, 8};
            return true;
        });
    EXPECT_FALSE(InitColorAnimatedCursors(280, 10)); // no 'acur' 280 yet
    // Three frames: colour cursors 300, 301 and 302.
    Add("acur", 280, std::string("\0\3\0\0\1\x2C\0\0\1\x2D\0\0\1\x2E\0\0", 16));
    ASSERT_TRUE(InitColorAnimatedCursors(280, 10));
    gAppHidden = 0;
    std::vector<int32_t> shown;
    for (int i = 0; i < 4; ++i)
    {
        gLastTick = TickCount() - 10; // due
        CSpinCursor();
        shown.push_back(test::CurrentCursor().id);
        CSpinCursor(); // not due again yet
        shown.push_back(test::CurrentCursor().id);
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{300, 300, 301, 301, 302, 302, 300, 300}));
    gAppHidden = 1;
    gLastTick = TickCount() - 10;
    CSpinCursor();
    EXPECT_EQ(test::CurrentCursor().id, 300);
    EXPECT_EQ(CCurrentCursorFrame(), 1);
    gAppHidden = 0;
    platform::toolbox::SetCursorLoader(nullptr);
}
