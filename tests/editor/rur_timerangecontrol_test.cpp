/*
 * Tests a control that selects a span of time, in seconds, with two handles on a timeline and
 * shows it in two edit text fields. The fixture makes a window with both fields; the tests check
 * the setters' limits, the conversion between pixels and seconds, and mouse drags. Frames and the
 * points given to TRC_Track are in window coordinates, simulated mouse events in screen
 * coordinates.
 */
#include "editor/dialogs/rur_timerangecontrol.h"

#include "editor/common/dialog_utils.h"
#include "editor/documents/rur_win.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/headless/test_input.h"

#include <gtest/gtest.h>
#include <string>

namespace test = platform::toolbox::test;

class TimeRange : public ::testing::Test
{
protected:
    WindowRef mWindow = nullptr;
    ControlRef mStart = nullptr, mEnd = nullptr;
    void SetUp() override
    {
        test::Reset();
        const Rect bounds{100, 100, 300, 500};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &mWindow), noErr);
        ShowWindow(mWindow);
        SetPort(GetWindowPort(mWindow));
        const Rect a{150, 10, 166, 150}, b{150, 200, 166, 340};
        CreateEditUnicodeTextControl(mWindow, &a, CFSTR(""), false, nullptr, &mStart);
        CreateEditUnicodeTextControl(mWindow, &b, CFSTR(""), false, nullptr, &mEnd);
    }
    void TearDown() override { test::Reset(); }
    static std::string Field(ControlRef c)
    {
        Str255 t;
        GetEditTextText(c, t);
        return std::string(reinterpret_cast<char*>(t + 1), t[0]);
    }
};

TEST_F(TimeRange, SettersKeepTheSpanInOrderAndShowTimes)
{
    const Rect frame{20, 0, 120, 400}; // 400 pixels over 0 to 100 s
    TRCControl* trc = TRC_Init(&frame, 0, 100, 1.5f, 50, mStart, mEnd);
    ASSERT_NE(trc, nullptr);
    EXPECT_EQ(Field(mStart), "00:00:01.50000");
    EXPECT_EQ(Field(mEnd), "00:00:50.00000");
    TRC_SetStart(trc, 70, true); // after the end: stored as the end
    EXPECT_EQ(trc->trcStart, 50.0f);
    // The call above left start and end both at 50, so 10 is too early; with the start still at
    // 1.5 it would have been in order.
    TRC_SetEnd(trc, 10, false); // before the start: the start; the field keeps its text
    EXPECT_EQ(trc->trcEnd, 50.0f);
    EXPECT_EQ(Field(mEnd), "00:00:50.00000");
    // 4 pixels make a second, so 25 s lies at x 100. Positions outside the frame give the nearer
    // limit, 0 or 100 s.
    EXPECT_EQ(TRC_GetTimelineXPos(trc, 25), 100);
    EXPECT_EQ(TRC_GetTimePixel(trc, 200), 50.0f);
    EXPECT_EQ(TRC_GetTimePixel(trc, -30), 0.0f);
    EXPECT_EQ(TRC_GetTimePixel(trc, 450), 100.0f);
    // Null fields are left alone.
    trc->trcStartField = trc->trcEndField = nullptr;
    TRC_SetStart(trc, 3, true);
    EXPECT_EQ(trc->trcStart, 3.0f);
    TRC_Kill(trc);
}

TEST_F(TimeRange, DraggingMovesTheNearerHandleWithinTheRange)
{
    // The frame's top is 20 and Point takes the vertical value first, so the press at {10, 160}
    // lies above it and is not tracked.
    const Rect frame{20, 0, 120, 400};
    TRCControl* trc = TRC_Init(&frame, 0, 100, 20, 60, mStart, mEnd);
    // Midway between the handles (x 80 and 240) the start wins; dragged past the left edge: 0.
    EXPECT_FALSE(TRC_Track(trc, Point{10, 160}));
    // The window's content starts at 100, 100 on the screen, hence the 100 added to each
    // coordinate.
    test::MouseDown(Point{int16_t(100 + 70), int16_t(100 + 160)});
    test::MouseMove(Point{int16_t(100 + 70), int16_t(100 - 50)});
    test::MouseUp(Point{int16_t(100 + 70), int16_t(100 - 50)});
    test::RunUntilIdle(0.01);
    EXPECT_TRUE(TRC_Track(trc, Point{70, 160}));
    EXPECT_EQ(trc->trcStart, 0.0f);
    EXPECT_EQ(trc->trcEnd, 60.0f);
    EXPECT_EQ(Field(mStart), "00:00:00.00000");
    // Near the end handle: dragged to x 300, 75 s.
    test::MouseDown(Point{int16_t(100 + 70), int16_t(100 + 230)});
    test::MouseMove(Point{int16_t(100 + 70), int16_t(100 + 300)});
    test::MouseUp(Point{int16_t(100 + 70), int16_t(100 + 300)});
    test::RunUntilIdle(0.01);
    // The press is 10 pixels from the end handle at 240 and 230 from the start, which the first
    // drag left at 0.
    EXPECT_TRUE(TRC_Track(trc, Point{70, 230}));
    EXPECT_EQ(trc->trcEnd, 75.0f);
    EXPECT_EQ(Field(mEnd), "00:01:15.00000");
    TRC_Kill(trc);
}
