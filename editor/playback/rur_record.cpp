/*
 * Records sound input, from the Sequence Grabber or the audio driver, into a take of temporary
 * files. Both inputs end in ourSGDataFunction, which only copies into a ring of slots;
 * RUR_RecordWriter, which has to be called regularly during the take, hands full slots to
 * asynchronous writes, and WriteCompletion frees them. A slot therefore moves from kFree through
 * kFilling, kFull and kWriting back to kFree, and its state says who may touch it.
 * RUR_SGStartRecording prepares files, ring and overview before input starts, and RUR_SGFinishTake
 * stops input first, then flushes, trims and closes the files.
 */
#include "editor/playback/rur_record.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/formats/rur_aiff.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_transport_time.h"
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

// The compressor is compared with kRawSoundFormat before an overview is built or saved, so the two
// constants have to stay equal.
static_assert(kRecordRawFormat == kRawSoundFormat);

namespace
{
constexpr OSType kCreator = platform::FourCC("veVA");
constexpr OSType kAIFFType = platform::FourCC("AIFF");
constexpr OSType kSD2Type = platform::FourCC("Sd2f");
constexpr ResType kStringType = platform::FourCC("STR ");

// At an eighth of a second a slot, 64 slots let the disk fall about eight seconds behind before
// input is lost.
constexpr int kRingSlots = 64;

using enum RecordState::SlotState;
using Slot = RecordState::Slot;
using SlotWrite = RecordState::SlotWrite;
using Ring = RecordState::Ring;
using Group = RecordState::Group;

// Whether the driver's input type can give samples of this width.
bool DriverTypeGives(int32_t type, int16_t bits)
{
    // The type -1, stored for a channel outside the driver's inputs, ends in the default case, so
    // a take on such a channel is refused before any file is made.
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

// A 32-bit full-scale value written as one output sample of the type, in this processor's byte order.
void PutDriverSample(uint8_t* buffer, int32_t type, int32_t frame, int32_t value)
{
    // Expects the same full-scale form that DriverSample returns, so a sample can go from an input
    // of one type to an output of another without scaling. Narrower types lose the low bits
    // without rounding.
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
        // The lowest byte is dropped: 0x12345678 becomes 0x123456 and is stored as 56, 34, 12.
        const uint32_t v = uint32_t(value) >> 8;
        uint8_t* at = buffer + size_t(frame) * 3;
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
        at[2] = uint8_t(v >> 16);
        break;
    }
    case 27:
    {
        // The mask clears the sign bits that the shift brings down, so the top byte of the word is
        // 0: -256 becomes 0x00FFFFFF.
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
        // The shift is done on an unsigned value so that a negative sample keeps its bits: -1
        // becomes 0xFFFF0000, which is -65536.
        return int32_t(uint32_t(uint16_t(v)) << 16);
    }
    case 1:
    {
        // Packed 24-bit samples in this processor's byte order (least significant byte first).
        const uint8_t* at = buffer + size_t(frame) * 3;
        const uint32_t v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
        // Moving the sample up by 8 puts its sign bit at bit 31, so no separate sign extension is
        // needed: 0x800000 becomes the most negative 32-bit value.
        return int32_t(v << 8);
    }
    case 27:
    {
        uint32_t w;
        std::memcpy(&w, buffer + size_t(frame) * 4, 4);
        // The word's top byte is masked off first, so whatever the driver leaves there has no
        // effect on the sample.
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
    // A width of zero or less counts as 16, so divisions by the frame size never meet 0 through an
    // unset preference.
    return ThePreferences().gSGRecordBits > 0 ? ThePreferences().gSGRecordBits : 16;
}

int16_t Channels()
{
    // Anything but 2 counts as mono. The result is therefore 1 or 2, which keeps indexes into the
    // two-element channel arrays in range.
    return ThePreferences().gSGRecordChannels == 2 ? 2 : 1;
}

int32_t BytesPerFrame()
{
    // A 24-bit stereo frame is 3 x 2 = 6 bytes. This is the interleaved frame of the ring, also in
    // a split take, whose files hold half of it per frame.
    return Bits() / 8 * Channels();
}

void WriteCompletion(ParmBlkPtr pb)
{
    // The parameter block's address is taken as the address of the whole SlotWrite, so pb has to
    // stay at the very start of that structure.
    auto* write = reinterpret_cast<SlotWrite*>(pb);
    const OSErr err = pb->ioParam.ioResult.load(std::memory_order_acquire);
    // Until the first failure every write counts; the failing one with the bytes it did write.
    if (ThePlayback().record.sWriteError.load() == noErr)
        ThePlayback().record.sWritten[write->file].fetch_add(pb->ioParam.ioActCount);
    if (err != noErr || pb->ioParam.ioActCount != pb->ioParam.ioReqCount)
    {
        // Only the first failure is kept: the exchange succeeds just while the error is still
        // noErr. A write that reports success but moved fewer bytes than asked is recorded as a
        // full disk.
        OSErr expected = noErr;
        ThePlayback().record.sWriteError.compare_exchange_strong(expected, err != noErr ? err : OSErr(dskFulErr));
    }
    // In a split take two writes share the slot. The completion that takes the count from 1 to 0
    // frees it, so the capture side cannot refill memory that the other write still reads.
    if (write->slot->pending.fetch_sub(1) == 1)
        write->slot->state.store(kFree, std::memory_order_release);
}

// The AIFF header of a take: FORM, COMM (channels, frames, bits, the rate as an 80-bit number) and
// the SSND header; the samples follow at kAIFFRecordDataOffset.
void AIFFHeader(uint8_t out[kAIFFRecordDataOffset], int64_t dataBytes, int16_t channels)
{
    // 6000 bytes of 24-bit stereo make 1000 frames; the channel count is passed in because a file
    // of a split stereo take is mono.
    const int32_t frames = int32_t(dataBytes / (Bits() / 8 * channels));
    const uint32_t bytes = uint32_t(dataBytes);
    std::memcpy(out, "FORM", 4);
    // A chunk's size leaves out its own eight bytes of name and size, hence the - 8 for FORM.
    platform::WriteBE32(out + 4, bytes + kAIFFRecordDataOffset - 8);
    std::memcpy(out + 8, "AIFFCOMM", 8);
    // The 18 bytes are 2 for channels, 4 for frames, 2 for bits and 10 for the rate, which places
    // the next chunk at 20 + 18 = 38.
    platform::WriteBE32(out + 16, 18);
    platform::WriteBE16(out + 20, uint16_t(channels));
    platform::WriteBE32(out + 22, uint32_t(frames));
    platform::WriteBE16(out + 26, uint16_t(Bits()));
    dtox80(double(ThePreferences().gSGRecordRateL), out + 28);
    std::memcpy(out + 38, "SSND", 4);
    // The size takes in the two 4-byte zeros that follow, offset and block size, as well as the
    // samples.
    platform::WriteBE32(out + 42, bytes + 8);
    platform::WriteBE32(out + 46, 0);
    platform::WriteBE32(out + 50, 0);
}

// The header of one file of the take: each file of a split take is mono.
OSErr WriteHeader(int16_t refNum, int64_t dataBytes)
{
    uint8_t header[kAIFFRecordDataOffset];
    // Used twice for each AIFF file: with 0 bytes when the file is made, to reserve the header's
    // space, and with the true length when the take ends.
    AIFFHeader(header, dataBytes, ThePlayback().record.sTakeIsSplit ? 1 : Channels());
    OSErr err = SetFPos(refNum, fsFromStart, 0);
    int32_t count = kAIFFRecordDataOffset;
    if (err == noErr)
        err = FSWrite(refNum, &count, header);
    return err;
}

void ResetGroup()
{
    ThePlayback().record.sGroup = Group{};
}

// A minute of overview entries at the take's rate, in values.
int64_t MinuteOfOverview()
{
    // At 44,100 Hz with 256-frame groups this is 10,335 groups, or 41,340 values in stereo, a
    // minimum and a maximum per channel. The lower bound on the rate keeps the result above 0,
    // without which the growing loop in OverviewRoom could not end.
    return int64_t(std::max(ThePreferences().gSGRecordRateL, kOverviewBlock)) * 60 / kOverviewBlock * 2 *
           Channels();
}

void ReleaseOverview()
{
    if (ThePlayback().record.gSGRecordOverview)
        DisposeHandle(ThePlayback().record.gSGRecordOverview);
    // Pointer, count and capacity are cleared together, since a null handle is how the other
    // routines see that this take has no overview.
    ThePlayback().record.gSGRecordOverview = nullptr;
    ThePlayback().record.gSGRecordOverviewCount = 0;
    ThePlayback().record.sOverviewCapacity = 0;
}

// Makes room for more values: the capacity grows a minute of entries at a time until they fit, and
// the block is made that size and 16 KB more. A failure releases the store.
bool OverviewRoom(int64_t more)
{
    // With a capacity of 41,340 and 41,000 values stored, 600 more need 41,600, so one step takes
    // the capacity to 82,680.
    const int64_t needed = ThePlayback().record.gSGRecordOverviewCount + more;
    if (needed <= ThePlayback().record.sOverviewCapacity)
        return true;
    int64_t capacity = ThePlayback().record.sOverviewCapacity;
    while (capacity < needed)
        capacity += MinuteOfOverview();
    // Resizing may move the block, so a pointer taken from the handle earlier is no good after
    // this call.
    SetHandleSize(ThePlayback().record.gSGRecordOverview, Size(capacity) * Size(sizeof(int32_t)) + 16384);
    if (MemError() != noErr)
    {
        // Recording itself goes on: with the handle null, later blocks skip the overview and
        // RUR_SGFinishTake does not save one.
        ReleaseOverview();
        return false;
    }
    ThePlayback().record.sOverviewCapacity = capacity;
    return true;
}

void WriteOverview(int16_t segment)
{
    const int16_t channels = Channels();
    const int32_t width = Bits() <= 16 ? 2 : 4;
    const int64_t size = RUR_StoredReduxSize(int32_t(ThePlayback().record.gSGRecordFrames[segment]), channels, Bits());
    if (size <= 0)
        return;
    // The block starts cleared, so entries beyond the values collected, such as one for a last
    // incomplete group, are 0.
    Handle data = NewHandleClear(Size(size));
    if (!data)
        return;
    auto* out = reinterpret_cast<uint8_t*>(*data);
    // Bounded both by what was collected and by what the resource holds, so neither block is
    // overrun.
    const size_t values = size_t(std::min<int64_t>(ThePlayback().record.gSGRecordOverviewCount, size / width));
    const auto* stored = reinterpret_cast<const int32_t*>(*ThePlayback().record.gSGRecordOverview);
    for (size_t i = 0; i < values; ++i)
    {
        // The store keeps every value in 32 bits; a take of up to 16 bits saves 2 bytes a value, a
        // wider one 4.
        if (width == 2)
            platform::WriteBE16(out + i * 2, uint16_t(int16_t(stored[i])));
        else
            platform::WriteBE32(out + i * 4, uint32_t(stored[i]));
    }
    // Opening the fork makes it the current resource file, which AddResource then writes to. The
    // caller's file is put back on each way out.
    const int16_t saved = CurResFile();
    FSSpec spec = ThePlayback().record.gSGRecordFile[segment];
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
    // After a successful add the resource file owns the handle and closing the file releases it;
    // after a failed one it is still ours to dispose of.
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
    FSSpec spec = ThePlayback().record.gSGRecordFile[file];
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
    // The sample size is given in bytes, so a 24-bit take stores the text 3, as a length byte of 1
    // followed by that digit.
    const Entry entries[] = {{1000, "sample-size", long(Bits() / 8)},
                             {1001, "sample-rate", long(ThePreferences().gSGRecordRateL)},
                             {1002, "channels", long(ThePlayback().record.sTakeIsSplit ? 1 : Channels())}};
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
        // An older string with the same number goes first, so that only one answers to it.
        // Removing a resource detaches its handle from the file, which is why it has to be
        // disposed of separately.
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
    // Setting the reference to 0 marks the slot as closed, so a later pass, here or in
    // RUR_SGDeleteTakeFiles, does not close the same number again after the system has given it to
    // another file.
    for (int i = 0; i < kRecordFileSlots; ++i)
        if (ThePlayback().record.gSGRecordFileFRN[i] > 0)
        {
            FSClose(ThePlayback().record.gSGRecordFileFRN[i]);
            ThePlayback().record.gSGRecordFileFRN[i] = 0;
        }
}

} // namespace

namespace
{
void ShowDriverPeak(int c, int32_t peak, uint32_t now)
{
    // A rise shows at once, a fall only when more than 3 ticks have passed since the last rise.
    // After a peak of 9000 at tick 100, one of 4000 is ignored at tick 103 and shown at 104. An
    // equal peak renews the wait, and the unsigned difference stays right when the tick count
    // wraps.
    std::atomic<int32_t>& shown = c == 0 ? ThePlayback().meters.gASIOMeters.left : ThePlayback().meters.gASIOMeters.right;
    if (peak >= shown.load(std::memory_order_relaxed))
    {
        shown.store(peak, std::memory_order_relaxed);
        ThePlayback().record.sLastMeterRise[c] = now;
    }
    else if (uint32_t(now - ThePlayback().record.sLastMeterRise[c]) > 3)
        shown.store(peak, std::memory_order_relaxed);
}

// Readies the switch's side of capture: the input types of the pair, the block one half converts into,
// the monitor choice, the inserts. Main thread, while the switch does not capture.
bool PrepareDriverCapture(ASIODriverRecord* d, bool monitor)
{
    const int16_t channels = Channels();
    for (int c = 0; c < channels; ++c)
    {
        // The input buffers follow the output buffers in bufferInfos, hence the offset. A channel
        // number outside the driver's inputs becomes type -1.
        const int32_t channel = d->bufferInfos[d->outputBuffers + c].channelNum;
        ThePlayback().record.sDriverTypes[c] = channel >= 0 && channel < d->inputCount ? d->inputTypes[channel] : -1;
    }
    try
    {
        // The block is allocated here, on the main thread, so that RUR_ASIORecordEntry can convert
        // into it without allocating during the driver's switch.
        ThePlayback().record.sDriverBlock.assign(size_t(d->bufferSize) * size_t(BytesPerFrame()), 0);
    }
    catch (const std::bad_alloc&)
    {
        ThePlayback().record.sDriverBlock = std::vector<char>();
        ErrMessText(
            "Zeph™ does not have enough RAM to record.  Close some audio documents or give Zeph™ more "
            "RAM from the Finder.",
            0);
        return false;
    }
    ThePlayback().record.sDriverMonitor.store(monitor);
    // Ten ticks back lies beyond the 3-tick wait of ShowDriverPeak, so the first peak is shown
    // even if it is lower than what the meter holds.
    const uint32_t before = TickCount() - 10;
    ThePlayback().record.sLastMeterRise[0] = ThePlayback().record.sLastMeterRise[1] = before;
    // The inserts learn the driver's rate and buffer before the input reaches them.
    ThePlayback().record.sDriverThroughInserts.store(ThePreferences().gRecordWithVST != 0);
    if (ThePreferences().gRecordWithVST)
        if (RURInsertPreparation prepare = gInsertPreparation.load(); prepare && gInsertsActive.load())
        {
            // The rate the driver reports is preferred; the recording preference stands in when
            // the driver gives none.
            double rate = 0;
            if (d->entry.getSampleRate)
                d->entry.getSampleRate(&rate);
            prepare(rate > 0 ? rate : double(ThePreferences().gSGRecordRateL));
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
    while (ThePlayback().driverPlay.gInASIOInterrupt.load() != 0)
        std::this_thread::yield();
    d->recordFlag = 0;
    // The levels are cleared after the wait, because a switch still running could put its last
    // peak back on the meters.
    ThePlayback().meters.gASIOMeters.left.store(0);
    ThePlayback().meters.gASIOMeters.right.store(0);
}

} // namespace

Boolean RUR_RecordIsSplit()
{
    return ThePlayback().record.sTakeIsSplit;
}

int16_t RUR_RecordFileSlot(int16_t segment, int16_t side)
{
    // In a split take segment 3 uses slots 6 for the left side and 7 for the right; otherwise
    // segment and slot are the same and the side is ignored.
    return ThePlayback().record.sTakeIsSplit ? int16_t(2 * segment + side) : segment;
}

int32_t RUR_RecordDataOffset()
{
    // A Sound Designer II file has bare samples in its data fork, its format being kept in the
    // strings that AddFormatStrings adds, so its samples start at 0.
    return ThePlayback().record.sTakeIsSD2 ? 0 : kAIFFRecordDataOffset;
}

OSType RUR_RecordFileType()
{
    return ThePlayback().record.sTakeIsSD2 ? kSD2Type : kAIFFType;
}

int16_t RUR_RecordFileFormat()
{
    // The preference block holds the format in bytes 0 and 1 and the disk choice in bytes 2 and 3,
    // both with the high byte first whatever the processor.
    return int16_t(platform::ReadBE16(ThePreferences().gOurRecordState, 0));
}

void RUR_SetRecordFileFormat(int16_t format)
{
    platform::WriteBE16(ThePreferences().gOurRecordState, uint16_t(format));
}

int16_t RUR_RecordDiskChoice()
{
    return int16_t(platform::ReadBE16(ThePreferences().gOurRecordState, 2));
}

void RUR_SetRecordDiskChoice(int16_t choice)
{
    platform::WriteBE16(ThePreferences().gOurRecordState + 2, uint16_t(choice));
}

Boolean RUR_RecordFlag(RecordFlag flag)
{
    // The flag's numeric value is its byte offset in the same block that holds the format and the
    // disk choice, so renumbering RecordFlag would change what saved preferences mean.
    return ThePreferences().gOurRecordState[int(flag)] != 0;
}

void RUR_SetRecordFlag(RecordFlag flag, Boolean on)
{
    ThePreferences().gOurRecordState[int(flag)] = on ? 1 : 0;
}

Boolean RUR_InitQuickTime()
{
    // An open component is reused, so the call can be repeated freely. One that opens but does not
    // initialize is closed and forgotten, and the next call starts over.
    if (ThePlayback().record.gSG)
        return true;
    ThePlayback().record.gSG = OpenDefaultComponent(SeqGrabComponentType, 0);
    if (!ThePlayback().record.gSG || SGInitialize(ThePlayback().record.gSG) != noErr)
    {
        if (ThePlayback().record.gSG)
            CloseComponent(ThePlayback().record.gSG);
        ThePlayback().record.gSG = nullptr;
        return false;
    }
    return true;
}

void RUR_CloseQuickTime()
{
    // The channel belongs to the component, so it has to go while the component is still open.
    RUR_SGDisposeSoundChannel();
    if (ThePlayback().record.gSG)
        CloseComponent(ThePlayback().record.gSG);
    ThePlayback().record.gSG = nullptr;
}

OSErr RUR_SGSetupSoundChannel()
{
    if (!ThePlayback().record.gSG && !RUR_InitQuickTime())
        return badComponentInstance;
    // An existing channel is kept as it is, without applying the preferences again; changed
    // settings take effect only after RUR_SGDisposeSoundChannel.
    if (ThePlayback().record.gSGSound)
        return noErr;
    OSErr err = SGNewChannel(ThePlayback().record.gSG, SoundMediaType, &ThePlayback().record.gSGSound);
    if (err == noErr)
        err = SGSetChannelUsage(ThePlayback().record.gSGSound, seqGrabRecord | seqGrabPreview);
    // The 16.16 form holds rates below 65,536 Hz; higher ones go in whole hertz.
    const int32_t rate = ThePreferences().gSGRecordRateL > 0 ? ThePreferences().gSGRecordRateL : 44100;
    // From here each step runs only while err is still noErr, so the first failure is the one
    // returned. 44,100 shifted by 16 fits an unsigned 32-bit value, whereas 65,536 would shift out
    // entirely and leave 0.
    if (err == noErr)
        err = rate < 65536 ? SGSetSoundInputRate(ThePlayback().record.gSGSound, UnsignedFixed(rate) << 16)
                           : SGSetSoundInputRateHz(ThePlayback().record.gSGSound, rate);
    if (err == noErr)
        err = SGSetSoundInputParameters(
            ThePlayback().record.gSGSound,
            ThePreferences().gSGRecordBits > 0 ? ThePreferences().gSGRecordBits : 16,
            ThePreferences().gSGRecordChannels > 0 ? ThePreferences().gSGRecordChannels : 2,
            kSoundNotCompressed);
    if (err == noErr)
        err = SGSetDataProc(ThePlayback().record.gSG, &ourSGDataFunction, 0);
    ThePlayback().record.gSGLastBufferSize = 0;
    // A half-configured channel is not kept, because the test at the top would take it for a
    // finished one on the next call.
    if (err != noErr)
        RUR_SGDisposeSoundChannel();
    return err;
}

void RUR_SGDisposeSoundChannel()
{
    if (ThePlayback().record.gSG && ThePlayback().record.gSGSound)
        SGDisposeChannel(ThePlayback().record.gSG, ThePlayback().record.gSGSound);
    ThePlayback().record.gSGSound = nullptr;
}

OSErr RUR_SGStartPreview()
{
    if (!ThePlayback().record.gSGSound)
        return badSGChannel;
    return SGStartPreview(ThePlayback().record.gSG);
}

OSErr PrepareRecordingHardware2()
{
    ThePlayback().record.deviceRefNum = SGGetSoundInputDriver(ThePlayback().record.gSGSound);
    // Emptied first, so that a device that does not give its name shows none instead of the
    // previous device's.
    ThePlayback().record.gInputDeviceName[0] = 0;
    SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siDeviceName, ThePlayback().record.gInputDeviceName);
    int32_t gain = 0x10000;
    // The stored gain changes only when the device answers; otherwise the earlier level stays.
    if (SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siInputGain, &gain) == noErr)
        ThePlayback().record.gInputGainLevel = gain;
    int16_t on = 1;
    // The request is made a second time only if the first one fails, and either success counts as
    // having metering.
    ThePlayback().record.HAS_METERING = SPBSetDeviceInfo(ThePlayback().record.deviceRefNum, siLevelMeterOnOff, &on) == noErr ||
                   SPBSetDeviceInfo(ThePlayback().record.deviceRefNum, siLevelMeterOnOff, &on) == noErr;
    int16_t options = 0;
    ThePlayback().record.HAS_OPTIONS = SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siOptionsDialog, &options) == noErr && options != 0;
    return noErr;
}

OSErr DoRecordingOptions()
{
    int16_t show = 1;
    const OSErr err = SPBSetDeviceInfo(SGGetSoundInputDriver(ThePlayback().record.gSGSound), siOptionsDialog, &show);
    if (err != noErr)
    {
        ErrMessText("There are no settings for this recording device.", 0);
        return err;
    }
    // The dialog may have changed the device's gain, so what was read from the device earlier is
    // read again.
    PrepareRecordingHardware2();
    return noErr;
}

Boolean DoRecordMonitor(Boolean on)
{
    int16_t volume = on ? 7 : 0;
    return SPBSetDeviceInfo(SGGetSoundInputDriver(ThePlayback().record.gSGSound), siPlayThruOnOff, &volume) == noErr;
}

Boolean DoGainControl(Boolean on)
{
    int16_t value = on ? 1 : 0;
    return SPBSetDeviceInfo(SGGetSoundInputDriver(ThePlayback().record.gSGSound), siAGCOnOff, &value) == noErr;
}

Boolean RUR_DeviceHasGainControl()
{
    int16_t value = 0;
    // The result says whether the device has automatic gain control, not whether it is on; the on
    // or off value goes to rpuGainControl, which stays unchanged when the device does not answer.
    if (SPBGetDeviceInfo(SGGetSoundInputDriver(ThePlayback().record.gSGSound), siAGCOnOff, &value) != noErr)
        return false;
    ThePlayback().record.rpuGainControl = value;
    return true;
}

int32_t GetCurrentSoundLevel()
{
    const long ref = SGGetSoundInputDriver(ThePlayback().record.gSGSound);
    int16_t meter[2] = {0, 0};
    if (!ThePlayback().record.gInputMetersInitialized)
    {
        // Once per metering period: the level meter is switched on when it is off.
        if (SPBGetDeviceInfo(ref, siLevelMeterOnOff, meter) == noErr && meter[0] == 0)
        {
            int16_t on = 1;
            SPBSetDeviceInfo(ref, siLevelMeterOnOff, &on);
        }
        ThePlayback().record.gInputMetersInitialized = 1;
    }
    int16_t levels[2] = {0, 0};
    // Two levels are packed into one number, left in the high 16 bits and right in the low: 100
    // and 50 give 0x00640032.
    if (SPBGetDeviceInfo(ref, siActiveLevels, levels) == noErr)
    {
        // A mono device answers one level: the meters show it on the left.
        return int32_t(uint32_t(uint16_t(levels[0])) << 16 |
                       uint16_t(ThePreferences().gSGRecordChannels == 2 ? levels[1] : 0));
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
    if (!ThePlayback().record.gSGSound)
        return;
    // The device's actual settings overwrite the preferences. Bits() and Channels() read those
    // preferences, so this has to run before a take derives its frame size, ring and file headers
    // from them.
    SGGetSoundInputParameters(ThePlayback().record.gSGSound, &ThePreferences().gSGRecordBits,
                              &ThePreferences().gSGRecordChannels, &ThePlayback().record.gSGRecordCompressor);
    ThePreferences().gSGRecordRateL = SGGetSoundInputRateHz(ThePlayback().record.gSGSound);
    ThePlayback().record.gSGRecordRate = SGGetSoundInputRate(ThePlayback().record.gSGSound);
}

OSErr ourSGDataFunction(SGChannel, Ptr p, long len, long* offset, intptr_t, TimeValue, int16_t writeType, intptr_t)
{
    // The offset answered is the current segment's byte count as the writer last queued it.
    *offset = long(ThePlayback().record.sQueuedBytes.load(std::memory_order_relaxed));
    // A reserve call only asks for the offset, which has been answered already; it brings no
    // samples.
    if (writeType == seqGrabWriteReserve)
        return noErr;
    // Without a ring there is no take to keep the block for, as in a preview, and it is dropped
    // without an error.
    if (!p || len <= 0 || !ThePlayback().record.sRing.slots)
        return noErr;
    Ring& r = ThePlayback().record.sRing;
    const char* from = p;
    long left = len;
    // A block may run across slots. With a capacity of 22,048 and 20,000 bytes filled, a block of
    // 4096 puts 2048 here and 2048 at the start of the next slot.
    while (left > 0)
    {
        Slot& slot = r.slots[size_t(r.fill)];
        // A slot in kFilling is one this side claimed in an earlier call and is still topping up.
        // Any other has to be claimed from kFree first, because in kFull or kWriting it belongs to
        // the writer and the disk.
        if (slot.state.load(std::memory_order_acquire) != kFilling)
        {
            int expected = kFree;
            if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
            {
                // Every slot is waiting for the disk: the rest of this block is lost.
                ThePlayback().record.sLostBlocks.fetch_add(1, std::memory_order_relaxed);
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
            // The length is set before the state, whose release order guarantees that a writer
            // seeing kFull also sees the length and all the copied samples.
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
    // A second start during a take answers noErr and leaves the running take alone.
    if (ThePlayback().record.sTakeRuns || ThePlayback().record.gSGRecording.load())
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
            ThePlayback().record.sDriverTypes[c] = channel >= 0 && channel < d->inputCount ? d->inputTypes[channel] : -1;
            if (!DriverTypeGives(ThePlayback().record.sDriverTypes[c], Bits()))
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
    // Formats 0 and 1 give AIFF, any other Sound Designer II. File type and split are fixed here
    // for the whole take, so that a preference changed meanwhile cannot alter the data offset or
    // the slot numbering of files already open.
    ThePlayback().record.sTakeIsSD2 = RUR_RecordFileFormat() != 1 && RUR_RecordFileFormat() != 0;
    ThePlayback().record.sTakeIsSplit = RUR_RecordFlag(RecordFlag::splitStereo) && Channels() == 2;
    const uint32_t stamp = TickCount();
    // All slots are cleared before the first file is made, so that cleaning up after a failure
    // halfway touches only files of this take.
    for (int i = 0; i < kRecordFileSlots; ++i)
    {
        ThePlayback().record.gSGRecordFileFRN[i] = 0;
        ThePlayback().record.gSGRecordFile[i].name[0] = 0;
    }
    for (int16_t segment = 0; segment < kRecordSegments; ++segment)
        for (int16_t side = 0; side < (ThePlayback().record.sTakeIsSplit ? 2 : 1); ++side)
        {
            const int16_t i = RUR_RecordFileSlot(segment, side);
            char name[40];
            // Each segment adds 1 to the start tick: at tick 5000 the first two are
            // RUR.temp.Rec.5000 and RUR.temp.Rec.5001, and a split take's right side has an R
            // before the number.
            std::snprintf(name, sizeof name, side ? "RUR.temp.Rec.R%ld" : "RUR.temp.Rec.%ld", long(stamp) + segment);
            Str255 pname;
            pname[0] = uint8_t(std::strlen(name));
            std::memcpy(pname + 1, name, pname[0]);
            FSMakeFSSpec(vRefNum, dirID, pname, &ThePlayback().record.gSGRecordFile[i]);
            FSpDelete(&ThePlayback().record.gSGRecordFile[i]);
            err = FSpCreate(&ThePlayback().record.gSGRecordFile[i], kCreator, RUR_RecordFileType(), 0);
            if (err != noErr)
            {
                FileErrorText(err, "Creating temporary file.");
                // This file was not made, so its name is cleared to keep the deletion that follows
                // from reporting on it.
                ThePlayback().record.gSGRecordFile[i].name[0] = 0;
                RUR_SGDeleteTakeFiles(0);
                RUR_SGDisposeSoundChannel();
                return err;
            }
            FSpCreateResFile(&ThePlayback().record.gSGRecordFile[i], kCreator, RUR_RecordFileType(), 0);
            err = FSpOpenDF(&ThePlayback().record.gSGRecordFile[i], fsRdWrPerm, &ThePlayback().record.gSGRecordFileFRN[i]);
            // Written with a length of 0 to fill the space before the samples, since the slots are
            // written straight at the data offset.
            if (err == noErr && !ThePlayback().record.sTakeIsSD2)
                err = WriteHeader(ThePlayback().record.gSGRecordFileFRN[i], 0);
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
    // At 44,100 Hz this is 5512 frames, or 22,048 bytes of 16-bit stereo. A very low rate still
    // gets one whole overview group per slot.
    const int32_t frames = std::max<int32_t>(kOverviewBlock, ThePreferences().gSGRecordRateL / 8);
    ThePlayback().record.sRing.capacity = frames * bpf;
    ThePlayback().record.sRing.bytes.assign(size_t(ThePlayback().record.sRing.capacity) * kRingSlots, 0);
    ThePlayback().record.sRing.splitBytes.assign(ThePlayback().record.sTakeIsSplit ? size_t(ThePlayback().record.sRing.capacity) * kRingSlots : 0, 0);
    ThePlayback().record.sRing.slots = std::make_unique<Slot[]>(kRingSlots);
    // The slots point into the two byte vectors, so these must keep their size until the take
    // ends. Each write also points back to its slot, which is how WriteCompletion finds the count
    // and the state to change.
    for (int i = 0; i < kRingSlots; ++i)
    {
        Slot& slot = ThePlayback().record.sRing.slots[size_t(i)];
        slot.data = ThePlayback().record.sRing.bytes.data() + size_t(i) * size_t(ThePlayback().record.sRing.capacity);
        slot.split = ThePlayback().record.sTakeIsSplit ? ThePlayback().record.sRing.splitBytes.data() + size_t(i) * size_t(ThePlayback().record.sRing.capacity) : nullptr;
        for (SlotWrite& w : slot.writes)
            w.slot = &slot;
    }
    ThePlayback().record.sRing.fill = ThePlayback().record.sRing.next = 0;
    ThePlayback().record.sRing.fillPos = 0;
    ThePlayback().record.sLostBlocks.store(0);
    ThePlayback().record.sWriteError.store(noErr);
    ThePlayback().record.sQueuedBytes.store(0);
    for (auto& w : ThePlayback().record.sWritten)
        w.store(0);
    std::fill(std::begin(ThePlayback().record.gSGRecordBytes), std::end(ThePlayback().record.gSGRecordBytes), 0);
    std::fill(std::begin(ThePlayback().record.gSGRecordFrames), std::end(ThePlayback().record.gSGRecordFrames), 0);
    ThePlayback().record.gNumRecordedFiles = 0;
    ThePlayback().record.gSGLastBufferSize = 0;
    // The overview: one minute of entries to start with; it grows on the main thread only. A split
    // take has none.
    if (ThePlayback().record.sTakeIsSplit)
        RUR_DisposeLiveRedux();
    else
        RUR_StartLiveRedux();
    // Input starts last: the callback may deliver its first block before this call returns, and by
    // then the ring, the counters and the files have to be ready.
    if (driver)
        err = RUR_ASIOStartRecording(false, false);
    else
        err = SGStartRecord(ThePlayback().record.gSG);
    if (err != noErr)
    {
        // Without input the take never existed: its files are closed and deleted and the ring's
        // memory is given back. sTakeRuns is still false, so another start can follow.
        CloseSegmentFiles();
        RUR_SGDeleteTakeFiles(0);
        ThePlayback().record.sRing = Ring{};
        RUR_DisposeLiveRedux();
        return err;
    }
    ThePlayback().record.sTakeRuns = true;
    ThePlayback().record.gSGRecording.store(true);
    return noErr;
}

void RUR_RecordWriter()
{
    if (!ThePlayback().record.sRing.slots)
        return;
    // During a take gNumRecordedFiles is the index of the segment being written, from 0; it
    // becomes a count only when RUR_SGFinishTake ends.
    const int16_t segment = std::clamp<int16_t>(ThePlayback().record.gNumRecordedFiles, 0, kRecordSegments - 1);
    for (;;)
    {
        Slot& slot = ThePlayback().record.sRing.slots[size_t(ThePlayback().record.sRing.next)];
        // Slots are taken strictly in ring order and the loop ends at the first one that is not
        // full, so the samples reach the files in the order they were captured.
        if (slot.state.load(std::memory_order_acquire) != kFull)
            break;
        ThePlayback().record.sRing.next = (ThePlayback().record.sRing.next + 1) % kRingSlots;
        if (ThePlayback().record.sWriteError.load() != noErr)
        {
            // The disk has failed this take: what comes after the failure is not written.
            slot.state.store(kFree, std::memory_order_release);
            continue;
        }
        // Kept for the rest of the editor as the size of the last block; every slot is full to
        // capacity except possibly the last of the take.
        ThePlayback().record.gSGLastBufferSize = slot.length;
        // Each file of the segment takes the slot's samples at the file's own length so far.
        const int16_t files = ThePlayback().record.sTakeIsSplit ? 2 : 1;
        const int32_t perFile = slot.length / files;
        // The position comes from the bytes queued before this slot is added. If a split segment
        // has 44,096 bytes queued, each of its files takes the next samples 22,048 bytes past its
        // data offset.
        const int64_t at = RUR_RecordDataOffset() + ThePlayback().record.gSGRecordBytes[segment] / files;
        if (ThePlayback().record.sTakeIsSplit)
        {
            // De-interleave into the slot's own copy: left samples, then right samples.
            const int width = Bits() / 8;
            // For 16-bit samples, the 8 bytes L0 R0 L1 R1 become L0 L1 in the first 4 bytes and R0
            // R1 in the last 4, so that each file can be written from one continuous run.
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
        ThePlayback().record.gSGRecordBytes[segment] += slot.length;
        ThePlayback().record.gSGRecordFrames[segment] = ThePlayback().record.gSGRecordBytes[segment] / BytesPerFrame();
        ThePlayback().record.sQueuedBytes.store(ThePlayback().record.gSGRecordBytes[segment], std::memory_order_relaxed);
        // The full count and the state are set before any write is issued. A completion may arrive
        // while the loop still runs, and with a count raised write by write the first one would
        // free the slot too early.
        slot.pending.store(files);
        slot.state.store(kWriting, std::memory_order_release);
        for (int16_t side = 0; side < files; ++side)
        {
            SlotWrite& w = slot.writes[side];
            w.file = RUR_RecordFileSlot(segment, side);
            w.pb.ioParam.ioCompletion = &WriteCompletion;
            w.pb.ioParam.ioRefNum = ThePlayback().record.gSGRecordFileFRN[w.file];
            w.pb.ioParam.ioBuffer = ThePlayback().record.sTakeIsSplit ? slot.split + size_t(side) * size_t(perFile) : slot.data;
            w.pb.ioParam.ioReqCount = perFile;
            w.pb.ioParam.ioActCount = 0;
            w.pb.ioParam.ioPosMode = fsFromStart;
            w.pb.ioParam.ioPosOffset = at;
            // The parameter block and the samples live in the slot, not on the stack, so they
            // remain valid until the completion runs.
            PBWriteAsync(&w.pb);
        }
    }
}

Boolean RUR_SGNextSegment()
{
    if (ThePlayback().record.gNumRecordedFiles + 1 >= kRecordSegments)
        return false;
    // Blocks already full are written under the old segment number before it rises. The slot still
    // being filled goes to the new segment, so no input is lost at the change.
    RUR_RecordWriter();
    ++ThePlayback().record.gNumRecordedFiles;
    // The callback's offset counts within a segment, so it starts again from 0.
    ThePlayback().record.sQueuedBytes.store(0, std::memory_order_relaxed);
    return true;
}

void RUR_SGPauseRecording(Boolean pause)
{
    if (ThePlayback().record.sDriverTake.load())
    {
        // Paused, the switch does not call the record entry: nothing is captured.
        if (ASIODriverRecord* d = RUR_CurrentASIODriver())
            d->mode.store(pause ? kASIOModeRecordPaused : kASIOModeRecording);
        return;
    }
    if (ThePlayback().record.gSG)
        SGPause(ThePlayback().record.gSG, pause);
}

OSErr RUR_RecordWriteError()
{
    return ThePlayback().record.sWriteError.load();
}

int64_t RUR_RecordLostBlocks()
{
    return ThePlayback().record.sLostBlocks.load();
}

int64_t RUR_RecordBytesTotal()
{
    // Counts bytes handed to the disk, whether or not they have arrived; the difference from
    // RUR_RecordBytesWritten is what is still on its way or was refused.
    int64_t total = 0;
    for (int64_t b : ThePlayback().record.gSGRecordBytes)
        total += b;
    return total;
}

int64_t RUR_RecordBytesWritten()
{
    // Grows only in WriteCompletion and stops at the first error, so it gives the amount that
    // really reached the files, including the part a failed write managed.
    int64_t total = 0;
    for (const auto& w : ThePlayback().record.sWritten)
        total += w.load();
    return total;
}

int16_t RUR_SGFinishTake()
{
    if (!ThePlayback().record.sTakeRuns)
        return 0;
    ThePlayback().record.gSGRecording.store(false);
    if (ThePlayback().record.sDriverTake.exchange(false))
    {
        // The switch reads the mode once as it begins: after the mode is idle, wait until a switch
        // already past that point lets go, then the ring and the block are the main thread's again.
        StopDriverCapture(RUR_CurrentASIODriver());
    }
    else if (ThePlayback().record.gSG)
        SGStop(ThePlayback().record.gSG);
    // The capture thread has let go: the slot it was filling is the take's last block.
    if (ThePlayback().record.sRing.slots)
    {
        // With input stopped, the partly filled slot can be taken over here. It is cut to the
        // bytes it holds and passed on as full, so the writer treats it like any other; an empty
        // one is simply freed.
        Slot& last = ThePlayback().record.sRing.slots[size_t(ThePlayback().record.sRing.fill)];
        if (last.state.load() == kFilling)
        {
            if (ThePlayback().record.sRing.fillPos > 0)
            {
                last.length = ThePlayback().record.sRing.fillPos;
                last.state.store(kFull, std::memory_order_release);
            }
            else
                last.state.store(kFree);
        }
    }
    RUR_RecordWriter();
    // Only when every write has completed is sWritten final, and the lengths below are worked out
    // from it.
    PBWaitAllComplete();
    const int16_t segments = int16_t(std::min<int>(ThePlayback().record.gNumRecordedFiles + 1, kRecordSegments));
    const int16_t files = ThePlayback().record.sTakeIsSplit ? 2 : 1;
    // Each file holds whole frames of its own (one sample a frame in a split take's files).
    const int32_t fileFrameBytes = BytesPerFrame() / files;
    for (int16_t i = 0; i < segments; ++i)
    {
        // What reached the disk, in whole frames, and in a split take what both files hold: a failed
        // write leaves no partial frame behind.
        int64_t frames = INT64_MAX;
        // If the left 16-bit file of a split take got 2001 bytes and the right 1990, they hold
        // 1000 and 995 whole frames, and both are cut to 995 so that the sides stay equally long.
        for (int16_t side = 0; side < files; ++side)
            frames = std::min(frames, ThePlayback().record.sWritten[RUR_RecordFileSlot(i, side)].load() / fileFrameBytes);
        ThePlayback().record.gSGRecordFrames[i] = frames;
        ThePlayback().record.gSGRecordBytes[i] = frames * BytesPerFrame();
        for (int16_t side = 0; side < files; ++side)
        {
            const int16_t file = RUR_RecordFileSlot(i, side);
            const int16_t ref = ThePlayback().record.gSGRecordFileFRN[file];
            // The file is trimmed to whole frames and the header then rewritten with the same
            // length, so that the two agree even after a failed write.
            SetEOF(ref, RUR_RecordDataOffset() + frames * fileFrameBytes);
            if (!ThePlayback().record.sTakeIsSD2)
            {
                const OSErr err = WriteHeader(ref, frames * fileFrameBytes);
                if (err != noErr)
                    FileErrorText(err, "Writing the header of the recording.");
            }
            FSClose(ref);
            ThePlayback().record.gSGRecordFileFRN[file] = 0;
        }
    }
    // Start opened files for every possible segment; this closes those the take did not reach. The
    // ones closed above have reference 0 and are passed over.
    CloseSegmentFiles();
    // The Transport's read-out counted the blocks written while the take ran; the block the input was
    // filling at the stop, and what the disk refused, are known only now: it shows the take's length
    // as saved.
    WT_DrawRecordTime(double(ThePreferences().gSGRecordRateL), ThePlayback().transport.gTransport,
                      ThePlayback().transport.gTransportTimePosition);
    if (ThePlayback().record.sTakeIsSD2)
        for (int16_t i = 0; i < segments; ++i)
            for (int16_t side = 0; side < files; ++side)
                AddFormatStrings(RUR_RecordFileSlot(i, side));
    // Saved only when the overview is complete: 44,100 stereo frames hold 172 whole groups of 256,
    // so at least 172 x 2 x 2 = 688 values must be there. The store covers the take from its first
    // frame, which is why a take of several segments gets none.
    if (segments == 1 && !ThePlayback().record.sTakeIsSplit && ThePlayback().record.gSGRecordCompressor == kRawSoundFormat && ThePlayback().record.gSGRecordOverview &&
        ThePlayback().record.gSGRecordOverviewCount >= ThePlayback().record.gSGRecordFrames[0] / kOverviewBlock * 2 * Channels())
        WriteOverview(0);
    ThePlayback().record.gNumRecordedFiles = segments;
    // The ring may go only now, after the wait above, since the writes used parameter blocks and
    // samples inside it.
    ThePlayback().record.sRing = Ring{};
    ThePlayback().record.sTakeRuns = false;
    return segments;
}

void RUR_SGDeleteTakeFiles(int16_t first)
{
    // The argument counts segments, not slots: for a split take 2 starts at slot 4. Passing 0 or
    // less removes the whole take, and passing the number of segments used removes just the
    // spares.
    for (int i = std::max<int16_t>(first, 0) * (ThePlayback().record.sTakeIsSplit ? 2 : 1); i < kRecordFileSlots; ++i)
    {
        if (ThePlayback().record.gSGRecordFileFRN[i] > 0)
        {
            FSClose(ThePlayback().record.gSGRecordFileFRN[i]);
            ThePlayback().record.gSGRecordFileFRN[i] = 0;
        }
        if (ThePlayback().record.gSGRecordFile[i].name[0] > 0)
        {
            const OSErr err = FSpDelete(&ThePlayback().record.gSGRecordFile[i]);
            // A file that is already gone is not reported. The name is cleared either way, so a
            // later call does not try the same file again.
            if (err != noErr && err != fnfErr)
                FileErrorText(err, "Deleting audio recording.");
            ThePlayback().record.gSGRecordFile[i].name[0] = 0;
        }
    }
}

Boolean RUR_RecordThroughDriver()
{
    const ASIODriverRecord* d = RUR_CurrentASIODriver();
    // Choosing the driver as output is not enough: its buffers must exist and include at least one
    // input, otherwise recording goes through the Sequence Grabber.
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
        // One pair with equal ends, such as 48,000 and 48,000, is a fixed rate. A real range, such
        // as 44,100 to 96,000, falls through to the current rate below.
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
    // If the driver gives no usable rate the preference keeps its earlier value. A reported
    // 44,099.6 is rounded to 44,100, and a rate such as 96,000, too large for the 16.16 form,
    // leaves gSGRecordRate at 0.
    if (rate >= 1)
    {
        ThePreferences().gSGRecordRateL = int32_t(std::lround(rate));
        ThePlayback().record.gSGRecordRate = ThePreferences().gSGRecordRateL < 65536
                                                 ? UnsignedFixed(ThePreferences().gSGRecordRateL) << 16
                                                 : 0;
    }
    ThePlayback().record.gSGRecordCompressor = kRawSoundFormat;
    return kRawSoundFormat;
}

OSErr RUR_ASIOStartRecording(Boolean justMonitor, Boolean justMeter)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!RUR_RecordThroughDriver() || !d || ThePlayback().record.sDriverTake.load())
        return paramErr;
    // A capture for metering has to end first, because the preparation below reallocates the block
    // that the driver's switch converts into.
    RUR_ASIOStopRecording();
    RUR_ASIODetermineRecordSettings();
    // The input is taken at the device's own rate, sample for sample: a conversion that playback of a
    // document at another rate left in place is removed first.
    double hostRate = 0;
    if (d->entry.getSampleRate)
        d->entry.getSampleRate(&hostRate);
    // The rate is set only when it differs, and the record of it changes only if the driver
    // accepts, so d->rate does not claim a rate that was refused.
    if (ThePreferences().gSGRecordRateL > 0 && hostRate != double(ThePreferences().gSGRecordRateL) &&
        d->entry.setSampleRate && d->entry.setSampleRate(double(ThePreferences().gSGRecordRateL)) == kASIOOK)
        d->rate.store(double(ThePreferences().gSGRecordRateL));
    // The input is heard on the outputs as the record settings choose; monitoring or metering alone
    // only keep the blocks from being written.
    if (!PrepareDriverCapture(d, RUR_RecordFlag(RecordFlag::monitorInput)))
        return memFullErr;
    const bool take = !justMonitor && !justMeter;
    (take ? ThePlayback().record.sDriverTake : ThePlayback().record.sDriverMetering).store(true);
    // The mode is stored last, after the block, the take or metering flag and recordFlag, so that
    // a switch that sees the recording mode finds everything it reads in place.
    d->recordFlag = 1;
    d->mode.store(kASIOModeRecording);
    return noErr;
}

void RUR_ASIOStopRecording()
{
    // Ends a capture for monitoring or metering only; a take is left running and has to be ended
    // by RUR_SGFinishTake.
    if (!ThePlayback().record.sDriverMetering.load())
        return;
    StopDriverCapture(RUR_CurrentASIODriver());
    // Cleared after the wait inside StopDriverCapture, when no switch is using the capture any
    // more.
    ThePlayback().record.sDriverMetering.store(false);
}

Boolean RUR_ASIORecordEntry(int32_t half)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    const bool take = ThePlayback().record.sDriverTake.load(std::memory_order_acquire);
    // Runs inside the driver's switch. The result tells the caller whether the input was put on
    // the outputs, so a block that is not captured answers false.
    if (!d || !d->recordFlag || (!take && !ThePlayback().record.sDriverMetering.load(std::memory_order_acquire)) || ThePlayback().record.sDriverBlock.empty())
        return false;
    const int16_t channels = Channels();
    const int16_t bits = Bits();
    const int width = bits / 8;
    const int32_t frames = d->bufferSize;
    uint8_t* out = reinterpret_cast<uint8_t*>(ThePlayback().record.sDriverBlock.data());
    bool monitored = ThePlayback().record.sDriverMonitor.load(std::memory_order_relaxed);
    const uint8_t* inputs[2] = {nullptr, nullptr};
    for (int c = 0; c < channels; ++c)
    {
        // The driver keeps two buffers per channel and switches between them; the lowest bit of
        // half picks the one to use now.
        inputs[c] = static_cast<const uint8_t*>(d->bufferInfos[d->outputBuffers + c].buffers[half & 1]);
        if (!inputs[c])
            return false;
    }
    // Through the inserts: the pair's samples, interleaved as 32-bit values, run through the chain, so
    // that what is recorded, metered and monitored is the processed signal. The switch never waits
    // for the plug-in lock: while the main thread holds it, the block is taken as it came.
    int32_t* processed = nullptr;
    if (ThePlayback().record.sDriverThroughInserts.load(std::memory_order_relaxed) && gASIOVSTRecBuffer)
        if (RURInsertChain chain = gInsertChain.load(std::memory_order_acquire);
            chain && gInsertsActive.load(std::memory_order_relaxed) && ZS_TryAcquire() == 0)
        {
            // The lock is held only when this branch is entered, and it is released as soon as the
            // chain has run. A null pointer afterwards means the loops below read the raw input.
            processed = reinterpret_cast<int32_t*>(gASIOVSTRecBuffer);
            for (int32_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                    processed[size_t(f) * size_t(channels) + size_t(c)] = DriverSample(inputs[c], ThePlayback().record.sDriverTypes[c], f);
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
        const bool testClip = ThePlayback().record.sDriverTypes[c] != 1;
        int64_t peak = 0;
        int fullInARow = 0;
        bool clipped = false;
        for (int32_t f = 0; f < frames; ++f)
        {
            const int32_t sample = processed ? processed[size_t(f) * size_t(channels) + size_t(c)]
                                             : DriverSample(in, ThePlayback().record.sDriverTypes[c], f);
            const uint32_t v = uint32_t(sample);
            uint8_t* at = out + (size_t(f) * size_t(channels) + size_t(c)) * size_t(width);
            // The high byte goes first, as the files and RUR_CalculateReduxFrame expect:
            // 0x12345678 is stored as 12 34 for 16 bits and as 12 34 56 for 24.
            for (int b = 0; b < width; ++b)
                at[b] = uint8_t(v >> (24 - 8 * b));
            if (monitored)
                for (int o = 0; o < 2; ++o)
                    if (monitor[o])
                        PutDriverSample(monitor[o], monitorTypes[o], f, sample);
            const int64_t value = wide ? int64_t(sample) : int64_t(sample >> 16);
            // Held in 64 bits because the most negative 32-bit sample has no positive counterpart
            // in 32.
            const int64_t magnitude = value < 0 ? -value : value;
            peak = std::max(peak, magnitude);
            // A sample below full scale starts the count again, so a single full-scale sample does
            // not light the lamp. The count is local to the block, so a pair divided between two
            // blocks does not light it either.
            fullInARow = testClip && magnitude >= fullScale ? fullInARow + 1 : 0;
            clipped = clipped || fullInARow >= 2;
        }
        // Both scales end up as 16-bit peaks: a 32-bit peak of 0x40000000 gives 16,384, and a
        // 16-bit peak of 32,768 is held to 32,767.
        const int32_t peak16 = int32_t(std::min<int64_t>(wide ? peak >> 16 : peak, 32767));
        // A mono input drives both meters and both clip lamps; in stereo each channel drives its
        // own.
        for (int m = c; m < (channels == 1 ? 2 : c + 1); ++m)
        {
            ShowDriverPeak(m, peak16, now);
            if (clipped)
                (m == 0 ? ThePlayback().meters.gASIOMeters.leftClip : ThePlayback().meters.gASIOMeters.rightClip).store(1, std::memory_order_relaxed);
        }
    }
    if (take)
    {
        long offset = 0;
        // A take through the driver enters the same ring as one through the Sequence Grabber, so
        // the writer needs no separate path. When only monitoring or metering, the block is
        // converted but goes no further.
        ourSGDataFunction(nullptr, ThePlayback().record.sDriverBlock.data(), long(frames) * channels * width, &offset, 0, 0,
                          seqGrabWriteAppend, 0);
    }
    return monitored;
}

void RUR_StartLiveRedux()
{
    ReleaseOverview();
    ResetGroup();
    const int64_t capacity = MinuteOfOverview();
    ThePlayback().record.gSGRecordOverview = NewHandle(Size(capacity) * Size(sizeof(int32_t)));
    // If the memory is not to be had, the handle stays null and the capacity 0, and the take is
    // recorded without an overview.
    if (ThePlayback().record.gSGRecordOverview)
        ThePlayback().record.sOverviewCapacity = capacity;
}

void RUR_DisposeLiveRedux()
{
    ReleaseOverview();
    ResetGroup();
}

void RUR_CalculateLiveRedux(const uint8_t* block, int32_t length)
{
    if (!ThePlayback().record.gSGRecordOverview || ThePlayback().record.gSGRecordCompressor != kRawSoundFormat || !block || length <= 0)
        return;
    const int16_t bits = Bits(), channels = Channels();
    const int32_t bpf = BytesPerFrame();
    int32_t frames = length / bpf;
    // The groups this block completes, with the frames the last block left open.
    if (!OverviewRoom(int64_t(ThePlayback().record.sGroup.frames + frames) / kOverviewBlock * 2 * channels))
        return;
    // The handle is dereferenced only after OverviewRoom, which may have moved the block, and
    // nothing in the loop resizes it again.
    auto* store = reinterpret_cast<int32_t*>(*ThePlayback().record.gSGRecordOverview);
    const uint8_t* at = block;
    while (frames > 0)
    {
        // If the open group holds 200 frames, a block of 5512 first gives it the missing 56, then
        // fills 21 groups of 256 and leaves 80 frames open for the next block.
        const int32_t n = std::min(frames, kOverviewBlock - ThePlayback().record.sGroup.frames);
        RUR_CalculateReduxFrame(at, n, bits, channels, &ThePlayback().record.sGroup.max[0], &ThePlayback().record.sGroup.max[1], &ThePlayback().record.sGroup.min[0],
                                &ThePlayback().record.sGroup.min[1]);
        ThePlayback().record.sGroup.frames += n;
        at += size_t(n) * size_t(bpf);
        frames -= n;
        if (ThePlayback().record.sGroup.frames == kOverviewBlock)
        {
            // Each finished group adds its values in a fixed order, in stereo left minimum, left
            // maximum, right minimum, right maximum. Frames of a group that never fills are not
            // stored.
            for (int c = 0; c < channels; ++c)
            {
                store[ThePlayback().record.gSGRecordOverviewCount++] = ThePlayback().record.sGroup.min[c];
                store[ThePlayback().record.gSGRecordOverviewCount++] = ThePlayback().record.sGroup.max[c];
            }
            ResetGroup();
        }
    }
}

int32_t ReadBigEndian24(const uint8_t* at)
{
    const int32_t v = (int32_t(at[0]) << 16) | (int32_t(at[1]) << 8) | int32_t(at[2]);
    // A set top bit means a negative sample: FF FF FE reads as 16,777,214 and becomes -2.
    return v & 0x800000 ? v - 16777216 : v;
}

void RUR_CalculateReduxFrame(const uint8_t* samples, int32_t frames, int16_t bits, int16_t channels,
                             int32_t* leftMax, int32_t* rightMax, int32_t* leftMin, int32_t* rightMin)
{
    const int width = bits / 8;
    // The caller's values are widened, not reset, which is what lets one group gather its extremes
    // over several blocks. In mono the right-hand values are left untouched.
    int32_t* maxs[2] = {leftMax, rightMax};
    int32_t* mins[2] = {leftMin, rightMin};
    for (int32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const uint8_t* at = samples + (size_t(f) * size_t(channels) + size_t(c)) * size_t(width);
            int32_t v;
            if (width == 3)
                v = ReadBigEndian24(at);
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
