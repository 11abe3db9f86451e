/*
 * Runs the modal dialog that moves the cut between two neighbouring playlist events: the end
 * marker of the earlier event's region and the start marker of the later one's. DoNudgeRegions
 * finds both, records them in TheDialogs().nudge and then serves the dialog's items in a loop.
 * Slider and button steps go through NRSliderScrollProc, which moves the markers in the documents
 * at once and has NudgeRegionsDrawPositions render, compose and show the two views. Crossfades are
 * recomputed after the moves. Because the edits are live, Cancel has to put the opening values
 * back, and OK asks about regions that other events share.
 */
#include "editor/dialogs/rur_nudge.h"

#include "editor/common/apm_envelope.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/common/sd_timestring.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/documents/apm_zerox.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/rur_envdialog.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_regions.h"
#include "editor/windows/rur_win_time.h"
#include "platform/graphics/Quartz.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr int16_t kNudgeDialog = 519;
constexpr long kLiveSliderRef = 0x6C697665; // 'live'
// A slider's value is its marker's distance in frames from the opening position. The limit keeps
// it within the 16 bits of a control value; at 44100 frames a second it is about 0.37 seconds each
// way.
constexpr int16_t kSliderLimit = 16384;
// A view spans 2000 frames times the zoom: 250 frames at 0.125, 128000 at 64 and 8192000 at 4096.
// The steps double or halve, so starting from the default the factor meets the rows of
// UpdateCursorOffset exactly.
constexpr float kLargestZoom = 4096.0f, kSmallestZoom = 0.125f, kDefaultZoom = 64.0f;
// The views are drawn 32 pixels wider (the amplitude scale, left out when shown) and 16 taller.
constexpr int16_t kScaleWidth = 32, kExtraHeight = 16;
constexpr RGBColor kBlackColour{0, 0, 0};
constexpr RGBColor kWhiteColour{0xFFFF, 0xFFFF, 0xFFFF};

// These are item numbers of dialog resource 519 and have to change together with it.
enum : DialogItemIndex
{
    kNudgeOKItem = 1,
    kNudgeCancelItem = 2,
    kStartViewItem = 3,
    kEndViewItem = 4,
    kInSliderItem = 5,
    kOutSliderItem = 6,
    kPlayItem = 7,
    kZoomOutItem = 10,
    kZoomInItem = 11,
    kPreRollItem = 13,
    kPostRollItem = 14,
    kPreserveItem = 19,
    kEndMinusItem = 20,
    kEndPlusItem = 21,
    kStartMinusItem = 22,
    kStartPlusItem = 23,
    kCustomItem = 26,
    kFormatItem = 28,
};

// Null without a current playlist, so callers test the result before they use it.
PlaylistEvent* Event(int16_t index)
{
    return currPL ? APS_GetEvent(currPL, index) : nullptr;
}

// The result points into gafmWin. A null window, or one that is not among the open documents,
// gives null.
RURWin* DocumentOf(WindowRef window)
{
    const int16_t index = window ? FindMyWindow(window) : int16_t(-1);
    return index >= 0 && index < numRURWin ? &gafmWin[index] : nullptr;
}

// Zero without an edit list, which makes InsideDocument hold a position to 0.
int32_t LengthOf(const RURWin* doc)
{
    return doc && doc->editList ? doc->editList->length : 0;
}

// The fallback keeps conversions between seconds and frames usable when there is no playlist or it
// has no rate yet.
double PlaylistRate()
{
    return currPL && currPL->rate > 0 ? double(currPL->rate) : 44100.0;
}

// A double as int32, held to the type's range (NaN gives 0).
int32_t ToFrames(double value)
{
    // NaN is the one value that differs from itself, and the clamp below would let it through.
    if (!(value == value))
        return 0;
    // Converting a double outside the type's range is undefined, so it is held first: 3e9 becomes
    // 2147483647.
    value = std::clamp(value, double(std::numeric_limits<int32_t>::min()),
                       double(std::numeric_limits<int32_t>::max()));
    return int32_t(value);
}

// Refreshes the two marker indexes from the IDs; false when either marker is gone.
bool FindMarkers()
{
    // The IDs identify the markers for the whole run; an index is good only until the table is
    // sorted or an entry goes. A missing document counts as a missing marker.
    TheDialogs().nudge.gNROutMarker =
        TheDialogs().nudge.outWin ? FindMarker(TheDialogs().nudge.outWin, TheDialogs().nudge.sRun.outMarkerID)
                                  : int16_t(-1);
    TheDialogs().nudge.gNRInMarker =
        TheDialogs().nudge.inWin ? FindMarker(TheDialogs().nudge.inWin, TheDialogs().nudge.sRun.inMarkerID)
                                 : int16_t(-1);
    return TheDialogs().nudge.gNROutMarker >= 0 && TheDialogs().nudge.gNRInMarker >= 0;
}

// Puts a marker at a position inside its document; the tables are then no longer in order.
void PlaceMarker(RURWin* doc, int16_t markerID, int32_t position)
{
    // Looked up by ID on each call, for the same reason as in FindMarkers; a marker that is gone
    // is left alone.
    const int16_t index = doc ? FindMarker(doc, markerID) : int16_t(-1);
    if (index < 0)
        return;
    doc->markers[index].position = position;
    doc->markersSorted = 0;
    doc->regionsSorted = 0;
}

// The position comes in as 64 bits so that an opening position plus an offset cannot overflow
// before it is clamped. The length itself is allowed, since a marker may stand at the very end.
int32_t InsideDocument(const RURWin* doc, int64_t position)
{
    return int32_t(std::clamp<int64_t>(position, 0, LengthOf(doc)));
}

// A slider whose marker moved with the other one takes the marker's offset as its value, so that
// its next step starts from where the marker is (a slider left behind would send its marker back by
// the other's moves at its next step, against the direction of that step).
void KeepInStep(ControlRef control, int32_t offset)
{
    // A marker that followed the other one further than the slider reaches leaves the slider at
    // its end stop.
    if (control)
        SetControlValue(control, int16_t(std::clamp<int32_t>(offset, -kSliderLimit, kSliderLimit)));
}

// The two halves of one cut: the fade out belongs to the earlier event and the fade in to the
// later one.
void RecomputeCrossfades()
{
    APS_RecomputeXFadeOut(currPL, int16_t(TheDialogs().nudge.gNREvent - 1));
    APS_RecomputeXFadeIn(currPL, TheDialogs().nudge.gNREvent);
}

// Used once a move is complete. While a slider is still being served, the loop calls
// RecomputeCrossfades alone and leaves the playlist check for later.
void RecomputeAndValidate()
{
    SetThemeCursor(kThemeWatchCursor);
    RecomputeCrossfades();
    APS_ValidatePlaylist(currPL, 0);
    InitCursor();
}

// Puts both sides back, whichever of them moved. The recorded positions are reset too, so a later
// comparison with the opening ones finds no move. Crossfades and sliders are not touched here.
void RestoreMarkers()
{
    TheDialogs().nudge.gNRIn = TheDialogs().nudge.gNROrigIn;
    TheDialogs().nudge.gNROut = TheDialogs().nudge.gNROrigOut;
    PlaceMarker(TheDialogs().nudge.inWin, TheDialogs().nudge.sRun.inMarkerID, TheDialogs().nudge.gNRIn);
    PlaceMarker(TheDialogs().nudge.outWin, TheDialogs().nudge.sRun.outMarkerID, TheDialogs().nudge.gNROut);
}

// Does nothing when the queue is empty, so it can be called without asking first. The current
// request is stopped before its entry is deleted.
void StopPlayback()
{
    if (RUR_AQCount() > 0)
    {
        RUR_AQStop(RUR_AQCurrent());
        RUR_AQDelete(0);
    }
}

// Asks the playing request to end and serves the queue until it has gone; a request the engine
// does not end within a few seconds is stopped and removed here.
void EndPlaybackAndWait()
{
    if (RUR_AQCount() <= 0 || RUR_AQCurrent() < 0 || RUR_AQCurrent() >= kMaxAQEvents)
        return;
    RUR_AQEnd(RUR_AQCurrent());
    // 180 ticks are three seconds. The queue has to be served inside the loop, because nothing
    // else runs it while the dialog waits here.
    const uint32_t until = TickCount() + 180;
    while (RUR_AQCount() > 0 && TickCount() < until)
        RUR_TaskManager();
    // Does nothing if the request ended by itself within the time.
    StopPlayback();
}

void SetButtonTitle(DialogRef dialog, DialogItemIndex item, const char* title)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) != noErr)
        return;
    // The string is created here and therefore released here, once the control has been given its
    // title.
    CFStringRef text = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
    SetControlTitleWithCFString(control, text);
    CFRelease(text);
}

// Without the shared unit menu the popup keeps its own menu and takes just the value.
void SetUnitPopup(DialogRef dialog, int16_t unit)
{
    if (gSampleUnitsM)
        AssignPopup(dialog, kFormatItem, gSampleUnitsM, 0, unit);
    else
        SetDialogItemControlValue(dialog, kFormatItem, unit);
}

// The amount is kept in frames; the chosen unit affects only the text. Changing the unit therefore
// rewrites the field and leaves the step as it was.
void ShowCustomAmount(DialogRef dialog)
{
    char text[128] = {};
    RUR_MakeTimeString(TheDialogs().nudge.inWin, PlaylistRate(), TheDialogs().nudge.gNudgeCustomAmount, false,
                       TheDialogs().nudge.sRun.unit, text, false);
    SetETToString(dialog, kCustomItem, text);
}

void ShowRoll(DialogRef dialog, DialogItemIndex item, float seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(seconds));
    SetETToString(dialog, item, text);
}

// A roll read back from its field: a finite number of seconds, not negative; anything else keeps the
// value it had.
void ReadRoll(DialogRef dialog, DialogItemIndex item, float* seconds)
{
    char text[256] = {};
    GetETToString(dialog, item, text);
    float value = 0;
    // "1.5" and "1.5 s" both give 1.5, while "-2" or "abc" is refused. A refused text stays in the
    // field, since ShowRoll runs only at opening, and playback goes on with the former value.
    if (std::sscanf(text, "%f", &value) == 1 && std::isfinite(value) && value >= 0)
        *seconds = value;
}

void ReadCustomAmount(DialogRef dialog)
{
    char text[256] = {};
    GetETToString(dialog, kCustomItem, text);
    // The time is read against the document of the playlist's first event, or against the later
    // event's document when that one cannot be found.
    const PlaylistEvent* first = Event(0);
    RURWin* doc = first ? DocumentOf(first->sourceWindow) : nullptr;
    if (!doc)
        doc = TheDialogs().nudge.inWin;
    const double seconds = AWM_ReadTime(doc, PlaylistRate(), text, TheDialogs().nudge.sRun.unit, 0.0);
    if (!std::isfinite(seconds))
        return;
    // The time comes back as seconds, so a typed sample count can land a hair below itself
    // (1001 / 44100 x 44100 = 1000.9999...): a millionth of a frame is allowed for that.
    const double frames = seconds * PlaylistRate();
    // ToFrames cuts towards zero, so the allowance goes away from zero on either side:
    // 1000.9999999 becomes 1001 and -1000.9999999 becomes -1001. A negative amount is accepted and
    // turns the plus and minus buttons round.
    TheDialogs().nudge.gNudgeCustomAmount = ToFrames(frames >= 0 ? frames + 1e-6 : frames - 1e-6);
}

void RedrawNudge(DialogRef dialog, bool forUpdate)
{
    ShowCustomAmount(dialog);
    WindowRef window = GetDialogWindow(dialog);
    // BeginUpdate limits drawing to the part of the window that needs it and clears that region.
    // It must be paired with EndUpdate, or the clipping would stay.
    if (forUpdate)
        BeginUpdate(window);
    UpdateDialog(dialog, CA_GetDlgVisRgn(dialog));
    ButtonHilite(dialog, kNudgeOKItem);
    if (forUpdate)
        EndUpdate(window);
    // Drawn after EndUpdate, so both views appear whole and not just where the window was
    // uncovered.
    NudgeRegionsDrawPositions(dialog, 3, false);
}

// The play cursor's offset in pixels by zoom, kept until the zoom meets another row.
void UpdateCursorOffset()
{
    struct Row
    {
        float zoom;
        int32_t offset;
    };
    static constexpr Row kRows[] = {{0.25f, -5760}, {0.5f, -2880}, {1, -1440},  {2, -720},   {4, -360},
                                    {8, -180},      {16, 16},      {32, 90},    {64, 170},   {128, 200},
                                    {256, 214},     {512, 218},    {1024, 222}, {2048, 222}, {4096, 227}};
    // Comparing floats for equality works here because the listed factors are powers of two and
    // exact. The smallest zoom, 0.125, has no row: stepping in from 0.25 keeps -5760.
    for (const Row& row : kRows)
        if (TheDialogs().nudge.nrzoomFactor == row.zoom)
            TheDialogs().nudge.sRun.cursorOffset = row.offset;
}

void DrawPlayCursor(DialogRef dialog)
{
    const PlaylistEvent* later = Event(TheDialogs().nudge.gNREvent);
    if (!later)
        return;
    // Copies the views afresh without rendering the audio again, which wipes the line drawn at the
    // last turn.
    NudgeRegionsDrawPositions(dialog, 3, true);
    const int32_t cut = ToFrames(later->start * PlaylistRate());
    const int32_t width = TheDialogs().nudge.gNREndRect.right - TheDialogs().nudge.gNREndRect.left;
    // The distance played beyond the cut, in pixels. With a view 432 wide and a zoom of 64, 128000
    // frames cover 400 pixels, so 6400 frames past the cut give 20; the offset for the zoom, 170,
    // is added below. The subtraction is done in 64 bits.
    const double x0 = double(int64_t(ThePlayback().soundOut.SamplesPlayed.load()) - cut) * (width - 32) /
                      (2000.0 * TheDialogs().nudge.nrzoomFactor);
    int32_t x = TheDialogs().nudge.gNREndRect.left + ToFrames(x0) + TheDialogs().nudge.sRun.cursorOffset;
    // Outside the visible time the line waits at the nearer edge and does not leave the view.
    x = std::clamp<int32_t>(x, TheDialogs().nudge.gNREndRect.left, TheDialogs().nudge.gNREndRect.right - 1);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    ForeColor(greenColor);
    // Both views show the line at the same distance from their left edge, two pixels wide.
    for (const Rect* view : {&TheDialogs().nudge.gNREndRect, &TheDialogs().nudge.gNRStartRect})
    {
        const int16_t h = int16_t(view->left + (x - TheDialogs().nudge.gNREndRect.left));
        for (int16_t dx = 0; dx < 2; ++dx)
        {
            MoveTo(int16_t(h + dx), int16_t(view->top + 2));
            LineTo(int16_t(h + dx), int16_t(view->bottom - 12));
        }
    }
    ForeColor(blackColor);
    SetPort(saved);
}

// Lends the document's record to the drawing of one view into the view's images, then gives every
// field back; the window's own image is drawn in full next time.
void RenderView(RURWin* doc, GWorldPtr bare, GWorldPtr composed, const Rect& area, int32_t from, int32_t to,
                bool endView)
{
    if (!doc || !doc->editList || !bare || !composed)
        return;
    // Everything the drawing below borrows from the document's record is saved here. A field newly
    // changed in this function needs a matching line at the end, or the document's own window
    // would go on with the view's values.
    const int32_t redrawMode = doc->redrawMode, selStart = doc->selStart, selEnd = doc->selEnd;
    GWorldPtr offscreen = doc->offscreen, offscreen2 = doc->offscreen2;
    const uint8_t showOverview = doc->showOverview, wholeShown = doc->wholeShown;
    const int32_t viewStart = doc->viewStart, viewEnd = doc->viewEnd;
    doc->redrawMode = -1;
    doc->selStart = doc->selEnd = 0;
    doc->offscreen = bare;
    doc->offscreen2 = composed;
    doc->showOverview = 0;
    doc->drawnStart = doc->drawnEnd = -1;
    doc->wholeShown = 0;
    // These globals steer drawing code that other windows use as well, so those that are set here
    // are put back right after the view is drawn.
    gDontDrawZCAxis = 1;
    gDontDrawLoopText = 0;
    gAreaRect = area;
    gNudgeRegionsDrawing = 1;

    // The audio beyond the cut fades out of view in the end view and into view in the start view.
    Envelope envelope;
    NewEnvelope(&envelope);
    // The first row is for the start view: nothing up to 0.3 of the width, full from 0.7. The
    // second is for the end view: full up to 0.7, down to nothing at the right edge.
    const float levels[2][4] = {{0, 0, 1, 1}, {1, 1, 1, 0}};
    const float positions[4] = {0, 0.3f, 0.7f, 1};
    for (int i = 0; i < 4; ++i)
        NewSegment(&envelope, positions[i], levels[endView ? 1 : 0][i]);
    RUR_DrawSamplesInWindow(doc, doc->window, &area, from, to, doc->editList->channels, &envelope);

    gDontDrawZCAxis = 0;
    gAreaRect = Rect{};
    gNudgeRegionsDrawing = 0;
    doc->redrawMode = redrawMode;
    doc->selStart = selStart;
    // The selection's end is held to the last frame, or to 0 in an empty document.
    doc->selEnd = std::min(selEnd, std::max(0, LengthOf(doc) - 1));
    doc->offscreen = offscreen;
    doc->offscreen2 = offscreen2;
    doc->showOverview = showOverview;
    doc->wholeShown = wholeShown;
    doc->viewStart = viewStart;
    doc->viewEnd = viewEnd;
    doc->drawnStart = doc->drawnEnd = -1;
}

// Builds a composed view from its bare image: the crossfade box around the cut with its length and
// shape, and black over the part of the view outside the event.
void ComposeView(RURWin* doc, GWorldPtr bare, GWorldPtr composed, const Rect& area, int32_t shownFrames,
                 int32_t crossfade, const Envelope* shape, bool endView)
{
    if (!bare || !composed)
        return;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(composed, nullptr);
    RGBForeColor(&kBlackColour);
    RGBBackColor(&kWhiteColour);
    // Each composition starts from the bare image, so a box or length drawn before is gone. This
    // is what lets a changed crossfade or a moving play cursor be shown without rendering the
    // audio again.
    CopyBits(GetPortBitMapForCopyBits(bare), GetPortBitMapForCopyBits(composed), &area, &area, srcCopy,
             nullptr);

    const int32_t width = area.right - area.left;
    // The image carries the 32-pixel amplitude scale on its left, which ShowView leaves out. Half
    // of that is added so that the cut lands in the middle of what is seen: in an image 432 wide
    // it is at 232, shown at 200 of 400.
    const int32_t centre = (area.left + area.right) / 2 + 16;
    // The crossfade's length in pixels, taken to each side of the cut. 12800 frames in a view of
    // 128000 that is 432 wide give 43.2, cut to 43, so around a centre of 232 the box runs from
    // 189 to 275.
    const double half = shownFrames > 0 ? double(crossfade) * (double(width) / shownFrames) : 0.0;
    const int32_t reach = std::clamp(ToFrames(half), 0, width);
    Rect box{area.top, int16_t(centre - reach), int16_t(area.bottom - 32), int16_t(centre + reach)};

    const int16_t colour = doc ? doc->markerColorIndex : ThePreferences().lastMarkerColor;
    // The index is clamped because it comes from a document or the preferences and is used
    // directly on the colour table.
    RGBForeColor(&waveColor[std::clamp<int16_t>(colour, 0, kWaveColorCount - 1)]);
    FrameRect(&box);
    Rect inner = box;
    InsetRect(&inner, 1, 1);
    FrameRect(&inner);

    char text[64] = {};
    const SDControl* timeline = currPL ? currPL->timeline : nullptr;
    // Without a timeline the length is written as for four beats of quarter notes at a tempo of
    // 120.
    SD_MakeTimeString(PlaylistRate(), crossfade, plUnitsV, text, false,
                      timeline ? timeline->beatUnit : int16_t(4),
                      timeline ? timeline->beatsPerBar : int16_t(4), timeline ? timeline->tempo : 120.0);
    TextFont(kFontIDGeneva);
    TextSize(9);
    TextFace(0);
    MoveTo(int16_t(box.left + 5), int16_t(box.top + 10));
    Str255 label;
    PStrFromUTF8(text, label);
    DrawString(label);
    TextFont(systemFont);
    TextSize(12);
    RGBForeColor(&kBlackColour);
    if (shape)
        DrawEnvelopeBox(shape, box, false, ThePreferences().lastMarkerColor);

    RGBForeColor(&kBlackColour);
    // The earlier event ends at the right side of its box and the later one begins at the left
    // side of its own, so that is where the black starts.
    const Rect outside = endView ? Rect{area.top, box.right, area.bottom, area.right}
                                 : Rect{area.top, area.left, area.bottom, box.left};
    // Nothing is left to paint when the box reaches the edge of the view.
    if (outside.right > outside.left)
        PaintRect(&outside);
    SetGWorld(savedPort, savedDevice);
}

// Copies a composed image into its dialog area, leaving out the amplitude scale.
void ShowView(DialogRef dialog, GWorldPtr composed, const Rect& view)
{
    if (!composed)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    RGBForeColor(&kBlackColour);
    // CopyBits tints its result with the port's colours, so they have to be black on white for a
    // true copy.
    RGBBackColor(&kWhiteColour);
    // The source is exactly as large as the view, so nothing is scaled. It begins 32 pixels in,
    // past the scale, and the 16 extra rows at the bottom are left out too.
    const Rect source{0, kScaleWidth, int16_t(view.bottom - view.top),
                      int16_t(view.right - view.left + kScaleWidth)};
    CopyBits(GetPortBitMapForCopyBits(composed), GetPortBitMapForCopyBits(GetDialogPort(dialog)), &source,
             &view, srcCopy, nullptr);
    RGBBackColor(&kWhiteColour);
    SetPort(saved);
}

void FreeImages()
{
    // Also serves an opening that failed halfway: images that were not made are null and skipped.
    // Each pointer is cleared, so a second call finds nothing to release.
    for (GWorldPtr* world : {&TheDialogs().nudge.gNREndOffG1, &TheDialogs().nudge.gNREndOffG2,
                             &TheDialogs().nudge.gNRStartOffG1, &TheDialogs().nudge.gNRStartOffG2})
    {
        if (*world)
        {
            UnlockPixels(GetGWorldPixMap(*world));
            DisposeGWorld(*world);
        }
        *world = nullptr;
    }
}

// The regions of one side of the cut: the event whose region's marker moved, its document and the
// marker that moved.
struct Side
{
    int16_t event;
    RURWin* doc;
    bool startMarker;
};

// Whether another event than the side's own plays the same region of the same document.
bool RegionShared(const Side& side, int16_t regionID)
{
    // The document is compared as well as the ID, because regions are looked up within one
    // document and the same number can occur in another.
    for (int16_t i = 0; currPL && i < currPL->eventCount; ++i)
    {
        const PlaylistEvent* e = Event(i);
        if (i != side.event && e && e->regionID == regionID && DocumentOf(e->sourceWindow) == side.doc)
            return true;
    }
    return false;
}

// Removes a region made here (its two markers and its entry).
void RemoveRegion(RURWin* doc, int16_t regionID)
{
    const int16_t index = RUR_FindRegion(doc, regionID);
    if (index < 0)
        return;
    // Both marker IDs are read before anything is deleted. Each deletion can shift the tables, so
    // the second marker and the region are looked up again by ID just before they go.
    const int16_t startID = doc->regions[index].startMarkerID, endID = doc->regions[index].endMarkerID;
    if (const int16_t i = FindMarker(doc, startID); i >= 0)
        RUR_DeleteMarker(doc, i);
    if (const int16_t i = FindMarker(doc, endID); i >= 0)
        RUR_DeleteMarker(doc, i);
    RUR_DeleteRegion(doc, RUR_FindRegion(doc, regionID));
}

enum class Outcome
{
    Kept,     // the change stays for every event
    Copied,   // the event of the cut plays a copy, the markers are back
    Reverted, // the markers are back and the dialog closes
};

// Asks about one side's changed region while another event shares it.
Outcome AskAboutSide(const Side& side, bool* documentChanged)
{
    PlaylistEvent* event = Event(side.event);
    const int16_t regionIndex = event ? RUR_FindRegion(side.doc, event->regionID) : int16_t(-1);
    // With no other event on the region there is nothing to ask, and the move stands.
    if (regionIndex < 0 || !RegionShared(side, event->regionID))
        return Outcome::Kept;
    // The question comes back when the editing of a copy ends with a result other than 0 or 1.
    for (;;)
    {
        const int16_t answer = RUR_PromptRegionChange(side.doc, regionIndex);
        // Answer 1 keeps the move for all events on the region and answer 3 goes on to make a
        // copy. Any other answer puts both markers back.
        if (answer == 1)
        {
            RecomputeAndValidate();
            return Outcome::Kept;
        }
        if (answer != 3)
        {
            RestoreMarkers();
            return Outcome::Reverted;
        }
        // A copy of the region as it is now, for this event alone.
        const RURRegion& region = side.doc->regions[regionIndex];
        const int16_t startIndex = FindMarker(side.doc, region.startMarkerID);
        const int16_t endIndex = FindMarker(side.doc, region.endMarkerID);
        if (startIndex < 0 || endIndex < 0)
            return Outcome::Kept;
        std::string name = region.name ? region.name : "";
        // 250 bytes of the name and the five of " Copy" make 255 at most.
        name = name.substr(0, 255 - 5) + " Copy";
        // The copy takes the markers where they stand now, moved, so it has to be made before
        // RestoreMarkers runs.
        const int16_t copyID =
            RUR_NewRegion(side.doc, side.doc->markers[startIndex].position,
                          side.doc->markers[endIndex].position, 0, 0, name.c_str(), false, false);
        if (copyID < 0)
        {
            // No room for a copy: the shared region goes back as it was.
            ErrMessText("The region could not be copied: the document's marker or region table is full.", 0);
            RestoreMarkers();
            return Outcome::Reverted;
        }
        const int16_t edited = RUR_EditRegion(side.doc, copyID);
        if (edited == 1)
        {
            // The shared region gets its old limits back first, and then this event is switched to
            // the copy, which holds the new ones. The other events thus play as before.
            RestoreMarkers();
            if (PlaylistEvent* e = Event(side.event))
                e->regionID = copyID;
            *documentChanged = true;
            RecomputeAndValidate();
            return Outcome::Copied;
        }
        // Except after result 16, a copy that was not accepted is removed again, so asking once
        // more does not pile up regions.
        if (edited != 16)
            RemoveRegion(side.doc, copyID);
        if (edited == 0)
        {
            RestoreMarkers();
            return Outcome::Reverted;
        }
    }
}

// OK: the questions about shared regions, then the documents whose markers moved are marked modified.
void Confirm()
{
    // Noted before the questions, since an answer may put the positions back.
    const bool inMoved = TheDialogs().nudge.gNRIn != TheDialogs().nudge.gNROrigIn,
               outMoved = TheDialogs().nudge.gNROut != TheDialogs().nudge.gNROrigOut;
    bool inChanged = false, outChanged = false;
    Outcome outcome = Outcome::Kept;
    if (inMoved)
        outcome = AskAboutSide(Side{TheDialogs().nudge.gNREvent, TheDialogs().nudge.inWin, true}, &inChanged);
    // The first answer can restore both markers, so the out position is compared again and no
    // question is asked about a marker that is back in place.
    if (outMoved && outcome != Outcome::Reverted &&
        TheDialogs().nudge.gNROut != TheDialogs().nudge.gNROrigOut)
        AskAboutSide(Side{int16_t(TheDialogs().nudge.gNREvent - 1), TheDialogs().nudge.outWin, false},
                     &outChanged);
    // After a copy the positions equal the opening ones although the document gained a region; the
    // flag from AskAboutSide covers that case.
    if (TheDialogs().nudge.inWin && (TheDialogs().nudge.gNRIn != TheDialogs().nudge.gNROrigIn || inChanged))
        TheDialogs().nudge.inWin->modified = 1;
    if (TheDialogs().nudge.outWin &&
        (TheDialogs().nudge.gNROut != TheDialogs().nudge.gNROrigOut || outChanged))
        TheDialogs().nudge.outWin->modified = 1;
}

// The dialog's own filter over the shared one: a click on a slider (which the shared filter tracks)
// reports the slider's item, and a press in a view reports the view.
Boolean NudgeFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    // What was hit is worked out before the shared filter runs, because that filter tracks a
    // slider until the button is released and the press is over by then.
    DialogItemIndex slider = 0, view = 0;
    if (event->what == mouseDown)
    {
        WindowRef window = nullptr;
        if (FindWindow(event->where, &window) == inContent && window == GetDialogWindow(dialog))
        {
            Rect content;
            GetWindowBounds(window, kWindowContentRgn, &content);
            // The event holds global coordinates. With the content at top 200 and left 450, a
            // press at 300, 500 becomes 100, 50 in the window.
            const Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
            ControlRef control = nullptr;
            FindControl(local, window, &control);
            if (control && control == TheDialogs().nudge.regionInControl)
                slider = kInSliderItem;
            else if (control && control == TheDialogs().nudge.regionOutControl)
                slider = kOutSliderItem;
            else if (PtInRect(local, &TheDialogs().nudge.gNRStartRect))
                view = kStartViewItem;
            else if (PtInRect(local, &TheDialogs().nudge.gNREndRect))
                view = kEndViewItem;
        }
    }
    // A view is reported without the shared filter, so the button is still down when DragCrossfade
    // starts to follow the mouse.
    if (view)
    {
        RUR_TaskManager();
        *itemHit = view;
        return true;
    }
    if (myAboutFilter(dialog, event, itemHit))
        return true;
    // Reached after the tracking, with the marker already moved by the action procedure. Reporting
    // the item lets the loop end playback and check the playlist.
    if (slider)
    {
        *itemHit = slider;
        return true;
    }
    return false;
}

void DragCrossfade(DialogRef dialog)
{
    PlaylistEvent* later = Event(TheDialogs().nudge.gNREvent);
    PlaylistEvent* earlier = Event(int16_t(TheDialogs().nudge.gNREvent - 1));
    if (!later || !earlier)
        return;
    const int32_t width = TheDialogs().nudge.gNRStartRect.right - TheDialogs().nudge.gNRStartRect.left;
    // The scale of the drag: at a zoom of 64, a view 400 wide has 320 frames to a pixel, so 10
    // pixels from the centre make a crossfade of 3200. The maximum avoids a division by zero.
    const double framesPerPixel = 2000.0 * TheDialogs().nudge.nrzoomFactor / std::max(1, width);
    const int32_t centre = TheDialogs().nudge.gNRStartRect.left + width / 2;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    Point mouse{};
    GetMouse(&mouse);
    for (;;)
    {
        const int32_t d = std::abs(int32_t(mouse.h) - centre);
        const int32_t frames = ToFrames(d * framesPerPixel);
        // Both sides get the same length, and at once, because the drawing below reads it from the
        // events.
        earlier->xfadeOut = frames;
        later->xfadeIn = frames;
        NudgeRegionsDrawPositions(dialog, 3, true);
        // The loop does not go back to the event loop while the button is down, so the window's
        // buffer is flushed here to make each step visible.
        QDFlushPortBuffer(GetDialogPort(dialog), nullptr);
        // Tested after the drawing, so a short click also sets a length.
        if (!StillDown())
            break;
        SetPortDialogPort(dialog);
        GetMouse(&mouse);
    }
    SetPort(saved);
    RecomputeAndValidate();
}

void TogglePlay(DialogRef dialog)
{
    // The flag, not the queue, decides which way the button goes. It stands for playback started
    // from this dialog and is cleared by the loop when that playback ends by itself.
    if (TheDialogs().nudge.sRun.startedPlayback)
    {
        SetButtonTitle(dialog, kPlayItem, "Play");
        StopPlayback();
        RUR_TaskManager();
        TheDialogs().nudge.sRun.startedPlayback = false;
        return;
    }
    const PlaylistEvent* later = Event(TheDialogs().nudge.gNREvent);
    if (!later)
        return;
    // Whatever is still queued is stopped first, so the new request does not wait behind it.
    StopPlayback();
    int32_t from = 0, to = 0;
    NRPlayRange(later->start, TheDialogs().nudge.gNRPreRoll, TheDialogs().nudge.gNRPostRoll, PlaylistRate(),
                APS_GetLastPlaylistTime(currPL), &from, &to);
    // When the request is not accepted, the button and the flag stay as they are and the next
    // click tries again.
    if (RUR_AQAdd(currPL, from, to, 0, 1.0f, -1, -1) != 0)
        return;
    SetButtonTitle(dialog, kPlayItem, "Stop");
    TheDialogs().nudge.sRun.startedPlayback = true;
}

void Close(DialogRef dialog, GrafPtr saved)
{
    // Disposing of the dialog takes its sliders with it, so their pointers are cleared below and
    // NRSliderScrollProc then returns early. The event number and the opening crossfades are kept,
    // because DoNudgeRegions still reads them after a Cancel.
    DisposeDialog(dialog);
    SetPort(saved);
    StopPlayback();
    FreeImages();
    TheDialogs().nudge.regionInControl = TheDialogs().nudge.regionOutControl = nullptr;
    gMDWantsNullEvents = 0;
    TheDialogs().nudge.sRun.dialog = nullptr;
}

} // namespace

// Turns the rolls around the later event's start into frames. At 44100, a start of 10 seconds with
// rolls of 2 and 3 gives 352800 to 573300; in a playlist that ends at 12 seconds the end becomes
// 529200. A pre-roll longer than the start gives 0.
void NRPlayRange(double eventStart, double preRoll, double postRoll, double rate, double playlistEnd,
                 int32_t* from, int32_t* to)
{
    int32_t k = ToFrames((eventStart - preRoll) * rate);
    int32_t l = ToFrames((eventStart + postRoll) * rate);
    const int32_t last = ToFrames(playlistEnd * rate);
    if (l > last)
        l = last;
    if (k < 0)
        k = 0;
    *from = k;
    *to = l;
}

void NudgeRegionsDrawPositions(DialogRef dialog, int16_t which, Boolean cursorOnly)
{
    PlaylistEvent* later = Event(TheDialogs().nudge.gNREvent);
    PlaylistEvent* earlier = Event(int16_t(TheDialogs().nudge.gNREvent - 1));
    if (!dialog || !later || !earlier)
        return;
    // Must come to the same size as the images DoNudgeRegions allocates, since the views are drawn
    // into those.
    const int16_t width =
        int16_t(TheDialogs().nudge.gNREndRect.right - TheDialogs().nudge.gNREndRect.left + kScaleWidth);
    const int16_t height =
        int16_t(TheDialogs().nudge.gNREndRect.bottom - TheDialogs().nudge.gNREndRect.top + kExtraHeight);
    const Rect area{0, 0, height, width};
    // Frames shown on each side of a marker. At a zoom of 64, a marker at 100000 gives a view from
    // 36000 to 164000. Near a document's ends the limits may fall outside it, even below zero.
    const double reach = 1000.0 * TheDialogs().nudge.nrzoomFactor;
    TheDialogs().nudge.gNREndViewS = ToFrames(TheDialogs().nudge.gNROut - reach);
    TheDialogs().nudge.gNREndViewE = ToFrames(TheDialogs().nudge.gNROut + reach);
    TheDialogs().nudge.gNRStartViewS = ToFrames(TheDialogs().nudge.gNRIn - reach);
    TheDialogs().nudge.gNRStartViewE = ToFrames(TheDialogs().nudge.gNRIn + reach);
    // Here 1 is the end view, 2 the start view and 3 both. Leaving out the rendering applies to 3
    // alone; with 1 or 2 the flag has no effect.
    const bool render = !(cursorOnly && which == 3);
    const bool endView = which == 1 || which == 3, startView = which == 2 || which == 3;
    if (endView && render)
        RenderView(TheDialogs().nudge.outWin, TheDialogs().nudge.gNREndOffG1, TheDialogs().nudge.gNREndOffG2,
                   area, TheDialogs().nudge.gNREndViewS, TheDialogs().nudge.gNREndViewE, true);
    if (startView && render)
        RenderView(TheDialogs().nudge.inWin, TheDialogs().nudge.gNRStartOffG1,
                   TheDialogs().nudge.gNRStartOffG2, area, TheDialogs().nudge.gNRStartViewS,
                   TheDialogs().nudge.gNRStartViewE, false);
    if (startView)
        ComposeView(TheDialogs().nudge.inWin, TheDialogs().nudge.gNRStartOffG1,
                    TheDialogs().nudge.gNRStartOffG2, area,
                    TheDialogs().nudge.gNRStartViewE - TheDialogs().nudge.gNRStartViewS, later->xfadeIn,
                    later->fadeIn, false);
    if (endView)
        ComposeView(TheDialogs().nudge.outWin, TheDialogs().nudge.gNREndOffG1, TheDialogs().nudge.gNREndOffG2,
                    area, TheDialogs().nudge.gNREndViewE - TheDialogs().nudge.gNREndViewS, earlier->xfadeOut,
                    earlier->fadeOut, true);
    if (startView)
        ShowView(dialog, TheDialogs().nudge.gNRStartOffG2, TheDialogs().nudge.gNRStartRect);
    if (endView)
        ShowView(dialog, TheDialogs().nudge.gNREndOffG2, TheDialogs().nudge.gNREndRect);
}

void NRSliderScrollProc(ControlRef control, ControlPartCode part)
{
    // Called by the Control Manager while a slider is held, and directly by the loop for the four
    // plus and minus buttons with part codes of their own. An unknown control, a closed dialog or
    // a missing marker ends it before anything changes.
    DialogRef dialog = TheDialogs().nudge.sRun.dialog;
    const bool in = control && control == TheDialogs().nudge.regionInControl;
    if (!dialog || !control || (!in && control != TheDialogs().nudge.regionOutControl) || !FindMarkers())
        return;
    RURWin* doc = in ? TheDialogs().nudge.inWin : TheDialogs().nudge.outWin;
    const int32_t position = in ? TheDialogs().nudge.gNRIn : TheDialogs().nudge.gNROut;
    const int32_t v = GetControlValue(control), low = GetControlMinimum(control),
                  high = GetControlMaximum(control);
    int32_t step = 0;
    switch (part)
    {
    case kControlUpButtonPart:
        // At the end of its range a slider gives no step, and the procedure leaves below without
        // redrawing.
        step = v > low ? -1 : 0;
        break;
    case kControlDownButtonPart:
        step = v < high ? 1 : 0;
        break;
    case kControlPageUpPart:
        // A click beside the thumb jumps to the neighbouring zero crossing; the difference from
        // the present position becomes the step.
        step = v > low ? AWM_FindPreviousZeroX(doc, position) - position : 0;
        break;
    case kControlPageDownPart:
        step = v < high ? AWM_FindNextZeroX(doc, position) - position : 0;
        break;
    case kNRCustomMinusPart:
        step = -TheDialogs().nudge.gNudgeCustomAmount;
        break;
    case kNRCustomPlusPart:
        step = TheDialogs().nudge.gNudgeCustomAmount;
        break;
    // While the thumb is dragged the control already holds the new value, so there is no step to
    // add but the marker still has to follow.
    case kControlIndicatorPart:
        break;
    default:
        return;
    }
    // Added in 64 bits and held to the slider's range before it is narrowed: 16000 and a custom
    // amount of 1000 end at 16384.
    if (step != 0)
        SetControlValue(control, int16_t(std::clamp<int64_t>(int64_t(v) + step, low, high)));
    if (step == 0 && part != kControlIndicatorPart)
        return;
    const int32_t value = std::clamp<int32_t>(GetControlValue(control), -kSliderLimit, kSliderLimit);
    if (in)
    {
        const int32_t before = TheDialogs().nudge.gNRIn;
        // The position is worked out from the opening one and the slider's value, not from the
        // last position, so repeated steps do not drift: 50000 with a value of -300 is 49700.
        TheDialogs().nudge.gNRIn =
            InsideDocument(TheDialogs().nudge.inWin, int64_t(TheDialogs().nudge.gNROrigIn) + value);
        PlaceMarker(TheDialogs().nudge.inWin, TheDialogs().nudge.sRun.inMarkerID, TheDialogs().nudge.gNRIn);
        if (TheDialogs().nudge.gNudgeRegionsPreserveTiming)
        {
            // The other marker follows by the distance really moved, after clamping. If the first
            // marker stops at 0 after 100 of 300 wanted frames, the second also moves by 100.
            TheDialogs().nudge.gNROut =
                InsideDocument(TheDialogs().nudge.outWin,
                               int64_t(TheDialogs().nudge.gNROut) + (TheDialogs().nudge.gNRIn - before));
            PlaceMarker(TheDialogs().nudge.outWin, TheDialogs().nudge.sRun.outMarkerID,
                        TheDialogs().nudge.gNROut);
            KeepInStep(TheDialogs().nudge.regionOutControl,
                       TheDialogs().nudge.gNROut - TheDialogs().nudge.gNROrigOut);
        }
        // The side that was moved is drawn first. The other is drawn as well, since it may have
        // followed.
        NudgeRegionsDrawPositions(dialog, 2, false);
        NudgeRegionsDrawPositions(dialog, 1, false);
    }
    else
    {
        // The same steps with the sides exchanged; a change to one branch belongs in the other
        // too.
        const int32_t before = TheDialogs().nudge.gNROut;
        TheDialogs().nudge.gNROut =
            InsideDocument(TheDialogs().nudge.outWin, int64_t(TheDialogs().nudge.gNROrigOut) + value);
        PlaceMarker(TheDialogs().nudge.outWin, TheDialogs().nudge.sRun.outMarkerID,
                    TheDialogs().nudge.gNROut);
        if (TheDialogs().nudge.gNudgeRegionsPreserveTiming)
        {
            TheDialogs().nudge.gNRIn =
                InsideDocument(TheDialogs().nudge.inWin,
                               int64_t(TheDialogs().nudge.gNRIn) + (TheDialogs().nudge.gNROut - before));
            PlaceMarker(TheDialogs().nudge.inWin, TheDialogs().nudge.sRun.inMarkerID,
                        TheDialogs().nudge.gNRIn);
            KeepInStep(TheDialogs().nudge.regionInControl,
                       TheDialogs().nudge.gNRIn - TheDialogs().nudge.gNROrigIn);
        }
        NudgeRegionsDrawPositions(dialog, 1, false);
        NudgeRegionsDrawPositions(dialog, 2, false);
    }
    // Tells the loop to recompute both crossfades before it waits for the next event.
    gDragSliderFlag = 1;
    // For the plus and minus buttons the moved side is also recomputed at once; the flag above
    // still brings both sides up to date afterwards.
    if (part == kNRCustomMinusPart || part == kNRCustomPlusPart)
    {
        if (in)
            APS_RecomputeXFadeIn(currPL, TheDialogs().nudge.gNREvent);
        else
            APS_RecomputeXFadeOut(currPL, int16_t(TheDialogs().nudge.gNREvent - 1));
    }
}

void MyNRModalDialog(DialogItemIndex* itemHit, DialogRef dialog)
{
    (void)dialog; // the Dialog Manager serves the front dialog, which is this one
    ModalDialog(NudgeFilter, itemHit);
}

void DoNudgeRegions(int16_t event)
{
    // The first event has nothing before it to share a cut with, and this is the one refusal the
    // user is told about. The other tests below return in silence.
    if (event == 0)
    {
        ErrMessText(
            "You cannot nudge regions on the first playlist event because a prior event does not exist.", 0);
        return;
    }
    PlaylistEvent* later = Event(event);
    PlaylistEvent* earlier = Event(int16_t(event - 1));
    if (event < 0 || !later || !earlier)
        return;
    RURWin* laterDoc = DocumentOf(later->sourceWindow);
    RURWin* earlierDoc = DocumentOf(earlier->sourceWindow);
    if (!laterDoc || !earlierDoc)
        return;
    // Regions and markers are all found before any state is written, so a failed opening leaves
    // the former values in place.
    const int16_t inRegion = RUR_FindRegion(laterDoc, later->regionID);
    const int16_t outRegion = RUR_FindRegion(earlierDoc, earlier->regionID);
    if (inRegion < 0 || outRegion < 0)
        return;
    const int16_t inMarker = FindMarker(laterDoc, laterDoc->regions[inRegion].startMarkerID);
    const int16_t outMarker = FindMarker(earlierDoc, earlierDoc->regions[outRegion].endMarkerID);
    if (inMarker < 0 || outMarker < 0)
        return;

    TheDialogs().nudge.gNREvent = event;
    TheDialogs().nudge.inWin = laterDoc;
    TheDialogs().nudge.outWin = earlierDoc;
    TheDialogs().nudge.gNRInMarker = inMarker;
    TheDialogs().nudge.gNROutMarker = outMarker;
    // Reset before the IDs are stored, since this clears everything kept for a single run.
    TheDialogs().nudge.sRun = NudgeRun{};
    TheDialogs().nudge.sRun.inMarkerID = laterDoc->regions[inRegion].startMarkerID;
    TheDialogs().nudge.sRun.outMarkerID = earlierDoc->regions[outRegion].endMarkerID;
    // The opening positions serve as the origin of the sliders and as what Cancel and
    // RestoreMarkers go back to.
    TheDialogs().nudge.gNROrigIn = TheDialogs().nudge.gNRIn = laterDoc->markers[inMarker].position;
    TheDialogs().nudge.gNROrigOut = TheDialogs().nudge.gNROut = earlierDoc->markers[outMarker].position;
    // Kept apart because dragging in a view and recomputing both overwrite the events' own values.
    TheDialogs().nudge.sRun.openingXFadeOut = earlier->xfadeOut;
    TheDialogs().nudge.sRun.openingXFadeIn = later->xfadeIn;
    TheDialogs().nudge.sRun.unit = ThePreferences().mousePosMode;
    // The zoom outlives a single run of the dialog, so it is checked at each opening. NaN would
    // pass both comparisons, hence the separate test.
    if (!std::isfinite(TheDialogs().nudge.nrzoomFactor) || TheDialogs().nudge.nrzoomFactor < kSmallestZoom ||
        TheDialogs().nudge.nrzoomFactor > kLargestZoom)
        TheDialogs().nudge.nrzoomFactor = kDefaultZoom;
    UpdateCursorOffset();

    // The value -1 as the window behind asks for the dialog in front of all others.
    DialogRef dialog = GetNewDialog(kNudgeDialog, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return;
    FixEditTextControls(dialog);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    TheDialogs().nudge.sRun.dialog = dialog;

    GetDialogItem(dialog, kEndViewItem, nullptr, nullptr, &TheDialogs().nudge.gNREndRect);
    GetDialogItem(dialog, kStartViewItem, nullptr, nullptr, &TheDialogs().nudge.gNRStartRect);
    WindowRef window = GetDialogWindow(dialog);
    Rect outBox{}, inBox{};
    GetDialogItem(dialog, kOutSliderItem, nullptr, nullptr, &outBox);
    GetDialogItem(dialog, kInSliderItem, nullptr, nullptr, &inBox);
    const unsigned char noTitle[1] = {0};
    // The sliders are created in the boxes of their dialog items and start at 0, which stands for
    // the opening position, with equal room both ways.
    TheDialogs().nudge.regionOutControl = NewControl(window, &outBox, noTitle, true, 0, -kSliderLimit,
                                                     kSliderLimit, kControlScrollBarLiveProc, kLiveSliderRef);
    TheDialogs().nudge.regionInControl = NewControl(window, &inBox, noTitle, true, 0, -kSliderLimit,
                                                    kSliderLimit, kControlScrollBarLiveProc, kLiveSliderRef);
    SetDialogItemControlValue(dialog, kPreserveItem, TheDialogs().nudge.gNudgeRegionsPreserveTiming);

    const Rect image{
        0, 0,
        int16_t(TheDialogs().nudge.gNREndRect.bottom - TheDialogs().nudge.gNREndRect.top + kExtraHeight),
        int16_t(TheDialogs().nudge.gNREndRect.right - TheDialogs().nudge.gNREndRect.left + kScaleWidth)};
    bool made = TheDialogs().nudge.regionOutControl && TheDialogs().nudge.regionInControl;
    // After the first failure no further image is made, and Close releases those that were.
    for (GWorldPtr* world : {&TheDialogs().nudge.gNREndOffG1, &TheDialogs().nudge.gNREndOffG2,
                             &TheDialogs().nudge.gNRStartOffG1, &TheDialogs().nudge.gNRStartOffG2})
        made = made && NewGWorld(world, 32, &image, nullptr, nullptr, 0) == noErr && *world;
    if (!made)
    {
        // Closed before the message appears, so the images are already released when it is shown.
        Close(dialog, saved);
        ErrMessText(
            "Zeph does not have enough RAM to use the Nudge Regions dialog.  Try closing some windows or "
            "increasing Zephs application RAM from the Finder and try again.",
            0);
        return;
    }
    // The pixels stay locked for the whole run, as each redraw uses them; FreeImages unlocks them.
    for (GWorldPtr world : {TheDialogs().nudge.gNREndOffG1, TheDialogs().nudge.gNREndOffG2,
                            TheDialogs().nudge.gNRStartOffG1, TheDialogs().nudge.gNRStartOffG2})
        LockPixels(GetGWorldPixMap(world));
    // Attached after the images are in place, because the procedure draws at its first call.
    SetControlAction(TheDialogs().nudge.regionOutControl, NRSliderScrollProc);
    SetControlAction(TheDialogs().nudge.regionInControl, NRSliderScrollProc);
    ShowRoll(dialog, kPreRollItem, TheDialogs().nudge.gNRPreRoll);
    ShowRoll(dialog, kPostRollItem, TheDialogs().nudge.gNRPostRoll);
    // The loop needs turns without user input to move the play cursor and to notice that playback
    // has ended. Close clears this again.
    gMDWantsNullEvents = 1;
    SetUnitPopup(dialog, TheDialogs().nudge.sRun.unit);
    RedrawNudge(dialog, false);

    DialogItemIndex item = 0;
    bool reverted = false;
    while (item != kNudgeOKItem && item != kNudgeCancelItem)
    {
        if (gDragSliderFlag)
        {
            gDragSliderFlag = 0;
            RecomputeCrossfades();
        }
        WT_DrawMeterAmount(1);
        MyNRModalDialog(&item, dialog);
        if (!TheDialogs().nudge.sRun.dialog)
            break;
        // An update is answered by a full redraw, and the rest of the turn is skipped because no
        // item was hit.
        if (item == kFilterRedrawItem)
        {
            RedrawNudge(dialog, true);
            continue;
        }
        if (RUR_AQCount() > 0)
            DrawPlayCursor(dialog);
        else if (TheDialogs().nudge.sRun.startedPlayback)
        {
            // The playback ended (at its end, or for a slider step): the button offers Play again.
            SetButtonTitle(dialog, kPlayItem, "Play");
            TheDialogs().nudge.sRun.startedPlayback = false;
        }
        switch (item)
        {
        case kStartViewItem:
        case kEndViewItem:
            DragCrossfade(dialog);
            break;
        case kInSliderItem:
        case kOutSliderItem:
            // Playback is ended before the playlist is recomputed and checked, so this does not
            // happen under a running request.
            EndPlaybackAndWait();
            RecomputeAndValidate();
            break;
        case kPlayItem:
            TogglePlay(dialog);
            break;
        case kZoomOutItem:
            // At the limit the factor stays and the views are merely redrawn. From 64 a step out
            // gives 128, which shows 256000 frames.
            if (TheDialogs().nudge.nrzoomFactor < kLargestZoom)
                TheDialogs().nudge.nrzoomFactor *= 2;
            UpdateCursorOffset();
            RedrawNudge(dialog, false);
            break;
        case kZoomInItem:
            if (TheDialogs().nudge.nrzoomFactor > kSmallestZoom)
                TheDialogs().nudge.nrzoomFactor /= 2;
            UpdateCursorOffset();
            RedrawNudge(dialog, false);
            break;
        case kPreRollItem:
            ReadRoll(dialog, kPreRollItem, &TheDialogs().nudge.gNRPreRoll);
            break;
        case kPostRollItem:
            ReadRoll(dialog, kPostRollItem, &TheDialogs().nudge.gNRPostRoll);
            break;
        case kPreserveItem:
            TheDialogs().nudge.gNudgeRegionsPreserveTiming =
                TheDialogs().nudge.gNudgeRegionsPreserveTiming ? 0 : 1;
            SetDialogItemControlValue(dialog, kPreserveItem, TheDialogs().nudge.gNudgeRegionsPreserveTiming);
            break;
        case kEndMinusItem:
            NRSliderScrollProc(TheDialogs().nudge.regionOutControl, kNRCustomMinusPart);
            break;
        case kEndPlusItem:
            NRSliderScrollProc(TheDialogs().nudge.regionOutControl, kNRCustomPlusPart);
            break;
        case kStartMinusItem:
            NRSliderScrollProc(TheDialogs().nudge.regionInControl, kNRCustomMinusPart);
            break;
        case kStartPlusItem:
            NRSliderScrollProc(TheDialogs().nudge.regionInControl, kNRCustomPlusPart);
            break;
        case kCustomItem:
            ReadCustomAmount(dialog);
            break;
        case kFormatItem:
        {
            const int16_t unit = GetDialogItemControlValue(dialog, kFormatItem);
            // A popup value outside the ten units is ignored and the former unit stays.
            if (unit >= 1 && unit <= 10)
                TheDialogs().nudge.sRun.unit = unit;
            InvalWindowRect(window, CA_GetPortRect(window));
            RedrawNudge(dialog, false);
            break;
        }
        case kNudgeOKItem:
            reverted = false;
            // Runs while the dialog is still open, as its questions use the recorded markers and
            // documents.
            Confirm();
            break;
        case kNudgeCancelItem:
            reverted = true;
            SetThemeCursor(kThemeWatchCursor);
            // The markers go back first, so that the crossfades are recomputed from the restored
            // positions.
            RestoreMarkers();
            RecomputeCrossfades();
            APS_ValidatePlaylist(currPL, 0);
            InitCursor();
            break;
        default:
            break;
        }
    }
    Close(dialog, saved);
    if (reverted)
    {
        // Recomputing alone need not give the lengths found at opening, for one after a drag in a
        // view. The saved ones are therefore written back, each event looked up anew, before the
        // final pass.
        if (PlaylistEvent* e = Event(int16_t(TheDialogs().nudge.gNREvent - 1)))
            e->xfadeOut = TheDialogs().nudge.sRun.openingXFadeOut;
        if (PlaylistEvent* e = Event(TheDialogs().nudge.gNREvent))
            e->xfadeIn = TheDialogs().nudge.sRun.openingXFadeIn;
        RecomputeAndValidate();
    }
}
