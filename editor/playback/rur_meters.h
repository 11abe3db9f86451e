#pragma once
// The Transport window's two-channel level meters: segmented bars built from pictures, a peak-hold
// segment, a clip lamp per channel and the dB scale above the bars. Levels travel on a scale of 0 to
// 200, 200 being full scale (a 16-bit peak divided by 164). The main thread draws once per tick from
// what the engines left: the meter buffers of the Sound Manager engine or the driver's levels.
// Thread: main thread.

#include "editor/common/rur_types.h"

#include <atomic>

// The output level record: levels 0 to 200 (200 full scale), and the clip lamps, written by the
// driver's output stage as it plays and read by the meter draw.
struct ASIOMeters
{
    std::atomic<int32_t> left{0};
    std::atomic<int32_t> right{0};
    std::atomic<uint8_t> leftClip{0};
    std::atomic<uint8_t> rightClip{0};
};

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

// This concern's state, a part of the one Playback object (playback.h).
struct MeterState
{
    // The meter area in the Transport window (left 378, top 14, right the window width - 10, bottom 34).
    Rect meterDestinationR{14, 378, 34, 480};
    // Segment width (the left lit picture's width / 16) and bar height (its height; 13 until read).
    int16_t gMeterSegH = 6, gMeterSegV = 13;
    int16_t METER_BEVEL_LENGTH = 0, METER_BEVEL_HEIGHT = 0;
    // Per channel (0 left, 1 right): the amount being computed, the amount shown at the last draw, the
    // tick of the last fall step (0x7FFFFFFF while not falling), the held peak and when it was taken.
    int32_t last_amp[2] = {0, 0};
    double last_max_level[2] = {0, 0};
    uint32_t gMeterFallTime[2] = {0x7FFFFFFF, 0x7FFFFFFF};
    double peak_hold[2] = {0, 0};
    uint32_t peak_time[2] = {0, 0};
    // Clip counters and the ticks at which the clip lamps lit (0 while dark).
    int32_t gInputMeterLClips = 0, gInputMeterRClips = 0;
    uint32_t lastLClipTime = 0, lastRClipTime = 0;
    uint32_t lastMeterDrawTime = 0;
    ASIOMeters gASIOMeters;
    // The Meters dialog's MIDI output group: kept in memory until quit, not saved, read by nothing else.
    uint8_t gMIDIMeters = 0;
    int16_t gMMNoteStart = 12, gMMNoteEnd = 84, gMMNewNoteThreshold = 150;
    GWorldPtr meterBlankG = nullptr, meterLitG = nullptr, meterG = nullptr, gMeterBevelG = nullptr;
    PicHandle gLampLit = nullptr, gLampUnlit = nullptr;
};
