#pragma once
// The level meters' state, a part of the one Playback object (playback.h), apart from rur_meters.h so that
// the files that hold the object need not take in the concern's routines.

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
