#pragma once
// The table of open documents. Every part of the editor names a document by its index here; the
// document in front is currRURWin. The records are made and released by the documents layer
// (rur_win.h); the table itself sits this low so that time texts and dialogs can read the front
// document.

#include "editor/common/rur_types.h"

constexpr int kMaxDocuments = 500;

extern RURWin* gafmWin;
extern int16_t numRURWin;
extern int16_t currRURWin;

// The document in front, or nullptr when no document is open or the front one has no edit list.
RURWin* RUR_FrontDocument();
