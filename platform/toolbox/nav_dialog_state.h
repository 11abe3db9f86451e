#pragma once
// What the running file dialog shows and where its parts are, the folder the next one opens in, and a
// call as each one starts: the file dialogs as the input of tests and tools (headless/test_input.h)
// reads and drives them. Main thread only. Not for code above platform/.

#include "platform/graphics/port.h"

#include <string>
#include <vector>

namespace platform::toolbox
{

// Called inside every file dialog once it has started (after its start callback) and before it takes
// any input: the place to queue that dialog's clicks and keys. Null (the default) calls nothing.
using NavDialogStartObserver = void (*)();
void SetNavDialogStartObserver(NavDialogStartObserver observer);

enum class NavDialogPart
{
    DefaultButton,
    CancelButton,
    ParentButton,
    NameField,
    FormatPopup,
    Row, // a row of the list, counted from 0
};
// Where a part of the running file dialog is (global); -1, -1 when there is no such part.
Point NavDialogPartPoint(NavDialogPart part, int row);
// What the running or last file dialog lists, in order; a folder's name ends in "/".
std::vector<std::string> NavDialogListing();
// The folder the next file dialog opens in.
void SetNavDialogFolder(const std::string& path);

} // namespace platform::toolbox
