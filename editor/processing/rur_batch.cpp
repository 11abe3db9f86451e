/*
 * Batch processing: a saved script is loaded into shared state, then applied to a list of files.
 * LoadBatchFile fills the process list, output format, blending and suffix in
 * TheProcessing().batch and sets sConfigured last. DoBatchProcessor goes no further without that
 * flag; it asks for the files and the folder, and RUR_BatchRun then opens, processes, saves and
 * closes one document at a time through DoBatchOnThisFile. save.gBatching is the shared run flag:
 * clearing it while a process runs ends the run, and log text is written only while it is set.
 * Documents are tracked by serial number, because a process may open or close windows and change
 * their indexes.
 */
#include "editor/processing/rur_batch.h"

#include "editor/common/apm_progress.h"
#include "editor/common/common_upcalls.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_plug_windows.h"
#include "editor/common/rur_upcalls.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_compression.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/processing.h"
#include "editor/processing/processing_services.h"
#include "editor/windows/rur_region_export.h"
#include "editor/windows/rur_win_open.h"
#include "platform/base/byte_order.h"
#include "platform/base/utf8_cut.h"
#include "platform/files/files.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Navigation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{

// Reads exactly count bytes; a short read is the end of file.
OSErr ReadExactly(int16_t ref, int32_t count, void* buffer)
{
    // FSRead takes the wanted count in n and leaves the count it read there, so a short read shows
    // even when the call itself reports no error.
    int32_t n = count;
    OSErr err = FSRead(ref, &n, buffer);
    if (err == noErr && n != count)
        err = eofErr;
    return err;
}

// Script numbers are stored high byte first whatever the machine: the bytes 0x01 0x2C give 300. On
// an error *value is left as the caller set it.
OSErr ReadBE16(int16_t ref, int16_t* value)
{
    uint8_t b[2];
    OSErr err = ReadExactly(ref, 2, b);
    if (err == noErr)
        *value = int16_t(uint16_t(b[0] << 8 | b[1]));
    return err;
}

// The four-byte form of ReadBE16. Each byte is widened to unsigned before the shift, so a top byte
// of 0x80 or more does not overflow a signed int; the result can still be negative, which the
// loader checks for settings sizes.
OSErr ReadBE32(int16_t ref, int32_t* value)
{
    uint8_t b[4];
    OSErr err = ReadExactly(ref, 4, b);
    if (err == noErr)
        *value = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    return err;
}

// Shows a message built from a Mac Roman name: the name's bytes go through as they are.
void MessageWithName(const char* format, const char* name)
{
    // The text passes through two limits: snprintf stops at 511 bytes and a zero, then the Pascal
    // string keeps 255 bytes, the most its length byte can count.
    char text[512];
    std::snprintf(text, sizeof text, format, name);
    Str255 message;
    const size_t length = std::min<size_t>(std::strlen(text), 255);
    message[0] = uint8_t(length);
    std::memcpy(message + 1, text, length);
    ErrMess(message, 0);
}

void Damaged(const char* what)
{
    char text[300];
    std::snprintf(text, sizeof text, "Zeph could not load this script file because it is damaged: %s", what);
    ErrMessText(text, 0);
}

// Ends a failed load: closes the script and gives the 0 that LoadBatchFile returns, so an error
// exit is one statement. The close's own result is dropped, since the user has already had a
// message.
Boolean Stop(int16_t ref)
{
    FSClose(ref);
    return 0;
}

constexpr int16_t kBatchProgressDialog = 562;
constexpr int16_t kCommandKey = 55, kPeriodKey = 47;

std::string SpecName(const FSSpec& spec)
{
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

// Writes only while a run is under way; AddToLog then checks whether logging is on. After a
// process has cleared gBatching nothing more is logged for that run.
void Log(const std::string& text)
{
    if (TheFileFormats().save.gBatching)
        AddToLog(text.c_str());
}

// Finds a document again after calls that may have opened or closed windows. An index held across
// such a call can name another document, while the serial identifies the same one; -1 means that
// it is gone or has no edit list.
int16_t IndexOfSerial(uint32_t serial)
{
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].serial == serial && gafmWin[i].editList)
            return i;
    return -1;
}

// Called before each script entry, not once per file, because a process may change both the
// selection and the length. The edit list must exist; callers have checked that through the index
// test or IndexOfSerial. selChannel is set for stereo only.
void BatchSelectWholeDocument(RURWin* w)
{
    w->selStart = 0;
    w->selEnd = w->editList->length;
    if (w->editList->channels == 2)
        w->selChannel = 2;
}

// Runs one script entry on the current document with the entry's saved settings in place of its
// registry entry's settings, which are put back afterwards. The Execute result.
int16_t RunEntry(const BatchProcess& entry)
{
    // The script is matched by name at run time as well as at load time, so an entry whose process
    // can't be found stops this document with a message.
    const int16_t index = APM_FindDescriptorFromName(entry.name);
    if (index < 0)
    {
        MessageWithName("The process %s is not installed.", entry.name);
        return -1;
    }
    // The process gets a copy of the saved settings, never the script's own handle: a process may
    // change or replace what it finds, and the same script entry is needed unchanged for the next
    // file.
    Handle placed = nullptr;
    if (entry.settings)
    {
        const Size size = GetHandleSize(entry.settings);
        placed = ZephNewHandle(size);
        if (placed)
            std::memcpy(*placed, *entry.settings, size_t(size));
        else
        {
            ErrMessText("Zeph could not run this script because it ran out of RAM.", 0);
            return -1;
        }
    }
    ProcessDescriptor* d = &TheProcessing().registry.zephDescriptors[size_t(index)];
    // The registry's own handle is set aside here and must return on every path after the swap, or
    // the user's settings for this process would be lost. An entry without saved settings swaps
    // nothing, so the process works directly on its own settings.
    const Handle kept = d->settings;
    if (placed)
        d->settings = placed;
    const int16_t result = APM_DoExecute(0, entry.name, 1);
    // Entries never move, so d is still the entry. Processes create a settings handle only when there
    // is none: whatever is there now is the copy placed above.
    if (placed)
    {
        // Disposes whatever handle is there now, unless it is the kept one, which goes back into
        // the registry on the next line and must stay valid.
        if (d->settings && d->settings != kept)
            ZephDisposeHandle(d->settings);
        d->settings = kept;
    }
    // A menu command's result isn't treated as success or failure, so it counts as 0 here;
    // otherwise the caller would stop the script on any non-zero value.
    return d->kind == kRegistryMenuCommand ? 0 : result;
}

// The folder number of a folder given by its own specification (parent and name).
bool FolderDirID(const FSSpec& folder, int16_t* vRefNum, int32_t* dirID)
{
    Str255 name;
    P2Pstrcpy(name, folder.name);
    // The zeroed block leaves the directory index at 0, which makes the call look the item up by
    // name within the parent folder. On return ioDirID holds the folder's own number in place of
    // the parent's, and the attribute bit tells a folder from a file.
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = folder.vRefNum;
    pb.hFileInfo.ioDirID = folder.parID;
    if (PBGetCatInfoSync(&pb) != noErr || !(pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask))
        return false;
    *vRefNum = folder.vRefNum;
    *dirID = pb.hFileInfo.ioDirID;
    return true;
}

// The run's progress window: the file being processed and its place in the run in item 3.
class BatchProgress
{
public:
    // The position is counted from 1, so the second of five files reads "name (2 of 5)".
    void Show(const std::string& name, size_t at, size_t of)
    {
        char text[300];
        std::snprintf(text, sizeof text, "%s (%zu of %zu)", name.c_str(), at, of);
        mDialog.Show(text);
    }

private:
    StatusDialog mDialog{kBatchProgressDialog};
};

// Command-period between files: the shell asks whether to end the run. True when the run ends.
bool CancelRequested()
{
    if (!TheFileFormats().save.gBatching)
        return true; // ended while a process ran
    // Both keys must be down when this is called, which is before each file and not during one.
    if (!isPressed(kCommandKey) || !isPressed(kPeriodKey))
        return false;
    const APMProgressHooks hooks = APM_ProgressHooks();
    // Only the answer 2 ends the run. Without an installed hook the keys have no effect.
    return hooks.batchCancel && hooks.batchCancel() == 2;
}

// The open dialog's filter without the batch scripts it otherwise shows: a script is not a file to process.
Boolean AudioOnlyFilter(AEDesc* item, void* info, void* callBackUD, NavFilterModes mode)
{
    if (!MyNavObjectFilterCallback(item, info, callBackUD, mode))
        return false;
    const auto* about = static_cast<NavFileOrFolderInfo*>(info);
    // Folders always pass so that the user can still move through them, and so does an item that
    // comes without information; the type test is reached only for a file.
    return !about || about->isFolder || about->fileAndFolder.fileInfo.finderInfo.fdType != platform::FourCC("Bscr");
}

// The open dialog, several files at once: the audio files chosen, in the dialog's order.
bool ChooseFiles(std::vector<FSSpec>* files)
{
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    // These options are added to the defaults rather than replacing them.
    options.optionFlags |= kNavAllowMultipleFiles | kNavSelectDefaultLocation | kNavAllFilesInPopup;
    options.windowTitle = CFSTR("Batch Processor: Files to Process");
    NavDialogRef dialog = nullptr;
    OSErr err =
        OSErr(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, AudioOnlyFilter, nullptr, &dialog));
    if (err == noErr)
    {
        RUR_HidePlugs(); // no floating plug-in window covers the dialog
        err = OSErr(NavDialogRun(dialog));
        RUR_ShowPlugs();
    }
    if (err == noErr)
    {
        NavReplyRecord reply;
        err = OSErr(NavDialogGetReply(dialog, &reply));
        if (err == noErr)
        {
            long count = 0;
            AECountItems(&reply.selection, &count);
            // Apple event lists count from 1, so the loop runs from 1 to count inclusive.
            for (long i = 1; i <= count; ++i)
            {
                AEDesc item{typeNull, nullptr};
                FSSpec spec;
                // An item that can't be turned into a file specification is left out and the
                // others are still taken. Its descriptor is disposed either way.
                if (AEGetNthDesc(&reply.selection, i, typeFSS, nullptr, &item) == noErr &&
                    GetFSSpecInfoFromAEDesc(&item, &spec) == noErr)
                    files->push_back(spec);
                AEDisposeDesc(&item);
            }
            NavDisposeReply(&reply);
        }
    }
    if (dialog)
        NavDialogDispose(dialog);
    // Cancelling is an ordinary answer and gives no message. The caller gets false for it, as for
    // an error or an empty choice.
    if (err != noErr && err != userCanceledErr)
        FileErrorText(err, "Choosing the files to process.");
    return err == noErr && !files->empty();
}

} // namespace

Boolean RUR_BatchConfigured()
{
    return TheProcessing().batch.sConfigured;
}

std::string RUR_BatchOutputName(const char* name)
{
    // The source's ending goes; the script's suffix and the ending of the script's file type follow.
    std::string stem = name ? name : "";
    // The five-character ending is tried first, then the four-character one, and at most one is
    // removed: "song.aiff" and "song.wav" both become "song". The length must exceed the ending's,
    // so a name that is only ".wav" is kept whole.
    for (size_t length : {size_t(5), size_t(4)})
        if (stem.size() > length && stem[stem.size() - length] == '.')
        {
            stem.resize(stem.size() - length);
            break;
        }
    const std::string suffix(reinterpret_cast<const char*>(TheProcessing().batch.gBFPSuffix + 1),
                             TheProcessing().batch.gBFPSuffix[0]);
    // The extension routine is given no file type, so the script's type is put in the shared save
    // setting around the call and the earlier value restored at once. Otherwise asking for a name
    // would change the user's save choice.
    const int16_t keptType = TheFileFormats().save.gFileType;
    TheFileFormats().save.gFileType = TheProcessing().batch.sScriptFileType;
    CFMutableStringRef withEnding = RUR_CreateFileNameWithExtension(CFSTR("x.xyz"));
    TheFileFormats().save.gFileType = keptType;
    char ending[16] = {0};
    if (withEnding)
    {
        CFStringGetCString(withEnding, ending, sizeof ending, kCFStringEncodingUTF8);
        CFRelease(withEnding);
    }
    // The made-up name has a one-letter stem, so skipping one character leaves the ending with its
    // dot: "x.wav" gives ".wav".
    const std::string extension = ending[0] ? std::string(ending + 1) : std::string();

    std::string head = stem + suffix;
    for (char& c : head)
        if (c == '/' || c == ':' || uint8_t(c) < 0x20)
            c = '-';
    // An empty head also gets here, since nothing in it differs from a dot: it becomes "-", while
    // ".." becomes "--".
    if (head.find_first_not_of('.') == std::string::npos)
        head.assign(std::max<size_t>(head.size(), 1), '-');
    // A Linux file name holds 255 bytes; a longer name is cut, whole characters only, so the ending
    // stays.
    const size_t room = 255 - std::min<size_t>(extension.size(), 8);
    // With a five-byte extension the head may hold 250 bytes. The total of 255 is also the most
    // the caller can store in the length byte of a Str255.
    head.resize(platform::UTF8PrefixLength(head, room));
    return head + extension;
}

// Runs the entries in order until one fails, then saves only if all succeeded. It can be called
// inside RUR_BatchRun or alone; the shared flags, the current document and the blending setting
// are noted first and put back at the end on both the success and the failure path.
OSErr DoBatchOnThisFile(int16_t document, int16_t vRefNum, int32_t outputDirID, const char* name)
{
    if (document < 0 || document >= numRURWin || !gafmWin[document].editList)
        return paramErr;
    const uint32_t serial = gafmWin[document].serial;
    const int16_t keptCurrent = currRURWin;
    // Tells a call made inside a run from one made alone. Inside a run the flag is not touched at
    // the end, so a cancellation that cleared it still reaches CancelRequested before the next
    // file.
    const uint8_t wasBatching = TheFileFormats().save.gBatching;
    TheFileFormats().save.gBatching = 1;
    currRURWin = document;
    RURWin* w = &gafmWin[document];
    const uint8_t keptBlending = w->blending;
    w->blending = TheProcessing().batch.batchUseBlending ? 1 : 0;

    OSErr result = noErr;
    for (int i = 0; i < TheProcessing().batch.numBatchProcesses && result == noErr; ++i)
    {
        BatchSelectWholeDocument(w);
        const int16_t ran = RunEntry(TheProcessing().batch.batchProcesses[i]);
        // The process may have moved the document to another index, so both w and currRURWin are
        // set again from the serial before they are used. When it is gone, w is stale, and the
        // error result keeps the save below from using it.
        const int16_t at = IndexOfSerial(serial);
        if (at < 0)
        {
            // A menu command of the script closed the document: there is nothing left to save.
            MessageWithName("The process %s closed the document, so it could not be saved.",
                            TheProcessing().batch.batchProcesses[i].name);
            result = fnfErr;
            break;
        }
        w = &gafmWin[at];
        currRURWin = at;
        // Tested before the process's result: when the run was ended while the process ran, that
        // counts as a cancellation and gives no failure message.
        if (!TheFileFormats().save.gBatching)
            result = userCanceledErr;
        else if (ran != 0)
        {
            MessageWithName("The process %s could not complete on this document.",
                            TheProcessing().batch.batchProcesses[i].name);
            result = ioErr;
        }
    }

    if (result == noErr)
    {
        const std::string leaf = RUR_BatchOutputName(name);
        Str255 p;
        p[0] = uint8_t(leaf.size());
        std::memcpy(p + 1, leaf.data(), leaf.size());
        FSSpec wanted{}, target{};
        std::string path;
        const OSErr made = FSMakeFSSpec(vRefNum, outputDirID, p, &wanted);
        // fnfErr is the usual answer here, meaning that the folder exists and the name is free.
        // The claim then settles the final name in target, which can differ from wanted, so the
        // save must use target.
        if ((made != noErr && made != fnfErr) || !RUR_ClaimExportFile(wanted, &target, &path))
        {
            FileErrorText(made != noErr && made != fnfErr ? made : OSErr(ioErr), "Creating the batch output file.");
            result = made != noErr && made != fnfErr ? made : OSErr(ioErr);
        }
        else
        {
            // The format is set again from the script's own copies for each file, because the
            // shared save settings may have changed since the script was loaded.
            TheFileFormats().save.gFileType = TheProcessing().batch.sScriptFileType;
            TheFileFormats().save.gBitDepthSetting =
                TheProcessing().batch.sScriptDepth; // bytes per sample; the save takes 16 bits
                                                    // for a value outside 1 to 4
            TheFileFormats().save.gBatchFileOrigDepth = std::max<int16_t>(w->bits, 1);
            TheFileFormats().save.gCompressor = TheProcessing().batch.batchCompressionSetting;
            CFStringRef fileName =
                CFStringCreateWithPascalString(nullptr, target.name, kCFStringEncodingUTF8);
            const Boolean saved =
                RUR_SaveFile(w, 1, TheProcessing().batch.sScriptFileType, fileName, target, false);
            if (fileName)
                CFRelease(fileName);
            // The original depth is held above zero only for the length of the save, hence the
            // minimum of 1 above; it and the compressor go back to 0 and 1 (none) whether or not
            // the save worked.
            TheFileFormats().save.gBatchFileOrigDepth = 0;
            TheFileFormats().save.gCompressor = 1;
            if (!saved)
            {
                ::unlink(path.c_str()); // only the empty file claimed above
                result = ioErr;
            }
        }
    }

    // Looked up once more because the document may be gone or at another index; its blending
    // setting is restored only when it is still open.
    const int16_t at = IndexOfSerial(serial);
    if (at >= 0)
        gafmWin[at].blending = keptBlending;
    // The run may have been ended meanwhile: only a run that was not one already is ended here.
    if (!wasBatching)
        TheFileFormats().save.gBatching = 0;
    if (keptCurrent >= 0 && keptCurrent < numRURWin)
        currRURWin = keptCurrent;
    return result;
}

// Works through the files one by one, with a failure costing only that file. A bad output folder
// or a missing open hook ends it before any flag is set, with 0 saved.
int32_t RUR_BatchRun(const std::vector<FSSpec>& files, const FSSpec& outputFolder)
{
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (!FolderDirID(outputFolder, &vRefNum, &dirID))
    {
        FileErrorText(dirNFErr, "Finding the batch output folder.");
        return 0;
    }
    if (!TheProcessing().batch.sHooks.openDocument)
        return 0;
    // Both flags are set before the menus are brought up to date, so that the menu item's check
    // mark shows the run; they are cleared in the same order at the end, before the second update.
    TheFileFormats().save.gBatching = 1;
    TheProcessing().batch.batchMode = 1;
    if (TheProcessing().batch.sHooks.maintainMenus)
        TheProcessing().batch.sHooks.maintainMenus();
    int32_t saved = 0;
    {
        BatchProgress progress;
        for (size_t i = 0; i < files.size(); ++i)
        {
            if (CancelRequested())
                break;
            const std::string name = SpecName(files[i]);
            progress.Show(name, i + 1, files.size());
            Log("--- " + name + "\n");
            const int16_t before = numRURWin;
            // Success alone is not enough: the window count must also have grown, since the new
            // document is taken to be the last one. Without that test an already open document
            // could be processed and then closed unasked.
            if (!TheProcessing().batch.sHooks.openDocument(files[i]) || numRURWin <= before)
            {
                Log("Skipped: it could not be opened.\n");
                continue;
            }
            const int16_t document = int16_t(numRURWin - 1);
            // Taken before processing, because afterwards the index may no longer name this
            // document and the close below must not hit another one.
            const uint32_t serial = gafmWin[document].serial;
            const OSErr err = DoBatchOnThisFile(document, vRefNum, dirID, name.c_str());
            if (err == noErr)
                ++saved;
            else if (err != userCanceledErr)
                Log("Skipped: it could not be processed or saved.\n");
            // Closed without asking: the result is in the output folder, the source untouched.
            if (const int16_t at = IndexOfSerial(serial); at >= 0)
                RUR_WinKill(at, 1, 1, 1);
        }
    }
    TheFileFormats().save.gBatching = 0;
    TheProcessing().batch.batchMode = 0;
    RemoveBatchingNotification();
    if (TheProcessing().batch.sHooks.maintainMenus)
        TheProcessing().batch.sHooks.maintainMenus();
    return saved;
}

void DoBatchProcessor()
{
    if (!TheProcessing().batch.sConfigured)
        return;
    std::vector<FSSpec> files;
    if (!ChooseFiles(&files))
        return;
    // A folder chosen once serves later runs too, until another script is loaded. The reply is
    // tested again after the dialog because cancelling leaves it not good.
    if (!TheProcessing().batch.gBatchOutputSFR.sfGood)
    {
        Str255 title, message;
        PStrFromUTF8("Batch Processor", title);
        PStrFromUTF8("Choose the folder for the processed files:", message);
        RUR_GetNavFolder(&TheProcessing().batch.gBatchOutputSFR, false, title, message, nullptr);
        if (!TheProcessing().batch.gBatchOutputSFR.sfGood)
            return;
    }
    RUR_BatchRun(files, TheProcessing().batch.gBatchOutputSFR.sfFile);
}

OSErr AddToLog(const char* text)
{
    if (!TheProcessing().batch.logFile || !text)
        return noErr;
    int16_t ref = 0;
    // The log is opened and closed for each text, so no file reference is held between calls. The
    // file must already exist: the open does not create one, and its error is returned.
    OSErr err = FSpOpenDF(&TheProcessing().batch.logSFR.sfFile, fsRdWrPerm, &ref);
    if (err != noErr)
        return err;
    // Moves to the end of the file, so earlier entries are kept.
    SetFPos(ref, fsFromLEOF, 0);
    int32_t n = int32_t(std::strlen(text));
    FSWrite(ref, &n, text);
    return FSClose(ref);
}

// The script is read strictly in order: a two-byte count; for each process a 66-byte name, a
// four-byte size and that many settings bytes; then the file type (2 bytes), the compressor (4)
// and the depth (2). Two bytes for blending and a length-prefixed suffix may follow. Reading a
// field out of turn or skipping one would shift all that come after it.
Boolean LoadBatchFile(Boolean haveSpec, FSSpec spec)
{
    if (!haveSpec)
    {
        StandardFileReply reply{};
        if (RUR_GenericOpenDocument(&reply, platform::FourCC("Bscr"), FSSpec{}) != noErr || !reply.sfGood)
            return 0;
        spec = reply.sfFile;
    }
    int16_t ref = 0;
    if (FileErrorText(FSpOpenDF(&spec, fsRdPerm, &ref), "Opening the batch script."))
        return 0;
    int64_t eof = 0;
    GetEOF(ref, &eof);

    // Cleared before the old list is touched, so any early exit below leaves no script that a run
    // would accept.
    TheProcessing().batch.sConfigured = false;
    for (int i = 0; i < TheProcessing().batch.numBatchProcesses && i < kMaxBatchProcesses; ++i)
    {
        ZephDisposeHandle(TheProcessing().batch.batchProcesses[i].settings);
        TheProcessing().batch.batchProcesses[i].settings = nullptr;
    }
    TheProcessing().batch.numBatchProcesses = 0;

    int16_t count = 0;
    if (FileErrorText(ReadBE16(ref, &count), "Reading num batch processes."))
        return Stop(ref);
    if (count < 0)
    {
        Damaged("its process count is negative.");
        return Stop(ref);
    }
    bool toldFull = false;
    for (int16_t i = 0; i < count; ++i)
    {
        char name[kBatchNameBytes];
        if (FileErrorText(ReadExactly(ref, kBatchNameBytes, name), "Reading script header."))
            return Stop(ref);
        // The lookup, the messages and the list all use the name as a C string, so its terminator
        // must lie within the 66 bytes.
        if (!std::memchr(name, 0, sizeof name))
        {
            Damaged("a process name is not terminated.");
            return Stop(ref);
        }
        int32_t size = 0;
        if (FileErrorText(ReadBE32(ref, &size), "Reading data block size."))
            return Stop(ref);
        int64_t position = 0;
        GetFPos(ref, &position);
        // Checked before memory is asked for, so a damaged size can't cause a huge allocation.
        // With 200 bytes in the file and the position at 80, a size of 120 passes and 121 is
        // refused.
        if (size < 0 || size > eof - position)
        {
            Damaged("a settings block is larger than the file.");
            return Stop(ref);
        }
        Handle settings = nullptr;
        if (size > 0)
        {
            settings = ZephNewHandleClear(size);
            if (!settings)
            {
                ErrMessText("Zeph could not load this script file because it ran out of RAM.", 0);
                return Stop(ref);
            }
            // The block must not move while the read fills it through a plain pointer.
            HLock(settings);
            OSErr err = ReadExactly(ref, size, *settings);
            HUnlock(settings);
            if (FileErrorText(err, "Reading data block."))
            {
                ZephDisposeHandle(settings);
                return Stop(ref);
            }
        }
        // The settings were read before this test so that the file position is already at the next
        // entry when this one is dropped. The list has not taken the handle yet, so it is disposed
        // here.
        if (APM_FindDescriptorFromName(name) < 0)
        {
            MessageWithName(
                "This script refers to the process %s, which is not currently installed.  This process "
                "will be ignored in the batch script.",
                name);
            ZephDisposeHandle(settings);
            continue;
        }
        // Only installed processes count towards the limit. Reading goes on past it because the
        // output format follows the last entry; with 22 installed processes two are dropped and
        // one message is shown.
        if (TheProcessing().batch.numBatchProcesses >= kMaxBatchProcesses)
        {
            if (!toldFull)
                ErrMessText(
                    "This script names more than 20 processes; the processes after the 20th will be ignored.",
                    0);
            toldFull = true;
            ZephDisposeHandle(settings);
            continue;
        }
        // From here the list owns the settings handle, and the next load disposes it.
        BatchProcess& entry = TheProcessing().batch.batchProcesses[TheProcessing().batch.numBatchProcesses++];
        std::memcpy(entry.name, name, sizeof name);
        entry.settings = settings;
    }

    int16_t fileType = 0;
    if (FileErrorText(ReadBE16(ref, &fileType), "Reading file type."))
        return Stop(ref);
    TheFileFormats().save.gFileType = fileType;
    int32_t compressor = 0;
    if (FileErrorText(ReadBE32(ref, &compressor), "Reading compressor name."))
        return Stop(ref);
    if (uint32_t(compressor) == platform::FourCC("NONE"))
        TheProcessing().batch.batchCompressionSetting = 1;
    else
        for (int k = 0; k < TheFileFormats().compression.gNumSoundCompressors && k < kMaxCompressors; ++k)
            if (TheFileFormats().compression.compressorList[k].type == OSType(compressor))
            {
                // List entries are stored as their index plus 3, so the first compressor gives 3
                // and can't be confused with 1, which stands for none.
                TheProcessing().batch.batchCompressionSetting = int16_t(k + 3);
                break;
            }
    int16_t depth = 0;
    if (FileErrorText(ReadBE16(ref, &depth), "Reading eight bit preference."))
        return Stop(ref);
    TheFileFormats().save.gBitDepthSetting = depth;
    TheProcessing().batch.sScriptFileType = fileType;
    TheProcessing().batch.sScriptDepth = depth;
    TheProcessing().batch.gBatchOutputSFR.sfGood = 0;
    uint8_t blending[2];
    // This part is optional: a script that ends here still loads, and the blending and suffix
    // already held stay in force.
    if (ReadExactly(ref, 2, blending) == noErr)
    {
        TheProcessing().batch.batchUseBlending = blending[0] != 0;
        // The suffix runs to the end of the file, 255 bytes at most.
        uint8_t suffix[255];
        int32_t n = sizeof suffix;
        FSRead(ref, &n, suffix);
        if (n > 0)
        {
            // A length-prefixed text as the file stores it; a length past the bytes read is cut.
            const uint8_t length = std::min<uint8_t>(suffix[0], uint8_t(n - 1));
            // The stored length is limited to the bytes that were read after it: with 5 bytes read
            // and a stored length of 9, the suffix keeps 4.
            TheProcessing().batch.gBFPSuffix[0] = length;
            std::memcpy(TheProcessing().batch.gBFPSuffix + 1, suffix + 1, length);
        }
    }
    if (FileErrorText(FSClose(ref), "Closing batch script."))
        return 0;
    // Set only after the close succeeded, as the last step, so a run never starts from a script
    // that was read in part.
    TheProcessing().batch.sConfigured = true;
    return 1;
}

// Installs the test and the log writer that the common error code uses. The test reads both flags
// at each call, so starting a run or switching logging on takes effect without installing again.
void RUR_InstallBatchLogHooks()
{
    // Errors of a batch run go to its log while logging is on.
    const CommonUpcalls::Processing common{
        {[]() -> Boolean { return TheFileFormats().save.gBatching && TheProcessing().batch.logFile; }, &AddToLog}};
    if (!InstallCommonUpcalls(common))
        RUR_RefuseToStart("processing");
}
