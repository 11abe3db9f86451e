#pragma once
// Opening document windows (their routines are declared with the document records in
// editor/documents/rur_win.h): the out-of-memory flag the opening sets, and the hook through which a
// document's Blend button opens the blending settings. Thread: main thread only.

#include "platform/toolbox/MacWindows.h"

#include <cstdint>

// Set when opening ran out of memory (or out of document slots): a drop stops there. The open entry
// clears it before each file.
extern uint8_t gOutOfMemoryError;

// Opens the blending settings for an Option-click on a document's Blend button; the dialogs install
// it as the program starts. Without one the click only switches blending.
using RURBlendingSettingsOpener = void (*)();
void RUR_SetBlendingSettingsOpener(RURBlendingSettingsOpener opener);

// Recomposes the window of document index to show its insertion point (ignored out of range and for
// a window without display).
void UpdateInsertionPoint(int16_t index);
// Flushes the window's port buffer to the screen; null is ignored.
void RUR_FlushBuffer(WindowRef window);
