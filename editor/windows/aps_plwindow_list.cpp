// The playlist's event list (a Data Browser list view): its columns, its data and notification
// callbacks, the drag of rows, the crossfade cells' thumbnails, and its rows and selection kept in
// step with the doors.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/aps_plwindow_internal.h"
#include "editor/windows/rur_contents_list.h"
#include "editor/windows/rur_window_events.h"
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
#include <cmath>
#include <cstdio>
#include <vector>

using namespace plwindow;

// Serves the event list of a playlist: each cell's text is worked out on request from an event and
// the door at the same index. Row ids are event indexes plus one, and the callbacks turn an id
// back into an index before looking anything up. APS_ConfigureDatabrowser installs callbacks and
// columns; RebuildList then replaces the rows and sets their selection from the playlist, while
// DoorsFollowList carries a clicked selection back to the doors. gSyncingBrowser is set during a
// rebuild so that selection notices arriving then are not followed.
Boolean APS_EventCellText(const PlaylistRecord* p, int16_t index, OSType column, char* text, size_t size)
{
    const PlaylistEvent* e = APS_GetEvent(p, index);
    const SDDoor* d = p && p->timeline ? SD_GetDoor(p->timeline, index) : nullptr;
    if (!e || !d || size < 2)
        return false;
    text[0] = 0;
    char t[40];
    auto time = [&](double frames)
    {
        TimeText(p, std::trunc(frames), plUnitsV, t, true);
        std::snprintf(text, size, "%s", t);
    };
    // The first row has no previous door and the last no next one; their crossfade times then read
    // as zero.
    const SDDoor* prev = index > 0 ? SD_GetDoor(p->timeline, int16_t(index - 1)) : nullptr;
    const SDDoor* next = index + 1 < p->eventCount ? SD_GetDoor(p->timeline, int16_t(index + 1)) : nullptr;
    switch (column)
    {
    case C("trak"):
        std::snprintf(text, size, "%ld", long(index + 1));
        break;
    case C("name"):
        std::snprintf(text, size, "%.32s", e->name);
        break;
    case C("tsof"):
        time(d->trackOffset);
        break;
    case C("strt"):
        time(d->start);
        break;
    case C("end "):
        time(d->end);
        break;
    case C("dura"):
        time(d->end - d->start);
        break;
    // The offset is shown with its sign turned: -88200 frames reads as a pause of 88200, two
    // seconds at 44100 Hz.
    case C("gap "):
        time(-d->pauseOffset);
        break;
    // The overlap with the previous door. If that door ends at frame 441000 and this one starts at
    // 396900, it is 44100 frames; doors that do not meet give a negative difference, which is held
    // at zero.
    case C("xfit"):
        time(prev ? std::max(0.0, prev->end - d->start) : 0.0);
        break;
    case C("xfot"):
        time(next ? std::max(0.0, d->end - next->start) : 0.0);
        break;
    case C("gain"):
    {
        const double unity = UnityGain(p);
        // The stored gain is relative to UnityGain: half of unity gives -6.0dB, unity itself
        // +0.0dB. Zero or less has no logarithm and shows as -96.0dB.
        const double factor = e->gain / unity;
        std::snprintf(text, size, "%+2.1fdB", factor > 0 ? 20.0 * std::log10(factor) : -96.0);
        break;
    }
    case C("isrc"):
    {
        // A Pascal string, its length in the first byte. Positions past its end, or all twelve
        // when the event has no CD text, become spaces, so the dashes keep their places.
        const unsigned char* code = e->trackCDText ? e->trackCDText->code : nullptr;
        char c[12];
        for (int i = 0; i < 12; ++i)
            c[i] = code && i < code[0] ? char(code[1 + i]) : ' ';
        std::snprintf(text, size, "%c%c-%c%c%c-%c%c-%c%c%c%c%c", c[0], c[1], c[2], c[3], c[4], c[5], c[6],
                      c[7], c[8], c[9], c[10], c[11]);
        break;
    }
    case C("emph"):
        std::snprintf(text, size, "%s", e->emphasis ? "X" : "");
        break;
    case C("copy"):
        std::snprintf(text, size, "%s", e->copyProtect ? "X" : "");
        break;
    case C("cdtx"):
        std::snprintf(text, size, "%s", e->cdTextEnabled ? "X" : "");
        break;
    // The two crossfade shape columns land here as well: they have no text and are painted by
    // MyCustomDrawCallback.
    default:
        return false;
    }
    return true;
}

namespace
{
// The colour table's entry the crossfade thumbnails are drawn in.
constexpr int16_t kThumbnailColor = 14;

// One column: its id, which is also the property the callbacks are asked for, its title and its
// width limits. The table's order matters, as lastClickColumn is used as an index into it.
struct Column
{
    OSType id;
    const char* title;
    uint16_t minWidth;
    uint16_t maxWidth;
};

// The list's sixteen columns, in order.
constexpr Column kColumns[] = {
    {platform::FourCC("trak"), "#", 46, 46},           {platform::FourCC("name"), "Name", 100, 180},
    {platform::FourCC("tsof"), "TS Offset", 106, 106}, {platform::FourCC("strt"), "Start", 98, 98},
    {platform::FourCC("end "), "End", 98, 98},         {platform::FourCC("dura"), "Duration", 98, 98},
    {platform::FourCC("gap "), "Gap/Pause", 98, 98},   {platform::FourCC("xfis"), "I-XF", 50, 50},
    {platform::FourCC("xfos"), "O-XF", 50, 50},        {platform::FourCC("xfit"), "I-XF-T", 98, 98},
    {platform::FourCC("xfot"), "O-XF-T", 98, 98},      {platform::FourCC("gain"), "Gain", 72, 72},
    {platform::FourCC("isrc"), "ISRC", 132, 132},      {platform::FourCC("emph"), "Emp", 46, 46},
    {platform::FourCC("copy"), "CP", 40, 40},          {platform::FourCC("cdtx"), "CDTXT", 60, 60},
};

} // namespace

// Answers both directions of the list's data exchange. With setValue the typed text goes to the
// edit hook, or is refused when none is set; otherwise the answer is written through itemData,
// whose type depends on the property: a Boolean for the state questions, a CFStringRef for a
// cell's text.
OSStatus PLDB_itemDataCallback(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property,
                               void* itemData, Boolean setValue)
{
    PlaylistRecord* p = FromList(list);
    // Item 0 stands for no row, so no index can be derived from it; the request is accepted and
    // nothing is written.
    if (item == 0 || !p)
        return noErr;
    const int16_t index = int16_t(item - 1);
    if (setValue)
    {
        CFStringRef s = itemData ? *static_cast<CFStringRef*>(itemData) : nullptr;
        char text[256] = {};
        if (s)
            CFStringGetCString(s, text, sizeof text, kCFStringEncodingUTF8);
        auto editCell = RUR_WindowEvents().editEventCell;
        return editCell ? editCell(p, index, property, text) : OSStatus(errDataBrowserPropertyNotSupported);
    }
    switch (property)
    {
    case kDataBrowserItemIsActiveProperty:
    case kDataBrowserItemIsSelectableProperty:
    case kDataBrowserContainerIsOpenableProperty:
        *static_cast<Boolean*>(itemData) = true;
        return noErr;
    case kDataBrowserItemIsContainerProperty:
        *static_cast<Boolean*>(itemData) = false;
        return noErr;
    case kDataBrowserItemIsEditableProperty:
    {
        // The question names a row but no column, so the column of the last click decides. The
        // track number, the crossfade shapes and the three flags are not editable as text.
        HIContentsList* l = HIContentsList_FromControl(list);
        OSType column = 0;
        // Checked against both ends of the table. Outside it column stays 0, which makes the cell
        // read-only and leaves the remembered column as it was.
        if (l && l->lastClickColumn >= 0 && size_t(l->lastClickColumn) < std::size(kColumns))
            column = kColumns[size_t(l->lastClickColumn)].id;
        if (column)
            gLastDataBrowserColumnFiddle = column;
        *static_cast<Boolean*>(itemData) =
            column == C("name") || column == C("tsof") || column == C("strt") || column == C("end ") ||
            column == C("dura") || column == C("gap ") || column == C("xfit") || column == C("xfot") ||
            column == C("gain") || column == C("isrc");
        return noErr;
    }
    default:
        break;
    }
    char text[128];
    if (!APS_EventCellText(p, index, property, text, sizeof text))
        return errDataBrowserPropertyNotSupported;
    *static_cast<CFStringRef*>(itemData) = Str(text);
    return noErr;
}

void PLDB_itemNotificationCallback(ControlRef list, DataBrowserItemID item,
                                   DataBrowserItemNotification message)
{
    PlaylistRecord* p = FromList(list);
    switch (message)
    {
    case kDataBrowserEditStarted:
        gEditingTextInDrawer = 1;
        break;
    case kDataBrowserEditStopped:
        gEditingTextInDrawer = 0;
        break;
    case kDataBrowserItemDoubleClicked:
        if (p)
        {
            HIContentsList* l = HIContentsList_FromControl(list);
            if (l && l->lastClickColumn >= 0 && size_t(l->lastClickColumn) < std::size(kColumns))
            {
                gLastDataBrowserColumnFiddle = kColumns[size_t(l->lastClickColumn)].id;
                if (auto doubleClick = RUR_WindowEvents().eventCellDoubleClick)
                    doubleClick(p, list, item, gLastDataBrowserColumnFiddle);
            }
        }
        break;
    case kDataBrowserItemSelected:
        // During RebuildList the rows change under program control; following them then would
        // write a half-built selection into the doors.
        if (!gSyncingBrowser && p && p->timeline)
        {
            // The list's click selects this row only, unless it extended the selection.
            DoorsFollowList(p);
            // While nothing plays, the play position jumps to the selected event's start,
            // converted from frames to seconds. During playback it is left alone.
            if (!Playing())
                if (const SDDoor* d = SD_GetDoor(p->timeline, int16_t(item - 1)))
                    ThePlayback().render.gPLTime = float(d->start / Rate(p));
            gPLWDWantsRefresh = 1;
            APS_ServeRefreshRequest(p);
            if (p->window)
                ClearKeyboardFocus(p->window);
        }
        break;
    default:
        break;
    }
}

// Adds a dragged row in two forms: its row number as text, and an id made from its source document
// and region. Both flavours are visible to this application only. A row without an event returns
// false and adds nothing.
Boolean PLDB_addDragItemCallback(ControlRef, DragRef drag, DataBrowserItemID item, DragItemRef* itemRef)
{
    PlaylistRecord* p = currPL;
    const PlaylistEvent* e = APS_GetEvent(p, int16_t(item - 1));
    if (!e)
        return false;
    *itemRef = item;
    char text[64];
    // Row 3 gives "3, trak" and a newline, eight characters; n leaves out the terminating null, so
    // that is not part of the flavour.
    const int n = std::snprintf(text, sizeof text, "%u, trak\n", unsigned(item));
    AddDragItemFlavor(drag, item, kFlavorZeph, text, n, flavorSenderOnly);
    const int16_t doc = FindMyWindow(e->sourceWindow);
    const uint32_t id = CreateID(doc, e->regionID);
    AddDragItemFlavor(drag, item, kFlavorItem, &id, sizeof id, flavorSenderOnly);
    return true;
}

void APS_ConfigureDatabrowser(PlaylistRecord* p)
{
    ControlRef list = p->eventList;
    DataBrowserCallbacks callbacks{};
    callbacks.itemDataCallback = PLDB_itemDataCallback;
    callbacks.itemNotificationCallback = PLDB_itemNotificationCallback;
    callbacks.addDragItemCallback = PLDB_addDragItemCallback;
    // A failure here is reported, but the columns are still added.
    if (HIContentsList_SetCallbacks(list, &callbacks) != noErr)
        FileErrorText(-1, "Adding callbacks to data browser.");
    DataBrowserCustomCallbacks custom{};
    custom.drawItemCallback = MyCustomDrawCallback;
    HIContentsList_SetCustomCallbacks(list, &custom);
    for (const Column& column : kColumns)
    {
        DataBrowserListViewColumnDesc desc;
        Str255 title;
        ToPascal(column.title, title);
        CFStringRef s = SetupColumn(&desc, title, column.id, column.minWidth, column.maxWidth);
        // The crossfade shapes are drawn, not written.
        if (column.id == C("xfis") || column.id == C("xfos"))
            desc.propertyDesc.propertyType = kDataBrowserCustomType;
        // Every column is flagged editable; the real decision is made later, when
        // PLDB_itemDataCallback is asked for kDataBrowserItemIsEditableProperty.
        desc.propertyDesc.propertyFlags = kDataBrowserPropertyIsEditable;
        HIContentsList_AddColumn(list, &desc, kDataBrowserListViewAppendColumn);
        // The title is released only after the call that adds the column has used it.
        CFRelease(s);
    }
}

// Paints the selection colour over the whole cell, then the fade in a square on top. An event
// without that envelope gets no thumbnail.
void MyCustomDrawCallback(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property,
                          DataBrowserItemState itemState, const Rect* rect, int16_t, Boolean)
{
    PlaylistRecord* p = FromList(list);
    const PlaylistEvent* e = p && item > 0 ? APS_GetEvent(p, int16_t(item - 1)) : nullptr;
    if (!rect || !e || (property != C("xfis") && property != C("xfos")))
        return;
    Rect cell = *rect;
    if (itemState & kDataBrowserItemIsSelected)
    {
        RGBForeColor(IsControlActive(list) ? &kHCLSelectedActive : &kHCLSelectedInactive);
        PaintRect(&cell);
        ForeColor(blackColor);
    }
    // The thumbnail fills the square in the middle of the cell.
    while (cell.right - cell.left > cell.bottom - cell.top)
    {
        // Each pass takes one pixel from both sides. A cell 50 wide and 17 high ends after 17
        // passes at 16 wide, so the result can be a pixel narrower than high.
        ++cell.left;
        --cell.right;
    }
    const Envelope* envelope = property == C("xfis") ? e->fadeIn : e->fadeOut;
    if (auto drawEnvelopeBox = APM_ProcessingRoutines().drawEnvelopeBox; envelope && drawEnvelopeBox)
        drawEnvelopeBox(envelope, cell, false, kThumbnailColor);
}

// The events' own selected flags decide here: they are written to the doors before the list is
// synchronised and the doors are redrawn.
void APS_SyncDBSelectionStates(PlaylistRecord* p)
{
    if (!p || !p->timeline || p->eventCount == 0)
        return;
    for (int16_t i = 0; i < p->eventCount; ++i)
        SD_SelectDoor(p->timeline, i, APS_GetEvent(p, i)->selected != 0);
    APS_SyncBrowserToWDSelectionStats(p);
    APS_RedrawDoors(p);
}

void APS_SyncWDToBrowserSelectionStats(PlaylistRecord* p)
{
    if (!p || !p->showWaveform)
        return;
    // Nothing is copied here; a request is left instead. One already pending, such as the 1 raised
    // by a row selection, is not overwritten.
    if (!gPLWDWantsRefresh)
        gPLWDWantsRefresh = 2;
}

namespace plwindow
{
// Replaces all rows instead of patching them, so that the ids run from 1 to eventCount again
// whatever happened to the events.
void RebuildList(PlaylistRecord* p)
{
    if (!p || !p->eventList)
        return;
    HIContentsList* l = HIContentsList_FromControl(p->eventList);
    if (!l)
        return;
    gSyncingBrowser = 1;
    // The ids are gathered before the removal, because removing rows changes the child list being
    // walked.
    std::vector<DataBrowserItemID> all;
    for (const auto& child : l->rowTree.children)
        all.push_back(child->info.itemID);
    if (!all.empty() &&
        HIContentsList_RemoveItems(p->eventList, 0, uint32_t(all.size()), all.data(), 0) != noErr)
        FileErrorText(-1, "Removing Data from Data Browser");
    std::vector<DataBrowserItemID> items;
    for (int16_t i = 0; i < p->eventCount; ++i)
        items.push_back(DataBrowserItemID(i + 1));
    if (!items.empty())
        HIContentsList_AddItems(p->eventList, 0, uint32_t(items.size()), items.data(), 0);
    // The flags are written straight into the new row nodes, so the list has to be invalidated
    // afterwards for them to show.
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (HIContentsList::Node* n = l->GetTreeNodeForItemID(DataBrowserItemID(i + 1)))
            n->info.selected = APS_EventIsSelected(p, i) ? 1 : 0;
    gSyncingBrowser = 0;
    l->Invalidate();
    UpdateDuration(p);
}

void SyncListToDoors(PlaylistRecord* p)
{
    RebuildList(p);
}

// The opposite direction to RebuildList: the rows' flags decide and the doors are changed to
// match. Returns whether a door was changed.
bool DoorsFollowList(PlaylistRecord* p)
{
    HIContentsList* l = p && p->eventList && p->timeline ? HIContentsList_FromControl(p->eventList) : nullptr;
    if (!l)
        return false;
    bool changed = false;
    for (int16_t i = 0; i < p->eventCount; ++i)
    {
        const HIContentsList::Node* n = l->GetTreeNodeForItemID(DataBrowserItemID(i + 1));
        // An event without a row counts as unselected. Doors that already agree are skipped.
        const bool selected = n && n->info.selected != 0;
        if (selected != (APS_EventIsSelected(p, i) != 0))
        {
            SD_SelectDoor(p->timeline, i, selected);
            changed = true;
        }
    }
    return changed;
}

} // namespace plwindow
