#include "editor/documents/rur_win_undo.h"

#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_view_hooks.h"
#include "editor/documents/rur_win.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/MacWindows.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

int32_t gUndoStepLimit = 200; // the preferences' default, kDefaultUndoStepLimit
int32_t gUndoFailAllocation = 0;
// The deferred full redraw the main loop serves; -1 when none.
int16_t RURWinToUpdate = -1;

namespace
{

constexpr const char* kOriginal = "to Original";
constexpr size_t kUndoNameBlock = 256;

// Guards every chain and the live records' undo state between a processing thread recording a
// snapshot and the main thread undoing or redoing.
std::mutex& UndoLock()
{
    static std::mutex lock;
    return lock;
}

// Static initialisation runs on the main thread.
const std::thread::id sMainThread = std::this_thread::get_id();

bool OnMainThread()
{
    return std::this_thread::get_id() == sMainThread && !APM_InMT();
}

// True when the allocation being made is the one a test asked to fail.
bool InjectedFailure()
{
    if (gUndoFailAllocation <= 0)
        return false;
    return --gUndoFailAllocation == 0;
}

char* NewNameBlock()
{
    if (InjectedFailure())
        return nullptr;
    return ZephNewPtr(kUndoNameBlock);
}

void FreeSnapshot(RURWin* snapshot)
{
    if (!snapshot)
        return;
    for (int i = 0; i < kMaxMarkers; ++i)
        ZephDisposePtr(snapshot->markers[i].name);
    for (int i = 0; i < kMaxRegions; ++i)
        ZephDisposePtr(snapshot->regions[i].name);
    // The audio files belong to the document and the other snapshots: only the list's own memory goes.
    AAM_Kill(snapshot->editList, false);
    ZephDisposePtr(reinterpret_cast<Ptr>(snapshot));
}

// Releases the snapshots after `from` (the redo branch), leaving `from` the newest.
void FreeNewer(RURWin* from)
{
    RURWin* s = from->undoNewest;
    from->undoNewest = nullptr;
    while (s)
    {
        RURWin* next = s->undoNewest;
        FreeSnapshot(s);
        s = next;
    }
}

RURWin* Oldest(const RURWin* document)
{
    RURWin* s = document->undoNewest;
    while (s && s->undoOlder)
        s = s->undoOlder;
    return s;
}

// Keeps the chain within gUndoStepLimit by releasing the oldest snapshots after the first.
void TrimChain(RURWin* document)
{
    const int32_t limit = gUndoStepLimit < 2 ? 2 : gUndoStepLimit;
    while (RUR_UndoChainLength(document) > limit)
    {
        RURWin* first = Oldest(document);
        RURWin* second = first ? first->undoNewest : nullptr;
        if (!second || second == document->undoNewest)
            return;
        first->undoNewest = second->undoNewest;
        if (second->undoNewest)
            second->undoNewest->undoOlder = first;
        FreeSnapshot(second);
    }
}

struct PostedWork
{
    RURWin* document;
    WindowRef window;
    bool original;
    bool dropOverview;
    bool audioChanged;
};

std::mutex& PostedLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<PostedWork>& Posted()
{
    static std::vector<PostedWork> work;
    return work;
}

int16_t IndexOf(const RURWin* document, WindowRef window)
{
    if (window)
        return FindMyWindow(window);
    if (!gafmWin || document < gafmWin || document >= gafmWin + numRURWin)
        return -1;
    return int16_t(document - gafmWin);
}

// The part of recording a snapshot that touches the window and its drawing: main thread.
void WindowWork(RURWin* w, const PostedWork& work)
{
    if (!work.original && w->window)
        SetWindowModified(w->window, true);
    if (work.dropOverview && w->reduxCopy)
    {
        ZephDisposePtr(w->reduxCopy);
        w->reduxCopy = nullptr;
        w->reduxCopyBlocks = 0;
    }
    w->modified = 1;
    // Changed audio has a new highest level (lower after a cut in gain too): measured from the overview
    // before the placard shows it.
    if (work.audioChanged && !w->hidden && w->editList)
        RUR_ComputeWinMax(w);
    // The lists of markers, loops, regions and steps show what the step recorded (a marker just added,
    // a region renamed).
    if (!w->hidden)
        RUR_ViewUpdateLists(w);
    RUR_ViewUpdateMaxPlacard(w);
    w->drawnStart = w->drawnEnd = -1;
    w->redrawOverview = 1;
    w->redrawMode = -1;
    if (w->window)
    {
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        RUR_ViewDrawSamplesInWindow(w, w->window, &port, w->viewStart, w->viewEnd,
                                    w->editList ? w->editList->channels : 1, nullptr);
    }
    const int16_t index = IndexOf(w, w->window);
    if (index >= 0)
        RURWinToUpdate = index;
}

// After undo or redo: the overview copy follows the restored edit list, and the placard the level.
void AfterMove(RURWin* document)
{
    // The window's rate follows the restored edit list's (a rate conversion changes both).
    if (document->editList && document->editList->rate > 0.0)
        document->rate = document->editList->rate;
    document->drawnStart = document->drawnEnd = -1;
    document->redrawOverview = 1;
    document->modified = 1;
    if (document->reduxCopy)
    {
        ZephDisposePtr(document->reduxCopy);
        document->reduxCopy = nullptr;
        document->reduxCopyBlocks = 0;
    }
    // The restored audio's highest level, measured from its overview: the snapshot's may be stale.
    if (!document->hidden && document->editList)
        RUR_ComputeWinMax(document);
    RUR_ViewUpdateMaxPlacard(document);
}

} // namespace

int16_t RUR_CopyWinData(const RURWin* source, RURWin* destination)
{
    // Build everything that needs memory first: the edit list and the name blocks the destination's
    // slots lack. Nothing of the destination changes until all of it is there.
    std::vector<char*> markerBlocks(size_t(source->markerCount), nullptr);
    std::vector<char*> regionBlocks(size_t(source->regionCount), nullptr);
    auto freeBlocks = [&]()
    {
        for (char* b : markerBlocks)
            ZephDisposePtr(b);
        for (char* b : regionBlocks)
            ZephDisposePtr(b);
    };
    for (int16_t i = 0; i < source->markerCount; ++i)
        if (!destination->markers[i].name && !(markerBlocks[size_t(i)] = NewNameBlock()))
        {
            freeBlocks();
            ErrMessText("Not enough memory to undo this action.", 0);
            return -1;
        }
    for (int16_t i = 0; i < source->regionCount; ++i)
        if (!destination->regions[i].name && !(regionBlocks[size_t(i)] = NewNameBlock()))
        {
            freeBlocks();
            ErrMessText("Not enough memory to undo this action.", 0);
            return -1;
        }

    AAMEditList* list = InjectedFailure() ? nullptr : AAM_New();
    if (!list)
    {
        freeBlocks();
        ErrMessText("Not enough memory to undo this action.", 0);
        return -1;
    }
    const AAMEditList* from = source->editList;
    if (from)
    {
        list->length = from->length;
        list->rate = from->rate;
        list->rootKey = from->rootKey;
        list->lowKey = from->lowKey;
        list->highKey = from->highKey;
        list->channels = from->channels;
        // The edits in one block, in order. The list is new and nobody else reads it, so this needs
        // none of the hand-off with playback that adding to a document's list takes.
        if (from->editCount > 0)
        {
            const Size bytes = Size(sizeof(AAMEdit)) * from->editCount;
            bool grew = false;
            if (!InjectedFailure())
            {
                HUnlock(list->edits);
                SetHandleSize(list->edits, bytes);
                grew = MemError() == noErr;
                HLock(list->edits);
            }
            if (!grew)
            {
                AAM_Kill(list, false);
                freeBlocks();
                ErrMessText("Not enough memory to undo this action.  (copying edits)", 0);
                return -1;
            }
            std::memcpy(*list->edits, *from->edits, size_t(bytes));
            list->editCount = from->editCount;
        }
    }

    // Commit: no allocation from here on. A live document's list (undo and redo, main thread) is
    // changed only while no playback buffer callback walks it; a snapshot being filled on a processing
    // thread is read by nobody else.
    std::optional<EditListChange> change;
    if (OnMainThread())
        change.emplace();
    std::memcpy(destination->undoName, source->undoName, sizeof destination->undoName);
    destination->undoTime = source->undoTime;
    destination->undoStart = source->undoStart;
    destination->undoLength = source->undoLength;
    destination->viewStart = source->viewStart;
    destination->viewEnd = source->viewEnd;
    destination->selStart = source->selStart;
    destination->selEnd = source->selEnd;
    destination->redrawMode = source->redrawMode;
    destination->markersSorted = source->markersSorted;
    destination->regionsSorted = source->regionsSorted;
    destination->showOverview = source->showOverview;
    destination->audioEdited = source->audioEdited;
    destination->maxLevel = source->maxLevel;
    destination->timeOffset = source->timeOffset;
    destination->loopPlayback = source->loopPlayback;
    destination->waveColorIndex = source->waveColorIndex;
    destination->backColorIndex = source->backColorIndex;
    destination->loopColorIndex = source->loopColorIndex;
    destination->markerColorIndex = source->markerColorIndex;
    destination->regionColorIndex = source->regionColorIndex;

    for (int16_t i = 0; i < source->markerCount; ++i)
    {
        const RURMarker& s = source->markers[i];
        RURMarker& d = destination->markers[i];
        if (!d.name)
            d.name = markerBlocks[size_t(i)];
        std::memset(d.name, 0, kUndoNameBlock);
        if (s.name)
            std::strncpy(d.name, s.name, kUndoNameBlock - 1);
        d.markerID = s.markerID;
        d.position = s.position;
        d.cursorReference = s.cursorReference;
        d.followsEdits = s.followsEdits;
        d.spare = s.spare;
    }
    // Slots past the new count own no name, as the marker routines expect of unused slots.
    for (int i = source->markerCount; i < kMaxMarkers && destination->markers[i].name; ++i)
    {
        ZephDisposePtr(destination->markers[i].name);
        destination->markers[i].name = nullptr;
    }
    destination->markerCount = source->markerCount;

    for (int16_t i = 0; i < source->loopCount; ++i)
        destination->loops[i] = source->loops[i];
    destination->loopCount = source->loopCount;

    for (int16_t i = 0; i < source->regionCount; ++i)
    {
        const RURRegion& s = source->regions[i];
        RURRegion& d = destination->regions[i];
        if (!d.name)
            d.name = regionBlocks[size_t(i)];
        std::memset(d.name, 0, kUndoNameBlock);
        if (s.name)
            std::strncpy(d.name, s.name, kUndoNameBlock - 1);
        d.regionID = s.regionID;
        d.startMarkerID = s.startMarkerID;
        d.endMarkerID = s.endMarkerID;
        d.stamp1 = s.stamp1;
        d.stamp2 = s.stamp2;
        std::memcpy(d.isrc, s.isrc, sizeof d.isrc);
        d.emphasis = s.emphasis;
        d.copyProtect = s.copyProtect;
    }
    for (int i = source->regionCount; i < kMaxRegions && destination->regions[i].name; ++i)
    {
        ZephDisposePtr(destination->regions[i].name);
        destination->regions[i].name = nullptr;
    }
    destination->regionCount = source->regionCount;

    // The previous list's own memory goes; its audio files stay with the other lists.
    AAMEditList* old = destination->editList;
    destination->editList = list;
    AAM_Kill(old, false);
    return 0;
}

int16_t RUR_WinMakeUndoable(RURWin* document, const char* name, int32_t start, int32_t length,
                            Boolean audioChanged)
{
    if (!document)
        return -1;
    const bool original = name && std::strcmp(name, kOriginal) == 0;
    const bool mainThread = OnMainThread();
    {
        std::lock_guard<std::mutex> hold(UndoLock());
        RURWin* snapshot =
            InjectedFailure() ? nullptr : reinterpret_cast<RURWin*>(ZephNewPtrClear(sizeof(RURWin)));
        if (!snapshot)
        {
            ErrMessText(
                "There is not enough memory available to undo this action.  Try closing some windows or "
                "increasing Zeph's application RAM partition from the Finder.",
                0);
            return -1;
        }
        if (RUR_CopyWinData(document, snapshot) != 0)
        {
            FreeSnapshot(snapshot);
            ErrMessText("Zeph™ has run out of RAM and is unable to make the last operation undoable.", 0);
            return -1;
        }
        std::memset(snapshot->undoName, 0, sizeof snapshot->undoName);
        std::strncpy(snapshot->undoName, name ? name : "", sizeof snapshot->undoName - 1);
        snapshot->undoTime = int32_t(std::time(nullptr));
        snapshot->undoStart = start;
        snapshot->undoLength = length;

        // An edit after undo ends the redo branch: its snapshots are released now, not at close.
        RURWin* current = document->undoNewest;
        if (current)
        {
            FreeNewer(current);
            current->undoNewest = snapshot;
        }
        snapshot->undoOlder = current;
        snapshot->undoNewest = nullptr;
        document->undoOlder = nullptr;
        document->undoNewest = snapshot;
        TrimChain(document);
    }

    const PostedWork work{document, document->window, original, length > 0 && audioChanged,
                          audioChanged != 0};
    if (mainThread)
        WindowWork(document, work);
    else
    {
        std::lock_guard<std::mutex> hold(PostedLock());
        Posted().push_back(work);
    }
    return 0;
}

void RUR_ServePostedUndoWork()
{
    std::vector<PostedWork> work;
    {
        std::lock_guard<std::mutex> hold(PostedLock());
        work.swap(Posted());
    }
    for (const PostedWork& w : work)
    {
        // The document may have moved in the table or closed since the work was posted.
        const int16_t index = IndexOf(w.document, w.window);
        if (index >= 0)
            WindowWork(&gafmWin[index], w);
    }
}

int16_t RUR_WinUndo(RURWin* document)
{
    std::lock_guard<std::mutex> hold(UndoLock());
    RURWin* current = document ? document->undoNewest : nullptr;
    if (!current || !current->undoOlder)
        return 0;
    const int32_t viewStart = current->viewStart, viewEnd = current->viewEnd;
    const int32_t selStart = current->undoStart, selEnd = current->undoStart + current->undoLength;
    const int16_t loopPlayback = current->loopPlayback;
    const uint8_t showOverview = current->showOverview;
    if (RUR_CopyWinData(current->undoOlder, document) != 0)
        return -1;
    document->undoNewest = current->undoOlder;
    document->loopPlayback = loopPlayback;
    document->showOverview = showOverview;
    if (!kbdSHIFT)
    {
        // Show where the undone action happened. The selection's end is exclusive ([start, end), as
        // every process and edit takes it), so an action that reached the document's end selects up to
        // its length: ending it on the last frame would leave that frame out of the next process. The
        // view's end is the last frame shown.
        const int32_t length = document->editList->length;
        document->viewStart = viewStart;
        document->viewEnd = viewEnd;
        document->selStart = selStart;
        document->selEnd = selEnd;
        if (document->selEnd > length)
            document->selEnd = length;
        if (document->viewEnd >= length)
            document->viewEnd = length - 1;
        if (document->selStart > document->selEnd)
            document->selStart = document->selEnd < 0 ? 0 : document->selEnd;
        if (document->selEnd < document->selStart)
            document->selEnd = document->selStart;
    }
    AfterMove(document);
    return 0;
}

int16_t RUR_WinRedo(RURWin* document)
{
    std::lock_guard<std::mutex> hold(UndoLock());
    RURWin* current = document ? document->undoNewest : nullptr;
    if (!current || !current->undoNewest)
        return 0;
    const int32_t viewStart = document->viewStart, viewEnd = document->viewEnd;
    const int32_t selStart = document->selStart, selEnd = document->selEnd;
    const int16_t loopPlayback = document->loopPlayback;
    const uint8_t showOverview = document->showOverview;
    if (RUR_CopyWinData(current->undoNewest, document) != 0)
        return -1;
    document->undoNewest = current->undoNewest;
    document->loopPlayback = loopPlayback;
    document->showOverview = showOverview;
    if (kbdSHIFT)
    {
        const int32_t length = document->editList->length;
        document->viewStart = viewStart;
        document->viewEnd = viewEnd;
        document->selStart = selStart;
        document->selEnd = selEnd > length ? length : selEnd;
    }
    AfterMove(document);
    return 0;
}

RURWin* RUR_WinDetachRedo(RURWin* document)
{
    std::lock_guard<std::mutex> hold(UndoLock());
    RURWin* current = document ? document->undoNewest : nullptr;
    if (!current)
        return nullptr;
    RURWin* detached = current->undoNewest;
    current->undoNewest = nullptr;
    return detached;
}

void RUR_WinRestoreRedo(RURWin* document, RURWin* detached)
{
    std::lock_guard<std::mutex> hold(UndoLock());
    RURWin* current = document ? document->undoNewest : nullptr;
    if (current)
        FreeNewer(current);
    if (!detached)
        return;
    if (!current)
    {
        // No chain to hang them on: they are released.
        while (detached)
        {
            RURWin* next = detached->undoNewest;
            FreeSnapshot(detached);
            detached = next;
        }
        return;
    }
    current->undoNewest = detached;
    detached->undoOlder = current;
}

RURWin* RUR_GetFirstEdit(const RURWin* document)
{
    if (!document)
        return nullptr;
    std::lock_guard<std::mutex> hold(UndoLock());
    return Oldest(document);
}

int32_t RUR_UndoChainLength(const RURWin* document)
{
    int32_t n = 0;
    for (const RURWin* s = Oldest(document); s; s = s->undoNewest)
        ++n;
    return n;
}

int32_t RUR_UndoChainPosition(const RURWin* document)
{
    int32_t n = 0;
    for (const RURWin* s = document->undoNewest; s; s = s->undoOlder)
        ++n;
    return n;
}

void RUR_WinDisposeUndoChain(RURWin* document)
{
    if (!document)
        return;
    std::lock_guard<std::mutex> hold(UndoLock());
    RURWin* s = Oldest(document);
    while (s)
    {
        RURWin* next = s->undoNewest;
        FreeSnapshot(s);
        s = next;
    }
    document->undoNewest = document->undoOlder = nullptr;
}
