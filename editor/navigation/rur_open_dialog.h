#pragma once
// The open dialog's preview (rur_open_dialog.cpp): its custom items, counted from the first custom
// item, and the description of the selected file. The dialog itself runs in rur_nav.cpp.

#include "editor/common/rur_types.h"
#include "editor/navigation/rur_open_dialog_state.h"
#include "platform/toolbox/Navigation.h"

// The open dialog's preview items, counted from the first custom item F.
constexpr int16_t kPlayButton = 1;
constexpr int16_t kFirstInfoLine = 2; // then 3 and 4


// A new selection in the open dialog: a playing preview stops, the selection is described in the
// preview area, and Play offered when it could play.
void RUR_PreviewSelection(NavCBRecPtr params);
// The Play button: a playing preview stops; otherwise the selected file (gOpenFSSpec) starts playing
// and the button reads "Stop".
void RUR_PreviewPlayButton(NavCBRecPtr params);
// Ends the preview: with stop, one that plays is stopped; without, only one whose queue entry has
// gone (it played to its end). The button reads "Play" again; params is null once the dialog is gone.
void RUR_EndPreview(NavCBRecPtr params, bool stop);
// The open dialog's description of a file, in three lines of at most 255 bytes (UTF-8): format,
// "Duration = ..." and "Compression = ..." for an AIFF, Sound Designer II or WAVE file that opens,
// and true; only the kind on line 1 for the other audio and playlist types, and false. A folder or a
// file that cannot be looked at gives no lines and false; one of those three types that does not open
// gives a note on line 1 and false, and no alert (its open says why it does not open).
Boolean CustomShowFileInfo(FSSpec spec, char line1[256], char line2[256], char line3[256]);
