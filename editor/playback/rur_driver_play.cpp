#include "editor/playback/rur_driver_play.h"

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_record.h"
#include "editor/playback/rur_refill.h"
#include "editor/playback/rur_scrub_driver.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <semaphore.h>
#include <thread>

namespace
{
constexpr uint32_t kStopWaitTicks = 20;
constexpr uint32_t kPrefillWaitTicks = 120;
// How far a document played forward through the driver is read ahead of what is heard, at least: a
// refill is asked as its buffer has been played out and is needed once the others have been, so that
// a refill (or a read) held up on a loaded machine for less than this loses no sound.
constexpr double kReadAheadSeconds = 1.0;

// A switch with nothing ready to play: this half of every output is silent, the position stays where
// it is (the next switch plays the frames this one would have), and the play cursor's start moves on
// by the silent block so that it keeps following what is heard. The miss is counted and raised as a
// callback overrun (diskTooSlowWarning). A start's first block, not sent yet, is sent by the next
// switch, faded in.
void SilentSwitch(ASIODriverRecord* d, int32_t half, uint8_t fadeIn)
{
    for (int32_t i = 0; i < d->outputBuffers; ++i)
        ClearOutputBuffer(half, i);
    if (d->outputReady)
        d->entry.outputReady();
    ThePlayback().driverPlay.gASIOLateSwitches.fetch_add(1, std::memory_order_relaxed);
    diskTooSlowWarning.store(-1, std::memory_order_relaxed);
    if (fadeIn && !ThePlayback().driverPlay.gASIOScrub.load())
        ThePlayback().driverPlay.sFirstBlock.store(true);
    else
        ThePlayback().driverPlay.gASIOStartTime.fetch_add(d->bufferSize, std::memory_order_relaxed);
}

} // namespace

void RUR_ASIOStartDeferredTask()
{
    DeferredTask& task = ThePlayback().driverPlay.sDeferred;
    if (task.running.exchange(true))
        return;
    sem_init(&task.wake, 0, 0);
    task.thread.emplace(
        []
        {
            DeferredTask& self = ThePlayback().driverPlay.sDeferred;
            for (;;)
            {
                sem_wait(&self.wake);
                if (!self.running.load())
                    return;
                asio_def_interrupt(self.half.load());
            }
        });
    pthread_setname_np(task.thread->native_handle(), "driver task");
}

void RUR_ASIOStopDeferredTask()
{
    DeferredTask& task = ThePlayback().driverPlay.sDeferred;
    if (!task.running.exchange(false))
        return;
    sem_post(&task.wake);
    task.thread->join();
    task.thread.reset();
    sem_destroy(&task.wake);
}

void ASIOBufferSwitch(int32_t half, ASIOBool directProcess)
{
    if (directProcess)
    {
        ASIO_Interrupt(half, 1);
        ASIO_Interrupt(half, 0);
    }
    else
        ASIO_QueueDefered(half);
}

void ASIO_QueueDefered(int32_t half)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d || !ThePlayback().driverPlay.sDeferred.running.load())
        return;
    // The first switch queued names the half the deferred routine starts with.
    if (d->pendingSwitches.fetch_add(1) == 0)
    {
        ThePlayback().driverPlay.sDeferred.half.store(half);
        sem_post(&ThePlayback().driverPlay.sDeferred.wake);
    }
}

void asio_def_interrupt(int32_t half)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d)
        return;
    while (d->pendingSwitches.load() > 0)
    {
        ASIO_Interrupt(half, 1);
        ASIO_Interrupt(half, 0);
        half ^= 1;
        d->pendingSwitches.fetch_sub(1);
    }
}

void ASIO_Interrupt(int32_t half, uint8_t work)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d)
        return;
    ThePlayback().driverPlay.gInASIOInterrupt.store(1);
    const int32_t mode = d->mode.load();
    if (mode == kASIOModeIdle || mode == kASIOModeRecordPaused)
    {
        ThePlayback().driverPlay.gASIOWhichBuffer.store(half);
        if (ThePlayback().preview.gGAPBEngine.load())
        {
            ClearOutputBuffers();
            if (d->outputReady)
                d->entry.outputReady();
        }
        else if (work)
            XmitPlayBuffers(half, 1, 0, 0);
    }
    else if (work)
    {
        if (mode == kASIOModePlaying || mode == kASIOModeScrubbing)
        {
            const bool first = ThePlayback().driverPlay.sFirstBlock.exchange(false);
            if (first)
                ThePlayback().soundOut.SamplesPlayed.store(ThePlayback().driverPlay.sStartPosition.load());
            XmitPlayBuffers(half, 0, first ? 1 : 0, 0);
        }
        else if (mode == kASIOModeRecording)
        {
            // Unless the input is monitored, the outputs stay silent while the take runs.
            if (!RUR_ASIORecordEntry(half))
                ClearOutputBuffers();
            if (d->outputReady)
                d->entry.outputReady();
        }
    }
    ThePlayback().driverPlay.gInASIOInterrupt.store(0);
}

void RUR_ASIOPreviewRefill()
{
    const uint8_t which = whichBuffer.load();
    Ptr buffer = gdb[1 - which];
    if (APEFillProc fill = ThePlayback().preview.gGACallBack.load(); fill && buffer)
        fill(ThePlayback().soundOut.SamplesPlayed.load(), ThePlayback().soundOut.dbIncSize.load(),
             buffer + kPlaybackHeaderBytes);
    whichBuffer.store(uint8_t(1 - which));
}

void XmitPlayBuffers(int32_t half, uint8_t prime, uint8_t fadeIn, int32_t fadeOut)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d || !d->playSources)
        return;
    const int32_t B = d->bufferSize;
    const int32_t D = ThePlayback().soundOut.dbIncSize.load();
    const bool P = ThePlayback().preview.gGAPBEngine.load() != 0;
    const int16_t queued = ThePlayback().queue.numAQ.load();
    const AQEvent* E =
        queued ? &ThePlayback()
                      .queue.audio_Q[std::clamp<int16_t>(ThePlayback().queue.currAQ, 0, kMaxAQEvents - 1)]
               : nullptr;
    const int32_t mode = d->mode.load();
    const bool reverseEntry = E && E->direction == 1;
    bool reverse = false;
    int32_t offset = 0;

    if (mode == kASIOModePlaying && ThePlayback().soundOut.gTimeToStop.load() && P)
    {
        ClearOutputBuffers();
        if (d->outputReady)
            d->entry.outputReady();
        return;
    }
    if (mode == kASIOModePlaying && ThePlayback().driverPlay.gASIOScrub.load() &&
        std::fabs(ThePlayback().driverPlay.gRate) <= 0.06f)
    {
        // A tape-style scrub resting where it started: the position stands still, and a device whose
        // rate cannot follow to 0 would repeat the block there over and over.
        ClearOutputBuffers();
        if (d->outputReady)
            d->entry.outputReady();
        return;
    }
    // A document or a playlist: a boundary left pending is made first, and a buffer whose refill is not
    // done yet is not played (it would sound what it held before, and the frames it was asked for would
    // be lost): the switch stays silent instead, and the next one goes on from the same frame.
    if (!prime && mode == kASIOModePlaying && !P && E)
    {
        if (ThePlayback().driverPlay.sBoundaryPending.load())
        {
            if (!RUR_BufferCallback())
                return SilentSwitch(d, half, fadeIn);
            ThePlayback().driverPlay.sBoundaryPending.store(false);
            if (d->mode.load() != kASIOModePlaying)
            {
                // The callback ended the play: nothing more of it sounds.
                for (int32_t i = 0; i < d->outputBuffers; ++i)
                    ClearOutputBuffer(half, i);
                if (d->outputReady)
                    d->entry.outputReady();
                return;
            }
        }
        if (!RUR_PlaybackBufferReady(int16_t(ThePlayback().soundOut.playingBuffer.load())))
            return SilentSwitch(d, half, fadeIn);
    }
    // A queue entry plays from the play buffer it has reached; the preview engine from gdb's.
    Ptr source =
        (!P && E) ? RUR_PlayBuffer(ThePlayback().soundOut.playingBuffer.load()) : gdb[1 - whichBuffer.load()];
    if (source)
        source += 16;
    if (mode == kASIOModeScrubbing)
        source = RUR_ASIOScrubSource(B, &offset);
    else if (D > 0)
    {
        if (P)
            offset = (ThePlayback().soundOut.SamplesPlayed.load() -
                      ThePlayback().preview.gGAPBStartOffset.load()) %
                     D;
        else if (E)
        {
            offset = std::abs(ThePlayback().soundOut.SamplesPlayed.load() - E->start) % D;
            reverse = reverseEntry;
        }
    }
    if (offset < 0)
        offset = 0;
    d->playSources[0].store(source);

    if (!P && E && ThePlayback().soundOut.SamplesPlayed.load() + B - D >= E->end && E->end - E->start > D)
        fadeOut = 1;

    if (prime)
    {
        if (!ThePlayback().driverPlay.gASIOStarting.load())
        {
            ThePlayback().driverOutput.gASIOPlayBPS.store(4);
            RUR_ASIOClearConversion();
        }
        // Silence at 32 bits through the output stage (B stereo frames).
        if (gDSPDigitalBlack && Size(B) * 8 <= Size(4) * BUFFER_SIZE)
        {
            std::memset(gDSPDigitalBlack, 0, size_t(B) * 8);
            CopyOutputData(half, gDSPDigitalBlack, 0, reverse, fadeIn, uint8_t(fadeOut != 0));
        }
    }
    else if (source)
    {
        const int32_t channels = ThePlayback().driverOutput.gASIOStereo.load() ? 2 : 1;
        const int32_t width = (gASIODeviceFormat == 0 && !ThePlayback().driverOutput.gASIO24To16.load())
                                  ? 2
                                  : ThePlayback().driverOutput.gASIOPlayBPS.load();
        CopyOutputData(half, source + int64_t(offset) * channels * width, 0, reverse, fadeIn,
                       uint8_t(fadeOut != 0));
    }
    if (d->outputReady)
        d->entry.outputReady();
    if (std::fabs(ThePlayback().driverPlay.gRate) > 0.06f)
        ThePlayback().soundOut.SamplesPlayed.fetch_add(B);
    if (prime || D <= 0)
        return;

    int32_t n;
    if (P)
    {
        ThePlayback().queue.gPosition = ThePlayback().soundOut.SamplesPlayed.load();
        n = (ThePlayback().soundOut.SamplesPlayed.load() - ThePlayback().preview.gGAPBStartOffset.load()) % D;
    }
    else
    {
        const int32_t start = E ? E->start : 0;
        n = std::abs(ThePlayback().soundOut.SamplesPlayed.load() - start) % D;
        if (reverseEntry && std::fabs(ThePlayback().driverPlay.gRate) > 0.06f)
            n = std::abs(ThePlayback().soundOut.SamplesPlayed.load() - start - B) % D;
    }
    if (n < 0)
        n = 0;
    if (n == 0)
    {
        if (P)
            RUR_ASIOPreviewRefill();
        else if (!RUR_BufferCallback() && mode == kASIOModePlaying)
            ThePlayback().driverPlay.sBoundaryPending.store(true);
        ThePlayback().soundOut.gLastIndex.fetch_add(D);
    }
    if (P || !E)
        return;
    const int32_t played = ThePlayback().soundOut.SamplesPlayed.load();
    if ((played - D >= E->end || (E->end - E->start <= D && played >= E->end)) && mode != kASIOModeScrubbing)
    {
        ThePlayback().soundOut.gTimeToStop.store(1);
        RUR_ASIOStopPlayback(1);
    }
}

int16_t RUR_ASIOStartPlayback(int16_t entry)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d || entry < 0 || entry >= ThePlayback().queue.numAQ.load())
        return 0;
    AQEvent& E = ThePlayback().queue.audio_Q[entry];
    // The switches ask for refills without waking the refill thread: it looks for them from now on.
    RUR_WakeRefiller();
    ThePlayback().driverPlay.sFirstBlock.store(false);
    ThePlayback().driverPlay.gASIOStarting.store(1);
    // A switch already under way may have read the idle state before the start was flagged (it would
    // set the output width back to 32 bits): it finishes first.
    const uint32_t waitUntil = TickCount() + kStopWaitTicks;
    while (ThePlayback().driverPlay.gInASIOInterrupt.load() && TickCount() < waitUntil)
        std::this_thread::yield();
    const uint32_t now = TickCount();
    ThePlayback().driverOutput.gLastLMeterUpdate.store(now - 10);
    ThePlayback().driverOutput.gLastRMeterUpdate.store(now - 10);
    const bool backwards = E.direction == 1;
    ThePlayback().driverPlay.gRate = (!backwards && E.rate != 0.0f) ? 1.0f : -1.0f;
    ThePlayback().driverOutput.gASIOLeftOnly.store(0);
    ThePlayback().driverOutput.gASIORightOnly.store(0);

    const bool L = AQIsPlaylist(E);
    double r = 44100.0;
    if (L)
    {
        // The playlist plays at its own rate and width, in the channels of its first event's document.
        ThePlayback().driverOutput.gASIOPlayBPS.store(int16_t(currPL->bits / 8));
        ThePlayback().driverOutput.gASIOStereo.store(currPL->eventCount > 0 && RUR_EntryChannels(E) == 2);
        r = RUR_EntryRate(E);
    }
    else if (RURWin* doc = AQDocument(E))
    {
        r = doc->rate;
        const int16_t channels = doc->editList ? doc->editList->channels : 1;
        ThePlayback().driverOutput.gASIOPlayBPS.store(int16_t(doc->bits / 8));
        ThePlayback().driverOutput.gASIOStereo.store(channels == 2);
        if (channels == 2 && doc->selChannel == 0)
            ThePlayback().driverOutput.gASIOLeftOnly.store(1);
        else if (channels == 2 && doc->selChannel == 1)
            ThePlayback().driverOutput.gASIORightOnly.store(1);
    }
    ThePlayback().meters.gASIOMeters.leftClip.store(0);
    ThePlayback().meters.gASIOMeters.rightClip.store(0);
    d->recordBlocks = 1;
    d->recordBlock = 0;

    RUR_ASIOClearConversion();
    RUR_ASIOSelectFormat(d->outputTypes ? d->outputTypes[d->bufferInfos[0].channelNum] : 2);

    const double pref = ASIOOutputRatePref();
    if (r != d->rate.load())
    {
        if (pref <= 100.0)
        {
            d->entry.setSampleRate(r);
            d->rate.store(r);
        }
        else if (pref > 0.0 && pref != d->rate.load())
        {
            d->entry.setSampleRate(pref);
            d->rate.store(pref);
        }
    }

    whichBuffer.store(0);
    lastReadClick.store(now);
    ThePlayback().driverLink.gTickStart.store(now);

    // The buffer switch refills when the position has moved by a whole refill: a refill that is not a
    // whole number of driver buffers (a 24-bit refill of 10920 frames against 256-frame buffers) would
    // never be reached, so it is rounded down to one.
    if (d->bufferSize > 0 && ThePlayback().soundOut.dbIncSize.load() > d->bufferSize)
        ThePlayback().soundOut.dbIncSize.store(ThePlayback().soundOut.dbIncSize.load() / d->bufferSize *
                                               d->bufferSize);
    const int32_t D = ThePlayback().soundOut.dbIncSize.load();
    // A document played forward reads ahead by kReadAheadSeconds and more: block k of the play is in
    // play buffer (1 + k) mod the count, so that the refill of a buffer just played out is needed only
    // once the count less one blocks have played. A playlist (whose renderer mixes one refill at a
    // time), a reverse play, a scrub and a loop go between gdb's two buffers.
    int32_t count = 2;
    if (!L && !backwards && !ThePlayback().driverPlay.gASIOScrub.load() && E.loopEndMarker < 0 && D > 0 &&
        r > 0.0)
        count = RUR_MakePlayBuffers(
            std::clamp(1 + int32_t(std::ceil(kReadAheadSeconds * r / double(D))), 2, kMaxPlayBuffers));
    for (int32_t b = 0; b < count; ++b)
        if (Ptr buffer = RUR_PlayBuffer(b))
            std::memset(buffer + 16, 0, size_t(BUFFER_SIZE) * 2);
    ThePlayback().soundOut.playBufferCount.store(count);
    ThePlayback().soundOut.playingBuffer.store(1);
    if (L)
    {
        ThePlayback().soundOut.SamplesPlayed.store(E.start);
        RUR_MaintainPLEvent(entry, gdb[1], true);
        ThePlayback().soundOut.SamplesPlayed.store(E.start + D);
        RUR_MaintainPLEvent(entry, gdb[0], true);
    }
    else if (count > 2)
    {
        for (int32_t k = 0; k < count && (k == 0 || E.start + k * D < E.end); ++k)
        {
            ThePlayback().soundOut.SamplesPlayed.store(E.start + k * D);
            RUR_MaintainAQEvent(entry, RUR_PlayBuffer((1 + k) % count));
        }
        ThePlayback().soundOut.SamplesPlayed.store(E.end - E.start > D ? E.start + D : E.start);
    }
    else
    {
        ThePlayback().soundOut.SamplesPlayed.store(backwards ? E.start - D : E.start);
        RUR_MaintainAQEvent(entry, gdb[1]);
        if (E.end - E.start > D)
            ThePlayback().soundOut.SamplesPlayed.store(backwards ? E.start - 2 * D : E.start + D);
        RUR_MaintainAQEvent(entry, gdb[0]);
    }
    const int32_t remembered = ThePlayback().soundOut.SamplesPlayed.load();

    const uint32_t until = TickCount() + kPrefillWaitTicks;
    while (RUR_ReadRequestsArePending() && TickCount() < until)
        Delay(1, nullptr);
    RUR_PlaybackBuffersFilled();
    ThePlayback().driverPlay.sBoundaryPending.store(false);

    const int32_t from = backwards ? E.start - D : remembered;
    ThePlayback().soundOut.SamplesPlayed.store(from);
    if (ThePlayback().driverPlay.gASIOScrub.load())
    {
        // A tape-style scrub, started again at each change of direction, turns at the counter: its
        // first block goes out at once, into the half the driver asked for last.
        XmitPlayBuffers(ThePlayback().driverPlay.gASIOWhichBuffer.load(), 0, 1, 0);
    }
    else
    {
        // The next switch sends the first block, faded in.
        ThePlayback().driverPlay.sStartPosition.store(from);
        ThePlayback().driverPlay.sFirstBlock.store(true);
    }
    ThePlayback().follow.gASIOPlaybarOffset.store(0);
    ThePlayback().soundOut.gLastIndex.fetch_add(backwards ? -D : D);

    d->mode.store(kASIOModePlaying);
    int64_t position = 0, stamp = 0;
    d->entry.getSamplePosition(&position, &stamp);
    ThePlayback().driverPlay.gASIOStartTime.store(position);
    const double recordRate = d->rate.load() > 0.0 ? d->rate.load() : r;
    ThePlayback().driverPlay.gASIOLastTime.store(double(uint32_t(position) + uint32_t(E.start)) / recordRate);
    ThePlayback().driverPlay.gASIOLastTick.store(TickCount());
    ThePlayback().driverPlay.gASIOStarting.store(0);
    return 1;
}

void RUR_ASIOStopPlayback(uint8_t fromCallback)
{
    if (!fromCallback)
    {
        const uint32_t until = TickCount() + kStopWaitTicks;
        while (ThePlayback().driverPlay.gInASIOInterrupt.load() && TickCount() < until)
            std::this_thread::yield();
    }
    if (ASIODriverRecord* d = RUR_CurrentASIODriver())
        d->mode.store(kASIOModeIdle);
    ThePlayback().driverPlay.sFirstBlock.store(false);
    ThePlayback().driverPlay.sBoundaryPending.store(false);
    RUR_ASIOClearConversion();
    if (!fromCallback)
    {
        // The switches ask for no more refills now; one still under way would write the stopped
        // play's frames over the buffers of a play started next.
        RUR_WaitRefillIdle();
        const uint32_t until = TickCount() + kPrefillWaitTicks;
        while (RUR_ReadRequestsArePending() && TickCount() < until)
            Delay(1, nullptr);
    }
}

int32_t ASIOMessageToHost(int32_t selector, int32_t value, void*, double*)
{
    switch (selector)
    {
    case kASIOSelectorSupported:
        return (value == 2 || value == 3 || value == 38000 || value == 38001) ? 1 : 0;
    case kASIOEngineVersion:
        return 1;
    case kASIOResetRequest:
        // The driver asks from inside its own callback: taking it down there would stop the thread
        // that is asking. The main loop does it (RUR_ASIOIdle).
        if (gCurrentASIODriver.load() >= 0)
            gASIOResetRequest.store(1);
        return 1;
    case 38000:
        return ThePreferences().gRTSRCQuality;
    case 38001:
        return ThePlayback().driverPlay.gASIOScrub.load() ? 0 : 1;
    default:
        return 0;
    }
}

void ASIOSampleRateDidChange(double)
{
    gAlertASIOSRChange.store(1);
}
