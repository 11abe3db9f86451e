// The XML modal dialog.

#include "tessel/dialogs/ZDialog.h"

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Menus.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/views/ZWindowMgr.h"

namespace orvel
{

namespace
{

// Reads the command of a command event; false when the event carries none.
bool CommandOf(EventRef event, HICommand* command)
{
    return GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof *command, nullptr,
                             command) == noErr;
}

// The modal messages go to the application's window manager; an application without one has no
// windows to tell.
void PostToWindowManager(ZApp* app, long what)
{
    if (ZWindowManager* manager = app ? app->WindowManager() : nullptr)
        manager->PostZMessage(what);
}

} // namespace

ZDialog::ZDialog(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZWindow(xml, looper) {}

ZDialog::~ZDialog() = default;

void ZDialog::CreateSysWindow(ZWindow* parent, WindowRef sysParent)
{
    ZWindow::CreateSysWindow(parent, sysParent);
}

void ZDialog::Show()
{
    ZWindow::Show();
}

int32_t ZDialog::DialogProc(EventHandlerCallRef, EventRef event)
{
    HICommand command{};
    if (!CommandOf(event, &command))
        return eventNotHandledErr;
    // Cancel is tested before OK.
    if (command.commandID == kHICommandCancel)
        EndDialog(false);
    else if (command.commandID == kHICommandOK)
        EndDialog(true);
    else
        return eventNotHandledErr;
    return noErr;
}

long ZDialog::Run(WindowRef)
{
    ZApp* app = App();
    PostToWindowManager(app, ZMODALDISABLE);
    HideMenuBar();
    static const EventTypeSpec kCommand{kEventClassCommand, kEventCommandProcess};
    EventHandlerUPP upp = NewEventHandlerUPP(SysDialogProc);
    EventHandlerRef handler = nullptr;
    InstallWindowEventHandler(mSysWindow, upp, 1, &kCommand, this, &handler);
    if (mTitle.Length() > 0)
        SetWindowTitleWithCFString(mSysWindow, CFStringRef(mTitle));
    RunAppModalLoopForWindow(mSysWindow);
    // The handler goes with the run: a window adopted from a parent outlives the dialog object.
    if (handler)
        RemoveEventHandler(handler);
    DisposeEventHandlerUPP(upp);
    ShowMenuBar();
    PostToWindowManager(app, ZMODALENABLE);
    return mDialogResult ? 1 : 0;
}

void ZDialog::EndDialog(bool result)
{
    mDialogResult = result;
    if (mSysWindow)
        QuitAppModalLoopForWindow(mSysWindow);
}

int32_t ZDialog::SysDialogProc(EventHandlerCallRef call, EventRef event, void* userData)
{
    if (!userData)
        return eventNotHandledErr;
    return static_cast<ZDialog*>(userData)->DialogProc(call, event);
}

} // namespace orvel
