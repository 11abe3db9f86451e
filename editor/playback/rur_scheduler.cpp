#include "editor/playback/rur_scheduler.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_task.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/playback_services.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cstring>

namespace
{
bool IsOpenDocument(const RURWin* w)
{
    for (int i = 0; i < numRURWin; ++i)
        if (&gafmWin[i] == w)
            return true;
    return false;
}

} // namespace

void RUR_StartAQEvent(int16_t index)
{
    AQEvent& e = ThePlayback().queue.audio_Q[index];
    const bool driver = gSoundOutputDevice == kOutputDeviceDriver;
    if (!driver)
    {
        if (SndChannelPtr channel = ThePlayback().queue.SMchan.load())
        {
            SCStatus status{};
            const OSErr err = SndChannelStatus(channel, sizeof status, &status);
            if (err != noErr)
            {
                FileErrorText(err, "Getting sound channel status.  The Sound Manager may not have enough RAM left "
                                   "to allocate sound channels.");
                RUR_AQDelete(index);
            }
            return; // a channel still in use keeps the entry waiting
        }
    }
    else
    {
        // A JACK server that stopped and runs again is taken up at this Play.
        if (RUR_ASIOLostDriver() >= 0)
            RUR_ASIOReconnectLostDriver();
        if (!ThePlayback().scheduler.gDriverPlaybackStart)
            return; // no driver activated yet (no start hook): the entry waits
    }
    ThePlayback().render.gCurrPLPlayEvent = -1;
    const bool playlist = AQIsPlaylist(e);
    if (playlist)
    {
        // A playlist without events (or whose first event's document has gone) has nothing to play.
        if (currPL->eventCount <= 0 || !APS_FirstEventDocument(currPL))
        {
            RUR_AQDelete(index);
            return;
        }
        ThePlayback().render.numFilterQ = 0;
    }
    if (!driver && !ThePlayback().soundOut.ourSoundChannel)
        RUR_InitSoundChannel(); // made at the first play
    RURWin* w = AQDocument(e);
    const int16_t channels = RUR_EntryChannels(e);
    if (!driver)
        ThePlayback().queue.SMchan.store(ThePlayback().soundOut.ourSoundChannel);
    std::atomic_ref<int16_t>(e.state).store(kAQPlaying);

    if (!playlist)
    {
        // Channel mode and volume: a stereo document with one channel selected sounds on that side only.
        const int32_t volume =
            ThePreferences().OurVolume >= 7 ? 256 : std::max<int32_t>(ThePreferences().OurVolume, 0) * 36;
        int32_t left = volume, right = volume;
        e.mode = channels == 2 ? 2 : 0;
        if (channels == 2 && w->selChannel == 0)
        {
            e.mode = 0;
            right = 0;
        }
        else if (channels == 2 && w->selChannel == 1)
        {
            e.mode = 1;
            left = 0;
        }
        if (!driver)
            if (SndChannelPtr channel = ThePlayback().queue.SMchan.load())
            {
                const SndCommand command{volumeCmd, 0, intptr_t((right << 16) | left)};
                SndDoCommand(channel, &command, true);
            }
    }

    gRTGainAmount = 0x8000;
    for (int i = 0; i < 512; ++i)
        ThePlayback().soundOut.gMeterMoment[i].dueTick.store(0);
    ThePlayback().render.glastfa = -1;
    ThePlayback().render.glasttick = uint32_t(-1);
    DBSndPlay(index);
    // The inserts learn this run's rate and block size before the first block reaches them.
    if (RURInsertPreparation prepare = gInsertPreparation.load(); prepare && gInsertsActive.load())
        prepare(RUR_EntryRate(e));
    ThePlayback().soundOut.gLastIndex.store(e.start);
    WT_Update(0, 0);
    if (driver)
        ThePlayback().scheduler.gDriverPlaybackStart(index);
    else
        SM_Lemmehearit(index);
}

void RUR_QueuePass()
{
    bool followed = false;
    for (int16_t i = 0; i < ThePlayback().queue.numAQ.load(); ++i)
    {
        AQEvent& e = ThePlayback().queue.audio_Q[i];
        // The buffer callback sets kAQFinished on the sound thread.
        int16_t state = std::atomic_ref<int16_t>(e.state).load();
        if (state == kAQQueued && e.source)
        {
            if (AQIsPlaylist(e) || IsOpenDocument(AQDocument(e)))
            {
                ThePlayback().queue.currAQ = i;
                RUR_StartAQEvent(i);
            }
            return;
        }
        if (state == kAQPlaying || state == kAQChasing)
        {
            FollowAudio(i, AQDocument(e));
            followed = true;
            state = std::atomic_ref<int16_t>(e.state).load(); // the follow may end it
        }
        if (state == kAQFinished)
        {
            const RURWin* w = AQDocument(e);
            // An entry that ran out of material ended at its end. The follow's last estimate may lie past
            // it (it runs on so that the cursor reaches the end) or, with the driver, short of it: the
            // driver raises the stop when it has taken the last frames, and the position it tells may
            // not yet count them all.
            const bool playedOut =
                ThePlayback().soundOut.gTimeToStop.load() && e.direction == 0 && e.loopEndMarker < 0;
            if (AQIsPlaylist(e) || (w && w->editList && (e.end < w->editList->length || playedOut)))
                ThePlayback().queue.gPosition = e.end;
            const int32_t rate = int32_t(RUR_EntryRate(e));
            APS_PlaybackEnded(i);
            RUR_AQStop(i);
            RUR_AQDelete(i);
            WT_DrawMeterAmount(-1);
            WT_UpdateTime(ThePlayback().queue.gPosition, rate);
            return;
        }
        if (followed)
            return;
    }
}

namespace
{
// The idle pump's work: posted undo work, the recovery after a loop lost by an undo, the queue pass.
void ServeIdleWork()
{
    RUR_ServePostedUndoWork();
    if (loop_undo_error.load())
    {
        // The interrupt side reads the loop while gBusyInInterrupt is set; the recovery waits it out.
        while (gBusyInInterrupt.load())
            Delay(1, nullptr);
        RUR_AQStop(ThePlayback().queue.currAQ);
        RUR_AQDelete(ThePlayback().queue.currAQ);
        loop_undo_error.store(0);
    }
    RUR_QueuePass();
    // While a take runs, the Transport's read-out counts its length.
    if (ThePlayback().record.gSGRecording.load())
        WT_DrawRecordTime(double(ThePreferences().gSGRecordRateL), ThePlayback().transport.gTransport,
                          ThePlayback().transport.gTransportTimePosition);
    // While a recording dialog meters the input, the Transport's bars show it.
    if (ThePlayback().record.gMeteringInput)
        WT_DrawMeterAmount(-1);
    // After a play the Transport's bars fall back to rest.
    else if (ThePlayback().queue.numAQ.load() == 0 && !WT_MetersAtRest())
        WT_DrawMeterAmount(1);
}

} // namespace

void RUR_InstallSchedulerHooks(CommonUpcalls::Playback& common)
{
    common.idleWork = &ServeIdleWork;
}
