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
#include "editor/windows/rur_win_open.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace
{

DDPFolderChooser sChooseFolder = nullptr;

constexpr OSType Code(const char (&t)[5])
{
    return OSType(uint8_t(t[0])) << 24 | OSType(uint8_t(t[1])) << 16 | OSType(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// The disc's limits: two-digit track, index and minute fields.
constexpr int kMaxTracks = 99;
constexpr int kMaxIndexPoints = 97; // index numbers 02 to 99
constexpr double kDDPRate = 44100.0;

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

Boolean ChooseWithDialog(FSSpec* folder)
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
    int16_t minutes = 0, seconds = 0, cdFrames = 0;
    ddp_GetMinSecFrames(doc->editList->length, kDDPRate, &minutes, &seconds, &cdFrames);
    if (minutes >= 100)
        return "The selected events are too long for a disc: a DDP file set holds less than 100 minutes.";
    for (int16_t t = 0; t < trackCount; ++t)
        if (tracks(t, doc).indexPoints.size() > size_t(kMaxIndexPoints))
            return "A track holds more than 97 markers, more index points than a disc can hold.";
    return {};
}

// Writes the audio stream: the document's frames as 16-bit little-endian stereo, a mono document's
// samples doubled. 0 when written, 1 when stopped (after a message, or the progress's cancel).
int WriteAudio(SetFile* f, RURWin* doc)
{
    const int32_t length = doc->editList->length;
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
        ErrMessText("There is not enough memory available to carry out this action.  Try closing some windows or "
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
        // Frames a read does not reach stay silent rather than repeat the block before.
        std::fill(read.get(), read.get() + size_t(frames) * size_t(channels), int16_t(0));
        RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(read.get()), at, at + frames, channels == 2 ? 2 : 0,
                       at + frames, 0, -1, false);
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
    const auto map = ddp_CreateDDPMS(trackCount, tracks, doc, doc->editList->length);
    int32_t entries = 0;
    const std::vector<char> subcodes = ddp_CreateDDPSS(trackCount, tracks, doc, &entries, mcn);

    // The audio first and the map last: until the new map is in place, an earlier set in the folder
    // keeps its own.
    SetFile ordered[] = {
        {"AUDIO.DAT", Code("redB"), Code("veVA"), "Create DDPDATASTREAM."},
        {"SUBCODES.DAT", Code("TEXT"), Code("????"), "Creating DDPSS."},
        {"DDPID", Code("TEXT"), Code("????"), "Creating DDPID."},
        {"DDPMS", Code("TEXT"), Code("????"), "Creating DDPMS."},
    };
    for (SetFile& f : ordered)
        if (!Create(&f, vRefNum, dirID))
            return Finish(ordered, std::size(ordered), false);
    const std::pair<SetFile*, std::pair<const char*, size_t>> small[] = {
        {&ordered[2], {id.data(), id.size()}},
        {&ordered[3], {map.data(), map.size()}},
        {&ordered[1], {subcodes.data(), subcodes.size()}},
    };
    for (const auto& [f, bytes] : small)
        if (const OSErr err = Write(f, bytes.first, bytes.second); err != noErr)
        {
            FileErrorText(err, f->context);
            return Finish(ordered, std::size(ordered), false);
        }
    if (WriteAudio(&ordered[0], doc) != 0)
        return Finish(ordered, std::size(ordered), false);
    return Finish(ordered, std::size(ordered), true);
}

} // namespace

void RUR_SetDDPFolderChooser(DDPFolderChooser choose)
{
    sChooseFolder = choose;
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
    int32_t end = hasNext ? MarkerPosition(doc, doc->regions[track + 1].startMarkerID) : doc->editList->length;
    auto gapOf = [p](int16_t k)
    {
        const SDDoor* d = SelectedDoor(p, k);
        // The pause is never after the track marker; a door that says otherwise has no pregap.
        return d && p->rate > 0 ? std::max(0, int32_t(std::trunc(-d->pauseOffset * kDDPRate / p->rate))) : 0;
    };
    t.gap = gapOf(track);
    if (hasNext && end >= MarkerPosition(doc, region.endMarkerID))
    {
        t.nextGap = gapOf(int16_t(track + 1));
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

std::array<char, 2 * kDDPRecordSize> ddp_CreateDDPMS(int16_t trackCount, const DDPTrackData& trackData,
                                                     RURWin* document, int32_t frameCount)
{
    std::array<char, 2 * kDDPRecordSize> r;
    r.fill(' ');
    long entries = 2; // the two lead-out entries
    for (int16_t t = 0; t < trackCount; ++t)
    {
        const DDPTrack track = trackData(t, document);
        entries += 1 + (track.gap != 0 ? 1 : 0) + long(track.indexPoints.size());
    }
    for (int k = 0; k < 2; ++k)
    {
        char* m = r.data() + k * kDDPRecordSize;
        PutText(m, 0, "VVVM");
        PutText(m, 4, k == 0 ? "S0" : "D0");
        PutNumber(m, 14, 8,
                  k == 0 ? entries * kDDPEntrySize : long(int64_t(std::max(frameCount, 0)) * 4 / kDDPBlockSize));
        if (k == 0)
            PutText(m, 30, "PQ DESCR");
        else
        {
            PutText(m, 38, "DA");
            PutText(m, 40, "0");
            PutText(m, 41, "0");
            PutText(m, 46, "0150");
            PutText(m, 50, "0000");
        }
        PutText(m, 71, "017");
        PutText(m, 74, k == 0 ? "SUBCODES.DAT     " : "AUDIO.DAT        ");
        PutText(m, 104, "000000000");
    }
    return r;
}

std::vector<char> ddp_CreateDDPSS(int16_t trackCount, const DDPTrackData& trackData, RURWin* document,
                                  int32_t* entryCount, const std::string& mcn)
{
    int32_t count = 0;
    for (int16_t t = 0; t < trackCount; ++t)
    {
        const DDPTrack track = trackData(t, document);
        count += 1 + (track.gap != 0 ? 1 : 0) + int32_t(track.indexPoints.size());
    }
    std::vector<char> out;
    if (trackCount < 1)
    {
        *entryCount = 0;
        return out;
    }
    count += 2;
    out.reserve(size_t(count) * kDDPEntrySize);
    std::string code = mcn;
    code.resize(13, ' ');
    DDPTrack last;
    for (int16_t t = 0; t < trackCount; ++t)
    {
        last = trackData(t, document);
        char number[8];
        std::snprintf(number, sizeof number, "%02d", std::clamp<int>(t + 1, 0, 99));
        const char* disc = t == 0 ? code.c_str() : nullptr;
        if (last.gap != 0)
            PutEntry(&out, number, 0, t == 0 ? 0 : last.firstFrame, last.copyProtect, last.isrc, disc);
        PutEntry(&out, number, 1, last.firstFrame + last.gap, last.copyProtect, last.isrc, disc);
        for (size_t n = 0; n < last.indexPoints.size(); ++n)
            PutEntry(&out, number, int(n) + 2, last.indexPoints[n], last.copyProtect, nullptr, nullptr);
    }
    for (int k = 0; k < 2; ++k)
        PutEntry(&out, "AA", 0, last.endFrame, last.copyProtect, nullptr, nullptr);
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

void RUR_ExportDDP(PlaylistRecord* p, int16_t, Boolean dither)
{
    if (!p)
        return;
    FSSpec folder{};
    if (!(sChooseFolder ? sChooseFolder : &ChooseWithDialog)(&folder))
        return;
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (const OSErr err = FolderDirectory(folder, &vRefNum, &dirID); err != noErr)
    {
        FileErrorText(err, "Creating DDPID.");
        return;
    }
    // A disc's audio is 16 bits: a 24-bit playlist is always dithered down to it.
    if (APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, dither || p->bits > 16, kDDPRate,
                                       false, true) != 0)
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
