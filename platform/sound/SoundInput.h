#pragma once
// Sound input as our code calls it: the Sequence Grabber's sound channel, its recording side.
//
// Input device: with ZEPH_BACKEND=live (or unset) the channel records through SDL2 audio capture (the
// system's default capture device: ALSA, PulseAudio or PipeWire underneath); with
// ZEPH_BACKEND=headless, or when no capture device opens, through a headless input that delivers
// samples at the pace of a real device on a thread of its own. The headless input plays the file that
// ZEPH_SOUND_INPUT names (headerless interleaved 16-bit stereo in this processor's byte order, the form
// ZEPH_SOUND_CAPTURE writes; silence after its end), else a 441 Hz sine at half scale on both sides.
// A test can give it a source routine of its own (SGSetHeadlessInputSource) and a pace.
//
// Blocks: while recording, the channel hands every block of captured samples to the data routine
// (SGSetDataProc) at "interrupt time", on the capture thread, as the device delivers it, with write
// type seqGrabWriteAppend. The samples are interleaved (left first) in the channel's sample size,
// signed and big-endian (16-bit 'twos', 24-bit packed in 3 bytes, 32-bit integers), the form they take
// in an AIFF file. A block holds whole frames and at most kSGMaxBlockFrames of them; it is valid only
// during the call, and the routine must neither wait nor allocate. Paused, the device's samples are
// dropped and no block is handed over.
//
// Thread: every call on the main thread, except that the data routine runs on the capture thread and
// the source routine of the headless input there too.

#include "platform/base/MacTypes.h"
#include "platform/sound/SoundConverter.h"

#include <cstdint>

typedef struct SeqGrabRecord* SeqGrabComponent;
typedef struct SGChannelRecord* SGChannel;
typedef int32_t TimeValue;

constexpr OSType SeqGrabComponentType = 0x62617267; // 'barg'
constexpr OSType SoundMediaType = 0x736F756E;       // 'soun'
constexpr OSType kRawSoundFormat = 0x72617720;      // 'raw ': uncompressed, as the channel reports it

// Channel usage flags.
enum : int32_t
{
    seqGrabRecord = 1,
    seqGrabPreview = 2,
};

// The data routine's write types.
enum : int16_t
{
    seqGrabWriteAppend = 0,
    seqGrabWriteReserve = 1,
    seqGrabWriteFill = 2,
};

constexpr int32_t kSGMaxBlockFrames = 4096;

enum : OSErr
{
    siBadSoundInDevice = -221, // no input device could be opened
    notEnoughBufferSpace = -207,
    badComponentInstance = -2000,
    badSGChannel = -9405,
};

typedef OSErr (*SGDataProcPtr)(SGChannel c, Ptr p, long len, long* offset, intptr_t chRefCon,
                               TimeValue time, int16_t writeType, intptr_t refCon);
typedef SGDataProcPtr SGDataUPP;
inline SGDataUPP NewSGDataUPP(SGDataProcPtr proc)
{
    return proc;
}

// The Sequence Grabber component: componentType must be SeqGrabComponentType (else null).
SeqGrabComponent OpenDefaultComponent(OSType componentType, OSType componentSubType);
OSErr CloseComponent(SeqGrabComponent s);
OSErr SGInitialize(SeqGrabComponent s);

// Makes the component's one sound channel (mediaType SoundMediaType, else paramErr; a second channel
// while one exists: paramErr). A new channel records 16-bit stereo at 44,100 Hz, uncompressed.
OSErr SGNewChannel(SeqGrabComponent s, OSType mediaType, SGChannel* ref);
// Stops recording when the channel records, then frees it.
OSErr SGDisposeChannel(SeqGrabComponent s, SGChannel c);
OSErr SGSetChannelUsage(SGChannel c, int32_t usage);

// The input rate as 16.16 (rates of 65,536 Hz and above cannot be told this way: SGSetSoundInputRate
// takes only rates below it, and SGGetSoundInputRate answers 0 for them) and in whole hertz (any rate
// from 8,000 to 192,000 Hz). paramErr for a rate outside that range; the rate takes effect at the next
// SGStartRecord.
OSErr SGSetSoundInputRate(SGChannel c, UnsignedFixed rate);
UnsignedFixed SGGetSoundInputRate(SGChannel c);
OSErr SGSetSoundInputRateHz(SGChannel c, int32_t rate);
int32_t SGGetSoundInputRateHz(SGChannel c);
// Sample size 16, 24 or 32 bits, 1 or 2 channels, compression kSoundNotCompressed or kRawSoundFormat
// (siUnknownInfoType, kSoundNotCompressed: SoundConverter.h)
// (others: paramErr). The channel reports kRawSoundFormat for uncompressed input.
OSErr SGSetSoundInputParameters(SGChannel c, int16_t sampleSize, int16_t numChannels, OSType compressionType);
OSErr SGGetSoundInputParameters(SGChannel c, int16_t* sampleSize, int16_t* numChannels, OSType* compressionType);

// The routine that receives every block while recording (see above); refCon is passed to it.
OSErr SGSetDataProc(SeqGrabComponent s, SGDataUPP proc, intptr_t refCon);

// Opens the input device in the channel's format and starts handing blocks to the data routine.
// siBadSoundInDevice when no device runs; paramErr without a channel or a data routine.
OSErr SGStartRecord(SeqGrabComponent s);
// Pauses (1) or resumes (0): while paused the device's samples are dropped.
OSErr SGPause(SeqGrabComponent s, uint8_t pause);
// Opens the input device in the channel's format for previewing: the input is metered and played
// through (see the device information below) and no block goes to the data routine. SGStartRecord
// and SGStop end the preview. siBadSoundInDevice when no device runs; paramErr without a channel.
OSErr SGStartPreview(SeqGrabComponent s);
// Stops recording or previewing; returns after the capture thread has handed over its last block, so
// no call of the data routine follows.
OSErr SGStop(SeqGrabComponent s);
// Answers what went wrong with the device since recording began (noErr while it runs; the device's
// loss as siBadSoundInDevice). The blocks themselves reach the data routine from the capture thread.
OSErr SGIdle(SeqGrabComponent s);

// The Sound Input Manager's side of the channel's input device: its reference (0 without a channel)
// and its device information. The capture thread measures the level as it delivers each block, without
// waiting or allocating; the main thread reads it.
long SGGetSoundInputDriver(SGChannel c);
enum : OSType
{
    siDeviceName = 0x6E616D65,      // 'name': get, Str255, the device's name
    siDeviceIcon = 0x69636F6E,      // 'icon': not answered (no icon)
    siInputGain = 0x6761696E,       // 'gain': get, 16.16 int32, the input gain (unity)
    siLevelMeterOnOff = 0x6C6D6574, // 'lmet': get, int16 on/off then int16 level 0-255; set, int16 on/off
    siActiveLevels = 0x6C6D6163,    // 'lmac': get, one int16 level 0-255 per channel of the channel's format
    // 'optd' (siOptionsDialog, SoundConverter.h): get, int16 0 (the device has no options dialog)
    siPlayThruOnOff = 0x706C7468,   // 'plth': get and set, int16 play-through volume, 0 off to 7 full
    siAGCOnOff = 0x61676320,        // 'agc ': not answered (no automatic gain control)
    siStereoInputGain = 0x73676169, // 'sgai': not answered
};
// A level is the largest absolute sample since the last read of a level (per channel for 'lmac', of
// both for 'lmet'), scaled so that full scale is 255 and rounded to the nearest; reading it starts
// that selector's next measurement ('lmet' and 'lmac' measure apart). The meter measures only while it is on ('lmet' set to 1).
// siBadSoundInDevice for a reference that names no device; siUnknownInfoType for a selector the
// device does not answer ('agc ', 'sgai', 'icon', setting 'optd': neither SDL2 capture nor the
// headless input has them); paramErr for a null infoData or a play-through volume outside 0-7.
// Play-through: while the input runs (previewing or recording) with a volume above 0, the input is
// mixed into the sound output at that volume, the output device kept open for it.
OSErr SPBGetDeviceInfo(long inRefNum, OSType infoType, void* infoData);
OSErr SPBSetDeviceInfo(long inRefNum, OSType infoType, void* infoData);

// Test hooks for the headless input.
// A source routine: fills frames interleaved frames, starting at frame index first of the take, as
// 32-bit integers (full scale 2^31 - 1; narrower sample sizes keep the top bits). Runs on the capture
// thread; must neither wait nor allocate. Null restores the file or sine.
typedef void (*SGHeadlessSourceProc)(int64_t first, int32_t frames, int16_t channels, int32_t* out, void* refCon);
void SGSetHeadlessInputSource(SGHeadlessSourceProc proc, void* refCon);
// How many times faster than real time the headless input delivers (1 = a real device's pace;
// 0 or less: as fast as the capture thread runs, for benchmarks). Takes effect at the next SGStartRecord.
void SGSetHeadlessInputPace(double factor);
// The headless input's period in frames (default 512, at most kSGMaxBlockFrames), so a test can make
// blocks that are not multiples of 256 frames. Takes effect at the next SGStartRecord.
void SGSetHeadlessInputPeriod(int32_t frames);
// A test routine the capture thread calls before each block (null: none), to arm a probe there.
// Thread: any.
void SGSetCaptureThreadObserver(void (*observer)());
