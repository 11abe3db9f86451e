// The event side that the windows below reach (RURWindowEvents), installed as the program starts.
#include "editor/common/rur_upcalls.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/events_services.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_databrowser.h"
#include "editor/events/rur_win_menus.h"
#include "editor/windows/windows_upcalls.h"

// Gives the windows layer this layer's handlers, so that it can call up into code it does not
// include.
void RUR_InstallWindowEvents()
{
    // The members are filled by position, so the order must match the struct's declaration:
    // DoWindowMenu and DoGotoMenu share a signature, and swapping them would still compile.
    const WindowsUpcalls::Events windows{{&RUR_InstallWindowHandler, &RUR_InstallCEWindowHandler, &myAudioDocTBCB,
                                          &myDrawerTBCB, &AWM_UpdateRMLWindow, &DoWindowMenu, &DoGotoMenu,
                                          &RUR_PLWindowEventHandler, &MyDragReceiveHandler, &plwindow::MakeToolbars,
                                          &plwindow::RefreshAddMenu, &myPlaylistTBCB, &APS_EditEventCell,
                                          &APS_HandleDatabrowserDoubleClick}};
    if (!InstallWindowsUpcalls(windows))
        RUR_RefuseToStart("events");
}
