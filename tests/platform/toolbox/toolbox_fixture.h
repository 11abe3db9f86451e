#pragma once
// A fresh screen for each test, and a helper to make windows.

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/headless/test_input.h"

#include <gtest/gtest.h>

class ToolboxTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::toolbox::test::Reset(); }
    void TearDown() override { platform::toolbox::test::Reset(); }

    static WindowRef Make(WindowClass cls, Rect content,
                          WindowAttributes attrs = kWindowStandardHandlerAttribute, bool show = true)
    {
        WindowRef w = nullptr;
        EXPECT_EQ(CreateNewWindow(cls, attrs, &content, &w), noErr);
        if (show)
            ShowWindow(w);
        return w;
    }
    // Takes every pending event off the queue, so a test starts from quiet.
    static void Drain()
    {
        EventRecord e;
        while (GetNextEvent(everyEvent, &e))
            if (e.what == updateEvt)
            {
                BeginUpdate(reinterpret_cast<WindowRef>(e.message));
                EndUpdate(reinterpret_cast<WindowRef>(e.message));
            }
    }
};

using platform::toolbox::Window;

inline Point Pt(int h, int v)
{
    return Point{int16_t(v), int16_t(h)};
}
