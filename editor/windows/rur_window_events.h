#pragma once
// The event side of the windows, as the windows reach it: the handlers a window is made with, the
// building of the Contents lists, the Window and Go To commands that the Transport and MIDI keyboard
// windows' buttons run, and what the playlist window's pane and list hand on (its toolbars' commands,
// a typed cell, a cell's double-click). All of it lives in the layer above (editor/events), which
// installs it here as the program starts (InstallEventServices); until then windows are made without
// handlers and those calls do nothing (windows_upcalls.h installs it). Main thread only.

#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_types.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/windows/HIContentsList.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Drag.h"
#include "platform/toolbox/MacWindows.h"

struct RURWindowEvents
{
    // A document window's and its drawer's Carbon handlers, installed as the window is made.
    OSStatus (*installWindowHandler)(WindowRef window, EventHandlerUPP* upp, EventHandlerRef* ref);
    OSStatus (*installDrawerHandler)(WindowRef drawer, EventHandlerUPP* upp, EventHandlerRef* ref);
    // The callbacks of a document window's tool bar and of its drawer's, which it is made with.
    KTBCallback documentToolbarAction;
    KTBCallback drawerToolbarAction;
    // Makes a Contents list (the Contents window's or a drawer's) when *list is null, rebuilds its rows
    // when asked and draws it.
    void (*updateContentsList)(Boolean inUpdate, Boolean rebuild, WindowRef window, ControlRef* list,
                               Boolean isContentsWindow, int16_t bottomInset, Boolean forceDataBrowser);
    // The Window and Go To menus' commands, by item.
    Boolean (*windowMenu)(int16_t item);
    Boolean (*goToMenu)(int16_t item);
    // The playlist window's Carbon handler and drop handler, installed as it is made.
    EventHandlerUPP playlistWindowHandler;
    DragReceiveHandlerUPP playlistDropHandler;
    // Makes its transport, edit, nudge and audition toolbars; refills its "Add" menu when the documents
    // or their regions changed since it was made.
    void (*makePlaylistToolbars)(PlaylistRecord* playlist);
    void (*refreshAddMenu)();
    // The command of a button of its toolbars (the callback they are made with).
    KTBCallback playlistToolbarAction;
    // Applies a typed cell of its event list (noErr, or errDataBrowserPropertyNotSupported); opens the
    // double-click editor of a cell.
    OSStatus (*editEventCell)(PlaylistRecord* playlist, int16_t index, OSType column, const char* text);
    void (*eventCellDoubleClick)(PlaylistRecord* playlist, ControlRef list, DataBrowserItemID item, OSType column);
};

// What was installed (every member null before).
const RURWindowEvents& RUR_WindowEvents();
