#include "editor/playback/aps_plrender.h"

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/playback.h"
#include "editor/playback/playback_services.h"
#include "editor/playlist/aps_file.h"
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The playlist file keeps the playlist position.
float PlayTime()
{
    return ThePlayback().render.gPLTime;
}
void SetPlayTime(float seconds)
{
    ThePlayback().render.gPLTime = seconds;
}

const SDDoor* Doors(const PlaylistRecord* pl)
{
    return pl && pl->timeline && pl->timeline->doors ? reinterpret_cast<const SDDoor*>(*pl->timeline->doors)
                                                     : nullptr;
}

const PlaylistEvent* Events(const PlaylistRecord* pl)
{
    return pl && pl->events ? reinterpret_cast<const PlaylistEvent*>(*pl->events) : nullptr;
}

// The clock's value at playlist frame `frame`: frame / rate, or the float just above it when that
// rounds down, so that the frame the clock shows (gPLTime x rate, truncated) is `frame` itself and not
// the one before it.
float ClockAtFrame(double frame, double rate)
{
    float t = float(frame / rate);
    if (double(t) * rate < frame)
        t = std::nextafter(t, std::numeric_limits<float>::max());
    return t;
}

// Events that have their door.
int16_t PlayableCount(const PlaylistRecord* pl)
{
    if (!Doors(pl) || !Events(pl))
        return 0;
    return std::max<int16_t>(0, std::min(pl->eventCount, pl->timeline->doorCount));
}

// Bytes a sample takes in the blocks and the buffer of a playlist of these bits (see the header).
int16_t SampleBytes(int16_t bits, bool async)
{
    if (bits != 24 || (async && gSoundOutputDevice != kOutputDeviceDriver))
        return 2;
    return 3;
}

int32_t Load24(const uint8_t* p)
{
    const uint32_t v = platform::kHostIsBigEndian ? (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])
                                                  : (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    return int32_t(v << 8) >> 8; // sign-extended
}

void Store24(uint8_t* p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    if (platform::kHostIsBigEndian)
    {
        p[0] = uint8_t(u >> 16);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u);
    }
    else
    {
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u >> 16);
    }
}

int32_t LoadSample(const uint8_t* p, int16_t bits)
{
    if (bits == 24)
        return Load24(p);
    int16_t s;
    std::memcpy(&s, p, 2);
    return s;
}

void StoreSample(uint8_t* p, int16_t bits, int32_t v)
{
    if (bits == 24)
        Store24(p, v);
    else
    {
        const int16_t s = int16_t(v);
        std::memcpy(p, &s, 2);
    }
}

// Shapes the first (and, in stereo, the second) sample of each frame of the block by the envelope
// from position `from` (the block's first frame) in steps of 1 / overlap a frame. Only the frames
// whose position lies within the fade (0 to 1) are shaped: a block may start before a fade-out or run
// past the end of a fade-in, and its frames outside the fade keep their level.
void ApplyFade(uint8_t* data, int32_t frames, int16_t channels, int16_t bits, const Envelope* envelope,
               double from, double to)
{
    if (!envelope || frames <= 0)
        return;
    const int32_t width = bits == 24 ? 3 : 2;
    const double step = (to - from) / frames;
    for (int32_t j = 0; j < frames; ++j)
    {
        const double x = from + j * step;
        if (x < 0.0 || x > 1.0)
            continue;
        const double level = GetEnvelopeMeasurement(envelope, float(x));
        for (int16_t c = 0; c < std::min<int16_t>(channels, 2); ++c)
        {
            uint8_t* p = data + (size_t(j) * channels + c) * width;
            StoreSample(p, bits, int32_t(std::trunc(LoadSample(p, bits) * level)));
        }
    }
}

// Adds the block into the buffer with clipping; a mono block sounds on both sides of a stereo buffer,
// a stereo block in a mono buffer gives its left channel.
void Mix(const PlaylistProcessRequest& r)
{
    const int32_t width = r.bits == 24 ? 3 : 2;
    const int32_t limit = r.bits == 24 ? 8388607 : 32767;
    const auto* in = reinterpret_cast<const uint8_t*>(r.readBuffer);
    auto* out = reinterpret_cast<uint8_t*>(r.output);
    for (int32_t f = 0; f < r.frames; ++f)
        for (int16_t c = 0; c < r.outChannels; ++c)
        {
            const int16_t from = r.channels == r.outChannels ? c : 0;
            const int32_t s = LoadSample(in + (size_t(f) * r.channels + from) * width, r.bits);
            uint8_t* p = out + (size_t(f) * r.outChannels + c) * width;
            StoreSample(p, r.bits, std::clamp(LoadSample(p, r.bits) + s, -limit, limit));
        }
}

} // namespace

Boolean APS_InitPlaylistPlayback()
{
    if (!ThePlayback().render.gPLReadBufferInit)
    {
        for (int k = 0; k < kPLProcessRequests; ++k)
            if (!ThePlayback().render.gPLReadBuffer[k])
            {
                ThePlayback().render.gPLReadBuffer[k] = NewPtrClear(Size(4) * BUFFER_SIZE);
                if (!ThePlayback().render.gPLReadBuffer[k])
                    return false;
            }
        for (PlaylistProcessRequest& r : ThePlayback().render.gProcessRequest)
            r.inUse.store(0);
        ThePlayback().render.gPLReadBufferInit = 1;
    }
    if (!gPlaylistReadProcessing.load())
        gPlaylistReadProcessing.store(&APS_PerformReadProcessing);
    return true;
}

void RUR_MaintainPLEvent(int16_t index, Ptr buffer, Boolean async)
{
    RUR_MaintainPLEventAt(index, buffer, async, ThePlayback().soundOut.SamplesPlayed.load());
}

void RUR_MaintainPLEventAt(int16_t index, Ptr buffer, Boolean async, int32_t played)
{
    ThePlayback().render.numFilterQ = 0;
    PlaylistRecord* pl = currPL;
    if (!pl || !buffer || index < 0 || index >= ThePlayback().queue.numAQ.load() ||
        !ThePlayback().render.gPLReadBufferInit)
        return;
    const AQEvent& e = ThePlayback().queue.audio_Q[index];
    const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
    const int32_t b = played;
    const int32_t c = int32_t(std::min<int64_t>(int64_t(b) + inc, e.end));
    const RURWin* first = APS_FirstEventDocument(pl);
    const int16_t channels = first && first->editList && first->editList->channels == 2 ? 2 : 1;
    Ptr samples = buffer + kPlaybackHeaderBytes;
    int32_t header[2] = {inc, kBufferReady};
    if (b >= e.end)
    {
        // Nothing is left to play: a silent last buffer.
        std::memset(samples, 0, size_t(inc) * channels * SampleBytes(pl->bits, async));
        header[0] = 0;
        header[1] |= kBufferLast;
    }
    else
    {
        RUR_RenderPlaylistFromSD(pl, samples, channels, pl->bits, index, b, c, async);
        if (c >= e.end)
        {
            header[0] = c - b;
            header[1] |= kBufferLast;
        }
    }
    std::memcpy(buffer, header, sizeof header);
    // The follow extrapolates from the playlist frame of the last refill (the reads above named their
    // documents' frames).
    gLastReadIndex.store(b);
    lastReadClick.store(TickCount());
}

void RUR_RenderPlaylistFromSD(PlaylistRecord* playlist, Ptr output, int16_t channels, int16_t bits, int16_t,
                              int32_t first, int32_t end, Boolean async)
{
    if (!playlist || !output || !ThePlayback().render.gPLReadBufferInit)
        return;
    const int16_t width = SampleBytes(bits, async);
    const int16_t blockBits = width == 3 ? 24 : 16;
    std::memset(output, 0, size_t(ThePlayback().soundOut.dbIncSize.load()) * channels * width);
    ThePlayback().render.sMixBuffer.store(output);
    ThePlayback().render.sMixBytes.store(ThePlayback().soundOut.dbIncSize.load() * channels * width);

    // Processing follows the last read's completion. The renderer holds one count of its own while it
    // issues the reads, so that no completion processes before every request is filed; dropping it
    // processes here when the reads have all completed already.
    if (async)
    {
        gPlaylistReadCount.fetch_add(1);
        gPlaylistReadProcessRequest.store(1);
    }

    const SDDoor* doors = Doors(playlist);
    const PlaylistEvent* events = Events(playlist);
    const int16_t n = PlayableCount(playlist);
    const OSType audition = ThePlayback().render.gPLAuditioning.load();
    for (int16_t i = 0; i < n; ++i)
    {
        const SDDoor& door = doors[i];
        const int32_t u = int32_t(door.start), o = int32_t(door.end);
        if (!(u <= end && o >= first))
            continue;
        const int32_t start = std::max(u, first), w = std::min(o, end);
        const int32_t frames = w - start;
        RURWin* doc = APS_EventDocument(events[i].sourceWindow);
        if (frames <= 0 || !doc)
            continue;
        const int16_t k = int16_t((ThePlayback().render.gProcessIndex + 1) % kPLProcessRequests);
        PlaylistProcessRequest& r = ThePlayback().render.gProcessRequest[k];
        if (r.inUse.load(std::memory_order_acquire))
            continue; // more than ten events in one buffer: the ring has no free request
        ThePlayback().render.gProcessIndex = k;

        r.frames = frames;
        r.bits = blockBits;
        r.channels = doc->editList->channels == 2 ? 2 : 1;
        r.outChannels = channels;
        r.fadeIn = r.fadeOut = 0;
        r.fadeInEnvelope = events[i].fadeIn;
        r.fadeOutEnvelope = events[i].fadeOut;
        r.readBuffer = ThePlayback().render.gPLReadBuffer[k];
        r.output = output + size_t(start - first) * channels * width;
        // The event's gain in the block's width: a 24-bit playlist's reduced to 16 bits is rescaled.
        int64_t gain = int64_t(std::trunc(events[i].gain));
        if (bits == 24 && blockBits == 16)
            gain = gain * 32768 / 8388607;
        r.gain = int32_t(std::clamp<int64_t>(gain, INT32_MIN, INT32_MAX));
        if (i > 0)
        {
            const double ov = doors[i - 1].end - door.start;
            if (ov > 0 && doors[i - 1].end >= first)
            {
                r.fadeIn = 1;
                r.fadeInFrom = (start - u) / ov;
                r.fadeInTo = r.fadeInFrom + frames / ov;
                if (audition == kAuditionOutgoing)
                    r.gain = 0;
            }
        }
        if (i < n - 1)
        {
            const double ov = door.end - doors[i + 1].start;
            if (ov > 0 && doors[i + 1].start <= end)
            {
                r.fadeOut = 1;
                r.fadeOutFrom = 1 - (o - start) / ov; // the block's first frame on the fade-out
                r.fadeOutTo = r.fadeOutFrom + frames / ov;
                if (audition == kAuditionIncoming)
                    r.gain = 0;
            }
        }
        r.inUse.store(1, std::memory_order_release);

        const int32_t from = int32_t(std::trunc(start + door.sourceStart - u));
        const int32_t to = int32_t(std::trunc(w + door.sourceStart - u));
        // A synchronous read of a 24-bit document keeps its samples packed, as the blocks are.
        const uint8_t packed = gSpecialVSTRead24Bit;
        if (!async && bits == 24)
            gSpecialVSTRead24Bit = 1;
        gPlaylistReadCounter = async ? 1 : 0;
        RUR_LoadBuffer(doc, ThePlayback().render.gPLReadBuffer[k], from, to, r.channels == 2 ? 2 : 0, to, -1,
                       -1, async);
        gPlaylistReadCounter = 0;
        gSpecialVSTRead24Bit = packed;
    }

    if (!async)
        APS_PerformReadProcessing(nullptr);
    else if (gPlaylistReadCount.fetch_sub(1) == 1 && gPlaylistReadProcessRequest.exchange(0))
        APS_PerformReadProcessing(nullptr);
}

void APS_PerformGain(Ptr samples, int32_t frames, int16_t channels, int16_t bits, int32_t gain)
{
    auto* p = reinterpret_cast<uint8_t*>(samples);
    const int64_t n = int64_t(frames) * channels;
    if (bits == 24)
    {
        for (int64_t i = 0; i < n; ++i, p += 3)
            Store24(p, int32_t(std::clamp<int64_t>((int64_t(Load24(p)) * gain) >> 23, -8388608, 8388607)));
        return;
    }
    for (int64_t i = 0; i < n; ++i, p += 2)
    {
        int16_t s;
        std::memcpy(&s, p, 2);
        s = int16_t(std::clamp<int64_t>((int64_t(s) * gain) >> 15, -32767, 32767));
        std::memcpy(p, &s, 2);
    }
}

void APS_PerformReadProcessing(Ptr)
{
    for (PlaylistProcessRequest& r : ThePlayback().render.gProcessRequest)
    {
        if (!r.inUse.load(std::memory_order_acquire))
            continue;
        auto* data = reinterpret_cast<uint8_t*>(r.readBuffer);
        APS_PerformGain(r.readBuffer, r.frames, r.channels, r.bits, r.gain);
        if (r.fadeIn)
            ApplyFade(data, r.frames, r.channels, r.bits, r.fadeInEnvelope, r.fadeInFrom, r.fadeInTo);
        if (r.fadeOut)
            ApplyFade(data, r.frames, r.channels, r.bits, r.fadeOutEnvelope, r.fadeOutFrom, r.fadeOutTo);
        Mix(r);
        r.inUse.store(0, std::memory_order_release);
    }
    // The Sound Manager's meters read a copy of the buffer being refilled: the mix, not its last block.
    const Ptr mix = ThePlayback().render.sMixBuffer.load();
    const int32_t bytes = ThePlayback().render.sMixBytes.load();
    if (gSoundOutputDevice != kOutputDeviceDriver && mix && bytes > 0 && bytes <= 2 * BUFFER_SIZE)
        if (Ptr meter = gMeterBuffers[1 - whichBuffer.load()])
            std::memcpy(meter, mix, size_t(bytes));
}

void APS_UpdateTimer(Boolean playing)
{
    PlaylistRecord* pl = currPL;
    if (!pl)
        return;
    const int16_t n = PlayableCount(pl);
    if (n == 0)
    {
        ThePlayback().render.gPlaylistTrack = -1;
        ThePlayback().render.gPLTime = 0.0f;
        if (ThePlayback().render.sDrawing.drawClock)
            ThePlayback().render.sDrawing.drawClock(pl);
        return;
    }
    const SDDoor* doors = Doors(pl);
    const double rate = pl->rate;
    int16_t selected = -1;
    for (int16_t i = 0; i < n; ++i)
        if (doors[i].selected)
            selected = i;
    if (selected >= 0)
    {
        if (!playing && rate > 0)
            ThePlayback().render.gPLTime = float(doors[selected].start / rate);
        ThePlayback().render.gPlaylistTrack = selected;
    }
    const bool queued = ThePlayback().queue.numAQ.load() != 0;
    const bool playlistPlays = queued && ThePlayback().queue.currAQ >= 0 &&
                               ThePlayback().queue.currAQ < ThePlayback().queue.numAQ.load() &&
                               AQIsPlaylist(ThePlayback().queue.audio_Q[ThePlayback().queue.currAQ]);
    if ((selected < 0 && !queued) || playlistPlays)
        for (int16_t i = n - 1; i >= 0; --i)
            if (double(ThePlayback().render.gPLTime) * rate > doors[i].start + doors[i].trackOffset)
            {
                ThePlayback().render.gPlaylistTrack = i;
                break;
            }
    if (ThePlayback().render.sDrawing.drawClock)
        ThePlayback().render.sDrawing.drawClock(pl);
}

void APS_FollowAudio(int16_t index)
{
    PlaylistRecord* pl = currPL;
    // The pane is redrawn (its play bar moved on) once the clock has gone more than a tenth of a second
    // from where the pane last showed it, and only while the clock lies inside the pane's view.
    if (pl && pl->showWaveform && pl->timeline &&
        std::fabs(ThePlayback().render.gPLTime - ThePlayback().render.gLastPLPlaybarTimeDrawn) > 0.1f)
    {
        const double paneRate = pl->rate > 0 ? double(pl->rate) : 44100.0;
        const SDControl* c = pl->timeline;
        if (c->viewStart / paneRate < ThePlayback().render.gPLTime &&
            ThePlayback().render.gPLTime < c->viewEnd / paneRate && ThePlayback().render.sDrawing.drawDoors)
            ThePlayback().render.sDrawing.drawDoors(pl);
        ThePlayback().render.gLastPLPlaybarTimeDrawn = ThePlayback().render.gPLTime;
    }
    const int16_t queued = ThePlayback().queue.numAQ.load();
    if (!pl || queued == 0 || ThePlayback().queue.currAQ < 0 || ThePlayback().queue.currAQ >= queued ||
        std::atomic_ref<int16_t>(ThePlayback().queue.audio_Q[ThePlayback().queue.currAQ].state).load() !=
            kAQPlaying)
        return;
    APS_UpdateTimer(true);
    if (index < 0 || index >= queued || !AQIsPlaylist(ThePlayback().queue.audio_Q[index]))
        return;
    const AQEvent& e = ThePlayback().queue.audio_Q[index];
    const int32_t played = ThePlayback().soundOut.SamplesPlayed.load();
    const uint32_t now = TickCount();
    if (played != ThePlayback().render.glastfa)
    {
        ThePlayback().render.glasttick = now;
        ThePlayback().render.glastfa = played;
    }
    const double rate = pl->rate > 0 ? double(pl->rate) : 44100.0;
    // The start of the buffer being heard, advanced by the time since it began at 60 ticks a second.
    const double t = (double(played) - ThePlayback().soundOut.dbIncSize.load() +
                      (16.666666666 * double(int32_t(now - ThePlayback().render.glasttick)) / 1000) * rate) /
                     rate;
    // The last buffer is shorter than a refill and the ticks go on counting until the scheduler retires
    // the entry: the clock stops at the entry's end.
    ThePlayback().render.gPLTime =
        t * rate >= double(e.end) ? ClockAtFrame(e.end, rate) : float(std::max(t, 0.0));

    const PlaylistEvent* events = Events(pl);
    int16_t current = -1;
    for (int16_t i = 0; i < pl->eventCount && events; ++i)
        if (events[i].start <= ThePlayback().render.gPLTime)
            current = i;
    if (current >= 0)
    {
        reinterpret_cast<PlaylistEvent*>(*pl->events)[current].pluginStateApplied = 0;
        // The per-event plug-in hook does nothing; the event list's scroll to the row belongs to the
        // playlist window.
        ThePlayback().render.gCurrPLPlayEvent = current;
    }
    // Past the end by this clock the play is over, but through the Sound Manager only once its channel
    // has nothing left to play: the channel's own callback ends the entry after the last buffer. A sound
    // thread that runs late on a loaded machine still holds frames, and ending the entry would flush
    // them unheard.
    if ((ThePlayback().soundOut.gTimeToStop.load() || gSoundOutputDevice == kOutputDeviceDAE) &&
        t * rate > e.end && !RUR_AQChannelStillPlays())
        std::atomic_ref<int16_t>(ThePlayback().queue.audio_Q[index].state).store(kAQFinished);
}

void APS_PlaybackEnded(int16_t index)
{
    PlaylistRecord* pl = currPL;
    // Only the entry that played, and only when the engine ran out of data: a stop leaves the clock
    // where the follow last put it.
    if (!pl || index != ThePlayback().queue.currAQ || index < 0 ||
        index >= ThePlayback().queue.numAQ.load() || !AQIsPlaylist(ThePlayback().queue.audio_Q[index]) ||
        !ThePlayback().soundOut.gTimeToStop.load())
        return;
    const double rate = pl->rate > 0 ? double(pl->rate) : 44100.0;
    ThePlayback().render.gPLTime = ClockAtFrame(ThePlayback().queue.audio_Q[index].end, rate);
    APS_UpdateTimer(true);
}

int32_t APS_GetASIOBufferIncrement(int32_t frames)
{
    const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
    if (inc <= 0)
        return frames;
    const int32_t whole = frames / inc * inc;
    return whole == 0 ? inc : whole;
}

const SDDoor* APS_PlayableDoors(const PlaylistRecord* playlist, int16_t* count)
{
    *count = PlayableCount(playlist);
    return Doors(playlist);
}

void APS_InstallRendererHooks(PlaylistUpcalls::Playback& playlist)
{
    playlist.playTime = &PlayTime;
    playlist.setPlayTime = &SetPlayTime;
}
