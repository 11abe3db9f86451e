// Clicks in an opened document window taken by the main loop, as a person's clicks arrive: a drag
// across the waveform selects, the tool buttons switch the tool, and the title bar, grow box, zoom box
// and close box move, size, zoom and close the window.
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_win_edit.h"
#include "editor/shell/shell_services.h"
#include "editor/events/events_upcalls.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "main_loop_passes.h"
#include "modal_script.h"
#include "platform/graphics/port.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/display.h"
#include "shell_fixture.h"

#include <chrono>

namespace test = platform::toolbox::test;

namespace
{

// 59,800 frames over a window 664 pixels wide: the selection's read-out maps a pixel x to
// (x - 48) x 59,800 / 598 = (x - 48) x 100 frames (the wave rectangle inset 46 and 16, less 4).
constexpr int kFrames = 59800;
constexpr int16_t kWidth = 664, kHeight = 400;

class WindowClickTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        ThePreferences().gSnapMode = 0;
        ThePreferences().gAutoSnap = 0;
        // Opened as the Finder opens it (as OpenMonoAIFF does), the loop's passes ending once it has
        // taken the open-documents event and shown the window.
        WriteAt(mPath + "/clicks.aif", MonoAIFF(kFrames));
        test::OpenDocuments({mPath + "/clicks.aif"});
        main_loop::Serve(6);
        test::RunUntilIdle(1.0);
        ASSERT_EQ(numRURWin, 1);
        mWindow = gafmWin[0].window;
        ASSERT_NE(mWindow, nullptr);
        // A known size and the whole document in view.
        int16_t width = 0, height = 0;
        AWM_GetWindowSize(mWindow, &width, &height);
        ASSERT_EQ(AWM_ResizeWindow(0, int32_t(kHeight) << 16 | kWidth, 0, width, false), 0);
        RURWin* w = &gafmWin[0];
        Rect port{};
        GetWindowPortBounds(mWindow, &port);
        w->redrawMode = -1;
        w->wholeShown = 0;
        RUR_DrawSamplesInWindow(w, mWindow, &port, 0, kFrames, 1, nullptr);
        ASSERT_EQ(w->viewStart, 0);
        ASSERT_EQ(w->viewEnd, kFrames);
        w->selStart = w->selEnd = 0;
        test::RunUntilIdle(0.5);
    }

    void TearDown() override
    {
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        SearchKill();
        ShellFixture::TearDown();
    }

    // A point of the window's content in global coordinates.
    Point Global(int h, int v) const
    {
        Rect content{};
        GetWindowBounds(mWindow, kWindowContentRgn, &content);
        return Point{int16_t(content.top + v), int16_t(content.left + h)};
    }

    static Point Centre(const Rect& r)
    {
        return Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
    }

    Point PartCentre(WindowRegionCode region) const
    {
        Rect r{};
        GetWindowBounds(mWindow, region, &r);
        return Centre(r);
    }

    // The screen's pixels over [h0, h1) x [v0, v1) of the window's content, row by row.
    std::vector<uint32_t> Pixels(int h0, int v0, int h1, int v1) const
    {
        std::vector<uint32_t> pixels;
        cairo_surface_t* screen = platform::toolbox::CompositeScreen();
        for (int v = v0; v < v1; ++v)
            for (int h = h0; h < h1; ++h)
            {
                const Point at = Global(h, v);
                const auto p = platform::graphics::ReadPixel(screen, at.h, at.v);
                pixels.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            }
        return pixels;
    }

    // The main loop takes whatever the test input queued.
    static void Serve()
    {
        main_loop::Serve(10);
        test::RunUntilIdle(0.5);
    }

    WindowRef mWindow = nullptr;
};

TEST_F(WindowClickTest, ADragAcrossTheWaveformSelects)
{
    struct Case
    {
        const char* what;
        int fromX, toX;
        int32_t selStart, selEnd;
    };
    const Case cases[] = {
        {"drag right", 148, 348, 10000, 30000}, // (148 - 48) x 100, (348 - 48) x 100
        {"drag left", 448, 248, 20000, 40000},
        {"click", 298, 298, 25000, 25000},
    };
    for (const Case& c : cases)
    {
        if (c.fromX == c.toX)
            test::Click(Global(c.fromX, 200));
        else
            test::Drag(Global(c.fromX, 200), Global(c.toX, 200), 6);
        Serve();
        EXPECT_EQ(gafmWin[0].selStart, c.selStart) << c.what;
        EXPECT_EQ(gafmWin[0].selEnd, c.selEnd) << c.what;
    }
}

// With the button up, the read-out follows the pointer over the waveform: the frame under it.
TEST_F(WindowClickTest, TheReadOutFollowsThePointer)
{
    for (int x : {148, 448})
    {
        test::MouseMove(Global(x, 200));
        Serve();
        EXPECT_EQ(currSample, (x - 48) * 100) << x;
    }
}

// The secondary (right) button is no plain click: it leaves the selection alone (its contextual menu
// comes with the processing commands). The middle button held turns the wheel into zoom: a turn away
// from the user zooms in.
TEST_F(WindowClickTest, TheSecondaryAndMiddleButtonsDoNotSelect)
{
    RURWin* w = &gafmWin[0];
    w->selStart = w->selEnd = 5;
    test::MouseDown(Global(300, 200), controlKey, 2);
    test::MouseUp(Global(300, 200), controlKey);
    Serve();
    w = &gafmWin[0];
    EXPECT_EQ(w->selStart, 5);
    EXPECT_EQ(w->selEnd, 5);

    const int32_t span = w->viewEnd - w->viewStart;
    test::MouseDown(Global(300, 200), 0, 3);
    Serve();
    test::Wheel(Global(300, 200), 1);
    Serve();
    test::MouseUp(Global(300, 200));
    Serve();
    w = &gafmWin[0];
    EXPECT_EQ(w->selStart, 5) << "the middle button selects nothing";
    EXPECT_LT(w->viewEnd - w->viewStart, span / 2) << "the wheel zoomed in";
}

TEST_F(WindowClickTest, TheToolButtonsSwitchTheTool)
{
    struct Case
    {
        char button[5];
        int16_t index; // in the tool bar: pencil, zoom, hand, arrow
        int16_t tool;
    };
    const Case cases[] = {{"HAND", 2, 2}, {"ZOOM", 1, 3}, {"PNCL", 0, 4}, {"ARRW", 3, 1}};
    KTBToolbar* toolbar = gafmWin[0].docToolbar;
    ASSERT_NE(toolbar, nullptr);
    for (const Case& c : cases)
    {
        float x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(TB_GetButtonLocation(toolbar, c.index, &x, &y, &w, &h)) << c.button;
        ASSERT_GT(w, 0) << c.button;
        test::Click(Global(int(x + w / 2), int(y + h / 2)));
        Serve();
        EXPECT_EQ(gafmWin[0].tool, c.tool) << c.button;
        EXPECT_EQ(KTB_GetToolbarItemState(toolbar, platform::FourCC(c.button)), kKTBOn) << c.button;
    }
}

TEST_F(WindowClickTest, TitleBarGrowBoxAndZoomBoxMoveAndSizeTheWindow)
{
    // The title bar: the window follows the pointer and keeps its frame for unzooming.
    Rect before{};
    GetWindowBounds(mWindow, kWindowContentRgn, &before);
    const Point title = PartCentre(kWindowTitleBarRgn);
    test::Drag(title, Point{int16_t(title.v + 30), int16_t(title.h + 50)}, 5);
    Serve();
    Rect after{};
    GetWindowBounds(mWindow, kWindowContentRgn, &after);
    EXPECT_EQ(after.left - before.left, 50);
    EXPECT_EQ(after.top - before.top, 30);
    EXPECT_EQ(gafmWin[0].savedLeft, after.left);
    EXPECT_EQ(gafmWin[0].savedTop, after.top);

    // The grow box: 100 pixels wider and 50 higher, laid out for the new size, which the next window
    // takes; the frames per pixel stay (664 - 66 pixels of wave showed 59,800 frames; 764 - 66 show
    // 59,800 x 698 / 598 = 69,800).
    const Point grow = PartCentre(kWindowGrowRgn);
    test::Drag(grow, Point{int16_t(grow.v + 50), int16_t(grow.h + 100)}, 5);
    Serve();
    int16_t width = 0, height = 0;
    AWM_GetWindowSize(mWindow, &width, &height);
    EXPECT_EQ(width, kWidth + 100);
    EXPECT_EQ(height, kHeight + 50);
    RURWin* w = &gafmWin[0];
    EXPECT_EQ(w->contentRect.right - w->contentRect.left, kWidth + 100);
    EXPECT_EQ(ThePreferences().preferredDocumentSize[0], kWidth + 100);
    EXPECT_EQ(ThePreferences().preferredDocumentSize[1], kHeight + 50);
    Rect bar{};
    GetControlBounds(w->scrollBar, &bar);
    EXPECT_EQ(bar.bottom, kHeight + 50) << "the scroll bar moved to the new bottom";
    EXPECT_EQ(w->zoomed, 0);

    // The zoom box: the window fills the workspace from 6 pixels in on each side; a second click puts
    // it back where and as big as it was.
    Rect grown{};
    GetWindowBounds(mWindow, kWindowContentRgn, &grown);
    test::Click(PartCentre(kWindowZoomBoxRgn));
    Serve();
    w = &gafmWin[0];
    EXPECT_EQ(w->zoomed, 1);
    AWM_GetWindowSize(mWindow, &width, &height);
    EXPECT_EQ(width, gGrowBounds.right - 12);
    Rect zoomed{};
    GetWindowBounds(mWindow, kWindowContentRgn, &zoomed);
    EXPECT_EQ(zoomed.left, 6);
    test::Click(PartCentre(kWindowZoomBoxRgn));
    Serve();
    w = &gafmWin[0];
    EXPECT_EQ(w->zoomed, 0);
    Rect back{};
    GetWindowBounds(mWindow, kWindowContentRgn, &back);
    EXPECT_EQ(back.left, grown.left);
    EXPECT_EQ(back.top, grown.top);
    EXPECT_EQ(back.right, grown.right);
    EXPECT_EQ(back.bottom, grown.bottom);
}

// The grow box dragged far up and to the left stops at a document window's smallest size, 276 by 150
// pixels: the window's title, its tool buttons and the placard keep their room. (The grow box went
// down to 48 by 48, the title shrank to an ellipsis between the window's boxes and the buttons lay
// over each other.)
TEST_F(WindowClickTest, TheGrowBoxStopsAtTheSmallestDocumentSize)
{
    const Point grow = PartCentre(kWindowGrowRgn);
    test::Drag(grow, Point{int16_t(grow.v - kHeight + 10), int16_t(grow.h - kWidth + 10)}, 5);
    Serve();
    int16_t width = 0, height = 0;
    AWM_GetWindowSize(mWindow, &width, &height);
    EXPECT_EQ(width, 276);
    EXPECT_EQ(height, 150);
    EXPECT_EQ(ThePreferences().preferredDocumentSize[0], 276);
    EXPECT_EQ(ThePreferences().preferredDocumentSize[1], 150);
}

// Zooming draws the new view at once: the time ruler under the waveform changes with it. (A view
// changed without a redraw left the old ruler and waveform under a selection drawn for the new view.)
TEST_F(WindowClickTest, ZoomingRedrawsTheRulerWithTheView)
{
    // The ruler under the waveform, in the window's content.
    auto ruler = [this] { return Pixels(48, kHeight - 46, kWidth - 16, kHeight - 30); };
    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };

    // "=": Zoom In around the selection start in view: a sixth of the span (59,800 / 6 = 9,966) on
    // each side of 29,900.
    RURWin* w = &gafmWin[0];
    w->selStart = w->selEnd = 29900;
    std::vector<uint32_t> before = ruler();
    test::Type(24, '=');
    Serve();
    w = &gafmWin[0];
    EXPECT_EQ(w->viewStart, 29900 - 9966);
    EXPECT_EQ(w->viewEnd, 29900 + 9966);
    std::vector<uint32_t> after = ruler();
    EXPECT_GT(differing(before, after), 30) << "the ruler shows the zoomed view";

    // Zoom Out all the way, then the zoom tool on a document shown whole: a click zooms in at the
    // pointer, both ends of the view moving towards it.
    DoCommand(int32_t(kActionMenuID) << 16 | 6);
    Serve();
    w = &gafmWin[0];
    ASSERT_EQ(w->viewStart, 0);
    w->tool = 3;
    before = ruler();
    test::Click(Global(348, 200));
    Serve();
    w = &gafmWin[0];
    EXPECT_GT(w->viewStart, 0);
    EXPECT_LT(w->viewEnd, kFrames - 1);
    EXPECT_GT(differing(before, ruler()), 30) << "the ruler shows the zoomed view";
}

// The overview's triangle shows and hides the overview; the scroll bar's arrow scrolls a zoomed view.
TEST_F(WindowClickTest, TheOverviewTriangleAndTheScrollBarAnswerClicks)
{
    RURWin* w = &gafmWin[0];
    ASSERT_NE(w->overviewTriangle, nullptr);
    const uint8_t shown = w->showOverview;
    Rect r{};
    GetControlBounds(w->overviewTriangle, &r);
    test::Click(Global((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Serve();
    w = &gafmWin[0];
    EXPECT_EQ(w->showOverview, !shown);
    EXPECT_EQ(ThePreferences().gShowOverview, w->showOverview);

    // Zoomed in to a third of the document; the right arrow moves the view right, its span kept.
    DoCommand(int32_t(kActionMenuID) << 16 | 2);
    Serve();
    w = &gafmWin[0];
    const int32_t start = w->viewStart, span = w->viewEnd - w->viewStart;
    ASSERT_LT(span, kFrames / 2);
    GetControlBounds(w->scrollBar, &r);
    test::Click(Global(r.right - 8, (r.top + r.bottom) / 2));
    Serve();
    w = &gafmWin[0];
    EXPECT_GT(w->viewStart, start);
    EXPECT_NEAR(w->viewEnd - w->viewStart, span, span / 100 + 1);
    // The scrolled ruler is the one a full redraw of the new view draws, up to the right edge.
    const std::vector<uint32_t> scrolled = Pixels(48, kHeight - 46, kWidth - 16, kHeight - 30);
    RUR_ForceRedraw(w, false);
    UpdateWindow(0, 1);
    const std::vector<uint32_t> redrawn = Pixels(48, kHeight - 46, kWidth - 16, kHeight - 30);
    size_t differing = 0;
    for (size_t i = 0; i < scrolled.size(); ++i)
        differing += scrolled[i] != redrawn[i];
    EXPECT_EQ(differing, 0u);
}

// Command-drag on the title bar of a document with markers pops up its markers instead of moving the
// window; the one chosen comes to the middle of the view with the insertion point on it.
TEST_F(WindowClickTest, CommandDragOnTheTitleBarChoosesAMarker)
{
    RURWin* w = &gafmWin[0];
    ASSERT_GE(RUR_NewMarker(w, 40000, "Chorus", false, true), 0);
    ASSERT_GE(RUR_NewMarker(w, 5000, "Intro", false, true), 0);
    Rect before{};
    GetWindowBounds(mWindow, kWindowContentRgn, &before);
    // The menu lists the markers in time order, its first item 40 pixels above the pointer (items
    // 18 pixels high, 4 below the menu's top): Intro, then Chorus.
    const Point title = PartCentre(kWindowTitleBarRgn);
    const Point chorus{int16_t(title.v - 40 + 18 + 9), int16_t(title.h + 20)};
    test::Drag(title, chorus, 4, cmdKey);
    Serve();
    Rect after{};
    GetWindowBounds(mWindow, kWindowContentRgn, &after);
    EXPECT_EQ(after.left, before.left) << "the window stays";
    EXPECT_EQ(after.top, before.top);
    w = &gafmWin[0];
    EXPECT_EQ(w->selStart, 40000);
    EXPECT_EQ(w->selEnd, 40000);
}

// Escape steps through the tools, its button following; Delete (Backspace) and the forward Delete key
// delete the selection and leave the insertion point where it was; with no selection they do nothing.
TEST_F(WindowClickTest, EscapeCyclesTheToolsAndDeleteDeletesTheSelection)
{
    const struct
    {
        int16_t tool;
        char button[5];
    } tools[] = {{2, "HAND"}, {3, "ZOOM"}, {4, "PNCL"}, {1, "ARRW"}};
    for (const auto& t : tools)
    {
        test::Type(53, 0x1B);
        Serve();
        EXPECT_EQ(gafmWin[0].tool, t.tool);
        EXPECT_EQ(KTB_GetToolbarItemState(gafmWin[0].docToolbar, platform::FourCC(t.button)), kKTBOn)
            << t.button;
    }

    struct Case
    {
        const char* key;
        uint8_t code;
        int32_t selStart, selEnd;
        int32_t length; // after
    };
    const Case cases[] = {
        {"Backspace", 51, 1000, 3000, kFrames - 2000},
        {"forward Delete", 117, 0, 800, kFrames - 2800},
        {"Backspace without a selection", 51, 500, 500, kFrames - 2800},
    };
    for (const Case& c : cases)
    {
        RURWin* w = &gafmWin[0];
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        test::Type(c.code, c.code == 51 ? 0x08 : 0x7F);
        Serve();
        w = &gafmWin[0];
        EXPECT_EQ(w->editList->length, c.length) << c.key;
        EXPECT_EQ(w->selStart, c.selStart) << c.key;
        EXPECT_EQ(w->selEnd, c.selStart) << c.key << ": an insertion point where the selection was";
    }
}

// A double-click on a marker's flag (its box 20 pixels wide, from 16 above to 4 below the waveform's
// bottom, 400 - 48 = 352) opens its dialog: Edit Marker for a plain marker, Edit Region for the first
// region using the marker; the box of a region's end flag lies 10 pixels left of the marker.
TEST_F(WindowClickTest, DoubleClickingAMarkerFlagOpensItsDialog)
{
    RURWin* w = &gafmWin[0];
    const int16_t plain = RUR_NewMarker(w, 5000, "Plain", false, true);
    ASSERT_GE(plain, 0);
    ASSERT_GT(RUR_NewRegion(w, 20000, 40000, 0, 0, "Take", false, true), 0);
    struct Case
    {
        const char* what;
        int x; // (frame / 100) + 48, less 10 for a region's end flag
        std::string title;
    };
    const Case cases[] = {
        {"a plain marker", 98, "Edit Marker " + std::to_string(plain)}, // the dialog names the marker's ID
        {"a region's start", 248, "Edit Region"},
        {"a region's end", 438, "Edit Region"},
    };
    for (const Case& c : cases)
    {
        const Point flag = Global(c.x, 345);
        // Cancel (item 2 of both dialogs).
        const size_t ran =
            PlayModal(c.title,
                      {[](DialogRef d)
                       {
                           test::Click(BoxCentre(GlobalItemBox(d, 2)));
                           return true;
                       }},
                      [&]
                      {
                          test::Click(flag);
                          test::Click(flag);
                          // The clicks wait behind what the last dialog left queued
                          // (its windows' updates and activations): the loop takes
                          // events until the dialog has come and gone, however many
                          // a busy machine brings first.
                          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                          while (sModalScript.next == 0 && std::chrono::steady_clock::now() < end)
                              MainEvent();
                          Serve();
                      });
        EXPECT_EQ(ran, 1u) << c.what;
        Serve();
    }
    // Cancelled dialogs and presses without a drag moved nothing.
    w = &gafmWin[0];
    ASSERT_EQ(w->markerCount, 3);
    EXPECT_EQ(w->regionCount, 1);
    std::vector<int32_t> positions;
    for (int16_t i = 0; i < w->markerCount; ++i)
        positions.push_back(w->markers[i].position);
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<int32_t>{5000, 20000, 40000}));
}

// A click on the info line opens Audio Info, one on the "Max" text Change Gain with its dialog; with
// Option (Alt) the "Max" text runs Find Peak instead.
TEST_F(WindowClickTest, ThePlacardsOpenAudioInfoAndChangeGain)
{
    APM_Init(); // the registered processes, Change Gain among them
    RURWin* w = &gafmWin[0];
    Rect info{}, max{};
    GetControlBounds(w->infoText, &info);
    GetControlBounds(w->maxText, &max);
    struct Case
    {
        const char* what;
        Rect box;
        const char* title;
    };
    const Case cases[] = {{"the info line", info, "Audio Info"}, {"the Max text", max, "Change Gain"}};
    for (const Case& c : cases)
    {
        const Point at = Global((c.box.left + c.box.right) / 2, (c.box.top + c.box.bottom) / 2);
        const size_t ran = PlayModal(c.title,
                                     {[](DialogRef)
                                      {
                                          test::Type(53, 0x1B);
                                          return true;
                                      }},
                                     [&]
                                     {
                                         test::Click(at);
                                         Serve();
                                     });
        EXPECT_EQ(ran, 1u) << c.what;
        Serve();
    }
    EXPECT_EQ(gafmWin[0].editList->length, kFrames) << "Cancel ran nothing";

    // The process each click of the Max text asks for, by name and with or without its dialog.
    static std::vector<std::string> sRuns;
    sRuns.clear();
    const EventsUpcalls::Shell installed = TheEventsUpcalls().shell;
    EventsUpcalls::Shell recording = installed;
    recording.placards = {[](RURWin*) { sRuns.push_back("Audio Info"); },
                          [](int32_t, const char* name, int16_t dialog)
                          { sRuns.push_back(std::string(name) + "/" + std::to_string(dialog)); }};
    ASSERT_TRUE(InstallEventsUpcalls(recording));
    const Point maxAt = Global((max.left + max.right) / 2, (max.top + max.bottom) / 2);
    test::Click(maxAt, optionKey);
    Serve();
    test::Click(maxAt);
    Serve();
    ASSERT_TRUE(InstallEventsUpcalls(installed));
    EXPECT_EQ(sRuns, (std::vector<std::string>{"Find Peak/0", "Change Gain.../1"}));
}

// With the overview shown, an Option-click in the box left of it (32 pixels wide, from 2 down to a
// quarter of the height + 4) goes to the document's loudest sample with the insertion point on it.
// Frame i holds the 16-bit word i x 7: the only -32768 (the largest magnitude) is at 7 x i = 229,376
// = 3 x 65,536 + 32,768, i = 32,768; float(44100) x float(32768 / 44100) = 32768.0.
TEST_F(WindowClickTest, OptionClickingTheOverviewBoxGoesToThePeak)
{
    RURWin* w = &gafmWin[0];
    w->showOverview = 1;
    w->selStart = w->selEnd = 100;
    test::Click(Global(24, 60), optionKey);
    Serve();
    w = &gafmWin[0];
    EXPECT_EQ(w->selStart, 32768);
    EXPECT_EQ(w->selEnd, 32768);
}

// A paste of a stereo clipping into the mono document stops what is queued to play and asks for the
// pan in the one-value dialog; its Cancel cancels the paste.
TEST_F(WindowClickTest, PastingStereoIntoMonoStopsPlaybackAndAsksThePan)
{
    WriteAt(mPath + "/stereo.aif", AIFF16(1000, 2));
    test::OpenDocuments({mPath + "/stereo.aif"});
    Serve();
    ASSERT_EQ(numRURWin, 2);
    const int16_t stereo = gafmWin[0].editList->channels == 2 ? 0 : 1, mono = int16_t(1 - stereo);
    ASSERT_EQ(gafmWin[stereo].editList->channels, 2);
    gafmWin[stereo].selStart = 0;
    gafmWin[stereo].selEnd = 1000;
    ASSERT_EQ(CCP_Copy(&gafmWin[stereo]), 0);
    ASSERT_EQ(RUR_AQAdd(&gafmWin[mono], 0, 268435455, 0, 1.0f, -1, -1), 0);
    ASSERT_GT(RUR_AQCount(), 0);
    int16_t queuedInDialog = -1, result = 0;
    const size_t ran = PlayModal("Stereo to Mono Conversion",
                                 {[&](DialogRef d)
                                  {
                                      queuedInDialog = RUR_AQCount();
                                      test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                      return true;
                                  }},
                                 [&]
                                 {
                                     gafmWin[mono].selStart = gafmWin[mono].selEnd = 100;
                                     result = CCP_Paste(&gafmWin[mono], 0, -1, -1);
                                 });
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(queuedInDialog, 0) << "playback stopped before the question";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(gafmWin[mono].editList->length, kFrames);

    // Edit > Paste and Edit > Insert with a selection: the question comes before the selection is
    // deleted or a gap opened, so its Cancel leaves the samples, the marker, the selection and the undo
    // steps as they were (before, Paste left the document emptied of its selection and an "Undo
    // Delete before Paste", Insert a gap of the clipboard's 1,000 frames).
    currRURWin = mono;
    RURWin* w = &gafmWin[mono];
    ASSERT_GE(RUR_NewMarker(w, 5000, "Intro", false, false), 0);
    const int32_t steps = RUR_UndoChainLength(w);
    const std::string undoName = w->undoNewest ? w->undoNewest->undoName : "";
    const auto samples = [](RURWin* d)
    {
        std::vector<int16_t> out(size_t(d->editList->length));
        RUR_LoadBuffer(d, reinterpret_cast<Ptr>(out.data()), 0, d->editList->length, 0, d->editList->length,
                       0, -1, false);
        return out;
    };
    const std::vector<int16_t> before = samples(w);
    for (const int16_t item : {kEditPaste, kEditInsert})
    {
        SCOPED_TRACE(item);
        w = &gafmWin[mono];
        w->selStart = 1000;
        w->selEnd = 9000;
        const size_t asked = PlayModal("Stereo to Mono Conversion",
                                       {[&](DialogRef d)
                                        {
                                            test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                            return true;
                                        }},
                                       [&] { DoEditMenu(item); });
        EXPECT_EQ(asked, 1u);
        w = &gafmWin[mono];
        EXPECT_EQ(w->editList->length, kFrames);
        EXPECT_TRUE(samples(w) == before);
        EXPECT_EQ(w->selStart, 1000);
        EXPECT_EQ(w->selEnd, 9000);
        EXPECT_EQ(w->markerCount, 1);
        EXPECT_EQ(w->markerCount > 0 ? w->markers[0].position : -1, 5000);
        EXPECT_EQ(RUR_UndoChainLength(w), steps);
        EXPECT_EQ(w->undoNewest ? w->undoNewest->undoName : "", undoName);
        EXPECT_TRUE(!w->undoNewest || !w->undoNewest->undoNewest) << "nothing to redo";
    }
    // OK: asked once, and the paste replaces the 8,000 selected frames with the clipboard's 1,000.
    const size_t asked = PlayModal("Stereo to Mono Conversion",
                                   {[&](DialogRef d)
                                    {
                                        test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                        return true;
                                    }},
                                   [&] { DoEditMenu(kEditPaste); });
    EXPECT_EQ(asked, 1u);
    w = &gafmWin[mono];
    EXPECT_EQ(w->editList->length, kFrames - 8000 + 1000);
    EXPECT_STREQ(w->undoNewest->undoName, "Paste Audio");
    CCP_Clear();
}

TEST_F(WindowClickTest, TheCloseBoxClosesTheDocument)
{
    // Released outside the box: nothing happens.
    const Point box = PartCentre(kWindowCloseBoxRgn);
    test::Drag(box, Point{int16_t(box.v + 40), int16_t(box.h + 200)}, 3);
    Serve();
    EXPECT_EQ(numRURWin, 1);
    test::Click(box);
    Serve();
    EXPECT_EQ(numRURWin, 0);
}

} // namespace
