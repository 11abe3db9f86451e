// Extended-range controls: 32-bit ranges mirrored on a 16-bit scroll bar, directly or scaled, and the
// thumb dragged by injected mouse input turned back into a 32-bit value.

#include "dialog_fixture.h"
#include "editor/common/ext_controls.h"

namespace test = platform::toolbox::test;

namespace
{

class ExtControlTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        Rect content{100, 100, 300, 700};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &window),
                  noErr);
        ShowWindow(window);
        Rect r{170, 0, 185, 600};
        ASSERT_EQ(CreateScrollBarControl(window, &r, 0, 0, 0, 0, true, nullptr, &bar), noErr);
        SetControlReference(bar, long(&range));
    }
    ExtControlRange range{0, 0, 0};
    WindowRef window = nullptr;
    ControlRef bar = nullptr;
};

TEST_F(ExtControlTest, RangesMapDirectlyOrScaled)
{
    struct Case
    {
        int32_t min, max, value;
        int16_t thumbMax, thumb;
    };
    const Case kCases[] = {
        {0, 32767, 100, 32767, 100},     // direct
        {0, 65534, 1, 32767, 1},         // scaled: the ceiling of 0.5
        {0, 65534, 65534, 32767, 32767}, // scaled: the end
        {0, 32768, 0, 32767, 0},         // the maximum alone chooses the scaled mode
        {0, 2000000000, 1000000000, 32767, 16384},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.max);
        ExtSetControlMinimum(bar, c.min);
        ExtSetControlMaximum(bar, c.max);
        ExtSetControlValue(bar, c.value);
        EXPECT_EQ(GetControlMaximum(bar), c.thumbMax);
        EXPECT_EQ(GetControlValue(bar), c.thumb);
        EXPECT_EQ(ExtGetControlValue(bar), c.value);
    }
    ExtSetControlValue(bar, 2100000000); // above the maximum: pinned
    EXPECT_EQ(ExtGetControlValue(bar), 2000000000);
    ExtSetControlValue(bar, -5);
    EXPECT_EQ(ExtGetControlValue(bar), 0);
    EXPECT_EQ(ExtGetControlMaximum(nullptr), 0);
    ExtSetControlValue(nullptr, 3); // nothing to set
}

TEST_F(ExtControlTest, ThumbMovesBecome32BitValues)
{
    ExtSetControlMaximum(bar, 65534);
    SetControlValue(bar, 16384);
    ExtThumbRecalcControl(bar);
    EXPECT_EQ(ExtGetControlValue(bar), 32768);
    // A drag of the thumb to the far end of a range of two billion frames.
    ExtSetControlMaximum(bar, 2000000000);
    ExtSetControlValue(bar, 0);
    test::MouseDown(Pt(100 + 22, 100 + 177));
    test::MouseMove(Pt(100 + 300, 100 + 177));
    test::MouseUp(Pt(100 + 700, 100 + 177));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EXPECT_EQ(TrackControl(bar, Point{177, 22}, nullptr), kControlIndicatorPart);
    ExtThumbRecalcControl(bar);
    EXPECT_EQ(ExtGetControlValue(bar), 2000000000);
    EXPECT_EQ(GetControlValue(bar), 32767);
}

} // namespace
