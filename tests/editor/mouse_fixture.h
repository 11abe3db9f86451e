#pragma once
// A document in a window on the headless screen for the mouse tools: the record over a signal file,
// its window with the bare and composed images and the 32-bit scroll bar, and gestures (click, drag)
// posted through the test input and handed to the mouse-down handler as the main loop hands them.

#include "editor/common/dialog_helpers.h"
#include "editor/common/ext_controls.h"
#include "editor/common/rur_appstate.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_scrub.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_draw.h"
#include "editor/events/rur_tools.h"
#include "editor/windows/rur_win_view.h"
#include "editor_fixture.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/workspace_record.h"
#include "window_display.h"

#include <memory>
#include <vector>

class MouseTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        platform::toolbox::test::Reset();
        ThePreferences().gSnapMode = 0;
        ThePreferences().gAutoSnap = 0;
        ThePreferences().gZoomAmount = 150;
        ThePreferences().ScrubbingTime = 4;
        kbdCMD = kbdOPT = kbdSHIFT = kbdCTL = kbdALPHA = 0;
        previousPlayPt = Point{-1, -1};
        previousPt = Point{-1, -1};
        previousTime = 0xFFFFFFFF;
        previousMarker = -1;
        gMarkerInMotion = -1;
        while (ThePlayback().queue.numAQ.load() > 0)
            RUR_AQDelete(0);
    }

    void TearDown() override
    {
        while (ThePlayback().queue.numAQ.load() > 0)
            RUR_AQDelete(0);
        for (int16_t i = 0; i < numRURWin; ++i)
            CloseWindowDisplay(&gafmWin[i]);
        EditorTest::TearDown();
        platform::toolbox::test::Reset();
    }

    // A 16-bit file whose samples are given per frame (every channel alike), or the test signal.
    RURFile* MakeFile(int16_t channels, int32_t frames, const std::vector<int16_t>& samples = {})
    {
        if (samples.empty())
            return MakeSignal(16, channels, frames);
        RURFile* f = NewWorkspaceRecord(16, channels, frames);
        std::vector<int16_t> interleaved(size_t(frames) * size_t(channels));
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[size_t(i) * size_t(channels) + size_t(c)] = samples[size_t(i)];
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, reinterpret_cast<Ptr>(interleaved.data())));
        return f;
    }

    // The document in a window of width x height content pixels, its whole length in view.
    RURWin* OpenWindow(RURFile* file, int16_t width = 664, int16_t height = 400)
    {
        RURWin* w = MakeDocument(file);
        w->noDisplay = 0;
        const Rect content{60, 40, int16_t(60 + height), int16_t(40 + width)};
        EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
                  noErr);
        ShowWindow(w->window);
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        w->contentRect = port;
        EXPECT_EQ(NewGWorld(&w->offscreen, 32, &port, nullptr, nullptr, 0), noErr);
        EXPECT_EQ(NewGWorld(&w->offscreen2, 32, &port, nullptr, nullptr, 0), noErr);
        mRanges.push_back(std::make_unique<ExtControlRange>(ExtControlRange{0, 0, 0}));
        const Rect bar{int16_t(port.bottom - 15), 0, port.bottom, int16_t(port.right - 15)};
        EXPECT_EQ(CreateScrollBarControl(w->window, &bar, 0, 0, 0, 0, true, nullptr, &w->scrollBar), noErr);
        SetControlReference(w->scrollBar, long(mRanges.back().get()));
        w->waveColorIndex = 6;
        w->backColorIndex = 0;
        w->tool = 1;
        w->selChannel = 2;
        w->showOverview = 0;
        SetView(w, 0, w->editList->length);
        return w;
    }

    static void SetView(RURWin* w, int64_t start, int64_t end)
    {
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        w->redrawMode = -1;
        w->wholeShown = 0;
        RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
        RUR_UpdateWinSlider(w);
        RUR_ThumbWinSlider(w);
    }

    static Point Global(const RURWin* w, Point local)
    {
        Rect content{};
        GetWindowBounds(w->window, kWindowContentRgn, &content);
        return Point{int16_t(local.v + content.top), int16_t(local.h + content.left)};
    }

    // Presses at the first local point, moves through the others with the button held and releases at
    // the last; the handler then runs on the press as the main loop would run it. The pointer rests at
    // the last point for two more moves before the release, as a hand does, so that every tracking
    // loop reads it there. `when` sets the press's time stamp (ticks); by default presses lie a second
    // and more apart, so that no two make a double-click.
    void Gesture(int16_t win, const std::vector<Point>& path, EventModifiers modifiers = 0, uint32_t when = 0)
    {
        namespace ti = platform::toolbox::test;
        const RURWin* w = &gafmWin[win];
        ti::MouseDown(Global(w, path.front()), modifiers);
        for (size_t i = 1; i < path.size(); ++i)
            ti::MouseMove(Global(w, path[i]), modifiers);
        if (path.size() > 1)
            for (int i = 0; i < 2; ++i)
                ti::MouseMove(Global(w, path.back()), modifiers);
        ti::MouseUp(Global(w, path.back()), modifiers);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        mWhen += 100;
        e.when = when ? when : mWhen;
        kbdCMD = (e.modifiers & cmdKey) != 0;
        kbdOPT = (e.modifiers & optionKey) != 0;
        kbdSHIFT = (e.modifiers & shiftKey) != 0;
        kbdCTL = (e.modifiers & controlKey) != 0;
        RUR_WinMakeSelection(win, &e);
        EventRecord rest{};
        while (GetNextEvent(mDownMask | mUpMask, &rest))
        {
        }
        kbdCMD = kbdOPT = kbdSHIFT = kbdCTL = 0;
    }

    void Click(int16_t win, Point local, EventModifiers modifiers = 0, uint32_t when = 0)
    {
        Gesture(win, {local}, modifiers, when);
    }

    // A drag in `steps` even moves.
    void Drag(int16_t win, Point from, Point to, EventModifiers modifiers = 0, int steps = 4)
    {
        std::vector<Point> path{from};
        for (int i = 1; i <= steps; ++i)
            path.push_back(Point{int16_t(from.v + (to.v - from.v) * i / steps),
                                 int16_t(from.h + (to.h - from.h) * i / steps)});
        Gesture(win, path, modifiers);
    }

    static Point At(int h, int v) { return Point{int16_t(v), int16_t(h)}; }

    std::vector<std::unique_ptr<ExtControlRange>> mRanges;
    uint32_t mWhen = 100000;
};
