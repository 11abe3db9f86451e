/*
 * Turns a mouse press in a document window's waveform into a selection, a marker drag, a scrub,
 * playback from the overview strip, a zoom, a hand scroll or a pencil stroke. RUR_WinMakeSelection
 * is the way in: the window's tool gets the click first, then Command-click, then the marker
 * flags, and last the drag that selects or scrubs. The work runs in loops that keep control until
 * the button goes up, and their passes use currSample, the frame that ShowCoords finds under the
 * pointer. Globals carry the last click for the double-click tests, and gMarkerInMotion holds the
 * pressed marker's ID, or -1.
 */
#include "editor/events/rur_tools.h"

#include "editor/common/cspin.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/evalkern.h"
#include "editor/common/ext_controls.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_task.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/apm_zerox.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_scrub.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/process_clickrepair.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_regions.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_win_view.h"
#include "platform/graphics/Quartz.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Cursors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// ---- The mouse in a document window's waveform ----

Point previousPlayPt{-1, -1};
// All ones means that no click is remembered: the unsigned difference event->when - previousTime
// then comes to when + 1, far more than a double-click time on a machine that has been up for a
// while. Flag presses and waveform clicks share this one value.
uint32_t previousTime = 0xFFFFFFFF;
Point previousPt{-1, -1};
// An index into the marker table, not an ID, so it names the same marker only as long as the table
// keeps its order.
int16_t previousMarker = -1;
uint8_t gDrawToolSmoothing = 1;
// The zoom tool's marquee rotates these rows in place while it is being dragged, so the outline
// seems to march; the pattern keeps its last rotation for the next drag.
Pattern gMarqueePattern{{0x1F, 0x3E, 0x7C, 0xF8, 0xF1, 0xE3, 0xC7, 0x8F}};
// Where the pointer was, in local coordinates, when the jog took hold; ScrubPass measures the
// speed from here.
Point jogLockPoint{0, 0};

// The cursors that the window table loads at start-up and the pointer tracking picks from.
CursPtr gLeftSelectCursor = nullptr;
// CommandClick compares the cursor in use with this pair to choose the channel, so the two
// pointers must stay those that the pointer tracking shows.
CursPtr gRightSelectCursor = nullptr;
Cursor jogCenterCursor{};
Cursor jogLeftCursor{};
Cursor jogRightCursor{};

namespace
{
constexpr uint8_t kKeyShift = 56, kKeyOption = 58, kKeyControl = 59;

// Makes a Pascal string: a length byte, then the characters with no terminator. Text beyond 255
// bytes is cut, since the length byte can hold no more.
void PascalText(const char* text, Str255 out)
{
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
}

int64_t DocLength(const RURWin* w)
{
    // A window without an edit list counts as empty, and RUR_WinMakeSelection gives up on a length
    // of 0 before it looks at tools or markers.
    return w->editList ? w->editList->length : 0;
}

double DocRate(const RURWin* w)
{
    // The fallback keeps the rate usable as a divisor when there is no edit list.
    return w->editList ? w->editList->rate : 44100.0;
}

int16_t DocChannels(const RURWin* w)
{
    return w->editList ? w->editList->channels : 1;
}

Rect PortRectOf(const RURWin* w)
{
    // Returns a copy, so callers can alter it or pass its address to the drawing without touching
    // the port's own rectangle.
    return *CA_GetPortRect(w->window);
}

// Frames per pixel of the waveform columns: they run from x = 48 to 16 before the port's right edge.
double FramesPerPixel(const RURWin* w, const Rect& port)
{
    const int width = port.right - port.left - 64;
    // A port 64 pixels wide or less leaves no columns and gives 0, which PixelOfFrame tests for
    // before it divides.
    return width > 0 ? double(int64_t(w->viewEnd) - w->viewStart) / width : 0.0;
}

int64_t FrameAtPixel(const RURWin* w, double fpp, int h)
{
    // With the view starting at 1000 and 10 frames per pixel, column 148 gives 1000 + 100 * 10 =
    // 2000, and column 38 gives 900, a frame left of the view. Nothing is clamped here, so the
    // result can be negative or past the document's end.
    return w->viewStart + int64_t((h - 48) * fpp);
}

int PixelOfFrame(const RURWin* w, double fpp, int64_t frame)
{
    if (fpp <= 0)
        return 48;
    const double x = 48 + double(frame - w->viewStart) / fpp;
    // The value is held to the 16-bit range of QuickDraw coordinates while it is still a double,
    // because a frame far outside a closely zoomed view could give a number that does not fit an
    // int.
    return int(std::clamp(x, -32768.0, 32767.0));
}

void FlushPort(const RURWin* w)
{
    if (w->window)
        QDFlushPortBuffer(GetWindowPort(w->window), nullptr);
}

void StopEverythingQueued()
{
    // Works on entry 0 and asks for the count again each time, so it needs no index that deletions
    // would shift. An entry is stopped before it is deleted.
    while (RUR_AQCount() > 0)
    {
        RUR_AQStop(0);
        RUR_AQDelete(0);
    }
}

// Repaints the waveform over [start, end], worked out in 64 bits: clamped to the document here, or
// else handed on whole for the drawing to fit to the document with its span kept.
void RepaintSpan(RURWin* w, int64_t start, int64_t end, bool clampHere = true)
{
    const int64_t length = DocLength(w);
    if (clampHere)
    {
        start = std::clamp<int64_t>(start, 0, length);
        end = std::clamp<int64_t>(end, 0, length);
    }
    Rect port = PortRectOf(w);
    w->redrawMode = -1;
    // The span given is the view: a document shown whole would otherwise be drawn whole again.
    w->wholeShown = 0;
    RUR_DrawSamplesInWindow(w, w->window, &port, start, end, DocChannels(w), nullptr);
    // The slider is brought up to date after the drawing, which takes the span as the new view.
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
}

// The document whose loop playback examines: queue entry 0's.
void LoopLengthGuard()
{
    // The count is tested first, so entry 0 is not looked at when the queue is empty.
    if (RUR_AQCount() <= 0 || !AQDocument(RUR_AQEntry(0)))
        return;
    int32_t start = 0, end = 0;
    // A result of 0 means that both loop markers were found. The length is worked out in 64 bits;
    // 127 frames are refused and 128 accepted.
    if (GetLoopStartEnd(AQDocument(RUR_AQEntry(0)), 0, &start, &end) == 0 && int64_t(end) - start < 128)
    {
        // The entry leaves the queue before the message goes up, so the next pass of a marker drag
        // does not meet the same short loop and repeat the message.
        RUR_AQStop(0);
        RUR_AQDelete(0);
        RUR_TaskManager();
        ErrMessText("Zeph™ cannot play a loop that has less than 128 samples", 0);
    }
}

void AutoScroll(RURWin* w, int16_t d, bool copyImage)
{
    // The sign of d is the direction to scroll and its size the speed; 0 means that the pointer
    // asks for no scrolling. With copyImage the scrolled picture is also copied for the selection
    // drawing.
    if (!w->scrollBar || d == 0)
        return;
    const int32_t value = ExtGetControlValue(w->scrollBar);
    Rect port = PortRectOf(w);
    Rect area{port.top, int16_t(port.left + 16), int16_t(port.bottom - 16), int16_t(port.right - 16)};
    if (d >= 1 && value < ExtGetControlMaximum(w->scrollBar))
    {
        // The further out the pointer, the shorter the wait: d = 3 waits 7 ticks, and 10 or more
        // does not wait. The other branch mirrors this, so d = -3 waits 7 ticks too.
        Delay(uint32_t(std::max(0, 10 - d)), nullptr);
        // 21 and 20 are the Control Manager's part codes for the down and up buttons, so the bar
        // moves as if its arrow had been clicked.
        dmyScrollAction(w->scrollBar, 21);
        if (copyImage)
        {
            // Read after the scroll: the pointer lies outside the waveform, so the moving edge of
            // the selection belongs at the new edge of the view.
            currSample = w->viewEnd;
            w->selEnd = w->viewEnd;
            RUR_ImageToScrap(w, &area);
        }
    }
    else if (d <= -1 && value > ExtGetControlMinimum(w->scrollBar))
    {
        Delay(uint32_t(std::max(0, 10 + d)), nullptr);
        dmyScrollAction(w->scrollBar, 20);
        if (copyImage)
        {
            currSample = w->viewStart;
            RUR_ImageToScrap(w, &area);
        }
    }
}

// ---- Marker flags ----

enum class MarkerClick
{
    None,     // no flag was hit
    Pressed,  // a flag was pressed without a drag (or its dialog came back)
    Dragged,  // markers were dragged
    Returned, // the handler returns (a region's dialog)
};

// The first region (in table order) whose start or end marker has the ID; -1 none.
int16_t RegionOfMarker(const RURWin* w, int16_t id)
{
    for (int16_t r = 0; r < w->regionCount; ++r)
        if (w->regions[r].startMarkerID == id || w->regions[r].endMarkerID == id)
            return r;
    return -1;
}

// Finds the flag under the click, tells a double-click from a press, and runs the drag if the
// pointer moves. On Pressed, gMarkerInMotion is left set on purpose: the selection code that runs
// next sees it and leaves the selection's edges alone. RUR_WinMakeSelection clears it on the way
// out.
MarkerClick ClickMarkers(int16_t win, RURWin* w, Point pt, const EventRecord* event)
{
    gMarkerInMotion = -1;
    int16_t first = 0, last = 0;
    RUR_FastFindMarkersInView(w, w->viewStart, w->viewEnd, &first, &last);
    const Rect port = PortRectOf(w);
    const double fpp = FramesPerPixel(w, port);
    const int bottom = port.bottom - 48;
    int16_t hit = -1;
    for (int16_t i = first; i < last && i < w->markerCount; ++i)
    {
        const int32_t pos = w->markers[i].position;
        if (pos < w->viewStart || pos > w->viewEnd)
            continue;
        int x = PixelOfFrame(w, fpp, pos);
        // Flags for which the region test answers 2 are hit 10 pixels further left. A marker at x
        // = 200 normally takes clicks from 190 to 209, and such a flag from 180 to 199.
        if (RUR_IsMarkerInRegion(w, w->markers[i].markerID) == 2)
            x -= 10;
        // The first hit wins, so where flags overlap the marker that comes earlier in the table is
        // taken.
        if (pt.h >= x - 10 && pt.h < x + 10 && pt.v >= bottom - 16 && pt.v < bottom + 4)
        {
            hit = i;
            break;
        }
    }
    if (hit < 0)
        return MarkerClick::None;

    const int16_t id = w->markers[hit].markerID;
    // Moves the remembered waveform click far away, so that this press cannot count as the second
    // click that starts playback in PlayOnSecondClick.
    previousPlayPt.h = -1000;
    gMarkerInMotion = id;
    // The second press must hit the same table entry within the system's double-click time. The
    // unsigned subtraction stays right when the tick count wraps.
    const bool second = (std::abs(pt.h - previousPt.h) < 5 || std::abs(pt.v - previousPt.v) < 5) &&
                        uint32_t(event->when - previousTime) <= GetDblTime() && previousMarker == hit;
    if (second)
    {
        // A double-click edits the flag: a region's start or end opens Edit Region for the first
        // region using that marker and ends the click; any other marker opens Edit Marker, after
        // which the click goes on as a press. The click is forgotten so that a third click starts
        // afresh.
        previousPt = Point{-1, -1};
        previousTime = 0xFFFFFFFF;
        previousMarker = -1;
        if (const int16_t region = RegionOfMarker(w, id); region >= 0)
        {
            RUR_EditRegion(w, w->regions[region].regionID);
            UpdateWindow(win, 0);
            return MarkerClick::Returned;
        }
        if (RUR_EditMarker(w, hit) != 0)
            UpdateWindow(win, 0);
    }
    else
    {
        previousPt = pt;
        previousTime = event->when;
        previousMarker = hit;
    }

    // Wait for the pointer to move more than 3 pixels while the button is held.
    bool drag = false;
    CGrafPtr wport = GetWindowPort(w->window);
    while (Button())
    {
        // Keeps playback and other tasks served while the button is down; the 0.001 second timeout
        // below brings the loop round here even when the mouse is still.
        RUR_TaskManager();
        Point p;
        GetMouse(&p);
        if (std::abs(p.h - pt.h) > 3 || std::abs(p.v - pt.v) > 3)
        {
            drag = true;
            break;
        }
        MouseTrackingResult r;
        TrackMouseLocationWithOptions(wport, 0, 0.001, &p, nullptr, &r);
        if (std::abs(p.h - pt.h) > 3 || std::abs(p.v - pt.v) > 3)
        {
            drag = true;
            break;
        }
    }
    if (!drag)
        return MarkerClick::Pressed;

    // The first marker marked as cursor reference is handed to ShowCoords on each pass, and -1
    // stands for none. It is looked up once, before the drag.
    MarkerDrag state{win, -1, false, false};
    for (int16_t i = 0; i < w->markerCount; ++i)
        if (w->markers[i].cursorReference)
        {
            state.reference = i;
            break;
        }
    Point p;
    GetMouse(&p); // the first pass reads the pointer without waiting
    while (Button())
    {
        AWM_MarkerDragPass(&state, p);
        MouseTrackingResult r;
        TrackMouseLocationWithOptions(wport, 0, 0.001, &p, nullptr, &r);
    }

    // The marker is looked up again by its ID, since its index may have changed during the drag.
    const int16_t index = FindMarker(w, gMarkerInMotion);
    const int32_t frame = index >= 0 ? w->markers[index].position : 0;
    // One undo step for the whole drag, made after the button goes up and not in the passes. The
    // name is plural when a pass moved a partner marker along.
    RUR_WinMakeUndoable(w, state.several ? "Move Markers" : "Move Marker", frame, 0, 0);
    gMarkerInMotion = -1;
    UpdateWindow(win, 0);
    return MarkerClick::Dragged;
}

} // namespace

void AWM_MarkerDragPass(MarkerDrag* drag, Point p)
{
    // One step of a marker drag: scroll if needed, turn the pointer into a frame, snap it, hold it
    // against the partner marker, then write it to the table. Positions change live, so playback
    // and drawing see them before the button goes up.
    RURWin* w = &gafmWin[drag->win];
    // An earlier pass may have brought the markers of a playing loop too close together, so this
    // is tested before anything else moves.
    LoopLengthGuard();
    RUR_TaskManager();
    const int16_t d = ShowCoords(w, 0, 0, 0, drag->reference, 1, p);
    // The scroll comes before the pixel is turned into a frame, because FrameAtPixel reads the
    // view that the scroll may have moved.
    AutoScroll(w, d, false);

    const int64_t length = DocLength(w);
    const Rect port = PortRectOf(w);
    // Read from the keyboard on each pass, so pressing or letting go of Shift during the drag
    // turns snapping on or off at once.
    kbdSHIFT = isPressed(kKeyShift);
    int64_t pos = FrameAtPixel(w, FramesPerPixel(w, port), p.h);
    if (kbdSHIFT)
    {
        int64_t snapped = pos;
        if (AWM_SnapFrame(drag->win, pos, &snapped))
            pos = snapped;
    }
    // A marker's last place is length - 1, not length. The inner max keeps the upper bound at 0
    // for an empty document, as clamp needs bounds in order.
    pos = std::clamp<int64_t>(pos, 0, std::max<int64_t>(length - 1, 0));

    // The marker is found by its ID: drawing re-sorts the table while the drag goes on.
    const int16_t index = FindMarker(w, gMarkerInMotion);
    if (index < 0)
        return;
    const int16_t id = gMarkerInMotion;

    // Partner pair: the region's two markers when the dragged one bounds a region, else the loop's.
    int16_t a = -1, b = -1;
    if (w->loopCount > 0)
    {
        // The first loop's markers are the pair to begin with; a region that uses the dragged
        // marker replaces them below. So a marker that bounds both keeps to its region partner.
        a = FindMarker(w, w->loops[0].startMarkerID);
        b = FindMarker(w, w->loops[0].endMarkerID);
    }
    const int16_t region = RegionOfMarker(w, id);
    if (region >= 0)
    {
        a = FindMarker(w, w->regions[region].startMarkerID);
        b = FindMarker(w, w->regions[region].endMarkerID);
    }
    // Pair rules apply only when both partners were found and the dragged marker is one of them.
    const bool pair = a >= 0 && b >= 0 && (index == a || index == b);

    bool refused = false;
    if (pair)
    {
        if (RUR_AQCount() > 0)
            WT_DrawMeterAmount(1);
        const int64_t startFrame = w->markers[a].position, endFrame = w->markers[b].position;
        // Option or the horizontal lock keeps the distance between the two, so the partner moves
        // along. Without it, a start dragged to or past its end falls back to the start's present
        // frame, and likewise for the end, so the two cannot trade places by dragging.
        if (kbdOPT || w->horizontalLock)
        {
            const int64_t span = endFrame - startFrame;
            drag->several = true;
            if (index == a)
            {
                if (pos + span < 0)
                    refused = true;
                else
                {
                    // A start dragged too far stops with the end on the last frame. With length
                    // 10000, start 1000 and end 5000, dragging the start to 7000 gives 10000 -
                    // 4000 - 1 = 5999, and the end goes to 9999.
                    if (pos + span >= length)
                        pos = length - span - 1;
                    if (pos >= 0 && pos < length)
                        w->markers[b].position = int32_t(pos + span);
                }
            }
            else
            {
                // Dragging the end has no such stop: if the start would leave the document, the
                // pass is refused and both markers stay where they are. With the span of 4000
                // above, an end at 3000 would put the start at -1000.
                if (pos - span < 0 || pos - span >= length)
                    refused = true;
                else
                    w->markers[a].position = int32_t(pos - span);
            }
        }
        else if (index == a && pos >= endFrame)
            pos = startFrame;
        else if (index == b && pos <= startFrame)
            pos = endFrame;
    }

    if (!refused && pos >= 0 && pos < length)
    {
        if (!kbdALPHA && !w->verticalLock)
            w->markers[index].position = int32_t(pos);
        else
        {
            // The old frame is saved first because the loop overwrites the dragged marker as well.
            // Markers that share one frame, say three at 2000, move together to the new one.
            const int32_t old = w->markers[index].position;
            for (int16_t i = 0; i < w->markerCount; ++i)
                if (w->markers[i].position == old)
                    w->markers[i].position = int32_t(pos);
        }
        drag->anyMove = true;
    }
    // The tables may now be out of order and the next drawing may sort them, so index, a and b
    // hold good only until the window is updated.
    w->markersSorted = 0;
    w->regionsSorted = 0;
    // Keeps the start at or before the end. The positions are exchanged and not the IDs, so the
    // region or loop still names the same markers.
    if (pair && !refused && w->markers[b].position < w->markers[a].position)
        std::swap(w->markers[a].position, w->markers[b].position);

    if (d == 0)
        UpdateWindow(drag->win, 0);
    FlushPort(w);
}

// ---- Snapping ----

Boolean FindClosestZeroX(int16_t win, int64_t frame, int64_t* result)
{
    // Searches outwards from the frame, one step right and one step left at a time, for the
    // nearest place where the first channel changes sign. The answer is the first sample after the
    // change. If none is found it returns false, with the frame itself as the result.
    RURWin* w = &gafmWin[win];
    // While processes are pending nothing is read and *result is left untouched, so a caller that
    // ignores the answer must have set it beforehand.
    if (w->processCount != 0)
        return false;
    constexpr int32_t kWindow = 16384, kFrames = 32768;
    const int64_t length = DocLength(w);
    // The document's length is a legal edge but has no sample, so the search starts from the last
    // one; the end of the method turns that frame back into the length.
    int64_t f = frame == length ? length - 1 : frame;
    int64_t a = f - kWindow, b = f + kWindow;
    // c is the place of the frame in the buffer: 16384 in the middle of a document, but the
    // frame's own number near the start. For frame 1000 the buffer begins at 0 and c is 1000.
    int64_t c = kWindow;
    if (a < 0)
    {
        c = f;
        a = 0;
    }
    if (b >= length)
        b = length - 1;

    // The first channel of [a, b), zeros after it.
    std::vector<int32_t> samples;
    try
    {
        if (b > a)
            samples = AWM_ReadFirstChannel(w, int32_t(a), int32_t(b - 1));
        // Pads with zeros to a fixed size, so the indexes used below exist even when fewer frames
        // could be read near the document's ends.
        samples.resize(kFrames + 2, 0);
    }
    catch (const std::bad_alloc&)
    {
        *result = frame;
        return false;
    }

    const int32_t s0 = samples[size_t(c)];
    // Zero counts as positive, so going from 0 to a positive sample is no crossing, but going from
    // 0 to a negative one is.
    const int referenceSign = s0 >= 0 ? 1 : -1;
    auto sign = [](int32_t s) { return s >= 0 ? 1 : -1; };
    bool found = false;
    int64_t answer = f;
    for (int64_t i = 1; !found; ++i)
    {
        // The search stays strictly inside the view, so a snap does not jump to a place that
        // cannot be seen. A frame outside the view ends it on the first turn.
        if (i > 16382 || f - i <= w->viewStart || f + i >= w->viewEnd)
            break;
        if (c + i >= kFrames)
            break;
        const int32_t s = samples[size_t(c + i)];
        // Two zeros side by side mean silence, where the frame is already as good a cut as a
        // crossing, so it stays put.
        if (s0 == 0 && s == 0)
        {
            answer = f;
            found = true;
            break;
        }
        // The right side is tried first, so at equal distance the later crossing wins. With
        // samples 5, 3, -2 from f on, the answer is f + 2.
        if (sign(s) != referenceSign)
        {
            answer = f + i;
            found = true;
            break;
        }
        if (c - i <= 0)
            break;
        const int32_t t = samples[size_t(c - i)];
        if (s0 == 0 && t == 0)
        {
            answer = f;
            found = true;
            break;
        }
        if (sign(t) != referenceSign)
        {
            // Going left, the step that finds the other sign has gone one too far. With -1, 4, 6
            // ending at f, the change is found at i = 2 and the answer is f - 1, the sample 4.
            answer = f - i + 1;
            found = true;
            break;
        }
    }
    if (answer == length - 1)
        answer = length;
    *result = answer;
    return found;
}

Boolean AWM_SnapFrame(int16_t win, int64_t frame, int64_t* snapped)
{
    // Gives the snap point for a frame under the chosen mode, or false when there is none. Mode 1
    // looks for a sign change, 2 to 5 round up to a grid counted from the document's start, and 6
    // evaluates the user's expression. Grid and expression results may lie outside the document,
    // so callers clamp them.
    RURWin* w = &gafmWin[win];
    const double rate = DocRate(w);
    double period = 0;
    switch (ThePreferences().gSnapMode)
    {
    case 1:
        return FindClosestZeroX(win, frame, snapped);
    case 2:
        if (w->tempo <= 0)
            return false;
        // Frames per beat: at tempo 120 and a rate of 44100 this is 0.5 * 44100 = 22050.
        period = (60.0 / w->tempo) * rate;
        break;
    case 3:
        // At a rate of 44100 the grid step is 588 frames.
        period = rate / 75.0;
        break;
    case 4:
        period = 28;
        break;
    case 5:
        period = 64;
        break;
    case 6:
    {
        char expression[256];
        // The preference is a Pascal string, so its length is at most 255 and the terminator still
        // fits the 256 bytes.
        const size_t n = ThePreferences().gCustomSnapExpression[0];
        std::memcpy(expression, ThePreferences().gCustomSnapExpression + 1, n);
        expression[n] = 0;
        char text[2048];
        // The frame is given to the expression as x, and the answer is read from the last entry of
        // the evaluator's variable table.
        std::snprintf(text, sizeof text, "x = %lld;\n%s;", static_cast<long long>(frame), expression);
        if (evaluateExpression(text) != 0 || nVariables == 0)
            return false;
        const double value = variable[nVariables - 1].value;
        // Written as a negated comparison so that a NaN is refused too. The limit lies just under
        // the largest 64-bit integer, which keeps the conversion below defined.
        if (!(std::fabs(value) < 9.2e18))
            return false; // no frame lies there
        *snapped = int64_t(value);
        return true;
    }
    default:
        return false;
    }
    // Also refuses a NaN, and a rate of 0 would otherwise lead to a division by zero.
    if (!(period > 0))
        return false;
    // Rounds up, not to the nearest: with a step of 64, frame 100 gives n = 2 and snaps to 128,
    // while 128 stays at 128.
    const int64_t n = int64_t(std::ceil(double(frame) / period));
    *snapped = int64_t(period * double(n));
    return true;
}

// ---- The tools ----

void RUR_WinMakeHandSelection(int16_t win, const EventRecord*)
{
    RURWin* w = &gafmWin[win];
    ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
    // The frame that was under the pointer at the press. It is not changed during the drag,
    // because the view is moved until this frame lies under the pointer again.
    const int64_t grabbed = currSample;
    CGrafPtr port = GetWindowPort(w->window);
    while (Button())
    {
        const int64_t centre = w->viewStart + (int64_t(w->viewEnd) - w->viewStart) / 2;
        Point p;
        MouseTrackingResult r;
        TrackMouseLocation(port, &p, &r);
        ShowCoords(w, 0, 0, 0, -1, 1, p);
        if (currSample != grabbed)
        {
            // If frame 5000 was grabbed, the pointer is now over 5200 and the view is centred on
            // 10000, the new centre is 9800, which brings 5000 back under the pointer.
            const int64_t target = centre - (currSample - grabbed);
            AWM_CenterPlaytimeInWindow(w, int32_t(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)), 1);
        }
        FlushPort(w);
    }
}

void RUR_WinMakeZoomSelection(int16_t win, const EventRecord* event)
{
    // A press in the overview drags out a marquee and shows that span. A press elsewhere zooms
    // around the clicked frame, and goes on zooming while the button is held.
    RURWin* w = &gafmWin[win];
    ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
    const int64_t clicked = currSample;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(GetWindowPort(w->window));
    Point click = event->where;
    GlobalToLocal(&click);
    const Rect port = PortRectOf(w);
    const Rect band{32, 32, int16_t((port.bottom - port.top) / 4 + 26), int16_t(port.right - 24)};
    const int64_t length = DocLength(w);

    if (w->showOverview && PtInRect(click, &band))
    {
        PenState pen;
        GetPenState(&pen);
        Rect m{0, 0, 0, 0};
        uint32_t t = TickCount();
        while (Button())
        {
            ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
            // Takes the old outline away by copying the stored picture back over it. The empty
            // starting rectangle becomes all zeros when inset, so the first pass has nothing to
            // restore.
            InsetRect(&m, 1, 1);
            if (m.left != 0)
                RUR_ScrapToScreen(w, &m, w->window, GetPortBitMapForCopyBits(GetWindowPort(w->window)));
            InsetRect(&m, -1, -1);
            Point p;
            GetMouse(&p);
            // The marquee is held inside the overview band even when the pointer leaves it.
            p.h = std::clamp<int16_t>(p.h, 32, band.right);
            p.v = std::clamp<int16_t>(p.v, 32, band.bottom);
            p.v = std::min<int16_t>(p.v, int16_t(port.bottom - 21));
            if (p.h < m.right || p.v < m.bottom)
                RUR_ScrapToScreen(w, &m, w->window, GetPortBitMapForCopyBits(GetWindowPort(w->window)));
            // The smaller and larger of the two corners are taken, so the drag may go in any
            // direction from the click.
            m = Rect{std::min(click.v, p.v), std::min(click.h, p.h), std::max(click.v, p.v),
                     std::max(click.h, p.h)};
            // The outline is drawn again after three ticks at the soonest, with the pattern moved
            // on by one row; this sets the pace of the marching.
            if (TickCount() - t > 2)
            {
                const uint8_t last = gMarqueePattern.pat[7];
                std::memmove(&gMarqueePattern.pat[1], &gMarqueePattern.pat[0], 7);
                gMarqueePattern.pat[0] = last;
                PenNormal();
                PenPat(&gMarqueePattern);
                FrameRect(&m);
                t = TickCount();
                RUR_FlushBuffer(w->window);
            }
        }
        SetPenState(&pen);
        // currSample was last set by ShowCoords in the loop, and a drag to the left gives the two
        // frames in reverse order.
        RepaintSpan(w, std::min<int64_t>(clicked, currSample), std::max<int64_t>(clicked, currSample));
        SetPort(saved);
        return;
    }

    // Waits up to about a second, 60 ticks. A shorter click zooms once when the button goes up,
    // because the loop below runs at least once; a longer hold begins to repeat.
    const uint32_t t0 = TickCount();
    while (Button() && TickCount() - t0 <= 60)
        RUR_TaskManager();
    const float k = float(ThePreferences().gZoomAmount) / 100.0f;
    // Read once, after the wait, so the direction holds for the whole repeat even if Option is let
    // go.
    const bool zoomOut = isPressed(kKeyOption);
    do
    {
        FlushPort(w);
        const int64_t width = int64_t(w->viewEnd) - w->viewStart;
        if (width <= 0)
            break;
        // The clicked frame's place in the view, as a fraction; a and b are the frames on either
        // side of it.
        const float f = float(double(clicked - w->viewStart) / double(width));
        const float a = float(width) * f, b = float(width) * (1.0f - f);
        int64_t start, end;
        if (!zoomOut)
        {
            // Dividing both sides by k keeps the clicked frame under the pointer. For view 0 to
            // 10000, click 4000 and k = 2, the new view is 2000 to 7000, and 4000 still lies at
            // 0.4 of it.
            start = int64_t(double(w->viewStart) + a / k);
            end = int64_t(double(w->viewEnd) - b / k);
        }
        else
        {
            // Zooming out adds k times each side to the view. For view 10000 to 20000, click 14000
            // and k = 2, it becomes 2000 to 32000, three times as wide.
            start = int64_t(double(w->viewStart) - k * a);
            end = int64_t(double(w->viewEnd) + k * b);
        }
        start = std::clamp<int64_t>(start, 0, length);
        end = std::clamp<int64_t>(end, 0, length);
        if (start < end)
            RepaintSpan(w, start, end);
        else if (!zoomOut)
        {
            // No closer view is possible, so the rest of the press is waited out with the tasks
            // still served.
            while (Button())
                RUR_TaskManager();
            break;
        }
        else
            break;
    } while (Button());
    SetPort(saved);
}

void SampleLine(RURWin* w, int16_t sampleBytes, int32_t fullScale, Point from, Point to, Point areaTopLeft,
                Point areaBottomRight, void* buffer, int16_t channel, int32_t bufferFrames)
{
    // Turns one straight piece of a pencil stroke into samples, one for each pixel column it
    // crosses, and writes them to one channel of the interleaved buffer.
    const int16_t channels = DocChannels(w);
    const double top = DocChannels(w) == 1 ? areaTopLeft.v + 14 : areaTopLeft.v - 2;
    const double bottom = areaBottomRight.v;
    const int dh = to.h - from.h;
    if (dh == 0 || bottom <= top)
        return;
    const double slope = double(to.v - from.v) / dh;
    const int steps = std::abs(dh);
    // The last column, that of the end point, is left out; the next piece of the stroke begins
    // there and writes it.
    for (int i = 0; i < steps; ++i)
    {
        const int h = dh > 0 ? from.h + i : from.h - i;
        // The slope is per pixel to the right, so going left subtracts it. From h 10, v 20 to h 6,
        // v 28 the slope is -2, and the first step gives h 9, v 22.
        const int v = dh > 0 ? int(from.v + i * slope) : int(from.v - i * slope);
        ShowCoords(w, 0, 0, 0, -1, 1, Point{int16_t(v), int16_t(h)});
        // Fits 16 bits because the pencil works only when the view has fewer frames than the port
        // has pixels.
        const int16_t k = int16_t(currSample - w->viewStart);
        if (k > int64_t(w->viewEnd) - w->viewStart)
            break;
        // The top row is +full scale and the bottom row -full scale. With top 100, bottom 300 and
        // 16 bits, v = 150 gives t = 16383 and the sample 16384; a vertical zoom of 2 halves that
        // to 8192, since the picture shows it twice as high.
        const double t = std::trunc(2.0 * fullScale * (v - top) / (bottom - top));
        const float scaled = float((fullScale - t) / (w->verticalZoom != 0 ? w->verticalZoom : 1.0f));
        // Beyond full scale (the topmost rows of a mono area, a zoom below 1) the value is held there.
        const int64_t value = std::clamp<int64_t>(int64_t(scaled), -int64_t(fullScale), fullScale);
        if (k >= 0 && k < bufferFrames)
        {
            const size_t at = size_t(channel) + size_t(k) * size_t(channels);
            if (sampleBytes <= 2)
                static_cast<int16_t*>(buffer)[at] = int16_t(value);
            else
                static_cast<int32_t*>(buffer)[at] = int32_t(value);
        }
    }
}

void RUR_PencilSmooth(void* buffer, int16_t channels, int16_t channel, int32_t first, int32_t last, int16_t bits,
                      int32_t fullScale)
{
    // Nothing is done when smoothing is off or its amount is not positive, or when the range is
    // empty or starts before the buffer.
    if (!gDrawToolSmoothing || ThePreferences().gDrawSmoothingAmount <= 0 || first < 0 ||
        last < first)
        return;
    const int32_t frames = last - first + 1;
    // Samples of up to 16 bits take 2 bytes, wider ones 4, so 24-bit samples lie in 32-bit cells.
    // The pencil's buffer uses the same rule, and the two must agree.
    const size_t held = bits <= 16 ? 2 : 4;
    std::vector<double> samples;
    std::vector<uint8_t> smoothed;
    try
    {
        samples.resize(size_t(frames));
        smoothed.resize(size_t(frames) * held);
    }
    catch (const std::bad_alloc&)
    {
        // Without memory the stroke is simply kept unsmoothed.
        return;
    }
    auto at = [&](int32_t frame) { return size_t(channel) + size_t(frame) * size_t(channels); };
    // The smoothed copy starts as drawn, so a stretch the smoothing leaves alone stays as it is.
    for (int32_t i = 0; i < frames; ++i)
    {
        const size_t from = at(first + i);
        if (held == 2)
            std::memcpy(smoothed.data() + size_t(i) * held, static_cast<const int16_t*>(buffer) + from, held);
        else
            std::memcpy(smoothed.data() + size_t(i) * held, static_cast<const int32_t*>(buffer) + from, held);
        // The smoothing reads its input as fractions of full scale but leaves its output in whole
        // samples in the other buffer.
        samples[size_t(i)] = (held == 2 ? static_cast<const int16_t*>(buffer)[from]
                                        : double(static_cast<const int32_t*>(buffer)[from])) /
                             double(fullScale);
    }
    // One channel at a time, as the smoothing takes it.
    if (DoRepairClickProcessing(frames, 1, 0, samples.data(), smoothed.data(), bits,
                                double(ThePreferences().gDrawSmoothingAmount)) != 1)
        return;
    // Only the given channel's cells are written back, so the other channel of a stereo buffer
    // keeps its samples.
    for (int32_t i = 0; i < frames; ++i)
    {
        if (held == 2)
            static_cast<int16_t*>(buffer)[at(first + i)] = reinterpret_cast<const int16_t*>(smoothed.data())[i];
        else
            static_cast<int32_t*>(buffer)[at(first + i)] = reinterpret_cast<const int32_t*>(smoothed.data())[i];
    }
}

void RUR_WinMakeDrawSelection(int16_t win, const EventRecord* event)
{
    GrafPtr saved;
    GetPort(&saved);
    // The current window is used if there is one, else the one that was clicked.
    RURWin* w = &gafmWin[currRURWin >= 0 ? currRURWin : win];
    // The pencil borrows the selection, first for the zoom command and later to mark the range
    // being replaced, so the user's own edges are kept here and put back by finish.
    const int32_t keptStart = w->selStart, keptEnd = w->selEnd;
    auto finish = [&]()
    {
        w->selStart = keptStart;
        w->selEnd = keptEnd;
        w->drawnStart = w->drawnEnd = -1;
        w->redrawOverview = 1;
        RepaintSpan(w, w->viewStart, w->viewEnd);
        SetPort(saved);
    };
    for (;;)
    {
        // The loop goes round again only after the user has agreed to zoom, so that these tests
        // are made anew against the new view.
        if (w->processCount != 0)
        {
            ErrMessText("The pencil tool is not available during background processing.", 0);
            SetPort(saved);
            return;
        }
        const int16_t bytes = int16_t(w->bits / 8);
        // 24-bit samples lie in 4 bytes but are scaled to their own 24-bit maximum, not to that of
        // the cell.
        const int32_t fullScale = w->bits <= 16 ? 32767 : w->bits == 24 ? 8388607 : 2147483647;
        const int16_t held = w->bits <= 16 ? 2 : 4;
        SetPort(GetWindowPort(gafmWin[win].window));
        Point click = event->where;
        GlobalToLocal(&click);
        Rect port = PortRectOf(w);
        if (w->showOverview && click.v < (port.bottom - port.top) / 4 + 24)
        {
            SetPort(saved);
            return;
        }
        const int64_t span = int64_t(w->viewEnd) - w->viewStart;
        // The whole-number quotient is 0 only when there are fewer frames than columns. In a port
        // 1032 wide, 999 frames pass and 1000 do not.
        if (span / std::max(1, port.right - port.left - 32) != 0)
        {
            Str255 text, explanation, zoom, cancel;
            PascalText("Not zoomed in far enough.", text);
            PascalText("The pencil tool only works when you are zoomed at the sample-level resolution.  Would "
                       "you like to zoom to the sample resolution?",
                       explanation);
            PascalText("Zoom", zoom);
            PascalText("Cancel", cancel);
            if (RUR_StandardAlert(1, 0, text, explanation, zoom, cancel) == 1)
            {
                w->selStart = w->selEnd = currSample;
                RUR_DoActionMenu(kActionMenuZoomAtSampleLevel);
                continue;
            }
            finish();
            return;
        }

        Rect area = port;
        area.bottom -= 48;
        area.top += 30;
        if (w->showOverview)
            area.top = int16_t(area.top + (area.bottom - area.top) / 4 + 24);
        const int16_t channels = DocChannels(w);
        int16_t channel = 0;
        if (channels == 2)
        {
            // In a stereo document the half that was clicked sets the channel for the whole
            // stroke, and the area shrinks to it, so a stroke cannot cross into the other channel.
            const int half = area.top + (area.bottom - area.top) / 2;
            if (click.v < half)
                area.bottom = int16_t(half);
            else
            {
                area.top = int16_t(half);
                channel = 1;
            }
        }

        const int32_t frames = int32_t(span);
        std::vector<uint8_t> buffer;
        try
        {
            // Holds every channel of the view, as the stroke changes one of them and the whole
            // block is written back. The max keeps the buffer from being empty.
            buffer.assign(size_t(channels) * size_t(held) * size_t(std::max<int32_t>(frames, 1)), 0);
        }
        catch (const std::bad_alloc&)
        {
            SetPort(saved);
            return;
        }
        // Raised for this one load and cleared straight after, so that other loads do not run with
        // it set.
        g24Kludge = 1;
        RUR_LoadBuffer(w, reinterpret_cast<Ptr>(buffer.data()), w->viewStart, w->viewEnd, channels == 2 ? 2 : 0,
                       w->viewEnd, -1, -1, 0);
        g24Kludge = 0;
        const int16_t workspace = APM_MakeWorkspace(w, 0, w->viewStart, w->viewEnd, w->bits);
        // From here the area covers just the waveform columns, with the same margins of 48 and 16
        // pixels as FramesPerPixel.
        area.left += 48;
        area.right -= 16;

        // The stroke: each move draws a line and writes one sample per column it crosses.
        bool havePrevious = false;
        Point previous{0, 0};
        Point p;
        GetMouse(&p);
        CGrafPtr wport = GetWindowPort(gafmWin[win].window);
        for (;;)
        {
            p.v = std::clamp(p.v, area.top, area.bottom);
            // A purely vertical move is skipped: it crosses no column, so there is no sample to
            // write.
            if (!havePrevious || p.h != previous.h)
            {
                if (havePrevious && PtInRect(p, &area))
                {
                    // The columns are first cleared in the background colour, so the new line
                    // replaces the old waveform there.
                    RGBForeColor(&waveColor[w->backColorIndex]);
                    for (int h = std::min(p.h, previous.h); h < std::max(p.h, previous.h); ++h)
                    {
                        MoveTo(int16_t(h), int16_t(area.top + 1));
                        LineTo(int16_t(h), int16_t(area.bottom - 1));
                    }
                    RGBForeColor(&waveColor[w->waveColorIndex]);
                    MoveTo(previous.h, previous.v);
                    LineTo(p.h, p.v);
                    SampleLine(w, bytes, fullScale, previous, p, Point{area.top, area.left},
                               Point{area.bottom, area.right}, buffer.data(), channel, frames);
                }
                previous = p;
                havePrevious = true;
            }
            FlushPort(w);
            MouseTrackingResult r;
            TrackMouseLocation(wport, &p, &r);
            if (r == kMouseTrackingMouseUp)
                break;
        }
        ForeColor(blackColor);
        // With smoothing on, the drawn channel of the view is smoothed before it goes in: one "Pencil"
        // step holds the smoothed drawing.
        RUR_PencilSmooth(buffer.data(), channels, channel, 0, frames - 1, w->bits, fullScale);

        // The samples go through a workspace that is written in full before the document takes it,
        // so a failure up to that point leaves the document's audio as it was.
        if (workspace < 0)
        {
            ErrMessText("Zeph™ could not complete this operation because a disk error occurred.  This problem "
                        "may have occurred because there was not enough free disk space.",
                        0);
            finish();
            return;
        }
        RURFile* file = &availRUR[workspace];
        if (!RUR_WriteRURSamps(file, 0, frames, reinterpret_cast<Ptr>(buffer.data())))
        {
            ErrMessText("Zeph™ could not complete this operation because a disk error occurred.  This problem "
                        "may have occurred because there was not enough free disk space.",
                        0);
            // The document has not taken the workspace yet, so it is deleted here.
            APM_DeleteWorkspace(file);
            finish();
            return;
        }
        // The replaced range is the whole view and not only the drawn columns, because that is
        // what the buffer holds.
        w->selStart = w->viewStart;
        w->selEnd = w->viewEnd;
        if (APM_AcceptWorkspace(w, file, 1, 1, -1, -1, w->viewStart, w->viewEnd) != 0)
            ErrMessText("Pencil could not complete due to a lack of memory.", 0);
        else
            RUR_WinMakeUndoable(w, "Pencil", w->selStart, w->selEnd - w->selStart, 1);
        // The user's selection is put back before the window is updated, so the borrowed one is
        // not shown.
        w->selStart = keptStart;
        w->selEnd = keptEnd;
        UpdateWindow(currRURWin, 0);
        finish();
        return;
    }
}

// ---- The arrow ----

namespace
{
// Per-scrub state kept by the selection handler between passes of its drag loop.
struct Scrub
{
    // Signed: above 0 forward, below 0 backward.
    float speed = 0;
    // Shift as the last pass saw it; ScrubPass compares it with the present state to catch the
    // moment of pressing and of letting go.
    bool shiftBefore = false;
    // Set at the first press of Shift and kept until the scrub ends, so the marked span outlives
    // the key.
    bool marking = false;
    // The first is set when Shift goes down and the second follows the scrub. They are not in
    // order, since a scrub can run backward.
    int32_t marks[2] = {0, 0};
};

int32_t ScrubPosition()
{
    // In mode 0 and with DAE output the playing queue knows the position; otherwise the scrub
    // keeps it in currSample.
    return (ThePlayback().scrub.scrubbingMode == 0 || gSoundOutputDevice == kOutputDeviceDAE) ? RUR_AQPosition() : currSample;
}

void PaintMarks(RURWin* w, const Scrub& s)
{
    // Puts the marks in order and makes them the window's selection, so that painting also sets
    // what the user ends up with.
    w->selStart = std::min(s.marks[0], s.marks[1]);
    w->selEnd = std::max(s.marks[0], s.marks[1]);
    Rect port = PortRectOf(w);
    Rect r{int16_t(port.top + 30), int16_t(port.left + 16), int16_t(port.bottom - 32), int16_t(port.right - 16)};
    RUR_DrawSelection2(w, &r);
}

void ScrubPass(int16_t win, RURWin* w, Scrub& s)
{
    // One pass of a scrub: take up the Shift marks, switch the jog on or off, work out speed and
    // position, show them, and last pass both to RUR_ScrubAt.
    const bool dae = gSoundOutputDevice == kOutputDeviceDAE;
    if (ThePlayback().scrub.scrubbingMode == 0)
        RUR_TaskManager();
    const bool shiftNow = isPressed(kKeyShift);
    if (!s.shiftBefore && shiftNow)
    {
        s.marking = true;
        // A new press of Shift starts a new span, with both marks at the present position.
        s.marks[0] = s.marks[1] = ScrubPosition();
    }
    else if (s.shiftBefore && !shiftNow)
        s.marks[1] = ScrubPosition();
    else if (s.shiftBefore && shiftNow && s.marking)
        s.marks[1] = ScrubPosition();
    s.shiftBefore = shiftNow;

    const Rect port = PortRectOf(w);
    if (!ThePlayback().scrub.SCRUB_WITH_JOG)
    {
        if (isPressed(kKeyOption) || ThePlayback().scrub.scrubbingMode == 0 || dae)
        {
            ThePlayback().scrub.SCRUB_WITH_JOG = 1;
            // The jog's zero point is wherever the pointer is when it starts, so the speed begins
            // near 0.
            GetMouse(&jogLockPoint);
            SetCursor(&jogCenterCursor);
        }
    }
    else if ((ThePlayback().scrub.scrubbingMode == 1 && !dae && !isPressed(kKeyOption)) ||
             (ThePlayback().scrub.scrubbingMode == 0 && !dae && !isPressed(kKeyControl)))
    {
        ThePlayback().scrub.SCRUB_WITH_JOG = 0;
        SetThemeCursor(kThemeArrowCursor);
    }

    if (ThePlayback().scrub.SCRUB_WITH_JOG)
    {
        Point p;
        GetMouse(&p);
        if (!dae)
        {
            // The distance from the zero point is taken as a fraction of the room on that side, so
            // full speed is reached at the port's edge on either side, wherever the jog began.
            const double dx = p.h - jogLockPoint.h;
            double r = 0;
            if (p.h >= jogLockPoint.h)
                r = port.right - jogLockPoint.h != 0 ? dx / (port.right - jogLockPoint.h) : 0;
            else
                r = jogLockPoint.h - port.left != 0 ? dx / (jogLockPoint.h - port.left) : 0;
            const double v = 50.0 * std::clamp(200.0 * r, -200.0, 200.0);
            // A logarithmic curve gives fine control near the zero point. Halfway to the edge v is
            // 5000 and the speed about 0.3, at nine tenths it is about 1, and at the edge 4 -
            // log10(1) = 4. The 10001 keeps the logarithm's argument at 1 or more.
            float speed = float(4.0 - std::log10(10001.0 - std::fabs(v)));
            if (v <= 0)
                speed = -std::fabs(speed);
            s.speed = speed;
            FollowAudio(0, RUR_AQCount() > 0 ? AQDocument(RUR_AQEntry(0)) : w);
        }
        // In this mode the position is moved here, by the scrub step times the speed, counted from
        // the selection's start.
        if (ThePlayback().scrub.scrubbingMode == 1)
            currSample = int32_t(std::clamp<int64_t>(w->selStart + int64_t(double(ThePlayback().scrub.dbScrubIncSize) * s.speed),
                                                     INT32_MIN, INT32_MAX));
        if (s.speed > 0)
            SetCursor(&jogRightCursor);
        else if (s.speed < 0)
            SetCursor(&jogLeftCursor);
        currSample = int32_t(std::clamp<int64_t>(currSample, 0, std::max<int64_t>(DocLength(w) - 1, 0)));
        if (ThePlayback().scrub.scrubbingMode == 1 && w->scrollBar)
        {
            // 23 and 22 are the part codes for paging down and up. The view turns a page only when
            // the position has left it in the direction of travel.
            if (currSample > w->viewEnd && s.speed > 0)
                dmyScrollAction(w->scrollBar, 23);
            else if (currSample < w->viewStart && s.speed < 0)
                dmyScrollAction(w->scrollBar, 22);
        }
    }

    if (ThePlayback().scrub.scrubbingMode == 0)
    {
        // With no marks the selection shrinks to an insertion point that follows the sound.
        if (!s.marking)
            w->selStart = w->selEnd = RUR_AQPosition();
        else
        {
            if (dae)
            {
                FollowAudio(0, RUR_AQCount() > 0 ? AQDocument(RUR_AQEntry(0)) : w);
                RUR_AQSetPosition(currSample);
            }
            PaintMarks(w, s);
        }
    }
    else if (!s.marking)
    {
        w->selStart = w->selEnd = currSample;
        UpdateInsertionPoint(win);
    }
    else
        PaintMarks(w, s);
    RUR_ScrubAt(w, currSample, s.speed);
}

void EndScrub(int16_t win, RURWin* w, const Scrub& s)
{
    // Paints the final marks while the scrub's state still stands; the rest runs only if a scrub
    // was really started.
    if (s.marking)
        PaintMarks(w, s);
    if (ThePlayback().scrub.SCRUBBING)
    {
        RUR_StopScrub();
        SetThemeCursor(kThemeArrowCursor);
        theCursor = nullptr;
        ThePlayback().scrub.SCRUBBING = 0;
        // The insertion point goes to where the scrub stopped. A marked span replaces it just
        // below, so the two steps must keep this order.
        if (ThePlayback().scrub.scrubbingMode == 0 || gSoundOutputDevice == kOutputDeviceDAE)
            w->selStart = w->selEnd = RUR_AQPosition();
        else if (!ThePlayback().scrub.SCRUB_WITH_JOG)
        {
            w->selStart = w->selEnd = currSample;
            RUR_AQSetPosition(currSample);
        }
        if (s.marking)
        {
            w->selStart = std::min(s.marks[0], s.marks[1]);
            w->selEnd = std::max(s.marks[0], s.marks[1]);
            WT_UpdateTime(currSample, int32_t(DocRate(w)));
        }
        UpdateWindow(win, 0);
    }
}

// The overview strip: play or locate from the clicked fraction of the document; returns when the
// button is released.
void OverviewClick(RURWin* w, const Rect& port, bool option)
{
    const int width = port.right - port.left - 64;
    // 0 at the first waveform column and 1 at the last edge. It is not clamped, so a pointer
    // outside gives a value below 0 or above 1; frameAt clamps the frames handed to the queue.
    auto fraction = [&](Point p) { return width > 0 ? float(p.h - 48) / float(width) : 0.0f; };
    Point p;
    GetMouse(&p);
    float f = fraction(p);
    StopEverythingQueued();
    const int64_t length = DocLength(w);
    const double rate = DocRate(w);
    CGrafPtr wport = GetWindowPort(w->window);
    int32_t loopStart = -1, loopEnd = -1;
    // The loop is used only if both its markers exist; the tests also fill in the two indexes that
    // are passed to the queue.
    const bool loop = w->loopCount > 0 && w->loopPlayback &&
                      (loopStart = FindMarker(w, w->loops[0].startMarkerID)) >= 0 &&
                      (loopEnd = FindMarker(w, w->loops[0].endMarkerID)) >= 0;
    auto frameAt = [&](float x) { return int32_t(std::clamp<int64_t>(int64_t(double(x) * length), 0, length)); };
    if (option)
    {
        // Option only locates and does not start playback. The place is given in seconds: a
        // quarter of 441000 frames at 44100 is 2.5.
        AWM_GotoTime(w, float(f * length / rate), 0);
        while (Button())
        {
            MouseTrackingResult r;
            TrackMouseLocationWithOptions(wport, 0, 0.001, &p, nullptr, &r);
            f = fraction(p);
            AWM_GotoTime(w, float(f * length / rate), 0);
            if (!loop)
                WT_Update(0, 0);
            RUR_TaskManager();
            FlushPort(w);
        }
        return;
    }
    if (loop)
    {
        RUR_AQAdd(w, frameAt(f), kPlayUntilStopped, 0, 1.0f, loopStart, loopEnd);
        return;
    }
    const uint8_t keptScroll = ThePreferences().scrollWhilePlay;
    // Following the playback is turned off while the button is held. The preference is restored
    // after the loop, so no return may be added in between.
    ThePreferences().scrollWhilePlay = 0;
    RUR_AQAdd(w, frameAt(f), int32_t(length), 0, 1.0f, -1, -1);
    RUR_TaskManager();
    while (Button())
    {
        MouseTrackingResult r;
        TrackMouseLocationWithOptions(wport, 0, 0.001, &p, nullptr, &r);
        const float g = fraction(p);
        if (g != f)
        {
            f = g;
            AWM_GotoTime(w, float(f * length / rate), 0);
            RUR_TaskManager();
            FlushPort(w);
            // With the driver output the queue is emptied and playback started again from the new
            // frame, rather than relying on the locate alone.
            if (gSoundOutputDevice == kOutputDeviceDriver)
            {
                StopEverythingQueued();
                RUR_AQAdd(w, frameAt(f), int32_t(length), 0, 1.0f, -1, -1);
            }
        }
    }
    ThePreferences().scrollWhilePlay = keptScroll;
}

// Command-click: the span between the nearest markers (or the document's ends) around frame c.
bool CommandClick(RURWin* w, int64_t c, bool shift)
{
    const int64_t length = DocLength(w);
    int64_t beforeFrame = 0, afterFrame = length;
    int16_t beforeMarker = -1;
    bool beforeFound = false, afterFound = false;
    int64_t best = 0;
    if (c >= 0)
    {
        // The document's start counts as a boundary, so a click before the first marker still has
        // a left edge. With markers at 1000 and 4000, frame 500 selects 0 to 1000 and frame 2500
        // selects 1000 to 4000.
        best = c;
        beforeFound = true;
        beforeFrame = 0;
    }
    for (int16_t i = 0; i < w->markerCount; ++i)
    {
        const int64_t d = c - w->markers[i].position;
        if (d >= 0 && (!beforeFound || d < best))
        {
            best = d;
            beforeFound = true;
            beforeFrame = w->markers[i].position;
            beforeMarker = i;
        }
    }
    for (int16_t i = 0; i < w->markerCount; ++i)
    {
        // A click exactly on a marker takes it as the left edge, so it is passed over here;
        // otherwise it would also be the right edge and the span would be empty.
        if (i == beforeMarker)
            continue;
        const int64_t d = w->markers[i].position - c;
        if (d >= 0 && (!afterFound || d < best))
        {
            best = d;
            afterFound = true;
            afterFrame = w->markers[i].position;
        }
    }
    // The document's end is the right boundary when it is nearer than the markers found.
    if (length - c >= 0 && (!afterFound || length - c < best))
    {
        afterFound = true;
        afterFrame = length;
    }
    if (!beforeFound && !afterFound)
        return false;
    // With Shift only the side that was clicked grows: a click before the selection moves its
    // start, one after it moves its end, and one inside changes neither.
    if (!shift)
    {
        w->selStart = int32_t(beforeFrame);
        w->selEnd = int32_t(afterFrame);
    }
    else if (w->selStart >= c)
        w->selStart = int32_t(beforeFrame);
    else if (w->selEnd <= c)
        w->selEnd = int32_t(afterFrame);
    if (DocChannels(w) == 2)
    {
        const CursPtr inUse = theCursor ? *theCursor : nullptr;
        // The channel comes from the cursor shown at the click: 0 for the left one, 1 for the
        // right one and 2 for both channels. theCursor is a handle and can be null, so it is
        // tested first.
        w->selChannel = inUse && inUse == gLeftSelectCursor ? 0 : inUse && inUse == gRightSelectCursor ? 1 : 2;
    }
    return true;
}

} // namespace

namespace
{
// The zoom, hand and pencil tools take the click themselves; true when one did.
bool ToolTakesClick(int16_t win, RURWin* w, const EventRecord* event)
{
    switch (w->tool)
    {
    case 3:
        RUR_WinMakeZoomSelection(win, event);
        return true;
    case 2:
        RUR_WinMakeHandSelection(win, event);
        return true;
    case 4:
        RUR_WinMakeDrawSelection(win, event);
        return true;
    default:
        return false;
    }
}

// A second click near the first within the double-click time plays from the first's frame.
void PlayOnSecondClick(RURWin* w, Point pt, const EventRecord* event, int64_t length)
{
    // Plays from selStart, which the first click set. So this must run before
    // StartSelectionAtClick, which would move selStart to the second click.
    if (std::abs(pt.h - previousPlayPt.h) < 5 && std::abs(pt.v - previousPlayPt.v) < 5 &&
        uint32_t(event->when - previousTime) <= GetDblTime())
    {
        // The queue is emptied first, so the new entry does not wait behind older ones.
        StopEverythingQueued();
        int32_t loopStart = -1, loopEnd = -1;
        if (w->loopCount > 0 && w->loopPlayback &&
            (loopStart = FindMarker(w, w->loops[0].startMarkerID)) >= 0 &&
            (loopEnd = FindMarker(w, w->loops[0].endMarkerID)) >= 0)
            RUR_AQAdd(w, w->selStart, kPlayUntilStopped, 0, 1.0f, loopStart, loopEnd);
        else
            RUR_AQAdd(w, w->selStart, int32_t(length), 0, 1.0f, -1, -1);
        // Forgets the pair of clicks, so a third one counts as a first.
        previousTime = 0xFFFFFFFF;
        previousPlayPt = Point{-1, -1};
    }
    else
    {
        previousPlayPt = pt;
        previousTime = event->when;
    }
}

// A plain click starts the selection at its frame; a Shift-click extends the selection's nearer edge.
// Whether the start is the edge that moves.
bool StartSelectionAtClick(RURWin* w, bool shift, double rate)
{
    if (!shift && gMarkerInMotion == -1)
    {
        // A Control-click that is about to start the driver's tape-style scrub keeps the
        // selection; the conditions match those under which StartControlScrub lets the scrub run
        // on its own.
        if (!(kbdCTL && RUR_AQCount() == 0 && gSoundOutputDevice == kOutputDeviceDriver &&
              ThePreferences().ScrubbingTime == 10))
            w->selStart = w->selEnd = currSample;
        RUR_AQSetPosition(currSample);
        WT_UpdateTime(currSample, int32_t(rate));
        return false;
    }
    // For a selection from 1000 to 5000, a Shift-click at 2000 moves the start. At 3000 both edges
    // are equally near and the end moves.
    return shift &&
           std::llabs(int64_t(currSample) - w->selStart) < std::llabs(int64_t(currSample) - w->selEnd);
}

// A Control-click while nothing plays scrubs; true when the scrub runs on its own (the driver's
// tape-style scrub) and the click ends here.
bool StartControlScrub(int16_t win, RURWin* w)
{
    // Cleared before the tests, so a refused or failed start leaves the drag passes to select as
    // usual.
    ThePlayback().scrub.SCRUBBING = 0;
    ThePlayback().scrub.SCRUB_WITH_JOG = 0;
    if (!kbdCTL || RUR_AQCount() != 0)
        return false;
    gReverse.store(0);
    // Any result but 0 means that the scrub could not start, and the click then goes on as a
    // selection.
    if (RUR_StartScrub(w, currSample, 0.0f) != 0)
        return false;
    ThePlayback().scrub.SCRUBBING = 1;
    UpdateWindow(win, 0);
    return gSoundOutputDevice == kOutputDeviceDriver && ThePreferences().ScrubbingTime == 10;
}

// A selection dragged out with the mouse: what the passes of the drag share.
struct SelectionDrag
{
    int16_t win;
    RURWin* w;
    Rect port;
    // A second copy for the drawing calls, which take a pointer to it; port stays as measured at
    // the click.
    Rect portRect;
    double rate;
    bool shift;
    // Whether the drag moves the selection's start instead of its end.
    bool extendStart;
    bool noWait; // the next pass does not wait for the mouse
    int16_t d;   // the scroll direction ShowCoords answered
    // The channel last drawn, kept to notice when the pointer enters another third.
    int16_t channel;
    int top, bandBottom; // the waveform band whose thirds choose the channel
    Point p;
};

// Before the drag: the composed image without a highlight; a Shift-click's drag redraws from the
// view's start at once. Whether the first pass goes without waiting.
bool DrawBeforeDrag(SelectionDrag& s)
{
    RURWin* w = s.w;
    w->redrawMode = -1;
    if (s.shift)
    {
        const int32_t s0 = w->selStart, e0 = w->selEnd;
        // With both edges equal the picture is drawn without a highlight. The real edges are put
        // back straight after.
        w->selEnd = w->selStart;
        RUR_DrawSamplesInWindow(w, w->window, &s.portRect, w->viewStart, w->viewEnd, DocChannels(w), nullptr);
        w->selStart = s0;
        w->selEnd = e0;
    }
    UpdateWindow(s.win, 0);
    if (!s.shift)
        return false;
    w->redrawMode = -1;
    const int32_t s0 = w->selStart, e0 = w->selEnd;
    w->selStart = w->selEnd = w->viewStart;
    RUR_DrawSamplesInWindow(w, w->window, &s.portRect, w->viewStart, w->viewEnd, DocChannels(w), nullptr);
    w->selStart = s0;
    w->selEnd = e0;
    RURWinToUpdate = s.win;
    return true;
}

// A stereo document's channel follows the mouse: the top quarter of the band the left, the bottom
// quarter the right, between them both; a change redraws the waveform without the highlight.
void FollowSelectionChannel(SelectionDrag& s)
{
    RURWin* w = s.w;
    const Rect& port = s.port;
    // For a band from 30 to 430 a quarter is 100: rows 30 to 129 choose the left channel, 130 to
    // 329 both, and 330 to 429 the right. Above or below the band the channel stays as it was.
    const int q = (s.bandBottom - s.top) / 4;
    int16_t now = s.channel;
    if (s.p.v >= s.top && s.p.v < s.top + q)
        now = 0;
    else if (s.p.v >= s.top + q && s.p.v < s.bandBottom - q)
        now = 2;
    else if (s.p.v >= s.bandBottom - q && s.p.v < s.bandBottom)
        now = 1;
    w->selChannel = now;
    if (now == s.channel)
        return;
    const int32_t s0 = w->selStart, e0 = w->selEnd;
    w->selEnd = w->selStart;
    w->redrawMode = -1;
    // The remembered extent of the drawn highlight is dropped, since it belongs to the channel
    // just left.
    w->drawnStart = w->drawnEnd = -1;
    for (int16_t& x : w->lastSelPixels)
        x = -1;
    RUR_DrawSamplesInWindow(w, w->window, &s.portRect, w->viewStart, w->viewEnd, DocChannels(w), nullptr);
    Rect r{int16_t(port.top + 46), port.left, int16_t(port.bottom - 32), port.right};
    RUR_DrawSelection2(w, &r);
    w->selStart = s0;
    w->selEnd = e0;
    for (int16_t& x : w->lastSelPixels)
        x = -1;
    s.channel = now;
}

// One pass of the drag: scrub or scroll, move the selection's edge to the mouse and draw it, wait for
// the mouse, and follow it past the view's edges and across the channels.
void SelectionDragPass(SelectionDrag& s, Scrub& scrub)
{
    RURWin* w = s.w;
    const Rect& port = s.port;
    if (ThePlayback().scrub.SCRUBBING)
        ScrubPass(s.win, w, scrub);
    else
        AutoScroll(w, s.d, true);
    // After a press on a marker flag the edges are left alone, so clicking a flag does not change
    // the selection.
    if (gMarkerInMotion == -1)
    {
        if (s.shift && s.extendStart)
            w->selStart = currSample;
        else
            w->selEnd = currSample;
    }
    if (!ThePlayback().scrub.SCRUBBING)
    {
        // Shows the length selected so far. During the drag the end may lie before the start,
        // hence the absolute value; SelectByDragging swaps them when the button goes up.
        if (w->selEnd != w->selStart)
            WT_UpdateTime(int32_t(std::llabs(int64_t(w->selEnd) - w->selStart)), int32_t(s.rate));
        Rect r{int16_t(port.top + 30), int16_t(port.left + 16), int16_t(port.bottom - 32),
               int16_t(port.right - 16)};
        RUR_DrawSelection2(w, &r);
        FlushPort(w);
    }

    GetMouse(&s.p);
    if (!s.noWait)
    {
        MouseTrackingResult r;
        // The short timeouts bring the loop round with the mouse at rest, which keeps scrolling
        // and scrubbing alive.
        TrackMouseLocationWithOptions(GetWindowPort(w->window), 0, ThePlayback().scrub.SCRUBBING ? 0.001 : 0.01, &s.p, nullptr,
                                      &r);
        if (r == kMouseTrackingTimedOut && RUR_AQCount() > 0)
            WT_Update(0, 0);
    }
    s.noWait = false;
    // Sets currSample and the scroll direction, both used at the top of the next pass.
    s.d = ShowCoords(w, 1, 0, s.extendStart, -1, 1, s.p);
    if (s.p.h > port.right)
    {
        currSample = w->viewEnd;
        // Past the edge the next pass starts at once, so scrolling goes on without waiting for the
        // mouse to move.
        s.noWait = true;
    }
    else if (s.p.h <= port.left + 16)
    {
        currSample = w->viewStart;
        s.noWait = true;
    }
    if (gMarkerInMotion == -1 && DocChannels(w) == 2)
        FollowSelectionChannel(s);
}

// A click in the waveform away from the markers: the contextual menu, a click in the overview strip,
// or a selection (or a scrub) dragged out until the button goes up. False when the click ends before
// the selection is snapped.
bool SelectByDragging(int16_t win, RURWin* w, const EventRecord* event, Point pt, const Rect& port, int16_t d,
                      bool shift, bool option)
{
    if (kbdCTL && kbdSHIFT)
    {
        RUR_ContextualMenu(pt);
        return false;
    }
    Point mouse;
    GetMouse(&mouse);
    const Rect strip{46, 32, int16_t((port.bottom - port.top) / 4), port.right};
    if (w->showOverview && PtInRect(mouse, &strip))
    {
        OverviewClick(w, port, option || kbdOPT);
        return false;
    }
    PlayOnSecondClick(w, pt, event, DocLength(w));
    const double rate = DocRate(w);
    const bool extendStart = StartSelectionAtClick(w, shift, rate);
    Scrub scrub;
    // Shift held since the click is taken as already seen, so it extends the selection; marking in
    // a scrub needs a fresh press.
    scrub.shiftBefore = shift;
    if (StartControlScrub(win, w))
        return false;
    // Filled by position, so the order here must follow the order of the fields in SelectionDrag.
    SelectionDrag s{win, w, port, port, rate, shift, extendStart, false, d, w->selChannel, 0, 0, pt};
    s.noWait = DrawBeforeDrag(s);
    s.channel = w->selChannel;
    // Stands for the length of the drag, so the loop must not be left by a return before it is
    // cleared below.
    gMakingSelection = 1;
    s.top = w->showOverview ? (port.bottom - port.top) / 4 + 38 : 30;
    s.bandBottom = port.bottom - 32;
    bool held = true;
    do
    {
        // The button is read before the pass, so one more pass runs after it goes up and takes the
        // pointer's final place.
        held = Button();
        SelectionDragPass(s, scrub);
    } while (held);

    gMakingSelection = 0;
    UpdateWindow(win, 0);
    WT_UpdateTime(w->selStart, int32_t(rate));
    EndScrub(win, w, scrub);
    // A drag to the left leaves the edges reversed. They are put in order before the selection is
    // stored.
    if (w->selEnd < w->selStart)
        std::swap(w->selStart, w->selEnd);
    ShowCoords(w, 0, 1, s.extendStart, -1, 1, s.p);
    AWM_StoreSelectionState(w);
    return true;
}

// With snapping on, both edges go to the nearest snap points, within the document.
void SnapSelection(int16_t win, RURWin* w, int64_t length)
{
    // An end at the document's length is moved to its last frame before snapping, and the snap and
    // the clamp can bring it back. With length 1000 and a grid of 64, 999 snaps to 1024 and is
    // clamped to 1000.
    if (w->selEnd >= length)
        w->selEnd = int32_t(length - 1);
    int64_t s = w->selStart, e = w->selEnd;
    // The answer is ignored because s goes in and comes out: when there is no snap point it keeps
    // a usable frame.
    AWM_SnapFrame(win, s, &s);
    AWM_SnapFrame(win, e, &e);
    // A snapped end at or past the document's end is its end; so is a start snapped past it.
    w->selStart = int32_t(std::clamp<int64_t>(s, 0, length));
    w->selEnd = int32_t(std::clamp<int64_t>(e, 0, length));
    UpdateWindow(win, 0);
    ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
    // The counter showed the start before the snap moved it; it shows where the start now is, the
    // frame the selection dialog and the next play take.
    WT_UpdateTime(w->selStart, int32_t(DocRate(w)));
}

} // namespace

void RUR_WinMakeSelection(int16_t win, const EventRecord* event)
{
    // Checks the window index, then the document and the tools. Every exit after the port has been
    // saved must set it back, and once a marker may be in motion the exit goes through finishExit.
    if (win < 0 || win >= numRURWin)
        return;
    RURWin* w = &gafmWin[win];
    const bool option = isPressed(kKeyOption);
    const bool shift = isPressed(kKeyShift) || kbdSHIFT;
    const int64_t length = DocLength(w);
    if (length == 0 || !w->window || ToolTakesClick(win, w, event))
        return;

    GrafPtr saved;
    GetPort(&saved);
    SetPort(GetWindowPort(w->window));
    Point pt = event->where;
    GlobalToLocal(&pt);
    const Rect port = PortRectOf(w);
    // The top 30 and the bottom 16 pixels do not belong to the waveform, so clicks there are left
    // alone.
    if (pt.v < port.top + 30 || pt.v > port.bottom - 16)
    {
        SetPort(saved);
        return;
    }
    const double fpp = FramesPerPixel(w, port);
    // Command with Option snaps for this one click even when the preference is off.
    const bool snap = (kbdCMD && kbdOPT) || ThePreferences().gAutoSnap;
    auto finishExit = [&]()
    {
        gMarkerInMotion = -1;
        SetPort(saved);
    };

    // Command-click selects between the markers around the click.
    if (kbdCMD && !kbdOPT)
    {
        if (CommandClick(w, FrameAtPixel(w, fpp, pt.h), shift))
        {
            UpdateWindow(win, 0);
            ShowCoords(w, 0, 1, 0, -1, 1, pt);
            AWM_StoreSelectionState(w);
            finishExit();
            return;
        }
        SysBeep(200);
    }

    const MarkerClick marker = ClickMarkers(win, w, pt, event);
    if (marker == MarkerClick::Returned)
    {
        finishExit();
        return;
    }
    // Comes after the marker test, because a marker drag moves currSample; this sets it back to
    // the clicked point, where a new selection starts.
    const int16_t d = ShowCoords(w, 0, 1, 0, -1, 1, pt);
    // After a marker drag there is no selection to drag out, so only Control with Shift ends the
    // click here; otherwise the answer of SelectByDragging decides.
    if (marker == MarkerClick::Dragged ? kbdCTL && kbdSHIFT
                                       : !SelectByDragging(win, w, event, pt, port, d, shift, option))
    {
        finishExit();
        return;
    }
    if (snap)
        SnapSelection(win, w, length);

    // With Option held at the click, the new selection is zoomed to fill the view, with 5 percent
    // to spare on either side. A selection from 10000 to 30000 is shown as 9000 to 31000.
    if (option && !kbdCMD && marker != MarkerClick::Dragged && int64_t(w->selEnd) - w->selStart > 1)
    {
        const int64_t len = int64_t(w->selEnd) - w->selStart;
        const int64_t margin = int64_t(0.05 * double(len));
        w->wholeShown = 0;
        RepaintSpan(w, w->selStart - margin, w->selEnd + margin, false);
    }
    finishExit();
}
