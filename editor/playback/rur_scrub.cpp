#include "editor/playback/rur_scrub.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_scrub_driver.h"
#include "editor/playback/rur_smout.h"
#include "editor/playback/rur_transport_time.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/base/byte_order.h"
#include "platform/base/sample_kernels.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
void ChooseScrubTime(int16_t item)
{
    if (ThePlayback().scrub.sScrubTimeChooser)
        ThePlayback().scrub.sScrubTimeChooser(item);
    else
        ThePreferences().ScrubbingTime = item;
}

constexpr int16_t kOutputDeviceThird = -1441;
constexpr uint8_t kGateFree = 0, kGatePreparing = 1, kGateCopying = 2;

void FreeScrubBuffer()
{
    std::free(ThePlayback().scrub.sScrubBuffer);
    ThePlayback().scrub.sScrubBuffer = nullptr;
}

// Holds the snippet gate for the main thread's preparation: the channel's hand-over, which holds it
// only for one copy of at most kSMScrubBytes, replays the previous snippet meanwhile.
class PreparingSnippet
{
public:
    PreparingSnippet()
    {
        for (uint8_t expected = kGateFree;
             !ThePlayback().scrub.gRecalcScrub.compare_exchange_weak(expected, kGatePreparing, std::memory_order_acquire);
             expected = kGateFree)
            std::this_thread::yield();
    }
    ~PreparingSnippet() { ThePlayback().scrub.gRecalcScrub.store(kGateFree, std::memory_order_release); }
    PreparingSnippet(const PreparingSnippet&) = delete;
    PreparingSnippet& operator=(const PreparingSnippet&) = delete;
};

// Fades both ends of a snippet of n frames over n / 8 frames: frame i of the start and frame n - 1 - i
// of the end are multiplied by i / (n / 8), truncated.
template <typename Sample> void FadeSnippetEnds(Sample* values, int32_t n, int16_t channels)
{
    const double d = n * 0.125;
    for (int32_t i = 0; i < d; ++i)
        for (int16_t c = 0; c < channels; ++c)
        {
            Sample& head = values[size_t(i) * channels + c];
            Sample& tail = values[size_t(n - 1 - i) * channels + c];
            head = Sample(double(head) * i / d);
            tail = Sample(double(tail) * i / d);
        }
}

// Fills the scrub buffer with the n frames before frame as 16-bit values: silence before the
// document's first frame (and past its end), both ends faded over an eighth of the snippet.
void PrepareSnippet(RURWin* w, int32_t frame)
{
    const int32_t n = ThePlayback().scrub.dbScrubIncSize;
    const int16_t channels = ThePlayback().scrub.sScrubChannels;
    const int32_t units = n * channels;
    const int16_t bits = w->bits;
    const int32_t width = bits > 16 ? 4 : 2; // a synchronous read holds 24- and 32-bit samples as words
    std::memset(ThePlayback().scrub.sScrubBuffer, 0, size_t(units) * size_t(width));
    frame = std::max(frame, 0);
    const int32_t from = std::max(frame - n, 0);
    const int32_t at = frame < n ? n - frame : 0;
    RUR_LoadBuffer(w, ThePlayback().scrub.sScrubBuffer + size_t(at) * size_t(channels) * size_t(width), from, frame, 2,
                   w->editList->length, -1, -1, false);

    auto* values = reinterpret_cast<int16_t*>(ThePlayback().scrub.sScrubBuffer);
    if (width == 4)
    {
        // Forward in place: value i is written over bytes that word i has already been read from.
        const int shift = bits == 24 ? 8 : 16;
        for (int32_t i = 0; i < units; ++i)
        {
            int32_t word;
            std::memcpy(&word, ThePlayback().scrub.sScrubBuffer + size_t(i) * 4, 4);
            values[i] = int16_t(word >> shift);
        }
    }
    FadeSnippetEnds(values, n, channels);
}

void FreeASIOScrubBuffers()
{
    std::free(ThePlayback().scrubDriver.gASIOScrubBufferA.exchange(nullptr));
    std::free(ThePlayback().scrubDriver.gASIOScrubBufferB.exchange(nullptr));
}

// The snippets' play format for a document of `bits` on an output of sample type `type`, and the
// output stage's conversion from it: 16-bit documents play their 16-bit values; wider ones are
// reduced to 16 bits for a 16-bit output, packed to 24 bits for a packed 24-bit output, and kept as
// 32-bit words otherwise (a 24-bit document's words hold the sample in their low three bytes).
void SelectSnippetFormat(int32_t type, int16_t bits)
{
    gASIODeviceFormat = int16_t(type);
    RUR_ASIOClearConversion();
    int16_t bps = 2;
    if (bits == 16 || type == 0)
    {
        if (type == 1)
            ThePlayback().driverOutput.gASIO16To24.store(1);
        else if (type == 2)
            ThePlayback().driverOutput.gASIO16To32.store(1);
    }
    else if (type == 1)
    {
        bps = 3;
        ThePlayback().driverOutput.gASIO24To24.store(1);
    }
    else
    {
        bps = 4;
        if (bits == 24)
        {
            ThePlayback().driverOutput.gASIO24To32.store(1);
            ThePlayback().driverOutput.gASIO24LTo32.store(1);
        }
    }
    ThePlayback().driverOutput.gASIOPlayBPS.store(bps);
}

// The driver's snippet scrub: sizes the snippet to whole driver buffers (moving the Scrub menu on to
// a longer snippet while it is shorter than one), sets the driver's rate and the play format, makes
// the two snippet buffers and starts the output on the first snippet.
void RUR_ASIOStartScrub(RURWin* w, int32_t frame)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    const int16_t bits = w->bits;
    if (!d || d->bufferSize <= 0 || (bits != 16 && bits != 24 && bits != 32))
        return;
    ThePlayback().driverPlay.gASIOStarting.store(1);
    const int32_t type = d->outputTypes && d->bufferInfos ? d->outputTypes[d->bufferInfos[0].channelNum] : 2;
    const double rate = w->editList->rate > 0 ? w->editList->rate : 44100.0;
    for (;;)
    {
        const int32_t frames = int32_t(rate * GetScrubTime(ThePreferences().ScrubbingTime) / 1000.0);
        ThePlayback().scrub.dbScrubIncSize = frames / d->bufferSize * d->bufferSize;
        if (ThePlayback().scrub.dbScrubIncSize >= d->bufferSize || ThePreferences().ScrubbingTime >= 9)
            break;
        ChooseScrubTime(int16_t(ThePreferences().ScrubbingTime + 1));
    }
    if (ThePlayback().scrub.dbScrubIncSize < d->bufferSize)
    {
        ThePlayback().driverPlay.gASIOStarting.store(0);
        return;
    }
    if (rate != d->rate.load())
    {
        if (d->entry.setSampleRate)
            d->entry.setSampleRate(rate);
        d->rate.store(0.0);
    }
    const int16_t channels = w->editList->channels == 2 ? 2 : 1;
    ThePlayback().driverOutput.gASIOStereo.store(channels == 2);
    // Both channels sound, whichever one a play before was limited to.
    ThePlayback().driverOutput.gASIOLeftOnly.store(0);
    ThePlayback().driverOutput.gASIORightOnly.store(0);
    SelectSnippetFormat(type, bits);
    ThePlayback().scrub.sASIOScrubBits = bits;

    const size_t bytes = size_t(ThePlayback().scrub.dbScrubIncSize) * 8 * size_t(channels) * (bits > 16 ? 4 : 2) + 8192;
    FreeASIOScrubBuffers();
    Ptr a = static_cast<Ptr>(std::calloc(bytes, 1));
    Ptr b = a ? static_cast<Ptr>(std::calloc(bytes, 1)) : nullptr;
    if (!b)
    {
        std::free(a);
        ThePlayback().driverPlay.gASIOStarting.store(0);
        return;
    }
    ThePlayback().scrubDriver.gASIOScrubBufferA.store(a);
    ThePlayback().scrubDriver.gASIOScrubBufferB.store(b);
    ThePlayback().scrubDriver.gASIOScrubFrames.store(ThePlayback().scrub.dbScrubIncSize);
    ThePlayback().scrubDriver.gScrubCounter.store(0);
    // Playing B, so that the first snippet is written into A; then A becomes the played one.
    ThePlayback().scrubDriver.gASIOScrubSwitch.store(kScrubPlaysB);
    ThePlayback().scrub.sASIOScrubWindow = w;
    ThePlayback().scrubDriver.gLastASIOScrubPos = -1;
    RUR_ASIOScrubAt(frame);
    ThePlayback().scrubDriver.gASIOScrubSwitch.store(0);
    // The scrub mode first: until it is set an idle switch, seeing no start under way, would put the
    // idle play format back over the snippets' one.
    d->mode.store(kASIOModeScrubbing);
    ThePlayback().driverPlay.gASIOStarting.store(0);
}

} // namespace

void RUR_ASIOScrubAt(int32_t frame)
{
    RURWin* w = ThePlayback().scrub.sASIOScrubWindow;
    if (!w || !w->editList || !ThePlayback().scrubDriver.gASIOScrubBufferA.load() || frame == ThePlayback().scrubDriver.gLastASIOScrubPos)
        return;
    ThePlayback().scrubDriver.gLastASIOScrubPos = frame;
    Ptr target = RUR_ASIOScrubClaimSpare();
    if (!target)
        return;
    const int32_t n = ThePlayback().scrub.dbScrubIncSize;
    const int16_t channels = ThePlayback().driverOutput.gASIOStereo.load() ? 2 : 1;
    const int16_t bits = ThePlayback().scrub.sASIOScrubBits;
    const int32_t units = n * channels;
    // A synchronous read holds 24- and 32-bit samples as 32-bit words.
    const int32_t width = bits > 16 ? 4 : 2;
    std::memset(target, 0, size_t(units) * size_t(width));
    frame = std::max(frame, 0);
    const int32_t from = std::max(frame - n, 0);
    const int32_t at = frame < n ? n - frame : 0;
    RUR_LoadBuffer(w, target + size_t(at) * size_t(channels) * size_t(width), from, frame, 2, w->editList->length,
                   -1, -1, false);

    auto* words = reinterpret_cast<int32_t*>(target);
    if (width == 2)
        FadeSnippetEnds(reinterpret_cast<int16_t*>(target), n, channels);
    else if (gASIODeviceFormat == 0)
    {
        // Reduced to 16-bit values, rounded toward zero, forward in place (value i lies over bytes
        // word i has been read from), then faded.
        auto* values = reinterpret_cast<int16_t*>(target);
        const int32_t divisor = bits == 24 ? 256 : 65536;
        for (int32_t i = 0; i < units; ++i)
        {
            int32_t word;
            std::memcpy(&word, target + size_t(i) * 4, 4);
            values[i] = int16_t(word / divisor);
        }
        FadeSnippetEnds(values, n, channels);
    }
    else if (gASIODeviceFormat == 1)
    {
        // Packed 24-bit samples: a 32-bit document's words lose their low byte first.
        if (bits == 32)
            for (int32_t i = 0; i < units; ++i)
                words[i] /= 256;
        FadeSnippetEnds(words, n, channels);
        platform::Narrow32To24(reinterpret_cast<const uint8_t*>(target), reinterpret_cast<uint8_t*>(target),
                               units, !platform::kHostIsBigEndian);
    }
    else
        FadeSnippetEnds(words, n, channels);
    RUR_ASIOScrubPublish();
}

void RUR_ASIOStopScrub()
{
    if (ASIODriverRecord* d = RUR_CurrentASIODriver())
        d->mode.store(kASIOModeIdle);
    // The output may be inside a block of the scrub still: let the switch in progress finish first.
    while (ThePlayback().driverPlay.gInASIOInterrupt.load())
        std::this_thread::yield();
    FreeASIOScrubBuffers();
    ThePlayback().scrubDriver.gASIOScrubFrames.store(0);
    ThePlayback().scrub.sASIOScrubWindow = nullptr;
}

namespace
{
// The frame the driver's output plays next in a backward entry: the entry's first block is the one
// below its start less a playback buffer, and the device has played `elapsed` frames since.
int32_t BackwardFrameReached()
{
    const AQEvent& e = ThePlayback().queue.audio_Q[std::clamp<int16_t>(ThePlayback().queue.currAQ, 0, kMaxAQEvents - 1)];
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    int64_t position = 0, stamp = 0;
    if (d)
        d->entry.getSamplePosition(&position, &stamp);
    const int64_t elapsed = std::max<int64_t>(position - ThePlayback().driverPlay.gASIOStartTime.load(), 0);
    return int32_t(std::max<int64_t>(int64_t(e.start) - ThePlayback().soundOut.dbIncSize.load() - 1 - elapsed, 0));
}

// Queues the scrubbed document from start on in direction and lets the pump start it.
void QueueTape(int32_t start, int16_t direction)
{
    RUR_AQAdd(ThePlayback().scrub.sTape.window, std::max(start, 0), kPlayUntilStopped, direction, 0.0f, -1, -1);
    RUR_TaskManager();
}

} // namespace

void RUR_ASIOAlterPitch(double rate, double baseRate, int16_t direction)
{
    ThePlayback().driverPlay.gRate = float(baseRate > 0.0 ? rate / baseRate : 0.0);
    if (direction == 1)
        ThePlayback().driverPlay.gRate = -ThePlayback().driverPlay.gRate;
    if (ASIODriverRecord* d = RUR_CurrentASIODriver())
    {
        d->entry.setSampleRate(rate);
        d->rate.store(rate);
    }
}

bool RUR_ASIOTapeScrubBegin(RURWin* w, int32_t frame, Point origin)
{
    ThePlayback().scrub.sTape = TapeScrub{};
    ThePlayback().scrub.sTape.window = w;
    ThePlayback().scrub.sTape.origin = origin;
    ThePlayback().scrub.sTape.keepActive = ASIOKeepActiveInBackgroundPref();
    ThePlayback().scrub.sTape.selStart = w->selStart;
    ThePlayback().scrub.sTape.selEnd = w->selEnd;
    ThePlayback().scrub.sTape.baseRate = w->editList && w->editList->rate > 0 ? w->editList->rate : 44100.0;
    // The driver is taken down and up again so that it starts with the scrub flag set (it may then
    // give up its own rate conversion).
    ASIOKeepActiveInBackgroundPref() = 0;
    ThePlayback().driverPlay.gASIOScrub.store(1);
    RUR_ASIOActivateEvent(0);
    RUR_ASIOActivateEvent(1);
    if (!RUR_CurrentASIODriver())
    {
        ThePlayback().driverPlay.gASIOScrub.store(0);
        ASIOKeepActiveInBackgroundPref() = ThePlayback().scrub.sTape.keepActive;
        ThePlayback().scrub.sTape.window = nullptr;
        return false;
    }
    QueueTape(frame, 0);
    return true;
}

void RUR_ASIOTapeScrubPass(Point mouse)
{
    RURWin* w = ThePlayback().scrub.sTape.window;
    if (!w)
        return;
    const double speed = std::min(std::abs(int32_t(mouse.h) - int32_t(ThePlayback().scrub.sTape.origin.h)) / 200.0, 1.5) * 1.5;
    const bool left = mouse.h < ThePlayback().scrub.sTape.origin.h;
    if ((ThePlayback().scrub.sTape.direction == 0 && left) || (ThePlayback().scrub.sTape.direction == 1 && !left))
    {
        // The document goes on from the frame the output has reached. Forward, the counter runs a
        // playback buffer ahead of the output, and a backward entry starts a playback buffer below
        // the frame it is queued at: so it is queued at the counter.
        const int32_t from =
            ThePlayback().queue.numAQ.load() == 0 ? ThePlayback().queue.gPosition : ThePlayback().scrub.sTape.direction == 0 ? ThePlayback().soundOut.SamplesPlayed.load() : BackwardFrameReached();
        if (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        RUR_TaskManager();
        ThePlayback().scrub.sTape.direction = int16_t(1 - ThePlayback().scrub.sTape.direction);
        QueueTape(from, ThePlayback().scrub.sTape.direction);
        ThePlayback().soundOut.gLastIndex.store(ThePlayback().soundOut.SamplesPlayed.load());
    }
    RUR_ASIOAlterPitch(ThePlayback().scrub.sTape.baseRate * speed, ThePlayback().scrub.sTape.baseRate, ThePlayback().scrub.sTape.direction);
    if (ThePlayback().queue.numAQ.load() > 0)
        FollowAudio(0, w);
    RUR_TaskManager();
}

void RUR_ASIOTapeScrubEnd()
{
    RURWin* w = ThePlayback().scrub.sTape.window;
    if (!w)
        return;
    while (ThePlayback().queue.numAQ.load() > 0)
    {
        RUR_AQStop(0);
        RUR_AQDelete(0);
        RUR_TaskManager();
        uint32_t ticks;
        Delay(10, &ticks);
    }
    RUR_ASIOActivateEvent(0);
    ThePlayback().driverPlay.gASIOScrub.store(0);
    RUR_ASIOActivateEvent(1);
    ASIOKeepActiveInBackgroundPref() = ThePlayback().scrub.sTape.keepActive;
    w->selStart = ThePlayback().scrub.sTape.selStart;
    w->selEnd = ThePlayback().scrub.sTape.selEnd;
    for (int16_t i = 0; i < numRURWin; ++i)
        if (&gafmWin[i] == w)
            RURWinToUpdate = i;
    ThePlayback().scrub.sTape.window = nullptr;
}

void RUR_DoASIOTapeStyleScrub(RURWin* w, int32_t frame)
{
    CGrafPtr port = w->window ? GetWindowPort(w->window) : nullptr;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (port)
        SetPort(port);
    Point origin{};
    GetMouse(&origin);
    if (!RUR_ASIOTapeScrubBegin(w, frame, origin))
    {
        SetPort(saved);
        return;
    }
    Point mouse = origin;
    MouseTrackingResult result = kMouseTrackingTimedOut;
    for (;;)
    {
        TrackMouseLocationWithOptions(port, 0, 0.001, &mouse, nullptr, &result);
        RUR_ASIOTapeScrubPass(mouse);
        // A release that never reaches the loop (taken by someone else) must not keep it running: a
        // wait that saw nothing asks whether the button is still down.
        if (result == kMouseTrackingMouseUp || (result == kMouseTrackingTimedOut && !Button()))
            break;
    }
    RUR_ASIOTapeScrubEnd();
    SetPort(saved);
}

int32_t GetScrubTime(int16_t item)
{
    static const int32_t kTimes[] = {10, 15, 25, 45, 60, 80, 150, 300, 600, 800};
    return item >= 1 && item <= 10 ? kTimes[item - 1] : 25;
}

int16_t RUR_StartScrub(RURWin* w, int32_t frame, float speed)
{
    if (!w || !w->editList)
        return -1;
    ThePlayback().scrub.scrubbingMode = ThePreferences().ScrubbingTime == 10 ? 0 : 1;
    if (gSoundOutputDevice == kOutputDeviceThird)
        ThePlayback().scrub.scrubbingMode = 1;
    ThePlayback().scrub.SCRUBBING = 1;
    ThePlayback().queue.gPosition = frame;
    const double rate = w->editList->rate > 0 ? w->editList->rate : 44100.0;
    ThePlayback().scrub.dbScrubIncSize =
        std::max(int32_t(rate * GetScrubTime(ThePreferences().ScrubbingTime) / 1000.0), 1);
    ThePlayback().scrub.lastScrubPos = -1;

    if (gSoundOutputDevice == kOutputDeviceDriver)
    {
        if (ThePlayback().scrub.scrubbingMode == 1)
            RUR_ASIOStartScrub(w, frame);
        else
            RUR_DoASIOTapeStyleScrub(w, frame); // over once the mouse is released
        ThePlayback().scrub.SCRUBBING = 0;
        return 0;
    }

    if (ThePlayback().scrub.scrubbingMode == 0)
    {
        RUR_AQAdd(w, frame, w->editList->length, int16_t(speed < 0 ? 1 : 0), speed, -1, -1);
        return 0;
    }

    ThePlayback().scrub.sScrubChannels = w->editList->channels == 2 ? 2 : 1;
    ThePlayback().scrub.sScrubRate = int32_t(rate);
    // The channel plays 16-bit frames out of a block of kSMScrubBytes: a longer snippet (a long
    // snippet length at a high sample rate) is cut to what the block holds.
    ThePlayback().scrub.dbScrubIncSize = std::min(ThePlayback().scrub.dbScrubIncSize, kSMScrubBytes / (2 * ThePlayback().scrub.sScrubChannels));

    if (ThePlayback().scrub.scrubChannel) // a scrub that was never stopped: its channel goes before a new one is made
    {
        ThePlayback().scrub.gStopScrubbing.store(1);
        SndDisposeChannel(ThePlayback().scrub.scrubChannel, true);
        ThePlayback().scrub.scrubChannel = nullptr;
    }
    SndChannelPtr channel = nullptr;
    const OSErr err = SndNewChannel(&channel, -1, gSoundOutputDevice, SMScrubCallback);
    if (err != noErr || !channel)
    {
        FileErrorText(err != noErr ? err : OSErr(badChannel), "Making mono sound channel.");
        ThePlayback().scrub.SCRUBBING = 0;
        return -1;
    }
    ThePlayback().scrub.scrubChannel = channel;
    FreeScrubBuffer();
    ThePlayback().scrub.sScrubBuffer =
        static_cast<Ptr>(std::calloc(size_t(ThePlayback().scrub.sScrubChannels) * size_t(ThePlayback().scrub.dbScrubIncSize) * 4 + 8192, 1));
    if (!ThePlayback().scrub.sScrubBuffer)
    {
        SndDisposeChannel(ThePlayback().scrub.scrubChannel, true);
        ThePlayback().scrub.scrubChannel = nullptr;
        ThePlayback().scrub.SCRUBBING = 0;
        return -1;
    }
    ThePlayback().scrub.gStopScrubbing.store(0);
    ThePlayback().scrub.gRecalcScrub.store(kGateFree);
    RUR_ScrubAt(w, w->selStart, 0);
    SndCommand callBack{callBackCmd, 1, 0};
    SMScrubCallback(ThePlayback().scrub.scrubChannel, &callBack);
    return 0;
}

void RUR_ScrubAt(RURWin* w, int32_t position, float speed)
{
    if (!w || !w->editList)
        return;
    const int32_t rate = int32_t(w->editList->rate);
    if (gSoundOutputDevice == kOutputDeviceDriver)
    {
        RUR_ASIOScrubAt(position);
        ThePlayback().queue.gPosition = position;
        WT_UpdateTime(position, rate);
        return;
    }
    if (ThePlayback().scrub.scrubbingMode == 1)
    {
        if (position == ThePlayback().scrub.lastScrubPos)
            return;
        if (ThePlayback().scrub.sScrubBuffer)
        {
            PreparingSnippet gate;
            PrepareSnippet(w, position);
        }
        ThePlayback().queue.gPosition = position;
        WT_UpdateTime(position, rate);
    }
    else
    {
        if (ThePlayback().queue.numAQ.load() == 0 || std::atomic_ref<int16_t>(ThePlayback().queue.audio_Q[ThePlayback().queue.currAQ].state).load() == kAQFinished)
            return;
        AlterPitch(int16_t(100.0f * speed));
        WT_UpdateTime(ThePlayback().queue.gPosition, rate);
    }
    ThePlayback().scrub.lastScrubPos = position;
}

void RUR_StopScrub()
{
    ThePlayback().scrub.SCRUBBING = 0;
    if (gSoundOutputDevice == kOutputDeviceDriver)
    {
        RUR_ASIOStopScrub();
        return;
    }
    if (ThePlayback().scrub.scrubbingMode == 1)
    {
        ThePlayback().scrub.gStopScrubbing.store(1);
        // The channel goes first: no hand-over runs once it is disposed, so none reads the freed buffer.
        if (ThePlayback().scrub.scrubChannel)
            SndDisposeChannel(ThePlayback().scrub.scrubChannel, true);
        ThePlayback().scrub.scrubChannel = nullptr;
        FreeScrubBuffer();
    }
    else if (ThePlayback().queue.numAQ.load() > 0)
    {
        RUR_AQStop(0);
        RUR_AQDelete(0);
    }
}

void SMScrubCallback(SndChannelPtr channel, SndCommand*)
{
    const int32_t frames = ThePlayback().scrub.dbScrubIncSize;
    const int16_t channels = ThePlayback().scrub.sScrubChannels;
    uint8_t expected = kGateFree;
    if (ThePlayback().scrub.sScrubBuffer &&
        ThePlayback().scrub.gRecalcScrub.compare_exchange_strong(expected, kGateCopying, std::memory_order_acquire))
    {
        std::memcpy(ThePlayback().scrub.sOurSMScrub, ThePlayback().scrub.sScrubBuffer, size_t(frames) * size_t(channels) * 2);
        ThePlayback().scrub.gRecalcScrub.store(kGateFree, std::memory_order_release);
    }
    if (!ThePlayback().scrub.gStopScrubbing.load())
        PlayNextBuffer(channel, ThePlayback().scrub.sScrubRate, false, channels, frames, 16, ThePlayback().scrub.sOurSMScrub);
}
