#include "editor/playback/rur_record.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/formats/rur_aiff.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/base/byte_order.h"
#include "platform/files/files.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

SeqGrabComponent gSG = nullptr;
SGChannel gSGSound = nullptr;
OSType gSGRecordCompressor = kRawSoundFormat;
UnsignedFixed gSGRecordRate = 0xAC440000;
int32_t gRecordingTime = 600;

int16_t gNumRecordedFiles = 0;
int64_t gSGRecordBytes[kRecordSegments];
int64_t gSGRecordFrames[kRecordSegments];
FSSpec gSGRecordFile[kRecordFileSlots];
int16_t gSGRecordFileFRN[kRecordFileSlots];
std::atomic<bool> gSGRecording{false};
int32_t gSGLastBufferSize = 0;
int64_t gMaxRecordBytes = kMaxRecordBytes;
Handle gSGRecordOverview = nullptr;
int64_t gSGRecordOverviewCount = 0;
uint8_t gMeteringInput = 0;
uint8_t gInputMetersInitialized = 0;
long deviceRefNum = 0;
int16_t rpuGainControl = 0;
int32_t gInputGainLevel = 0x10000;
Boolean HAS_METERING = false, HAS_OPTIONS = false;
Str255 gInputDeviceName = {0};

namespace
{

constexpr OSType kCreator = platform::FourCC("veVA");
constexpr OSType kAIFFType = platform::FourCC("AIFF");
constexpr OSType kSD2Type = platform::FourCC("Sd2f");
constexpr ResType kStringType = platform::FourCC("STR ");

// The take's file format, fixed when it starts (the settings may change afterwards).
bool sTakeIsSD2 = false;
constexpr int kRingSlots = 64;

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
    ParamBlockRec pb;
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

Ring sRing;
std::atomic<int64_t> sLostBlocks{0};
std::atomic<OSErr> sWriteError{noErr};
// Bytes whose write completed, per segment: the completions run in the order the writes were queued,
// and none counts after the first failure, so this is the take's written beginning.
std::atomic<int64_t> sWritten[kRecordFileSlots];
bool sTakeRuns = false; // files made and capture started
// The current segment's bytes queued so far, for the capture thread's answer.
std::atomic<int64_t> sQueuedBytes{0};
bool sTakeIsSplit = false;

// The overview's running group: the extremes of the frames of a 256-frame group not yet complete.
struct Group
{
    int32_t frames = 0;
    int32_t min[2] = {INT32_MAX, INT32_MAX};
    int32_t max[2] = {-INT32_MAX, -INT32_MAX};
};
Group sGroup;

// The driver path's take: its input types and the block one switch's half converts into, made when the
// take starts.
std::atomic<bool> sDriverTake{false};
int32_t sDriverTypes[2] = {2, 2};
std::vector<char> sDriverBlock;

// Whether the driver's input type can give samples of this width.
bool DriverTypeGives(int32_t type, int16_t bits)
{
    switch (type)
    {
    case 0:
        return bits == 16;
    case 1:
    case 27:
        return bits == 16 || bits == 24;
    case 2:
        return bits == 16 || bits == 24 || bits == 32;
    default:
        return false;
    }
}

// Copy the input to the outputs while the take runs (the record settings' monitor choice).
std::atomic<bool> sDriverMonitor{false};

// A 32-bit full-scale value written as one output sample of the type, in this processor's byte order.
void PutDriverSample(uint8_t* buffer, int32_t type, int32_t frame, int32_t value)
{
    switch (type)
    {
    case 0:
    {
        const int16_t v = int16_t(value >> 16);
        std::memcpy(buffer + size_t(frame) * 2, &v, 2);
        break;
    }
    case 1:
    {
        const uint32_t v = uint32_t(value) >> 8;
        uint8_t* at = buffer + size_t(frame) * 3;
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
        at[2] = uint8_t(v >> 16);
        break;
    }
    case 27:
    {
        const uint32_t v = uint32_t(value >> 8) & 0xFFFFFF;
        std::memcpy(buffer + size_t(frame) * 4, &v, 4);
        break;
    }
    default:
        std::memcpy(buffer + size_t(frame) * 4, &value, 4);
        break;
    }
}

// One input sample as a 32-bit full-scale value.
int32_t DriverSample(const uint8_t* buffer, int32_t type, int32_t frame)
{
    switch (type)
    {
    case 0:
    {
        int16_t v;
        std::memcpy(&v, buffer + size_t(frame) * 2, 2);
        return int32_t(uint32_t(uint16_t(v)) << 16);
    }
    case 1:
    {
        // Packed 24-bit samples in this processor's byte order (least significant byte first).
        const uint8_t* at = buffer + size_t(frame) * 3;
        const uint32_t v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
        return int32_t(v << 8);
    }
    case 27:
    {
        uint32_t w;
        std::memcpy(&w, buffer + size_t(frame) * 4, 4);
        return int32_t((w & 0xFFFFFF) << 8);
    }
    default:
    {
        int32_t v;
        std::memcpy(&v, buffer + size_t(frame) * 4, 4);
        return v;
    }
    }
}

int16_t Bits()
{
    return gSGRecordBits > 0 ? gSGRecordBits : 16;
}

int16_t Channels()
{
    return gSGRecordChannels == 2 ? 2 : 1;
}

int32_t BytesPerFrame()
{
    return Bits() / 8 * Channels();
}

void WriteCompletion(ParmBlkPtr pb)
{
    auto* write = reinterpret_cast<SlotWrite*>(pb);
    const OSErr err = pb->ioParam.ioResult.load(std::memory_order_acquire);
    // Until the first failure every write counts; the failing one with the bytes it did write.
    if (sWriteError.load() == noErr)
        sWritten[write->file].fetch_add(pb->ioParam.ioActCount);
    if (err != noErr || pb->ioParam.ioActCount != pb->ioParam.ioReqCount)
    {
        OSErr expected = noErr;
        sWriteError.compare_exchange_strong(expected, err != noErr ? err : OSErr(dskFulErr));
    }
    if (write->slot->pending.fetch_sub(1) == 1)
        write->slot->state.store(kFree, std::memory_order_release);
}

// The AIFF header of a take: FORM, COMM (channels, frames, bits, the rate as an 80-bit number) and
// the SSND header; the samples follow at kAIFFRecordDataOffset.
void AIFFHeader(uint8_t out[kAIFFRecordDataOffset], int64_t dataBytes, int16_t channels)
{
    const int32_t frames = int32_t(dataBytes / (Bits() / 8 * channels));
    const uint32_t bytes = uint32_t(dataBytes);
    std::memcpy(out, "FORM", 4);
    platform::WriteBE32(out + 4, bytes + kAIFFRecordDataOffset - 8);
    std::memcpy(out + 8, "AIFFCOMM", 8);
    platform::WriteBE32(out + 16, 18);
    platform::WriteBE16(out + 20, uint16_t(channels));
    platform::WriteBE32(out + 22, uint32_t(frames));
    platform::WriteBE16(out + 26, uint16_t(Bits()));
    dtox80(double(gSGRecordRateL), out + 28);
    std::memcpy(out + 38, "SSND", 4);
    platform::WriteBE32(out + 42, bytes + 8);
    platform::WriteBE32(out + 46, 0);
    platform::WriteBE32(out + 50, 0);
}

// The header of one file of the take: each file of a split take is mono.
OSErr WriteHeader(int16_t refNum, int64_t dataBytes)
{
    uint8_t header[kAIFFRecordDataOffset];
    AIFFHeader(header, dataBytes, sTakeIsSplit ? 1 : Channels());
    OSErr err = SetFPos(refNum, fsFromStart, 0);
    int32_t count = kAIFFRecordDataOffset;
    if (err == noErr)
        err = FSWrite(refNum, &count, header);
    return err;
}

void ResetGroup()
{
    sGroup = Group{};
}

// The overview store's capacity, in values.
int64_t sOverviewCapacity = 0;

// A minute of overview entries at the take's rate, in values.
int64_t MinuteOfOverview()
{
    return int64_t(std::max(gSGRecordRateL, kOverviewBlock)) * 60 / kOverviewBlock * 2 * Channels();
}

void ReleaseOverview()
{
    if (gSGRecordOverview)
        DisposeHandle(gSGRecordOverview);
    gSGRecordOverview = nullptr;
    gSGRecordOverviewCount = 0;
    sOverviewCapacity = 0;
}

// Makes room for more values: the capacity grows a minute of entries at a time until they fit, and
// the block is made that size and 16 KB more. A failure releases the store.
bool OverviewRoom(int64_t more)
{
    const int64_t needed = gSGRecordOverviewCount + more;
    if (needed <= sOverviewCapacity)
        return true;
    int64_t capacity = sOverviewCapacity;
    while (capacity < needed)
        capacity += MinuteOfOverview();
    SetHandleSize(gSGRecordOverview, Size(capacity) * Size(sizeof(int32_t)) + 16384);
    if (MemError() != noErr)
    {
        ReleaseOverview();
        return false;
    }
    sOverviewCapacity = capacity;
    return true;
}

void WriteOverview(int16_t segment)
{
    const int16_t channels = Channels();
    const int32_t width = Bits() <= 16 ? 2 : 4;
    const int64_t size = RUR_StoredReduxSize(int32_t(gSGRecordFrames[segment]), channels, Bits());
    if (size <= 0)
        return;
    Handle data = NewHandleClear(Size(size));
    if (!data)
        return;
    auto* out = reinterpret_cast<uint8_t*>(*data);
    const size_t values = size_t(std::min<int64_t>(gSGRecordOverviewCount, size / width));
    const auto* stored = reinterpret_cast<const int32_t*>(*gSGRecordOverview);
    for (size_t i = 0; i < values; ++i)
    {
        if (width == 2)
            platform::WriteBE16(out + i * 2, uint16_t(int16_t(stored[i])));
        else
            platform::WriteBE32(out + i * 4, uint32_t(stored[i]));
    }
    const int16_t saved = CurResFile();
    FSSpec spec = gSGRecordFile[segment];
    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    if (ref == -1)
    {
        FileErrorText(ResError(), "Attempting to open resource fork of saved recording.");
        DisposeHandle(data);
        UseResFile(saved);
        return;
    }
    CInfoPBRec pb{};
    Str63 name;
    std::memcpy(name, spec.name, size_t(spec.name[0]) + 1);
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = spec.vRefNum;
    pb.hFileInfo.ioDirID = spec.parID;
    OSErr err = PBGetCatInfoSync(&pb);
    if (err != noErr)
        FileErrorText(err, "Getting file info for overview validity check.");
    char text[32];
    std::snprintf(text, sizeof text, "%ul", unsigned(pb.hFileInfo.ioFlMdDat));
    Str255 resName;
    resName[0] = uint8_t(std::strlen(text));
    std::memcpy(resName + 1, text, resName[0]);
    AddResource(data, platform::FourCC("oVEW"), kOverviewResourceID, resName);
    err = ResError();
    if (err != noErr)
    {
        FileErrorText(err, "Attempting to add overview resource to saved recording.");
        DisposeHandle(data);
    }
    CloseResFile(ref);
    UseResFile(saved);
}

// A Sound Designer II take's format: three 'STR ' resources, each its text as a length-prefixed string.
void AddFormatStrings(int16_t file)
{
    const int16_t saved = CurResFile();
    FSSpec spec = gSGRecordFile[file];
    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    if (ref == -1)
    {
        FileErrorText(ResError(), "Attempting to open resource fork of saved recording.");
        UseResFile(saved);
        return;
    }
    struct Entry
    {
        int16_t id;
        const char* name;
        long value;
    };
    const Entry entries[] = {{1000, "sample-size", long(Bits() / 8)},
                             {1001, "sample-rate", long(gSGRecordRateL)},
                             {1002, "channels", long(sTakeIsSplit ? 1 : Channels())}};
    for (const Entry& e : entries)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%ld", e.value);
        Handle h = NewHandle(Size(std::strlen(text) + 1));
        if (!h)
        {
            FileErrorText(memFullErr, "Copying data in memory.");
            continue;
        }
        (*h)[0] = char(std::strlen(text));
        std::memcpy(*h + 1, text, std::strlen(text));
        Str255 name;
        name[0] = uint8_t(std::strlen(e.name));
        std::memcpy(name + 1, e.name, name[0]);
        if (Handle old = Get1Resource(kStringType, e.id))
        {
            RemoveResource(old);
            DisposeHandle(old);
        }
        AddResource(h, kStringType, e.id, name);
        if (ResError() != noErr)
            DisposeHandle(h);
    }
    CloseResFile(ref);
    UseResFile(saved);
}

void CloseSegmentFiles()
{
    for (int i = 0; i < kRecordFileSlots; ++i)
        if (gSGRecordFileFRN[i] > 0)
        {
            FSClose(gSGRecordFileFRN[i]);
            gSGRecordFileFRN[i] = 0;
        }
}

} // namespace

namespace
{

// The input meters of the driver path: the peak shown for each channel (16-bit scale) and the tick at
// which it last rose; a lower peak waits until more than 3 ticks have passed since then.
uint32_t sLastMeterRise[2] = {0, 0};

void ShowDriverPeak(int c, int32_t peak, uint32_t now)
{
    std::atomic<int32_t>& shown = c == 0 ? gASIOMeters.left : gASIOMeters.right;
    if (peak >= shown.load(std::memory_order_relaxed))
    {
        shown.store(peak, std::memory_order_relaxed);
        sLastMeterRise[c] = now;
    }
    else if (uint32_t(now - sLastMeterRise[c]) > 3)
        shown.store(peak, std::memory_order_relaxed);
}

// Whether this capture runs through the inserts: the preference as the capture started (the switch
// reads this copy, never the preference the main thread may change meanwhile).
std::atomic<bool> sDriverThroughInserts{false};

// Readies the switch's side of capture: the input types of the pair, the block one half converts into,
// the monitor choice, the inserts. Main thread, while the switch does not capture.
bool PrepareDriverCapture(ASIODriverRecord* d, bool monitor)
{
    const int16_t channels = Channels();
    for (int c = 0; c < channels; ++c)
    {
        const int32_t channel = d->bufferInfos[d->outputBuffers + c].channelNum;
        sDriverTypes[c] = channel >= 0 && channel < d->inputCount ? d->inputTypes[channel] : -1;
    }
    try
    {
        sDriverBlock.assign(size_t(d->bufferSize) * size_t(BytesPerFrame()), 0);
    }
    catch (const std::bad_alloc&)
    {
        sDriverBlock = std::vector<char>();
        ErrMessText(
            "Zeph™ does not have enough RAM to record.  Close some audio documents or give Zeph™ more "
            "RAM from the Finder.",
            0);
        return false;
    }
    sDriverMonitor.store(monitor);
    const uint32_t before = TickCount() - 10;
    sLastMeterRise[0] = sLastMeterRise[1] = before;
    // The inserts learn the driver's rate and buffer before the input reaches them.
    sDriverThroughInserts.store(gRecordWithVST != 0);
    if (gRecordWithVST)
        if (RURInsertPreparation prepare = gInsertPreparation.load(); prepare && gInsertsActive.load())
        {
            double rate = 0;
            if (d->entry.getSampleRate)
                d->entry.getSampleRate(&rate);
            prepare(rate > 0 ? rate : double(gSGRecordRateL));
        }
    return true;
}

// Stops the switch's capture: after the mode is idle, a switch already past its reading of the mode is
// waited out, then the block and the ring are the main thread's again.
void StopDriverCapture(ASIODriverRecord* d)
{
    if (!d)
        return;
    d->mode.store(kASIOModeIdle);
    while (gInASIOInterrupt.load() != 0)
        std::this_thread::yield();
    d->recordFlag = 0;
    gASIOMeters.left.store(0);
    gASIOMeters.right.store(0);
}

// Metering without a take (a recording dialog is up).
std::atomic<bool> sDriverMetering{false};

} // namespace

Boolean RUR_RecordIsSplit()
{
    return sTakeIsSplit;
}

int16_t RUR_RecordFileSlot(int16_t segment, int16_t side)
{
    return sTakeIsSplit ? int16_t(2 * segment + side) : segment;
}

int32_t RUR_RecordDataOffset()
{
    return sTakeIsSD2 ? 0 : kAIFFRecordDataOffset;
}

OSType RUR_RecordFileType()
{
    return sTakeIsSD2 ? kSD2Type : kAIFFType;
}

int16_t RUR_RecordFileFormat()
{
    return int16_t(platform::ReadBE16(gOurRecordState, 0));
}

void RUR_SetRecordFileFormat(int16_t format)
{
    platform::WriteBE16(gOurRecordState, uint16_t(format));
}

int16_t RUR_RecordDiskChoice()
{
    return int16_t(platform::ReadBE16(gOurRecordState, 2));
}

void RUR_SetRecordDiskChoice(int16_t choice)
{
    platform::WriteBE16(gOurRecordState + 2, uint16_t(choice));
}

Boolean RUR_RecordFlag(RecordFlag flag)
{
    return gOurRecordState[int(flag)] != 0;
}

void RUR_SetRecordFlag(RecordFlag flag, Boolean on)
{
    gOurRecordState[int(flag)] = on ? 1 : 0;
}

Boolean RUR_InitQuickTime()
{
    if (gSG)
        return true;
    gSG = OpenDefaultComponent(SeqGrabComponentType, 0);
    if (!gSG || SGInitialize(gSG) != noErr)
    {
        if (gSG)
            CloseComponent(gSG);
        gSG = nullptr;
        return false;
    }
    return true;
}

void RUR_CloseQuickTime()
{
    RUR_SGDisposeSoundChannel();
    if (gSG)
        CloseComponent(gSG);
    gSG = nullptr;
}

OSErr RUR_SGSetupSoundChannel()
{
    if (!gSG && !RUR_InitQuickTime())
        return badComponentInstance;
    if (gSGSound)
        return noErr;
    OSErr err = SGNewChannel(gSG, SoundMediaType, &gSGSound);
    if (err == noErr)
        err = SGSetChannelUsage(gSGSound, seqGrabRecord | seqGrabPreview);
    // The 16.16 form holds rates below 65,536 Hz; higher ones go in whole hertz.
    const int32_t rate = gSGRecordRateL > 0 ? gSGRecordRateL : 44100;
    if (err == noErr)
        err = rate < 65536 ? SGSetSoundInputRate(gSGSound, UnsignedFixed(rate) << 16)
                           : SGSetSoundInputRateHz(gSGSound, rate);
    if (err == noErr)
        err = SGSetSoundInputParameters(gSGSound, gSGRecordBits > 0 ? gSGRecordBits : 16,
                                        gSGRecordChannels > 0 ? gSGRecordChannels : 2, kSoundNotCompressed);
    if (err == noErr)
        err = SGSetDataProc(gSG, &ourSGDataFunction, 0);
    gSGLastBufferSize = 0;
    if (err != noErr)
        RUR_SGDisposeSoundChannel();
    return err;
}

void RUR_SGDisposeSoundChannel()
{
    if (gSG && gSGSound)
        SGDisposeChannel(gSG, gSGSound);
    gSGSound = nullptr;
}

OSErr RUR_SGStartPreview()
{
    if (!gSGSound)
        return badSGChannel;
    return SGStartPreview(gSG);
}

OSErr PrepareRecordingHardware2()
{
    deviceRefNum = SGGetSoundInputDriver(gSGSound);
    gInputDeviceName[0] = 0;
    SPBGetDeviceInfo(deviceRefNum, siDeviceName, gInputDeviceName);
    int32_t gain = 0x10000;
    if (SPBGetDeviceInfo(deviceRefNum, siInputGain, &gain) == noErr)
        gInputGainLevel = gain;
    int16_t on = 1;
    HAS_METERING = SPBSetDeviceInfo(deviceRefNum, siLevelMeterOnOff, &on) == noErr ||
                   SPBSetDeviceInfo(deviceRefNum, siLevelMeterOnOff, &on) == noErr;
    int16_t options = 0;
    HAS_OPTIONS = SPBGetDeviceInfo(deviceRefNum, siOptionsDialog, &options) == noErr && options != 0;
    return noErr;
}

OSErr DoRecordingOptions()
{
    int16_t show = 1;
    const OSErr err = SPBSetDeviceInfo(SGGetSoundInputDriver(gSGSound), siOptionsDialog, &show);
    if (err != noErr)
    {
        ErrMessText("There are no settings for this recording device.", 0);
        return err;
    }
    PrepareRecordingHardware2();
    return noErr;
}

Boolean DoRecordMonitor(Boolean on)
{
    int16_t volume = on ? 7 : 0;
    return SPBSetDeviceInfo(SGGetSoundInputDriver(gSGSound), siPlayThruOnOff, &volume) == noErr;
}

Boolean DoGainControl(Boolean on)
{
    int16_t value = on ? 1 : 0;
    return SPBSetDeviceInfo(SGGetSoundInputDriver(gSGSound), siAGCOnOff, &value) == noErr;
}

Boolean RUR_DeviceHasGainControl()
{
    int16_t value = 0;
    if (SPBGetDeviceInfo(SGGetSoundInputDriver(gSGSound), siAGCOnOff, &value) != noErr)
        return false;
    rpuGainControl = value;
    return true;
}

int32_t GetCurrentSoundLevel()
{
    const long ref = SGGetSoundInputDriver(gSGSound);
    int16_t meter[2] = {0, 0};
    if (!gInputMetersInitialized)
    {
        // Once per metering period: the level meter is switched on when it is off.
        if (SPBGetDeviceInfo(ref, siLevelMeterOnOff, meter) == noErr && meter[0] == 0)
        {
            int16_t on = 1;
            SPBSetDeviceInfo(ref, siLevelMeterOnOff, &on);
        }
        gInputMetersInitialized = 1;
    }
    int16_t levels[2] = {0, 0};
    if (SPBGetDeviceInfo(ref, siActiveLevels, levels) == noErr)
    {
        // A mono device answers one level: the meters show it on the left.
        return int32_t(uint32_t(uint16_t(levels[0])) << 16 | uint16_t(gSGRecordChannels == 2 ? levels[1] : 0));
    }
    if (SPBGetDeviceInfo(ref, siLevelMeterOnOff, meter) != noErr)
        return 0;
    if (meter[0] == 0)
    {
        int16_t on = 1;
        SPBSetDeviceInfo(ref, siLevelMeterOnOff, &on);
    }
    return meter[1];
}

void RUR_DetermineRecordSettings()
{
    if (!gSGSound)
        return;
    SGGetSoundInputParameters(gSGSound, &gSGRecordBits, &gSGRecordChannels, &gSGRecordCompressor);
    gSGRecordRateL = SGGetSoundInputRateHz(gSGSound);
    gSGRecordRate = SGGetSoundInputRate(gSGSound);
}

OSErr ourSGDataFunction(SGChannel, Ptr p, long len, long* offset, intptr_t, TimeValue, int16_t writeType, intptr_t)
{
    // The offset answered is the current segment's byte count as the writer last queued it.
    *offset = long(sQueuedBytes.load(std::memory_order_relaxed));
    if (writeType == seqGrabWriteReserve)
        return noErr;
    if (!p || len <= 0 || !sRing.slots)
        return noErr;
    Ring& r = sRing;
    const char* from = p;
    long left = len;
    while (left > 0)
    {
        Slot& slot = r.slots[size_t(r.fill)];
        if (slot.state.load(std::memory_order_acquire) != kFilling)
        {
            int expected = kFree;
            if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
            {
                // Every slot is waiting for the disk: the rest of this block is lost.
                sLostBlocks.fetch_add(1, std::memory_order_relaxed);
                return noErr;
            }
            r.fillPos = 0;
        }
        const int32_t n = int32_t(std::min<long>(left, r.capacity - r.fillPos));
        std::memcpy(slot.data + r.fillPos, from, size_t(n));
        r.fillPos += n;
        from += n;
        left -= n;
        if (r.fillPos == r.capacity)
        {
            slot.length = r.capacity;
            slot.state.store(kFull, std::memory_order_release);
            r.fill = (r.fill + 1) % kRingSlots;
            r.fillPos = 0;
        }
    }
    return noErr;
}

OSErr RUR_SGStartRecording(int16_t vRefNum, int32_t dirID)
{
    if (sTakeRuns || gSGRecording.load())
        return noErr;
    const bool driver = RUR_RecordThroughDriver();
    OSErr err = noErr;
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (driver)
    {
        // A capture for metering or monitoring stops first.
        RUR_ASIOStopRecording();
        RUR_ASIODetermineRecordSettings();
        const int16_t channels = Channels();
        for (int c = 0; c < channels; ++c)
        {
            const int32_t channel = d->bufferInfos[d->outputBuffers + c].channelNum;
            sDriverTypes[c] = channel >= 0 && channel < d->inputCount ? d->inputTypes[channel] : -1;
            if (!DriverTypeGives(sDriverTypes[c], Bits()))
                return paramErr;
        }
    }
    else
    {
        err = RUR_SGSetupSoundChannel();
        if (err != noErr)
            return err;
        RUR_DetermineRecordSettings();
    }
    if (Bits() != 16 && Bits() != 24 && Bits() != 32)
        return paramErr;
    sTakeIsSD2 = RUR_RecordFileFormat() != 1 && RUR_RecordFileFormat() != 0;
    sTakeIsSplit = RUR_RecordFlag(RecordFlag::splitStereo) && Channels() == 2;
    const uint32_t stamp = TickCount();
    for (int i = 0; i < kRecordFileSlots; ++i)
    {
        gSGRecordFileFRN[i] = 0;
        gSGRecordFile[i].name[0] = 0;
    }
    for (int16_t segment = 0; segment < kRecordSegments; ++segment)
        for (int16_t side = 0; side < (sTakeIsSplit ? 2 : 1); ++side)
        {
            const int16_t i = RUR_RecordFileSlot(segment, side);
            char name[40];
            std::snprintf(name, sizeof name, side ? "RUR.temp.Rec.R%ld" : "RUR.temp.Rec.%ld", long(stamp) + segment);
            Str255 pname;
            pname[0] = uint8_t(std::strlen(name));
            std::memcpy(pname + 1, name, pname[0]);
            FSMakeFSSpec(vRefNum, dirID, pname, &gSGRecordFile[i]);
            FSpDelete(&gSGRecordFile[i]);
            err = FSpCreate(&gSGRecordFile[i], kCreator, RUR_RecordFileType(), 0);
            if (err != noErr)
            {
                FileErrorText(err, "Creating temporary file.");
                gSGRecordFile[i].name[0] = 0;
                RUR_SGDeleteTakeFiles(0);
                RUR_SGDisposeSoundChannel();
                return err;
            }
            FSpCreateResFile(&gSGRecordFile[i], kCreator, RUR_RecordFileType(), 0);
            err = FSpOpenDF(&gSGRecordFile[i], fsRdWrPerm, &gSGRecordFileFRN[i]);
            if (err == noErr && !sTakeIsSD2)
                err = WriteHeader(gSGRecordFileFRN[i], 0);
            if (err != noErr)
            {
                FileErrorText(err, "Opening a temporary file.");
                RUR_SGDeleteTakeFiles(0);
                RUR_SGDisposeSoundChannel();
                return err;
            }
        }
    // The ring: an eighth of a second per slot (so the live display moves eight times a second); a
    // slot need not hold whole 256-frame groups, the overview carries a group across slots.
    const int32_t bpf = BytesPerFrame();
    const int32_t frames = std::max<int32_t>(kOverviewBlock, gSGRecordRateL / 8);
    sRing.capacity = frames * bpf;
    sRing.bytes.assign(size_t(sRing.capacity) * kRingSlots, 0);
    sRing.splitBytes.assign(sTakeIsSplit ? size_t(sRing.capacity) * kRingSlots : 0, 0);
    sRing.slots = std::make_unique<Slot[]>(kRingSlots);
    for (int i = 0; i < kRingSlots; ++i)
    {
        Slot& slot = sRing.slots[size_t(i)];
        slot.data = sRing.bytes.data() + size_t(i) * size_t(sRing.capacity);
        slot.split = sTakeIsSplit ? sRing.splitBytes.data() + size_t(i) * size_t(sRing.capacity) : nullptr;
        for (SlotWrite& w : slot.writes)
            w.slot = &slot;
    }
    sRing.fill = sRing.next = 0;
    sRing.fillPos = 0;
    sLostBlocks.store(0);
    sWriteError.store(noErr);
    sQueuedBytes.store(0);
    for (auto& w : sWritten)
        w.store(0);
    std::fill(std::begin(gSGRecordBytes), std::end(gSGRecordBytes), 0);
    std::fill(std::begin(gSGRecordFrames), std::end(gSGRecordFrames), 0);
    gNumRecordedFiles = 0;
    gSGLastBufferSize = 0;
    // The overview: one minute of entries to start with; it grows on the main thread only. A split
    // take has none.
    if (sTakeIsSplit)
        RUR_DisposeLiveRedux();
    else
        RUR_StartLiveRedux();
    if (driver)
        err = RUR_ASIOStartRecording(false, false);
    else
        err = SGStartRecord(gSG);
    if (err != noErr)
    {
        CloseSegmentFiles();
        RUR_SGDeleteTakeFiles(0);
        sRing = Ring{};
        RUR_DisposeLiveRedux();
        return err;
    }
    sTakeRuns = true;
    gSGRecording.store(true);
    return noErr;
}

void RUR_RecordWriter()
{
    if (!sRing.slots)
        return;
    const int16_t segment = std::clamp<int16_t>(gNumRecordedFiles, 0, kRecordSegments - 1);
    for (;;)
    {
        Slot& slot = sRing.slots[size_t(sRing.next)];
        if (slot.state.load(std::memory_order_acquire) != kFull)
            break;
        sRing.next = (sRing.next + 1) % kRingSlots;
        if (sWriteError.load() != noErr)
        {
            // The disk has failed this take: what comes after the failure is not written.
            slot.state.store(kFree, std::memory_order_release);
            continue;
        }
        gSGLastBufferSize = slot.length;
        // Each file of the segment takes the slot's samples at the file's own length so far.
        const int16_t files = sTakeIsSplit ? 2 : 1;
        const int32_t perFile = slot.length / files;
        const int64_t at = RUR_RecordDataOffset() + gSGRecordBytes[segment] / files;
        if (sTakeIsSplit)
        {
            // De-interleave into the slot's own copy: left samples, then right samples.
            const int width = Bits() / 8;
            const int32_t frames = slot.length / (2 * width);
            for (int32_t f = 0; f < frames; ++f)
            {
                std::memcpy(slot.split + size_t(f) * size_t(width), slot.data + size_t(f) * 2 * size_t(width),
                            size_t(width));
                std::memcpy(slot.split + size_t(perFile) + size_t(f) * size_t(width),
                            slot.data + (size_t(f) * 2 + 1) * size_t(width), size_t(width));
            }
        }
        else
            RUR_CalculateLiveRedux(reinterpret_cast<const uint8_t*>(slot.data), slot.length);
        gSGRecordBytes[segment] += slot.length;
        gSGRecordFrames[segment] = gSGRecordBytes[segment] / BytesPerFrame();
        sQueuedBytes.store(gSGRecordBytes[segment], std::memory_order_relaxed);
        slot.pending.store(files);
        slot.state.store(kWriting, std::memory_order_release);
        for (int16_t side = 0; side < files; ++side)
        {
            SlotWrite& w = slot.writes[side];
            w.file = RUR_RecordFileSlot(segment, side);
            w.pb.ioParam.ioCompletion = &WriteCompletion;
            w.pb.ioParam.ioRefNum = gSGRecordFileFRN[w.file];
            w.pb.ioParam.ioBuffer = sTakeIsSplit ? slot.split + size_t(side) * size_t(perFile) : slot.data;
            w.pb.ioParam.ioReqCount = perFile;
            w.pb.ioParam.ioActCount = 0;
            w.pb.ioParam.ioPosMode = fsFromStart;
            w.pb.ioParam.ioPosOffset = at;
            PBWriteAsync(&w.pb);
        }
    }
}

Boolean RUR_SGNextSegment()
{
    if (gNumRecordedFiles + 1 >= kRecordSegments)
        return false;
    RUR_RecordWriter();
    ++gNumRecordedFiles;
    sQueuedBytes.store(0, std::memory_order_relaxed);
    return true;
}

void RUR_SGPauseRecording(Boolean pause)
{
    if (sDriverTake.load())
    {
        // Paused, the switch does not call the record entry: nothing is captured.
        if (ASIODriverRecord* d = RUR_CurrentASIODriver())
            d->mode.store(pause ? kASIOModeRecordPaused : kASIOModeRecording);
        return;
    }
    if (gSG)
        SGPause(gSG, pause);
}

OSErr RUR_RecordWriteError()
{
    return sWriteError.load();
}

int64_t RUR_RecordLostBlocks()
{
    return sLostBlocks.load();
}

int64_t RUR_RecordBytesTotal()
{
    int64_t total = 0;
    for (int64_t b : gSGRecordBytes)
        total += b;
    return total;
}

int64_t RUR_RecordBytesWritten()
{
    int64_t total = 0;
    for (const auto& w : sWritten)
        total += w.load();
    return total;
}

int16_t RUR_SGFinishTake()
{
    if (!sTakeRuns)
        return 0;
    gSGRecording.store(false);
    if (sDriverTake.exchange(false))
    {
        // The switch reads the mode once as it begins: after the mode is idle, wait until a switch
        // already past that point lets go, then the ring and the block are the main thread's again.
        StopDriverCapture(RUR_CurrentASIODriver());
    }
    else if (gSG)
        SGStop(gSG);
    // The capture thread has let go: the slot it was filling is the take's last block.
    if (sRing.slots)
    {
        Slot& last = sRing.slots[size_t(sRing.fill)];
        if (last.state.load() == kFilling)
        {
            if (sRing.fillPos > 0)
            {
                last.length = sRing.fillPos;
                last.state.store(kFull, std::memory_order_release);
            }
            else
                last.state.store(kFree);
        }
    }
    RUR_RecordWriter();
    PBWaitAllComplete();
    const int16_t segments = int16_t(std::min<int>(gNumRecordedFiles + 1, kRecordSegments));
    const int16_t files = sTakeIsSplit ? 2 : 1;
    // Each file holds whole frames of its own (one sample a frame in a split take's files).
    const int32_t fileFrameBytes = BytesPerFrame() / files;
    for (int16_t i = 0; i < segments; ++i)
    {
        // What reached the disk, in whole frames, and in a split take what both files hold: a failed
        // write leaves no partial frame behind.
        int64_t frames = INT64_MAX;
        for (int16_t side = 0; side < files; ++side)
            frames = std::min(frames, sWritten[RUR_RecordFileSlot(i, side)].load() / fileFrameBytes);
        gSGRecordFrames[i] = frames;
        gSGRecordBytes[i] = frames * BytesPerFrame();
        for (int16_t side = 0; side < files; ++side)
        {
            const int16_t file = RUR_RecordFileSlot(i, side);
            const int16_t ref = gSGRecordFileFRN[file];
            SetEOF(ref, RUR_RecordDataOffset() + frames * fileFrameBytes);
            if (!sTakeIsSD2)
            {
                const OSErr err = WriteHeader(ref, frames * fileFrameBytes);
                if (err != noErr)
                    FileErrorText(err, "Writing the header of the recording.");
            }
            FSClose(ref);
            gSGRecordFileFRN[file] = 0;
        }
    }
    CloseSegmentFiles();
    // The Transport's read-out counted the blocks written while the take ran; the block the input was
    // filling at the stop, and what the disk refused, are known only now: it shows the take's length
    // as saved.
    WT_DrawRecordTime(double(gSGRecordRateL), gTransport, gTransportTimePosition);
    if (sTakeIsSD2)
        for (int16_t i = 0; i < segments; ++i)
            for (int16_t side = 0; side < files; ++side)
                AddFormatStrings(RUR_RecordFileSlot(i, side));
    if (segments == 1 && !sTakeIsSplit && gSGRecordCompressor == kRawSoundFormat && gSGRecordOverview &&
        gSGRecordOverviewCount >= gSGRecordFrames[0] / kOverviewBlock * 2 * Channels())
        WriteOverview(0);
    gNumRecordedFiles = segments;
    sRing = Ring{};
    sTakeRuns = false;
    return segments;
}

void RUR_SGDeleteTakeFiles(int16_t first)
{
    for (int i = std::max<int16_t>(first, 0) * (sTakeIsSplit ? 2 : 1); i < kRecordFileSlots; ++i)
    {
        if (gSGRecordFileFRN[i] > 0)
        {
            FSClose(gSGRecordFileFRN[i]);
            gSGRecordFileFRN[i] = 0;
        }
        if (gSGRecordFile[i].name[0] > 0)
        {
            const OSErr err = FSpDelete(&gSGRecordFile[i]);
            if (err != noErr && err != fnfErr)
                FileErrorText(err, "Deleting audio recording.");
            gSGRecordFile[i].name[0] = 0;
        }
    }
}

Boolean RUR_RecordThroughDriver()
{
    const ASIODriverRecord* d = RUR_CurrentASIODriver();
    return gSoundOutputDevice == kOutputDeviceDriver && d && d->buffersCreated && d->bufferSize > 0 &&
           d->inputsUsed >= 1;
}

namespace
{

// The rate the device itself runs at, which a take is recorded at: a device of one rate (a JACK
// server's) names it as its only rate range, whatever rate playback last had it convert from; another
// device runs at the rate last set. 0 when the driver answers neither.
double DeviceRate(ASIODriverRecord* d)
{
    if (!d)
        return 0.0;
    if (d->entry.getInputSampleRates)
    {
        const double* pairs = nullptr;
        if (d->entry.getInputSampleRates(&pairs) == 2 && pairs && pairs[0] == pairs[1] && pairs[0] >= 1.0)
            return pairs[0];
    }
    double rate = 0;
    if (d->entry.getSampleRate)
        d->entry.getSampleRate(&rate);
    return rate;
}

} // namespace

OSType RUR_ASIODetermineRecordSettings()
{
    const double rate = DeviceRate(RUR_CurrentASIODriver());
    if (rate >= 1)
    {
        gSGRecordRateL = int32_t(std::lround(rate));
        gSGRecordRate = gSGRecordRateL < 65536 ? UnsignedFixed(gSGRecordRateL) << 16 : 0;
    }
    gSGRecordCompressor = kRawSoundFormat;
    return kRawSoundFormat;
}

OSErr RUR_ASIOStartRecording(Boolean justMonitor, Boolean justMeter)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!RUR_RecordThroughDriver() || !d || sDriverTake.load())
        return paramErr;
    RUR_ASIOStopRecording();
    RUR_ASIODetermineRecordSettings();
    // The input is taken at the device's own rate, sample for sample: a conversion that playback of a
    // document at another rate left in place is removed first.
    double hostRate = 0;
    if (d->entry.getSampleRate)
        d->entry.getSampleRate(&hostRate);
    if (gSGRecordRateL > 0 && hostRate != double(gSGRecordRateL) && d->entry.setSampleRate &&
        d->entry.setSampleRate(double(gSGRecordRateL)) == kASIOOK)
        d->rate.store(double(gSGRecordRateL));
    // The input is heard on the outputs as the record settings choose; monitoring or metering alone
    // only keep the blocks from being written.
    if (!PrepareDriverCapture(d, RUR_RecordFlag(RecordFlag::monitorInput)))
        return memFullErr;
    const bool take = !justMonitor && !justMeter;
    (take ? sDriverTake : sDriverMetering).store(true);
    d->recordFlag = 1;
    d->mode.store(kASIOModeRecording);
    return noErr;
}

void RUR_ASIOStopRecording()
{
    if (!sDriverMetering.load())
        return;
    StopDriverCapture(RUR_CurrentASIODriver());
    sDriverMetering.store(false);
}

Boolean RUR_ASIORecordEntry(int32_t half)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    const bool take = sDriverTake.load(std::memory_order_acquire);
    if (!d || !d->recordFlag || (!take && !sDriverMetering.load(std::memory_order_acquire)) || sDriverBlock.empty())
        return false;
    const int16_t channels = Channels();
    const int16_t bits = Bits();
    const int width = bits / 8;
    const int32_t frames = d->bufferSize;
    uint8_t* out = reinterpret_cast<uint8_t*>(sDriverBlock.data());
    bool monitored = sDriverMonitor.load(std::memory_order_relaxed);
    const uint8_t* inputs[2] = {nullptr, nullptr};
    for (int c = 0; c < channels; ++c)
    {
        inputs[c] = static_cast<const uint8_t*>(d->bufferInfos[d->outputBuffers + c].buffers[half & 1]);
        if (!inputs[c])
            return false;
    }
    // Through the inserts: the pair's samples, interleaved as 32-bit values, run through the chain, so
    // that what is recorded, metered and monitored is the processed signal. The switch never waits
    // for the plug-in lock: while the main thread holds it, the block is taken as it came.
    int32_t* processed = nullptr;
    if (sDriverThroughInserts.load(std::memory_order_relaxed) && gASIOVSTRecBuffer)
        if (RURInsertChain chain = gInsertChain.load(std::memory_order_acquire);
            chain && gInsertsActive.load(std::memory_order_relaxed) && ZS_TryAcquire() == 0)
        {
            processed = reinterpret_cast<int32_t*>(gASIOVSTRecBuffer);
            for (int32_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                    processed[size_t(f) * size_t(channels) + size_t(c)] = DriverSample(inputs[c], sDriverTypes[c], f);
            chain(reinterpret_cast<Ptr>(processed), channels, frames, 32);
            ZS_Release(0);
        }
    const uint32_t now = TickCount();
    for (int c = 0; c < channels; ++c)
    {
        const uint8_t* in = inputs[c];
        // Monitoring: the first output pair hears the input (a mono take on both sides).
        uint8_t* monitor[2] = {nullptr, nullptr};
        int32_t monitorTypes[2] = {2, 2};
        if (monitored)
            for (int o = 0; o < 2; ++o)
                if (o == c || (channels == 1 && o == 1))
                {
                    monitor[o] = static_cast<uint8_t*>(d->bufferInfos[o].buffers[half & 1]);
                    const int32_t channel = d->bufferInfos[o].channelNum;
                    monitorTypes[o] = channel >= 0 && channel < d->outputCount ? d->outputTypes[channel] : -1;
                    if (!monitor[o] || monitorTypes[o] < 0)
                        monitored = false;
                }
        // The peak and the clip test on the take's scale: 16-bit values for a 16-bit take, 32-bit
        // values above; two full-scale values in a row clip (packed 24-bit input is not tested).
        const bool wide = bits > 16;
        const int64_t fullScale = wide ? 2147483647 : 32767;
        const bool testClip = sDriverTypes[c] != 1;
        int64_t peak = 0;
        int fullInARow = 0;
        bool clipped = false;
        for (int32_t f = 0; f < frames; ++f)
        {
            const int32_t sample = processed ? processed[size_t(f) * size_t(channels) + size_t(c)]
                                             : DriverSample(in, sDriverTypes[c], f);
            const uint32_t v = uint32_t(sample);
            uint8_t* at = out + (size_t(f) * size_t(channels) + size_t(c)) * size_t(width);
            for (int b = 0; b < width; ++b)
                at[b] = uint8_t(v >> (24 - 8 * b));
            if (monitored)
                for (int o = 0; o < 2; ++o)
                    if (monitor[o])
                        PutDriverSample(monitor[o], monitorTypes[o], f, sample);
            const int64_t value = wide ? int64_t(sample) : int64_t(sample >> 16);
            const int64_t magnitude = value < 0 ? -value : value;
            peak = std::max(peak, magnitude);
            fullInARow = testClip && magnitude >= fullScale ? fullInARow + 1 : 0;
            clipped = clipped || fullInARow >= 2;
        }
        const int32_t peak16 = int32_t(std::min<int64_t>(wide ? peak >> 16 : peak, 32767));
        for (int m = c; m < (channels == 1 ? 2 : c + 1); ++m)
        {
            ShowDriverPeak(m, peak16, now);
            if (clipped)
                (m == 0 ? gASIOMeters.leftClip : gASIOMeters.rightClip).store(1, std::memory_order_relaxed);
        }
    }
    if (take)
    {
        long offset = 0;
        ourSGDataFunction(nullptr, sDriverBlock.data(), long(frames) * channels * width, &offset, 0, 0,
                          seqGrabWriteAppend, 0);
    }
    return monitored;
}

void RUR_StartLiveRedux()
{
    ReleaseOverview();
    ResetGroup();
    const int64_t capacity = MinuteOfOverview();
    gSGRecordOverview = NewHandle(Size(capacity) * Size(sizeof(int32_t)));
    if (gSGRecordOverview)
        sOverviewCapacity = capacity;
}

void RUR_DisposeLiveRedux()
{
    ReleaseOverview();
    ResetGroup();
}

void RUR_CalculateLiveRedux(const uint8_t* block, int32_t length)
{
    if (!gSGRecordOverview || gSGRecordCompressor != kRawSoundFormat || !block || length <= 0)
        return;
    const int16_t bits = Bits(), channels = Channels();
    const int32_t bpf = BytesPerFrame();
    int32_t frames = length / bpf;
    // The groups this block completes, with the frames the last block left open.
    if (!OverviewRoom(int64_t(sGroup.frames + frames) / kOverviewBlock * 2 * channels))
        return;
    auto* store = reinterpret_cast<int32_t*>(*gSGRecordOverview);
    const uint8_t* at = block;
    while (frames > 0)
    {
        const int32_t n = std::min(frames, kOverviewBlock - sGroup.frames);
        RUR_CalculateReduxFrame(at, n, bits, channels, &sGroup.max[0], &sGroup.max[1], &sGroup.min[0],
                                &sGroup.min[1]);
        sGroup.frames += n;
        at += size_t(n) * size_t(bpf);
        frames -= n;
        if (sGroup.frames == kOverviewBlock)
        {
            for (int c = 0; c < channels; ++c)
            {
                store[gSGRecordOverviewCount++] = sGroup.min[c];
                store[gSGRecordOverviewCount++] = sGroup.max[c];
            }
            ResetGroup();
        }
    }
}

int32_t Read24(const uint8_t* at)
{
    const int32_t v = (int32_t(at[0]) << 16) | (int32_t(at[1]) << 8) | int32_t(at[2]);
    return v & 0x800000 ? v - 16777216 : v;
}

void RUR_CalculateReduxFrame(const uint8_t* samples, int32_t frames, int16_t bits, int16_t channels,
                             int32_t* leftMax, int32_t* rightMax, int32_t* leftMin, int32_t* rightMin)
{
    const int width = bits / 8;
    int32_t* maxs[2] = {leftMax, rightMax};
    int32_t* mins[2] = {leftMin, rightMin};
    for (int32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const uint8_t* at = samples + (size_t(f) * size_t(channels) + size_t(c)) * size_t(width);
            int32_t v;
            if (width == 3)
                v = Read24(at);
            else if (width == 4)
                v = int32_t(platform::ReadBE32(at, 0));
            else
                v = int16_t(platform::ReadBE16(at, 0));
            if (v > *maxs[c])
                *maxs[c] = v;
            if (v < *mins[c])
                *mins[c] = v;
        }
}
