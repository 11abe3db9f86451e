#pragma once
// Typed time values in the editor's ten display units (numbered as in rur_time.h) read back as
// seconds, and each document window's ring of its last 32 selections with their views, stepped
// through by the Edit menu's previous- and next-selection commands.

#include "editor/common/rur_types.h"

// The time the text gives in the unit, in seconds. rate is the document's sample rate; w supplies the
// tempo and metre of bars and beats (unit 9; 0 seconds without a window). A leading '+' gives
// base + time and a leading '-' base - time (the sign is removed from the text); otherwise base is
// ignored. Unreadable fields count as 0; fields are 16-bit and wrap above 32,767. Units outside 1 to
// 10 give 0 (or base with a sign).
double AWM_ReadTime(RURWin* w, double rate, char* text, int16_t unit, double base);
Boolean AWM_ContainsCharacter(const char* text, char c);
// The decimal integer that starts at *position, read up to the separator or the end (0 when there are
// no digits; at or past the end, 0 and *position stays); *position moves past the separator.
int16_t AWM_GetNextTimeStringPiece(const char* text, int16_t* position, char separator);
int32_t ColonCount(const char* text);
// Removes the first character in place; an empty text stays empty.
void DeleteChar(char* text);

// Stores the window's ordered selection, ordered view and channel at selHistoryIndex and advances it
// (modulo 32).
void AWM_StoreSelectionState(RURWin* w);
// Restores the entry before the current one, or the one at the index; a never-stored entry (all -1)
// changes nothing. Both redraw the window and bring its scroll bar in line.
void AWM_PreviousSelectionState(RURWin* w);
void AWM_NextSelectionState(RURWin* w);
// Shows the document's selection start in the Transport and refreshes the cursor read-out.
void AWM_UpdateInfoStripTimer(RURWin* w);
