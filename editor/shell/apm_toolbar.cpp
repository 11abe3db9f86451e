#include "editor/shell/apm_toolbar.h"

#include "editor/common/rur_menubar.h"
#include "editor/dialogs/rur_colors.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/apm_run.h"
#include "editor/shell/rur_menus.h"
#include "editor/windows/rur_win_menus.h"
#include "editor/windows/rur_win_view.h"

#include <cstring>
#include <string>

KTBToolbar* gMainToolbar = nullptr;

namespace
{

constexpr int32_t kLoopInPlayback = (int32_t(kOptionsMenuID) << 16) | 4;

EventHandlerRef sCloseHandler = nullptr;

// Closing the window hides it as Window > Toolbar would; the window itself stays.
OSStatus TBWindowEventHandler(EventHandlerCallRef, EventRef event, void*)
{
    if (GetEventClass(event) != kEventClassWindow || GetEventKind(event) != kEventWindowClose)
        return eventNotHandledErr;
    DoWindowMenu(2);
    MaintainMenus();
    return noErr;
}

void TBInstallWindowHandler(WindowRef window)
{
    static const EventTypeSpec kClose[] = {{kEventClassWindow, kEventWindowClose}};
    if (sCloseHandler)
        RemoveEventHandler(sCloseHandler);
    sCloseHandler = nullptr;
    InstallWindowEventHandler(window, TBWindowEventHandler, 1, kClose, nullptr, &sCloseHandler);
}

// A menu item's text as a button's name: the images are named after it with a trailing ellipsis
// (one Mac Roman character, or three dots) left off.
std::string ButtonName(const char* englishName)
{
    std::string name = englishName;
    if (!name.empty() && uint8_t(name.back()) == 0xC9)
        name.replace(name.size() - 1, 1, "...");
    return name;
}

} // namespace

void APM_KillToolbar()
{
    if (gMainToolbar)
        KTB_DisposeToolbar(gMainToolbar);
    gMainToolbar = nullptr;
}

void APM_BuildNewToolbar()
{
    if (TB)
    {
        APM_KillToolbar();
        HideWindow(TB);
    }
    else
    {
        const Rect bounds{600, 50, 640, 300};
        const WindowAttributes attributes = kWindowCloseBoxAttribute | kWindowFullZoomAttribute |
                                            kWindowCollapseBoxAttribute | kWindowResizableAttribute |
                                            kWindowCompositingAttribute | kWindowStandardHandlerAttribute |
                                            kWindowLiveResizeAttribute;
        if (CreateNewWindow(gFloatToolbarPref ? kFloatingWindowClass : kDocumentWindowClass, attributes,
                            &bounds, &TB) != noErr)
        {
            TB = nullptr;
            return;
        }
        MoveWindow(TB, toolbarPosition.h, toolbarPosition.v, false);
        SizeWindow(TB, toolbarSize.h, toolbarSize.v, false);
        SetWTitle(TB, reinterpret_cast<const unsigned char*>("\x07"
                                                             "Toolbar"));
        TBInstallWindowHandler(TB);
    }
    if (gShowToolbar)
        ShowWindow(TB);
    gMainToolbar =
        KTB_NewToolbar(TB, Point{0, 0}, true, false, true, 0, gToolbarIconSize, mytbcallback, long(TB));
    if (!gMainToolbar)
        return;
    for (const ProcessDescriptor& d : zephDescriptors)
    {
        if (!inTB(d.state))
            continue;
        const bool command = d.kind == kRegistryMenuCommand;
        const std::string name = ButtonName(d.englishName);
        const std::string help = command ? name : std::string(d.name);
        KTB_AddItemToToolbar(gMainToolbar, name.c_str(), OSType(d.ID), command ? (d.ID >> 16) : d.kind,
                             help.c_str());
        // A command this program does not have yet shows dimmed and cannot be pressed.
        if (command && !RUR_ItemIsBuilt(int16_t(d.ID >> 16), int16_t(d.ID & 0xFFFF)))
            KTB_SetToolbarItemState(gMainToolbar, OSType(d.ID), kKTBDisabled, false);
    }
    KTB_ToolbarRefresh(gMainToolbar);
}

void mytbcallback(OSType command, long, KTBToolbar* toolbar, int16_t state)
{
    if (int32_t(command) == kLoopInPlayback)
    {
        if (numRURWin > 0 && gTransportTB)
            KTB_SetToolbarItemState(gTransportTB, kTransportLoopInPlayback, state, true);
        return;
    }
    if (state != kKTBOn)
        return;
    // As the menu item would (a dimmed one beeps); a process runs with its settings dialog.
    APM_Do(int32_t(command), nullptr, 1);
    KTB_SetToolbarItemState(toolbar, command, kKTBOff, false);
}

void APM_ActivateToolbarItem(int32_t command, int32_t, Boolean on)
{
    if (gMainToolbar)
        KTB_SetToolbarItemState(gMainToolbar, OSType(command), on ? kKTBOn : kKTBOff, false);
}

namespace
{

void ShowToolbarItem(int32_t ID, int16_t state)
{
    APM_ActivateToolbarItem(ID, 0, state == kKTBOn);
}

int32_t RunCommand(int32_t command)
{
    return DoCommand(command);
}

int16_t ColorsExecute(ProcessDescriptor*)
{
    return DoColorDialog();
}

const bool sRunHooksInstalled = (APM_SetRunHooks({&RunCommand, &ShowToolbarItem}), true);

} // namespace

void APM_Init()
{
    // The built-in entries in their order: each processing operation joins here as it is built.
    APM_RegisterFunction("Colors...", 4, platform::FourCC("COLO"), kRegistryDialog, 0, 0, 1, 0, nullptr,
                         &ColorsExecute);
    APM_FillProcessMenu();
}
