#pragma once
// The info overlay: a translucent 238 x 50 box that follows the pointer over the front document
// window and shows the pointer's time and level, the selection's length, the distance to a dragged
// marker and the tempo. One at a time, in a window group of its own owned by the document window.

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/MacWindows.h"

extern WindowRef gOverlay;
extern WindowGroupRef gOverlayWGR;

// (Re)creates the overlay for a document window and shows it.
void RUR_TOInit(WindowRef window);
void RUR_TOShow();
void RUR_TOHide();
// Moves the overlay to the pointer and draws the five texts (length-prefixed); nothing unless the
// overlay is wanted (gShowOverlay) and exists.
void RUR_TOUpdate(ConstStr255Param x, ConstStr255Param y, ConstStr255Param sel, ConstStr255Param dtr,
                  ConstStr255Param bpm);
void RUR_TOKill();
// The overlay's event handler: every event passes on.
OSStatus OverlayWindowEventHandlerProc(EventHandlerCallRef callRef, EventRef event, void* data);
