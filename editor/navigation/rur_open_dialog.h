#pragma once
// The open dialog's preview (rur_open_dialog.cpp): its custom items, counted from the first custom
// item, and the description of the selected file. The dialog itself runs in rur_nav.cpp.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Navigation.h"

// The open dialog's preview items, counted from the first custom item F.
constexpr int16_t kPlayButton = 1;
constexpr int16_t kFirstInfoLine = 2; // then 3 and 4

// A new selection in the open dialog: described in the preview area, and Play offered when it could
// play.
void RUR_PreviewSelection(NavCBRecPtr params);
// The open dialog's description of a file, in three lines of at most 255 bytes (UTF-8): format,
// "Duration = ..." and "Compression = ..." for an AIFF, Sound Designer II or WAVE file that opens,
// and true; only the kind on line 1 for the other audio and playlist types, and false. A folder, a
// file that cannot be looked at or one that does not open gives no lines and false.
Boolean CustomShowFileInfo(FSSpec spec, char line1[256], char line2[256], char line3[256]);
