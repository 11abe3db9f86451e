#include "editor/formats/rur_dualmono.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_names.h"
#include "editor/common/rur_open_request.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{

constexpr int32_t kBlockFrames = 16384;
constexpr Size kImportBufferBytes = Size(kBlockFrames) * 2 * 4;
constexpr Size kNameBlockBytes = 256;

constexpr const char* kExportRAM = "Export Dual Mono could not complete because it ran out of RAM.";
constexpr const char* kExportNoTemp =
    "Zeph™ could not complete this operation because a temporary file could not be created.  There may "
    "not be enough disk space free.";
constexpr const char* kExportDiskError =
    "Zeph™ could not export Dual Mono Files because a disk error occurred.  This problem may have "
    "occurred because there was not enough free disk space.";
constexpr const char* kExportSaveFailed =
    "Export Dual Mono could not save this document because an error occurred.  You may have run out of "
    "disk space on the volume you are saving to, or canceled this operation.";
constexpr const char* kImportRAM = "Zeph does not have enough memory to import dual mono files.  Try closing "
                                   "some windows or increasing Zeph's application size from the Finder.";
constexpr const char* kImportRates = "You cannot import two files with different sample rates.";
constexpr const char* kImportNotMono =
    "You can only import two mono files using the Import Dual Mono feature.";
constexpr const char* kImportNoScratch =
    "There is not enough scratch disk space for Zeph™ to import dual mono files.";
constexpr const char* kImportReadError = "Zeph™ could not complete this operation because an error was "
                                         "encountered while trying to read the audio data.";
constexpr const char* kImportWriteError =
    "Zeph™ could not complete this operation because a disk error occurred.  This problem may have "
    "occurred because there was not enough free disk space.";
constexpr const char* kImportAcceptFailed =
    "Import Dual Mono could not complete because it ran out of memory.";

// A document's name: the whole name of the file it was opened from or saved as (the catalog's short
// form of a long name would carry its file number into the channels' names).
std::string DocumentName(const RURWin* window)
{
    return window->fileSpec.name[0] ? RUR_WholeFileName(window->fileSpec) : std::string("Unnamed Audio File");
}

int32_t SampleWidth(int16_t bits)
{
    return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

// Copies the source's markers, loops (when asked) and regions with their positions as they are.
void CopyTables(RURWin* source, RURWin* destination, bool loops)
{
    for (int16_t i = 0; i < source->markerCount && destination->markerCount < kMaxMarkers; ++i)
    {
        RURMarker& to = destination->markers[destination->markerCount];
        to.name = reinterpret_cast<char*>(ZephNewPtrClear(kNameBlockBytes));
        if (!to.name)
            break;
        RUR_CopyMarker(&to, source->markers[i]);
        ++destination->markerCount;
    }
    for (int16_t i = 0; loops && i < source->loopCount && destination->loopCount < kMaxLoops; ++i)
        destination->loops[destination->loopCount++] = source->loops[i];
    for (int16_t i = 0; i < source->regionCount && destination->regionCount < kMaxRegions; ++i)
    {
        RURRegion& to = destination->regions[destination->regionCount];
        to.name = reinterpret_cast<char*>(ZephNewPtrClear(kNameBlockBytes));
        if (!to.name)
            break;
        RUR_CopyRegion(&to, source->regions[i]);
        ++destination->regionCount;
    }
}

// The name a file has on the disk, whole and byte for byte; the FSSpec's own name where the file has no
// path (a volume the program provides, whose names are short).
std::string FileNameOnDisk(const FSSpec& spec)
{
    std::string name;
    if (!RUR_FileNameOnDisk(spec, &name))
        name = RUR_ShortFileName(spec);
    return name;
}

// Index of a document record, for the routines that take one.
int16_t IndexOf(const RURWin* window)
{
    return int16_t(window - gafmWin);
}

// Writes one channel of the source into a new hidden document and saves it; false when the export
// must end (the user has been told why, except after a cancel).
bool ExportChannel(int16_t sourceIndex, int16_t channel, Boolean ask, Ptr buffer)
{
    const int16_t index = RUR_WinNewRecord(true);
    if (index < 0)
        return true; // no record: on with the next channel
    RURWin* source = &gafmWin[sourceIndex];
    RURWin* w = &gafmWin[index];
    AAMEditList* list = source->editList;
    w->hidden = 1;
    // The source's name and file: the Save dialog starts in the folder of the source's file, as it
    // does for the source itself (an untitled source's channels start where files were last saved).
    std::memcpy(w->title, source->title, sizeof w->title);
    w->fileSpec = source->fileSpec;
    w->editList->channels = 1;
    w->editList->rate = list->rate;
    w->bits = source->bits;
    w->rate = source->rate;
    w->modified = 1;
    w->audioEdited = 1;

    const int16_t slot = APM_MakeWorkspace(w, 0, 0, list->length, source->bits);
    if (slot < 0)
    {
        ErrMessText(kExportNoTemp, 0);
        RUR_WinKillRecord(index);
        return false;
    }
    RURFile* ws = &availRUR[slot];
    const int32_t width = SampleWidth(source->bits);
    Str255 title;
    PStrFromUTF8("Export Dual Mono...", title);
    APM_ProgressInitiate(0, list->length, 10, title, true);
    for (int32_t position = 0; position < list->length;)
    {
        if (APM_ProgressUpdate(position) == 2)
        {
            APM_ProgressFinish();
            RUR_WinKillRecord(index);
            return false;
        }
        Ptr p = nullptr;
        int32_t frames = AAM_GetSample(source, position, 2, list, 0, -1, -1,
                                       std::min(kBlockFrames, list->length - position), &p, nullptr, false);
        frames = std::min({frames, kBlockFrames, list->length - position});
        if (frames <= 0 || !p)
        {
            ErrMessText(kExportDiskError, 0);
            APM_ProgressFinish();
            RUR_WinKillRecord(index);
            return false;
        }
        for (int32_t f = 0; f < frames; ++f)
            std::memcpy(buffer + size_t(f) * size_t(width),
                        p + (size_t(f) * 2 + size_t(channel)) * size_t(width), size_t(width));
        if (!RUR_WriteRURSamps(ws, position, frames, buffer))
        {
            ErrMessText(kExportDiskError, 0);
            APM_ProgressFinish();
            RUR_WinKillRecord(index);
            return false;
        }
        position += frames;
    }
    APM_ProgressFinish();
    if (APM_AcceptWorkspace(w, ws, 1, 1, -1, -1, w->selStart, w->selEnd) != 0)
        ErrMessText(kExportRAM, 0);
    CopyTables(source, w, true);

    w->fileType = source->fileType;
    w->compressionType = source->compressionType;
    w->compressionRatio = source->compressionRatio;
    std::string name;
    if (!RUR_DualMonoChannelName(DocumentName(source), channel, &name))
        name = channel == 0 ? "Untitled.l" : "Untitled.r";
    CFStringRef cfName = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    Boolean saved;
    if (ask)
        saved = RUR_SaveFile(w, 2, -1, cfName, FSSpec{}, false);
    else
        saved = RUR_SaveFile(w, 0, -1, cfName, channel == 0 ? source->leftFile : source->rightFile, false);
    if (cfName)
        CFRelease(cfName);
    if (!saved)
        ErrMessText(kExportSaveFailed, 0);
    // Both channels' documents close once written, so neither keeps its file open: a later save of
    // the same pair finds both files free.
    RUR_WinKillRecord(index);
    return saved;
}

} // namespace

bool RUR_DualMonoChannelName(const std::string& documentName, int16_t channel, std::string* out)
{
    std::string stem = documentName.substr(0, 255);
    const size_t n = stem.size();
    if (n >= 5 && stem[n - 5] == '.')
        stem.resize(n - 5);
    else if (n >= 4 && stem[n - 4] == '.')
        stem.resize(n - 4);
    if (stem.size() >= 2 && stem[stem.size() - 2] == '.')
        stem.resize(stem.size() - 2);
    // Room is left for the file type's extension (four bytes at most), which the Save dialog and the
    // pair's own save put after the channel mark.
    return RUR_SafeFileName(stem, channel == 0 ? ".l" : ".r", out, kMaxFileNameBytes - 4);
}

bool RUR_IsLeftChannelName(const std::string& name)
{
    const size_t n = name.size();
    auto left = [](char c) { return c == 'L' || c == 'l'; };
    if (n >= 2 && name[n - 2] == '.' && left(name[n - 1]))
        return true;
    // Or the channel letter before a four-character extension such as ".aif".
    return n > 6 && name[n - 6] == '.' && left(name[n - 5]);
}

void DoExportDualMono(RURWin* window, Boolean ask)
{
    const int16_t sourceIndex = IndexOf(window);
    if (sourceIndex < 0 || sourceIndex >= numRURWin || window->editList->channels != 2)
        return;
    const std::unique_ptr<char[]> buffer(
        new (std::nothrow) char[size_t(kBlockFrames) * size_t(SampleWidth(window->bits))]());
    if (!buffer)
    {
        ErrMessText(kExportRAM, 0);
        return;
    }
    for (int16_t channel = 0; channel < 2; ++channel)
        if (!ExportChannel(sourceIndex, channel, ask, buffer.get()))
            break;
    currRURWin = sourceIndex;
}

Boolean RUR_TryToFindDualMonoPartner(const StandardFileReply* left, StandardFileReply* right)
{
    // The channel letter is looked for in the file's whole name: the FSSpec of a name of 64 bytes or
    // more carries only the catalog's short form, which ends in the file's number, not in the letter.
    std::string name = FileNameOnDisk(left->sfFile);
    const size_t n = name.size();
    size_t at;
    if (n > 255)
        return false; // no name of a file on Linux
    if (n >= 2 && name[n - 2] == '.')
        at = n - 1; // the name ends in the channel letter
    else if (n >= 6 && name[n - 6] == '.')
        at = n - 5; // a four-character extension follows the channel letter
    else
        return false;
    for (const char letter : {'R', 'r'})
    {
        name[at] = letter;
        // The partner's own spec, made from its whole name in the left file's folder.
        Str255 whole;
        whole[0] = uint8_t(n);
        std::memcpy(whole + 1, name.data(), n);
        FSSpec spec{};
        if (FSMakeFSSpec(left->sfFile.vRefNum, left->sfFile.parID, whole, &spec) != noErr)
            continue;
        int16_t ref = 0;
        if (FSpOpenDF(&spec, fsCurPerm, &ref) == noErr)
        {
            FSClose(ref);
            right->sfFile = spec;
            right->sfGood = true;
            return true;
        }
    }
    return false;
}

void RUR_CopyAllLoopsMarkersAndRegions(RURWin* source, RURWin* destination)
{
    int16_t loopStart = -1, loopEnd = -1;
    if (source->loopCount > 0)
    {
        loopStart = FindMarker(source, source->loops[0].startMarkerID);
        loopEnd = FindMarker(source, source->loops[0].endMarkerID);
    }
    const int16_t firstMarker = destination->markerCount;
    CopyTables(source, destination, false);
    for (int16_t i = firstMarker; i < destination->markerCount; ++i)
        destination->markers[i].position -= source->selStart;
    // Only the first loop, and only when both its markers are there.
    if (loopStart >= 0 && loopEnd >= 0 && destination->loopCount < kMaxLoops)
        destination->loops[destination->loopCount++] = source->loops[0];
}

namespace
{

// One file of a pair, read as a file: its record, open for reading, and the record of its header's
// tables (markers, loops, regions). No document is made for it; the file closes when the side goes.
struct PairSide
{
    RURHeaderRecord header;
    RURFile* file = nullptr;

    // Opens the reply's file and reads its header; false after the open's own message.
    bool OpenForReading(StandardFileReply* reply)
    {
        header = RUR_NewHeaderRecord();
        if (!header)
            return false;
        const int16_t slot = RUR_New(reply, header.get());
        if (slot < 0)
            return false;
        file = &availRUR[slot];
        return true;
    }

    ~PairSide()
    {
        if (file)
            RUR_Kill(file, true);
    }
};

// Reads up to count frames of a mono file from position into out, as held in memory; the frames read,
// 0 past its end, or -1 when reading failed.
int32_t ReadSide(RURFile* file, int32_t position, int32_t count, Ptr out)
{
    const int32_t wanted = std::min(count, file->frames - position);
    if (wanted <= 0)
        return 0;
    const int32_t got = RUR_Retrieve(file, position, wanted, 0, out, false);
    return got > 0 ? got : -1;
}

// The refusal of a pair whose files have different sample depths, naming both files and their depths.
std::string DepthsMessage(const FSSpec& left, int16_t leftBits, const FSSpec& right, int16_t rightBits)
{
    return "You cannot import two files with different sample depths: " +
           RUR_Quoted(RUR_WholeFileName(left)) + " is " + std::to_string(leftBits) + "-bit and " +
           RUR_Quoted(RUR_WholeFileName(right)) + " is " + std::to_string(rightBits) + "-bit.";
}

// Writes the two sides, frame by frame, into a new workspace of the joined document and takes it in,
// with the left side's markers, first loop and regions; false after a cancel or a message.
bool Join(RURWin* result, const PairSide& l, const PairSide& r, const StandardFileReply& left,
          const StandardFileReply& right, Ptr buffer)
{
    const int32_t length = std::max(l.file->frames, r.file->frames);
    const int16_t bits = l.file->bits;
    result->fileSpec = left.sfFile;
    result->editList->channels = 2;
    result->editList->rate = l.file->rate;
    result->bits = bits;
    result->rate = l.file->rate;
    const int16_t slot = APM_MakeWorkspace(result, 0, 0, length, bits);
    if (slot < 0)
    {
        ErrMessText(kImportNoScratch, 0);
        return false;
    }
    RURFile* workspace = &availRUR[slot];
    Str255 title;
    PStrFromUTF8("Importing Dual Mono Files...", title);
    APM_ProgressInitiate(0, length, 10, title, false);
    const int32_t width = SampleWidth(bits);
    const Size sideBytes = Size(kBlockFrames) * 4;
    Ptr leftBlock = buffer, rightBlock = buffer + sideBytes;
    const std::unique_ptr<char[]> held(new (std::nothrow) char[size_t(kBlockFrames) * 2 * size_t(width)]());
    Ptr frames = held.get();
    bool ok = true;
    if (!frames)
    {
        ErrMessText(kImportRAM, 0);
        ok = false;
    }
    // One position for both sides: each pass takes as many frames as every side that still has
    // frames delivered, and a side past its end gives silence.
    for (int32_t position = 0; ok && position < length;)
    {
        if (APM_ProgressUpdate(position) == 2)
        {
            ok = false;
            break;
        }
        const int32_t nl = ReadSide(l.file, position, kBlockFrames, leftBlock);
        const int32_t nr = ReadSide(r.file, position, kBlockFrames, rightBlock);
        if (nl < 0 || nr < 0)
        {
            ErrMessText(kImportReadError, 0);
            ok = false;
            break;
        }
        int32_t k = std::min(kBlockFrames, length - position);
        if (nl > 0)
            k = std::min(k, nl);
        if (nr > 0)
            k = std::min(k, nr);
        std::memset(frames, 0, size_t(k) * 2 * size_t(width));
        for (int32_t j = 0; j < k; ++j)
        {
            if (j < nl)
                std::memcpy(frames + size_t(j) * 2 * width, leftBlock + size_t(j) * width, size_t(width));
            if (j < nr)
                std::memcpy(frames + (size_t(j) * 2 + 1) * width, rightBlock + size_t(j) * width,
                            size_t(width));
        }
        if (!RUR_WriteRURSamps(workspace, position, k, frames))
        {
            ErrMessText(kImportWriteError, 0);
            ok = false;
            break;
        }
        position += k;
    }
    APM_ProgressFinish();
    if (!ok)
    {
        APM_DeleteWorkspace(workspace);
        return false;
    }
    RUR_CopyAllLoopsMarkersAndRegions(l.header.get(), result);
    result->selChannel = 2;
    if (APM_AcceptWorkspace(result, workspace, 1, 1, -1, -1, result->selStart, result->selEnd) != 0)
        ErrMessText(kImportAcceptFailed, 0);
    if (gSoundOutputDevice == kOutputDeviceDAE)
    {
        // The mono sources serve as the play engine's split copies and are never deleted with the
        // workspace.
        workspace->leftSplit = left.sfFile;
        workspace->rightSplit = right.sfFile;
        workspace->noSplit = 1;
    }
    result->viewStart = 0;
    result->viewEnd = std::max(result->editList->length - 1, 0);
    return true;
}

} // namespace

Boolean DoImportDualMono(StandardFileReply* left, StandardFileReply* right)
{
    if (!left->sfGood && RUR_AskForFileToOpen(left) != noErr)
        return false;
    if (!right->sfGood && RUR_IsLeftChannelName(FileNameOnDisk(left->sfFile)))
        RUR_TryToFindDualMonoPartner(left, right);
    if (!right->sfGood && RUR_AskForFileToOpen(right) != noErr)
        return false;
    return RUR_ImportDualMonoPair(left, right);
}

Boolean RUR_ImportDualMonoPair(StandardFileReply* left, StandardFileReply* right)
{
    if (RUR_SameFile(left->sfFile, right->sfFile))
        return false;
    // Both sides' blocks as read, side by side.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kImportBufferBytes]());
    if (!buffer)
    {
        ErrMessText(kImportRAM, 0);
        return false;
    }
    PairSide l, r;
    if (!l.OpenForReading(left) || !r.OpenForReading(right))
        return false;
    if (l.file->rate != r.file->rate)
    {
        ErrMessText(kImportRates, 0);
        return false;
    }
    if (l.file->channels != 1 || r.file->channels != 1)
    {
        ErrMessText(kImportNotMono, 0);
        return false;
    }
    // The two sides are interleaved at one sample width: a pair of different depths is refused, as
    // a pair of different rates is, rather than joined at the left side's width.
    if (l.file->bits != r.file->bits)
    {
        ErrMessText(DepthsMessage(left->sfFile, l.file->bits, right->sfFile, r.file->bits).c_str(), 0);
        return false;
    }
    // The joined document is a window of its own, made empty and current; its index.
    const DualMonoState& windows = TheFileFormats().dualMono;
    const Boolean batching = TheFileFormats().save.gBatching;
    const int16_t resultIndex = windows.sNewWindow ? windows.sNewWindow(batching) : RUR_WinNewRecord(false);
    if (resultIndex < 0 || resultIndex >= numRURWin)
        return false;
    RURWin* result = &gafmWin[resultIndex];
    result->undoOlder = result->undoNewest = nullptr;
    auto close = [&]()
    {
        // Nothing of it is worth keeping: the sources are as they were.
        gafmWin[resultIndex].modified = 0;
        if (windows.sCloseWindow)
            windows.sCloseWindow(resultIndex);
        else
            RUR_WinKillRecord(resultIndex);
        return false;
    };
    if (!Join(result, l, r, *left, *right, buffer.get()))
        return close();
    currRURWin = resultIndex;
    result->selStart = result->selEnd = 0;
    result->selChannel = 2;
    result->viewStart = 0;
    result->viewEnd = RUR_ComputeOpenMax(result);
    result->fileType = l.file->format;
    result->dualMono = 1;
    result->leftFile = left->sfFile;
    result->rightFile = right->sfFile;
    // Named after the left file, but never saved over it as one stereo file: Save writes the pair.
    std::memcpy(result->title, left->sfFile.name, size_t(left->sfFile.name[0]) + 1);
    result->mustSaveAs = 1;
    // The first undo state; the document is its files as they are, so it starts unchanged.
    if (RUR_WinMakeUndoable(result, "to Original", 0, 0, 1) != 0)
        return close();
    result = &gafmWin[resultIndex];
    result->modified = 0;
    result->drawnStart = result->drawnEnd = -1;
    result->redrawMode = -1;
    if (windows.sShowJoined)
        windows.sShowJoined(resultIndex);
    return true;
}
