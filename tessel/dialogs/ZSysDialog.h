#pragma once
// Dialogs loaded from an interface description ("nib") of a bundle. A nib dialog owns the window
// named after its nib, made from the nib of that name in the bundle with the given identifier (or,
// when there is none, the main bundle); it runs that window application-modally until OK or Cancel,
// or is shown and hidden as a modeless window. The progress dialog is one: a long operation on the
// user-interface thread shows it, reports its progress through SetPercentDone, which also lets every
// waiting event be handled (so the window draws and its Cancel button works), and polls IsCanceled.
// While it is shown the application's menus are disabled, and it forbids quitting during each
// SetPercentDone.
// Thread: the user-interface thread.

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZString.h"

#include <cstdint>
#include <vector>

namespace platform::toolbox
{
struct Window;
struct Event;
struct HandlerEntry;
struct HandlerCall;
} // namespace platform::toolbox
typedef platform::toolbox::Window* WindowRef;
typedef platform::toolbox::Event* EventRef;
typedef platform::toolbox::HandlerEntry* EventHandlerRef;
typedef platform::toolbox::HandlerCall* EventHandlerCallRef;
struct OpaqueMenuRef;
typedef OpaqueMenuRef* MenuRef;

namespace orvel
{

class ZApp;

class ZSysDialog : public ZHandler
{
public:
    // Finds the bundle (the identifier's, else the main bundle; the framework's identifier names the
    // bundle the framework's code is in when no bundle was registered under it) and makes the window
    // named nibName from its nib of that name. No bundle or no such nib or window: no window, and no
    // error.
    ZSysDialog(ZString nibName, ZString bundleIdentifier, ZLooper* looper);
    // Disposes of the window.
    ~ZSysDialog() override;
    ZSysDialog(const ZSysDialog&) = delete;
    ZSysDialog& operator=(const ZSysDialog&) = delete;

    // Does nothing.
    virtual void HandleMessage(long what, void* data);
    // Shows the window and runs it modally until a command ends the run; hides it and returns the
    // result (false at once without a window). The application is not used.
    virtual bool Run(ZApp* app);
    // Does nothing.
    virtual void Init();
    // Always 0.
    virtual int32_t Result() { return mResult; }
    virtual WindowRef Handle() { return mWindow; }
    // Cancel ends the modal run with false, OK with true; others answer -9874.
    virtual int32_t DialogProc(EventHandlerCallRef call, EventRef event);

    // Nothing without a window.
    void Show();
    void Hide();

    static int32_t SysDialogProc(EventHandlerCallRef call, EventRef event, void* userData);

protected:
    WindowRef mWindow = nullptr;
    int32_t mResult = 0;
    ZString mNibName;
    bool mDialogResult = false;
    ZString mBundleIdentifier;
};

class ZProgressDialog : public ZSysDialog
{
public:
    // The nib dialog, with `text` in its static text "qtpr" 1 and its progress bar "qtpr" 2 at 0 of
    // 32767; installs the command handler. The window is not shown.
    ZProgressDialog(ZString nibName, ZString bundleIdentifier, ZString text, ZLooper* looper);
    // Removes the handlers and gives back the menus it disabled; then the window goes.
    ~ZProgressDialog() override;

    // Commands go to HandleCommandEvents, menu events to HandleMenuEvents; others answer -9874.
    int32_t DialogProc(EventHandlerCallRef call, EventRef event) override;
    // Stores fraction x 100, handles every waiting event with quitting forbidden, and sets the bar
    // to the fraction of its maximum (truncated; the fraction is not clamped).
    virtual void SetPercentDone(float fraction);
    virtual bool IsCanceled() { return mCanceled; }
    // A menu opening (kind 4) or asking for its items' states (8) is disabled whole: 0; else -9874.
    virtual int32_t HandleMenuEvents(EventRef event);
    // Cancel sets the cancelled flag (the window stays and no loop is ended): 0; else -9874.
    virtual int32_t HandleCommandEvents(EventRef event);

    // Shows the window and disables the application's menus until Hide.
    void Show();
    void Hide();
    float PercentDone() const { return mPercentDone; }

protected:
    bool mCanceled = false;
    float mPercentDone = 0.0f;
    EventHandlerRef mEventHandler = nullptr;

private:
    void DisableMenus();
    void RestoreMenus();

    // The menu handler on the application while shown, and the menus it disabled.
    EventHandlerRef mMenuHandler = nullptr;
    std::vector<MenuRef> mDisabledMenus;
};

} // namespace orvel
