/*
 * Cuts a document's selection into pieces, by its regions or at its markers, and puts them in new
 * windows or files. The dialog gathers the choices, RUR_ExportRegionsRun turns them into a list of
 * pieces, and ExportPiece copies each from the source into a new document, which it names, marks
 * and shows or saves. The steps share the global window table and its current index, so the source
 * is found again by its serial number around steps that make or close documents. The source's
 * selection changes with each piece and is put back at the end.
 */
#include "editor/dialogs/rur_exportregions.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_batch.h"
#include "editor/windows/rur_region_export.h"
#include "editor/windows/rur_regions.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "platform/cf/CFString.h"
#include "platform/files/files.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int16_t kExportRegionsDialog = 537;
constexpr int16_t kProgressDialog = 560;
constexpr int16_t kSenseMenu = 3444, kFileTypeMenu = 3445, kChannelsMenu = 3446, kResolutionMenu = 3447;

enum : DialogItemIndex
{
    kEveryMarkerItem = 3,
    kFilteredItem = 4,
    kSenseItem = 5,
    kFilterItem = 6,
    kFileTypeItem = 8,
    kResolutionItem = 9,
    kChannelsItem = 10,
    kExportRateItem = 11,
    kSourceFolderItem = 17,
    kChosenFolderItem = 18,
    kFolderPathItem = 19,
    kChooseFolderItem = 20,
    kWindowsItem = 21,
    kFilesItem = 22,
    kRegionsItem = 23,
    kBaseNameItem = 24,
    kMarkRegionItem = 27,
    kMarkMarkerItem = 28,
    kKeepItem = 29,
    kBatchItem = 30,
    kKeepAllItem = 31,
};

const char kSaveFailed[] = "Export Regions could not save this audio document because an error occurred.  You may "
                           "have run out of disk space on the volume you are saving to.";
const char kNoWindow[] = "Export Regions could not complete because an error occurred.";
const char kNoMarkers[] = "There are no markers for exporting in the audio document's selection.";
const char kNoBatch[] = "Export Regions cannot begin because Export Through Batch File Processor is enabled but the "
                        "Batch File Processor has not been configured.";

// One piece to export: its span and its suffix.
struct Piece
{
    int32_t start, end;
    std::string suffix;
};

// A document is remembered by serial, not by index, across steps that open or close documents; its
// index is looked up here when it is needed. -1 means that no open document has the serial.
int16_t IndexOf(uint32_t serial)
{
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].serial == serial)
            return i;
    return -1;
}

// The folder number of a folder given by its own specification (parent and name).
bool FolderDirID(const FSSpec& folder, int16_t* vRefNum, int32_t* dirID)
{
    // The catalog call can write through ioNamePtr, so it gets a local copy of the name. ioDirID
    // goes in as the parent's number and comes back as the folder's own.
    Str255 name;
    P2Pstrcpy(name, folder.name);
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = folder.vRefNum;
    pb.hFileInfo.ioDirID = folder.parID;
    if (PBGetCatInfoSync(&pb) != noErr)
        return false;
    *vRefNum = folder.vRefNum;
    *dirID = pb.hFileInfo.ioDirID;
    return true;
}


// Converts the whole of the document to the rate through the registry's sample-rate process; false
// when that process is not available or fails.
bool ConvertRate(RURWin* piece, double rate)
{
    const int16_t index = APM_FindDescriptorFromName("Convert Sample Rate...");
    if (index < 0)
        return false;
    ProcessDescriptor& d = TheProcessing().registry.zephDescriptors[size_t(index)];
    if (!d.executeFunction)
        return false;
    // The handle belongs to the registry's entry: one made here stays there for later runs and is
    // not disposed of.
    if (!d.settings)
        d.settings = NewHandleClear(4);
    if (!d.settings)
        return false;
    // The process takes a whole number, so 44100.5 becomes 44100; the clamp keeps the cast within
    // the range of int32_t.
    const int32_t target = int32_t(std::clamp(rate, -2147483648.0, 2147483647.0));
    std::memcpy(*d.settings, &target, sizeof target);
    // The selection is widened to the full length so that the process takes in the whole piece and
    // not a part left selected by the paste.
    piece->selStart = 0;
    piece->selEnd = piece->editList->length;
    piece->selChannel = 2;
    // The process converts the current document: a piece saved to a file is not in front, so it is
    // made current for the conversion.
    const int16_t current = currRURWin;
    // The index comes from pointer arithmetic, so `piece` must point into gafmWin.
    currRURWin = int16_t(piece - gafmWin);
    const bool converted = d.executeFunction(&d) == 0;
    currRURWin = current;
    return converted;
}

// Removes every marker, loop and region of the document.
void ClearMarkings(RURWin* w)
{
    // Regions refer to their end markers by ID, so they go before the markers. Both loops delete
    // from the end and finish only because each delete lowers the count.
    while (w->regionCount > 0)
        RUR_DeleteRegion(w, int16_t(w->regionCount - 1));
    w->loopCount = 0;
    while (w->markerCount > 0)
        RUR_DeleteMarker(w, int16_t(w->markerCount - 1));
}

enum class PieceResult
{
    Done,
    Skipped, // a save failed: the export goes on
    Stop,    // the export stops
};

// Makes one document out of one piece. The audio goes through the shared CCP record: the span is
// selected in the source, copied, and pasted into a new document, which then gets its rate, name
// and markings before it is shown or saved. The source's selection is left changed here;
// RUR_ExportRegionsRun restores it after the last piece.
PieceResult ExportPiece(uint32_t sourceSerial, const Piece& piece, const ExportRegionsChoices& c,
                        bool stopOnRateFailure, StatusDialog& progress)
{
    int16_t source = IndexOf(sourceSerial);
    if (source < 0)
        return PieceResult::Stop;
    RURWin* w = &gafmWin[source];
    progress.Show(piece.suffix.c_str());
    w->selStart = piece.start;
    w->selEnd = piece.end;
    // A stereo source is copied with selChannel 2 whatever the user had selected; a mono source
    // keeps the value it had.
    if (w->editList->channels == 2)
        w->selChannel = 2;
    ChangeCurrRURWin(source);
    if (CCP_Copy(w) != 0 || !CCP.file)
    {
        ErrMessText(kNoWindow, 0);
        return PieceResult::Stop;
    }
    int16_t made = -1;
    // A piece bound for a file needs only a record. One bound for a window goes through the window
    // opening steps, which leave the new document current, so its index is read from currRURWin. A
    // failure leaves `made` at -1.
    if (c.toFiles)
        made = RUR_WinNewRecord(true);
    else if (RUR_WinNew(false, nullptr, false) && RUR_WinSetup(nullptr, false))
        made = currRURWin;
    if (made < 0)
    {
        ErrMessText(kNoWindow, 0);
        return PieceResult::Stop;
    }
    RURWin* out = &gafmWin[made];
    // The channel count is set before the paste, so the audio goes into a document of the chosen
    // layout, which may differ from the source's.
    out->editList->channels = std::clamp<int16_t>(c.channels, 1, 2);
    out->fileType = c.fileType;
    if (c.toFiles)
        out->hidden = 1;
    autoCenter = 1;
    const int16_t pasted = CCP_Paste(out, 0, 0, 0);
    autoCenter = 0;
    // A document was made since the first look-up, so the source's index is taken again; its
    // folder may be needed for the save. If the source is gone or the paste failed, the new record
    // is dropped and the export stops.
    source = IndexOf(sourceSerial);
    if (pasted == -1 || source < 0)
    {
        RUR_WinKillRecord(made);
        ErrMessText(kNoWindow, 0);
        return PieceResult::Stop;
    }
    out = &gafmWin[made];
    const uint32_t outSerial = out->serial;
    // A rate of 0 or less, or one equal to the piece's own, means no conversion. The conversion is
    // tried before stopOnRateFailure is looked at, so the order of the conditions matters: when
    // pieces come from regions a failed conversion is let pass and the piece keeps its rate, while
    // in the marker modes it ends the export.
    if (c.rate > 0 && c.rate != out->editList->rate && !ConvertRate(out, c.rate) && stopOnRateFailure)
    {
        if (c.toFiles)
            RUR_WinKillRecord(made);
        return PieceResult::Stop;
    }

    // The document's name: the base name and the suffix, made a safe file name (no separator, not a
    // name of dots alone).
    std::string name = c.baseName + piece.suffix;
    if (name.size() > 255)
    {
        // Cut between characters: a cut inside a UTF-8 sequence would leave a broken character at
        // the end, which the file name keeps.
        size_t cut = 255;
        // For example, with a two-byte character in bytes 254 and 255, byte 255 is a continuation
        // byte, so the cut moves back to 254 and the whole character is dropped.
        while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    // MakeNameFSFriendly works on the characters in place, so it gets a writable copy with a
    // closing null byte.
    std::vector<char> friendly(name.begin(), name.end());
    friendly.push_back(0);
    MakeNameFSFriendly(friendly.data());
    PStrFromUTF8(friendly.data(), out->title);
    if (out->window)
        SetWTitle(out->window, out->title);
    // A name that is not UTF-8 leaves the document without a display name: it shows its title.
    if (CFStringRef valid = CFStringCreateWithCString(nullptr, friendly.data(), kCFStringEncodingUTF8))
    {
        RUR_SetDisplayName(out, friendly.data());
        CFRelease(valid);
    }
    else
        RUR_ClearDisplayName(out);

    const std::string mark = piece.suffix;
    // Marking 0 leaves one region over the whole piece and 1 leaves one marker at its start, both
    // named by the suffix without the base name. The other values keep the markings the document
    // has after the paste.
    if (c.marking == 0)
    {
        ClearMarkings(out);
        RUR_NewRegion(out, 0, out->editList->length, 0, 0, mark.c_str(), true, true);
    }
    else if (c.marking == 1)
    {
        ClearMarkings(out);
        RUR_NewMarker(out, 0, mark.c_str(), true, true);
    }

    if (!c.toFiles)
    {
        // The audio is in no file yet, so the document counts as changed. The window is shown only
        // now, with its title and markings in place.
        out->modified = 1;
        if (out->window)
        {
            ShowWindow(out->window);
            out->showPending = 0;
        }
        return PieceResult::Done;
    }

    // Saving: the folder, then a file claimed there under the name made safe for it.
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    bool haveFolder = false;
    if (c.chosenFolder)
        haveFolder = FolderDirID(c.folder, &vRefNum, &dirID);
    else
    {
        // Without a chosen folder the piece goes beside the source's file. A source with no file
        // name gives no folder; the piece is then reported as not saved and skipped.
        const RURWin* src = &gafmWin[source];
        vRefNum = src->fileSpec.vRefNum;
        dirID = src->fileSpec.parID;
        haveFolder = src->fileSpec.name[0] != 0;
    }
    if (c.batch)
    {
        // The script processes the piece and saves it in its own format under the piece's name.
        const bool done = haveFolder && DoBatchOnThisFile(made, vRefNum, dirID, friendly.data()) == noErr;
        // The script has had the document in its hands, so the record is found again by serial,
        // and dropped only if it is still there.
        const int16_t at = IndexOf(outSerial);
        if (at >= 0)
            RUR_WinKillRecord(at);
        if (!done)
        {
            ErrMessText(kSaveFailed, 0);
            return PieceResult::Skipped;
        }
        return PieceResult::Done;
    }
    char leafText[64];
    RUR_ExportFileName(friendly.data(), leafText);
    Str255 leaf;
    // A Pascal string has its length in the first byte. leafText holds 63 characters at most, so
    // the length fits.
    leaf[0] = uint8_t(std::strlen(leafText));
    std::memcpy(leaf + 1, leafText, leaf[0]);
    FSSpec wanted{}, target{};
    std::string path;
    // fnfErr is the normal answer for a file that does not exist yet, and the specification is
    // filled in all the same. With no folder, dirNFErr takes its place, so no file is claimed and
    // the piece counts as not saved.
    const OSErr made_spec = haveFolder ? FSMakeFSSpec(vRefNum, dirID, leaf, &wanted) : OSErr(dirNFErr);
    bool saved = false;
    if ((made_spec == noErr || made_spec == fnfErr) && RUR_ClaimExportFile(wanted, &target, &path))
    {
        // The depth reaches the save through shared state, not as an argument, so it must be set
        // before the call. Values 1 to 4 follow the Resolution pop-up, 8 to 32 bits.
        // gBatchFileOrigDepth holds the piece's own depth for this save only and goes back to 0
        // after it.
        TheFileFormats().save.gBitDepthSetting = std::clamp<int16_t>(c.resolution, 1, 4);
        TheFileFormats().save.gBatchFileOrigDepth = std::max<int16_t>(out->bits, 1);
        CFStringRef fileName = CFStringCreateWithPascalString(nullptr, target.name, kCFStringEncodingUTF8);
        saved = RUR_SaveFile(out, 1, c.fileType, fileName, target, false);
        if (fileName)
            CFRelease(fileName);
        TheFileFormats().save.gBatchFileOrigDepth = 0;
        if (!saved)
            ::unlink(path.c_str()); // only the empty file claimed above
    }
    RUR_WinKillRecord(made);
    if (!saved)
    {
        ErrMessText(kSaveFailed, 0);
        return PieceResult::Skipped;
    }
    return PieceResult::Done;
}

// The filter is looked for anywhere in the name, and upper and lower case differ. A marker without
// a name contains nothing, so it matches only under "not containing".
bool NameMatches(const RURMarker& m, const ExportRegionsChoices& c)
{
    const bool has = m.name && std::strstr(m.name, c.filter.c_str()) != nullptr;
    return c.containing ? has : !has;
}

// The plain markers strictly inside the selection, in position order.
std::vector<int16_t> InsideMarkers(RURWin* w)
{
    std::vector<int16_t> inside;
    for (int16_t i = 0; i < w->markerCount; ++i)
    {
        const RURMarker& m = w->markers[i];
        // A marker on either edge of the selection is left out, since a cut there would give an
        // empty piece. The result is in position order only when the list has been sorted, as
        // MarkerPieces does before it calls.
        if (AWM_MarkerIsMarker(w, m.markerID) && m.position > w->selStart && m.position < w->selEnd)
            inside.push_back(i);
    }
    return inside;
}

// Cuts the selection at its exported markers, each of which ends one piece and starts the next.
// With a selection of 0 to 1000 and markers A at 300 and B at 700, "every marker" gives 0 to 300,
// 300 to 700 named A, and 700 to 1000 named B. With a filter that only A passes, 0 to 300 is the
// one piece: B makes no cut and, as the last plain marker, keeps the rest out. Sorting changes the
// order of the document's own lists.
std::vector<Piece> MarkerPieces(RURWin* w, const ExportRegionsChoices& c)
{
    RUR_SortMarkers(w);
    RUR_SortRegions(w);
    std::vector<Piece> pieces;
    const std::vector<int16_t> inside = InsideMarkers(w);
    if (inside.empty())
        return pieces;
    // The plain marker at a position, for a piece's suffix.
    auto markerAt = [w](int32_t position) -> const RURMarker*
    {
        for (int16_t i = 0; i < w->markerCount; ++i)
            if (w->markers[i].position == position && AWM_MarkerIsMarker(w, w->markers[i].markerID))
                return &w->markers[i];
        return nullptr;
    };
    auto suffixFor = [&](int32_t start, int16_t endIndex) -> std::string
    {
        // A piece is named after the plain marker at its start, not the one that ends it; a marker
        // without a name gives an empty suffix.
        if (const RURMarker* m = markerAt(start))
            return m->name ? m->name : "";
        return endIndex >= 0 && endIndex <= 1 ? "-Head" : "-Tail";
    };
    bool lastResult = c.pieceMode == 1;
    // Whether the rest after the last cut is exported depends on the last plain marker of the
    // whole document, which may lie beyond the selection.
    if (c.pieceMode != 1)
        for (int16_t i = w->markerCount - 1; i >= 0; --i)
            if (AWM_MarkerIsMarker(w, w->markers[i].markerID))
            {
                lastResult = NameMatches(w->markers[i], c);
                break;
            }
    int32_t start = w->selStart;
    for (int16_t index : inside)
    {
        const RURMarker& m = w->markers[index];
        const bool exported = c.pieceMode == 1 || NameMatches(m, c);
        if (exported)
        {
            pieces.push_back(Piece{start, m.position, suffixFor(start, index)});
            start = m.position;
        }
    }
    if (lastResult && w->selEnd > start)
        pieces.push_back(Piece{start, w->selEnd, suffixFor(start, -1)});
    return pieces;
}

} // namespace

// A resolution the file type cannot take falls back to 1 (8-bit), not to the nearest one allowed:
// QuickTime with 3 gives 1, while PARIS keeps 3 and turns only 4 into 1.
int16_t RUR_ERAllowedResolution(int16_t fileType, int16_t resolution)
{
    const bool shortOnly = fileType == kRURFileQuickTime || fileType == kRURFileSystem7 || fileType == kRURFileAU;
    if ((shortOnly && resolution >= 3) || (fileType == kRURFileParis && resolution == 4))
        return 1;
    return resolution;
}

// Returns the resolution now shown, which the caller must store, since it may differ from the one
// passed in.
int16_t RUR_ERMaintainPopups(DialogRef dialog, int16_t fileType, int16_t resolution)
{
    ControlRef control = nullptr;
    MenuRef menu = nullptr;
    if (GetDialogItemAsControl(dialog, kResolutionItem, &control) == noErr &&
        GetControlData(control, 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu, nullptr) == noErr && menu)
    {
        // All four items are enabled first, because the file type chosen before may have disabled
        // some of them.
        for (MenuItemIndex i = 1; i <= 4; ++i)
            EnableMenuItem(menu, i);
        if (fileType == kRURFileQuickTime || fileType == kRURFileSystem7 || fileType == kRURFileAU)
        {
            DisableMenuItem(menu, 3);
            DisableMenuItem(menu, 4);
        }
        else if (fileType == kRURFileParis)
            DisableMenuItem(menu, 4);
    }
    const int16_t allowed = RUR_ERAllowedResolution(fileType, resolution);
    SetDialogItemControlValue(dialog, kResolutionItem, allowed);
    return allowed;
}

// Returns the number of pieces finished; pieces whose save failed are not counted. The whole list
// is built before the first export, with names copied, because ExportPiece overwrites the
// selection that the list is made from.
int32_t RUR_ExportRegionsRun(RURWin* w, const ExportRegionsChoices& choices)
{
    ExportRegionsChoices c = choices;
    c.toFiles = c.toFiles || c.batch; // the batch script saves what it processed
    if (!w || !w->editList)
        return 0;
    const uint32_t serial = w->serial;
    const int32_t keptStart = w->selStart, keptEnd = w->selEnd;
    const int16_t keptChannel = w->selChannel;
    std::vector<Piece> pieces;
    if (c.pieceMode == 0)
    {
        for (int16_t r = 0; r < w->regionCount; ++r)
        {
            const int16_t s = FindMarker(w, w->regions[r].startMarkerID);
            const int16_t e = FindMarker(w, w->regions[r].endMarkerID);
            if (s < 0 || e < 0)
                continue;
            const int32_t start = w->markers[s].position, end = w->markers[e].position;
            // Only regions wholly within the selection count, edges included: with 100 to 500
            // selected, a region from 100 to 500 is exported and one from 400 to 600 is not.
            if (start >= w->selStart && end <= w->selEnd)
                pieces.push_back(Piece{start, end, w->regions[r].name ? w->regions[r].name : ""});
        }
    }
    else
        pieces = MarkerPieces(w, c);

    int32_t exported = 0;
    {
        // The inner block ends the progress dialog's life before the source is made current again
        // below.
        StatusDialog progress(kProgressDialog, c.toFiles && !pieces.empty()); // the piece's name in item 3
        for (const Piece& piece : pieces)
        {
            // Cancelling is noticed between pieces, so a piece is never left half done and those
            // already exported stay.
            if (CmdPeriodCancel("exporting regions"))
                break;
            const PieceResult result = ExportPiece(serial, piece, c, c.pieceMode != 0, progress);
            if (result == PieceResult::Stop)
                break;
            if (result == PieceResult::Done)
                ++exported;
        }
    }
    // The source may have been closed during the run, and then there is no selection to restore.
    // After an export to files it becomes the current document again; after an export to windows
    // the current document is left as it is.
    const int16_t source = IndexOf(serial);
    if (source >= 0)
    {
        RURWin* src = &gafmWin[source];
        src->selStart = keptStart;
        src->selEnd = keptEnd;
        src->selChannel = keptChannel;
        if (c.toFiles)
            ChangeCurrRURWin(source);
        RURWinToUpdate = currRURWin;
    }
    return exported;
}

namespace
{

void SetEnabled(DialogRef dialog, DialogItemIndex item, bool on)
{
    if (on)
        EnableAControl(dialog, item);
    else
        DisableAControl(dialog, item);
}

struct DialogState
{
    ExportRegionsChoices c;
    // The state of the check box. c.batch is set from it only after OK, once a batch script is
    // known to be loaded.
    bool batch = false;
    // Stays true when the user goes back to the source folder, so that picking the chosen folder
    // again does not ask a second time.
    bool folderChosen = false;
};

// Enables what the output mode and the batch option allow.
void Maintain(DialogRef dialog, const DialogState& s)
{
    SetBooleanControl(dialog, kRegionsItem, s.c.pieceMode == 0);
    SetBooleanControl(dialog, kEveryMarkerItem, s.c.pieceMode == 1);
    SetBooleanControl(dialog, kFilteredItem, s.c.pieceMode == 2);
    SetEnabled(dialog, kSenseItem, s.c.pieceMode == 2);
    SetBooleanControl(dialog, kWindowsItem, !s.c.toFiles);
    SetBooleanControl(dialog, kFilesItem, s.c.toFiles);
    SetBooleanControl(dialog, kSourceFolderItem, !s.c.chosenFolder);
    SetBooleanControl(dialog, kChosenFolderItem, s.c.chosenFolder);
    const bool files = s.c.toFiles && !s.batch;
    SetEnabled(dialog, kSourceFolderItem, files);
    SetEnabled(dialog, kChosenFolderItem, files);
    SetEnabled(dialog, kFileTypeItem, files);
    SetEnabled(dialog, kResolutionItem, files);
    SetEnabled(dialog, kWindowsItem, !s.batch);
    SetEnabled(dialog, kFilesItem, !s.batch);
    // The order of the items gives the values of c.marking, 0 to 3.
    const int16_t markingItems[4] = {kMarkRegionItem, kMarkMarkerItem, kKeepItem, kKeepAllItem};
    for (int16_t i = 0; i < 4; ++i)
        SetBooleanControl(dialog, markingItems[i], s.c.marking == i);
    SetBooleanControl(dialog, kBatchItem, s.batch);
}

void DrawExportDialog(DialogRef dialog)
{
    WindowRef window = GetDialogWindow(dialog);
    BeginUpdate(window);
    UpdateDialog(dialog, nullptr);
    EndUpdate(window);
    // The boxes are drawn after EndUpdate, when drawing is no longer clipped to the update region,
    // so they come out whole each time.
    SetPortDialogPort(dialog);
    Str255 title;
    PStrFromUTF8("Output Format", title);
    MakeAreaBox(Rect{132, 8, 240, 552}, 0, title);
    PStrFromUTF8("Output Directory", title);
    MakeAreaBox(Rect{250, 8, 330, 552}, 0, title);
}

bool ChooseFolder(DialogState& s)
{
    StandardFileReply reply{};
    // Titled for the command it serves; the prompt says what the folder is for.
    Str255 title, prompt;
    PStrFromUTF8("Export Regions", title);
    PStrFromUTF8("Export Regions Destination:", prompt);
    RUR_GetNavFolder(&reply, false, title, prompt, nullptr);
    // The reply can hold a string even when the user cancelled, so it is released before sfGood is
    // tested.
    if (reply.sfReserved1)
        CFRelease(reply.sfReserved1);
    if (!reply.sfGood)
        return false;
    s.c.folder = reply.sfFile;
    s.folderChosen = true;
    return true;
}

} // namespace

void RUR_ExportRegions(RURWin* w)
{
    if (!w || !w->editList)
        return;
    // The menus go in before the dialog is made, because its pop-ups find them by ID. The order of
    // the file types matters: item number less 1 is the fileType value, so AIFF is 0.
    MenuRef menus[4] = {
        RUR_InsertPopupMenu(kSenseMenu, "Regions", {"containing", "not containing"}),
        RUR_InsertPopupMenu(kFileTypeMenu, "File Type",
                            {"AIFF", "Sound Designer II", ".WAV", "QuickTime", "Raw", "System 7 Sound",
                             "Sonic AIFF", "E-mu PARIS", "JAM Image", ".au"}),
        RUR_InsertPopupMenu(kChannelsMenu, "Channels", {"Mono", "Stereo"}),
        RUR_InsertPopupMenu(kResolutionMenu, "Resolution", {"8-bit", "16-bit", "24-bit", "32-bit"}),
    };
    DisableMenuItem(menus[1], 5); // Raw
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = GetNewDialog(kExportRegionsDialog, nullptr, reinterpret_cast<WindowRef>(-1));
    auto disposeMenus = [&menus]
    {
        for (MenuRef m : menus)
        {
            DeleteMenu(GetMenuID(m));
            DisposeMenu(m);
        }
    };
    if (!dialog)
    {
        disposeMenus();
        return;
    }
    SetPortDialogPort(dialog);
    ShowWindow(GetDialogWindow(dialog));
    FixEditTextControls(dialog);
    SetThemeCursor(kThemeArrowCursor);

    DialogState s;
    // Whole bytes per sample give the pop-up item: 16 bits give 2, "16-bit". The clamp keeps odd
    // depths within the four items.
    s.c.resolution = int16_t(std::clamp(w->bits / 8, 1, 4));
    s.c.channels = std::clamp<int16_t>(w->editList->channels, 1, 2);
    s.c.rate = w->editList->rate;
    s.batch = TheDialogs().exportRegions.gExportRegionsThroughBFP != 0;
    SetDialogItemControlValue(dialog, kSenseItem, 1);
    SetDialogItemControlValue(dialog, kFileTypeItem, 1);
    SetDialogItemControlValue(dialog, kResolutionItem, s.c.resolution);
    SetDialogItemControlValue(dialog, kChannelsItem, s.c.channels);
    char text[256];
    std::snprintf(text, sizeof text, "%6.04f", s.c.rate);
    SetETToString(dialog, kExportRateItem, text);
    // The base name starts as the document's file name, whole: the title of a document with a long
    // name holds the catalog's short form, with its file number.
    if (w->fileSpec.name[0])
        SetETToString(dialog, kBaseNameItem, RUR_WholeFileName(w->fileSpec).c_str());
    else
    {
        P2Cstrcpy(text, w->title);
        SetETToString(dialog, kBaseNameItem, text);
    }
    Maintain(dialog, s);
    {
        ControlRef rate = nullptr;
        if (GetDialogItemAsControl(dialog, kExportRateItem, &rate) == noErr)
        {
            SetKeyboardFocus(GetDialogWindow(dialog), rate, kControlEditTextPart);
            // 32767 lies past the end of the text, so the whole rate is selected and typing
            // replaces it.
            SetEditTextSelection(rate, 0, 32767);
        }
    }
    DrawExportDialog(dialog);

    DialogItemIndex item = 0;
    for (;;)
    {
        ModalDialog(myAboutFilter, &item);
        switch (item)
        {
        case kRegionsItem: s.c.pieceMode = 0; break;
        case kEveryMarkerItem: s.c.pieceMode = 1; break;
        case kFilteredItem: s.c.pieceMode = 2; break;
        case kSenseItem: s.c.containing = GetDialogItemControlValue(dialog, kSenseItem) != 2; break;
        case kFileTypeItem:
        case kResolutionItem:
            // A hit on either pop-up reads both, since the file type limits the resolutions that
            // can be chosen.
            s.c.fileType = int16_t(std::clamp<int16_t>(GetDialogItemControlValue(dialog, kFileTypeItem), 1, 10) - 1);
            s.c.resolution =
                RUR_ERMaintainPopups(dialog, s.c.fileType, GetDialogItemControlValue(dialog, kResolutionItem));
            break;
        case kChannelsItem: s.c.channels = GetDialogItemControlValue(dialog, kChannelsItem) == 2 ? 2 : 1; break;
        case kSourceFolderItem: s.c.chosenFolder = false; break;
        case kChosenFolderItem:
        case kChooseFolderItem:
            // The radio button takes up a folder chosen earlier without asking; the Choose button
            // asks each time. Choosing a folder also switches the output to files, while
            // cancelling falls back to the source's folder.
            if (item == kChosenFolderItem && s.folderChosen)
            {
                s.c.chosenFolder = true;
                break;
            }
            if (ChooseFolder(s))
            {
                s.c.chosenFolder = true;
                s.c.toFiles = true;
            }
            else
                s.c.chosenFolder = false;
            SetPortDialogPort(dialog);
            DrawExportDialog(dialog);
            break;
        case kWindowsItem: s.c.toFiles = false; break;
        case kFilesItem: s.c.toFiles = true; break;
        case kMarkRegionItem: s.c.marking = 0; break;
        case kMarkMarkerItem: s.c.marking = 1; break;
        case kKeepItem: s.c.marking = 2; break;
        case kKeepAllItem: s.c.marking = 3; break;
        case kBatchItem: s.batch = !s.batch; break;
        case kFilterRedrawItem: DrawExportDialog(dialog); break;
        default: break;
        }
        Maintain(dialog, s);
        // In the marker modes OK needs at least one marker to cut at; otherwise the dialog stays
        // up with the choices kept.
        if (item == 1 && s.c.pieceMode != 0 && InsideMarkers(w).empty())
        {
            ErrMessText(kNoMarkers, 0);
            continue;
        }
        if (item == 1 || item == 2)
            break;
    }
    // The text fields must be read before the dialog is disposed of. Text that is not a number
    // gives a rate of 0, which ExportPiece takes as no conversion.
    GetETToString(dialog, kExportRateItem, text);
    s.c.rate = std::atof(text);
    GetETToString(dialog, kFilterItem, text);
    s.c.filter = text;
    GetETToString(dialog, kBaseNameItem, text);
    s.c.baseName = text;
    DisposeDialog(dialog);
    disposeMenus();
    SetPort(saved);
    SetThemeCursor(kThemeArrowCursor);
    // The batch option is remembered for the next run after Cancel as well as after OK.
    TheDialogs().exportRegions.gExportRegionsThroughBFP = s.batch ? 1 : 0;
    if (item != 1)
        return;
    if (s.batch)
    {
        // The pieces go through the batch script: without one loaded there is nothing to run them.
        if (!RUR_BatchConfigured())
        {
            ErrMessText(kNoBatch, 0);
            return;
        }
        s.c.batch = true;
        s.c.toFiles = true;
    }
    RUR_ExportRegionsRun(w, s.c);
}
