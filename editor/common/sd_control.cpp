/*
 * Keeps a timeline's doors in one resizable memory block and answers where they lie, what a point
 * hits and whether an edit is allowed. SD_PerformNudge snaps a distance, then splits the edit into
 * SD_ModifyDoor calls. Each of those changes the fields first, checks the result with
 * SD_CheckDoorRules and the owner's callback, and takes the change back if either refuses. Rules
 * and neighbour lookups work by index, so the array has to stay sorted by start. Door pointers
 * lead straight into the block and go stale when it is resized.
 */
#include "editor/common/sd_control.h"

#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int16_t gTrackHeight = 92;
Boolean gSlidingDoorsStaggerPref = false;

namespace
{

// Null when there is no control, no handle or an emptied handle. The handle is dereferenced anew
// on each call, so call this again after anything that may resize or move the block.
SDDoor* Doors(const SDControl* c)
{
    return c && c->doors && *c->doors ? reinterpret_cast<SDDoor*>(*c->doors) : nullptr;
}

// Doors the handle really holds: never trust doorCount beyond the handle's size.
int16_t HeldDoors(const SDControl* c)
{
    if (!c || !c->doors)
        return 0;
    // Whole records only: a doorCount of 5 over a block with room for 3 gives 3, and a negative
    // count gives 0. A new control has room for one record but a count of 0, so it holds none.
    const Size held = GetHandleSize(c->doors) / Size(sizeof(SDDoor));
    return int16_t(std::min<Size>(std::max<int16_t>(c->doorCount, 0), held));
}

double TrackPoint(const SDDoor& d)
{
    return d.start + d.trackOffset;
}

// pauseOffset is counted from the track marker and is normally negative: start 100, trackOffset 20
// and pauseOffset -5 put the track marker at 120 and the pause marker at 115.
double PausePoint(const SDDoor& d)
{
    return d.start + d.trackOffset + d.pauseOffset;
}

// Pixels per frame of the current view; 0 for an empty view (nothing can be placed in it).
double PixelsPerFrame(const SDControl* c)
{
    const double span = c->viewEnd - c->viewStart;
    // Written as a negated comparison so that a NaN span also ends here instead of reaching the
    // division.
    if (!(span > 0.0))
        return 0.0;
    return double(c->bounds.right - c->bounds.left) / span;
}

// Only ever raises totalLength. Shortening the last door leaves the old length standing;
// SD_RemoveDoor is where it can drop.
void RaiseTotalLength(SDControl* c)
{
    SDDoor* d = Doors(c);
    for (int16_t i = 0; i < HeldDoors(c); ++i)
        c->totalLength = std::max(c->totalLength, d[i].end);
}

// Applies one delta to each field named in the bit mask. Calling it again with the same mask and
// the opposite delta is how SD_ModifyDoor takes a change back.
void AddToFields(SDDoor& d, int16_t fields, double delta)
{
    if (fields & kSDFieldStart)
        d.start += delta;
    if (fields & kSDFieldSourceStart)
        d.sourceStart += delta;
    if (fields & kSDFieldEnd)
        d.end += delta;
    if (fields & kSDFieldSourceEnd)
        d.sourceEnd += delta;
    if (fields & kSDFieldTrackOffset)
        d.trackOffset += delta;
    if (fields & kSDFieldPauseOffset)
        d.pauseOffset += delta;
}

} // namespace

void SetLongRect(LongRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

Boolean PtInLongRect(int32_t h, int32_t v, const LongRect* r)
{
    return r->left <= h && h <= r->right && r->top <= v && v <= r->bottom;
}

SDControl* SD_Init(WindowRef window, const Rect* bounds, int16_t units, double sampleRate,
                   const SDCallbacks* callbacks, long refCon)
{
    SDControl* c = static_cast<SDControl*>(std::calloc(1, sizeof(SDControl)));
    if (!c)
        return nullptr;
    // Room for one record is made at once, though doorCount stays 0; SD_RemoveDoor keeps the same
    // minimum.
    c->doors = NewHandleClear(Size(sizeof(SDDoor)));
    if (!c->doors)
    {
        std::free(c);
        return nullptr;
    }
    c->window = window;
    if (bounds)
        c->bounds = *bounds;
    c->units = units;
    c->sampleRate = sampleRate;
    c->beatUnit = 4;
    c->beatsPerBar = 4;
    c->tempo = 120.0;
    c->stagger = gSlidingDoorsStaggerPref;
    c->shuffle = true;
    c->refCon = refCon;
    if (callbacks)
        c->procs = *callbacks;
    return c;
}

void SD_Dispose(SDControl* control)
{
    if (!control)
        return;
    if (control->doors)
        DisposeHandle(control->doors);
    std::free(control);
}

// The pointer leads into the door block, so it must not be kept across SD_AddDoor or
// SD_RemoveDoor, which resize it. After a sort the same address may hold another door.
SDDoor* SD_GetDoor(SDControl* control, int16_t index)
{
    if (index < 0 || index >= HeldDoors(control))
        return nullptr;
    return Doors(control) + index;
}

const SDDoor* SD_GetDoor(const SDControl* control, int16_t index)
{
    if (index < 0 || index >= HeldDoors(control))
        return nullptr;
    return Doors(control) + index;
}

int16_t SD_AddDoor(SDControl* control, double trackOffset, double start, double end, double sourceStart,
                   double sourceEnd, double pauseOffset, long userData1, long userData2, long userData3)
{
    // The count is an int16_t, so the list stops growing at INT16_MAX before the increment below
    // could overflow.
    if (!control || !control->doors || control->doorCount >= INT16_MAX)
        return -1;
    const int16_t n = control->doorCount;
    SetHandleSize(control->doors, Size(n + 1) * Size(sizeof(SDDoor)));
    // Checked before anything is written: on failure doorCount is unchanged and the list stays as
    // it was. The door pointer is taken only afterwards, because growing may move the block.
    if (MemError() != noErr)
        return -1;
    SDDoor& d = Doors(control)[n];
    d = SDDoor{};
    d.start = start;
    d.end = end;
    d.sourceStart = sourceStart;
    d.sourceEnd = sourceEnd;
    d.trackOffset = trackOffset;
    d.pauseOffset = pauseOffset;
    d.selected = false;
    d.userData1 = userData1;
    d.userData2 = userData2;
    d.userData3 = userData3;
    control->doorCount = int16_t(n + 1);
    if (end > control->totalLength)
    {
        // Must be compared before totalLength changes. With length and view end both at 1000, a
        // door ending at 1500 moves both to 1500; a view ending at 800 stays there. On a new
        // control, where both are 0, the first door opens the view.
        if (control->viewEnd == control->totalLength)
            control->viewEnd = end;
        control->totalLength = end;
    }
    return 0;
}

void SD_RemoveDoor(SDControl* control, int16_t index)
{
    const int16_t n = HeldDoors(control);
    if (index < 0 || index >= n)
        return;
    SDDoor* d = Doors(control);
    // The owner hears of the removal while the record is still in place and gets its user data.
    // The index and count read above stay in use afterwards, so the callback must not add or
    // remove doors.
    if (control->procs.deleteDoorProc)
        control->procs.deleteDoorProc(control, index, d[index].userData1, d[index].userData2);
    d = Doors(control); // the callback may have moved nothing, but read the block again
    if (index < n - 1)
    {
        // Later doors close up by the removed door's length, or by less where the next door overlapped it.
        const double shift = std::min(d[index].end, d[index + 1].start) - d[index].start;
        // With the removed door at 0..100 and the next at 90..200, the shift is 90 and the next
        // door lands at 0..110. Each record is shifted, then copied one slot down, so going
        // upwards overwrites only records already dealt with.
        double largest = 0.0;
        for (int16_t j = int16_t(index + 1); j < n; ++j)
        {
            d[j].start -= shift;
            d[j].end -= shift;
            largest = std::max(largest, d[j].end);
            d[j - 1] = d[j];
        }
        control->totalLength = largest;
    }
    else
        control->totalLength = index > 0 ? d[index - 1].end : 0.0;
    control->doorCount = int16_t(n - 1);
    // Never shrinks below one record, even when the last door has gone.
    SetHandleSize(control->doors, Size(std::max<int16_t>(control->doorCount, 1)) * Size(sizeof(SDDoor)));
}

void SD_MoveDoors(SDControl* control, int16_t from, int16_t to)
{
    const int16_t n = HeldDoors(control);
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;
    SDDoor* d = Doors(control);
    // Door `from` first takes the start of door `to`, keeping its length. Moving forward, the loop
    // pulls back the doors from `from` up to `to` - 1, the moved one included: doors 0..10, 10..30
    // and 30..35 with 0 moved to 2 become 20..30, 0..20 and 30..35. Moving backward, doors `to` up
    // to `from` - 1 are pushed right by that length instead.
    const double len = d[from].end - d[from].start;
    d[from].start = d[to].start;
    d[from].end = d[from].start + len;
    if (from < to)
        for (int16_t i = from; i < to; ++i)
        {
            d[i].start -= len;
            d[i].end -= len;
        }
    else
        for (int16_t i = to; i < from; ++i)
        {
            d[i].start += len;
            d[i].end += len;
        }
    // Only positions have changed so far; sorting brings the records into the matching index
    // order.
    SD_Sort(control);
}

void SD_Sort(SDControl* control)
{
    const int16_t n = HeldDoors(control);
    SDDoor* d = Doors(control);
    bool exchanged = true;
    while (exchanged)
    {
        exchanged = false;
        // The strict comparison leaves doors with equal starts in their order, and also guarantees
        // that the passes come to an end.
        for (int16_t i = 0; i + 1 < n; ++i)
            if (d[i + 1].start < d[i].start)
            {
                std::swap(d[i], d[i + 1]);
                exchanged = true;
            }
    }
    RaiseTotalLength(control);
}

void SD_SelectDoor(SDControl* control, int16_t index, Boolean select)
{
    const int16_t n = HeldDoors(control);
    SDDoor* d = Doors(control);
    if (index == -1)
    {
        for (int16_t i = 0; i < n; ++i)
            d[i].selected = select;
    }
    else if (index >= 0 && index < n)
        d[index].selected = select;
}

int16_t SD_FirstSelectedDoor(const SDControl* control)
{
    const int16_t n = HeldDoors(control);
    const SDDoor* d = Doors(control);
    for (int16_t i = 0; i < n; ++i)
        if (d[i].selected)
            return i;
    return -1;
}

int16_t SD_PortHeight(const SDControl* control)
{
    if (!control || !control->window)
        return 0;
    Rect port{};
    GetWindowPortBounds(control->window, &port);
    return int16_t(port.bottom - port.top);
}

CGRect SD_GetDoorRect(const SDControl* control, int16_t index, double* leftOverlapPx, double* rightOverlapPx,
                      double* trackPx)
{
    const int16_t n = HeldDoors(control);
    if (index < 0 || index >= n)
    {
        if (leftOverlapPx)
            *leftOverlapPx = 0.0;
        if (rightOverlapPx)
            *rightOverlapPx = 0.0;
        if (trackPx)
            *trackPx = 0.0;
        return CGRectMake(0, 0, 0, 0);
    }
    const SDDoor* d = Doors(control);
    const double ppf = PixelsPerFrame(control);
    const double x0 = (d[index].start - control->viewStart) * ppf;
    const double x1 = (d[index].end - control->viewStart) * ppf;
    const int lane = control->stagger && (index & 1) ? 1 : 0;
    // Quartz counts y upwards, so the top offset is subtracted from the port height and a lower
    // lane has a smaller y. In a port 400 high with bounds.top 20 and lanes of 92, even doors sit
    // at y 288 and staggered odd ones at 196.
    const double y = double(SD_PortHeight(control)) - control->bounds.top - gTrackHeight - lane * gTrackHeight;
    // Positive means overlap and negative a gap: a previous door ending at 110 and this one
    // starting at 100 give 20 at 2 pixels per frame. The outermost doors report 0 on their free
    // side.
    if (leftOverlapPx)
        *leftOverlapPx = index > 0 ? (d[index - 1].end - d[index].start) * ppf : 0.0;
    if (rightOverlapPx)
        *rightOverlapPx = index < n - 1 ? (d[index].end - d[index + 1].start) * ppf : 0.0;
    // Measured from frame 0, so viewStart is not subtracted here, unlike in the rectangle.
    if (trackPx)
        *trackPx = (d[index].start + d[index].trackOffset) * ppf;
    return CGRectMake(control->bounds.left + x0, y, x1 - x0, gTrackHeight);
}

// Markers win over bodies and end the search at once. Among overlapping bodies the later door
// wins, because the loop goes on and overwrites the result, unless a selected door is hit, which
// stops it. `index` and `part` must not be null and are written only on a hit.
Boolean SD_PointInDoor(const SDControl* control, Point globalPoint, int16_t* index, int16_t* part,
                       Boolean* inLeftOverlap, Boolean* inRightOverlap)
{
    if (inLeftOverlap)
        *inLeftOverlap = false;
    if (inRightOverlap)
        *inRightOverlap = false;
    const int16_t n = HeldDoors(control);
    if (n == 0)
        return false;
    int32_t h = globalPoint.h, v = globalPoint.v;
    if (control->window)
    {
        Rect content{};
        GetWindowBounds(control->window, kWindowContentRgn, &content);
        h -= content.left;
        v -= content.top;
    }
    v = SD_PortHeight(control) - v; // Quartz: y upwards
    const SDDoor* d = Doors(control);
    const double ppf = PixelsPerFrame(control);
    bool hit = false;
    for (int16_t i = 0; i < n; ++i)
    {
        double leftPx = 0, rightPx = 0;
        const CGRect r = SD_GetDoorRect(control, i, &leftPx, &rightPx, nullptr);
        const int32_t L = int32_t(r.origin.x), T = int32_t(r.origin.y);
        const int32_t R = int32_t(r.origin.x + r.size.width), B = int32_t(r.origin.y + r.size.height);
        const int32_t mid = T + (B - T) / 2;
        LongRect box;
        const double trackX = L + d[i].trackOffset * ppf;
        // The track marker's box is 12 pixels high around the middle of the door. The pause
        // marker's box lies lower on the screen, from mid - 22 to mid - 10, so the two can be told
        // apart even when both markers share one position.
        SetLongRect(&box, int32_t(trackX - 4), mid - 6, int32_t(trackX + 4), mid + 6);
        if (PtInLongRect(h, v, &box))
        {
            *index = i;
            *part = kSDTrackMarker;
            if (inLeftOverlap)
                *inLeftOverlap = false;
            if (inRightOverlap)
                *inRightOverlap = false;
            return true;
        }
        const double pauseX = L + (d[i].trackOffset + d[i].pauseOffset) * ppf;
        SetLongRect(&box, int32_t(pauseX - 4), mid - 22, int32_t(pauseX + 4), mid - 10);
        if (PtInLongRect(h, v, &box))
        {
            *index = i;
            *part = kSDPauseMarker;
            if (inLeftOverlap)
                *inLeftOverlap = false;
            if (inRightOverlap)
                *inRightOverlap = false;
            return true;
        }
        // Four extra pixels on each side let an edge be caught from just outside the door.
        SetLongRect(&box, L - 4, T, R + 4, B);
        if (!PtInLongRect(h, v, &box))
            continue;
        hit = true;
        *index = i;
        *part = kSDBody;
        // At 8 pixels or less the two edge zones would cover the whole door, so a narrow door
        // reports only its body.
        if (R - L > 8)
        {
            if (h >= L - 4 && h <= L + 4)
                *part = kSDLeftEdge;
            else if (h >= R - 4 && h <= R + 4)
                *part = kSDRightEdge;
        }
        Boolean left = false, right = false;
        // The left overlap is tested first, so a point inside both overlaps counts as left only.
        if (leftPx > 0 && h < L + leftPx)
            left = true;
        else if (rightPx > 0 && h > R - rightPx)
            right = true;
        if (inLeftOverlap)
            *inLeftOverlap = left;
        if (inRightOverlap)
            *inRightOverlap = right;
        if (d[i].selected)
            break;
    }
    return hit;
}

// Rounds toward zero to whole units, one millisecond unless the owner supplies another. At 44100
// Hz the unit is 44.1 frames: 100 holds two units and gives 88, -100 gives -88, and 30 gives 0.
// With oneStep, 100 gives 44.
long SD_SnapFramesToIncrement(SDControl* control, double frames, Boolean oneStep)
{
    double unit = control->sampleRate / 1000.0;
    if (control->procs.getUnitProc)
        control->procs.getUnitProc(control, control->refCon, &unit);
    if (!(unit > 0.0) || !std::isfinite(frames))
        return 0; // no increment to snap to
    const double magnitude = std::fabs(frames);
    const double steps = std::floor(magnitude / unit);
    long r = long(unit * steps);
    if (oneStep && r != 0)
        r = long(unit);
    return frames < 0 ? -r : r;
}

// Judges the doors as they stand after a change and returns 0 when door k may stay. A nonzero
// result means refusal; its size and sign differ from rule to rule. Several rules hand back
// `delta` itself, so they can refuse only when delta is not 0, which SD_ModifyDoor ensures for its
// unforced calls.
double SD_CheckDoorRules(SDControl* control, int16_t k, double delta)
{
    const int16_t n = HeldDoors(control);
    if (k < 0 || k >= n)
        return 0.0;
    const SDDoor* D = Doors(control);
    // The owner may set an earliest frame for the track marker; without an answer it is 0.
    if (control->procs.doorsLimitProc)
    {
        double limit = 0.0;
        control->procs.doorsLimitProc(control, control->refCon, &limit);
        if (TrackPoint(D[k]) < limit)
            return TrackPoint(D[k]) - limit;
    }
    // The pause marker may meet the track marker but not come after it.
    if (D[k].pauseOffset > 0)
        return PausePoint(D[k]) - TrackPoint(D[k]);
    // Looks at every pair in the list, not just at door k: no pause marker may lie before the
    // track marker of an earlier door.
    if (k > 0)
        for (int16_t i = 0; i < n; ++i)
            for (int16_t j = 0; j < i; ++j)
                if (PausePoint(D[i]) < TrackPoint(D[j]))
                    return delta;
    if (D[k].end < TrackPoint(D[k]))
        return delta;
    // A door may overlap its neighbour but not run past the track marker of the door after that.
    // An end at 250 against a marker at 240 returns 10.
    if (k < n - 2 && D[k].end > TrackPoint(D[k + 2]))
        return D[k].end - TrackPoint(D[k + 2]);
    // From k onwards, ends and then track markers must not fall as the index rises; equal
    // positions pass.
    for (int16_t i = k; i < n; ++i)
        for (int16_t j = int16_t(i + 1); j < n; ++j)
            if (D[i].end > D[j].end)
                return D[i].end - D[j].end;
    for (int16_t i = k; i < n; ++i)
        for (int16_t j = int16_t(i + 1); j < n; ++j)
            if (TrackPoint(D[i]) > TrackPoint(D[j]))
                return TrackPoint(D[i]) - TrackPoint(D[j]);
    // Together with the start check below, this keeps door k clear of the door two places before
    // it. Both are needed because the track marker is placed independently of the left edge.
    if (k > 1 && TrackPoint(D[k]) < D[k - 2].end)
        return delta;
    if (k > 1 && D[k].start < D[k - 2].end)
        return delta;
    // The remaining loops hold doors from k onwards against all earlier ones, for track markers,
    // starts and ends. Their results are negative, which is why the caller compares magnitudes.
    for (int16_t i = k; i < n; ++i)
        for (int16_t j = 0; j < i; ++j)
            if (TrackPoint(D[j]) > TrackPoint(D[i]))
                return TrackPoint(D[i]) - TrackPoint(D[j]);
    for (int16_t i = k; i < n; ++i)
        for (int16_t j = 0; j < i; ++j)
            if (D[j].start > D[i].start)
                return D[i].start - D[j].start;
    for (int16_t i = k; i < n; ++i)
        for (int16_t j = 0; j < i; ++j)
            if (D[j].end > D[i].end)
                return D[i].end - D[j].end;
    // An empty source span is allowed, a reversed one is not.
    if (D[k].sourceEnd < D[k].sourceStart)
        return D[k].sourceStart - D[k].sourceEnd;
    return 0.0;
}

// Changes the whole range before checking any of it, so doors moving together are judged in their
// new places and not against neighbours still to move. The result is true when the change stands,
// including when no door in the range was affected.
Boolean SD_ModifyDoor(SDControl* control, int16_t first, int16_t last, int16_t fields, Boolean selectedOnly,
                      double delta, Boolean force)
{
    if (delta == 0.0 && !force)
        return false;
    const int16_t n = HeldDoors(control);
    // Clamping lets callers pass a wide range; with no doors, last becomes -1 and the loops do
    // nothing.
    first = std::max<int16_t>(first, 0);
    last = std::min<int16_t>(last, int16_t(n - 1));
    SDDoor* d = Doors(control);
    auto affected = [&](int16_t i) { return !selectedOnly || d[i].selected; };
    for (int16_t i = first; i <= last; ++i)
        if (affected(i))
            AddToFields(d[i], fields, delta);
    // A forced change skips both the rules and the owner's callback. SD_PerformNudge uses it to
    // undo earlier steps, which must not be refused.
    if (force)
        return true;
    double worst = 0.0;
    for (int16_t i = first; i <= last; ++i)
        if (affected(i))
        {
            const double c = SD_CheckDoorRules(control, i, delta);
            if (std::fabs(c) > std::fabs(worst))
                worst = c;
        }
    // The owner is asked only once the rules have passed, and sees the new values already in
    // place. One refusal undoes the whole range, yet the remaining doors are still asked. No
    // callback follows the undo.
    if (worst == 0.0 && control->procs.doorChangedProc)
        for (int16_t i = first; i <= last; ++i)
        {
            if (!affected(i))
                continue;
            // Fetched again on each round, as the callback before may have caused the block to
            // move.
            d = Doors(control);
            const SDDoor& x = d[i];
            if (!control->procs.doorChangedProc(control, i, 0, x.trackOffset, x.start, x.end, x.sourceStart, x.sourceEnd,
                                          x.pauseOffset, false, control->refCon))
                worst = delta;
        }
    if (worst != 0.0)
    {
        d = Doors(control);
        for (int16_t i = first; i <= last; ++i)
            if (affected(i))
                AddToFields(d[i], fields, -delta);
        return false;
    }
    return true;
}

// Every case follows one pattern: apply a step, and if a later step is refused, force the earlier
// ones back and leave ok false. Each step is checked before the next is applied, so a growing door
// must satisfy the rules before later doors have made room for it.
Boolean SD_PerformNudge(SDControl* control, int16_t door, int16_t part, double delta, uint16_t modifiers,
                        Boolean oneStep, Boolean slideContent)
{
    const int16_t n = HeldDoors(control);
    if (door < 0 || door >= n)
        return false;
    if (modifiers & kSDControlKey)
        oneStep = true;
    // The unsnapped distance is kept for snapDoorProc, which does its own snapping.
    const double raw = delta;
    double d = double(SD_SnapFramesToIncrement(control, std::trunc(delta), oneStep));
    const int16_t last = int16_t(n - 1);
    const bool option = (modifiers & kSDOptionKey) != 0;
    bool ok = false;
    switch (part)
    {
    case kSDTrackMarker:
        ok = d != 0.0 && SD_ModifyDoor(control, door, door, kSDFieldTrackOffset, false, d, false);
        break;
    case kSDPauseMarker:
        ok = SD_ModifyDoor(control, door, door, kSDFieldPauseOffset, false, d, false);
        break;
    case kSDLeftEdge:
        // In shuffle mode the start stays put and the length changes. With d = 10, a door at
        // 0..100 showing source 0..100 becomes 0..90 showing 10..100, and every later door,
        // selected or not, moves 10 to the left.
        if (control->shuffle)
        {
            if (!SD_ModifyDoor(control, door, door, kSDFieldEnd, true, -d, false))
                break;
            if (!SD_ModifyDoor(control, door, door, kSDFieldSourceStart, true, d, false))
            {
                SD_ModifyDoor(control, door, door, kSDFieldEnd, true, d, true);
                break;
            }
            if (door < last && !SD_ModifyDoor(control, int16_t(door + 1), last, kSDFieldStart | kSDFieldEnd, false, -d,
                                              false))
            {
                // The undo names the same fields and the same selectedOnly flag as the steps it
                // reverses; otherwise it would reach other doors or values.
                SD_ModifyDoor(control, door, door, kSDFieldSourceStart, true, -d, true);
                SD_ModifyDoor(control, door, door, kSDFieldEnd, true, d, true);
                break;
            }
            ok = true;
        }
        else
        {
            // In slip mode the left edge and its source frame move together, so the material still
            // showing keeps its place on the timeline.
            if (!SD_ModifyDoor(control, door, door, kSDFieldStart | kSDFieldSourceStart, true, d, false))
                break;
            // With preserveTiming or the Option key the previous door's right edge follows, which
            // keeps the gap or overlap at the joint: if this start goes from 100 to 110, an end at
            // 100 there also becomes 110.
            if ((control->preserveTiming || option) && door > 0 &&
                !SD_ModifyDoor(control, int16_t(door - 1), int16_t(door - 1), kSDFieldEnd | kSDFieldSourceEnd, false,
                               d, false))
            {
                SD_ModifyDoor(control, door, door, kSDFieldStart | kSDFieldSourceStart, true, -d, true);
                break;
            }
            ok = true;
        }
        break;
    case kSDRightEdge:
        if (!SD_ModifyDoor(control, door, door, kSDFieldEnd | kSDFieldSourceEnd, true, d, false))
            break;
        // Shuffle moves all later doors by the change in length. Slip mode moves only the next
        // door's left edge, and only with preserveTiming or Option.
        if (control->shuffle)
        {
            if (door < last && !SD_ModifyDoor(control, int16_t(door + 1), last, kSDFieldStart | kSDFieldEnd, false, d,
                                              false))
            {
                SD_ModifyDoor(control, door, door, kSDFieldEnd | kSDFieldSourceEnd, true, -d, true);
                break;
            }
        }
        else if ((control->preserveTiming || option) && door < last &&
                 !SD_ModifyDoor(control, int16_t(door + 1), int16_t(door + 1), kSDFieldStart | kSDFieldSourceStart,
                                false, d, false))
        {
            SD_ModifyDoor(control, door, door, kSDFieldEnd | kSDFieldSourceEnd, true, -d, true);
            break;
        }
        ok = true;
        break;
    case kSDBody:
    {
        // With Shift held the owner may replace the snapped distance, working from the raw one.
        if ((modifiers & kSDShiftKey) && control->procs.snapDoorProc)
            control->procs.snapDoorProc(control, door, raw, control->refCon, &d);
        // Sliding the content leaves the doors in place and moves the source span the other way:
        // dragging right by 10 turns source 50..150 into 40..140, for every selected door.
        if (control->scrollRegions || slideContent)
            ok = SD_ModifyDoor(control, 0, last, kSDFieldSourceStart | kSDFieldSourceEnd, true, -d, false);
        else if (control->shuffle)
        {
            // Shuffle moves the first selected door, whichever door was passed in, and then all
            // doors after it by the same distance. In slip mode the selected doors move as one
            // group and the others stay.
            const int16_t f = SD_FirstSelectedDoor(control);
            if (f < 0 || !SD_ModifyDoor(control, f, f, kSDFieldStart | kSDFieldEnd, true, d, false))
                break;
            if (f < last && !SD_ModifyDoor(control, int16_t(f + 1), last, kSDFieldStart | kSDFieldEnd, false, d, false))
            {
                SD_ModifyDoor(control, f, f, kSDFieldStart | kSDFieldEnd, true, -d, true);
                break;
            }
            ok = true;
        }
        else
            ok = SD_ModifyDoor(control, 0, last, kSDFieldStart | kSDFieldEnd, true, d, false);
        break;
    }
    default:
        return false;
    }
    // Also reached after a refused edit, where the fields have been put back.
    RaiseTotalLength(control);
    return ok;
}
