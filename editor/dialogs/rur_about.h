#pragma once
// The About box: dialog 531 over picture 132 with the credits scrolling endlessly in a text window
// until the user clicks; the idle pump keeps running meanwhile.

#include "platform/graphics/QuickDraw.h"

// Shows the About box and returns when the user clicks.
void rur_doabout3(int16_t unused);
// Draws the credits into the current port, from (10, 10) down.
void BuildCreditsImage();
// Passes of the scrolling loop the last About box ran (tests read it).
extern int32_t gAboutPasses;
