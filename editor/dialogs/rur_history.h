#pragma once
// The edit-history dialog: every undo step of a document, oldest first, one row each with the time it
// was made, its action and its range; the row the document stands on is marked "•". Choosing a row
// (Go To, or a double-click) undoes or redoes step by step until the document stands there; the dialog
// stays open until Done. Thread: main thread only.

#include "editor/common/rur_types.h"

#include <string>

// Dialog 540 over the document; returns false. The playlist's history waits on the playlist window:
// with the playlist in front nothing is shown.
Boolean RUR_EDLDialog(RURWin* document);
// The row text of one snapshot: "+ <ctime> : <action> at <start>" for a step without a range,
// "+ <ctime> : <action> from <start> to <end>" otherwise, times in the unit at the document's rate,
// the time text's newline made a space; "•" in place of "+" for the current step.
std::string RUR_EDLRowText(RURWin* document, const RURWin* step, bool current, int16_t unit);
