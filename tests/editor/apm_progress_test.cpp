// The progress display of long operations in the Transport window on the headless screen: when the bar
// appears, its value, the remaining-time read-out and its hysteresis, Command-period, and the meters
// coming back when the operation finishes. The display's clock is the test's own, so no case waits.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_progress.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_transport.h"
#include "editor/windows/rur_transport_window.h"
#include "platform/graphics/port.h"
#include "shell_fixture.h"

#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{
uint32_t sNow = 0;
uint32_t Clock()
{
    return sNow;
}

std::vector<std::string> sReadouts;
bool sPlayQueued = false;
bool sTransportShown = true;

void RecordReadout(const char* text)
{
    sReadouts.emplace_back(text);
    WT_DrawReadout(text);
}

class ProgressTest : public ShellFixture
{
protected:
    static constexpr int kWidth = 600;
    // "Reversing" as a length-prefixed string.
    static constexpr unsigned char kText[] = "\x09Reversing";

    void SetUp() override
    {
        ShellFixture::SetUp();
        ThePreferences().gShowTransport = 1;
        ThePreferences().gTransportLength = kWidth;
        ThePreferences().gTransportPosition = Point{300, 20};
        ASSERT_TRUE(WT_Initialize(false));
        ShowWindow(ThePlayback().transport.gTransport);
        mShellHooks = APM_ProgressHooks();
        APMProgressHooks hooks = mShellHooks;
        hooks.transport = [] { return sTransportShown ? ThePlayback().transport.gTransport : WindowRef(nullptr); };
        hooks.drawReadout = &RecordReadout;
        hooks.playQueued = [] { return Boolean(sPlayQueued); };
        EXPECT_TRUE(InstallProgressHooks(hooks));
        APM_SetProgressClock(&Clock);
        sNow = 100000;
        sReadouts.clear();
        sPlayQueued = false;
        sTransportShown = true;
        gAppHidden = 0;
    }
    void TearDown() override
    {
        APM_ProgressFinish();
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(mShellHooks));
        WT_Kill();
        if (ThePlayback().transport.gTransport)
            DisposeWindow(ThePlayback().transport.gTransport);
        ThePlayback().transport.gTransport = nullptr;
        ShellFixture::TearDown();
    }
    static platform::graphics::Pixel At(int x, int y)
    {
        return platform::graphics::ReadPixel(platform::graphics::PortSurface(GetWindowPort(ThePlayback().transport.gTransport)), x,
                                             y);
    }
    // Starts an operation over 0..high and brings its bar up: 31 ticks later the first update shows it
    // (and restarts the estimate's clock there).
    static void StartShown(int32_t high)
    {
        APM_ProgressInitiate(0, high, 10, kText, false);
        sNow += 31;
        ASSERT_EQ(APM_ProgressUpdate(0), 1);
        ASSERT_TRUE(APM_ProgressShowing());
    }
    // Holds Command-period down as the keyboard reports it.
    static void HoldCommandPeriod()
    {
        test::KeyDown(47, '.', cmdKey);
        EventRecord e{};
        GetNextEvent(keyDownMask, &e);
    }
    APMProgressHooks mShellHooks{};
};

// The read-out: seven blanks then minutes and seconds; dashes without an estimate, in the first two
// seconds after the bar appeared, and above 8,000 seconds.
TEST(ProgressReadout, ShowsMinutesAndSecondsOrDashes)
{
    struct Case
    {
        int32_t remaining;
        uint32_t ticksShown;
        const char* expected;
    } cases[] = {
        {3599, 200, "       59:59"},  // 59 x 60 + 59
        {4000, 200, "       66:40"},  // 66 x 60 + 40
        {8000, 200, "       133:20"}, // the longest estimate still shown
        {8001, 200, "------------"},  {30, 120, "       00:30"},
        {30, 119, "------------"}, // under two seconds since the bar appeared
        {0, 500, "------------"},     {-5, 500, "------------"},
    };
    for (const Case& c : cases)
    {
        char text[32];
        APM_ProgressReadout(c.remaining, c.ticksShown, text);
        EXPECT_STREQ(text, c.expected) << c.remaining << " s after " << c.ticksShown << " ticks";
    }
}

// An operation that ends within half a second never shows the bar; one that goes on shows it in the
// meters' place, and the meters come back when it finishes.
TEST_F(ProgressTest, TheBarShowsAfterHalfASecondInPlaceOfTheMeters)
{
    APM_ProgressInitiate(0, 1000, 10, kText, false);
    sNow += 29;
    EXPECT_EQ(APM_ProgressUpdate(100), 1);
    EXPECT_FALSE(APM_ProgressShowing());
    sNow += 2; // 31 ticks since initiate
    EXPECT_EQ(APM_ProgressUpdate(499), 1);
    ASSERT_TRUE(APM_ProgressShowing());
    ASSERT_NE(progressBAR, nullptr);
    EXPECT_TRUE(IsControlVisible(progressBAR));
    // trunc(100 x (499 + 1 - 0) / 1000) = 50.
    EXPECT_EQ(GetControl32BitValue(progressBAR), 50);

    // The bar spans 378..580 (20 short of the 600-pixel window) from 16 to 32: filled to half.
    APM_UpdateInfoStrip(false, false);
    const auto filled = At(378 + 50, 24), empty = At(378 + 150, 24);
    EXPECT_FALSE(filled.r == empty.r && filled.g == empty.g && filled.b == empty.b);
    EXPECT_EQ(empty.r, empty.g); // the unfilled part is grey

    // While the bar shows the meters draw nothing over it.
    const uint32_t lastDraw = ThePlayback().meters.lastMeterDrawTime;
    WT_DrawMeterAmount(1);
    EXPECT_EQ(ThePlayback().meters.lastMeterDrawTime, lastDraw);

    APM_ProgressFinish();
    EXPECT_FALSE(APM_ProgressShowing());
    EXPECT_EQ(progressBAR, nullptr);
}

TEST_F(ProgressTest, AnImmediateOperationShowsAtOnce)
{
    EXPECT_EQ(APM_ProgressInitiate(0, 1000, 10, kText, true), 1);
    EXPECT_TRUE(APM_ProgressShowing());
}

// The bar brings the Transport in front of the document to show itself, but the document stays the
// active window, while the bar shows and after the operation: its frame highlighted, the Transport's
// not, and the keyboard with the document.
TEST_F(ProgressTest, TheDocumentStaysActiveThroughTheBar)
{
    const Rect bounds{100, 40, 300, 400};
    WindowRef document = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &document), noErr);
    ShowWindow(document);
    SelectWindow(document);
    ASSERT_TRUE(IsWindowActive(document));
    ASSERT_FALSE(IsWindowActive(ThePlayback().transport.gTransport));
    EXPECT_EQ(APM_ProgressInitiate(0, 1000, 10, kText, true), 1);
    ASSERT_TRUE(APM_ProgressShowing());
    EXPECT_EQ(FrontNonFloatingWindow(), ThePlayback().transport.gTransport);
    APM_ProgressUpdate(500);
    EXPECT_TRUE(IsWindowActive(document));
    EXPECT_FALSE(IsWindowActive(ThePlayback().transport.gTransport));
    APM_ProgressFinish();
    EXPECT_TRUE(IsWindowActive(document));
    EXPECT_FALSE(IsWindowActive(ThePlayback().transport.gTransport));
    EXPECT_EQ(GetUserFocusWindow(), document);
    DisposeWindow(document);
}

// A save dialog in front while the bar brings the Transport in front of the document (Save A Copy As
// writes its copy before its dialog goes): when the dialog goes, during the operation or after it, the
// document is the active window again, not the Transport.
TEST_F(ProgressTest, TheDocumentIsActiveAgainWhenADialogInFrontOfTheBarGoes)
{
    for (const bool goesDuringBar : {true, false})
    {
        const Rect bounds{100, 40, 300, 400}, dialogBounds{120, 100, 260, 500};
        WindowRef document = nullptr, dialog = nullptr;
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &document),
                  noErr);
        ShowWindow(document);
        SelectWindow(document);
        ASSERT_EQ(CreateNewWindow(kMovableModalWindowClass, 0, &dialogBounds, &dialog), noErr);
        ShowWindow(dialog);
        ASSERT_TRUE(IsWindowActive(dialog));
        StartShown(1000);
        APM_ProgressUpdate(500);
        if (goesDuringBar)
            DisposeWindow(dialog);
        APM_ProgressFinish();
        if (!goesDuringBar)
            DisposeWindow(dialog);
        EXPECT_TRUE(IsWindowActive(document)) << goesDuringBar;
        EXPECT_FALSE(IsWindowActive(ThePlayback().transport.gTransport)) << goesDuringBar;
        EXPECT_EQ(FrontNonFloatingWindow(), document) << goesDuringBar;
        DisposeWindow(document);
    }
}

// The bar reaches 100 at high - 1; with high equal to low it stays at 0.
TEST_F(ProgressTest, TheBarValueFollowsThePositionOverTheRange)
{
    struct Case
    {
        int32_t low, high, position, expected;
    } cases[] = {
        {0, 1000, 999, 100}, {0, 1000, 0, 0}, {1, 201, 100, 50}, {0, 3, 1, 66}, {5, 5, 5, 0},
    };
    for (const Case& c : cases)
    {
        APM_ProgressInitiate(c.low, c.high, 10, kText, true);
        sNow += 10;
        APM_ProgressUpdate(c.position);
        ASSERT_NE(progressBAR, nullptr);
        EXPECT_EQ(GetControl32BitValue(progressBAR), c.expected)
            << c.low << ".." << c.high << " at " << c.position;
        APM_ProgressFinish();
    }
}

// Updates closer together than the interval are not processed; the estimate is 16.6 ms per tick over
// the positions done, for the positions left. A rising estimate shows only after 15 processed updates
// in a row that all rose above the last one shown; a falling one at once. The bar's first update showed
// dashes (no position past low), which counts as an estimate of 0 s: the first real one rises.
TEST_F(ProgressTest, TheRemainingTimeFallsAtOnceAndRisesOnlyAfterFifteenUpdates)
{
    StartShown(1000);
    ASSERT_EQ(sReadouts.size(), 1u);
    EXPECT_EQ(sReadouts.back(), "------------");
    const uint32_t shown = sNow;

    sNow = shown + 590; // rising update 1: 16.6 x 590 / 100 x 899 / 1000 = 88 s, above 0
    APM_ProgressUpdate(100);
    EXPECT_EQ(sReadouts.size(), 1u) << "a rising estimate does not show at once";
    sNow += 5; // under the 10-tick interval: not processed at all
    APM_ProgressUpdate(100);
    // Rising updates 2 to 14, 10 ticks apart, still not shown; the 15th is.
    for (int i = 2; i <= 14; ++i)
    {
        sNow = shown + 600 + 10 * uint32_t(i - 2);
        APM_ProgressUpdate(100);
        EXPECT_EQ(sReadouts.size(), 1u) << "rising update " << i;
    }
    sNow = shown + 740;
    APM_ProgressUpdate(100);
    ASSERT_EQ(sReadouts.size(), 2u);
    // 16.6 x 740 / 100 = 122.84 ms a position, x 899 left = 110.4 s.
    EXPECT_EQ(sReadouts.back(), "       01:50");

    // A jump forward: 16.6 x 750 / 900 = 13.8 ms, x 99 left = 1.4 s, shown at once.
    sNow = shown + 750;
    APM_ProgressUpdate(900);
    ASSERT_EQ(sReadouts.size(), 3u);
    EXPECT_EQ(sReadouts.back(), "       00:01");
}

// A redraw of the Transport while an operation shows a remaining time (an update event, the forced
// whole-window redraw) draws that time again in the read-out, not the time shown before the operation.
TEST_F(ProgressTest, ARedrawKeepsTheRemainingTimeInTheReadout)
{
    // The read-out's pixels: the time box from its place on.
    auto readout = []
    {
        std::vector<uint32_t> pixels;
        for (int y = ThePlayback().transport.gTransportTimePosition.v; y < ThePlayback().transport.gTransportTimePosition.v + 24; ++y)
            for (int x = ThePlayback().transport.gTransportTimePosition.h; x < ThePlayback().transport.gTransportTimePosition.h + 140; ++x)
            {
                const auto p = At(x, y);
                pixels.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            }
        return pixels;
    };
    StartShown(1000);
    const uint32_t shown = sNow;
    // Fifteen rising updates bring the first estimate up (see above).
    for (int i = 1; i <= 15; ++i)
    {
        sNow = shown + 600 + 10 * uint32_t(i);
        APM_ProgressUpdate(100);
    }
    ASSERT_EQ(sReadouts.size(), 2u);
    ASSERT_NE(sReadouts.back(), "------------");
    const std::vector<uint32_t> remaining = readout();
    WT_Update(true, 0);
    EXPECT_TRUE(readout() == remaining) << "the redraw kept " << sReadouts.back();
    WT_DrawTime(0, 44100.0, ThePlayback().transport.gTransport, ThePlayback().transport.gTransportTimePosition);
    EXPECT_FALSE(readout() == remaining) << "the time draws otherwise";
}

// The bar takes the meters' place with nothing of the meters' scale left around it: the scale is drawn
// (its "-inf" from x 371, its ticks and labels in rows 0 to 7), then the operation shows. The text keeps
// to its band above the bar (rows 0 to 13 from x 378) and is the same however often it is drawn again.
TEST_F(ProgressTest, TheBarAndItsTextLeaveNothingOfTheMetersScale)
{
    WT_DrawCalibration();
    auto dark = [](int left, int right, int top, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += At(x, y).r < 128;
        return count;
    };
    ASSERT_GT(dark(370, 378, 0, 8), 0) << "the scale's left end was drawn";
    ASSERT_GT(dark(400, kWidth - 20, 0, 8), 0) << "the scale's labels were drawn";
    StartShown(1000);
    APM_UpdateInfoStrip(false, false);
    EXPECT_EQ(dark(360, 378, 0, 16), 0) << "left of the bar's text";
    EXPECT_EQ(dark(kWidth - 20, kWidth, 0, 16), 0) << "right of the bar";
    const int text = dark(378, kWidth - 20, 0, 14);
    EXPECT_GT(text, 0) << "the operation's text";
    // Only the text's dark pixels remain above the bar: "Reversing" is about 50 pixels wide.
    EXPECT_EQ(dark(440, kWidth - 20, 0, 14), 0) << "nothing of the scale's labels beside the text";
    EXPECT_EQ(dark(378, kWidth - 20, 14, 16), 0) << "between the text and the bar";
    for (int i = 0; i < 3; ++i)
        APM_UpdateInfoStrip(false, false);
    EXPECT_EQ(dark(378, kWidth - 20, 0, 14), text) << "the text drawn again is not thickened";
}

// Before the first position past low there is no estimate: dashes. While audio plays the read-out
// keeps the play time.
TEST_F(ProgressTest, NoEstimateShowsDashesAndPlayKeepsTheReadout)
{
    APM_ProgressInitiate(1, 1000, 10, kText, true);
    sNow += 300;
    APM_ProgressUpdate(1);
    ASSERT_FALSE(sReadouts.empty());
    EXPECT_EQ(sReadouts.back(), "------------");

    sReadouts.clear();
    sPlayQueued = true;
    sNow += 300;
    APM_ProgressUpdate(500);
    EXPECT_TRUE(sReadouts.empty());
}

// Command-period stops an operation while Zeph is in front and its Transport shows; not when another
// application is in front, and not while the Transport is hidden (then no bar shows either).
TEST_F(ProgressTest, CommandPeriodStopsOnlyInFrontWithTheTransportShown)
{
    StartShown(1000);
    HoldCommandPeriod();
    gAppHidden = 1;
    sNow += 10;
    EXPECT_EQ(APM_ProgressUpdate(10), 1);
    gAppHidden = 0;
    EXPECT_EQ(APM_ProgressUpdate(11), 2);
    APM_ProgressFinish();

    sTransportShown = false;
    APM_ProgressInitiate(0, 1000, 10, kText, true);
    sNow += 100;
    EXPECT_EQ(APM_ProgressUpdate(10), 1);
    EXPECT_FALSE(APM_ProgressShowing());
    test::KeyUp(47, '.', 0);
}

// Escape stops an operation as Command-period does, the key that cancels every dialog; not while
// another application is in front.
TEST_F(ProgressTest, EscapeStopsAnOperationToo)
{
    StartShown(1000);
    sNow += 10;
    EXPECT_EQ(APM_ProgressUpdate(10), 1) << "no key held";
    test::KeyDown(53, 0x1B, 0);
    EventRecord e{};
    GetNextEvent(keyDownMask, &e);
    gAppHidden = 1;
    sNow += 10;
    EXPECT_EQ(APM_ProgressUpdate(20), 1);
    gAppHidden = 0;
    EXPECT_EQ(APM_ProgressUpdate(21), 2);
    APM_ProgressFinish();
    test::KeyUp(53, 0x1B, 0);
}

// A quick tap of Escape while the bar shows (its press and release both queued, taken by the bar's
// pass) stops the operation though the key is up when asked; the press that closed an alert before
// the operation began (its release still queued) does not.
TEST_F(ProgressTest, ATapOfEscapeDuringTheOperationStopsItAndOneBeforeDoesNot)
{
    test::KeyDown(53, 0x1B, 0);
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(keyDownMask, &e)); // taken by an alert before the operation
    test::KeyUp(53, 0x1B, 0);
    StartShown(1000);
    sNow += 10;
    EXPECT_EQ(APM_ProgressUpdate(10), 1) << "the earlier press is no cancel";
    test::Type(53, 0x1B);
    sNow += 10;
    APM_ProgressUpdate(20); // the pass takes the tap's press
    sNow += 10;
    EXPECT_EQ(APM_ProgressUpdate(30), 2);
    APM_ProgressFinish();
}

} // namespace
