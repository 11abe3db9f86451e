// The DDP 2.00 export: the folder, the bounce, the track layout, the identifier, map and PQ records,
// and the audio stream, written through temporary files that take their names only when the whole
// set is complete.

#include "editor/processing/rur_ddp.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_markers.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/processing/aps_bounce.h"
#include "editor/processing/processing.h"
#include "editor/windows/rur_win_open.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace
{

constexpr OSType DDPFileCode(const char (&t)[5])
{
    return OSType(uint8_t(t[0])) << 24 | OSType(uint8_t(t[1])) << 16 | OSType(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

// The disc's limits: two-digit track, index and minute fields.
constexpr int kMaxTracks = 99;
constexpr int kMaxIndexPoints = 97; // index numbers 02 to 99
constexpr double kDDPRate = 44100.0;
constexpr int32_t kBlockFrames = 588;
constexpr int32_t kFirstPregap = 150 * kBlockFrames; // the disc's first 2 seconds, not in the stream

// Text copied into a field: at most `width` characters, each outside printable ASCII as a space.
void PutText(char* record, int offset, int width, const char* text, size_t length)
{
    const size_t n = std::min(length, size_t(width));
    for (size_t i = 0; i < n; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        record[offset + int(i)] = c >= 0x20 && c < 0x7F ? char(c) : ' ';
    }
}
void PutText(char* record, int offset, const char* text)
{
    PutText(record, offset, int(std::strlen(text)), text, std::strlen(text));
}

// A number, decimal, right-aligned and zero-padded to the field's width; a value the field cannot
// hold is written as the largest it can (the export refuses such values before it writes anything).
void PutNumber(char* record, int offset, int width, long value)
{
    long largest = 1;
    for (int i = 0; i < width; ++i)
        largest *= 10;
    value = std::clamp(value, 0L, largest - 1);
    char text[24];
    std::snprintf(text, sizeof text, "%0*ld", width, value);
    std::memcpy(record + offset, text, size_t(width));
}

// One PQ entry.
void PutEntry(std::vector<char>* out, const char* track, int index, int32_t frames, uint8_t copyProtect,
              const char* isrc, const char* mcn)
{
    char e[kDDPEntrySize];
    std::memset(e, ' ', sizeof e);
    PutText(e, 0, "VVVS");
    PutText(e, 4, track);
    PutNumber(e, 6, 2, index);
    PutText(e, 8, "00");
    int16_t minutes = 0, seconds = 0, cdFrames = 0;
    ddp_GetMinSecFrames(frames, kDDPRate, &minutes, &seconds, &cdFrames);
    PutNumber(e, 10, 2, minutes);
    PutNumber(e, 12, 2, seconds);
    PutNumber(e, 14, 2, cdFrames);
    PutText(e, 16, copyProtect ? "0S" : "01");
    if (isrc)
        PutText(e, 20, 12, isrc, 12);
    if (mcn)
        PutText(e, 32, 13, mcn, 13);
    out->insert(out->end(), e, e + sizeof e);
}

// The door of the playlist's k-th selected event (0-based), or null.
const SDDoor* SelectedDoor(const PlaylistRecord* p, int16_t k)
{
    if (!p || !p->timeline)
        return nullptr;
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (APS_EventIsSelected(p, i) && k-- == 0)
            return SD_GetDoor(p->timeline, i);
    return nullptr;
}

int32_t MarkerPosition(RURWin* doc, int16_t markerID)
{
    const int16_t m = FindMarker(doc, markerID);
    return m >= 0 ? doc->markers[m].position : 0;
}

Boolean ChooseFolderWithDialog(FSSpec* folder)
{
    Str255 title, name, button;
    PStrFromUTF8("Export Playlist To DDP File Set", title);
    PStrFromUTF8("DDP File Set", name);
    PStrFromUTF8("Save DDP Fileset", button);
    StandardFileReply reply{};
    RUR_GetNavFolder(&reply, true, title, name, button);
    if (reply.sfReserved1)
        CFRelease(reply.sfReserved1);
    if (!reply.sfGood)
        return false;
    *folder = reply.sfFile;
    return true;
}

// The volume and directory number of a folder given by its own specification.
OSErr FolderDirectory(const FSSpec& folder, int16_t* vRefNum, int32_t* dirID)
{
    Str255 name;
    std::memcpy(name, folder.name, size_t(folder.name[0]) + 1);
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = folder.vRefNum;
    pb.dirInfo.ioDrDirID = folder.parID;
    const OSErr err = PBGetCatInfoSync(&pb);
    if (err != noErr)
        return err;
    if (!(pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask))
        return dirNFErr;
    *vRefNum = folder.vRefNum;
    *dirID = pb.dirInfo.ioDrDirID;
    return noErr;
}

// One file of the set while it is written: its final place, and the temporary file beside it that
// holds its bytes until the whole set is written.
struct SetFile
{
    const char* name;
    OSType type;
    OSType creator;
    const char* context; // what a failure to create it says
    FSSpec target{};
    FSSpec temp{};
    int16_t ref = 0;
    bool made = false;
};

// Makes and opens the temporary file of one member of the set; false after the message.
bool Create(SetFile* f, int16_t vRefNum, int32_t dirID)
{
    Str255 name;
    PStrFromUTF8(f->name, name);
    OSErr err = FSMakeFSSpec(vRefNum, dirID, name, &f->target);
    if (err != noErr && err != fnfErr)
    {
        FileErrorText(err, f->context);
        return false;
    }
    err = dupFNErr;
    for (uint32_t n = 0, base = TickCount(); n < 1000 && err == dupFNErr; ++n)
    {
        char text[64];
        std::snprintf(text, sizeof text, "ZephSaveTEMP.%lu", static_cast<unsigned long>(base + n));
        Str255 tempName;
        PStrFromUTF8(text, tempName);
        const OSErr made = FSMakeFSSpec(vRefNum, dirID, tempName, &f->temp);
        if (made == noErr)
            continue; // taken
        if (made != fnfErr)
        {
            err = made;
            break;
        }
        err = FSpCreate(&f->temp, f->creator, f->type, 0);
    }
    if (err == noErr)
    {
        f->made = true;
        RUR_NoteSaveTemporary(f->temp); // removed at the next start should this run end midway
        err = FSpOpenDF(&f->temp, fsRdWrPerm, &f->ref);
    }
    if (err != noErr)
    {
        f->ref = 0;
        FileErrorText(err, f->context);
        return false;
    }
    return true;
}

// Writes bytes at the file's end; the error code (a short write counts as a full disk).
OSErr Write(SetFile* f, const void* bytes, size_t size)
{
    auto count = int32_t(size);
    const OSErr err = FSWrite(f->ref, &count, bytes);
    return err != noErr ? err : count != int32_t(size) ? OSErr(dskFulErr) : OSErr(noErr);
}

// Closes every temporary file; with keep, flushes each and puts it in its final place, else deletes
// them all. False when keeping failed (after the message): what was not yet in place is deleted.
bool Finish(SetFile* files, size_t count, bool keep)
{
    for (size_t i = 0; i < count; ++i)
        if (files[i].ref)
        {
            OSErr err = keep ? FSFlushFork(files[i].ref) : noErr;
            const OSErr closed = FSClose(files[i].ref);
            files[i].ref = 0;
            if (keep && (err != noErr || (err = closed) != noErr))
            {
                FileErrorText(err, "Writing output DDP data file.");
                keep = false;
            }
        }
    for (size_t i = 0; i < count; ++i)
    {
        SetFile& f = files[i];
        if (!f.made)
            continue;
        if (keep)
        {
            const OSErr err = RUR_ReplaceWithTemporary(f.temp, f.target);
            if (err == noErr)
            {
                FInfo info{};
                if (FSpGetFInfo(&f.target, &info) == noErr)
                {
                    info.fdType = f.type;
                    info.fdCreator = f.creator;
                    FSpSetFInfo(&f.target, &info);
                }
                f.made = false;
                continue;
            }
            FileErrorText(err, f.context);
            keep = false;
        }
        RUR_DiscardSaveTemporary(f.temp);
        f.made = false;
    }
    return keep;
}

// What makes a set that a disc cannot hold, or an empty text when the tracks fit.
std::string Refusal(int16_t trackCount, const DDPTrackData& tracks, RURWin* doc)
{
    if (trackCount < 1)
        return "The bounced playlist holds no tracks, so no DDP file set was written.";
    if (trackCount > kMaxTracks)
        return "A disc holds at most 99 tracks: select fewer events to export as a DDP file set.";
    // The times' minute field has two digits: the lead-out, the latest time, must read below 100.
    const DDPDiscLayout layout = ddp_DiscLayout(tracks(0, doc), doc->editList->length);
    int16_t minutes = 0, seconds = 0, cdFrames = 0;
    ddp_GetMinSecFrames(kFirstPregap + layout.streamBlocks * kBlockFrames, kDDPRate, &minutes, &seconds,
                        &cdFrames);
    if (minutes >= 100)
        return "The selected events are too long for a disc: a DDP file set holds less than 100 minutes.";
    for (int16_t t = 0; t < trackCount; ++t)
        if (tracks(t, doc).indexPoints.size() > size_t(kMaxIndexPoints))
            return "A track holds more than 97 markers, more index points than a disc can hold.";
    return {};
}

// Writes the audio stream: the document's frames of the layout's stream as 16-bit little-endian stereo,
// a mono document's samples doubled, frames outside the document silent. 0 when written, 1 when
// stopped (after a message, or the progress's cancel).
int WriteAudio(SetFile* f, RURWin* doc, const DDPDiscLayout& layout)
{
    const int32_t documentLength = doc->editList->length;
    const int32_t first = layout.streamStart;
    const int32_t length = layout.streamBlocks * kBlockFrames;
    const int16_t channels = doc->editList->channels == 1 ? 1 : 2;
    // Blocks of at most 128 KB of the stream, as much as memory allows down to 1 KB.
    size_t n = 0x20000;
    std::unique_ptr<uint8_t[]> out;
    for (;;)
    {
        out.reset(new (std::nothrow) uint8_t[n + 512]);
        if (out || n < 1024)
            break;
        n /= 2;
    }
    const int32_t blockFrames = int32_t(n / 4);
    std::unique_ptr<int16_t[]> read(out ? new (std::nothrow) int16_t[size_t(blockFrames) * 2] : nullptr);
    if (!out || !read)
    {
        ErrMessText(
            "There is not enough memory available to carry out this action.  Try closing some windows or "
            "increasing the application's RAM from the Finder.",
            0);
        return 1;
    }
    Str255 text;
    PStrFromUTF8("Write DDP file set...", text);
    APM_ProgressInitiate(0, length, 1, text, false);
    int result = 0;
    for (int32_t at = 0; at < length;)
    {
        if (APM_ProgressUpdate(at) == 2)
        {
            result = 1;
            break;
        }
        const int32_t frames = std::min(blockFrames, length - at);
        // Frames a read does not reach (and those before or after the document) stay silent rather
        // than repeat the block before.
        std::fill(read.get(), read.get() + size_t(frames) * size_t(channels), int16_t(0));
        const int32_t from = std::max(first + at, 0), to = std::min(first + at + frames, documentLength);
        if (from < to)
            RUR_LoadBuffer(doc,
                           reinterpret_cast<Ptr>(read.get() + size_t(from - first - at) * size_t(channels)),
                           from, to, channels == 2 ? 2 : 0, to, 0, -1, false);
        uint8_t* o = out.get();
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const auto s = uint16_t(read[size_t(i) * size_t(channels) + size_t(channels == 2 ? c : 0)]);
                *o++ = uint8_t(s & 0xFF);
                *o++ = uint8_t(s >> 8);
            }
        if (const OSErr err = Write(f, out.get(), size_t(frames) * 4); err != noErr)
        {
            FileErrorText(err, "Writing output DDP data file.");
            result = 1;
            break;
        }
        at += frames;
    }
    APM_ProgressFinish();
    return result;
}

// Writes the set of the bounced document into the folder: true when all four files took their names.
bool WriteSet(RURWin* doc, const PlaylistRecord* p, int16_t vRefNum, int32_t dirID)
{
    RUR_SortMarkers(doc);
    RUR_SortRegions(doc);
    const DDPTrackData tracks = [p](int16_t track, RURWin* d) { return GetTrackData(track, d, p); };
    const auto trackCount = int16_t(doc->regionCount);
    if (const std::string refused = Refusal(trackCount, tracks, doc); !refused.empty())
    {
        ErrMessText(refused.c_str(), 0);
        return false;
    }
    if (doc->bits != 16)
    {
        ErrMessText("The playlist could not be bounced to the 16-bit audio of a disc.", 0);
        return false;
    }
    const std::string mcn = ddp_DiscMCN(p);
    std::string message;
    if (p->discCDText)
        message.assign(reinterpret_cast<const char*>(p->discCDText->message + 1), p->discCDText->message[0]);
    const auto id = ddp_CreateDDPID(mcn, message);
    const std::vector<uint8_t> cdText = ddp_CreateCDTextPacks(p);
    const auto map = ddp_CreateDDPMS(trackCount, tracks, doc, doc->editList->length, cdText.size());
    int32_t entries = 0;
    const std::vector<char> subcodes = ddp_CreateDDPSS(trackCount, tracks, doc, &entries, mcn);

    // The audio first and the map last: until the new map is in place, an earlier set in the folder
    // keeps its own. The CD-Text file is made only when there is text.
    SetFile ordered[] = {
        {"AUDIO.DAT", DDPFileCode("redB"), DDPFileCode("veVA"), "Create DDPDATASTREAM."},
        {"SUBCODES.DAT", DDPFileCode("TEXT"), DDPFileCode("????"), "Creating DDPSS."},
        {"CDTEXT.BIN", DDPFileCode("BINA"), DDPFileCode("????"), "Creating CDTEXT.BIN."},
        {"DDPID", DDPFileCode("TEXT"), DDPFileCode("????"), "Writing the DDP identification file."},
        {"DDPMS", DDPFileCode("TEXT"), DDPFileCode("????"), "Creating DDPMS."},
    };
    for (SetFile& f : ordered)
        if ((&f != &ordered[2] || !cdText.empty()) && !Create(&f, vRefNum, dirID))
            return Finish(ordered, std::size(ordered), false);
    const std::pair<SetFile*, std::pair<const char*, size_t>> small[] = {
        {&ordered[3], {id.data(), id.size()}},
        {&ordered[4], {map.data(), map.size()}},
        {&ordered[1], {subcodes.data(), subcodes.size()}},
        {&ordered[2], {reinterpret_cast<const char*>(cdText.data()), cdText.size()}},
    };
    for (const auto& [f, bytes] : small)
        if (f->ref != 0)
            if (const OSErr err = Write(f, bytes.first, bytes.second); err != noErr)
            {
                FileErrorText(err, f->context);
                return Finish(ordered, std::size(ordered), false);
            }
    if (WriteAudio(&ordered[0], doc, ddp_DiscLayout(tracks(0, doc), doc->editList->length)) != 0)
        return Finish(ordered, std::size(ordered), false);
    return Finish(ordered, std::size(ordered), true);
}

} // namespace

void RUR_SetDDPFolderChooser(DDPFolderChooser choose)
{
    TheProcessing().ddp.sChooseFolder = choose;
}

void ddp_GetMinSecFrames(int32_t frames, double rate, int16_t* minutes, int16_t* seconds, int16_t* cdFrames)
{
    if (!(rate > 0.0))
    {
        *minutes = *seconds = *cdFrames = 0;
        return;
    }
    const double ms = std::ceil(double(frames) / rate * 1000.0);
    const double m = std::floor(ms / 60000.0);
    const double s = std::floor((ms - 60000.0 * m) / 1000.0);
    const auto remainder = double(int64_t(ms - 1000.0 * s - 60000.0 * m));
    *minutes = int16_t(std::clamp(m, 0.0, 32767.0));
    *seconds = int16_t(s);
    *cdFrames = int16_t(int64_t((remainder / 1000.0 * rate) / (rate * 0.013333333333333334)));
}

DDPTrack GetTrackData(int16_t track, RURWin* doc, const PlaylistRecord* p)
{
    DDPTrack t;
    if (!doc || !doc->editList || track < 0 || track >= doc->regionCount)
        return t;
    const RURRegion& region = doc->regions[track];
    const bool hasNext = track + 1 < doc->regionCount;
    const int32_t start = MarkerPosition(doc, region.startMarkerID);
    int32_t end =
        hasNext ? MarkerPosition(doc, doc->regions[track + 1].startMarkerID) : doc->editList->length;
    auto gapOf = [p](int16_t k)
    {
        const SDDoor* d = SelectedDoor(p, k);
        // The pause is never after the track marker; a door that says otherwise has no pregap.
        return d && p->rate > 0 ? std::max(0, int32_t(std::trunc(-d->pauseOffset * kDDPRate / p->rate))) : 0;
    };
    // The pause before track k begins no earlier than the end of the block that holds the last frame
    // of the region before it (blocks counted from the first track's pause): a region is never cut
    // short by the next track's pause, whose length gives way instead.
    auto pauseOf = [&](int16_t k)
    {
        const int32_t gap = gapOf(k);
        if (k == 0)
            return gap;
        const int32_t base = MarkerPosition(doc, doc->regions[0].startMarkerID) - gapOf(0);
        const int32_t regionEnd = MarkerPosition(doc, doc->regions[k - 1].endMarkerID);
        const int64_t held =
            base + (std::max<int64_t>(0, int64_t(regionEnd) - base) + kBlockFrames - 1) / kBlockFrames * kBlockFrames;
        const int64_t room = int64_t(MarkerPosition(doc, doc->regions[k].startMarkerID)) - held;
        return int32_t(std::clamp<int64_t>(room, 0, gap));
    };
    t.gap = pauseOf(track);
    if (hasNext && end >= MarkerPosition(doc, region.endMarkerID))
    {
        t.nextGap = pauseOf(int16_t(track + 1));
        end -= t.nextGap;
    }
    t.firstFrame = start - t.gap;
    t.endFrame = end;
    for (int16_t m = 0; m < doc->markerCount; ++m)
    {
        const RURMarker& marker = doc->markers[m];
        if (marker.position >= t.firstFrame && marker.position <= t.endFrame &&
            AWM_MarkerIsMarker(doc, marker.markerID))
            t.indexPoints.push_back(marker.position);
    }
    std::sort(t.indexPoints.begin(), t.indexPoints.end());
    t.indexCount = uint16_t(std::min<size_t>(t.indexPoints.size(), UINT16_MAX));
    t.emphasis = region.emphasis;
    t.copyProtect = region.copyProtect;
    if (std::find(region.isrc, region.isrc + 12, '\0') == region.isrc + 12)
        std::memcpy(t.isrc, region.isrc, sizeof t.isrc);
    return t;
}

std::array<char, kDDPRecordSize> ddp_CreateDDPID(const std::string& mcn, const std::string& text)
{
    std::array<char, kDDPRecordSize> r;
    r.fill(' ');
    PutText(r.data(), 0, "DDP 2.00");
    PutText(r.data(), 8, 13, mcn.data(), mcn.size());
    PutText(r.data(), 87, "CD");
    // The text field holds 33 characters: a longer text is cut, and its length says what it holds.
    const size_t length = std::min(text.size(), size_t(kDDPTextWidth));
    if (length > 0)
        PutNumber(r.data(), 93, 2, long(length));
    PutText(r.data(), 95, kDDPTextWidth, text.data(), length);
    return r;
}

DDPDiscLayout ddp_DiscLayout(const DDPTrack& first, int32_t frameCount)
{
    DDPDiscLayout l;
    // Track 1 starts at its pregap's length, and no earlier than 2 seconds into the disc.
    const int32_t start = first.firstFrame + first.gap;
    l.shift = std::max(first.gap, kFirstPregap) - start;
    l.streamStart = kFirstPregap - l.shift;
    const int64_t frames = std::max<int64_t>(int64_t(frameCount) - l.streamStart, 0);
    l.streamBlocks = int32_t((frames + kBlockFrames - 1) / kBlockFrames);
    return l;
}

std::vector<char> ddp_CreateDDPMS(int16_t trackCount, const DDPTrackData& trackData, RURWin* document,
                                  int32_t frameCount, size_t cdTextBytes)
{
    const int records = cdTextBytes > 0 ? 3 : 2;
    std::vector<char> r(size_t(records) * kDDPRecordSize, ' ');
    long entries = 1; // the lead-out
    for (int16_t t = 0; t < trackCount; ++t)
    {
        const DDPTrack track = trackData(t, document);
        entries += 1 + (t == 0 || track.gap != 0 ? 1 : 0) + long(track.indexPoints.size());
    }
    const DDPDiscLayout layout = trackCount > 0 ? ddp_DiscLayout(trackData(0, document), frameCount)
                                                : ddp_DiscLayout(DDPTrack{}, frameCount);
    for (int k = 0; k < records; ++k)
    {
        char* m = r.data() + k * kDDPRecordSize;
        PutText(m, 0, "VVVM");
        PutText(m, 4, k == 1 ? "D0" : "S0");
        if (k == 0)
        {
            PutNumber(m, 14, 8, entries * kDDPEntrySize);
            PutText(m, 30, "PQ DESCR");
        }
        else if (k == 1)
        {
            PutNumber(m, 14, 8, layout.streamBlocks);
            PutText(m, 38, "DA");
            PutText(m, 40, "0");
            PutText(m, 41, "0");
            // The disc's first 150 blocks, the silent start of track 1's pregap, are not in the stream.
            PutText(m, 46, "0150");
            PutText(m, 50, "0000");
        }
        else
        {
            PutNumber(m, 14, 8, long(cdTextBytes));
            PutText(m, 30, "CDTEXT  ");
        }
        PutText(m, 71, "017");
        PutText(m, 74, k == 0 ? "SUBCODES.DAT     " : k == 1 ? "AUDIO.DAT        " : "CDTEXT.BIN       ");
        PutText(m, 104, "000000000");
    }
    return r;
}

std::vector<char> ddp_CreateDDPSS(int16_t trackCount, const DDPTrackData& trackData, RURWin* document,
                                  int32_t* entryCount, const std::string& mcn)
{
    std::vector<char> out;
    if (trackCount < 1)
    {
        *entryCount = 0;
        return out;
    }
    const int32_t length = document && document->editList ? document->editList->length : 0;
    const DDPDiscLayout layout = ddp_DiscLayout(trackData(0, document), length);
    std::string code = mcn;
    code.resize(13, ' ');
    DDPTrack last;
    for (int16_t t = 0; t < trackCount; ++t)
    {
        last = trackData(t, document);
        char number[8];
        std::snprintf(number, sizeof number, "%02d", std::clamp<int>(t + 1, 0, 99));
        const char* disc = t == 0 ? code.c_str() : nullptr;
        // Track 1 always has its pregap from the disc's start; later tracks when they have a gap.
        if (t == 0 || last.gap != 0)
            PutEntry(&out, number, 0, t == 0 ? 0 : last.firstFrame + layout.shift, last.copyProtect,
                     last.isrc, disc);
        PutEntry(&out, number, 1, last.firstFrame + last.gap + layout.shift, last.copyProtect, last.isrc,
                 disc);
        for (size_t n = 0; n < last.indexPoints.size(); ++n)
            PutEntry(&out, number, int(n) + 2, last.indexPoints[n] + layout.shift, last.copyProtect, nullptr,
                     nullptr);
    }
    // One lead-out, where the stream ends.
    PutEntry(&out, "AA", 0, kFirstPregap + layout.streamBlocks * kBlockFrames, last.copyProtect, nullptr,
             nullptr);
    *entryCount = int32_t(out.size() / kDDPEntrySize);
    return out;
}

std::string ddp_DiscMCN(const PlaylistRecord* p)
{
    if (p && p->discCDText && p->discCDText->code[0] >= 13)
    {
        std::string mcn(reinterpret_cast<const char*>(p->discCDText->code + 1), 13);
        for (char& c : mcn)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                c = ' ';
        return mcn;
    }
    return std::string(13, ' ');
}

std::vector<uint8_t> ddp_CreateCDTextPacks(const PlaylistRecord* p)
{
    std::vector<uint8_t> packs;
    if (!p || !p->discCDText)
        return packs;
    // Block 0 of the disc, then one per selected event: null where the event's CD-Text is off.
    std::vector<const CDTextBlock*> blocks{p->discCDText};
    for (int16_t i = 0; i < p->eventCount && blocks.size() <= size_t(kMaxTracks); ++i)
        if (APS_EventIsSelected(p, i))
        {
            const PlaylistEvent* e = APS_GetEvent(const_cast<PlaylistRecord*>(p), i);
            blocks.push_back(e && e->cdTextEnabled ? e->trackCDText : nullptr);
        }
    const auto text = [](const unsigned char* pascal)
    { return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]); };
    // The catalogue number (13 characters) for the disc, an ISRC (12) for a track; a shorter code is none.
    const auto code = [](const CDTextBlock* b, size_t width)
    {
        return b->code[0] >= width ? std::string(reinterpret_cast<const char*>(b->code + 1), width)
                                   : std::string();
    };
    struct Kind
    {
        uint8_t type;
        std::function<std::string(const CDTextBlock*, bool disc)> field;
        bool discOnly;
    };
    const Kind kinds[] = {
        {0x80, [&](const CDTextBlock* b, bool) { return text(b->title); }, false},
        {0x81, [&](const CDTextBlock* b, bool) { return text(b->performer); }, false},
        {0x82, [&](const CDTextBlock* b, bool) { return text(b->songwriter); }, false},
        {0x83, [&](const CDTextBlock* b, bool) { return text(b->composer); }, false},
        {0x84, [&](const CDTextBlock* b, bool) { return text(b->arranger); }, false},
        {0x85, [&](const CDTextBlock* b, bool disc) { return disc ? text(b->message) : std::string(); },
         false},
        {0x86, [&](const CDTextBlock* b, bool) { return text(b->discIdentification); }, true},
        {0x8E, [&](const CDTextBlock* b, bool disc) { return code(b, disc ? 13 : 12); }, false},
    };
    uint8_t counts[16] = {};
    int sequence = 0;
    const auto pack = [&](uint8_t type, uint8_t track, uint8_t position, const uint8_t* payload)
    {
        uint8_t q[18] = {type, track, uint8_t(sequence++), position};
        std::memcpy(q + 4, payload, 12);
        // CRC-16/CCITT (x^16 + x^12 + x^5 + 1, starting from 0) over the first 16 bytes, stored inverted,
        // high byte first.
        uint16_t crc = 0;
        for (int i = 0; i < 16; ++i)
        {
            crc = uint16_t(crc ^ q[i] << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
        }
        crc = uint16_t(~crc);
        q[16] = uint8_t(crc >> 8);
        q[17] = uint8_t(crc & 0xFF);
        packs.insert(packs.end(), q, q + 18);
        ++counts[type & 0x0F];
    };
    for (const Kind& k : kinds)
    {
        // Each string ends in a NUL, the disc's first, then each track's; a kind nobody fills is left out.
        std::vector<std::string> strings;
        bool any = false;
        for (size_t t = 0; t < blocks.size() && (t == 0 || !k.discOnly); ++t)
        {
            std::string s = blocks[t] ? k.field(blocks[t], t == 0) : std::string();
            s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
            any = any || !s.empty();
            strings.push_back(s);
        }
        if (!any)
            continue;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> trackOf, positionOf; // for each byte: its string's track, its place in it
        for (size_t t = 0; t < strings.size(); ++t)
            for (size_t i = 0; i <= strings[t].size(); ++i)
            {
                bytes.push_back(i < strings[t].size() ? uint8_t(strings[t][i]) : 0);
                trackOf.push_back(uint8_t(t));
                positionOf.push_back(uint8_t(std::min<size_t>(i, 15)));
            }
        for (size_t at = 0; at < bytes.size(); at += 12)
        {
            uint8_t payload[12] = {};
            std::memcpy(payload, bytes.data() + at, std::min<size_t>(12, bytes.size() - at));
            pack(k.type, trackOf[at], positionOf[at], payload);
        }
    }
    if (packs.empty())
        return packs;
    // The size information: three packs of 12 bytes. Character code 0 (ISO 8859-1), the first and last
    // track, no copyright, the number of packs of each kind 0x80 to 0x8F (these three included), the
    // last sequence number of each of the eight blocks, and the blocks' languages (English, 0x09).
    counts[0x0F] = 3;
    uint8_t size[36] = {0x00, 1, uint8_t(blocks.size() - 1), 0};
    std::memcpy(size + 4, counts, 16);
    size[20] = uint8_t(sequence + 2);
    size[28] = 0x09;
    for (uint8_t k = 0; k < 3; ++k)
        pack(0x8F, k, 0, size + 12 * k);
    return packs;
}

void RUR_ExportDDP(PlaylistRecord* p, int16_t, Boolean dither)
{
    if (!p)
        return;
    FSSpec folder{};
    if (!(TheProcessing().ddp.sChooseFolder ? TheProcessing().ddp.sChooseFolder
                                            : &ChooseFolderWithDialog)(&folder))
        return;
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (const OSErr err = FolderDirectory(folder, &vRefNum, &dirID); err != noErr)
    {
        FileErrorText(err, "Writing the DDP identification file.");
        return;
    }
    // A disc's audio is 16 bits: a 24-bit playlist is always dithered down to it.
    if (APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, dither || p->bits > 16,
                                       kDDPRate, false, true) != 0)
        return; // the bounce said why
    if (currRURWin < 0)
        return;
    RURWin* doc = &gafmWin[currRURWin];
    WriteSet(doc, p, vRefNum, dirID);
    // The hidden bounce goes without a question.
    const ptrdiff_t index = doc - gafmWin;
    if (index >= 0 && index < numRURWin)
        RUR_WinKill(int16_t(index), 1, 1, 1);
}
