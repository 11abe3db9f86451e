#pragma once
// The event loop's state that the whole editor reads: whether the application or the Transport
// window is being hidden, the document window to bring to the front once the loop settles, the delay
// of a document's redraw, the Caps Lock state and the screen's workspace. The shell's main loop keeps
// them; windows and dialogs read and set them. Also the old-style record of a Carbon mouse-down,
// which every window's handler hands on. Thread: main thread only.

#include "editor/common/rur_types.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"

// The application is hidden; the Transport window is being hidden by its own close box.
extern uint8_t gAppHidden, gTransportHiding;
// The Transport's info-strip text: the welcome at start-up, then what recording or the running
// operation says.
extern Str255 gTransportText;
// The document window to bring back to the front (-1 none), set by the Contents list and the window
// handlers, and the tick the loop first saw it (0xFFFFFFFF not yet); the loop clears it 30 ticks
// later, unless gDontAutoFront is set.
extern int16_t gAutoFront;
extern uint32_t gAutoFrontTime;
extern uint8_t gDontAutoFront;
// Loop passes with the button up still to wait before RURWinToUpdate is redrawn.
extern int16_t gNBDelay;
// Caps Lock was down at the last pass of the loop.
extern uint8_t kbdALPHA;
// The main screen's rectangle, and the rectangle windows may be dragged and placed in (the same).
extern Rect gScreenSpace, gDragArea;

// The old-style record of a Carbon mouse-down event at a global point, with its time in ticks and its
// modifier keys; also sets kbdCMD, kbdOPT, kbdSHIFT and kbdCTL from them.
EventRecord RUR_MouseDownRecord(EventRef event, Point where);
