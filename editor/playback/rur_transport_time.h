#pragma once
// The Transport window's time read-out: the time, the length of a take or a text drawn with the bitmap
// digits over the time box, in the Transport or another window. The meters, the recorder and the
// scheduler draw the time through these as playback moves on.
// Thread: main thread.

#include "editor/common/rur_types.h"

// Loads the digit strip and the time box background once; false when the digit strip is missing.
Boolean WT_LoadTimePictures();
// Draws a time in frames at a whole sample rate in the Transport.
void WT_UpdateTime(int32_t frames, int32_t rate);
// Draws a time read-out in the window at position (rate 0 or less is taken as 44,100).
void WT_DrawTime(int32_t frames, double rate, WindowRef window, Point position);
// Draws the length of the take being recorded (the frames of its segments so far, 64-bit) as a time
// at the rate, in the current time unit, as WT_DrawTime draws a position.
void WT_DrawRecordTime(double rate, WindowRef window, Point position);
// Draws a text (the estimated time left of an operation) in the Transport's time read-out, over the
// time box's background.
void WT_DrawReadout(const char* text);
// Draws a C string with the digit strip: cell i spans 13 pixels from position.h + 8 + 13 i, from
// position.v + 5 to position.v + 26. In the Transport only the first 12 characters show.
void WT_DrawTimeString(const char* text, WindowRef window, Point position);
// Draws a text over the time box's background at position, so no glyph of the text before stays in a
// blank cell.
void WT_DrawOverTimeBox(const char* text, WindowRef window, Point position);
