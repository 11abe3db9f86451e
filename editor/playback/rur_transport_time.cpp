/*
 * Turns frame counts into time text and draws it with bitmap digits. A time goes through
 * WT_DrawTime or WT_DrawRecordTime to WT_DrawOverTimeBox, which paints the background, and on to
 * WT_DrawTimeString, which copies one glyph per character from an off-screen strip.
 * WT_LoadTimePictures has to succeed first, or no digits appear. The last time and rate drawn are
 * kept in ThePlayback().transport, from which WT_Update repeats them.
 */
#include "editor/playback/rur_transport_time.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_time.h"
#include "editor/playback/playback.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int16_t kTimeBoxPicture = 9807;
constexpr int16_t kDigitStripPicture = 601;
constexpr int16_t kGlyphWidth = 13, kGlyphHeight = 21;
// Twelve cells of 13 pixels, starting 8 pixels in from the position's 10, end at 10 + 8 + 156 =
// 174, inside the time box's right edge at 188.
constexpr size_t kTransportCharacters = 12;

// The strip's glyph for a character: "0"-"9", ":", "|", "-", and one glyph for "." and "/"; -1 for
// characters without one (blanks included).
int Glyph(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    switch (c)
    {
    case ':':
        return 10;
    case '|':
        return 11;
    case '-':
        return 12;
    case '.':
    case '/':
        return 13;
    default:
        return -1;
    }
}

// The digit strip in an off-screen world of its frame's size, made once.
bool LoadDigits()
{
    if (ThePlayback().transport.numG)
        return true;
    // The picture is kept when making the world fails, so a later call tries only the world again.
    if (!ThePlayback().transport.numP)
        ThePlayback().transport.numP = GetPicture(kDigitStripPicture);
    if (!ThePlayback().transport.numP)
        return false;
    Rect frame = (**ThePlayback().transport.numP).picFrame;
    // The frame is moved to 0, 0 because WT_DrawTimeString counts glyph cells from the world's
    // left edge; a picture frame may start elsewhere.
    OffsetRect(&frame, int16_t(-frame.left), int16_t(-frame.top));
    if (NewGWorld(&ThePlayback().transport.numG, 32, &frame, nullptr, nullptr, 0) != noErr ||
        !ThePlayback().transport.numG)
    {
        // Null marks the strip as not made, both for the next call here and for the test in
        // WT_DrawTimeString.
        ThePlayback().transport.numG = nullptr;
        return false;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    // The caller's port and device are put back after the picture is drawn; without that, later
    // drawing would land in the digit strip.
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(ThePlayback().transport.numG, nullptr);
    DrawPicture(ThePlayback().transport.numP, &frame);
    SetGWorld(savedPort, savedDevice);
    return true;
}

} // namespace

// Loads the pictures the window draws from: the digit strip and the time box background.
Boolean WT_LoadTimePictures()
{
    // A missing background does not count as a failure: the result speaks for the digits alone,
    // and WT_DrawOverTimeBox then draws the text without a background.
    if (!ThePlayback().transport.gTransportTimePict)
        ThePlayback().transport.gTransportTimePict = GetPicture(kTimeBoxPicture);
    return LoadDigits();
}

void WT_DrawTimeString(const char* text, WindowRef window, Point position)
{
    if (!text || !window || !ThePlayback().transport.numG)
        return;
    // The added blanks make the text longer than 12 characters, so in the Transport it is always
    // cut to exactly 12. Blanks have no glyph and erase nothing; clearing old digits is up to the
    // background picture.
    std::string shown = std::string(text) + std::string(19, ' ');
    if (window == ThePlayback().transport.gTransport && shown.size() > kTransportCharacters)
        shown.resize(kTransportCharacters);
    CGrafPtr port = GetWindowPort(window);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const int glyph = Glyph(shown[i]);
        if (glyph < 0)
            continue;
        // With the position at horizontal 10, character 3 starts at 10 + 8 + 39 = 57. Its source
        // cell depends on the glyph: ":" is glyph 10, pixels 130 to 143 of the strip.
        const int16_t left = int16_t(position.h + 8 + kGlyphWidth * int(i));
        const Rect from{0, int16_t(glyph * kGlyphWidth), kGlyphHeight, int16_t((glyph + 1) * kGlyphWidth)};
        const Rect to{int16_t(position.v + 5), left, int16_t(position.v + 5 + kGlyphHeight),
                      int16_t(left + kGlyphWidth)};
        CopyBits(GetPortBitMapForCopyBits(ThePlayback().transport.numG), GetPortBitMapForCopyBits(port),
                 &from, &to, srcCopy, nullptr);
    }
}

// The window must not be null, since its port is taken before anything else; the routines here
// that call this test it first.
void WT_DrawOverTimeBox(const char* text, WindowRef window, Point position)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    if (ThePlayback().transport.gTransportTimePict)
    {
        Rect frame = (**ThePlayback().transport.gTransportTimePict).picFrame;
        // Moves the picture's own frame so that its top left corner falls on position, whatever
        // origin the picture was made with.
        OffsetRect(&frame, int16_t(position.h - frame.left), int16_t(position.v - frame.top));
        DrawPicture(ThePlayback().transport.gTransportTimePict, &frame);
    }
    WT_DrawTimeString(text, window, position);
    // Sends the drawing to the screen at once, as this also runs outside window updates.
    QDFlushPortBuffer(GetWindowPort(window), nullptr);
    SetPort(saved);
}

void WT_DrawTime(int32_t frames, double rate, WindowRef window, Point position)
{
    // Replaced before the rate is stored below, so lastSRate stays usable for the next redraw.
    if (rate <= 0)
        rate = 44100.0;
    if (!ThePreferences().gShowTransport || !window)
        return;
    char text[64] = "";
    RUR_MakeTimeString(nullptr, rate, frames, false, ThePreferences().mousePosMode, text, false);
    WT_DrawOverTimeBox(text, window, position);
    // What the Transport's counter shows, for the live check, each time it changes.
    if (window == ThePlayback().transport.gTransport &&
        std::strcmp(text, ThePlayback().transport.gLastTimeString) != 0)
        APM_ReportLayout("counter\t%s\n", text);
    // Stored only after the comparison above, which needs the previous text to notice a change.
    std::snprintf(ThePlayback().transport.gLastTimeString, sizeof ThePlayback().transport.gLastTimeString,
                  "%s", text);
    ThePlayback().transport.lastTimeDrawn = frames;
    ThePlayback().transport.lastSRate = rate;
}

void WT_DrawRecordTime(double rate, WindowRef window, Point position)
{
    if (rate <= 0)
        rate = 44100.0;
    if (!ThePreferences().gShowTransport || !window)
        return;
    // The sum runs up to and including segment gNumRecordedFiles, so segment 0 counts even when
    // that number is 0, and 2 adds segments 0, 1 and 2. The cap keeps the index inside the array.
    int64_t frames = 0;
    for (int segment = 0;
         segment <= std::min<int>(ThePlayback().record.gNumRecordedFiles, kRecordSegments - 1); ++segment)
        frames += ThePlayback().record.gSGRecordFrames[segment];
    char text[64] = "";
    RUR_MakeTimeStringL(nullptr, rate, frames, false, ThePreferences().mousePosMode, text, false);
    WT_DrawOverTimeBox(text, window, position);
    std::snprintf(ThePlayback().transport.gLastTimeString, sizeof ThePlayback().transport.gLastTimeString,
                  "%s", text);
    ThePlayback().transport.lastTimeDrawn = int32_t(frames);
    ThePlayback().transport.lastSRate = rate;
}

// Leaves lastTimeDrawn and lastSRate untouched, so the first WT_Update after the operation brings
// the former time back.
void WT_DrawReadout(const char* text)
{
    if (!ThePreferences().gShowTransport || !ThePlayback().transport.gTransport || !text)
        return;
    WT_DrawOverTimeBox(text, ThePlayback().transport.gTransport,
                       ThePlayback().transport.gTransportTimePosition);
    if (ThePlayback().transport.gTransportTimePict)
    {
        // Where the read-out is, for the live check.
        Rect frame = (**ThePlayback().transport.gTransportTimePict).picFrame, content{};
        // The content bounds are in screen coordinates and the read-out's position is relative to
        // the window, so their sum is the place on screen: content left 100 plus 10 gives 110.
        GetWindowBounds(ThePlayback().transport.gTransport, kWindowContentRgn, &content);
        OffsetRect(&frame,
                   int16_t(content.left + ThePlayback().transport.gTransportTimePosition.h - frame.left),
                   int16_t(content.top + ThePlayback().transport.gTransportTimePosition.v - frame.top));
        APM_ReportLayout("readout-box\t%d\t%d\t%d\t%d\n", frame.left, frame.top, frame.right, frame.bottom);
    }
}

// The shown position is recorded even when WT_DrawTime draws nothing because the Transport is
// hidden.
void WT_UpdateTime(int32_t frames, int32_t rate)
{
    ThePlayback().queue.gTransportShownFrames = frames;
    ThePlayback().queue.gTransportShownRate = rate;
    WT_DrawTime(frames, double(rate), ThePlayback().transport.gTransport,
                ThePlayback().transport.gTransportTimePosition);
}
