/*
 * Redraws the Transport window as a whole, sets the buttons for playing, stopped and recording,
 * and lets go of what the window draws with. APM_UpdateInfoStrip wraps WT_Update, which paints the
 * slider, the read-out, the meters or an operation's progress, and the toolbar from the state kept
 * in ThePlayback().transport. WT_Kill sets the pointers it frees to null, and the drawing and
 * button code tests those pointers before use.
 */
#include "editor/playback/rur_transport.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Without a toolbar this does nothing, so a change of transport state may be reported before the
// toolbar is made or after WT_Kill.
void SetItem(OSType command, int16_t state)
{
    if (ThePlayback().transport.gTransportTB)
        KTB_SetToolbarItemState(ThePlayback().transport.gTransportTB, command, state, false);
}

// The same item of the open playlist's transport toolbar.
void SetPlaylistItem(OSType command, int16_t state)
{
    if (currPL && currPL->transportToolbar)
        KTB_SetToolbarItemState(currPL->transportToolbar, command, state, false);
}

} // namespace

void APM_UpdateInfoStrip(Boolean inUpdate, Boolean skip)
{
    if (!ThePlayback().transport.gTransport)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(ThePlayback().transport.gTransport));
    // BeginUpdate limits drawing to the part of the window that needs it and marks that part as
    // dealt with. It therefore runs even when skip is set; otherwise the same update event would
    // keep coming back.
    if (inUpdate)
        BeginUpdate(ThePlayback().transport.gTransport);
    if (!skip)
        WT_Update(inUpdate, 0);
    if (inUpdate)
        EndUpdate(ThePlayback().transport.gTransport);
    SetPort(saved);
}

// Changes the current port and puts it back before returning, so it can be called in the middle of
// other drawing. The slider is drawn only once it is attached to a window.
void WT_Update(Boolean full, int16_t)
{
    if (!ThePreferences().gShowTransport || !ThePlayback().transport.gTransport)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(ThePlayback().transport.gTransport));
    // While an operation reports its progress, its bar and text take the meters' place.
    const bool progress = APM_ProgressShowing();
    if (full && !progress)
        WT_DrawCalibration();
    if (ThePlayback().transport.gTransportMasterVolumeC && ThePlayback().transport.gTransportMasterVolumeC->gwcWindow && !progress)
        GWC_DrawControl(ThePlayback().transport.gTransportMasterVolumeC);
    // The remembered levels go back to zero before WT_DrawMeterAmount runs below.
    ThePlayback().meters.last_amp[0] = ThePlayback().meters.last_amp[1] = 0;
    // The read-out keeps the operation's remaining time while it shows one, else the time.
    if (const char* remaining = progress ? APM_ProgressShownReadout() : nullptr)
        WT_DrawOverTimeBox(remaining, ThePlayback().transport.gTransport,
                           ThePlayback().transport.gTransportTimePosition);
    else
        WT_DrawTime(ThePlayback().transport.lastTimeDrawn, ThePlayback().transport.lastSRate, ThePlayback().transport.gTransport, ThePlayback().transport.gTransportTimePosition);
    if (progress)
        APM_DrawProgress();
    else
        WT_DrawMeterAmount(1);
    if (ThePlayback().transport.gTransportTB)
        KTB_ToolbarRefresh(ThePlayback().transport.gTransportTB);
    SetPort(saved);
}

// Record is left as it stands: of the three state routines here, only TransportStop puts it out.
void TransportPlay()
{
    SetItem(kTransportPlay, kKTBOn);
    SetItem(kTransportStop, kKTBOff);
    if (gPlaylistIsFront)
    {
        SetPlaylistItem(kTransportPlay, kKTBOn);
        SetPlaylistItem(kTransportStop, kKTBOff);
    }
}

void TransportStop()
{
    SetItem(kTransportRecord, kKTBOff);
    SetItem(kTransportPlay, kKTBOff);
    SetItem(kTransportStop, kKTBOn);
    // In front or not: a Play left lit behind another window would still be lit when it comes forward.
    SetPlaylistItem(kTransportPlay, kKTBOff);
    SetPlaylistItem(kTransportStop, kKTBOn);
}

// Play keeps its state, and the playlist's toolbar is not touched.
void TransportRecord()
{
    SetItem(kTransportRecord, kKTBOn);
    SetItem(kTransportStop, kKTBOff);
}

// A slider value of 750 gives a volume of 0.75. The value is not clamped here, so the slider's own
// range sets the limits; a null value leaves the volume alone.
void mastervolumeCB(int32_t* value, void*, int32_t)
{
    if (value)
        ThePreferences().gMasterVolume = float(*value) / 1000.0f;
}

void vuco_updatemeters()
{
    RUR_TaskManager();
}

// A second call finds null pointers and frees nothing twice. With numG null, WT_DrawTimeString
// draws no digits until WT_LoadTimePictures has made the strip again.
void WT_Kill()
{
    if (ThePlayback().transport.gTransportTimePict)
        KillPicture(ThePlayback().transport.gTransportTimePict);
    ThePlayback().transport.gTransportTimePict = nullptr;
    if (ThePlayback().transport.numG)
        DisposeGWorld(ThePlayback().transport.numG);
    ThePlayback().transport.numG = nullptr;
    if (ThePlayback().transport.numP)
        KillPicture(ThePlayback().transport.numP);
    ThePlayback().transport.numP = nullptr;
    WT_KillMeters();
    if (ThePlayback().transport.gTransportMasterVolumeC)
    {
        // The control is disposed of first, while its memory is still valid; the block that holds
        // it is freed after that.
        GWC_DisposeControl(ThePlayback().transport.gTransportMasterVolumeC);
        ZephDisposePtr(reinterpret_cast<Ptr>(ThePlayback().transport.gTransportMasterVolumeC));
    }
    ThePlayback().transport.gTransportMasterVolumeC = nullptr;
    if (ThePlayback().transport.gTransportTB)
        KTB_DisposeToolbar(ThePlayback().transport.gTransportTB);
    ThePlayback().transport.gTransportTB = nullptr;
}
