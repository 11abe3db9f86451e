// Drops on the playlist window: rows of its event list moved, regions and whole documents of the
// Contents list added, audio files opened and added.

#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/events_upcalls.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_databrowser.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/aps_plwindow_internal.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

using namespace plwindow;

namespace plwindow
{

// Compares the document with the one behind the playlist's first event, which can stand for the
// whole list because dropped regions pass this check before they are added. The first mismatch
// shows its message and ends the test.
bool SameFormat(const PlaylistRecord* p, RURWin* doc)
{
    // Tested before the empty-list shortcut, so a 32-bit document is refused even when the
    // playlist has no events.
    if (doc->bits == 32)
    {
        ErrMessText("Zeph™ does not support 32-bit playlists.", 0);
        return false;
    }
    if (p->eventCount == 0)
        return true;
    RURWin* first = APS_DocumentForWindow(APS_GetEvent(p, 0)->sourceWindow);
    if (!first)
        return true;
    // A document without an edit list counts as mono, here and in the comparison below.
    const int16_t channels = first->editList ? first->editList->channels : 1;
    if ((doc->editList ? doc->editList->channels : 1) != channels)
    {
        ErrMessText(channels == 2
                        ? "The playlist is stereo.  You may only add stereo regions to this playlist."
                        : "The playlist is mono.  You may only add mono regions to this playlist.",
                    0);
        return false;
    }
    if (doc->bits != first->bits)
    {
        ErrMessText("You may not mix 16 and 24-bit regions in the playlist.", 0);
        return false;
    }
    if (doc->rate != first->rate)
    {
        ErrMessText("You may not mix different sample rates in the playlist.", 0);
        return false;
    }
    return true;
}

} // namespace plwindow

namespace
{

// Adds the region first and then, for a drop on a row, reuses the row-move branch of MyReceiver to
// bring it into place.
void AddRegion(PlaylistRecord* p, int16_t docIndex, int16_t regionIndex)
{
    for (int16_t i = 0; i < p->eventCount; ++i)
        APS_GetEvent(p, i)->selected = 0;
    SD_SelectDoor(p->timeline, -1, false);
    if (APS_AddRegionToPlaylist(p, docIndex, regionIndex) != 1)
        return;
    // The new event is the last one, so its 1-based row number equals eventCount. With 5 events
    // and a drop at 2, the new event is passed as 6, moves from index 5 to 2, and gDestinationPart
    // becomes 3, so the document's next region lands right behind it.
    if (gDestinationPart != -1)
        MyReceiver(uint32_t(p->eventCount));
    // Recorded after the move, so adding and placing the event make one undo step.
    APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    APS_RebuildPlaylistDB(p);
    APS_DrawPlaylist(p, 1);
}

} // namespace

// Takes two kinds of reference. Below kListIDBase it is a 1-based row number, and that row moves
// to gDestinationPart. Otherwise DecodeID splits it into a document index and a region, where
// region -1 means the whole document. The result is 0 on every path, so it tells the caller
// nothing about a refusal.
int16_t MyReceiver(uint32_t reference)
{
    PlaylistRecord* p = currPL;
    if (reference < kListIDBase)
    {
        if (!p || reference < 1 || int32_t(reference) > p->eventCount)
            return 0;
        const int16_t i = int16_t(reference - 1);
        int16_t d = gDestinationPart;
        // A destination outside the list counts as -1, the end. The value eventCount is allowed
        // and means the end too.
        if (d < -1 || d > p->eventCount)
            d = -1;
        // Moving up, the event lands at d itself. When d equals i neither branch runs and the
        // event keeps its place.
        if (d >= 0 && d < i)
        {
            APS_MovePlaylistEvent(p, i, d);
            APS_GetEvent(p, d)->selected = 1;
            ++gDestinationPart;
        }
        else if (d == -1 || i < d)
        {
            // Moving down, taking the event out shifts the rows in between up by one, so it lands
            // at to - 1. Index 1 dropped at 4 ends at 3; with 6 events and d at -1, to is 6 and
            // the event ends at 5.
            const int16_t to = d == -1 ? p->eventCount : d;
            APS_MovePlaylistEvent(p, i, to);
            if (PlaylistEvent* e = APS_GetEvent(p, int16_t(to - 1)))
                e->selected = 1;
        }
        p->modified = 1;
        RUR_MaintainMenus();
        APS_RebuildPlaylistDB(p);
        APS_ValidatePlaylist(p, 0);
        APS_DrawPlaylist(p, 1);
        return 0;
    }
    int16_t docIndex = -1, region = -1;
    DecodeID(reference, &docIndex, &region);
    // The index is checked before it is used on gafmWin.
    if (gRMLMode != 0 || docIndex < 0 || docIndex >= numRURWin)
        return 0;
    RURWin* doc = &gafmWin[docIndex];
    // A whole document is added region by region, so one without regions first gets a region over
    // its full length.
    if (region == -1 && doc->regionCount == 0)
    {
        Str255 title{};
        GetWTitle(doc->window, title);
        char name[64];
        // The title is a Pascal string, with its length in the first byte and no terminator; the
        // copy is cut to 63 characters.
        std::snprintf(name, sizeof name, "%.*s", int(title[0]), reinterpret_cast<const char*>(title + 1));
        if (RUR_NewRegion(doc, 0, doc->editList ? doc->editList->length : 0, 0, 0, name, false, false) > 0)
        {
            RURWinToUpdate = docIndex;
            RUR_WinMakeUndoable(doc, "New Region", 0, 0, false);
        }
    }
    if (!p)
        return 0;
    // Only additions stop here; row moves have already returned above and still work during
    // playback.
    if (Playing())
    {
        ErrMessText(
            "Zeph™ is unable to add a playlist event during playback.  Please stop audio playback before "
            "attempting to add a playlist event.",
            0);
        return 0;
    }
    // Format belongs to the document, so one check covers all its regions.
    if (!SameFormat(p, doc))
        return 0;
    if (region == -1)
    {
        const int16_t count = doc->regionCount;
        for (int16_t r = 0; r < count; ++r)
            AddRegion(p, docIndex, r);
    }
    else
    {
        // The reference carries a region id, while AddRegion wants an index; a negative result
        // means no such region, and nothing is added.
        const int16_t r = RUR_FindRegion(doc, region);
        if (r >= 0)
            AddRegion(p, docIndex, r);
    }
    return 0;
}

// The drop position in the event list: the event before which dropped items go (the row under the
// pointer), -1 below the last row or outside the list.
int16_t DropPosition(PlaylistRecord* p)
{
    HIContentsList* list = p && p->eventList ? HIContentsList_FromControl(p->eventList) : nullptr;
    if (!list || !p->showList)
        return -1;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // GetMouse answers in the current port's coordinates, so the playlist window's port is set for
    // the call and the old one restored.
    SetPort(GetWindowPort(p->window));
    Point mouse{};
    GetMouse(&mouse);
    SetPort(saved);
    int32_t row = -1;
    if (list->rowsList->FindPart(mouse, &row) != 1 || row < 0 || row >= p->eventCount)
        return -1;
    return int16_t(row);
}

namespace
{

// A file without a type (files here carry none unless they were given one) is taken as audio by the
// ending of its name: the four accepted types' usual endings.
bool AudioFileName(const unsigned char* name)
{
    std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    for (const char* ending : {".wav", ".wave", ".aif", ".aiff", ".aifc", ".sd2"})
    {
        const std::string e = ending;
        // The strict comparison rejects a name that is nothing but an ending, such as ".wav".
        if (n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

} // namespace

// Runs through the items from last to first and hands each to MyReceiver, with gDestinationPart
// carrying the drop position.
OSErr MyDragReceiveHandler(WindowRef, void*, DragRef drag)
{
    uint16_t count = 0;
    CountDragItems(drag, &count);
    gDestinationPart = DropPosition(currPL);
    int16_t insertion = gDestinationPart;
    uint32_t last = 0;
    int16_t moved = 0;
    bool firstBefore = false;
    for (uint16_t k = count; k >= 1; --k)
    {
        DragItemRef ref = 0;
        if (GetDragItemReferenceNumber(drag, k, &ref) != noErr)
            continue;
        FlavorFlags flags = 0;
        if (GetFlavorFlags(drag, ref, kFlavorZeph, &flags) == noErr)
        {
            uint32_t reference = ref;
            if (reference < kListIDBase)
            {
                if (moved == 0)
                    firstBefore = insertion == -1 || int32_t(reference) - 1 < insertion;
                // The rows still to come have moved up by one for each row already moved after them.
                if (firstBefore)
                    reference = uint32_t(int32_t(reference) - moved);
            }
            // Set again for each item, because MyReceiver may have advanced it.
            gDestinationPart = insertion;
            MyReceiver(reference);
            if (ref < kListIDBase)
            {
                ++moved;
                // Rows moved up fill successive places: rows 5 and 6, handled in that order and
                // dropped at index 1, go to 1 and 2.
                if (!firstBefore)
                    ++insertion;
            }
            last = ref;
            continue;
        }
        HFSFlavor hfs{};
        Size size = sizeof hfs;
        const APSFileImporter importFile = TheEventsUpcalls().shell.importFile;
        if (importFile && GetFlavorData(drag, ref, kDragFlavorTypeHFS, &hfs, &size, 0) == noErr)
        {
            const OSType t = hfs.fileType;
            if (t == C("AIFF") || t == C("Sd2f") || t == C("WAVE") || t == C(".WAV") ||
                (t == 0 && AudioFileName(hfs.fileSpec.name)))
            {
                // A negative result means no document was opened. Otherwise region -1 sends the
                // whole document down the same path as one dragged from the Contents list.
                const int16_t document = importFile(&hfs.fileSpec);
                if (document >= 0)
                    MyReceiver(CreateID(document, -1));
            }
        }
        last = ref;
    }
    HideDragHilite(drag);
    if (currPL && currPL->window)
    {
        SelectWindow(currPL->window);
        gPlaylistIsFront = 1;
        // MyReceiver records no undo step for a row move, so this one covers all the rows of the
        // drag; added regions record theirs in AddRegion.
        if (last != 0 && last < kListIDBase)
            APS_PlaylistMakeUndoable(currPL, "Rearrange Playlist", 0, 0);
    }
    // A position left behind would make a later AddRegion move its new event there.
    gDestinationPart = -1;
    return noErr;
}
