/*
 * Plays queued sound commands on up to 16 channels and mixes them into the output device's 16-bit
 * stereo. Callers put commands on a channel's lock-free queue; the device's thread calls MixAll,
 * which takes them off in order, resamples the buffers, adds the play-through ring and clamps the
 * sum. Flush and quiet requests from other threads are flags with a sequence number, applied by
 * the sound thread at its next mix while the caller waits. The device opens with the first channel
 * or output hold and closes with the last. A channel leaves its slot, and a new period must begin,
 * before it is deleted.
 */
#include "platform/base/backend_choice.h"
#include "platform/base/byte_order.h"
#include "platform/sound/Sound.h"
#include "platform/sound/sound_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace
{

using platform::sound::Device;

// A bounded queue for any number of producers and one consumer (the sound thread, or a flush),
// without locks: each cell carries a sequence number that says whose turn it is.
class CommandQueue
{
public:
    // A cell whose sequence equals a tail ticket is free for that ticket, so cell i starts at i
    // and the first lap of pushes finds each cell free.
    CommandQueue()
    {
        for (size_t i = 0; i < kSize; ++i)
            mCells[i].sequence.store(i, std::memory_order_relaxed);
    }

    // Claims a ticket by moving the tail, then fills the cell. With N cells, cell 5 goes from 5
    // (free) to 6 (filled) to 5 + N (free for the next lap). Returns false when the cell still
    // holds the command of the lap before.
    bool Push(const SndCommand& c)
    {
        size_t at = mTail.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = mCells[at & (kSize - 1)];
            const size_t seq = cell.sequence.load(std::memory_order_acquire);
            const intptr_t diff = intptr_t(seq) - intptr_t(at);
            if (diff == 0)
            {
                // A failed exchange reloads at with the current tail, so the loop tries again with
                // a fresh ticket.
                if (mTail.compare_exchange_weak(at, at + 1, std::memory_order_relaxed))
                {
                    cell.command = c;
                    // Stored after the command with release order: a Pop that sees at + 1 also
                    // sees the whole command.
                    cell.sequence.store(at + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
                return false; // full
            else
                at = mTail.load(std::memory_order_relaxed);
        }
    }

    // Takes the oldest command once its cell reads ticket + 1. A cell that was claimed but not yet
    // filled counts as empty, so the sound thread does not wait for a slow producer.
    bool Pop(SndCommand* c)
    {
        size_t at = mHead.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = mCells[at & (kSize - 1)];
            const size_t seq = cell.sequence.load(std::memory_order_acquire);
            const intptr_t diff = intptr_t(seq) - intptr_t(at + 1);
            if (diff == 0)
            {
                if (mHead.compare_exchange_weak(at, at + 1, std::memory_order_relaxed))
                {
                    *c = cell.command;
                    // The ticket this cell will have one lap later, which hands it back to the
                    // producers. The command must be copied out before this.
                    cell.sequence.store(at + kSize, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
                return false; // empty
            else
                at = mHead.load(std::memory_order_relaxed);
        }
    }

    bool Empty() const
    {
        return mHead.load(std::memory_order_acquire) == mTail.load(std::memory_order_acquire);
    }

private:
    // Must be a power of two, as tickets become cell indexes with the mask kSize - 1.
    static constexpr size_t kSize = kSndChannelQueueLength;
    struct Cell
    {
        std::atomic<size_t> sequence;
        SndCommand command;
    };
    std::array<Cell, kSize> mCells;
    // Head and tail sit 64 bytes apart, so producers moving one don't keep taking the other's
    // cache line from the sound thread.
    alignas(64) std::atomic<size_t> mHead{0};
    alignas(64) std::atomic<size_t> mTail{0};
};

} // namespace

struct SndChannel
{
    SndCallBackUPP callback = nullptr;
    CommandQueue queue;
    std::atomic<uint32_t> volume{0x01000100}; // right << 16 | left, 0x100 unity
    std::atomic<uint32_t> rate{0x10000};      // 16.16 multiplier
    // Immediate flush and quiet asked for off the sound thread; the device applies them at its
    // next period and then sets done to the sequence it served.
    std::atomic<bool> flushAsked{false};
    std::atomic<bool> quietAsked{false};
    // Raised after the flags above are set; a caller waits until served has caught up with its own
    // number.
    std::atomic<uint32_t> asked{0};
    std::atomic<uint32_t> served{0};
    // Sound thread only.
    const CmpSoundHeader* playing = nullptr;
    // Position in source frames, with a fraction. What is left over at the end of a buffer carries
    // into the next one.
    double position = 0.0;
    std::atomic<bool> busy{false}; // a buffer plays (read by SndChannelStatus)
};

namespace platform::sound
{

namespace
{

constexpr int kMaxChannels = 16;
// A null slot is free. A channel is stored here only when it is fully set up, because the sound
// thread may mix it at once.
std::atomic<SndChannel*> sChannels[kMaxChannels];
std::atomic<void (*)()> sObserver{nullptr};
thread_local bool tOnSoundThread = false;
Device* sDevice = nullptr; // main thread only
// Counts channels and output holds together; the device is closed when it falls to 0.
int sOpenChannels = 0;     // main thread only

// One sample as signed 16 bits. A mono buffer answers with its single channel for both sides.
int16_t Sample16(const CmpSoundHeader* h, uint32_t frame, int channel)
{
    const int channels = h->numChannels == 2 ? 2 : 1;
    const uint32_t index = frame * uint32_t(channels) + uint32_t(channel < channels ? channel : 0);
    // 8-bit samples are unsigned around 128: 128 gives 0, 0 gives -32768 and 255 gives 32512.
    if (h->sampleSize == 8)
        return int16_t((int(uint8_t(h->samplePtr[index])) - 128) << 8);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(h->samplePtr) + 2 * size_t(index);
    if (h->encode == cmpSH && h->format == k16BitBigEndianFormat)
        return int16_t(platform::ReadBE16(p, 0));
    int16_t v;
    // Other 16-bit data is in the machine's own byte order; memcpy allows a sample pointer at an
    // odd address.
    std::memcpy(&v, p, 2);
    return v;
}

// The header's rate in frames a second. The 16.16 field holds rates below 65,536 Hz; an extended or
// compressed header also carries its rate as an 80-bit float, which is read when the rate is beyond
// the 16.16 field (88.2, 96, 176.4 and 192 kHz would otherwise wrap and play at the wrong speed).
double HeaderRate(const CmpSoundHeader* h)
{
    if (h->encode == extSH || h->encode == cmpSH)
    {
        const double wide = platform::ReadExtended80BEWhole(h->AIFFSampleRate.bytes);
        // 96000 is returned from here, while 44100 is left to the 16.16 field, where 44100 << 16
        // divided by 65536 gives it back.
        if (wide >= 65536.0)
            return wide;
    }
    return double(h->sampleRate) / 65536.0;
}

// Checked before a buffer starts, so that the mixing loop can read samples and divide rates
// without testing the header again.
bool Playable(const CmpSoundHeader* h)
{
    return h && h->samplePtr && (h->encode == stdSH || h->encode == extSH || h->encode == cmpSH) &&
           (h->sampleSize == 8 || h->sampleSize == 16 || h->encode == stdSH) && HeaderRate(h) > 0.0;
}

// Runs at the start of a channel's mix. The number is read before the flags are taken and
// published as served after the work, so a waiting caller resumes only when its flush or quiet has
// happened.
void ApplyAsked(SndChannel* c)
{
    const uint32_t asked = c->asked.load(std::memory_order_acquire);
    if (asked == c->served.load(std::memory_order_relaxed))
        return;
    if (c->flushAsked.exchange(false))
    {
        SndCommand dropped;
        while (c->queue.Pop(&dropped))
        {
        }
    }
    if (c->quietAsked.exchange(false))
    {
        // The queue is kept: after a quiet without a flush, the next queued buffer starts in this
        // same mix.
        c->playing = nullptr;
        c->busy.store(false);
    }
    c->served.store(asked, std::memory_order_release);
}

// Plays channel c into mix for up to frames frames; returns how many frames came from buffers
// (from the first frame on, without a gap).
int MixChannel(SndChannel* c, int32_t* mix, int frames, int32_t deviceRate)
{
    ApplyAsked(c);
    int n = 0;
    while (n < frames)
    {
        // Commands are taken only while no buffer plays, so a queued volume, rate or callback
        // takes effect exactly when the buffers before it have ended.
        if (!c->playing)
        {
            SndCommand command;
            if (!c->queue.Pop(&command))
                break;
            switch (command.cmd)
            {
            case bufferCmd:
            {
                // Only the pointer is kept, so the header and its samples must stay valid until
                // the buffer has ended. Unplayable or empty buffers are dropped and the next
                // command follows.
                const auto* h = reinterpret_cast<const CmpSoundHeader*>(command.param2);
                if (Playable(h) && h->numFrames > 0)
                {
                    c->playing = h;
                    c->busy.store(true);
                }
                break;
            }
            case callBackCmd:
                // The callback runs on the sound thread in the middle of the mix, so the time it
                // takes comes out of the period. It may queue more commands, which this loop then
                // reaches.
                if (c->callback)
                    c->callback(c, &command);
                break;
            case volumeCmd:
                c->volume.store(uint32_t(command.param2));
                break;
            case rateMultiplierCmd:
                c->rate.store(uint32_t(command.param2));
                break;
            case flushCmd:
            {
                // Drops what waits behind this command, including commands pushed while it drains.
                SndCommand dropped;
                while (c->queue.Pop(&dropped))
                {
                }
                break;
            }
            default:
                break;
            }
            continue;
        }
        const CmpSoundHeader* h = c->playing;
        // Source frames per output frame: a 22050 Hz buffer at multiplier 0x10000 on a 44100 Hz
        // device steps by 0.5. Rate and volume are read once per buffer and mix, so a change is
        // heard from the next one.
        const double step = HeaderRate(h) * (double(c->rate.load()) / 65536.0) / deviceRate;
        const uint32_t volume = c->volume.load();
        const int32_t left = int32_t(volume & 0xFFFF), right = int32_t(volume >> 16);
        const double last = double(h->numFrames);
        while (n < frames && c->position < last)
        {
            const uint32_t i = uint32_t(c->position);
            const double t = c->position - double(i);
            // The last frame has no successor and is interpolated with itself, which avoids a read
            // past the buffer.
            const uint32_t j = i + 1 < h->numFrames ? i + 1 : i;
            int32_t s[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const int32_t a = Sample16(h, i, ch);
                // Linear interpolation: between 100 and 200 at t = 0.5 the result is 150.
                s[ch] = t == 0.0 ? a : int32_t(std::floor(a + (Sample16(h, j, ch) - a) * t));
            }
            // 0x100 leaves the sample as it is. The product fits 32 bits even at the largest
            // volume: 32768 * 65535 = 2147450880.
            mix[2 * n] += (s[0] * left) >> 8;
            mix[2 * n + 1] += (s[1] * right) >> 8;
            // A multiplier of 0 makes the step 0; the position then moves one source frame per
            // output frame, so the buffer still ends.
            c->position += step > 0.0 ? step : 1.0;
            ++n;
        }
        if (c->position >= last)
        {
            // Keeps the overshoot so that chained buffers join without a jump: ending at 1000.3 in
            // a 1000-frame buffer starts the next at 0.3.
            c->position -= last;
            c->playing = nullptr;
            c->busy.store(false);
        }
    }
    return n;
}

} // namespace

bool OnSoundThread()
{
    return tOnSoundThread;
}

namespace
{

// The play-through ring: 16-bit stereo frames written by the capture thread, read by the sound thread.
struct PlayThrough
{
    int16_t frames[2 * kPlayThroughRing];
    // Both counters only grow; their difference is the number of frames waiting, and the remainder
    // by the ring's size gives the place.
    std::atomic<uint64_t> written{0}; // frames written in all (the capture thread's)
    std::atomic<uint64_t> read{0};    // frames consumed in all (the sound thread's)
    std::atomic<int32_t> rate{0};     // the input's rate
    // A restart asked for by the main thread: the frames written before it are skipped (-1: none).
    std::atomic<int64_t> restartAt{-1};
    double phase = 0.0; // the sound thread's position between two input frames
};
PlayThrough sPlayThrough;

} // namespace

void PlayThroughWrite(const int32_t* frames, int count, int channels, int32_t rate, int volume)
{
    PlayThrough& p = sPlayThrough;
    p.rate.store(rate, std::memory_order_relaxed);
    const uint64_t written = p.written.load(std::memory_order_relaxed);
    const uint64_t read = p.read.load(std::memory_order_acquire);
    // With 20000 written and 10000 read, 10000 frames wait and 6384 more fit.
    const int room = kPlayThroughRing - int(written - read);
    const int n = std::min(count, room);
    volume = std::clamp(volume, 0, 7);
    for (int i = 0; i < n; ++i)
    {
        const size_t at = size_t((written + uint64_t(i)) % kPlayThroughRing) * 2;
        const int32_t* in = frames + size_t(i) * size_t(channels);
        // The top 16 bits of each sample; mono input goes to both sides.
        const int32_t left = in[0] >> 16, right = in[channels == 2 ? 1 : 0] >> 16;
        p.frames[at] = int16_t(left * volume / 7);
        p.frames[at + 1] = int16_t(right * volume / 7);
    }
    // Release order makes the frames visible before the count that announces them.
    p.written.store(written + uint64_t(n), std::memory_order_release);
}

int MixPlayThrough(int32_t* mix, int frames, int32_t deviceRate)
{
    PlayThrough& p = sPlayThrough;
    uint64_t read = p.read.load(std::memory_order_relaxed);
    const uint64_t written = p.written.load(std::memory_order_acquire);
    if (const int64_t restart = p.restartAt.exchange(-1); restart >= 0)
    {
        // The larger of the two, so a restart never brings back frames already played.
        read = std::max(read, uint64_t(restart));
        p.phase = 0.0;
    }
    // With 10000 written and 2000 read, 8000 frames wait, so reading goes on at 5904.
    if (written - read > uint64_t(kPlayThroughLatency))
    {
        // The input ran ahead of the output (the two clocks differ): skip to the newest frames.
        read = written - uint64_t(kPlayThroughLatency);
        p.phase = 0.0;
    }
    const int32_t rate = p.rate.load(std::memory_order_relaxed);
    const double step = rate > 0 && deviceRate > 0 ? double(rate) / double(deviceRate) : 1.0;
    int added = 0;
    while (added < frames && read < written)
    {
        const size_t at = size_t(read % kPlayThroughRing) * 2;
        mix[2 * added] += p.frames[at];
        mix[2 * added + 1] += p.frames[at + 1];
        ++added;
        // Frames are repeated or skipped, not interpolated: a 22050 Hz input on a 44100 Hz device
        // steps by 0.5, so each frame is heard twice.
        p.phase += step;
        const uint64_t whole = uint64_t(p.phase);
        p.phase -= double(whole);
        read = std::min(written, read + whole);
    }
    // Frees the consumed frames for the capture thread, hence only after they have been added to
    // the mix.
    p.read.store(read, std::memory_order_release);
    return added;
}

void ResetPlayThrough()
{
    // Applied by the next mix, so that only the sound thread moves the read position.
    sPlayThrough.restartAt.store(int64_t(sPlayThrough.written.load()));
}

void HoldOutput(bool hold)
{
    if (hold)
    {
        if (!sDevice)
            sDevice = OpenDevice();
        if (sDevice)
            ++sOpenChannels;
        return;
    }
    if (sOpenChannels > 0 && --sOpenChannels == 0 && sDevice)
    {
        CloseDevice(sDevice);
        sDevice = nullptr;
    }
}

int MixAll(int16_t* out, int frames, int32_t deviceRate)
{
    // The device owns the thread, so it is marked here at each mix; SndDoCommand and
    // SndDoImmediate use the mark to avoid waiting for themselves.
    tOnSoundThread = true;
    if (auto observer = sObserver.load())
        observer();
    int32_t mix[2 * kMaxPeriod];
    // The mix buffer is on the stack and holds kMaxPeriod frames; a larger request gets only that
    // many written.
    frames = std::min(frames, kMaxPeriod);
    std::fill(mix, mix + 2 * frames, 0);
    int produced = 0;
    for (auto& slot : sChannels)
        if (SndChannel* c = slot.load(std::memory_order_acquire))
            produced = std::max(produced, MixChannel(c, mix, frames, deviceRate));
    MixPlayThrough(mix, frames, deviceRate);
    // Sums are clamped only here, once everything is added: two samples of 30000 make 60000 and
    // come out as 32767.
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = int16_t(std::clamp<int32_t>(mix[i], -32768, 32767));
    return produced;
}

} // namespace platform::sound

using namespace platform::sound;

NumVersion SndSoundManagerVersion()
{
    return NumVersion{3, 0x90, 0x80, 0};
}

int32_t SndDeviceRate()
{
    return sDevice ? sDevice->Rate() : DefaultRate();
}

bool SndTakeNoOutputDeviceNotice()
{
    return platform::sound::TakeNoOutputDeviceNotice();
}

bool SndOutputDeviceAnswers()
{
    // An open live device is answer enough; otherwise the probe opens one and closes it again.
    return (sDevice && !sDevice->IsNull()) || OutputDeviceAnswers();
}

void SndSetSoundThreadObserver(void (*observer)())
{
    sObserver.store(observer);
}

OSErr SndNewChannel(SndChannelPtr* chan, int16_t synth, intptr_t, SndCallBackUPP userRoutine)
{
    if (!chan || (synth != 0 && synth != -1))
        return badChannel;
    *chan = nullptr;
    int slot = -1;
    for (int i = 0; i < kMaxChannels && slot < 0; ++i)
        if (!sChannels[i].load())
            slot = i;
    // A seventeenth channel is refused here, before anything is allocated or opened.
    if (slot < 0)
        return notEnoughHardwareErr;
    auto* c = new (std::nothrow) SndChannel;
    if (!c)
        return notEnoughHardwareErr;
    c->callback = userRoutine;
    if (!sDevice)
    {
        sDevice = OpenDevice();
        if (!sDevice)
        {
            delete c;
            return notEnoughHardwareErr;
        }
    }
    ++sOpenChannels;
    // Published last: from here on the sound thread may call the callback and read the queue.
    sChannels[slot].store(c, std::memory_order_release);
    *chan = c;
    return noErr;
}

namespace
{

int SlotOf(SndChannelPtr chan)
{
    if (!chan)
        return -1;
    for (int i = 0; i < kMaxChannels; ++i)
        if (sChannels[i].load() == chan)
            return i;
    return -1;
}

// Waits until the device has served what was asked of the channel (it runs all the time while a
// channel exists).
void WaitServed(SndChannelPtr c)
{
    const uint32_t asked = c->asked.fetch_add(1) + 1;
    // The signed difference stays right when the counter wraps. The wait gives up after 2000
    // sleeps of a millisecond, so a stalled device cannot hang the caller for good.
    for (int i = 0; i < 2000 && int32_t(c->served.load(std::memory_order_acquire) - asked) < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// Takes a channel away in a fixed order: silence it, clear its slot, let a new period begin,
// delete it. Deleting sooner could free memory a running mix still reads.
OSErr SndDisposeChannel(SndChannelPtr chan, Boolean quietNow)
{
    const int slot = SlotOf(chan);
    if (slot < 0)
        return badChannel;
    // Lets queued sound finish, for 10000 sleeps of a millisecond at most; what remains after that
    // is cut off.
    if (!quietNow)
        for (int i = 0; i < 10000 && (chan->busy.load() || !chan->queue.Empty()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    chan->flushAsked.store(true);
    chan->quietAsked.store(true);
    WaitServed(chan);
    sChannels[slot].store(nullptr, std::memory_order_release);
    // Once the device has begun a period after the removal, no mix still reads the channel.
    sDevice->WaitPeriod();
    delete chan;
    if (--sOpenChannels == 0)
    {
        CloseDevice(sDevice);
        sDevice = nullptr;
    }
    return noErr;
}

OSErr SndDoCommand(SndChannelPtr chan, const SndCommand* cmd, Boolean noWait)
{
    if (!chan || !cmd)
        return badChannel;
    while (!chan->queue.Push(*cmd))
    {
        // The sound thread is the one that empties the queue, so waiting here from a callback
        // would never end.
        if (noWait || tOnSoundThread)
            return queueFull;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return noErr;
}

// Acts at once, past the queue. A flush drops the waiting commands but lets the current buffer
// play on; a quiet stops the buffer but keeps the queue.
OSErr SndDoImmediate(SndChannelPtr chan, const SndCommand* cmd)
{
    if (!chan || !cmd)
        return badChannel;
    switch (cmd->cmd)
    {
    case flushCmd:
    case quietCmd:
        // Inside a callback no mix of this channel can run at the same time, so its state is
        // changed directly; WaitServed would wait for this very thread.
        if (tOnSoundThread)
        {
            if (cmd->cmd == flushCmd)
            {
                SndCommand dropped;
                while (chan->queue.Pop(&dropped))
                {
                }
            }
            else
            {
                chan->playing = nullptr;
                chan->busy.store(false);
            }
            return noErr;
        }
        (cmd->cmd == flushCmd ? chan->flushAsked : chan->quietAsked).store(true);
        WaitServed(chan);
        return noErr;
    case volumeCmd:
        chan->volume.store(uint32_t(cmd->param2));
        return noErr;
    case rateMultiplierCmd:
        chan->rate.store(uint32_t(cmd->param2));
        return noErr;
    case callBackCmd:
    {
        // Runs on the caller's thread, with a copy, so the callback can change the command without
        // touching the caller's.
        SndCommand copy = *cmd;
        if (chan->callback)
            chan->callback(chan, &copy);
        return noErr;
    }
    case nullCmd:
        return noErr;
    // Buffers are refused here; they play only through SndDoCommand.
    default:
        return badFormat;
    }
}

OSErr SndChannelStatus(SndChannelPtr chan, int16_t theLength, SCStatus* theStatus)
{
    // A null channel gives badChannel; a null status or a length too short for SCStatus gives -50.
    if (!chan || !theStatus || theLength < int16_t(sizeof(SCStatus)))
        return chan ? OSErr(-50) : OSErr(badChannel);
    *theStatus = SCStatus{};
    // Waiting commands count as busy too, even when no buffer is sounding yet.
    theStatus->scChannelBusy = chan->busy.load() || !chan->queue.Empty();
    return noErr;
}
