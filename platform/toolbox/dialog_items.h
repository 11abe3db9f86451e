#pragma once
// What the Dialog Manager offers the other dialogs of the layer (the file dialogs): a dialog built from
// item-list text rather than a resource, items appended to a running dialog, and the item one event
// hits. Main thread only.

#include "platform/toolbox/Dialogs.h"

#include <string>

namespace platform::toolbox
{

// A movable modal dialog from item-list text (the 'DITL' form), shown in front; null when the text is
// bad or the window cannot be made.
DialogRef NewDialogFromItemText(const Rect& bounds, CFStringRef title, const std::string& itemText);
// Appends the items of item-list text, each moved by `origin`; answers the number of the first new
// item, or 0 when the text is bad (the dialog is then unchanged).
DialogItemIndex AppendDialogItemText(DialogRef dialog, const std::string& itemText, Point origin);
// The item an event hits, as ModalDialog answers it without a filter (Return the default item, Escape
// the cancel item, a click the enabled item under it, a key the focused edit text); 0 for none.
DialogItemIndex DialogItemForEvent(DialogRef dialog, const EventRecord& event);
// The edit text that takes keys (0 for none).
void SetDialogFocusItem(DialogRef dialog, DialogItemIndex item);

} // namespace platform::toolbox
