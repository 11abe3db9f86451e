#pragma once
// The debug message dialog: a modal scrolling text dialog (dialog 810) showing a text with a
// vertical scroll bar that scrolls line by line, closed by OK, Return or Enter. Nothing in the
// editor's commands opens it; DM_ShowDebugMessage does.

#include "editor/dialogs/rur_debug_state.h"
#include "editor/dialogs/rur_scrolltext.h"

// The plug-in scans' report (what they could not offer, too long for an alert) is shown in the debug
// message dialog's items, under the title "Plug-ins Not Offered" (dialog 812).

// Shows text (UTF-8) in the debug message dialog until OK is hit; false when the dialog is missing.
bool DM_ShowDebugMessage(const char* text);

// The height of line `line` from the text's line-height table (0 outside the text).
int16_t DM_GetLineHeight(int16_t line);
// Flashes the item: its rectangle inverted for 8 ticks.
void DM_ButtonIlluminate(DialogRef dialog, DialogItemIndex item);
// The default-button ring: a 3-pixel round rectangle, corner size 16, 4 pixels outside the item.
void DM_ButtonHilite(DialogRef dialog, DialogItemIndex item);
// The scroll bar's action while a part is held: arrows one line, pages ten.
void DM_myScrollProc(ControlRef control, ControlPartCode part);
// The dialog's filter: Return and Enter hit OK; update events redraw it; the dialog and, while it
// is up, the editor's palettes can be dragged; clicks on the scroll bar scroll the text.
Boolean DM_myModalFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
// Sets the scroll bar's maximum to the line count; its value, the first visible line.
int16_t DM_AdjustScrollBar();
// Redraws the items, the text's frame, the text and the default-button ring.
void UpdateDebugDialog(DialogRef dialog);
