#pragma once
// The About box: dialog 531 over picture 132 with the credits scrolling endlessly in a text window
// until the user clicks, seen through mask picture 14005; the idle pump and queued playback keep
// running meanwhile. Also single lines of small theme text.

#include "editor/dialogs/rur_about_state.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Dialogs.h"

// Shows the About box and returns when the user clicks.
void rur_doabout3(int16_t unused);
// Draws the credits table into the current port, from (10, 10) down; the last drawing result.
OSStatus BuildCreditsImage();
// Draws one line of theme text (a Pascal string) with its top-left corner at (h, v); erase is
// ignored (no caller sets it).
OSStatus DrawSmallAppText(ConstStr255Param text, ThemeFontID font, int16_t h, int16_t v, Boolean erase);
// One idle step: the idle pump, and the playing document following the playback position.
void doIdleStuff();
// Waits up to 1 millisecond for mouse activity in the dialog's port; whether the button is down
// (or was pressed just now).
Boolean NewButton(DialogRef dialog);

// The credits image is 800 rows high and the text window shows 100 of them. For the source window's
// top row, the rows of the text window: blankRows rows of blank (the rows past the image's end, once
// the top has reached it), then imageRows rows of the image from row imageTop, then blank to the
// window's bottom.
struct CreditsWindowRows
{
    int16_t blankRows, imageTop, imageRows;
};
CreditsWindowRows CreditsRowsAt(int16_t top);
