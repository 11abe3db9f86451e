/*
 * Keeps a playlist's history as a doubly linked chain of whole copies. The live record's
 * undoCurrent names the snapshot that matches the live state, while the same field inside a
 * snapshot points to the newer one. Recording copies the live record, drops the redo branch, links
 * the copy in as the newest and trims the old end. Undo and redo copy a neighbouring snapshot back
 * and move the live undoCurrent to it, leaving the chain intact so that the way back stays open.
 */
#include "editor/playlist/aps_undo.h"

#include "editor/documents/rur_queued.h"
#include "editor/playlist/aps_display.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Events.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

// A null handle and a handle without a block both give null, so the walks along the chain end on
// one test.
PlaylistRecord* Snap(Handle h)
{
    return h && *h ? reinterpret_cast<PlaylistRecord*>(*h) : nullptr;
}

// Releases one snapshot and everything it owns (its events' envelopes and CD-Text, its events, its
// timeline); the references it shares with the live record stay.
void FreeSnapshot(Handle h)
{
    PlaylistRecord* s = Snap(h);
    if (!s)
        return;
    // Event data goes first, because the envelopes and CD-Text are reached through the event block
    // freed after it. Links from neighbouring snapshots are not cleared here; the callers cut or
    // replace them.
    for (int16_t i = 0; i < s->eventCount; ++i)
        APS_ReleaseEventData(APS_GetEvent(s, i));
    if (s->events)
        DisposeHandle(s->events);
    SD_Dispose(s->timeline);
    DisposeHandle(h);
}

// Frees the snapshot and every newer one after it (the redo steps that a new change makes unreachable).
void FreeNewerChain(Handle h)
{
    while (PlaylistRecord* s = Snap(h))
    {
        // Read before the free, since the link lies inside the block that is about to go.
        Handle newer = s->undoCurrent;
        FreeSnapshot(h);
        h = newer;
    }
}

// Frees the oldest snapshots beyond the history's bound.
void TrimHistory(PlaylistRecord* playlist)
{
    // The current snapshot counts as the first. With 201 in the chain and a limit of 200, the loop
    // takes 199 steps and stops on the 200th, so only the one behind it is freed.
    int depth = 1;
    Handle h = playlist->undoCurrent;
    while (Snap(h) && Snap(h)->undoOlder && depth < kAPSUndoLimit)
    {
        h = Snap(h)->undoOlder;
        ++depth;
    }
    if (!Snap(h) || !Snap(h)->undoOlder)
        return;
    Handle excess = Snap(h)->undoOlder;
    // Cut before the freeing, so that the oldest kept snapshot ends the chain and APS_Undo stops
    // there instead of following a freed handle.
    Snap(h)->undoOlder = nullptr;
    while (PlaylistRecord* s = Snap(excess))
    {
        Handle older = s->undoOlder;
        FreeSnapshot(excess);
        excess = older;
    }
}

void CopyCDText(const CDTextBlock* source, CDTextBlock* destination)
{
    if (!source || !destination)
        return;
    // The eight text slots as length-prefixed strings, then the two integers.
    const unsigned char* from[8] = {source->title,    source->performer, source->songwriter, source->composer,
                                    source->arranger, source->message,   source->discIdentification,
                                    source->code};
    unsigned char* to[8] = {destination->title,    destination->performer, destination->songwriter,
                            destination->composer, destination->arranger,  destination->message,
                            destination->discIdentification, destination->code};
    // Each slot copies its length byte plus that many characters: a length of 5 moves 6 bytes, an
    // empty slot 1.
    for (int i = 0; i < 8; ++i)
        std::memcpy(to[i], from[i], size_t(from[i][0]) + 1);
    destination->genre = source->genre;
    destination->choice = source->choice;
}

// Restores a snapshot into the live record, keeping the waveform pane's view unless it spanned a frame
// or less.
void Restore(PlaylistRecord* playlist, Handle snapshot, Boolean rebuild)
{
    PlaylistRecord* s = Snap(snapshot);
    // Taken before the timeline is disposed of. Without a timeline both ends are 0, so the span
    // test below fails and the view copied from the snapshot stands.
    const double viewStart = playlist->timeline ? playlist->timeline->viewStart : 0.0;
    const double viewEnd = playlist->timeline ? playlist->timeline->viewEnd : 0.0;
    const uint8_t showWaveform = playlist->showWaveform, showList = playlist->showList;
    // The copies the restore replaces are released: the live record owns them alone.
    for (int16_t i = 0; i < playlist->eventCount; ++i)
        APS_ReleaseEventData(APS_GetEvent(playlist, i));
    if (playlist->events)
        DisposeHandle(playlist->events);
    playlist->events = nullptr;
    playlist->eventCount = 0;
    SD_Dispose(playlist->timeline);
    playlist->timeline = nullptr;
    APS_CopyAPSData(s, playlist);
    // The copy has just brought over the snapshot's own links to its neighbours. In the live
    // record undoCurrent has to name the restored snapshot itself, or the next undo or redo would
    // start from the wrong place.
    playlist->undoCurrent = snapshot;
    playlist->undoOlder = nullptr;
    if (viewEnd - viewStart > 1.0 && playlist->timeline)
    {
        playlist->timeline->viewStart = viewStart;
        playlist->timeline->viewEnd = viewEnd;
        APS_UpdateWDSlider(playlist->timeline, viewStart);
    }
    playlist->showWaveform = showWaveform;
    playlist->showList = showList;
    if (rebuild)
        APS_RebuildAfterUndoRedo(playlist);
}

} // namespace

PlaylistUndoRecord* APS_UndoRecord(Handle snapshot)
{
    return Snap(snapshot);
}

void APS_CopyAPSData(const PlaylistRecord* source, PlaylistRecord* destination)
{
    // Copying a record onto itself would replace its event handle with a cleared block before the
    // events were read.
    if (!source || !destination || source == destination)
        return;
    destination->undoTime = source->undoTime;
    destination->undoPosition = source->undoPosition;
    destination->undoLength = source->undoLength;
    std::memcpy(destination->undoName, source->undoName, sizeof destination->undoName);
    destination->undoCurrent = source->undoCurrent;
    destination->undoOlder = source->undoOlder;
    destination->rate = source->rate;
    destination->bits = source->bits;
    destination->postRoll = source->postRoll;
    destination->preRoll = source->preRoll;
    destination->nudgeAmount = source->nudgeAmount;
    destination->channelMode = source->channelMode;
    destination->ndgl = source->ndgl;
    destination->auditionLoop = source->auditionLoop;
    destination->audioCD = source->audioCD;
    destination->offscreen = source->offscreen;

    const int16_t n = source->eventCount;
    destination->events = NewHandleClear(Size(n) * Size(sizeof(PlaylistEvent)));
    // A failed allocation leaves a count of 0, so the count never promises events that the block
    // does not hold.
    destination->eventCount = destination->events ? n : 0;
    for (int16_t i = 0; i < destination->eventCount; ++i)
    {
        const PlaylistEvent* from = APS_GetEvent(source, i);
        PlaylistEvent* to = APS_GetEvent(destination, i);
        if (!from || !to)
        {
            // Only fully copied events are counted: a stop at index 3 leaves events 0 to 2.
            destination->eventCount = i;
            break;
        }
        *to = *from; // source window, plug-in state and menu are shared
        // The assignment above copied the owned pointers too. They are replaced by fresh copies,
        // otherwise releasing one record would free envelopes the other still uses.
        to->fadeIn = from->fadeIn ? new Envelope(*from->fadeIn) : nullptr;
        to->fadeOut = from->fadeOut ? new Envelope(*from->fadeOut) : nullptr;
        // An event without CD-Text gets a zeroed block in the copy, not a null pointer, if the
        // allocation succeeds.
        to->trackCDText = static_cast<CDTextBlock*>(std::calloc(1, sizeof(CDTextBlock)));
        CopyCDText(from->trackCDText, to->trackCDText);
    }

    destination->timeline = nullptr;
    if (const SDControl* c = source->timeline)
    {
        SDCallbacks procs = c->procs;
        SDControl* t = SD_Init(c->window, &c->bounds, c->units, c->sampleRate, &procs, c->refCon);
        if (t)
        {
            t->beatUnit = c->beatUnit;
            t->beatsPerBar = c->beatsPerBar;
            t->tempo = c->tempo;
            t->stagger = c->stagger;
            t->shuffle = c->shuffle;
            t->scrollRegions = c->scrollRegions;
            t->preserveTiming = c->preserveTiming;
            for (int16_t i = 0; i < c->doorCount; ++i)
            {
                const SDDoor* d = SD_GetDoor(c, i);
                // The first failure ends the loop instead of skipping a door, because the selected
                // flag below is set by the same index in both timelines.
                if (!d || SD_AddDoor(t, d->trackOffset, d->start, d->end, d->sourceStart, d->sourceEnd,
                                     d->pauseOffset, d->userData1, d->userData2, d->userData3) != 0)
                    break;
                SD_GetDoor(t, i)->selected = d->selected;
            }
            // Length and view are set after the doors, so the source's values stand whatever
            // adding doors does to them.
            t->totalLength = c->totalLength;
            t->viewStart = c->viewStart;
            t->viewEnd = c->viewEnd;
        }
        destination->timeline = t;
    }
}

void APS_PlaylistMakeUndoable(PlaylistRecord* playlist, const char* undoName, double position, double length)
{
    if (!playlist)
        return;
    const char* name = undoName ? undoName : "";
    if (std::strcmp(name, "to Original") != 0)
        APS_SetWindowModified(playlist, true);
    Handle h = NewHandleClear(Size(sizeof(PlaylistRecord)));
    if (!h)
        return;
    // The copy below allocates memory while s points into this block, so the block must not move.
    HLock(h);
    Handle p = playlist->undoCurrent;
    PlaylistRecord* s = Snap(h);
    APS_CopyAPSData(playlist, s);
    // Name, links, time, position and length are written after the copy, which would otherwise
    // overwrite them with the live record's values. A name too long for the field is cut.
    std::snprintf(s->undoName, sizeof s->undoName, "%s", name);
    if (PlaylistRecord* current = Snap(p))
    {
        // The redo steps of the current snapshot can no longer be reached: free them.
        FreeNewerChain(current->undoCurrent);
        // With snapshots A, B and C and the live state back at B, recording D frees C and leaves
        // A, B, D.
        current->undoCurrent = h;
    }
    s->undoCurrent = nullptr;
    // The first snapshot has no older one and serves as the base state: undo becomes possible with
    // the second.
    s->undoOlder = p;
    playlist->undoCurrent = h;
    playlist->undoOlder = nullptr;
    s->undoTime = int32_t(std::time(nullptr));
    s->undoPosition = position;
    s->undoLength = length;
    TrimHistory(playlist);
    playlist->modified = 1;
    APS_MaintainMenus();
    APS_UpdateProgramDuration(playlist);
}

void APS_Undo(PlaylistRecord* playlist, Boolean rebuild)
{
    PlaylistRecord* current = playlist ? Snap(playlist->undoCurrent) : nullptr;
    // The current snapshot equals the live state, so undoing means going to the one before it; a
    // single snapshot leaves nothing to undo.
    if (!current || !Snap(current->undoOlder))
        return;
    // Playback reads the live events and doors: a restore would free them under it.
    if (RUR_QueuedCount() != 0)
    {
        SysBeep(200);
        return;
    }
    Restore(playlist, current->undoOlder, rebuild);
}

void APS_Redo(PlaylistRecord* playlist, Boolean rebuild)
{
    PlaylistRecord* current = playlist ? Snap(playlist->undoCurrent) : nullptr;
    if (!current || !Snap(current->undoCurrent))
        return;
    // Redo goes through the same Restore as undo and frees the live events and timeline too, so a
    // filled queue refuses it as well.
    if (RUR_QueuedCount() != 0)
    {
        SysBeep(200);
        return;
    }
    Restore(playlist, current->undoCurrent, rebuild);
}

void APS_RebuildAfterUndoRedo(PlaylistRecord* playlist)
{
    if (!playlist)
        return;
    // The list is rebuilt before the selection is carried into it, and drawing comes last so that
    // it shows the finished state.
    APS_ResizePlaylist(playlist, &playlist->lastContentRect);
    APS_RebuildPlaylistDB(playlist);
    APS_SyncBrowserToWDSelectionStats(playlist);
    APS_UpdatePlaylistControls(playlist);
    APS_DrawPlaylist(playlist, 1);
}

void APS_UndoMenuTexts(const PlaylistRecord* playlist, char* undoText, char* redoText, size_t size,
                       Boolean* undoEnabled, Boolean* redoEnabled)
{
    const PlaylistRecord* current = playlist ? Snap(playlist->undoCurrent) : nullptr;
    const PlaylistRecord* newer = current ? Snap(current->undoCurrent) : nullptr;
    // Undo takes the name of the current snapshot, redo that of the newer one. With "Add", "Move"
    // and "Delete" recorded and the live state at "Move", the texts are "Undo Move" and "Redo
    // Delete".
    const bool canUndo = current && Snap(current->undoOlder);
    if (canUndo)
        std::snprintf(undoText, size, "Undo %s", current->undoName);
    else
        std::snprintf(undoText, size, "Undo");
    if (newer)
        std::snprintf(redoText, size, "Redo %s", newer->undoName);
    else
        std::snprintf(redoText, size, "Redo");
    if (undoEnabled)
        *undoEnabled = canUndo;
    if (redoEnabled)
        *redoEnabled = newer != nullptr;
}

int APS_UndoDepth(const PlaylistRecord* playlist)
{
    // Redo steps are not counted: three snapshots give 3, and 2 after one undo.
    int depth = 0;
    for (Handle h = playlist ? playlist->undoCurrent : nullptr; Snap(h); h = Snap(h)->undoOlder)
        ++depth;
    return depth;
}
