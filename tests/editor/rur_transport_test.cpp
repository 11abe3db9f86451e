// The Transport window on the headless screen with Zeph's own pictures: its placement, the time
// read-out in bitmap digits, the buttons and the Window menu's toggle; and its level meters fed from
// the meter buffers and the driver's levels, read back as pixels and shown amounts.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_time.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playback/rur_transport.h"
#include "editor/windows/rur_transport_window.h"
#include "editor/events/rur_win_menus.h"
#include "platform/graphics/port.h"
#include "platform/mp/timing.h"
#include "shell_fixture.h"
#include "tests/editor/play_queue_access.h"

#include <cmath>

namespace test = platform::toolbox::test;

namespace
{
// A window 600 wide: the meter area runs from 378 to 590 (W = 212 pixels); the segment pictures are
// 96 x 8, so a segment is 6 pixels wide (lamp 5, gap 1) and a bar 8 high: the left bar spans rows
// 15-22 (23 + (0 - 1) x 8), the right bar rows 23-30.
constexpr int kWidth = 600, kMeterLeft = 378;

class TransportTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ThePreferences().gShowTransport = 1;
        ThePreferences().gTransportLength = kWidth;
        ThePreferences().gTransportPosition = Point{300, 20};
        gSoundOutputDevice = 0;
        ThePlayback().soundOut.gPlayRate = 0.0f;
        ThePreferences().gPeakHoldTime = ThePreferences().gClipTime = 180;
        ThePreferences().gAppMetersPref = 0;
        SetEnvelope(0.5f);
        ASSERT_TRUE(WT_Initialize(false));
        ShowWindow(ThePlayback().transport.gTransport);
        ResetMeters();
    }
    void TearDown() override
    {
        while (ThePlayback().queue.numAQ.load() > 0)
            RUR_AQDelete(0);
        WT_Kill();
        if (ThePlayback().transport.gTransport)
            DisposeWindow(ThePlayback().transport.gTransport);
        ThePlayback().transport.gTransport = nullptr;
        ThePlayback().soundOut.gPlayRate = 1.0f;
        ThePlayback().meters.gASIOMeters.left = ThePlayback().meters.gASIOMeters.right = 0;
        ThePlayback().meters.gASIOMeters.leftClip = ThePlayback().meters.gASIOMeters.rightClip = 0;
        ShellFixture::TearDown();
    }
    static void SetEnvelope(float level)
    {
        NewEnvelope(&ThePreferences().gMeterCalibrationEnvelope);
        NewSegment(&ThePreferences().gMeterCalibrationEnvelope, 0, level);
        NewSegment(&ThePreferences().gMeterCalibrationEnvelope, 1, level);
    }
    static void ResetMeters()
    {
        for (int i = 0; i < 2; ++i)
        {
            ThePlayback().meters.last_amp[i] = 0;
            ThePlayback().meters.last_max_level[i] = ThePlayback().meters.peak_hold[i] = 0;
            ThePlayback().meters.gMeterFallTime[i] = 0x7FFFFFFF;
            ThePlayback().meters.peak_time[i] = 0;
        }
        ThePlayback().meters.gInputMeterLClips = ThePlayback().meters.gInputMeterRClips = 0;
        ThePlayback().meters.lastLClipTime = ThePlayback().meters.lastRClipTime = 0;
    }
    // One draw in a tick of its own (a second draw within one tick draws nothing).
    static void DrawNextTick(int16_t mode = 1)
    {
        const uint32_t last = ThePlayback().meters.lastMeterDrawTime;
        while (TickCount() == last)
            Delay(1, nullptr);
        WT_DrawMeterAmount(mode);
    }
    static platform::graphics::Pixel At(int x, int y)
    {
        return platform::graphics::ReadPixel(platform::graphics::PortSurface(GetWindowPort(ThePlayback().transport.gTransport)), x, y);
    }
    // The segment pictures: lit green (40, 220, 60) below segment 11, unlit green (20, 70, 25).
    static bool Lit(int barX, int channel)
    {
        const auto p = At(kMeterLeft + barX, 19 + 8 * channel);
        return p.g >= 200 || p.r >= 200;
    }
    // The clip lamp of a side: left = 600 - 6 - 7 = 587, top = 8 + 1 + 8 x side; lit (255, 40, 40).
    static bool LampLit(int side) { return At(587 + 2, 9 + 8 * side + 3).r == 255; }
    // A stereo document playing from the queue in both channels, its meter buffer holding `left` and `right` peaks.
    RURWin* PlayStereo(int16_t left, int16_t right)
    {
        const int16_t index = RUR_WinNewRecord(true);
        EXPECT_GE(index, 0);
        RURWin* w = &gafmWin[index];
        w->editList->length = 441000;
        w->editList->rate = 44100;
        w->editList->channels = 2;
        w->selChannel = 2;
        EXPECT_EQ(RUR_AQAdd(w, 0, 441000, 0, 1.0f, -1, -1), 0);
        ThePlayback().queue.audio_Q[0].mode = 2; // both channels, as the start sets it from the play-channel setting
        Fill(left, right);
        return w;
    }
    static void Fill(int16_t left, int16_t right)
    {
        auto* s = reinterpret_cast<int16_t*>(gMeterBuffers[whichBuffer.load() & 1]);
        std::fill(s, s + 2 * 1024, int16_t(0));
        s[2 * 100] = left;       // a positive peak on the left
        s[2 * 200 + 1] = right;  // a negative one on the right
        ThePlayback().soundOut.lastBufferTick = TickCount();
    }
};

// 16-bit samples from decibels below full scale: 32767 x 10^(dB / 20), rounded.
int16_t FromdB(double dB)
{
    return int16_t(std::lround(32767 * std::pow(10.0, dB / 20)));
}

// A first run (width and position -1) puts the window at horizontal 8, 52 pixels above the bottom of
// the screen's available area, 14 pixels narrower than that area, 51 high.
TEST_F(TransportTest, AFirstRunPlacesTheWindowAlongTheBottomOfTheScreen)
{
    WT_Kill();
    DisposeWindow(ThePlayback().transport.gTransport);
    ThePlayback().transport.gTransport = nullptr;
    ThePreferences().gTransportLength = -1;
    ThePreferences().gTransportPosition = Point{-1, -1};
    ASSERT_TRUE(WT_Initialize(false));
    Rect available{}, content{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &available);
    GetWindowBounds(ThePlayback().transport.gTransport, kWindowContentRgn, &content);
    EXPECT_EQ(content.left, 8);
    EXPECT_EQ(content.top, available.bottom - 52);
    EXPECT_EQ(content.right - content.left, available.right - available.left - 14);
    EXPECT_EQ(content.bottom - content.top, 51);
}

// A saved position under the menu bar or off the screen (a preferences file from another screen) is
// brought back when the window is made, so its title bar lies wholly below the menu bar and at least
// 64 pixels of it across the screen; a window partly off the left edge may stay so. The window is
// 600 wide; a floating window's frame is a 16-pixel title bar and 1-pixel edges, a document window's
// title bar 22 pixels.
TEST_F(TransportTest, ASavedPositionUnderTheMenuBarOrOffTheScreenIsBroughtIntoReach)
{
    Rect available{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &available);
    ASSERT_EQ(available.top, 22);
    struct Case
    {
        Point saved;
        uint8_t floating;
        int top, left; // the content's, expected
    };
    const uint8_t floatingBefore = ThePreferences().gFloatTransportPref;
    const Case kCases[] = {
        {Point{0, 0}, 1, 22 + 16, 0}, // under the menu bar: down by the bar and the title
        {Point{0, 0}, 0, 22 + 22, 0}, // the same as a document window
        {Point{10, 40}, 1, 22 + 16, 40},
        {Point{-300, -200}, 1, 22 + 16, -200}, // partly off the left edge
        {Point{5000, 5000}, 1, available.bottom - 16 + 16, available.right - 64 + 1}, // beyond the corner
        {Point{300, 20}, 1, 300, 20}, // on the screen: where it was
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.saved.v << ", " << c.saved.h << (c.floating ? " floating" : ""));
        WT_Kill();
        DisposeWindow(ThePlayback().transport.gTransport);
        ThePlayback().transport.gTransport = nullptr;
        ThePreferences().gFloatTransportPref = c.floating;
        ThePreferences().gTransportPosition = c.saved;
        ASSERT_TRUE(WT_Initialize(false));
        Rect content{};
        GetWindowBounds(ThePlayback().transport.gTransport, kWindowContentRgn, &content);
        EXPECT_EQ(content.top, c.top);
        EXPECT_EQ(content.left, c.left);
        EXPECT_EQ(content.right - content.left, kWidth);
    }
    ThePreferences().gFloatTransportPref = floatingBefore;
}

// The time read-out copies the digit strip's glyphs (13 x 21 each: "0"-"9", ":", "|", "-", "." and "/"
// alike) into 13-pixel cells from (10 + 8, 6 + 5). In the Transport only 12 characters show.
TEST_F(TransportTest, TheTimeIsDrawnWithTheDigitStripAndCutToTwelveCharacters)
{
    GWorldPtr strip = nullptr;
    PicHandle digits = GetPicture(601);
    ASSERT_NE(digits, nullptr);
    const Rect frame{0, 0, 21, 182};
    ASSERT_EQ(NewGWorld(&strip, 32, &frame, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(strip, nullptr);
    DrawPicture(digits, &frame);
    SetGWorld(savedPort, savedDevice);
    auto sameAsGlyph = [&](int cell, int glyph) {
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 13; ++x)
            {
                const auto shown = At(18 + 13 * cell + x, 11 + y);
                const auto want =
                    platform::graphics::ReadPixel(platform::graphics::PortSurface(strip), 13 * glyph + x, y);
                if (shown.r != want.r || shown.g != want.g || shown.b != want.b)
                    return false;
            }
        return true;
    };

    ThePreferences().mousePosMode = 1; // samples
    WT_UpdateTime(2147483647, 44100);
    const int expected[] = {2, 1, 4, 7, 4, 8, 3, 6, 4, 7};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(sameAsGlyph(i, expected[i])) << i;
    EXPECT_EQ(ThePlayback().transport.lastTimeDrawn, 2147483647);
    EXPECT_STREQ(ThePlayback().transport.gLastTimeString, "2147483647");

    WT_DrawTime(0, 44100, ThePlayback().transport.gTransport, ThePlayback().transport.gTransportTimePosition); // clears the box
    WT_DrawTimeString("./0123456789:|-", ThePlayback().transport.gTransport, ThePlayback().transport.gTransportTimePosition);
    EXPECT_TRUE(sameAsGlyph(0, 13));
    EXPECT_TRUE(sameAsGlyph(1, 13));
    EXPECT_TRUE(sameAsGlyph(11, 9));
    // Cell 12 (":") lies inside the time box but is not drawn: the box's black shows.
    const auto beyond = At(18 + 13 * 12 + 6, 11 + 7);
    EXPECT_EQ(beyond.r + beyond.g + beyond.b, 0);

    // A rate of 0 formats at 44,100: 44,100 frames in hours:minutes:seconds is one second.
    ThePreferences().mousePosMode = 2;
    char atRate[64] = "";
    RUR_MakeTimeString(nullptr, 44100, 44100, false, 2, atRate, false);
    WT_DrawTime(44100, 0, ThePlayback().transport.gTransport, ThePlayback().transport.gTransportTimePosition);
    EXPECT_STREQ(ThePlayback().transport.gLastTimeString, atRate);
    EXPECT_EQ(ThePlayback().transport.lastSRate, 44100.0);
    DisposeGWorld(strip);
    KillPicture(digits);
}

// Resizing keeps the height at 51 and the width at 490 or more, and remembers the width; a real size
// change rebuilds the meters for the new width (the meter area ends 10 pixels short of the right).
TEST_F(TransportTest, ResizingKeepsTheHeightAndAMinimumWidth)
{
    auto changing = [&](Rect proposed) {
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanging, GetCurrentEventTime(), 0, &event);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof proposed, &proposed);
        EXPECT_EQ(SendEventToEventTarget(event, GetWindowEventTarget(ThePlayback().transport.gTransport)), noErr);
        Rect result{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof result, nullptr, &result);
        ReleaseEvent(event);
        return result;
    };
    Rect r = changing(Rect{300, 20, 400, 320});
    EXPECT_EQ(r.right - r.left, 490);
    EXPECT_EQ(r.bottom - r.top, 51);
    EXPECT_EQ(ThePreferences().gTransportLength, 490);
    r = changing(Rect{300, 20, 330, 820});
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 51);
    EXPECT_EQ(ThePreferences().gTransportLength, 800);

    SizeWindow(ThePlayback().transport.gTransport, 800, 51, true);
    EventRef changed = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanged, GetCurrentEventTime(), 0, &changed);
    EXPECT_EQ(SendEventToEventTarget(changed, GetWindowEventTarget(ThePlayback().transport.gTransport)), noErr);
    ReleaseEvent(changed);
    EXPECT_EQ(ThePlayback().meters.meterDestinationR.right, 790);
    EXPECT_EQ(ThePlayback().transport.gTransportNeedsCalibRedraw, 1);
}

// A click in the time box with no document open is not the Transport's; nor is one beside it.
TEST_F(TransportTest, TheTimeBoxIgnoresClicksWithoutADocument)
{
    Rect content{};
    GetWindowBounds(ThePlayback().transport.gTransport, kWindowContentRgn, &content);
    EventRecord click{};
    click.what = mouseDown;
    click.where = Point{int16_t(content.top + 20), int16_t(content.left + 100)};
    EXPECT_FALSE(WT_HandleClick(&click));
    click.where = Point{int16_t(content.top + 20), int16_t(content.left + 300)};
    EXPECT_FALSE(WT_HandleClick(&click));
}

// The Window menu's first item shows and hides the Transport.
TEST_F(TransportTest, TheWindowMenuTogglesTheTransport)
{
    ASSERT_TRUE(IsWindowVisible(ThePlayback().transport.gTransport));
    DoWindowMenu(1);
    EXPECT_EQ(ThePreferences().gShowTransport, 0);
    EXPECT_FALSE(IsWindowVisible(ThePlayback().transport.gTransport));
    DoWindowMenu(1);
    EXPECT_EQ(ThePreferences().gShowTransport, 1);
    EXPECT_TRUE(IsWindowVisible(ThePlayback().transport.gTransport));
}

// Stop is on after creation. Rewind and Fast Forward move the insertion point to the first and the
// last frame while nothing plays and change nothing while something plays; each goes back to normal.
// Stop while nothing plays sets the stopped states; the loop button mirrors the document's flag.
TEST_F(TransportTest, TheButtonsMoveTheInsertionPointAndSetTheirStates)
{
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportStop), kKTBOn);
    const int16_t index = RUR_WinNewRecord(true);
    ASSERT_GE(index, 0);
    RURWin* w = &gafmWin[index];
    w->editList->length = 1000;
    w->editList->rate = 44100;
    w->selStart = 200;
    w->selEnd = 300;
    currRURWin = index;
    ThePreferences().scrollWhilePlay = 0;

    myTransportTBCB(kTransportFastForward, 0, ThePlayback().transport.gTransportTB, kKTBOn);
    EXPECT_EQ(w->selStart, 999);
    EXPECT_EQ(w->selEnd, 999);
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportFastForward), kKTBOff);
    myTransportTBCB(kTransportRewind, 0, ThePlayback().transport.gTransportTB, kKTBOn);
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, 0);

    w->selStart = w->selEnd = 500;
    ASSERT_EQ(RUR_AQAdd(w, 0, 1000, 0, 1.0f, -1, -1), 0);
    myTransportTBCB(kTransportRewind, 0, ThePlayback().transport.gTransportTB, kKTBOn);
    myTransportTBCB(kTransportFastForward, 0, ThePlayback().transport.gTransportTB, kKTBOn);
    EXPECT_EQ(w->selStart, 500);
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportRewind), kKTBOff);
    RUR_AQDelete(0);

    TransportPlay();
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportPlay), kKTBOn);
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportStop), kKTBOff);
    myTransportTBCB(kTransportStop, 0, ThePlayback().transport.gTransportTB, kKTBOn);
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportPlay), kKTBOff);
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportStop), kKTBOn);
    TransportRecord();
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportRecord), kKTBOn);
    TransportStop();
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportRecord), kKTBOff);

    myTransportTBCB(kTransportLoopInPlayback, 0, ThePlayback().transport.gTransportTB, kKTBOn);
    EXPECT_EQ(w->loopPlayback, 1);
    EXPECT_EQ(KTB_GetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportLoopInPlayback), kKTBOn);
    myTransportTBCB(kTransportLoopInPlayback, 0, ThePlayback().transport.gTransportTB, kKTBOff);
    EXPECT_EQ(w->loopPlayback, 0);
}

// The volume slider spans 375 to 581 (600 - 16 - 3): a drag to its right end gives 1000, exactly 1.0;
// one to its left end 0, silence.
TEST_F(TransportTest, TheVolumeSliderSetsTheMasterVolume)
{
    ASSERT_NE(ThePlayback().transport.gTransportMasterVolumeC, nullptr);
    Rect content{};
    GetWindowBounds(ThePlayback().transport.gTransport, kWindowContentRgn, &content);
    const Rect thumb = GWC_ThumbRect(ThePlayback().transport.gTransportMasterVolumeC);
    const Point from{int16_t(content.top + 36 + 6), int16_t(content.left + 375 + (thumb.left + thumb.right) / 2)};
    for (const auto& [to, volume] : {std::pair{int16_t(content.left + 370), 0.0f},
                                     std::pair{int16_t(content.left + 590), 1.0f}})
    {
        const Rect now = GWC_ThumbRect(ThePlayback().transport.gTransportMasterVolumeC);
        const Point start{from.v, int16_t(content.left + 375 + (now.left + now.right) / 2)};
        test::MouseDown(start);
        test::MouseMove(Point{start.v, to});
        test::MouseUp(Point{start.v, to});
        EventRecord click{};
        click.what = mouseDown;
        click.where = start;
        EXPECT_TRUE(WT_HandleClick(&click));
        EXPECT_EQ(ThePreferences().gMasterVolume, volume);
    }
}

// Playback on the Sound Manager engine: the meters read 256 frames of the meter buffer from the
// buffer's start. A left peak 6 dB below full scale is 32767 x 10^(-6/20) = 16,422, / 164 = 100.1,
// shown as 100; a right peak 20 dB below is 3,277, / 164 = 19.98, shown as 19. The left bar lights
// 212 x 100 / 200 = 106 pixels, rounded up to 108 (18 segments): segment 17 (102-107) is lit,
// segment 18's lamp (110) is not, and the held peak ends at 109 (106 moved on until 108 is a multiple
// of 6), so it covers 103-108 only.
TEST_F(TransportTest, MetersShowTheBufferPeaksOnTheTwoHundredScale)
{
    PlayStereo(FromdB(-6), int16_t(-FromdB(-20)));
    ThePlayback().queue.gPosition = 12345;
    DrawNextTick();
    EXPECT_EQ(ThePlayback().meters.last_max_level[0], 100);
    EXPECT_EQ(ThePlayback().meters.last_max_level[1], 19);
    EXPECT_TRUE(Lit(104, 0));
    EXPECT_FALSE(Lit(110, 0));
    // The right bar: 212 x 19 / 200 = 20.1, rounded up to 24 pixels.
    EXPECT_TRUE(Lit(21, 1));
    EXPECT_FALSE(Lit(26, 1));
    // The play position is drawn in the time read-out as the meters draw.
    EXPECT_EQ(ThePlayback().transport.lastTimeDrawn, 12345);
}

// A mono document lights both bars alike; a stereo one played in one channel shows the other empty.
TEST_F(TransportTest, MonoLightsBothBarsAndOneChannelPlaybackEmptiesTheOther)
{
    RURWin* w = PlayStereo(FromdB(-6), FromdB(-6));
    ThePlayback().queue.audio_Q[0].mode = 0; // the left channel only
    DrawNextTick();
    EXPECT_EQ(ThePlayback().meters.last_max_level[0], 100);
    EXPECT_EQ(ThePlayback().meters.last_max_level[1], 0);
    ResetMeters();
    w->editList->channels = 1;
    auto* s = reinterpret_cast<int16_t*>(gMeterBuffers[whichBuffer.load() & 1]);
    std::fill(s, s + 1024, int16_t(0));
    s[37] = FromdB(-12); // 8,231 / 164 = 50.2: shown as 50
    DrawNextTick();
    EXPECT_EQ(ThePlayback().meters.last_max_level[0], 50);
    EXPECT_EQ(ThePlayback().meters.last_max_level[1], 50);
}

// With interrupt-time meters chosen, the Sound Manager's bars change only when an interrupt-time
// entry is due; with none due they stay as they are.
TEST_F(TransportTest, InterruptTimeMetersWithNothingDueLeaveTheBars)
{
    PlayStereo(FromdB(-6), 0);
    DrawNextTick();
    ASSERT_EQ(ThePlayback().meters.last_max_level[0], 100);
    ThePreferences().gInterruptMeters = 1;
    Fill(0, 0);
    DrawNextTick();
    ThePreferences().gInterruptMeters = 0;
    EXPECT_EQ(ThePlayback().meters.last_max_level[0], 100);
    EXPECT_TRUE(Lit(104, 0));
}

// Silence after a level: the first draw falls by the least step (100 x 0.001, truncated: 100 -> 99),
// later draws by 100 x ticks / 30 since the last step, never below 0.
TEST_F(TransportTest, TheBarFallsOffOverAboutOneSecond)
{
    PlayStereo(FromdB(-6), 0);
    DrawNextTick();
    ASSERT_EQ(ThePlayback().meters.last_max_level[0], 100);
    Fill(0, 0);
    DrawNextTick();
    EXPECT_EQ(ThePlayback().meters.last_max_level[0], 99);
    double shown = 99;
    for (int i = 0; i < 5; ++i)
    {
        const uint32_t before = ThePlayback().meters.gMeterFallTime[0];
        DrawNextTick();
        const double f = std::clamp(double(ThePlayback().meters.gMeterFallTime[0] - before) / 30, 0.001, 0.999);
        shown = std::max(0.0, std::trunc(shown - 100 * f));
        EXPECT_EQ(ThePlayback().meters.last_max_level[0], shown) << i;
    }
    EXPECT_LT(shown, 99);
}

// After the play stops the bars fall to rest by the same fall-off as after silence: the first draw by
// the least step (100 -> 99), each later one by 100 x ticks / 30 since the last step, so at least 3
// units a draw and 0 within 34 draws; the held peak goes after its hold time. Also with interrupt-time
// meters chosen, whose entries never come due once nothing plays. The idle pump draws them while
// they are not at rest, and not once they are.
TEST_F(TransportTest, TheBarsFallToRestAfterThePlayStops)
{
    for (const uint8_t interrupt : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(interrupt));
        ResetMeters();
        ThePreferences().gPeakHoldTime = 0;
        PlayStereo(FromdB(-6), FromdB(-6));
        DrawNextTick();
        ASSERT_EQ(ThePlayback().meters.last_max_level[0], 100);
        ASSERT_TRUE(Lit(20, 0));
        ASSERT_FALSE(WT_MetersAtRest());
        RUR_AQDelete(0);
        ASSERT_EQ(ThePlayback().queue.numAQ.load(), 0);
        ThePreferences().gInterruptMeters = interrupt;
        DrawNextTick();
        EXPECT_EQ(ThePlayback().meters.last_max_level[0], 99);
        EXPECT_EQ(ThePlayback().meters.last_max_level[1], 99);
        double shown = 99;
        for (int i = 0; i < 34 && shown > 0; ++i)
        {
            const uint32_t before = ThePlayback().meters.gMeterFallTime[0];
            DrawNextTick();
            const double f = std::clamp(double(ThePlayback().meters.gMeterFallTime[0] - before) / 30, 0.001, 0.999);
            shown = std::max(0.0, std::trunc(shown - 100 * f));
            ASSERT_EQ(ThePlayback().meters.last_max_level[0], shown) << i;
            EXPECT_EQ(ThePlayback().meters.last_max_level[1], shown) << i;
        }
        EXPECT_EQ(shown, 0);
        EXPECT_FALSE(Lit(1, 0));
        EXPECT_FALSE(Lit(1, 1));
        EXPECT_TRUE(WT_MetersAtRest());
        // At rest the idle pump leaves the meters undrawn.
        const uint32_t last = ThePlayback().meters.lastMeterDrawTime;
        while (TickCount() == last)
            Delay(1, nullptr);
        RUR_TaskManager();
        EXPECT_EQ(ThePlayback().meters.lastMeterDrawTime, last);
        ThePreferences().gInterruptMeters = 0;
    }
    ThePreferences().gPeakHoldTime = 180;
}

// The idle pump takes the bars down once nothing plays, also after a stop that drew no reset (the
// Transport's Stop, or a reset draw that shared its tick with the last level draw).
TEST_F(TransportTest, TheIdlePumpDrawsTheFallingBars)
{
    PlayStereo(FromdB(-6), 0);
    DrawNextTick();
    ASSERT_EQ(ThePlayback().meters.last_max_level[0], 100);
    RUR_AQDelete(0);
    for (int i = 0; i < 40 && !WT_MetersAtRest(); ++i)
    {
        const uint32_t last = ThePlayback().meters.lastMeterDrawTime;
        while (TickCount() == last)
            Delay(1, nullptr);
        RUR_TaskManager();
        if (i == 0)
        {
            EXPECT_EQ(ThePlayback().meters.last_max_level[0], 99);
        }
    }
    EXPECT_EQ(ThePlayback().meters.last_max_level[0], 0);
    EXPECT_FALSE(Lit(1, 0));
}

// The driver's levels arrive on the meter scale; the calibration envelope multiplies them by twice
// its level: the default 0.5 leaves 100 and 150 as they are, 1.0 doubles them (limited to 200 when
// drawn, so the bar lights all 212 pixels).
TEST_F(TransportTest, TheCalibrationEnvelopeScalesTheDriverLevels)
{
    gSoundOutputDevice = kOutputDeviceDriver;
    ThePlayback().meters.gASIOMeters.left = 100;
    ThePlayback().meters.gASIOMeters.right = 150;
    DrawNextTick();
    EXPECT_EQ(ThePlayback().meters.last_max_level[0], 100);
    EXPECT_EQ(ThePlayback().meters.last_max_level[1], 150);
    SetEnvelope(1.0f);
    DrawNextTick();
    EXPECT_EQ(ThePlayback().meters.last_max_level[0], 200);
    EXPECT_EQ(ThePlayback().meters.last_max_level[1], 300);
    EXPECT_TRUE(Lit(208, 0));
    EXPECT_TRUE(Lit(208, 1));
}

// Peak hold: with 180 ticks the held segment stays after the bar drops to 0; with 0 it stays only
// for the draw that set it. A level of 100 holds the segment 103-108.
TEST_F(TransportTest, ThePeakHoldTimeKeepsTheHeldSegment)
{
    gSoundOutputDevice = kOutputDeviceDriver;
    for (const auto& [hold, stays] : {std::pair{180, true}, std::pair{0, false}})
    {
        ResetMeters();
        ThePreferences().gPeakHoldTime = hold;
        ThePlayback().meters.gASIOMeters.left = 100;
        DrawNextTick();
        EXPECT_TRUE(Lit(105, 0)) << hold;
        ThePlayback().meters.gASIOMeters.left = 0;
        DrawNextTick();
        EXPECT_FALSE(Lit(20, 0)) << hold;
        EXPECT_EQ(Lit(105, 0), stays) << hold;
    }
}

// The driver's clip flag counts once a draw; the lamp lights when the count passes 2 (the third
// clipping draw) and goes dark, with the flag cleared, after the clip time: with 0 at the next draw.
TEST_F(TransportTest, TheDriverClipLampLightsOnTheThirdClippingDraw)
{
    gSoundOutputDevice = kOutputDeviceDriver;
    ThePreferences().gClipTime = 0;
    ThePlayback().meters.gASIOMeters.leftClip = 1;
    DrawNextTick();
    DrawNextTick();
    EXPECT_FALSE(LampLit(0));
    DrawNextTick();
    EXPECT_TRUE(LampLit(0));
    EXPECT_FALSE(LampLit(1));
    DrawNextTick();
    EXPECT_FALSE(LampLit(0));
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.leftClip.load(), 0);
    EXPECT_EQ(ThePlayback().meters.lastLClipTime, 0u);
}

// Two calls within one tick draw once; a hidden Transport draws nothing.
TEST_F(TransportTest, MetersDrawOncePerTickAndNotWhileHidden)
{
    gSoundOutputDevice = kOutputDeviceDriver;
    ThePlayback().meters.gASIOMeters.left = 100;
    DrawNextTick();
    ASSERT_EQ(ThePlayback().meters.last_max_level[0], 100);
    ThePlayback().meters.gASIOMeters.left = 50;
    // The tick may turn between the two calls (then the second draws); within one tick it draws
    // nothing. Which happened shows in the draw's tick, read before and after.
    const uint32_t drawnAt = ThePlayback().meters.lastMeterDrawTime;
    const uint32_t before = TickCount();
    WT_DrawMeterAmount(1);
    if (before == drawnAt && ThePlayback().meters.lastMeterDrawTime == drawnAt)
    {
        EXPECT_EQ(ThePlayback().meters.last_max_level[0], 100);
    }
    else if (before != drawnAt)
    {
        EXPECT_EQ(ThePlayback().meters.last_max_level[0], 50);
    }
    ThePreferences().gShowTransport = 0;
    const uint32_t last = ThePlayback().meters.lastMeterDrawTime;
    while (TickCount() == last)
        Delay(1, nullptr);
    WT_DrawMeterAmount(1);
    EXPECT_EQ(ThePlayback().meters.lastMeterDrawTime, last);
    ThePreferences().gShowTransport = 1;
}

// The lit length is rounded up to whole segments; 0 lights none.
TEST_F(TransportTest, TheLitLengthIsWholeSegments)
{
    const struct
    {
        int32_t width, segment, s, lit;
    } cases[] = {{212, 6, 0, 0}, {212, 6, 1, 6}, {212, 6, 100, 108}, {200, 5, 100, 100}, {212, 6, 250, 216}};
    for (const auto& c : cases)
        EXPECT_EQ(WT_MeterLitLength(c.width, c.segment, c.s), c.lit) << c.s;
}

} // namespace
