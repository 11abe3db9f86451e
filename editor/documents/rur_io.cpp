#include "editor/documents/rur_io.h"

#include "editor/documents/aam.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/documents/rur_sm.h"
#include "editor/common/rur_utils.h"
#include "platform/base/byte_order.h"
#include "platform/base/sample_kernels.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

uint8_t gSpecialVSTRead24Bit = 0;
uint8_t gSpecialImportParis24 = 0;
uint8_t g24Kludge = 0;
uint8_t gOverrideAsyncBitDepthConversion = 0;
uint8_t gPlaylistReadCounter = 0;
uint8_t gAlertMemoryWarning = 0;

namespace
{

int32_t BytesPerSampleOnDisk(int16_t bits)
{
    return bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : 4;
}

// A read that failed is taken for a lack of memory, which the user is told of once.
void WarnOfFailedRead()
{
    if (gAlertMemoryWarning)
        return;
    gAlertMemoryWarning = 1;
    ErrMessText("Zeph is running low on memory.  You should either close some audio document windows or Quit "
                "Zeph and give it more application RAM from the Finder.",
                0);
}

} // namespace

// Workspace samples are big-endian on every host: turn a block just read into this processor's
// order, widening 24-bit samples unless packed ones were asked for.
void RUR_ToNativeOrder(uint8_t* data, int32_t samples, int16_t bits)
{
    const int32_t width = BytesPerSampleOnDisk(bits);
    if (width == 2 && !platform::kHostIsBigEndian)
        platform::Swap16InPlace(data, samples);
    else if (width == 4 && !platform::kHostIsBigEndian)
        platform::Swap32InPlace(data, samples);
    else if (width == 3 && gSpecialVSTRead24Bit && !platform::kHostIsBigEndian)
        for (int32_t i = 0; i < samples; ++i)
            std::swap(data[3 * i], data[3 * i + 2]);
    else if (width == 3 && !gSpecialVSTRead24Bit)
        platform::Widen24InPlace(data, samples, false);
}

int32_t RUR_BytesPerFrameHeld(int16_t bits, int16_t channelMode, int16_t fileChannels)
{
    const int32_t perSample = bits <= 8 ? 1 : bits <= 16 ? 2 : (bits == 24 && gSpecialVSTRead24Bit) ? 3 : 4;
    return perSample * ((channelMode == 2 && fileChannels == 2) ? 2 : 1);
}

int16_t RUR_HeldSampleTo16(const uint8_t* p, int16_t bits)
{
    if (bits <= 8)
        return int16_t(int8_t(*p) * 256);
    if (bits <= 16)
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return int16_t(bits == 24 ? v >> 8 : v >> 16);
}

int16_t RUR_AsyncConversionFlags(int16_t bits)
{
    int16_t flags = kConvBigEndianSource;
    if (gReverse.load())
        flags |= kConvReverse;
    const bool swapToNative = !platform::kHostIsBigEndian;
    if (bits > 8 && bits <= 16 && swapToNative)
        flags |= kConvSwap16;
    else if (bits == 24)
    {
        if (gOverrideAsyncBitDepthConversion)
            flags |= kConv24To32;
        else if (gSoundOutputDevice != kOutputDeviceDriver)
            flags |= kConv24To16;
        else if (swapToNative)
            flags |= kConvSwap24; // kept packed, in this processor's order
    }
    else if (bits == 32)
    {
        if (!gOverrideAsyncBitDepthConversion && gASIODeviceFormat != 2 && gASIODeviceFormat != 27)
            flags |= kConv32To16;
        else if (swapToNative)
            flags |= kConvSwap32;
    }
    return flags;
}

OSErr RUR_FSReadNoCache(int16_t refNum, int32_t* count, Ptr buffer)
{
    ParamBlockRec pb;
    pb.ioParam.ioRefNum = refNum;
    pb.ioParam.ioBuffer = buffer;
    pb.ioParam.ioReqCount = *count;
    pb.ioParam.ioPosMode = fsAtMark | noCacheMask;
    pb.ioParam.ioPosOffset = 0;
    const OSErr err = PBReadSync(&pb);
    *count = pb.ioParam.ioActCount;
    return err;
}

Boolean RUR_RetrieveRUR(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                        Boolean async)
{
    const int32_t width = BytesPerSampleOnDisk(file->bits);
    const int32_t frameBytes = width * file->channels;
    const int64_t position = int64_t(file->dataOffset) + int64_t(start) * frameBytes;
    const int32_t bytes = *count * frameBytes;
    const bool extract = file->channels == 2 && (channelMode == 0 || channelMode == 1);

    if (async && !extract)
    {
        PBReadAsync(&RUR_NewPlayReadRequest(file, buffer, bytes, position,
                                            RUR_AsyncConversionFlags(file->bits))
                          ->pb);
        return true;
    }
    const int32_t held = width == 3 && !gSpecialVSTRead24Bit ? 4 : width;
    return RUR_ReadFramesAt(
        file, position, frameBytes, count, channelMode, buffer, held,
        [](uint8_t* data, int32_t samples, const RURFile* f) { RUR_ToNativeOrder(data, samples, f->bits); },
        "Setting the position in the audio file.", "Reading the audio file.");
}

AFMIORequest* RUR_NewPlayReadRequest(const RURFile* file, Ptr buffer, int32_t bytes, int64_t position,
                                     int16_t conversionFlags)
{
    AFMIORequest* r = RUR_GetAvailableReadRequest();
    IOParam& io = r->pb.ioParam;
    io.ioCompletion = NewIOCompletionUPP(AsyncDiskReadCallBack);
    io.ioRefNum = file->dataRef;
    io.ioBuffer = buffer;
    io.ioReqCount = bytes;
    io.ioActCount = 0;
    io.ioPosMode = int16_t(fsFromStart | (gReverse.load() ? noCacheMask : 0));
    io.ioPosOffset = position;
    r->gain = gRTGainAmount;
    r->recordHandle = gRecordHandle;
    r->scratch = gDSPWorkspaceRAM;
    r->doneFlag = gFilterFlag;
    r->conversionFlags = conversionFlags;
    return r;
}

Boolean RUR_ReadFramesAt(RURFile* file, int64_t position, int32_t frameBytes, int32_t* count, int16_t channelMode, Ptr buffer,
                         int32_t held, RURHeldConversion convert, const char* positionContext,
                         const char* readContext)
{
    const bool extract = file->channels == 2 && (channelMode == 0 || channelMode == 1);
    // A single channel of a stereo file is read whole into a scratch block and picked out of it; the
    // block goes when the read returns.
    std::unique_ptr<char[]> scratch;
    Ptr target = buffer;
    if (extract)
    {
        scratch.reset(new (std::nothrow) char[size_t(*count) * size_t(file->channels) * size_t(held)]);
        if (!scratch)
        {
            *count = 0;
            return false;
        }
        target = scratch.get();
    }
    OSErr err = SetFPos(file->dataRef, fsFromStart, position);
    if (err != noErr && err != eofErr)
    {
        FileErrorText(err, positionContext);
        *count = 0;
        return false;
    }
    int32_t got = *count * frameBytes;
    err = err == eofErr ? eofErr : RUR_FSReadNoCache(file->dataRef, &got, target);
    if (err != noErr && err != eofErr)
    {
        FileErrorText(err, readContext);
        *count = 0;
        return false;
    }
    const int32_t frames = std::max(got, 0) / frameBytes;
    convert(reinterpret_cast<uint8_t*>(target), frames * file->channels, file);
    if (extract)
        for (int32_t f = 0; f < frames; ++f)
            std::memcpy(buffer + f * held, target + (2 * f + channelMode) * held, size_t(held));
    *count = frames;
    return true;
}

int32_t RUR_Retrieve(RURFile* file, int32_t start, int32_t count, int16_t channelMode, Ptr buffer,
                     Boolean async)
{
    if (start < 0 || count < 0 || int64_t(start) + count > file->frames)
        return 1;
    RURSampleReader reader = RUR_SampleReader(file->format);
    // Workspaces are Sound Designer II files whose data fork holds the samples from its first byte;
    // until the Sound Designer II module installs its reader, the workspace reader reads them.
    if (!reader && (file->format == kRURFileSDII || file->format == kRURFileWorkspace))
        reader = RUR_RetrieveRUR;
    if (!reader)
    {
        ErrMessText("Zeph™ does not support this file type.", 0);
        return -1;
    }
    int32_t n = count;
    if (!reader(file, start, &n, channelMode, buffer, async))
        return -1;
    return n;
}

int32_t RUR_FillBuffer(RURWin* window, RURFile* file, int32_t start, int32_t end, int16_t centre,
                       int16_t channelMode, Ptr asyncBuffer, Boolean async)
{
    if (!async)
    {
        // Frames that fit are counted in the bytes they take once read, so a refill never passes the
        // end of the buffer whatever the file's width and channels.
        const int32_t fit =
            DOCUMENT_BUFFER_SIZE / RUR_BytesPerFrameHeld(file->bits, channelMode, file->channels);
        const int64_t needed =
            int64_t(end - start) * RUR_BytesPerFrameHeld(file->bits, channelMode, file->channels);
        if (end == 0 || needed > DOCUMENT_BUFFER_SIZE || end < start)
            end = start + fit;
        if (centre == 1)
        {
            start -= fit / 2;
            end -= fit / 2;
        }
    }
    start = std::max(start, 0);
    end = std::min(end, file->frames);
    if (end <= start)
        return 0;
    if (gPlaylistReadCounter)
        gPlaylistReadCount.fetch_add(1);
    RURDocBuffer& db = window->docBuffer;
    const int32_t result =
        RUR_Retrieve(file, start, end - start, channelMode, async ? asyncBuffer : *db.data, async);
    if (result == -1)
        WarnOfFailedRead();
    if (!async && result >= 1)
    {
        db.first = start;
        db.end = start + result;
        db.channelMode = channelMode;
        db.file = file;
    }
    return result;
}

void RUR_LoadBuffer(RURWin* window, Ptr destination, int32_t start, int32_t end, int16_t channelMode,
                    int32_t limit, int32_t spare, int32_t loop, Boolean async)
{
    AAMEditList* list = window->editList;
    if (loop == -1)
        end = std::min(end, list->length);
    end = std::min(end, limit);

    int32_t t = window->bits / 8;
    bool packed = false;
    if (window->bits == 24)
    {
        // A synchronous read copies the document buffer's frames, which hold a 24-bit sample as a
        // 32-bit word whatever the output device is.
        t = ((!async && !gSpecialVSTRead24Bit) || gSpecialImportParis24 || g24Kludge) ? 4 : 3;
        packed = gSpecialVSTRead24Bit || (gSoundOutputDevice == kOutputDeviceDriver && async);
    }
    const int32_t channelsOut = (channelMode == 2 && list->channels == 2) ? 2 : 1;
    // An asynchronous read that its completion reduces to 16 bits ends up 2 bytes a sample, so each
    // piece of a refill goes where its converted frames belong. The pieces complete in the order
    // they were queued, each converted before the next arrives, so a piece's wider raw bytes may
    // run into the place of the next one.
    const bool reduced = async && (window->bits == 24 || window->bits == 32) &&
                         (RUR_AsyncConversionFlags(window->bits) & (kConv24To16 | kConv32To16));
    const int32_t frameBytes = (reduced ? 2 : packed ? 3 : t) * channelsOut;

    // A synchronous read of at least a document buffer's worth of frames from one file goes straight
    // into the caller's buffer, the file's frames held as the caller takes them: copying it through
    // the document buffer would gain nothing, as the next such read refills that anyway.
    const int32_t wholeBuffer = DOCUMENT_BUFFER_SIZE / std::max<int32_t>(frameBytes, 1);
    bool first = true;
    for (int32_t frame = start; frame < end;)
    {
        const size_t offset = size_t(frame - start) * size_t(frameBytes);
        if (!async && loop == -1)
        {
            RURFile* file = nullptr;
            int32_t source = 0;
            const int32_t run = AAM_FindRun(list, frame, end - frame, &file, &source);
            if (run >= wholeBuffer &&
                RUR_BytesPerFrameHeld(file->bits, channelMode, file->channels) == frameBytes)
            {
                if (gPlaylistReadCounter)
                    gPlaylistReadCount.fetch_add(1);
                const int32_t got = RUR_Retrieve(file, source, run, channelMode, destination + offset, false);
                if (got == -1)
                    WarnOfFailedRead();
                if (got <= 0)
                    break;
                frame += got;
                continue;
            }
        }
        Ptr p = nullptr;
        const int32_t run = AAM_GetSample(window, frame, channelMode, list, 0, spare, loop, end - frame, &p,
                                          async ? destination + offset : nullptr, async);
        if (run <= 0)
            break;
        if (!async && p)
            std::memcpy(destination + offset, p, size_t(run) * size_t(frameBytes));
        if (async && first)
        {
            gLastReadIndex.store(gReverse.load() ? end : start);
            lastReadClick.store(TickCount());
            first = false;
        }
        frame += run;
    }
}

namespace
{

// Writes count frames of samples at start: 24-bit samples packed big-endian as the file stores them,
// others in this processor's order.
Boolean WriteHeld(RURFile* file, int32_t start, int32_t count, const uint8_t* data)
{
    const int32_t width = BytesPerSampleOnDisk(file->bits);
    const int64_t position = int64_t(file->dataOffset) + int64_t(start) * file->channels * width;
    const int32_t samples = count * file->channels;
    // 16- and 32-bit samples go to disk big-endian through a scratch block, so the caller's samples
    // (often the document buffer itself) stay as they are.
    const bool convert = (width == 2 || width == 4) && !platform::kHostIsBigEndian;
    uint8_t scratch[64 * 1024];
    int64_t at = position;
    int32_t remaining = samples * width;
    const uint8_t* from = data;
    while (remaining > 0 || (remaining == 0 && at == position))
    {
        const int32_t chunk = convert ? std::min<int32_t>(remaining, int32_t(sizeof scratch)) : remaining;
        const uint8_t* out = from;
        if (convert)
        {
            for (int32_t i = 0; i < chunk; i += width)
                if (width == 2)
                {
                    scratch[i] = from[i + 1];
                    scratch[i + 1] = from[i];
                }
                else
                {
                    uint32_t v;
                    std::memcpy(&v, from + i, 4);
                    platform::WriteBE32(scratch + i, v);
                }
            out = scratch;
        }
        ParamBlockRec pb;
        pb.ioParam.ioRefNum = file->dataRef;
        pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(const_cast<uint8_t*>(out));
        pb.ioParam.ioReqCount = chunk;
        pb.ioParam.ioPosMode = fsFromStart;
        pb.ioParam.ioPosOffset = at;
        const OSErr err = PBWriteSync(&pb);
        if (err == rfNumErr || err == posErr)
        {
            FileErrorText(err, "Setting the write position in the file.");
            return false;
        }
        if (FileErrorText(err, "Writing to temp file."))
            return false;
        if (chunk == 0)
            break;
        at += chunk;
        from += chunk;
        remaining -= chunk;
    }
    return true;
}

} // namespace

Boolean RUR_WriterPacks24(const RURFile* file)
{
    return BytesPerSampleOnDisk(file->bits) == 3 && !gSpecialVSTRead24Bit;
}

Boolean RUR_WriteRURSamps(RURFile* file, int32_t start, int32_t count, Ptr buffer)
{
    const int32_t width = BytesPerSampleOnDisk(file->bits);
    const int32_t samples = count * file->channels;
    uint8_t* data = reinterpret_cast<uint8_t*>(buffer);

    if (RUR_WriterPacks24(file))
        // In place, as callers expect: the caller's words are packed.
        platform::Narrow32To24(data, data, samples, false);
    else if (width == 3 && !platform::kHostIsBigEndian)
        for (int32_t i = 0; i < samples; ++i)
            std::swap(data[3 * i], data[3 * i + 2]);
    return WriteHeld(file, start, count, data);
}

Boolean RUR_WritePackedRURSamps(RURFile* file, int32_t start, int32_t count, const Ptr packed)
{
    return WriteHeld(file, start, count, reinterpret_cast<const uint8_t*>(packed));
}

Boolean RUR_NoteClippedFloats(const RURFile* file, Boolean littleEndian)
{
    constexpr int32_t kBlock = 1 << 16; // bytes read at a time
    std::vector<uint8_t> block(kBlock);
    const int64_t end = int64_t(file->dataOffset) + int64_t(file->frames) * file->channels * 4;
    bool clipped = false;
    for (int64_t at = file->dataOffset; at < end && !clipped;)
    {
        int32_t got = int32_t(std::min<int64_t>(kBlock, end - at));
        if (SetFPos(file->dataRef, fsFromStart, at) != noErr)
            break;
        const OSErr err = FSRead(file->dataRef, &got, block.data());
        if ((err != noErr && err != eofErr) || got < 4)
            break; // the sample reader reports what cannot be read
        for (int32_t i = 0; i + 4 <= got && !clipped; i += 4)
        {
            const uint32_t word = littleEndian ? platform::ReadLE32(block.data(), size_t(i))
                                               : platform::ReadBE32(block.data(), size_t(i));
            float f;
            std::memcpy(&f, &word, 4);
            clipped = !(f >= -1.0f && f <= 1.0f);
        }
        at += got - got % 4;
    }
    if (clipped)
    {
        const std::string name(reinterpret_cast<const char*>(file->spec.name + 1), file->spec.name[0]);
        RUR_ReportFormatError(kFormatFloatClipped, (" \"" + name + "\".").c_str());
    }
    return clipped;
}
