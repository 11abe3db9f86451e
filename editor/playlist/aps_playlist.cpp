/*
 * Builds the playlist record, answers read-only questions about its events and doors, and frees it
 * together with its undo history. Lookups go through APS_GetEvent, which checks an index against
 * what the events handle holds, while selection and timing come from the timeline's doors, matched
 * to events by index. A new record becomes current once every allocation has succeeded. Teardown
 * needs a fixed order: shared plug-in references are gathered while events and snapshots still
 * exist, then the snapshots go, then the record's own data, and the shared references last.
 */
#include "editor/playlist/aps_playlist.h"

#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_win.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

PlaylistRecord* currPL = nullptr;
uint8_t gPlaylistIsFront = 0;
int16_t plUnitsV = 2;
float gDefaultGapTime = 0.0f;

namespace
{

// Events the handle really holds: never trust eventCount beyond the handle's size.
int16_t HeldEvents(const PlaylistRecord* playlist)
{
    if (!playlist || !playlist->events || !*playlist->events)
        return 0;
    const Size held = GetHandleSize(playlist->events) / Size(sizeof(PlaylistEvent));
    // A negative count becomes 0, and a count beyond the handle is cut to the whole events that
    // fit: a count of 5 over a handle of 3 events gives 3. Loops over events use this as their
    // bound, so APS_GetEvent doesn't return null inside them.
    return int16_t(std::min<Size>(std::max<int16_t>(playlist->eventCount, 0), held));
}

// The snapshot a handle holds, or null.
PlaylistRecord* Snapshot(Handle h)
{
    return h && *h ? reinterpret_cast<PlaylistRecord*>(*h) : nullptr;
}

// Collects the references that a record's events share with its snapshots (plug-in menus and state).
void CollectShared(const PlaylistRecord* r, std::set<MenuRef>* menus, std::set<Ptr>* states)
{
    // The sets drop duplicates, so a menu or state block found in the live events and again in
    // several snapshots is kept once and later disposed of once.
    for (int16_t i = 0; i < HeldEvents(r); ++i)
    {
        const PlaylistEvent* e = APS_GetEvent(r, i);
        if (e->pluginMenu)
            menus->insert(e->pluginMenu);
        if (e->pluginState)
            states->insert(e->pluginState);
    }
}

// Releases what a record owns by itself: its events' envelopes and CD-Text blocks, its events handle
// and its timeline. The references shared with snapshots are left alone.
void ReleaseOwned(PlaylistRecord* r)
{
    // Envelopes and CD-Text are reached through the event records, so they must be freed before
    // the handle that stores those records.
    for (int16_t i = 0; i < HeldEvents(r); ++i)
        APS_ReleaseEventData(APS_GetEvent(r, i));
    if (r->events)
        DisposeHandle(r->events);
    r->events = nullptr;
    r->eventCount = 0;
    SD_Dispose(r->timeline);
    r->timeline = nullptr;
}

} // namespace

PlaylistRecord* APS_NewPlaylistRecord()
{
    // The memory is zeroed, so what isn't set below, such as the event count, undo links and
    // window controls, starts as zero or null.
    PlaylistRecord* p = static_cast<PlaylistRecord*>(std::calloc(1, sizeof(PlaylistRecord)));
    if (!p)
        return nullptr;
    p->file.vRefNum = kAPSUntitledVolume;
    p->modified = 1;
    p->events = NewHandle(0);
    p->discCDText = static_cast<CDTextBlock*>(std::calloc(1, sizeof(CDTextBlock)));
    p->rate = 44100.0f;
    p->bits = 16;
    if (currRURWin >= 0 && currRURWin < numRURWin && gafmWin[currRURWin].rate > 0.0)
    {
        p->rate = float(gafmWin[currRURWin].rate);
        p->bits = gafmWin[currRURWin].bits;
    }
    APS_SetRollAndNudgeDefaults(p, p->rate);
    p->nudgeUnits = plUnitsV;
    p->channelMode = 2;
    p->showWaveform = 1;
    p->showList = 1;
    p->audioCD = 1;
    p->ndgl = 1;
    p->auditionLoop = 0;
    const Rect none{0, 0, 0, 0};
    p->timeline = SD_Init(nullptr, &none, plUnitsV, 44100.0, nullptr, long(p));
    // The three allocations are checked together, so any of them may be null here. currPL is set
    // after this test, and a failure leaves the previous current playlist in place.
    if (!p->events || !p->discCDText || !p->timeline)
    {
        if (p->events)
            DisposeHandle(p->events);
        std::free(p->discCDText);
        SD_Dispose(p->timeline);
        std::free(p);
        return nullptr;
    }
    currPL = p;
    return p;
}

void APS_SetRollAndNudgeDefaults(PlaylistRecord* playlist, double rate)
{
    // Written as a negated comparison so that a rate that is not a number is refused along with
    // zero and negative rates.
    if (!playlist || !(rate > 0.0))
        return;
    playlist->preRoll = playlist->postRoll = rate;
    playlist->nudgeAmount = rate / 75.0;
}

void APS_SetPlaylistRate(PlaylistRecord* playlist, double rate)
{
    if (!playlist || !(rate > 0.0))
        return;
    if (playlist->rate > 0.0f && double(playlist->rate) != rate)
    {
        // The old rate must still be in the record here. Going from 44100 to 48000 Hz, a nudge of
        // 588 frames becomes 640, still 1/75 second.
        const double scale = rate / double(playlist->rate);
        playlist->preRoll *= scale;
        playlist->postRoll *= scale;
        playlist->nudgeAmount *= scale;
    }
    playlist->rate = float(rate);
    if (playlist->timeline)
        playlist->timeline->sampleRate = playlist->rate;
}

PlaylistEvent* APS_GetEvent(PlaylistRecord* playlist, int16_t index)
{
    if (index < 0 || index >= HeldEvents(playlist))
        return nullptr;
    // The pointer leads into the handle's block, so fetch it again after anything that resizes or
    // disposes of the handle.
    return reinterpret_cast<PlaylistEvent*>(*playlist->events) + index;
}

const PlaylistEvent* APS_GetEvent(const PlaylistRecord* playlist, int16_t index)
{
    if (index < 0 || index >= HeldEvents(playlist))
        return nullptr;
    return reinterpret_cast<const PlaylistEvent*>(*playlist->events) + index;
}

double APS_GetLastPlaylistTime(const PlaylistRecord* playlist)
{
    if (!playlist || !playlist->timeline || !(playlist->rate > 0.0f))
        return 0.0;
    double last = 0.0;
    bool any = false;
    for (int16_t i = 0; i < playlist->timeline->doorCount; ++i)
        if (const SDDoor* d = SD_GetDoor(playlist->timeline, i))
        {
            // The first door sets the value whatever its sign, and later ones can raise it. Doors
            // may overlap, so the last door need not end latest: ends of 88200 and 66150 frames at
            // 44100 Hz give 2.0 seconds.
            last = any ? std::max(last, d->end) : d->end;
            any = true;
        }
    return any ? last / playlist->rate : 0.0;
}

int16_t APS_GetFirstSelectedEvent(const PlaylistRecord* playlist)
{
    if (!playlist)
        return -1;
    for (int16_t i = 0; i < HeldEvents(playlist); ++i)
        if (APS_EventIsSelected(playlist, i))
            return i;
    return -1;
}

double APS_GetFirstSelectedEventTime(const PlaylistRecord* playlist)
{
    const int16_t i = APS_GetFirstSelectedEvent(playlist);
    const SDDoor* d = i >= 0 ? SD_GetDoor(playlist->timeline, i) : nullptr;
    return d && playlist->rate > 0.0f ? d->start / playlist->rate : 0.0;
}

double APS_GetLastSelectedEventTime(const PlaylistRecord* playlist)
{
    if (!playlist)
        return 0.0;
    // With no events the index starts at -1 and the loop is skipped. The result is the start of
    // the last selected door, not its end.
    for (int16_t i = int16_t(HeldEvents(playlist) - 1); i >= 0; --i)
        if (APS_EventIsSelected(playlist, i))
        {
            const SDDoor* d = SD_GetDoor(playlist->timeline, i);
            return d && playlist->rate > 0.0f ? d->start / playlist->rate : 0.0;
        }
    return 0.0;
}

Boolean APS_EventIsSelected(const PlaylistRecord* playlist, int16_t index)
{
    const SDDoor* d = playlist ? SD_GetDoor(playlist->timeline, index) : nullptr;
    return d && d->selected;
}

Boolean APS_WinRelatedToPlaylist(const PlaylistRecord* playlist, const RURWin* win)
{
    // A document without a window is refused first, otherwise it would match an event whose
    // sourceWindow is null.
    if (!playlist || !win || !win->window)
        return false;
    for (int16_t i = 0; i < HeldEvents(playlist); ++i)
        if (APS_GetEvent(playlist, i)->sourceWindow == win->window)
            return true;
    return false;
}

Boolean APS_PlaylistUsesVST(const PlaylistRecord* playlist)
{
    if (!playlist)
        return false;
    for (int16_t i = 0; i < HeldEvents(playlist); ++i)
        if (APS_GetEvent(playlist, i)->pluginState)
            return true;
    // The insert chain runs over playback while a plug-in host has installed it and made it active.
    return gInsertsActive.load() != 0 && gInsertChain.load() != nullptr;
}

long CDFrameSnap(double frames, double rate)
{
    const double unit = rate / 75.0;
    if (!(unit >= 1.0) || !std::isfinite(frames))
        return 0;
    // At 44100 Hz the unit is 588 frames, so 1000 snaps to 588 and -1 to -588. At 32000 Hz the
    // unit is not whole: 1000 gives 2 units, 853.33, cut to 853.
    return long(unit * std::floor(std::trunc(frames) / unit));
}

long CDFrameSnapUp(double frames, double rate)
{
    const double unit = rate / 75.0;
    if (!(unit >= 1.0) || !std::isfinite(frames))
        return 0;
    // A time held in seconds comes back a hair off its frame: the nearest whole frame is meant.
    return long(unit * std::ceil(std::round(frames) / unit));
}

RURWin* APS_DocumentForWindow(WindowRef window)
{
    if (!window)
        return nullptr;
    const int16_t i = FindMyWindow(window);
    return i >= 0 ? &gafmWin[i] : nullptr;
}

RURRegion* APS_FindRegion(RURWin* win, int16_t regionID)
{
    if (!win)
        return nullptr;
    for (int16_t i = 0; i < win->regionCount && i < kMaxRegions; ++i)
        if (win->regions[i].regionID == regionID)
            return &win->regions[i];
    return nullptr;
}

void APS_RecomputeXFadeIn(PlaylistRecord*, int16_t)
{
}

void APS_RecomputeGap(PlaylistRecord*, int16_t)
{
}

void APS_RecomputeXFadeOut(PlaylistRecord*, int16_t)
{
}

void APS_ReleaseEventData(PlaylistEvent* event)
{
    if (!event)
        return;
    delete event->fadeIn;
    delete event->fadeOut;
    std::free(event->trackCDText);
    // Cleared pointers let a second call on the same event pass without freeing anything twice.
    event->fadeIn = nullptr;
    event->fadeOut = nullptr;
    event->trackCDText = nullptr;
}

void APS_DisposeUndoHistory(PlaylistRecord* playlist)
{
    if (!playlist)
        return;
    // From the current snapshot to the newest (redo steps), then back through every older one.
    Handle h = playlist->undoCurrent;
    // In a snapshot undoCurrent leads to the newer one. With snapshots A, B, C from oldest to
    // newest and B current, this climbs to C, and the next loop frees C, B and A.
    while (Snapshot(h) && Snapshot(h)->undoCurrent)
        h = Snapshot(h)->undoCurrent;
    while (PlaylistRecord* s = Snapshot(h))
    {
        // The link is stored inside the snapshot, so it must be read before the handle is disposed
        // of.
        Handle older = s->undoOlder;
        ReleaseOwned(s);
        DisposeHandle(h);
        h = older;
    }
    playlist->undoCurrent = nullptr;
    playlist->undoOlder = nullptr;
}

void APS_ReleasePlaylistRecord(PlaylistRecord* playlist)
{
    if (!playlist)
        return;
    if (currPL == playlist)
        currPL = nullptr;
    // Plug-in menus and state are shared between the live events and the snapshots: release each once.
    std::set<MenuRef> menus;
    std::set<Ptr> states;
    // This has to come before the history and events are released, since they hold the only
    // pointers followed here to the menus and state.
    CollectShared(playlist, &menus, &states);
    for (Handle h = playlist->undoCurrent; Snapshot(h); h = Snapshot(h)->undoCurrent)
        CollectShared(Snapshot(h), &menus, &states);
    // The loop above covered the current snapshot and the newer ones, so this walk begins one step
    // older.
    for (Handle h = Snapshot(playlist->undoCurrent) ? Snapshot(playlist->undoCurrent)->undoOlder : nullptr;
         Snapshot(h); h = Snapshot(h)->undoOlder)
        CollectShared(Snapshot(h), &menus, &states);
    APS_DisposeUndoHistory(playlist);
    ReleaseOwned(playlist);
    // By now no event or snapshot record that referred to these is left.
    for (MenuRef m : menus)
        DisposeMenu(m); // also takes it out of the menu list
    for (Ptr p : states)
        DisposePtr(p);
    std::free(playlist->discCDText);
    std::free(playlist);
}
