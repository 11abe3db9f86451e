/*
 * Passes a playlist's requests for drawing, list rebuilding, control updates and resizing on to
 * the routines that a higher layer installed in ThePlaylistUpcalls. A request goes to its routine
 * when the record has a window and that routine is installed; otherwise it falls back to
 * Invalidate, which marks the window's whole content for update or, with no window, raises
 * gPLWDWantsRefresh. The program duration code also edits the playlist: on an audio CD it first
 * brings the first event to the lead-in, and then writes the read-out.
 */
#include "editor/playlist/aps_display.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/sd_timestring.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Controls.h"

#include <cstdio>
#include <vector>

int16_t gPLWDWantsRefresh = 0;

namespace
{

// The window's routines as installed (all null until the windows layer installs them).
const APSWindowRoutines& Routines()
{
    return ThePlaylistUpcalls().windows.window;
}

bool Windowed(const PlaylistRecord* playlist)
{
    return playlist && playlist->window;
}

// Invalidates the playlist window's content for its next update, or, without a window, leaves the
// request for the idle pass.
void Invalidate(PlaylistRecord* playlist)
{
    if (!playlist)
        return;
    if (!playlist->window)
    {
        gPLWDWantsRefresh = 1;
        return;
    }
    Rect port{};
    GetWindowPortBounds(playlist->window, &port);
    InvalWindowRect(playlist->window, &port);
}

} // namespace

void APS_DrawPlaylist(PlaylistRecord* playlist, int16_t)
{
    if (Windowed(playlist) && Routines().draw)
        Routines().draw(playlist);
    else
        Invalidate(playlist);
}

// With the waveform pane hidden this returns before Invalidate, so no refresh request is left
// either.
void APS_RedrawDoors(PlaylistRecord* playlist)
{
    if (!playlist || !playlist->showWaveform)
        return;
    if (Windowed(playlist) && Routines().redrawDoors)
        Routines().redrawDoors(playlist);
    else
        Invalidate(playlist);
}

// The installed routine runs even while the list is hidden; showList is tested just for the
// fallback.
void APS_RebuildPlaylistDB(PlaylistRecord* playlist)
{
    if (Windowed(playlist) && Routines().rebuildList)
        Routines().rebuildList(playlist);
    else if (playlist && playlist->showList)
        Invalidate(playlist);
}

void APS_SyncBrowserToWDSelectionStats(PlaylistRecord* playlist)
{
    if (!playlist)
        return;
    // The events' selected flags mirror the doors'; the list shows the events.
    for (int16_t i = 0; i < playlist->eventCount; ++i)
        if (PlaylistEvent* e = APS_GetEvent(playlist, i))
            e->selected = APS_EventIsSelected(playlist, i) ? 1 : 0;
    if (Windowed(playlist) && Routines().syncListToDoors)
        Routines().syncListToDoors(playlist);
    else
        APS_RebuildPlaylistDB(playlist);
}

void APS_UpdatePlaylistControls(PlaylistRecord* playlist)
{
    if (Windowed(playlist) && Routines().updateControls)
        Routines().updateControls(playlist);
    else
        Invalidate(playlist);
}

// A caller may pass the address of lastContentRect itself, which then needs no copy. A null rect
// leaves the stored one as it is and reaches the resize routine as null.
void APS_ResizePlaylist(PlaylistRecord* playlist, const Rect* rect)
{
    if (playlist && rect && rect != &playlist->lastContentRect)
        playlist->lastContentRect = *rect;
    if (Windowed(playlist) && Routines().resize)
        Routines().resize(playlist, rect);
    else
        Invalidate(playlist);
}

void APS_UpdateWDSlider(SDControl* control, double viewStart)
{
    if (!control || !control->window)
        return;
    if (Routines().updateSlider)
    {
        Routines().updateSlider(control, viewStart);
        return;
    }
    // The pane's scroll bar belongs to the window; with one, its next update shows the new view.
    Rect port{};
    GetWindowPortBounds(control->window, &port);
    InvalWindowRect(control->window, &port);
}

void APS_SetWindowModified(PlaylistRecord* playlist, Boolean modified)
{
    if (playlist && playlist->window)
        SetWindowModified(playlist->window, modified);
}

void APS_MaintainMenus()
{
    RUR_MaintainMenus();
}

APSWindowRoutines APS_WindowRoutines()
{
    return Routines();
}

// A true answer does not prove that a window exists, so test playlist->window before using it.
Boolean APS_CreatePlaylistWindow(PlaylistRecord* playlist)
{
    if (!playlist || !Routines().create)
        return true;
    return Routines().create(playlist);
}

void APS_DisposePlaylistWindow(PlaylistRecord* playlist)
{
    if (playlist && playlist->window && Routines().dispose)
        Routines().dispose(playlist);
}

// The window goes first because its dispose routine is handed the record, which must still be
// whole at that point.
void APS_DisposePlaylistRecord(PlaylistRecord* playlist)
{
    if (!playlist)
        return;
    APS_DisposePlaylistWindow(playlist);
    APS_ReleasePlaylistRecord(playlist);
}

// The last time is in seconds and becomes frames for the time string: 10 s at 44100 is frame
// 441000. Without a timeline the meter is 4/4 at a tempo of 120. Red starts above 4440 s (74
// minutes), so exactly 74 minutes is not red. A null red is allowed.
void APS_ProgramDurationText(const PlaylistRecord* playlist, char* text, size_t size, Boolean* red)
{
    if (!playlist || !text || size == 0)
        return;
    const double last = APS_GetLastPlaylistTime(playlist);
    char time[32] = "";
    const SDControl* c = playlist->timeline;
    SD_MakeTimeString(playlist->rate, long(playlist->rate * last), plUnitsV, time, true, c ? c->beatUnit : 4,
                      c ? c->beatsPerBar : 4, c ? c->tempo : 120.0);
    std::snprintf(text, size, "Program Duration: %s", time);
    if (red)
        *red = playlist->audioCD && last > 4440.0;
}

void APS_UpdateProgramDuration(PlaylistRecord* playlist)
{
    if (!playlist || !playlist->timeline)
        return;
    SDControl* c = playlist->timeline;
    const double rate = playlist->rate;
    SDDoor* first = SD_GetDoor(c, 0);
    // The pause is held twice with opposite signs: negative in the door's pauseOffset, positive in
    // the event's gap. Either a start before the lead-in or a pause shorter than it brings on the
    // correction.
    if (playlist->audioCD && playlist->eventCount > 0 && first &&
        (first->start < kAPSCDLeadIn * rate || first->pauseOffset > -kAPSCDLeadIn * rate))
    {
        // Door 0 alone selected and shuffle mode for the body nudge, so every later door moves with it.
        std::vector<Boolean> selected(size_t(c->doorCount));
        for (int16_t i = 0; i < c->doorCount; ++i)
            selected[size_t(i)] = SD_GetDoor(c, i)->selected;
        // The nudge needs its own selection and shuffle mode, so the person's are saved here and
        // put back after it.
        const Boolean shuffle = c->shuffle;
        SD_SelectDoor(c, -1, false);
        SD_SelectDoor(c, 0, true);
        c->shuffle = true;
        SD_PerformNudge(c, 0, kSDBody, kAPSCDLeadIn * rate - first->start, 0, false, kbdOPT != 0);
        c->shuffle = shuffle;
        for (int16_t i = 0; i < c->doorCount; ++i)
            SD_GetDoor(c, i)->selected = selected[size_t(i)];
        first = SD_GetDoor(c, 0);
        first->pauseOffset = -(kAPSCDLeadIn * rate);
        APS_GetEvent(playlist, 0)->gap = int32_t(kAPSCDLeadIn * rate);
        playlist->modified = 1;
        APS_RedrawDoors(playlist);
        APS_RebuildPlaylistDB(playlist);
    }
    if (playlist->window)
    {
        // The fixed words take 18 bytes, the time at most 31 and the ending zero one, so 64 hold
        // the text.
        char text[64];
        Boolean red = false;
        APS_ProgramDurationText(playlist, text, sizeof text, &red);
        if (ControlRef duration = playlist->staticTexts[9])
        {
            CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
            SetControlData(duration, kControlNoPart, kControlStaticTextCFStringTag, sizeof s, &s);
            CFRelease(s);
            Draw1Control(duration);
        }
    }
}
