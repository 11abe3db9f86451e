/*
 * Takes the editor down in one straight pass and logs the name of each stage as it goes. Queued
 * playback is drained before the playlist and windows are disposed of, and the drivers and
 * plug-ins go before the lock is tried. Window positions are copied into the preferences just
 * ahead of the write, and shared memory and the lock itself go last. The order matters, as later
 * stages destroy what earlier ones still use.
 */
#include "editor/shell/rur_quit.h"

#include "editor/common/rur_zs.h"
#include "editor/dialogs/about_box.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_registry.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_prefsfile.h"
#include "editor/windows/rur_midi_window.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Cursors.h"

bool gQuitLockTaken = false;

namespace
{
std::vector<std::string> sSteps;

// Called before a stage's work begins, so if a quit hangs, the last name in the list is the stage
// it hung in.
void Step(const char* name)
{
    sSteps.emplace_back(name);
}

} // namespace

// Hands out the live list, not a copy: the next quit clears and refills what the caller holds.
const std::vector<std::string>& RUR_QuitSteps()
{
    return sSteps;
}

int16_t RUR_QuitZeph()
{
    sSteps.clear();
    SetThemeCursor(kThemeWatchCursor);
    SetThemeCursor(kThemeArrowCursor);
    Step("stop playback");
    // Forgets one queue entry per pass, then waits 10 ticks (about a sixth of a second), so three
    // entries take about half a second.
    while (RUR_AQCount() > 0)
    {
        RUR_AQForgetLast();
        uint32_t t;
        Delay(10, &t);
    }
    Step("close documents");
    if (currPL)
        APS_DisposePlaylistRecord(currPL); // the quit's questions have been asked
    // The count is taken up front because killing records may change numRURWin; index 0 is used
    // each time, which relies on the remaining records moving down.
    int16_t n = numRURWin;
    for (int16_t i = 0; i < n; ++i)
        RUR_WinKillRecord(0);
    Step("remove GUI timer");
    RUR_RemoveGUITimer();
    Step("free plug-in tables");
    APM_KillToolbar();
    // The current driver is taken down (its threads end) and the driver table freed.
    RUR_ASIODriversKill();
    // Every inserted plug-in is switched off and closed under the plug-in lock, then the table freed.
    RUR_QuitVST();
    Step("plug-in lock");
    // Wait up to a second for a driver callback to leave the insert chain; only a lock obtained here is
    // given back.
    gQuitLockTaken = ZS_AcquireWithTimeout(0, 1000000) == 0;
    if (gQuitLockTaken)
        ZS_Release(0);
    Step("delete clipboard workspace");
    if (CCP.file)
        APM_DeleteWorkspace(CCP.file);
    CCP.file = nullptr;
    Step("remove temporary files");
    for (int i = 0; i < numDrives && i < kMaxScratchDrives; ++i)
    {
        if (!drives[i].used)
            continue;
        RUR_FastRemoveTemps(drives[i].vRefNum, drives[i].dirID);
        // Directory 2 is the volume's root: a scratch folder with ID 57 has both 57 and 2 swept,
        // one already at the root is swept once.
        if (drives[i].dirID != 2)
            RUR_FastRemoveTemps(drives[i].vRefNum, 2);
    }
    Step("close sound");
    RUR_SMKill();
    Step("save preferences");
    if (ThePlayback().transport.gTransport)
    {
        Rect content{};
        GetWindowBounds(ThePlayback().transport.gTransport, kWindowContentRgn, &content);
        // Point takes the vertical coordinate first, hence top before left.
        ThePreferences().gTransportPosition = Point{content.top, content.left};
    }
    if (gMIDIKeyboard)
    {
        Rect content{};
        GetWindowBounds(gMIDIKeyboard, kWindowContentRgn, &content);
        ThePreferences().gMIDIWindowPosition = Point{content.top, content.left};
    }
    WT_Kill();
    // The result is not checked, so a failed write does not stop the quit.
    SavePreferences();
    Step("close MIDI");
    RUR_MIDIClose();
    Step("free memory");
    SearchKill();
    APM_DisposeRegistry();
    RUR_QuitDisposeMemory();
    Step("destroy plug-in lock");
    ZS_Kill();
    return 0;
}
