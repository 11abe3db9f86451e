#include "editor/formats/rur_aiff.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/formats/rur_chunk_headers.h"
#include "editor/formats/rur_compression.h"
#include "editor/formats/rur_quicktime.h"
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using platform::FourCC;
using platform::ReadBE16;
using platform::ReadBE32;
using platform::WriteBE16;
using platform::WriteBE32;

namespace
{

constexpr OSType kFormID = FourCC("FORM");
constexpr OSType kAIFFID = FourCC("AIFF");
constexpr OSType kAIFCID = FourCC("AIFC");
constexpr OSType kCommonID = FourCC("COMM");
constexpr OSType kInstrumentID = FourCC("INST");
constexpr OSType kMarkerID = FourCC("MARK");
constexpr OSType kApplicationID = FourCC("APPL");
constexpr OSType kSoundID = FourCC("SSND");
constexpr OSType kSignature = FourCC("veVA");
constexpr OSType kWaveID = FourCC("wave");
constexpr OSType kVersionID = FourCC("FVER");
constexpr uint32_t kAIFCVersion1 = 2726318400u;
constexpr OSType kFloat32 = FourCC("fl32");
constexpr OSType kRaw = FourCC("raw ");
constexpr OSType kTwos = FourCC("twos");
constexpr OSType kNone = FourCC("NONE");
constexpr OSType kFloat64 = FourCC("fl64");

constexpr int32_t kCommonSize = 18;
constexpr int32_t kInstrumentSize = 20;
constexpr int kMaxMarkersRead = kMaxMarkers - 1; // the table keeps one slot free
constexpr int kMaxRegionsRead = kMaxRegions - 1;
constexpr int32_t kMaxMarkerChunk = 2 + kMaxMarkersRead * (2 + 4 + 256 + 1);
constexpr int32_t kMaxRegionChunk = 6 + kMaxRegionsRead * (2 + 1 + 255 + 2 + 2 + 4 + 4) + 1;
constexpr const char* kFloatName = "32-bit Floating Point";
// The chunks carried over from the source file on saving, in this order; only the first of each,
// except 'APPL', of which every one not signed by this program.
constexpr OSType kPreservedIDs[] = {FourCC("basc"), FourCC("trns"), FourCC("cate"), FourCC("MIDI"),
                                    FourCC("AESD"), FourCC("APPL"), FourCC("COMT"), FourCC("NAME"),
                                    FourCC("AUTH"), FourCC("(c) "), FourCC("ANNO")};

OSErr ReadAt(int16_t ref, int64_t position, int32_t count, void* buffer, int32_t* got = nullptr)
{
    OSErr err = SetFPos(ref, fsFromStart, position);
    if (err != noErr)
        return err;
    int32_t n = count;
    err = FSRead(ref, &n, buffer);
    if (got)
        *got = n;
    if (err == eofErr && got)
        return noErr;
    return err;
}

// The whole of a chunk found by FindChunk (its data, after the 8-byte header), up to limit bytes.
bool ReadChunkData(int16_t ref, OSType id, int32_t limit, std::vector<uint8_t>* data, int64_t* headerAt,
                   int32_t* chunkSize = nullptr)
{
    const int32_t size = FindChunk(ref, id, false);
    if (size <= 0)
        return false;
    if (chunkSize)
        *chunkSize = size;
    int64_t at = 0;
    if (GetFPos(ref, &at) != noErr)
        return false;
    if (headerAt)
        *headerAt = at;
    data->assign(size_t(std::min(size, limit)), 0);
    int32_t got = 0;
    if (ReadAt(ref, at + 8, int32_t(data->size()), data->data(), &got) != noErr)
        return false;
    data->resize(size_t(got));
    return true;
}

std::string NameFrom(const uint8_t* p, size_t length)
{
    return std::string(reinterpret_cast<const char*>(p), length);
}

char* NewNameBlock(const std::string& name)
{
    char* block = ZephNewPtrClear(256);
    if (block)
        std::memcpy(block, name.data(), std::min<size_t>(name.size(), 255));
    return block;
}

// Markers of the MARK chunk, bounded by the table and by the chunk. False when a record runs past
// the chunk.
bool ReadMarkers(const std::vector<uint8_t>& mark, RURWin* window)
{
    if (mark.size() < 2)
        return true;
    const int declared = ReadBE16(mark.data());
    const int count = std::min(declared, kMaxMarkersRead);
    size_t at = 2;
    for (int i = 0; i < count; ++i)
    {
        if (at + 7 > mark.size())
            return false;
        int16_t id = int16_t(ReadBE16(mark.data(), at));
        const int32_t position = int32_t(ReadBE32(mark.data(), at + 2));
        const size_t length = mark[at + 6];
        // The name with its count byte takes an even number of bytes.
        const size_t stored = (length + 1 + 1) & ~size_t(1);
        if (at + 6 + stored > mark.size())
            return false;
        std::string name = NameFrom(mark.data() + at + 7, length);
        if (!name.empty() && name.back() == ' ')
            name.pop_back(); // the space that made an odd name even on saving
        if (id == 0)
            id = int16_t(i + 255);
        RURMarker& m = window->markers[window->markerCount];
        m.name = NewNameBlock(name);
        if (!m.name)
            return true;
        m.markerID = id;
        m.position = position;
        m.cursorReference = 0;
        m.followsEdits = 1;
        m.spare = 0;
        ++window->markerCount;
        at += 6 + stored;
    }
    window->markersSorted = 0;
    return true;
}

bool MarkerRead(const RURWin* window, int16_t id)
{
    for (int16_t i = 0; i < window->markerCount; ++i)
        if (window->markers[i].markerID == id)
            return true;
    return false;
}

void ReadLoops(const std::vector<uint8_t>& inst, RURFile* file, RURWin* window)
{
    for (size_t at : {size_t(8), size_t(14)})
    {
        const int16_t mode = int16_t(ReadBE16(inst.data(), at));
        const int16_t begin = int16_t(ReadBE16(inst.data(), at + 2));
        const int16_t end = int16_t(ReadBE16(inst.data(), at + 4));
        if (!MarkerRead(window, begin) || window->loopCount >= kMaxLoops)
            continue;
        window->loops[window->loopCount++] = RURLoop{mode, file->channels, begin, end};
        if (at == 8 && mode != 0)
            window->loopPlayback = 1;
    }
}

// The regions of the first 'APPL' chunk signed by this program. False when a record runs past the
// chunk; a list longer than the table is cut to what the table holds.
bool ReadRegions(int16_t ref, RURWin* window)
{
    for (bool first = true;; first = false)
    {
        const int32_t size = FindChunk(ref, kApplicationID, !first);
        if (size <= 0)
            return true;
        int64_t at = 0;
        if (GetFPos(ref, &at) != noErr)
            return true;
        std::vector<uint8_t> data(size_t(std::min(size, kMaxRegionChunk)));
        int32_t got = 0;
        if (ReadAt(ref, at + 8, int32_t(data.size()), data.data(), &got) != noErr)
            return true;
        data.resize(size_t(got));
        if (data.size() >= 4 && ReadBE32(data.data()) == kSignature)
        {
            if (data.size() < 6)
                return false;
            const int count = std::min<int>(ReadBE16(data.data(), 4), kMaxRegionsRead);
            size_t p = 6;
            for (int i = 0; i < count; ++i)
            {
                if (p + 3 > data.size())
                    return false;
                const int16_t id = int16_t(ReadBE16(data.data(), p));
                const size_t length = data[p + 2];
                if (p + 3 + length + 12 > data.size())
                    return false;
                RURRegion& r = window->regions[window->regionCount];
                r.name = NewNameBlock(NameFrom(data.data() + p + 3, length));
                if (!r.name)
                    return true;
                p += 3 + length;
                r.regionID = id;
                r.startMarkerID = int16_t(ReadBE16(data.data(), p));
                r.endMarkerID = int16_t(ReadBE16(data.data(), p + 2));
                r.stamp1 = int32_t(ReadBE32(data.data(), p + 4));
                r.stamp2 = int32_t(ReadBE32(data.data(), p + 8));
                std::memset(r.isrc, ' ', sizeof r.isrc);
                r.emphasis = r.copyProtect = 0;
                ++window->regionCount;
                p += 12;
            }
            window->regionsSorted = 0;
            return true;
        }
        // Go on searching after this chunk.
        if (SetFPos(ref, fsFromStart, at + 8 + size + (size & 1)) != noErr)
            return true;
    }
}

bool WriteChunk(int16_t ref, const std::vector<uint8_t>& bytes, const char* context)
{
    int32_t n = int32_t(bytes.size());
    return !FileErrorText(FSWrite(ref, &n, bytes.data()), context);
}

int32_t Float32ToSample(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    const double v = 2147483647.0 * double(f);
    if (!(v > -2147483648.0)) // also NaN
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return int32_t(v);
}

// The sample size COMM gives: the width of the kinds whose width is fixed, else the output depth.
int16_t CommonSampleSize(OSType compression, int16_t bits)
{
    if (compression == kFloat64)
        return 64;
    if (compression == kFloat32 || compression == FourCC("in32"))
        return 32;
    if (compression == FourCC("in24"))
        return 24;
    return bits;
}

// Words holding big-endian floats, already in this processor's order, as integers of full scale
// (beyond it, clipped to it).
void FloatsToSamples(Ptr buffer, int32_t samples)
{
    for (int32_t i = 0; i < samples; ++i)
    {
        uint32_t word;
        std::memcpy(&word, buffer + 4 * i, 4);
        const int32_t v = Float32ToSample(word);
        std::memcpy(buffer + 4 * i, &v, 4);
    }
}

// A read request for bytes of big-endian samples of this depth (floats when asFloat) into buffer.
AFMIORequest* FillReadRequest(RURFile* file, Ptr buffer, int32_t bytes, int16_t bits, bool asFloat)
{
    return RUR_NewPlayReadRequest(
        file, buffer, bytes, 0,
        asFloat ? int16_t((RUR_AsyncConversionFlags(32) & ~kConvSwap32) | kConvFloatToInt)
                : RUR_AsyncConversionFlags(bits));
}

// Offset-binary samples in the form they are held in (bytes, 16-bit words, 24-bit samples packed or
// widened to words, 32-bit words, in this processor's order) made signed: the top bit is turned over.
void OffsetToSigned(Ptr buffer, int32_t samples, int16_t bits)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(buffer);
    if (bits == 8)
        for (int32_t i = 0; i < samples; ++i)
            p[i] ^= 0x80;
    else if (bits == 16)
        for (int32_t i = 0; i < samples; ++i)
            p[2 * i + (platform::kHostIsBigEndian ? 0 : 1)] ^= 0x80;
    else if (bits == 24 && gSpecialVSTRead24Bit)
        for (int32_t i = 0; i < samples; ++i)
            p[3 * i + (platform::kHostIsBigEndian ? 0 : 2)] ^= 0x80;
    else if (bits == 24)
        for (int32_t i = 0; i < samples; ++i)
        {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            v = (v ^ 0x800000u) & 0xFFFFFFu;
            if (v & 0x800000u)
                v |= 0xFF000000u;
            std::memcpy(p + 4 * i, &v, 4);
        }
    else if (bits == 32)
        for (int32_t i = 0; i < samples; ++i)
            p[4 * i + (platform::kHostIsBigEndian ? 0 : 3)] ^= 0x80;
}

// AIFC 'raw ': unsigned big-endian samples. A synchronous read takes the plain path and turns the
// held samples signed; an asynchronous one reads the file's bytes at once, turns their top bits over
// and hands them to the completion routine as if the disk had delivered them.
Boolean RetrieveOffsetBinary(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                             Boolean async)
{
    const bool extract = file->channels == 2 && (channelMode == 0 || channelMode == 1);
    if (!async || extract)
    {
        if (!RUR_RetrieveRUR(file, start, count, channelMode, buffer, false))
            return false;
        OffsetToSigned(buffer, *count * (extract ? 1 : file->channels), file->bits);
        return true;
    }
    const int32_t width = file->bits / 8;
    const int32_t frameBytes = width * file->channels;
    int32_t got = *count * frameBytes;
    const OSErr err =
        ReadAt(file->dataRef, int64_t(file->dataOffset) + int64_t(start) * frameBytes, got, buffer, &got);
    if (err != noErr)
    {
        FileErrorText(err, "Reading AIFF file.");
        *count = 0;
        return false;
    }
    got -= got % frameBytes;
    uint8_t* p = reinterpret_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < got; i += width)
        p[i] ^= 0x80; // big-endian: the first byte holds the top bit
    AFMIORequest* r = FillReadRequest(file, buffer, got, file->bits, false);
    r->pb.ioParam.ioActCount = got;
    AsyncDiskReadCallBack(&r->pb);
    *count = got / frameBytes;
    return true;
}

// Compressed samples: the Sound Converter decodes them into what an uncompressed file of the record's
// depth would hold, and from there they take the plain path. An asynchronous read is decoded at once
// and handed to the completion routine as if the disk had delivered it.
Boolean RetrieveCoded(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                      Boolean async)
{
    const int16_t bits = file->bits;
    const int32_t width = bits / 8;
    const bool asFloat = file->compressionType == kFloat64;
    const bool extract = file->channels == 2 && (channelMode == 0 || channelMode == 1);
    std::vector<uint8_t> image;
    try
    {
        image.assign(size_t(std::max(*count, 0)) * size_t(file->channels) * 4 + 4, 0);
    }
    catch (const std::bad_alloc&)
    {
        *count = 0;
        return false;
    }
    const int32_t got = RUR_DecodeCompressed(file, start, *count, image.data());
    if (got < 0)
    {
        *count = 0;
        return false;
    }
    const int32_t samples = got * file->channels;
    if (async && !extract)
    {
        std::memcpy(buffer, image.data(), size_t(samples) * size_t(width));
        AFMIORequest* r = FillReadRequest(file, buffer, samples * width, bits, asFloat);
        r->pb.ioParam.ioActCount = samples * width;
        AsyncDiskReadCallBack(&r->pb);
        *count = got;
        return true;
    }
    RUR_ToNativeOrder(image.data(), samples, bits);
    if (asFloat)
        FloatsToSamples(reinterpret_cast<Ptr>(image.data()), samples);
    const int32_t unit = RUR_BytesPerFrameHeld(bits, 0, 1);
    if (extract)
        for (int32_t f = 0; f < got; ++f)
            std::memcpy(buffer + f * unit, image.data() + (2 * f + channelMode) * unit, size_t(unit));
    else
        std::memcpy(buffer, image.data(), size_t(samples) * size_t(unit));
    *count = got;
    return true;
}

} // namespace

void dtox80(double value, uint8_t out[10])
{
    platform::WriteExtended80BE(out, value);
}

double RUR_RateFromExtended80(const uint8_t in[10])
{
    // Whole-number halving, as the rate was always rebuilt: fractions of a hertz are dropped.
    return platform::ReadExtended80BEWhole(in);
}

int32_t FindChunk(int16_t ref, OSType chunkID, Boolean fromCurrentMark)
{
    int64_t mark = 0;
    if (fromCurrentMark && GetFPos(ref, &mark) != noErr)
        return 0;
    uint8_t head[12];
    if (FileErrorText(SetFPos(ref, fsFromStart, 0), "Setting File Position."))
        return 0;
    int32_t n = 12;
    if (FSRead(ref, &n, head) != noErr || n != 12 || ReadBE32(head) != kFormID ||
        (ReadBE32(head, 8) != kAIFFID && ReadBE32(head, 8) != kAIFCID))
        return 0;
    int64_t limit = int64_t(ReadBE32(head, 4)) + 8;
    int64_t eof = 0;
    // A FORM size past the end of the file is damaged: the end of the file bounds the search.
    if (GetEOF(ref, &eof) == noErr && eof < limit)
        limit = eof;
    if (fromCurrentMark && SetFPos(ref, fsFromStart, std::max<int64_t>(mark, 12)) != noErr)
        return 0;
    int64_t at = 0;
    if (GetFPos(ref, &at) != noErr)
        return 0;
    RURChunkHeaders headers(ref);
    while (at + 8 <= limit)
    {
        OSErr err = noErr;
        const uint8_t* chunk = headers.At(at, limit, &err);
        if (!chunk)
        {
            FileErrorText(err, "Reading file.");
            return 0;
        }
        const OSType id = ReadBE32(chunk);
        const int32_t size = int32_t(ReadBE32(chunk, 4));
        if (size < 0)
            return 0;
        if (id == chunkID)
        {
            SetFPos(ref, fsFromStart, at);
            return size;
        }
        // IFF chunks start on even offsets: an odd-sized chunk is followed by a pad byte.
        at += 8 + int64_t(size) + (size & 1);
    }
    return 0;
}

Boolean GetAIFFHeaderInfo(RURFile* file, RURWin* window)
{
    const int16_t ref = file->dataRef;
    auto fail = [file](int16_t code)
    {
        if (code)
            RUR_ReportFormatError(code);
        FileErrorText(FSClose(file->dataRef), "Closing aborted file open.");
        file->dataRef = 0;
        return false;
    };

    std::vector<uint8_t> comm;
    if (!ReadChunkData(ref, kCommonID, kCommonSize + 4 + 256, &comm, nullptr))
        return fail(kFormatDamaged);
    if (comm.size() < size_t(kCommonSize))
        return fail(kFormatCommonTooShort);
    const int16_t channels = int16_t(ReadBE16(comm.data()));
    const uint32_t frames = ReadBE32(comm.data(), 2);
    int16_t bits = int16_t(ReadBE16(comm.data(), 6));
    const double rate = RUR_RateFromExtended80(comm.data() + 8);
    uint8_t formType[4] = {};
    int32_t formTypeRead = 0;
    const bool aifc = ReadAt(ref, 8, 4, formType, &formTypeRead) == noErr && formTypeRead == 4 &&
                      ReadBE32(formType) == kAIFCID;
    // Only AIFC names a compression; a plain AIFF holds signed samples whatever its COMM is followed by.
    OSType compression = kRaw;
    if (aifc && comm.size() >= size_t(kCommonSize) + 4)
        compression = ReadBE32(comm.data(), 18);
    // In AIFC, 'raw ' is unsigned (offset-binary) samples; an AIFF's samples are signed.
    const bool offsetBinary = aifc && comm.size() >= size_t(kCommonSize) + 4 && compression == kRaw;
    // Samples stored as they stand have 1 to 32 bits: a size of 0, or of more, describes no audio at
    // all and is damage (a depth such as 12 is a resolution that is not read).
    if ((compression == kRaw || compression == kTwos || compression == kNone) && (bits < 1 || bits > 32))
    {
        const std::string size = std::to_string(uint16_t(bits)) + " bits, which no audio has.";
        RUR_ReportFormatError(kFormatAIFFSampleSize, size.c_str());
        return fail(0);
    }
    if (compression == kFloat32)
        bits = 32;
    // The channel count is refused before any codec is built for it.
    if (channels < 1 || channels > 2)
        return fail(kFormatAIFFChannels);
    // Kinds the Sound Converter decodes are read through it, as samples of the depth it decodes to;
    // plain big-endian kinds are read as they stand.
    const bool plain =
        compression == kRaw || compression == kTwos || compression == kNone || compression == kFloat32;
    int32_t perPacket = 1, packetBytes = 0;
    int16_t decodedBits = bits;
    const bool coded =
        !plain && RUR_CompressedGeometry(compression, bits, channels, &perPacket, &packetBytes, &decodedBits);
    if (!plain && !coded)
    {
        // A kind the Sound Converter does not know may still be one the movie layer decodes. One that
        // neither knows is refused by name: read as plain samples it would be noise.
        if (RUR_ImportQTTrackQuietly(file, window))
            return true;
        std::string name = "'" + platform::FourCCString(compression) + "'";
        if (comm.size() > size_t(kCommonSize) + 4)
        {
            const size_t length = std::min<size_t>(comm[kCommonSize + 4], comm.size() - kCommonSize - 5);
            if (length > 0)
                name += " (" +
                        std::string(reinterpret_cast<const char*>(comm.data() + kCommonSize + 5), length) +
                        ")";
        }
        RUR_ReportFormatError(kFormatAIFCUnknownCompression, name.c_str());
        if (file->dataRef == 0) // the movie layer closed it
            return false;
        return fail(0);
    }
    if (coded)
        bits = decodedBits;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail(kFormatAIFFBits);
    // Compressed files count packets in COMM.
    const uint64_t totalFrames = uint64_t(frames) * uint64_t(coded ? perPacket : 1);
    if (totalFrames > uint64_t(INT32_MAX) || !(rate > 0.0) || !std::isfinite(rate))
        return fail(totalFrames > uint64_t(INT32_MAX) ? kFormatTooLong : kFormatDamaged);
    if (!RUR_FileRateAcceptable(rate))
        return fail(kFormatRateOutOfRange);
    RUR_ForgetCompressed(file);
    file->channels = channels;
    file->frames = int32_t(totalFrames);
    file->bits = bits;
    file->rate = rate;
    file->offsetBinary = offsetBinary ? 1 : 0;
    file->compressionType = compression == kFloat32 ? kFloat32 : coded ? compression : kRaw;
    // The ratio is compressed bytes over the bytes of the samples they hold.
    file->compressionRatio =
        coded ? double(packetBytes) / (double(perPacket) * channels * (decodedBits / 8)) : 1.0;

    if (window)
    {
        window->editList->rootKey = 60;
        window->editList->lowKey = 0;
        window->editList->highKey = 127;
        std::vector<uint8_t> mark, inst;
        if (ReadChunkData(ref, kMarkerID, kMaxMarkerChunk, &mark, nullptr) && !ReadMarkers(mark, window))
        {
            RUR_ClearMarkerTables(window);
            return fail(kFormatMarkersPastChunk);
        }
        if (ReadChunkData(ref, kInstrumentID, kInstrumentSize, &inst, nullptr) &&
            inst.size() == size_t(kInstrumentSize))
        {
            window->editList->rootKey = inst[0];
            window->editList->lowKey = inst[2];
            window->editList->highKey = inst[3];
            ReadLoops(inst, file, window);
        }
        if (!ReadRegions(ref, window))
        {
            RUR_ClearMarkerTables(window);
            return fail(kFormatRegionsPastChunk);
        }
    }

    std::vector<uint8_t> sound;
    int64_t soundAt = 0;
    int32_t soundSize = 0;
    if (!ReadChunkData(ref, kSoundID, 8, &sound, &soundAt, &soundSize) || sound.size() < 8)
    {
        if (window)
            RUR_ClearMarkerTables(window);
        return fail(kFormatDamaged);
    }
    const int64_t offset = soundAt + 16 + int64_t(ReadBE32(sound.data()));
    if (offset > INT32_MAX)
    {
        if (window)
            RUR_ClearMarkerTables(window);
        return fail(kFormatTooLong);
    }
    file->dataOffset = int32_t(offset);
    // COMM's frame count is a claim: the samples are what SSND holds after its offset, as far as the
    // file goes. A longer claim (a truncated file, a damaged count) is cut to them.
    int64_t eof = 0;
    if (FileErrorText(GetEOF(ref, &eof), "Getting end-of-file marker."))
    {
        if (window)
            RUR_ClearMarkerTables(window);
        return fail(0);
    }
    const int64_t held =
        std::max<int64_t>(0, std::min<int64_t>(soundAt + 8 + int64_t(soundSize), eof) - offset);
    const int64_t frameBytes = coded ? packetBytes : int64_t(channels) * (bits / 8);
    const int64_t heldFrames = held / frameBytes * (coded ? perPacket : 1);
    if (heldFrames < file->frames)
    {
        // Opened as far as it goes, with a word that it is cut, as a cut WAVE file is.
        ErrMessText(("\"" + RUR_WholeFileName(file->spec) + "\": " + RUR_FormatErrorText(kFormatAIFFDataCut) +
                     std::to_string(heldFrames) + " of " + std::to_string(file->frames))
                        .c_str(),
                    0);
        file->frames = int32_t(heldFrames);
    }
    if (compression == kFloat32)
        RUR_NoteClippedFloats(file, false);
    return true;
}

Boolean RUR_RetrieveAIFF(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                         Boolean async)
{
    const OSType type = file->compressionType;
    if (type != kRaw && type != kFloat32)
        return RetrieveCoded(file, start, count, channelMode, buffer, async);
    if (file->offsetBinary)
        return RetrieveOffsetBinary(file, start, count, channelMode, buffer, async);
    if (file->bits != 32 || type != kFloat32)
        return RUR_RetrieveRUR(file, start, count, channelMode, buffer, async);
    const bool extract = file->channels == 2 && (channelMode == 0 || channelMode == 1);
    if (async && !extract)
    {
        // The completion routine turns the big-endian floats into integers.
        AFMIORequest* r = FillReadRequest(file, buffer, *count * 4 * file->channels, 32, true);
        r->pb.ioParam.ioPosOffset = int64_t(file->dataOffset) + int64_t(start) * 4 * file->channels;
        PBReadAsync(&r->pb);
        return true;
    }
    if (!RUR_RetrieveRUR(file, start, count, channelMode, buffer, false))
        return false;
    FloatsToSamples(buffer, *count * (extract ? 1 : file->channels));
    return true;
}

Boolean RUR_WriteAIFFHeader(RURWin* document, int16_t ref)
{
    AAMEditList* list = document->editList;
    const int16_t bits = document->bits;
    const int32_t bytesPerSample = bits / 8;
    // The save hands over the compression its samples are written with: 'twos' when they are plain.
    const OSType type = document->compressionType;
    const bool compressed = !(type == kRaw || type == kTwos || type == kNone || type == 0);
    const bool aifc = bits == 32 || compressed;
    const OSType compression = compressed ? type : kFloat32;
    std::string compressionName = compressed ? platform::FourCCString(type) : kFloatName;
    if (const CompressorEntry* entry = compressed ? RUR_FindCompressor(type, true) : nullptr)
        compressionName.assign(reinterpret_cast<const char*>(entry->name + 1), entry->name[0]);

    if (SetFPos(ref, fsFromStart, 0) != noErr)
        return false;

    // Names are stored with an even length, so their count, characters and zero byte stay even.
    int32_t markSize = 2;
    for (int16_t i = 0; i < document->markerCount; ++i)
    {
        char* name = document->markers[i].name;
        size_t length = name ? std::strlen(name) : 0;
        if (name && length % 2 == 1)
        {
            if (length == 255)
                name[254] = 0;
            else
            {
                name[length] = ' ';
                name[length + 1] = 0;
            }
            length = std::strlen(name);
        }
        markSize += int32_t(length) + 8;
    }
    int32_t applSize = 6;
    for (int16_t i = 0; i < document->regionCount; ++i)
        applSize += int32_t(document->regions[i].name ? std::strlen(document->regions[i].name) : 0) + 15;
    const bool applPad = applSize % 2 == 1;
    applSize += applPad ? 1 : 0;

    std::vector<uint8_t> common;
    uint8_t nameCount = uint8_t(std::min<size_t>(compressionName.size(), 254));
    const bool raised = aifc && nameCount % 2 == 0;
    platform::AppendBE32(common, kCommonID);
    const int32_t commonSize = aifc ? kCommonSize + 5 + nameCount + (raised ? 1 : 0) : kCommonSize;
    platform::AppendBE32(common, uint32_t(commonSize));
    platform::AppendBE16(common, uint16_t(list->channels));
    platform::AppendBE32(common, uint32_t(list->length));
    platform::AppendBE16(common, uint16_t(CommonSampleSize(compressed ? type : kTwos, bits)));
    uint8_t rate[10];
    dtox80(document->rate > 0 ? document->rate : list->rate, rate);
    common.insert(common.end(), rate, rate + 10);
    if (aifc)
    {
        platform::AppendBE32(common, compression);
        common.push_back(uint8_t(nameCount + (raised ? 1 : 0)));
        common.insert(common.end(), compressionName.begin(), compressionName.begin() + nameCount);
        if (raised)
            common.push_back(0);
    }

    const int64_t dataBytes = int64_t(list->length) * list->channels * bytesPerSample;
    const int64_t formSize = 4 + 8 + commonSize + 28 + 8 + markSize + 8 + applSize + 16 + dataBytes;
    std::vector<uint8_t> form;
    platform::AppendBE32(form, kFormID);
    platform::AppendBE32(form, uint32_t(formSize));
    platform::AppendBE32(form, aifc ? kAIFCID : kAIFFID);
    if (!WriteChunk(ref, form, "Writing container chunk to AIFF file.") ||
        !WriteChunk(ref, common, "Writing common chunk to AIFF file."))
        return false;

    std::vector<uint8_t> inst;
    platform::AppendBE32(inst, kInstrumentID);
    platform::AppendBE32(inst, 20);
    inst.push_back(uint8_t(list->rootKey));
    inst.push_back(0);
    inst.push_back(uint8_t(list->lowKey));
    inst.push_back(uint8_t(list->highKey));
    inst.push_back(0);
    inst.push_back(127);
    platform::AppendBE16(inst, 0);
    const bool loop = document->loopCount > 0;
    platform::AppendBE16(inst, uint16_t(loop && document->loopPlayback ? document->loops[0].playMode : 0));
    platform::AppendBE16(inst, uint16_t(loop ? document->loops[0].startMarkerID : 0));
    platform::AppendBE16(inst, uint16_t(loop ? document->loops[0].endMarkerID : 0));
    platform::AppendBE16(inst, 0);
    platform::AppendBE16(inst, 0);
    platform::AppendBE16(inst, 0);
    if (!WriteChunk(ref, inst, "Writing instrument chunk to AIFF file."))
        return false;

    std::vector<uint8_t> mark;
    platform::AppendBE32(mark, kMarkerID);
    platform::AppendBE32(mark, uint32_t(markSize));
    platform::AppendBE16(mark, uint16_t(document->markerCount));
    for (int16_t i = 0; i < document->markerCount; ++i)
    {
        const RURMarker& m = document->markers[i];
        const size_t length = m.name ? std::strlen(m.name) : 0;
        platform::AppendBE16(mark, uint16_t(m.markerID));
        platform::AppendBE32(mark, uint32_t(m.position));
        mark.push_back(uint8_t(length));
        mark.insert(mark.end(), m.name, m.name + length);
        mark.push_back(0);
    }
    if (!WriteChunk(ref, mark, "Writing marker chunk to AIFF file."))
        return false;

    std::vector<uint8_t> appl;
    platform::AppendBE32(appl, kApplicationID);
    platform::AppendBE32(appl, uint32_t(applSize));
    platform::AppendBE32(appl, kSignature);
    platform::AppendBE16(appl, uint16_t(document->regionCount));
    for (int16_t i = 0; i < document->regionCount; ++i)
    {
        const RURRegion& r = document->regions[i];
        const size_t length = r.name ? std::strlen(r.name) : 0;
        platform::AppendBE16(appl, uint16_t(r.regionID));
        appl.push_back(uint8_t(length));
        appl.insert(appl.end(), r.name, r.name + length);
        platform::AppendBE16(appl, uint16_t(r.startMarkerID));
        platform::AppendBE16(appl, uint16_t(r.endMarkerID));
        platform::AppendBE32(appl, uint32_t(r.stamp1));
        platform::AppendBE32(appl, uint32_t(r.stamp2));
    }
    if (applPad)
        appl.push_back(0);
    if (!WriteChunk(ref, appl, "Writing application specific chunk to AIFF file."))
        return false;

    std::vector<uint8_t> sound;
    platform::AppendBE32(sound, kSoundID);
    platform::AppendBE32(sound, uint32_t(dataBytes + 8));
    platform::AppendBE32(sound, 0);
    platform::AppendBE32(sound, 0);
    return WriteChunk(ref, sound, "Writing sound data chunk to AIFF file.");
}

void RUR_AddAIFFChunk(int16_t ref, int32_t count, const uint8_t* bytes)
{
    int64_t eof = 0;
    FileErrorText(GetEOF(ref, &eof), "Getting end-of-file while adding AIFF file chunk.");
    FileErrorText(SetFPos(ref, fsFromStart, eof), "Setting file position while adding AIFF file chunk.");
    int32_t n = count;
    if (FileErrorText(FSWrite(ref, &n, bytes), "Writing new AIFF chunk to file."))
        return;
    // IFF chunks start on even offsets: an odd-sized chunk gets its pad byte.
    int32_t added = count;
    if (count % 2 == 1)
    {
        const uint8_t pad = 0;
        int32_t one = 1;
        if (!FileErrorText(FSWrite(ref, &one, &pad), "Writing new AIFF chunk to file."))
            ++added;
    }
    uint8_t size[4];
    int32_t four = 4;
    if (FileErrorText(SetFPos(ref, fsFromStart, 4),
                      "Setting file position while adding new AIFF file chunk.") ||
        FileErrorText(FSRead(ref, &four, size), "Reading AIFF file size while adding new AIFF file chunk."))
        return;
    WriteBE32(size, ReadBE32(size) + uint32_t(added));
    four = 4;
    FileErrorText(SetFPos(ref, fsFromStart, 4),
                  "Setting file position in AIFF file while adding new AIFF file chunk.");
    FileErrorText(FSWrite(ref, &four, size), "Writing new AIFF file size while adding new AIFF file chunk.");
}

void RUR_PreserveIgnoredAIFFChunks(int16_t source, int16_t destination)
{
    int64_t eof = 0;
    if (GetEOF(source, &eof) != noErr)
        return;
    for (OSType id : kPreservedIDs)
        for (bool first = true;; first = false)
        {
            const int32_t size = FindChunk(source, id, !first);
            if (size <= 0)
                break;
            int64_t at = 0;
            if (GetFPos(source, &at) != noErr)
                break;
            // A chunk is copied only as far as the file holds it.
            if (at + 8 + int64_t(size) > eof)
                break;
            // A chunk with its header and the buffer's spare bytes must be counted in 32 bits: one
            // near 2 GB cannot be held, as if memory had run out.
            const int64_t whole = int64_t(size) + 8;
            Ptr buffer = whole + 12 <= int64_t(INT32_MAX) ? ZephNewPtrClear(Size(whole + 12)) : nullptr;
            if (!buffer)
            {
                const std::string message = "Unable to preserve " + platform::FourCCString(id) +
                                            (id == FourCC("AUTH") ? " midi" : " aiff") +
                                            " chunk because Zeph™ ran out of memory.";
                ErrMessText(message.c_str(), 0);
                return;
            }
            int32_t got = 0;
            const bool read = ReadAt(source, at, int32_t(whole), buffer, &got) == noErr && got == whole;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer);
            const bool ours = id == kApplicationID && size >= 4 && ReadBE32(bytes, 8) == kSignature;
            if (read && !ours)
                RUR_AddAIFFChunk(destination, int32_t(whole), bytes);
            ZephDisposePtr(buffer);
            // Go on after this chunk: every 'APPL' chunk is looked at, one of each other kind.
            if (id != kApplicationID || SetFPos(source, fsFromStart, at + 8 + size + (size & 1)) != noErr)
                break;
        }
}

Boolean RUR_RetrieveAIFFCompressorSettings(int16_t ref, Handle* settings)
{
    const int32_t size = FindChunk(ref, kWaveID, false);
    int64_t at = 0;
    if (size <= 0 || GetFPos(ref, &at) != noErr)
        return false;
    int64_t eof = 0;
    // Settings are only as long as the file holds them.
    if (GetEOF(ref, &eof) != noErr || at + 8 + int64_t(size) > eof)
        return false;
    Handle h = ZephNewHandleClear(Size(size));
    if (!h)
        return false;
    int32_t got = 0;
    if (ReadAt(ref, at + 8, size, *h, &got) != noErr || got != size)
    {
        ZephDisposeHandle(h);
        return false;
    }
    *settings = h;
    return true;
}

int32_t RUR_AddAIFFCompressionChunk(int16_t ref, OSType type)
{
    const CompressorEntry* entry = RUR_FindCompressor(type);
    if (!entry || !entry->settings)
        return 0;
    const int32_t size = int32_t(GetHandleSize(entry->settings));
    std::vector<uint8_t> wave;
    platform::AppendBE32(wave, kWaveID);
    platform::AppendBE32(wave, uint32_t(size));
    wave.insert(wave.end(), entry->settings[0], entry->settings[0] + size);
    RUR_AddAIFFChunk(ref, int32_t(wave.size()), wave.data());
    std::vector<uint8_t> version;
    platform::AppendBE32(version, kVersionID);
    platform::AppendBE32(version, 4);
    platform::AppendBE32(version, kAIFCVersion1);
    RUR_AddAIFFChunk(ref, int32_t(version.size()), version.data());
    return size + 20;
}

void RUR_AdjustAIFFHeader(int16_t ref, int32_t dataBytes)
{
    int64_t eof = 0;
    if (GetEOF(ref, &eof) != noErr)
        return;
    uint8_t word[4];
    WriteBE32(word, uint32_t(eof - 8));
    int32_t n = 4;
    if (SetFPos(ref, fsFromStart, 4) == noErr)
        FSWrite(ref, &n, word);
    if (FindChunk(ref, kSoundID, false) <= 0)
        return;
    int64_t at = 0;
    if (GetFPos(ref, &at) != noErr)
        return;
    WriteBE32(word, uint32_t(dataBytes) + 8);
    n = 4;
    if (SetFPos(ref, fsFromStart, at + 4) == noErr)
        FSWrite(ref, &n, word);
}

void RUR_AdjustAIFFCommonChunk(int16_t ref, int32_t frames)
{
    if (FindChunk(ref, kCommonID, false) < kCommonSize)
        return;
    int64_t at = 0;
    if (GetFPos(ref, &at) != noErr)
        return;
    uint8_t word[4];
    WriteBE32(word, uint32_t(frames));
    int32_t n = 4;
    // The frame count follows the chunk header and the channel count.
    if (SetFPos(ref, fsFromStart, at + 8 + 2) == noErr)
        FSWrite(ref, &n, word);
}
