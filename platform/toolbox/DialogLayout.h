#pragma once
// What a dialog's own code tells the layout file the live checks read (ZEPH_DIALOG_LAYOUT, see
// dialogs.cpp) beyond its items. Main thread only.

#include "platform/toolbox/Dialogs.h"

#include <string>

namespace platform::toolbox
{

// Notes a text that the dialog's own code draws in its content (a group box's title), in the box it
// covers, for the layout file: there it is an item numbered 0 of kind "label", so that the check sees
// it beside the items. The same text in the same box is noted once. Does nothing without that file,
// or after the dialog's layout was written.
void NoteDialogDrawnText(DialogRef dialog, const Rect& box, const std::string& utf8);

} // namespace platform::toolbox
