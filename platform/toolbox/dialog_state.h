#pragma once
// What the Dialog Manager's sources share: the parsed templates and item lists, standard alerts and
// sheets laid out as dialogs, and one event served for a dialog. Not for code above platform/.

#include "platform/toolbox/Dialogs.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::toolbox
{

// The most items one dialog holds.
constexpr size_t kMaxItems = 256;

// One item of a dialog item list ('DITL' text).
struct ItemSpec
{
    int16_t type = kUserDialogItem;
    Rect box{};
    std::string text; // UTF-8, as authored
    MenuID menu = 0;
    bool listBox = false; // a control item that is a list box rather than a pop-up
};

// A 'DLOG' or 'ALRT' resource: the window's bounds, its item list and title.
struct Template
{
    Rect bounds{};
    int16_t items = 0;
    std::string title; // UTF-8
};

// A 'DLOG' or 'ALRT' text and a 'DITL' text parsed (dialog_templates.cpp); none when any line is bad.
std::optional<Template> ParseTemplate(const std::string& text);
std::optional<std::vector<ItemSpec>> ParseItems(const std::string& text);

// A standard alert's dialog in a window of the class: the title, the explanation (may be empty) and the
// buttons as items 1 and on in the given order, texts in UTF-8. An empty text keeps its item number
// without a button. Null when the window cannot be made.
DialogRef MakeAlertDialog(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, DialogItemIndex defaultItem,
                          DialogItemIndex cancelItem, WindowClass cls, bool show);
// Serves one event for the dialog as ModalDialog does without a filter: the item it hits, or 0.
DialogItemIndex DialogEventItem(DialogRef dialog, const EventRecord& event);

// Appends the dialog's layout to the file ZEPH_DIALOG_LAYOUT names, once per dialog, as a modal
// dialog's loop does when it starts: for dialogs served by other loops (sheets, the file dialogs),
// called once they are placed on the screen and filled. Does nothing without that variable.
void RecordDialogLayout(DialogRef dialog);

// The file ZEPH_DIALOG_LAYOUT names (read once at start-up); empty without it.
const std::string& DialogLayoutFile();

} // namespace platform::toolbox
