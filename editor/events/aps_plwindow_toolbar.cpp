// The playlist window's toolbars: their items, the "Add" menu of the Add Event button, and the
// callback that carries out every item (also the playlist's command entry for keys and the ruler).

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_burn.h"
#include "editor/documents/rur_sm.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/events_upcalls.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_databrowser.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/aps_plwindow_internal.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace plwindow;

namespace
{
// AddMenu looks the menu up in the menu list by this ID, so it has to differ from the crossfade
// menu's 444.
constexpr int16_t kAddMenuID = 445;
// The widest an item of the "Add" menu is shown, in pixels (the File menu's recent documents' width).
constexpr int16_t kAddMenuItemWidth = 360;

// The "Add" menu of the Add Event button: one item per region of the open documents, "document:
// region"; what each item stands for, and a summary of the documents and regions it was made from.
struct AddMenuItem
{
    // An index into gafmWin as it stood when the menu was filled. The set of documents may have
    // shrunk since, so the ADEV command compares it with numRURWin before using it.
    int16_t document;
    // An index into that document's regions array, not the region's regionID.
    int16_t region;
};

// Entry n - 1 describes menu item n, so the menu and this table must be emptied and filled
// together.
std::vector<AddMenuItem>& AddMenuItems()
{
    static std::vector<AddMenuItem> items;
    return items;
}

// RefreshAddMenu compares a newly built summary with this one to tell whether the menu is out of
// date.
std::string& AddMenuMadeFrom()
{
    static std::string madeFrom;
    return madeFrom;
}

// Returns the one "Add" menu, making it on the first call. The result is null when the menu cannot
// be made, which RefreshAddMenu tests for.
MenuRef AddMenu()
{
    if (MenuRef m = GetMenuHandle(kAddMenuID))
        return m;
    // The title is a Pascal string with its length, 3, in front. The literal is split because the
    // letters of "Add" are hex digits and would otherwise be read as part of the \x escape.
    MenuRef m = NewMenu(kAddMenuID, reinterpret_cast<const unsigned char*>("\x03"
                                                                           "Add"));
    // hierMenu puts it in the menu list without a title in the menu bar. Being in the list is what
    // lets GetMenuHandle find it next time.
    if (m)
        InsertMenu(m, hierMenu);
    return m;
}

} // namespace

namespace plwindow
{
// Refills the "Add" menu when the documents or their regions changed since it was made.
void RefreshAddMenu()
{
    // Each document adds its title and a newline, each region its ID, name and a tab. A document
    // "Take" with region 7 "Intro" gives Take, newline, 7Intro, tab, so a rename, an addition, a
    // removal or a new order changes the text.
    std::string summary;
    for (int16_t d = 0; d < numRURWin; ++d)
    {
        const RURWin& w = gafmWin[d];
        // The title is a Pascal string: byte 0 is the length and the characters start at byte 1.
        summary += std::string(reinterpret_cast<const char*>(w.title + 1), w.title[0]) + '\n';
        for (int16_t r = 0; r < w.regionCount; ++r)
            summary +=
                std::to_string(w.regions[r].regionID) + (w.regions[r].name ? w.regions[r].name : "") + '\t';
    }
    MenuRef menu = AddMenu();
    if (!menu || summary == AddMenuMadeFrom())
        return;
    AddMenuMadeFrom() = summary;
    if (const uint16_t n = CountMenuItems(menu))
        DeleteMenuItems(menu, 1, n);
    AddMenuItems().clear();
    for (int16_t d = 0; d < numRURWin; ++d)
    {
        const RURWin& w = gafmWin[d];
        for (int16_t r = 0; r < w.regionCount; ++r)
        {
            // The document's whole name (a long file name's title holds only its catalog form), the
            // item shortened in its middle when too wide for a menu, as the recent documents are.
            CFStringRef name = RUR_CopyDocumentName(&w);
            CFMutableStringRef item = CFStringCreateMutableCopy(nullptr, 0, name ? name : CFSTR(""));
            if (name)
                CFRelease(name);
            // Skipping here leaves out both the menu item and its table entry, so later items
            // still match their entries.
            if (!item)
                continue;
            const std::string regionText = std::string(": ") + (w.regions[r].name ? w.regions[r].name : "");
            if (CFStringRef region = Str(regionText.c_str()))
            {
                CFStringAppend(item, region);
                CFRelease(region);
            }
            TruncateThemeText(item, kThemeSystemFont, kThemeStateActive, kAddMenuItemWidth, truncMiddle,
                              nullptr);
            // This call takes the text literally, so characters that AppendMenu treats as
            // commands, such as "(" or "/", are safe in file and region names.
            AppendMenuItemTextWithCFString(menu, item, 0, 0, nullptr);
            CFRelease(item);
            AddMenuItems().push_back(AddMenuItem{d, r});
        }
    }
}

} // namespace plwindow

namespace
{
// Stops playback before returning, by ending every queue entry and running the task manager until
// Playing() turns false. The loop gives up after 1000 passes, so a playback that does not end
// cannot hang the program. A null playlist is allowed.
void StopAll(PlaylistRecord* p)
{
    if (!Playing())
        return;
    // Audition looping is switched off only while the queue is being ended; the user's setting is
    // put back below.
    const uint8_t loop = p ? p->auditionLoop : 0;
    if (p)
        p->auditionLoop = 0;
    for (int guard = 0; Playing() && guard < 1000; ++guard)
    {
        // The count is read again for each entry, and kMaxAQEvents bounds the index whatever the
        // count says.
        for (int16_t i = 0; i < RUR_AQCount() && i < kMaxAQEvents; ++i)
            RUR_AQEnd(i);
        RUR_TaskManager();
    }
    if (p)
        p->auditionLoop = loop;
}

} // namespace

namespace plwindow
{
// Start and end are both passed to the queue in frames. With a last playlist time of 10 seconds at
// 44100 Hz, the end is 441000; a negative start becomes 0.
void PlayFrom(PlaylistRecord* p, double startFrame)
{
    APS_ValidatePlaylist(p, 0);
    // A playlist without events, or whose first event's document has gone, has nothing to play: queued,
    // its entry would be dropped at the start without a stop, and the buttons would go on showing play.
    if (p->eventCount <= 0 || !APS_FirstEventDocument(p))
        return;
    const double rate = Rate(p);
    RUR_AQAdd(p, int32_t(std::max(0.0, startFrame)), int32_t(APS_GetLastPlaylistTime(p) * rate), 0, 1.0f, -1,
              -1);
}

} // namespace plwindow

namespace
{
// Selects the event after or before the last selected one, wrapping at the ends, or the first or
// last event when the command flag is set. With Control held the selection is left alone.
void SelectTrack(PlaylistRecord* p, bool next)
{
    // This also keeps the remainders below from dividing by zero.
    if (p->eventCount == 0)
        return;
    const bool wasPlaying = Playing();
    if (wasPlaying)
        StopAll(p);
    // Ends as the highest selected index, or -1 when nothing is selected, in which case event 0 is
    // picked.
    int16_t last = -1;
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (APS_EventIsSelected(p, i))
            last = i;
    const bool command = isPressed(0x37) || isPressed(0x3A), control = isPressed(0x3B);
    if (command && !control)
        SelectOnly(p, next ? int16_t(p->eventCount - 1) : int16_t(0));
    else if (!control)
    {
        int16_t pick = 0;
        // With five events, next from 4 gives 5 % 5 = 0, and previous from 0 gives 4 % 5 = 4.
        // Adding the count before subtracting 1 keeps the left side from going negative.
        if (last >= 0)
            pick = next ? int16_t((last + 1) % p->eventCount)
                        : int16_t((last + p->eventCount - 1) % p->eventCount);
        SelectOnly(p, pick);
    }
    else
        return;
    // The list's own selection is brought in line with the events changed above.
    APS_SyncDBSelectionStates(p);
    // Playback resumes at the newly selected event; its time is in seconds, so the rate turns it
    // into frames.
    if (wasPlaying)
        PlayFrom(p, APS_GetFirstSelectedEventTime(p) * Rate(p));
}

// Fast Forward and Rewind held while the playlist plays: every pass while the button is held moves the
// play position half a second (through the audio driver, whole refills of about half a second
// forward and one second back), waits 5 ticks and lets the window follow. Rewinding stops at 0.
void Wind(PlaylistRecord* p, bool forward)
{
    // The step depends on this rate: without the driver it is 22050 frames at 44100 Hz in either
    // direction.
    const double rate = Rate(p);
    const bool driver = gSoundOutputDevice == kOutputDeviceDriver;
    for (;;)
    {
        Point where{};
        uint32_t modifiers = 0;
        MouseTrackingResult result = 0;
        // The timeout of 0.001 seconds makes this return almost at once even when the mouse is
        // still, so winding goes on without mouse movement.
        TrackMouseLocationWithOptions(nullptr, 0, 0.001, &where, &modifiers, &result);
        // The arithmetic is done in 64 bits: rewinding from frame 10000 by 22050 is held at 0, and
        // a forward step past INT32_MAX is held there instead of wrapping when it is narrowed for
        // the store.
        int64_t at = ThePlayback().soundOut.SamplesPlayed.load();
        if (forward)
            at += driver ? APS_GetASIOBufferIncrement(int32_t(rate * 0.5)) : int64_t(0.5 * rate);
        else
            at = std::max<int64_t>(
                0, at - (driver ? APS_GetASIOBufferIncrement(int32_t(rate)) : int64_t(0.5 * rate)));
        ThePlayback().soundOut.SamplesPlayed.store(int32_t(std::min<int64_t>(at, INT32_MAX)));
        Delay(5, nullptr);
        if (const int16_t current = RUR_AQCurrent(); current >= 0 && current < kMaxAQEvents)
            APS_FollowAudio(current);
        // The test comes after the move, so even a very short click winds by one step.
        if (result == kMouseTrackingMouseUp || !Button() || !Playing())
            break;
    }
}

// Moves a boundary of the first selected event by a signed number of frames. With out false the
// nudge is applied to that event's door; with out true it goes to the door before it, so the first
// event has nothing to nudge out.
void Nudge(PlaylistRecord* p, bool out, double amount)
{
    SDControl* c = p->timeline;
    // Amounts that truncate to zero frames do nothing: 0.6 is dropped here.
    if (!c || long(amount) == 0)
        return;
    const int16_t i = APS_GetFirstSelectedEvent(p);
    const bool option = isPressed(0x3A);
    std::vector<Boolean> remembered;
    // Except for a nudge in while shuffling, the selection is reduced to the single door being
    // nudged, and every door's flag is remembered so it can be restored.
    const bool isolate = out || !c->shuffle;
    if (isolate)
    {
        for (int16_t k = 0; k < c->doorCount; ++k)
            remembered.push_back(SD_GetDoor(c, k)->selected);
        SD_SelectDoor(c, -1, false);
        if (i >= 0)
            SD_SelectDoor(c, i, true);
    }
    bool moved = false;
    if (i >= 0)
    {
        if (!out)
            moved = SD_PerformNudge(c, i, 2, amount, 0, false, option);
        else if (i > 0)
        {
            // The selection moves to the previous door just for the nudge and then returns to door
            // i.
            SD_SelectDoor(c, i, false);
            SD_SelectDoor(c, int16_t(i - 1), true);
            moved = SD_PerformNudge(c, int16_t(i - 1), 2, amount, 0, false, option);
            SD_SelectDoor(c, int16_t(i - 1), false);
            SD_SelectDoor(c, i, true);
        }
    }
    // The doors are the timeline's own copy of the times, so a change has to be written back to
    // the playlist before the undo step is made and the list rebuilt.
    if (moved)
    {
        GrowTotalLength(c);
        APS_SyncPlaylistToSD(p, c);
    }
    // Both bounds are checked, so a door count that differs from the remembered one cannot run
    // past the saved flags.
    if (isolate)
        for (int16_t k = 0; k < c->doorCount && size_t(k) < remembered.size(); ++k)
            SD_GetDoor(c, k)->selected = remembered[size_t(k)];
    APS_RedrawDoors(p);
    APS_PlaylistMakeUndoable(p, "Nudge Playlist Event", 0, 0);
    APS_RebuildPlaylistDB(p);
}

// Closes the gap or overlap before each selected event by moving it to the end of its predecessor
// with its length unchanged. It beeps when nothing is selected or nothing had to move.
void Butt(PlaylistRecord* p)
{
    SDControl* c = p->timeline;
    bool any = false, changed = false;
    for (int16_t i = 0; c && i < c->doorCount; ++i)
    {
        if (!APS_EventIsSelected(p, i))
            continue;
        any = true;
        SDDoor* d = SD_GetDoor(c, i);
        // Going upwards, each event sees its predecessor already moved, so a selected run closes
        // up completely. If door 0 ends at 1000 and doors 1 (1500 to 2500) and 2 (3000 to 3500)
        // are selected, they become 1000 to 2000 and 2000 to 2500. The first event starts at 0, or
        // at 2 seconds on an audio CD, which is frame 88200 at 44100 Hz.
        const double start = i > 0 ? SD_GetDoor(c, int16_t(i - 1))->end : (p->audioCD ? 2.0 * Rate(p) : 0.0);
        const double length = d->end - d->start;
        if (start != d->start)
            changed = true;
        d->start = start;
        d->end = start + length;
        // The source range is given the same length as the door, counted from its unchanged source
        // start.
        d->sourceEnd = d->sourceStart + length;
    }
    if (changed)
    {
        APS_SyncPlaylistToSD(p, c);
        APS_PlaylistMakeUndoable(p, "Butt Playlist Events", 0, 0);
        p->modified = 1;
        APS_RebuildPlaylistDB(p);
        APS_DrawPlaylist(p, 1);
    }
    if (!any || !changed)
        SysBeep(200);
}

// Deletes every selected event as a single undo step.
void Delete(PlaylistRecord* p)
{
    if (Playing())
    {
        ErrMessText(
            "Zeph™ is unable to delete a playlist items during playback.  Please stop audio playback before "
            "attempting to delete a playlist item.",
            0);
        return;
    }
    // Deleting shifts the indexes of later events, so the scan starts over after each deletion. It
    // ends only when no selected event is left, which relies on APS_DeletePlaylistEvent really
    // removing the event or its selection.
    for (bool again = true; again;)
    {
        again = false;
        for (int16_t i = 0; i < p->eventCount; ++i)
            if (APS_EventIsSelected(p, i))
            {
                APS_DeletePlaylistEvent(p, i);
                again = true;
                break;
            }
    }
    APS_PlaylistMakeUndoable(p, "Delete Playlist Events", 0, 0);
    APS_RebuildPlaylistDB(p);
    APS_DrawPlaylist(p, 1);
}

} // namespace

// refCon is the playlist pointer given to KTB_NewToolbar. The toolbar may be null, as when a
// command comes from a key; the menu commands then do nothing and no button is reset.
void myPlaylistTBCB(OSType code, long refCon, KTBToolbar* toolbar, int16_t state)
{
    PlaylistRecord* p = reinterpret_cast<PlaylistRecord*>(refCon);
    if (!p)
        return;
    // While text is being edited in the drawer every command is refused with a beep, including
    // those sent by keys.
    if (gEditingTextInDrawer)
        SysBeep(200);
    else
        switch (code)
        {
        case C("PLAY"):
        {
            // gPLTime is in seconds and the preroll in milliseconds. At 10 seconds with a preroll
            // of 2000 and kbdCMD set, play starts at 8 seconds, frame 352800 at 44100 Hz; a
            // preroll reaching before the start gives 0.
            double start = double(ThePlayback().render.gPLTime) * Rate(p);
            if (kbdCMD)
                start = std::max(0.0, start - double(ThePreferences().prerollTime) / 1000.0 * Rate(p));
            // Taken before PlayFrom, so that an unchanged count afterwards shows that nothing was
            // added.
            const int16_t queued = RUR_AQCount();
            PlayFrom(p, start);
            // Nothing queued (nothing to play, or the start refused: a bit depth the renderer cannot
            // place, a full queue, a clock past the end): the Play the click lit goes out again, as at
            // the end of a playback, unless something else plays. Stop stays as it was.
            if (RUR_AQCount() == queued && !Playing() && p->transportToolbar)
                KTB_SetToolbarItemState(p->transportToolbar, code, kKTBOff, false);
            break;
        }
        case C("STOP"):
            StopAll(p);
            break;
        case C("NTRK"):
            SelectTrack(p, true);
            break;
        case C("PTRK"):
            SelectTrack(p, false);
            break;
        case C("FFWD"):
        case C("REWI"):
            // While playing they wind as long as the button is held; else they step as the track items.
            if (Playing() && p->eventCount > 0)
                Wind(p, code == C("FFWD"));
            else
                SelectTrack(p, code == C("FFWD"));
            break;
        case C("DELE"):
            Delete(p);
            break;
        case C("BUTT"):
            Butt(p);
            break;
        case C("SYNC"):
            APS_SyncPlaylistEventsSource(p);
            break;
        case C("DUPE"):
            APS_DuplicatePlaylistEvents(p);
            break;
        // The N codes differ in two ways: NIFF and NIRW nudge in, NOFF and NORW nudge out, and the
        // RW codes negate the amount. Truncation goes towards zero, so 10.7 moves by 10 or -10
        // frames.
        case C("NIFF"):
            Nudge(p, false, std::trunc(p->nudgeAmount));
            break;
        case C("NIRW"):
            Nudge(p, false, -std::trunc(p->nudgeAmount));
            break;
        case C("NOFF"):
            Nudge(p, true, std::trunc(p->nudgeAmount));
            break;
        case C("NORW"):
            Nudge(p, true, -std::trunc(p->nudgeAmount));
            break;
        case C("AUDI"):
        case C("AUDO"):
        case C("AUDB"):
            // The command code itself serves as the audition kind. Both settings have to be in
            // place before APS_StartAudition runs.
            ThePlayback().render.gPLAuditionKind = code;
            ThePlayback().render.gAuditionWithRoll = isPressed(0x3B) ? 1 : 0;
            APS_StartAudition(p);
            break;
        case C("AUDL"):
            p->auditionLoop = state == kKTBOn ? 1 : 0;
            p->modified = 1;
            RUR_MaintainMenus();
            break;
        case C("ZOIN"):
        case C("ZOUT"):
            if (p->showWaveform)
            {
                SD_Zoom(p->timeline, code == C("ZOIN") ? 0.5 : 2.0);
                APS_RedrawDoors(p);
            }
            break;
        case C("LINR"):
        case C("STAG"):
            if (p->showWaveform && p->timeline)
            {
                // The choice is kept in the global preference as well as in this timeline, and the
                // layout is redone because the doors' arrangement changes.
                gSlidingDoorsStaggerPref = code == C("STAG");
                p->timeline->stagger = gSlidingDoorsStaggerPref;
                p->modified = 1;
                RUR_MaintainMenus();
                APS_LayoutPlaylist(p, nullptr);
            }
            break;
        case C("SLIP"):
        case C("SHUF"):
            if (p->timeline)
            {
                // Two buttons share one flag with opposite senses: SLIP turned on clears shuffle,
                // SLIP turned off sets it, and SHUF does the reverse.
                p->timeline->shuffle = code == C("SLIP") ? state != kKTBOn : state == kKTBOn;
                p->modified = 1;
                RUR_MaintainMenus();
            }
            break;
        case C("ADEV"):
        {
            const int16_t chosen = toolbar ? KTB_GetLastMenuSelection(toolbar, code) : int16_t(0);
            // Menu items count from 1 and the table from 0, so item 3 is entry 2. No choice gives
            // a number below 1 and is ignored.
            if (chosen < 1 || size_t(chosen) > AddMenuItems().size())
                break;
            const AddMenuItem item = AddMenuItems()[size_t(chosen - 1)];
            if (item.document >= numRURWin || !SameFormat(p, &gafmWin[item.document]))
                break;
            // Only a result of 1 means the region was added, so other results leave no undo step.
            if (APS_AddRegionToPlaylist(p, item.document, item.region) == 1)
                APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
            break;
        }
        case C("CFAD"):
        {
            // The preset chosen from the attached menu: item n is preset n.
            const int16_t chosen = toolbar ? KTB_GetLastMenuSelection(toolbar, code) : int16_t(0);
            if (chosen >= 1 && chosen <= 5)
                APS_AssignXFade(p, chosen);
            break;
        }
        case C("BOUN"):
            if (APS_GetFirstSelectedEvent(p) < 0)
                ErrMessText("You must first select the events in the playlist window that you wish to use.",
                            0);
            else if (const APSBouncer bounce = TheEventsUpcalls().shell.bounce)
                bounce(p);
            else
                SysBeep(200);
            break;
        case C("DSDI"):
            // The disc's CD-Text and catalogue number. Undo keeps no copy of the disc's block, so OK
            // only marks the playlist changed.
            if (RUR_DoCDTextSettings(p->discCDText, 0))
                p->modified = 1;
            break;
        case C("BURN"):
            DoBurnAudioCD();
            break;
        default:
            SysBeep(200);
            break;
        }
    // Ordinary command buttons go out once their command is done. The codes listed here show a
    // lasting state, playback or a mode, and keep their light.
    if (toolbar && code != C("STOP") && code != C("PLAY") && code != C("AUDL") && code != C("LINR") &&
        code != C("STAG") && code != C("SLIP") && code != C("SHUF"))
        KTB_SetToolbarItemState(toolbar, code, kKTBOff, false);
    UpdateControls(p);
}

namespace
{
// Menu 444, the crossfade presets of the Crossfades button.
MenuRef CrossfadeMenu()
{
    // Its first five items are the presets that the CFAD command accepts.
    constexpr int16_t kCrossfadeMenuID = 444;
    return RUR_ResourcePopupMenu(kCrossfadeMenuID);
}

} // namespace

namespace plwindow
{
// Expects p->window to exist already. Each toolbar keeps p as its callback value, so the playlist
// record must stay at the same address for as long as the toolbars can call back.
void MakeToolbars(PlaylistRecord* p)
{
    WindowRef w = p->window;
    const OSType tran = C("TRAN"), plop = C("PLOP");
    p->transportToolbar =
        KTB_NewToolbar(w, Point{0, 18}, false, true, true, 1, 0.44f, myPlaylistTBCB, long(p));
    AddItems(p->transportToolbar,
             {{"Next Track", "NTRK"},
              {"Fast Forward", "FFWD"},
              {"Play", "PLAY"},
              {"Stop", "STOP"},
              {"Rewind", "REWI"},
              {"Previous Track", "PTRK"}},
             tran,
             {"Move to the next track", "Fast Forward the playlist", "Play the playlist", "Stop the playlist",
              "Rewind the playlist", "Move to the previous track"});
    // Wind follows the mouse itself for as long as the button is held, so the toolbar must not
    // track these two clicks first.
    KTB_ToolbarItemDontTrack(p->transportToolbar, C("FFWD"));
    KTB_ToolbarItemDontTrack(p->transportToolbar, C("REWI"));
    p->editToolbar = KTB_NewToolbar(w, Point{0, 10}, false, true, true, 0, 0.44f, myPlaylistTBCB, long(p));
    AddItems(p->editToolbar,
             {{"Crossfades", "CFAD"},
              {"Add Event", "ADEV"},
              {"Duplicate", "DUPE"},
              {"Butt", "BUTT"},
              {"Sync", "SYNC"},
              {"Burn Info", "DSDI"},
              {"Trash", "DELE"},
              {"Spacer", "SPAC"},
              {"Burn Audio CD", "BURN"},
              {"Bounce to New File", "BOUN"}},
             plop,
             {"Change the crossfade of the selected playlist event",
              "Add a region from an open audio document to the playlist", "Duplicate Playlist Events",
              "Move selected playlist start times to previous event end times",
              "Sync selected playlist event times to source document", "Audio Compact Disc Info",
              "Delete playlist event", "Spacer", "Burn Playlist to Audio CD",
              "Bounce Playlist to new audio document"});
    // The menu is filled before it is attached; AddMenu then returns that same menu rather than a
    // new one.
    RefreshAddMenu();
    KTB_ToolbarItemAttachMenu(p->editToolbar, C("ADEV"), AddMenu());
    KTB_ToolbarItemAttachMenu(p->editToolbar, C("CFAD"), CrossfadeMenu());
    // The nudge and audition toolbars are laid out in the control strip (LayoutControlStrip), at the
    // size that fits its rows.
    p->nudgeOutToolbar =
        KTB_NewToolbar(w, Point{60, 400}, false, true, true, 1, kStripToolbarScale, myPlaylistTBCB, long(p));
    AddItems(p->nudgeOutToolbar, {{"Nudge Right", "NOFF"}, {"Nudge Left", "NORW"}}, plop,
             {"Nudge out playlist event later in timeline", "Nudge out playlist event earlier in timeline"});
    p->nudgeInToolbar =
        KTB_NewToolbar(w, Point{38, 400}, false, true, true, 1, kStripToolbarScale, myPlaylistTBCB, long(p));
    AddItems(p->nudgeInToolbar, {{"Nudge Right", "NIFF"}, {"Nudge Left", "NIRW"}}, plop,
             {"Nudge in playlist event later in timeline", "Nudge in playlist event earlier in timeline"});
    // All four codes are passed to both toolbars, though each holds only two of them.
    for (KTBToolbar* t : {p->nudgeOutToolbar, p->nudgeInToolbar})
        for (OSType code : {C("NOFF"), C("NORW"), C("NIFF"), C("NIRW")})
            KTB_ToolbarItemDontTrack(t, code);
    p->auditionToolbar =
        KTB_NewToolbar(w, Point{38, 116}, false, true, true, 0, kStripToolbarScale, myPlaylistTBCB, long(p));
    AddItems(p->auditionToolbar,
             {{"Audition In", "AUDI"},
              {"Audition Out", "AUDO"},
              {"Audition Both", "AUDB"},
              {"Spacer", "SPAC"},
              {"Audition Loop", "AUDL"}},
             plop, {"Audition XFade In", "Audition XFade Out", "Audition XFade", "Spacer", "Audition Loop"});
}

} // namespace plwindow
