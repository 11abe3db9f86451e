#pragma once
// The recorder's state, a part of the one Playback object (playback.h), apart from rur_record.h so that
// the editor's files that hold the object need not take in the sound input layer's declarations.

#include "editor/common/rur_types.h"
#include "platform/files/files.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The sound input layer's handles (platform/sound/SoundInput.h declares them the same way).
typedef struct SeqGrabRecord* SeqGrabComponent;
typedef struct SGChannelRecord* SGChannel;
typedef uint32_t UnsignedFixed; // 16.16 fixed point, as the sound layer declares it

constexpr int kRecordSegments = 5;
// File slots: segment n's file is slot n, or, for a split stereo take, its left file slot 2n and its
// right file slot 2n + 1.
constexpr int kRecordFileSlots = 2 * kRecordSegments;
constexpr int64_t kMaxRecordBytes = 2147000000;
// The uncompressed format, as the sound input layer names it (kRawSoundFormat, 'raw ').
constexpr OSType kRecordRawFormat = 0x72617720;

// This concern's state, a part of the one Playback object (playback.h).
struct RecordState
{
    // The take's ring of blocks on their way to the files (rur_record.cpp).
    enum SlotState : int
    {
        kFree,
        kFilling,
        kFull,
        kWriting,
    };

    struct Slot;

    // A write of a slot: the parameter block comes first, so the completion finds the request from the
    // block it is given. A split stereo slot is written by two, one for each file.
    struct SlotWrite
    {
        ParamBlockRec pb{};
        Slot* slot = nullptr;
        int16_t file = 0; // the file slot written
    };

    // One slot of the ring, with its own requests and, for split takes, its own de-interleaved copy.
    struct Slot
    {
        SlotWrite writes[2];
        std::atomic<int> state{kFree};
        std::atomic<int> pending{0}; // writes not yet completed
        int32_t length = 0;
        char* data = nullptr;
        char* split = nullptr; // left samples, then right samples
    };

    // The ring of the take that runs, made when it starts and kept until it has been finished.
    struct Ring
    {
        std::unique_ptr<Slot[]> slots;
        std::vector<char> bytes;
        std::vector<char> splitBytes;
        int32_t capacity = 0; // bytes per slot, a whole number of frames
        // Capture thread's side.
        int fill = 0;
        int32_t fillPos = 0;
        // Writer's side.
        int next = 0;
    };

    // The overview's running group: the extremes of the frames of a 256-frame group not yet complete.
    struct Group
    {
        int32_t frames = 0;
        int32_t min[2] = {INT32_MAX, INT32_MAX};
        int32_t max[2] = {-INT32_MAX, -INT32_MAX};
    };

    SeqGrabComponent gSG = nullptr;
    SGChannel gSGSound = nullptr;
    OSType gSGRecordCompressor = kRecordRawFormat;
    UnsignedFixed gSGRecordRate = 0xAC440000;
    // gOpenAfterSaveRec and gUseRecordTime are preferences (rur_prefs.h).
    int32_t gRecordingTime = 600;
    // The take: the current segment while recording, the segments used after it; bytes and frames of
    // each segment as queued to disk.
    int16_t gNumRecordedFiles = 0;
    int64_t gSGRecordBytes[kRecordSegments]{};
    int64_t gSGRecordFrames[kRecordSegments]{};
    FSSpec gSGRecordFile[kRecordFileSlots]{};
    int16_t gSGRecordFileFRN[kRecordFileSlots]{};
    std::atomic<bool> gSGRecording{false};
    int32_t gSGLastBufferSize = 0;
    int64_t gMaxRecordBytes = kMaxRecordBytes;
    // The live overview of the take: one entry per whole 256 frames (per channel the minimum and the
    // maximum, in take order), int32 values in a handle made when the take starts and grown a minute of
    // entries at a time; gSGRecordOverviewCount values are stored. Null when the take has none (the take is
    // split, or a growth failed). Built by the writer on the main thread.
    Handle gSGRecordOverview = nullptr;
    int64_t gSGRecordOverviewCount = 0;
    // The input hardware (the Sound Input Manager's side of the channel's device). gMeteringInput: the
    // Transport's meters show the recording input (set while a recording dialog is up); the level meter
    // is switched on again at the next level reading after gInputMetersInitialized is cleared.
    uint8_t gMeteringInput = 0;
    uint8_t gInputMetersInitialized = 0;
    long deviceRefNum = 0;
    int16_t rpuGainControl = 0;
    int32_t gInputGainLevel = 0x10000; // 16.16
    Boolean HAS_METERING = false, HAS_OPTIONS = false;
    // The device's name (as a length-prefixed string), read when the hardware is prepared.
    Str255 gInputDeviceName = {0};
    // The take's file format, fixed when it starts (the settings may change afterwards).
    bool sTakeIsSD2 = false;
    Ring sRing;
    std::atomic<int64_t> sLostBlocks{0};
    std::atomic<OSErr> sWriteError{noErr};
    // Bytes whose write completed, per segment: the completions run in the order the writes were queued,
    // and none counts after the first failure, so this is the take's written beginning.
    std::atomic<int64_t> sWritten[kRecordFileSlots]{};
    // Files made and capture started.
    bool sTakeRuns = false;
    // The current segment's bytes queued so far, for the capture thread's answer.
    std::atomic<int64_t> sQueuedBytes{0};
    bool sTakeIsSplit = false;
    Group sGroup;
    // The driver path's take: its input types and the block one switch's half converts into, made when the
    // take starts.
    std::atomic<bool> sDriverTake{false};
    int32_t sDriverTypes[2] = {2, 2};
    std::vector<char> sDriverBlock;
    // Copy the input to the outputs while the take runs (the record settings' monitor choice).
    std::atomic<bool> sDriverMonitor{false};
    // The overview store's capacity, in values.
    int64_t sOverviewCapacity = 0;
    // The input meters of the driver path: the peak shown for each channel (16-bit scale) and the tick at
    // which it last rose; a lower peak waits until more than 3 ticks have passed since then.
    uint32_t sLastMeterRise[2] = {0, 0};
    // Whether this capture runs through the inserts: the preference as the capture started (the switch
    // reads this copy, never the preference the main thread may change meanwhile).
    std::atomic<bool> sDriverThroughInserts{false};
    // Metering without a take (a recording dialog is up).
    std::atomic<bool> sDriverMetering{false};
};
