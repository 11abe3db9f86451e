#pragma once
// The table of open documents. Every part of the editor names a document by its index here; the
// document in front is currRURWin. The windows themselves come with the display; these routines
// make and release the records.

#include "editor/rur_types.h"

constexpr int kMaxDocuments = 500;

extern RURWin* gafmWin;
extern int16_t numRURWin;
extern int16_t currRURWin;

// Allocates the table (once, at start-up) and empties the clipboard.
void RUR_WinInit();
// Frees the table and the global buffers at quit, after every document is closed.
void RUR_QuitDisposeMemory();
// Fills the next record as a new document opens it (empty edit list, document buffer, the opening
// values of tempo, metre and selection) and makes it current; its index, or -1 when the table is
// full or memory is short.
int16_t RUR_WinNewRecord(Boolean noDisplay);
// Releases what the record owns (closing its files), moves the later records down and clears the
// last one.
void RUR_WinKillRecord(int16_t index);
