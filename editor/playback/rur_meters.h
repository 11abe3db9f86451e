#pragma once
// The Transport window's two-channel level meters: segmented bars built from pictures, a peak-hold
// segment, a clip lamp per channel and the dB scale above the bars. Levels travel on a scale of 0 to
// 200, 200 being full scale (a 16-bit peak divided by 164). The main thread draws once per tick from
// what the engines left: the meter buffers of the Sound Manager engine or the driver's levels.
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "editor/playback/rur_meters_state.h"

#include <atomic>

// Builds the lit and unlit bars and the bevel from the pictures for the current meter area; false
// (nothing built) when a picture is missing.
Boolean BuildMeters();
// Releases the meter pictures and worlds.
void WT_KillMeters();
// Draws the bevel frame into the current port: the left end at (left, top), the right end ending at
// left + length, the middle repeated between them; sets METER_BEVEL_HEIGHT from the left end.
void WT_DrawBevel(int16_t left, int16_t top, int16_t length);
// Draws the dB scale above the bars.
void WT_DrawCalibration();
// One meter draw (mode 1), or a draw that also resets the meters (mode -1). Nothing happens while the
// Transport is hidden or when the tick has not changed since the last draw.
void WT_DrawMeterAmount(int16_t mode);
// True when a draw with nothing playing would change nothing: both bars are down and no held peak or
// clip lamp is waiting to expire (one held for ever does not count). The idle pump draws the meters
// only while this is false, so an idle editor does not redraw them.
Boolean WT_MetersAtRest();
// The lit length in pixels of an amount s (0-200) on a bar of width pixels with segments of segment
// pixels: width x s / 200, rounded up to whole segments.
int32_t WT_MeterLitLength(int32_t width, int32_t segment, int32_t s);
