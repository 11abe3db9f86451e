/*
 * Keeps the table of play requests and brings the Transport, the windows and the menus along with
 * each change. Adding writes the slot past the last entry and then raises numAQ, leaving the entry
 * as kAQQueued. Stopping silences the engine but keeps the entry, and deleting only closes the gap
 * in the table, so an entry that plays has to be stopped before it is deleted. A delete that
 * empties the queue can restart a looping audition, so the queue may hold entries again when the
 * delete returns.
 */
#include "editor/playback/rur_playqueue.h"

#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_queued.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_view_hooks.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/playback_services.h"
#include "editor/playback/rur_smout.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"

#include <algorithm>
#include <atomic>
#include <cstring>

int16_t RUR_AQAdd(RURWin* source, int32_t start, int32_t end, int16_t direction, float rate, int32_t loopStart,
                  int32_t loopEnd)
{
    if (start > end)
        return -1;
    int32_t loopStartFrame = 0, loopEndFrame = 0;
    // The check runs only when both marker indexes are given. A loop from frame 1000 to 1127 spans
    // 127 frames and is refused, one to 1128 is accepted; the 64-bit subtraction cannot overflow.
    if (source && loopStart >= 0 && loopEnd >= 0 &&
        (GetLoopStartEnd(source, 0, &loopStartFrame, &loopEndFrame) != 0 ||
         int64_t(loopEndFrame) - loopStartFrame < 128))
    {
        ErrMessText("Zeph™ cannot play a loop with less than 128 samples.", 0);
        return -1;
    }
    const int16_t n = ThePlayback().queue.numAQ.load();
    if (n >= kMaxAQEvents)
    {
        ErrMessText("Too many audio events queued!", 0);
        return -1;
    }
    TransportPlay();
    const int32_t length = source && source->editList ? source->editList->length : end;
    // A start beyond the loop would never meet its end, so the loop is dropped and the caller's
    // end gives way to the document's length.
    if (loopStart != -1 && loopEnd != -1 && start > loopEndFrame)
    {
        loopStart = loopEnd = -1;
        end = length;
    }
    // With a loop the end stays as given, so kPlayUntilStopped survives; without one it is cut to
    // the length.
    if (loopStart < 0 && end > length)
        end = length;
    ThePlayback().queue.audio_Q[n] =
        AQEvent{source, loopStart, loopEnd, std::max(start, 0), end, 0, rate, kAQQueued, direction, 0.0};
    // The count rises only after the entry is complete, because other threads take the count as
    // the number of readable entries.
    ThePlayback().queue.numAQ.store(int16_t(n + 1));
    return 0;
}

int16_t RUR_AQAdd(PlaylistRecord* source, int32_t start, int32_t end, int16_t, float, int32_t, int32_t)
{
    // The renderer places blocks of 16-bit and 24-bit playlists only.
    if (!source || source != currPL || start > end || (source->bits != 16 && source->bits != 24))
        return -1;
    const int16_t n = ThePlayback().queue.numAQ.load();
    if (n >= kMaxAQEvents)
    {
        ErrMessText("Too many audio events queued!", 0);
        return -1;
    }
    // Preparation comes before TransportPlay, so a failure leaves the buttons as they were.
    if (!APS_InitPlaylistPlayback())
        return -1;
    TransportPlay();
    // The last value sets playlistSource, which keeps AQDocument from taking this source for a
    // document after currPL has changed.
    ThePlayback().queue.audio_Q[n] = AQEvent{source, -1, -1, std::max(start, 0), end, 0, 1.0f, kAQQueued, 0, 0.0, 1};
    ThePlayback().queue.numAQ.store(int16_t(n + 1));
    return 0;
}

void RUR_AQStop(int16_t index)
{
    // The buttons show the stop even for an index outside the queue, and also while the Transport is
    // hidden: the start lit its Play (RUR_AQAdd) whether it was shown or not, and the playlist's Play
    // goes out here too.
    TransportStop();
    if (index < 0 || index >= ThePlayback().queue.numAQ.load())
        return;
    AQEvent& e = ThePlayback().queue.audio_Q[index];
    std::atomic_ref<int16_t>(e.state).store(kAQStopped);
    if (gSoundOutputDevice == kOutputDeviceDriver)
    {
        if (ThePlayback().scheduler.gDriverPlaybackStop)
            ThePlayback().scheduler.gDriverPlaybackStop(0);
    }
    else
        RUR_SMStopChannel(index);
    if (RURWin* doc = AQDocument(e); doc && doc->window)
    {
        const int16_t w = FindMyWindow(doc->window);
        if (w >= 0)
            RUR_ViewUpdateWindow(w, 0);
    }
}

void RUR_AQDelete(int16_t index)
{
    const int16_t n = ThePlayback().queue.numAQ.load();
    if (index < 0 || index >= n)
        return;
    // The source is read before the move below overwrites its slot.
    RURWin* source = AQDocument(ThePlayback().queue.audio_Q[index]);
    // With three entries and index 0, two move down and slot 2 is cleared; for the last index the
    // size is 0 and nothing moves.
    std::memmove(&ThePlayback().queue.audio_Q[index], &ThePlayback().queue.audio_Q[index + 1], size_t(n - index - 1) * sizeof(AQEvent));
    ThePlayback().queue.audio_Q[n - 1] = AQEvent{};
    ThePlayback().queue.numAQ.store(int16_t(n - 1));
    if (source && source->editList)
        WT_UpdateTime(source->selEnd, int32_t(source->editList->rate));
    // This call may queue new entries, which is why the count is loaded again below instead of
    // using n - 1.
    if (n - 1 == 0)
        APS_StopNotification();
    // The items refused while something is queued (Close, Save, ...) come back once nothing is.
    RUR_MaintainMenus();
    if (ThePlayback().queue.numAQ.load() > 0)
        ThePlayback().queue.currAQ = int16_t(ThePlayback().queue.numAQ.load() - 1);
}

void APS_StartAudition(PlaylistRecord* playlist)
{
    if (!playlist || playlist != currPL)
        return;
    int16_t n = 0;
    const SDDoor* doors = APS_PlayableDoors(playlist, &n);
    // The limit for the post-roll is the greatest end among all playable doors, selected or not.
    double last = 0;
    for (int16_t i = 0; i < n; ++i)
        last = std::max(last, doors[i].end);
    for (int16_t i = 0; i < n; ++i)
    {
        if (!doors[i].selected)
            continue;
        // If the previous door ends at 1200 and this one starts at 1000, the overlap is 200 and
        // 1000 to 1200 plays. The first door, or one after a gap, gives zero or less, so without
        // roll it is skipped below.
        const double overlap = i > 0 ? doors[i - 1].end - doors[i].start : 0.0;
        const double from = std::max(
            0.0, doors[i].start - (ThePlayback().render.gAuditionWithRoll ? playlist->preRoll : 0.0));
        const double to =
            std::min(last, doors[i].start + overlap +
                               (ThePlayback().render.gAuditionWithRoll ? playlist->postRoll : 0.0));
        if (to > from)
        {
            ThePlayback().render.gPLAuditioning.store(ThePlayback().render.gPLAuditionKind);
            RUR_AQAdd(playlist, int32_t(from), int32_t(to), 0, 1.0f, -1, -1);
        }
    }
}

void APS_StopNotification()
{
    // Cleared before the restart, since APS_StartAudition sets it again.
    ThePlayback().render.gPLAuditioning.store(0);
    if (currPL && currPL->auditionLoop && ThePlayback().render.gPLAuditionKind)
        APS_StartAudition(currPL);
}

void AWM_CenterPlaytimeInWindow(RURWin* w, int32_t frame, Boolean force)
{
    if (!w || !w->editList)
        return;
    const int64_t length = w->editList->length;
    const int64_t width = int64_t(w->viewEnd) - w->viewStart;
    // For a view of 0 to 1000 and frame 700 the shift is 700 - 500 = 200, giving 200 to 1200.
    const int64_t shift = int64_t(frame) - (w->viewStart + width / 2);
    if (!force && (shift <= 0 || w->viewEnd >= length))
        return;
    const int64_t start = std::clamp<int64_t>(w->viewStart + shift, 0, length);
    const int64_t end = std::clamp<int64_t>(w->viewEnd + shift, 0, length);
    // In a document of 1100 frames that view would clamp to 200 to 1100, 900 wide instead of 1000,
    // so the view stays put.
    if (end - start != width || shift == 0)
        return;
    w->redrawMode = -1;
    if (!w->window)
        return;
    Rect port = *CA_GetPortRect(w->window);
    RUR_ViewDrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);

    RUR_ViewUpdateSlider(w);
    RUR_ViewThumbSlider(w);
}

namespace
{
// The read completion's view of the queue. Thread: I/O completion.
const RURWin* PlayingDocument()
{
    // One copy of currAQ serves both the range test and the index.
    const int16_t playing = ThePlayback().queue.currAQ;
    return ThePlayback().queue.numAQ.load() > playing && playing >= 0 ? AQDocument(ThePlayback().queue.audio_Q[playing]) : nullptr;
}

} // namespace

namespace
{
// Closing a playlist takes its audition off the queue.
void StopAndDeleteEntry(int16_t index)
{
    // The stop needs the index while it still names this entry; the delete shifts later entries
    // onto it.
    RUR_AQStop(index);
    RUR_AQDelete(index);
}

} // namespace

void RUR_InstallPlayQueueHooks(DocumentsUpcalls::Playback& documents, PlaylistUpcalls::Playback& playlist)
{
    documents.playingDocument = &PlayingDocument;
    documents.queuedCount = &RUR_AQCount;
    documents.forgetQueued = &RUR_AQForgetAll;
    playlist.removeQueueEntry = &StopAndDeleteEntry;
}
