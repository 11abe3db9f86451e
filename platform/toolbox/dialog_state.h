#pragma once
// What the Dialog Manager's sources share: standard alerts and sheets laid out as dialogs, and one
// event served for a dialog. Not for code above platform/.

#include "platform/toolbox/Dialogs.h"

#include <string>
#include <vector>

namespace platform::toolbox
{

// A standard alert's dialog in a window of the class: the title, the explanation (may be empty) and the
// buttons as items 1 and on in the given order, texts in UTF-8. An empty text keeps its item number
// without a button. Null when the window cannot be made.
DialogRef MakeAlertDialog(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, DialogItemIndex defaultItem,
                          DialogItemIndex cancelItem, WindowClass cls, bool show);
// Serves one event for the dialog as ModalDialog does without a filter: the item it hits, or 0.
DialogItemIndex DialogEventItem(DialogRef dialog, const EventRecord& event);

} // namespace platform::toolbox
