// The playlist window's waveform pane as it is drawn: the doors with their events' waveform outlines
// (one per source document, at the pane's zoom), fades, track and pause markers, their labels, the
// ruler's ends and the play bar.

#include "editor/common/apm_envelope.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/aps_plwindow_internal.h"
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
#include <cmath>
#include <cstring>
#include <map>
#include <string>

using namespace plwindow;

namespace
{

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

} // namespace

namespace plwindow
{

void DropAllOutlines()
{
    auto& outlines = Outlines();
    for (auto& [window, outline] : outlines)
        CGAD_Delete(outline.path);
    outlines.clear();
}

} // namespace plwindow

namespace
{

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
    ToPascal(text, p);
    CA_DrawSmallAppTextL(p, int16_t(h), int16_t(v), false);
}

// A label of the pane: small text (UTF-8, as event names are kept; bytes that are not UTF-8 are read
// as Mac Roman) in the current colour in a box that starts at h and is centred vertically on v, kept
// within the pane's bounds horizontally. Given a room (pixels), a text wider than that ends in an
// ellipsis within it; no room at all draws nothing.
void PaneLabel(const std::string& text, int h, int v, const Rect& bounds, int room = -1)
{
    CFStringRef original = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (!original)
        original = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingMacRoman);
    if (!original)
        return;
    CFMutableStringRef s = CFStringCreateMutableCopy(nullptr, 0, original);
    CFRelease(original);
    if (!s)
        return;
    if (room >= 0)
    {
        if (room < 8)
        {
            CFRelease(s);
            return;
        }
        const int16_t width = int16_t(std::min(room, 32767));
        TruncateThemeText(s, kThemeSmallSystemFont, kThemeStateActive, width, truncEnd, nullptr);
    }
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
    PStrFromUTF8(text.c_str(), p);
    PaneLabel(text, x - CA_SmallAppTextWidth(p), v, bounds);
}

// The pane's horizontal position of a timeline frame.
double MarkerX(const SDControl* c, double frame)
{
    const double span = c->viewEnd - c->viewStart;
    return span > 0 ? (frame - c->viewStart) * (c->bounds.right - c->bounds.left) / span + c->bounds.left
                    : double(c->bounds.left);
}

// The doors in Quartz over the pane's black: each door's frame (filled when selected), its event's
// waveform outline, its fades, and its track and pause markers with the door before each shaded.
void DrawDoorShapes(SDControl* c, PlaylistRecord* p)
{
    const Rect b = c->bounds;
    CGContextRef ctx = nullptr;
    if (QDBeginCGContext(GetWindowPort(p->window), &ctx) != noErr || !ctx)
        return;
    const int16_t portH = SD_PortHeight(c);
    CGContextSaveGState(ctx);
    CGContextClipToRect(ctx, CGRectMake(b.left, portH - b.bottom, b.right - b.left, b.bottom - b.top));
    const RGBColor wave = waveColor[std::clamp<int>(ThePreferences().lastWaveColor, 0, kWaveColorCount - 1)];
    const RGBColor plWave =
        waveColor[std::clamp<int>(ThePreferences().lastPLWaveColor, 0, kWaveColorCount - 1)];
    const RGBColor marker =
        waveColor[std::clamp<int>(ThePreferences().lastMarkerColor, 0, kWaveColorCount - 1)];
    const RGBColor pause =
        waveColor[std::clamp<int>(ThePreferences().lastRegionColor, 0, kWaveColorCount - 1)];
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
            CGContextSetRGBFillColor(ctx, Component(wave.red), Component(wave.green), Component(wave.blue),
                                     0.4);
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
            StrokeEnvelope(ctx, CGRectMake(r.origin.x, r.origin.y, CGFloat(left), r.size.height), e->fadeIn);
        if (right > 0)
            StrokeEnvelope(ctx,
                           CGRectMake(r.origin.x + r.size.width - CGFloat(right), r.origin.y, CGFloat(right),
                                      r.size.height),
                           e->fadeOut);
        // The track marker: a bar over the door's height with a flag about its middle, the door
        // before it shaded grey; then the pause marker, its flag lower down, the door before it
        // shaded green-grey.
        const CGFloat middle = r.origin.y + r.size.height / 2;
        const CGFloat xm = CGFloat(MarkerX(c, d->start + d->trackOffset));
        CGContextSetRGBFillColor(ctx, Component(marker.red), Component(marker.green), Component(marker.blue),
                                 1);
        CGContextFillRect(ctx, CGRectMake(xm, r.origin.y, 2, r.size.height));
        CGContextFillRect(ctx, CGRectMake(xm - 1, middle - 6, 4, 12));
        if (xm > r.origin.x)
        {
            CGContextSetRGBFillColor(ctx, 0.3, 0.3, 0.3, 0.5);
            CGContextFillRect(ctx, CGRectMake(r.origin.x, r.origin.y, xm - r.origin.x, r.size.height));
        }
        const CGFloat xp = CGFloat(MarkerX(c, d->start + d->trackOffset + d->pauseOffset));
        CGContextSetRGBFillColor(ctx, Component(pause.red), Component(pause.green), Component(pause.blue), 1);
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

// The doors' labels in white, clipped to the pane: each door's times (by the part being dragged), its
// crossfades when marker times are shown, its markers' offsets and its name.
void DrawDoorLabels(SDControl* c, PlaylistRecord* p, int16_t dragPart)
{
    const Rect b = c->bounds;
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
        // Where the door's end times end: its right edge, or, at a crossfade (the next door begins
        // before this one ends), just before the next door's left edge, where that door's own times
        // begin, so that the two doors' times never lie over each other.
        int endLabelsRight = right;
        // The crossfade-out time stands at the crossfade's end, this door's right edge, while the
        // crossfade holds it and the next door's crossfade-in time (the same length) at its start
        // side by side; at a narrower one it moves with the end time.
        int xfadeOutRight = right;
        const std::string xfadeOut = time(next ? std::max(0.0, d->end - next->start) : 0.0);
        if (next && next->start < d->end)
        {
            const int nextX = int(DoorRect(c, int16_t(i + 1), nullptr, nullptr).origin.x);
            endLabelsRight = std::min(right, nextX - 3);
            Str255 text;
            ToPascal(xfadeOut, text);
            if (right - nextX < 2 * CA_SmallAppTextWidth(text) + 6)
                xfadeOutRight = endLabelsRight;
        }
        // The next door in the same lane (the one after next in the staggered view): the labels that
        // begin at this door's left edge end, cut with an ellipsis, before that door's own begin.
        int16_t laneNext = -1;
        for (int16_t k = int16_t(i + 1); k < c->doorCount && laneNext < 0; ++k)
            if (DoorRect(c, k, nullptr, nullptr).origin.y == r.origin.y)
                laneNext = k;
        int leftRoom = -1;
        if (laneNext >= 0)
        {
            const int nextX = int(DoorRect(c, laneNext, nullptr, nullptr).origin.x);
            if (nextX >= x)
                leftRoom = nextX - x - 4;
        }
        const bool markerTimes = d->selected || ThePreferences().gShowMarkerTimes;
        switch (dragPart)
        {
        case kSDLeftEdge:
            PaneLabelRight(time(d->end - d->start), right, bottom - 2, b);
            break;
        case kSDRightEdge:
            PaneLabel(time(d->end - d->start), x + 2, bottom - 2, b, leftRoom);
            break;
        default:
            if (dragPart != kSDTrackMarker)
                PaneLabel(time(d->start), x + 2, bottom - 2, b, leftRoom);
            if (markerTimes)
                PaneLabelRight(time(d->end), endLabelsRight, bottom - 12, b);
            break;
        }
        if (ThePreferences().gShowMarkerTimes)
        {
            PaneLabel(time(prev ? std::max(0.0, prev->end - d->start) : 0.0), x + 2, top + 22, b, leftRoom);
            PaneLabelRight(xfadeOut, xfadeOutRight, top + 22, b);
        }
        const int xm = int(MarkerX(c, d->start + d->trackOffset));
        const int xp = int(MarkerX(c, d->start + d->trackOffset + d->pauseOffset));
        if (markerTimes)
        {
            if (dragPart == kSDTrackMarker)
                PaneLabel(time(d->start + d->trackOffset), xm + 4, bottom - 2, b);
            // "\xE2\x88\x86" is the increment sign, U+2206.
            if (d->trackOffset != 0)
                PaneLabel("\xE2\x88\x86 " + time(d->trackOffset), xm + 4, bottom - 14, b);
        }
        // The name follows the track marker, up to where the next name in the same lane begins (names
        // of doors close together would otherwise be written over each other).
        const int nameH = std::max(xm, int(b.left)) + 4;
        int nameRoom = -1;
        if (laneNext >= 0)
        {
            const SDDoor* dk = SD_GetDoor(c, laneNext);
            const int nextNameH = std::max(int(MarkerX(c, dk->start + dk->trackOffset)), int(b.left)) + 4;
            if (nextNameH >= nameH)
                nameRoom = nextNameH - 6 - nameH;
        }
        PaneLabel(std::string(e->name, strnlen(e->name, sizeof e->name)), nameH, top + 8, b, nameRoom);
        if (markerTimes)
        {
            if (dragPart == kSDPauseMarker)
                PaneLabelRight(time(d->start + d->trackOffset + d->pauseOffset), xp, bottom - 26, b);
            if (d->pauseOffset != 0)
                PaneLabelRight("\xE2\x88\x86 " + time(d->pauseOffset), xp, bottom - 40, b);
        }
    }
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
    DrawDoorShapes(c, p);
    DrawDoorLabels(c, p, dragPart);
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
        ToPascal(t, s);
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

int32_t APS_LivePaneOutlines()
{
    return CGAD_LiveCount();
}
