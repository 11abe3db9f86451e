#pragma once
// The about box as the splash shown while the application starts: dialog 531 with picture 132, and a
// one-line progress text under the picture naming the stage being run.

#include "editor/dialogs/about_box_state.h"
#include "platform/toolbox/Dialogs.h"

#include <cstdint>

// Mode 2 opens the splash and returns at once, leaving it open; without dialog 531 there is no splash.
void AboutBox(int16_t mode);
// Replaces the progress line with the text (UTF-8); nothing while no splash is open.
void AboutMessage(const char* text);
// Closes the splash and releases what it holds; nothing while none is open.
void AboutBoxGoodbye();
