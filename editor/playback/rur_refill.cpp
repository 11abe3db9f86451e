/*
 * Turns a play position into one filled buffer: a playlist entry goes to its renderer, while a
 * document entry has its range clamped to the material, its reads queued and, last, its frame
 * count and flags written to the header.
 */
#include "editor/playback/rur_refill.h"

#include "editor/documents/rur_io.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue_table.h"

#include <algorithm>
#include <cstring>

void RUR_MaintainEntry(int16_t index, Ptr buffer)
{
    RUR_MaintainEntryAt(index, buffer, ThePlayback().soundOut.SamplesPlayed.load());
}

void RUR_MaintainEntryAt(int16_t index, Ptr buffer, int32_t played)
{
    if (AQIsPlaylist(ThePlayback().queue.audio_Q[index]))
        RUR_MaintainPLEventAt(index, buffer, true, played);
    else
        RUR_MaintainAQEventAt(index, buffer, played);
}

void RUR_MaintainAQEvent(int16_t index, Ptr buffer)
{
    RUR_MaintainAQEventAt(index, buffer, ThePlayback().soundOut.SamplesPlayed.load());
}

void RUR_MaintainAQEventAt(int16_t index, Ptr buffer, int32_t played)
{
    const AQEvent& e = ThePlayback().queue.audio_Q[index];
    RURWin* w = AQDocument(e);
    if (!w || !w->editList || !buffer)
        return;
    const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
    const bool reverse = e.direction == 1;
    // With nothing left in the play direction, the buffer's header stays as it was, so this call
    // does not mark it ready.
    if (reverse ? played + inc <= 0 : played >= e.end)
        return;
    const int16_t channels = w->editList->channels == 2 ? 2 : 1;
    Ptr samples = buffer + kPlaybackHeaderBytes;
    const int32_t from = std::max(played, 0);
    int32_t to = reverse ? played + inc : from + inc;
    // At played 9500, end 10000 and inc 1000, to starts at 10500 and becomes 10000: 500 frames
    // load, with silence behind. In reverse at -300, the range is 0 to 700.
    if (to > e.end || to - from < inc)
    {
        // The whole buffer, whatever width its frames take before or after conversion.
        std::memset(samples, 0, size_t(inc) * size_t(RUR_PlaybackFrameBytes(w->bits, channels)));
        to = std::min(to, e.end);
    }
    RUR_LoadBuffer(w, samples, from, to, channels == 2 ? 2 : 0, e.end, e.loopStartMarker, e.loopEndMarker,
                   true);
    int32_t header[2] = {to - from, kBufferReady};
    // Looped and reverse entries never get the last flag here.
    if (!reverse && to >= e.end && e.loopEndMarker < 0)
        header[1] |= kBufferLast;
    std::memcpy(buffer, header, sizeof header);
}

int32_t RUR_PlaybackFrameBytes(int16_t bits, int16_t channels)
{
    // A 24-bit stereo frame counts as 8 bytes; zero channels count as one.
    return (bits > 16 ? 4 : 2) * std::max<int16_t>(channels, 1);
}
