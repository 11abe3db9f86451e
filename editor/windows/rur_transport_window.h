#pragma once
// The Transport window's making, its events, clicks and buttons (rur_transport_window.cpp): the parts
// that run the application's commands (the Audio menu's play and stop, Go To Time and the Window
// menu's toggle). The window's drawing is in rur_transport.h. Thread: main thread.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Events.h"

struct KTBToolbar;

// Builds the window's contents; with rebuild (after a resize) the window, its handler and the
// toolbar stay and the drawing worlds, the meters and the slider are made again. False when the digit
// strip is missing (the caller ends the application).
Boolean WT_Initialize(Boolean rebuild);
// A mouse-down in global coordinates; true when the Transport consumed it.
Boolean WT_HandleClick(EventRecord* event);
// Gives a document without a loop one for playback to use: over its selection, or over the whole
// document (0 to its last frame) when the selection is empty, recorded as the undo step "Make Loop"
// and drawn. True when a loop was made; a document that has one keeps it.
bool WT_MakeLoopForPlayback(RURWin* w);
// The toolbar's item callback: item is the command code, state the item's new state.
void myTransportTBCB(OSType item, long window, KTBToolbar* toolbar, int16_t state);
