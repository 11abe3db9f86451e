#include "editor/shell/rur_handlers.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_open_request.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/about_box.h"
#include "editor/dialogs/rur_audioinfo.h"
#include "editor/dialogs/rur_burn.h"
#include "editor/dialogs/rur_driver_dialog.h"
#include "editor/dialogs/rur_exportregions.h"
#include "editor/dialogs/rur_meters_dialog.h"
#include "editor/dialogs/rur_record_dialog.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_devices.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/rur_tools.h"
#include "editor/formats/rur_dualmono.h"
#include "editor/formats/rur_recover.h"
#include "editor/formats/rur_save.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/aps_undo.h"
#include "editor/plugins/apm_au.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/aps_bounce.h"
#include "editor/processing/rur_ddp.h"
#include "editor/shell/rur_cdimport.h"
#include "editor/shell/rur_dispatch_state.h"
#include "editor/shell/rur_guesstempo.h"
#include "editor/shell/rur_recent_menu.h"
#include "editor/shell/rur_open.h"
#include "editor/shell/rur_script.h"
#include "editor/shell/rur_win_edit.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_regions.h"
#include "editor/windows/rur_timeoverlay.h"
#include "editor/windows/rur_transport_window.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_routines.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_win_view.h"
#include "platform/cf/CFString.h"
#include "platform/files/Aliases.h"
#include "platform/launch/launch_services.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr const char* kLinks[] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "https://www.orvel.example/",              // 5 the maker's home page
    "https://www.orvel.example/zeph/updates/", // 6 updates
    "https://www.orvel.example/support/",      // 7 support
    "https://www.orvel.example/zeph/manual/",  // 8 documentation
    nullptr,
    "https://www.orvel.example/marlo/", // 10 another product
    nullptr,
    "https://www.orvel.example/tessel/", // 12 a further product
};

RURWin* Current()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin)
        return nullptr;
    return &gafmWin[currRURWin];
}

// Shows the view [start, end]: the waveform, its ruler and the selection are drawn anew at once (a
// view changed without redrawing the image had the selection drawn for the new view over the old
// one), and the scroll bar follows. The drawing keeps the view inside the document.
void Redraw(RURWin* w, int32_t start, int32_t end)
{
    int32_t length = w->editList ? w->editList->length : 0;
    start = std::max<int32_t>(0, start);
    end = std::min<int32_t>(std::max<int32_t>(0, length - 1), end);
    if (end < start)
        end = start;
    w->wholeShown = 0;
    w->redrawMode = -1;
    if (!w->window || w->noDisplay)
    {
        w->viewStart = start;
        w->viewEnd = end;
        return;
    }
    Rect port = *CA_GetPortRect(w->window);
    RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
}

// The bounce of File > New > Document from Playlist and of the playlist window's Bounce button: the
// bounce's options, then the bounce of the selected events into a new document and its file, or, for
// the DDP format, their export as a DDP file set.
void BouncePlaylistWithDialog(PlaylistRecord* playlist)
{
    int16_t format = 0, marking = kBounceRegions, bits = playlist->bits, dither = 0;
    double rate = playlist->rate;
    if (DoBouncePlaylistDialog(&format, &marking, &bits, &rate, &dither))
    {
        if (format == 11)
            RUR_ExportDDP(playlist, bits, dither != 0);
        else
            APS_CreateDocumentFromPlaylist(playlist, true, true, format, marking, bits, dither != 0, rate,
                                           false, false);
    }
    RUR_MaintainMenus();
}

} // namespace

int32_t LaunchURL(const char* url)
{
    switch (platform::launch::OpenURLWithOutcome(url ? url : ""))
    {
    case platform::launch::OpenOutcome::opened:
        return noErr;
    case platform::launch::OpenOutcome::noOpener:
        return fnfErr;
    case platform::launch::OpenOutcome::notAURL:
        return paramErr;
    case platform::launch::OpenOutcome::cannotStart:
        break;
    }
    return ioErr;
}

void RUR_OpenUserGuide()
{
    RUR_PerformScript(kRURUserGuideScript);
}

int16_t DoLinksMenu(int16_t item)
{
    if (item > 0 && item < int16_t(std::size(kLinks)) && kLinks[item])
    {
        // A page that cannot be handed on says why, rather than nothing happening.
        const int32_t err = LaunchURL(kLinks[item]);
        if (err == fnfErr)
            ErrMessText("No web browser could be started: xdg-open is not installed.", 0);
        else if (err != noErr)
            ErrMessText("No web browser could be started: xdg-open could not be run.", 0);
        return 1;
    }
    return item;
}

namespace
{
// Save As and Save A Copy As: the save dialog proposes the window title; the copy leaves the
// document on its own file and unmodified.
void SaveThroughDialog(RURWin* w, Boolean copy)
{
    CFStringRef title = RUR_CopyDocumentName(w);
    RUR_SaveFile(w, 2, -1, title, FSSpec{}, copy);
    if (title)
        CFRelease(title);
}

// Save: only a modified document. A titled document that may be written where it came from is saved
// in place; an untitled one, or one that opening marked as needing a new file, goes through the
// dialog (a dual-mono document is written as its pair).
void Save(RURWin* w)
{
    if (!w->modified)
        return;
    if (!RUR_WindowNameIsUntitled(w) && !w->mustSaveAs)
    {
        CFStringRef title = RUR_CopyDocumentName(w);
        RUR_SaveFile(w, 0, -1, title, w->fileSpec, false);
        if (title)
            CFRelease(title);
    }
    else if (w->dualMono)
        DoExportDualMono(w, false);
    else
        SaveThroughDialog(w, false);
}

// The name a recent document was listed under: its whole name as recorded, else the last part of the
// path its alias record holds; empty when there is neither.
std::string RecentDocumentName(int16_t entry)
{
    if (ThePreferences().lastDocumentName[entry])
        return *ThePreferences().lastDocumentName[entry];
    const auto alias = reinterpret_cast<AliasHandle>(ThePreferences().lastDocument[entry]);
    if (!alias || !*alias || (**alias).aliasSize < sizeof(AliasRecord) ||
        (**alias).pathLength > (**alias).aliasSize - sizeof(AliasRecord))
        return std::string();
    const std::string path(reinterpret_cast<const char*>(*alias) + sizeof(AliasRecord), (**alias).pathLength);
    return path.substr(path.find_last_of('/') + 1);
}

// A recent document: its alias finds the file again, by path or else by name.
void OpenRecent(int16_t entry)
{
    Handle alias = ThePreferences().lastDocument[entry];
    StandardFileReply reply{};
    if (!alias || RetrieveAliasToFSSpec(reinterpret_cast<AliasHandle>(alias), &reply.sfFile) != noErr)
    {
        // The item was chosen by its name, and several may look alike: the message says which is gone.
        const std::string name = RecentDocumentName(entry);
        ErrMessText(("Zeph™ could not find the requested audio document" +
                     (name.empty() ? std::string() : " " + RUR_Quoted(name)) +
                     ".  Try opening the file using the Open... command from the File menu.")
                        .c_str(),
                    0);
        UpdateFrequentFileMenuItems();
        return;
    }
    FInfo info{};
    if (const OSErr err = FSpGetFInfo(&reply.sfFile, &info); err != noErr)
    {
        FileErrorText(err, "Getting file info.");
        return;
    }
    reply.sfGood = true;
    reply.sfType = info.fdType;
    if (OpenAudio(reply, 1, nullptr, 0) && numRURWin > 0)
    {
        ChangeCurrRURWin(int16_t(numRURWin - 1));
        gPlaylistIsFront = 0;
    }
}

} // namespace

int16_t DoFileMenu(int16_t item)
{
    RURWin* w = Current();
    switch (item)
    {
    case kFileMenuOpen:
    {
        // The open dialog that opens every file chosen; without one, one file is asked for.
        if (RUR_OpenDocumentsDialog())
            break;
        StandardFileReply reply{};
        if (RUR_AskForFileToOpen(&reply) == noErr && reply.sfGood)
        {
            // A batch script is known by its Finder type alone; every other file by its type or ending.
            FInfo info{};
            if (FSpGetFInfo(&reply.sfFile, &info) == noErr && info.fdType == platform::FourCC("Bscr"))
                reply.sfType = info.fdType;
            OpenAudio(reply, 1, nullptr, 0);
        }
        if (reply.sfReserved1)
            CFRelease(reply.sfReserved1);
        break;
    }
    case kFileMenuClose:
        // An Audio Unit's window in front closes (its unit stays in the slot).
        if (const int16_t slot = APM_SlotOfAUWindow(FrontNonFloatingWindow()); slot >= 0)
        {
            HideWindow(gAUWin[slot].window);
            gAUWin[slot].shown = 0;
            APM_SetupAUWindow(slot, true);
        }
        else if (currPL && gPlaylistIsFront)
            APS_KillPlaylist(currPL);
        else if (currRURWin >= 0 && currRURWin < numRURWin)
            RUR_WinKill(currRURWin, 1, 0, 1);
        break;
    case kFileMenuCloseAll:
        // Close All: an answer given with Option held answers for the remaining documents.
        while (numRURWin > 0)
        {
            const int16_t result = RUR_WinKill(int16_t(numRURWin - 1), 1, 0, 1);
            if (result == -1)
                break;
            if (result == -2 || result == -3)
            {
                while (numRURWin > 0)
                {
                    if (result == -3)
                        DoFileMenu(kFileMenuSave);
                    if (RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1) == -1)
                        break;
                }
                break;
            }
        }
        break;
    case kFileMenuSave:
        if (currPL && gPlaylistIsFront)
            APS_SavePlaylistPrompt(currPL);
        else if (w)
            Save(w);
        break;
    case kFileMenuSaveAs:
        if (currPL && gPlaylistIsFront)
            APS_SavePlaylistAs(currPL);
        else if (w)
            SaveThroughDialog(w, false);
        break;
    case kFileMenuSaveACopyAs:
        if (w)
            SaveThroughDialog(w, true);
        break;
    case kFileMenuImportCDTrack:
        if (DoImportCDDialog() == 0)
            DoImportCD();
        break;
    case kFileMenuImportDualMono:
    {
        // Both files are asked for: the left by the open dialog, the right by the partner search or
        // the dialog again.
        StandardFileReply left{}, right{};
        DoImportDualMono(&left, &right);
        break;
    }
    case kFileMenuRecoverAudio:
        DoRecoverAudio();
        break;
    case kFileMenuExportDualMono:
        if (w)
            DoExportDualMono(w, true);
        break;
    case kFileMenuExportRegions:
        if (w)
            RUR_ExportRegions(w);
        break;
    case kFileMenuExportAsText:
        if (currPL)
            APS_ExportAsText(currPL);
        break;
    case kFileMenuBurnAudioCD:
        DoBurnAudioCD();
        break;
    case kFileMenuQuit:
    {
        // Stop what plays, close every document; a cancelled save prompt keeps the editor running.
        while (RUR_AQCount() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        // The playlist first (its events read the documents), asking about its unsaved changes.
        if (currPL && APS_KillPlaylist(currPL) == -1)
        {
            HiliteMenu(0);
            return 1;
        }
        while (numRURWin > 0)
            if (RUR_WinKill(int16_t(numRURWin - 1), 1, 0, 1) == -1)
            {
                HiliteMenu(0);
                return 1;
            }
        SetThemeCursor(kThemeWatchCursor);
        HiliteMenu(0);
        return 0;
    }
    default:
        if (item >= kFileMenuFirstRecent && item < kFileMenuFirstRecent + kRecentDocuments)
            OpenRecent(int16_t(item - kFileMenuFirstRecent));
        break; // separators, and Batch Processor, which has no action of its own
    }
    HiliteMenu(0);
    return 1;
}

namespace
{
// New Mono (1) and Stereo (2) Document: an empty document of that many channels, both selected in
// stereo, unmodified, its history starting at "to Original".
void NewEmptyDocument(int16_t channels)
{
    if (!RUR_WinNew(false, nullptr, false))
        return;
    if (!RUR_WinSetup(nullptr, false))
    {
        RUR_WinKill(currRURWin, 1, 1, 1);
        return;
    }
    RURWin* w = &gafmWin[currRURWin];
    w->editList->channels = channels;
    w->selChannel = channels;
    w->redrawMode = -1;
    w->drawnStart = w->drawnEnd = -1;
    if (w->window)
    {
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        RUR_DrawSamplesInWindow(w, w->window, &port, 0, 0, channels, nullptr);
    }
    RUR_WinMakeUndoable(w, "to Original", 0, 0, 1);
    w->modified = 0;
}

} // namespace

int16_t DoNewMenu(int16_t item)
{
    switch (item)
    {
    case kNewMenuMonoDocument:
    case kNewMenuStereoDocument:
        NewEmptyDocument(item);
        break;
    case kNewMenuDocumentFromSelection:
        // Document from Selection: the selection copied into a new document of the same width.
        if (RURWin* w = Current())
        {
            const bool stereo = w->editList && w->editList->channels == 2;
            // Copy refuses one side of a stereo document (and says so); the clipboard then still
            // holds what it held before, which must not become the new document.
            const bool oneSide = stereo && w->selChannel != 2;
            DoEditMenu(kEditCopy);
            if (oneSide || !CCP.file)
                break;
            const int16_t before = numRURWin;
            NewEmptyDocument(stereo ? 2 : 1);
            if (numRURWin > before)
                DoEditMenu(kEditPaste);
        }
        break;
    case kNewMenuPlaylistDocument:
        // Playlist Document: a new playlist in its window (closing the open one first).
        if (!currPL || APS_KillPlaylist(currPL) != -1)
            if (APS_NewPlaylist())
                gPlaylistIsFront = 1;
        APS_MaintainMenus();
        break;
    case kNewMenuDocumentFromPlaylist:
        // Document from Playlist: the bounce's options, then the bounce into a new document and its file.
        if (currPL)
            BouncePlaylistWithDialog(currPL);
        break;
    default:
        break;
    }
    HiliteMenu(0);
    return 1;
}

bool RUR_ZoomOutView(int32_t viewStart, int32_t viewEnd, int32_t selStart, int32_t length, int32_t* newStart,
                     int32_t* newEnd)
{
    int32_t span = viewEnd - viewStart;
    if (span >= length)
        return false;
    int64_t half = span < 5 ? 6 : int64_t(span * 1.5);
    if (viewStart + half > length)
        half = length - viewStart;
    int64_t centre = viewStart + span / 2;
    if (selStart >= viewStart && selStart <= viewEnd)
        centre = selStart;
    if (centre - half < 0)
    {
        *newStart = 0;
        *newEnd = int32_t(std::min<int64_t>(2 * half, INT32_MAX));
    }
    else
    {
        *newStart = int32_t(centre - half);
        *newEnd = int32_t(std::min<int64_t>(centre + half, INT32_MAX));
    }
    return true;
}

bool RUR_ZoomInView(int32_t viewStart, int32_t viewEnd, int32_t selStart, int32_t* newStart, int32_t* newEnd)
{
    int32_t span = viewEnd - viewStart;
    int32_t half = span / 6;
    if (half < 2)
        return false;
    int64_t centre = viewStart + span / 2;
    if (selStart >= viewStart && selStart <= viewEnd)
        centre = selStart;
    *newStart = int32_t(std::max<int64_t>(centre - half, INT32_MIN));
    *newEnd = int32_t(std::min<int64_t>(centre + half, INT32_MAX));
    return true;
}

namespace
{
int32_t Length(const RURWin* w)
{
    return w->editList ? w->editList->length : 0;
}

int16_t Channels(const RURWin* w)
{
    return w->editList ? std::max<int16_t>(w->editList->channels, 1) : 1;
}

// Draws the document again over its view, with the drawn cursor and selection forgotten, and puts
// the scroll bar in step.
void RedrawView(RURWin* w)
{
    w->redrawMode = -1;
    w->drawnStart = w->drawnEnd = -1;
    if (w->window)
    {
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        RUR_DrawSamplesInWindow(w, w->window, &port, w->viewStart, w->viewEnd, Channels(w), nullptr);
    }
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
    RURWinToUpdate = currRURWin;
}

// Zoom at Sample Level around a frame: half the window's width in frames, a quarter of it each side
// of the frame, kept inside the document.
void ZoomToSample(RURWin* w, int32_t frame)
{
    if (!w->window)
        return;
    const int32_t length = Length(w);
    Rect port = *CA_GetPortRect(w->window);
    const int64_t quarter = (port.right - port.left) / 4, span = 2 * quarter;
    int64_t start = int64_t(frame) - quarter;
    if (start + span > length)
        start = length - span;
    start = std::max<int64_t>(start, 0);
    const int64_t end = std::min<int64_t>(start + span, length);
    w->wholeShown = 0;
    w->redrawMode = -1;
    w->viewStart = int32_t(start);
    w->viewEnd = int32_t(end);
    RUR_DrawSamplesInWindow(w, w->window, &port, start, end, Channels(w), nullptr);
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
    AWM_StoreSelectionState(w);
}

// Snaps the selection's start and (or) end to the snap mode.
void SnapSelection(RURWin* w, bool start, bool end)
{
    const int16_t index = currRURWin;
    int64_t frame = 0;
    if (start && AWM_SnapFrame(index, w->selStart, &frame))
        w->selStart = int32_t(std::clamp<int64_t>(frame, 0, Length(w)));
    if (end && AWM_SnapFrame(index, w->selEnd, &frame))
        w->selEnd = int32_t(std::clamp<int64_t>(frame, 0, Length(w)));
    if (w->selEnd < w->selStart)
        w->selEnd = w->selStart;
    RedrawView(w);
    ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
}

// The stored next name (a length-prefixed UTF-8 text) numbered on, stored again and returned.
std::string NumberName(Str255 stored)
{
    const std::string next =
        RUR_NextNumberedName(std::string(reinterpret_cast<const char*>(stored + 1), stored[0]));
    PStrCopyUTF8(next.c_str(), stored);
    return next;
}

// A name no region of the document has: the given one, or, when a region has it already (a stored
// name without a number, such as one typed in the region dialog, numbers to itself), that name with
// the first number from 2 that makes it new. The name found becomes the stored one, so the next region
// numbers on from it.
std::string UnusedRegionName(RURWin* w, const std::string& name)
{
    const auto used = [w](const std::string& candidate)
    {
        for (int16_t i = 0; i < w->regionCount; ++i)
            if (w->regions[i].name && candidate == w->regions[i].name)
                return true;
        return false;
    };
    if (!used(name))
        return name;
    std::string candidate = name;
    for (int n = 2; n < 10000 && used(candidate); ++n)
        candidate = name + " " + std::to_string(n);
    PStrCopyUTF8(candidate.c_str(), w->defaultRegionName);
    return candidate;
}

bool IsPlaying(const RURWin* w)
{
    return RUR_AQCount() > 0 && RUR_AQCurrent() >= 0 && RUR_AQCurrent() < RUR_AQCount() &&
           AQDocument(RUR_AQEntry(RUR_AQCurrent())) == w;
}

void LoopThisSelection(RURWin* w)
{
    const bool selection = w->selEnd > w->selStart;
    if (w->loopCount == 0 && selection)
    {
        RUR_MakeLoop(w, w->selStart, w->selEnd);
        w->markersSorted = w->regionsSorted = 0;
        RUR_WinMakeUndoable(w, "Make Loop", w->selStart, w->selEnd - w->selStart, 0);
    }
    int32_t oldStart = 0, oldEnd = 0;
    if (selection && GetLoopStartEnd(w, 0, &oldStart, &oldEnd) == 0)
    {
        w->markers[FindMarker(w, w->loops[0].startMarkerID)].position = w->selStart;
        w->markers[FindMarker(w, w->loops[0].endMarkerID)].position = w->selEnd;
        w->markersSorted = w->regionsSorted = 0;
        RUR_SortMarkers(w);
        RUR_WinMakeUndoable(w, "Move Loop", oldStart, w->selStart - oldStart, 0);
    }
    if (ThePlayback().transport.gTransportTB)
        KTB_SetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportLoopInPlayback, 4, 1);
    RedrawView(w);
    AWM_UpdateModePalette(0);
    WT_Update(0, 1004);
}

// Nudge Loop Backward and Forward: each loop marker one frame (with Shift: to its snapped position).
void NudgeLoop(RURWin* w, bool forward)
{
    if (w->loopCount == 0)
        return;
    const int16_t a = FindMarker(w, w->loops[0].startMarkerID), b = FindMarker(w, w->loops[0].endMarkerID);
    if (a < 0 || b < 0)
        return;
    const int32_t oldStart = w->markers[a].position, length = Length(w);
    for (const int16_t m : {a, b})
    {
        int32_t& p = w->markers[m].position;
        if (kbdSHIFT)
        {
            int64_t snapped = 0;
            if (AWM_SnapFrame(currRURWin, p, &snapped))
                p = int32_t(std::clamp<int64_t>(snapped, 0, length));
        }
        else if (forward && p < length)
            ++p;
        else if (!forward && p > 0)
            --p;
    }
    w->markersSorted = 0;
    RUR_SortMarkers(w);
    if (!forward)
        w->redrawOverview = 1;
    RedrawView(w);
    RUR_WinMakeUndoable(w, "Nudge Loop Backward", oldStart,
                        w->markers[FindMarker(w, w->loops[0].startMarkerID)].position, 0);
}

void NewMarker(RURWin* w)
{
    const std::string name = NumberName(w->defaultMarkerName);
    const bool playing = IsPlaying(w);
    const int32_t position = playing ? RUR_AQPosition() : kbdSHIFT ? w->selEnd : w->selStart;
    if (RUR_NewMarker(w, position, name.c_str(), 0, 1) < 0)
        return;
    RUR_WinMakeUndoable(w, playing ? "New Marker during Play" : "New Marker", position, 0, 0);
    ++w->newMarkerCounter;
    RedrawView(w);
}

void NewRegion(RURWin* w)
{
    const std::string name = NumberName(w->defaultRegionName);
    const int32_t length = Length(w);
    // A region's end is the frame after its last: a selection to the document's end makes a region
    // that holds the document's last frame.
    const int32_t end = std::min(w->selEnd, length);
    const int16_t id = RUR_NewRegion(w, w->selStart, end, 0, 0, name.c_str(), 1, 1);
    if (id < 0)
        return;
    RedrawView(w);
    RUR_WinMakeUndoable(w, "New Region", w->selStart, w->selEnd - w->selStart, 0);
    // The region dialog names it: OK keeps it (its name becomes the stored one), anything else takes
    // it away again.
    if (RUR_EditRegion(w, id) == 1)
    {
        const int16_t index = RUR_FindRegion(w, id);
        if (index >= 0 && w->regions[index].name)
            PStrCopyUTF8(w->regions[index].name, w->defaultRegionName);
    }
    else
    {
        RUR_WinUndo(w);
        RedrawView(w);
    }
}

// Capture Region To Playlist: the selection becomes a region (numbered like New Region's, without
// the dialog) and that region the playlist's next event. The item stays enabled with no playlist
// open; it then says what it needs rather than doing nothing.
void CaptureRegionToPlaylist(RURWin* w)
{
    if (!currPL)
    {
        ErrMessText("Please open or create a playlist first.", 0);
        return;
    }
    if (w->selEnd <= w->selStart)
    {
        ErrMessText("Please select some audio first.", 0);
        return;
    }
    // A region's end is the frame after its last: a selection to the document's end is captured whole,
    // so the event lasts exactly as long as the selection.
    const int32_t end = std::min(w->selEnd, Length(w));
    // A region that already spans exactly the selection is the one captured: no second, equal region
    // is made beside it.
    int16_t region = -1;
    for (int16_t i = 0; i < w->regionCount && region < 0; ++i)
    {
        const int16_t a = FindMarker(w, w->regions[i].startMarkerID),
                      b = FindMarker(w, w->regions[i].endMarkerID);
        if (a >= 0 && b >= 0 && w->markers[a].position == w->selStart && w->markers[b].position == end)
            region = i;
    }
    if (region < 0)
    {
        const std::string name = UnusedRegionName(w, NumberName(w->defaultRegionName));
        const int16_t id = RUR_NewRegion(w, w->selStart, end, 0, 0, name.c_str(), 0, 0);
        if (id < 0)
            return;
        RedrawView(w);
        RUR_WinMakeUndoable(w, "New Region", w->selStart, w->selEnd - w->selStart, 0);
        region = RUR_FindRegion(w, id);
    }
    if (APS_AddRegionToPlaylist(currPL, int16_t(w - gafmWin), region) == 1)
    {
        APS_RebuildPlaylistDB(currPL);
        APS_SyncBrowserToWDSelectionStats(currPL);
        APS_PlaylistMakeUndoable(currPL, "Add Playlist Event", 0, 0);
    }
    APS_DrawPlaylist(currPL, 1);
}

// Split Region at an insertion point: the region around the point ends there and a new one runs on
// from it; without any region the document is first given one up to the point.
void SplitRegion(RURWin* w)
{
    const int32_t point = w->selStart, length = Length(w);
    int32_t newEnd = length;
    int16_t found = -1;
    for (int16_t i = 0; i < w->regionCount && found < 0; ++i)
    {
        const int16_t a = FindMarker(w, w->regions[i].startMarkerID),
                      b = FindMarker(w, w->regions[i].endMarkerID);
        if (a >= 0 && b >= 0 && w->markers[a].position <= w->selStart && w->markers[b].position >= w->selEnd)
        {
            found = i;
            newEnd = w->markers[b].position;
            w->markers[b].position = point;
            w->markersSorted = 0;
        }
    }
    if (found < 0 && w->regionCount == 0)
    {
        const std::string first = NumberName(w->defaultRegionName);
        if (RUR_NewRegion(w, 0, w->selEnd, 0, 0, first.c_str(), 1, 1) < 0)
            return;
    }
    const std::string name = NumberName(w->defaultRegionName);
    if (RUR_NewRegion(w, point, newEnd, 0, 0, name.c_str(), 1, 1) < 0)
        return;
    RUR_SortMarkers(w);
    RedrawView(w);
    RUR_WinMakeUndoable(w, "Split Region", w->selStart, w->selEnd - w->selStart, 0);
}

// Nudge...: every marker inside the selection moves by a time the user gives, kept in the document.
void NudgeMarkers(RURWin* w)
{
    const double rate = w->editList && w->editList->rate > 0 ? w->editList->rate : 44100.0;
    const float duration = float(Length(w) / rate);
    float seconds = ThePreferences().gLastMarkerSlideTime;
    if (APM_PollUserET(
            "Nudge Markers", "Nudge markers by...", "seconds",
            "Nudge markers slides all markers, loops, and regions in the current audio selection by the "
            "specified amount of time.  Use this feature to move several markers forward or backward in "
            "time.",
            -duration, duration, ThePreferences().gLastMarkerSlideTime, &seconds) != 0)
        return;
    ThePreferences().gLastMarkerSlideTime = seconds;
    const int32_t shift = int32_t(double(seconds) * rate);
    const int32_t last = std::max<int32_t>(Length(w) - 1, 0);
    for (int16_t i = 0; i < w->markerCount; ++i)
    {
        int32_t& p = w->markers[i].position;
        if (p >= w->selStart && p <= w->selEnd)
            p = int32_t(std::clamp<int64_t>(int64_t(p) + shift, 0, last));
    }
    w->markersSorted = 0;
    RUR_SortMarkers(w);
    RedrawView(w);
    RUR_WinMakeUndoable(w, "Nudge Markers", 0, shift, 0);
}

} // namespace

int16_t DoActionMenu(int16_t item)
{
    if (kbdSHIFT && item == kActionMenuZoomIn)
        item = kActionMenuFitSelection;
    else if (kbdSHIFT && item == kActionMenuZoomOut)
        item = kActionMenuZoomOutAllTheWay;
    RURWin* w = Current();
    if (!w)
        return 1;
    int32_t length = w->editList ? w->editList->length : 0;
    int32_t s = 0, e = 0;
    switch (item)
    {
    case kActionMenuZoomOut:
        if (RUR_ZoomOutView(w->viewStart, w->viewEnd, w->selStart, length, &s, &e))
            Redraw(w, s, e);
        break;
    case kActionMenuZoomIn:
        if (RUR_ZoomInView(w->viewStart, w->viewEnd, w->selStart, &s, &e))
            Redraw(w, s, e);
        break;
    case kActionMenuIncreaseVerticalZoom:
    case kActionMenuDecreaseVerticalZoom:
    {
        // Vertical zoom doubles or halves within 1/8 and 64; at a limit nothing is drawn.
        const float zoom =
            item == kActionMenuIncreaseVerticalZoom ? w->verticalZoom * 2.0f : w->verticalZoom / 2.0f;
        w->verticalZoom = std::clamp(zoom, 0.125f, 64.0f);
        if (w->verticalZoom == zoom)
            RedrawView(w);
        break;
    }
    case kActionMenuFitSelection:
        if ((w->viewEnd - w->viewStart) / 4 >= 2 && w->selEnd > w->selStart && w->selStart >= 0)
        {
            int32_t margin = int32_t((int64_t(w->selEnd) - w->selStart) * 5 / 100);
            Redraw(w, w->selStart - margin, w->selEnd + margin);
            AWM_StoreSelectionState(w);
        }
        break;
    case kActionMenuZoomOutAllTheWay:
        Redraw(w, 0, length);
        break;
    case kActionMenuZoomAtSampleLevel:
        ZoomToSample(w, w->selStart);
        break;
    case kActionMenuZoomToSampleEnd:
        ZoomToSample(w, w->selEnd);
        break;
    case kActionMenuSnapStartAndEnd:
    case kActionMenuSnapStart:
    case kActionMenuSnapEnd:
        SnapSelection(w, item != kActionMenuSnapEnd, item != kActionMenuSnapStart);
        break;
    case kActionMenuLoopThisSelection:
        LoopThisSelection(w);
        break;
    case kActionMenuNudgeLoopBackward:
    case kActionMenuNudgeLoopForward:
        NudgeLoop(w, item == kActionMenuNudgeLoopForward);
        break;
    case kActionMenuNewMarker:
        NewMarker(w);
        break;
    case kActionMenuMarkersFromTempo:
        RUR_DoMarkersFromTempo();
        break;
    case kActionMenuNewRegion:
        NewRegion(w);
        break;
    case kActionMenuSplitRegion:
        SplitRegion(w);
        break;
    case kActionMenuCaptureRegionToPlaylist:
        CaptureRegionToPlaylist(w);
        break;
    case kActionMenuMarkersToRegions:
        RUR_MarkersToRegion(w);
        break;
    case kActionMenuNudge:
        NudgeMarkers(w);
        break;
    case kActionMenuGuessTempo:
        DoGuessTempo();
        break;
    default:
        break; // separators, and the items that only hold a submenu (Go To, Snap, Location)
    }
    HiliteMenu(0);
    return 1;
}

namespace
{
// Queues playback of the document's frames [start, end) with the loop markers (-1: none) and lets the
// idle pump start it.
void Play(RURWin* w, int32_t start, int32_t end, int32_t loopStart = -1, int32_t loopEnd = -1)
{
    if (RUR_AQAdd(w, start, end, 0, 1.0f, loopStart, loopEnd) == 0)
        RUR_TaskManager();
}

// The marker indexes of the document's loop when it plays with its loop; false otherwise.
bool LoopInUse(RURWin* w, int32_t* start, int32_t* end)
{
    if (w->loopCount <= 0 || !w->loopPlayback)
        return false;
    *start = FindMarker(w, w->loops[0].startMarkerID);
    *end = FindMarker(w, w->loops[0].endMarkerID);
    return *start >= 0 && *end >= 0;
}

// The selection moves its nearer edge out to the play position.
void ExtendToPlayPosition(RURWin* w)
{
    if (RUR_AQPosition() < w->selStart)
        w->selStart = RUR_AQPosition();
    else
        w->selEnd = RUR_AQPosition();
}

// The document's selection becomes the insertion point at frame, shown from there when the view
// scrolls with playback.
void MoveInsertionPoint(RURWin* w, int32_t frame)
{
    w->selStart = w->selEnd = frame;
    ThePlayback().transport.lastTimeDrawn = 0;
    const double rate = w->editList && w->editList->rate > 0 ? w->editList->rate : 44100.0;
    if (ThePreferences().scrollWhilePlay)
        AWM_GotoTime(w, float(frame / rate), 1);
    AWM_StoreSelectionState(w);
    RedrawView(w);
}

// Stop+Rewind (1) and Stop & Extend Selection (5).
void StopOrExtend(int16_t item)
{
    TransportStop();
    RURWin* w = Current();
    const bool queued = RUR_AQCount() > 0;
    if (!queued && w && item == kAudioMenuStopExtendSelection)
    {
        Play(w, w->selStart, Length(w));
        return;
    }
    int16_t source = numRURWin;
    if (queued && RUR_AQCurrent() >= 0 && RUR_AQCurrent() < RUR_AQCount())
    {
        RUR_AQEnd(RUR_AQCurrent());
        const RURWin* playing = AQDocument(RUR_AQEntry(RUR_AQCurrent()));
        for (int16_t i = 0; i < numRURWin; ++i)
            if (&gafmWin[i] == playing)
                source = i;
    }
    if (queued && source < numRURWin)
    {
        RURWin* d = &gafmWin[source];
        if (d->selEnd == d->selStart)
        {
            if (!kbdSHIFT && item == 1)
            {
                if (SPACE_HELD)
                    d->selStart = d->selEnd = RUR_AQPosition();
            }
            else
                ExtendToPlayPosition(d);
        }
        else if (kbdSHIFT)
            ExtendToPlayPosition(d);
    }
    if (w && !queued)
        MoveInsertionPoint(w, 0);
    if (queued)
    {
        RUR_AQStop(RUR_AQCurrent());
        RUR_AQDelete(RUR_AQCurrent());
        RUR_TaskManager();
        WT_Update(0, 0);
    }
    if (source < numRURWin)
        RURWinToUpdate = source;
}

// Play+Pause: pauses what plays (an insertion point moves to where it stopped), else plays the
// current document from its selection.
void PlayPause()
{
    RURWin* w = Current();
    if (!w || RUR_AQCount() > 0)
    {
        if (RUR_AQCount() > 0)
        {
            TransportStop();
            if (RUR_AQCurrent() >= 0 && RUR_AQCurrent() < RUR_AQCount())
                RUR_AQEnd(RUR_AQCurrent());
            if (w && w->selStart == w->selEnd)
                w->selStart = w->selEnd = RUR_AQPosition();
        }
        return;
    }
    SPACE_HELD = 1;
    const int32_t length = Length(w);
    int32_t loopStart = -1, loopEnd = -1;
    const bool loop = LoopInUse(w, &loopStart, &loopEnd);
    if (!kbdOPT && kbdCTL)
        Play(w, RUR_Preroll(w->editList->rate, w->selStart), RUR_Postroll(w->editList->rate, w->selEnd));
    else if (!kbdOPT && kbdCMD)
    {
        if (loop)
            Play(w, w->selStart, kPlayUntilStopped, loopStart, loopEnd);
        else
            Play(w, w->selStart, length);
    }
    else if (loop && w->selStart <= w->markers[loopEnd].position)
        Play(w, w->selStart, kPlayUntilStopped, loopStart, loopEnd);
    else
        Play(w, w->selStart, w->selEnd > w->selStart ? w->selEnd : length);
}

} // namespace

int16_t DoAudioMenu(int16_t item)
{
    // While Space holds playback, only the stop items act.
    if (SPACE_HELD && item != kAudioMenuStopRewind && item != kAudioMenuStopExtendSelection)
    {
        HiliteMenu(0);
        return 1;
    }
    if (kbdCTL && (item == kAudioMenuPlayPause || item == kAudioMenuPlaySelection))
        item = kAudioMenuPlayWithAuditioning;
    RURWin* w = Current();
    // This build has no playlist window, so the playlist's branches of the play items never apply.
    switch (item)
    {
    case kAudioMenuStopRewind:
    case kAudioMenuStopExtendSelection:
        StopOrExtend(item);
        break;
    case kAudioMenuPlayPause:
        PlayPause();
        break;
    case kAudioMenuPlaySelection: // the selection, or from it to the end; a loop in use plays until stopped
        if (w && w->editList)
        {
            int32_t loopStart = -1, loopEnd = -1;
            if (LoopInUse(w, &loopStart, &loopEnd))
                Play(w, w->selStart, kbdOPT ? w->selEnd : kPlayUntilStopped, loopStart, loopEnd);
            else
                Play(w, w->selStart, w->selEnd > w->selStart && !kbdSHIFT ? w->selEnd : Length(w));
        }
        break;
    case kAudioMenuPlayWithAuditioning: // the selection with the pre-roll and post-roll around it
        if (w && w->editList)
            Play(w, RUR_Preroll(w->editList->rate, w->selStart), RUR_Postroll(w->editList->rate, w->selEnd));
        break;
    case kAudioMenuFastForward: // to the last frame
        if (w && RUR_AQCount() == 0)
            MoveInsertionPoint(w, std::max<int32_t>(Length(w) - 1, 0));
        break;
    case kAudioMenuHardwareSettings: // the driver's own settings (the sound input has no options panel)
        if (RUR_AQCount() == 0 && gSoundOutputDevice == kDeviceDriver)
            RUR_ASIOHardwareSettings();
        break;
    case kAudioMenuRecord:
        HiliteMenu(0);
        if (RUR_AQCount() == 0)
            RUR_DoRecordDialog();
        break;
    case kAudioMenuRecordSettings:
        HiliteMenu(0);
        if (RUR_AQCount() == 0)
            DoRecordSettingsDialog();
        break;
    case kAudioMenuMeters:
        DoMIDIMetersDialog();
        break;
    case kAudioMenuTransportRewind:
        if (w && RUR_AQCount() == 0)
            MoveInsertionPoint(w, 0);
        break;
    default:
        break;
    }
    HiliteMenu(0);
    return 1;
}

namespace
{
// Use Loop in Playback: a document without a loop first gets one over its selection (or the whole
// document), then the switch flips and the Transport's button follows it.
void UseLoopInPlayback(RURWin* w)
{
    if (WT_MakeLoopForPlayback(w))
        w->loopPlayback = 0;
    w->loopPlayback = !w->loopPlayback;
    if (ThePlayback().transport.gTransportTB)
        KTB_SetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportLoopInPlayback,
                                w->loopPlayback ? 4 : 1, 1);
    AWM_UpdateModePalette(0);
}

} // namespace

int16_t DoOptionMenu(int16_t item)
{
    switch (item)
    {
    case kOptionsMenuUseLoopInPlayback:
        if (RURWin* w = Current())
            UseLoopInPlayback(w);
        WT_Update(0, 0);
        break;
    case kOptionsMenuScrollDuringPlay:
        ThePreferences().scrollWhilePlay = !ThePreferences().scrollWhilePlay;
        break;
    case kOptionsMenuMoveWaveformDuringPlay:
        ThePreferences().animateWhilePlay = !ThePreferences().animateWhilePlay;
        break;
    case kOptionsMenuComputeFileMaxDB:
        gComputeFileMax = !gComputeFileMax;
        break;
    case kOptionsMenuShowEdits:
        ThePreferences().showEdits = !ThePreferences().showEdits;
        if (MenuHandle m = RUR_Menu(kOptionsMenuID))
            CheckMenuItem(m, kOptionsMenuShowEdits, ThePreferences().showEdits);
        for (int16_t i = 0; i < numRURWin; ++i)
            gafmWin[i].redrawMode = -1;
        break;
    case kOptionsMenuShowMarkerTimes:
        ThePreferences().gShowMarkerTimes = !ThePreferences().gShowMarkerTimes;
        for (int16_t i = 0; i < numRURWin; ++i)
            gafmWin[i].redrawMode = -1;
        if (currPL)
            APS_RedrawDoors(currPL); // the playlist's doors show their marker and crossfade times too
        break;
    case kOptionsMenuShowOverview:
        if (RURWin* w = Current())
        {
            w->showOverview = !w->showOverview;
            RUR_DisposeGradient(w);
            if (w->overviewTriangle)
                SetControlValue(w->overviewTriangle, w->showOverview);
            ThePreferences().gShowOverview = w->showOverview;
            w->redrawOverview = 1;
            RedrawView(w);
        }
        break;
    case kOptionsMenuShowCursorInfo:
        ThePreferences().gShowOverlay = !ThePreferences().gShowOverlay;
        if (RURWin* w = Current(); ThePreferences().gShowOverlay && w && w->window)
        {
            RUR_TOInit(w->window);
            ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
        }
        else
            RUR_TOKill();
        break;
    case kOptionsMenuAutoImportDualMono:
        ThePreferences().autoImportDualMono = !ThePreferences().autoImportDualMono;
        break;
    case kOptionsMenuAutomaticLatencyCompensation:
        ThePreferences().gAutoLatency = !ThePreferences().gAutoLatency;
        break;
    case kOptionsMenuAudioInfo:
        if (numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin)
            RUR_EditAudioInfo(&gafmWin[currRURWin]);
        break;
    case kOptionsMenuAutoSnap:
        ThePreferences().gAutoSnap = !ThePreferences().gAutoSnap;
        break;
    case kOptionsMenuComputerKeyboardPlaysMIDI:
        ThePreferences().gKeyboardMIDI = !ThePreferences().gKeyboardMIDI;
        break;
    case kOptionsMenuOpenDialogAfterLaunch:
        ThePreferences().gOpenOnLaunch = !ThePreferences().gOpenOnLaunch;
        break;
    default:
        break;
    }
    HiliteMenu(0);
    return 1;
}

int16_t DoLocationMenu(int16_t item)
{
    // Item n is marker n - 1 of the current document; the view centres on it, selecting it unless
    // Option is held.
    RURWin* w = Current();
    if (w && item >= 1 && item <= w->markerCount)
        CenterTimeInView(w, w->markers[item - 1].position, !kbdOPT);
    return 1;
}

int32_t RUR_Preroll(double rate, int32_t position)
{
    double v = position - ThePreferences().prerollTime / 1000.0 * rate;
    return v < 0 ? 0 : int32_t(v);
}

int32_t RUR_Postroll(double rate, int32_t position)
{
    double v = position + ThePreferences().postrollTime / 1000.0 * rate;
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

namespace
{
// A boundary of a document for stepping the selection: a marker's index, or the document's start or
// end.
constexpr int32_t kStartBoundary = -1, kEndBoundary = -2, kNoBoundary = -3;

int32_t BoundaryPosition(const RURWin* w, int32_t boundary)
{
    return boundary == kStartBoundary ? 0
           : boundary == kEndBoundary ? Length(w)
                                      : w->markers[boundary].position;
}

// The nearest boundary at or before pos: the start first, a marker only when strictly nearer.
int32_t BoundaryBefore(const RURWin* w, int64_t pos)
{
    int32_t best = kNoBoundary;
    int64_t distance = INT64_MAX;
    for (int32_t i = kStartBoundary; i < w->markerCount; ++i)
    {
        const int64_t d = pos - BoundaryPosition(w, i);
        if (d >= 0 && d < distance)
            best = i, distance = d;
    }
    return best;
}

// The nearest boundary at or after pos other than `except`: the markers in table order, then the end;
// a tie keeps the first.
int32_t BoundaryAfter(const RURWin* w, int64_t pos, int32_t except)
{
    int32_t best = kNoBoundary;
    int64_t distance = INT64_MAX;
    for (int32_t i = 0; i <= w->markerCount; ++i)
    {
        const int32_t boundary = i < w->markerCount ? i : kEndBoundary;
        if (boundary == except)
            continue;
        const int64_t d = BoundaryPosition(w, boundary) - pos;
        if (d >= 0 && d < distance)
            best = boundary, distance = d;
    }
    return best;
}

// The selection stepped: redrawn, its start on the Transport and in the read-out.
void ShowSteppedSelection(RURWin* w)
{
    RedrawView(w);
    WT_UpdateTime(w->selStart, int32_t(w->editList && w->editList->rate > 0 ? w->editList->rate : 44100.0));
    ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
}

} // namespace

void RUR_TabNextSelection(RURWin* w)
{
    if (!w || !w->editList)
        return;
    const int32_t length = Length(w);
    const int32_t pos = w->selEnd >= length - 1 ? 0 : w->selEnd;
    const int32_t before = BoundaryBefore(w, pos);
    int32_t after = BoundaryAfter(w, pos, before);
    if (before == kNoBoundary && after == kNoBoundary)
        return;
    auto select = [&]
    {
        if (before == kStartBoundary)
            w->selStart = 0;
        else if (before != kNoBoundary && !kbdSHIFT)
            w->selStart = BoundaryPosition(w, before);
        if (after != kNoBoundary)
            w->selEnd = BoundaryPosition(w, after);
    };
    select();
    // A second boundary at pos itself: the span reaches on to the next one after it.
    if (w->selEnd == pos)
    {
        after = BoundaryAfter(w, int64_t(pos) + 1, before);
        select();
    }
    if (w->selEnd < w->selStart)
        w->selEnd = w->selStart;
    ShowSteppedSelection(w);
}

void RUR_TabPreviousSelection(RURWin* w)
{
    if (!w || !w->editList)
        return;
    const int32_t pos = w->selStart - 1 < 0 ? Length(w) : w->selStart - 1;
    const int32_t before = BoundaryBefore(w, pos);
    const int32_t after = BoundaryAfter(w, pos, before);
    if (before == kNoBoundary && after == kNoBoundary)
        return;
    if (before != kNoBoundary)
        w->selStart = BoundaryPosition(w, before);
    if (after != kNoBoundary && !kbdSHIFT)
        w->selEnd = BoundaryPosition(w, after);
    if (w->selEnd < w->selStart)
        w->selEnd = w->selStart;
    ShowSteppedSelection(w);
}

std::string RUR_NextNumberedName(const std::string& name)
{
    size_t first = 0;
    while (first < name.size() && !std::isdigit(static_cast<unsigned char>(name[first])))
        ++first;
    if (first == name.size())
        return name;
    long long n = 0;
    for (size_t i = first;
         i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && n < 1000000000; ++i)
        n = n * 10 + (name[i] - '0');
    return name.substr(0, first) + std::to_string(n + 1);
}

void RUR_InstallHandlerHooks(EventsUpcalls::Shell& events)
{
    events.bounce = &BouncePlaylistWithDialog;
}
