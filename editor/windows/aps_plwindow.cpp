// The playlist window: creation and disposal (installed in the playlist layer), layout, drawing, the
// Carbon handler and the classic events, the key map, the controls' action, the toolbar callback, the
// event list and its cells, drops, and the waveform pane (door drawing and door drags).

#include "editor/windows/aps_plwindow.h"

#include "editor/common/apm_envelope.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_newtoolbarCE.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/common/sd_timestring.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/rur_carbonevents.h"
#include "editor/windows/rur_databrowser.h"
#include "editor/windows/rur_win_routines.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/windows_services.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

int16_t gPlaylistWindowWidth = 390;
int16_t gPlaylistCenter = 195;
int16_t gDataBrowserLocation[2] = {0, 0};
uint8_t gPLETTyping = 0;
uint8_t gNudgePUClicked = 0;
uint8_t gPLBackgroundUpdate = 0;
uint8_t gRightMouseDown = 0;
uint8_t gSyncingBrowser = 0;
OSType gLastDataBrowserColumnFiddle = platform::FourCC("trak");
int16_t gDestinationPart = -1;

namespace
{

constexpr int16_t kUnitsMenuID = 455;
// The pane and the list share the window below the control strip (its group boxes end at 82): both
// begin at 86, so that neither covers the strip's controls.
constexpr int16_t kPartsTop = 86;
// The program duration's text: wide enough for "Program Duration: " and an h:m:s.ms time on one line in
// the small system font.
constexpr int16_t kDurationWidth = 240;
constexpr OSType kFlavorZeph = platform::FourCC("veVA");
constexpr OSType kFlavorItem = platform::FourCC("magn");
constexpr uint32_t kListIDBase = 2000;
// The envelope editor of the crossfade cells and the drawing of their thumbnails (both installed by
// the processing layer).
APSEnvelopeEditor sEditEnvelope = nullptr;
APSEnvelopeBoxDrawer sDrawEnvelopeBox = nullptr;
// The colour table's entry the crossfade thumbnails are drawn in.
constexpr int16_t kThumbnailColor = 14;

enum StaticText : int
{
    kXFadeLabel,
    kPrerollLabel,
    kPostrollLabel,
    kSlipLabel,
    kNudgeInLabel,
    kOutLabel,
    kByLabel,
    kViewLabel,
    kZoomLabel,
    kDurationText,
};

struct Column
{
    OSType id;
    const char* title;
    uint16_t minWidth;
    uint16_t maxWidth;
};

// The list's sixteen columns, in order.
constexpr Column kColumns[] = {
    {platform::FourCC("trak"), "#", 46, 46},           {platform::FourCC("name"), "Name", 100, 180},
    {platform::FourCC("tsof"), "TS Offset", 106, 106}, {platform::FourCC("strt"), "Start", 98, 98},
    {platform::FourCC("end "), "End", 98, 98},         {platform::FourCC("dura"), "Duration", 98, 98},
    {platform::FourCC("gap "), "Gap/Pause", 98, 98},   {platform::FourCC("xfis"), "I-XF", 50, 50},
    {platform::FourCC("xfos"), "O-XF", 50, 50},        {platform::FourCC("xfit"), "I-XF-T", 98, 98},
    {platform::FourCC("xfot"), "O-XF-T", 98, 98},      {platform::FourCC("gain"), "Gain", 72, 72},
    {platform::FourCC("isrc"), "ISRC", 132, 132},      {platform::FourCC("emph"), "Emp", 46, 46},
    {platform::FourCC("copy"), "CP", 40, 40},          {platform::FourCC("cdtx"), "CDTXT", 60, 60},
};

constexpr OSType C(const char (&s)[5])
{
    return platform::FourCC(s);
}

// The outlines of the pane, one per source document, built at the pane's zoom.
struct Outline
{
    CGADPath* path = nullptr;
    int16_t channelMode = -1;
};
std::map<WindowRef, Outline>& Outlines()
{
    static std::map<WindowRef, Outline> outlines;
    return outlines;
}

PlaylistRecord* Owner(SDControl* control)
{
    return control ? reinterpret_cast<PlaylistRecord*>(control->refCon) : nullptr;
}

// The playlist whose event list this is (there is one playlist at a time).
PlaylistRecord* FromList(ControlRef list)
{
    return currPL && currPL->eventList == list ? currPL : nullptr;
}

bool Playing()
{
    return numAQ.load() != 0;
}

double Rate(const PlaylistRecord* p)
{
    return p && p->rate > 0 ? double(p->rate) : 44100.0;
}

CFStringRef Str(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

void SetText(ControlRef control, const char* text)
{
    if (!control)
        return;
    CFStringRef s = Str(text);
    SetControlData(control, kControlEditTextPart, kControlEditTextCFStringTag, sizeof s, &s);
    CFRelease(s);
}

std::string GetText(ControlRef control)
{
    if (!control)
        return {};
    CFStringRef s = nullptr;
    GetControlData(control, kControlEditTextPart, kControlEditTextCFStringTag, sizeof s, &s, nullptr);
    char buffer[256] = {};
    if (s)
    {
        CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(s);
    }
    return buffer;
}

void SmallFont(ControlRef control)
{
    if (!control)
        return;
    ControlFontStyleRec style{};
    style.flags = kControlUseFontMask;
    style.font = kControlFontSmallSystemFont;
    SetControlData(control, kControlNoPart, kControlFontStyleTag, sizeof style, &style);
}

void TimeText(const PlaylistRecord* p, double frames, int16_t units, char* text, Boolean padded)
{
    const SDControl* c = p->timeline;
    SD_MakeTimeString(Rate(p), long(frames), units, text, padded, c ? c->beatUnit : 4, c ? c->beatsPerBar : 4,
                      c ? c->tempo : 120.0);
}

Rect PortRect(WindowRef window)
{
    Rect r{};
    GetWindowPortBounds(window, &r);
    return r;
}

int16_t W(const Rect& r)
{
    return int16_t(r.right - r.left);
}
int16_t H(const Rect& r)
{
    return int16_t(r.bottom - r.top);
}

void Move(ControlRef c, int h, int v)
{
    if (c)
        MoveControl(c, int16_t(h), int16_t(v));
}

void Place(ControlRef c, int top, int left, int bottom, int right)
{
    if (!c)
        return;
    MoveControl(c, int16_t(left), int16_t(top));
    SizeControl(c, int16_t(right - left), int16_t(bottom - top));
}

void ShowIf(ControlRef c, bool show)
{
    if (!c)
        return;
    if (show)
        ShowControl(c);
    else
        HideControl(c);
}

void SelectOnly(PlaylistRecord* p, int16_t index)
{
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (PlaylistEvent* e = APS_GetEvent(p, i))
            e->selected = i == index ? 1 : 0;
}

void Invalidate(PlaylistRecord* p)
{
    if (p && p->window)
    {
        Rect all = PortRect(p->window);
        InvalWindowRect(p->window, &all);
    }
}

void CentreStart(PlaylistRecord* p, bool end)
{
    if (!p->showWaveform || !p->timeline)
        return;
    const int16_t i = APS_GetFirstSelectedEvent(p);
    if (i < 0)
        return;
    if (const SDDoor* d = SD_GetDoor(p->timeline, i))
        SD_CenterInView(p->timeline, end ? d->end : d->start, true);
    Invalidate(p);
}

// ---- the waveform pane ------------------------------------------------------------------------------

// The overview's extremes of a document over frames from..to for the channel, scaled so that full
// scale is about +-128.
void PaneData(CGADPath*, long from, long to, int16_t channel, float* min, float* max, long refCon)
{
    *min = *max = 0;
    const int16_t index = FindMyWindow(reinterpret_cast<WindowRef>(refCon));
    if (index < 0)
        return;
    RURWin* doc = &gafmWin[index];
    if (!doc->editList)
        return;
    const int32_t count = int32_t(std::max<long>(1, to - from));
    int32_t lo = 0, hi = 0;
    if (channel == 2 && doc->editList->channels == 2)
    {
        int32_t lo1 = 0, hi1 = 0;
        RUR_GetReduxPointRanged(doc, int32_t(from), count, 0, &lo, &hi);
        RUR_GetReduxPointRanged(doc, int32_t(from), count, 1, &lo1, &hi1);
        lo = (lo + lo1) / 2;
        hi = (hi + hi1) / 2;
    }
    else
        RUR_GetReduxPointRanged(doc, int32_t(from), count,
                                int16_t(channel == 1 && doc->editList->channels == 2), &lo, &hi);
    const float scale = doc->bits <= 16 ? 256.0f : 65536.0f;
    *min = float(lo) / scale;
    *max = float(hi) / scale;
}

void DropOutline(WindowRef document)
{
    auto& outlines = Outlines();
    auto found = outlines.find(document);
    if (found == outlines.end())
        return;
    CGAD_Delete(found->second.path);
    outlines.erase(found);
}

void DropAllOutlines()
{
    auto& outlines = Outlines();
    for (auto& [window, outline] : outlines)
        CGAD_Delete(outline.path);
    outlines.clear();
}

// The outline of a document at the pane's zoom (built or rebuilt when the zoom or channels changed).
CGADPath* OutlineFor(PlaylistRecord* p, WindowRef document)
{
    const int16_t index = FindMyWindow(document);
    if (index < 0)
    {
        DropOutline(document);
        return nullptr;
    }
    RURWin* doc = &gafmWin[index];
    const SDControl* c = p->timeline;
    const double width = std::max(1, c->bounds.right - c->bounds.left);
    const double span = c->viewEnd - c->viewStart;
    const double fpp = std::max(1.0, span / width);
    const uint32_t length = doc->editList ? uint32_t(std::max<int32_t>(0, doc->editList->length)) : 0;
    Outline& o = Outlines()[document];
    if (!o.path || o.channelMode != p->channelMode || std::fabs(o.path->framesPerPixel - fpp) > fpp * 0.01 ||
        o.path->length != length)
    {
        CGAD_Delete(o.path);
        o.path = CGAD_CreateNew(C("dwng"), PaneData, fpp, 1.0, 1.0, doc->rate, length,
                                doc->editList ? doc->editList->channels : 1, p->channelMode, long(document));
        o.channelMode = p->channelMode;
    }
    return o.path;
}

CGRect DoorRect(const SDControl* c, int16_t i, double* left, double* right)
{
    return SD_GetDoorRect(c, i, left, right, nullptr);
}

void StrokeEnvelope(CGContextRef ctx, CGRect r, const Envelope* e)
{
    if (!e || r.size.width < 1)
        return;
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, r.origin.x, r.origin.y + r.size.height * GetEnvelopeMeasurement(e, 0));
    for (int i = 0; i < int(r.size.width); ++i)
        CGContextAddLineToPoint(ctx, r.origin.x + i,
                                r.origin.y +
                                    r.size.height * GetEnvelopeMeasurement(e, float(i / r.size.width)));
    CGContextStrokePath(ctx);
}

float Component(uint16_t v)
{
    return float(v) / 65535.0f;
}

void DrawPaneText(const char* text, int h, int v)
{
    Str255 p;
    p[0] = uint8_t(std::min<size_t>(std::strlen(text), 255));
    std::memcpy(p + 1, text, p[0]);
    CA_DrawSmallAppTextL(p, int16_t(h), int16_t(v), false);
}

// A label of the pane: small text (Mac Roman) in the current colour in a box that starts at h and is
// centred vertically on v, kept within the pane's bounds horizontally.
void PaneLabel(const std::string& text, int h, int v, const Rect& bounds)
{
    Str255 p;
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    CFStringRef s = CFStringCreateWithPascalString(nullptr, p, kCFStringEncodingMacRoman);
    if (!s)
        return;
    Point size{0, 0};
    int16_t baseline = 0;
    GetThemeTextDimensions(s, kThemeSmallSystemFont, kThemeStateActive, false, &size, &baseline);
    Rect box{int16_t(v - size.v / 2), int16_t(std::max<int>(h, bounds.left)),
             int16_t(v - size.v / 2 + size.v), int16_t(std::min<int>(h + size.h, bounds.right))};
    if (box.right > box.left)
        DrawThemeTextBox(s, kThemeSmallSystemFont, kThemeStateActive, false, &box, teFlushLeft, nullptr);
    CFRelease(s);
}

// A label of the pane whose right end is at x.
void PaneLabelRight(const std::string& text, int x, int v, const Rect& bounds)
{
    Str255 p;
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    PaneLabel(text, x - CA_SmallAppTextWidth(p), v, bounds);
}

// The pane's horizontal position of a timeline frame.
double MarkerX(const SDControl* c, double frame)
{
    const double span = c->viewEnd - c->viewStart;
    return span > 0 ? (frame - c->viewStart) * (c->bounds.right - c->bounds.left) / span + c->bounds.left
                    : double(c->bounds.left);
}

} // namespace

void SD_DrawDoors(SDControl* c, int16_t dragPart)
{
    PlaylistRecord* p = Owner(c);
    if (!c || !p || !p->window || !p->showWaveform)
        return;
    const Rect b = c->bounds;
    if (b.right <= b.left || b.bottom <= b.top)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(p->window));
    Rect pane = b;
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PaintRect(&pane);
    CGContextRef ctx = nullptr;
    if (QDBeginCGContext(GetWindowPort(p->window), &ctx) == noErr && ctx)
    {
        const int16_t portH = SD_PortHeight(c);
        CGContextSaveGState(ctx);
        CGContextClipToRect(ctx, CGRectMake(b.left, portH - b.bottom, b.right - b.left, b.bottom - b.top));
        const RGBColor wave = waveColor[std::clamp<int>(lastWaveColor, 0, kWaveColorCount - 1)];
        const RGBColor plWave = waveColor[std::clamp<int>(lastPLWaveColor, 0, kWaveColorCount - 1)];
        const RGBColor marker = waveColor[std::clamp<int>(lastMarkerColor, 0, kWaveColorCount - 1)];
        const RGBColor pause = waveColor[std::clamp<int>(lastRegionColor, 0, kWaveColorCount - 1)];
        for (int16_t i = 0; i < c->doorCount; ++i)
        {
            const SDDoor* d = SD_GetDoor(c, i);
            const PlaylistEvent* e = APS_GetEvent(p, i);
            if (!d || !e)
                continue;
            double left = 0, right = 0;
            const CGRect r = DoorRect(c, i, &left, &right);
            if (r.origin.x > b.right || r.origin.x + r.size.width < b.left)
                continue;
            if (d->selected)
            {
                CGContextSetRGBFillColor(ctx, Component(wave.red), Component(wave.green),
                                         Component(wave.blue), 0.4);
                CGContextFillRect(ctx, r);
                CGContextSetRGBStrokeColor(ctx, 1, 1, 1, 1);
            }
            else
                CGContextSetRGBStrokeColor(ctx, 1, 1, 1, 0.3);
            CGContextStrokeRect(ctx, r);
            if (CGADPath* path = OutlineFor(p, e->sourceWindow))
            {
                auto bright = [](uint16_t v) { return uint16_t(std::min(65535.0, v * 1.5)); };
                const RGBColor fill =
                    d->selected ? plWave : RGBColor{bright(wave.red), bright(wave.green), bright(wave.blue)};
                CGAD_Draw(path, ctx, r, long(d->sourceStart), long(d->sourceEnd), waveColor[0], fill,
                          waveColor[6], false);
            }
            CGContextSetRGBStrokeColor(ctx, Component(marker.red), Component(marker.green),
                                       Component(marker.blue), 1);
            if (left > 0)
                StrokeEnvelope(ctx, CGRectMake(r.origin.x, r.origin.y, CGFloat(left), r.size.height),
                               e->fadeIn);
            if (right > 0)
                StrokeEnvelope(ctx,
                               CGRectMake(r.origin.x + r.size.width - CGFloat(right), r.origin.y,
                                          CGFloat(right), r.size.height),
                               e->fadeOut);
            // The track marker: a bar over the door's height with a flag about its middle, the door
            // before it shaded grey; then the pause marker, its flag lower down, the door before it
            // shaded green-grey.
            const CGFloat middle = r.origin.y + r.size.height / 2;
            const CGFloat xm = CGFloat(MarkerX(c, d->start + d->trackOffset));
            CGContextSetRGBFillColor(ctx, Component(marker.red), Component(marker.green),
                                     Component(marker.blue), 1);
            CGContextFillRect(ctx, CGRectMake(xm, r.origin.y, 2, r.size.height));
            CGContextFillRect(ctx, CGRectMake(xm - 1, middle - 6, 4, 12));
            if (xm > r.origin.x)
            {
                CGContextSetRGBFillColor(ctx, 0.3, 0.3, 0.3, 0.5);
                CGContextFillRect(ctx, CGRectMake(r.origin.x, r.origin.y, xm - r.origin.x, r.size.height));
            }
            const CGFloat xp = CGFloat(MarkerX(c, d->start + d->trackOffset + d->pauseOffset));
            CGContextSetRGBFillColor(ctx, Component(pause.red), Component(pause.green), Component(pause.blue),
                                     1);
            CGContextFillRect(ctx, CGRectMake(xp, r.origin.y, 2, r.size.height));
            CGContextFillRect(ctx, CGRectMake(xp - 1, middle - 22, 4, 12));
            if (xp > r.origin.x)
            {
                CGContextSetRGBFillColor(ctx, 0.3, 0.6, 0.3, 0.5);
                CGContextFillRect(ctx, CGRectMake(r.origin.x, r.origin.y, xp - r.origin.x, r.size.height));
            }
        }
        CGContextRestoreGState(ctx);
        QDEndCGContext(GetWindowPort(p->window), &ctx);
    }
    // Labels: each door's times (by the part being dragged), its crossfades when marker times are
    // shown, its markers' offsets and its name; then the ruler's ends.
    RGBColor white{65535, 65535, 65535};
    RGBForeColor(&white);
    Rect clip = b;
    ClipRect(&clip);
    const int16_t portH = SD_PortHeight(c);
    for (int16_t i = 0; i < c->doorCount; ++i)
    {
        const SDDoor* d = SD_GetDoor(c, i);
        const PlaylistEvent* e = APS_GetEvent(p, i);
        if (!d || !e)
            continue;
        const CGRect r = DoorRect(c, i, nullptr, nullptr);
        if (r.origin.x > b.right || r.origin.x + r.size.width < b.left)
            continue;
        const int x = int(r.origin.x), right = int(r.origin.x + r.size.width);
        const int top = portH - int(r.origin.y + r.size.height);
        const int bottom = portH - int(r.origin.y);
        const SDDoor* prev = i > 0 ? SD_GetDoor(c, int16_t(i - 1)) : nullptr;
        const SDDoor* next = i + 1 < c->doorCount ? SD_GetDoor(c, int16_t(i + 1)) : nullptr;
        auto time = [&](double frames)
        {
            char t[40];
            TimeText(p, std::trunc(frames), c->units, t, false);
            return std::string(t);
        };
        const bool markerTimes = d->selected || gShowMarkerTimes;
        switch (dragPart)
        {
        case kSDLeftEdge:
            PaneLabelRight(time(d->end - d->start), right, bottom - 2, b);
            break;
        case kSDRightEdge:
            PaneLabel(time(d->end - d->start), x + 2, bottom - 2, b);
            break;
        default:
            if (dragPart != kSDTrackMarker)
                PaneLabel(time(d->start), x + 2, bottom - 2, b);
            if (markerTimes)
                PaneLabelRight(time(d->end), right, bottom - 12, b);
            break;
        }
        if (gShowMarkerTimes)
        {
            PaneLabel(time(prev ? std::max(0.0, prev->end - d->start) : 0.0), x + 2, top + 22, b);
            PaneLabelRight(time(next ? std::max(0.0, d->end - next->start) : 0.0), right, top + 22, b);
        }
        const int xm = int(MarkerX(c, d->start + d->trackOffset));
        const int xp = int(MarkerX(c, d->start + d->trackOffset + d->pauseOffset));
        if (markerTimes)
        {
            if (dragPart == kSDTrackMarker)
                PaneLabel(time(d->start + d->trackOffset), xm + 4, bottom - 2, b);
            // "\xC6" is the increment sign in the labels' Mac Roman.
            if (d->trackOffset != 0)
                PaneLabel("\xC6 " + time(d->trackOffset), xm + 4, bottom - 14, b);
        }
        // The name follows the track marker.
        PaneLabel(std::string(e->name, strnlen(e->name, sizeof e->name)), std::max(xm, int(b.left)) + 4,
                  top + 8, b);
        if (markerTimes)
        {
            if (dragPart == kSDPauseMarker)
                PaneLabelRight(time(d->start + d->trackOffset + d->pauseOffset), xp, bottom - 26, b);
            if (d->pauseOffset != 0)
                PaneLabelRight("\xC6 " + time(d->pauseOffset), xp, bottom - 40, b);
        }
    }
    // Over the doors and their labels, before the ruler: the owner's play bar.
    if (c->procs.drawBeforeFlushProc)
        c->procs.drawBeforeFlushProc(c, nullptr, c->refCon);
    if (c->viewEnd > c->viewStart)
    {
        char t[40];
        TimeText(p, c->viewStart, c->units, t, false);
        DrawPaneText(t, b.left + 2, b.bottom - 3);
        TimeText(p, c->viewEnd, c->units, t, false);
        Str255 s;
        s[0] = uint8_t(std::strlen(t));
        std::memcpy(s + 1, t, s[0]);
        CA_DrawSmallAppTextRJ(s, int16_t(b.right - 2), int16_t(b.bottom - 3), false);
    }
    Rect all = PortRect(p->window);
    ClipRect(&all);
    RGBForeColor(&black);
    SetPort(saved);
}

void APS_DrawWDPlaybar(SDControl* c, double frame)
{
    if (!c || !c->window || c->viewEnd <= c->viewStart || frame < c->viewStart || frame > c->viewEnd)
        return;
    const Rect b = c->bounds;
    if (b.right <= b.left || b.bottom - 14 <= b.top)
        return;
    CGrafPtr port = GetWindowPort(c->window);
    CGContextRef ctx = nullptr;
    if (QDBeginCGContext(port, &ctx) != noErr || !ctx)
        return;
    // Quartz counts up from the port's bottom edge.
    const int16_t portH = SD_PortHeight(c);
    const CGFloat x =
        CGFloat((frame - c->viewStart) * (b.right - b.left) / (c->viewEnd - c->viewStart) + b.left);
    CGContextSaveGState(ctx);
    CGContextClipToRect(ctx, CGRectMake(b.left, portH - b.bottom, b.right - b.left, b.bottom - b.top));
    CGContextSetRGBFillColor(ctx, 0, 1, 0, 0.7);
    // The bar from the pane's top to just above the ruler, then the triangle in the ruler pointing up
    // at it.
    CGContextFillRect(ctx, CGRectMake(x, portH - (b.bottom - 14), 2, b.bottom - 14 - b.top));
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, x + 1, portH - (b.bottom - 12));
    CGContextAddLineToPoint(ctx, x + 6, portH - (b.bottom - 2));
    CGContextAddLineToPoint(ctx, x - 4, portH - (b.bottom - 2));
    CGContextClosePath(ctx);
    CGContextFillPath(ctx);
    CGContextRestoreGState(ctx);
    QDEndCGContext(port, &ctx);
}

namespace
{

// Sets the view to newStart .. newEnd kept within the timeline (the span is kept where it fits),
// telling the owner when it changed.
void SetView(SDControl* c, double newStart, double newEnd)
{
    double span = std::trunc(newEnd - newStart);
    if (newStart < 0)
    {
        newStart = 0;
        newEnd = span;
    }
    if (newEnd > c->totalLength)
    {
        newEnd = c->totalLength;
        newStart = std::max(0.0, newEnd - span);
    }
    const bool changed = newStart != c->viewStart || newEnd != c->viewEnd;
    c->viewStart = newStart;
    c->viewEnd = newEnd;
    if (changed && c->procs.viewChangedProc)
        c->procs.viewChangedProc(c, c->viewStart, c->viewEnd);
}

} // namespace

void SD_Zoom(SDControl* c, double factor)
{
    if (!c || factor <= 0)
        return;
    const double newSpan = (c->viewEnd - c->viewStart) * factor;
    double centre = (c->viewStart + c->viewEnd) / 2;
    if (const SDDoor* d = SD_GetDoor(c, SD_FirstSelectedDoor(c)))
        centre =
            d->start <= c->viewStart && d->end >= c->viewStart && d->end <= c->viewEnd ? d->end : d->start;
    const int width = std::max(1, c->bounds.right - c->bounds.left);
    if (newSpan / width <= 256)
    {
        SysBeep(1); // finer than a document's overview
        return;
    }
    c->totalLength = 0;
    for (int16_t i = 0; i < c->doorCount; ++i)
        c->totalLength = std::max(c->totalLength, SD_GetDoor(c, i)->end);
    const double oldStart = c->viewStart, oldEnd = c->viewEnd;
    SetView(c, centre - newSpan / 2, centre + newSpan / 2);
    if (c->viewStart == oldStart && c->viewEnd == oldEnd)
        SysBeep(1); // the view already shows the whole timeline
}

void SD_ScrollTo(SDControl* c, double frame)
{
    if (!c || gDontRedraw)
        return;
    const double span = c->viewEnd - c->viewStart;
    SetView(c, frame, frame + span);
}

void SD_CenterInView(SDControl* c, double frame, Boolean force)
{
    if (!c)
        return;
    if (!force && frame >= c->viewStart && frame <= c->viewEnd)
        return;
    SD_ScrollTo(c, frame - (c->viewEnd - c->viewStart) / 2);
}

Boolean SD_HandleClick(SDControl* c, const EventRecord* event, Boolean oneStep)
{
    if (!c || !event || !c->window)
        return false;
    int16_t door = -1, part = 0;
    Boolean inLeft = false, inRight = false;
    Point local = event->where;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(c->window));
    GlobalToLocal(&local);
    SetPort(saved);
    if (!SD_PointInDoor(c, event->where, &door, &part, &inLeft, &inRight))
    {
        Rect b = c->bounds;
        if (!PtInRect(local, &b))
            return false;
        if (local.v >= b.bottom - 20)
        {
            // The ruler: the play position goes to the clicked time.
            if (c->procs.timelineClickProc && b.right > b.left)
            {
                const double frame = c->viewStart + (local.h - b.left) * (c->viewEnd - c->viewStart) /
                                                        double(b.right - b.left);
                c->procs.timelineClickProc(c, frame, true, c->refCon);
            }
        }
        else
            SD_SelectDoor(c, -1, false);
        SD_DrawDoors(c, 0);
        return true;
    }
    const uint32_t now = TickCount();
    if (now - c->lastClickTicks < GetDblTime() && std::abs(event->where.h - c->lastClickH) < 5 &&
        std::abs(event->where.v - c->lastClickV) < 5)
    {
        if (c->procs.doubleClickProc)
            c->procs.doubleClickProc(c, door, inLeft ? int16_t(1) : inRight ? int16_t(3) : part, c->refCon);
        c->lastClickTicks = 0;
        return true;
    }
    c->lastClickTicks = now;
    c->lastClickH = event->where.h;
    c->lastClickV = event->where.v;
    const bool shift = (event->modifiers & shiftKey) != 0, command = (event->modifiers & cmdKey) != 0;
    SDDoor* d = SD_GetDoor(c, door);
    if (!shift && !command && !d->selected)
        SD_SelectDoor(c, -1, false);
    const int16_t anchor = SD_FirstSelectedDoor(c);
    if (shift && !command && anchor >= 0)
        for (int16_t i = std::min(anchor, door); i <= std::max(anchor, door); ++i)
            SD_SelectDoor(c, i, true);
    else if (command)
        SD_SelectDoor(c, door, !d->selected);
    else
        SD_SelectDoor(c, door, true);
    SD_DrawDoors(c, part);
    if (c->procs.selectionChangedProc)
        c->procs.selectionChangedProc(c, door, c->refCon);
    const bool allowed = !c->procs.dragProc || c->procs.dragProc(c, door, part, true);
    const double width = std::max(1, c->bounds.right - c->bounds.left);
    const double pixelsPerFrame = c->viewEnd > c->viewStart ? width / (c->viewEnd - c->viewStart) : 0.0;
    const bool option = (event->modifiers & optionKey) != 0;
    bool changed = false;
    int16_t previous = event->where.h;
    for (;;)
    {
        Point where{};
        uint32_t modifiers = 0;
        MouseTrackingResult result = 0;
        TrackMouseLocationWithOptions(nullptr, 0, 0.001, &where, &modifiers, &result);
        if (allowed && pixelsPerFrame > 0 && where.h != previous)
        {
            const double delta = (where.h - previous) / pixelsPerFrame;
            previous = where.h;
            uint16_t mods = 0;
            if (modifiers & cmdKey)
                mods |= kSDCommandKey;
            if (modifiers & shiftKey)
                mods |= kSDShiftKey;
            if (modifiers & optionKey)
                mods |= kSDOptionKey;
            if (modifiers & controlKey)
                mods |= kSDControlKey;
            if (SD_PerformNudge(c, door, part, delta, mods, oneStep, option))
            {
                changed = true;
                SD_DrawDoors(c, part);
            }
        }
        if (result == kMouseTrackingMouseUp || !Button())
            break;
    }
    if (changed)
    {
        for (int16_t i = 0; i < c->doorCount; ++i)
            c->totalLength = std::max(c->totalLength, SD_GetDoor(c, i)->end);
        for (int16_t i = 0; i < c->doorCount; ++i)
        {
            const SDDoor* s = SD_GetDoor(c, i);
            if (s->selected && c->procs.doorChangedProc)
                c->procs.doorChangedProc(c, i, 0, s->trackOffset, s->start, s->end, s->sourceStart,
                                         s->sourceEnd, s->pauseOffset, true, c->refCon);
        }
    }
    SD_DrawDoors(c, 0);
    return true;
}

int32_t APS_LivePaneOutlines()
{
    return CGAD_LiveCount();
}

// ---- the pane's callbacks ---------------------------------------------------------------------------

namespace
{

void PaneViewChanged(SDControl* c, double viewStart, double)
{
    APS_UpdateWDSlider(c, viewStart);
}

Boolean PaneDoorChanged(SDControl* c, int16_t index, int16_t, double, double start, double end,
                        double sourceStart, double sourceEnd, double, Boolean final, long refCon)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    const PlaylistEvent* e = APS_GetEvent(p, index);
    if (!p || !e)
        return false;
    RURWin* doc = APS_DocumentForWindow(e->sourceWindow);
    const double length = doc && doc->editList ? double(doc->editList->length) : 0.0;
    if (sourceStart < 0 || sourceEnd > length)
        return false;
    if (p->audioCD)
    {
        SDDoor* d = SD_GetDoor(c, index);
        const double rate = Rate(p);
        const long len = CDFrameSnap(d->sourceEnd - d->sourceStart, rate);
        d->start = double(CDFrameSnap(d->start, rate));
        d->trackOffset = double(CDFrameSnap(d->trackOffset, rate));
        d->pauseOffset = double(CDFrameSnap(d->pauseOffset, rate));
        d->end = d->start + double(len);
        d->sourceEnd = d->sourceStart + double(len);
    }
    if (final)
    {
        if (!Playing())
            gPLTime = float(start / Rate(p));
        APS_SyncPlaylistToSD(p, c);
        APS_RebuildPlaylistDB(p);
        APS_PlaylistMakeUndoable(p, "Move Playlist Event", start, end);
        APS_UpdateProgramDuration(p);
    }
    return true;
}

void PaneTimelineClick(SDControl* c, double frame, Boolean mouseUp, long refCon)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    if (!p)
        return;
    gPLTime = float(std::max(0.0, frame) / Rate(p));
    // The clock shows the clicked time at once, not only at the timer's next pass.
    APS_UpdateTimer(true);
    if (Playing())
        myPlaylistTBCB(C("STOP"), long(p), nullptr, kKTBOn);
    SD_DrawDoors(c, 0);
    if (mouseUp && !isPressed(0x3A))
        myPlaylistTBCB(C("PLAY"), long(p), nullptr, kKTBOn);
}

void PaneDoorsLimit(SDControl*, long refCon, double* limit)
{
    const PlaylistRecord* p = reinterpret_cast<const PlaylistRecord*>(refCon);
    *limit = p && p->audioCD ? 2.0 * Rate(p) : 0.0;
}

void PaneUnit(SDControl*, long refCon, double* unit)
{
    const PlaylistRecord* p = reinterpret_cast<const PlaylistRecord*>(refCon);
    *unit = p && p->audioCD ? Rate(p) / 75.0 : Rate(p) / 1000.0;
}

void PaneResize(SDControl* c, long refCon, Rect* newBounds)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    if (!p || !p->window)
        return;
    Rect pane{};
    APS_ComputeWavedisplayRect(p->window, p->showWaveform, p->showList, &pane, nullptr);
    pane.top = int16_t(pane.top + 40);
    if (newBounds)
        *newBounds = pane;
    c->bounds = pane;
}

// A double click on a door's left edge (or in its overlap with the previous door) edits its fade-in, on
// its right edge its fade-out: the event list's editors of those columns.
void PaneDoubleClick(SDControl* c, int16_t index, int16_t part, long refCon)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    if (!p || (part != 1 && part != 3))
        return;
    APS_HandleDatabrowserDoubleClick(p, p->eventList, DataBrowserItemID(index + 1),
                                     part == 1 ? C("xfis") : C("xfos"));
    SD_DrawDoors(c, 0);
}

// The pane's play bar at the playlist clock, while a playlist is open.
void MyDrawBeforeFlushProc(SDControl* c, CGContextRef, long)
{
    if (currPL && c)
        APS_DrawWDPlaybar(c, double(gPLTime) * c->sampleRate);
}

SDCallbacks PaneCallbacks()
{
    SDCallbacks procs{};
    procs.drawBeforeFlushProc = MyDrawBeforeFlushProc;
    procs.viewChangedProc = PaneViewChanged;
    procs.resizeProc = PaneResize;
    procs.doorChangedProc = PaneDoorChanged;
    procs.doubleClickProc = PaneDoubleClick;
    // Nothing to release per door: the outlines belong to the source documents.
    procs.timelineClickProc = PaneTimelineClick;
    procs.doorsLimitProc = PaneDoorsLimit;
    procs.getUnitProc = PaneUnit;
    return procs;
}

// The pane's control follows the window: the live record's timeline is replaced by undo and redo.
void AttachTimeline(PlaylistRecord* p)
{
    SDControl* c = p->timeline;
    if (!c)
        return;
    c->window = p->window;
    c->procs = PaneCallbacks();
    c->refCon = long(p);
    Rect pane{};
    APS_ComputeWavedisplayRect(p->window, true, p->showList, &pane, nullptr);
    pane.top = int16_t(pane.top + 40);
    c->bounds = pane;
    if (c->viewEnd <= c->viewStart)
    {
        c->viewStart = 0;
        c->viewEnd = std::max(c->totalLength, 30.0 * Rate(p));
    }
}

} // namespace

// ---- layout -----------------------------------------------------------------------------------------

void APS_ComputeDatabrowserRect(const PlaylistRecord* p, Rect* rect)
{
    *rect = Rect{0, 0, 0, 0};
    if (!p || !p->window || !p->showList)
        return;
    const Rect port = PortRect(p->window);
    const int w = W(port), h = H(port);
    rect->left = 16;
    rect->right = int16_t(w - 16);
    rect->bottom = int16_t(h);
    rect->top = p->showWaveform ? int16_t(int(0.6 * (h - kPartsTop) + kPartsTop)) : int16_t(kPartsTop);
}

void APS_ComputeWavedisplayRect(WindowRef window, Boolean showWaveform, Boolean showList, Rect* paneRect,
                                const Rect* windowBounds)
{
    const Rect r = windowBounds ? *windowBounds : (window ? PortRect(window) : Rect{});
    const int w = W(r), h = H(r);
    const int lanes = gSlidingDoorsStaggerPref ? 2 : 1;
    if (paneRect)
        *paneRect = Rect{0, 0, 0, 0};
    if (!showWaveform)
        return;
    if (!showList)
    {
        if (paneRect)
            *paneRect = Rect{kPartsTop, 16, int16_t(h - 42), int16_t(w - 16)};
        gTrackHeight = int16_t((h - 98 - kPartsTop) / lanes);
    }
    else
    {
        if (paneRect)
            *paneRect =
                Rect{kPartsTop, 16, int16_t(int((h - kPartsTop - 16) * 0.6 + kPartsTop)), int16_t(w - 16)};
        gTrackHeight = int16_t(int((h - 114 - kPartsTop) * 0.6 / lanes));
    }
}

namespace
{

// The control strip's measures: its group boxes span 32 to 82, their rows of controls lie at 36 to 53
// (upper), 60 to 77 (lower) and 48 to 65 (middle); its toolbars' buttons are drawn at 0.44 of their
// images' size, one row of them fitting a row of the strip.
constexpr float kStripToolbarScale = 0.44f;
constexpr int kStripTop = 32, kStripBottom = 82, kUpperTop = 36, kLowerTop = 60, kMiddleTop = 48;
constexpr int kGap = 6, kColumnGap = 12, kBoxPad = 8, kPopupWidth = 130;
// A pop-up draws 8 pixels before its text and its arrow in the last 20.
constexpr int kPopupMargins = 30;
// A check box or radio button draws a 12-pixel box and a 5-pixel gap before its text.
constexpr int kBoxMargin = 17;

// The width of a text as the controls draw it (the theme's system font), rounded up.
int TextWidthOf(const char* text)
{
    CFStringRef s = Str(text);
    Point size{0, 0};
    GetThemeTextDimensions(s, kThemeSystemFont, kThemeStateActive, false, &size, nullptr);
    CFRelease(s);
    return size.h;
}

// The width of a toolbar's buttons side by side in one row: a button each, half a button a spacer.
int ToolbarWidth(const KTBToolbar* t)
{
    if (!t || !t->tbItems)
        return 0;
    const KTBToolbarItem* items = reinterpret_cast<const KTBToolbarItem*>(*t->tbItems);
    int f = 0, spacers = 0;
    for (int16_t i = 0; i < t->tbItemCount; ++i)
        if (items[i].itemCommand == kKTBSpacer)
            ++spacers;
        else if (!f && items[i].itemImages[0])
            f = int(t->tbScale * float(CGImageGetWidth(items[i].itemImages[0])));
    return f * t->tbItemCount - int(0.5f * float(f) * float(spacers));
}

// Puts a toolbar's first button at (left, top), the others to its right.
void PlaceToolbar(KTBToolbar* t, int left, int top)
{
    if (!t)
        return;
    t->tbAlignment = 0;
    t->tbOrigin = Point{int16_t(top), int16_t(left)};
}

// Lays the control strip out for a port `w` wide, every control as wide as its text needs; the
// right-hand group's check boxes keep to the right edge, the rest follows from the left. Answers the
// narrowest port width that holds it all.
int LayoutControlStrip(PlaylistRecord* p, int w)
{
    // The time fields hold the longest time of the units, hours to milliseconds, and their margins.
    const int kFieldWidth = std::max(74, TextWidthOf("00:00:00.000") + 10);
    auto text = [&](int which, const char* title, int top, int left)
    {
        const int right = left + TextWidthOf(title) + 2;
        Place(p->staticTexts[which], top + 1, left, top + 17, right);
        return right;
    };
    // Left group: the crossfade audition above, pre-roll and post-roll below.
    int x = text(kXFadeLabel, "X-Fade Audition:", kUpperTop, 16) + kGap;
    PlaceToolbar(p->auditionToolbar, x, kUpperTop);
    const int upper = x + ToolbarWidth(p->auditionToolbar);
    x = text(kPrerollLabel, "Preroll:", kLowerTop, 16) + 4;
    Place(p->preRollField, kLowerTop + 1, x, kLowerTop + 17, x + kFieldWidth);
    x = text(kPostrollLabel, "Postroll:", kLowerTop, x + kFieldWidth + kGap) + 4;
    Place(p->postRollField, kLowerTop + 1, x, kLowerTop + 17, x + kFieldWidth);
    const int leftGroupRight = std::max(upper, x + kFieldWidth) + kBoxPad;
    Place(p->groupBoxes[0], kStripTop, 8, kStripBottom, leftGroupRight);
    // Right group: slip or shuffle, the nudges in and out with their amount, the options.
    const int rightGroupLeft = leftGroupRight + kGap;
    x = text(kSlipLabel, "Slip/Shuffle:", kMiddleTop, rightGroupLeft + kBoxPad) + kGap;
    PlaceToolbar(p->slipToolbar, x, kMiddleTop);
    x += ToolbarWidth(p->slipToolbar) + kColumnGap;
    const int labels = std::max(TextWidthOf("Nudge In:"), TextWidthOf("Out:")) + 2;
    text(kNudgeInLabel, "Nudge In:", kUpperTop, x);
    text(kOutLabel, "Out:", kLowerTop, x);
    x += labels + kGap;
    PlaceToolbar(p->nudgeInToolbar, x, kUpperTop);
    PlaceToolbar(p->nudgeOutToolbar, x, kLowerTop);
    x += std::max(ToolbarWidth(p->nudgeInToolbar), ToolbarWidth(p->nudgeOutToolbar)) + kColumnGap;
    x = text(kByLabel, "by", kMiddleTop, x) + 4;
    Place(p->nudgeField, kMiddleTop + 1, x, kMiddleTop + 17, x + kFieldWidth);
    x += kFieldWidth + kGap;
    // The units pop-up as wide as its longest unit's name, its margins and its arrow.
    int popup = 0;
    if (MenuRef units = GetMenuHandle(kUnitsMenuID))
        for (MenuItemIndex k = 1; k <= CountMenuItems(units); ++k)
        {
            Str255 name{};
            GetMenuItemText(units, k, name);
            name[name[0] + 1 < 256 ? name[0] + 1 : 255] = 0;
            popup = std::max(popup, TextWidthOf(reinterpret_cast<const char*>(name + 1)));
        }
    popup = popup > 0 ? popup + kPopupMargins : kPopupWidth;
    Place(p->unitsPopup, kMiddleTop, x, kMiddleTop + 18, x + popup);
    x += popup + kColumnGap;
    const int boxes = std::max({TextWidthOf("Preserve Timing"), TextWidthOf("Scroll Regions"),
                                TextWidthOf("Audio CD Playlist")}) +
                      kBoxMargin + 2;
    const int boxesLeft = std::max(x, w - 16 - kBoxPad - boxes);
    Place(p->preserveTimingBox, 34, boxesLeft, 48, boxesLeft + boxes);
    Place(p->scrollRegionsBox, 49, boxesLeft, 63, boxesLeft + boxes);
    Place(p->audioCDBox, 64, boxesLeft, 78, boxesLeft + boxes);
    Place(p->groupBoxes[1], kStripTop, rightGroupLeft, kStripBottom,
          std::max(w - 16, boxesLeft + boxes + kBoxPad));
    // The title strip: the edit tools from the left, the transport from the right, the clock between.
    const int title = 10 + ToolbarWidth(p->editToolbar) + 2 * (TextWidthOf("00:00:00.000") / 2 + 30) +
                      ToolbarWidth(p->transportToolbar) + 18;
    return std::max(x + boxes + kBoxPad + 16, title);
}

// The pane's strip: "View:" and the channel buttons after the view toolbar, "Zoom:" before the zoom
// toolbar at the right edge.
void LayoutPaneStrip(PlaylistRecord* p, int w, int paneTop, int sdTop)
{
    int x = 90;
    Place(p->staticTexts[kViewLabel], sdTop - 22, x, sdTop - 6, x + TextWidthOf("View:") + 2);
    x += TextWidthOf("View:") + 2 + kGap;
    const char* radios[3] = {"L", "R", "L+R"};
    for (int i = 0; i < 3; ++i)
    {
        const int width = TextWidthOf(radios[i]) + kBoxMargin + 4;
        Place(p->channelRadios[i], paneTop + 18, x, paneTop + 34, x + width);
        x += width + 4;
    }
    const int zoomRight = w - 18 - ToolbarWidth(p->zoomToolbar) - kGap;
    Place(p->staticTexts[kZoomLabel], sdTop - 22, zoomRight - TextWidthOf("Zoom:") - 2, sdTop - 6, zoomRight);
}

} // namespace

void APS_LayoutPlaylist(PlaylistRecord* p, const Rect* rect)
{
    if (!p || !p->window)
        return;
    const Rect port = rect && rect->right > rect->left ? *rect : PortRect(p->window);
    const int w = W(port), h = H(port);
    gPlaylistCenter = int16_t(w / 2);
    Rect pane{};
    APS_ComputeWavedisplayRect(p->window, p->showWaveform, p->showList, &pane, &port);
    const int sdTop = pane.top + 40;
    if (!gPLBackgroundUpdate)
    {
        gPlaylistWindowWidth = int16_t(std::max(390, LayoutControlStrip(p, w)));
        LayoutPaneStrip(p, w, pane.top, sdTop);
    }
    Rect list{};
    APS_ComputeDatabrowserRect(p, &list);
    if (p->eventList)
    {
        HideControl(p->eventList);
        if (p->showList)
        {
            const Rect frame{int16_t(list.top + 32), list.left, list.bottom, list.right};
            HIContentsList_SetFrame(p->eventList, &frame);
            gDataBrowserLocation[0] = frame.top;
            gDataBrowserLocation[1] = frame.left;
        }
    }
    if (!p->showList)
    {
        Place(p->listDisclosure, h - 16, 0, h - 4, 180);
        if (!gPLBackgroundUpdate)
            Move(p->staticTexts[kDurationText], w - kDurationWidth - 20, h - 16);
    }
    else
    {
        Place(p->listDisclosure, list.top + 16, 0, list.top + 28, 180);
        Move(p->staticTexts[kDurationText], w - kDurationWidth - 20, list.top + 14);
    }
    if (p->paneScrollBar)
        HideControl(p->paneScrollBar);
    if (p->showWaveform && !gPLBackgroundUpdate)
    {
        if (p->timeline)
        {
            Rect b = pane;
            b.top = int16_t(sdTop);
            p->timeline->bounds = b;
            p->timeline->window = p->window;
        }
        if (p->paneScrollBar)
        {
            Place(p->paneScrollBar, pane.bottom, pane.left, pane.bottom + 16, pane.right);
            ShowControl(p->paneScrollBar);
        }
    }
    Place(p->waveformDisclosure, p->showWaveform ? pane.top : kPartsTop, 0,
          (p->showWaveform ? pane.top : kPartsTop) + 12, 180);
    for (int i = 0; i < 3; ++i)
        ShowIf(p->channelRadios[i], p->showWaveform);
    ShowIf(p->staticTexts[kViewLabel], p->showWaveform);
    ShowIf(p->staticTexts[kZoomLabel], p->showWaveform);
    if (p->eventList && p->showList)
        ShowControl(p->eventList);
    p->lastContentRect = port;
    if (!gPLBackgroundUpdate)
    {
        for (KTBToolbar* t : {p->transportToolbar, p->editToolbar, p->nudgeOutToolbar, p->nudgeInToolbar,
                              p->auditionToolbar, p->zoomToolbar, p->viewToolbar, p->slipToolbar})
            if (t)
                KTB_WindowBoundsChanged(t);
        Invalidate(p);
    }
}

// ---- controls ---------------------------------------------------------------------------------------

namespace
{

void UpdateDuration(PlaylistRecord* p)
{
    char text[96];
    Boolean red = false;
    APS_ProgramDurationText(p, text, sizeof text, &red);
    if (ControlRef t = p->staticTexts[kDurationText])
    {
        CFStringRef s = Str(text);
        SetControlData(t, kControlNoPart, kControlStaticTextCFStringTag, sizeof s, &s);
        CFRelease(s);
    }
}

void UpdateControls(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    UpdateDuration(p);
    SetControlValue(p->waveformDisclosure, p->showWaveform);
    SetControlValue(p->listDisclosure, p->showList);
    char text[40];
    TimeText(p, p->preRoll, plUnitsV, text, true);
    SetText(p->preRollField, text);
    TimeText(p, p->postRoll, plUnitsV, text, true);
    SetText(p->postRollField, text);
    TimeText(p, p->nudgeAmount, p->nudgeUnits, text, true);
    SetText(p->nudgeField, text);
    SetControlValue(p->unitsPopup, p->nudgeUnits);
    for (int i = 0; i < 3; ++i)
        SetControlValue(p->channelRadios[i], p->channelMode == i);
    if (p->timeline)
    {
        SetControlValue(p->preserveTimingBox, p->timeline->preserveTiming);
        SetControlValue(p->scrollRegionsBox, p->timeline->scrollRegions);
    }
    SetControlValue(p->audioCDBox, p->audioCD);
    if (p->auditionToolbar)
        KTB_SetToolbarItemState(p->auditionToolbar, C("AUDL"), p->auditionLoop ? kKTBOn : kKTBOff, false);
    if (p->slipToolbar && p->timeline)
    {
        KTB_SetToolbarItemState(p->slipToolbar, C("SHUF"), p->timeline->shuffle ? kKTBOn : kKTBOff, false);
        KTB_SetToolbarItemState(p->slipToolbar, C("SLIP"), p->timeline->shuffle ? kKTBOff : kKTBOn, false);
    }
    if (p->viewToolbar && p->timeline)
    {
        KTB_SetToolbarItemState(p->viewToolbar, C("LINR"), p->timeline->stagger ? kKTBOff : kKTBOn, false);
        KTB_SetToolbarItemState(p->viewToolbar, C("STAG"), p->timeline->stagger ? kKTBOn : kKTBOff, false);
    }
    Invalidate(p);
}

void AddItems(KTBToolbar* t, std::initializer_list<std::pair<const char*, const char*>> items, OSType group,
              std::initializer_list<const char*> help)
{
    auto h = help.begin();
    for (const auto& [name, code] : items)
    {
        OSType command = 0;
        for (int k = 0; k < 4 && code[k]; ++k)
            command = (command << 8) | uint8_t(code[k]);
        // A spacer has no button and no help tag.
        KTB_AddItemToToolbar(t, name, command, group,
                             command == kKTBSpacer ? nullptr
                             : h != help.end()     ? *h
                                                   : name);
        if (h != help.end())
            ++h;
    }
}

} // namespace

void APS_SetupWDToolbars(PlaylistRecord* p, Boolean show)
{
    const OSType tran = C("TRAN");
    if (show)
    {
        const int top = (p->timeline ? p->timeline->bounds.top : 60) - 26;
        if (!p->zoomToolbar)
        {
            p->zoomToolbar = KTB_NewToolbar(p->window, Point{int16_t(top), 18}, false, true, true, 1, 0.32f,
                                            myPlaylistTBCB, long(p));
            AddItems(p->zoomToolbar, {{"Zoom In", "ZOIN"}, {"Zoom Out", "ZOUT"}}, tran,
                     {"Zoom In", "Zoom Out"});
        }
        if (!p->viewToolbar)
        {
            p->viewToolbar = KTB_NewToolbar(p->window, Point{int16_t(top), 18}, false, true, true, 0, 0.32f,
                                            myPlaylistTBCB, long(p));
            AddItems(p->viewToolbar, {{"Linear View", "LINR"}, {"Staggered View", "STAG"}}, tran,
                     {"Linear Waveform Display View", "Staggered Waveform Display View"});
        }
        if (!p->slipToolbar)
        {
            p->slipToolbar = KTB_NewToolbar(p->window, Point{42, 416}, false, true, true, 0, 0.44f,
                                            myPlaylistTBCB, long(p));
            AddItems(p->slipToolbar, {{"Shuffle", "SHUF"}, {"Slip", "SLIP"}}, tran,
                     {"Shuffle Mode", "Slip Mode"});
        }
    }
    else
    {
        KTB_DisposeToolbar(p->zoomToolbar);
        KTB_DisposeToolbar(p->viewToolbar);
        p->zoomToolbar = p->viewToolbar = nullptr;
    }
    // The pane's own controls come and go with its toolbars: the channel buttons, "View:" and "Zoom:".
    for (ControlRef c : {p->channelRadios[0], p->channelRadios[1], p->channelRadios[2],
                         p->staticTexts[kViewLabel], p->staticTexts[kZoomLabel]})
        ShowIf(c, show);
}

namespace
{

void Relayout(PlaylistRecord* p)
{
    APS_SetupWDToolbars(p, p->showWaveform);
    APS_LayoutPlaylist(p, nullptr);
    UpdateControls(p);
    p->modified = 1;
    RUR_MaintainMenus();
}

void dmyDisclosureAction(ControlRef control, ControlPartCode)
{
    PlaylistRecord* p = currPL;
    if (!p || !control)
        return;
    if (control == p->waveformDisclosure)
    {
        p->showWaveform = !p->showWaveform;
        if (!p->showWaveform && !p->showList)
            p->showList = 1;
        Relayout(p);
    }
    else if (control == p->listDisclosure)
    {
        p->showList = !p->showList;
        if (!p->showWaveform && !p->showList)
            p->showWaveform = 1;
        Relayout(p);
    }
    else if (control == p->scrollRegionsBox && p->timeline)
    {
        p->timeline->scrollRegions = !p->timeline->scrollRegions;
        p->modified = 1;
        RUR_MaintainMenus();
    }
    else if (control == p->preserveTimingBox && p->timeline)
    {
        p->timeline->preserveTiming = !p->timeline->preserveTiming;
        p->modified = 1;
        RUR_MaintainMenus();
    }
    else if (control == p->audioCDBox)
    {
        p->audioCD = !p->audioCD;
        if (p->audioCD && p->timeline)
        {
            SDControl* c = p->timeline;
            for (int16_t i = 0; i < c->doorCount; ++i)
            {
                const SDDoor d = *SD_GetDoor(c, i);
                PaneDoorChanged(c, i, 0, d.trackOffset, d.start, d.end, d.sourceStart, d.sourceEnd,
                                d.pauseOffset, false, long(p));
            }
            APS_SyncPlaylistToSD(p, c);
            APS_RebuildPlaylistDB(p);
            APS_PlaylistMakeUndoable(p, "Adjust events for Audio CD", 0, 0);
            APS_UpdateProgramDuration(p);
        }
    }
    else
        for (int16_t i = 0; i < 3; ++i)
            if (control == p->channelRadios[i])
            {
                p->channelMode = i;
                p->modified = 1;
                RUR_MaintainMenus();
            }
    UpdateControls(p);
}

// Reads the three edit fields after a key reached one of them.
void ReadTypedTimes(PlaylistRecord* p)
{
    RURWin* doc = numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin ? &gafmWin[currRURWin] : nullptr;
    const double rate = Rate(p);
    auto read = [&](ControlRef field, int16_t units, double* frames)
    {
        std::string text = GetText(field);
        if (text.empty())
            return;
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        const double seconds = AWM_ReadTime(doc, rate, buffer.data(), units, 0.0);
        if (seconds >= 0)
            *frames = seconds * rate;
    };
    read(p->preRollField, plUnitsV, &p->preRoll);
    read(p->postRollField, plUnitsV, &p->postRoll);
    read(p->nudgeField, p->nudgeUnits, &p->nudgeAmount);
}

ControlKeyFilterResult MyControlKeyFilterProc(ControlRef control, int16_t* keyCode, int16_t*, EventModifiers*)
{
    gPLETTyping = 1;
    if (*keyCode == 0x24 || *keyCode == 0x4C || *keyCode == 0x34)
    {
        ClearKeyboardFocus(GetControlOwner(control));
        return kControlKeyFilterBlockKey;
    }
    return kControlKeyFilterPassKey;
}

} // namespace

// ---- the event list ---------------------------------------------------------------------------------

Boolean APS_EventCellText(const PlaylistRecord* p, int16_t index, OSType column, char* text, size_t size)
{
    const PlaylistEvent* e = APS_GetEvent(p, index);
    const SDDoor* d = p && p->timeline ? SD_GetDoor(p->timeline, index) : nullptr;
    if (!e || !d || size < 2)
        return false;
    text[0] = 0;
    char t[40];
    auto time = [&](double frames)
    {
        TimeText(p, std::trunc(frames), plUnitsV, t, true);
        std::snprintf(text, size, "%s", t);
    };
    const SDDoor* prev = index > 0 ? SD_GetDoor(p->timeline, int16_t(index - 1)) : nullptr;
    const SDDoor* next = index + 1 < p->eventCount ? SD_GetDoor(p->timeline, int16_t(index + 1)) : nullptr;
    switch (column)
    {
    case C("trak"):
        std::snprintf(text, size, "%ld", long(index + 1));
        break;
    case C("name"):
        std::snprintf(text, size, "%.32s", e->name);
        break;
    case C("tsof"):
        time(d->trackOffset);
        break;
    case C("strt"):
        time(d->start);
        break;
    case C("end "):
        time(d->end);
        break;
    case C("dura"):
        time(d->end - d->start);
        break;
    case C("gap "):
        time(-d->pauseOffset);
        break;
    case C("xfit"):
        time(prev ? std::max(0.0, prev->end - d->start) : 0.0);
        break;
    case C("xfot"):
        time(next ? std::max(0.0, d->end - next->start) : 0.0);
        break;
    case C("gain"):
    {
        const double unity = p->bits == 24 ? 8388607.0 : 32768.0;
        const double factor = e->gain / unity;
        std::snprintf(text, size, "%+2.1fdB", factor > 0 ? 20.0 * std::log10(factor) : -96.0);
        break;
    }
    case C("isrc"):
    {
        const unsigned char* code = e->trackCDText ? e->trackCDText->code : nullptr;
        char c[12];
        for (int i = 0; i < 12; ++i)
            c[i] = code && i < code[0] ? char(code[1 + i]) : ' ';
        std::snprintf(text, size, "%c%c-%c%c%c-%c%c-%c%c%c%c%c", c[0], c[1], c[2], c[3], c[4], c[5], c[6],
                      c[7], c[8], c[9], c[10], c[11]);
        break;
    }
    case C("emph"):
        std::snprintf(text, size, "%s", e->emphasis ? "X" : "");
        break;
    case C("copy"):
        std::snprintf(text, size, "%s", e->copyProtect ? "X" : "");
        break;
    case C("cdtx"):
        std::snprintf(text, size, "%s", e->cdTextEnabled ? "X" : "");
        break;
    default:
        return false;
    }
    return true;
}

OSStatus APS_EditEventCell(PlaylistRecord* p, int16_t index, OSType column, const char* text)
{
    PlaylistEvent* e = APS_GetEvent(p, index);
    SDControl* c = p ? p->timeline : nullptr;
    SDDoor* d = c ? SD_GetDoor(c, index) : nullptr;
    if (!e || !d || !text)
        return errDataBrowserPropertyNotSupported;
    const double rate = Rate(p);
    RURWin* doc = APS_DocumentForWindow(e->sourceWindow);
    const bool relative = text[0] == '+' || text[0] == '-';
    auto readFrames = [&](double base) -> double
    {
        // A leading sign makes the entry relative; the time itself is read without it.
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", relative ? text + 1 : text);
        const double frames = AWM_ReadTime(doc, rate, buffer, plUnitsV, 0.0) * rate;
        return relative ? base + (text[0] == '-' ? -frames : frames) : frames;
    };
    const uint16_t option = isPressed(0x3A) ? kSDOptionKey : 0;
    auto nudge = [&](int16_t door, int16_t mode, double delta)
    {
        if (!SD_PerformNudge(c, door, mode, delta, option, false, false))
            SysBeep(200);
        else
            APS_SyncPlaylistToSD(p, c);
    };
    const char* undo = nullptr;
    double one = index, two = 0;
    switch (column)
    {
    case C("name"):
        std::snprintf(e->name, sizeof e->name, "%s", text);
        undo = "Edit Name";
        break;
    case C("strt"):
    {
        const double start = readFrames(d->start);
        if (start >= d->end)
            return noErr;
        nudge(index, 2, start - d->start);
        two = start;
        undo = "Edit Start";
        break;
    }
    case C("end "):
    {
        const double end = readFrames(d->end);
        if (end <= d->start)
            return noErr;
        nudge(index, 3, end - d->end);
        two = end;
        undo = "Edit End";
        break;
    }
    case C("dura"):
    {
        const double duration = readFrames(d->end - d->start);
        nudge(index, 3, duration - (d->end - d->start));
        two = duration;
        undo = "Edit Duration";
        break;
    }
    case C("gap "):
    {
        const double gap = readFrames(0.0);
        if (gap < 0)
        {
            SysBeep(200);
            return noErr;
        }
        const SDDoor* prev = index > 0 ? SD_GetDoor(c, int16_t(index - 1)) : nullptr;
        const double current = prev ? d->start - prev->end : d->start;
        if (gap == 0 && current < 0)
            return noErr;
        nudge(index, 2, gap - current);
        SD_GetDoor(c, index)->pauseOffset = -gap;
        two = gap;
        undo = "Edit Gap";
        break;
    }
    case C("xfit"):
    {
        const double length = readFrames(0.0);
        if (index > 0)
        {
            const SDDoor* prev = SD_GetDoor(c, int16_t(index - 1));
            nudge(index, 2, (prev->end - d->start) - length);
            e->xfadeIn = int32_t(length);
        }
        two = length;
        undo = "Edit Duration";
        break;
    }
    case C("xfot"):
    {
        const double length = readFrames(0.0);
        if (index + 1 < p->eventCount)
        {
            // Only the next door moves, so that it overlaps this event by the new length; this
            // event's door is the one selected afterwards.
            const SDDoor* next = SD_GetDoor(c, int16_t(index + 1));
            const double delta = -((next->start - d->end) + length);
            SD_SelectDoor(c, -1, false);
            SD_SelectDoor(c, int16_t(index + 1), true);
            nudge(int16_t(index + 1), 2, delta);
            SD_SelectDoor(c, int16_t(index + 1), false);
            SD_SelectDoor(c, index, true);
        }
        two = length;
        undo = "Edit Duration";
        break;
    }
    case C("tsof"):
        d->trackOffset = readFrames(0.0);
        two = d->trackOffset;
        undo = "Edit Start Offset";
        break;
    case C("gain"):
    {
        char* end = nullptr;
        double dB = std::strtod(text, &end);
        if (end == text || std::isnan(dB))
            return noErr;
        // The renderer's gain is a 32-bit whole number: a typed gain is kept between -96 dB and the
        // largest gain that number holds.
        const double unity = p->bits == 24 ? 8388607.0 : 32768.0;
        dB = std::clamp(dB, -96.0, 20.0 * std::log10(double(INT32_MAX) / unity));
        const double factor = std::pow(10.0, dB / 20.0);
        e->gain = std::min(factor * unity, double(INT32_MAX));
        one = two = factor;
        undo = "Edit Gain Amount";
        break;
    }
    case C("isrc"):
    {
        // Typed as a person writes it (grouped with dashes or spaces, any case); a code that cannot be
        // an ISRC is refused with its message and the cell keeps the stored code.
        char code[256];
        std::snprintf(code, sizeof code, "%s", text);
        RUR_CleanCDTextCode(code);
        if (const char* problem = RUR_CDTextCodeProblem(code, int32_t(index) + 1))
        {
            ErrMessText(problem, 0);
            return noErr;
        }
        if (!e->trackCDText)
            return noErr;
        RUR_SetCDTextCode(e->trackCDText, code);
        p->modified = 1;
        APS_PlaylistMakeUndoable(p, "Edit ISRC", one, two);
        APS_RebuildPlaylistDB(p);
        return noErr;
    }
    default:
        return errDataBrowserPropertyNotSupported;
    }
    p->modified = 1;
    APS_RedrawDoors(p);
    APS_PlaylistMakeUndoable(p, undo, one, two);
    APS_RebuildPlaylistDB(p);
    return noErr;
}

OSStatus PLDB_itemDataCallback(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property,
                               void* itemData, Boolean setValue)
{
    PlaylistRecord* p = FromList(list);
    if (item == 0 || !p)
        return noErr;
    const int16_t index = int16_t(item - 1);
    if (setValue)
    {
        CFStringRef s = itemData ? *static_cast<CFStringRef*>(itemData) : nullptr;
        char text[256] = {};
        if (s)
            CFStringGetCString(s, text, sizeof text, kCFStringEncodingUTF8);
        return APS_EditEventCell(p, index, property, text);
    }
    switch (property)
    {
    case kDataBrowserItemIsActiveProperty:
    case kDataBrowserItemIsSelectableProperty:
    case kDataBrowserContainerIsOpenableProperty:
        *static_cast<Boolean*>(itemData) = true;
        return noErr;
    case kDataBrowserItemIsContainerProperty:
        *static_cast<Boolean*>(itemData) = false;
        return noErr;
    case kDataBrowserItemIsEditableProperty:
    {
        HIContentsList* l = HIContentsList_FromControl(list);
        OSType column = 0;
        if (l && l->lastClickColumn >= 0 && size_t(l->lastClickColumn) < std::size(kColumns))
            column = kColumns[size_t(l->lastClickColumn)].id;
        if (column)
            gLastDataBrowserColumnFiddle = column;
        *static_cast<Boolean*>(itemData) =
            column == C("name") || column == C("tsof") || column == C("strt") || column == C("end ") ||
            column == C("dura") || column == C("gap ") || column == C("xfit") || column == C("xfot") ||
            column == C("gain") || column == C("isrc");
        return noErr;
    }
    default:
        break;
    }
    char text[128];
    if (!APS_EventCellText(p, index, property, text, sizeof text))
        return errDataBrowserPropertyNotSupported;
    *static_cast<CFStringRef*>(itemData) = Str(text);
    return noErr;
}

namespace
{

// Moves door i (alone selected for the move, as the editors move one door at a time) by delta frames;
// the selection is restored afterwards.
void MoveDoorAlone(PlaylistRecord* p, int16_t i, int16_t mode, double delta)
{
    SDControl* c = p->timeline;
    std::vector<Boolean> remembered;
    for (int16_t k = 0; k < c->doorCount; ++k)
        remembered.push_back(SD_GetDoor(c, k)->selected);
    SD_SelectDoor(c, -1, false);
    SD_SelectDoor(c, i, true);
    if (!SD_PerformNudge(c, i, mode, delta, 0, false, false))
        SysBeep(200);
    for (int16_t k = 0; k < c->doorCount; ++k)
        SD_GetDoor(c, k)->selected = remembered[size_t(k)];
    APS_SyncPlaylistToSD(p, c);
}

} // namespace

void APS_HandleDatabrowserDoubleClick(PlaylistRecord* p, ControlRef, DataBrowserItemID item, OSType column)
{
    const int16_t clicked = int16_t(item - 1);
    PlaylistEvent* e = APS_GetEvent(p, clicked);
    SDControl* c = p ? p->timeline : nullptr;
    if (!e || !c)
        return;
    const double rate = Rate(p);
    const double unity = p->bits == 24 ? 8388607.0 : 32768.0;
    std::vector<int16_t> selected;
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (APS_EventIsSelected(p, i))
            selected.push_back(i);
    switch (column)
    {
    case C("gain"):
    {
        // The renderer's gain is a 32-bit whole number: the dialog offers no more than it holds.
        const float most = float(20.0 * std::log10(double(INT32_MAX) / unity));
        float dB = float(e->gain > 0 ? 20.0 * std::log10(e->gain / unity) : -96.0);
        if (APM_PollUserET(
                "Playlist Event Gain", "Gain Amount...", "dB",
                "Enter the gain for this playlist event.  Gain may be entered in decibels (6dB will "
                "double the volume, 0dB will not change the volume).",
                -96.0f, most, std::clamp(dB, -96.0f, most), &dB) != 0)
            return;
        const double factor = std::pow(10.0, double(dB) / 20.0);
        for (int16_t i : selected)
            APS_GetEvent(p, i)->gain = std::min(factor * unity, double(INT32_MAX));
        APS_PlaylistMakeUndoable(p, "Edit Gain Amount", factor, factor);
        break;
    }
    case C("gap "):
    {
        float seconds = float(e->gap / rate);
        if (APM_PollUserET(
                "Playlist Event Gap Time", "Gap Time:", "Seconds",
                "Enter the duration for this playlist event's gap in seconds.  The gap time designates "
                "the amount of silence before the playlist event begins playing.",
                0.0f, 32000.0f, seconds, &seconds) != 0)
            return;
        for (int16_t i : selected)
        {
            const SDDoor* d = SD_GetDoor(c, i);
            const SDDoor* prev = i > 0 ? SD_GetDoor(c, int16_t(i - 1)) : nullptr;
            const double current = prev ? d->start - prev->end : d->start;
            APS_GetEvent(p, i)->gap = int32_t(seconds * rate);
            SD_GetDoor(c, i)->pauseOffset = -seconds * rate;
            MoveDoorAlone(p, i, 2, seconds * rate - current);
        }
        p->modified = 1;
        APS_PlaylistMakeUndoable(p, "Edit Gap Time", 0, seconds);
        gDefaultGapTime = seconds;
        break;
    }
    case C("xfit"):
    {
        float seconds = float(e->xfadeIn / rate);
        if (APM_PollUserET(
                "Crossfade In Duration", "Crossfade time:", "Crossfade time",
                "Enter the duration for this crossfade.  The crossfade length controls the amount of "
                "audio used to smoothly transition between regions.",
                0.00001f, 32000.0f, seconds, &seconds) != 0)
            return;
        for (int16_t i : selected)
        {
            APS_GetEvent(p, i)->xfadeIn = int32_t(seconds * rate);
            if (i > 0)
                MoveDoorAlone(
                    p, i, 2, (SD_GetDoor(c, int16_t(i - 1))->end - SD_GetDoor(c, i)->start) - seconds * rate);
        }
        APS_PlaylistMakeUndoable(p, "Edit XFade In Time", 0, seconds);
        gDefaultInXFadeTime = seconds;
        break;
    }
    case C("xfot"):
    {
        float seconds = float(e->xfadeOut / rate);
        if (APM_PollUserET(
                "Crossfade Out Duration", "Crossfade time:", "Crossfade time",
                "Enter the duration for this crossfade.  The crossfade length controls the amount of "
                "audio used to smoothly transition between regions.",
                0.00001f, 32000.0f, seconds, &seconds) != 0)
            return;
        for (int16_t i : selected)
        {
            APS_GetEvent(p, i)->xfadeOut = int32_t(seconds * rate);
            // The next event moves so that it overlaps this one by the new length.
            if (i + 1 < p->eventCount)
                MoveDoorAlone(
                    p, int16_t(i + 1), 2,
                    -((SD_GetDoor(c, int16_t(i + 1))->start - SD_GetDoor(c, i)->end) + seconds * rate));
        }
        APS_PlaylistMakeUndoable(p, "Edit XFade Out Time", 0, seconds);
        gDefaultOutXFadeTime = seconds;
        break;
    }
    case C("xfis"):
    case C("xfos"):
    {
        if (!sEditEnvelope)
            return;
        const bool in = column == C("xfis");
        Envelope*& envelope = in ? e->fadeIn : e->fadeOut;
        // An event without a fade, or whose file gave its fade no points, plays that side at full
        // level: the editor starts from that, a flat line at 1.
        const bool empty = !envelope || envelope->points.empty();
        if (empty)
        {
            if (!envelope)
                envelope = new Envelope;
            NewEnvelope(envelope);
            NewSegment(envelope, 0.0f, 1.0f);
            NewSegment(envelope, 1.0f, 1.0f);
        }
        // The editor's time scale: the crossfade's length in milliseconds.
        const int32_t milliseconds = int32_t(double(in ? e->xfadeIn : e->xfadeOut) / rate * 1000.0);
        if (sEditEnvelope(envelope, in ? "Playlist Event Crossfade In" : "Playlist Event Crossfade Out",
                          milliseconds) != 0)
        {
            if (empty)
                NewEnvelope(envelope); // cancelled: the fade stays as it was
            return;
        }
        p->modified = 1;
        for (int16_t i : selected)
        {
            PlaylistEvent* other = APS_GetEvent(p, i);
            Envelope*& target = in ? other->fadeIn : other->fadeOut;
            if (other != e)
            {
                if (!target)
                    target = new Envelope;
                *target = *envelope;
            }
            if (in)
            {
                APS_RecomputeXFadeIn(p, i);
                if (i > 0)
                    APS_RecomputeXFadeOut(p, int16_t(i - 1));
            }
            else
            {
                if (i + 1 < p->eventCount)
                    APS_RecomputeXFadeIn(p, int16_t(i + 1));
                APS_RecomputeXFadeOut(p, i);
            }
        }
        APS_PlaylistMakeUndoable(p, in ? "Edit XFade In Envelope" : "Edit XFade Out Envelope", 0, 0);
        break;
    }
    case C("tsof"):
    {
        char text[40];
        TimeText(p, std::trunc(SD_GetDoor(c, clicked)->trackOffset), plUnitsV, text, true);
        Str255 entry;
        entry[0] = uint8_t(std::strlen(text));
        std::memcpy(entry + 1, text, entry[0]);
        if (APM_PollUserETString(
                "Edit Track Start Offset", "Enter the track start offset:", "",
                "The track start offset determines where the track start will actually start in a "
                "CD burned from the playlist or in the resulting regions in a playlist bounce.",
                entry) != 0)
            return;
        char typed[256];
        std::snprintf(typed, sizeof typed, "%.*s", int(entry[0]), reinterpret_cast<const char*>(entry + 1));
        const double seconds =
            AWM_ReadTime(APS_DocumentForWindow(e->sourceWindow), rate, typed, plUnitsV, 0.0);
        for (int16_t i : selected)
            SD_GetDoor(c, i)->trackOffset = seconds * rate;
        p->modified = 1;
        APS_PlaylistMakeUndoable(p, "Edit TS Offset Time", 0, seconds);
        APS_ValidatePlaylist(p, false);
        gDefaultTSOffset = seconds;
        break;
    }
    case C("name"):
    {
        // The event's source region, shown in its document; with Option that document comes forward.
        RURWin* doc = APS_DocumentForWindow(e->sourceWindow);
        const int16_t region = doc ? RUR_FindRegion(doc, e->regionID) : int16_t(-1);
        if (region < 0)
            return;
        AWM_HiliteAndShowRegion(doc, region, kbdOPT != 0);
        return;
    }
    case C("isrc"):
        // The clicked event's CD-Text and ISRC in their dialog; Cancel changes and records nothing.
        if (!RUR_DoCDTextSettings(e->trackCDText, int32_t(clicked) + 1))
            return;
        p->modified = 1;
        APS_PlaylistMakeUndoable(p, "Edit CD-TEXT", 0, 0);
        break;
    case C("emph"):
    case C("copy"):
    case C("cdtx"):
    {
        // The check box columns: a double click turns the flag over. The CD-Text flag, when turned on,
        // first shows the event's CD-Text in its dialog; the flag stays on whichever button closes it.
        uint8_t& flag = column == C("emph")   ? e->emphasis
                        : column == C("copy") ? e->copyProtect
                                              : e->cdTextEnabled;
        flag = flag ? 0 : 1;
        if (column == C("cdtx") && flag)
            RUR_DoCDTextSettings(e->trackCDText, int32_t(clicked) + 1);
        p->modified = 1;
        APS_PlaylistMakeUndoable(p,
                                 column == C("emph")   ? "Edit Emphasis"
                                 : column == C("copy") ? "Edit Copy Protect"
                                                       : "Edit CD-TEXT",
                                 0, 0);
        break;
    }
    default:
        return; // '#', Start, End and Duration open no editor: they are edited in place or not at all
    }
    APS_RedrawDoors(p);
    APS_DrawPlaylist(p, 1);
    APS_RebuildPlaylistDB(p);
}

void PLDB_itemNotificationCallback(ControlRef list, DataBrowserItemID item,
                                   DataBrowserItemNotification message)
{
    PlaylistRecord* p = FromList(list);
    switch (message)
    {
    case kDataBrowserEditStarted:
        gEditingTextInDrawer = 1;
        break;
    case kDataBrowserEditStopped:
        gEditingTextInDrawer = 0;
        break;
    case kDataBrowserItemDoubleClicked:
        if (p)
        {
            HIContentsList* l = HIContentsList_FromControl(list);
            if (l && l->lastClickColumn >= 0 && size_t(l->lastClickColumn) < std::size(kColumns))
            {
                gLastDataBrowserColumnFiddle = kColumns[size_t(l->lastClickColumn)].id;
                APS_HandleDatabrowserDoubleClick(p, list, item, gLastDataBrowserColumnFiddle);
            }
        }
        break;
    case kDataBrowserItemSelected:
        if (!gSyncingBrowser && p && p->timeline)
        {
            // The list's click selects this row only, unless it extended the selection.
            HIContentsList* l = HIContentsList_FromControl(list);
            for (int16_t i = 0; i < p->eventCount; ++i)
            {
                Boolean selected = false;
                if (l)
                    if (HIContentsList::Node* n = l->GetTreeNodeForItemID(DataBrowserItemID(i + 1)))
                        selected = n->info.selected != 0;
                SD_SelectDoor(p->timeline, i, selected);
            }
            if (!Playing())
                if (const SDDoor* d = SD_GetDoor(p->timeline, int16_t(item - 1)))
                    gPLTime = float(d->start / Rate(p));
            gPLWDWantsRefresh = 1;
            APS_ServeRefreshRequest(p);
            if (p->window)
                ClearKeyboardFocus(p->window);
        }
        break;
    default:
        break;
    }
}

Boolean PLDB_addDragItemCallback(ControlRef, DragRef drag, DataBrowserItemID item, DragItemRef* itemRef)
{
    PlaylistRecord* p = currPL;
    const PlaylistEvent* e = APS_GetEvent(p, int16_t(item - 1));
    if (!e)
        return false;
    *itemRef = item;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%u, trak\n", unsigned(item));
    AddDragItemFlavor(drag, item, kFlavorZeph, text, n, flavorSenderOnly);
    const int16_t doc = FindMyWindow(e->sourceWindow);
    const uint32_t id = CreateID(doc, e->regionID);
    AddDragItemFlavor(drag, item, kFlavorItem, &id, sizeof id, flavorSenderOnly);
    return true;
}

void APS_ConfigureDatabrowser(PlaylistRecord* p)
{
    ControlRef list = p->eventList;
    DataBrowserCallbacks callbacks{};
    callbacks.itemDataCallback = PLDB_itemDataCallback;
    callbacks.itemNotificationCallback = PLDB_itemNotificationCallback;
    callbacks.addDragItemCallback = PLDB_addDragItemCallback;
    if (HIContentsList_SetCallbacks(list, &callbacks) != noErr)
        FileErrorText(-1, "Adding callbacks to data browser.");
    DataBrowserCustomCallbacks custom{};
    custom.drawItemCallback = MyCustomDrawCallback;
    HIContentsList_SetCustomCallbacks(list, &custom);
    for (const Column& column : kColumns)
    {
        DataBrowserListViewColumnDesc desc;
        Str255 title;
        title[0] = uint8_t(std::strlen(column.title));
        std::memcpy(title + 1, column.title, title[0]);
        CFStringRef s = SetupColumn(&desc, title, column.id, column.minWidth, column.maxWidth);
        // The crossfade shapes are drawn, not written.
        if (column.id == C("xfis") || column.id == C("xfos"))
            desc.propertyDesc.propertyType = kDataBrowserCustomType;
        desc.propertyDesc.propertyFlags = kDataBrowserPropertyIsEditable;
        HIContentsList_AddColumn(list, &desc, kDataBrowserListViewAppendColumn);
        CFRelease(s);
    }
}

void MyCustomDrawCallback(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property,
                          DataBrowserItemState itemState, const Rect* rect, int16_t, Boolean)
{
    PlaylistRecord* p = FromList(list);
    const PlaylistEvent* e = p && item > 0 ? APS_GetEvent(p, int16_t(item - 1)) : nullptr;
    if (!rect || !e || (property != C("xfis") && property != C("xfos")))
        return;
    Rect cell = *rect;
    if (itemState & kDataBrowserItemIsSelected)
    {
        RGBForeColor(IsControlActive(list) ? &kHCLSelectedActive : &kHCLSelectedInactive);
        PaintRect(&cell);
        ForeColor(blackColor);
    }
    // The thumbnail fills the square in the middle of the cell.
    while (cell.right - cell.left > cell.bottom - cell.top)
    {
        ++cell.left;
        --cell.right;
    }
    const Envelope* envelope = property == C("xfis") ? e->fadeIn : e->fadeOut;
    if (envelope && sDrawEnvelopeBox)
        sDrawEnvelopeBox(envelope, cell, false, kThumbnailColor);
}

void APS_SyncDBSelectionStates(PlaylistRecord* p)
{
    if (!p || !p->timeline || p->eventCount == 0)
        return;
    for (int16_t i = 0; i < p->eventCount; ++i)
        SD_SelectDoor(p->timeline, i, APS_GetEvent(p, i)->selected != 0);
    APS_SyncBrowserToWDSelectionStats(p);
    APS_RedrawDoors(p);
}

void APS_SyncWDToBrowserSelectionStats(PlaylistRecord* p)
{
    if (!p || !p->showWaveform)
        return;
    if (!gPLWDWantsRefresh)
        gPLWDWantsRefresh = 2;
}

namespace
{

void RebuildList(PlaylistRecord* p)
{
    if (!p || !p->eventList)
        return;
    HIContentsList* l = HIContentsList_FromControl(p->eventList);
    if (!l)
        return;
    gSyncingBrowser = 1;
    std::vector<DataBrowserItemID> all;
    for (const auto& child : l->rowTree.children)
        all.push_back(child->info.itemID);
    if (!all.empty() &&
        HIContentsList_RemoveItems(p->eventList, 0, uint32_t(all.size()), all.data(), 0) != noErr)
        FileErrorText(-1, "Removing Data from Data Browser");
    std::vector<DataBrowserItemID> items;
    for (int16_t i = 0; i < p->eventCount; ++i)
        items.push_back(DataBrowserItemID(i + 1));
    if (!items.empty())
        HIContentsList_AddItems(p->eventList, 0, uint32_t(items.size()), items.data(), 0);
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (HIContentsList::Node* n = l->GetTreeNodeForItemID(DataBrowserItemID(i + 1)))
            n->info.selected = APS_EventIsSelected(p, i) ? 1 : 0;
    gSyncingBrowser = 0;
    l->Invalidate();
    UpdateDuration(p);
}

void SyncListToDoors(PlaylistRecord* p)
{
    RebuildList(p);
}

} // namespace

// ---- drops ------------------------------------------------------------------------------------------

namespace
{

bool SameFormat(const PlaylistRecord* p, RURWin* doc)
{
    if (doc->bits == 32)
    {
        ErrMessText("Zeph™ does not support 32-bit playlists.", 0);
        return false;
    }
    if (p->eventCount == 0)
        return true;
    RURWin* first = APS_DocumentForWindow(APS_GetEvent(p, 0)->sourceWindow);
    if (!first)
        return true;
    const int16_t channels = first->editList ? first->editList->channels : 1;
    if ((doc->editList ? doc->editList->channels : 1) != channels)
    {
        ErrMessText(channels == 2
                        ? "The playlist is stereo.  You may only add stereo regions to this playlist."
                        : "The playlist is mono.  You may only add mono regions to this playlist.",
                    0);
        return false;
    }
    if (doc->bits != first->bits)
    {
        ErrMessText("You may not mix 16 and 24-bit regions in the playlist.", 0);
        return false;
    }
    if (doc->rate != first->rate)
    {
        ErrMessText("You may not mix different sample rates in the playlist.", 0);
        return false;
    }
    return true;
}

void AddRegion(PlaylistRecord* p, int16_t docIndex, int16_t regionIndex)
{
    for (int16_t i = 0; i < p->eventCount; ++i)
        APS_GetEvent(p, i)->selected = 0;
    SD_SelectDoor(p->timeline, -1, false);
    if (APS_AddRegionToPlaylist(p, docIndex, regionIndex) != 1)
        return;
    if (gDestinationPart != -1)
        MyReceiver(uint32_t(p->eventCount));
    APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    APS_RebuildPlaylistDB(p);
    APS_DrawPlaylist(p, 1);
}

} // namespace

namespace
{
APSFileImporter sImportFile = nullptr;
APSBouncer sBounce = nullptr;
APSBurner sBurn = nullptr;
} // namespace

double gDefaultTSOffset = 0.0;

void APS_SetEnvelopeEditor(APSEnvelopeEditor edit)
{
    sEditEnvelope = edit;
}

void APS_SetEnvelopeBoxDrawer(APSEnvelopeBoxDrawer draw)
{
    sDrawEnvelopeBox = draw;
}

void APS_SetFileImporter(APSFileImporter import)
{
    sImportFile = import;
}

void APS_SetBouncer(APSBouncer bounce)
{
    sBounce = bounce;
}

void APS_SetBurner(APSBurner burn)
{
    sBurn = burn;
}

int16_t MyReceiver(uint32_t reference)
{
    PlaylistRecord* p = currPL;
    if (reference < kListIDBase)
    {
        if (!p || reference < 1 || int32_t(reference) > p->eventCount)
            return 0;
        const int16_t i = int16_t(reference - 1);
        int16_t d = gDestinationPart;
        if (d < -1 || d > p->eventCount)
            d = -1;
        if (d >= 0 && d < i)
        {
            APS_MovePlaylistEvent(p, i, d);
            APS_GetEvent(p, d)->selected = 1;
            ++gDestinationPart;
        }
        else if (d == -1 || i < d)
        {
            const int16_t to = d == -1 ? p->eventCount : d;
            APS_MovePlaylistEvent(p, i, to);
            if (PlaylistEvent* e = APS_GetEvent(p, int16_t(to - 1)))
                e->selected = 1;
        }
        p->modified = 1;
        RUR_MaintainMenus();
        APS_RebuildPlaylistDB(p);
        APS_ValidatePlaylist(p, 0);
        APS_DrawPlaylist(p, 1);
        return 0;
    }
    int16_t docIndex = -1, region = -1;
    DecodeID(reference, &docIndex, &region);
    if (gRMLMode != 0 || docIndex < 0 || docIndex >= numRURWin)
        return 0;
    RURWin* doc = &gafmWin[docIndex];
    if (region == -1 && doc->regionCount == 0)
    {
        Str255 title{};
        GetWTitle(doc->window, title);
        char name[64];
        std::snprintf(name, sizeof name, "%.*s", int(title[0]), reinterpret_cast<const char*>(title + 1));
        if (RUR_NewRegion(doc, 0, doc->editList ? doc->editList->length : 0, 0, 0, name, false, false) > 0)
        {
            RURWinToUpdate = docIndex;
            RUR_WinMakeUndoable(doc, "New Region", 0, 0, false);
        }
    }
    if (!p)
        return 0;
    if (Playing())
    {
        ErrMessText(
            "Zeph™ is unable to add a playlist event during playback.  Please stop audio playback before "
            "attempting to add a playlist event.",
            0);
        return 0;
    }
    if (!SameFormat(p, doc))
        return 0;
    if (region == -1)
    {
        const int16_t count = doc->regionCount;
        for (int16_t r = 0; r < count; ++r)
            AddRegion(p, docIndex, r);
    }
    else
    {
        const int16_t r = RUR_FindRegion(doc, region);
        if (r >= 0)
            AddRegion(p, docIndex, r);
    }
    return 0;
}

// The drop position in the event list: the event before which dropped items go (the row under the
// pointer), -1 below the last row or outside the list.
int16_t DropPosition(PlaylistRecord* p)
{
    HIContentsList* list = p && p->eventList ? HIContentsList_FromControl(p->eventList) : nullptr;
    if (!list || !p->showList)
        return -1;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(p->window));
    Point mouse{};
    GetMouse(&mouse);
    SetPort(saved);
    int32_t row = -1;
    if (list->rowsList->FindPart(mouse, &row) != 1 || row < 0 || row >= p->eventCount)
        return -1;
    return int16_t(row);
}

namespace
{

// A file without a type (files here carry none unless they were given one) is taken as audio by the
// ending of its name: the four accepted types' usual endings.
bool AudioFileName(const unsigned char* name)
{
    std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    for (const char* ending : {".wav", ".wave", ".aif", ".aiff", ".aifc", ".sd2"})
    {
        const std::string e = ending;
        if (n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

} // namespace

OSErr MyDragReceiveHandler(WindowRef, void*, DragRef drag)
{
    uint16_t count = 0;
    CountDragItems(drag, &count);
    gDestinationPart = DropPosition(currPL);
    int16_t insertion = gDestinationPart;
    uint32_t last = 0;
    int16_t moved = 0;
    bool firstBefore = false;
    for (uint16_t k = count; k >= 1; --k)
    {
        DragItemRef ref = 0;
        if (GetDragItemReferenceNumber(drag, k, &ref) != noErr)
            continue;
        FlavorFlags flags = 0;
        if (GetFlavorFlags(drag, ref, kFlavorZeph, &flags) == noErr)
        {
            uint32_t reference = ref;
            if (reference < kListIDBase)
            {
                if (moved == 0)
                    firstBefore = insertion == -1 || int32_t(reference) - 1 < insertion;
                // The rows still to come have moved up by one for each row already moved after them.
                if (firstBefore)
                    reference = uint32_t(int32_t(reference) - moved);
            }
            gDestinationPart = insertion;
            MyReceiver(reference);
            if (ref < kListIDBase)
            {
                ++moved;
                if (!firstBefore)
                    ++insertion;
            }
            last = ref;
            continue;
        }
        HFSFlavor hfs{};
        Size size = sizeof hfs;
        if (sImportFile && GetFlavorData(drag, ref, kDragFlavorTypeHFS, &hfs, &size, 0) == noErr)
        {
            const OSType t = hfs.fileType;
            if (t == C("AIFF") || t == C("Sd2f") || t == C("WAVE") || t == C(".WAV") ||
                (t == 0 && AudioFileName(hfs.fileSpec.name)))
            {
                const int16_t document = sImportFile(&hfs.fileSpec);
                if (document >= 0)
                    MyReceiver(CreateID(document, -1));
            }
        }
        last = ref;
    }
    HideDragHilite(drag);
    if (currPL && currPL->window)
    {
        SelectWindow(currPL->window);
        gPlaylistIsFront = 1;
        if (last != 0 && last < kListIDBase)
            APS_PlaylistMakeUndoable(currPL, "Rearrange Playlist", 0, 0);
    }
    gDestinationPart = -1;
    return noErr;
}

// ---- the toolbars' callback -------------------------------------------------------------------------

namespace
{

constexpr int16_t kAddMenuID = 445;

// The "Add" menu of the Add Event button: one item per region of the open documents, "document:
// region"; what each item stands for, and a summary of the documents and regions it was made from.
struct AddMenuItem
{
    int16_t document;
    int16_t region;
};
std::vector<AddMenuItem>& AddMenuItems()
{
    static std::vector<AddMenuItem> items;
    return items;
}
std::string& AddMenuMadeFrom()
{
    static std::string madeFrom;
    return madeFrom;
}

MenuRef AddMenu()
{
    if (MenuRef m = GetMenuHandle(kAddMenuID))
        return m;
    MenuRef m = NewMenu(kAddMenuID, reinterpret_cast<const unsigned char*>("\x03"
                                                                           "Add"));
    if (m)
        InsertMenu(m, hierMenu);
    return m;
}

// Refills the "Add" menu when the documents or their regions changed since it was made.
void RefreshAddMenu()
{
    std::string summary;
    for (int16_t d = 0; d < numRURWin; ++d)
    {
        const RURWin& w = gafmWin[d];
        summary += std::string(reinterpret_cast<const char*>(w.title + 1), w.title[0]) + '\n';
        for (int16_t r = 0; r < w.regionCount; ++r)
            summary +=
                std::to_string(w.regions[r].regionID) + (w.regions[r].name ? w.regions[r].name : "") + '\t';
    }
    MenuRef menu = AddMenu();
    if (!menu || summary == AddMenuMadeFrom())
        return;
    AddMenuMadeFrom() = summary;
    if (const uint16_t n = CountMenuItems(menu))
        DeleteMenuItems(menu, 1, n);
    AddMenuItems().clear();
    for (int16_t d = 0; d < numRURWin; ++d)
    {
        const RURWin& w = gafmWin[d];
        for (int16_t r = 0; r < w.regionCount; ++r)
        {
            const std::string text = std::string(reinterpret_cast<const char*>(w.title + 1), w.title[0]) +
                                     ": " + (w.regions[r].name ? w.regions[r].name : "");
            CFStringRef item = Str(text.c_str());
            AppendMenuItemTextWithCFString(menu, item, 0, 0, nullptr);
            CFRelease(item);
            AddMenuItems().push_back(AddMenuItem{d, r});
        }
    }
}

void StopAll(PlaylistRecord* p)
{
    if (!Playing())
        return;
    const uint8_t loop = p ? p->auditionLoop : 0;
    if (p)
        p->auditionLoop = 0;
    for (int guard = 0; Playing() && guard < 1000; ++guard)
    {
        for (int16_t i = 0; i < numAQ.load() && i < kMaxAQEvents; ++i)
            audio_Q[i].state = 4;
        RUR_TaskManager();
    }
    if (p)
        p->auditionLoop = loop;
}

void PlayFrom(PlaylistRecord* p, double startFrame)
{
    APS_ValidatePlaylist(p, 0);
    const double rate = Rate(p);
    RUR_AQAdd(p, int32_t(std::max(0.0, startFrame)), int32_t(APS_GetLastPlaylistTime(p) * rate), 0, 1.0f, -1,
              -1);
}

void SelectTrack(PlaylistRecord* p, bool next)
{
    if (p->eventCount == 0)
        return;
    const bool wasPlaying = Playing();
    if (wasPlaying)
        StopAll(p);
    int16_t last = -1;
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (APS_EventIsSelected(p, i))
            last = i;
    const bool command = isPressed(0x37) || isPressed(0x3A), control = isPressed(0x3B);
    if (command && !control)
        SelectOnly(p, next ? int16_t(p->eventCount - 1) : int16_t(0));
    else if (!control)
    {
        int16_t pick = 0;
        if (last >= 0)
            pick = next ? int16_t((last + 1) % p->eventCount)
                        : int16_t((last + p->eventCount - 1) % p->eventCount);
        SelectOnly(p, pick);
    }
    else
        return;
    APS_SyncDBSelectionStates(p);
    if (wasPlaying)
        PlayFrom(p, APS_GetFirstSelectedEventTime(p) * Rate(p));
}

// Fast Forward and Rewind held while the playlist plays: every pass while the button is held moves the
// play position half a second (through the audio driver, whole refills of about half a second
// forward and one second back), waits 5 ticks and lets the window follow. Rewinding stops at 0.
void Wind(PlaylistRecord* p, bool forward)
{
    const double rate = Rate(p);
    const bool driver = gSoundOutputDevice == kOutputDeviceDriver;
    for (;;)
    {
        Point where{};
        uint32_t modifiers = 0;
        MouseTrackingResult result = 0;
        TrackMouseLocationWithOptions(nullptr, 0, 0.001, &where, &modifiers, &result);
        int64_t at = SamplesPlayed.load();
        if (forward)
            at += driver ? APS_GetASIOBufferIncrement(int32_t(rate * 0.5)) : int64_t(0.5 * rate);
        else
            at = std::max<int64_t>(
                0, at - (driver ? APS_GetASIOBufferIncrement(int32_t(rate)) : int64_t(0.5 * rate)));
        SamplesPlayed.store(int32_t(std::min<int64_t>(at, INT32_MAX)));
        Delay(5, nullptr);
        if (currAQ >= 0 && currAQ < kMaxAQEvents)
            APS_FollowAudio(currAQ);
        if (result == kMouseTrackingMouseUp || !Button() || !Playing())
            break;
    }
}

void Nudge(PlaylistRecord* p, bool out, double amount)
{
    SDControl* c = p->timeline;
    if (!c || long(amount) == 0)
        return;
    const int16_t i = APS_GetFirstSelectedEvent(p);
    const bool option = isPressed(0x3A);
    std::vector<Boolean> remembered;
    const bool isolate = out || !c->shuffle;
    if (isolate)
    {
        for (int16_t k = 0; k < c->doorCount; ++k)
            remembered.push_back(SD_GetDoor(c, k)->selected);
        SD_SelectDoor(c, -1, false);
        if (i >= 0)
            SD_SelectDoor(c, i, true);
    }
    bool moved = false;
    if (i >= 0)
    {
        if (!out)
            moved = SD_PerformNudge(c, i, 2, amount, 0, false, option);
        else if (i > 0)
        {
            SD_SelectDoor(c, i, false);
            SD_SelectDoor(c, int16_t(i - 1), true);
            moved = SD_PerformNudge(c, int16_t(i - 1), 2, amount, 0, false, option);
            SD_SelectDoor(c, int16_t(i - 1), false);
            SD_SelectDoor(c, i, true);
        }
    }
    if (moved)
    {
        for (int16_t k = 0; k < c->doorCount; ++k)
            c->totalLength = std::max(c->totalLength, SD_GetDoor(c, k)->end);
        APS_SyncPlaylistToSD(p, c);
    }
    if (isolate)
        for (int16_t k = 0; k < c->doorCount && size_t(k) < remembered.size(); ++k)
            SD_GetDoor(c, k)->selected = remembered[size_t(k)];
    APS_RedrawDoors(p);
    APS_PlaylistMakeUndoable(p, "Nudge Playlist Event", 0, 0);
    APS_RebuildPlaylistDB(p);
}

void Butt(PlaylistRecord* p)
{
    SDControl* c = p->timeline;
    bool any = false, changed = false;
    for (int16_t i = 0; c && i < c->doorCount; ++i)
    {
        if (!APS_EventIsSelected(p, i))
            continue;
        any = true;
        SDDoor* d = SD_GetDoor(c, i);
        const double start = i > 0 ? SD_GetDoor(c, int16_t(i - 1))->end : (p->audioCD ? 2.0 * Rate(p) : 0.0);
        const double length = d->end - d->start;
        if (start != d->start)
            changed = true;
        d->start = start;
        d->end = start + length;
        d->sourceEnd = d->sourceStart + length;
    }
    if (changed)
    {
        APS_SyncPlaylistToSD(p, c);
        APS_PlaylistMakeUndoable(p, "Butt Playlist Events", 0, 0);
        p->modified = 1;
        APS_RebuildPlaylistDB(p);
        APS_DrawPlaylist(p, 1);
    }
    if (!any || !changed)
        SysBeep(200);
}

void Delete(PlaylistRecord* p)
{
    if (Playing())
    {
        ErrMessText(
            "Zeph™ is unable to delete a playlist items during playback.  Please stop audio playback before "
            "attempting to delete a playlist item.",
            0);
        return;
    }
    for (bool again = true; again;)
    {
        again = false;
        for (int16_t i = 0; i < p->eventCount; ++i)
            if (APS_EventIsSelected(p, i))
            {
                APS_DeletePlaylistEvent(p, i);
                again = true;
                break;
            }
    }
    APS_PlaylistMakeUndoable(p, "Delete Playlist Events", 0, 0);
    APS_RebuildPlaylistDB(p);
    APS_DrawPlaylist(p, 1);
}

} // namespace

void myPlaylistTBCB(OSType code, long refCon, KTBToolbar* toolbar, int16_t state)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    if (!p)
        return;
    if (gEditingTextInDrawer)
        SysBeep(200);
    else
        switch (code)
        {
        case C("PLAY"):
        {
            double start = double(gPLTime) * Rate(p);
            if (kbdCMD)
                start = std::max(0.0, start - double(prerollTime) / 1000.0 * Rate(p));
            PlayFrom(p, start);
            break;
        }
        case C("STOP"):
            StopAll(p);
            break;
        case C("NTRK"):
            SelectTrack(p, true);
            break;
        case C("PTRK"):
            SelectTrack(p, false);
            break;
        case C("FFWD"):
        case C("REWI"):
            // While playing they wind as long as the button is held; else they step as the track items.
            if (Playing() && p->eventCount > 0)
                Wind(p, code == C("FFWD"));
            else
                SelectTrack(p, code == C("FFWD"));
            break;
        case C("DELE"):
            Delete(p);
            break;
        case C("BUTT"):
            Butt(p);
            break;
        case C("SYNC"):
            APS_SyncPlaylistEventsSource(p);
            break;
        case C("DUPE"):
            APS_DuplicatePlaylistEvents(p);
            break;
        case C("NIFF"):
            Nudge(p, false, std::trunc(p->nudgeAmount));
            break;
        case C("NIRW"):
            Nudge(p, false, -std::trunc(p->nudgeAmount));
            break;
        case C("NOFF"):
            Nudge(p, true, std::trunc(p->nudgeAmount));
            break;
        case C("NORW"):
            Nudge(p, true, -std::trunc(p->nudgeAmount));
            break;
        case C("AUDI"):
        case C("AUDO"):
        case C("AUDB"):
            gPLAuditionKind = code;
            gAuditionWithRoll = isPressed(0x3B) ? 1 : 0;
            APS_StartAudition(p);
            break;
        case C("AUDL"):
            p->auditionLoop = state == kKTBOn ? 1 : 0;
            p->modified = 1;
            RUR_MaintainMenus();
            break;
        case C("ZOIN"):
        case C("ZOUT"):
            if (p->showWaveform)
            {
                SD_Zoom(p->timeline, code == C("ZOIN") ? 0.5 : 2.0);
                APS_RedrawDoors(p);
            }
            break;
        case C("LINR"):
        case C("STAG"):
            if (p->showWaveform && p->timeline)
            {
                gSlidingDoorsStaggerPref = code == C("STAG");
                p->timeline->stagger = gSlidingDoorsStaggerPref;
                p->modified = 1;
                RUR_MaintainMenus();
                APS_LayoutPlaylist(p, nullptr);
            }
            break;
        case C("SLIP"):
        case C("SHUF"):
            if (p->timeline)
            {
                p->timeline->shuffle = code == C("SLIP") ? state != kKTBOn : state == kKTBOn;
                p->modified = 1;
                RUR_MaintainMenus();
            }
            break;
        case C("ADEV"):
        {
            const int16_t chosen = toolbar ? KTB_GetLastMenuSelection(toolbar, code) : int16_t(0);
            if (chosen < 1 || size_t(chosen) > AddMenuItems().size())
                break;
            const AddMenuItem item = AddMenuItems()[size_t(chosen - 1)];
            if (item.document >= numRURWin || !SameFormat(p, &gafmWin[item.document]))
                break;
            if (APS_AddRegionToPlaylist(p, item.document, item.region) == 1)
                APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
            break;
        }
        case C("CFAD"):
        {
            // The preset chosen from the attached menu: item n is preset n.
            const int16_t chosen = toolbar ? KTB_GetLastMenuSelection(toolbar, code) : int16_t(0);
            if (chosen >= 1 && chosen <= 5)
                APS_AssignXFade(p, chosen);
            break;
        }
        case C("BOUN"):
            if (APS_GetFirstSelectedEvent(p) < 0)
                ErrMessText("You must first select the events in the playlist window that you wish to use.",
                            0);
            else if (sBounce)
                sBounce(p);
            else
                SysBeep(200);
            break;
        case C("DSDI"):
            // The disc's CD-Text and catalogue number. Undo keeps no copy of the disc's block, so OK
            // only marks the playlist changed.
            if (RUR_DoCDTextSettings(p->discCDText, 0))
                p->modified = 1;
            break;
        case C("BURN"):
            if (sBurn)
                sBurn();
            else
                SysBeep(200);
            break;
        default:
            SysBeep(200);
            break;
        }
    if (toolbar && code != C("STOP") && code != C("PLAY") && code != C("AUDL") && code != C("LINR") &&
        code != C("STAG") && code != C("SLIP") && code != C("SHUF"))
        KTB_SetToolbarItemState(toolbar, code, kKTBOff, false);
    UpdateControls(p);
}

// ---- drawing, events and keys -----------------------------------------------------------------------

namespace
{

// The playlist clock over the jog area: gPLTime at the playlist's rate, in black on the window's grey,
// over the room between the edit tools and the transport (erased first, so no digit of the time
// before stays). Draws into the window's port; the current port is kept.
void DrawClock(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(p->window));
    RGBColor fore{}, back{};
    GetForeColor(&fore);
    GetBackColor(&back);
    const RGBColor grey{56000, 56000, 56000}, black{0, 0, 0};
    RGBBackColor(&grey);
    RGBForeColor(&black);
    const int16_t h = int16_t(gPlaylistCenter - 30);
    const Rect port = PortRect(p->window);
    Rect room{8, int16_t(std::min<int>(h, 10 + ToolbarWidth(p->editToolbar) + 2)), 28,
              int16_t(std::max<int>(h + 1, port.right - 18 - ToolbarWidth(p->transportToolbar) - 2))};
    EraseRect(&room);
    char t[40];
    TimeText(p, double(gPLTime) * Rate(p), plUnitsV, t, true);
    Str255 s;
    s[0] = uint8_t(std::strlen(t));
    std::memcpy(s + 1, t, s[0]);
    CA_DrawSmallAppTextL(s, h, 18, false);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    SetPort(saved);
}

// What the clock and the follow of the playback layer draw while the window is not being updated: the
// clock, and the pane with its play bar; each shown at once.
void PlaybackDrawClock(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    DrawClock(p);
    QDFlushPortBuffer(GetWindowPort(p->window), nullptr);
}

void PlaybackDrawDoors(PlaylistRecord* p)
{
    if (!p || !p->window || !p->showWaveform || !p->timeline)
        return;
    SD_DrawDoors(p->timeline, 0);
    QDFlushPortBuffer(GetWindowPort(p->window), nullptr);
}

void DrawWindow(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(p->window));
    Rect all = PortRect(p->window);
    // The port keeps its clip through a resize: a window made larger is drawn in its new part too.
    ClipRect(&all);
    RGBColor back{56000, 56000, 56000}, black{0, 0, 0};
    RGBBackColor(&back);
    EraseRect(&all);
    RGBForeColor(&black);
    UpdateDuration(p);
    // The group boxes of the control strip.
    for (ControlRef box : p->groupBoxes)
        if (box)
        {
            Rect r{};
            GetControlBounds(box, &r);
            FrameRect(&r);
        }
    DrawClock(p);
    RGBColor white{65535, 65535, 65535};
    RGBBackColor(&white);
    DrawControls(p->window);
    if (p->eventList && p->showList)
        Draw1Control(p->eventList);
    for (KTBToolbar* tb : {p->transportToolbar, p->editToolbar, p->nudgeOutToolbar, p->nudgeInToolbar,
                           p->auditionToolbar, p->zoomToolbar, p->viewToolbar, p->slipToolbar})
        if (tb)
            KTB_ToolbarRefresh(tb);
    if (p->showWaveform)
        SD_DrawDoors(p->timeline, 0);
    SetPort(saved);
}

// Changes only ask for a redraw: the next update draws the window once, however many changes came.
void AskDraw(PlaylistRecord* p)
{
    Invalidate(p);
}

void RedrawDoors(PlaylistRecord* p)
{
    if (p && p->window && p->timeline)
    {
        Rect pane = p->timeline->bounds;
        InvalWindowRect(p->window, &pane);
    }
}

void UpdateSlider(SDControl* c, double viewStart)
{
    PlaylistRecord* p = Owner(c);
    if (!p || !p->paneScrollBar)
        return;
    if (c->viewEnd - c->viewStart < c->totalLength && c->totalLength > 0)
    {
        SetControl32BitMaximum(p->paneScrollBar, 32767);
        SetControl32BitValue(p->paneScrollBar, int32_t(viewStart / c->totalLength * 32767));
        HiliteControl(p->paneScrollBar, 0);
    }
    else
    {
        SetControl32BitMaximum(p->paneScrollBar, 0);
        SetControl32BitValue(p->paneScrollBar, 0);
        HiliteControl(p->paneScrollBar, 255);
    }
}

void dmyPLWDScrollAction(ControlRef bar, ControlPartCode part)
{
    PlaylistRecord* p = currPL;
    if (!p || !p->timeline || p->timeline->totalLength <= 0)
        return;
    SDControl* c = p->timeline;
    const int32_t page = int32_t((c->viewEnd - c->viewStart) / c->totalLength * 32767 / 12);
    int32_t value = GetControl32BitValue(bar);
    if (part == 20)
        value -= page;
    else if (part == 21)
        value += page;
    else if (part == 22)
        value -= 11 * page;
    else if (part == 23)
        value += 11 * page;
    SetControl32BitValue(bar, value);
    value = GetControl32BitValue(bar);
    SD_ScrollTo(c, value / 32767.0 * c->totalLength);
    SD_DrawDoors(c, 0);
}

ControlRef StaticText(WindowRef w, int top, int left, int bottom, int right, const char* text)
{
    ControlRef c = nullptr;
    const Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    CFStringRef s = Str(text);
    CreateStaticTextControl(w, &r, s, nullptr, &c);
    CFRelease(s);
    SmallFont(c);
    return c;
}

ControlRef EditField(WindowRef w, int top, int left, int bottom, int right)
{
    ControlRef c = nullptr;
    const Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    CFStringRef s = Str("0.5");
    CreateEditUnicodeTextControl(w, &r, s, false, nullptr, &c);
    CFRelease(s);
    SmallFont(c);
    if (c)
    {
        ControlKeyFilterUPP filter = NewControlKeyFilterUPP(MyControlKeyFilterProc);
        SetControlData(c, kControlNoPart, kControlEditTextKeyFilterTag, sizeof filter, &filter);
    }
    return c;
}

ControlRef Box(WindowRef w, int top, int left, int bottom, int right, const char* title, int value,
               bool radio)
{
    ControlRef c = nullptr;
    const Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    CFStringRef s = Str(title);
    if (radio)
        CreateRadioButtonControl(w, &r, s, value, false, &c);
    else
        CreateCheckBoxControl(w, &r, s, value, false, &c);
    CFRelease(s);
    SmallFont(c);
    if (c)
        SetControlAction(c, dmyDisclosureAction);
    return c;
}

ControlRef Disclosure(WindowRef w, int top, const char* title)
{
    ControlRef c = nullptr;
    const Rect r{int16_t(top), 0, int16_t(top + 12), 180};
    CFStringRef s = Str(title);
    CreateDisclosureTriangleControl(w, &r, 0, s, 1, true, false, &c);
    CFRelease(s);
    SmallFont(c);
    if (c)
        SetControlAction(c, dmyDisclosureAction);
    return c;
}

// Menu 444, the crossfade presets of the Crossfades button.
MenuRef CrossfadeMenu()
{
    constexpr int16_t kCrossfadeMenuID = 444;
    if (MenuRef m = GetMenuHandle(kCrossfadeMenuID))
        return m;
    MenuRef m = GetMenu(kCrossfadeMenuID);
    if (m)
        InsertMenu(m, hierMenu);
    return m;
}

MenuRef UnitsMenu()
{
    if (MenuRef m = GetMenuHandle(kUnitsMenuID))
        return m;
    MenuRef m = GetMenu(kUnitsMenuID);
    if (m)
        InsertMenu(m, hierMenu);
    return m;
}

void MakeToolbars(PlaylistRecord* p)
{
    WindowRef w = p->window;
    const OSType tran = C("TRAN"), plop = C("PLOP");
    p->transportToolbar =
        KTB_NewToolbar(w, Point{0, 18}, false, true, true, 1, 0.44f, myPlaylistTBCB, long(p));
    AddItems(p->transportToolbar,
             {{"Next Track", "NTRK"},
              {"Fast Forward", "FFWD"},
              {"Play", "PLAY"},
              {"Stop", "STOP"},
              {"Rewind", "REWI"},
              {"Previous Track", "PTRK"}},
             tran,
             {"Move to the next track", "Fast Forward the playlist", "Play the playlist", "Stop the playlist",
              "Rewind the playlist", "Move to the previous track"});
    KTB_ToolbarItemDontTrack(p->transportToolbar, C("FFWD"));
    KTB_ToolbarItemDontTrack(p->transportToolbar, C("REWI"));
    p->editToolbar = KTB_NewToolbar(w, Point{0, 10}, false, true, true, 0, 0.44f, myPlaylistTBCB, long(p));
    AddItems(p->editToolbar,
             {{"Crossfades", "CFAD"},
              {"Add Event", "ADEV"},
              {"Duplicate", "DUPE"},
              {"Butt", "BUTT"},
              {"Sync", "SYNC"},
              {"Burn Info", "DSDI"},
              {"Trash", "DELE"},
              {"Spacer", "SPAC"},
              {"Burn Audio CD", "BURN"},
              {"Bounce to New File", "BOUN"}},
             plop,
             {"Change the crossfade of the selected playlist event",
              "Add a region from an open audio document to the playlist", "Duplicate Playlist Events",
              "Move selected playlist start times to previous event end times",
              "Sync selected playlist event times to source document", "Audio Compact Disc Info",
              "Delete playlist event", "Spacer", "Burn Playlist to Audio CD",
              "Bounce Playlist to new audio document"});
    RefreshAddMenu();
    KTB_ToolbarItemAttachMenu(p->editToolbar, C("ADEV"), AddMenu());
    KTB_ToolbarItemAttachMenu(p->editToolbar, C("CFAD"), CrossfadeMenu());
    // The nudge and audition toolbars are laid out in the control strip (LayoutControlStrip), at the
    // size that fits its rows.
    p->nudgeOutToolbar =
        KTB_NewToolbar(w, Point{60, 400}, false, true, true, 1, kStripToolbarScale, myPlaylistTBCB, long(p));
    AddItems(p->nudgeOutToolbar, {{"Nudge Right", "NOFF"}, {"Nudge Left", "NORW"}}, plop,
             {"Nudge out playlist event later in timeline", "Nudge out playlist event earlier in timeline"});
    p->nudgeInToolbar =
        KTB_NewToolbar(w, Point{38, 400}, false, true, true, 1, kStripToolbarScale, myPlaylistTBCB, long(p));
    AddItems(p->nudgeInToolbar, {{"Nudge Right", "NIFF"}, {"Nudge Left", "NIRW"}}, plop,
             {"Nudge in playlist event later in timeline", "Nudge in playlist event earlier in timeline"});
    for (KTBToolbar* t : {p->nudgeOutToolbar, p->nudgeInToolbar})
        for (OSType code : {C("NOFF"), C("NORW"), C("NIFF"), C("NIRW")})
            KTB_ToolbarItemDontTrack(t, code);
    p->auditionToolbar =
        KTB_NewToolbar(w, Point{38, 116}, false, true, true, 0, kStripToolbarScale, myPlaylistTBCB, long(p));
    AddItems(p->auditionToolbar,
             {{"Audition In", "AUDI"},
              {"Audition Out", "AUDO"},
              {"Audition Both", "AUDB"},
              {"Spacer", "SPAC"},
              {"Audition Loop", "AUDL"}},
             plop, {"Audition XFade In", "Audition XFade Out", "Audition XFade", "Spacer", "Audition Loop"});
}

Boolean CreateWindow(PlaylistRecord* p)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    const Rect bounds{180, 170, 608, 1160};
    WindowRef w = nullptr;
    const WindowAttributes attributes = kWindowCloseBoxAttribute | kWindowFullZoomAttribute |
                                        kWindowCollapseBoxAttribute | kWindowResizableAttribute |
                                        kWindowCompositingAttribute | kWindowStandardHandlerAttribute |
                                        kWindowLiveResizeAttribute;
    if (CreateNewWindow(kDocumentWindowClass, attributes, &bounds, &w) != noErr || !w)
        return false;
    // The window keeps its creation width: the control strip's right-hand controls are laid out from
    // the right edge and meet the left-hand ones at about 850 pixels. It may be made as narrow as 390.
    p->window = w;
    gPlaylistWindowWidth = 390;
    static const EventTypeSpec kinds[] = {
        {kEventClassWindow, kEventWindowClose},
        {kEventClassWindow, kEventWindowActivated},
        {kEventClassWindow, kEventWindowDeactivated},
        {kEventClassWindow, kEventWindowDrawContent},
        {kEventClassWindow, kEventWindowBoundsChanging},
        {kEventClassWindow, kEventWindowBoundsChanged},
        {kEventClassMouse, kEventMouseDown},
        {kEventClassMouse, kEventMouseWheelMoved},
        {kEventClassKeyboard, kEventRawKeyDown},
        {kEventClassKeyboard, kEventRawKeyUp},
    };
    InstallWindowEventHandler(w, RUR_PLWindowEventHandler, sizeof kinds / sizeof kinds[0], kinds, p,
                              &p->windowHandlerRef);
    Rect grown = PortRect(w);
    InsetRect(&grown, -32, -32);
    if (NewGWorld(&p->offscreen, 32, &grown, nullptr, nullptr, 0) != noErr || !p->offscreen)
    {
        p->offscreen = nullptr;
        RemoveEventHandler(p->windowHandlerRef);
        p->windowHandlerRef = nullptr;
        DisposeWindow(w);
        p->window = nullptr;
        SetPort(saved);
        return false;
    }
    SetPort(GetWindowPort(w));
    p->showWaveform = 1;
    p->showList = 1;
    p->audioCD = 1;
    p->channelMode = 2;
    p->preRoll = p->postRoll = 44100.0;
    p->nudgeAmount = 588.0;
    p->nudgeUnits = plUnitsV;
    const int W0 = W(PortRect(w));
    Rect list{};
    APS_ComputeDatabrowserRect(p, &list);
    const Rect frame{int16_t(list.top + 32), list.left, list.bottom, list.right};
    if (HIContentsList_Create(&p->eventList, &frame, w) == noErr)
        APS_ConfigureDatabrowser(p);
    AttachTimeline(p);
    {
        Rect pane{};
        APS_ComputeWavedisplayRect(w, true, true, &pane, nullptr);
        ControlRef bar = nullptr;
        const Rect r{pane.bottom, pane.left, int16_t(pane.bottom + 16), pane.right};
        CreateScrollBarControl(w, &r, 0, 0, 0, 0, true, dmyPLWDScrollAction, &bar);
        p->paneScrollBar = bar;
        if (bar)
            SetControlReference(bar, long(p->timeline));
    }
    p->groupBoxes[0] = nullptr;
    {
        ControlRef box = nullptr;
        Rect r{32, 8, 82, 334};
        CreateUserPaneControl(w, &r, 0, &box);
        p->groupBoxes[0] = box;
        r = Rect{32, 340, 82, int16_t(W0 - 16)};
        CreateUserPaneControl(w, &r, 0, &box);
        p->groupBoxes[1] = box;
    }
    p->staticTexts[kXFadeLabel] = StaticText(w, 38, 20, 52, 120, "X-Fade Audition:");
    p->staticTexts[kPrerollLabel] = StaticText(w, 62, 74, 76, 118, "Preroll:");
    p->preRollField = EditField(w, 62, 120, 76, 194);
    p->staticTexts[kPostrollLabel] = StaticText(w, 62, 200, 76, 254, "Postroll:");
    p->postRollField = EditField(w, 62, 250, 76, 324);
    p->staticTexts[kSlipLabel] = StaticText(w, 49, 349, 63, 489, "Slip/Shuffle:");
    p->staticTexts[kNudgeInLabel] = StaticText(w, 38, W0 - 501, 52, W0 - 413, "Nudge In:");
    p->staticTexts[kOutLabel] = StaticText(w, 62, W0 - 472, 76, W0 - 384, "Out:");
    p->staticTexts[kByLabel] = StaticText(w, 50, W0 - 390, 64, W0 - 372, "by");
    p->nudgeField = EditField(w, 50, W0 - 360, 64, W0 - 286);
    UnitsMenu();
    {
        ControlRef popup = nullptr;
        const Rect r{49, int16_t(W0 - 276), 64, int16_t(W0 - 146)};
        CreatePopupButtonControl(w, &r, nullptr, kUnitsMenuID, false, 0, 0, 0, &popup);
        SmallFont(popup);
        p->unitsPopup = popup;
    }
    p->preserveTimingBox = Box(w, 34, W0 - 136, 48, W0 + 4, "Preserve Timing", 0, false);
    p->scrollRegionsBox = Box(w, 49, W0 - 136, 63, W0 + 4, "Scroll Regions", 0, false);
    p->audioCDBox = Box(w, 64, W0 - 136, 78, W0 + 4, "Audio CD Playlist", 1, false);
    Rect pane{};
    APS_ComputeWavedisplayRect(w, true, true, &pane, nullptr);
    p->waveformDisclosure = Disclosure(w, pane.top, "Waveform View:");
    const char* radios[3] = {"L", "R", "L+R"};
    for (int i = 0; i < 3; ++i)
        p->channelRadios[i] =
            Box(w, pane.top + 18, 136 + 48 * i, pane.top + 34, 186 + 48 * i, radios[i], i == 2, true);
    p->staticTexts[kViewLabel] = StaticText(w, pane.top + 18, 90, pane.top + 32, 140, "View:");
    p->staticTexts[kZoomLabel] = StaticText(w, pane.top + 18, W0 - 100, pane.top + 32, W0 - 58, "Zoom:");
    p->listDisclosure = Disclosure(w, list.top + 16, "List View:");
    p->staticTexts[kDurationText] = StaticText(w, list.top + 14, W0 - kDurationWidth - 20, list.top + 28,
                                               W0 - 20, "Program Duration: 00:00:00.00");
    const int16_t open = int16_t(numRURWin);
    MoveWindow(w, int16_t(8 + 16 * open), int16_t(108 + 16 * open), false);
    SetWTitle(w, reinterpret_cast<const unsigned char*>("\x11Untitled Playlist"));
    MakeToolbars(p);
    APS_SetupWDToolbars(p, true);
    currPL = p;
    SetPort(saved);
    ShowWindow(w);
    SelectWindow(w);
    gPlaylistIsFront = 1;
    APS_LayoutPlaylist(p, nullptr);
    // The layout found the narrowest width that holds the control strips.
    if (const Rect port = PortRect(w); W(port) < gPlaylistWindowWidth)
        SizeWindow(w, gPlaylistWindowWidth, H(port), true);
    UpdateControls(p);
    DrawWindow(p);
    InstallReceiveHandler(MyDragReceiveHandler, w, p);
    return true;
}

void DisposeWindowOf(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    for (KTBToolbar** t : {&p->transportToolbar, &p->editToolbar, &p->nudgeOutToolbar, &p->nudgeInToolbar,
                           &p->auditionToolbar, &p->zoomToolbar, &p->viewToolbar, &p->slipToolbar})
    {
        KTB_DisposeToolbar(*t);
        *t = nullptr;
    }
    DropAllOutlines();
    RemoveReceiveHandler(MyDragReceiveHandler, p->window);
    if (p->windowHandlerRef)
        RemoveEventHandler(p->windowHandlerRef);
    p->windowHandlerRef = nullptr;
    if (p->eventList)
        HIContentsList_Dispose(p->eventList);
    p->eventList = nullptr;
    if (p->offscreen)
        DisposeGWorld(p->offscreen);
    p->offscreen = nullptr;
    if (p->timeline)
        p->timeline->window = nullptr;
    DisposeWindow(p->window);
    p->window = nullptr;
    std::memset(p->channelRadios, 0, sizeof p->channelRadios);
    std::memset(p->staticTexts, 0, sizeof p->staticTexts);
    std::memset(p->groupBoxes, 0, sizeof p->groupBoxes);
    p->paneScrollBar = p->waveformDisclosure = p->listDisclosure = p->preRollField = p->postRollField =
        nullptr;
    p->nudgeField = p->unitsPopup = p->scrollRegionsBox = p->preserveTimingBox = p->audioCDBox = nullptr;
    gPlaylistIsFront = 0;
}

void Resize(PlaylistRecord* p, const Rect* rect)
{
    AttachTimeline(p);
    APS_LayoutPlaylist(p, rect);
}

void RebuildAndAttach(PlaylistRecord* p)
{
    AttachTimeline(p);
    RebuildList(p);
}

// A key for one of the three edit fields while it has the focus: the field takes it (its key filter
// notes the typing, which the next key-up reads). True when a field had the focus.
bool FieldKey(PlaylistRecord* p, int16_t keyCode, int16_t charCode, EventModifiers modifiers)
{
    ControlRef focus = nullptr;
    GetKeyboardFocus(p->window, &focus);
    if (!focus || (focus != p->preRollField && focus != p->postRollField && focus != p->nudgeField))
        return false;
    HandleControlKey(focus, keyCode, charCode, modifiers);
    return true;
}

void KeyReleased(PlaylistRecord* p)
{
    if (gPLETTyping)
    {
        gPLETTyping = 0;
        ReadTypedTimes(p);
    }
}

// A key of the key map: 1 when consumed.
int16_t HandleKey(PlaylistRecord* p, const EventRecord* event)
{
    if (!gPlaylistIsFront || gEditingTextInDrawer)
        return 0;
    ControlRef focus = nullptr;
    GetKeyboardFocus(p->window, &focus);
    if (focus && (focus == p->preRollField || focus == p->postRollField || focus == p->nudgeField))
        return 0;
    const int key = int((event->message & keyCodeMask) >> 8);
    const EventModifiers mods =
        EventModifiers(event->modifiers & (cmdKey | shiftKey | optionKey | controlKey));
    const bool plain = mods == 0, plainOrControl = (mods & ~controlKey) == 0;
    auto perform = [&](const char(&code)[5], int16_t state = kKTBOn)
    { myPlaylistTBCB(platform::FourCC(code), long(p), p->editToolbar, state); };
    switch (key)
    {
    case 0x24:
        if (!plain)
            return 0;
        if (!Playing())
        {
            if (p->eventCount > 0)
            {
                SelectOnly(p, 0);
                APS_SyncDBSelectionStates(p);
            }
        }
        else
            perform("STOP");
        return 1;
    case 0x30:
    case 0x7D:
        if (!plain)
            return 0;
        perform("NTRK");
        CentreStart(p, false);
        return 1;
    case 0x7E:
        if (!plain)
            return 0;
        perform("PTRK");
        CentreStart(p, false);
        return 1;
    case 0x7B:
    case 0x7C:
        if (!plain)
            return 0;
        CentreStart(p, key == 0x7C);
        return 1;
    case 0x73:
    case 0x77:
        if (!plain)
            return 0;
        if (p->eventCount > 0)
        {
            SelectOnly(p, key == 0x73 ? int16_t(0) : int16_t(p->eventCount - 1));
            APS_SyncDBSelectionStates(p);
            CentreStart(p, key == 0x77);
        }
        return 1;
    case 0x33:
        if (!plain)
            return 0;
        perform("DELE");
        return 1;
    case 0x01:
        if (!plainOrControl)
            return 0;
        perform(p->timeline && p->timeline->shuffle ? "SLIP" : "SHUF");
        return 1;
    case 0x22:
        if (!plainOrControl)
            return 0;
        perform("AUDI");
        return 1;
    case 0x1F:
        if (!plainOrControl)
            return 0;
        perform("AUDO");
        return 1;
    case 0x07:
        if (!plainOrControl)
            return 0;
        perform("AUDB");
        return 1;
    case 0x25:
        if (!plain)
            return 0;
        perform("AUDL", p->auditionLoop ? kKTBOff : kKTBOn);
        return 1;
    case 0x2B:
        perform((mods & shiftKey) ? "NORW" : "NIRW");
        return 1;
    case 0x2F:
        perform((mods & shiftKey) ? "NOFF" : "NIFF");
        return 1;
    default:
        return 0;
    }
}

// Controls of the window the click lands on: tracked here (the main loop leaves this window's content
// to the window).
bool TrackOwnControl(PlaylistRecord* p, Point global, EventModifiers modifiers)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(p->window));
    Point local = global;
    GlobalToLocal(&local);
    SetPort(saved);
    // Only the window's own controls: the list's parts (header, rows, scroll bar) are the list's, and
    // the group boxes only frame the strip.
    const ControlRef own[] = {p->waveformDisclosure, p->listDisclosure,    p->channelRadios[0],
                              p->channelRadios[1],   p->channelRadios[2],  p->preRollField,
                              p->postRollField,      p->nudgeField,        p->unitsPopup,
                              p->scrollRegionsBox,   p->preserveTimingBox, p->audioCDBox,
                              p->paneScrollBar};
    ControlRef control = nullptr;
    for (ControlRef c : own)
    {
        Rect r{};
        if (c && IsControlVisible(c) && (GetControlBounds(c, &r), PtInRect(local, &r)))
            control = c;
    }
    if (!control)
        return false;
    if (control == p->unitsPopup)
        gNudgePUClicked = 1;
    const ControlPartCode part = HandleControlClick(control, local, modifiers, nullptr);
    if (part != 0 && control != p->paneScrollBar && control != p->unitsPopup && control != p->preRollField &&
        control != p->postRollField && control != p->nudgeField)
        dmyDisclosureAction(control, part);
    APS_NudgePUListener(p);
    return true;
}

// The playlist window became the active window or stopped being it: the menus follow, and the
// toolbars are redrawn on the next idle pass.
void SetPlaylistFront(bool front)
{
    gPlaylistIsFront = front ? 1 : 0;
    RUR_MaintainMenus();
    gPLWDWantsRefresh = 4;
}

} // namespace

OSStatus RUR_PLWindowEventHandler(EventHandlerCallRef, EventRef event, void* data)
{
    PlaylistRecord* p = static_cast<PlaylistRecord*>(data);
    if (!p || p != currPL || !p->window)
        return eventNotHandledErr;
    const uint32_t cls = GetEventClass(event), kind = GetEventKind(event);
    if (cls == kEventClassMouse && kind == kEventMouseDown)
    {
        Point where{};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr,
                          &where);
        uint32_t modifiers = 0;
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                          &modifiers);
        EventMouseButton button = 1;
        GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr,
                          &button);
        WindowRef hit = nullptr;
        if (FindWindow(where, &hit) != inContent || hit != p->window)
            return eventNotHandledErr;
        if (FrontNonFloatingWindow() != p->window)
            SelectWindow(p->window);
        gRightMouseDown = button == 2;
        gWheelMouseDown = button == 3;
        if (gRightMouseDown)
            modifiers |= controlKey;
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(p->window));
        Point local = where;
        GlobalToLocal(&local);
        SetPort(saved);
        // The bottom 16 and right 12 pixels (scroll bars, grow area) go straight to the controls.
        const Rect port = PortRect(p->window);
        const bool edge = local.v >= port.bottom - 16 || local.h >= port.right - 12;
        EventRecord record{};
        record.what = mouseDown;
        record.where = where;
        record.modifiers = EventModifiers(modifiers);
        record.when = TickCount();
        if (!edge && p->showWaveform && p->timeline)
        {
            Rect b = p->timeline->bounds;
            if (PtInRect(local, &b) && SD_HandleClick(p->timeline, &record, gRightMouseDown))
            {
                ClearKeyboardFocus(p->window);
                APS_SyncBrowserToWDSelectionStats(p);
                return noErr;
            }
        }
        if (!edge && APS_PlaylistHandleClick(p, local))
            return noErr;
        if (!edge && APS_HandleTimeScroll(p, local))
            return noErr;
        if (TrackOwnControl(p, where, EventModifiers(modifiers)))
            return noErr;
        // The list and the other standard parts of the content.
        uint32_t clicks = 1;
        GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
        EventRef click = nullptr;
        if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClickContentRgn, GetCurrentEventTime(), 0,
                        &click) != noErr ||
            !click)
            return eventNotHandledErr;
        WindowRef self = p->window;
        SetEventParameter(click, kEventParamDirectObject, typeWindowRef, sizeof self, &self);
        SetEventParameter(click, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
        SetEventParameter(click, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
        SetEventParameter(click, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
        SendEventToEventTarget(click, GetWindowEventTarget(p->window));
        ReleaseEvent(click);
        return noErr;
    }
    if (cls == kEventClassMouse && kind == kEventMouseWheelMoved)
    {
        int32_t delta = 0;
        GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr,
                          &delta);
        if (delta == 0 || numRURWin == 0 || !p->showWaveform || !p->timeline)
            return eventNotHandledErr;
        if (gWheelMouseDown && Button())
        {
            SD_Zoom(p->timeline, delta < 1 ? 2.0 : 0.5);
            SD_DrawDoors(p->timeline, 0);
            return noErr;
        }
        if (p->paneScrollBar)
            for (int32_t i = 0; i < std::abs(delta); ++i)
                dmyPLWDScrollAction(p->paneScrollBar, delta < 0 ? 21 : 20);
        return noErr;
    }
    if (cls == kEventClassKeyboard && kind == kEventRawKeyDown)
    {
        uint32_t keyCode = 0, modifiers = 0;
        char charCode = 0;
        GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                          &modifiers);
        GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof charCode, nullptr,
                          &charCode);
        if (FieldKey(p, int16_t(keyCode), int16_t(uint8_t(charCode)), EventModifiers(modifiers)))
            return noErr;
        EventRecord record{};
        record.what = keyDown;
        record.message = (keyCode & 0xFF) << 8 | uint8_t(charCode);
        record.modifiers = EventModifiers(modifiers);
        return APS_PLHandleEvents(p, &record) ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
    }
    if (cls == kEventClassKeyboard && kind == kEventRawKeyUp)
    {
        KeyReleased(p);
        return eventNotHandledErr;
    }
    if (cls != kEventClassWindow)
        return eventNotHandledErr;
    switch (kind)
    {
    case kEventWindowActivated:
    case kEventWindowDeactivated:
        SetPlaylistFront(kind == kEventWindowActivated);
        return eventNotHandledErr;
    case kEventWindowDrawContent:
        DrawWindow(p);
        return eventNotHandledErr;
    case kEventWindowBoundsChanging:
    {
        Rect bounds{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof bounds, nullptr,
                          &bounds);
        if (W(bounds) < gPlaylistWindowWidth)
            bounds.right = int16_t(bounds.left + gPlaylistWindowWidth);
        if (H(bounds) < 290)
            bounds.bottom = int16_t(bounds.top + 290);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof bounds, &bounds);
        return noErr;
    }
    case kEventWindowBoundsChanged:
    {
        // Nothing narrower than the control strips or lower than 290 (a window sized by any means): it
        // is sized back, and that size's own event lays it out.
        if (const Rect now = PortRect(p->window); W(now) < gPlaylistWindowWidth || H(now) < 290)
        {
            SizeWindow(p->window, std::max<int16_t>(W(now), gPlaylistWindowWidth),
                       std::max<int16_t>(H(now), 290), true);
            return noErr;
        }
        const Rect port = PortRect(p->window);
        if (W(port) != W(p->lastContentRect) || H(port) != H(p->lastContentRect))
            APS_ResizePlaylist(p, &port);
        return noErr;
    }
    case kEventWindowClose:
        APS_KillPlaylist(p);
        RUR_MaintainMenus();
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

int16_t APS_PLHandleEvents(PlaylistRecord* p, EventRecord* event)
{
    if (!p || !event || !p->window)
        return 0;
    switch (event->what)
    {
    case activateEvt:
        // The main loop hands the window's activation here as a classic event: the playlist is in front
        // exactly while its window is active, which the File menu's items and the keys go by.
        if (reinterpret_cast<WindowRef>(event->message) != p->window)
            return 0;
        SetPlaylistFront((event->modifiers & activeFlag) != 0);
        return 1;
    case mouseDown:
    {
        // Only the content: the title bar, close box and grow box stay the main loop's.
        WindowRef hit = nullptr;
        if (FindWindow(event->where, &hit) != inContent || hit != p->window)
            return 0;
        if (p->showWaveform && p->timeline && SD_HandleClick(p->timeline, event, Boolean(false)))
        {
            ClearKeyboardFocus(p->window);
            APS_SyncBrowserToWDSelectionStats(p);
            return 1;
        }
        APS_PlaylistHandleClick(p, event->where);
        return 1;
    }
    case updateEvt:
        if (reinterpret_cast<WindowRef>(event->message) != p->window)
            return 0;
        BeginUpdate(p->window);
        DrawWindow(p);
        EndUpdate(p->window);
        return 1;
    case keyDown:
    case autoKey:
        if (gPlaylistIsFront &&
            FieldKey(p, int16_t((event->message & keyCodeMask) >> 8), int16_t(event->message & charCodeMask),
                     EventModifiers(event->modifiers)))
            return 1;
        return HandleKey(p, event);
    case keyUp:
        if (gPlaylistIsFront)
            KeyReleased(p);
        return 0;
    default:
        return 0;
    }
}

Boolean APS_PlaylistHandleClick(PlaylistRecord*, Point)
{
    // Reserved: the window consults it before the jog area, and it takes no click.
    return false;
}

Boolean APS_HandleTimeScroll(PlaylistRecord* p, Point local)
{
    if (!p || local.h < gPlaylistCenter - 116 || local.h > gPlaylistCenter + 116 || local.v < 0 ||
        local.v > 30)
        return false;
    if (!Playing())
    {
        PlayFrom(p, double(gPLTime) * Rate(p));
        RUR_TaskManager();
    }
    // While it plays and the button is held, the distance from the click moves the play position.
    const int16_t startH = local.h;
    for (;;)
    {
        Point where{};
        MouseTrackingResult result = 0;
        TrackMouseLocationWithOptions(GetWindowPort(p->window), 0, 0.001, &where, nullptr, &result);
        if (result == kMouseTrackingMouseUp || !Button() || !Playing())
            break;
        const int dx = where.h - startH;
        if (std::abs(dx) < 6)
            continue;
        const int step = std::clamp(dx / 5, -60, 60);
        const double moved = double(SamplesPlayed.load()) + 0.05 * Rate(p) * step;
        SamplesPlayed.store(int32_t(std::max(0.0, moved)));
    }
    SetThemeCursor(kThemeArrowCursor);
    return true;
}

void APS_NudgePUListener(PlaylistRecord* p)
{
    if (!p || !gNudgePUClicked || Button())
        return;
    gNudgePUClicked = 0;
    if (p->unitsPopup)
    {
        const int16_t v = GetControlValue(p->unitsPopup);
        if (v >= 1 && v <= 10)
            p->nudgeUnits = v;
    }
    UpdateControls(p);
}

void APS_ServeRefreshRequest(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    RefreshAddMenu();
    if (gPLWDWantsRefresh == 0)
        return;
    const int16_t request = gPLWDWantsRefresh;
    gPLWDWantsRefresh = 0;
    if (request == 1 && p->showWaveform)
        CentreStart(p, false);
    if ((request == 1 || request == 2 || request == 5) && p->showWaveform)
        SD_DrawDoors(p->timeline, 0);
    if (request == 4 || request == 5)
        for (KTBToolbar* t : {p->nudgeOutToolbar, p->nudgeInToolbar, p->auditionToolbar, p->zoomToolbar,
                              p->viewToolbar, p->slipToolbar})
            if (t)
                KTB_ToolbarRefresh(t);
}

void APS_InstallPlaylistWindowRoutines()
{
    // The playlist's routines in the layer below, installed as the program starts.
    static const APSWindowRoutines routines{CreateWindow,   DisposeWindowOf,  AskDraw,
                                            RedrawDoors,    RebuildAndAttach, SyncListToDoors,
                                            UpdateControls, Resize,           UpdateSlider};
    APS_SetWindowRoutines(&routines);
    // The clock and the play bar as playback moves them.
    static const APSPlaybackDrawing drawing{PlaybackDrawClock, PlaybackDrawDoors};
    APS_SetPlaybackDrawing(&drawing);
}
