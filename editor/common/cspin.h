#pragma once
// The animated colour wait cursor that long operations spin: the frames of an animated-cursor
// ('acur') resource, each a colour cursor ('crsr'), shown in turn every few ticks.

#include "platform/base/MacTypes.h"
#include "platform/toolbox/Cursors.h"

constexpr int kMaxCursorFrames = 25;

// The cursor of the current tool, set back when an animation or an alert ends; null for none.
extern CursHandle theCursor;
extern Handle gFrameList;
extern CCrsrHandle myCCurs[kMaxCursorFrames];
extern int16_t gTickInterval;
extern uint32_t gLastTick;

// Loads the frames of 'acur' resourceID (frame count, current frame, then one 32-bit slot per frame
// whose high 16 bits name the colour cursor); false, after a beep when the resource is missing, when
// any frame cannot be loaded or there are more than 25.
Boolean InitColorAnimatedCursors(int16_t resourceID, int16_t tickInterval);
// Restarts the animation with a new interval; 1.
int16_t CInitAnimatedCursors(int16_t spare, int16_t tickInterval);
// Shows the next frame when it is due and the application is in front.
void CSpinCursor();
// Sets the cursor back to theCursor when there is one.
void CReleaseAnimatedCursors();
// The frame CSpinCursor shows next.
int16_t CCurrentCursorFrame();
