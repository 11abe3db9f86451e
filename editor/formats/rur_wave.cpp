/*
 * Turns a RIFF/WAVE header into the fields of a file record and its document, turns a document
 * back into a header, and fetches frames of samples. Reading goes by search: RUR_FindRIFFChunk
 * walks the chunk list and ReadChunk copies one chunk into memory, so the order of chunks in the
 * file does not matter. RUR_ReadWAVEHeader settles format and data size first, then adds markers,
 * regions, loop and broadcast chunk. RUR_RetrieveRedbook needs bits, channels, compressionType and
 * dataOffset to be set before its first call. RUR_WriteWaveHeader builds its bytes in memory and
 * writes no samples.
 */
#include "editor/formats/rur_wave.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/formats/rur_chunk_headers.h"
#include "editor/formats/rur_quicktime.h"
#include "platform/base/byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using platform::FourCC;
using platform::ReadLE16;
using platform::ReadLE32;

namespace
{

constexpr OSType kRIFFID = FourCC("RIFF");
constexpr OSType kWAVEID = FourCC("WAVE");
// The trailing space is part of the ID and must match too.
constexpr OSType kFormatID = FourCC("fmt ");
constexpr OSType kCueID = FourCC("cue ");
constexpr OSType kWaveListID = FourCC("LIST");
constexpr OSType kAssociatedDataID = FourCC("adtl");
constexpr OSType kLabelID = FourCC("labl");
constexpr OSType kLabelledTextID = FourCC("ltxt");
constexpr OSType kRegionPurpose = FourCC("rgn ");
constexpr OSType kSamplerID = FourCC("smpl");
constexpr OSType kDataID = FourCC("data");
constexpr OSType kBroadcastID = FourCC("bext");
// The broadcast extension is 602 bytes and a coding history of text lines; more is not kept.
constexpr int32_t kMaxBroadcastChunk = 1 << 20;
// These two are values of the file record's compressionType, not chunk IDs. The header reader sets
// them, and both sample paths test for the float one.
constexpr OSType kWaveFloat32 = FourCC("fl32");
constexpr OSType kWaveRaw = FourCC("raw ");

constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr int32_t kFormatSize = 16;
// 40 bytes are the 16 common ones, a 2-byte extension size and 22 bytes of extension, enough to
// reach the subformat at offset 24.
constexpr int32_t kExtensibleFormatSize = 40;
constexpr int kMaxTextEntries = 256; // 'ltxt' and 'labl' entries held while reading
// Four bytes of cue ID and 2048 of text. A longer entry is stepped over, and the list is read on.
constexpr int32_t kMaxLabelSize = 2052;
// A 4-byte count, then 24 bytes for each cue point.
constexpr int32_t kMaxCueChunk = 4 + (kMaxMarkers + kMaxRegions) * 24;
constexpr const char* kMissingName = "Missing Marker Name in WAVE header!";
// The most bytes of chunk headers read at once while searching.

// Chunk IDs are four characters in file order, which is the big-endian reading.
OSType IDAt(const uint8_t* p, size_t offset = 0)
{
    return platform::ReadBE32(p, offset);
}

// Reaching the end of the file is not an error here: the call succeeds with fewer bytes in *got,
// so a caller that needs them all must compare *got with what it asked for.
OSErr ReadWaveAt(int16_t ref, int64_t position, int32_t count, void* buffer, int32_t* got)
{
    OSErr err = SetFPos(ref, fsFromStart, position);
    if (err != noErr)
        return err;
    *got = count;
    err = FSRead(ref, got, buffer);
    return err == eofErr ? noErr : err;
}

// A chunk's data (after its header), up to limit bytes; false when absent. Its size as the header
// gives it, when asked for.
bool ReadChunk(int16_t ref, OSType id, int32_t limit, std::vector<uint8_t>* data, int64_t* headerAt = nullptr,
               uint32_t* declaredSize = nullptr)
{
    // 0 can stand for "absent" because the search begins at byte 12, so no chunk header is ever
    // found at 0.
    const int64_t at = RUR_FindRIFFChunk(ref, id, true);
    if (at == 0)
        return false;
    uint8_t head[8];
    int32_t got = 0;
    if (ReadWaveAt(ref, at, 8, head, &got) != noErr || got != 8)
        return false;
    const uint32_t size = ReadLE32(head, 4);
    // The limit bounds the memory taken, whatever size the header claims. A limit of 0 gives an
    // empty vector, which is how the 'data' chunk is located without loading its samples.
    data->assign(size_t(std::min<uint32_t>(size, uint32_t(limit))), 0);
    if (ReadWaveAt(ref, at + 8, int32_t(data->size()), data->data(), &got) != noErr)
        return false;
    // A chunk cut by the end of the file comes back shorter and still counts as found, so callers
    // check the size before they read fields.
    data->resize(size_t(got));
    if (headerAt)
        *headerAt = at;
    if (declaredSize)
        *declaredSize = size;
    return true;
}

// One table row for either kind of entry, joined to a cue point by cueID. Label rows keep length 0
// and region rows keep their text empty.
struct TextEntry
{
    uint32_t cueID;
    uint32_t length; // 'ltxt': the region's length in frames
    std::string text;
};

// The 'ltxt' region entries and 'labl' labels of every 'adtl' list, each table bounded.
void ReadAssociatedData(int16_t ref, std::vector<TextEntry>* regions, std::vector<TextEntry>* labels)
{
    int64_t at = RUR_FindRIFFChunk(ref, kWaveListID, true);
    while (at != 0)
    {
        uint8_t head[12];
        int32_t got = 0;
        if (ReadWaveAt(ref, at, 12, head, &got) != noErr || got != 12)
            return;
        const uint32_t size = ReadLE32(head, 4);
        if (IDAt(head, 8) == kAssociatedDataID && size >= 4)
        {
            int64_t p = at + 12;
            // The size counts from after the 8-byte header and so includes the list type. A list
            // at 100 with size 30 has its entries from 112 up to 138.
            const int64_t end = at + 8 + size;
            while (p + 8 <= end)
            {
                uint8_t sub[8];
                if (ReadWaveAt(ref, p, 8, sub, &got) != noErr || got != 8)
                    return;
                const OSType id = IDAt(sub);
                const uint32_t subSize = ReadLE32(sub, 4);
                // The sum is made in 64 bits, so a huge entry size cannot wrap round and pass the
                // test.
                if (p + 8 + int64_t(subSize) > end)
                    return; // runs past its list: what came before stands
                if ((id == kLabelID || id == kLabelledTextID) && subSize >= 4 &&
                    subSize <= uint32_t(kMaxLabelSize))
                {
                    std::vector<uint8_t> body(subSize);
                    if (ReadWaveAt(ref, p + 8, int32_t(subSize), body.data(), &got) != noErr ||
                        got != int32_t(subSize))
                        return;
                    // The purpose code sits at offset 8, so 12 bytes are needed before it may be
                    // read.
                    if (id == kLabelledTextID && subSize >= 12 && IDAt(body.data(), 8) == kRegionPurpose &&
                        regions->size() < size_t(kMaxTextEntries))
                        regions->push_back({ReadLE32(body.data()), ReadLE32(body.data(), 4), {}});
                    else if (id == kLabelID && labels->size() < size_t(kMaxTextEntries))
                    {
                        const char* text = reinterpret_cast<const char*>(body.data() + 4);
                        // The text ends at its first zero byte, at the entry's end or after 255
                        // bytes, whichever comes first, so a label without a terminator is not
                        // read past its body.
                        const size_t length = strnlen(text, std::min<size_t>(subSize - 4, 255));
                        labels->push_back({ReadLE32(body.data()), 0, std::string(text, length)});
                    }
                }
                // An entry of 5 bytes takes 14: header, body and pad byte.
                p += 8 + subSize + (subSize & 1);
            }
            return;
        }
        // Not an 'adtl' list: look for the next one after it.
        if (SetFPos(ref, fsFromStart, at + 8 + size + (size & 1)) != noErr)
            return;
        // The search goes on from the mark just set after this list; starting again from the top
        // would find the same list for ever.
        at = RUR_FindRIFFChunk(ref, kWaveListID, false);
    }
}

// The first label with the ID wins when several share it. The pointer leads into the table, so it
// holds only while the table is unchanged; nullptr leaves the choice of a name to the caller.
const std::string* LabelFor(const std::vector<TextEntry>& labels, uint32_t cueID)
{
    for (const TextEntry& e : labels)
        if (e.cueID == cueID)
            return &e.text;
    return nullptr;
}

// Samples read from the file, little-endian, turned into the form held in memory: signed bytes,
// 16-bit words and 32-bit words in this processor's order (24-bit samples widened unless packed
// ones were asked for; float samples scaled to integers).
void ToHeldForm(uint8_t* data, int32_t samples, int16_t bits, bool isFloat)
{
    // Flipping the top bit shifts the range by 128: 0x80 becomes 0, 0xFF becomes 127 and 0x00
    // becomes -128.
    if (bits == 8)
        for (int32_t i = 0; i < samples; ++i)
            data[i] = uint8_t(data[i] ^ 0x80); // unsigned with 128 as zero
    else if (bits == 16 && platform::kHostIsBigEndian)
        for (int32_t i = 0; i < samples; ++i)
            std::swap(data[2 * i], data[2 * i + 1]);
    else if (bits == 24 && gSpecialVSTRead24Bit)
    {
        // Swapping the outer bytes reverses a 3-byte word; the middle one stays.
        if (platform::kHostIsBigEndian)
            for (int32_t i = 0; i < samples; ++i)
                std::swap(data[3 * i], data[3 * i + 2]);
    }
    else if (bits == 24)
        platform::Widen24InPlace(data, samples, true);
    else if (bits == 32)
        for (int32_t i = 0; i < samples; ++i)
        {
            const uint32_t word = ReadLE32(data, size_t(4 * i));
            int32_t v = int32_t(word);
            if (isFloat)
            {
                float f;
                std::memcpy(&f, &word, 4);
                // Scaled in double, since a float cannot hold 2147483647 exactly. A sample of 0.5
                // gives 1073741823.5, which is cut to 1073741823.
                const double d = 2147483647.0 * double(f);
                // The clamps come before the conversion because converting an out-of-range double
                // to int32_t is undefined. The negated comparison also catches NaN, which then
                // becomes 0. A sample of 1.5 ends at INT32_MAX.
                v = !(d > -2147483648.0) ? (d != d ? 0 : INT32_MIN)
                    : d >= 2147483647.0  ? INT32_MAX
                                         : int32_t(d);
            }
            std::memcpy(data + 4 * i, &v, 4);
        }
}

// Chooses the conversions that an asynchronous read asks for along with its request. 8-bit files
// do not come here, since RUR_RetrieveRedbook reads them synchronously.
int16_t AsyncFlags(const RURFile* file)
{
    int16_t flags = 0;
    if (gReverse.load())
        flags |= kConvReverse;
    const bool toBig = !platform::kHostIsBigEndian; // the width conversions read big-endian words
    if (file->bits == 16 && platform::kHostIsBigEndian)
        flags |= kConvSwap16;
    else if (file->bits == 24)
    {
        // The override is tested first, so it gives 32-bit words whatever the output device.
        // Without it, driver output on a little-endian host adds no flag: the 24-bit bytes stay as
        // the file has them.
        if (gOverrideAsyncBitDepthConversion)
            flags |= kConvSwap24 | kConv24To32;
        else if (gSoundOutputDevice != kOutputDeviceDriver)
            flags |= kConvSwap24 | kConv24To16;
        else if (platform::kHostIsBigEndian)
            flags |= kConvSwap24;
    }
    else if (file->bits == 32)
    {
        // 32-bit samples are reduced to 16 bits unless the override is on or the ASIO device
        // format is 2 or 27.
        const bool reduce =
            !gOverrideAsyncBitDepthConversion && gASIODeviceFormat != 2 && gASIODeviceFormat != 27;
        if (file->compressionType == kWaveFloat32)
            flags |= kConvSwap32 | kConvFloatToInt | (reduce ? kConv32To16 : 0);
        else if (reduce)
            flags |= (toBig ? kConvSwap32 : 0) | kConv32To16;
        else if (platform::kHostIsBigEndian)
            flags |= kConvSwap32;
    }
    return flags;
}

} // namespace

// Without fromStart the walk begins at the current mark, which must stand on a chunk header, or
// sample bytes would be taken for IDs and sizes. A failed read or seek gives 0, just as an absent
// chunk does.
int64_t RUR_FindRIFFChunk(int16_t ref, OSType chunkID, Boolean fromStart)
{
    if (fromStart && FileErrorText(SetFPos(ref, fsFromStart, 12), "Setting WAVE file position."))
        return 0;
    int64_t at = 0, eof = 0;
    if (GetFPos(ref, &at) != noErr || GetEOF(ref, &eof) != noErr)
        return 0;
    RURChunkHeaders headers(ref);
    while (at + 8 <= eof)
    {
        OSErr err = noErr;
        const uint8_t* head = headers.At(at, eof, &err);
        if (!head)
            return 0;
        if (IDAt(head) == chunkID)
            return SetFPos(ref, fsFromStart, at + 8) == noErr ? at : 0;
        const uint32_t size = ReadLE32(head, 4);
        // Widening the size first keeps the step positive for sizes near 4 GB. A chunk at 12 with
        // size 17 is followed by one at 38: 8 bytes of header, 17 of data and a pad byte.
        at += 8 + int64_t(size) + (size & 1);
    }
    return 0;
}

// Tests run from the container to the format to the data size, and this reader's own stores into
// the file record begin only after those have passed. The cue list can still fail the call later.
Boolean RUR_ReadWAVEHeader(RURFile* file, RURWin* window)
{
    const int16_t ref = file->dataRef;
    if (!window)
        return false;
    // Bytes 4 to 7 hold the RIFF size, which is read but not relied on; later bounds come from the
    // chunks and the real file length.
    uint8_t riff[12];
    int32_t got = 0;
    if (ReadWaveAt(ref, 0, 12, riff, &got) != noErr || got != 12 || IDAt(riff) != kRIFFID ||
        IDAt(riff, 8) != kWAVEID)
    {
        // RF64, the WAVE form for files past 4 GB, is read through the movie layer.
        if (got == 12 && std::memcmp(riff, "RF64", 4) == 0 && IDAt(riff, 8) == kWAVEID &&
            RUR_ImportQTTrackQuietly(file, window))
            return true;
        return RUR_ReportFormatError(kFormatDamaged);
    }
    std::vector<uint8_t> fmt;
    if (!ReadChunk(ref, kFormatID, kExtensibleFormatSize, &fmt))
        return RUR_ReportFormatError(kFormatWaveNoFormat);
    if (fmt.size() < size_t(kFormatSize))
        return RUR_ReportFormatError(kFormatWaveFormatTooShort);
    // An extensible chunk shorter than 40 bytes keeps its extensible tag, so it takes the route of
    // the other codings below.
    uint16_t tag = ReadLE16(fmt.data());
    // The extensible form names its sample format in the first two bytes of its subformat.
    if (tag == kTagExtensible && fmt.size() >= size_t(kExtensibleFormatSize))
        tag = ReadLE16(fmt.data(), 24);
    const uint16_t channels = ReadLE16(fmt.data(), 2);
    const uint32_t rate = ReadLE32(fmt.data(), 4);
    const uint16_t bits = ReadLE16(fmt.data(), 14);
    // Tested before the codings, so a file of more than two channels is refused without a try
    // through the movie layer.
    if (channels > 2)
        return RUR_ReportFormatError(kFormatWaveChannels);
    // Other codings (µ-law, A-law, ADPCM ...) and 64-bit float samples are read through the movie
    // layer; a file it cannot read either is refused for its coding.
    if (tag != kTagPCM && tag != kTagFloat)
        return RUR_ImportQTTrackQuietly(file, window) || RUR_ReportFormatError(kFormatWaveCompressed);
    if (tag == kTagFloat && bits == 64)
        return RUR_ImportQTTrackQuietly(file, window) || RUR_ReportFormatError(kFormatWaveBits);
    // Together with the bit depth test below, this keeps the divisor channels * (bits / 8) from
    // being zero further down.
    if (channels == 0 || rate == 0)
        return RUR_ReportFormatError(kFormatDamaged);
    if (!RUR_FileRateAcceptable(double(rate)))
        return RUR_ReportFormatError(kFormatRateOutOfRange);
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || (tag == kTagFloat && bits != 32))
        return RUR_ReportFormatError(kFormatWaveBits);

    // Without a 'data' chunk there are no samples to open: the size is never guessed from the RIFF
    // header.
    std::vector<uint8_t> unused;
    int64_t dataAt = 0;
    if (!ReadChunk(ref, kDataID, 0, &unused, &dataAt))
        return RUR_ReportFormatError(kFormatWaveNoData);
    uint8_t dataHead[8];
    if (ReadWaveAt(ref, dataAt, 8, dataHead, &got) != noErr || got != 8)
        return RUR_ReportFormatError(kFormatWaveNoData);
    // Held in 64 bits, since an unsigned 32-bit size can pass INT32_MAX and is added to file
    // offsets below.
    int64_t dataBytes = ReadLE32(dataHead, 4);
    int64_t eof = 0;
    // A 'data' size past the end of the file is damaged: the file holds what there is, and the person
    // is told that the document is cut.
    const int64_t claimed = dataBytes / (int64_t(channels) * (bits / 8));
    const bool dataCut = GetEOF(ref, &eof) == noErr && dataAt + 8 + dataBytes > eof;
    // With the chunk at 36, a claimed 4000 bytes and a file of 2044, 2000 bytes remain: in 16-bit
    // stereo that is 500 of 1000 frames.
    if (dataCut)
        dataBytes = std::max<int64_t>(0, eof - dataAt - 8);
    // The division drops an incomplete last frame.
    const int64_t frames = dataBytes / (int64_t(channels) * (bits / 8));
    // Both values are kept as int32_t in the file record, so larger ones are refused before they
    // are narrowed.
    if (frames > INT32_MAX || dataAt + 8 > INT32_MAX)
        return RUR_ReportFormatError(kFormatTooLong);
    if (dataCut) // the file named, since it may be one of several opened at once
        ErrMessText(("\"" + RUR_WholeFileName(file->spec) + "\": " + RUR_FormatErrorText(kFormatWaveDataCut) +
                     std::to_string(frames) + " of " + std::to_string(claimed))
                        .c_str(),
                    0);

    file->channels = int16_t(channels);
    file->rate = double(rate);
    file->bits = int16_t(bits);
    file->compressionType = tag == kTagFloat ? kWaveFloat32 : kWaveRaw;
    file->compressionRatio = 1.0;
    file->frames = int32_t(frames);
    file->dataOffset = int32_t(dataAt + 8);
    window->editList->channels = int16_t(channels);
    window->editList->rate = double(rate);
    window->editList->length = int32_t(frames);
    if (tag == kTagFloat)
        RUR_NoteClippedFloats(file, true);

    // Labels and region lengths are gathered first because the cue loop looks them up by cue ID.
    std::vector<TextEntry> regions, labels;
    ReadAssociatedData(ref, &regions, &labels);
    std::vector<uint8_t> cue;
    uint32_t cueSize = 0;
    if (ReadChunk(ref, kCueID, kMaxCueChunk, &cue, nullptr, &cueSize) && cue.size() >= 4)
    {
        const uint32_t count = ReadLE32(cue.data());
        // The count is checked against the chunk's own size; only as many points are read as a
        // document can keep, and the rest are left in the file, which the user is told.
        const uint32_t held = uint32_t((cue.size() - 4) / 24);
        // True only when our own limit shortened the chunk. A chunk shortened by the end of the
        // file does not qualify and fails the next test.
        const bool cut = cueSize > uint32_t(kMaxCueChunk) && cue.size() == size_t(kMaxCueChunk);
        // Computed in 64 bits so that a wild count cannot wrap. Ten points need 244 bytes, so a
        // chunk that declares 100 is refused.
        if (uint64_t(count) * 24 + 4 > cueSize || (count > held && !cut))
        {
            RUR_ClearMarkerTables(window);
            return RUR_ReportFormatError(kFormatCuePastChunk);
        }
        if (count > held)
            RUR_ReportFormatError(kFormatWaveTooManyCues, std::to_string(count).c_str());
        for (uint32_t i = 0; i < std::min(count, held); ++i)
        {
            const size_t p = 4 + size_t(i) * 24;
            const uint32_t id = ReadLE32(cue.data(), p);
            // The position comes from the last field of the point, its sample offset, and is
            // clamped because document positions are signed.
            const int32_t offset =
                int32_t(std::min<uint32_t>(ReadLE32(cue.data(), p + 20), uint32_t(INT32_MAX)));
            const std::string* label = LabelFor(labels, id);
            const auto region = std::find_if(regions.begin(), regions.end(),
                                             [id](const TextEntry& e) { return e.cueID == id; });
            if (region != regions.end())
            {
                // A cue point with an 'ltxt' entry is a region: offset 1000 and length 500 end it
                // at 1500. The 64-bit sum is clamped so that a huge length cannot turn negative.
                const int64_t end = std::min<int64_t>(int64_t(offset) + region->length, INT32_MAX);
                RUR_NewRegion(window, offset, int32_t(end), 0, 0, label ? label->c_str() : "", false, false);
            }
            else
                RUR_NewMarker(window, offset, label ? label->c_str() : kMissingName, false, false);
        }
    }
    std::vector<uint8_t> smpl;
    // The fixed part of the chunk is 36 bytes and one loop record adds 24, so the limit of 60
    // takes in the first loop only. A chunk with just the fixed part still gives its root key.
    if (ReadChunk(ref, kSamplerID, 60, &smpl) && smpl.size() >= 36)
    {
        window->editList->rootKey = int16_t(std::min<uint32_t>(ReadLE32(smpl.data(), 12), 127));
        if (ReadLE32(smpl.data(), 28) != 0 && smpl.size() >= 60)
        {
            // The loop record starts at 36, after which come its identifier and type, so its start
            // is at 44 and its end at 48.
            const int32_t start = int32_t(std::min<uint32_t>(ReadLE32(smpl.data(), 44), uint32_t(INT32_MAX)));
            const int32_t end = int32_t(std::min<uint32_t>(ReadLE32(smpl.data(), 48), uint32_t(INT32_MAX)));
            if (window->loopCount < kMaxLoops)
                RUR_MakeLoop(window, start, end);
        }
    }
    // The broadcast extension goes back into the file when the document is saved as WAVE; a chunk cut
    // short by the end of the file is kept as far as it goes.
    std::vector<uint8_t> broadcast;
    if (ReadChunk(ref, kBroadcastID, kMaxBroadcastChunk, &broadcast))
        if (Ptr block = ZephNewPtr(Size(broadcast.size() + 8)))
        {
            platform::WriteBE32(reinterpret_cast<uint8_t*>(block), kBroadcastID);
            // The size written is that of the bytes actually held, not the one the file claimed,
            // so GetBAESize and the copy made on saving stay within the block.
            platform::WriteLE32(reinterpret_cast<uint8_t*>(block) + 4, uint32_t(broadcast.size()));
            std::memcpy(block + 8, broadcast.data(), broadcast.size());
            // The old block is released only once the new one is filled; when the allocation
            // fails, the document keeps what it had.
            if (window->broadcastChunk)
                ZephDisposePtr(window->broadcastChunk);
            window->broadcastChunk = block;
        }
    return true;
}

// Takes the size from the block's own header, so a chunk with 602 bytes of data gives 610. The pad
// byte after an odd size is not counted; the header writer adds it.
int32_t GetBAESize(RURWin* document)
{
    if (!document->broadcastChunk)
        return 0;
    return int32_t(platform::ReadLE32(reinterpret_cast<const uint8_t*>(document->broadcastChunk), 4)) + 8;
}

// The sizes written here come from the edit list's length and channels and from bits, so the
// samples that follow must match all three. The position of the first sample varies with the
// markers, names and broadcast chunk.
Boolean RUR_WriteWaveHeader(RURWin* document, int16_t bits, int16_t ref)
{
    AAMEditList* list = document->editList;
    const uint32_t bytesPerSample = uint32_t(bits / 8);
    // The document's rate goes before the edit list's when it is positive; a negative rate becomes
    // 0 before the unsigned conversion.
    const uint32_t rate = uint32_t(std::max(0.0, document->rate > 0 ? document->rate : list->rate));
    const uint32_t dataBytes = uint32_t(list->length) * uint32_t(list->channels) * bytesPerSample;
    if (SetFPos(ref, fsFromStart, 0) != noErr)
        return false;

    std::vector<uint8_t> h;
    platform::AppendBE32(h, kRIFFID);
    platform::AppendLE32(h, 0); // patched below, once the header's length is known
    platform::AppendBE32(h, kWAVEID);
    if (const int32_t kept = GetBAESize(document))
    {
        const uint8_t* chunk = reinterpret_cast<const uint8_t*>(document->broadcastChunk);
        h.insert(h.end(), chunk, chunk + kept);
        if (kept % 2 == 1)
            h.push_back(0); // the pad byte after a chunk of odd size
    }
    platform::AppendBE32(h, kFormatID);
    platform::AppendLE32(h, kFormatSize);
    // A depth of 32 is declared as float, any other as integer PCM.
    platform::AppendLE16(h, bits == 32 ? kTagFloat : kTagPCM);
    platform::AppendLE16(h, uint16_t(list->channels));
    platform::AppendLE32(h, rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 gives 176400 and 4.
    platform::AppendLE32(h, uint32_t(list->channels) * rate * bytesPerSample);
    platform::AppendLE16(h, uint16_t(bytesPerSample * uint32_t(list->channels)));
    platform::AppendLE16(h, uint16_t(bits));

    // A region is bounded by two markers, so a document without markers has no regions to write
    // either.
    if (document->markerCount > 0)
    {
        struct Cue
        {
            uint32_t id;
            int32_t position;
            std::string name;
            int32_t length; // -1 for a plain marker
        };
        std::vector<Cue> cues;
        for (int16_t i = 0; i < document->markerCount; ++i)
        {
            const RURMarker& m = document->markers[i];
            // Markers that bound a region or a loop are left out here, since they would otherwise
            // come back as extra plain markers when the file is read.
            if (RUR_IsMarkerInRegion(document, m.markerID) || RUR_IsMarkerLoopMarker(document, m.markerID))
                continue;
            cues.push_back({uint32_t(cues.size() + 1), m.position, m.name ? m.name : "", -1});
        }
        for (int16_t i = 0; i < document->regionCount; ++i)
        {
            const RURRegion& r = document->regions[i];
            // Regions refer to their ends by marker ID; one with an end missing from the table is
            // not written.
            const int16_t a = FindMarker(document, r.startMarkerID), b = FindMarker(document, r.endMarkerID);
            if (a < 0 || b < 0)
                continue;
            const int32_t start = document->markers[a].position, end = document->markers[b].position;
            // IDs run on from the plain markers, so each is unique across both kinds. The length
            // is held at 0 or more because -1 marks a plain marker: a region whose ends are
            // reversed is still written as a region.
            cues.push_back(
                {uint32_t(cues.size() + 1), start, r.name ? r.name : "", std::max(0, end - start)});
        }
        platform::AppendBE32(h, kCueID);
        platform::AppendLE32(h, uint32_t(24 * cues.size() + 4));
        platform::AppendLE32(h, uint32_t(cues.size()));
        for (const Cue& c : cues)
        {
            // Each point is ID, play position, chunk ID, chunk start, block start and sample
            // offset, 24 bytes in all. The reader above takes the position from the last.
            platform::AppendLE32(h, c.id);
            platform::AppendLE32(h, uint32_t(c.position));
            platform::AppendBE32(h, kDataID);
            platform::AppendLE32(h, 0);
            platform::AppendLE32(h, 0);
            platform::AppendLE32(h, uint32_t(c.position));
        }
        // The list is built apart so that its size is known before its header goes out. The list
        // type counts towards that size.
        std::vector<uint8_t> labels;
        platform::AppendBE32(labels, kAssociatedDataID);
        for (const Cue& c : cues)
            if (c.length >= 0)
            {
                platform::AppendBE32(labels, kLabelledTextID);
                // 4 bytes of ID, 4 of length, 4 of purpose and four 2-byte fields make 20.
                platform::AppendLE32(labels, 20);
                platform::AppendLE32(labels, c.id);
                platform::AppendLE32(labels, uint32_t(c.length));
                platform::AppendBE32(labels, kRegionPurpose);
                platform::AppendLE16(labels, 0);
                platform::AppendLE16(labels, 0);
                platform::AppendLE16(labels, 0);
                platform::AppendLE16(labels, 0);
            }
        for (const Cue& c : cues)
        {
            const std::string text = c.name.substr(0, 255);
            platform::AppendBE32(labels, kLabelID);
            // The 5 are the cue ID and the closing zero. "Hook" gives 9, an odd size, so a pad
            // byte follows; "Verse" gives 10 and needs none.
            platform::AppendLE32(labels, uint32_t(text.size() + 5));
            platform::AppendLE32(labels, c.id);
            labels.insert(labels.end(), text.begin(), text.end());
            labels.push_back(0);
            if (text.size() % 2 == 0)
                labels.push_back(0); // the pad byte after a chunk of odd size
        }
        platform::AppendBE32(h, kWaveListID);
        platform::AppendLE32(h, uint32_t(labels.size()));
        h.insert(h.end(), labels.begin(), labels.end());
    }

    int32_t loopStart = 0, loopEnd = 0;
    const bool loop = GetLoopStartEnd(document, 0, &loopStart, &loopEnd) == 0;
    // Written even without a loop, because the root key is kept here. The size of 60 is the fixed
    // 36 bytes and one loop record of 24.
    platform::AppendBE32(h, kSamplerID);
    platform::AppendLE32(h, 60);
    h.insert(h.end(), {0x03, 0x00, 0x00, 0x41}); // manufacturer
    platform::AppendLE32(h, 0);                  // product
    platform::AppendLE32(h, 0);                  // sample period
    platform::AppendLE32(h, uint32_t(list->rootKey));
    platform::AppendLE32(h, 0); // pitch fraction
    platform::AppendLE32(h, 0); // SMPTE format
    platform::AppendLE32(h, 0); // SMPTE offset
    platform::AppendLE32(h, uint32_t(document->loopCount));
    platform::AppendLE32(h, 0); // sampler data
    platform::AppendLE32(h, 0); // loop identifier
    platform::AppendLE32(h, 0); // loop type
    platform::AppendLE32(h, uint32_t(loop ? loopStart : 0));
    platform::AppendLE32(h, uint32_t(loop ? loopEnd : 0));
    platform::AppendLE32(h, 0); // fraction
    platform::AppendLE32(h, 0); // play count

    platform::AppendBE32(h, kDataID);
    platform::AppendLE32(h, dataBytes);
    // The RIFF size leaves out its own ID and size field. A header of 140 bytes before 1000 bytes
    // of samples gives 1132. It must be patched after the last append, when h has its full length.
    platform::WriteLE32(h.data() + 4, uint32_t(h.size()) + dataBytes - 8);
    int32_t n = int32_t(h.size());
    return !FileErrorText(FSWrite(ref, &n, h.data()), "Writing wave data chunk to RIFF file.");
}

// start and *count are in frames. An asynchronous read returns as soon as it is queued, leaves
// *count as it was and fills the buffer later, so the buffer must stay valid until the read
// completes. Otherwise the samples are converted before the return.
Boolean RUR_RetrieveRedbook(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                            Boolean async)
{
    const int32_t width = file->bits / 8;
    if (width < 1 || width > 4 || file->channels < 1)
    {
        *count = 0;
        return false;
    }
    // Multiplied in 64 bits: frame 1000000 of a 16-bit stereo file with its data at 44 lies at
    // 4000044.
    const int64_t position = int64_t(file->dataOffset) + int64_t(start) * width * file->channels;
    const int32_t bytes = *count * width * file->channels;
    // One channel is picked only from a stereo file and only for modes 0 and 1; otherwise whole
    // frames are read. Picking a channel also forces the synchronous path.
    const bool extract = file->channels == 2 && (channelMode == 0 || channelMode == 1);

    // 8-bit samples need their sign changed, which the completion routine does not do: they are read
    // synchronously.
    if (async && !extract && file->bits != 8)
    {
        PBReadAsync(&RUR_NewPlayReadRequest(file, buffer, bytes, position, AsyncFlags(file))->pb);
        return true;
    }
    // Unpacked 24-bit samples grow to 4 bytes in the buffer, so 1000 whole stereo frames need 8000
    // bytes there against 6000 in the file.
    const int32_t held = (width >= 3 && !(width == 3 && gSpecialVSTRead24Bit)) ? 4 : width;
    return RUR_ReadFramesAt(
        file, position, width * file->channels, count, channelMode, buffer, held,
        [](uint8_t* data, int32_t samples, const RURFile* f)
        { ToHeldForm(data, samples, f->bits, f->compressionType == kWaveFloat32); },
        "Setting Redbook file pos.", "Reading Redbook file.");
}
