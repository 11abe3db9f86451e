#pragma once
// The layout of a document window: laying it out for a new size and the smallest size it takes.
// Thread: main thread only.

#include "editor/common/rur_types.h"
#include "platform/toolbox/MacWindows.h"

// The smallest content size of a document window.
constexpr int16_t kMinDocumentWidth = 276, kMinDocumentHeight = 150;

// Lays a document window out for a new size (height in the high 16 bits, width in the low; 0 keeps
// the size); 0, or -1 when the offscreen images cannot follow.
int16_t AWM_ResizeWindow(int16_t index, int32_t newSize, int16_t oldLeft, int16_t oldRight, Boolean alreadySized);
// True when it raised the rectangle to the smallest document window size.
Boolean RUR_EnforceMinimumAudioDocumentSize(Rect* bounds);
