#pragma once
// The colour picker: a modal dialog that shows a prompt, the colour being changed beside the new one,
// and the new colour's red, green and blue as numbers from 0 to 255 that the user types. Main thread
// only.

#include "platform/graphics/QuickDraw.h"

// Runs the picker on inColor with the prompt; true after OK with the chosen colour in *outColor, false
// after Cancel or when the dialog cannot be made (*outColor is then inColor). A component whose number
// is left as shown keeps its exact 16-bit value; a typed number n gives n x 257 (0 to 65535), and text
// that does not read as a number from 0 to 255 leaves that component unchanged. where (global) is
// the dialog's top-left corner; (0, 0) places it at the usual place near the top of the screen.
Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor);
