// The playlist file and the older playlist files: the byte readers, the writer, the open and save
// routines, the backup of an older file and the text report.

#include "editor/playlist/aps_file.h"

#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/common/sd_timestring.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/playlist/playlist_upcalls.h"
#include "platform/cf/CFString.h"
#include "platform/files/Aliases.h"
#include "platform/files/files.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{

constexpr OSType Tag(const char (&t)[5])
{
    return OSType(uint8_t(t[0])) << 24 | OSType(uint8_t(t[1])) << 16 | OSType(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

constexpr const char* kReadErrorText = "An error occurred while reading the playlist.";
constexpr const char* kNotSavedText = "Zeph™ did not save this playlist!  You may not have enough free space "
                                      "on the chosen disk to save this playlist.";
// A playlist file larger than this is not one this program wrote (999 events of a few kilobytes).
constexpr uint64_t kMaxPlaylistFileBytes = 256u << 20;
// The byte offset of the two integers of a CD-Text block.
constexpr size_t kCDTextGenreOffset = offsetof(CDTextBlock, genre);

// Big-endian reading over a span; every read is checked against what remains.
class Reader
{
public:
    explicit Reader(std::span<const uint8_t> bytes) : mBytes(bytes) {}
    size_t Remaining() const { return mBytes.size() - mPos; }
    bool Has(size_t n) const { return Remaining() >= n; }
    uint32_t U32()
    {
        const uint8_t* p = mBytes.data() + mPos;
        mPos += 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    uint16_t U16()
    {
        const uint8_t* p = mBytes.data() + mPos;
        mPos += 2;
        return uint16_t(p[0] << 8 | p[1]);
    }
    std::span<const uint8_t> Take(size_t n)
    {
        auto s = mBytes.subspan(mPos, n);
        mPos += n;
        return s;
    }

private:
    std::span<const uint8_t> mBytes;
    size_t mPos = 0;
};

uint64_t BE(std::span<const uint8_t> d, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v << 8 | d[i];
    return v;
}

// The values of a chunk shorter than its field are not taken: the field keeps what it held.
bool Int16Of(std::span<const uint8_t> d, int16_t* out)
{
    if (d.size() < 2)
        return false;
    *out = int16_t(BE(d, 2));
    return true;
}
bool Int32Of(std::span<const uint8_t> d, int32_t* out)
{
    if (d.size() < 4)
        return false;
    *out = int32_t(uint32_t(BE(d, 4)));
    return true;
}
bool DoubleOf(std::span<const uint8_t> d, double* out)
{
    if (d.size() < 8)
        return false;
    const uint64_t bits = BE(d, 8);
    std::memcpy(out, &bits, 8);
    return true;
}
bool FloatOf(std::span<const uint8_t> d, float* out)
{
    if (d.size() < 4)
        return false;
    const uint32_t bits = uint32_t(BE(d, 4));
    std::memcpy(out, &bits, 4);
    return true;
}

// A CD-Text block from at most its 4098 bytes; the rest of the block stays zero.
std::shared_ptr<CDTextBlock> CDTextOf(std::span<const uint8_t> d)
{
    auto block = std::make_shared<CDTextBlock>();
    std::memset(block.get(), 0, sizeof(CDTextBlock));
    uint8_t raw[sizeof(CDTextBlock)] = {};
    std::memcpy(raw, d.data(), std::min(d.size(), sizeof raw));
    std::memcpy(block.get(), raw, sizeof raw);
    block->genre = int16_t(raw[kCDTextGenreOffset] << 8 | raw[kCDTextGenreOffset + 1]);
    block->choice = int16_t(raw[kCDTextGenreOffset + 2] << 8 | raw[kCDTextGenreOffset + 3]);
    return block;
}

// A time chunk's value (frames) is a number within what a timeline holds; a chunk too short to give one
// gives none, and its field keeps what it held.
bool TimeAcceptable(std::span<const uint8_t> d)
{
    double v = 0.0;
    return !DoubleOf(d, &v) || (std::isfinite(v) && std::fabs(v) <= kAPSMaxFileFrames);
}

// A rate the playlist may take: one a document can have. Zero or less is left to the caller.
bool RateAcceptable(int32_t rate)
{
    return rate <= 0 || RUR_FileRateAcceptable(double(rate));
}

// Adds a point read as thousandths; a non-finite level cannot arise from integers.
void AddPoint(Envelope* envelope, int32_t position, int32_t level)
{
    NewSegment(envelope, float(position) / 1000.0f, float(level) / 1000.0f);
}

bool ReadHeader(Reader& r, OSType magic, uint16_t minVersion, APSFileContents* c, APSReadError* error)
{
    if (!r.Has(4))
    {
        *error = APSReadError::kReadError;
        return false;
    }
    if (r.U32() != magic)
    {
        *error = APSReadError::kNotPlaylist;
        return false;
    }
    if (!r.Has(8))
    {
        *error = APSReadError::kReadError;
        return false;
    }
    c->kind = magic;
    c->version = r.U16();
    if (c->version < minVersion)
    {
        *error = APSReadError::kOldVersion;
        return false;
    }
    c->headerCount = int16_t(r.U16());
    c->rate = int32_t(r.U32());
    return true;
}

// The event chunks of a 'PlV5' (v5 set) or 'PlV2' file. `listed`: the number of events the file's
// event list gives (-1 when the file gives none); a file that ends with fewer complete events was cut
// short, and so was one that ends inside a chunk header.
APSReadError ReadEventChunks(Reader& r, APSFileContents* c, bool v5, int64_t listed)
{
    APSFileEvent t;
    bool pointsToFadeOut = false;
    int32_t position = 0;
    APSFileEvent* added = nullptr; // the event the chunks after 'xfot' belong to
    int64_t complete = 0;          // events that reached 'xfot', kept or not
    const double rate = c->rate;
    while (r.Has(8))
    {
        const OSType tag = r.U32();
        const int32_t length = int32_t(r.U32());
        if (tag == Tag("audE"))
        {
            // Every event opens with its own template: nothing of the previous event carries over.
            t = APSFileEvent{};
            pointsToFadeOut = false;
            continue;
        }
        if (length < 0 || size_t(length) > r.Remaining())
            return APSReadError::kReadError;
        const auto d = r.Take(size_t(length));
        // The frame times of an event: one that is not a number, or lies beyond any timeline, would
        // place the event and its markers at nonsense times. ('begn' and 'end ' of the older file are
        // whole milliseconds.)
        const bool frameTime = tag == Tag("rgRS") || tag == Tag("rgRE") ||
                               (v5 && (tag == Tag("begn") || tag == Tag("end ") || tag == Tag("rgTO") ||
                                       tag == Tag("rgPG") || tag == Tag("rstt") || tag == Tag("rent")));
        if (frameTime && !TimeAcceptable(d))
            return APSReadError::kBadValue;
        int32_t i32 = 0;
        double f64 = 0.0;
        switch (tag)
        {
        case Tag("stat"):
            Int16Of(d, &t.status);
            break;
        case Tag("rgID"):
            Int16Of(d, &t.regionID);
            break;
        case Tag("gain"):
            if (DoubleOf(d, &f64))
                t.gain = APS_LimitGain(f64);
            break;
        case Tag("xfit"):
            Int32Of(d, &t.xfadeIn);
            break;
        case Tag("rgNA"):
            std::memset(t.name, 0, sizeof t.name);
            std::memcpy(t.name, d.data(), std::min(d.size(), sizeof t.name - 1));
            t.hasName = true;
            break;
        case Tag("begn"):
            if (v5 && DoubleOf(d, &f64))
            {
                t.doorStart = f64;
                t.start = rate > 0 ? f64 / rate : 0.0;
            }
            else if (!v5 && Int32Of(d, &i32))
            {
                t.start = i32 / 1000.0;
                t.trackStartOffset = t.pauseOffset = 0.0;
            }
            break;
        case Tag("end "):
            if (v5 && DoubleOf(d, &f64))
            {
                t.doorEnd = f64;
                t.end = rate > 0 ? f64 / rate : 0.0;
            }
            else if (!v5 && Int32Of(d, &i32))
                t.end = i32 / 1000.0;
            break;
        case Tag("gap "):
            Int32Of(d, &t.gap);
            break;
        case Tag("rgRS"):
            DoubleOf(d, &t.sourceStart);
            break;
        case Tag("rgRE"):
            DoubleOf(d, &t.sourceEnd);
            break;
        case Tag("#ixs"):
            NewEnvelope(&t.fadeIn);
            t.hasFadeIn = true;
            pointsToFadeOut = false;
            break;
        case Tag("#oxs"):
            NewEnvelope(&t.fadeOut);
            t.hasFadeOut = true;
            pointsToFadeOut = true;
            break;
        case Tag("esti"):
            Int32Of(d, &position);
            break;
        case Tag("esam"):
            if (Int32Of(d, &i32))
            {
                (pointsToFadeOut ? t.hasFadeOut : t.hasFadeIn) = true;
                AddPoint(pointsToFadeOut ? &t.fadeOut : &t.fadeIn, position, i32);
            }
            break;
        case Tag("alis"):
            t.alias.assign(d.begin(), d.end());
            break;
        case Tag("xfot"):
            ++complete;
            Int32Of(d, &t.xfadeOut);
            if (!v5)
                ConvertZy4Envelopes(&t);
            if (c->events.size() < size_t(kAPSMaxEvents))
            {
                c->events.push_back(std::move(t));
                added = &c->events.back();
            }
            else
                added = nullptr; // a playlist holds at most 999 events: the rest are not kept
            t = APSFileEvent{};
            pointsToFadeOut = false;
            break;
        case Tag("vstD"):
            if (added)
                added->pluginState.assign(d.begin(), d.end());
            break;
        case Tag("eNam"):
            c->sawENam = true;
            break;
        default:
            break;
        }
        if (!v5)
            continue;
        // The chunks of a version-5 event around its door and its CD flags; those after 'xfot' belong
        // to the event just added.
        int16_t v = 0;
        switch (tag)
        {
        case Tag("rgTO"):
            if (DoubleOf(d, &t.trackStartOffset))
                t.pauseOffset = 0.0;
            break;
        case Tag("rgPG"):
            DoubleOf(d, &t.pauseOffset);
            break;
        case Tag("lrvp"):
            if (Int16Of(d, &v) && v >= 0 && v <= 2)
                c->channelMode = v;
            break;
        default:
            if (!added)
                break;
            switch (tag)
            {
            case Tag("vstB"):
                added->hasBypass = Int16Of(d, &added->pluginBypass);
                break;
            case Tag("rstt"):
                added->hasRstt = DoubleOf(d, &added->rstt);
                break;
            case Tag("rent"):
                added->hasRent = DoubleOf(d, &added->rent);
                break;
            case Tag("cdtx"):
                added->cdText = CDTextOf(d);
                break;
            case Tag("cdtv"):
                if (!d.empty())
                    added->cdTextEnabled = d[0] ? 1 : 0;
                break;
            case Tag("emph"):
                if (Int16Of(d, &v))
                    added->emphasis = v ? 1 : 0;
                break;
            case Tag("scms"):
                if (Int16Of(d, &v))
                    added->copyProtect = v ? 1 : 0;
                break;
            case Tag("sele"):
                if (Int16Of(d, &v))
                    added->selected = v ? 1 : 0;
                break;
            default:
                break;
            }
            break;
        }
    }
    if (r.Remaining() != 0 || complete < listed)
        return APSReadError::kCutShort;
    return APSReadError::kNone;
}

} // namespace

double APS_LimitGain(double gain)
{
    if (std::isnan(gain))
        return 0.0;
    return std::clamp(gain, 0.0, kAPSMaxGain);
}

APSReadError APS_ReadPlaylist5Bytes(std::span<const uint8_t> bytes, APSFileContents* c)
{
    Reader r(bytes);
    APSReadError error = APSReadError::kNone;
    if (!ReadHeader(r, kAPSTypePlV5, 0x0500, c, &error))
        return error;
    // Every time of a version-5 file is a count of frames at this rate: a rate of zero or less is a
    // damaged header, whose events would all come out of no length or reversed.
    if (c->rate <= 0)
        return APSReadError::kNoRate;
    if (!RateAcceptable(c->rate))
        return APSReadError::kRateOutOfRange;
    // The playlist chunks, up to 'EVTS'.
    bool anyChunk = false;
    int32_t listed = 0;
    while (true)
    {
        // A file of its header alone is a playlist without events; one that ends anywhere after that
        // before its event list was cut short.
        if (!r.Has(8))
            return !anyChunk && r.Remaining() == 0 ? APSReadError::kNone : APSReadError::kCutShort;
        anyChunk = true;
        const OSType tag = r.U32();
        const int32_t length = int32_t(r.U32());
        if (tag == Tag("EVTS"))
        {
            // Its "length" is the event count: the events the file must still hold.
            listed = length;
            break;
        }
        if (length < 0 || size_t(length) > r.Remaining())
            return APSReadError::kReadError;
        const auto d = r.Take(size_t(length));
        int16_t v = 0;
        switch (tag)
        {
        case Tag("prrl"):
        case Tag("porl"):
        case Tag("ndga"):
        case Tag("wvst"):
        case Tag("wven"):
            if (!TimeAcceptable(d))
                return APSReadError::kBadValue;
            break;
        case Tag("pbti"):
            if (float seconds = 0.0f; FloatOf(d, &seconds) && !std::isfinite(seconds))
                return APSReadError::kBadValue;
            break;
        default:
            break;
        }
        switch (tag)
        {
        case Tag("cdtx"):
            c->discCDText = CDTextOf(d);
            break;
        case Tag("prrl"):
            c->hasPreRoll = DoubleOf(d, &c->preRoll);
            break;
        case Tag("porl"):
            c->hasPostRoll = DoubleOf(d, &c->postRoll);
            break;
        case Tag("ndga"):
            c->hasNudge = DoubleOf(d, &c->nudgeAmount);
            break;
        case Tag("wvst"):
            c->hasViewStart = DoubleOf(d, &c->viewStart);
            break;
        case Tag("wven"):
            c->hasViewEnd = DoubleOf(d, &c->viewEnd);
            break;
        case Tag("pbti"):
            c->hasPlayTime = FloatOf(d, &c->playTime);
            break;
        default:
        {
            static const std::pair<OSType, int16_t APSFileContents::*> kFlags[] = {
                {Tag("ndgl"), &APSFileContents::ndgl},
                {Tag("audl"), &APSFileContents::auditionLoop},
                {Tag("lvoo"), &APSFileContents::showList},
                {Tag("redB"), &APSFileContents::audioCD},
                {Tag("wvoo"), &APSFileContents::showWaveform},
                {Tag("spsh"), &APSFileContents::shuffle},
                {Tag("sprf"), &APSFileContents::stagger},
                {Tag("prti"), &APSFileContents::preserveTiming},
                {Tag("scrg"), &APSFileContents::scrollRegions},
            };
            for (const auto& [flagTag, field] : kFlags)
                if (tag == flagTag && Int16Of(d, &v))
                    c->*field = v ? 1 : 0;
            break; // 'dbup' and unknown tags: skipped by their length, nothing allocated
        }
        }
    }
    if (listed < 0)
        return APSReadError::kBadValue;
    return ReadEventChunks(r, c, true, listed);
}

APSReadError APS_ReadPlaylist2Bytes(std::span<const uint8_t> bytes, APSFileContents* c)
{
    Reader r(bytes);
    APSReadError error = APSReadError::kNone;
    if (!ReadHeader(r, kAPSTypePlV2, 0x0200, c, &error))
        return error;
    if (!RateAcceptable(c->rate))
        return APSReadError::kRateOutOfRange;
    return ReadEventChunks(r, c, false, -1);
}

APSReadError APS_ReadPlaylistPlayBytes(std::span<const uint8_t> bytes, APSFileContents* c)
{
    Reader r(bytes);
    if (!r.Has(6))
        return APSReadError::kReadError;
    c->kind = kAPSTypePlay;
    c->headerCount = int16_t(r.U16());
    c->rate = int32_t(r.U32());
    if (c->headerCount < 0)
        return APSReadError::kReadError;
    if (!RateAcceptable(c->rate))
        return APSReadError::kRateOutOfRange;
    auto readFade = [&r](Envelope* envelope) -> bool
    {
        if (!r.Has(2))
            return false;
        const int16_t k = int16_t(r.U16());
        // The point count is bounded by the bytes the file still holds.
        if (k < 0 || size_t(k) * 8 > r.Remaining())
            return false;
        NewEnvelope(envelope);
        for (int16_t i = 0; i < k; ++i)
        {
            const int32_t position = int32_t(r.U32());
            AddPoint(envelope, position, int32_t(r.U32()));
        }
        return true;
    };
    for (int16_t n = 0; n < c->headerCount; ++n)
    {
        APSFileEvent t;
        if (!r.Has(4 + 2 + 4 + 4 + 4))
            return APSReadError::kReadError;
        r.U32();
        t.status = int16_t(r.U16());
        t.start = int32_t(r.U32()) / 1000.0;
        t.end = int32_t(r.U32()) / 1000.0;
        const int32_t aliasLength = int32_t(r.U32());
        // The alias length is bounded by the bytes the file still holds.
        if (aliasLength < 0 || size_t(aliasLength) > r.Remaining())
            return APSReadError::kReadError;
        const auto alias = r.Take(size_t(aliasLength));
        t.alias.assign(alias.begin(), alias.end());
        if (!r.Has(2 + 4))
            return APSReadError::kReadError;
        t.regionID = int16_t(r.U16());
        float gain = 0.0f;
        FloatOf(r.Take(4), &gain);
        t.gain = APS_LimitGain(gain);
        if (!readFade(&t.fadeIn) || !readFade(&t.fadeOut))
            return APSReadError::kReadError;
        t.hasFadeIn = t.hasFadeOut = true;
        if (!r.Has(4 + 4 + 2 + 2 + 4))
            return APSReadError::kReadError;
        t.xfadeIn = int32_t(r.U32()) / 1000;
        t.xfadeOut = int32_t(r.U32()) / 1000;
        r.Take(8);
        if (c->events.size() < size_t(kAPSMaxEvents))
            c->events.push_back(std::move(t));
    }
    return APSReadError::kNone;
}

Envelope Zy4EnvConverter(const Envelope& old)
{
    Envelope out;
    NewEnvelope(&out);
    const size_t n = old.points.size();
    // N + 1 points; a shape with more than a tenth of an envelope's room is sampled more coarsely so
    // that the converted shape still spans 0 to 1.
    const size_t N = std::min(10 * n, kMaxEnvelopePoints - 1);
    if (N == 0)
        return out;
    for (size_t b = 0; b <= N; ++b)
    {
        const float position = float(double(b) / double(N));
        const float level = GetEnvelopeMeasurement(&old, position);
        NewSegment(&out, position, std::sqrt(std::max(0.0f, level)));
    }
    return out;
}

void ConvertZy4Envelopes(APSFileEvent* event)
{
    if (event->hasFadeIn)
        event->fadeIn = Zy4EnvConverter(event->fadeIn);
    if (event->hasFadeOut)
        event->fadeOut = Zy4EnvConverter(event->fadeOut);
}

// ---- Writing ---------------------------------------------------------------------------------------

namespace
{

class Writer
{
public:
    explicit Writer(std::vector<uint8_t>* out) : mOut(out) {}
    void U32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            mOut->push_back(uint8_t(v >> s));
    }
    void U16(uint16_t v)
    {
        mOut->push_back(uint8_t(v >> 8));
        mOut->push_back(uint8_t(v));
    }
    void Bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        mOut->insert(mOut->end(), b, b + n);
    }
    // APS_WriteDataChunk: tag, length, data.
    void Chunk(OSType tag, const void* data, size_t n)
    {
        U32(tag);
        U32(uint32_t(n));
        Bytes(data, n);
    }
    void Int16(OSType tag, int16_t v)
    {
        U32(tag);
        U32(2);
        U16(uint16_t(v));
    }
    void Int32(OSType tag, int32_t v)
    {
        U32(tag);
        U32(4);
        U32(uint32_t(v));
    }
    void Double(OSType tag, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U32(tag);
        U32(8);
        U32(uint32_t(bits >> 32));
        U32(uint32_t(bits));
    }
    void Float(OSType tag, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(tag);
        U32(4);
        U32(bits);
    }
    void CDText(const CDTextBlock* block)
    {
        uint8_t raw[sizeof(CDTextBlock)] = {};
        if (block)
        {
            std::memcpy(raw, block, sizeof raw);
            raw[kCDTextGenreOffset] = uint8_t(uint16_t(block->genre) >> 8);
            raw[kCDTextGenreOffset + 1] = uint8_t(block->genre);
            raw[kCDTextGenreOffset + 2] = uint8_t(uint16_t(block->choice) >> 8);
            raw[kCDTextGenreOffset + 3] = uint8_t(block->choice);
        }
        Chunk(Tag("cdtx"), raw, sizeof raw);
    }
    void Fade(OSType countTag, const Envelope* e)
    {
        const size_t n = e ? e->points.size() : 0;
        Int16(countTag, int16_t(n));
        for (size_t i = 0; i < n; ++i)
        {
            Int32(Tag("esti"), int32_t(std::trunc(double(e->points[i].position) * 1000.0)));
            Int32(Tag("esam"), int32_t(std::trunc(double(e->points[i].level) * 1000.0)));
        }
    }

private:
    std::vector<uint8_t>* mOut;
};

} // namespace

bool APS_BuildPlaylist5Bytes(const PlaylistRecord* p, const std::vector<std::vector<uint8_t>>& aliases,
                             float playTime, std::vector<uint8_t>* out, APSProgressFn progress, void* context)
{
    out->clear();
    Writer w(out);
    const SDControl* c = p->timeline;
    w.U32(kAPSTypePlV5);
    w.U16(0x0500);
    w.U16(uint16_t(p->eventCount));
    w.U32(uint32_t(int32_t(p->rate)));
    w.CDText(p->discCDText);
    w.Double(Tag("prrl"), p->preRoll);
    w.Double(Tag("porl"), p->postRoll);
    w.Double(Tag("ndga"), p->nudgeAmount);
    w.Int16(Tag("ndgl"), p->ndgl);
    w.Int16(Tag("audl"), p->auditionLoop);
    w.Int16(Tag("lvoo"), p->showList);
    w.Int16(Tag("redB"), p->audioCD);
    w.Int16(Tag("wvoo"), p->showWaveform);
    w.Double(Tag("wvst"), c ? c->viewStart : 0.0);
    w.Double(Tag("wven"), c ? c->viewEnd : 0.0);
    w.Float(Tag("pbti"), playTime);
    w.Int16(Tag("spsh"), c && c->shuffle ? 1 : 0);
    w.Int16(Tag("sprf"), c && c->stagger ? 1 : 0);
    w.Int16(Tag("prti"), c && c->preserveTiming ? 1 : 0);
    w.Int16(Tag("scrg"), c && c->scrollRegions ? 1 : 0);
    w.U32(Tag("EVTS"));
    w.U32(uint32_t(int32_t(p->eventCount)));
    for (int16_t i = 0; i < p->eventCount; ++i)
    {
        if (progress && !progress(i, context))
            return false;
        const PlaylistEvent* e = APS_GetEvent(p, i);
        const SDDoor* d = c ? SD_GetDoor(c, i) : nullptr;
        if (!e || !d)
            return false;
        w.U32(Tag("audE"));
        w.U32(0);
        w.Int16(Tag("stat"), e->status);
        w.Double(Tag("begn"), d->start);
        w.Double(Tag("end "), d->end);
        w.Int32(Tag("gap "), e->gap);
        const std::vector<uint8_t> none;
        const std::vector<uint8_t>& alias = size_t(i) < aliases.size() ? aliases[size_t(i)] : none;
        w.Chunk(Tag("alis"), alias.data(), alias.size());
        w.Int16(Tag("rgID"), e->regionID);
        char name[32] = {};
        std::memcpy(name, e->name, sizeof name - 1);
        w.Chunk(Tag("rgNA"), name, sizeof name);
        w.Double(Tag("rgRS"), d->sourceStart);
        w.Double(Tag("rgRE"), d->sourceEnd);
        w.Double(Tag("rgTO"), d->trackOffset);
        w.Double(Tag("rgPG"), d->pauseOffset);
        w.Double(Tag("gain"), e->gain);
        w.Fade(Tag("#ixs"), e->fadeIn);
        w.Fade(Tag("#oxs"), e->fadeOut);
        w.Int32(Tag("xfit"), e->xfadeIn);
        w.Int32(Tag("xfot"), e->xfadeOut);
        if (e->pluginState && e->pluginStateLength > 0)
        {
            w.Chunk(Tag("vstD"), e->pluginState, size_t(e->pluginStateLength));
            w.Int16(Tag("vstB"), e->pluginBypass);
        }
        w.Double(Tag("rstt"), d->sourceStart);
        w.Double(Tag("rent"), d->sourceEnd);
        w.CDText(e->trackCDText);
        const uint8_t enabled = e->cdTextEnabled ? 1 : 0;
        w.Chunk(Tag("cdtv"), &enabled, 1);
        w.Int16(Tag("emph"), e->emphasis ? 1 : 0);
        w.Int16(Tag("scms"), e->copyProtect ? 1 : 0);
        w.Int16(Tag("sele"), d->selected ? 1 : 0);
        w.Int16(Tag("lrvp"), p->channelMode);
    }
    return true;
}

std::vector<uint8_t> APS_FileAlias(const FSSpec& file)
{
    FSRef ref;
    uint8_t path[1024] = {};
    if (FSpMakeFSRef(&file, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    const size_t n = std::strlen(reinterpret_cast<const char*>(path));
    if (n == 0 || n + 8 > 0xFFFF)
        return {};
    std::vector<uint8_t> out;
    Writer w(&out);
    w.U32(0);
    w.U16(uint16_t(n + 8));
    w.U16(uint16_t(n));
    w.Bytes(path, n);
    return out;
}

OSErr APS_ResolveFileAlias(std::span<const uint8_t> alias, FSSpec* file, std::string* name)
{
    name->clear();
    if (alias.size() < 8)
        return fnfErr;
    const size_t size = size_t(BE(alias.subspan(4), 2));
    const size_t pathLength = size_t(BE(alias.subspan(6), 2));
    std::string path;
    if (size == alias.size() && pathLength + 8 == size)
        path.assign(reinterpret_cast<const char*>(alias.data() + 8), pathLength);
    else if (BE(alias.subspan(6), 2) == 2 && alias.size() >= 114 && alias[50] <= 63)
    {
        // An alias record of the older system: its file name (a Pascal string at offset 50) is all
        // that can be used here.
        name->assign(reinterpret_cast<const char*>(alias.data() + 51), alias[50]);
        return fnfErr;
    }
    else
        return fnfErr;
    const size_t slash = path.find_last_of('/');
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return fnfErr;
    FSRef ref;
    Boolean folder = false;
    if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, &folder) != noErr || folder)
        return fnfErr;
    FSSpec spec{};
    if (FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
        return fnfErr;
    *file = spec;
    return noErr;
}

// ---- The open and save routines ------------------------------------------------------------------

namespace
{

void Pascal(const std::string& text, Str255 out)
{
    PStrFromUTF8(text.c_str(), out);
}

// The window's title (and so its X name) from the UTF-8 file name as it stands: a name in any script
// keeps its characters, which an 8-bit title could not hold.
void SetTitle(PlaylistRecord* p, const std::string& title)
{
    if (p->window)
        SetWindowTitleUTF8(p->window, title);
}

// The whole data fork of a file. The error is reported with the context.
bool ReadWholeFile(const FSSpec& spec, std::vector<uint8_t>* out, const char* openContext,
                   const char* readContext)
{
    int16_t ref = 0;
    OSErr err = FSpOpenDF(&spec, fsRdPerm, &ref);
    if (FileErrorText(err, openContext))
        return false;
    int64_t size = 0;
    err = GetEOF(ref, &size);
    if (err == noErr && (size < 0 || uint64_t(size) > kMaxPlaylistFileBytes))
        err = ioErr;
    if (err == noErr)
    {
        try
        {
            out->assign(size_t(size), 0);
        }
        catch (const std::bad_alloc&)
        {
            err = memFullErr;
        }
    }
    if (err == noErr && size > 0)
    {
        int32_t count = int32_t(size);
        err = FSRead(ref, &count, out->data());
        if (err == noErr && count != int32_t(size))
            err = eofErr;
    }
    FSClose(ref);
    return !FileErrorText(err, readContext);
}

// Puts bytes in a file's place through a temporary file beside it (the old file stays whole until the
// new one is).
OSErr WriteReplacing(const FSSpec& target, std::span<const uint8_t> bytes, OSType type, OSType creator)
{
    return RUR_WriteFileReplacing(target, bytes.data(), bytes.size(), type, creator);
}

bool SaveProgress(int32_t index, void*)
{
    return APM_ProgressUpdate(index) != 2;
}

// Ends a read that cannot go on: the new playlist goes without a question.
void Abandon(PlaylistRecord* p)
{
    APM_ProgressFinish();
    if (currPL == p)
    {
        p->modified = 0;
        APS_KillPlaylist(p);
    }
}

// The open document with that file, or the document the file opens as; null when none results.
RURWin* DocumentForFile(const FSSpec& file)
{
    if (const int16_t open = RUR_DocumentOfFile(file); open >= 0)
        return &gafmWin[open];
    const APSDocumentOpener open = ThePlaylistUpcalls().shell.openDocument;
    if (!open || !open(file))
        return nullptr;
    RURWin* doc = currRURWin >= 0 && currRURWin < numRURWin ? &gafmWin[currRURWin] : nullptr;
    // A source document opened for the playlist goes behind the playlist's window, which stays in
    // front while its documents open.
    if (doc && doc->window && currPL && currPL->window)
        SendBehind(doc->window, currPL->window);
    return doc;
}

// Finds an event's source document from its alias; asks the user for a missing one, and looks in the
// folder the user pointed at for later missing ones.
struct SourceFinder
{
    bool located = false;
    FSSpec folder{}; // a file in the folder the user chose

    RURWin* Find(std::span<const uint8_t> alias)
    {
        FSSpec file{};
        std::string name;
        if (APS_ResolveFileAlias(alias, &file, &name) == noErr)
            return DocumentForFile(file);
        // A Linux name runs to 255 bytes; a longer one names no file.
        if (name.empty() || name.size() > 255)
            return nullptr;
        Str255 pname;
        pname[0] = uint8_t(name.size());
        std::memcpy(pname + 1, name.data(), name.size());
        if (located)
        {
            if (FSMakeFSSpec(folder.vRefNum, folder.parID, pname, &file) == noErr)
                return DocumentForFile(file);
            return nullptr;
        }
        // The whole name, in any script, however long.
        const std::string text =
            "The audio document " + name + " could not be found.  Would you like to look for it?";
        if (RUR_StandardAlertText(kAlertCautionAlert, text.c_str(), nullptr, "OK", "Cancel") != 1)
            return nullptr;
        StandardFileReply reply{};
        if (RUR_GenericOpenDocument(&reply, kNavGenericSignature, folder) != noErr || !reply.sfGood)
            return nullptr;
        located = true;
        folder = reply.sfFile;
        return DocumentForFile(reply.sfFile);
    }
};

// Why the playlist file `spec` could not be read, naming it by its whole name.
std::string MessageFor(APSReadError error, const FSSpec& spec)
{
    const std::string quoted = RUR_Quoted(RUR_WholeFileName(spec));
    switch (error)
    {
    case APSReadError::kNotPlaylist:
        return "The playlist " + quoted +
               " could not be read: it does not begin as a Zeph™ playlist does, so it is another kind of "
               "file or it is damaged.";
    case APSReadError::kOldVersion:
        return "The playlist " + quoted +
               " could not be read: it was saved in an early playlist format that this version of Zeph™ "
               "does not read.";
    case APSReadError::kNoRate:
        return "The playlist " + quoted +
               " could not be read: it is damaged (its header gives no sample rate).  If you have another "
               "copy of it, open that one.";
    case APSReadError::kRateOutOfRange:
        return "The playlist " + quoted +
               " could not be read: it is damaged (its header gives a sample rate " + "outside the " +
               std::to_string(int(kLowestFileRate)) + " Hz to " + std::to_string(int(kHighestFileRate)) +
               " Hz that Zeph™ plays).  If you have another copy of it, open that one.";
    case APSReadError::kCutShort:
        return "The playlist " + quoted +
               " could not be read: it is cut short or damaged (it ends before the last of the events it "
               "lists).  If you have another copy of it, open that one.";
    case APSReadError::kBadValue:
        return "The playlist " + quoted +
               " could not be read: it is damaged (a time or an event count in it is not a number, or lies "
               "beyond the longest playlist).  If you have another copy of it, open that one.";
    default:
        return "The playlist " + quoted +
               " could not be read: it is damaged or cut short (a part of it runs past the end of the "
               "file).  If you have another copy of it, open that one.";
    }
}

void ApplyPlaylistChunks(PlaylistRecord* p, const APSFileContents& c)
{
    if (c.discCDText && p->discCDText)
        *p->discCDText = *c.discCDText;
    if (c.hasPreRoll)
        p->preRoll = c.preRoll;
    if (c.hasPostRoll)
        p->postRoll = c.postRoll;
    if (c.hasNudge)
        p->nudgeAmount = c.nudgeAmount;
    if (c.ndgl >= 0)
        p->ndgl = uint8_t(c.ndgl);
    if (c.auditionLoop >= 0)
        p->auditionLoop = uint8_t(c.auditionLoop);
    if (c.showList >= 0)
        p->showList = uint8_t(c.showList);
    if (c.audioCD >= 0)
        p->audioCD = uint8_t(c.audioCD);
    if (c.showWaveform >= 0)
        p->showWaveform = uint8_t(c.showWaveform);
    if (SDControl* t = p->timeline)
    {
        if (c.shuffle >= 0)
            t->shuffle = c.shuffle != 0;
        if (c.stagger >= 0)
        {
            t->stagger = c.stagger != 0;
            gSlidingDoorsStaggerPref = t->stagger;
        }
        if (c.preserveTiming >= 0)
            t->preserveTiming = c.preserveTiming != 0;
        if (c.scrollRegions >= 0)
            t->scrollRegions = c.scrollRegions != 0;
    }
    const APSPlayTimeSetter setPlayTime = ThePlaylistUpcalls().playback.setPlayTime;
    if (c.hasPlayTime && setPlayTime && std::isfinite(c.playTime))
        setPlayTime(c.playTime);
}

// The event template for the playlist from what the file holds and the source document.
PlaylistEvent TemplateOf(const APSFileEvent& f, RURWin* doc, bool nameFromRegion)
{
    PlaylistEvent t{};
    t.status = f.status;
    t.gap = f.gap;
    t.trackStartOffset = f.trackStartOffset;
    t.pauseOffset = f.pauseOffset;
    t.start = f.start;
    t.end = f.end;
    t.sourceWindow = doc->window;
    t.regionID = f.regionID;
    std::memcpy(t.name, f.name, sizeof t.name);
    t.sourceStart = f.sourceStart;
    t.sourceEnd = f.sourceEnd;
    if (nameFromRegion)
    {
        if (RURRegion* region = APS_FindRegion(doc, f.regionID))
        {
            APS_SetEventName(t.name, region->name);
            const int16_t s = FindMarker(doc, region->startMarkerID),
                          e = FindMarker(doc, region->endMarkerID);
            if (s >= 0 && e >= 0)
            {
                t.sourceStart = doc->markers[s].position;
                t.sourceEnd = doc->markers[e].position;
            }
        }
    }
    t.gain = APS_LimitGain(f.gain);
    t.fadeIn = f.hasFadeIn ? new (std::nothrow) Envelope(f.fadeIn) : nullptr;
    t.fadeOut = f.hasFadeOut ? new (std::nothrow) Envelope(f.fadeOut) : nullptr;
    t.xfadeIn = f.xfadeIn;
    t.xfadeOut = f.xfadeOut;
    return t;
}

// The chunks after 'xfot', applied to the event just added and its door. False after a message.
bool ApplyEventChunks(PlaylistRecord* p, const APSFileEvent& f)
{
    const int16_t index = int16_t(p->eventCount - 1);
    PlaylistEvent* e = APS_GetEvent(p, index);
    SDDoor* d = SD_GetDoor(p->timeline, index);
    if (!e || !d)
        return true;
    if (!f.pluginState.empty())
    {
        Ptr state = NewPtr(Size(f.pluginState.size()));
        if (!state)
        {
            ErrMessText("Out of memory.", 0);
            return false;
        }
        std::memcpy(state, f.pluginState.data(), f.pluginState.size());
        e->pluginState = state;
        e->pluginStateLength = int32_t(f.pluginState.size());
    }
    if (f.hasBypass)
        e->pluginBypass = f.pluginBypass;
    if (f.hasRstt)
    {
        d->start = f.doorStart;
        d->end = f.doorEnd;
        d->sourceStart = f.rstt;
    }
    if (f.hasRent)
        d->sourceEnd = f.rent;
    if (f.cdText && e->trackCDText)
        *e->trackCDText = *f.cdText;
    e->cdTextEnabled = f.cdTextEnabled;
    e->emphasis = f.emphasis;
    e->copyProtect = f.copyProtect;
    e->selected = f.selected;
    d->selected = f.selected != 0;
    return true;
}

bool OpenPlaylistFile(const StandardFileReply* reply, OSType kind)
{
    if (!reply)
        return false;
    // The file is read and checked before the open playlist is closed: a file that cannot be read, or
    // is damaged, leaves the open playlist (and any unsaved changes to it) as it was.
    const bool v5 = kind == kAPSTypePlV5;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(reply->sfFile, &bytes, "Opening playlist.", "Opening playlist."))
        return false;
    APSFileContents c;
    const APSReadError error = v5                     ? APS_ReadPlaylist5Bytes(bytes, &c)
                               : kind == kAPSTypePlV2 ? APS_ReadPlaylist2Bytes(bytes, &c)
                                                      : APS_ReadPlaylistPlayBytes(bytes, &c);
    if (error != APSReadError::kNone)
    {
        ErrMessText(MessageFor(error, reply->sfFile).c_str(), 0);
        return false;
    }
    // The source documents of the events are found (and opened) before the open playlist is closed
    // too: a missing one, or a read the user stops, leaves the open playlist as it was. Each is held by
    // its window, which stays with its document while later ones open.
    Str255 progressText;
    Pascal("Opening Playlist...", progressText);
    APM_ProgressInitiate(0, std::max<int32_t>(1, int32_t(c.events.size())), 1, progressText, false);
    SourceFinder finder;
    const int documentsBefore = numRURWin;
    std::vector<WindowRef> sources(c.events.size(), nullptr);
    for (size_t i = 0; i < c.events.size(); ++i)
    {
        if (APM_ProgressUpdate(int32_t(i)) == 2)
        {
            APM_ProgressFinish();
            return false;
        }
        RURWin* doc = finder.Find(c.events[i].alias);
        if (!doc || !doc->window)
        {
            APM_ProgressFinish();
            ErrMessText(
                "A source document needed for this playlist could not be opened.  Zeph is unable to open "
                "this playlist without the required audio document.",
                0);
            if (kind == kAPSTypePlay)
                ErrMessText(kReadErrorText, 0);
            return false;
        }
        sources[i] = doc->window;
    }
    APM_ProgressFinish();
    if (currPL && APS_KillPlaylist(currPL) == -1)
        return false;
    if (kind == kAPSTypePlV2)
    {
        Str255 text, detail, make, dont;
        Pascal("This playlist was made in an older Zeph version.", text);
        Pascal(
            "Zeph 5 stores playlists in a new file format that is not compatible with earlier versions of "
            "Zeph.  "
            "Zeph can import this playlist, but you should create a backup copy of your original playlist in "
            "case you need to open it with an earlier version of Zeph.",
            detail);
        Pascal("Make backup", make);
        Pascal("Don't backup", dont);
        if (RUR_StandardAlert(kAlertNoteAlert, 0, text, detail, make, dont) == 1)
            APS_CreateBackupOfPlaylist(reply);
    }
    PlaylistRecord* p = APS_NewPlaylist();
    if (!p)
        return false;
    // A new playlist window takes its place in the cascade of open windows, one step of 16 pixels right
    // and down for each open document. Its sources were opened first only so that a missing one leaves
    // the open playlist as it was: the window keeps the place it has when it opens before them.
    if (const int opened = numRURWin - documentsBefore; opened > 0 && p->window)
    {
        Rect content{};
        GetWindowBounds(p->window, kWindowContentRgn, &content);
        MoveWindow(p->window, int16_t(content.left - 16 * opened), int16_t(content.top - 16 * opened), false);
    }
    if (!v5)
        p->audioCD = 0;
    if (c.rate > 0)
    {
        p->rate = float(c.rate);
        p->timeline->sampleRate = p->rate;
    }
    if (v5)
        ApplyPlaylistChunks(p, c);
    if (c.sawENam)
        ErrMessText(
            "This version of Zeph™ no longer supports Rarezero plug-ins.  Please note if you save this "
            "playlist in this version of Zeph, your Rarezero effects settings will be lost.",
            0);
    for (size_t i = 0; i < c.events.size(); ++i)
    {
        const APSFileEvent& f = c.events[i];
        RURWin* doc = APS_DocumentForWindow(sources[i]);
        if (!doc || !doc->window)
        {
            // A source document that went while the playlist was being closed (its question answered).
            ErrMessText(
                "A source document needed for this playlist could not be opened.  Zeph is unable to open "
                "this playlist without the required audio document.",
                0);
            Abandon(p);
            return false;
        }
        if (kind == kAPSTypePlay && !APS_FindRegion(doc, f.regionID))
        {
            char text[400];
            std::snprintf(
                text, sizeof text,
                "A region required by this playlist was not found in %s.  Zeph™ will remove the event "
                "using this region from the playlist.",
                RUR_ShortFileName(doc->fileSpec).c_str());
            ErrMessText(text, 0);
            continue;
        }
        PlaylistEvent t = TemplateOf(f, doc, kind == kAPSTypePlay || !f.hasName);
        if (!APS_AddEventToPlaylist(p, t, 0, v5))
        {
            delete t.fadeIn;
            delete t.fadeOut;
            continue;
        }
        if (!ApplyEventChunks(p, f))
        {
            Abandon(p);
            return false;
        }
    }
    if (v5 && c.channelMode >= 0)
        p->channelMode = c.channelMode;
    const PlaylistEvent* first = APS_GetEvent(p, 0);
    const RURWin* firstDoc = first ? APS_DocumentForWindow(first->sourceWindow) : nullptr;
    p->bits = firstDoc ? firstDoc->bits : int16_t(16);
    if (v5 && c.hasViewStart && c.hasViewEnd && c.viewEnd > c.viewStart)
    {
        p->timeline->viewStart = c.viewStart;
        p->timeline->viewEnd = c.viewEnd;
    }
    SD_Sort(p->timeline);
    APS_SyncPlaylistToSD(p, p->timeline);
    for (int16_t i = 0; i < p->eventCount; ++i)
        APS_GetEvent(p, i)->selected = SD_GetDoor(p->timeline, i)->selected ? 1 : 0;
    if (v5)
    {
        p->file = reply->sfFile;
        SetTitle(p, RUR_WholeFileName(reply->sfFile));
    }
    else
    {
        // A converted playlist is saved in the current format: to a file the user chooses, never over
        // the older file it came from.
        p->file = FSSpec{};
        p->file.vRefNum = kAPSUntitledVolume;
    }
    APS_DisposeUndoHistory(p);
    APS_PlaylistMakeUndoable(p, "to Original", 0, 0);
    p->modified = v5 ? 0 : 1;
    APS_ValidatePlaylist(p, false);
    APS_RebuildAfterUndoRedo(p); // the window, when there is one, shows the playlist as read
    APS_SetWindowModified(p, p->modified != 0);
    if (p->window)
    {
        SelectWindow(p->window);
        gPlaylistIsFront = 1;
    }
    APS_MaintainMenus();
    return true;
}

} // namespace

bool APS_OpenPlaylist5(const StandardFileReply* reply)
{
    return OpenPlaylistFile(reply, kAPSTypePlV5);
}

bool APS_OpenPlaylist2(const StandardFileReply* reply)
{
    return OpenPlaylistFile(reply, kAPSTypePlV2);
}

bool APS_OpenPlaylist(const StandardFileReply* reply)
{
    return OpenPlaylistFile(reply, kAPSTypePlay);
}

void APS_CreateBackupOfPlaylist(const StandardFileReply* reply)
{
    if (!reply)
        return;
    Str255 defaultName, prompt;
    Pascal(RUR_ShortFileName(reply->sfFile) + " Backup", defaultName);
    Pascal("Save a backup copy of this playlist as:", prompt);
    StandardFileReply target{};
    if (RUR_SaveGenericDocument(&target, defaultName, prompt, kNotSavedPlaylistBackup, kAPSTypePlV2,
                                kAPSCreator) != noErr ||
        !target.sfGood)
    {
        ErrMessText("Your playlist was not backed up!", 0);
        return;
    }
    std::vector<uint8_t> bytes;
    int16_t ref = 0;
    const OSErr open = FSpOpenDF(&reply->sfFile, fsRdPerm, &ref);
    if (FileErrorText(open, "Opening backup."))
        return;
    FSClose(ref);
    if (!ReadWholeFile(reply->sfFile, &bytes, "Opening backup.", "Reading source playlist."))
        return;
    if (FileErrorText(WriteReplacing(target.sfFile, bytes, kAPSTypePlV2, kAPSCreator),
                      "Writing destination playlist."))
        return;
    ErrMessText("Your playlist was backed up succesfully.", 0);
}

int16_t APS_SavePlaylist5(PlaylistRecord* p, const StandardFileReply* reply, Boolean)
{
    if (!p || !reply)
        return 0;
    std::vector<std::vector<uint8_t>> aliases;
    for (int16_t i = 0; i < p->eventCount; ++i)
    {
        const RURWin* doc = APS_DocumentForWindow(APS_GetEvent(p, i)->sourceWindow);
        aliases.push_back(doc ? APS_FileAlias(doc->fileSpec) : std::vector<uint8_t>{});
        if (aliases.back().empty())
        {
            FileErrorText(fnfErr, "Creating alias for Playlist source document.");
            ErrMessText(kNotSavedText, 0);
            return 0;
        }
    }
    Str255 text;
    Pascal("Saving playlist...", text);
    APM_ProgressInitiate(0, std::max<int32_t>(1, p->eventCount), 1, text, false);
    std::vector<uint8_t> bytes;
    const APSPlayTimeGetter playTime = ThePlaylistUpcalls().playback.playTime;
    bool built = false;
    try
    {
        built = APS_BuildPlaylist5Bytes(p, aliases, playTime ? playTime() : 0.0f, &bytes, SaveProgress, nullptr);
    }
    catch (const std::bad_alloc&)
    {
        built = false;
    }
    APM_ProgressFinish();
    if (!built || WriteReplacing(reply->sfFile, bytes, kAPSTypePlV5, kAPSCreator) != noErr)
    {
        ErrMessText(kNotSavedText, 0);
        return 0;
    }
    SetTitle(p, RUR_WholeFileName(reply->sfFile));
    return 1;
}

namespace
{

// Where Save As found the playlist's file: its dialog starts in that file's folder.
FSSpec sSaveAsFolder{};
// The name of that file (whole, UTF-8), which Save As proposes; empty for an untitled playlist.
std::string sSaveAsName;

} // namespace

int16_t APS_SavePlaylistPrompt(PlaylistRecord* p)
{
    if (!p)
        return 0;
    if (!p->modified)
        return 1;
    StandardFileReply reply{};
    if (p->file.vRefNum == kAPSUntitledVolume)
    {
        Str255 name, prompt;
        Pascal(sSaveAsName.empty() ? std::string("Untitled Playlist.zpl") : sSaveAsName, name);
        Pascal("Save this playlist as...", prompt);
        // The dialog starts in the folder of the playlist's own file, else where the user saves files,
        // never among the editor's temporary files.
        if (sSaveAsFolder.name[0])
            reply.sfFile = sSaveAsFolder;
        else
            RUR_UserSaveFolder(&reply.sfFile);
        const OSErr err = RUR_SaveGenericDocument(&reply, name, prompt, kNotSavedPlaylist, kAPSTypePlV5,
                                                  kAPSCreator, ".zpl");
        if (reply.sfReserved1)
            CFRelease(reply.sfReserved1);
        reply.sfReserved1 = nullptr;
        if (err != noErr || !reply.sfGood)
            return 0;
    }
    else
    {
        reply.sfGood = 1;
        reply.sfFile = p->file;
    }
    if (!APS_SavePlaylist5(p, &reply, true))
        return 0;
    p->modified = 0;
    p->file = reply.sfFile;
    APS_SetWindowModified(p, false);
    APS_MaintainMenus();
    return 1;
}

int16_t APS_SavePlaylistAs(PlaylistRecord* p)
{
    if (!p)
        return 0;
    const FSSpec previous = p->file;
    const uint8_t modified = p->modified;
    sSaveAsFolder = FSSpec{};
    sSaveAsName.clear();
    if (previous.vRefNum != kAPSUntitledVolume && previous.name[0])
    {
        if (FSMakeFSSpec(previous.vRefNum, previous.parID, reinterpret_cast<const unsigned char*>(""),
                         &sSaveAsFolder) != noErr)
            sSaveAsFolder = FSSpec{};
        // The dialog proposes the playlist's own name, as a document's Save As does.
        sSaveAsName = RUR_WholeFileName(previous);
    }
    p->file = FSSpec{};
    p->file.vRefNum = kAPSUntitledVolume;
    p->modified = 1;
    const int16_t saved = APS_SavePlaylistPrompt(p);
    sSaveAsFolder = FSSpec{};
    sSaveAsName.clear();
    if (saved)
        return 1;
    p->file = previous;
    p->modified = modified;
    return 0;
}

std::string APS_PlaylistReportText(const PlaylistRecord* p)
{
    std::string out = "NAME\tSTART\tEND\tGAP\tXF-IN TIME\tXF-OUT TIME\tGAIN\tCP\tEMP\tISRC";
    if (!p || !p->timeline)
        return out;
    const SDControl* c = p->timeline;
    auto time = [&](double frames)
    {
        char text[64] = "";
        SD_MakeTimeString(p->rate, long(frames), plUnitsV, text, false, c->beatUnit, c->beatsPerBar,
                          c->tempo);
        return std::string(text);
    };
    auto trackStart = [&](int16_t i)
    {
        const SDDoor* d = SD_GetDoor(c, i);
        return std::trunc(d->start + d->trackOffset);
    };
    const double unity = p->bits == 24 ? 8388607.0 : 32768.0;
    for (int16_t i = 0; i < p->eventCount; ++i)
    {
        const PlaylistEvent* e = APS_GetEvent(p, i);
        const SDDoor* d = SD_GetDoor(c, i);
        if (!e || !d)
            break;
        const SDDoor* prev = i > 0 ? SD_GetDoor(c, int16_t(i - 1)) : nullptr;
        const SDDoor* next = i + 1 < p->eventCount ? SD_GetDoor(c, int16_t(i + 1)) : nullptr;
        const double end = next ? trackStart(int16_t(i + 1)) : std::trunc(d->end);
        const double xin = prev && prev->end > d->start ? std::trunc(prev->end - d->start) : 0.0;
        const double xout = next && d->end > next->start ? std::trunc(d->end - next->start) : 0.0;
        char gain[32];
        std::snprintf(gain, sizeof gain, "%+2.1fdB", double(SampleTodB(e->gain / unity)));
        char isrc[32] = "";
        if (e->trackCDText && e->trackCDText->code[0] >= 12)
        {
            const unsigned char* k = e->trackCDText->code + 1;
            std::snprintf(isrc, sizeof isrc, "%1c%1c-%1c%1c%1c-%1c%1c-%1c%1c%1c%1c%1c", k[0], k[1], k[2],
                          k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11]);
        }
        out += '\r';
        out += std::string(e->name, strnlen(e->name, sizeof e->name)) + '\t' + time(trackStart(i)) + '\t' +
               time(end) + '\t' + time(std::trunc(-d->pauseOffset)) + '\t' + time(xin) + '\t' + time(xout) +
               '\t' + gain + '\t' + (e->copyProtect ? "X" : " ") + '\t' + (e->emphasis ? "X" : " ") + '\t' +
               isrc;
    }
    return out;
}

void APS_ExportAsText(PlaylistRecord* p)
{
    if (!p)
        return;
    const std::string base =
        p->file.vRefNum == kAPSUntitledVolume ? "Untitled Playlist" : RUR_ShortFileName(p->file);
    Str255 name, prompt;
    Pascal(base + " Report", name);
    Pascal("Save playlist report as...:", prompt);
    StandardFileReply reply{};
    if (RUR_SaveGenericDocument(&reply, name, prompt, kNotSavedReport, Tag("TEXT"), Tag("ttxt")) != noErr ||
        !reply.sfGood)
        return;
    const std::string text = APS_PlaylistReportText(p);
    const OSErr err = WriteReplacing(
        reply.sfFile, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, Tag("TEXT"), Tag("ttxt"));
    FileErrorText(err, "Writing text to file.");
}

// ---- Closing and replacing the current playlist ---------------------------------------------------

PlaylistRecord* APS_NewPlaylist()
{
    if (currPL && APS_KillPlaylist(currPL) == -1)
        return nullptr;
    PlaylistRecord* p = APS_NewPlaylistRecord();
    if (!p)
        return nullptr;
    // The window and its controls (when the window layer is installed); without them, no playlist.
    if (!APS_CreatePlaylistWindow(p))
    {
        APS_DisposePlaylistRecord(p);
        return nullptr;
    }
    APS_PlaylistMakeUndoable(p, "to OriginalPL", 0, 0);
    return p;
}

int16_t APS_PromptSaveChanges(PlaylistRecord* playlist)
{
    if (!playlist)
        return 3;
    std::string title = "Untitled Playlist";
    if (playlist->file.vRefNum != kAPSUntitledVolume && playlist->file.name[0])
        title.assign(reinterpret_cast<const char*>(playlist->file.name + 1), playlist->file.name[0]);
    const std::string message = "The playlist " + title + " has unsaved changes.";
    int16_t answer;
    if (playlist->window)
    {
        // The question is about this window's playlist: the window comes forward, shown again when
        // it was hidden or collapsed, so that the sheet hangs where it can be seen.
        if (IsWindowCollapsed(playlist->window))
            CollapseWindow(playlist->window, false);
        if (!IsWindowVisible(playlist->window))
            ShowWindow(playlist->window);
        SelectWindow(playlist->window);
        CFStringRef text = CFStringCreateWithCString(nullptr, message.c_str(), kCFStringEncodingUTF8);
        CFStringRef detail =
            CFStringCreateWithCString(nullptr, "Would you like to save the changes?", kCFStringEncodingUTF8);
        answer = RUR_DoSheet(playlist->window, text, detail, "Save", "Cancel", "Don't Save");
        CFRelease(text);
        CFRelease(detail);
    }
    else
    {
        // Without a window there is nothing to hang a sheet on: the same question as a caution alert.
        Str255 text, detail, save, cancel, dontSave;
        PStrFromUTF8(message.c_str(), text);
        PStrFromUTF8("Would you like to save the changes?", detail);
        PStrFromUTF8("Save", save);
        PStrFromUTF8("Cancel", cancel);
        PStrFromUTF8("Don't Save", dontSave);
        answer = RUR_StandardAlertX(kAlertCautionAlert, 0, text, detail, save, cancel, dontSave);
    }
    kbdOPT = (GetCurrentKeyModifiers() & optionKey) != 0;
    APS_DrawPlaylist(playlist, 1);
    return answer;
}

int16_t APS_KillPlaylist(PlaylistRecord* playlist)
{
    if (!playlist)
        return 0;
    if (!APS_StopQueuedPlayback(playlist))
        return -1; // playback still reads the events: the playlist stays open
    while (playlist->modified)
    {
        const int16_t answer = APS_PromptSaveChanges(playlist);
        if (answer == 2)
            return -1;
        if (answer == 3)
            break;
        // Save: a failed or cancelled save leaves the playlist modified and the question comes again.
        APS_SavePlaylistPrompt(playlist);
    }
    APS_DisposePlaylistRecord(playlist);
    gPlaylistIsFront = 0;
    return 0;
}
