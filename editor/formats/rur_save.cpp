#include "editor/formats/rur_save.h"

#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_file_stamps.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_queued.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_aiff.h"
#include "editor/formats/rur_au.h"
#include "editor/formats/rur_compression.h"
#include "editor/formats/rur_dither.h"
#include "editor/formats/rur_encode.h"
#include "editor/formats/rur_mp3.h"
#include "editor/formats/rur_paris.h"
#include "editor/formats/rur_quicktime.h"
#include "editor/formats/rur_sdii.h"
#include "editor/formats/rur_system7.h"
#include "editor/formats/rur_wave.h"
#include "platform/alert/alert.h"
#include "platform/base/byte_order.h"
#include "platform/files/files.h"
#include "platform/files/resources.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using platform::FourCC;

namespace
{

constexpr OSType kCreatorZeph = FourCC("veVA");
constexpr OSType kCreatorSonic = FourCC("SSOL");
constexpr OSType kTypeAIFF = FourCC("AIFF");
constexpr OSType kTypeWAVE = FourCC("WAVE");
constexpr OSType kTypeRedbook = FourCC("redB");
constexpr OSType kTypeAu = FourCC("ULAW");
constexpr OSType kCreatorParis = FourCC("PrsA");
constexpr OSType kTypeParis = FourCC(" paf");
constexpr OSType kTypeSDII = FourCC("Sd2f");
constexpr OSType kCreatorJam = FourCC("CDa2");
constexpr OSType kTypeSystem7 = FourCC("sfil");
constexpr OSType kCreatorSystem7 = FourCC("movr");
constexpr OSType kSaveTwos = FourCC("twos");

// What a format is written as: its Finder creator and type. MP3 and movies, which have no entry, have
// writers of their own (LAMEEncode, RUR_SaveQuickTime).
struct OutputKind
{
    int16_t format;
    OSType creator;
    OSType type;
};

const OutputKind kOutputs[] = {
    {kRURFileAIFF, kCreatorZeph, kTypeAIFF},
    {kRURFileWAVE, kCreatorZeph, kTypeWAVE},
    {kRURFileRedbook, kCreatorZeph, kTypeRedbook},
    {kRURFileSonicAIFF, kCreatorSonic, kTypeAIFF},
    {kRURFileAU, kCreatorZeph, kTypeAu},
    {kRURFileParis, kCreatorParis, kTypeParis},
    {kRURFileSDII, kCreatorZeph, kTypeSDII},
    {kRURFileJamImage, kCreatorJam, kTypeSDII},
    {kRURFileSystem7, kCreatorSystem7, kTypeSystem7},
};

// Formats whose file keeps its description (or, for System 7 sound, everything) in the resource fork.
bool UsesResourceFork(int16_t format)
{
    return format == kRURFileSDII || format == kRURFileJamImage || format == kRURFileSystem7;
}

// The name of a format whose file keeps a resource fork, as the save messages give it.
const char* ResourceFormatName(int16_t format)
{
    return format == kRURFileJamImage ? "JAM Image" : format == kRURFileSystem7 ? "System 7 sound" : "Sound Designer II";
}

// Whether a file of the target's name can have its resource fork: the fork is kept in a companion
// file named "._" and the file's name, so that name must fit the folder's limit for a name too. A save
// that could not give the fork its name would leave the audio without its description. The target's
// whole name on the disk is left in *name.
bool CompanionNameFits(const FSSpec& target, std::string* name)
{
    uint8_t path[4096];
    if (FSpMakePath(&target, path, sizeof path) != noErr)
        return true; // the save itself reports a target it cannot reach
    const std::string whole = reinterpret_cast<const char*>(path);
    const size_t slash = whole.rfind('/');
    *name = whole.substr(slash + 1);
    const std::string folder = slash == 0 ? std::string("/") : whole.substr(0, slash);
    const long folderLimit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const long limit = folderLimit > 0 ? folderLimit : 255;
    return long(name->size()) + 2 <= limit;
}

const OutputKind* OutputFor(int16_t format)
{
    for (const OutputKind& k : kOutputs)
        if (k.format == format)
            return &k;
    return nullptr;
}

bool ListUses(AAMEditList* list, const RURFile* file)
{
    if (!list)
        return false;
    for (int16_t i = 0; i < list->editCount; ++i)
        if (AAM_Edits(list)[i].file == file)
            return true;
    return false;
}

// Whether a document other than except, or the clipboard, reads from the record.
bool RecordReferenced(const RURFile* file, const RURWin* except)
{
    if (CCP.file == file)
        return true;
    for (int16_t i = 0; i < numRURWin; ++i)
        if (&gafmWin[i] != except && ListUses(gafmWin[i].editList, file))
            return true;
    return false;
}

// The snapshots of a document's undo history, oldest first.
std::vector<RURWin*> UndoSnapshots(const RURWin* document)
{
    std::vector<RURWin*> snapshots;
    RURWin* s = document->undoNewest;
    while (s && s->undoOlder)
        s = s->undoOlder;
    for (; s; s = s->undoNewest)
        snapshots.push_back(s);
    return snapshots;
}

// Whether any document's undo history reads from the record.
bool RecordInUndoHistory(const RURFile* file)
{
    for (int16_t i = 0; i < numRURWin; ++i)
        for (RURWin* s : UndoSnapshots(&gafmWin[i]))
            if (ListUses(s->editList, file))
                return true;
    return false;
}

bool IsAIFF(int16_t format)
{
    return format == kRURFileAIFF || format == kRURFileSonicAIFF;
}

// Whether a record still has the document's source file open.
bool SourceOpen(int16_t refNum)
{
    for (int i = 0; refNum != 0 && availRUR && i < kRURFileCount; ++i)
        if (availRUR[i].dataRef == refNum)
            return true;
    return false;
}

// The files a save reads the document's audio from, checked against what they were when the document
// opened them. A document reads its unedited audio from the file it was opened from as it needs it, so
// a file another program has since changed in place (new audio, or cut short) can no longer give that
// audio back: any save would write the other program's samples into the document's unedited parts, or
// fail half-way. Nothing is written then, and the user is told which file changed and what to do. (A
// file put in the name's place by a rename, as editors and sox save, leaves the one the document has
// open whole: that is asked about only where the save would write over the new file; see
// AskBeforeReplacingNewerFile.) Only the files the document reads now count: audio edited, processed
// or pasted lives in the editor's own workspaces, which no other program writes, and a document whose
// edits have replaced all the audio it read from a changed file saves as ever.
bool RefuseChangedSources(RURWin* document)
{
    AAMEditList* list = document->editList;
    for (int16_t i = 0; list && i < list->editCount; ++i)
    {
        const RURFile* file = AAM_Edits(list)[i].file;
        const FSFileStamp opened = file ? RUR_OpenedStamp(file) : FSFileStamp{};
        if (!file || file->temporary || file->dataRef == 0 || opened.node == 0)
            continue;
        FSFileStamp now{};
        const bool readable = FSGetForkStamp(file->dataRef, &now) == noErr;
        if (readable && now.length == opened.length && now.modifiedNanoseconds == opened.modifiedNanoseconds)
            continue;
        CFStringRef documentName = RUR_CopyDocumentName(document);
        const std::string shorter =
            readable && now.length < opened.length ? " (it is now shorter than it was)" : "";
        ErrMessText(
            ("Zeph\xE2\x84\xA2 did not save the audio document \"" + platform::cf::ToUTF8(documentName) +
             "\": its audio file \"" + RUR_WholeFileName(file->spec) +
             "\" was changed by another program after Zeph\xE2\x84\xA2 opened it" + shorter +
             ", so the parts of the document that Zeph\xE2\x84\xA2 reads from that file are no longer "
             "the audio you opened.  Nothing was written: the document and the file are as they "
             "were.  To work on the file as it is now, close the document without saving and open the "
             "file again.")
                .c_str(),
            0);
        CFRelease(documentName);
        return true;
    }
    return false;
}

// Whether a save may write to the target: when a file the editor has open under the target's name is
// no longer the file that name names (another program saved a new file in its place by a rename, as
// editors and sox do), the user is asked before that newer file is replaced, and Cancel, the default,
// keeps it. The audio the document reads is whole (it is the file the editor has open), so Save As
// under another name is the way to keep both.
bool AskBeforeReplacingNewerFile(const FSSpec& target)
{
    FSFileStamp there{};
    if (FSpGetFileStamp(&target, &there) != noErr)
        return true; // nothing under that name now: nothing of another program's is written over
    for (int i = 0; availRUR && i < kRURFileCount; ++i)
    {
        const RURFile& file = availRUR[i];
        const FSFileStamp opened = RUR_OpenedStamp(&file);
        if (file.dataRef == 0 || file.temporary || opened.node == 0 || !RUR_SameFile(file.spec, target))
            continue;
        if (opened.device == there.device && opened.node == there.node)
            continue;
        const std::string name = RUR_WholeFileName(target);
        const std::string text = "The file \"" + name +
                                 "\" has been changed by another program since Zeph\xE2\x84\xA2 opened it.  "
                                 "Do you want to replace it with this audio document?";
        // Cancel is the default button and the one Escape presses: only a click on Replace replaces.
        AlertStdCFStringAlertParamRec param{};
        GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
        param.movable = false;
        param.helpButton = false;
        param.defaultText = CFSTR("Replace");
        param.cancelText = CFSTR("Cancel");
        param.otherText = nullptr;
        param.defaultButton = kAlertStdAlertCancelButton;
        param.cancelButton = kAlertStdAlertCancelButton;
        CFStringRef question = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        CFStringRef explanation = CFStringCreateWithCString(
            nullptr,
            "The other program's version of the file will be lost; this cannot be undone.  To keep both, "
            "choose Cancel and use Save As\xE2\x80\xA6 to save the document under another name.",
            kCFStringEncodingUTF8);
        DialogRef alert = nullptr;
        DialogItemIndex hit = kAlertStdAlertCancelButton;
        if (CreateStandardAlert(kAlertCautionAlert, question, explanation, &param, &alert) == noErr)
            RunStandardAlert(alert, nullptr, &hit);
        if (question)
            CFRelease(question);
        CFRelease(explanation);
        return hit == kAlertStdAlertOKButton;
    }
    return true;
}

// A plain Save of a Sound Designer II document whose audio has not changed rewrites only the
// resources of its file.
Boolean RewriteSDIIResources(RURWin* document, const FSSpec& target)
{
    const int16_t ref = FSpOpenResFile(&target, fsRdWrPerm);
    if (ref == -1)
    {
        RUR_ReportFormatError(kFormatSDIISaveInPlace);
        return false;
    }
    RUR_WriteSDIIHeader(document, ref);
    CloseResFile(ref);
    document->modified = 0;
    return true;
}

// Writes the format's header; the data offset, or -1 after a failure that ends the save.
int64_t WriteHeader(RURWin* document, int16_t format, int16_t ref, int16_t resRef, OSType compression)
{
    const int16_t bits = document->bits;
    const OSType documentCompression = document->compressionType;
    document->bits = int16_t(TheFileFormats().save.gBitDepthSetting *
                             8);             // every header writer reads the output depth there
    document->compressionType = compression; // and the compression the samples are written with
    Boolean written = true;
    if (format == kRURFileAIFF || format == kRURFileSonicAIFF)
        written = RUR_WriteAIFFHeader(document, ref);
    else if (format == kRURFileWAVE)
        written = RUR_WriteWaveHeader(document, document->bits, ref);
    else if (format == kRURFileAU)
        written = RUR_WriteAuHeader(document, ref);
    else if (format == kRURFileParis)
        written = RUR_WriteParisHeader(document, ref);
    else if (format == kRURFileSDII || format == kRURFileJamImage)
        written = RUR_WriteSDIIHeader(document, resRef);
    document->bits = bits;
    document->compressionType = documentCompression;
    if (!written)
        return -1;
    if (format == kRURFileRedbook || UsesResourceFork(format))
        return 0;
    int64_t offset = 0;
    if (FileErrorText(GetFPos(ref, &offset), "Getting offset into samples."))
        return -1;
    return offset;
}

// Once a later save of the same document has put its audio in the target, the copy kept by an earlier
// failed save of it there is out of date: it is deleted. A kept copy of another document, or of another
// target, stays; so does every kept copy when the run ends, since it may be the only copy of that audio.
void ForgetKeptTemporaries(const FSSpec& target, uint32_t document)
{
    std::vector<KeptTemporary>& kept = TheFileFormats().save.sKept;
    for (auto it = kept.begin(); it != kept.end();)
    {
        if (it->document == document && RUR_SameFile(it->target, target))
        {
            FSpDeleteOwnFile(&it->temp);
            it = kept.erase(it);
        }
        else
            ++it;
    }
}

// The document is now the saved file, as when opened from it: named after it (its long name too), and
// no longer a file that needs Save As.
void NameAfterSavedFile(RURWin* document, const FSSpec& saved)
{
    document->fileSpec = saved;
    std::memcpy(document->title, saved.name, size_t(saved.name[0]) + 1);
    FSpMakeFSRef(&saved, &document->fileRef);
    std::string longName;
    if (RUR_LongFileName(saved, &longName))
        RUR_SetDisplayName(document, longName);
    else
        RUR_ClearDisplayName(document);
    document->mustSaveAs = 0;
}

// Opens the saved file in the document's place: its audio, markers, loops and regions come from
// the new file; the records the document read before are closed unless something else reads them.
// When the new file cannot be opened the document keeps reading its old audio.
void Reopen(RURWin* document, const FSSpec& saved)
{
    const RURHeaderRecord header = RUR_NewHeaderRecord();
    if (!header)
        return;
    RURWin* scratch = header.get();
    StandardFileReply reply{};
    reply.sfGood = true;
    reply.sfFile = saved;
    int16_t slot = RUR_New(&reply, scratch);
    // The new record's overview starts out empty: it is filled as opening the file fills it, from
    // the stored one or by reading the file, before the document leaves its old audio (which it
    // keeps when that fails). Hidden documents draw nothing and get none, as their workspaces do.
    if (slot >= 0 && !document->hidden && RUR_RecalculateRedux(scratch, &availRUR[slot], false) == -1)
    {
        RUR_Kill(&availRUR[slot], true);
        slot = -1;
    }
    if (slot >= 0)
    {
        RURFile* file = &availRUR[slot];
        AAMEditList* list = document->editList;
        // The history's states read the old files, which are closed below: the reopened document
        // starts a history of its own, as one opened from the new file does. The files only the
        // history read are closed too (among them, when an edit took the opened file out of the
        // document, the replaced version of the saved file, which goes with its record).
        std::vector<RURFile*> old;
        for (RURWin* s : UndoSnapshots(document))
            for (int16_t i = 0; s->editList && i < s->editList->editCount; ++i)
                if (RURFile* f = AAM_Edits(s->editList)[i].file;
                    std::find(old.begin(), old.end(), f) == old.end())
                    old.push_back(f);
        RUR_WinDisposeUndoChain(document);
        while (list->editCount > 0)
        {
            RURFile* f = AAM_Edits(list)[list->editCount - 1].file;
            if (std::find(old.begin(), old.end(), f) == old.end())
                old.push_back(f);
            AAM_DeleteEdit(list, int16_t(list->editCount - 1), false);
        }
        for (RURFile* f : old)
            if (f && f != file && f->dataRef != 0 && !RecordReferenced(f, nullptr) && !RecordInUndoHistory(f))
                RUR_Kill(f, true);
        const AAMEdit edit{file, 0, file->frames, 0, file->frames};
        AAM_AddEdit(list, &edit, 0);
        list->length = file->frames;
        list->channels = file->channels;
        list->rate = file->rate;
        list->rootKey = scratch->editList->rootKey;
        list->lowKey = scratch->editList->lowKey;
        list->highKey = scratch->editList->highKey;
        RUR_ClearMarkerTables(document);
        std::memcpy(document->markers, scratch->markers, sizeof(RURMarker) * size_t(scratch->markerCount));
        std::memcpy(document->regions, scratch->regions, sizeof(RURRegion) * size_t(scratch->regionCount));
        std::memcpy(document->loops, scratch->loops, sizeof document->loops);
        document->markerCount = scratch->markerCount;
        document->regionCount = scratch->regionCount;
        document->loopCount = scratch->loopCount;
        // Use Loop in Playback is the user's setting, kept as it was (not every format records it).
        std::swap(document->broadcastChunk, scratch->broadcastChunk); // the scratch record frees the old one
        document->markersSorted = document->regionsSorted = 0;
        scratch->markerCount = scratch->regionCount = scratch->loopCount = 0; // names now the document's
        // Named after the saved file, and no dual-mono pair that Save writes as two files.
        NameAfterSavedFile(document, saved);
        document->dualMono = 0;
        // The movie the document came from, if any, is the saved file's now: an alias to it when the
        // movie layer read it (a .au file), else none, so that a later movie save copies no stale
        // source. The scratch record frees the old alias.
        std::swap(document->fileAlias, scratch->fileAlias);
        document->movieVideoTrack = scratch->movieVideoTrack;
        document->sourceRefNum = scratch->sourceRefNum;
        document->fileType = scratch->fileType;
        document->compressionType = scratch->compressionType;
        document->compressionRatio = scratch->compressionRatio;
        document->bits = scratch->bits;
        document->rate = scratch->rate;
        document->modified = 0;
        document->audioEdited = 0;
        document->drawnStart = document->drawnEnd = -1;
        document->docBuffer.first = -1;
        document->docBuffer.channelMode = -1;
        document->docBuffer.file = nullptr;
        // The window's flat overview follows the old frame order over the old records' overviews:
        // rebuilt from the new file's on the next query. The level shown is the new file's.
        if (document->reduxCopy)
        {
            ZephDisposePtr(document->reduxCopy);
            document->reduxCopy = nullptr;
            document->reduxCopyBlocks = 0;
        }
        document->redrawOverview = 1;
        if (!document->hidden)
        {
            document->maxLevel = scratch->maxLevel;
            if (gComputeFileMax)
                RUR_ComputeWinMax(document);
        }
        RUR_WinMakeUndoable(document, "to Original", 0, 0, 0);
        document->modified = 0;
        if (TheFileFormats().save.sSavedFileHook)
            TheFileFormats().save.sSavedFileHook(document);
    }
}

} // namespace

int16_t RUR_SaveFailureMessage(const RURWriteFailure& failure, std::string* detail)
{
    detail->clear();
    if (failure.sourceUnreadable)
        return kFormatSaveSourceUnreadable;
    const int e = failure.posixError;
    const bool noRoom = failure.writeError == dskFulErr || e == ENOSPC || e == EDQUOT || e == EFBIG;
    if (failure.writeError == noErr || noRoom || e == 0)
        return kFormatSaveFailed;
    *detail = std::string(std::strerror(e)) + ".";
    return kFormatSaveWriteFailed;
}

void RUR_SetSaveDialog(RURSaveDialogProc dialog)
{
    TheFileFormats().save.sSaveDialog = dialog;
}

Boolean RUR_SaveKeepsDocument()
{
    return TheFileFormats().save.sWritingCopy || TheFileFormats().save.gBatching;
}

void RUR_DocumentIsSavedFile(RURWin* document, const FSSpec& saved)
{
    NameAfterSavedFile(document, saved);
    if (TheFileFormats().save.sSavedFileHook)
        TheFileFormats().save.sSavedFileHook(document);
}

Boolean RUR_AskForFileToSave(CFStringRef name, StandardFileReply* reply)
{
    return TheFileFormats().save.sSaveDialog && TheFileFormats().save.sSaveDialog(name, reply);
}

Boolean RUR_EnoughDiskSpace(RURWin*, const FSSpec* target)
{
    if (!TheFileFormats().save.gWin || !TheFileFormats().save.gWin->editList)
        return true;
    // 64-bit: a long stereo document at 32 bits needs more than 4 GB.
    const uint64_t needed = uint64_t(std::max(TheFileFormats().save.gWin->editList->length, 0)) *
                            uint64_t(TheFileFormats().save.gBitDepthSetting) *
                            uint64_t(TheFileFormats().save.gWin->editList->channels);
    RUR_UpdateDisks();
    for (int16_t i = 0; i < numDrives; ++i)
        if (drives[i].vRefNum == target->vRefNum)
        {
            if (drives[i].freeBytes < needed)
            {
                RUR_ReportFormatError(kFormatNotEnoughDiskSpace);
                return false;
            }
            break;
        }
    return true;
}

Boolean RUR_FileExistsReplace(const FSSpec* target, Boolean* overwrite)
{
    *overwrite = false;
    // Existence is asked of the catalog, apart from whether the file could be read.
    // A name whose folder cannot be reached (gone, or no longer a folder) names no file to replace:
    // the save itself then says why it cannot write there.
    FSSpec probe;
    const OSErr found = FSMakeFSSpec(target->vRefNum, target->parID, target->name, &probe);
    if (found == fnfErr || found == dirNFErr || found == nsvErr)
        return true;
    if (RUR_RefuseFolderTarget(*target))
        return false;
    const std::string text = "Are you sure you want to overwrite " + RUR_WholeFileName(*target) +
                             "?  This operation will replace the file and cannot be undone.";
    if (RUR_AskBeforeReplacing(kAlertCautionAlert, text.c_str(), "No") != 2)
        return false;
    *overwrite = true;
    return true;
}

Boolean RUR_FileInUse(const FSSpec* spec, const RURWin* except)
{
    if (!availRUR)
        return false;
    for (int i = 0; i < kRURFileCount; ++i)
        if (availRUR[i].dataRef != 0 && RUR_SameFile(availRUR[i].spec, *spec) &&
            RecordReferenced(&availRUR[i], except))
            return true;
    return false;
}

Boolean RUR_SaveFile(RURWin* document, int16_t mode, int16_t formatOverride, CFStringRef name, FSSpec target,
                     Boolean saveACopy)
{
    AAMEditList* list = document->editList;
    if (!list || list->editCount == 0)
        return false;
    if (RUR_QueuedCount() != 0)
    {
        RUR_ReportFormatError(kFormatSavePlaying);
        return false;
    }
    if (RefuseChangedSources(document))
        return false;
    TheFileFormats().save.gWin = document;
    if (mode != 1)
        TheFileFormats().save.gCompressor = 1;
    if (!TheFileFormats().save.gBatchFileOrigDepth)
        TheFileFormats().save.gBitDepthSetting = int16_t(std::clamp(document->bits / 8, 1, 4));

    int16_t format = formatOverride != -1 ? formatOverride : document->fileType;
    if (mode == 2)
    {
        for (;;)
        {
            StandardFileReply reply{};
            const Boolean chosen = RUR_AskForFileToSave(name, &reply) && reply.sfGood;
            if (reply.sfReserved1) // the typed name in full; the FSSpec carries it
                CFRelease(reply.sfReserved1);
            if (!chosen)
                return false;
            Boolean overwrite = false;
            if (RUR_FileExistsReplace(&reply.sfFile, &overwrite))
            {
                target = reply.sfFile;
                break;
            }
        }
        format = TheFileFormats().save.gFileType;
        document->compressionType = CalculateCompressionMenuItem(TheFileFormats().save.gCompressor);
    }
    if (format == kRURFileWorkspace)
        format = kRURFileAIFF;
    if (TheFileFormats().save.gBitDepthSetting < 1 || TheFileFormats().save.gBitDepthSetting > 4)
        TheFileFormats().save.gBitDepthSetting = 2;
    // PARIS has no sample format above 24 bits: deeper documents are written at 24.
    if (format == kRURFileParis && TheFileFormats().save.gBitDepthSetting > 3)
        TheFileFormats().save.gBitDepthSetting = 3;

    const OutputKind* kind = OutputFor(format);
    if (!kind && format != kRURFileMP3 && format != kRURFileQuickTime)
        return false; // a number that names no format the editor writes (every RURFileType has a writer)
    if (RUR_FileInUse(&target, document))
    {
        RUR_ReportFormatError(kFormatSaveTargetInUse);
        return false;
    }
    // Save As has asked about any file of the chosen name already.
    if (mode != 2 && !AskBeforeReplacingNewerFile(target))
        return false;
    if (RUR_RefuseFolderTarget(target))
        return false;
    if (RUR_TargetLocked(target))
    {
        // Nothing is written: the user may save under another name or unlock the file first.
        ErrMessText(("The audio document \"" + RUR_WholeFileName(target) +
                     "\" is locked, so Zeph™ cannot replace it.  Use Save As… to save it under another name, "
                     "or unlock the file and save again.")
                        .c_str(),
                    0);
        return false;
    }
    if (std::string whole; UsesResourceFork(format) && !CompanionNameFits(target, &whole))
    {
        // Nothing is written, and a file of that name stays as it was.
        ErrMessText(
            ("Zeph™ cannot save \"" + whole + "\" as a " + ResourceFormatName(format) +
             " file: the name is too long for the companion file (\"._\" and the name) that holds this "
             "file type's resources.  Please choose a name at least two bytes shorter, or another file type.")
                .c_str(),
            0);
        return false;
    }
    if (!RUR_EnoughDiskSpace(document, &target))
        return false;
    if (format == kRURFileMP3)
    {
        // The encoder writes the whole file; the document stays on its audio, since MP3 files are
        // not opened as documents here.
        int16_t index = 0;
        while (index < numRURWin && &gafmWin[index] != document)
            ++index;
        return LAMEEncode(index, target, name, true) == noErr;
    }
    // A movie: the document's own movie with its sound track replaced (Save), or a new movie.
    if (format == kRURFileQuickTime)
    {
        TheFileFormats().save.sWritingCopy = saveACopy;
        const Boolean saved = RUR_SaveQuickTime(document, document->compressionType, mode != 0,
                                                formatOverride, name, target, mode != 0);
        TheFileFormats().save.sWritingCopy = false;
        return saved;
    }
    if (mode == 0 && (format == kRURFileSDII || format == kRURFileJamImage) && document->fileType == format &&
        !document->audioEdited && document->bits == TheFileFormats().save.gBitDepthSetting * 8)
        return RewriteSDIIResources(document, target);

    FSSpec temp;
    if (!RUR_CreateSaveTemporary(target, kind->creator, kind->type, &temp))
        return false;
    int16_t resRef = -1;
    if (UsesResourceFork(format))
    {
        FSpCreateResFile(&temp, kind->creator, kind->type, 0);
        if (ResError() == noErr)
            resRef = FSpOpenResFile(&temp, fsRdWrPerm);
        if (resRef == -1)
        {
            FileErrorText(ResError() != noErr ? ResError() : OSErr(ioErr), "Creating new file.");
            FSpDelete(&temp);
            RUR_ForgetSaveTemporary(temp);
            return false;
        }
    }
    int16_t ref = 0;
    if (FileErrorText(FSpOpenDF(&temp, fsRdWrShPerm, &ref), "Opening the temporary file."))
    {
        if (resRef != -1)
            CloseResFile(resRef);
        FSpDelete(&temp);
        RUR_ForgetSaveTemporary(temp);
        RUR_ReportFormatError(kFormatSaveFailed);
        return false;
    }
    int result = 1;
    bool blockLoopRan = false;
    // Only AIFC carries compressed samples; every other output is written plain.
    const OSType compression = TheFileFormats().save.gCompressor > 1 && IsAIFF(format)
                                   ? CalculateCompressionMenuItem(TheFileFormats().save.gCompressor)
                                   : kSaveTwos;
    const int64_t dataOffset = WriteHeader(document, format, ref, resRef, compression);
    if (dataOffset >= 0 && format == kRURFileSystem7)
        result = RUR_WriteSystemSevenSound(document, resRef) ? 0 : 1;
    else if (dataOffset >= 0 && format == kRURFileParis && TheFileFormats().save.gBitDepthSetting == 3)
        result = RUR_WriteParis24(document, ref) == noErr ? 0 : 1;
    else if (dataOffset >= 0 && compression != kSaveTwos)
        result = RUR_WriteCompressed(document, ref, compression);
    else if (dataOffset >= 0)
    {
        result = RUR_WriteSamples(document, format, ref, dataOffset);
        blockLoopRan = true;
    }
    if (result == 0 && IsAIFF(format) && IsAIFF(document->fileType) && SourceOpen(document->sourceRefNum))
        RUR_PreserveIgnoredAIFFChunks(document->sourceRefNum, ref);
    if (result == 0 && (format == kRURFileSDII || format == kRURFileJamImage) &&
        document->fileType == format && SourceOpen(document->sourceRefNum))
        RUR_PreserveSDIIResources(document->fileSpec, resRef,
                                  document->bits == TheFileFormats().save.gBitDepthSetting * 8);
    if (resRef != -1)
    {
        CloseResFile(resRef);
        if (FileErrorText(ResError(), "Closing temporary file."))
            result = result == 0 ? 1 : result;
    }
    // The data must be on the disk before the file takes the target's place.
    if (result == 0 && FileErrorText(FSFlushFork(ref), "Closing temporary file."))
        result = 1;
    if (FileErrorText(FSClose(ref), "Closing temporary file."))
        result = result == 0 ? 1 : result;
    if (result != 0)
    {
        FSpDelete(&temp);
        RUR_ForgetSaveTemporary(temp);
        std::string detail;
        if (result == 1 && blockLoopRan)
        {
            const int16_t code = RUR_SaveFailureMessage(RUR_LastWriteFailure(), &detail);
            RUR_ReportFormatError(code, detail.empty() ? nullptr : detail.c_str());
        }
        else if (result != 3) // the compressed writer has told the user already
            RUR_ReportFormatError(result == 2 ? kFormatSaveAborted : kFormatSaveFailed);
        return false;
    }
    FInfo info;
    if (!FileErrorText(FSpGetFInfo(&temp, &info), "Getting file info."))
    {
        info.fdCreator = kind->creator;
        info.fdType = kind->type;
        FileErrorText(FSpSetFInfo(&temp, &info), "Setting file info.");
    }

    FSClearLastPosixError(); // the reason a replace fails is its own, not an earlier call's
    const OSErr replaced = RUR_ReplaceWithTemporary(temp, target);
    if (replaced != noErr)
    {
        // The existing file is as it was; the new audio stays in the temporary file.
        RUR_ReportKeptTemporary(target, temp, replaced, FSLastPosixError());
        RUR_ForgetSaveTemporary(temp); // the only copy of the new audio: the user decides
        TheFileFormats().save.sKept.push_back(KeptTemporary{target, temp, document->serial});
        return false;
    }
    ForgetKeptTemporaries(target, document->serial);
    // System 7 sounds are read by the movie import, so the document stays on its audio.
    if (!saveACopy && !TheFileFormats().save.gBatching && format != kRURFileSystem7)
        Reopen(document, target);
    return true;
}

Boolean RUR_SaveSystemSevenSound(RURWin* document, int16_t, int16_t, CFStringRef name, FSSpec target,
                                 CFStringRef, Boolean)
{
    return RUR_SaveFile(document, 1, kRURFileSystem7, name, target, true);
}

void RUR_InstallFileFormats()
{
    RUR_InstallFormat(kRURFileAIFF, GetAIFFHeaderInfo, RUR_RetrieveAIFF);
    RUR_InstallFormat(kRURFileSonicAIFF, GetAIFFHeaderInfo, RUR_RetrieveAIFF);
    RUR_InstallFormat(kRURFileWAVE, RUR_ReadWAVEHeader, RUR_RetrieveRedbook);
    RUR_InstallFormat(kRURFileRedbook, nullptr, RUR_RetrieveRedbook);
    RUR_InstallFormat(kRURFileParis, GetParisHeaderInfo, RUR_RetrieveParis);
    RUR_InstallFormat(kRURFileSDII, GetSDIIHeaderInfo, RUR_RetrieveSDII);
    RUR_InstallFormat(kRURFileJamImage, GetSDIIHeaderInfo, RUR_RetrieveSDII);
    // What the movie layer reads is converted into an AIFF workspace, read as AIFF.
    RUR_InstallFormat(kRURFileQuickTime, RUR_ImportQTTrack, RUR_RetrieveAIFF);
    RUR_InstallFormat(kRURFileAU, RUR_ImportQTTrack, RUR_RetrieveAIFF);
    // A System 7 sound opens through the movie import too, and is then recorded as one.
    RUR_InstallFormat(kRURFileSystem7, nullptr, RUR_RetrieveAIFF);
}

OSErr RUR_ReadFileWhole(const FSSpec& source, size_t limit, std::vector<uint8_t>* bytes,
                        const char* openContext, const char* readContext)
{
    bytes->clear();
    int16_t ref = 0;
    OSErr err = FSpOpenDF(&source, fsRdPerm, &ref);
    if (err != noErr)
    {
        FileErrorText(err, openContext);
        return err;
    }
    int64_t eof = 0;
    err = GetEOF(ref, &eof);
    if (err == noErr && (eof < 0 || uint64_t(eof) > limit))
        err = ioErr;
    if (err == noErr)
    {
        bytes->resize(size_t(eof));
        int32_t count = int32_t(eof);
        err = bytes->empty() ? noErr : FSRead(ref, &count, bytes->data());
        if (err == noErr && count != int32_t(eof))
            err = eofErr;
    }
    FSClose(ref);
    if (err != noErr)
    {
        bytes->clear();
        FileErrorText(err, readContext);
    }
    return err;
}
