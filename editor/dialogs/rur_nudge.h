#pragma once
// The Nudge Regions dialog of the playlist: moves the two markers that make the cut between a
// playlist event and the one before it (the end marker of the earlier event's region and the start
// marker of the later event's region) frame by frame, by a custom amount or from one zero crossing to
// the next, shows the audio on both sides of the cut with the crossfade, plays the cut with a pre-roll
// and a post-roll, and lets the crossfade length be dragged. The markers are the documents' own:
// they move while the dialog is open; OK keeps them, Cancel puts them back.
// Main thread only.

#include "editor/common/rur_types.h"
#include "editor/dialogs/rur_nudge_state.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Dialogs.h"

#include <cstdint>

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
