#pragma once
// The status window: a small window with a progress bar and one line of text, used while many
// documents open at once. One at a time, from StartStatus to EndStatus.

#include "editor/dialogs/rur_status_state.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"

// Opens the window titled `title`, centred on the screen area, its bar indeterminate over
// [minimum, maximum]; 0.
int16_t StartStatus(ConstStr255Param title, int32_t minimum, int32_t maximum);
// A value above 0 makes the bar determinate and sets it; a non-null text replaces the line, shortened
// in its middle (an ellipsis) when it is wider than the line. 0.
int16_t UpdateStatus(int32_t value, CFStringRef text);
void EndStatus();
