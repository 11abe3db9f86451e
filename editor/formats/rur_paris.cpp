/*
 * Moves audio between PARIS files and the editor's buffers. GetParisHeaderInfo must fill the file
 * record first, because its depth, byte order and data offset steer the later reads:
 * RUR_RetrieveParis unpacks 24-bit files through Retrieve24 and leaves plain PCM to the shared
 * reader, correcting the byte order of little-endian files. On saving, RUR_WriteParisHeader and
 * RUR_WriteParis24 fill separate byte ranges of the same file. The 24-bit reader and writer meet
 * in the pack and unpack routines and must index the blocks of a ten-frame group in the same way.
 */
#include "editor/formats/rur_paris.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_sm.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_dither.h"
#include "platform/base/byte_order.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using platform::FourCC;

namespace
{

constexpr uint32_t kParisMagic = FourCC(" paf");
// The same four bytes read on a host of the other byte order: every header field is reversed.
constexpr uint32_t kParisMagicReversed = FourCC("fap ");

// Header fields, 32 bits each.
constexpr size_t kMagicOffset = 0;
// Nonzero marks little-endian samples. This is separate from the order of the header's own fields,
// which the magic decides.
constexpr size_t kByteOrderOffset = 8;
constexpr size_t kRateOffset = 12;
constexpr size_t kFormatOffset = 16;
constexpr size_t kChannelsOffset = 20;
constexpr size_t kSpareOffset = 24;

// Sample format codes.
constexpr uint32_t kFormat16 = 0;
constexpr uint32_t kFormat24 = 1;
constexpr uint32_t kFormat8 = 2;

constexpr int32_t kWriteBlockBytes = 65536; // samples read per pass of the 24-bit writer

void ReverseWord(uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// The sample bytes of a packed block, in the plain little-endian 3-byte order, from a block of
// big-endian words.
void BlockToStream(const uint8_t* block, uint8_t* stream)
{
    std::memcpy(stream, block, kParisBlockBytes);
    // The stream L0 M0 H0 L1 is stored as the big-endian word L1 H0 M0 L0, so reversing each of
    // the eight words restores it. The two spare bytes end up at 30 and 31 of the stream.
    for (int w = 0; w < 8; ++w)
        ReverseWord(stream + 4 * w);
}

// Bytes and frames of a 24-bit file of n sample bytes: two of every 32 bytes carry no samples.
int64_t Frames24(int64_t n, int16_t channels)
{
    // The spare bytes are taken off for whole blocks only; the bytes of a cut last block all count
    // as samples. A stereo file of 64 sample bytes gives (64 - 4) / 6 = 10 frames.
    return (n - 2 * (n / kParisBlockBytes)) / (int64_t(channels) * 3);
}

// Reads frames [first, first + frames) of a 24-bit file as sign-extended values, channels
// interleaved; bytes past the end of the file read as silence. Each group of ten frames holds one
// block per channel, with that channel's ten samples (the layout other programs read and write).
bool Read24(RURFile* file, int64_t first, int32_t frames, std::vector<int32_t>& values)
{
    const int64_t channels = file->channels;
    // The range is widened to whole groups, since a block can be unpacked only as a unit. Frames
    // 25 to 34 of a stereo file touch groups 2 and 3: four blocks, 128 bytes, read from 2 * 2 * 32
    // = 128 bytes past the data offset.
    const int64_t firstGroup = first / kParisBlockSamples;
    const int64_t endGroup = (first + frames + kParisBlockSamples - 1) / kParisBlockSamples;
    const int64_t blocks = (endGroup - firstGroup) * channels;
    // The zero fill is what turns a short read into silence: an end-of-file error is let through
    // below and the number of bytes got is not looked at again.
    std::vector<uint8_t> packed(size_t(blocks) * kParisBlockBytes, 0);
    OSErr err =
        SetFPos(file->dataRef, fsFromStart, file->dataOffset + firstGroup * channels * kParisBlockBytes);
    if (err != noErr && err != eofErr)
    {
        FileErrorText(err, "Setting the position in the PARIS file.");
        return false;
    }
    int32_t got = int32_t(packed.size());
    if (err == noErr)
        err = RUR_FSReadNoCache(file->dataRef, &got, reinterpret_cast<Ptr>(packed.data()));
    if (err != noErr && err != eofErr)
    {
        FileErrorText(err, "Reading Paris file.");
        return false;
    }
    std::vector<int32_t> words(size_t(blocks) * kParisBlockSamples);
    int out = 0;
    if (_pafUnpackNative24(packed.data(), int(packed.size()), file->littleEndian, words.data(), 1, &out) != 0)
        return false;
    values.resize(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
    {
        const int64_t frame = first + f;
        const int64_t group = frame / kParisBlockSamples - firstGroup;
        for (int64_t c = 0; c < channels; ++c)
        {
            // The blocks of a group follow one another by channel, so a sample's place depends on
            // its group, then its channel, then its frame within the group. In the stereo example,
            // frame 25 of channel 1 is word (0 * 2 + 1) * 10 + 5 = 15.
            const size_t word =
                size_t((group * channels + c) * kParisBlockSamples + frame % kParisBlockSamples);
            values[size_t(f * channels + c)] = words[word] >> 8; // top 24 bits, sign kept
        }
    }
    return true;
}

// Serves a read of 24-bit frames: sign-extended words (or 3 bytes in this processor's order while
// gSpecialVSTRead24Bit is set), one channel or both.
Boolean Retrieve24(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                   Boolean async)
{
    // Modes 0 and 1 pick one channel out of a stereo file; with another mode, or a mono file, the
    // samples are delivered as they are interleaved.
    const bool extract = file->channels == 2 && (channelMode == 0 || channelMode == 1);
    // The inner max keeps the upper bound from falling below zero, which std::clamp requires. A
    // start at or past the end therefore yields a count of 0.
    const int32_t frames = std::clamp(*count, 0, std::max(0, file->frames - start));
    std::vector<int32_t> values;
    if (!Read24(file, start, frames, values))
    {
        *count = 0;
        return false;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(buffer);
    if (async && !extract)
    {
        // The completion routine expects the big-endian 3-byte samples of an uncompressed file; the
        // blocks are unpacked here and the request completes at once.
        for (size_t i = 0; i < values.size(); ++i)
            platform::WriteBE24(out + 3 * i, uint32_t(values[i]) & 0xFFFFFF);
        AFMIORequest* r = RUR_NewPlayReadRequest(file, buffer, int32_t(values.size() * 3), 0,
                                                 RUR_AsyncConversionFlags(24));
        // No disk read takes place for this request, so the actual count is set by hand to show a
        // full transfer before the completion routine is called directly.
        r->pb.ioParam.ioActCount = r->pb.ioParam.ioReqCount;
        AsyncDiskReadCallBack(&r->pb);
        *count = frames;
        return true;
    }
    // Extraction walks the interleaved values with a stride of two from the wanted channel: mode 1
    // takes values 1, 3, 5 and so on. It is served synchronously even when async is set, without a
    // completion call.
    const int step = extract ? 2 : 1;
    const size_t from = extract ? size_t(channelMode) : 0;
    size_t n = 0;
    for (size_t i = from; i < values.size(); i += size_t(step), ++n)
    {
        const int32_t v = values[i];
        if (gSpecialVSTRead24Bit)
        {
            uint8_t b[3];
            platform::WriteBE24(b, uint32_t(v) & 0xFFFFFF);
            // The value 0x123456 is written as 12 34 56; swapping the outer bytes gives 56 34 12
            // on a little-endian host.
            if (!platform::kHostIsBigEndian)
                std::swap(b[0], b[2]);
            std::memcpy(out + 3 * n, b, 3);
        }
        else
            std::memcpy(out + 4 * n, &v, 4);
    }
    *count = frames;
    return true;
}

// A little-endian file's 16-bit samples reach memory swapped by the big-endian reader: swap them back.
void SwapPairs(Ptr buffer, int32_t samples)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < samples; ++i)
        std::swap(p[2 * i], p[2 * i + 1]);
}

// One sample of the document's depth as a 24-bit value. Without dither 32-bit samples keep their top
// 24 bits.
int32_t To24(const uint8_t* p, int16_t bits)
{
    // Narrow samples are scaled up to the 24-bit range: an 8-bit -128 becomes -8388608, and a
    // 16-bit 1 becomes 256. A 24-bit document already holds sign-extended values in 32-bit words,
    // so these pass unchanged.
    if (bits <= 8)
        return int32_t(int8_t(*p)) * 65536;
    if (bits <= 16)
    {
        int16_t s;
        std::memcpy(&s, p, 2);
        return int32_t(s) * 256;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return bits == 24 ? v : v >> 8;
}

} // namespace

void peEndianReverseBuffer(void* words, int byteCount)
{
    uint8_t* p = static_cast<uint8_t*>(words);
    for (int i = 0; i + 4 <= byteCount; i += 4)
        ReverseWord(p + i);
}

void peEndianReverseCopyBuffer(const void* source, void* destination, int byteCount)
{
    // Rounds down to whole words, so of 35 bytes 32 are copied and the last three destination
    // bytes are left alone. The memmove allows source and destination to overlap.
    const int whole = byteCount / 4 * 4;
    std::memmove(destination, source, size_t(std::max(whole, 0)));
    peEndianReverseBuffer(destination, whole);
}

int _pafPackNative24(int mode, const int32_t* source, int sampleCount, void* destination, int* bytesOut,
                     Boolean reverseWords)
{
    if (mode == 0)
        return -1;
    // A partly filled block is refused, so the caller must pad to ten samples first. On either
    // error bytesOut is left unset.
    if (sampleCount % kParisBlockSamples != 0)
        return -2;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const int blocks = sampleCount / kParisBlockSamples;
    for (int b = 0; b < blocks; ++b)
    {
        uint8_t* block = out + size_t(b) * kParisBlockBytes;
        if (mode == 1)
        {
            // The little-endian stream L0 M0 H0 L1 ...; as big-endian words that is the block table.
            for (int k = 0; k < kParisBlockSamples; ++k)
            {
                // The low 8 bits of the source word are dropped without rounding: 0x12345678 is
                // stored in the stream as 56 34 12.
                const uint32_t v = uint32_t(source[b * kParisBlockSamples + k]) >> 8;
                block[3 * k] = uint8_t(v);
                block[3 * k + 1] = uint8_t(v >> 8);
                block[3 * k + 2] = uint8_t(v >> 16);
            }
            block[30] = block[31] = 0;
            if (!reverseWords)
                peEndianReverseBuffer(block, kParisBlockBytes);
        }
        else
        {
            // Already packed 3 bytes a sample: 30 bytes a block, and the two spare bytes zero.
            std::memcpy(block, reinterpret_cast<const uint8_t*>(source) + size_t(b) * 30, 30);
            block[30] = block[31] = 0;
            if (reverseWords)
                peEndianReverseBuffer(block, kParisBlockBytes);
        }
    }
    *bytesOut = blocks * kParisBlockBytes;
    return 0;
}

int _pafUnpackNative24(const void* source, int byteCount, Boolean reverseWords, void* destination,
                       int outputType, int* samplesOut)
{
    if (outputType < 0 || outputType > 2)
        return -1;
    if (byteCount < 0 || byteCount % kParisBlockBytes != 0)
        return -2;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    Ptr copy = nullptr;
    // The blocks are reversed in a copy so that the caller's data stays untouched. BlockToStream
    // then reverses the words again, which brings a little-endian block back to its plain byte
    // stream, and one decoding loop serves both orders.
    if (reverseWords && byteCount > 0)
    {
        copy = ZephNewPtr(byteCount);
        if (!copy)
            return -3;
        peEndianReverseCopyBuffer(source, copy, byteCount);
        in = reinterpret_cast<const uint8_t*>(copy);
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    const int blocks = byteCount / kParisBlockBytes;
    for (int b = 0; b < blocks; ++b)
    {
        const uint8_t* block = in + size_t(b) * kParisBlockBytes;
        if (outputType == 2)
        {
            std::memcpy(out + size_t(b) * 30, block, 30);
            continue;
        }
        uint8_t stream[kParisBlockBytes];
        BlockToStream(block, stream);
        for (int k = 0; k < kParisBlockSamples; ++k)
        {
            const uint32_t v = platform::ReadLE24(stream, size_t(3 * k));
            const size_t index = size_t(b) * kParisBlockSamples + size_t(k);
            if (outputType == 0)
            {
                // Keeps the upper two bytes by truncation: 0x123456 becomes 0x1234.
                const int16_t s = int16_t(uint16_t(v >> 8));
                std::memcpy(out + 2 * index, &s, 2);
            }
            else
            {
                // Shifting up by 8 puts the sample's sign bit in bit 31, so a caller can shift the
                // signed word down again to get a sign-extended value, as Read24 does.
                const int32_t w = int32_t(v << 8);
                std::memcpy(out + 4 * index, &w, 4);
            }
        }
    }
    if (copy)
        ZephDisposePtr(copy);
    *samplesOut = blocks * kParisBlockSamples;
    return 0;
}

Boolean GetParisHeaderInfo(RURFile* file, RURWin* window)
{
    // The counts are cleared before anything is checked, so they are zero even when the header is
    // then refused. The file record, by contrast, is written only after the last check has passed.
    if (window)
    {
        window->markerCount = 0;
        window->loopCount = 0;
    }
    if (FileErrorText(SetFPos(file->dataRef, fsFromStart, 0), "Setting the position in the PARIS file."))
        return false;
    uint8_t header[kParisHeaderSize];
    int32_t n = kParisHeaderSize;
    const OSErr readErr = FSRead(file->dataRef, &n, header);
    // A file too short for the header is reported as a bad header, not as a disk error, so this
    // test must come before the general one.
    if (readErr == eofErr || (readErr == noErr && n < kParisHeaderSize))
    {
        RUR_ReportFormatError(kFormatParisHeader);
        return false;
    }
    if (FileErrorText(readErr, "Reading PARIS file header."))
        return false;
    int64_t eof = 0;
    if (FileErrorText(GetEOF(file->dataRef, &eof), "Getting end of Paris file."))
        return false;

    // A header without its magic in either order is not a PARIS header: refused, never guessed at.
    const uint32_t magic = platform::ReadBE32(header, kMagicOffset);
    if (magic != kParisMagic && magic != kParisMagicReversed)
    {
        RUR_ReportFormatError(kFormatParisHeader);
        return false;
    }
    const bool reversed = magic == kParisMagicReversed;
    auto field = [&](size_t offset)
    { return reversed ? platform::ReadLE32(header, offset) : platform::ReadBE32(header, offset); };

    const uint32_t format = field(kFormatOffset);
    // A format code other than the 24-bit and 8-bit ones is read as 16-bit.
    const int16_t bits = format == kFormat24 ? 24 : format == kFormat8 ? 8 : 16;
    const uint16_t channels = uint16_t(field(kChannelsOffset) & 0xFFFF);
    if (channels != 1 && channels != 2)
    {
        RUR_ReportFormatError(kFormatParisChannels);
        return false;
    }
    // The length comes from the file's size, as the header fields read here give none. A 16-bit
    // stereo file with 4,002 sample bytes has 1,000 frames; the odd two bytes are dropped. The
    // channel check above keeps the divisor from being zero.
    const int64_t bytes = std::max<int64_t>(eof - kParisHeaderSize, 0);
    const int64_t frames = bits == 24 ? Frames24(bytes, int16_t(channels)) : bytes / (channels * (bits / 8));
    // Tested in 64 bits, before the count is narrowed to the record's 32-bit field.
    if (frames > std::numeric_limits<int32_t>::max())
    {
        RUR_ReportFormatError(kFormatTooLong);
        return false;
    }
    // No sound plays at 0 Hz, and every time shown would divide by it.
    const uint32_t rate = field(kRateOffset);
    if (rate == 0)
    {
        RUR_ReportFormatError(kFormatParisRate);
        return false;
    }
    if (!RUR_FileRateAcceptable(double(rate)))
    {
        RUR_ReportFormatError(kFormatRateOutOfRange);
        return false;
    }
    file->littleEndian = field(kByteOrderOffset) != 0 ? 1 : 0;
    file->rate = double(rate);
    file->bits = bits;
    file->channels = int16_t(channels);
    file->dataOffset = kParisHeaderSize;
    file->frames = int32_t(frames);
    return true;
}

Boolean RUR_RetrieveParis(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                          Boolean async)
{
    if (file->bits == 24)
        return Retrieve24(file, start, count, channelMode, buffer, async);
    // As in Retrieve24, taking one channel out of a stereo file is always synchronous.
    const bool extract = file->channels == 2 && (channelMode == 0 || channelMode == 1);
    const bool swapped = file->littleEndian && file->bits == 16;
    // An asynchronous read cannot be corrected after the call, since its data arrives later; the
    // swap is therefore chosen through the request's conversion flags. The position is in bytes:
    // stereo frame 1000 lies 4,000 bytes past the data offset.
    if (async && !extract && swapped)
    {
        // Little-endian samples need the opposite of the big-endian reader's swap.
        PBReadAsync(&RUR_NewPlayReadRequest(file, buffer, *count * 2 * file->channels,
                                            int64_t(file->dataOffset) + int64_t(start) * 2 * file->channels,
                                            int16_t(RUR_AsyncConversionFlags(16) ^ kConvSwap16))
                          ->pb);
        return true;
    }
    if (!RUR_RetrieveRUR(file, start, count, channelMode, buffer, async && !extract))
        return false;
    // The swap covers the samples delivered, so it uses the count as it stands after the read,
    // times one for an extracted channel or times the file's channels otherwise.
    if (swapped && !(async && !extract))
        SwapPairs(buffer, *count * (extract ? 1 : file->channels));
    return true;
}

Boolean RUR_WriteParisHeader(RURWin* document, int16_t ref)
{
    if (SetFPos(ref, fsFromStart, 0) != noErr)
        return false;
    std::vector<uint8_t> header(kParisHeaderSize, 0);
    const int16_t bits = document->bits;
    // The document's own rate wins when it is positive, else the edit list's. The fraction is cut
    // off below, as the field holds whole hertz.
    const double rate = document->rate > 0 ? document->rate : document->editList->rate;
    platform::WriteBE32(header.data() + kMagicOffset, kParisMagic);
    platform::WriteBE32(header.data() + kByteOrderOffset, 0); // big-endian samples
    platform::WriteBE32(header.data() + kRateOffset, uint32_t(rate));
    platform::WriteBE32(header.data() + kFormatOffset, bits == 8    ? kFormat8
                                                       : bits == 24 ? kFormat24
                                                                    : kFormat16);
    platform::WriteBE32(header.data() + kChannelsOffset, uint32_t(document->editList->channels));
    platform::WriteBE32(header.data() + kSpareOffset, 2);
    int32_t n = kParisHeaderSize;
    return !FileErrorText(FSWrite(ref, &n, header.data()), "Writing PARIS header.");
}

OSErr RUR_WriteParis24(RURWin* document, int16_t ref)
{
    AAMEditList* list = document->editList;
    const int16_t channels = list->channels;
    Ptr samples = ZephNewPtrClear(kWriteBlockBytes);
    // One allocation with two uses: the first half receives the packed blocks, the second holds
    // the samples in block order. Keeping the halves apart lets the packer read one while it
    // writes the other.
    Ptr packed = samples ? ZephNewPtrClear(2 * kWriteBlockBytes) : nullptr;
    if (!packed)
    {
        if (samples)
            ZephDisposePtr(samples);
        return -1;
    }
    Str255 title;
    PStrFromUTF8("Export PARIS file...", title);
    APM_ProgressInitiate(0, list->length, 10, title, true);
    const int32_t width = document->bits <= 8 ? 1 : document->bits <= 16 ? 2 : 4;
    const int32_t rate = int32_t(list->rate);
    OSErr result = noErr;
    int64_t at = kParisHeaderSize;
    for (int32_t position = 0; position < list->length;)
    {
        if (APM_ProgressUpdate(position) == 2)
        {
            result = -1;
            break;
        }
        // Sized for four bytes a sample, the widest form. A full stereo pass is 65536 / 8 = 8,192
        // frames, cut to 8,190, which pack into 1,638 blocks or 52,416 bytes.
        int32_t frames = std::min(list->length - position, kWriteBlockBytes / (channels * 4));
        // Whole groups keep the packer from refusing the data; its result is not tested below.
        // With 25 frames left, one pass writes 20 and the next raises the last 5 to 10, of which
        // real counts 5.
        frames = std::max(frames / kParisBlockSamples * kParisBlockSamples, kParisBlockSamples);
        const int32_t real = std::min(frames, list->length - position);
        // Frames past the end of the document are written as silence.
        std::memset(samples, 0, kWriteBlockBytes);
        // The flag is global, so it is set around this one load and its earlier value put back at
        // once.
        const uint8_t saved = gSpecialImportParis24;
        gSpecialImportParis24 = 1;
        RUR_LoadBuffer(document, samples, position, position + real, channels == 2 ? 2 : 0, list->length, 0,
                       -1, false);
        gSpecialImportParis24 = saved;

        int32_t* words = reinterpret_cast<int32_t*>(samples);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(samples);
        // Dither first, on the 32-bit words: its results stand in their top 24 bits.
        if (document->bits == 32 && TheFileFormats().save.gUsePOWR)
            for (int32_t f = 0; f < real; ++f)
            {
                int32_t scratch = 0;
                // Samples are dithered in place, a frame at a time; a mono document passes a
                // scratch word as its second channel.
                DoPOWRDither32To24(&words[f * channels], channels == 2 ? &words[f * 2 + 1] : &scratch, rate);
            }
        // Widen from the end backwards: the words may be wider than what they are made from.
        for (int32_t i = real * channels - 1; i >= 0; --i)
        {
            const int32_t v = To24(raw + size_t(i) * size_t(width), document->bits);
            std::memcpy(&words[i], &v, 4);
        }
        // Each group of ten frames becomes one block per channel.
        int32_t* ordered = reinterpret_cast<int32_t*>(packed + kWriteBlockBytes);
        // This is the inverse of the indexing in Read24: stereo frame 13 of channel 1 goes to (1 *
        // 2 + 1) * 10 + 3 = 33. The shift puts the sample in the top 24 bits, where the packer
        // takes it from.
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t c = 0; c < channels; ++c)
                ordered[((f / kParisBlockSamples) * channels + c) * kParisBlockSamples +
                        f % kParisBlockSamples] = int32_t(uint32_t(words[f * channels + c]) << 8);
        int bytes = 0;
        _pafPackNative24(1, ordered, frames * channels, packed, &bytes, false);
        ParamBlockRec pb;
        pb.ioParam.ioRefNum = ref;
        pb.ioParam.ioBuffer = packed;
        pb.ioParam.ioReqCount = bytes;
        pb.ioParam.ioPosMode = fsFromStart;
        // Each write names its own position, so the result does not depend on where the header
        // writer left the mark.
        pb.ioParam.ioPosOffset = at;
        const OSErr err = PBWriteSync(&pb);
        // A write that reports no error but stores fewer bytes than asked also ends the export.
        if (err != noErr || pb.ioParam.ioActCount != bytes)
        {
            result = err != noErr ? err : OSErr(-1);
            break;
        }
        at += bytes;
        position += frames;
    }
    // Cancelling and write errors leave the loop by break, so they too pass through here to close
    // the progress display and free both buffers.
    APM_ProgressFinish();
    ZephDisposePtr(samples);
    ZephDisposePtr(packed);
    return result;
}
