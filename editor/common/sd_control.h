#pragma once
// The sliding-doors timeline control: a row of movable doors, each a span of the timeline showing a
// span of some source material, with a track marker and a pause marker. Positions are doubles counted
// in frames of `sampleRate`. The control knows nothing of playlists; its owner answers 17 callbacks.
// This file holds the records, the door list, the geometry and hit testing, and the editing rules and
// the nudge step that every change of a door goes through. Drawing, mouse tracking and cursors are not
// part of this build: the control keeps its data and answers geometry questions.
// Thread: main thread only.

#include "platform/base/MacTypes.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdint>

struct SDControl;

// Four int32 edges.
struct LongRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

void SetLongRect(LongRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
// True when left <= h <= right and top <= v <= bottom (edges included).
Boolean PtInLongRect(int32_t h, int32_t v, const LongRect* r);

// One door, stored by value in the control's `doors` handle.
struct SDDoor
{
    double start;        // timeline frame of the left edge
    double end;          // timeline frame of the right edge
    double sourceStart;  // source frame shown at the left edge
    double sourceEnd;    // source frame shown at the right edge
    double trackOffset;  // frames from start to the track marker
    double pauseOffset;  // frames from the track marker back to the pause marker; never positive
    Boolean selected;
    long userData1;
    long userData2;
    long userData3;
};

// Door parts, as the hit test reports them.
enum : int16_t
{
    kSDLeftEdge = 1,
    kSDBody = 2,
    kSDRightEdge = 3,
    kSDTrackMarker = 4,
    kSDPauseMarker = 5,
};

// Field bits of SD_ModifyDoor.
enum : int16_t
{
    kSDFieldStart = 0x02,
    kSDFieldSourceStart = 0x04,
    kSDFieldEnd = 0x08,
    kSDFieldSourceEnd = 0x10,
    kSDFieldTrackOffset = 0x20,
    kSDFieldPauseOffset = 0x40,
};

// Modifier bits of an event record, as the nudge step reads them.
enum : uint16_t
{
    kSDCommandKey = 0x0100,
    kSDShiftKey = 0x0200,
    kSDOptionKey = 0x0800,
    kSDControlKey = 0x1000,
};

// The owner's callbacks, in the order of their slots. Only drawProc is required for drawing; every
// other slot is checked for null before a call.
typedef void (*SDDrawProc)(SDControl* control, int16_t index, CGRect rect, double leftOverlapPx,
                           double rightOverlapPx, CGContextRef context, Boolean selected, long userData1,
                           long userData2, long userData3);
typedef Boolean (*SDDragProc)(SDControl* control, int16_t index, int16_t part, Boolean starting);
typedef void (*SDViewChangedProc)(SDControl* control, double viewStart, double viewEnd);
typedef void (*SDResizeProc)(SDControl* control, long refCon, Rect* newBounds);
typedef void (*SDRecalcZoomProc)(SDControl* control, int16_t index, long userData1, long refCon);
typedef Boolean (*SDDoorChangedProc)(SDControl* control, int16_t index, int16_t reserved, double trackOffset,
                                     double start, double end, double sourceStart, double sourceEnd,
                                     double pauseOffset, Boolean final, long refCon);
typedef void (*SDDoorDataChangedProc)(SDControl* control, int16_t index, long refCon);
typedef void (*SDPrepareToDrawProc)(SDControl* control, int16_t index, long viewStart, long viewEnd,
                                    long userData1, long userData2);
typedef void (*SDDoubleClickProc)(SDControl* control, int16_t index, int16_t part, long refCon);
typedef void (*SDDeleteDoorProc)(SDControl* control, int16_t index, long userData1, long userData2);
typedef void (*SDDrawQDStuffProc)(SDControl* control, int16_t index, int16_t dragPart, CGRect rect,
                                  double leftOverlapPx, double rightOverlapPx, CGContextRef context,
                                  Boolean selected, long userData1, long userData2, long userData3);
typedef void (*SDDrawBeforeFlushProc)(SDControl* control, CGContextRef context, long refCon);
typedef void (*SDTimelineClickProc)(SDControl* control, double frame, Boolean mouseUp, long refCon);
typedef void (*SDSelectionChangedProc)(SDControl* control, int16_t index, long refCon);
typedef void (*SDDoorsLimitProc)(SDControl* control, long refCon, double* limit);
typedef void (*SDGetUnitProc)(SDControl* control, long refCon, double* unit);
typedef void (*SDSnapDoorProc)(SDControl* control, int16_t index, double rawDelta, long refCon, double* delta);

// The 17 callbacks as SD_Init takes them (any may be null).
struct SDCallbacks
{
    SDDrawProc drawProc;
    SDDragProc dragProc;
    SDViewChangedProc viewChangedProc;
    SDResizeProc resizeProc;
    SDRecalcZoomProc recalcZoomProc;
    SDDoorChangedProc doorChangedProc;
    SDDoorDataChangedProc doorDataChangedProc;
    SDPrepareToDrawProc prepareToDrawProc;
    SDDoubleClickProc doubleClickProc;
    SDDeleteDoorProc deleteDoorProc;
    SDDrawQDStuffProc drawQDStuffProc;
    SDDrawBeforeFlushProc drawBeforeFlushProc;
    SDTimelineClickProc timelineClickProc;
    SDSelectionChangedProc selectionChangedProc;
    SDDoorsLimitProc doorsLimitProc;
    SDGetUnitProc getUnitProc;
    SDSnapDoorProc snapDoorProc;
};

// One control, allocated zero-filled by SD_Init and owned by the caller (SD_Dispose releases it).
struct SDControl
{
    CGContextRef context; // null while the control has no window
    WindowRef window;
    Rect bounds;           // window coordinates; the ruler is the bottom 16 pixels
    int16_t units;         // time unit of the ruler (unit codes of sd_timestring.h)
    int16_t beatUnit;      // 4 at creation
    int16_t beatsPerBar;   // 4 at creation
    double tempo;          // beats per minute, 120 at creation
    int16_t lastClickV;
    int16_t lastClickH;
    uint32_t lastClickTicks;
    int16_t doorCount;
    double sampleRate;
    double totalLength;    // the largest door end seen
    double viewStart;
    double viewEnd;
    Boolean stagger;       // odd doors drawn one lane lower
    Boolean shuffle;       // true: edits ripple into later doors; false: slip mode
    Boolean scrollRegions; // a body drag slides the source under the door
    Boolean preserveTiming;
    Boolean customCursor;
    SDCallbacks procs; // the owner's callbacks, in SDCallbacks' order
    long refCon;
    Handle doors; // SDDoor records in index order; at least one record's room
};

// Height of one door lane in pixels (92 at start; the owner's layout sets it).
extern int16_t gTrackHeight;
// The staggered-view preference, copied into `stagger` at creation.
extern Boolean gSlidingDoorsStaggerPref;

// Makes a control: no doors, view 0..0, shuffle mode, beat unit 4, 4 beats per bar, tempo 120, the
// callbacks copied (callbacks may be null). No Quartz context is made in this build (nothing draws).
// Null when memory runs out.
SDControl* SD_Init(WindowRef window, const Rect* bounds, int16_t units, double sampleRate,
                   const SDCallbacks* callbacks, long refCon);
// Releases the control and its door array (the owner calls it when its window closes).
void SD_Dispose(SDControl* control);
// The door `index` (no range check beyond a null for a bad index).
SDDoor* SD_GetDoor(SDControl* control, int16_t index);
const SDDoor* SD_GetDoor(const SDControl* control, int16_t index);

// Appends an unselected door at index doorCount; grows totalLength (and the view's end when the view
// showed the timeline's end). 0; -1 when the door array cannot grow (nothing added).
int16_t SD_AddDoor(SDControl* control, double trackOffset, double start, double end, double sourceStart,
                   double sourceEnd, double pauseOffset, long userData1, long userData2, long userData3);
// Calls deleteDoorProc, removes the door and closes up: every later door moves left by
// min(door.end, next.start) - door.start. An index out of range does nothing.
void SD_RemoveDoor(SDControl* control, int16_t index);
// Moves door `from` to just before door `to` (see the source for the two directions), then sorts.
void SD_MoveDoors(SDControl* control, int16_t from, int16_t to);
// Stable bubble sort by start; then totalLength is raised to the largest end.
void SD_Sort(SDControl* control);
// Sets one door's selection, or every door's when index is -1.
void SD_SelectDoor(SDControl* control, int16_t index, Boolean select);
// Index of the first selected door, or -1.
int16_t SD_FirstSelectedDoor(const SDControl* control);

// The door's rectangle in Quartz coordinates of a port `portHeight` pixels high (the window's port
// when the control has a window; 0 otherwise), with the signed overlaps with its neighbours and the
// track marker's distance from the timeline origin, in pixels. Any output pointer may be null.
CGRect SD_GetDoorRect(const SDControl* control, int16_t index, double* leftOverlapPx, double* rightOverlapPx,
                      double* trackPx);
// Hit test of a point in global coordinates (window coordinates when the control has no window).
Boolean SD_PointInDoor(const SDControl* control, Point globalPoint, int16_t* index, int16_t* part,
                       Boolean* inLeftOverlap, Boolean* inRightOverlap);
// The port height used for the Quartz flip: the window's content height, 0 without a window.
int16_t SD_PortHeight(const SDControl* control);

// Editing: the nudge step, the all-or-nothing field change, the placement rules and the snapping.
Boolean SD_PerformNudge(SDControl* control, int16_t door, int16_t part, double delta, uint16_t modifiers,
                        Boolean oneStep, Boolean slideContent);
Boolean SD_ModifyDoor(SDControl* control, int16_t first, int16_t last, int16_t fields, Boolean selectedOnly,
                      double delta, Boolean force);
double SD_CheckDoorRules(SDControl* control, int16_t door, double delta);
long SD_SnapFramesToIncrement(SDControl* control, double frames, Boolean oneStep);
