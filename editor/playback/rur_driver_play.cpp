#include "editor/playback/rur_driver_play.h"

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_playqueue_internal.h"
#include "editor/playback/rur_record.h"
#include "editor/playback/rur_scrub_driver.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/mp/timing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <semaphore.h>
#include <thread>

std::atomic<int32_t> gASIOWhichBuffer{0};
std::atomic<uint8_t> gInASIOInterrupt{0};
std::atomic<uint8_t> gASIOStarting{0};
std::atomic<int64_t> gASIOStartTime{0};
std::atomic<double> gASIOLastTime{-1.0};
std::atomic<uint32_t> gASIOLastTick{0};
std::atomic<uint8_t> gASIOScrub{0};
std::atomic<uint32_t> gASIOLateSwitches{0};
float gRate = 44100.0f;

namespace
{

// The deferred task: a thread woken through a semaphore (posting never blocks the audio thread).
struct DeferredTask
{
    sem_t wake;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<int32_t> half{0};
};
DeferredTask sDeferred;

constexpr uint32_t kStopWaitTicks = 20;
constexpr uint32_t kPrefillWaitTicks = 120;

// A start hands its first block to the audio thread rather than writing it into the driver's buffer
// from the main thread: a main thread held up there (a loaded machine) would write the block after the
// driver had played that half, and an idle switch working meanwhile would move the position on. The
// first playing switch takes the position from here and sends the block faded in.
std::atomic<bool> sFirstBlock{false};
std::atomic<int32_t> sStartPosition{0};

// A boundary whose refill the buffer callback could not ask for (it found the refill thread or the main
// thread inside): the flip and the request are made at the next switch, before anything plays.
std::atomic<bool> sBoundaryPending{false};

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
    gASIOLateSwitches.fetch_add(1, std::memory_order_relaxed);
    diskTooSlowWarning.store(-1, std::memory_order_relaxed);
    if (fadeIn && !gASIOScrub.load())
        sFirstBlock.store(true);
    else
        gASIOStartTime.fetch_add(d->bufferSize, std::memory_order_relaxed);
}

} // namespace

void RUR_ASIOStartDeferredTask()
{
    if (sDeferred.running.exchange(true))
        return;
    sem_init(&sDeferred.wake, 0, 0);
    sDeferred.thread = std::thread(
        []
        {
            for (;;)
            {
                sem_wait(&sDeferred.wake);
                if (!sDeferred.running.load())
                    return;
                asio_def_interrupt(sDeferred.half.load());
            }
        });
    pthread_setname_np(sDeferred.thread.native_handle(), "driver task");
}

void RUR_ASIOStopDeferredTask()
{
    if (!sDeferred.running.exchange(false))
        return;
    sem_post(&sDeferred.wake);
    sDeferred.thread.join();
    sem_destroy(&sDeferred.wake);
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
    if (!d || !sDeferred.running.load())
        return;
    // The first switch queued names the half the deferred routine starts with.
    if (d->pendingSwitches.fetch_add(1) == 0)
    {
        sDeferred.half.store(half);
        sem_post(&sDeferred.wake);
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
    gInASIOInterrupt.store(1);
    const int32_t mode = d->mode.load();
    if (mode == kASIOModeIdle || mode == kASIOModeRecordPaused)
    {
        gASIOWhichBuffer.store(half);
        if (gGAPBEngine.load())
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
            const bool first = sFirstBlock.exchange(false);
            if (first)
                SamplesPlayed.store(sStartPosition.load());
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
    gInASIOInterrupt.store(0);
}

void XmitPlayBuffers(int32_t half, uint8_t prime, uint8_t fadeIn, int32_t fadeOut)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d || !d->playSources)
        return;
    const int32_t B = d->bufferSize;
    const int32_t D = dbIncSize.load();
    const bool P = gGAPBEngine.load() != 0;
    const int16_t queued = numAQ.load();
    const AQEvent* E = queued ? &audio_Q[std::clamp<int16_t>(currAQ, 0, kMaxAQEvents - 1)] : nullptr;
    const int32_t mode = d->mode.load();
    const bool reverseEntry = E && E->direction == 1;
    bool reverse = false;
    int32_t offset = 0;

    if (mode == kASIOModePlaying && gTimeToStop.load() && P)
    {
        ClearOutputBuffers();
        if (d->outputReady)
            d->entry.outputReady();
        return;
    }
    if (mode == kASIOModePlaying && gASIOScrub.load() && std::fabs(gRate) <= 0.06f)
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
        if (sBoundaryPending.load())
        {
            if (!RUR_BufferCallback())
                return SilentSwitch(d, half, fadeIn);
            sBoundaryPending.store(false);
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
        if (!RUR_PlaybackBufferReady(int16_t(1 - whichBuffer.load())))
            return SilentSwitch(d, half, fadeIn);
    }
    Ptr source = gdb[1 - whichBuffer.load()];
    if (source)
        source += 16;
    if (mode == kASIOModeScrubbing)
        source = RUR_ASIOScrubSource(B, &offset);
    else if (D > 0)
    {
        if (P)
            offset = (SamplesPlayed.load() - gGAPBStartOffset.load()) % D;
        else if (E)
        {
            offset = std::abs(SamplesPlayed.load() - E->start) % D;
            reverse = reverseEntry;
        }
    }
    if (offset < 0)
        offset = 0;
    d->playSources[0].store(source);

    if (!P && E && SamplesPlayed.load() + B - D >= E->end && E->end - E->start > D)
        fadeOut = 1;

    if (prime)
    {
        if (!gASIOStarting.load())
        {
            gASIOPlayBPS.store(4);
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
        const int32_t channels = gASIOStereo.load() ? 2 : 1;
        const int32_t width = (gASIODeviceFormat == 0 && !gASIO24To16.load()) ? 2 : gASIOPlayBPS.load();
        CopyOutputData(half, source + int64_t(offset) * channels * width, 0, reverse, fadeIn,
                       uint8_t(fadeOut != 0));
    }
    if (d->outputReady)
        d->entry.outputReady();
    if (std::fabs(gRate) > 0.06f)
        SamplesPlayed.fetch_add(B);
    if (prime || D <= 0)
        return;

    int32_t n;
    if (P)
    {
        gPosition = SamplesPlayed.load();
        n = (SamplesPlayed.load() - gGAPBStartOffset.load()) % D;
    }
    else
    {
        const int32_t start = E ? E->start : 0;
        n = std::abs(SamplesPlayed.load() - start) % D;
        if (reverseEntry && std::fabs(gRate) > 0.06f)
            n = std::abs(SamplesPlayed.load() - start - B) % D;
    }
    if (n < 0)
        n = 0;
    if (n == 0)
    {
        if (P)
            RUR_ASIOPreviewRefill();
        else if (!RUR_BufferCallback() && mode == kASIOModePlaying)
            sBoundaryPending.store(true);
        gLastIndex.fetch_add(D);
    }
    if (P || !E)
        return;
    const int32_t played = SamplesPlayed.load();
    if ((played - D >= E->end || (E->end - E->start <= D && played >= E->end)) && mode != kASIOModeScrubbing)
    {
        gTimeToStop.store(1);
        RUR_ASIOStopPlayback(1);
    }
}

int16_t RUR_ASIOStartPlayback(int16_t entry)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d || entry < 0 || entry >= numAQ.load())
        return 0;
    AQEvent& E = audio_Q[entry];
    // The switches ask for refills without waking the refill thread: it looks for them from now on.
    RUR_WakeRefiller();
    sFirstBlock.store(false);
    gASIOStarting.store(1);
    // A switch already under way may have read the idle state before the start was flagged (it would
    // set the output width back to 32 bits): it finishes first.
    const uint32_t waitUntil = TickCount() + kStopWaitTicks;
    while (gInASIOInterrupt.load() && TickCount() < waitUntil)
        std::this_thread::yield();
    const uint32_t now = TickCount();
    gLastLMeterUpdate.store(now - 10);
    gLastRMeterUpdate.store(now - 10);
    const bool backwards = E.direction == 1;
    gRate = (!backwards && E.rate != 0.0f) ? 1.0f : -1.0f;
    gASIOLeftOnly.store(0);
    gASIORightOnly.store(0);

    const bool L = AQIsPlaylist(E);
    double r = 44100.0;
    if (L)
    {
        // The playlist plays at its own rate and width, in the channels of its first event's document.
        gASIOPlayBPS.store(int16_t(currPL->bits / 8));
        gASIOStereo.store(currPL->eventCount > 0 && RUR_EntryChannels(E) == 2);
        r = RUR_EntryRate(E);
    }
    else if (RURWin* doc = AQDocument(E))
    {
        r = doc->rate;
        const int16_t channels = doc->editList ? doc->editList->channels : 1;
        gASIOPlayBPS.store(int16_t(doc->bits / 8));
        gASIOStereo.store(channels == 2);
        if (channels == 2 && doc->selChannel == 0)
            gASIOLeftOnly.store(1);
        else if (channels == 2 && doc->selChannel == 1)
            gASIORightOnly.store(1);
    }
    gASIOMeters.leftClip.store(0);
    gASIOMeters.rightClip.store(0);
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

    for (Ptr b : {gdb[0], gdb[1]})
        if (b)
            std::memset(b + 16, 0, size_t(BUFFER_SIZE) * 2);
    whichBuffer.store(0);
    lastReadClick.store(now);
    gTickStart.store(now);

    // The buffer switch refills when the position has moved by a whole refill: a refill that is not a
    // whole number of driver buffers (a 24-bit refill of 10920 frames against 256-frame buffers) would
    // never be reached, so it is rounded down to one.
    if (d->bufferSize > 0 && dbIncSize.load() > d->bufferSize)
        dbIncSize.store(dbIncSize.load() / d->bufferSize * d->bufferSize);
    const int32_t D = dbIncSize.load();
    if (L)
    {
        SamplesPlayed.store(E.start);
        RUR_MaintainPLEvent(entry, gdb[1], true);
        SamplesPlayed.store(E.start + D);
        RUR_MaintainPLEvent(entry, gdb[0], true);
    }
    else
    {
        SamplesPlayed.store(backwards ? E.start - D : E.start);
        RUR_MaintainAQEvent(entry, gdb[1]);
        if (E.end - E.start > D)
            SamplesPlayed.store(backwards ? E.start - 2 * D : E.start + D);
        RUR_MaintainAQEvent(entry, gdb[0]);
    }
    const int32_t remembered = SamplesPlayed.load();

    const uint32_t until = TickCount() + kPrefillWaitTicks;
    while (RUR_ReadRequestsArePending() && TickCount() < until)
        Delay(1, nullptr);
    RUR_PlaybackBuffersFilled();
    sBoundaryPending.store(false);

    const int32_t from = backwards ? E.start - D : remembered;
    SamplesPlayed.store(from);
    if (gASIOScrub.load())
    {
        // A tape-style scrub, started again at each change of direction, turns at the counter: its
        // first block goes out at once, into the half the driver asked for last.
        XmitPlayBuffers(gASIOWhichBuffer.load(), 0, 1, 0);
    }
    else
    {
        // The next switch sends the first block, faded in.
        sStartPosition.store(from);
        sFirstBlock.store(true);
    }
    gASIOPlaybarOffset.store(0);
    gLastIndex.fetch_add(backwards ? -D : D);

    d->mode.store(kASIOModePlaying);
    int64_t position = 0, stamp = 0;
    d->entry.getSamplePosition(&position, &stamp);
    gASIOStartTime.store(position);
    const double recordRate = d->rate.load() > 0.0 ? d->rate.load() : r;
    gASIOLastTime.store(double(uint32_t(position) + uint32_t(E.start)) / recordRate);
    gASIOLastTick.store(TickCount());
    gASIOStarting.store(0);
    return 1;
}

void RUR_ASIOStopPlayback(uint8_t fromCallback)
{
    if (!fromCallback)
    {
        const uint32_t until = TickCount() + kStopWaitTicks;
        while (gInASIOInterrupt.load() && TickCount() < until)
            std::this_thread::yield();
    }
    if (ASIODriverRecord* d = RUR_CurrentASIODriver())
        d->mode.store(kASIOModeIdle);
    sFirstBlock.store(false);
    sBoundaryPending.store(false);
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
        return gRTSRCQuality;
    case 38001:
        return gASIOScrub.load() ? 0 : 1;
    default:
        return 0;
    }
}

void ASIOSampleRateDidChange(double)
{
    gAlertASIOSRChange.store(1);
}
