#pragma once
// The Nudge Regions dialog of the playlist: moves the two markers that make the cut between a
// playlist event and the one before it (the end marker of the earlier event's region and the start
// marker of the later event's region) frame by frame, by a custom amount or from one zero crossing to
// the next, shows the audio on both sides of the cut with the crossfade, plays the cut with a pre-roll
// and a post-roll, and lets the crossfade length be dragged. The markers are the documents' own:
// they move while the dialog is open; OK keeps them, Cancel puts them back.
// Main thread only.

#include "editor/common/rur_types.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Dialogs.h"

#include <cstdint>

// What one run of the dialog keeps besides the state below. The markers are followed by ID: drawing
// sorts a table whose sorted flag a move cleared, which moves the markers to other indexes.
struct NudgeRun
{
    DialogRef dialog = nullptr;
    int16_t outMarkerID = 0, inMarkerID = 0;
    int32_t openingXFadeOut = 0, openingXFadeIn = 0;
    int16_t unit = 1;
    bool startedPlayback = false;
    int32_t cursorOffset = 0;
};

// The dialog's state while it runs, held by Dialogs (dialog_state.h): TheDialogs().nudge. The zoom,
// rolls, custom amount and preserve-timing setting keep their values from one use to the next until
// the application quits.
struct NudgeDialogState
{
    int16_t gNREvent = 0;                  // the later event of the cut (at least 1)
    RURWin* outWin = nullptr;              // the earlier event's document
    RURWin* inWin = nullptr;               // the later event's document
    int16_t gNROutMarker = -1;             // table index of the earlier region's end marker and of the
    int16_t gNRInMarker = -1;              // later region's start marker (looked up again by ID whenever
                                           // the tables may have been sorted)
    int32_t gNROrigOut = 0, gNROrigIn = 0; // their positions when the dialog opened
    int32_t gNROut = 0, gNRIn = 0;         // their positions now
    ControlRef regionOutControl = nullptr, regionInControl = nullptr;
    Rect gNREndRect{}, gNRStartRect{}; // the view areas: item 4 (the earlier event's end), item 3
    // Bare and composed images.
    GWorldPtr gNREndOffG1 = nullptr, gNREndOffG2 = nullptr, gNRStartOffG1 = nullptr, gNRStartOffG2 = nullptr;
    // Frames shown in each view.
    int32_t gNREndViewS = 0, gNREndViewE = 0, gNRStartViewS = 0, gNRStartViewE = 0;
    float nrzoomFactor = 64.0f;                  // each view shows 1000 x this frames either side
    float gNRPreRoll = 1.0f, gNRPostRoll = 1.0f; // seconds played before and after the cut
    int32_t gNudgeCustomAmount = 588;            // frames moved by the custom buttons
    uint8_t gNudgeRegionsPreserveTiming = 1;     // 1: moving one marker moves the other alike
    NudgeRun sRun;
};

// Slider parts besides the scroll bar's own: minus and plus the custom amount.
enum : ControlPartCode
{
    kNRCustomMinusPart = 12345,
    kNRCustomPlusPart = 12346,
};

// The dialog for the cut before playlist event `event`; runs until OK or Cancel.
void DoNudgeRegions(int16_t event);
// The sliders' action routine: moves the slider's marker by the part's step (arrows 1 frame, pages
// to the previous or next zero crossing, the custom parts by the custom amount, the thumb to its
// value) and redraws both views.
void NRSliderScrollProc(ControlRef control, ControlPartCode part);
// Redraws the views: which 1 the end view, 2 the start view, 3 both; with cursorOnly (and which 3)
// the waveforms are not rendered again and only the composed views are rebuilt.
void NudgeRegionsDrawPositions(DialogRef dialog, int16_t which, Boolean cursorOnly);
// One step of the dialog's loop: the item hit, 400 for a redraw or 500 for an idle tick.
void MyNRModalDialog(DialogItemIndex* itemHit, DialogRef dialog);

// The playlist frames Play queues for a cut at eventStart seconds: from pre-roll seconds before to
// post-roll seconds after, truncated, the start raised to 0 and the end held to the playlist's last
// time (playlistEnd seconds). Values out of the 32-bit range are held to it.
void NRPlayRange(double eventStart, double preRoll, double postRoll, double rate, double playlistEnd,
                 int32_t* from, int32_t* to);
