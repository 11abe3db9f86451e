#include "editor/playback/rur_smout.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_sm.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/playback_services.h"
#include "editor/playback/rur_refill.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/files/files.h"
#include "platform/mp/thread_policy.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <semaphore.h>
#include <thread>

namespace
{
// The refill thread: the callback names the buffer to refill; it runs the refill (which walks the
// edit list and queues file reads) under the callback's gBusyInInterrupt mark, then queues a mark of
// its own behind the reads (ReadMark). The I/O thread runs its requests one at a time in the order
// they were queued, each with its completion, so once the mark has come through, that refill's reads
// are read and converted: the buffer is ready then, whatever other reader still has requests out.
// Each buffer has a request slot of its own: the position the refill reads from, taken as the callback
// asks (on the driver the switches move SamplesPlayed on by a block every cycle, so a refill thread that
// runs a cycle or more late, on a loaded machine, would otherwise read the buffer that many blocks too
// far on), and the request's number. A buffer is ready once the refill of its last request is done and
// its reads converted: the driver's switch plays a buffer only then (a refill too late leaves the switch
// silent rather than playing what the buffer held before). Two requests never share a slot, so one
// asked while another waits is never lost; the oldest is worked first. A playlist's refill waits for
// its own reads before the next is worked (the renderer mixes one refill at a time); a document's does
// not, so that the refills of a driver's read-ahead queue their reads one after the other.
// The Sound Manager's callback wakes the thread (a semaphore). The driver's switch, on the real-time
// audio thread, wakes nobody: waking a thread is a system call into the scheduler, which on a loaded
// machine can hold the audio thread up. While a play goes through the driver the thread looks for a
// request every few milliseconds instead; a refill is asked for a playback buffer or more before it is
// needed. The thread runs at a fixed priority above the time-shared threads where the system permits
// (below the audio thread's), so that a machine kept busy does not hold it up.
class Refiller
{
public:
    Refiller()
    {
        sem_init(&mWake, 0, 0);
        for (int b = 0; b < kMaxPlayBuffers; ++b)
            mSlots[b].mark.slot = &mSlots[b];
        mThread = std::thread([this] { Run(); });
        pthread_setname_np(mThread.native_handle(), "refill");
        platform::mp::SetThreadFixedPriority(mThread.native_handle());
        // This also makes the I/O thread, if it is not made yet, before this object is whole: it is
        // then taken down after this one, whose marks it lets through as this one goes.
        PBSetAsyncThreadFixedPriority();
    }

    ~Refiller()
    {
        mStop.store(true);
        sem_post(&mWake);
        mThread.join();
        // A mark still queued is the I/O thread's until it comes through.
        while (MarksOut())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sem_destroy(&mWake);
    }

    // Any thread; never waits. The refill reads from `position`. Without `wake` the request waits for
    // the thread's next look (the driver's plays, during which it looks every kLookMs).
    void Ask(int buffer, int32_t position, bool wake)
    {
        Slot& s = mSlots[Index(buffer)];
        s.position.store(position, std::memory_order_relaxed);
        s.asked.store(mNumber.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
        if (wake)
            sem_post(&mWake);
    }

    // Any thread: whether the refill last asked for this buffer is done, its reads converted.
    bool Ready(int buffer) const
    {
        const Slot& s = mSlots[Index(buffer)];
        const uint32_t asked = s.asked.load(std::memory_order_acquire);
        return s.done.load(std::memory_order_acquire) == asked &&
               s.converted.load(std::memory_order_acquire) == asked;
    }

    // Main thread, once a start has filled the buffers itself: all count as ready.
    void MarkFilled()
    {
        for (Slot& s : mSlots)
        {
            const uint32_t asked = s.asked.load(std::memory_order_acquire);
            s.done.store(asked, std::memory_order_release);
            Advance(s.converted, asked);
        }
    }

    // Main thread: a play through the driver begins; the thread looks for requests until the queue
    // is empty.
    void Wake()
    {
        mLooking.store(true);
        sem_post(&mWake);
    }

    // Whether every request has been taken and its reads queued.
    bool Queued() const { return Waiting() < 0 && !mBusy.load(); }

    // Until no request waits, none is being worked and the reads of those worked are converted. The
    // thread marks itself busy before it takes a request, so a request is always either waiting or
    // worked while it is in hand.
    void WaitIdle()
    {
        // A driver's request waits for the thread's look, which ends with the play: woken for it.
        if (Waiting() >= 0)
            sem_post(&mWake);
        while (Waiting() >= 0 || mBusy.load() || MarksOut())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    static constexpr long kLookMs = 4;
    // The longest a playlist's refill waits for its reads before the next refill is worked.
    static constexpr auto kReadWait = std::chrono::seconds(5);

    struct Slot;
    // The request queued behind a refill's reads: its completion says they are all converted. The
    // parameter block comes first, so the completion finds the mark from the block it is given.
    struct ReadMark
    {
        ParamBlockRec pb;
        Slot* slot = nullptr;
        uint32_t number = 0;             // the refill request it closes
        std::atomic<bool> queued{false}; // from its queuing until its completion is done with it
    };
    struct Slot
    {
        std::atomic<int32_t> position{0};
        std::atomic<uint32_t> asked{0};     // the number of the last request
        std::atomic<uint32_t> done{0};      // the number of the last request worked
        std::atomic<uint32_t> converted{0}; // the number of the last request whose reads are converted
        ReadMark mark;
    };

    static int Index(int buffer) { return buffer >= 0 && buffer < kMaxPlayBuffers ? buffer : 0; }

    // Request numbers only grow (modulo 2^32): a later one never gives way to an earlier.
    static void Advance(std::atomic<uint32_t>& number, uint32_t to)
    {
        uint32_t now = number.load(std::memory_order_relaxed);
        while (int32_t(to - now) > 0 &&
               !number.compare_exchange_weak(now, to, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    // The I/O thread, after every request queued before the mark: reads nothing of the mark after
    // it lets it go.
    static void MarkDone(ParmBlkPtr pb)
    {
        auto* mark = reinterpret_cast<ReadMark*>(pb);
        Advance(mark->slot->converted, mark->number);
        mark->queued.store(false, std::memory_order_release);
    }

    bool MarksOut() const
    {
        for (const Slot& s : mSlots)
            if (s.mark.queued.load(std::memory_order_acquire))
                return true;
        return false;
    }

    // The buffer whose request waits longest, or -1 when none waits.
    int Waiting() const
    {
        int oldest = -1;
        uint32_t age = 0;
        for (int b = 0; b < kMaxPlayBuffers; ++b)
        {
            const uint32_t asked = mSlots[b].asked.load(std::memory_order_acquire);
            if (asked == mSlots[b].done.load(std::memory_order_relaxed))
                continue;
            if (oldest < 0 || int32_t(asked - age) < 0)
            {
                oldest = b;
                age = asked;
            }
        }
        return oldest;
    }

    // Whether a play through the driver may ask for refills without waking the thread: from its start
    // until the queue is empty.
    bool DriverPlays()
    {
        if (mLooking.load() && ThePlayback().queue.numAQ.load() == 0)
        {
            mLooking.store(false);
            // A start that came meanwhile queued its entry before it set the flag: seen here.
            if (ThePlayback().queue.numAQ.load() > 0)
                mLooking.store(true);
        }
        return mLooking.load();
    }

    void Work(int b)
    {
        Slot& s = mSlots[b];
        const uint32_t number = s.asked.load(std::memory_order_acquire);
        const int32_t position = s.position.load(std::memory_order_relaxed);
        // The slot's last mark must have come through before it is queued again (the I/O thread
        // keeps up with the reads queued before it, so this is short).
        while (s.mark.queued.load(std::memory_order_acquire) && !mStop.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (mStop.load())
            return;
        while (!RUR_InterruptEnterDeferred())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const int16_t index = ThePlayback().queue.currAQ;
        bool playlist = false;
        if (ThePlayback().queue.numAQ.load() > index && index >= 0 &&
            ThePlayback().queue.audio_Q[index].source)
        {
            playlist = AQIsPlaylist(ThePlayback().queue.audio_Q[index]);
            if (Ptr buffer = RUR_PlayBuffer(b))
                RUR_MaintainEntryAt(index, buffer, position);
        }
        RUR_InterruptLeave();
        ReadMark& mark = s.mark;
        mark.number = number;
        mark.pb.ioParam.ioCompletion = &MarkDone;
        mark.pb.ioParam.ioRefNum = 0; // reads nothing
        mark.pb.ioParam.ioBuffer = nullptr;
        mark.pb.ioParam.ioReqCount = 0;
        mark.pb.ioParam.ioPosMode = fsFromStart;
        mark.pb.ioParam.ioPosOffset = 0;
        mark.queued.store(true, std::memory_order_release);
        PBReadAsync(&mark.pb);
        s.done.store(number, std::memory_order_release);
        if (!playlist)
            return;
        const auto until = std::chrono::steady_clock::now() + kReadWait;
        while (mark.queued.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until &&
               !mStop.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    void Run()
    {
        for (;;)
        {
            if (Waiting() >= 0)
            {
                // A request is there already: worked at once.
            }
            else if (DriverPlays())
            {
                timespec until{};
                clock_gettime(CLOCK_REALTIME, &until);
                until.tv_nsec += kLookMs * 1000000L;
                if (until.tv_nsec >= 1000000000L)
                {
                    until.tv_nsec -= 1000000000L;
                    ++until.tv_sec;
                }
                sem_timedwait(&mWake, &until);
            }
            else
                while (sem_wait(&mWake) != 0)
                {
                }
            if (mStop.load())
                return;
            mBusy.store(true);
            for (int b = Waiting(); b >= 0 && !mStop.load(); b = Waiting())
                Work(b);
            mBusy.store(false);
        }
    }

    sem_t mWake;
    Slot mSlots[kMaxPlayBuffers];
    std::atomic<uint32_t> mNumber{0};
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mLooking{false};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

Refiller& TheRefiller()
{
    static Refiller r;
    return r;
}

void WriteExtended(ExtendedRate* out, double value)
{
    std::memset(out->bytes, 0, sizeof out->bytes);
    if (value <= 0)
        return;
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent); // value = mantissa x 2^exponent, 0.5 <= m < 1
    const uint16_t e = uint16_t(exponent - 1 + 16383);
    const uint64_t m = uint64_t(std::ldexp(mantissa, 64));
    out->bytes[0] = uint8_t(e >> 8);
    out->bytes[1] = uint8_t(e);
    for (int i = 0; i < 8; ++i)
        out->bytes[2 + i] = uint8_t(m >> (56 - 8 * i));
}

int16_t Peak(const int16_t* s, int32_t at)
{
    const int32_t v = s[at];
    return int16_t(std::min(32767, v < 0 ? -v : v));
}

// The meter entries of the buffer now playing (gdb[whichBuffer]), one per window of step frames.
void WriteMeters(int32_t frames, int16_t channels, uint32_t tickAtEntry, uint32_t durationTicks,
                 int16_t entries)
{
    const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
    if (entries <= 0)
        return;
    const int b = whichBuffer.load();
    const auto* samples = reinterpret_cast<const int16_t*>(gdb[b] + kPlaybackHeaderBytes);
    int16_t index = int16_t(b * entries);
    const int32_t step = std::max(1, inc / entries);
    int k = 1;
    int leftRun = 0, rightRun = 0;
    for (int32_t pos = 0; pos < inc && index < kMeterMomentCount; pos += step)
    {
        MeterMoment& m = ThePlayback().soundOut.gMeterMoment[index];
        if (pos + step < inc)
        {
            int16_t left = 0, right = 0;
            for (int32_t f = pos; f < pos + step; ++f)
            {
                const int16_t l = Peak(samples, channels == 2 ? 2 * f : f);
                const int16_t r = channels == 2 ? Peak(samples, 2 * f + 1) : l;
                left = std::max(left, l);
                right = std::max(right, r);
                // Two full-scale values in a row latch the clip flag.
                leftRun = l == 32767 ? leftRun + 1 : (leftRun < 2 ? 0 : leftRun);
                rightRun = r == 32767 ? rightRun + 1 : (rightRun < 2 ? 0 : rightRun);
            }
            m.levels.store((int32_t(left / 164) << 16) | (int32_t(right / 164) & 0xFFFF));
            m.leftClip.store(leftRun != 0);
            m.rightClip.store(rightRun != 0);
            m.dueTick.store(uint32_t(double(k) * durationTicks / entries + tickAtEntry));
        }
        if (pos + step > frames)
            m.dueTick.store(0);
        else
        {
            ++index;
            ++k;
        }
    }
    ThePlayback().soundOut.gMeterMomentIndex.store(index);
}

} // namespace

int32_t MyLong2Fix(int32_t value)
{
    return int32_t(uint32_t(value) << 16);
}

int16_t RUR_InitSoundChannel()
{
    if (ThePlayback().soundOut.ourSoundChannel)
    {
        RUR_WaitRefillIdle();
        const OSErr err = SndDisposeChannel(ThePlayback().soundOut.ourSoundChannel, false);
        if (err != noErr)
            FileErrorText(err, "Closing the sound output.");
        ThePlayback().soundOut.ourSoundChannel = nullptr;
    }
    SndChannelPtr channel = nullptr;
    if (SndNewChannel(&channel, -1, gSoundOutputDevice, ThePlayback().soundOut.SoundBuffCmdCallbackUPP) !=
            noErr ||
        !channel)
        return 0;
    ThePlayback().soundOut.ourSoundChannel = channel;
    ThePlayback().queue.SMchan.store(channel);
    return 1;
}

void DBSndPlay(int16_t index)
{
    const AQEvent& e = ThePlayback().queue.audio_Q[index];
    const bool playlist = AQIsPlaylist(e);
    // A playlist sizes its buffers from the document of its first event.
    const RURWin* w = playlist ? APS_FirstEventDocument(currPL) : AQDocument(e);
    const int16_t channels = w && w->editList ? std::max<int16_t>(w->editList->channels, 1) : 2;
    const int16_t bits = playlist ? currPL->bits : w ? w->bits : 16;
    const bool driver = gSoundOutputDevice == kOutputDeviceDriver;
    int32_t inc = PB_BUFFER_SIZE / (channels * 2);
    if (playlist && !driver)
        inc = PB_BUFFER_SIZE / (std::max<int16_t>(int16_t(bits / 8), 1) * channels);
    if (driver && bits == 24)
        inc = int32_t(PB_BUFFER_SIZE / 24) * 24 / (3 * channels);
    ThePlayback().soundOut.dbIncSize.store(std::max(inc, 1));
    for (Ptr b : gdb)
        if (b)
            std::memset(b, 0, 12);
    ThePlayback().soundOut.SamplesPlayed.store(e.start);
    ThePlayback().soundOut.gTimeToStop.store(0);
}

int16_t SM_Lemmehearit(int16_t index)
{
    AQEvent& e = ThePlayback().queue.audio_Q[index];
    const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
    whichBuffer.store(0);
    gReverse.store(e.direction == 1);
    if (e.direction == 1)
        ThePlayback().soundOut.SamplesPlayed.store(ThePlayback().soundOut.SamplesPlayed.load() - inc);
    ThePlayback().soundOut.gSndCommandIndex = -1;
    gBusyInInterrupt.store(0);

    RUR_MaintainEntry(index, gdb[0]);
    const int16_t channels = RUR_EntryChannels(e);
    const uint32_t began = TickCount();
    while (RUR_ReadRequestsArePending() && TickCount() - began < 240)
        Delay(1, nullptr);
    if (AQIsPlaylist(e))
    {
        // The playlist's follow sees the other buffer once.
        whichBuffer.store(1);
        APS_FollowAudio(ThePlayback().queue.currAQ);
        whichBuffer.store(0);
    }

    const int32_t length = e.direction == 1 ? e.start : e.end - e.start;
    if (length <= inc)
    {
        const int32_t from = std::max(length, 0);
        const int32_t unit = 2 * channels;
        std::memset(gdb[0] + kPlaybackHeaderBytes + size_t(from) * size_t(unit), 0,
                    size_t(inc - from) * size_t(unit));
    }
    whichBuffer.store(1);
    ThePlayback().soundOut.gSetRate.store(e.direction == 1 ? 0 : 1);

    SndCommand callBack{callBackCmd, 1, 0};
    SoundBuffCmdCallback(ThePlayback().queue.SMchan.load(), &callBack);
    if (length <= inc)
    {
        whichBuffer.store(uint8_t(1 - whichBuffer.load()));
        ThePlayback().soundOut.gTimeToStop.store(1);
    }
    ThePlayback().soundOut.gSetRate.store(0);
    return 0;
}

int16_t RUR_SMSetRate(float rate, uint32_t multiplier)
{
    if (std::fabs(rate - ThePlayback().soundOut.gPlayRate) > 0.01f)
    {
        ThePlayback().soundOut.gLastIndex.store(
            ThePlayback().queue.gPosition -
            (ThePlayback().soundOut.gPlayRate < 0 ? ThePlayback().soundOut.dbIncSize.load() : 0));
        lastReadClick.store(TickCount());
    }
    ThePlayback().soundOut.gPlayRate = rate;
    SndChannelPtr channel = ThePlayback().queue.SMchan.load();
    if (!channel)
        return noErr;
    const SndCommand command{rateMultiplierCmd, 0, intptr_t(multiplier)};
    return SndDoImmediate(channel, &command);
}

int16_t AlterPitch(int16_t percent)
{
    const float rate = float(percent) / 100.0f;
    if (std::fabs(rate - ThePlayback().soundOut.gPlayRate) > 0.01f)
    {
        ThePlayback().soundOut.gLastIndex.store(
            ThePlayback().queue.gPosition -
            (ThePlayback().soundOut.gPlayRate < 0 ? ThePlayback().soundOut.dbIncSize.load() : 0));
        lastReadClick.store(TickCount());
    }
    ThePlayback().soundOut.gPlayRate = rate;
    const int32_t magnitude = std::abs(int32_t(percent));
    uint32_t multiplier;
    if (magnitude == 100)
        multiplier = 0x10000;
    else if (magnitude < 100)
        multiplier = uint32_t(magnitude * 65536 / 100);
    else
        multiplier = (uint32_t(magnitude / 100) << 16) | uint32_t((magnitude % 100) * 65536 / 100);
    SndChannelPtr channel = ThePlayback().queue.SMchan.load();
    const SndCommand command{rateMultiplierCmd, 0, intptr_t(multiplier)};
    const OSErr result = channel ? SndDoImmediate(channel, &command) : OSErr(badChannel);

    if (!kbdCTL || percent == 0 || !channel || ThePlayback().queue.numAQ.load() == 0)
        return result;
    const bool toReverse = percent < 0 && !gReverse.load();
    const bool toForward = percent > 0 && gReverse.load();
    if (!toReverse && !toForward)
        return result;
    const SndCommand flush{flushCmd, 0, 0}, quiet{quietCmd, 0, 0};
    SndDoImmediate(channel, &flush);
    SndDoImmediate(channel, &quiet);
    RUR_WaitRefillIdle();
    ThePlayback().soundOut.gSndCommandIndex = -1;
    gReverse.store(toReverse);
    ThePlayback().queue.audio_Q[ThePlayback().queue.currAQ].direction = toReverse ? 1 : 0;
    const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
    const int32_t from = toReverse ? ThePlayback().queue.gPosition - inc : ThePlayback().queue.gPosition;
    ThePlayback().soundOut.SamplesPlayed.store(from);
    whichBuffer.store(0);
    RUR_MaintainEntry(ThePlayback().queue.currAQ, gdb[0]);
    Delay(10, nullptr);
    whichBuffer.store(1);
    ThePlayback().soundOut.gSetRate.store(0);
    ThePlayback().soundOut.SamplesPlayed.store(from);
    SndCommand callBack{callBackCmd, 1, 0};
    SoundBuffCmdCallback(channel, &callBack);
    gLastReadIndex.store(toReverse ? ThePlayback().soundOut.SamplesPlayed.load() + inc
                                   : ThePlayback().soundOut.SamplesPlayed.load());
    lastReadClick.store(TickCount());
    return result;
}

int16_t InstallSoundBuffCmdCallback(SndChannelPtr channel)
{
    const SndCommand command{callBackCmd, 1, 0};
    return SndDoCommand(channel, &command, true);
}

int16_t PlayNextBuffer(SndChannelPtr channel, int32_t rate, Boolean setRate, int16_t channels, int32_t frames,
                       int16_t, Ptr samples)
{
    ThePlayback().soundOut.gSndCommandIndex = int16_t((ThePlayback().soundOut.gSndCommandIndex + 1) % 5);
    CmpSoundHeader& h = ThePlayback().soundOut.sSoundC[ThePlayback().soundOut.gSndCommandIndex];
    h.samplePtr = samples;
    h.numChannels = channels;
    h.sampleRate = UnsignedFixed(uint32_t(rate) << 16);
    h.loopStart = h.loopEnd = 0;
    h.encode = cmpSH;
    h.baseFrequency = 60;
    h.numFrames = uint32_t(std::max(frames, 0));
    WriteExtended(&h.AIFFSampleRate, double(rate));
    h.markerChunk = nullptr;
    h.format = k8BitOffsetBinaryFormat; // 'raw ': samples in this processor's order
    h.futureUse2 = 0;
    h.compressionID = 0;
    h.packetSize = 0;
    h.snthID = 0;
    h.sampleSize = 16;
    if (setRate && ThePlayback().queue.numAQ.load() > 0)
        AlterPitch(int16_t(100.0f * ThePlayback().queue.audio_Q[ThePlayback().queue.currAQ].rate));
    if (!channel)
        return badChannel;
    const SndCommand command{bufferCmd, 0, intptr_t(&h)};
    int16_t result = SndDoCommand(channel, &command, true);
    diskTooSlowWarning.store(result);
    if (result == noErr)
    {
        result = InstallSoundBuffCmdCallback(channel);
        diskTooSlowWarning.store(result);
    }
    return result;
}

void SoundBuffCmdCallback(SndChannelPtr, SndCommand*)
{
    RUR_BufferCallback();
}

Boolean RUR_BufferCallback()
{
    const uint32_t tickAtEntry = TickCount();
    const int16_t index = ThePlayback().queue.currAQ;
    if (ThePlayback().queue.numAQ.load() <= index || index < 0)
        return true;
    AQEvent& e = ThePlayback().queue.audio_Q[index];
    const bool playlist = AQIsPlaylist(e);
    const RURWin* doc = AQDocument(e);
    if (!playlist && (!doc || !doc->editList))
        return true;
    const double rate = RUR_EntryRate(e);
    const int16_t channels = RUR_EntryChannels(e);
    // The Sound Manager plays a playlist's mix as 16-bit samples (rur_plrender.h).
    const int16_t bits = playlist ? int16_t(16) : doc->bits;
    const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
    const int16_t entries = int16_t(std::min(511.0, std::trunc(inc / rate * 64)));
    ThePlayback().soundOut.gMeterMomentEntries.store(entries);
    const uint32_t duration = uint32_t(inc / rate * 1000 / 16.66);

    if (!RUR_InterruptEnter())
        return false;
    const bool driver = gSoundOutputDevice == kOutputDeviceDriver;
    const bool reverse = e.direction == 1;
    int32_t played = ThePlayback().soundOut.SamplesPlayed.load();
    // Forward play ends at the entry's end; reverse play at the document's start.
    const bool atEnd = reverse ? played + inc <= 0 : played >= e.end;
    if (ThePlayback().soundOut.gTimeToStop.load() || (atEnd && !driver))
    {
        if (driver && ThePlayback().scheduler.gDriverPlaybackStop)
            ThePlayback().scheduler.gDriverPlaybackStop(1);
        std::atomic_ref<int16_t>(e.state).store(kAQFinished);
        RUR_InterruptLeave();
        return true;
    }
    if (atEnd && !(driver && !ThePlayback().soundOut.gTimeToStop.load()))
    {
        RUR_InterruptLeave();
        return true;
    }
    const int32_t frames = reverse ? std::min(inc, played + inc) : std::min(inc, e.end - played);
    const int b = whichBuffer.load();
    gReadCompletions.load(std::memory_order_acquire); // the converted samples of the buffer handed over
    if (!driver)
        PlayNextBuffer(ThePlayback().queue.SMchan.load(), int32_t(rate),
                       ThePlayback().soundOut.gSetRate.load(), channels, frames, bits,
                       gdb[1 - b] + kPlaybackHeaderBytes);
    ThePlayback().soundOut.gLastIndex.store(gLastReadIndex.load() - (reverse ? frames : 0));
    if (!driver)
    {
        played += reverse ? -frames : frames;
        ThePlayback().soundOut.SamplesPlayed.store(played);
    }
    const bool finished = reverse ? played + inc <= 0 : played >= e.end;
    if (!driver && finished)
    {
        // Clear the whole buffer about to be refilled, whatever width its frames have.
        std::memset(gdb[b] + kPlaybackHeaderBytes, 0,
                    size_t(inc) * size_t(RUR_PlaybackFrameBytes(bits, channels)));
        ThePlayback().soundOut.gTimeToStop.store(1);
        lastReadClick.store(TickCount());
    }
    else
    {
        if (driver && reverse)
            ThePlayback().soundOut.SamplesPlayed.store(played - 2 * frames);
        if (driver)
        {
            // The buffer just played out is refilled with the block the driver plays once it has gone
            // round the others: with two buffers the next block after the one about to play.
            SoundOutputState& out = ThePlayback().soundOut;
            const int32_t count = std::clamp(out.playBufferCount.load(), 2, kMaxPlayBuffers);
            const int32_t playing = out.playingBuffer.load();
            const int32_t ahead = reverse ? 0 : (count - 2) * inc;
            TheRefiller().Ask(playing, out.SamplesPlayed.load() + ahead, false);
            out.playingBuffer.store((playing + 1) % count);
        }
        else
            TheRefiller().Ask(b, ThePlayback().soundOut.SamplesPlayed.load(), true);
        whichBuffer.store(uint8_t(1 - b));
    }
    ThePlayback().soundOut.lastBufferTick.store(TickCount());
    if (std::atomic_ref<uint8_t>(ThePreferences().gInterruptMeters).load() && !driver)
        WriteMeters(frames, channels, tickAtEntry, duration, entries);
    RUR_InterruptLeave();
    return true;
}

void RUR_DisposeSoundChannel(const char* errorContext)
{
    if (!ThePlayback().soundOut.ourSoundChannel)
        return;
    RUR_WaitRefillIdle();
    const OSErr err = SndDisposeChannel(ThePlayback().soundOut.ourSoundChannel, false);
    if (err != noErr)
        FileErrorText(err, errorContext);
    if (ThePlayback().queue.SMchan.load() == ThePlayback().soundOut.ourSoundChannel)
        ThePlayback().queue.SMchan.store(nullptr);
    ThePlayback().soundOut.ourSoundChannel = nullptr;
}

void RUR_WaitRefillIdle()
{
    TheRefiller().WaitIdle();
}

void RUR_WakeRefiller()
{
    TheRefiller().Wake();
}

Boolean RUR_PlaybackBufferReady(int16_t buffer)
{
    return TheRefiller().Ready(buffer);
}

void RUR_PlaybackBuffersFilled()
{
    TheRefiller().MarkFilled();
}

Boolean RUR_RefillsQueued()
{
    return TheRefiller().Queued();
}

Ptr RUR_PlayBuffer(int32_t buffer)
{
    if (buffer == 0 || buffer == 1)
        return gdb[buffer];
    if (buffer < 2 || buffer >= kMaxPlayBuffers)
        return nullptr;
    return ThePlayback().soundOut.extraPlayBuffers[buffer - 2];
}

int32_t RUR_MakePlayBuffers(int32_t count)
{
    int32_t made = 2;
    for (int32_t b = 2; b < std::min(count, kMaxPlayBuffers); ++b, ++made)
    {
        Ptr& buffer = ThePlayback().soundOut.extraPlayBuffers[b - 2];
        // The size of one of gdb's (RUR_AQInit), which a start clears whole.
        if (!buffer)
            buffer = ZephNewPtrClear(2 * Size(BUFFER_SIZE) + 18);
        if (!buffer)
            break;
    }
    return made;
}

void RUR_SMStopChannel(int16_t index)
{
    SndChannelPtr channel = ThePlayback().queue.SMchan.load();
    if (ThePlayback().queue.numAQ.load() == 0 || !channel)
        return;
    const int32_t rate = int32_t(RUR_EntryRate(ThePlayback().queue.audio_Q[index]));
    if (rate != 44100)
        for (int i = 0; i < 2; ++i)
        {
            PlayNextBuffer(channel, rate, false, 2, ThePlayback().soundOut.dbIncSize.load(), 16,
                           gDSPDigitalBlack);
            Delay(6, nullptr);
        }
    const SndCommand flush{flushCmd, 0, 0}, quiet{quietCmd, 0, 0};
    const OSErr err = SndDoImmediate(channel, &flush);
    if (err != noErr)
        FileErrorText(err, "Flushing sound channel.");
    SndDoImmediate(channel, &quiet);
    // Nothing may still write into the buffers once the entry is gone.
    RUR_WaitRefillIdle();
    while (RUR_ReadRequestsArePending())
        Delay(1, nullptr);
    ThePlayback().queue.SMchan.store(nullptr);
    for (Ptr b : gdb)
        if (b)
            std::memset(b, 0, 8);
    gReverse.store(0);
}

namespace
{
void DisposeOutput()
{
    RUR_DisposeSoundChannel();
}

} // namespace

void RUR_InstallSoundOutputHooks(DocumentsUpcalls::Playback& documents)
{
    documents.disposeOutput = &DisposeOutput;
}
