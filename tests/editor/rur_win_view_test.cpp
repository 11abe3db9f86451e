// A document window's view and placards: the scroll bar's mapping, moving the view to a time or a
// frame, forced redraws, and the texts of the format and Max placards.

#include "draw_fixture.h"
#include "editor/common/dialog_helpers.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_view.h"

#include <cmath>

namespace
{

std::string ControlText(ControlRef control)
{
    CFStringRef s = nullptr;
    Size got = 0;
    if (GetControlData(control, 0, kControlStaticTextCFStringTag, Size(sizeof s), &s, &got) != noErr || !s)
        return "";
    char text[256] = "";
    CFStringGetCString(s, text, sizeof text, kCFStringEncodingMacRoman);
    CFRelease(s);
    return text;
}

} // namespace

using ViewTest = DrawTest;

TEST_F(ViewTest, ScrollBarMappingHasTwelveStepsPerSpan)
{
    const struct
    {
        int32_t length, viewStart, viewEnd;
        int32_t maximum, value;
    } kCases[] = {
        {1000000, 0, 1000000, 0, 0},              // whole document: nothing to scroll
        {1000000, 0, 99999, 108, 0},              // 12 x 10 - 12
        {1000000, 500000, 599999, 108, 60},       // ceil(500,000 / (1,000,000 / 120))
        {1000000, 900001, 1000000, 108, 109 - 1}, // the last span: pinned to the maximum
        // A long document seen a frame at a time: 12 x 1,000,000,000 - 12 passes 32 bits; the
        // maximum is held at the control's 32-bit limit instead of wrapping negative.
        {2000000000, 0, 1, 2147483647 - 12, 0},
        {2000000000, 1999999998, 1999999999, 2147483647 - 12, 2147483647 - 12},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.viewStart);
        const int32_t maximum = RUR_WinSliderMaximum(c.length, c.viewStart, c.viewEnd);
        EXPECT_EQ(maximum, c.maximum);
        EXPECT_EQ(RUR_WinSliderValue(c.length, c.viewStart, maximum), c.value);
    }
}

TEST_F(ViewTest, EveryDrawLeavesTheScrollBarOnTheView)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 1000000));
    Draw(w, 500000, 599999);
    EXPECT_EQ(ExtGetControlMaximum(w->scrollBar), 108);
    EXPECT_EQ(ExtGetControlValue(w->scrollBar), 60);
    Draw(w, 0, 1000000);
    EXPECT_EQ(ExtGetControlMaximum(w->scrollBar), 0);
    EXPECT_EQ(ExtGetControlValue(w->scrollBar), 0);
}

TEST_F(ViewTest, GotoTimeKeepsTheSpanInsideTheDocument)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 441000)); // ten seconds at 44.1 kHz
    Draw(w, 0, 44100);
    const struct
    {
        float seconds;
        int32_t viewStart, viewEnd;
    } kCases[] = {
        {2.0f, 88200, 132300},
        {-1.0f, 0, 44100},      // before the start: the start
        {20.0f, 396900, 441000}, // past the end: the last span
        {9.5f, 396900, 441000},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.seconds);
        AWM_GotoTime(w, c.seconds, false);
        EXPECT_EQ(w->viewStart, c.viewStart);
        EXPECT_EQ(w->viewEnd, c.viewEnd);
    }
    AWM_GotoTime(w, 1.0f, true);
    EXPECT_EQ(w->selStart, 44100);
    EXPECT_EQ(w->selEnd, 44100);
}

TEST_F(ViewTest, CenterTimeInViewCentresOrStartsAtZero)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 200000), 800, 400);
    Draw(w, 0, 20000);
    CenterTimeInView(w, 100000, true);
    EXPECT_EQ(w->viewStart, 90000);
    EXPECT_EQ(w->viewEnd, 110000);
    EXPECT_EQ(w->selStart, 100000);
    CenterTimeInView(w, 0, false); // the start is moved, not cut
    EXPECT_EQ(w->viewStart, 0);
    EXPECT_EQ(w->viewEnd, 20000);
    kbdSHIFT = 1; // two pixels per frame: 400 frames in an 800-pixel window
    CenterTimeInView(w, 100000, false);
    kbdSHIFT = 0;
    EXPECT_EQ(w->viewStart, 100000 - 200);
    EXPECT_EQ(w->viewEnd, 100000 + 200);
}

TEST_F(ViewTest, CenterTimeNearTheLargestFrameDoesNotWrap)
{
    // A frame near 2^31 plus half a span passes 32 bits: the view ends at the document's end with its
    // span kept instead of wrapping to a negative end.
    RURWin* w = OpenWindow(MakeSignal(16, 2, 1000));
    w->editList->length = INT32_MAX - 10; // the frames past the file read as silence
    w->viewStart = 0;
    w->viewEnd = 2000;
    CenterTimeInView(w, INT32_MAX - 20, false);
    EXPECT_EQ(w->viewEnd, INT32_MAX - 10);
    EXPECT_EQ(w->viewStart, INT32_MAX - 10 - 2000);
}

TEST_F(ViewTest, ForceRedrawRepaintsAndCanDropTheOverviewCopy)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 200000));
    Draw(w, 0, 200000); // 347 frames per column: from the overview copy
    ASSERT_NE(w->reduxCopy, nullptr);
    SetGWorld(w->offscreen, nullptr);
    Rect blot{100, 300, 110, 310};
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&blot);
    ForeColor(blackColor);
    RUR_ForceRedraw(w, true);
    EXPECT_NE(At(w, 305, 105).r, 255); // painted over
    EXPECT_EQ(w->redrawMode, -2);
    EXPECT_NE(w->reduxCopy, nullptr); // rebuilt by the redraw
}

TEST_F(ViewTest, FormatPlacardTexts)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 1000));
    const struct
    {
        double rate;
        int16_t bits, channels, fileType;
        OSType compression;
        int32_t length;
        const char* text;
    } kCases[] = {
        {44100, 16, 2, 0, platform::FourCC("raw "), 441000, "44.1kHz 16-bit Stereo raw  AIFF [ 1.68MB] "},
        {44100, 16, 2, 0, platform::FourCC("raw "), 44100, "44.1kHz 16-bit Stereo raw  AIFF [172k] "},
        {22254.5454, 16, 1, 1, platform::FourCC("twos"), 1000, "22254.55Hz 16-bit Mono Sound Designer II [1k] "},
        {48000, 16, 1, 2, platform::FourCC("twos"), 524288, "48.0kHz 16-bit Mono WAVE [ 1.00MB] "},
        {48000, 16, 1, 2, platform::FourCC("twos"), 523776, "48.0kHz 16-bit Mono WAVE [1023k] "},
        {48000, 24, 2, 12, platform::FourCC("twos"), 1000, "Unknown [5k] "},
        // Over 2 GiB of audio: frames x bytes passes 32 bits. 600,000,000 frames of 32 bits are
        // 2,343,750 KB; in 32 bits the product wrapped negative.
        {96000, 32, 1, 9, platform::FourCC("twos"), 600000000, "96.0kHz 32-bit Mono .au [2288.82MB] "},
        // A two-hour stereo 24-bit document at 48 kHz: 2,025,000 KB.
        {48000, 24, 2, 2, platform::FourCC("twos"), 345600000, "48.0kHz 24-bit Stereo WAVE [1977.54MB] "},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.text);
        w->editList->rate = c.rate;
        w->bits = c.bits;
        w->editList->channels = c.channels;
        w->fileType = c.fileType;
        w->compressionType = c.compression;
        w->editList->length = c.length;
        AWM_UpdatePlacardText(w);
        EXPECT_STREQ(w->lastInfoText, c.text);
        EXPECT_EQ(ControlText(w->infoText), c.text);
    }
    w->fileType = 2;
    w->broadcastChunk = NewPtr(8);
    w->editList->length = 1000;
    AWM_UpdatePlacardText(w);
    EXPECT_STREQ(w->lastInfoText, "48.0kHz 24-bit Stereo WAVE [BAE] [5k] ");
    DisposePtr(w->broadcastChunk);
    w->broadcastChunk = nullptr;
}

// A rate read from a damaged header can have hundreds of digits: the line is cut at the placard's 255
// characters instead of running past its buffer. 1e235 Hz is a multiple of 100 Hz, so it shows in kHz:
// "%3.1lf" of 1e232 is 233 digits and ".0", the rest of the line follows and is cut.
TEST_F(ViewTest, AnAbsurdRateCutsTheFormatPlacardShort)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 1000));
    for (const double rate : {1e235, 1e300, 1.7976931348623157e308})
    {
        SCOPED_TRACE(rate);
        w->editList->rate = rate;
        w->bits = 16;
        w->editList->channels = 2;
        w->fileType = 0;
        w->compressionType = platform::FourCC("raw ");
        w->editList->length = 1000;
        AWM_UpdatePlacardText(w);
        char digits[400];
        std::snprintf(digits, sizeof digits, "%3.1lf", rate / 1000.0);
        const std::string whole = std::string(digits) + "kHz 16-bit Stereo raw  AIFF [3k] ";
        ASSERT_GT(whole.size(), 255u);
        EXPECT_EQ(std::string(w->lastInfoText), whole.substr(0, 255));
        EXPECT_EQ(ControlText(w->infoText), whole.substr(0, 255));
    }
}

TEST_F(ViewTest, MaxPlacardInDecibelsOrPercent)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 1000));
    const struct
    {
        int16_t bits;
        int32_t level;
        uint8_t decibels;
        const char* text;
    } kCases[] = {
        {16, 32767, 1, "Max: 0.0dB"},  {16, 32767, 0, "Max: 100"},  {16, 0, 1, "Max: -90.3dB"},
        {16, 16384, 1, "Max: -6.0dB"}, {16, 16384, 0, "Max:  50"},  {24, 8388607, 1, "Max: 0.0dB"},
        {24, 4194304, 0, "Max:  50"},  {32, 1073741824, 0, "Max:  50"}, {32, 2147483647, 1, "Max: -0.0dB"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.text);
        w->bits = c.bits;
        w->maxLevel = c.level;
        w->maxInDecibels = c.decibels;
        RUR_UpdateMaxPlacard(w);
        EXPECT_STREQ(w->lastMaxText, c.text);
        EXPECT_EQ(ControlText(w->maxText), c.text);
    }
    RUR_UpdateMaxPlacard(nullptr); // ignored
}

// ---- Pointer read-out ----

class ReadOut : public DrawTest
{
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        ThePreferences().mousePosMode = 1;
        ThePreferences().sampleValueMode = 0;
        ThePreferences().gShowOverlay = 1;
    }
    void TearDown() override
    {
        ThePreferences().mousePosMode = 0;
        ThePreferences().gShowOverlay = 0;
        DrawTest::TearDown();
    }
    // The window 640 x 400 over 57,400 frames: the read-out maps x to frames at 57,400 / (578 - 4) =
    // 100 frames per pixel from x = 48.
    RURWin* Open()
    {
        RURWin* w = OpenWindow(MakeSignal(16, 2, 200000));
        Draw(w, 1000, 1000 + 57400);
        return w;
    }
};

TEST_F(ReadOut, PositionValueAndSelectionInSamples)
{
    RURWin* w = Open();
    w->selStart = 5000;
    w->selEnd = 7500;
    const struct
    {
        int16_t x, y;
        int32_t frame;
        int channel;
    } kCases[] = {{148, 60, 1000 + 10000, 0}, {148, 300, 1000 + 10000, 1}, {60, 100, 1000 + 1200, 0}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(ShowCoords(w, false, true, false, -1, true, Point{c.y, c.x}), 0);
        EXPECT_EQ(currSample, c.frame);
        EXPECT_EQ(std::string(gLastXString), std::to_string(c.frame) + (c.channel ? " [R]" : " [L]"));
        char y[16];
        std::snprintf(y, sizeof y, "%+06d", Value(c.frame, c.channel, 16));
        EXPECT_STREQ(gLastYString, y);
        EXPECT_STREQ(gLastDurString, "2500");
        EXPECT_STREQ(gLastDTRString, "");
    }
}

TEST_F(ReadOut, DistanceToADraggedMarkerAndWhileSelecting)
{
    RURWin* w = Open();
    RUR_NewMarker(w, 15000, "M", true, true);
    w->selStart = 5000;
    w->selEnd = 7500;
    ShowCoords(w, false, true, false, 0, true, Point{60, 148}); // frame 11,000
    EXPECT_STREQ(gLastDTRString, "4000");
    // While selecting: X is the selection's start, Sel the distance from the fixed edge, and the
    // amplitude is not read.
    ShowCoords(w, true, true, true, 0, true, Point{60, 148});
    EXPECT_STREQ(gLastXString, "5000");
    EXPECT_STREQ(gLastDurString, "3500"); // |7,500 - 11,000|
    EXPECT_STREQ(gLastDTRString, "10000"); // |5,000 - 15,000|
    EXPECT_STREQ(gLastYString, "+00000");
}

TEST_F(ReadOut, TheSameColumnDoesNotRebuildTheReadOut)
{
    RURWin* w = Open();
    w->selStart = 0;
    w->selEnd = 100;
    ShowCoords(w, false, true, false, -1, true, Point{60, 148});
    EXPECT_STREQ(gLastDurString, "100");
    w->selEnd = 300;
    ShowCoords(w, false, false, false, -1, true, Point{70, 148});
    EXPECT_STREQ(gLastDurString, "100"); // same column: untouched
    ShowCoords(w, false, false, false, -1, true, Point{70, 149});
    EXPECT_STREQ(gLastDurString, "300");
}

TEST_F(ReadOut, AmplitudeInPercentAndDecibels)
{
    RURWin* w = Open();
    ThePreferences().sampleValueMode = 2;
    ShowCoords(w, false, true, false, -1, true, Point{60, 148});
    const int32_t v = Value(11000, 0, 16);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%4.2fdB",
                  (v == 0 ? 0.0 : 20.0 * std::log10(std::fabs(double(v)))) - 90.3);
    EXPECT_STREQ(gLastYString, expected);
    ThePreferences().sampleValueMode = 1;
    ShowCoords(w, false, true, false, -1, true, Point{60, 148});
    std::snprintf(expected, sizeof expected, "%ld%%", long(std::abs(int(std::trunc(v / 327.67)))));
    EXPECT_STREQ(gLastYString, expected);
    ThePreferences().sampleValueMode = 0;
}

TEST_F(ReadOut, AReadOutNearTheLargestFrame)
{
    // A view starting close to 2^31: the column's key (x + view start) passes 32 bits.
    RURWin* w = OpenWindow(MakeSignal(16, 2, 1000));
    w->editList->length = INT32_MAX - 5;
    Draw(w, INT32_MAX - 5 - 574, INT32_MAX - 5);
    ShowCoords(w, false, true, false, -1, true, Point{60, 300});
    EXPECT_EQ(currSample, INT32_MAX - 5 - 574 + 252);
    EXPECT_EQ(last_x, int64_t(300) + (INT32_MAX - 5 - 574));
    EXPECT_EQ(std::string(gLastXString), std::to_string(INT32_MAX - 5 - 574 + 252) + " [L]");
}

TEST_F(ReadOut, PointerOverAMarkersFlag)
{
    RURWin* w = Open();
    RUR_NewMarker(w, 11000, "M", true, true); // x = 48 + 10,000 / (57,400 / 576)
    currRURWin = 0;
    const int16_t x = int16_t(std::trunc(48 + 10000 / (57400.0f / 576.0f)));
    EXPECT_TRUE(PtOverMarker(Point{350, x}));
    EXPECT_TRUE(PtOverMarker(Point{int16_t(400 - 62), int16_t(x - 10)}));
    EXPECT_FALSE(PtOverMarker(Point{350, int16_t(x + 11)}));
    EXPECT_FALSE(PtOverMarker(Point{300, x}));
}
