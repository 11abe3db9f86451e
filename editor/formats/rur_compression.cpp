/*
 * Lists the installed sound compressors and drives the Sound Converter in both directions:
 * documents out to compressed files, and packets of compressed files back to samples. The menu
 * mapping, ratio, options and export code all work from the table that BuildCompressorList fills.
 * Each entry owns a settings handle, which the options dialog or a first export fills and later
 * conversions reuse. Decoding keeps one converter open between calls, so that a read starting at
 * the next packet carries on without a restart.
 */
#include "editor/formats/rur_compression.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm_version.h"
#include "editor/formats/file_formats.h"
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "platform/sound/Components.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr OSType kTwosFormat = k16BitBigEndianFormat;
constexpr OSType kRawFormat = k8BitOffsetBinaryFormat;
// Given as the input length when a converter is opened only to question a compressor; no samples
// are converted then.
constexpr int32_t kProbeFrames = 0x8000;

// 3.2 or later: the version the converter calls first appeared in.
bool HasSoundManager32()
{
    // The minor and bug revisions share a byte, one hex digit each, so 0x20 stands for .2.0. A
    // major revision above 3 passes whatever that byte holds.
    return SMVersion.majorRev > 3 || (SMVersion.majorRev == 3 && SMVersion.minorAndBugRev >= 0x20);
}

// 3.3 or later: compressors answer whether they have an options dialog.
bool HasSoundManager33()
{
    return SMVersion.majorRev > 3 || (SMVersion.majorRev == 3 && SMVersion.minorAndBugRev >= 0x30);
}

UnsignedFixed FixedRate(double rate)
{
    // 16.16 fixed point with whole hertz in the upper half: 22050.5 becomes 22050 << 16, without
    // its fraction. Rates of 65536 and up do not fit and become 0, as do zero and negative ones.
    return rate > 0 && rate < 65536.0 ? UnsignedFixed(uint32_t(rate) << 16) : 0;
}

SoundComponentData Describe(OSType format, int16_t channels, int16_t bits, UnsignedFixed rate, int32_t count)
{
    SoundComponentData d{};
    d.format = format;
    d.numChannels = channels;
    d.sampleSize = bits;
    d.sampleRate = rate;
    d.sampleCount = count;
    return d;
}

// Opens a converter from plain big-endian input to the compressor's type, its channel count set and the
// entry's settings handed over; noErr or the failing step's code.
OSErr OpenCompressor(OSType type, int16_t inSize, int16_t outSize, double inRate, double outRate,
                     int16_t inChannels, int16_t outChannels, const CompressorEntry* entry,
                     SoundConverter* sc)
{
    const SoundComponentData in = Describe(kTwosFormat, inChannels, inSize, FixedRate(inRate), kProbeFrames);
    const SoundComponentData out = Describe(type, outChannels, outSize, FixedRate(outRate), 0);
    OSErr err = SoundConverterOpen(&in, &out, sc);
    if (err != noErr)
        return err;
    int16_t channels = outChannels;
    err = SoundConverterSetInfo(*sc, siCompressionChannels, &channels);
    // A null entry leaves the compressor on its own defaults. RUR_DoCompressorOptions relies on
    // this and hands the settings over itself, once it knows there is a dialog.
    if (err == noErr && entry && entry->settings)
        err = SoundConverterSetInfo(*sc, siDecompressionParams, entry->settings);
    if (err != noErr)
    {
        // A converter that opened but refused a setting is closed here, so callers have one to
        // close only after noErr.
        SoundConverterClose(*sc);
        *sc = nullptr;
    }
    return err;
}

// A block of held samples (this processor's order, 24-bit in 32-bit words) as big-endian 'twos' of
// the width the converter was opened with: 8, 16 or 32 bits (24-bit samples moved to the top).
void ToBigEndianInput(const uint8_t* in, int32_t samples, int16_t heldBits, uint8_t* out)
{
    if (heldBits <= 8)
        std::memcpy(out, in, size_t(samples));
    else if (heldBits <= 16)
        for (int32_t i = 0; i < samples; ++i)
        {
            // Copied through a local because a byte pointer need not be aligned for a wider type.
            int16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            platform::WriteBE16(out + 2 * i, uint16_t(v));
        }
    else
        for (int32_t i = 0; i < samples; ++i)
        {
            int32_t v;
            std::memcpy(&v, in + 4 * i, 4);
            // A 24-bit sample held as 0x00123456 goes out as the bytes 12 34 56 00; the shift
            // drops the top byte, which holds only the sign extension.
            platform::WriteBE32(out + 4 * i, heldBits == 24 ? uint32_t(v) << 8 : uint32_t(v));
        }
}

int16_t InputBits(int16_t heldBits)
{
    return heldBits <= 8 ? 8 : heldBits <= 16 ? 16 : 32;
}

void CloseDecoder()
{
    if (TheFileFormats().compression.sDecode.converter)
        SoundConverterClose(TheFileFormats().compression.sDecode.converter);
    // Clearing the whole state also forgets the file and the packet position, so the next decode
    // cannot take itself for a continuation.
    TheFileFormats().compression.sDecode = CompressedDecodeState{};
}

// The adaptive coders carry state from packet to packet (IMA 4:1 keeps its predictor finer than the
// packet header's), so their packets decode exactly only in order.
bool Stateful(OSType type)
{
    return type == kMACE3Compression || type == kMACE6Compression || type == kIMACompression;
}

OSType DecodedFormat(OSType type)
{
    // Only 64-bit float is decoded to a float format here. The other types are requested as
    // kTwosFormat at the width RUR_CompressedGeometry reports.
    return type == kFloat64Format ? kFloat32Format : kTwosFormat;
}

} // namespace

void BuildCompressorList()
{
    // The entries own their settings, so the handles are released before the memset wipes the
    // pointers. Calling this again therefore discards the options chosen so far.
    for (int i = 0; i < TheFileFormats().compression.gNumSoundCompressors; ++i)
        ZephDisposeHandle(TheFileFormats().compression.compressorList[i].settings);
    std::memset(TheFileFormats().compression.compressorList, 0,
                sizeof TheFileFormats().compression.compressorList);
    TheFileFormats().compression.gNumSoundCompressors = 0;
    // Without the converter calls the list stays empty, and the menu functions give their
    // uncompressed answers.
    if (!HasSoundManager32())
        return;
    // Only the component type is given; zero in the other fields matches any subtype and maker.
    ComponentDescription looking{kSoundCompressor, 0, 0, 0, 0};
    Handle name = ZephNewHandle(256);
    if (!name)
        return;
    for (Component c = FindNextComponent(nullptr, &looking);
         c && TheFileFormats().compression.gNumSoundCompressors < kMaxCompressors;
         c = FindNextComponent(c, &looking))
    {
        ComponentDescription found{};
        // A component that gives no information is skipped before a slot is taken, so the table
        // has no gaps.
        if (GetComponentInfo(c, &found, name, nullptr, nullptr) != noErr)
            continue;
        CompressorEntry& e =
            TheFileFormats().compression.compressorList[TheFileFormats().compression.gNumSoundCompressors++];
        e.type = found.componentSubType;
        e.settings = nullptr;
        // Fetched afresh for each component, since filling a handle may move its block.
        const uint8_t* n = reinterpret_cast<const uint8_t*>(*name);
        // Byte 0 of a Pascal string is its length. It is clipped to what the handle holds after
        // that byte, at most 255 for 256 bytes.
        const size_t length = std::min<size_t>(n[0], size_t(GetHandleSize(name)) - 1);
        e.name[0] = uint8_t(length);
        std::memcpy(e.name + 1, n + 1, length);
    }
    ZephDisposeHandle(name);
}

OSType CalculateCompressionMenuItem(int16_t item)
{
    // Compressors start at item 3. With five of them, item 7 is the last entry (index 4), and item
    // 8 falls back to kTwosFormat like items 1 and 2.
    if (item <= 2 || item - 3 >= TheFileFormats().compression.gNumSoundCompressors)
        return kTwosFormat;
    return TheFileFormats().compression.compressorList[item - 3].type;
}

int16_t CalculateMenuItemFromCompression(OSType type)
{
    if (type == kRawFormat)
        return 1;
    for (int16_t i = 0; i < TheFileFormats().compression.gNumSoundCompressors; ++i)
        if (TheFileFormats().compression.compressorList[i].type == type)
            return int16_t(i + 3);
    // An unlisted type also gives item 1, so the two menu functions are not exact inverses:
    // kRawFormat gives 1, but item 1 gives kTwosFormat.
    return 1;
}

CompressorEntry* RUR_FindCompressor(OSType type, Boolean last)
{
    CompressorEntry* found = nullptr;
    for (int16_t i = 0; i < TheFileFormats().compression.gNumSoundCompressors; ++i)
        if (TheFileFormats().compression.compressorList[i].type == type)
        {
            found = &TheFileFormats().compression.compressorList[i];
            // Two components can share a type. Normally the first listed wins; with last set the
            // loop runs on and the final match is returned. The pointer leads into the table, so
            // rebuilding the list changes what it shows.
            if (!last)
                break;
        }
    return found;
}

Boolean RUR_GetCompressionRatio(OSType type, int16_t inSize, int16_t outSize, double inRate, double outRate,
                                int16_t inChannels, int16_t outChannels, float* ratio, Boolean* hasOptions)
{
    const CompressorEntry* entry = RUR_FindCompressor(type);
    if (!entry)
        return false;
    // Cleared ahead of the steps that can still fail. For an unlisted type the function has
    // already returned and left the flag untouched.
    if (hasOptions)
        *hasOptions = false;
    if (!HasSoundManager32())
        return false;
    SoundConverter sc = nullptr;
    const OSErr err =
        OpenCompressor(type, inSize, outSize, inRate, outRate, inChannels, outChannels, entry, &sc);
    if (err != noErr)
    {
        FileErrorText(err, "Opening Sound Converter");
        return false;
    }
    uint32_t frames = 0, inBytes = 0, outBytes = 0;
    // Asks how much input and output fit a buffer of half the document buffer's size. An input
    // size of 0 counts as failure because it is the divisor below.
    const bool sized = SoundConverterGetBufferSizes(sc, uint32_t(DOCUMENT_BUFFER_SIZE / 2), &frames, &inBytes,
                                                    &outBytes) == noErr &&
                       inBytes > 0;
    if (sized && hasOptions && HasSoundManager33())
    {
        int32_t has = 0;
        *hasOptions = SoundConverterGetInfo(sc, siOptionsDialog, &has) == noErr;
    }
    // Closed before the result is tested, so both outcomes release the converter.
    FileErrorText(SoundConverterClose(sc), "Closing Sound Converter.");
    if (!sized)
        return false;
    // Output over input, so a smaller number means stronger compression: 1,000 bytes out for 4,000
    // in gives 0.25.
    if (ratio)
        *ratio = float(double(outBytes) / double(inBytes));
    return true;
}

Boolean RUR_DoCompressorOptions(OSType type, int16_t inSize, int16_t outSize, double inRate, double outRate,
                                int16_t inChannels, int16_t outChannels)
{
    if (!HasSoundManager33())
        return false;
    CompressorEntry* entry = RUR_FindCompressor(type);
    SoundConverter sc = nullptr;
    const OSErr err =
        OpenCompressor(type, inSize, outSize, inRate, outRate, inChannels, outChannels, nullptr, &sc);
    if (err != noErr)
    {
        FileErrorText(err, "Opening Sound Converter");
        return false;
    }
    int32_t has = 0;
    if (entry && SoundConverterGetInfo(sc, siOptionsDialog, &has) == noErr && has != 0)
    {
        // Earlier settings go in before the dialog is shown, so it starts from them.
        if (entry->settings && SoundConverterSetInfo(sc, siDecompressionParams, entry->settings) != noErr)
        {
            SoundConverterClose(sc);
            return false;
        }
        // Setting siOptionsDialog is what shows the dialog. An error here leaves the stored
        // settings as they were and does not make the function fail.
        if (SoundConverterSetInfo(sc, siOptionsDialog, nullptr) == noErr)
        {
            if (!entry->settings)
                entry->settings = ZephNewHandle(0);
            // The new choices are read into the entry's handle and then handed back to the
            // converter. Only a refusal of settings that were read successfully returns false; a
            // failed read does not.
            if (entry->settings &&
                SoundConverterGetInfo(sc, siDecompressionParams, entry->settings) == noErr &&
                SoundConverterSetInfo(sc, siDecompressionParams, entry->settings) != noErr)
            {
                SoundConverterClose(sc);
                return false;
            }
        }
    }
    FileErrorText(SoundConverterClose(sc), "Closing Sound Converter.");
    // Also reached when the type is not in the table or its compressor has no dialog, so true does
    // not mean that options were changed.
    return true;
}

int32_t DoSoundExport(RURWin* document, SoundComponentData* output, int16_t refNum, int32_t* frames)
{
    *frames = 0;
    if (!HasSoundManager32())
    {
        RUR_ReportFormatError(kFormatNeedsSoundManager);
        return -1;
    }
    AAMEditList* list = document->editList;
    CompressorEntry* entry = RUR_FindCompressor(output->format);
    // Only these four fields are reset; the format, channel count, sample size and rate are used
    // as the caller set them.
    output->flags = 0;
    output->sampleCount = 0;
    output->buffer = nullptr;
    output->reserved = 0;
    // The held samples go in at their own width, so no precision is lost before the compressor.
    const int16_t heldBits = document->bits > 0 ? document->bits : 16;
    const int16_t inBits = InputBits(heldBits);
    // MACE has its input described as kSoundNotCompressed. The bytes prepared by ToBigEndianInput
    // are the same either way.
    const bool mace = output->format == kMACE3Compression || output->format == kMACE6Compression;
    // The input is given the output's rate, so the converter is not asked to resample.
    const SoundComponentData input = Describe(mace ? kSoundNotCompressed : kTwosFormat, list->channels, inBits,
                                              output->sampleRate, list->length);
    SoundConverter sc = nullptr;
    OSErr err = SoundConverterOpen(&input, output, &sc);
    if (err != noErr)
    {
        FileErrorText(err, "Opening Sound Converter");
        return -1;
    }
    int16_t channels = output->numChannels;
    SoundConverterSetInfo(sc, siCompressionChannels, &channels);
    if (entry)
    {
        if (entry->settings)
            SoundConverterSetInfo(sc, siDecompressionParams, entry->settings);
        else
        {
            // With nothing stored yet, the compressor's current settings are fetched and kept. The
            // entry owns the handle from then on; if the fetch fails, it is disposed of at once.
            Handle settings = ZephNewHandle(0);
            if (settings && SoundConverterGetInfo(sc, siDecompressionParams, settings) == noErr)
                entry->settings = settings;
            else
                ZephDisposeHandle(settings);
        }
    }
    // Repeated so that the channel count stands whatever the settings brought with them.
    SoundConverterSetInfo(sc, siCompressionChannels, &channels);

    uint32_t chunkFrames = 0, inBytes = 0, outBytes = 0;
    if (SoundConverterGetBufferSizes(sc, uint32_t(DOCUMENT_BUFFER_SIZE / 2), &chunkFrames, &inBytes,
                                     &outBytes) != noErr)
    {
        SoundConverterClose(sc);
        RUR_ReportFormatError(kFormatCompressorError);
        return -1;
    }
    Ptr outBuffer = ZephNewPtrClear(Size(outBytes) + 16);
    Ptr inBuffer = ZephNewPtrClear(Size(inBytes) + 16);
    if (!outBuffer || !inBuffer)
    {
        ZephDisposePtr(outBuffer);
        ZephDisposePtr(inBuffer);
        SoundConverterClose(sc);
        RUR_ReportFormatError(kFormatCompressionNoMemory);
        return -1;
    }
    if (SoundConverterBeginConversion(sc) != noErr)
    {
        FileErrorText(SoundConverterClose(sc), "Opening Sound Converter.");
        ZephDisposePtr(outBuffer);
        ZephDisposePtr(inBuffer);
        RUR_ReportFormatError(kFormatConverterError);
        return -1;
    }

    const bool progress = TheFileFormats().save.gNumExportParms == 0;
    if (progress)
    {
        Str255 title;
        PStrFromUTF8("Export...", title);
        APM_ProgressInitiate(1, list->length, 0, title, true);
    }
    int64_t written = 0;
    bool failed = false;
    const int16_t channelMode = list->channels == 2 ? 2 : 0;
    // Appends converted bytes at the file's mark and adds them to the total. A short write counts
    // as failure even when no error code comes back.
    auto put = [&](uint32_t bytes) -> bool
    {
        // No output is not an error: the converter may hold input back until it has a full packet.
        if (bytes == 0)
            return true;
        int32_t n = int32_t(bytes);
        if (FileErrorText(FSWrite(refNum, &n, outBuffer), "Writing compressed data.") || n != int32_t(bytes))
            return false;
        written += bytes;
        return true;
    };
    for (int32_t position = 0; position < list->length && !failed;)
    {
        // With 10,000 frames and chunkFrames at 4,096, full reads ask for 4,096, 4,096 and 1,808.
        const int32_t want = std::min<int32_t>(int32_t(chunkFrames), list->length - position);
        Ptr p = nullptr;
        const int32_t got =
            AAM_GetSample(document, position, channelMode, list, 0, -1, -1, want, &p, nullptr, false);
        // A read that delivers nothing would never reach the end of the document.
        if (got <= 0 || !p)
        {
            failed = true;
            break;
        }
        // inBuffer is sized for chunkFrames, so frames beyond those asked for are not converted. A
        // shorter read is fine, as position moves on by run only.
        const int32_t run = std::min(got, want);
        ToBigEndianInput(reinterpret_cast<const uint8_t*>(p), run * list->channels, heldBits,
                         reinterpret_cast<uint8_t*>(inBuffer));
        // Two counts are kept apart: position steps through input frames, while *frames adds up
        // what the converter reports as output.
        uint32_t doneFrames = 0, doneBytes = 0;
        err = SoundConverterConvertBuffer(sc, inBuffer, uint32_t(run), outBuffer, &doneFrames, &doneBytes);
        if (FileErrorText(err, "Converting audio.") || !put(doneBytes))
        {
            failed = true;
            break;
        }
        *frames += int32_t(doneFrames);
        position += run;
        // A 2 ends the loop, and the export then returns -1 like any other failure. Bytes already
        // written stay in the file.
        if (progress && APM_ProgressUpdate(position) == 2)
            failed = true;
    }
    if (!failed)
    {
        // Gets out what the converter still holds, such as a last packet that was not yet full.
        // Without this the end of the sound would be missing.
        uint32_t doneFrames = 0, doneBytes = 0;
        err = SoundConverterEndConversion(sc, outBuffer, &doneFrames, &doneBytes);
        if (FileErrorText(err, "Converting audio.") || !put(doneBytes))
            failed = true;
        else
            *frames += int32_t(doneFrames);
    }
    FileErrorText(SoundConverterClose(sc), "Closing Sound Converter.");
    if (progress)
        APM_ProgressFinish();
    ZephDisposePtr(outBuffer);
    ZephDisposePtr(inBuffer);
    // The total is 64 bits wide so that a size the return type cannot hold is caught here instead
    // of wrapping.
    if (failed || written > INT32_MAX)
        return -1;
    return int32_t(written);
}

Boolean RUR_CompressedGeometry(OSType type, int16_t sampleSize, int16_t channels, int32_t* framesPerPacket,
                               int32_t* bytesPerFrame, int16_t* decodedBits)
{
    CompressionInfo info{};
    // Zero sizes are refused because RUR_DecodeCompressed divides by both. The results are not
    // touched when this returns false.
    if (channels < 1 || GetCompressionInfo(fixedCompression, type, channels, sampleSize, &info) != noErr ||
        info.samplesPerPacket == 0 || info.bytesPerFrame == 0)
        return false;
    *framesPerPacket = info.samplesPerPacket;
    *bytesPerFrame = info.bytesPerFrame;
    switch (type)
    {
    // These three are delivered in 32-bit words; 64-bit floats are narrowed to 32-bit ones by
    // DecodedFormat.
    case kFloat32Format:
    case kFloat64Format:
    case k32BitFormat:
        *decodedBits = 32;
        break;
    case k24BitFormat:
        *decodedBits = 24;
        break;
    case k16BitLittleEndianFormat:
    case kTwosFormat:
    case kSoundNotCompressed:
        *decodedBits = sampleSize;
        break;
    default:
        *decodedBits = 16; // the companded and adaptive coders hold 16-bit samples
        break;
    }
    return true;
}

int32_t RUR_DecodeCompressed(RURFile* file, int32_t start, int32_t count, uint8_t* out)
{
    int32_t perPacket = 0, packetBytes = 0;
    int16_t bits = 0;
    // A count of 0 returns 0 whatever the file; a negative count or start, or a type without
    // usable geometry, returns -1.
    if (count <= 0 || start < 0 ||
        !RUR_CompressedGeometry(file->compressionType, file->bits, file->channels, &perPacket, &packetBytes,
                                &bits))
        return count == 0 ? 0 : -1;
    // The start is rounded down and the end up to whole packets. With 64 frames a packet, 100
    // frames from frame 100 need packets 1 to 3: 100 / 64 = 1, and (200 + 63) / 64 = 4 is the end.
    const int64_t firstPacket = start / perPacket;
    const int64_t endPacket = (int64_t(start) + count + perPacket - 1) / perPacket;
    // The open converter is kept only if the same file, fork and type go on at exactly the next
    // packet. After the read above nextPacket is 4, so a read from frame 200, inside packet 3,
    // reopens it, and an adaptive type then decodes again from packet 0. Reads that start and end
    // on packet boundaries avoid this.
    const bool continues = TheFileFormats().compression.sDecode.converter &&
                           TheFileFormats().compression.sDecode.file == file &&
                           TheFileFormats().compression.sDecode.dataRef == file->dataRef &&
                           TheFileFormats().compression.sDecode.type == file->compressionType &&
                           TheFileFormats().compression.sDecode.nextPacket == firstPacket;
    if (!continues)
    {
        CloseDecoder();
        const SoundComponentData in = Describe(file->compressionType, file->channels, file->bits, 0, 0);
        const SoundComponentData outFormat =
            Describe(DecodedFormat(file->compressionType), file->channels, bits, 0, 0);
        if (SoundConverterOpen(&in, &outFormat, &TheFileFormats().compression.sDecode.converter) != noErr ||
            SoundConverterBeginConversion(TheFileFormats().compression.sDecode.converter) != noErr)
        {
            // Also covers a converter that opened but could not begin, since CloseDecoder closes
            // whatever is there.
            CloseDecoder();
            return -1;
        }
        TheFileFormats().compression.sDecode.file = file;
        TheFileFormats().compression.sDecode.dataRef = file->dataRef;
        TheFileFormats().compression.sDecode.type = file->compressionType;
        // Packets that depend on the ones before them are decoded from the first one on.
        TheFileFormats().compression.sDecode.nextPacket = Stateful(file->compressionType) ? 0 : firstPacket;
    }

    const int32_t bytesPerSample = bits / 8;
    const int64_t frameBytes = int64_t(bytesPerSample) * file->channels;
    std::vector<uint8_t> packets, decoded;
    int32_t delivered = 0;
    // In steps of up to 1,024 packets, from where the converter stands to the last packet wanted.
    while (TheFileFormats().compression.sDecode.nextPacket < endPacket)
    {
        const int64_t step =
            std::min<int64_t>(1024, endPacket - TheFileFormats().compression.sDecode.nextPacket);
        packets.assign(size_t(step * packetBytes), 0);
        int32_t got = int32_t(packets.size());
        OSErr err = SetFPos(file->dataRef, fsFromStart,
                            int64_t(file->dataOffset) +
                                TheFileFormats().compression.sDecode.nextPacket * packetBytes);
        if (err == noErr)
            err = FSRead(file->dataRef, &got, packets.data());
        // Running into the end of the file is accepted; got then says how many bytes arrived.
        if (err != noErr && err != eofErr)
        {
            FileErrorText(err, "Reading AIFF file.");
            CloseDecoder();
            return -1;
        }
        // Only complete packets are converted; a partial one at the end is left out.
        const int64_t whole = std::max(got, 0) / packetBytes;
        if (whole == 0)
            break;
        decoded.assign(size_t(whole * perPacket * frameBytes), 0);
        uint32_t outFrames = 0, outBytes = 0;
        if (SoundConverterConvertBuffer(TheFileFormats().compression.sDecode.converter, packets.data(),
                                        uint32_t(whole), decoded.data(), &outFrames, &outBytes) != noErr)
        {
            CloseDecoder();
            return -1;
        }
        // Copy the frames of this step that lie in the range asked for.
        const int64_t stepFirst = TheFileFormats().compression.sDecode.nextPacket * perPacket;
        // Taken from the bytes actually produced, so a converter that delivers less than expected
        // shortens the copy.
        const int64_t stepEnd = stepFirst + int64_t(outBytes) / frameBytes;
        const int64_t from = std::max<int64_t>(stepFirst, start);
        const int64_t to = std::min<int64_t>(stepEnd, int64_t(start) + count);
        // False for packets decoded only to bring an adaptive coder up to the range. For frames
        // 100 to 199 in a step that starts at packet 1, from is 100 and stepFirst 64, so copying
        // begins at decoded frame 36.
        if (to > from)
        {
            std::memcpy(out + (from - start) * frameBytes, decoded.data() + (from - stepFirst) * frameBytes,
                        size_t((to - from) * frameBytes));
            delivered = int32_t(to - start);
        }
        TheFileFormats().compression.sDecode.nextPacket += whole;
        if (whole < step)
            break; // the data ends here
    }
    // Less than count when the data ends early, and 0 when nothing in the range could be read.
    return delivered;
}

void RUR_ForgetCompressed(const RURFile* file)
{
    // A converter working for another file stays open. The state holds only a pointer to the
    // record, so call this before the record goes away.
    if (TheFileFormats().compression.sDecode.file == file)
        CloseDecoder();
}
