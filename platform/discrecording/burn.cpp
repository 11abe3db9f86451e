// Burns: the layout checked and planned on the main thread, then the producer pulled on the burn's
// own thread into the image recorder's files (or, for a simulated writer, into nothing).

#include "platform/discrecording/dr_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::discrecording;

namespace
{

constexpr uint32_t kBlockBytes = 2352;
// One request: 0x1000 blocks (about 9.6 MB) at most; the producer may hand over less at a time.
constexpr uint32_t kRequestBlocks = 0x800;
constexpr uint32_t kMaxTracks = 99;
constexpr int64_t kMinTrackBlocks = 300; // an audio CD's track lasts at least 4 seconds after its pregap
// The image's first block is the first track's pregap; a disc's track 1 starts at address 0 after a
// pregap of 150 blocks, so image block b is disc address b - 150.
constexpr int64_t kLeadInOffset = 150;

CFMutableDictionaryRef NewBurnDictionary()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

std::string Msf(uint64_t blocks)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(blocks / 4500), unsigned(blocks / 75 % 60),
                  unsigned(blocks % 75));
    return text;
}

// 12 or 13 characters of a CFData, or "" when it is not that.
std::string CodeOf(CFTypeRef value, size_t length)
{
    if (!value || CFGetTypeID(value) != CFDataGetTypeID() ||
        CFDataGetLength(CFDataRef(value)) < CFIndex(length))
        return {};
    const uint8_t* bytes = CFDataGetBytePtr(CFDataRef(value));
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

bool AllDigits(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ValidISRC(const std::string& s)
{
    if (s.size() != 12)
        return false;
    for (size_t i = 0; i < 5; ++i)
        if (!((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= '0' && s[i] <= '9')))
            return false;
    return AllDigits(s.substr(5));
}

// A text for a quoted string of a TOC file or of a CUE sheet: Latin-1 bytes, of which only the
// printable ones stay (control characters, DEL and 0x80-0x9F are left out), so that no text can end
// its line. Nothing inside can end the string either, in any reader: a TOC file gives a double quote
// and a backslash as octal escapes (cdrdao reads them; a backslash escaped as two backslashes runs
// on into the next string, and a quote escaped with a backslash ends the string for libcdio's TOC
// parser). A CUE sheet has no escapes, and cdrdao reading one still takes a backslash as the start of
// one: a double quote becomes an apostrophe and a backslash a slash.
std::string Quoted(const std::string& s, bool toc)
{
    std::string out = "\"";
    for (char c : s)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            continue;
        if (c == '"')
            out += toc ? "\\042" : "'";
        else if (c == '\\')
            out += toc ? "\\134" : "/";
        else
            out += c;
    }
    return out + "\"";
}

struct TextItem
{
    const CFStringRef* key;
    const char* toc;
    const char* cue;
    bool discOnly;
};

// The CD-Text items a sheet carries, by their key.
const TextItem kTextItems[] = {
    {&kDRCDTextTitleKey, "TITLE", "TITLE", false},
    {&kDRCDTextPerformerKey, "PERFORMER", "PERFORMER", false},
    {&kDRCDTextSongwriterKey, "SONGWRITER", "SONGWRITER", false},
    {&kDRCDTextComposerKey, "COMPOSER", "COMPOSER", false},
    {&kDRCDTextArrangerKey, "ARRANGER", "ARRANGER", false},
    {&kDRCDTextSpecialMessageKey, "MESSAGE", "MESSAGE", true},
    {&kDRCDTextDiscIdentKey, "DISC_ID", "DISC_ID", true},
};

std::string TextOf(DRCDTextBlockRef block, CFIndex index, CFStringRef key)
{
    CFTypeRef v = DRCDTextBlockGetValue(block, index, key);
    if (!v || CFGetTypeID(v) != CFStringGetTypeID())
        return {};
    return StringBytes(CFStringRef(v), block->encoding);
}

struct SheetTrack
{
    uint64_t first;  // image block of the pregap
    uint32_t pregap; // blocks
    uint32_t length; // blocks
    std::vector<uint32_t> indexes;
    std::string isrc; // valid or empty
    bool emphasis, copyProtected;
};

// The TOC file and the CUE sheet of the image.
void WriteSheets(DRBurn& burn, const std::vector<SheetTrack>& tracks, const std::string& mcn,
                 DRCDTextBlockRef text, const std::string& binName)
{
    std::string& toc = burn.toc;
    std::string& cue = burn.cue;
    toc = "// Audio CD image: " + binName + " holds 16-bit stereo samples, least significant byte first.\n";
    toc += "CD_DA\n";
    if (!mcn.empty())
    {
        toc += "CATALOG \"" + mcn + "\"\n";
        cue += "CATALOG " + mcn + "\n";
    }
    // CD-Text: an item given for the disc or any track is written for the disc and every track (empty
    // where it is not given), as the CD-Text packs hold one entry per track for each item.
    const size_t n = tracks.size();
    std::vector<bool> used(std::size(kTextItems), false);
    bool anyText = false;
    if (text)
        for (size_t k = 0; k < std::size(kTextItems); ++k)
            for (size_t i = 0; i <= (kTextItems[k].discOnly ? 0 : n); ++i)
                if (!TextOf(text, CFIndex(i), *kTextItems[k].key).empty())
                    used[k] = anyText = true;
    int64_t genre = 0;
    if (text)
        if (CFTypeRef g = DRCDTextBlockGetValue(text, 0, kDRCDTextGenreCodeKey);
            g && CFGetTypeID(g) == CFNumberGetTypeID())
        {
            CFNumberGetValue(CFNumberRef(g), kCFNumberSInt64Type, &genre);
            genre = std::clamp<int64_t>(genre, 0, 0xffff);
            anyText = anyText || genre > 0;
        }
    // The codes the CD-Text gives: the disc's catalogue number (13 digits) and each track's ISRC, each
    // written only when well formed.
    std::vector<std::string> codes(n + 1);
    if (text)
        for (size_t i = 0; i <= n; ++i)
        {
            std::string code =
                CodeOf(DRCDTextBlockGetValue(text, CFIndex(i), kDRCDTextMCNISRCKey), i ? 12 : 13);
            if (i == 0 ? AllDigits(code) && !code.empty() : ValidISRC(code))
                codes[i] = code;
            anyText = anyText || !codes[i].empty();
        }
    const auto textBlock = [&](size_t index)
    {
        // The language map on one line: the disc reader's TOC parser takes it only so (cdrdao either way).
        std::string b = index == 0 ? "CD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n"
                                   : "CD_TEXT {\n  LANGUAGE 0 {\n";
        for (size_t k = 0; k < std::size(kTextItems); ++k)
        {
            if (!used[k] || (kTextItems[k].discOnly && index != 0))
                continue;
            b += std::string("    ") + kTextItems[k].toc + " " +
                 Quoted(TextOf(text, CFIndex(index), *kTextItems[k].key), true) + "\n";
        }
        if (index == 0 && genre > 0)
            b +=
                "    GENRE { " + std::to_string(genre >> 8) + ", " + std::to_string(genre & 0xff) + ", 0 }\n";
        if (!codes[index].empty())
            b += std::string(index == 0 ? "    UPC_EAN " : "    ISRC ") + Quoted(codes[index], true) + "\n";
        return b + "  }\n}\n";
    };
    if (anyText)
        toc += textBlock(0);
    const auto cueText = [&](size_t index, const char* indent)
    {
        for (size_t k = 0; k < std::size(kTextItems); ++k)
        {
            if (!used[k] || (kTextItems[k].discOnly && index != 0))
                continue;
            const std::string value = TextOf(text, CFIndex(index), *kTextItems[k].key);
            if (!value.empty())
                cue += std::string(indent) + kTextItems[k].cue + " " + Quoted(value, false) + "\n";
        }
    };
    if (anyText)
        cueText(0, "");
    // The BIN file's name as the recorder made it (no quote, backslash or control character: it may
    // hold UTF-8 bytes that CD-Text leaves out), so the sheets name the file that is there.
    const std::string binQuoted = "\"" + binName + "\"";
    cue += "FILE " + binQuoted + " BINARY\n";
    for (size_t i = 0; i < n; ++i)
    {
        const SheetTrack& t = tracks[i];
        toc += "\n// Track " + std::to_string(i + 1) + "\nTRACK AUDIO\n";
        // The emphasis flag first: cdrdao takes a NO after COPY as the start of NO COPY.
        toc += t.emphasis ? "PRE_EMPHASIS\n" : "NO PRE_EMPHASIS\n";
        toc += t.copyProtected ? "NO COPY\n" : "COPY\n";
        if (!t.isrc.empty())
            toc += "ISRC \"" + t.isrc + "\"\n";
        if (anyText)
            toc += textBlock(i + 1);
        // cdrdao reads raw audio files most significant byte first unless told to swap.
        toc += "FILE " + binQuoted + " SWAP " + Msf(t.first) + " " + Msf(t.pregap + t.length) + "\n";
        if (t.pregap > 0)
            toc += "START " + Msf(t.pregap) + "\n";
        for (uint32_t at : t.indexes)
            toc += "INDEX " + Msf(at) + "\n";

        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02u AUDIO\n", unsigned(i + 1));
        cue += line;
        if (t.copyProtected == false || t.emphasis)
            cue += std::string("    FLAGS") + (t.copyProtected ? "" : " DCP") + (t.emphasis ? " PRE" : "") +
                   "\n";
        if (!t.isrc.empty())
            cue += "    ISRC " + t.isrc + "\n";
        if (anyText)
            cueText(i + 1, "    ");
        if (t.pregap > 0)
            cue += "    INDEX 00 " + Msf(t.first) + "\n";
        cue += "    INDEX 01 " + Msf(t.first + t.pregap) + "\n";
        for (size_t x = 0; x < t.indexes.size(); ++x)
        {
            std::snprintf(line, sizeof line, "    INDEX %02u ", unsigned(x + 2));
            cue += line + Msf(t.first + t.pregap + t.indexes[x]) + "\n";
        }
    }
}

std::atomic<DRImageTemporaryProc> sImageTemporaryProc{nullptr};

// A new temporary file beside path; its name, or "" after a failure (errno set).
std::string MakeTemp(const std::string& folder, const std::string& name, int* fd)
{
    // "." + name + ".XXXXXX" within the 255 bytes of a file name: a long name is cut for the
    // temporary (between UTF-8 characters), whose own name nobody reads.
    std::string kept = name;
    while (kept.size() > 255 - 8)
    {
        // The last character goes whole: its continuation bytes, then the byte that starts it.
        unsigned char last = 0;
        do
        {
            last = static_cast<unsigned char>(kept.back());
            kept.pop_back();
        } while (!kept.empty() && (last & 0xC0) == 0x80);
    }
    std::string pattern = folder + "/." + kept + ".XXXXXX";
    *fd = mkstemp(pattern.data());
    return *fd >= 0 ? pattern : std::string();
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size, off_t at)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = pread(fd, p, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        at += n;
        size -= size_t(n);
    }
    return true;
}

void RemoveTemps(DRBurn& burn)
{
    if (burn.binFd >= 0)
        close(burn.binFd);
    burn.binFd = -1;
    for (std::string* t : {&burn.binTemp, &burn.tocTemp, &burn.cueTemp})
        if (!t->empty())
        {
            unlink(t->c_str());
            t->clear();
        }
}

// The fraction done: the bytes produced (and verified) of all there is to do.
void SetProgress(DRBurn& burn, uint64_t done, uint64_t total)
{
    burn.percentTenths.store(total ? int(std::min<uint64_t>(1000, done * 1000 / total)) : 0);
}

// Asks the producer for [first, first + blocks) of the track, request by request; writes the data to the
// image (when there is one). message is the production or verification message; verification hands the
// producer the bytes read back. 0, or the status that ends the burn.
OSStatus Pull(DRBurn& burn, DRTrackRef track, DRTrackMessage message, uint64_t imageBlock, uint32_t blocks,
              uint64_t* done, uint64_t total)
{
    uint64_t offset = 0;
    const uint64_t bytes = uint64_t(blocks) * kBlockBytes;
    const bool verifying = message == kDRTrackMessageVerifyData || message == kDRTrackMessageVerifyPreGap;
    while (offset < bytes)
    {
        if (burn.abort.load())
            return kDRUserCanceledErr;
        const uint32_t want =
            uint32_t(std::min<uint64_t>(bytes - offset, uint64_t(kRequestBlocks) * kBlockBytes));
        const uint64_t at = imageBlock * kBlockBytes + offset;
        if (verifying)
        {
            if (burn.binFd >= 0 && !ReadAll(burn.binFd, burn.buffer.data(), want, off_t(at)))
                return kDRWriteErr;
            if (!burn.simulatedDisc.empty())
                std::memcpy(burn.buffer.data(), burn.simulatedDisc.data() + at, want);
        }
        DRTrackProductionInfo info{
            burn.buffer.data(), want, 0, 0, kBlockBytes, uint64_t(int64_t(at / kBlockBytes) - kLeadInOffset)};
        const OSStatus status =
            track->callback ? track->callback(track, message, &info) : OSStatus(kDRBadLayoutErr);
        if (status != 0)
            return status;
        // A producer must hand over something; one that does not would never end.
        const uint32_t got = std::min(info.actCount, want);
        if (got == 0)
            return kDRBadLayoutErr;
        if (!verifying && burn.binFd >= 0 && !burn.testing)
            if (pwrite(burn.binFd, burn.buffer.data(), got, off_t(at)) != ssize_t(got))
                return kDRWriteErr;
        if (!verifying && !burn.simulatedDisc.empty())
            std::memcpy(burn.simulatedDisc.data() + at, burn.buffer.data(), got);
        offset += got;
        *done += got;
        SetProgress(burn, *done, total);
    }
    return 0;
}

void Run(DRBurn* burn)
{
    DRBurn& b = *burn;
    const size_t n = b.plan.size();
    uint64_t total = 0;
    for (const TrackPlan& t : b.plan)
        total += uint64_t(t.pregapBlocks + t.lengthBlocks) * kBlockBytes * (b.verify ? 2 : 1);
    uint64_t done = 0;
    OSStatus status = 0;
    b.state.store(int(BurnState::preparing), std::memory_order_release);
    for (size_t i = 0; i < n && status == 0; ++i)
        status = b.plan[i].track->callback(b.plan[i].track, kDRTrackMessagePreBurn, nullptr);
    for (size_t i = 0; i < n && status == 0; ++i)
    {
        const TrackPlan& t = b.plan[i];
        b.currentTrack.store(int(i + 1));
        b.state.store(int(BurnState::trackWrite), std::memory_order_release);
        if (t.pregapBlocks > 0)
            status =
                Pull(b, t.track, kDRTrackMessageProducePreGap, t.firstBlock, t.pregapBlocks, &done, total);
        if (status == 0)
            status = Pull(b, t.track, kDRTrackMessageProduceData, t.firstBlock + t.pregapBlocks,
                          t.lengthBlocks, &done, total);
        b.state.store(int(BurnState::trackClose), std::memory_order_release);
    }
    if (status == 0)
        b.state.store(int(BurnState::sessionClose), std::memory_order_release);
    if (status == 0 && b.verify)
    {
        for (size_t i = 0; i < n && status == 0; ++i)
            status = b.plan[i].track->callback(b.plan[i].track, kDRTrackMessageVerificationStarting, nullptr);
        for (size_t i = 0; i < n && status == 0; ++i)
        {
            const TrackPlan& t = b.plan[i];
            b.currentTrack.store(int(i + 1));
            b.state.store(int(BurnState::verifying), std::memory_order_release);
            if (t.pregapBlocks > 0)
                status =
                    Pull(b, t.track, kDRTrackMessageVerifyPreGap, t.firstBlock, t.pregapBlocks, &done, total);
            if (status == 0)
                status = Pull(b, t.track, kDRTrackMessageVerifyData, t.firstBlock + t.pregapBlocks,
                              t.lengthBlocks, &done, total);
        }
        for (size_t i = 0; i < n && status == 0; ++i)
            status = b.plan[i].track->callback(b.plan[i].track, kDRTrackMessageVerificationDone, nullptr);
    }
    for (size_t i = 0; i < n; ++i)
    {
        const OSStatus post = b.plan[i].track->callback(b.plan[i].track, kDRTrackMessagePostBurn, nullptr);
        if (status == 0)
            status = post;
    }
    // The image: the BIN, then the sheets that name it, each whole on the disk before it is renamed.
    if (status == 0 && b.binFd >= 0 && !b.testing)
    {
        int tocFd = -1, cueFd = -1;
        const std::string folder = b.device->folder;
        b.tocTemp = MakeTemp(folder, b.device->baseName + ".toc", &tocFd);
        b.cueTemp = MakeTemp(folder, b.device->baseName + ".cue", &cueFd);
        bool ok = tocFd >= 0 && cueFd >= 0 && WriteAll(tocFd, b.toc.data(), b.toc.size()) &&
                  WriteAll(cueFd, b.cue.data(), b.cue.size()) && fsync(b.binFd) == 0 && fsync(tocFd) == 0 &&
                  fsync(cueFd) == 0;
        for (int fd : {tocFd, cueFd})
            if (fd >= 0)
                close(fd);
        ok = ok && fchmod(b.binFd, 0644) == 0 && chmod(b.tocTemp.c_str(), 0644) == 0 &&
             chmod(b.cueTemp.c_str(), 0644) == 0;
        ok = ok && rename(b.binTemp.c_str(), b.binPath.c_str()) == 0;
        if (ok)
            b.binTemp.clear();
        ok = ok && rename(b.cueTemp.c_str(), b.cuePath.c_str()) == 0;
        if (ok)
            b.cueTemp.clear();
        ok = ok && rename(b.tocTemp.c_str(), b.tocPath.c_str()) == 0;
        if (ok)
            b.tocTemp.clear();
        if (!ok)
        {
            // Nothing half made stays: what was renamed already goes too.
            if (b.binTemp.empty())
                unlink(b.binPath.c_str());
            if (b.cueTemp.empty())
                unlink(b.cuePath.c_str());
            status = kDRWriteErr;
        }
    }
    RemoveTemps(b);
    if (status != 0)
    {
        FailBurn(b, status, DRStatusDescription(status));
        return;
    }
    b.percentTenths.store(1000);
    b.state.store(int(BurnState::done), std::memory_order_release);
    b.running.store(false);
}

} // namespace

namespace platform::discrecording
{

void FailBurn(DRBurn& burn, OSStatus error, const char* text)
{
    burn.error = error;
    std::snprintf(burn.errorText, sizeof burn.errorText, "%s", text);
    burn.state.store(int(BurnState::failed), std::memory_order_release);
    burn.running.store(false);
}

DRBurn::~DRBurn()
{
    abort.store(true);
    if (thread.joinable())
        thread.join();
    RemoveTemps(*this);
    for (TrackPlan& t : plan)
        CFRelease(t.track);
    if (device)
    {
        device->busy = false;
        CFRelease(device);
    }
    if (properties)
        CFRelease(properties);
}

} // namespace platform::discrecording

DRBurnRef DRBurnCreate(DRDeviceRef device)
{
    if (!device)
        return nullptr;
    DRBurnRef b = new DRBurn;
    CFRetain(device);
    b->device = device;
    b->properties = NewBurnDictionary();
    return b;
}

void DRBurnSetProperties(DRBurnRef burn, CFDictionaryRef properties)
{
    if (!burn || !properties)
        return;
    const CFIndex n = CFDictionaryGetCount(properties);
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(properties, keys.data(), values.data());
    for (CFIndex i = 0; i < n; ++i)
        CFDictionarySetValue(burn->properties, keys[size_t(i)], values[size_t(i)]);
}

CFDictionaryRef DRBurnGetProperties(DRBurnRef burn)
{
    return burn ? burn->properties : nullptr;
}

DRDeviceRef DRBurnGetDevice(DRBurnRef burn)
{
    return burn ? burn->device : nullptr;
}

void DRSetImageTemporaryProc(DRImageTemporaryProc proc)
{
    sImageTemporaryProc.store(proc);
}

Boolean DRBurnIsRunning(DRBurnRef burn)
{
    return burn && burn->running.load();
}

void DRBurnAbort(DRBurnRef burn)
{
    if (burn)
        burn->abort.store(true);
}

const char* DRStatusDescription(OSStatus status)
{
    switch (status)
    {
    case 0:
        return "No error.";
    case kDRUserCanceledErr:
        return "The burn was cancelled.";
    case kDRVerificationFailedErr:
        return "The data read back from the disc differs from the data written.";
    case kDRWriteErr:
        return "The disc image could not be written.";
    case kDRBadLayoutErr:
        return "The tracks cannot be laid out on an audio CD: a track shorter than 4 seconds, more than 99 "
               "tracks, or a malformed ISRC or catalogue number.";
    case kDRDeviceBusyErr:
        return "The writer is busy with another burn.";
    case kDRDeviceNotReadyErr:
        return "The writer is not ready: it has no disc or no folder to write to.";
    default:
        return "The burn failed.";
    }
}

OSStatus DRBurnWriteLayout(DRBurnRef burn, CFArrayRef layout)
{
    if (!burn || !layout)
        return kDRBadLayoutErr;
    DRBurn& b = *burn;
    if (b.state.load() != int(BurnState::none) || b.device->busy)
        return kDRDeviceBusyErr;
    const CFIndex count = CFArrayGetCount(layout);
    if (count < 1 || count > CFIndex(kMaxTracks))
        return kDRBadLayoutErr;
    // The catalogue number: 13 digits, or none.
    std::string mcn;
    if (CFTypeRef v = CFTypeRef(CFDictionaryGetValue(b.properties, kDRMediaCatalogNumberKey)))
    {
        mcn = CodeOf(v, 13);
        if (!AllDigits(mcn) || mcn.empty())
            return kDRBadLayoutErr;
    }
    DRCDTextBlockRef text = nullptr;
    if (CFTypeRef v = CFTypeRef(CFDictionaryGetValue(b.properties, kDRCDTextKey));
        v && CFGetTypeID(v) == kCDTextTypeID)
        text = DRCDTextBlockRef(const_cast<platform::cf::CFObject*>(v));
    std::vector<SheetTrack> sheet;
    std::vector<TrackPlan> plan;
    uint64_t at = 0;
    for (CFIndex i = 0; i < count; ++i)
    {
        CFTypeRef v = CFTypeRef(CFArrayGetValueAtIndex(layout, i));
        if (!v || CFGetTypeID(v) != kTrackTypeID)
            return kDRBadLayoutErr;
        DRTrackRef t = DRTrackRef(const_cast<platform::cf::CFObject*>(v));
        CFDictionaryRef p = t->properties;
        int64_t blockSize = 0, length = 0, pregap = 0;
        if (!GetInt(p, kDRBlockSizeKey, &blockSize) || blockSize != kBlockBytes ||
            !GetInt(p, kDRTrackLengthKey, &length) || length < kMinTrackBlocks || length > 450000 ||
            !t->callback)
            return kDRBadLayoutErr;
        GetInt(p, kDRPreGapLengthKey, &pregap);
        if (pregap < 0 || pregap > 450000)
            return kDRBadLayoutErr;
        SheetTrack s{at,   uint32_t(pregap), uint32_t(length), {}, {}, GetBool(p, kDRAudioPreEmphasisKey),
                     false};
        if (CFTypeRef scms = CFTypeRef(CFDictionaryGetValue(p, kDRSerialCopyManagementStateKey)))
            s.copyProtected = CFEqual(scms, kDRSCMSCopyrightProtectedOriginal);
        if (CFTypeRef isrc = CFTypeRef(CFDictionaryGetValue(p, kDRTrackISRCKey)))
        {
            s.isrc = CodeOf(isrc, 12);
            if (!ValidISRC(s.isrc))
                return kDRBadLayoutErr;
        }
        if (CFTypeRef points = CFTypeRef(CFDictionaryGetValue(p, kDRIndexPointsKey));
            points && CFGetTypeID(points) == CFArrayGetTypeID())
        {
            uint32_t last = 0;
            for (CFIndex x = 0; x < CFArrayGetCount(CFArrayRef(points)); ++x)
            {
                CFTypeRef e = CFTypeRef(CFArrayGetValueAtIndex(CFArrayRef(points), x));
                int64_t block = 0;
                if (!e || CFGetTypeID(e) != CFNumberGetTypeID() ||
                    !CFNumberGetValue(CFNumberRef(e), kCFNumberSInt64Type, &block))
                    return kDRBadLayoutErr;
                // Index 2 onwards, rising, inside the track; at most 98 of them. Others are left out.
                if (block <= int64_t(last) || block >= length || s.indexes.size() >= 98)
                    continue;
                s.indexes.push_back(uint32_t(block));
                last = uint32_t(block);
            }
        }
        sheet.push_back(s);
        plan.push_back({t, uint32_t(pregap), uint32_t(length), at});
        at += uint64_t(pregap + length);
    }
    b.verify = GetBool(b.properties, kDRBurnVerifyDiscKey);
    b.testing = GetBool(b.properties, kDRBurnTestingKey);
    // A test burn produces every block and keeps none: it makes no files.
    if (b.device->kind == DeviceKind::image && !b.testing)
    {
        if (b.device->folder.empty())
            return kDRDeviceNotReadyErr;
        const std::string base = b.device->folder + "/" + b.device->baseName;
        b.binPath = base + ".bin";
        b.tocPath = base + ".toc";
        b.cuePath = base + ".cue";
        const std::string binName = b.device->baseName + ".bin";
        WriteSheets(b, sheet, mcn, text, binName);
        b.binTemp = MakeTemp(b.device->folder, binName, &b.binFd);
        if (b.binTemp.empty())
            return kDRWriteErr;
        if (DRImageTemporaryProc told = sImageTemporaryProc.load())
            told(b.binTemp.c_str());
        // The image is as long as the disc's audio, so a full disk shows at once.
        if (posix_fallocate(b.binFd, 0, off_t(at * kBlockBytes)) != 0)
        {
            RemoveTemps(b);
            return kDRWriteErr;
        }
    }
    b.buffer.assign(size_t(kRequestBlocks) * kBlockBytes, 0);
    // A simulated writer's disc, kept for its verification.
    if (b.device->kind == DeviceKind::simulated && b.verify)
        b.simulatedDisc.assign(size_t(at * kBlockBytes), 0);
    for (TrackPlan& t : plan)
        CFRetain(t.track);
    b.plan = std::move(plan);
    b.device->busy = true;
    b.running.store(true);
    if (b.device->kind == DeviceKind::libburn)
        b.thread = std::thread(BurnOnDrive, std::ref(b));
    else
        b.thread = std::thread(Run, &b);
    return 0;
}
