#pragma once
// The Audio Info dialog: what the current document is (name, channels, format, estimated size,
// counts of markers, loops and regions) and its descriptive data (sample rate, length, tempo, meter,
// time stamp and the key range samplers use), with the key range also set on a small piano keyboard.
// Thread: main thread only.

#include "editor/common/rur_types.h"
#include "editor/dialogs/rur_audioinfo_state.h"
#include "platform/toolbox/Dialogs.h"

#include <string>

// The item a drag on the keyboard gives the dialog loop.
constexpr DialogItemIndex kAudioInfoKeyboardDragItem = 2576;

// Runs the dialog on the current document (the window record is that document's). Key range
// changes apply at once; everything else on OK, recorded as an undo step "Audio Info" (and "Extend"
// when the length grew); Cancel puts the key range back.
void RUR_EditAudioInfo(RURWin* window);
// The dialog's modal filter: Return/Enter, Escape/Command-period and drags on the keyboard (item 13:
// a plain click moves the low key, Shift the high key, Option the root).
Boolean myAudioInfoFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
// Draws the keyboard and applies a click at point (local): mode 0 sets the high key, 1 the low key,
// -1 the root; other modes only draw. 1 when it set the root key.
int16_t AIDrawRange(DialogRef dialog, Boolean initialHit, Point point, int16_t mode);
// One key with its top-left corner at topLeft; *hit (when given) tells whether point lies in it. The
// horizontal advance to the next key.
int16_t AIDrawLKey(Point topLeft, int16_t note, Boolean inRange, Boolean* hit, Point point);
int16_t AIDrawRKey(Point topLeft, int16_t note, Boolean inRange, Boolean* hit, Point point);
int16_t AIDrawMKey(Point topLeft, int16_t note, Boolean inRange, Boolean* hit, Point point);
int16_t AIDrawBKey(Point topLeft, int16_t note, Boolean inRange, Boolean* hit, Point point);
// The key's shape by note modulo 12: 0 for E and B, 1 for C and F, 2 for D, G and A, 3 for the black
// keys; a negative note is returned unchanged.
int16_t WhichKeyShape(int16_t note);
// The size line's kilobytes: frames x channels x bytes per sample / 1024, truncated, times the
// compression ratio, plus 2.
double AudioInfoKilobytes(int32_t frames, int16_t channels, int16_t bits, double ratio);
// The counts line: "Contains 2 markers, 1 loop, and 0 regions." (a count of one takes the singular).
std::string AudioInfoContentsLine(int markers, int loops, int regions);
