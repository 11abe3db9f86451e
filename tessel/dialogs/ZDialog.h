#pragma once
// A window described in XML that runs application-modally. While it runs the menu bar is hidden and
// the application's window manager tells its windows that a modal dialog is up; the OK and Cancel
// commands ("ok  " and "not!") end the run with true and false, and subclasses end it with EndDialog.
// Registered as "ZDialogClass"; the window manager's ShowDialog runs it through ZModalDialog.
// Thread: the user-interface thread.

#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"

namespace orvel
{

class ZDialog : public ZWindow, public ZModalDialog
{
public:
    // Builds the window from the element exactly as a window does; the result is false until set.
    ZDialog(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZDialog() override;

    void CreateSysWindow(ZWindow* parent, WindowRef sysParent) override;
    void Show() override;
    // Ends the run on Cancel (result false) or OK (result true) and answers 0; any other command
    // answers -9874 and goes on to the window.
    virtual int32_t DialogProc(EventHandlerCallRef call, EventRef event);
    // The modal run: ZMODALDISABLE to the window manager (when the application has one), the menu
    // bar hidden, the command handler installed, the title set from the XML "title" (an empty title
    // leaves the window's), the modal loop; then the handler removed, the menu bar back and
    // ZMODALENABLE. Returns the result. The argument is not used.
    long Run(WindowRef parent) override;
    // Stores the result and ends a running Run.
    virtual void EndDialog(bool result);
    bool DialogResult() const { return mDialogResult; }

    // The command handler installed by Run: forwards to the dialog that userData is (-9874 for none).
    static int32_t SysDialogProc(EventHandlerCallRef call, EventRef event, void* userData);

protected:
    bool mDialogResult = false;
};

} // namespace orvel
