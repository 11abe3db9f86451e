/*
 * Answers questions about the play queue and makes its small atomic changes without starting or
 * stopping an engine. The state routines accept any index, while RUR_AQEntry trusts its caller.
 * What an entry plays is decided by AQIsPlaylist and AQDocument, and the channel and rate routines
 * build on those two.
 */
#include "editor/playback/rur_playqueue_table.h"

#include "editor/documents/rur_win.h"
#include "editor/playback/playback.h"
#include "editor/playlist/aps_playlist.h"
#include "platform/sound/Sound.h"

#include <atomic>

int16_t RUR_AQCount()
{
    return ThePlayback().queue.numAQ.load();
}

int16_t RUR_AQCurrent()
{
    return ThePlayback().queue.currAQ;
}

const AQEvent& RUR_AQEntry(int16_t index)
{
    return ThePlayback().queue.audio_Q[index];
}

int16_t RUR_AQState(int16_t index)
{
    // The bound is the table's size, not the count, so a slot already taken off the count can
    // still be asked about.
    if (index < 0 || index >= kMaxAQEvents)
        return kAQQueued;
    return std::atomic_ref<int16_t>(ThePlayback().queue.audio_Q[index].state).load();
}

void RUR_AQEnd(int16_t index)
{
    if (index >= 0 && index < kMaxAQEvents)
        std::atomic_ref<int16_t>(ThePlayback().queue.audio_Q[index].state).store(kAQFinished);
}

bool RUR_AQChannelStillPlays()
{
    // The channel is loaded once, so the null test and the status call concern the same pointer
    // even if SMchan changes meanwhile.
    SndChannelPtr channel = ThePlayback().queue.SMchan.load();
    SCStatus status{};
    return channel && SndChannelStatus(channel, sizeof status, &status) == noErr && status.scChannelBusy;
}

int32_t RUR_AQPosition()
{
    return ThePlayback().queue.gPosition;
}

void RUR_AQSetPosition(int32_t frame)
{
    ThePlayback().queue.gPosition = frame;
}

void RUR_AQForgetLast()
{
    if (ThePlayback().queue.numAQ.load() > 0)
        --ThePlayback().queue.numAQ;
}

void RUR_AQForgetAll()
{
    ThePlayback().queue.numAQ.store(0);
}

bool AQIsPlaylist(const AQEvent& e)
{
    return e.source && e.source == static_cast<const void*>(currPL);
}

RURWin* AQDocument(const AQEvent& e)
{
    // The flag covers a playlist that is no longer open, the comparison the one that is.
    return e.playlistSource || AQIsPlaylist(e) ? nullptr : static_cast<RURWin*>(e.source);
}

int16_t RUR_EntryChannels(const AQEvent& e)
{
    if (AQIsPlaylist(e))
    {
        // Without an open first document a playlist counts as stereo; a document with any channel
        // count but 2 counts as mono.
        const RURWin* first = APS_FirstEventDocument(currPL);
        return first && first->editList ? (first->editList->channels == 2 ? 2 : 1) : 2;
    }
    const RURWin* w = AQDocument(e);
    return w && w->editList && w->editList->channels == 2 ? 2 : 1;
}

double RUR_EntryRate(const AQEvent& e)
{
    if (AQIsPlaylist(e))
        return currPL->rate > 0 ? double(currPL->rate) : 44100.0;
    const RURWin* w = AQDocument(e);
    return w && w->editList && w->editList->rate > 0 ? w->editList->rate : 44100.0;
}

RURWin* APS_EventDocument(WindowRef window)
{
    if (!window)
        return nullptr;
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].window == window && gafmWin[i].editList)
            return &gafmWin[i];
    return nullptr;
}

RURWin* APS_FirstEventDocument(const PlaylistRecord* playlist)
{
    const PlaylistEvent* events =
        playlist && playlist->events ? reinterpret_cast<const PlaylistEvent*>(*playlist->events) : nullptr;
    return events && playlist->eventCount > 0 ? APS_EventDocument(events[0].sourceWindow) : nullptr;
}
