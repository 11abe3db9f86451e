#pragma once
// A document window on the headless screen for drawing tests: the record over a test signal, its
// window with the bare and composed offscreen images, the scroll bar with its 32-bit range and the two
// placards, built here as the window's opening builds them. Pixels are read back from the window.

#include "editor/windows/rur_draw.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win.h"
#include "editor/windows/rur_win_view.h"
#include "editor/common/ext_controls.h"
#include "editor_fixture.h"
#include "platform/graphics/port.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/headless/test_input.h"
#include "window_display.h"

#include <memory>

class DrawTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        platform::toolbox::test::Reset();
    }

    void TearDown() override
    {
        for (int16_t i = 0; i < numRURWin; ++i)
            CloseWindowDisplay(&gafmWin[i]);
        EditorTest::TearDown();
        platform::toolbox::test::Reset();
    }

    // The document over the signal file in a window whose content is width x height, the whole
    // document in view, colours wave 6 (grey) on background 0 (black), no selection in view.
    RURWin* OpenWindow(RURFile* file, int16_t width = 640, int16_t height = 400)
    {
        RURWin* w = MakeDocument(file);
        if (file)
            BuildOverview(w, file);
        w->noDisplay = 0;
        Rect content{60, 40, int16_t(60 + height), int16_t(40 + width)};
        EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
                  noErr);
        ShowWindow(w->window);
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        w->contentRect = port;
        EXPECT_EQ(NewGWorld(&w->offscreen, 32, &port, nullptr, nullptr, 0), noErr);
        EXPECT_EQ(NewGWorld(&w->offscreen2, 32, &port, nullptr, nullptr, 0), noErr);
        mRanges.push_back(std::make_unique<ExtControlRange>(ExtControlRange{0, 0, 0}));
        Rect bar{int16_t(port.bottom - 15), 0, port.bottom, int16_t(port.right - 15)};
        EXPECT_EQ(CreateScrollBarControl(w->window, &bar, 0, 0, 0, 0, true, nullptr, &w->scrollBar), noErr);
        SetControlReference(w->scrollBar, long(mRanges.back().get()));
        Rect max{int16_t(port.bottom - 30), 2, int16_t(port.bottom - 16), 120};
        Rect info{int16_t(port.bottom - 30), 130, int16_t(port.bottom - 16), 500};
        EXPECT_EQ(CreateStaticTextControl(w->window, &max, nullptr, nullptr, &w->maxText), noErr);
        EXPECT_EQ(CreateStaticTextControl(w->window, &info, nullptr, nullptr, &w->infoText), noErr);
        w->waveColorIndex = 6;
        w->backColorIndex = 0;
        w->loopColorIndex = 5;
        w->markerColorIndex = 2;
        w->regionColorIndex = 10;
        w->viewStart = 0;
        w->viewEnd = w->editList->length;
        w->selStart = w->selEnd = w->editList->length;
        w->selChannel = 2;
        w->redrawMode = -1;
        return w;
    }

    // The file's overview, as opening the file builds it.
    static void BuildOverview(RURWin* w, RURFile* file)
    {
        file->overviewHolder =
            reinterpret_cast<RUROverviewHolder*>(ZephNewPtrClear(Size(sizeof(RUROverviewHolder))));
        const int64_t blocks = (int64_t(file->frames) * file->channels + 255) / 256;
        file->overviewHolder->overview = ZephNewPtrClear(Size(blocks * (file->bits > 16 ? 16 : 8) + 256));
        RUR_RecalculateRedux(w, file, true);
    }

    // Draws frames start to end the way every caller does.
    static void Draw(RURWin* w, int64_t start, int64_t end)
    {
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
    }

    static platform::graphics::Pixel At(RURWin* w, int x, int y)
    {
        return platform::graphics::ReadPixel(platform::graphics::PortSurface(GetWindowPort(w->window)), x, y);
    }
    static platform::graphics::Pixel OffscreenAt(GWorldPtr world, int x, int y)
    {
        return platform::graphics::ReadPixel(platform::graphics::PortSurface(world), x, y);
    }
    // Not the background colour (black).
    static bool Painted(const platform::graphics::Pixel& p) { return p.r != 0 || p.g != 0 || p.b != 0; }

    std::vector<std::unique_ptr<ExtControlRange>> mRanges;
};
