// The playlist window's waveform pane as it is used: its view (zoom, scroll, centring), clicks and drags
// of doors and the ruler, its scroll bar, and the callbacks through which the sliding-doors control
// tells the playlist what changed.

#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_sm.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/aps_plwindow_internal.h"
#include "editor/windows/rur_win_view.h"
#include "editor/windows/rur_window_events.h"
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
#include <cstdlib>

using namespace plwindow;

namespace
{
// Sets the view to newStart .. newEnd kept within the timeline (the span is kept where it fits),
// telling the owner when it changed.
void SetView(SDControl* c, double newStart, double newEnd)
{
    // Taken before either end moves, so that both corrections below can keep it.
    double span = std::trunc(newEnd - newStart);
    if (newStart < 0)
    {
        newStart = 0;
        newEnd = span;
    }
    // Comes second, since moving the view right may push its end past the timeline. With 1000
    // frames in all, 800 to 1200 becomes 600 to 1000, and a span of 1500 becomes 0 to 1000.
    if (newEnd > c->totalLength)
    {
        newEnd = c->totalLength;
        newStart = std::max(0.0, newEnd - span);
    }
    // Compared before the fields are overwritten; the owner is told afterwards, so its callback
    // already finds the new view in the control.
    const bool changed = newStart != c->viewStart || newEnd != c->viewEnd;
    c->viewStart = newStart;
    c->viewEnd = newEnd;
    if (changed && c->procs.viewChangedProc)
        c->procs.viewChangedProc(c, c->viewStart, c->viewEnd);
}

} // namespace

// Scales the visible span by factor, below 1 to zoom in and above 1 to zoom out, round the first
// selected door or else the middle of the view.
void SD_Zoom(SDControl* c, double factor)
{
    if (!c || factor <= 0)
        return;
    const double newSpan = (c->viewEnd - c->viewStart) * factor;
    double centre = (c->viewStart + c->viewEnd) / 2;
    // The door's start is the centre, unless it lies at or left of the view's start while the
    // door's end is in sight; then the end is.
    if (const SDDoor* d = SD_GetDoor(c, SD_FirstSelectedDoor(c)))
        centre =
            d->start <= c->viewStart && d->end >= c->viewStart && d->end <= c->viewEnd ? d->end : d->start;
    const int width = std::max(1, c->bounds.right - c->bounds.left);
    // The limit is 256 frames per pixel: a pane 1000 pixels wide refuses a span of 256000 frames
    // or less.
    if (newSpan / width <= 256)
    {
        SysBeep(1); // finer than a document's overview
        return;
    }
    // GrowTotalLength only raises the length, so it starts from zero here; otherwise a timeline
    // whose last door had moved left would keep its old end.
    c->totalLength = 0;
    GrowTotalLength(c);
    const double oldStart = c->viewStart, oldEnd = c->viewEnd;
    SetView(c, centre - newSpan / 2, centre + newSpan / 2);
    if (c->viewStart == oldStart && c->viewEnd == oldEnd)
        SysBeep(1); // the view already shows the whole timeline
}

// Keeps the span and lets SetView hold the view inside the timeline, so the view may not start
// exactly at frame. Does nothing while gDontRedraw is set.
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
    // Without force, a frame already in sight leaves the view where it is.
    if (!force && frame >= c->viewStart && frame <= c->viewEnd)
        return;
    SD_ScrollTo(c, frame - (c->viewEnd - c->viewStart) / 2);
}

// Handles a press from start to finish: ruler or empty area, double click, or selection followed
// by a drag loop that runs until the button is released. Returns false for a press outside the
// pane.
Boolean SD_HandleClick(SDControl* c, const EventRecord* event, Boolean oneStep)
{
    if (!c || !event || !c->window)
        return false;
    int16_t door = -1, part = 0;
    Boolean inLeft = false, inRight = false;
    const Point local = RUR_GlobalToWindow(c->window, event->where);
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
                // Pixels map linearly to frames: in a pane 1000 pixels wide showing 0 to 441000, a
                // click 250 pixels from the left gives frame 110250.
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
    // A double click needs the second press within the system's time and less than 5 pixels away
    // in both directions. The unsigned subtraction stays right when the tick count wraps.
    if (now - c->lastClickTicks < GetDblTime() && std::abs(event->where.h - c->lastClickH) < 5 &&
        std::abs(event->where.v - c->lastClickV) < 5)
    {
        // A hit in the left or right overlap is passed on as part 1 or 3, the two that
        // PaneDoubleClick acts on.
        if (c->procs.doubleClickProc)
            c->procs.doubleClickProc(c, door, inLeft ? int16_t(1) : inRight ? int16_t(3) : part, c->refCon);
        // With the time forgotten, a third quick click starts a new sequence.
        c->lastClickTicks = 0;
        return true;
    }
    c->lastClickTicks = now;
    c->lastClickH = event->where.h;
    c->lastClickV = event->where.v;
    const bool shift = (event->modifiers & shiftKey) != 0, command = (event->modifiers & cmdKey) != 0;
    SDDoor* d = SD_GetDoor(c, door);
    // A plain press on a door already selected keeps the others selected, so they can be dragged
    // together.
    if (!shift && !command && !d->selected)
        SD_SelectDoor(c, -1, false);
    // Read after the clearing above. Shift selects everything between the first selected door and
    // the clicked one: with door 2 first and a click on 5, doors 2 to 5. Command toggles the
    // clicked door and wins over Shift; Shift with nothing selected acts as a plain click.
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
    // The owner can forbid the drag; without a dragProc, as PaneCallbacks leaves it, dragging is
    // allowed.
    const bool allowed = !c->procs.dragProc || c->procs.dragProc(c, door, part, true);
    const double width = std::max(1, c->bounds.right - c->bounds.left);
    // Zero marks an empty view; the loop then skips all movement instead of dividing by it.
    const double pixelsPerFrame = c->viewEnd > c->viewStart ? width / (c->viewEnd - c->viewStart) : 0.0;
    const bool option = (event->modifiers & optionKey) != 0;
    bool changed = false;
    int16_t previous = event->where.h;
    for (;;)
    {
        Point where{};
        uint32_t modifiers = 0;
        MouseTrackingResult result = 0;
        // The short timeout brings the loop round even while the mouse rests, so that Button()
        // below can end it too.
        TrackMouseLocationWithOptions(nullptr, 0, 0.001, &where, &modifiers, &result);
        if (allowed && pixelsPerFrame > 0 && where.h != previous)
        {
            // The movement since the last step, in frames: with 1000 pixels over 441000 frames, 10
            // pixels are 4410.
            const double delta = (where.h - previous) / pixelsPerFrame;
            // Advanced before the nudge is tried, so refused movement is dropped and not added to
            // the next step.
            previous = where.h;
            // Read anew at each step, so keys pressed in mid-drag count, while option keeps its
            // value from the press.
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
        GrowTotalLength(c);
        for (int16_t i = 0; i < c->doorCount; ++i)
        {
            const SDDoor* s = SD_GetDoor(c, i);
            // Selected doors are reported with final set, which makes PaneDoorChanged commit the
            // move.
            if (s->selected && c->procs.doorChangedProc)
                c->procs.doorChangedProc(c, i, 0, s->trackOffset, s->start, s->end, s->sourceStart,
                                         s->sourceEnd, s->pauseOffset, true, c->refCon);
        }
    }
    SD_DrawDoors(c, 0);
    return true;
}

namespace
{
void PaneViewChanged(SDControl* c, double viewStart, double)
{
    APS_UpdateWDSlider(c, viewStart);
}

} // namespace

namespace plwindow
{
// Never lowers totalLength; a caller that needs it to shrink sets it to zero first, as SD_Zoom
// does.
void GrowTotalLength(SDControl* c)
{
    for (int16_t i = 0; i < c->doorCount; ++i)
        c->totalLength = std::max(c->totalLength, SD_GetDoor(c, i)->end);
}

// Checks a door's source range and, for an audio CD, snaps the door. Only calls with final set go
// on to update the playlist and record an undo step. refCon is the record's address, stored by
// AttachTimeline.
Boolean PaneDoorChanged(SDControl* c, int16_t index, int16_t, double, double start, double end,
                        double sourceStart, double sourceEnd, double, Boolean final, long refCon)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    const PlaylistEvent* e = APS_GetEvent(p, index);
    if (!p || !e)
        return false;
    RURWin* doc = APS_DocumentForWindow(e->sourceWindow);
    // Without an open document the length is zero, so a source end above zero is rejected before
    // the door is altered.
    const double length = doc && doc->editList ? double(doc->editList->length) : 0.0;
    if (sourceStart < 0 || sourceEnd > length)
        return false;
    if (p->audioCD)
    {
        SDDoor* d = SD_GetDoor(c, index);
        const double rate = Rate(p);
        // The door moves to whole CD frames but keeps its whole source: a track that ends inside a CD
        // frame is padded with silence on the disc, never cut.
        const double len = d->sourceEnd - d->sourceStart;
        d->start = double(CDFrameSnap(d->start, rate));
        d->trackOffset = double(CDFrameSnap(d->trackOffset, rate));
        d->pauseOffset = double(CDFrameSnap(d->pauseOffset, rate));
        // Follows from the snapped start: 5880 with a source of 44100 frames ends at 49980.
        d->end = d->start + len;
    }
    if (final)
    {
        if (!Playing())
            ThePlayback().render.gPLTime = float(start / Rate(p));
        // Comes first, so that the rebuilt list, the undo step and the duration work from the
        // moved event.
        APS_SyncPlaylistToSD(p, c);
        APS_RebuildPlaylistDB(p);
        APS_PlaylistMakeUndoable(p, "Move Playlist Event", start, end);
        APS_UpdateProgramDuration(p);
    }
    return true;
}

} // namespace plwindow

namespace
{
void PaneTimelineClick(SDControl* c, double frame, Boolean mouseUp, long refCon)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    if (!p)
        return;
    ThePlayback().render.gPLTime = float(std::max(0.0, frame) / Rate(p));
    // The clock shows the clicked time at once, not only at the timer's next pass.
    APS_UpdateTimer(true);
    // The hook may be unset; the click then only moves the clock. Otherwise playback is stopped
    // here and started below, so that it picks up at the new position.
    const KTBCallback command = RUR_WindowEvents().playlistToolbarAction;
    if (Playing() && command)
        command(C("STOP"), long(p), nullptr, kKTBOn);
    SD_DrawDoors(c, 0);
    // Holding the key with code 0x3A sets the position without starting playback.
    if (mouseUp && !isPressed(0x3A) && command)
        command(C("PLAY"), long(p), nullptr, kKTBOn);
}

// Two seconds in frames for an audio CD, 88200 at 44100 Hz, and zero otherwise.
void PaneDoorsLimit(SDControl*, long refCon, double* limit)
{
    const PlaylistRecord* p = reinterpret_cast<const PlaylistRecord*>(refCon);
    *limit = p && p->audioCD ? 2.0 * Rate(p) : 0.0;
}

// One CD frame for an audio CD, 588 frames at 44100 Hz; otherwise one millisecond, 44.1 frames.
void PaneUnit(SDControl*, long refCon, double* unit)
{
    const PlaylistRecord* p = reinterpret_cast<const PlaylistRecord*>(refCon);
    *unit = p && p->audioCD ? Rate(p) / 75.0 : Rate(p) / 1000.0;
}

// The sliding-doors control's bounds: the pane below its own strip.
Rect DoorsBounds(const PlaylistRecord* p, bool showWaveform)
{
    Rect pane{};
    APS_ComputeWavedisplayRect(p->window, showWaveform, p->showList, &pane, nullptr);
    pane.top = int16_t(pane.top + kPaneStripHeight);
    return pane;
}

// newBounds is output only and may be null; the control's own bounds are updated either way.
void PaneResize(SDControl* c, long refCon, Rect* newBounds)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    if (!p || !p->window)
        return;
    const Rect pane = DoorsBounds(p, p->showWaveform);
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
    if (auto doubleClick = RUR_WindowEvents().eventCellDoubleClick)
        doubleClick(p, p->eventList, DataBrowserItemID(index + 1), part == 1 ? C("xfis") : C("xfos"));
    SD_DrawDoors(c, 0);
}

// The pane's play bar at the playlist clock, while a playlist is open.
void MyDrawBeforeFlushProc(SDControl* c, CGContextRef, long)
{
    // The clock is in seconds; the sample rate turns it into a timeline frame.
    if (currPL && c)
        APS_DrawWDPlaybar(c, double(ThePlayback().render.gPLTime) * c->sampleRate);
}

// Hooks not set here stay null through the empty initialiser, so callers test them first, as
// SD_HandleClick does.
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

} // namespace

namespace plwindow
{
// The pane's control follows the window: the live record's timeline is replaced by undo and redo.
void AttachTimeline(PlaylistRecord* p)
{
    SDControl* c = p->timeline;
    if (!c)
        return;
    c->window = p->window;
    c->procs = PaneCallbacks();
    c->refCon = long(p);
    // Computed as if the waveform were shown, whatever the record's own setting is.
    c->bounds = DoorsBounds(p, true);
    // A timeline that already has a view keeps its zoom and scroll; otherwise it shows everything,
    // but at least 30 seconds.
    if (c->viewEnd <= c->viewStart)
    {
        c->viewStart = 0;
        c->viewEnd = std::max(c->totalLength, 30.0 * Rate(p));
    }
}

void UpdateSlider(SDControl* c, double viewStart)
{
    PlaylistRecord* p = Owner(c);
    if (!p || !p->paneScrollBar)
        return;
    if (c->viewEnd - c->viewStart < c->totalLength && c->totalLength > 0)
    {
        // The maximum goes first, because the control holds its value within its range and the
        // other branch leaves that range at 0.
        SetControl32BitMaximum(p->paneScrollBar, 32767);
        // The view's left edge on a scale of 32767: frame 300000 of 1200000 gives 8191.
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
    // A step is a twelfth of the visible span on the bar's scale: a view of a quarter of the
    // timeline gives 682. Parts 20 and 21 move by one step, 22 and 23 by eleven, which keeps about
    // a twelfth of the old view in sight. Other parts leave the value as the bar has it.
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
    // Read back because the control has cut the value to its range.
    value = GetControl32BitValue(bar);
    SD_ScrollTo(c, value / 32767.0 * c->totalLength);
    // SD_ScrollTo moves the view without drawing the doors, so the redraw has to follow it.
    SD_DrawDoors(c, 0);
}

} // namespace plwindow
