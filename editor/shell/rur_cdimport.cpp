/*
 * Finds a mounted audio CD, lets the user mark, name, preview and trim its tracks, and copies the
 * marked ones to AIFF files. The dialog fills the shared `tracks` table. When it returns 0 the
 * table stays filled for DoImportCD, which hands each marked track to CDImporter for the questions
 * about existing files and then to CDImporterOSX for the copy, and frees the table on every way
 * out. A single track file takes the same copying path with a record of its own outside the table.
 * The preview shares one open track file with the driver's thread, so the engine stops before that
 * file closes.
 */
#include "editor/shell/rur_cdimport.h"

#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_record_dialog.h"
#include "editor/dialogs/rur_timerangecontrol.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/driver/rur_driver.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/playback/rur_smout.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_open.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_win_time.h"
#include "platform/base/byte_order.h"
#include "platform/cdvolume/audio_cd.h"
#include "platform/cf/CFString.h"
#include "platform/files/files.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Lists.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

// Entries 0 to numAudioCDTracks - 1 are in use. Each owns its importRecord, which RUR_FreeCDTracks
// deletes; lowering the count without that call would leak the records.
CDTrackEntry tracks[kCDTrackTableSize];
int16_t numAudioCDTracks = 0;
uint8_t gAudioCDFound = 0;
int16_t gAudioCDvRefNum = 0;
char gAudioCDName[256] = "";
// Both flags are cleared when CDImporter starts. This one is set when the user stops the copy, and
// DoImportCD reads it so that a cancel is not also reported as an error.
uint8_t CD_IMPORT_CANCEL = 0;
uint8_t CD_IMPORT_FAILED = 0;

namespace
{
constexpr int16_t kImportDialog = 552;
constexpr int16_t kRangeDialog = 570;
// 262,144 bytes are 65,536 whole frames, about 1.5 seconds of sound. The progress window is asked
// for a cancel once per block, so a larger block makes cancelling slower.
constexpr int32_t kCopyBlock = 0x40000;
// One frame is two channels of two bytes. Ranges and preview positions are kept in frames, file
// offsets in bytes, and this factor converts between them.
constexpr int32_t kFrameBytes = 4;
constexpr double kCDRate = 44100.0;
constexpr int kMaxTracksListed = 99;
constexpr int16_t kMonaco = 4;
constexpr OSType kCreator = platform::FourCC("veVA");
constexpr OSType kAIFFType = platform::FourCC("AIFF");

// The preview's state. The callback reads the file, the range and the position on the driver's
// thread; the main thread sets them before the engine starts and after it stopped.
std::atomic<int16_t> gTrackFRefNum{0};
// Counted in bytes of sample data, not in frames.
int32_t gTrackLength = 0;
// The byte offset of the first sample in the open track file. The two range ends below are frames
// counted from that point.
std::atomic<int64_t> gXCDOffset{0};
std::atomic<int32_t> gXCDStartPlaySamps{0}, gXCDEndPlaySamps{0};
// The table index of the track whose file gTrackFRefNum holds, or -1 when no file is open. It lets
// a second question about the same track reuse the open file.
int16_t gPreviewTrack = -1;
constexpr int16_t gMyChannels = 2, gMyBPS = 2;

// A null string from the conversion gives an empty result, which the naming code takes as "keep
// the old name". The buffer has room for the longest case: 255 Mac Roman characters of at most 3
// bytes each are 765 bytes in UTF-8.
std::string PascalToUTF8(ConstStr255Param p)
{
    CFStringRef s = CFStringCreateWithPascalString(nullptr, p, kCFStringEncodingMacRoman);
    if (!s)
        return std::string();
    char out[1024] = "";
    CFStringGetCString(s, out, sizeof out, kCFStringEncodingUTF8);
    CFRelease(s);
    return out;
}

// Gives the FSSpec `spec` the file name `name` in its folder: up to 255 bytes, a name of 64 bytes or more
// in its catalog form, which reaches the file under the whole name.
void SetSpecName(FSSpec* spec, const std::string& name)
{
    Str255 whole;
    whole[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(whole + 1, name.data(), whole[0]);
    FSSpec made{};
    const OSErr err = FSMakeFSSpec(spec->vRefNum, spec->parID, whole, &made);
    // fnfErr is as good as noErr here: the file usually does not exist yet, and the call still
    // fills in the spec. Only another error, or an empty name, leads to the plain cut.
    if ((err == noErr || err == fnfErr) && made.name[0])
        std::memcpy(spec->name, made.name, size_t(made.name[0]) + 1);
    else
    {
        // The spec's name field holds a length byte and 63 characters, so the fallback stops there
        // to stay inside it.
        spec->name[0] = uint8_t(std::min<size_t>(name.size(), 63));
        std::memcpy(spec->name + 1, name.data(), spec->name[0]);
    }
}

// A file name made from a track's name: at most 255 bytes (the longest name Linux gives a file), cut
// at a whole UTF-8 character.
std::string FileNameFor(const char* trackName)
{
    std::string name = trackName;
    auto continuation = [&](size_t i) { return (uint8_t(name[i]) & 0xC0) == 0x80; };
    size_t cut = std::min<size_t>(name.size(), 255);
    // Only a name longer than 255 bytes enters this loop. It steps back until the first byte left
    // out begins a character, so that the character before it is kept whole.
    while (cut > 0 && cut < name.size() && continuation(cut))
        --cut;
    // A name that was already cut inside its last character (the track's name holds 255 bytes) loses
    // that character's start too.
    size_t start = cut;
    // Steps back over the continuation bytes at the end to find the lead byte of the last
    // character.
    while (start > 0 && continuation(start - 1))
        --start;
    if (start > 0)
    {
        // The lead byte tells how many bytes its character needs. A name of 255 bytes ending in E2
        // 82, two bytes of a three-byte character, has its lead at index 253: 255 - 253 = 2 is
        // less than 3, so the cut moves to 253 and both bytes go.
        const uint8_t lead = uint8_t(name[start - 1]);
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (cut - (start - 1) < need)
            cut = start - 1;
    }
    name.resize(cut);
    return name;
}

// True only when the lookup finds the file. A missing file and a failed lookup both answer false,
// so false does not prove that the name is free.
bool Exists(const FSSpec& spec)
{
    unsigned char name[64];
    std::memcpy(name, spec.name, size_t(spec.name[0]) + 1);
    FSSpec probe{};
    return FSMakeFSSpec(spec.vRefNum, spec.parID, name, &probe) == noErr;
}

// Where the sample data of an AIFF or AIFF-C file start: after the 'SSND' chunk's header, offset and
// block size; 0 when the file has no such chunk among its first 64 KB of chunks. *dataBytes gets the
// chunk's sample bytes.
int64_t FindSSND(int16_t ref, int64_t fileLength, int64_t* dataBytes)
{
    *dataBytes = 0;
    // The first chunk follows the 12 bytes of the 'FORM' identifier, its size and the form type.
    int64_t at = 12;
    while (at + 8 <= fileLength && at < 65536)
    {
        uint8_t header[8];
        int32_t n = 8;
        // A failed seek or a short header ends the search with 0, and *dataBytes is already 0 by
        // then, so callers see a file without samples.
        if (SetFPos(ref, fsFromStart, at) != noErr || FSRead(ref, &n, header) != noErr || n != 8)
            return 0;
        const uint32_t id = platform::ReadBE32(header, 0);
        const uint32_t size = platform::ReadBE32(header, 4);
        if (id == platform::FourCC("SSND"))
        {
            *dataBytes = std::max<int64_t>(int64_t(size) - 8, 0);
            return at + 16;
        }
        // Chunks are padded to an even length, and the padding is not part of the size. A chunk of
        // 18 bytes at 12 puts the next at 12 + 8 + 18 = 38; one of 5 bytes takes 14 in the file.
        // Each step is at least 8, so the loop ends even on chunks of size 0.
        at += 8 + int64_t(size) + (size & 1);
    }
    return 0;
}

// A plain AIFF header of 54 bytes for 2 channels, 44100 Hz, 16 bits and the given sample bytes.
void AIFFHeader(uint32_t dataBytes, uint8_t* h)
{
    // The clearing also supplies the 'SSND' chunk's offset and block size, which stay 0 and are
    // not written below.
    std::memset(h, 0, 54);
    platform::WriteBE32(h + 0, platform::FourCC("FORM"));
    // A form's size leaves out its own 8 bytes of identifier and size: 54 - 8 = 46, plus the
    // samples.
    platform::WriteBE32(h + 4, 46 + dataBytes);
    platform::WriteBE32(h + 8, platform::FourCC("AIFF"));
    platform::WriteBE32(h + 12, platform::FourCC("COMM"));
    platform::WriteBE32(h + 16, 18);
    platform::WriteBE16(h + 20, 2);
    platform::WriteBE32(h + 22, dataBytes / kFrameBytes);
    platform::WriteBE16(h + 26, 16);
    // 44100 as an 80-bit extended number: exponent 16383 + 15, mantissa 0xAC44 at the top.
    const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    std::memcpy(h + 28, rate, sizeof rate);
    platform::WriteBE32(h + 38, platform::FourCC("SSND"));
    platform::WriteBE32(h + 42, 8 + dataBytes);
}

// A name for the temporary file of an import, hidden and unlikely to be taken.
std::string TemporaryName()
{
    static uint32_t serial = 0;
    char name[64];
    std::snprintf(name, sizeof name, ".zeph-cd-import-%ld-%u", long(getpid()), ++serial);
    return name;
}

// Fills a 36-byte QuickTime sound description, every number most significant byte first. 'twos'
// stands for signed samples in that same byte order, which is how CDImporterOSX writes them.
void FillSoundDescription(uint8_t* d)
{
    std::memset(d, 0, 36);
    platform::WriteBE32(d + 0, 36);
    platform::WriteBE32(d + 4, platform::FourCC("twos"));
    platform::WriteBE16(d + 14, 1);          // data reference index
    platform::WriteBE16(d + 24, 2);          // channels
    platform::WriteBE16(d + 26, 16);         // bits per sample
    platform::WriteBE32(d + 32, 0xAC440000); // 44100 in 16.16 fixed point
}

} // namespace

// May be called at any time: the count returns to 0, so a second call finds nothing to delete.
void RUR_FreeCDTracks()
{
    for (int i = 0; i < numAudioCDTracks; ++i)
    {
        delete tracks[i].importRecord;
        tracks[i].importRecord = nullptr;
    }
    numAudioCDTracks = 0;
}

// Takes the first mounted volume whose file system is the audio CD one and records its number for
// FindCDTracks. The results are cleared first, so a failed search does not leave the volume of an
// earlier disc behind.
Boolean RUR_FindAudioCD()
{
    gAudioCDFound = 0;
    gAudioCDvRefNum = 0;
    std::string ignored;
    // A failure to mount is not reported from here: the scan below decides, and a disc that is
    // already mounted is found all the same.
    platform::cdvolume::MountDriveDisc(&ignored); // a disc in a drive shows as a volume first
    for (int16_t index = 1; index < 1000; ++index)
    {
        XVolumeParam pb{};
        // Volume indexes count from 1, and an error from the call marks the end of the list.
        pb.ioVolIndex = index;
        if (PBXGetVolInfoSync(&pb) != noErr)
            break;
        if (pb.ioVFSID == platform::cdvolume::kAudioCDFileSystemID)
        {
            gAudioCDFound = 1;
            gAudioCDvRefNum = pb.ioVRefNum;
            std::snprintf(gAudioCDName, sizeof gAudioCDName, "Audio CD");
            return true;
        }
    }
    return false;
}

// Appends to the table from numAudioCDTracks on and does not clear it; FindCDAudioTracks does that
// first.
void FindCDTracks(int32_t directory)
{
    // Catalog indexes count from 1, so the folder's first entry is passed over and does not become
    // a track.
    for (int16_t index = 2;; ++index)
    {
        Str255 name{};
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = gAudioCDvRefNum;
        pb.hFileInfo.ioDirID = directory;
        pb.hFileInfo.ioFDirIndex = index;
        if (PBGetCatInfoSync(&pb) != noErr)
            break;
        // An audio CD holds at most 99 tracks: a volume that lists more is cut there.
        if (numAudioCDTracks >= kMaxTracksListed)
            break;
        CDTrackEntry& e = tracks[numAudioCDTracks];
        // The cleared entry is unmarked, has no range and holds a null importRecord. Clearing an
        // entry that still owned a record would leak it, which is why the table is freed before a
        // new search.
        std::memset(&e, 0, sizeof e);
        const OSErr err = FSMakeFSSpec(gAudioCDvRefNum, directory, name, &e.trackFile);
        if (err != noErr)
        {
            FileErrorText(err, "Finding the CD track's file.");
            // The count has not been raised yet, so the next file reuses this slot and the table
            // keeps no gap.
            continue;
        }
        const std::string longName = RUR_WholeFileName(e.trackFile);
        std::snprintf(e.name, sizeof e.name, "%s", longName.c_str());
        e.importRecord = new (std::nothrow) CDImportRecord{};
        if (!e.importRecord)
        {
            ErrMessText("Zeph™ does not have enough RAM to import a CD track.", 0);
            // Tracks listed before memory ran out stay in the table and can still be imported.
            return;
        }
        e.importRecord->source = e.trackFile;
        FillSoundDescription(e.importRecord->soundDescription);
        // Raised last, so every entry that is counted has a name, a source and a record.
        ++numAudioCDTracks;
    }
}

void FindCDAudioTracks()
{
    RUR_FreeCDTracks();
    FindCDTracks(fsRtDirID);
}

// Copies one track, or its chosen range, into a new AIFF file. Ranges are looked up in the table
// by `track`; -1 means the whole file. Errors are shown to the user here, so callers need not
// repeat them; a cancel returns userCanceledErr with CD_IMPORT_CANCEL set. On success
// record->destination names the file as it was finally called, which may differ from what was
// passed in.
OSErr CDImporterOSX(CDImportRecord* record, int16_t track)
{
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyBlock]);
    if (!buffer)
    {
        ErrMessText(
            "There is not enough memory available to carry out this action.  Try closing some windows or "
            "increasing the application's RAM from the Finder.",
            0);
        return memFullErr;
    }
    int16_t source = 0;
    OSErr err = FSpOpenDF(&record->source, fsRdPerm, &source);
    if (err != noErr)
    {
        FileErrorText(err, "Reading CD audio.");
        return err;
    }
    int64_t length = 0;
    GetEOF(source, &length);
    int64_t dataBytes = 0;
    const int64_t dataStart = FindSSND(source, length, &dataBytes);
    int64_t start = dataStart, end = length;
    if (track >= 0 && track < numAudioCDTracks && tracks[track].partial)
    {
        // Ranges are frames: a start of 44,100 lies 176,400 bytes after the first sample.
        start = dataStart + int64_t(tracks[track].rangeStart) * kFrameBytes;
        end = dataStart + int64_t(tracks[track].rangeEnd) * kFrameBytes;
    }
    // A range reaching past the end of the file is cut there, and a start beyond the end gives an
    // empty span and not a negative one.
    end = std::min(end, length);
    start = std::min(start, end);
    // Whole frames only, and no more than an AIFF's 32-bit sizes hold.
    end = start + std::min<int64_t>((end - start) / kFrameBytes * kFrameBytes, 0x7FFFFFF0);

    // The samples go to a hidden file beside the destination, which takes the final name only when
    // every byte is written: a failure or a cancel leaves nothing behind.
    FSSpec temporary = record->destination;
    SetSpecName(&temporary, TemporaryName());
    err = FSpCreate(&temporary, kCreator, kAIFFType, 0);
    int16_t destination = 0;
    // When the file was made but cannot be opened, it is removed at once, since the clean-up
    // further down is not reached.
    if (err == noErr && (err = FSpOpenDF(&temporary, fsRdWrPerm, &destination)) != noErr)
        FSpDelete(&temporary);
    if (err != noErr)
    {
        FSClose(source);
        FileErrorText(err, "Writing CD data.");
        return err;
    }

    // At most 0x7FFFFFF0, so it fits the signed 32-bit total that the progress window takes.
    const uint32_t span = uint32_t(end - start);
    Str255 text;
    PStrFromUTF8("Import CD Audio...", text);
    APM_ProgressInitiate(0, int32_t(span), 10, text, false);
    uint8_t header[54];
    AIFFHeader(span, header);
    int32_t n = sizeof header;
    // The length is known before the copy begins, so the header goes out once with its final
    // sizes.
    err = FSWrite(destination, &n, header);
    const char* failedStep = err != noErr ? "Writing CD data." : nullptr;
    bool cancelled = false;
    for (int64_t at = start; !failedStep && !cancelled && at < end;)
    {
        int32_t count = int32_t(std::min<int64_t>(kCopyBlock, end - at));
        // Positioned anew for each block, so that after a short read the next one continues
        // exactly where the counted bytes end.
        err = SetFPos(source, fsFromStart, at);
        if (err == noErr)
            err = FSRead(source, &count, buffer.get());
        // A read of nothing without an error would leave `at` unchanged and repeat forever, so it
        // counts as the end of the file.
        if (err == noErr && count == 0)
            err = eofErr;
        if (err != noErr)
        {
            failedStep = "Reading CD data.";
            break;
        }
        // CD samples come least significant byte first; AIFF wants the most significant first.
        uint8_t* bytes = buffer.get();
        // The bytes 34 12 become 12 34. The test on i + 1 keeps the exchange inside the bytes that
        // were read.
        for (int32_t i = 0; i + 1 < count; i += 2)
        {
            const uint8_t low = bytes[i];
            bytes[i] = bytes[i + 1];
            bytes[i + 1] = low;
        }
        int32_t written = count;
        // The place of this block in the new file: the header's 54 bytes and the samples already
        // copied. The second full block starts at 54 + 262,144 = 262,198.
        const int64_t writtenBefore = 54 + (at - start);
        err = FSWrite(destination, &written, buffer.get());
        // The disk starts on what is written while the copy goes on, so the flush at the end has
        // little left to wait for.
        if (err == noErr)
            FSStartWriteBack(destination, writtenBefore, written);
        // A write that stores fewer bytes without giving an error is taken as a full disk.
        if (err == noErr && written != count)
            err = dskFulErr;
        if (err != noErr)
        {
            failedStep = "Writing CD data.";
            break;
        }
        at += count;
        // An answer of 2 is the user's cancel. It is honoured even after the last block, and the
        // finished copy is then discarded as well.
        if (APM_ProgressUpdate(int32_t(at - start)) == 2)
            cancelled = true;
    }
    APM_ProgressFinish();
    FSClose(source);
    // Flushed while the file can still be thrown away, so that a write error that shows up late
    // fails the import before the file gets its final name. A failed or cancelled copy skips this,
    // because it is about to be deleted.
    if (!failedStep && !cancelled && (err = FSFlushFork(destination)) != noErr)
        failedStep = "Writing CD data.";
    // Closed on every path, and before the deletion below. Its error counts only when nothing went
    // wrong earlier, so the first cause is the one reported.
    const OSErr closeErr = FSClose(destination);
    if (!failedStep && !cancelled && closeErr != noErr)
    {
        err = closeErr;
        failedStep = "Writing CD data.";
    }
    if (failedStep || cancelled)
    {
        FSpDelete(&temporary);
        if (failedStep)
        {
            FileErrorText(err, failedStep);
            return err;
        }
        CD_IMPORT_CANCEL = 1;
        return userCanceledErr;
    }

    FInfo info{};
    // A failure here is reported but does not end the import: the samples are complete, and the
    // file still gets its name.
    if ((err = FSpGetFInfo(&temporary, &info)) != noErr)
        FileErrorText(err, "While setting file type after audio CD import.");
    else
    {
        info.fdType = kAIFFType;
        info.fdCreator = kCreator;
        FSpSetFInfo(&temporary, &info);
    }
    // The file takes the track's name; when that is taken or cannot be a file name, the name it was
    // to be written under.
    std::string finalName = record->destination.name[0] ? RUR_WholeFileName(record->destination) : std::string();
    // The entry is found by its record's address, so the name the user gave the track wins. A
    // record that is not in the table, as in RUR_OpenCDTrack, matches nothing and keeps the name
    // in its destination.
    for (int i = 0; i < numAudioCDTracks; ++i)
        if (tracks[i].importRecord == record)
            finalName = FileNameFor(tracks[i].name);
    Str255 p;
    // The length must fit one byte and the text must fit the 255 that follow it; the limit in
    // FileNameFor sees to both for a track's name.
    p[0] = uint8_t(finalName.size());
    std::memcpy(p + 1, finalName.data(), finalName.size());
    FSSpec wanted = record->destination;
    SetSpecName(&wanted, finalName);
    // The name is tested just before the rename, since a file of that name may be there already.
    // The fallback is the destination's own name, which CDImporter has checked.
    if (finalName.empty() || Exists(wanted) || FSpRename(&temporary, p) != noErr)
    {
        std::memcpy(p, record->destination.name, size_t(record->destination.name[0]) + 1);
        if ((err = FSpRename(&temporary, p)) != noErr)
        {
            FSpDelete(&temporary);
            FileErrorText(err, "Writing CD data.");
            return err;
        }
        wanted = record->destination;
    }
    // Callers open the file, or compare a document with it, through this field, so it must carry
    // the name that was really used.
    record->destination = wanted;
    return noErr;
}

// Settles a clash of names, copies the track and opens the result if asked. Returns 0 when done
// and also when the user gives up at a name question, so a batch goes on with its next track.
// Returns 1 for a cancelled or failed copy, and -1 for a missing record, a file that could not be
// replaced or a result that could not be opened.
int16_t CDImporter(CDTrackEntry* entry, int16_t openMode, Boolean openAfter, int16_t track)
{
    (void)openMode;
    CD_IMPORT_CANCEL = 0;
    CD_IMPORT_FAILED = 0;
    TheDialogs().record.gMadeRecording = 1;
    CDImportRecord* record = entry->importRecord;
    if (!record)
        return -1;
    // An existing destination: rename, overwrite or give up, as the user says.
    while (Exists(record->destination))
    {
        const std::string name = RUR_WholeFileName(record->destination);
        char message[512];
        Str255 text, first, second;
        int16_t answer;
        // A file that is open as a document is not offered for overwriting, since the document
        // still depends on it; the choices are then a new name or giving up.
        const bool open = RUR_DocumentOfFile(record->destination) >= 0;
        if (open)
        {
            std::snprintf(
                message, sizeof message,
                "The audio document %s already exists and is open in Zeph™.  Would you like to cancel or "
                "rename it?",
                name.c_str());
            PStrFromUTF8(message, text);
            PStrFromUTF8("Rename", first);
            PStrFromUTF8("Cancel", second);
            answer = RUR_StandardAlert(kAlertNoteAlert, 0, text, nullptr, first, second);
            if (answer != 1)
                return 0;
        }
        else
        {
            std::snprintf(
                message, sizeof message,
                "The audio document %s already exists.  Would you like to overwrite it or rename it?",
                name.c_str());
            answer = RUR_AskBeforeReplacing(kAlertNoteAlert, message, "Rename");
            // An answer of 1 asks for another name. Any other answer deletes the old file, and the
            // next test of the loop finds the name free.
            if (answer != 1)
            {
                const OSErr err = FSpDelete(&record->destination);
                if (err != noErr)
                {
                    FileErrorText(err, "Writing CD data.");
                    CD_IMPORT_FAILED = 1;
                    return -1;
                }
                continue;
            }
        }
        StandardFileReply reply{};
        reply.sfFile = record->destination;
        Str255 defaultName, prompt;
        PStrFromUTF8("CD Track.aif", defaultName);
        PStrFromUTF8("Name for this CD audio track...", prompt);
        RUR_SaveGenericDocument(&reply, defaultName, prompt, kNotSavedTrack, kAIFFType, kCreator);
        // Released before sfGood is looked at, so that a dismissed dialog does not leak the
        // string.
        if (reply.sfReserved1)
            CFRelease(reply.sfReserved1);
        if (!reply.sfGood)
            return 0;
        record->destination = reply.sfFile;
        // The name chosen is the file's name: the track's own name no longer replaces it.
        std::snprintf(entry->name, sizeof entry->name, "%s", RUR_WholeFileName(reply.sfFile).c_str());
    }
    const OSErr err = CDImporterOSX(record, track);
    // Tested before `err`, because a cancel also comes back as an error and would otherwise be
    // counted as a failed import.
    if (CD_IMPORT_CANCEL)
    {
        ErrMessText("Import CD Audio was cancelled.", 0);
        return 1;
    }
    if (err != noErr)
    {
        CD_IMPORT_FAILED = 1;
        return 1;
    }
    // The new file has no resource fork, so no movie resource to remove.
    if (openAfter)
    {
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfType = kAIFFType;
        reply.sfFile = record->destination;
        if (!OpenAudio(reply, 1, nullptr, 0))
            return -1;
    }
    return 0;
}

// Asks for a folder and imports the marked tracks into it in table order. The first track that
// fails or is cancelled ends the batch with -1; files finished before it stay. The table is freed
// on every way out, so a new import starts with a new search.
int16_t DoImportCD()
{
    StandardFileReply folder{};
    Str255 title;
    PStrFromUTF8("Save Imported CD Files to:", title);
    RUR_GetNavFolder(&folder, false, title, nullptr, nullptr); // the title asks; no prompt repeats it
    if (folder.sfReserved1)
        CFRelease(folder.sfReserved1);
    if (!folder.sfGood)
    {
        RUR_FreeCDTracks();
        return 0;
    }
    // The folder's own number, for the files made in it.
    CInfoPBRec pb{};
    Str255 name;
    // A copy, because the catalog call may write a name back through ioNamePtr and the reply
    // should keep its own.
    std::memcpy(name, folder.sfFile.name, size_t(folder.sfFile.name[0]) + 1);
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = folder.sfFile.vRefNum;
    pb.hFileInfo.ioDirID = folder.sfFile.parID;
    // The root of a volume has no folder above it to look it up in. Its parent number alone
    // identifies it, and its own number is the constant fsRtDirID.
    OSErr err = folder.sfFile.parID == fsRtParID ? OSErr(noErr) : PBGetCatInfoSync(&pb);
    const int32_t dirID = folder.sfFile.parID == fsRtParID ? fsRtDirID : pb.dirInfo.ioDrDirID;
    if (err != noErr)
    {
        FileErrorText(err, "Writing CD data.");
        RUR_FreeCDTracks();
        return -1;
    }
    for (int16_t i = 0; i < numAudioCDTracks; ++i)
    {
        CDTrackEntry& e = tracks[i];
        if (!e.marked || !e.importRecord)
            continue;
        // The file starts out under the track file's name, which is what CDImporter tests for a
        // clash. The track's name from the dialog is applied after the copy.
        e.importRecord->destination = FSSpec{folder.sfFile.vRefNum, dirID, {}};
        std::memcpy(e.importRecord->destination.name, e.trackFile.name, size_t(e.trackFile.name[0]) + 1);
        if (CDImporter(&e, 0, ThePreferences().gOpenRippedTracks, i) != 0 || CD_IMPORT_CANCEL)
        {
            // CDImporter has already announced a cancel, so only the other endings get the message
            // below.
            const bool cancelled = CD_IMPORT_CANCEL != 0;
            RUR_FreeCDTracks();
            if (!cancelled)
                ErrMessText(
                    "An error occurred while importing the Audio CD track(s).  Zeph was unable to finish.",
                    0);
            return -1;
        }
    }
    RUR_FreeCDTracks();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The preview.

int32_t GetCDTrackLength(int16_t track)
{
    if (track < 0 || track >= numAudioCDTracks)
        return 0;
    if (gTrackFRefNum.load() == 0 || gPreviewTrack != track)
    {
        // The previous track's file is closed, and its playback ended, before the new number is
        // stored; otherwise the old file would stay open with nothing holding its number.
        RUR_StopCDPreview();
        int16_t ref = 0;
        if (FSpOpenDF(&tracks[track].trackFile, fsRdPerm, &ref) != noErr)
            return 0;
        gTrackFRefNum.store(ref);
        gPreviewTrack = track;
    }
    int64_t length = 0, dataBytes = 0;
    GetEOF(gTrackFRefNum.load(), &length);
    gXCDOffset.store(FindSSND(gTrackFRefNum.load(), length, &dataBytes));
    // The smaller of what the chunk claims and what the file really holds, so a file cut short is
    // not taken for longer than it is.
    gTrackLength = int32_t(std::min<int64_t>(dataBytes, length - gXCDOffset.load()));
    return gTrackLength;
}

// Called for each buffer the engine needs. It queues one asynchronous read and moves the position
// on, and does not wait for the disk. Without an open file or a free request it returns with the
// position unchanged, so the same frames are asked for next time.
void MyXCDCallBack(int32_t, int32_t frames, Ptr buffer)
{
    const int16_t ref = gTrackFRefNum.load(std::memory_order_acquire);
    if (ref == 0)
        return;
    int32_t position = ThePlayback().preview.gGAPBPos.load();
    // The range repeats. The test is made between buffers only, so playback may run past the end
    // by part of a buffer: with a range of 0 to 1000 and buffers of 512 frames, reads start at 0,
    // 512 and then 0 again.
    if (position >= gXCDEndPlaySamps.load())
    {
        position = gXCDStartPlaySamps.load();
        ThePlayback().soundOut.SamplesPlayed.store(position);
    }
    AFMIORequest* r = RUR_TryGetReadRequest();
    if (!r)
        return;
    IOParam& io = r->pb.ioParam;
    io.ioCompletion = AsyncDiskReadCallBack;
    io.ioRefNum = ref;
    io.ioBuffer = buffer;
    io.ioReqCount = frames * gMyChannels * gMyBPS;
    io.ioActCount = 0;
    io.ioPosMode = int16_t(fsFromStart | noCacheMask);
    // Widened to 64 bits before multiplying, so that the byte offset cannot overflow. With samples
    // starting at 54, frame 44,100 is read from 54 + 176,400 = 176,454.
    io.ioPosOffset = gXCDOffset.load() + int64_t(position) * gMyChannels * gMyBPS;
    r->gain = gRTGainAmount;
    r->recordHandle = gRecordHandle;
    r->scratch = gDSPWorkspaceRAM;
    r->doneFlag = gFilterFlag;
    // The track's samples are the CD's, least significant byte first: exchanged on a processor that
    // keeps the most significant first.
    r->conversionFlags = platform::kHostIsBigEndian ? kConvSwap16 : 0;
    PBReadAsync(&r->pb);
    ThePlayback().preview.gGAPBPos.store(position + frames);
}

// Starts the preview of a range given in frames, replacing one that is running. The order matters:
// the stop closes the file, GetCDTrackLength opens it again and sets the offset, and the range
// must be stored before the engine starts to call back. A track without samples plays nothing.
void PlayCDTrackX(int16_t track, int16_t, int32_t startFrame, int32_t endFrame)
{
    RUR_StopCDPreview();
    if (GetCDTrackLength(track) <= 0)
        return;
    gXCDStartPlaySamps.store(startFrame);
    // At least one frame long, so the callback has something to repeat when both ends fall
    // together.
    gXCDEndPlaySamps.store(std::max(endFrame, startFrame + 1));
    APE_Setup(kCDRate, gMyChannels, gMyBPS, &MyXCDCallBack, nullptr);
    APE_Start(startFrame);
}

// Ends the preview and closes its file; a call with nothing open does nothing. The engine is
// stopped only when it is running this file's callback, so another preview is left alone.
void RUR_StopCDPreview()
{
    if (ThePlayback().preview.gGAPBEngine.load() && ThePlayback().preview.gGACallBack.load() == &MyXCDCallBack)
    {
        APE_Stop(0);
        PBWaitAllComplete(); // no read of the file may still be queued when it closes
    }
    // Taking the number and clearing it is one step, so a callback that comes afterwards sees 0
    // and reads nothing.
    if (const int16_t ref = gTrackFRefNum.exchange(0))
        FSClose(ref);
    gPreviewTrack = -1;
}

// ---------------------------------------------------------------------------------------------
// The range dialog.

namespace
{
// Set only while the range dialog runs. The filter has no parameter for it and must find the
// control here.
TRCControl* sRange = nullptr;
constexpr DialogItemIndex kRangeFrameItem = 6;
// An item number that RangeFilter reports after a click in the range bar, so that the dialog's
// loop redraws and restarts the preview as it does for a typed time.
constexpr DialogItemIndex kRangeChangedItem = 600;

Boolean RangeFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    if (event->what == keyDown || event->what == autoKey)
    {
        const char c = char(event->message & charCodeMask);
        // Space and Escape cancel, as does Command-period.
        if (c == ' ' || c == 0x1B || (c == '.' && (event->modifiers & cmdKey)))
        {
            ButtonIlluminate(dialog, 2);
            *itemHit = 2;
            return true;
        }
    }
    if (event->what == mouseDown && sRange)
    {
        Point local = event->where;
        GrafPtr saved = nullptr;
        GetPort(&saved);
        // The event gives the click in screen coordinates. The dialog's port must be current for
        // the conversion to its own, and the old port is put back before either way out.
        SetPortDialogPort(dialog);
        GlobalToLocal(&local);
        const bool inside = PtInRect(local, &sRange->trcFrame);
        if (inside)
            TRC_Track(sRange, local);
        SetPort(saved);
        if (inside)
        {
            *itemHit = kRangeChangedItem;
            return true;
        }
    }
    return myAboutFilter(dialog, event, itemHit);
}

// The field's text read as hours, minutes and seconds. Callers compare the result with the track's
// length in seconds and turn it into frames themselves.
float FieldTime(DialogRef dialog, DialogItemIndex item)
{
    char text[256] = "";
    GetETToString(dialog, item, text);
    return float(AWM_ReadTime(nullptr, kCDRate, text, kUnitHMS, 0.0));
}

} // namespace

// Lets the user choose part of a track, with a repeating preview. True means OK was chosen and the
// entry now holds the range in frames; otherwise the entry is not changed. Asking for the length
// opens the track's file, so each later way out calls RUR_StopCDPreview.
Boolean CDImportXTrackPartial(int16_t track)
{
    if (track < 0 || track >= numAudioCDTracks)
        return false;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // Bytes to seconds at 176,400 bytes a second: 10,584,000 bytes make 60 seconds.
    const float seconds = float(double(GetCDTrackLength(track)) / (kCDRate * kFrameBytes));
    char length[64];
    TRC_TimeText(seconds, length);
    Str255 lengthText;
    PStrFromUTF8(length, lengthText);
    // Set before the dialog is made, since its texts take the length from here when they are
    // drawn.
    ParamText(lengthText, nullptr, nullptr, nullptr);
    DialogRef dialog = GetNewDialog(kRangeDialog, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
    {
        RUR_StopCDPreview();
        return false;
    }
    WindowRef window = GetDialogWindow(dialog);
    SetPortDialogPort(dialog);
    FixEditTextControls(dialog);
    Str255 title;
    PStrFromUTF8((std::string("Range of ") + tracks[track].name).c_str(), title);
    SetWTitle(window, title);
    ShowWindow(window);
    SetThemeCursor(kThemeArrowCursor);

    Rect frame;
    GetDialogItem(dialog, kRangeFrameItem, nullptr, nullptr, &frame);
    ControlRef startField = nullptr, endField = nullptr;
    GetDialogItemAsControl(dialog, 4, &startField);
    GetDialogItemAsControl(dialog, 5, &endField);
    const CDTrackEntry& e = tracks[track];
    // An earlier choice for this track comes back as the starting range; without one the whole
    // track is selected.
    const float start = e.partial ? float(e.rangeStart / kCDRate) : 0.0f;
    const float end = e.partial ? float(e.rangeEnd / kCDRate) : seconds;
    sRange = TRC_Init(&frame, 0.0f, seconds, start, std::min(end, seconds), startField, endField);
    if (!sRange)
    {
        DisposeDialog(dialog);
        SetPort(saved);
        RUR_StopCDPreview();
        return false;
    }
    // The preview plays through the sound driver only. With another output device the button is
    // disabled, and the loop below tests this again before it starts.
    const bool driverOutput = gSoundOutputDevice == kOutputDeviceDriver && gCurrentASIODriver.load() >= 0;
    if (!driverOutput)
        DisableAControl(dialog, 3);
    TRC_Draw(sRange);
    bool playing = false;
    auto setPlayTitle = [&](const char* t)
    {
        ControlRef play = nullptr;
        if (GetDialogItemAsControl(dialog, 3, &play) != noErr || !play)
            return;
        CFStringRef caption = CFStringCreateWithCString(nullptr, t, kCFStringEncodingUTF8);
        SetControlTitleWithCFString(play, caption);
        if (caption)
            CFRelease(caption);
    };
    auto restart = [&]()
    {
        // Does nothing while stopped. While playing, the new range is heard at once from its
        // start, because PlayCDTrackX ends the old playback first.
        if (playing)
            PlayCDTrackX(track, 0, int32_t(sRange->trcStart * kCDRate), int32_t(sRange->trcEnd * kCDRate));
    };
    ModalFilterUPP filter = NewModalFilterUPP(RangeFilter);
    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(filter, &item);
        switch (item)
        {
        case 4:
            TRC_SetStart(sRange, FieldTime(dialog, 4), false);
            TRC_Draw(sRange);
            restart();
            break;
        case 5:
            TRC_SetEnd(sRange, std::min(FieldTime(dialog, 5), seconds), false);
            TRC_Draw(sRange);
            restart();
            break;
        case kRangeChangedItem:
            TRC_Draw(sRange);
            restart();
            break;
        case 3:
            if (!playing && driverOutput)
            {
                playing = true;
                restart();
                setPlayTitle("Stop");
            }
            else if (playing)
            {
                playing = false;
                APE_Stop(0);
                setPlayTitle("Play");
            }
            break;
        case kFilterRedrawItem:
            DrawDialog(dialog);
            TRC_Draw(sRange);
            break;
        default:
            break;
        }
    }
    RUR_StopCDPreview();
    if (item == 1)
    {
        // The fields as they stand: a time typed last is taken even when no key event reported it.
        const float typedStart = FieldTime(dialog, 4), typedEnd = FieldTime(dialog, 5);
        // The end is moved out to the whole track before the start is set, so a new start is not
        // set against the old end. Going from 10-20 seconds to 30-40, the start becomes 30 while
        // the end is the track's last second, and then the end becomes 40.
        TRC_SetEnd(sRange, seconds, false);
        TRC_SetStart(sRange, std::min(typedStart, seconds), false);
        TRC_SetEnd(sRange, std::min(typedEnd, seconds), false);
        CDTrackEntry& entry = tracks[track];
        entry.partial = 1;
        // Kept as whole frames, with the fraction dropped: 1.5 seconds are frame 66,150.
        entry.rangeStart = int32_t(sRange->trcStart * kCDRate);
        entry.rangeEnd = int32_t(sRange->trcEnd * kCDRate);
    }
    TRC_Kill(sRange);
    sRange = nullptr;
    DisposeDialog(dialog);
    SetPort(saved);
    return item == 1;
}

// ---------------------------------------------------------------------------------------------
// The track dialog.

namespace
{
// Builds every row anew from the table, row i for track i, so a row number can be used as a table
// index. The selection is lost with the old rows; DoImportCDDialog's `rebuild` puts it back.
void FillTrackList(ListHandle list)
{
    ListBounds visible{};
    GetListVisibleCells(list, &visible);
    const int16_t top = visible.top;
    // Drawing is off while the rows are replaced, so the list does not flicker through its
    // half-filled states.
    LSetDrawingMode(false, list);
    ListBounds bounds{};
    GetListDataBounds(list, &bounds);
    if (bounds.bottom > 0)
        LDelRow(0, 0, list);
    for (int16_t i = 0; i < numAudioCDTracks; ++i)
    {
        const std::string row = std::string(tracks[i].marked ? "√   " : "     ") + tracks[i].name;
        Str255 cell;
        PStrFromUTF8(row.c_str(), cell);
        const int16_t r = LAddRow(1, i, list);
        LSetCell(cell + 1, cell[0], Cell{r, 0}, list);
    }
    // The list keeps its place across rebuilds.
    GetListVisibleCells(list, &visible);
    LScroll(0, int16_t(top - visible.top), list);
    // The rows are drawn in the list's own 9-point Monaco.
    TextFont(kMonaco);
    TextSize(9);
    LSetDrawingMode(true, list);
    TextFont(systemFont);
    TextSize(12);
}

// While a dialog of its own runs above the track dialog, the shared filter must not hand that
// dialog's clicks to the track list (a click on its OK button would select the row beneath).
class ListAside
{
public:
    // The three globals are saved and then cleared together; the destructor restores them on
    // whatever way the scope is left.
    ListAside() : mList(theList), mActive(gListActive), mFont(gListFont)
    {
        theList = nullptr;
        gListActive = 0;
        gListFont = 0;
    }
    ~ListAside()
    {
        theList = mList;
        gListActive = mActive;
        gListFont = mFont;
    }
    // A copy would restore the globals a second time, possibly after the list is gone.
    ListAside(const ListAside&) = delete;
    ListAside& operator=(const ListAside&) = delete;

private:
    ListHandle mList;
    uint8_t mActive;
    int16_t mFont;
};

// Calls f with each selected row from the top. LGetSelect moves the cell to the next selected one
// at or after it, so stepping one row down continues the search. The callers here only collect the
// numbers and act afterwards, since changing rows during the walk would disturb it.
template <typename F> void ForSelected(ListHandle list, F f)
{
    Cell cell{0, 0};
    while (LGetSelect(true, &cell, list))
    {
        f(cell.v);
        ++cell.v;
    }
}

} // namespace

// Runs the track dialog. Returns 0 when the user wants the import, with the table left filled for
// DoImportCD, or -1 when cancelled or when something is missing, with no tracks left in the table.
int16_t DoImportCDDialog()
{
    if (!RUR_FindAudioCD())
    {
        ErrMessText(
            "Zeph™ was unable to find any mounted Audio Compact Discs.  Place an Audio Compact Disc in your "
            "CD-ROM, wait a few moments, and try again.",
            0);
        return -1;
    }
    FindCDAudioTracks();
    HiliteMenu(0);
    // When the driver is not to stay active it is released for the time of the dialog. Every way
    // out below this point must activate it again.
    const bool release = gSoundOutputDevice == kOutputDeviceDriver && !ASIOKeepActiveInBackgroundPref();
    if (release)
        RUR_ASIOActivateEvent(0);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = GetNewDialog(kImportDialog, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
    {
        RUR_FreeCDTracks();
        if (release)
            RUR_ASIOActivateEvent(1);
        return -1;
    }
    WindowRef window = GetDialogWindow(dialog);
    SetPortDialogPort(dialog);
    ShowWindow(window);
    FixEditTextControls(dialog);
    SetThemeCursor(kThemeArrowCursor);
    ListHandle list = CA_NewMonacoList(dialog, 3);
    if (!list)
    {
        DisposeDialog(dialog);
        SetPort(saved);
        RUR_FreeCDTracks();
        if (release)
            RUR_ASIOActivateEvent(1);
        return -1;
    }
    // The shared list filter works through these globals, so they are set before the dialog's loop
    // and cleared once the list is disposed.
    theList = list;
    gListActive = 1;
    gListFont = kMonaco;
    SetDialogItemControlValue(dialog, 18, ThePreferences().gOpenRippedTracks ? 1 : 0);
    FillTrackList(list);
    DrawListDialog(dialog, list, false);

    int16_t result = 1; // still running
    DialogItemIndex item = 0;
    // The rows are made anew after every change; the selection stays as it was.
    auto rebuild = [&]()
    {
        std::vector<int16_t> selected;
        ForSelected(list, [&](int16_t r) { selected.push_back(r); });
        SetPortDialogPort(dialog);
        FillTrackList(list);
        for (int16_t r : selected)
            if (r < numAudioCDTracks)
                LSetSelect(true, Cell{r, 0}, list);
        DrawListDialog(dialog, list, false);
    };
    while (result == 1)
    {
        ModalDialog(ListDialogFilter, &item);
        switch (item)
        {
        case 1:
        case 7:
        {
            // Mark or unmark the selected rows; the selection stays.
            std::vector<int16_t> rows;
            // The row numbers are collected before anything changes, because `rebuild` deletes the
            // rows they come from.
            ForSelected(list, [&](int16_t r) { rows.push_back(r); });
            for (int16_t r : rows)
                if (r < numAudioCDTracks)
                    tracks[r].marked = item == 1;
            rebuild();
            break;
        }
        case 9:
        case 10:
            for (int16_t i = 0; i < numAudioCDTracks; ++i)
                tracks[i].marked = item == 9;
            rebuild();
            break;
        case 11:
        {
            std::vector<int16_t> rows;
            ForSelected(list, [&](int16_t r) { rows.push_back(r); });
            // Covers all the name questions below, one for each selected track.
            const ListAside aside;
            for (int16_t r : rows)
            {
                if (r >= numAudioCDTracks)
                    continue;
                Str255 text;
                PStrFromUTF8(tracks[r].name, text);
                if (APM_PollUserETString(
                        "Name Track", "Please name this track...", "",
                        "The name you provide for this track on the CD will be used when the "
                        "file is saved to disk.",
                        text) == 0)
                {
                    // An empty name keeps the old one. A new one is shown in the list and later
                    // becomes the file's name.
                    const std::string name = PascalToUTF8(text);
                    if (!name.empty())
                        std::snprintf(tracks[r].name, sizeof tracks[r].name, "%s", name.c_str());
                }
            }
            rebuild();
            break;
        }
        case 18:
            // The preference changes at once, so cancelling the dialog does not take it back.
            ThePreferences().gOpenRippedTracks = ThePreferences().gOpenRippedTracks ? 0 : 1;
            SetDialogItemControlValue(dialog, 18, ThePreferences().gOpenRippedTracks);
            break;
        case 8:
        case kFilterListDoubleItem:
        {
            int16_t row = 0;
            if (!ListSelectedRow(list, &row) || row >= numAudioCDTracks)
                break;
            {
                // Its own block, so that the list is the active one again before the rows are
                // rebuilt.
                const ListAside aside;
                // Accepting a range also marks the track for import; leaving the range dialog in
                // another way leaves it unmarked.
                tracks[row].marked = CDImportXTrackPartial(row) ? 1 : 0;
            }
            rebuild();
            break;
        }
        case 6:
        {
            bool any = false;
            for (int16_t i = 0; i < numAudioCDTracks; ++i)
                any = any || tracks[i].marked;
            // The dialog closes for an import only when there is something to import; otherwise it
            // explains and stays open.
            if (any)
                result = 0;
            else
                ErrMessText(
                    "No tracks have been marked.  Please mark some tracks for importing and try again.", 0);
            break;
        }
        case 2:
            result = -1;
            break;
        case kFilterRedrawItem:
            DrawListDialog(dialog, list, false);
            break;
        default:
            break;
        }
    }
    LDispose(list);
    theList = nullptr;
    gListActive = 0;
    gListFont = 0;
    DisposeDialog(dialog);
    SetPort(saved);
    // After a result of 0 the table must survive, since DoImportCD still needs the marks, names
    // and ranges.
    if (result == -1)
        RUR_FreeCDTracks();
    if (release)
        RUR_ASIOActivateEvent(1);
    SetThemeCursor(kThemeArrowCursor);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Opening track files and disc images.

Boolean RUR_IsDiscImage(const FSSpec& spec)
{
    return platform::cdvolume::IsDiscImageName(RUR_WholeFileName(spec));
}

Boolean RUR_IsCDTrackFile(const FSSpec& spec)
{
    // The volume says what the file is: an audio CD volume gives its track files the track file type
    // (and its listing of the disc another).
    XVolumeParam pb{};
    // The volume index stays 0 in the cleared block, so the volume is looked up by its number.
    pb.ioVRefNum = spec.vRefNum;
    FInfo info{};
    return PBXGetVolInfoSync(&pb) == noErr && pb.ioVFSID == platform::cdvolume::kAudioCDFileSystemID &&
           FSpGetFInfo(&spec, &info) == noErr && info.fdType == platform::cdvolume::kTrackFileType;
}

// Imports one track file to a scratch disk and opens it as an unsaved document. True only when the
// current document really is the new file.
Boolean RUR_OpenCDTrack(const StandardFileReply& reply)
{
    CDTrackEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", RUR_WholeFileName(reply.sfFile).c_str());
    entry.trackFile = reply.sfFile;
    // This record lives on the stack and is not entered in the table, so RUR_FreeCDTracks does not
    // try to delete it.
    CDImportRecord record{};
    FillSoundDescription(record.soundDescription);
    record.source = reply.sfFile;
    // The destination: the first scratch disk's folder, under a name from the clock.
    char name[64];
    std::snprintf(name, sizeof name, "RUR.temp%ld", long(TickCount()));
    // Without a scratch disk the root folder of volume 0 is used.
    record.destination = FSSpec{
        numDrives > 0 ? drives[0].vRefNum : int16_t(0), numDrives > 0 ? drives[0].dirID : fsRtDirID, {}};
    SetSpecName(&record.destination, name);
    entry.importRecord = &record;
    // Track -1 has no table entry and so no range: the whole track is copied.
    const int16_t result = CDImporter(&entry, 0, true, -1);
    if (result != 0 || numRURWin == 0 || currRURWin < 0)
        return false;
    // The document is the track, not the temporary file: titled with the track's name, changed, and
    // asking for a name when it is saved.
    RURWin* w = &gafmWin[currRURWin];
    // CDImporter also returns 0 when the user gives up at a name question. The current window is
    // then some other document, which must not be retitled.
    if (!RUR_SameFile(w->fileSpec, record.destination))
        return false;
    PStrFromUTF8(entry.name, w->title);
    if (w->window)
        SetWTitle(w->window, w->title);
    // Marked as changed so that closing it asks about saving, and mustSaveAs makes that ask for a
    // name in place of the temporary one.
    w->modified = 1;
    w->mustSaveAs = 1;
    RUR_MaintainMenus();
    return true;
}

// Mounts the image as a CD volume and runs the same dialog and import as for a disc. True only
// when the user chose to import and no track failed. The image is left mounted afterwards, until a
// later call unmounts it.
Boolean RUR_OpenDiscImage(const StandardFileReply& reply)
{
    std::string path;
    {
        FSRef ref{};
        uint8_t buffer[4096];
        if (FSpMakeFSRef(&reply.sfFile, &ref) != noErr || FSRefMakePath(&ref, buffer, sizeof buffer) != noErr)
        {
            ErrMessText(("The disc image " + RUR_Quoted(RUR_WholeFileName(reply.sfFile)) +
                         " could not be opened: its file cannot be found.")
                            .c_str(),
                        0);
            return false;
        }
        path = reinterpret_cast<const char*>(buffer);
    }
    // One image at a time, as one disc in a drive: the image mounted before goes unless a file of it
    // is still open.
    platform::cdvolume::UnmountDiscImages();
    std::string error;
    // 0 means the image could not be mounted, and `error` then holds the text for the user.
    if (platform::cdvolume::MountDiscImage(path, &error) == 0)
    {
        ErrMessText(error.c_str(), 0);
        return false;
    }
    if (DoImportCDDialog() == 0)
        return DoImportCD() == 0;
    return false;
}
