#include "editor/shell/rur_open.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_upcalls.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_record_dialog.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/rur_dualmono.h"
#include "editor/navigation/navigation_upcalls.h"
#include "editor/navigation/rur_nav.h"
#include "editor/navigation/rur_open_dialog.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/playlist_upcalls.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/rur_batch.h"
#include "editor/shell/rur_cdimport.h"
#include "editor/shell/rur_dispatch_state.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_win_open.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Cursors.h"

#include <strings.h>

uint8_t gBatchPending = 0;

namespace
{

constexpr OSType OpenTypeCode(const char (&t)[5])
{
    return platform::FourCC(t);
}

// The channel count of a file's header, read into a record of its own and closed again; 0 when it
// cannot be read.
int16_t ProbeChannels(StandardFileReply reply)
{
    const RURHeaderRecord header = RUR_NewHeaderRecord();
    if (!header)
        return 0;
    int16_t slot = -1;
    {
        // A probe only looks: a file that does not open says why when it is opened.
        const RURQuietReports quiet;
        slot = RUR_New(&reply, header.get());
    }
    if (slot < 0)
        return 0;
    const int16_t channels = availRUR[slot].channels;
    RUR_Kill(&availRUR[slot], true);
    return channels;
}

} // namespace

Boolean IsCDDA(const StandardFileReply& reply)
{
    const std::string name = RUR_WholeFileName(reply.sfFile);
    FInfo info{};
    const OSErr err = FSpGetFInfo(&reply.sfFile, &info);
    FileErrorText(err, "Getting file info.");
    return name.size() > 4 && name.compare(name.size() - 5, 5, ".cdda") == 0 && err == noErr &&
           info.fdType == 0;
}

Boolean RUR_FilenameIsDualMono(const FSSpec& spec)
{
    // The whole name: the channel mark is at its end, however long it is. A name without it is no
    // half of a pair, and its file is not read here: a damaged one would say so once here and once
    // more when it is opened, two alerts in a row for one file.
    if (!RUR_ChannelName(RUR_WholeFileName(spec), false, nullptr))
        return false;
    StandardFileReply reply{};
    reply.sfGood = true;
    reply.sfFile = spec;
    // A header that reports more than one channel is no half of a pair.
    const int16_t type = DetermineFileType(spec);
    if (type == kRURFileAIFF || type == kRURFileSonicAIFF || type == kRURFileSDII ||
        type == kRURFileJamImage || type == kRURFileWAVE)
    {
        if (ProbeChannels(reply) > 1)
            return false;
    }
    return true;
}

bool RUR_ChannelName(const std::string& name, bool rightChannel, std::string* base)
{
    const char upper = rightChannel ? 'R' : 'L', lower = rightChannel ? 'r' : 'l';
    const size_t L = name.size();
    auto mark = [&](size_t i) { return name[i] == upper || name[i] == lower; };
    if (L >= 2 && mark(L - 1) && name[L - 2] == '.')
    {
        if (base)
            *base = name.substr(0, L - 2);
        return true;
    }
    if (L >= 6 && name[L - 2] != '.' && mark(L - 5) && name[L - 6] == '.')
    {
        if (base)
            *base = name.substr(0, L - 6);
        return true;
    }
    return false;
}

namespace
{

// The first four bytes of a file, 0 when it has fewer or cannot be read.
OSType PlaylistMagic(const FSSpec& spec)
{
    int16_t ref = 0;
    if (FSpOpenDF(&spec, fsRdPerm, &ref) != noErr)
        return 0;
    uint8_t bytes[4] = {};
    int32_t count = 4;
    const OSErr err = FSRead(ref, &count, bytes);
    FSClose(ref);
    if (err != noErr || count != 4)
        return 0;
    return OSType(bytes[0]) << 24 | OSType(bytes[1]) << 16 | OSType(bytes[2]) << 8 | bytes[3];
}

// Whether the file's name ends in the playlist's extension, ".zpl", in any case.
bool HasPlaylistExtension(const FSSpec& spec)
{
    std::string name = RUR_WholeFileName(spec);
    if (name.size() <= 4)
        return false;
    name = name.substr(name.size() - 4);
    for (char& c : name)
        c = char(std::tolower(uint8_t(c)));
    return name == ".zpl";
}

// A chosen-file reply for the file, with its Finder type where it has one.
StandardFileReply ReplyForFile(const FSSpec& file)
{
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfFile = file;
    FInfo info{};
    if (FSpGetFInfo(&file, &info) == noErr)
        reply.sfType = info.fdType;
    return reply;
}

// The playlist reader opens the source documents of its events through here: audio documents only.
Boolean OpenSourceDocument(const FSSpec& file)
{
    StandardFileReply reply = ReplyForFile(file);
    if (reply.sfType == kAPSTypePlV5 || reply.sfType == kAPSTypePlV2 || reply.sfType == kAPSTypePlay ||
        PlaylistMagic(file) == kAPSTypePlV5 || PlaylistMagic(file) == kAPSTypePlV2 || HasPlaylistExtension(file))
        return false;
    const int16_t before = numRURWin;
    return OpenAudio(reply, 0, nullptr, 0) && numRURWin > before;
}

// Each file chosen in File > Open's dialog opens as a document (a playlist, a batch script), added to
// the recent files.
Boolean OpenChosenFile(const StandardFileReply& chosen)
{
    return OpenAudio(chosen, 1, nullptr, 0);
}

} // namespace

Boolean OpenAudio(StandardFileReply reply, Boolean addToRecent, WindowRef window, Boolean batch)
{
    gOutOfMemoryError = 0;
    OSType type = reply.sfType;
    if (type == OpenTypeCode("Bscr"))
    {
        const Boolean loaded = LoadBatchFile(true, reply.sfFile);
        // A script given at launch runs once the launch is done and the screen shows its dialogs.
        if (gAppOpened > 0)
            gBatchPending = loaded;
        else
            DoBatchProcessor();
        if (myMenus[2])
            EnableMenuItem(myMenus[2], 0);
        RUR_MaintainMenus(); // disables again the items it keeps off (Batch Processor among them)
        return loaded;
    }
    if (type == OpenTypeCode("vstS") || type == OpenTypeCode("PRMa"))
    {
        ErrMessText("The document you are opening is a preset file for nubix™.  Load nubix preset files with "
                    "the L and S buttons in nubix.",
                    0);
        return false;
    }
    // A CUE sheet or TOC file: its disc image mounts as the audio CD, whose tracks are then imported.
    if (reply.sfGood && RUR_IsDiscImage(reply.sfFile))
        return RUR_OpenDiscImage(reply);
    if (type == OpenTypeCode("????") || type == OpenTypeCode("    ") || type == 0)
    {
        type = ResolveExtensionSuffix(&reply);
        reply.sfType = type;
        SetThemeCursor(kThemeArrowCursor);
    }
    if (type == OpenTypeCode("????") || type == OpenTypeCode("    ") || type == 0)
    {
        // A playlist file that lost its Finder information on the way (copied through another system)
        // is known by its first four bytes.
        const OSType magic = PlaylistMagic(reply.sfFile);
        if (magic == kAPSTypePlV5 || magic == kAPSTypePlV2)
            type = reply.sfType = magic;
        // A file named as a playlist is one (or a damaged one) whatever its bytes: the playlist reader
        // then says what is wrong with it, by its name, where the sound-file readers would call it a
        // sound file they cannot read.
        else if (HasPlaylistExtension(reply.sfFile))
            type = reply.sfType = kAPSTypePlV5;
    }
    if (type == kAPSTypePlay || type == kAPSTypePlV2 || type == kAPSTypePlV5)
    {
        // Only a playlist that opened joins the recent files: a damaged file leaves the playlist that
        // was open before as the current one.
        const bool opened = type == kAPSTypePlV5   ? APS_OpenPlaylist5(&reply)
                            : type == kAPSTypePlV2 ? APS_OpenPlaylist2(&reply)
                                                   : APS_OpenPlaylist(&reply);
        if (!opened || !currPL)
            return false;
        if (addToRecent)
            AWM_NewFrequentOpenFile(reply.sfFile, RUR_FileTitle(reply.sfFile));
        RUR_MaintainMenus();
        return true;
    }
    // A file open already (also as half of a dual mono document) brings its document to the front.
    for (int16_t i = 0; i < numRURWin; ++i)
        if (RUR_DocumentIsOfFile(gafmWin[i], reply.sfFile, true))
        {
            ChangeCurrRURWin(i);
            return false;
        }
    // A mono file named as a left channel brings in its right partner as one stereo document.
    if (reply.sfGood && ThePreferences().autoImportDualMono &&
        RUR_ChannelName(RUR_WholeFileName(reply.sfFile), false, nullptr) && ProbeChannels(reply) == 1)
    {
        StandardFileReply right{};
        if (RUR_TryToFindDualMonoPartner(&reply, &right) && RUR_ImportDualMonoPair(&reply, &right))
        {
            // Only a pair that was joined joins the recent files, under the left file.
            if (addToRecent)
                AWM_NewFrequentOpenFile(reply.sfFile, RUR_DocumentName(&gafmWin[currRURWin]));
            RUR_MaintainMenus();
            return true;
        }
    }
    // A track of an audio CD volume imports through the CD importer into a temporary file. A track file
    // on any other volume has no CD behind it.
    if (RUR_IsCDTrackFile(reply.sfFile))
        return RUR_OpenCDTrack(reply);
    if (type == OpenTypeCode("trak") || IsCDDA(reply))
    {
        ErrMessText("This Macintosh does not have the proper system software installed to import a CD track.",
                    0);
        return false;
    }

    // An audio document: a window, the file opened into a record, the window set up with its edit
    // list, the overview taken or computed, and the view drawn.
    const bool givenWindow = window != nullptr;
    if (!RUR_WinNew(false, window, batch))
        return false;
    int16_t index = currRURWin;
    RURWin* w = &gafmWin[index];
    const int16_t slot = RUR_New(&reply, w);
    if (slot < 0)
    {
        // The window made for the file goes again, also when it is the only one: an empty, never
        // shown document would stay in the table.
        w->undoOlder = w->undoNewest = nullptr;
        RUR_WinKill(index, 1, 1, 1);
        SetThemeCursor(kThemeArrowCursor);
        return false;
    }
    RURFile* file = &availRUR[slot];
    w->rate = file->rate;
    w->bits = file->bits;
    w->fileType = file->format;
    w->compressionType = file->compressionType;
    w->compressionRatio = file->compressionRatio;
    auto cleanUp = [&]()
    {
        const int16_t at = currRURWin >= 0 ? currRURWin : index;
        AAMEditList* list = gafmWin[at].editList;
        const bool fileInList = list && list->editCount > 0;
        gafmWin[at].undoOlder = gafmWin[at].undoNewest = nullptr;
        RUR_WinKill(at, 1, 1, 1);
        if (!fileInList && file->dataRef != 0)
            RUR_Kill(file, true);
        SetThemeCursor(kThemeArrowCursor);
        return false;
    };
    if (!RUR_WinSetup(file, batch))
        return cleanUp();
    index = currRURWin;
    w = &gafmWin[index];
    RUR_SortMarkers(w);
    RUR_SortRegions(w);
    // A document imported through the movie layer reads a workspace, but is the file that was opened.
    w->fileSpec = file->format == kRURFileQuickTime || file->format == kRURFileAU ? reply.sfFile : file->spec;
    w->modified = 0;
    if (!batch)
    {
        const int16_t redux = RUR_RecalculateRedux(w, file, false);
        if (redux == -1)
            return cleanUp();
        const int16_t f = file->format;
        if (redux == 1 && (f == 0 || f == 1 || f == 3 || f == 6 || f == 8) && file->bits != 8 &&
            !RUR_WriteReduxToFile(w, &reply))
            w->modified = 1;
    }
    w->selStart = w->selEnd = 0;
    if (!givenWindow && w->window)
    {
        w->redrawMode = -1;
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        RUR_DrawSamplesInWindow(w, w->window, &port, 0, RUR_ComputeOpenMax(w), w->editList->channels,
                                nullptr);
    }
    else
    {
        w->viewStart = 0;
        w->viewEnd = RUR_ComputeOpenMax(w);
    }
    // The first undo state; recording it leaves the changed flag as the opening set it.
    const uint8_t modified = w->modified;
    if (RUR_WinMakeUndoable(w, "to Original", 0, 0, 0) != 0)
        return cleanUp();
    w->modified = modified;
    // Recorded among the recent files only now that the document is open: one whose opening failed
    // on the way is not offered again.
    if (addToRecent)
        AWM_NewFrequentOpenFile(reply.sfFile, RUR_DocumentName(w));
    SetThemeCursor(kThemeArrowCursor);
    RUR_MaintainMenus();
    return true;
}

namespace
{

// A saved take opens as any document does.
void OpenRecording(const FSSpec& file)
{
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfFile = file;
    reply.sfType = platform::FourCC("AIFF");
    OpenAudio(reply, true, nullptr, false);
}

// A file of a batch run: opened hidden, without its overview, as the only new document. Scripts and
// playlists are not documents to process, and a document already open cannot be opened twice.
Boolean OpenForBatch(const FSSpec& file)
{
    StandardFileReply reply = ReplyForFile(file);
    const std::string name = RUR_WholeFileName(file);
    if (reply.sfType == OpenTypeCode("Bscr") || reply.sfType == OpenTypeCode("Play") ||
        reply.sfType == OpenTypeCode("PlV2") || reply.sfType == OpenTypeCode("PlV5"))
    {
        ErrMessText(("Zeph™ processes audio documents only: " + name + " is not one.").c_str(), 0);
        return false;
    }
    if (RUR_DocumentOfFile(file) >= 0)
    {
        FileErrorText(opWrErr, ("Opening " + name + ".").c_str());
        return false;
    }
    const int16_t before = numRURWin;
    const Boolean opened = OpenAudio(reply, 0, nullptr, 1);
    if (opened && numRURWin > before)
    {
        currRURWin = int16_t(numRURWin - 1);
        return true;
    }
    return false;
}

// The open dialog's preview: the document it plays (an index of the document table, -1 none) and
// whether the preview opened it, hidden, for itself.
int16_t sPreviewDocument = -1;
bool sPreviewOpened = false;

void ClosePreviewDocument()
{
    if (sPreviewOpened && sPreviewDocument >= 0 && sPreviewDocument < numRURWin)
    {
        const int16_t front = currRURWin;
        RUR_WinKill(sPreviewDocument, 1, 1, 1);
        if (front >= 0 && front < numRURWin)
            currRURWin = front;
    }
    sPreviewDocument = -1;
    sPreviewOpened = false;
}

// The whole file from its start at rate 1.0: an open document of that file plays as it is; another
// file opens hidden, without its overview, as a batch run opens its files, and closes again after.
bool StartPreview(const FSSpec& file)
{
    int16_t index = RUR_DocumentOfFile(file);
    sPreviewOpened = index < 0;
    if (index < 0)
    {
        StandardFileReply reply = ReplyForFile(file);
        const int16_t front = currRURWin, before = numRURWin;
        if (!OpenAudio(reply, 0, nullptr, 1) || numRURWin <= before)
        {
            sPreviewOpened = false;
            return false;
        }
        index = int16_t(numRURWin - 1);
        if (front >= 0 && front < numRURWin)
            currRURWin = front;
    }
    sPreviewDocument = index;
    RURWin* w = &gafmWin[index];
    if (!w->editList || RUR_AQAdd(w, 0, w->editList->length, 0, 1.0f, -1, -1) != 0)
    {
        ClosePreviewDocument();
        return false;
    }
    RUR_TaskManager();
    return true;
}

bool PreviewPlaying()
{
    return RUR_AQCount() > 0;
}

// Stops and removes the queue's entries (the preview's among them), then closes what it opened.
void StopPreview()
{
    for (int i = 0; i < kMaxAQEvents && RUR_AQCount() > 0; ++i)
    {
        RUR_AQStop(0);
        RUR_AQDelete(0);
        RUR_TaskManager();
    }
    ClosePreviewDocument();
}

const RURPreviewPlayer kPreviewPlayer{&StartPreview, &PreviewPlaying, &StopPreview};

} // namespace

void RUR_InstallOpenHooks()
{
    if (!InstallPlaylistUpcalls(PlaylistUpcalls::Shell{&OpenSourceDocument}))
        RUR_RefuseToStart("shell");
    if (!InstallNavigationUpcalls(NavigationUpcalls::Shell{&OpenChosenFile, &kPreviewPlayer}))
        RUR_RefuseToStart("shell");
}

void RUR_InstallOpenUpcalls(ProcessingUpcalls::Shell& processing, DialogsUpcalls::Shell& dialogs)
{
    processing.batch = {&OpenForBatch, &RUR_MaintainMenus};
    dialogs.openRecording = &OpenRecording;
}
