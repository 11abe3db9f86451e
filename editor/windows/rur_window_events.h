#pragma once
// The event side of the windows, as the windows reach it: the handlers a window is made with, the
// building of the Contents lists, the Window and Go To commands that the Transport and MIDI keyboard
// windows' buttons run, and what the playlist window's pane and list hand on (its toolbars' commands,
// a typed cell, a cell's double-click). All of it lives in the layer above (editor/events), which
// installs it here as the program starts (InstallEventServices); until then windows are made without
// handlers and those calls do nothing (windows_upcalls.h installs it). Main thread only.

#include "editor/common/rur_newtoolbar.h"
#include "editor/windows/windows_upcall_types.h"
#include "editor/common/rur_types.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/windows/HIContentsList.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Drag.h"
#include "platform/toolbox/MacWindows.h"


// What was installed (every member null before).
const RURWindowEvents& RUR_WindowEvents();
