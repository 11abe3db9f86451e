// Nib dialogs and the progress dialog.

#include "tessel/dialogs/ZSysDialog.h"

#include "platform/cf/CFBundle.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/IBCarbonRuntime.h"
#include "platform/toolbox/Menus.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZResource.h"
#include "tessel/macos/ZMenu.h"

namespace orvel
{

namespace
{

constexpr OSType kProgressSignature = platform::FourCC("qtpr");
constexpr int32_t kProgressTextID = 1;
constexpr int32_t kProgressBarID = 2;
constexpr int32_t kProgressMaximum = 32767;

bool SysDialogCommandOf(EventRef event, HICommand* command)
{
    return GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof *command, nullptr,
                             command) == noErr;
}

ControlRef ProgressControl(WindowRef window, int32_t number)
{
    if (!window)
        return nullptr;
    // A control is found by signature and number together, so the nib must use these exact IDs.
    // Callers skip a control that comes back null.
    const ControlID id{kProgressSignature, number};
    ControlRef control = nullptr;
    GetControlByID(window, &id, &control);
    return control;
}

// The bundle that holds a nib: the identifier's; for the framework's identifier, when no bundle was
// registered under it, the bundle the framework's code is in (a plug-in's own, not its host's); else
// the main bundle.
CFBundleRef NibBundle(const ZString& identifier)
{
    CFBundleRef bundle = nullptr;
    if (identifier.Length() > 0)
    {
        bundle = CFBundleGetBundleWithIdentifier(CFStringRef(identifier));
        if (!bundle && identifier.IsEqual(ZResource::kTesselBundleIdentifier))
            bundle = platform::cf::BundleForAddress(reinterpret_cast<const void*>(&NibBundle));
    }
    return bundle ? bundle : CFBundleGetMainBundle();
}

// Walks the menu tree depth first, parent before submenus. A menu without a reference of its own
// adds nothing, but its submenus are still visited.
void CollectMenus(const ZMenu& menu, std::vector<MenuRef>* out)
{
    if (menu.Menu())
        out->push_back(menu.Menu());
    for (long i = 0; i < menu.CountSubmenus(); i++)
        if (boost::shared_ptr<ZMenu> sub = menu.Submenu(i))
            CollectMenus(*sub, out);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Nib dialogs

ZSysDialog::ZSysDialog(ZString nibName, ZString bundleIdentifier, ZLooper* looper)
    : ZHandler(looper), mNibName(nibName), mBundleIdentifier(bundleIdentifier)
{
    CFBundleRef bundle = NibBundle(mBundleIdentifier);
    if (!bundle || mNibName.Length() == 0)
        return;
    IBNibRef nib = nullptr;
    if (CreateNibReferenceWithCFBundle(bundle, CFStringRef(mNibName), &nib) != noErr)
        return;
    CreateWindowFromNib(nib, CFStringRef(mNibName), &mWindow);
    DisposeNibReference(nib);
}

ZSysDialog::~ZSysDialog()
{
    if (mWindow)
        DisposeWindow(mWindow);
    mWindow = nullptr;
}

void ZSysDialog::HandleMessage(long, void*) {}

void ZSysDialog::Init() {}

bool ZSysDialog::Run(ZApp*)
{
    if (!mWindow)
        return false;
    ShowWindow(mWindow);
    static const EventTypeSpec kCommand{kEventClassCommand, kEventCommandProcess};
    EventHandlerUPP upp = NewEventHandlerUPP(SysDialogProc);
    EventHandlerRef handler = nullptr;
    InstallWindowEventHandler(mWindow, upp, 1, &kCommand, this, &handler);
    RunAppModalLoopForWindow(mWindow);
    HideWindow(mWindow);
    // The handler has this object as its user data and calls through upp, so it is removed first
    // and the UPP disposed of after. Another Run installs a fresh pair.
    if (handler)
        RemoveEventHandler(handler);
    DisposeEventHandlerUPP(upp);
    return mDialogResult;
}

int32_t ZSysDialog::DialogProc(EventHandlerCallRef, EventRef event)
{
    HICommand command{};
    if (!SysDialogCommandOf(event, &command))
        return eventNotHandledErr;
    // The result is stored before the loop is told to quit, because Run returns it once the loop
    // ends. Any other command leaves through the else branch with the loop still running, and its
    // answer lets the event go on to the next handler.
    if (command.commandID == kHICommandCancel)
        mDialogResult = false;
    else if (command.commandID == kHICommandOK)
        mDialogResult = true;
    else
        return eventNotHandledErr;
    QuitAppModalLoopForWindow(mWindow);
    return noErr;
}

void ZSysDialog::Show()
{
    if (mWindow)
        ShowWindow(mWindow);
}

void ZSysDialog::Hide()
{
    if (mWindow)
        HideWindow(mWindow);
}

// The toolbox takes a plain function, so the object travels as userData. DialogProc is virtual,
// which lets this one function also serve the command and menu handlers of a ZProgressDialog.
int32_t ZSysDialog::SysDialogProc(EventHandlerCallRef call, EventRef event, void* userData)
{
    if (!userData)
        return eventNotHandledErr;
    return static_cast<ZSysDialog*>(userData)->DialogProc(call, event);
}

// ---------------------------------------------------------------------------------------------------
// The progress dialog

ZProgressDialog::ZProgressDialog(ZString nibName, ZString bundleIdentifier, ZString text, ZLooper* looper)
    : ZSysDialog(nibName, bundleIdentifier, looper)
{
    if (ControlRef label = ProgressControl(mWindow, kProgressTextID))
    {
        // The control's data is the string reference itself, so the address and size of the
        // variable are passed, not those of the characters.
        CFStringRef string = CFStringRef(text);
        SetControlData(label, 0, kControlStaticTextCFStringTag, sizeof string, &string);
    }
    if (ControlRef bar = ProgressControl(mWindow, kProgressBarID))
    {
        SetControl32BitMaximum(bar, kProgressMaximum);
        SetControl32BitValue(bar, 0);
    }
    if (mWindow)
    {
        // Run installs its handler for one modal loop; this one stays until the destructor, since
        // the progress dialog is shown without a loop and SetPercentDone dispatches its events.
        static const EventTypeSpec kCommand{kEventClassCommand, kEventCommandProcess};
        InstallWindowEventHandler(mWindow, NewEventHandlerUPP(SysDialogProc), 1, &kCommand, this, &mEventHandler);
    }
}

ZProgressDialog::~ZProgressDialog()
{
    // Both handlers have this object as user data, so they must go before it does. The menu
    // handler sits on the application, not the window, and RestoreMenus removes it even if Hide
    // was not called.
    RestoreMenus();
    if (mEventHandler)
        RemoveEventHandler(mEventHandler);
    mEventHandler = nullptr;
}

int32_t ZProgressDialog::DialogProc(EventHandlerCallRef, EventRef event)
{
    switch (GetEventClass(event))
    {
    case kEventClassCommand:
        return HandleCommandEvents(event);
    case kEventClassMenu:
        return HandleMenuEvents(event);
    default:
        return eventNotHandledErr;
    }
}

void ZProgressDialog::SetPercentDone(float fraction)
{
    mPercentDone = fraction * 100.0f;
    ZApp* app = App();
    // The loop below runs event handlers in the middle of the caller's operation, so quitting
    // stays forbidden until the bar is set. A Cancel handled there sets mCanceled, which the
    // caller can poll right after this call.
    if (app)
        app->SetQuitAllowed(false);
    // Everything that waits is handled now; nothing is waited for.
    EventRef event = nullptr;
    // The event is pulled off the queue (true), which makes it this loop's to release after
    // dispatch.
    while (ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event) == noErr)
    {
        SendEventToEventTarget(event, GetEventDispatcherTarget());
        ReleaseEvent(event);
    }
    // For a fraction of 0.5, mPercentDone is 50 and the bar gets 0.5 x 32767 = 16383.5, cut to
    // 16383.
    if (ControlRef bar = ProgressControl(mWindow, kProgressBarID))
        SetControl32BitValue(bar, int32_t((mPercentDone / 100.0f) * float(GetControl32BitMaximum(bar))));
    if (app)
        app->SetQuitAllowed(true);
}

int32_t ZProgressDialog::HandleMenuEvents(EventRef event)
{
    const uint32_t kind = GetEventKind(event);
    if (kind != kEventMenuOpening && kind != kEventMenuEnableItems)
        return eventNotHandledErr;
    MenuRef menu = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeMenuRef, nullptr, sizeof menu, nullptr, &menu);
    // Item 0 stands for the menu as a whole, not for one of its items.
    if (menu)
        DisableMenuItem(menu, 0);
    return noErr;
}

int32_t ZProgressDialog::HandleCommandEvents(EventRef event)
{
    HICommand command{};
    // OK goes unhandled here too: the operation ends only when its caller polls IsCanceled or
    // finishes.
    if (!SysDialogCommandOf(event, &command) || command.commandID != kHICommandCancel)
        return eventNotHandledErr;
    mCanceled = true;
    mDialogResult = false;
    return noErr;
}

void ZProgressDialog::Show()
{
    ZSysDialog::Show();
    DisableMenus();
}

void ZProgressDialog::Hide()
{
    RestoreMenus();
    ZSysDialog::Hide();
}

void ZProgressDialog::DisableMenus()
{
    // The guard keeps a second Show from installing another handler, whose reference would
    // overwrite the first.
    if (!mMenuHandler)
    {
        // Menus that open while the dialog is up are disabled as they open.
        static const EventTypeSpec kMenus[] = {{kEventClassMenu, kEventMenuOpening},
                                               {kEventClassMenu, kEventMenuEnableItems}};
        InstallApplicationEventHandler(NewEventHandlerUPP(SysDialogProc), 2, kMenus, this, &mMenuHandler);
    }
    // And the application's menu bar is disabled at once, menu by menu, to be given back on Hide.
    ZApp* app = App();
    if (!app || !app->GetMenuBar())
        return;
    std::vector<MenuRef> menus;
    CollectMenus(*app->GetMenuBar(), &menus);
    // Only menus found enabled are changed and noted, so Hide does not enable one the application
    // had disabled itself. A second Show finds them disabled and notes none twice.
    for (MenuRef menu : menus)
        if (IsMenuItemEnabled(menu, 0))
        {
            DisableMenuItem(menu, 0);
            mDisabledMenus.push_back(menu);
        }
}

void ZProgressDialog::RestoreMenus()
{
    if (mMenuHandler)
        RemoveEventHandler(mMenuHandler);
    mMenuHandler = nullptr;
    for (MenuRef menu : mDisabledMenus)
        EnableMenuItem(menu, 0);
    // With the handler reference and the list both emptied, a second Hide, or the destructor after
    // Hide, changes nothing.
    mDisabledMenus.clear();
}

} // namespace orvel
