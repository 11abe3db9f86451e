#pragma once
// The recording engine: the one Sequence Grabber and its sound channel, the record settings and the
// input format, a take's temporary files on the record disk, its byte and frame counters, the writer
// and the live overview, and the end of a take that leaves finished AIFF files for the save or append
// (the Record dialog, rur_record_dialog.h, does those).
//
// Capture: the channel hands each block to the data routine on the capture thread. The routine only
// copies the block into a ring of slots made when the take starts; a slot is the capture thread's
// while it fills, the writer's once full, and the disk's while its write is queued, and the capture
// thread takes only a slot that is free again. When none is free the block is dropped and counted
// (RUR_RecordLostBlocks); nothing is allocated, locked, alerted or written on that thread. The writer
// (main thread, every idle tick of the Record dialog) queues each full slot as an asynchronous write
// with the slot's own request; the completion notes the first write error and frees the slot.
// Thread: main thread, except the data routine (capture thread) and the write completions (the File
// Manager's I/O thread).

#include "editor/common/rur_types.h"
#include "editor/playback/rur_record_state.h"
#include "platform/sound/SoundInput.h"

#include <atomic>
#include <cstdint>
#include <vector>

constexpr int32_t kAIFFRecordDataOffset = 54; // FORM, COMM and the SSND header of a take's file

// Where the samples of the take's files begin: after the AIFF header, or at 0 in a Sound Designer II
// take (its format lives in the resource fork). Fixed when the take starts.
int32_t RUR_RecordDataOffset();
// The take's file type: 'AIFF', or 'Sd2f' for Sound Designer II.
OSType RUR_RecordFileType();
// Whether the take is written as two mono files (split stereo: the settings' choice with a stereo
// input), fixed when it starts; and the file slot of a segment's only or left (side 0) or right file.
Boolean RUR_RecordIsSplit();
int16_t RUR_RecordFileSlot(int16_t segment, int16_t side);

// The record settings (the stored record 'RECS', gOurRecordState of the preferences).
int16_t RUR_RecordFileFormat(); // 1 AIFF, else Sound Designer II
void RUR_SetRecordFileFormat(int16_t format);
int16_t RUR_RecordDiskChoice(); // 1 the largest drive, n >= 3 the scratch-disk entry n - 3
void RUR_SetRecordDiskChoice(int16_t choice);
enum class RecordFlag
{
    autoGain = 12,
    splitStereo = 13,
    monitorInput = 46,
    appendToDocument = 47,
};
Boolean RUR_RecordFlag(RecordFlag flag);
void RUR_SetRecordFlag(RecordFlag flag, Boolean on);

// Opens the Sequence Grabber at start-up; false when it cannot be opened.
Boolean RUR_InitQuickTime();
void RUR_CloseQuickTime();
// Makes the sound channel in the input format (gSGRecordBits, gSGRecordChannels, gSGRecordRateL).
OSErr RUR_SGSetupSoundChannel();
void RUR_SGDisposeSoundChannel();
// Reads the channel's format into the input-format globals.
void RUR_DetermineRecordSettings();

// Starts a take into new temporary files in the folder (vRefNum, dirID): makes the files with a
// provisional AIFF header, the ring and the overview, and starts the channel. noErr, or the error
// after which no take runs (the files made are deleted again).
OSErr RUR_SGStartRecording(int16_t vRefNum, int32_t dirID);
// Queues every full slot's write and feeds the overview. Main thread.
void RUR_RecordWriter();
// Moves the take on to the next segment (false at the last one).
Boolean RUR_SGNextSegment();
void RUR_SGPauseRecording(Boolean pause);
// The first error of a write of this take (noErr while none failed) and the blocks dropped because
// no slot was free.
OSErr RUR_RecordWriteError();
int64_t RUR_RecordLostBlocks();
// Bytes of the take on disk so far, all segments.
int64_t RUR_RecordBytesTotal();
// Bytes of the take whose write has completed, all files (up to the first failed write). Thread: any.
int64_t RUR_RecordBytesWritten();

// Ends the take: stops the channel, queues the partly filled last slot, waits for every write, cuts
// each segment's file after its last whole frame written, writes its final header and, for a
// one-segment take that is not split, its overview resource, and closes the files. The finished files
// stay in the segments' file slots (RUR_RecordFileSlot); the frames of each segment in gSGRecordFrames.
// Returns the number of segments (0 when no take ran).
int16_t RUR_SGFinishTake();
// Deletes the temporary files of segments from first on (all: 0). Main thread.
void RUR_SGDeleteTakeFiles(int16_t first);

// Recording through the audio driver: the take's path when the driver is the output
// (gSoundOutputDevice) and its buffers are made. The driver's input pair is converted from its
// sample type into the take's width (a 16-bit type gives 16-bit takes only, packed 24-bit and 24-in-32
// types 16 or 24 bits, 32-bit types any width) and goes into the same ring as the Sound Input path's
// blocks, from the driver's buffer switch, which neither allocates nor waits there.
Boolean RUR_RecordThroughDriver();
// Sets the input format's rate to the driver's; 'raw '.
OSType RUR_ASIODetermineRecordSettings();
// The record entry of the buffer switch while the driver's mode is recording: converts the input
// pair's half into one block and hands it to the capture routine; with the monitor choice on (as the
// take started) also writes the input to the first output pair (a mono take to both sides), each in
// the output's type. Whether it wrote the outputs. Driver thread.
Boolean RUR_ASIORecordEntry(int32_t half);

// Makes the live overview's store for a take of the input format (gSGRecordBits, gSGRecordChannels,
// gSGRecordRateL): a minute of entries to begin with; without memory the take has no overview.
void RUR_StartLiveRedux();
// Forgets the take's overview.
void RUR_DisposeLiveRedux();
// Adds the entries of a written block (interleaved big-endian samples of the take's format) to the
// store: each whole 256 frames becomes one entry, and the frames of a group the block leaves open are
// carried into the next block's. Nothing without a store or for a compressed take. When the entries do
// not fit, the store grows by a minute of entries; a failed growth releases it (the take then has no
// live display and no stored overview). Main thread.
void RUR_CalculateLiveRedux(const uint8_t* block, int32_t length);

// The live overview's entry arithmetic: widens the extremes with frames interleaved big-endian
// samples of the given width (16, 24 or 32 bits).
void RUR_CalculateReduxFrame(const uint8_t* samples, int32_t frames, int16_t bits, int16_t channels,
                             int32_t* leftMax, int32_t* rightMax, int32_t* leftMin, int32_t* rightMin);
int32_t Read24(const uint8_t* at);

// Reads the device's identity and abilities and switches its level meter on; 0.
OSErr PrepareRecordingHardware2();
// Shows the device's own options dialog: "There are no settings for this recording device." and the
// error when it has none (the devices here have none), else the hardware prepared again.
OSErr DoRecordingOptions();
// Play-through at full volume (on) or off; automatic gain control on or off. The device answers
// whether it has them: false (nothing changed) when it has not.
Boolean DoRecordMonitor(Boolean on);
Boolean DoGainControl(Boolean on);
// Whether the device has automatic gain control (its answer to 'agc ' goes to rpuGainControl).
Boolean RUR_DeviceHasGainControl();
// The input level for the meters: the channels' levels (0-255) packed left << 16 | right when the
// device answers them per channel, else its level meter's single level; 0 when it answers neither.
int32_t GetCurrentSoundLevel();
// Runs the input without recording, for its meter and its play-through (the recording dialogs while
// no take runs); stopped by the take's start and by RUR_SGDisposeSoundChannel.
OSErr RUR_SGStartPreview();

// Starts driver capture. (0, 0) captures for a take, whose blocks go into the ring (RUR_SGStartRecording
// calls it once the take's files and ring are made); (1, 0) and (1, 1) capture to monitor and (0, 1)
// only to meter, without writing, while a recording dialog is up and no take runs. The input is
// metered (gASIOMeters, peaks on a 16-bit scale) and, with the record settings' monitor choice on,
// copied to the first output pair. A capture for monitoring or metering that runs stops first.
// paramErr when the driver cannot record or a take's capture runs; memFullErr (after the message) when
// the capture's block cannot be made. Main thread.
OSErr RUR_ASIOStartRecording(Boolean justMonitor, Boolean justMeter);
// Stops a capture for monitoring or metering (a take's capture stops with the take, RUR_SGFinishTake).
void RUR_ASIOStopRecording();

// The capture routine, exported for the benchmark and the tests that drive the engine directly.
OSErr ourSGDataFunction(SGChannel c, Ptr p, long len, long* offset, intptr_t chRefCon, TimeValue time,
                        int16_t writeType, intptr_t refCon);
