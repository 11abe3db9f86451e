#pragma once
// The about box: a modal dialog that the first mouse-down anywhere in it, or its close box, ends with
// the result true. The click reaches no view. Registered as "ZAboutDialogClass"; it names itself
// "ZWindowClass" like a plain window.
// Thread: the user-interface thread.

#include "tessel/dialogs/ZDialog.h"

namespace orvel
{

class ZAboutDialog : public ZDialog
{
public:
    ZAboutDialog(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZAboutDialog() override;

    // ZMOUSEDOWN ends the dialog and goes no further; every other message is the window's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // The close box ends the dialog (and answers 0, so the window is not closed here); every other
    // window event is the window's.
    int32_t HandleWindowEvents(EventHandlerCallRef call, EventRef event, void* userData) override;
};

} // namespace orvel
