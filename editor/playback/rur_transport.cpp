#include "editor/playback/rur_transport.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_playqueue_internal.h"
#include "editor/playback/rur_record.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

WindowRef gTransport = nullptr;
KTBToolbar* gTransportTB = nullptr;
GWCControl* gTransportMasterVolumeC = nullptr;
Rect gTransportLastBoundsRect{};
Point gTransportTimePosition{6, 10};
uint8_t gTransportNeedsCalibRedraw = 0;
int32_t lastTimeDrawn = 0;
double lastSRate = 44100.0;
char gLastTimeString[64] = "";

namespace
{

constexpr int16_t kTimeBoxPicture = 9807;
constexpr int16_t kDigitStripPicture = 601;
constexpr int16_t kGlyphWidth = 13, kGlyphHeight = 21;
constexpr size_t kTransportCharacters = 12;

PicHandle gTransportTimePict = nullptr;
PicHandle numP = nullptr;
GWorldPtr numG = nullptr;

// The strip's glyph for a character: "0"-"9", ":", "|", "-", and one glyph for "." and "/"; -1 for
// characters without one (blanks included).
int Glyph(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    switch (c)
    {
    case ':': return 10;
    case '|': return 11;
    case '-': return 12;
    case '.':
    case '/': return 13;
    default: return -1;
    }
}

// The digit strip in an off-screen world of its frame's size, made once.
bool LoadDigits()
{
    if (numG)
        return true;
    if (!numP)
        numP = GetPicture(kDigitStripPicture);
    if (!numP)
        return false;
    Rect frame = (**numP).picFrame;
    OffsetRect(&frame, int16_t(-frame.left), int16_t(-frame.top));
    if (NewGWorld(&numG, 32, &frame, nullptr, nullptr, 0) != noErr || !numG)
    {
        numG = nullptr;
        return false;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(numG, nullptr);
    DrawPicture(numP, &frame);
    SetGWorld(savedPort, savedDevice);
    return true;
}

void SetItem(OSType command, int16_t state)
{
    if (gTransportTB)
        KTB_SetToolbarItemState(gTransportTB, command, state, false);
}

// The same item of the open playlist's transport toolbar.
void SetPlaylistItem(OSType command, int16_t state)
{
    if (currPL && currPL->transportToolbar)
        KTB_SetToolbarItemState(currPL->transportToolbar, command, state, false);
}

} // namespace

// Loads the pictures the window draws from: the digit strip and the time box background.
Boolean WT_LoadTimePictures()
{
    if (!gTransportTimePict)
        gTransportTimePict = GetPicture(kTimeBoxPicture);
    return LoadDigits();
}

void WT_DrawTimeString(const char* text, WindowRef window, Point position)
{
    if (!text || !window || !numG)
        return;
    std::string shown = std::string(text) + std::string(19, ' ');
    if (window == gTransport && shown.size() > kTransportCharacters)
        shown.resize(kTransportCharacters);
    CGrafPtr port = GetWindowPort(window);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const int glyph = Glyph(shown[i]);
        if (glyph < 0)
            continue;
        const int16_t left = int16_t(position.h + 8 + kGlyphWidth * int(i));
        const Rect from{0, int16_t(glyph * kGlyphWidth), kGlyphHeight, int16_t((glyph + 1) * kGlyphWidth)};
        const Rect to{int16_t(position.v + 5), left, int16_t(position.v + 5 + kGlyphHeight),
                      int16_t(left + kGlyphWidth)};
        CopyBits(GetPortBitMapForCopyBits(numG), GetPortBitMapForCopyBits(port), &from, &to, srcCopy, nullptr);
    }
}

namespace
{

// Draws a text over the time box's background, so no glyph of the text before stays in a blank cell.
void DrawOverTimeBox(const char* text, WindowRef window, Point position)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    if (gTransportTimePict)
    {
        Rect frame = (**gTransportTimePict).picFrame;
        OffsetRect(&frame, int16_t(position.h - frame.left), int16_t(position.v - frame.top));
        DrawPicture(gTransportTimePict, &frame);
    }
    WT_DrawTimeString(text, window, position);
    QDFlushPortBuffer(GetWindowPort(window), nullptr);
    SetPort(saved);
}

} // namespace

void WT_DrawTime(int32_t frames, double rate, WindowRef window, Point position)
{
    if (rate <= 0)
        rate = 44100.0;
    if (!gShowTransport || !window)
        return;
    char text[64] = "";
    RUR_MakeTimeString(nullptr, rate, frames, false, mousePosMode, text, false);
    DrawOverTimeBox(text, window, position);
    // What the Transport's counter shows, for the live check, each time it changes.
    if (window == gTransport && std::strcmp(text, gLastTimeString) != 0)
        APM_ReportLayout("counter\t%s\n", text);
    std::snprintf(gLastTimeString, sizeof gLastTimeString, "%s", text);
    lastTimeDrawn = frames;
    lastSRate = rate;
}

void WT_DrawRecordTime(double rate, WindowRef window, Point position)
{
    if (rate <= 0)
        rate = 44100.0;
    if (!gShowTransport || !window)
        return;
    int64_t frames = 0;
    for (int segment = 0; segment <= std::min<int>(gNumRecordedFiles, kRecordSegments - 1); ++segment)
        frames += gSGRecordFrames[segment];
    char text[64] = "";
    RUR_MakeTimeStringL(nullptr, rate, frames, false, mousePosMode, text, false);
    DrawOverTimeBox(text, window, position);
    std::snprintf(gLastTimeString, sizeof gLastTimeString, "%s", text);
    lastTimeDrawn = int32_t(frames);
    lastSRate = rate;
}

void WT_DrawReadout(const char* text)
{
    if (!gShowTransport || !gTransport || !text)
        return;
    DrawOverTimeBox(text, gTransport, gTransportTimePosition);
    if (gTransportTimePict)
    {
        // Where the read-out is, for the live check.
        Rect frame = (**gTransportTimePict).picFrame, content{};
        GetWindowBounds(gTransport, kWindowContentRgn, &content);
        OffsetRect(&frame, int16_t(content.left + gTransportTimePosition.h - frame.left),
                   int16_t(content.top + gTransportTimePosition.v - frame.top));
        APM_ReportLayout("readout-box\t%d\t%d\t%d\t%d\n", frame.left, frame.top, frame.right, frame.bottom);
    }
}

void APM_UpdateInfoStrip(Boolean inUpdate, Boolean skip)
{
    if (!gTransport)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(gTransport));
    if (inUpdate)
        BeginUpdate(gTransport);
    if (!skip)
        WT_Update(inUpdate, 0);
    if (inUpdate)
        EndUpdate(gTransport);
    SetPort(saved);
}

void WT_UpdateTime(int32_t frames, int32_t rate)
{
    gTransportShownFrames = frames;
    gTransportShownRate = rate;
    WT_DrawTime(frames, double(rate), gTransport, gTransportTimePosition);
}

void WT_Update(Boolean full, int16_t)
{
    if (!gShowTransport || !gTransport)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(gTransport));
    // While an operation reports its progress, its bar and text take the meters' place.
    const bool progress = APM_ProgressShowing();
    if (full && !progress)
        WT_DrawCalibration();
    if (gTransportMasterVolumeC && gTransportMasterVolumeC->gwcWindow && !progress)
        GWC_DrawControl(gTransportMasterVolumeC);
    last_amp[0] = last_amp[1] = 0;
    // The read-out keeps the operation's remaining time while it shows one, else the time.
    if (const char* remaining = progress ? APM_ProgressShownReadout() : nullptr)
        DrawOverTimeBox(remaining, gTransport, gTransportTimePosition);
    else
        WT_DrawTime(lastTimeDrawn, lastSRate, gTransport, gTransportTimePosition);
    if (progress)
        APM_DrawProgress();
    else
        WT_DrawMeterAmount(1);
    if (gTransportTB)
        KTB_ToolbarRefresh(gTransportTB);
    SetPort(saved);
}

void TransportPlay()
{
    SetItem(kTransportPlay, kKTBOn);
    SetItem(kTransportStop, kKTBOff);
    if (gPlaylistIsFront)
    {
        SetPlaylistItem(kTransportPlay, kKTBOn);
        SetPlaylistItem(kTransportStop, kKTBOff);
    }
}

void TransportStop()
{
    SetItem(kTransportRecord, kKTBOff);
    SetItem(kTransportPlay, kKTBOff);
    SetItem(kTransportStop, kKTBOn);
    // In front or not: a Play left lit behind another window would still be lit when it comes forward.
    SetPlaylistItem(kTransportPlay, kKTBOff);
    SetPlaylistItem(kTransportStop, kKTBOn);
}

void TransportRecord()
{
    SetItem(kTransportRecord, kKTBOn);
    SetItem(kTransportStop, kKTBOff);
}

void mastervolumeCB(int32_t* value, void*, int32_t)
{
    if (value)
        gMasterVolume = float(*value) / 1000.0f;
}

void vuco_updatemeters()
{
    RUR_TaskManager();
}

void WT_Kill()
{
    if (gTransportTimePict)
        KillPicture(gTransportTimePict);
    gTransportTimePict = nullptr;
    if (numG)
        DisposeGWorld(numG);
    numG = nullptr;
    if (numP)
        KillPicture(numP);
    numP = nullptr;
    WT_KillMeters();
    if (gTransportMasterVolumeC)
    {
        GWC_DisposeControl(gTransportMasterVolumeC);
        ZephDisposePtr(reinterpret_cast<Ptr>(gTransportMasterVolumeC));
    }
    gTransportMasterVolumeC = nullptr;
    if (gTransportTB)
        KTB_DisposeToolbar(gTransportTB);
    gTransportTB = nullptr;
}
