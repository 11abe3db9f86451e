#pragma once
// The help dialog: a modal scrolling text dialog (dialog 811) showing a help text with a vertical
// scroll bar that scrolls line by line, closed by OK, Return or Enter; document windows behind it
// are redrawn while it is up. Nothing in the editor's commands opens it; HM_ShowHelp does.

#include "editor/dialogs/helpmanager_state.h"
#include "editor/dialogs/rur_scrolltext.h"

// Shows text (UTF-8) in the help dialog until OK is hit; false when the dialog is missing.
bool HM_ShowHelp(const char* text);

// The height of line `line` from the text's line-height table (0 outside the text).
int16_t GetLineHeight(int16_t line);
// Flashes the item: its rectangle inverted for 8 ticks.
void HM_ButtonIlluminate(DialogRef dialog, DialogItemIndex item);
// The scroll bar's action while a part is held: arrows one line, pages ten.
void myScrollProc(ControlRef control, ControlPartCode part);
// The dialog's filter: Return and Enter hit OK; update events redraw the document windows they are
// for and the dialog; the dialog can be dragged; clicks on the scroll bar scroll the text.
Boolean HM_myModalFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
// Sets the scroll bar's maximum to the line count; its value, the first visible line.
int16_t AdjustScrollBar();
// Redraws the items, the text's frame and the text.
void UpdateHelpDialog(DialogRef dialog);
