#pragma once
// Editing one marker or region of a document: the Markers To Regions command, the Edit Marker and
// Edit Region dialogs, and the question whether a changed region should reach every playlist
// reference. Main thread only.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Dialogs.h"

// Turns the plain markers inside the selection into regions between successive markers (with Option
// held, pairs 1-2, 3-4 ...), then removes the markers that became region edges. When a table fills
// up, the scan stops at that pair: the regions made so far stay, and the markers of the failed pair
// and after it are kept.
void RUR_MarkersToRegion(RURWin* doc);

// The Edit Marker dialog for the marker at that index: 1 after OK or Delete, 0 after Cancel, a
// refusal, or when the dialog cannot be made.
int16_t RUR_EditMarker(RURWin* doc, int16_t markerIndex);
// The Edit Region dialog for the region of that ID: 1 after OK, 16 after Delete, -1 after Cancel, 0
// when the region is not there or the dialog cannot be made.
int16_t RUR_EditRegion(RURWin* doc, int16_t regionID);
// Alert 3006 about the region at that index: the item chosen (1 change every reference, 2 put the
// region back, 3 rename for this event only).
int16_t RUR_PromptRegionChange(RURWin* doc, int16_t regionIndex);

// Radio items 7 (which 1) and 8 (which 2) of the Edit Region dialog.
void UpdateAdjust(DialogRef dialog, int16_t which);
// Item 6 of the Edit Region dialog: the time of the frames from start to end, each the frame nearest
// its seconds times the rate (the frames the dialog shows and OK stores), so that the length is the
// end less the start.
void UpdateLength(DialogRef dialog, double startSeconds, double endSeconds, double sampleRate, RURWin* doc,
                  int16_t unit);
// Items 6 to 8 (role 0 plain, 1 loop start, 2 loop end) and the two check boxes 9 and 10.
void UpdateMarkerDialogButtons(DialogRef dialog, int16_t role, int16_t followsEdits, int16_t cursorReference);
