/*
 * Opens audio files into slots of the availRUR table and closes them again. An open takes a free
 * record, settles a type code from Finder info, the first bytes or the name, maps it to a format,
 * opens the data fork and runs the header reader installed for that format. With a window, it also
 * allocates the overview and fills in the window. A record is free while its dataRef is 0, so
 * failure paths and RUR_Kill must put it back to 0. The table must be allocated and the readers
 * installed before the first open.
 */
#include "editor/documents/rur.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/documents_upcalls.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_file_stamps.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_sm.h"
#include "platform/base/byte_order.h"
#include "platform/files/resources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using platform::FourCC;

namespace
{

// Format codes index both tables directly, so usable codes run from 0 to 10. The workspace format
// is held apart in sWorkspaceReader.
constexpr int16_t kFormatSlots = 11;
RURHeaderReader sHeaderReaders[kFormatSlots] = {};
RURSampleReader sSampleReaders[kFormatSlots] = {};
RURSampleReader sWorkspaceReader = nullptr;

constexpr OSType kTypeAIFF = FourCC("AIFF"), kTypeAIFC = FourCC("AIFC"), kTypeWAVE = FourCC("WAVE"),
                 kTypeDotWAV = FourCC(".WAV"), kTypePAF = FourCC(" paf"), kTypeSd2f = FourCC("Sd2f"),
                 kTypeRedB = FourCC("redB"), kTypeIRcf = FourCC("IRcf"), kTypeMooV = FourCC("MooV"),
                 kTypeSfil = FourCC("sfil"), kTypeULAW = FourCC("ULAW"), kTypeDvc = FourCC("dvc!"),
                 kTypeUnknown = FourCC("????"), kTypeBlank = FourCC("    ");
constexpr OSType kCreatorSSOL = FourCC("SSOL"), kCreatorCDa2 = FourCC("CDa2"), kCreatorZeph = FourCC("veVA");

// A folder, FIFO or device is not opened at all (a FIFO would block the open until some process
// wrote to it): -1 after a message that says why.
int16_t RefuseNonFile(const FSSpec& spec)
{
    ErrMessText(("Zeph™ cannot open \"" + RUR_ShortFileName(spec) +
                 "\": it is not a plain file (a folder, a pipe or a device).")
                    .c_str(),
                0);
    return -1;
}

// Any code not listed here, sfil and ULAW among them, ends as the movie format unless IsAIFF
// accepts the file, so the result is never "unknown".
int16_t FormatForType(OSType type, OSType creator, const StandardFileReply* reply)
{
    if (type == kTypeAIFF || type == kTypeAIFC)
        return creator == kCreatorSSOL ? kRURFileSonicAIFF : kRURFileAIFF;
    if (type == kTypeWAVE || type == kTypeDotWAV)
        return kRURFileWAVE;
    if (type == kTypePAF)
        return kRURFileParis;
    if (type == kTypeSd2f)
        return creator == kCreatorCDa2 ? kRURFileJamImage : kRURFileSDII;
    if (type == kTypeRedB || type == kTypeIRcf)
        return kRURFileRedbook;
    return IsAIFF(reply) ? kRURFileAIFF : kRURFileQuickTime;
}

// Frees a record whose open failed after its data fork was opened.
int16_t FailOpen(RURFile* file)
{
    if (file->dataRef != 0)
    {
        const OSErr err = FSClose(file->dataRef);
        if (err != noErr)
            FileErrorText(err, "Closing audio document after failing to open it. ");
    }
    // Cleared even when FSClose reports an error; otherwise RUR_TakeFreeRecord would count the
    // slot as taken from then on.
    file->dataRef = 0;
    return -1;
}

} // namespace

// A second install for the same code replaces the first, and a code out of range is ignored
// without a message. For the workspace format the header argument is dropped, so RUR_HeaderReader
// gives null for it.
void RUR_InstallFormat(int16_t format, RURHeaderReader header, RURSampleReader samples)
{
    if (format == kRURFileWorkspace)
        sWorkspaceReader = samples;
    else if (format >= 0 && format < kFormatSlots)
    {
        sHeaderReaders[format] = header;
        sSampleReaders[format] = samples;
    }
}

RURHeaderReader RUR_HeaderReader(int16_t format)
{
    return (format >= 0 && format < kFormatSlots) ? sHeaderReaders[format] : nullptr;
}

RURSampleReader RUR_SampleReader(int16_t format)
{
    if (format == kRURFileWorkspace)
        return sWorkspaceReader;
    return (format >= 0 && format < kFormatSlots) ? sSampleReaders[format] : nullptr;
}

// Works on the last four characters first, then on the whole extension. "take.aiff" ends in "AIFF"
// and gives AIFF, while "take.aifc" matches no four-character test, is found in the table as
// "AIFC" and gives MooV. A Finder type of AIFC, by contrast, goes to the AIFF readers through
// FormatForType.
OSType ResolveExtensionSuffix(const StandardFileReply* reply)
{
    std::string name = RUR_ShortFileName(reply->sfFile);
    // Only ASCII is raised to capitals; bytes from 128 up belong to other characters and stay as
    // they are.
    for (char& c : name)
        if (uint8_t(c) < 128)
            c = char(std::toupper(uint8_t(c)));
    // Must come before the substr below: for a shorter name, size() - 4 would wrap to a huge
    // position and substr would throw.
    if (name.size() < 4)
        return kTypeUnknown;
    const std::string last = name.substr(name.size() - 4);
    if (last == ".AIF" || last == "AIFF")
        return kTypeAIFF;
    if (last == ".M4A" || last == ".M4P" || last == ".MOV" || last == ".MP3" || last == ".MPG" ||
        last == "MPEG")
        return kTypeMooV;
    if (last == ".PAF")
        return kTypePAF;
    if (last == ".SD2")
        return kTypeSd2f;
    if (last == ".WAV")
        return kTypeDotWAV;
    // The other sound and movie files the movie layer reads, by their whole extensions: files that
    // other programs write carry no Finder type, so their names are all there is to know them by.
    static const char* const kMovieExtensions[] = {"3G2", "3GP",  "AAC",  "AC3",  "AIFC", "AMR", "APE", "ASF",
                                                   "AVI", "CAF",  "FLAC", "M4B",  "M4V",  "MKA", "MKV", "MP2",
                                                   "MP4", "OGA",  "OGG",  "OPUS", "RF64", "SND", "SPX", "TTA",
                                                   "W64", "WEBM", "WMA",  "WMV",  "WV"};
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        for (const char* extension : kMovieExtensions)
            if (name.compare(dot + 1, std::string::npos, extension) == 0)
                return kTypeMooV;
    return kTypeUnknown;
}

// True only for a file with no Finder type whose name ends in lower-case ".aif" or ".aiff" with
// something before it. A failure to read the Finder info counts as no.
Boolean IsAIFF(const StandardFileReply* reply)
{
    const std::string name = RUR_ShortFileName(reply->sfFile);
    auto endsWith = [&name](const char* suffix)
    {
        // The length is compared first because name.size() - n would wrap for a name shorter than
        // the suffix.
        const size_t n = std::strlen(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    if (name.size() <= 4 || !(endsWith(".aif") || endsWith(".aiff")))
        return false;
    FInfo info{};
    const OSErr err = FSpGetFInfo(&reply->sfFile, &info);
    if (FileErrorText(err, "Getting file info."))
        return false;
    return info.fdType == 0;
}

// Returns 0 for an AIFF container, 2 for a WAVE and 255 for everything else, including a file that
// cannot be opened or holds fewer than twelve bytes. The callers compare with 0 and 2, so these
// values must stay in step with them.
int16_t RUR_LookInsideFile(const StandardFileReply* reply)
{
    int16_t ref = 0;
    if (FSpOpenDF(&reply->sfFile, fsRdPerm, &ref) != noErr)
        return 255;
    uint8_t head[12];
    int32_t count = 12;
    const OSErr err = FSRead(ref, &count, head);
    FSClose(ref);
    if (err != noErr || count < 12)
        return 255;
    // Bytes 4 to 7 hold the container's length and are not compared. Testing three letters at
    // offset 8 lets both "AIFF" and "AIFC" through.
    if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIF", 3) == 0)
        return 0;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return 2;
    return 255;
}

namespace
{

FSFileStamp sOpenedStamps[kRURFileCount]; // by record slot

} // namespace

void RUR_NoteOpenedStamp(const RURFile* file)
{
    const ptrdiff_t slot = availRUR && file ? file - availRUR : -1;
    if (slot < 0 || slot >= kRURFileCount)
        return;
    // Emptied before the read and again if the read fails, so the stamp of the slot's previous
    // file never stands for this one. Temporary files keep an empty stamp.
    FSFileStamp& stamp = sOpenedStamps[slot];
    stamp = FSFileStamp{};
    if (!file->temporary && file->dataRef != 0 && FSGetForkStamp(file->dataRef, &stamp) != noErr)
        stamp = FSFileStamp{};
}

void RUR_ForgetOpenedStamp(const RURFile* file)
{
    const ptrdiff_t slot = availRUR && file ? file - availRUR : -1;
    if (slot >= 0 && slot < kRURFileCount)
        sOpenedStamps[slot] = FSFileStamp{};
}

FSFileStamp RUR_OpenedStamp(const RURFile* file)
{
    const ptrdiff_t slot = availRUR && file ? file - availRUR : -1;
    return slot >= 0 && slot < kRURFileCount ? sOpenedStamps[slot] : FSFileStamp{};
}

// Gives the lowest free slot but does not reserve it: the record stays free until its dataRef is
// set, so a second call before that returns the same record.
RURFile* RUR_TakeFreeRecord()
{
    for (int16_t i = 0; i < kRURFileCount; ++i)
        if (availRUR[i].dataRef == 0)
        {
            std::memset(&availRUR[i], 0, sizeof availRUR[i]);
            // The stamps live in an array beside the table, so clearing the record does not reach
            // them.
            RUR_ForgetOpenedStamp(&availRUR[i]);
            return &availRUR[i];
        }
    ErrMessText(
        "Zeph™ cannot open another audio file: too many audio files are open.  Close some audio document "
        "windows and try again.",
        0);
    return nullptr;
}

// Repeats the type detection in RUR_New step by step, so a change to the order or the tests in one
// must be made in the other too.
int16_t DetermineFileType(const FSSpec& spec)
{
    StandardFileReply reply{};
    reply.sfGood = true;
    reply.sfFile = spec;
    FInfo info{};
    const OSErr infoErr = FSpGetFInfo(&spec, &info);
    if (!FileErrorText(infoErr, "Getting finder info."))
        reply.sfType = info.fdType;
    // The contents are read only when type and creator are both 0. They then win over the name: a
    // RIFF/WAVE file called "song.aif" is taken as WAVE.
    if (info.fdType == 0 && info.fdCreator == 0 && infoErr == noErr)
    {
        const int16_t inside = RUR_LookInsideFile(&reply);
        if (inside == 0)
            reply.sfType = kTypeAIFF;
        else if (inside == 2)
            reply.sfType = kTypeWAVE;
    }
    if (reply.sfType == kTypeUnknown || reply.sfType == kTypeBlank || reply.sfType == 0)
        reply.sfType = ResolveExtensionSuffix(&reply);
    return FormatForType(reply.sfType, info.fdCreator, &reply);
}

// The reply is changed on the way: its sfType is replaced by the Finder type, then perhaps by the
// type found in the contents or the name. The caller's own sfType is kept at first only if the
// Finder info cannot be read.
int16_t RUR_New(StandardFileReply* reply, RURWin* window)
{
    RURFile* file = RUR_TakeFreeRecord();
    if (!file)
        return -1;
    const int16_t slot = int16_t(file - availRUR);
    file->spec = reply->sfFile;
    // The readers' messages name the file they read.
    const RUROpeningFileName opening(RUR_WholeFileName(file->spec));

    FInfo info{};
    const OSErr infoErr = FSpGetFInfo(&file->spec, &info);
    // Nothing is open yet and dataRef is still 0, so the record is free again without FailOpen.
    if (infoErr == notAFileErr)
        return RefuseNonFile(file->spec);
    if (!FileErrorText(infoErr, "Getting finder info."))
        reply->sfType = info.fdType;
    if (info.fdType == 0 && info.fdCreator == 0 && infoErr == noErr)
    {
        const int16_t inside = RUR_LookInsideFile(reply);
        if (inside == 0)
            reply->sfType = kTypeAIFF;
        else if (inside == 2)
            reply->sfType = kTypeWAVE;
    }
    if (reply->sfType == kTypeUnknown || reply->sfType == kTypeBlank || reply->sfType == 0)
        reply->sfType = ResolveExtensionSuffix(reply);
    file->format = FormatForType(reply->sfType, info.fdCreator, reply);

    file->frames = 0;
    file->dataOffset = 0;
    file->channels = 0;
    file->compressionType = FourCC("raw ");
    file->compressionRatio = 1.0;
    // No resource fork is marked by -1, not 0: RUR_Kill closes any other value, so the 0 left by
    // clearing the record would make it close reference 0.
    file->resRef = -1;
    file->temporary = 0;
    file->noSplit = 0;
    file->leftSplitRef = file->rightSplitRef = 0;

    // Shared read and write access is tried first. If permission is refused, the second open asks
    // for whatever access is allowed, so a locked file can still be read.
    OSErr err = FSpOpenDF(&file->spec, fsRdWrShPerm, &file->dataRef);
    if (err == afpAccessDenied || err == permErr || err == wrPermErr)
        err = FSpOpenDF(&file->spec, fsCurPerm, &file->dataRef);
    // The result -1310 does not stop the open for the types dvc! and MooV; for other types it is
    // reported below like any other error.
    if (err == -1310 && (reply->sfType == kTypeDvc || reply->sfType == kTypeMooV))
        err = noErr;
    else if (err == notAFileErr)
    {
        file->dataRef = 0;
        return RefuseNonFile(file->spec);
    }
    else if (err != noErr)
    {
        file->dataRef = 0;
        FileErrorText(err, ("Opening \"" + RUR_OpeningFileName() + "\" to read its audio.").c_str());
        // A file of type sfil goes on with dataRef 0, so later steps cannot assume an open data
        // fork; the test for an empty file checks dataRef first.
        if (reply->sfType != kTypeSfil)
            return -1;
    }

    // A file of no bytes holds no header to read: it is called empty, not damaged. (A Sound Designer II
    // file's description is in its resources, so its data may be empty; the movie import words its own
    // refusal, the file named.)
    int64_t size = -1;
    const bool headerInData = file->format == kRURFileAIFF || file->format == kRURFileSonicAIFF ||
                              file->format == kRURFileWAVE || file->format == kRURFileParis;
    // If the size cannot be read the file is not called empty, and the header reader decides.
    if (file->dataRef != 0 && headerInData && GetEOF(file->dataRef, &size) == noErr && size == 0)
    {
        ErrMessText(("Zeph™ cannot open \"" + RUR_OpeningFileName() +
                     "\": the file is empty (it holds no bytes).  If it should hold sound, open another copy "
                     "of it (the one it was copied from, a backup).")
                        .c_str(),
                    0);
        return FailOpen(file);
    }
    // Formats above kRURFileJamImage pass without a header read. For the others, a missing reader
    // means an unsupported type, and a reader that returns false ends the open.
    if (file->format != kRURFileSystem7 && file->format <= kRURFileJamImage)
    {
        RURHeaderReader reader = RUR_HeaderReader(file->format);
        if (!reader)
        {
            ErrMessText(("\"" + RUR_OpeningFileName() +
                         "\": Zeph™ does not support this file type.  A WAVE or AIFF copy made by another "
                         "program may open.")
                            .c_str(),
                        0);
            return FailOpen(file);
        }
        if (!reader(file, window))
            return FailOpen(file);
    }

    // 32-bit documents are made and saved here, so 32-bit files must open again.
    if (file->bits > 32)
    {
        ErrMessText(("\"" + RUR_OpeningFileName() +
                     "\": This version of Zeph does not support audio documents greater than 32 bits.  " +
                     RUR_FormatErrorAdvice(kFormatWaveBits))
                        .c_str(),
                    0);
        return FailOpen(file);
    }
    // The format is relabelled only after the reader has run, because the reader was chosen by the
    // earlier value. Type ULAW, for example, comes out of FormatForType as the movie format and
    // becomes kRURFileAU here.
    if (reply->sfType == kTypeWAVE && file->format != kRURFileQuickTime) // an imported WAVE reads as AIFF
        file->format = kRURFileWAVE;
    else if (reply->sfType == kTypeSfil)
        file->format = kRURFileSystem7;
    else if (reply->sfType == kTypeULAW)
        file->format = kRURFileAU;

    // What the file is as it opens, for a save to tell whether another program changed it since.
    RUR_NoteOpenedStamp(file);

    // Without a window the record is ready to be read, but no overview is allocated.
    if (!window)
        return slot;

    window->editList->length = file->frames;
    window->editList->channels = file->channels;
    window->editList->rate = file->rate;
    window->selChannel = file->channels == 2 ? 2 : 0;

    file->overviewHolder = reinterpret_cast<RUROverviewHolder*>(ZephNewPtrClear(sizeof(RUROverviewHolder)));
    if (file->overviewHolder)
    {
        // One overview block covers 256 samples over all channels, rounded up. 1000 stereo frames
        // are 2000 samples, so (2000 + 255) / 256 = 8 blocks: 8 * 8 + 256 = 320 bytes at 16 bits,
        // 8 * 16 + 256 = 384 above that. The 64-bit cast keeps frames times channels from
        // overflowing.
        const int64_t blocks = (int64_t(file->frames) * file->channels + 255) / 256;
        file->overviewHolder->overview = ZephNewPtrClear(Size(blocks * (file->bits > 16 ? 16 : 8) + 256));
    }
    if (!file->overviewHolder || !file->overviewHolder->overview)
    {
        ErrMessText(("\"" + RUR_OpeningFileName() +
                     "\": There is not enough memory to open this audio document.  Close other documents or "
                     "programs and try again.")
                        .c_str(),
                    0);
        // The holder may exist without its buffer, so it is freed by itself and its pointer
        // cleared before the slot is given back.
        if (file->overviewHolder)
            ZephDisposePtr(reinterpret_cast<Ptr>(file->overviewHolder));
        file->overviewHolder = nullptr;
        return FailOpen(file);
    }

    // Set after the last step that can fail. The window only borrows the reference: RUR_Kill
    // closes it, and the number kept in the window is then stale.
    window->sourceRefNum = file->dataRef;
    window->fileType = file->format;
    window->compressionType = file->compressionType;
    window->compressionRatio = file->compressionRatio;
    window->bits = file->bits;
    window->rate = file->rate;
    return slot;
}

// Does nothing when close is false or the record is already closed, so a repeated call is
// harmless. Errors on the way are reported but do not stop the rest, so the slot is freed in any
// case.
void RUR_Kill(RURFile* file, Boolean close)
{
    if (!close || !file || file->dataRef == 0)
        return;
    OSErr err = FSClose(file->dataRef);
    if (err != noErr && err != fnOpnErr)
        FileErrorText(err, "Closing the closed document's audio file.");
    if (file->resRef != -1)
    {
        FSClose(file->resRef);
        file->resRef = -1;
    }
    // Each scratch file is closed before it is deleted, as an open file would be refused as busy.
    if (gSoundOutputDevice == kOutputDeviceDAE && file->channels == 2 && !file->noSplit)
    {
        if (file->leftSplitRef != 0)
        {
            FSClose(file->leftSplitRef);
            FileErrorText(FSpDelete(&file->leftSplit),
                          "Deleting the closed document's left channel scratch file.");
            file->leftSplitRef = 0;
        }
        if (file->rightSplitRef != 0)
        {
            FSClose(file->rightSplitRef);
            FileErrorText(FSpDelete(&file->rightSplit),
                          "Deleting the closed document's right channel scratch file.");
            file->rightSplitRef = 0;
        }
    }
    // Called before the slot becomes free: the next file opened here gets the same record address,
    // and decoder state still tied to it could be mistaken for that file's.
    if (RURFileForgetter forget = TheDocumentsUpcalls().formats.forgetCompressed)
        forget(file);
    file->dataRef = 0; // free from here on, also for the deletion below
    // A temporary file that is already gone has nothing left to delete.
    if (file->temporary == 1)
    {
        // The program's own file: another program that has it open (another Zeph reading the old
        // audio of a file saved here) keeps reading what it has open.
        if (const OSErr deleted = FSpDeleteOwnFile(&file->spec); deleted != fnfErr)
            FileErrorText(deleted, "Deleting the closed document's scratch file.");
        // The old audio of a saved file, kept under its save's temporary name while this record
        // read it: gone now, so no longer for the next start to remove.
        if (file->spec.name[0] >= 13 && std::memcmp(file->spec.name + 1, "ZephSaveTEMP.", 13) == 0)
            RUR_ForgetSaveTemporary(file->spec);
    }
    if (file->overviewHolder)
    {
        // The buffer goes first, because its only pointer here is inside the holder.
        if (file->overviewHolder->overview)
            ZephDisposePtr(file->overviewHolder->overview);
        ZephDisposePtr(reinterpret_cast<Ptr>(file->overviewHolder));
        file->overviewHolder = nullptr;
    }
}

// Asks the catalog for entry 1, 2, 3 and so on. The first error of any kind ends the list, so a
// failure part way gives a shorter list, not a message.
std::vector<RURFolderFile> RUR_PlainFilesIn(int16_t vRefNum, int32_t dirID)
{
    std::vector<RURFolderFile> files;
    for (int16_t index = 1;; ++index)
    {
        RURFolderFile file{};
        // A fresh block each turn, because the call writes its results over the fields, the
        // directory ID among them.
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = file.name;
        pb.hFileInfo.ioVRefNum = vRefNum;
        pb.hFileInfo.ioDirID = dirID;
        pb.hFileInfo.ioFDirIndex = index;
        if (PBGetCatInfoSync(&pb) != noErr)
            break;
        if ((pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) || (pb.hFileInfo.ioFlFndrInfo.fdFlags & kIsAlias))
            continue;
        file.info = pb.hFileInfo.ioFlFndrInfo;
        files.push_back(file);
    }
    return files;
}

OSErr RUR_FastRemoveTemps(int16_t vRefNum, int32_t dirID)
{
    // The folder is listed once before anything is deleted, so deleting cannot shift the catalog's
    // order under the walk; links are skipped (never followed), and a busy file is matched to its
    // record by its full identity and closed first.
    for (const RURFolderFile& file : RUR_PlainFilesIn(vRefNum, dirID))
    {
        // Type, creator and name must all match. Names are Pascal strings, with the length in byte
        // 0 and text from byte 1, so "RUR.temp12" passes and a name under eight characters is
        // turned away before the compare.
        const bool ours = (file.info.fdType == kTypeAIFF || file.info.fdType == kTypeSd2f ||
                           file.info.fdType == kTypeMooV) &&
                          file.info.fdCreator == kCreatorZeph && file.name[0] >= 8 &&
                          std::memcmp(file.name + 1, "RUR.temp", 8) == 0;
        if (!ours)
            continue;
        FSSpec spec;
        const OSErr specErr = FSMakeFSSpec(vRefNum, dirID, file.name, &spec);
        if (specErr == bdNamErr || FileErrorText(specErr, "Finding the temporary file to remove."))
            continue;
        // Only a busy file leads to the search of the table; after success or any other error the
        // loop moves on silently.
        if (FSpDelete(&spec) != fBsyErr || !availRUR)
            continue;
        for (int i = 0; i < kRURFileCount; ++i)
            if (availRUR[i].dataRef != 0 && RUR_SameFile(availRUR[i].spec, spec))
            {
                RUR_Kill(&availRUR[i], true);
                FSpDelete(&spec); // gone already when the record was temporary
                break;
            }
    }
    return FlushVol(nullptr, vRefNum);
}

// A null record, an unallocated table or a pointer outside the table gives -1. The record need not
// be open.
int16_t APM_FindRURNum(const RURFile* file)
{
    if (!file || !availRUR || file < availRUR || file >= availRUR + kRURFileCount)
        return -1;
    return int16_t(file - availRUR);
}
