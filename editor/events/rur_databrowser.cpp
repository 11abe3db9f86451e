/*
 * Fills and serves the lists of regions, markers, loops and undo history shown in each document's
 * drawer and in the shared Contents window. A row's ID packs a document number with an index, -1
 * standing for the document's own row; the callbacks decode it and look the entry up, so the list
 * holds no copy of the data. AWM_UpdateRMLWindow creates a list, hooks up the callbacks and adds
 * the document rows, and HandleContainerOpened adds a document's entries when its row opens. What
 * a row means depends on KindOf, which reads shared state, so a list must be rebuilt when that
 * kind changes. Clicks and typed text come back through the same IDs to select, play, rename, move
 * or undo, and a region dragged out is exported to the folder it is dropped on.
 */
#include "editor/events/rur_databrowser.h"

#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_audioinfo.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_edit.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_region_export.h"
#include "editor/windows/rur_regions.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_win_view.h"
#include "platform/cf/CFString.h"
#include "platform/files/Aliases.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Events.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr uint32_t kNameProperty = 0x6461746E; // 'datn'
constexpr uint32_t kTimeProperty = 0x74696D65; // 'time'
constexpr int16_t kListedDocuments = 200;
// Virtual key codes for isPressed, which are not the modifier bits of an event record.
constexpr uint8_t kOptionKey = 58, kControlKey = 59;
constexpr FlavorType kFlavorFSSpec = 0x66737350; // 'fssP'
constexpr FlavorType kZephFlavor = 0x76655641;   // 'veVA'
constexpr FlavorType kItemFlavor = 0x6D61676E;   // 'magn'

EventHandlerRef RMLHandlerRef = nullptr;

// For a drawer the answer comes from the current document, not from the one that owns the list.
// Code that may switch documents should therefore take the kind first and keep it.
int16_t KindOf(ControlRef list)
{
    if (list == gRMLBrowser)
        return gRMLMode;
    return currRURWin >= 0 && currRURWin < numRURWin ? gafmWin[currRURWin].drawerListKind : 0;
}

// Both limits count: a document numbered 200 or above can exist and still have no entries listed,
// just its title row.
bool Listed(int16_t document)
{
    return document >= 0 && document < numRURWin && document < kListedDocuments;
}

// A cell's text from a name as the editor keeps it: UTF-8, as file names and typed names come; bytes
// that are not UTF-8 (a name read from an older file) are taken as Mac Roman.
CFStringRef Text(const char* text)
{
    // The conversion doubles as the test: it returns null for bytes that are not valid UTF-8. The
    // caller owns the string returned by either call.
    if (CFStringRef utf8 = CFStringCreateWithCString(nullptr, text ? text : "", kCFStringEncodingUTF8))
        return utf8;
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
}

// A typed cell's text as the editor keeps names: UTF-8, cut to whole characters within 255 bytes.
void TypedText(CFStringRef typed, char (&text)[256])
{
    // Emptied first, so a null string still leaves a terminated text.
    text[0] = 0;
    if (!typed)
        return;
    CFIndex used = 0;
    // The limit of 255 keeps the last byte for the terminator, and the conversion stops at a whole
    // character. Of 200 two-byte letters 127 fit, so used is 254 and the zero goes to text[254].
    CFStringGetBytes(typed, CFRangeMake(0, CFStringGetLength(typed)), kCFStringEncodingUTF8, '?', false,
                     reinterpret_cast<uint8_t*>(text), 255, &used);
    text[used] = 0;
}

// Index hints from ID to table slot, per document: a sort or a redraw asks for the same rows again and
// again, and a scan of 1,999 markers per question would make a sort of a full list quadratic. A hint
// is checked before use and the document's map is made again when it is stale.
struct Hints
{
    std::vector<int16_t> marker, region;
};
// One entry for each document slot, made on first use. Nothing has to clear it when documents
// open, close or change places, because a hint is compared with the document before it is
// believed.
std::vector<Hints>& HintTable()
{
    static std::vector<Hints> hints(kMaxDocuments);
    return hints;
}

// Returns the slot of the marker with this ID, or -1. The document's number is w's distance from
// gafmWin; a number outside the table, or an ID that is not positive, goes to the plain search.
int16_t FastFindMarker(RURWin* w, int16_t id)
{
    const ptrdiff_t d = w - gafmWin;
    if (id <= 0 || d < 0 || d >= kMaxDocuments)
        return FindMarker(w, id);
    std::vector<int16_t>& map = HintTable()[size_t(d)].marker;
    if (size_t(id) < map.size())
    {
        // The hint holds only if the slot still carries the ID. Say map[7] is 3 and a sort has
        // moved marker 7 to slot 5: markers[3] now has another ID, the test fails and the map is
        // made again.
        const int16_t i = map[size_t(id)];
        if (i >= 0 && i < w->markerCount && w->markers[i].markerID == id)
            return i;
    }
    // IDs index the map directly, from 1 to kMaxMarkers, hence one element more than there are
    // markers.
    map.assign(size_t(kMaxMarkers) + 1, -1);
    // Runs backwards so that, should two markers share an ID, the lower slot is written last and
    // wins.
    for (int16_t i = w->markerCount - 1; i >= 0; --i)
        if (w->markers[i].markerID > 0 && w->markers[i].markerID <= kMaxMarkers)
            map[size_t(w->markers[i].markerID)] = i;
    // An ID above kMaxMarkers has no place in the map and is searched for. An ID that no marker
    // has comes out as -1 and costs a new map each time it is asked for.
    return size_t(id) < map.size() ? map[size_t(id)] : FindMarker(w, id);
}

// The same scheme as FastFindMarker, on the region table and its own map.
int16_t FastFindRegion(RURWin* w, int16_t id)
{
    const ptrdiff_t d = w - gafmWin;
    if (id <= 0 || d < 0 || d >= kMaxDocuments)
        return RUR_FindRegion(w, id);
    std::vector<int16_t>& map = HintTable()[size_t(d)].region;
    if (size_t(id) < map.size())
    {
        const int16_t i = map[size_t(id)];
        if (i >= 0 && i < w->regionCount && w->regions[i].regionID == id)
            return i;
    }
    map.assign(size_t(kMaxRegions) + 1, -1);
    for (int16_t i = w->regionCount - 1; i >= 0; --i)
        if (w->regions[i].regionID > 0 && w->regions[i].regionID <= kMaxRegions)
            map[size_t(w->regions[i].regionID)] = i;
    return size_t(id) < map.size() ? map[size_t(id)] : RUR_FindRegion(w, id);
}

const char* LoopStartName(RURWin* w)
{
    if (w->loopCount == 0)
        return nullptr;
    const int16_t i = FindMarker(w, w->loops[0].startMarkerID);
    return i >= 0 ? w->markers[i].name : nullptr;
}

// For regions and markers index is an ID, not a table slot. The pointer returned leads into the
// document's own table, so it must be used before anything sorts or edits that table. It is null
// for an entry that is not found and for history rows, whose text CreateCellLabelText makes
// itself.
const char* EntryName(RURWin* w, int16_t kind, int16_t index)
{
    if (kind == 0)
    {
        const int16_t i = FastFindRegion(w, index);
        return i >= 0 ? w->regions[i].name : nullptr;
    }
    if (kind == 1)
    {
        const int16_t i = FastFindMarker(w, index);
        return i >= 0 ? w->markers[i].name : nullptr;
    }
    if (kind == 2)
        return LoopStartName(w);
    return nullptr;
}

// The snapshots of a document from the oldest, and the position of the one it stands on.
std::vector<RURWin*> History(RURWin* w, int32_t* current)
{
    // On the document, undoNewest is the snapshot it stands on; on a snapshot, undoOlder and
    // undoNewest lead to its neighbours. The first loop walks back to the oldest, the second
    // forward past the current one to those that redo would reach. With four snapshots and the
    // document on the third, current is 2 and the chain has 4 entries. Without a history the chain
    // is empty and current is -1.
    std::vector<RURWin*> chain;
    *current = -1;
    RURWin* oldest = w->undoNewest;
    if (!oldest)
        return chain;
    while (oldest->undoOlder)
        oldest = oldest->undoOlder;
    // The cap ends the walk even if the links should form a ring.
    for (RURWin* s = oldest; s && chain.size() < 100000; s = s->undoNewest)
    {
        if (s == w->undoNewest)
            *current = int32_t(chain.size());
        chain.push_back(s);
    }
    return chain;
}

// Case-insensitive comparison in which runs of digits compare by their value, over the first n
// characters of each.
int CompareNames(const std::string& a, const std::string& b, size_t n)
{
    // Walks both names in step, with i and j apart because digit runs may differ in length: "Take
    // 007" and "Take 7" agree up to the end of the number. Returns -1, 0 or 1.
    size_t i = 0, j = 0;
    const size_t ea = std::min(a.size(), n), eb = std::min(b.size(), n);
    while (i < ea && j < eb)
    {
        // Taken as unsigned because names are UTF-8: isdigit and tolower are undefined for the
        // negative values a plain char can give.
        const unsigned char ca = uint8_t(a[i]), cb = uint8_t(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb))
        {
            // Leading zeros are passed over, so they do not affect the value; a run of nothing but
            // zeros becomes empty and is smaller than any other number.
            size_t ii = i, jj = j;
            while (ii < ea && a[ii] == '0')
                ++ii;
            while (jj < eb && b[jj] == '0')
                ++jj;
            size_t ie = ii, je = jj;
            while (ie < ea && std::isdigit(uint8_t(a[ie])))
                ++ie;
            while (je < eb && std::isdigit(uint8_t(b[je])))
                ++je;
            // Without leading zeros the longer run is the larger number, so "Take 9" comes before
            // "Take 10": 1 digit against 2. The runs are never turned into integers, so a very
            // long one cannot overflow.
            if (ie - ii != je - jj)
                return ie - ii < je - jj ? -1 : 1;
            // For runs of equal length the order of the characters is the order of the values.
            const int c = a.compare(ii, ie - ii, b, jj, je - jj);
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        const int la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is used up: the one with characters left, within the first n, comes later.
    if (i < ea)
        return 1;
    if (j < eb)
        return -1;
    return 0;
}

void Play(RURWin* w, int32_t start, int32_t end)
{
    RUR_AQAdd(w, start, end, 0, 1.0f, -1, -1);
}

} // namespace

// Returns a position in frames, a region's being that of its start marker, and 0 when the entry or
// its marker is not found. The document number is not checked here: callers test it with Listed
// first. History rows give 0, as their time is read from the snapshot in CreateCellLabelText.
int32_t GetItemTime(ControlRef list, int16_t document, int16_t index)
{
    RURWin* w = &gafmWin[document];
    switch (KindOf(list))
    {
    case 0:
    {
        const int16_t r = FastFindRegion(w, index);
        const int16_t m = r >= 0 ? FastFindMarker(w, w->regions[r].startMarkerID) : -1;
        return m >= 0 ? w->markers[m].position : 0;
    }
    case 1:
    {
        const int16_t m = FastFindMarker(w, index);
        return m >= 0 ? w->markers[m].position : 0;
    }
    case 2:
    {
        int32_t start = 0, end = 0;
        return GetLoopStartEnd(w, 0, &start, &end) == 0 ? start : 0;
    }
    default:
        return 0;
    }
}

// Makes the text of one cell as a new string that the caller owns. Each path returns some text,
// with blanks where there is nothing to show, so a row whose entry has just been deleted can still
// be drawn.
CFStringRef CreateCellLabelText(ControlRef list, uint32_t item, uint32_t property)
{
    int16_t document = 0, index = 0;
    DecodeID(item, &document, &index);
    const int16_t kind = KindOf(list);
    if (property == kNameProperty)
    {
        // Tested against numRURWin and not with Listed, so a document beyond the listing limit
        // still shows its title.
        if (document >= 0 && document < numRURWin && index == -1)
            return RUR_CopyDocumentName(&gafmWin[document]); // the window's title, its long form
        if (Listed(document))
        {
            RURWin* w = &gafmWin[document];
            if (kind == 3)
            {
                int32_t current = -1;
                const std::vector<RURWin*> chain = History(w, &current);
                if (index >= 0 && index < int32_t(chain.size()))
                {
                    std::string text = index == current ? "\xE2\x80\xA2" : "  "; // a bullet
                    text += chain[size_t(index)]->undoName;
                    return Text(text.c_str());
                }
            }
            else if (const char* name = EntryName(w, kind, index))
                return Text(name);
        }
        return Text("   ");
    }
    // This test and the one after it have to come before the rate is read below, which goes
    // through editList.
    if (document >= 0 && document < numRURWin && !gafmWin[document].editList)
        return Text("????");
    if (!Listed(document))
        return Text("   ");
    RURWin* w = &gafmWin[document];
    char text[128] = {};
    // A rate that is not positive is replaced by 44100, so the time string is never made with a
    // zero rate.
    const double rate = w->editList->rate > 0 ? w->editList->rate : 44100.0;
    if (index == -1)
        RUR_MakeTimeString(w, rate, w->editList->length, true, ThePreferences().mousePosMode, text, true);
    else if (kind == 3)
    {
        int32_t current = -1;
        const std::vector<RURWin*> chain = History(w, &current);
        if (index >= 0 && index < int32_t(chain.size()))
            RUR_MakeTimeString(w, rate, chain[size_t(index)]->undoStart, true, ThePreferences().mousePosMode,
                               text, false);
    }
    else
        RUR_MakeTimeString(w, rate, GetItemTime(list, document, index), true, ThePreferences().mousePosMode,
                           text, true);
    return Text(text);
}

// Works in two directions: with setValue false it fills value for the list, with setValue true it
// stores what the user typed into a cell. The typed text becomes either a name or a time,
// depending on the column.
OSStatus HIContentsList_itemDataCallback(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property,
                                         void* value, Boolean setValue)
{
    // Item 0 is no row; it is the container that holds the document rows.
    if (item == 0)
        return noErr;
    int16_t document = 0, index = 0;
    DecodeID(item, &document, &index);
    if (!setValue)
    {
        switch (property)
        {
        case 1:
        case 2:
        case 5:
            *static_cast<Boolean*>(value) = true;
            return noErr;
        // False for a document row, and for other rows while Control is down, since a
        // Control-click plays the row (HandleItemSelected) and should not open its text for
        // editing.
        case 3:
            *static_cast<Boolean*>(value) = index != -1 && !isPressed(kControlKey);
            return noErr;
        // True for a document row, the kind of row HandleContainerOpened fills.
        case 4:
            *static_cast<Boolean*>(value) = index == -1;
            return noErr;
        case 8:
        case 9:
        case 11:
            return noErr;
        // Whatever is not answered above is taken as a column's text. The string is made anew for
        // each question.
        default:
            *static_cast<CFStringRef*>(value) = CreateCellLabelText(list, item, property);
            return noErr;
        }
    }
    // A document's title row takes no typed text, nor does a row beyond the listing limit.
    if (!Listed(document) || index == -1)
        return errDataBrowserPropertyNotSupported;
    RURWin* w = &gafmWin[document];
    char text[256] = {};
    TypedText(*static_cast<CFStringRef*>(value), text);
    const int16_t kind = KindOf(list);
    const double rate = w->editList && w->editList->rate > 0 ? w->editList->rate : 44100.0;
    const int32_t length = w->editList ? w->editList->length : 0;
    // Turns the typed text into a frame within the document. At 44100 frames a second, a typed
    // 12345 could come back as 12344.9999999999 and be cut to 12344; the added 1e-6 lifts it over
    // 12345 first.
    auto frameOf = [&]()
    {
        const double seconds = AWM_ReadTime(w, rate, text, ThePreferences().mousePosMode, 0.0);
        // A typed sample count comes back as seconds and may land a hair below itself.
        const double frames = seconds * rate;
        int32_t p = int32_t(frames >= 0 ? frames + 1e-6 : frames - 1e-6);
        if (p < 0)
            p = 0;
        // The length itself is allowed, so a marker may stand at the very end, after the last
        // frame.
        if (p >= length)
            p = length;
        return p;
    };
    auto setName = [](char* block, const char* name)
    {
        if (block)
        {
            // The name, cut to 255 bytes, and zeros to the block's end.
            std::memset(block, 0, 256);
            std::memcpy(block, name, strnlen(name, 255));
        }
    };
    if (kind == 1)
    {
        const int16_t m = FindMarker(w, index);
        if (m >= 0 && property == kNameProperty)
        {
            setName(w->markers[m].name, text);
            gLastLocation.document = -1;
        }
        else if (m >= 0)
        {
            // The table is sorted by the next call, so m and any other slot number found before it
            // must not be used afterwards. IDs stay valid.
            w->markers[m].position = frameOf();
            RUR_SortMarkers(w);
            RUR_SortRegions(w);
        }
    }
    else if (kind == 0)
    {
        const int16_t r = RUR_FindRegion(w, index);
        if (r >= 0 && property == kNameProperty)
        {
            // The region's start and end markers take the same name, so the three stay alike when
            // the list is switched to markers.
            setName(w->regions[r].name, text);
            if (const int16_t s = FindMarker(w, w->regions[r].startMarkerID); s >= 0)
                setName(w->markers[s].name, text);
            if (const int16_t e = FindMarker(w, w->regions[r].endMarkerID); e >= 0)
                setName(w->markers[e].name, text);
            gLastLocation.document = -1;
        }
        else if (r >= 0)
        {
            // Only the start marker moves. The end marker keeps its place, so the region's length
            // changes with the edit.
            if (const int16_t s = FindMarker(w, w->regions[r].startMarkerID); s >= 0)
                w->markers[s].position = frameOf();
            RUR_SortMarkers(w);
            RUR_SortRegions(w);
        }
    }
    // The undo step is recorded once the tables hold the new value in their sorted order, under a
    // name chosen by the column that was edited.
    RUR_WinMakeUndoable(w, property == kNameProperty ? "Rename" : "Change time", w->selStart, 0, false);
    RUR_MaintainMenus();
    RURWinToUpdate = document;
    return noErr;
}

void HIContentsList_itemNotificationCallback(ControlRef list, DataBrowserItemID item,
                                             DataBrowserItemNotification message)
{
    switch (message)
    {
    // The editing flag concerns drawers alone, so the Contents window's list is left out of both
    // messages.
    case kDataBrowserEditStarted:
        if (list != gRMLBrowser)
            HandleEditStarted(item);
        break;
    case kDataBrowserEditStopped:
        if (list != gRMLBrowser)
            HandleEditStopped(item);
        break;
    case kDataBrowserItemSelected:
        HandleItemSelected(list, item);
        break;
    case kDataBrowserItemDoubleClicked:
        HandleItemDoubleClicked(list, item);
        break;
    // Rows are made at this moment, when a container opens, and not when its document row is
    // added.
    case kDataBrowserContainerOpened:
        HandleContainerOpened(list, item, false);
        break;
    default:
        break;
    }
}

// True when one comes before two. The column decides between names and times, and a document row
// is compared by its document even if the other row is an entry.
Boolean itemCompareCallback(ControlRef list, DataBrowserItemID one, DataBrowserItemID two,
                            DataBrowserPropertyID property)
{
    const int16_t kind = KindOf(list);
    // In the history no row comes before another, which leaves the rows in the order they were
    // added, oldest first.
    if (kind == 3)
        return false;
    int16_t d1 = 0, i1 = 0, d2 = 0, i2 = 0;
    DecodeID(one, &d1, &i1);
    DecodeID(two, &d2, &i2);
    if (property != kNameProperty)
    {
        if (i1 == -1 || i2 == -1)
        {
            // Documents keep their order whichever way the list sorts.
            HIContentsList* l = HIContentsList_FromControl(list);
            const bool descending = l && l->sortDescending;
            // The test is turned round for a descending list, which cancels the list's own
            // reversal: document 0 stays above document 2 in both directions.
            return descending ? d1 > d2 : d1 < d2;
        }
        if (!Listed(d1) || !Listed(d2))
            return false;
        // Equal times give false both ways round, so neither entry is put first.
        return GetItemTime(list, d1, i1) < GetItemTime(list, d2, i2);
    }
    if (i1 == -1 || i2 == -1)
    {
        if (d1 < 0 || d1 >= numRURWin || d2 < 0 || d2 >= numRURWin || !gafmWin[d1].displayName ||
            !gafmWin[d2].displayName)
            return true;
        const std::string a = gafmWin[d1].displayName, b = gafmWin[d2].displayName;
        // Only as much as the shorter title holds is compared, so "Mix" and "Mix 2" rank as equal
        // and neither comes first.
        return CompareNames(a, b, std::min(a.size(), b.size())) < 0;
    }
    if (!Listed(d1) || !Listed(d2))
        return false;
    const char* a = EntryName(&gafmWin[d1], kind, i1);
    const char* b = EntryName(&gafmWin[d2], kind, i2);
    // Copied into strings so that a missing name is compared as an empty one and never through a
    // null pointer.
    const std::string sa = a ? a : "", sb = b ? b : "";
    return CompareNames(sa, sb, sa.size()) < 0;
}

// Makes the drawer's port current and raises the flag that keeps myDrawerTBCB from changing the
// list while its text field is open.
void HandleEditStarted(DataBrowserItemID item)
{
    int16_t document = 0, index = 0;
    DecodeID(item, &document, &index);
    if (document >= 0 && document <= kListedDocuments && document < numRURWin && gafmWin[document].drawer)
    {
        SetPort(GetWindowPort(gafmWin[document].drawer));
        gEditingTextInDrawer = 1;
    }
}

void HandleEditStopped(DataBrowserItemID item)
{
    int16_t document = 0, index = 0;
    DecodeID(item, &document, &index);
    if (document >= 0 && document <= kListedDocuments && document < numRURWin)
        ChangeCurrRURWin(document);
    // Cleared whatever the item decodes to. Left set, it would make the drawers' kind buttons
    // ignore their clicks.
    gEditingTextInDrawer = 0;
}

// Selecting a row with Control held plays it; without Control the selection has no further effect
// here. Markers and regions can be played, other rows just make their document current.
void HandleItemSelected(ControlRef list, DataBrowserItemID item)
{
    int16_t document = 0, index = 0;
    DecodeID(item, &document, &index);
    if (!Listed(document) || !isPressed(kControlKey))
        return;
    // What is playing has to be gone from the queue before the new entry is added. The queue
    // empties through RUR_TaskManager, so that is called until the count is 0; the guard ends the
    // wait after 100000 rounds if it never gets there.
    if (RUR_AQCount() > 0)
    {
        RUR_AQStop(0);
        RUR_AQDelete(0);
        for (int guard = 0; RUR_AQCount() > 0 && guard < 100000; ++guard)
            RUR_TaskManager();
    }
    RURWin* w = &gafmWin[document];
    // Taken before ChangeCurrRURWin below, which can change what KindOf answers for a drawer.
    const int16_t kind = KindOf(list);
    if (kind == 1)
    {
        const int16_t m = FindMarker(w, index);
        // A marker has no end of its own, so it plays to the end of the document.
        if (m >= 0)
            Play(w, w->markers[m].position, w->editList ? w->editList->length : 0);
    }
    else if (kind == 0)
    {
        const int16_t r = RUR_FindRegion(w, index);
        const int16_t s = r >= 0 ? FindMarker(w, w->regions[r].startMarkerID) : -1;
        const int16_t e = r >= 0 ? FindMarker(w, w->regions[r].endMarkerID) : -1;
        // A region with either marker missing is not played.
        if (s >= 0 && e >= 0)
            Play(w, w->markers[s].position, w->markers[e].position);
    }
    RUR_TaskManager();
    ChangeCurrRURWin(document);
}

// A document row selects the whole document. A region, marker or loop is shown in the view,
// regions and loops being selected as well, and Option opens the editor for a region or marker
// instead. A history row moves the document to that snapshot.
void HandleItemDoubleClicked(ControlRef list, DataBrowserItemID item)
{
    int16_t document = 0, index = 0;
    DecodeID(item, &document, &index);
    if (!Listed(document))
        return;
    RURWin* w = &gafmWin[document];
    if (index == -1)
    {
        if (kbdOPT)
        {
            RUR_EditAudioInfo(w);
            return;
        }
        w->selStart = 0;
        // Without an edit list the length counts as 0 and the selection is empty.
        w->selEnd = w->editList ? w->editList->length : 0;
        RURWinToUpdate = document;
        return;
    }
    const bool option = isPressed(kOptionKey);
    switch (KindOf(list))
    {
    case 0:
    {
        if (option)
        {
            // RUR_EditRegion is given the ID, whereas RUR_EditMarker further down is given the
            // table slot m.
            RUR_EditRegion(w, index);
            RURWinToUpdate = document;
            break;
        }
        const int16_t r = RUR_FindRegion(w, index);
        const int16_t s = r >= 0 ? FindMarker(w, w->regions[r].startMarkerID) : -1;
        const int16_t e = r >= 0 ? FindMarker(w, w->regions[r].endMarkerID) : -1;
        // Both markers must exist before the selection is touched, so a damaged region cannot
        // leave it half set.
        if (s < 0 || e < 0)
            break;
        w->selStart = w->markers[s].position;
        w->selEnd = w->markers[e].position;
        // The document becomes current before its view is moved, here and in the cases below.
        ChangeCurrRURWin(document);
        CenterTimeInView(w, w->selStart, false);
        break;
    }
    case 1:
    {
        const int16_t m = FindMarker(w, index);
        if (m < 0)
            break;
        if (option)
        {
            RUR_EditMarker(w, m);
            RURWinToUpdate = document;
            break;
        }
        ChangeCurrRURWin(document);
        CenterTimeInView(w, w->markers[m].position, true);
        break;
    }
    case 2:
    {
        // For a loop, index is its number in the document's list. A result other than 0 means it
        // has no start and end, and the selection stays as it was.
        int32_t start = 0, end = 0;
        if (GetLoopStartEnd(w, index, &start, &end) != 0)
            break;
        w->selStart = start;
        w->selEnd = end;
        ChangeCurrRURWin(document);
        CenterTimeInView(w, w->selStart, false);
        break;
    }
    default:
    {
        // A history row: undo or redo step by step until the document stands on that snapshot.
        int32_t current = -1;
        // Only the position is wanted here; the chain itself is dropped.
        History(w, &current);
        // The row lies on one side of the current position, so at most one of the two loops runs.
        // From 5 to row 2 it undoes three times, with p at 5, 4 and 3; from 2 to row 4 it redoes
        // twice. A step that fails ends the walk where it is.
        for (int32_t p = current; p > index; --p)
            if (RUR_WinUndo(w) != 0)
                break;
        for (int32_t p = current; p >= 0 && p < index; ++p)
            if (RUR_WinRedo(w) != 0)
                break;
        w->redrawMode = -1;
        RURWinToUpdate = document;
        // The rows are made again because the bullet has to move to the snapshot the document now
        // stands on.
        if (!w->hidden && w->drawerList)
            AWM_UpdateRMLWindow(false, true, w->drawer, &w->drawerList, false, 0, false);
        break;
    }
    }
}

// Adds the rows under a document's row, reading its tables at that moment. Regions and markers are
// listed by their IDs, so their rows stay right when the tables are sorted; loops and history rows
// carry positions instead and hold only until the next rebuild.
void HandleContainerOpened(ControlRef list, DataBrowserItemID container, Boolean isDataBrowser)
{
    int16_t document = 0, index = 0;
    DecodeID(container, &document, &index);
    if (!Listed(document) || isDataBrowser)
        return;
    RURWin* w = &gafmWin[document];
    std::vector<DataBrowserItemID> items;
    switch (KindOf(list))
    {
    case 0:
        for (int16_t i = 0; i < w->regionCount; ++i)
            items.push_back(CreateID(document, w->regions[i].regionID));
        break;
    case 1:
        for (int16_t i = 0; i < w->markerCount; ++i)
            if (AWM_MarkerIsMarker(w, w->markers[i].markerID))
                items.push_back(CreateID(document, w->markers[i].markerID));
        break;
    case 2:
        for (int16_t i = 0; i < w->loopCount; ++i)
            items.push_back(CreateID(document, i));
        break;
    default:
        // A document without edits shows no history. Otherwise the row number is the position in
        // the chain, the same number HandleItemDoubleClicked steps towards.
        if (w->editList && w->editList->editCount > 0)
        {
            int32_t current = -1;
            const size_t n = History(w, &current).size();
            for (size_t i = 0; i < n; ++i)
                items.push_back(CreateID(document, int16_t(i)));
        }
        break;
    }
    if (items.empty())
        return;
    const OSStatus err = HIContentsList_AddItems(list, container, uint32_t(items.size()), items.data(), kNameProperty);
    if (err != noErr)
        FileErrorText(OSErr(err), "Adding Markers to Data Browser");
}

// Serves both the drawers and the Contents window. The list is created at the first call, when
// *list is still null; with rebuild set its rows are taken out and made again, and in any case it
// is drawn. With inUpdate set, drawing stands between BeginUpdate and EndUpdate, so no return may
// be added between the two.
void AWM_UpdateRMLWindow(Boolean inUpdate, Boolean rebuild, WindowRef window, ControlRef* list,
                         Boolean isContentsWindow, int16_t bottomInset, Boolean)
{
    if (!window || !list)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    if (inUpdate)
        BeginUpdate(window);
    Rect port = *CA_GetPortRect(window);
    port.bottom = int16_t(port.bottom - bottomInset);
    if (!*list)
    {
        // From the top down to 40 pixels short of the bottom: the strip below holds the kind buttons.
        Rect frame{port.top, port.left, int16_t(std::max<int>(port.top, port.bottom - 40)), port.right};
        const OSStatus err = HIContentsList_Create(list, &frame, window);
        if (err != noErr)
            FileErrorText(OSErr(err), "Creating Data Browser");
        else
        {
            gRMLInited = 1;
            DataBrowserCallbacks callbacks{};
            callbacks.itemDataCallback = HIContentsList_itemDataCallback;
            callbacks.itemCompareCallback = itemCompareCallback;
            callbacks.itemNotificationCallback = HIContentsList_itemNotificationCallback;
            callbacks.addDragItemCallback = addDragItemCallback;
            // The callbacks go in before any row is added below, as cell texts, sorting and the
            // filling of opened rows all come through them.
            HIContentsList_SetCallbacks(*list, &callbacks);
            DataBrowserListViewColumnDesc column;
            CFStringRef title = SetupColumn(&column, reinterpret_cast<const unsigned char*>("\x04Name"),
                                            kNameProperty, 86, 250);
            column.propertyDesc.propertyFlags = 0x00050001;
            HIContentsList_AddColumn(*list, &column, kDataBrowserListViewAppendColumn);
            // SetupColumn's title belongs to this function, which releases it once the column has
            // been added.
            CFRelease(title);
            title = SetupColumn(&column, reinterpret_cast<const unsigned char*>("\x04Time"), kTimeProperty, 120, 150);
            column.propertyDesc.propertyFlags = 0x00050001;
            HIContentsList_AddColumn(*list, &column, kDataBrowserListViewAppendColumn);
            CFRelease(title);
            gRMLMode = 0;
        }
    }
    if (rebuild && *list)
    {
        // The list's state and the IDs of its open rows are read before the rows are removed,
        // since they go with the rows. Both are put back further down, the state last, when the
        // rows it speaks of exist again.
        CFDataRef state = nullptr;
        HIContentsList_GetDataBrowserUserState(*list, &state);
        Handle open = NewHandle(0);
        HIContentsList_GetItems(*list, 0, false, kDataBrowserContainerIsOpen, open);
        if (HIContentsList_RemoveItems(*list, 0, 0, nullptr, kNameProperty) != noErr)
            FileErrorText(ioErr, "Removing Data from Data Browser");
        // The Contents window lists each open document, a drawer just the one it belongs to. An
        // index of -1 marks these as document rows.
        std::vector<DataBrowserItemID> documents;
        for (int16_t d = 0; d < numRURWin; ++d)
            if (isContentsWindow || gafmWin[d].drawer == window)
                documents.push_back(CreateID(d, -1));
        if (!documents.empty())
        {
            const OSStatus err =
                HIContentsList_AddItems(*list, 0, uint32_t(documents.size()), documents.data(), kNameProperty);
            if (err != noErr)
                FileErrorText(OSErr(err), "Adding Documents to Data Browser");
        }
        // A drawer's document row is opened on every rebuild, so its entries show without a click.
        // Opening is also what fills it, through HandleContainerOpened.
        if (!isContentsWindow)
            for (DataBrowserItemID d : documents)
                HIContentsList_OpenContainer(*list, d);
        // The handle holds IDs of 4 bytes each: 12 bytes are three open rows.
        const Size count = open ? GetHandleSize(open) / 4 : 0;
        for (Size i = 0; i < count; ++i)
        {
            uint32_t id = 0;
            // The handle is dereferenced afresh for each ID, because its block may move while a
            // container is being opened.
            std::memcpy(&id, *open + i * 4, 4);
            HIContentsList_OpenContainer(*list, id);
        }
        if (open)
            DisposeHandle(open);
        HIContentsList_SetDataBrowserUserState(*list, state);
    }
    if (*list)
        Draw1Control(*list);
    if (inUpdate)
        EndUpdate(window);
    if (gRMLTB)
        KTB_ToolbarRefresh(gRMLTB);
    // The colours are put back to black on white while this window's port is still current; then
    // the caller's port returns.
    ForeColor(blackColor);
    BackColor(whiteColor);
    SetPort(saved);
}

// Creates the window once; a later call finds gRML set and returns. Whether it floats is decided
// here from the preference, at creation.
void RUR_MakeContentsWindow()
{
    if (gRML)
        return;
    // In the order top, left, bottom, right: 213 pixels high and 295 wide.
    const Rect bounds{200, 200, 413, 495};
    WindowAttributes attributes = kWindowStandardHandlerAttribute | kWindowCompositingAttribute |
                                  kWindowResizableAttribute | kWindowCloseBoxAttribute;
    if (CreateNewWindow(ThePreferences().gFloatContentsPref ? kFloatingWindowClass : kDocumentWindowClass,
                        attributes, &bounds, &gRML) != noErr)
    {
        // Set to null so that the tests of gRML elsewhere hold and a later call can try again.
        gRML = nullptr;
        return;
    }
    // The length byte stands in a literal of its own because "C" is a hexadecimal digit: written
    // together, \x08C would be read as one character.
    SetWTitle(gRML, reinterpret_cast<const unsigned char*>("\x08"
                                                           "Contents"));
    RUR_InstallRMLWindowHandler();
    // The list is made with the window: shown at start-up (it was open at the last quit) the window
    // would otherwise stay blank until something asked for its rows.
    AWM_UpdateRMLWindow(false, true, gRML, &gRMLBrowser, true, 0, false);
}

// Installs the window's handler and builds its tool bar. The tool bar uses the drawers' callback,
// which knows this window by comparing it with gRML.
void RUR_InstallRMLWindowHandler()
{
    if (!gRML)
        return;
    static const EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseDown},
                                          {kEventClassWindow, kEventWindowClose},
                                          {kEventClassWindow, kEventWindowBoundsChanged},
                                          {kEventClassWindow, kEventWindowBoundsChanging}};
    InstallWindowEventHandler(gRML, RUR_RMLWindowEventHandler, sizeof kinds / sizeof kinds[0], kinds, gRML,
                              &RMLHandlerRef);
    gRMLTB = KTB_NewToolbar(gRML, Point{24, 16}, false, true, true, 2, 1.0f, myDrawerTBCB, long(gRML));
    // The item codes are the LOOP, REGN and MARK that myDrawerTBCB compares with; a button with
    // another code would change nothing.
    KTB_AddItemToToolbar(gRMLTB, "Loops", 0x4C4F4F50, 0x54595045, "Show Loops");
    KTB_AddItemToToolbar(gRMLTB, "Regions", 0x5245474E, 0x54595045, "Show Regions");
    KTB_AddItemToToolbar(gRMLTB, "Markers", 0x4D41524B, 0x54595045, "Show Markers");
    // The buttons stand on the line 24 pixels above the window's bottom, right-aligned in the strip
    // below the list: taller images are drawn smaller to fit it, or they would reach past the bottom
    // and be neither drawn nor clickable.
    constexpr int16_t kButtonLine = 24;
    // Images 32 pixels high, for example, are drawn at 24 / 32 = 0.75 of their size. Smaller ones
    // keep their scale.
    if (gRMLTB && gRMLTB->tbItemHeight > kButtonLine)
        KTB_ChangeToolbarScale(gRMLTB, float(kButtonLine) / float(gRMLTB->tbItemHeight));
    KTB_SetToolbarItemState(gRMLTB, 0x4C4F4F50, gRMLMode == 2 ? kKTBOn : kKTBOff, false);
    KTB_SetToolbarItemState(gRMLTB, 0x5245474E, gRMLMode == 0 ? kKTBOn : kKTBOff, false);
    KTB_SetToolbarItemState(gRMLTB, 0x4D41524B, gRMLMode == 1 ? kKTBOn : kKTBOff, false);
}

// Handles a press in the content, a new size and the close box of the Contents window; the rest
// passes on.
OSStatus RUR_RMLWindowEventHandler(EventHandlerCallRef, EventRef event, void*)
{
    const uint32_t cls = GetEventClass(event), kind = GetEventKind(event);
    if (cls == kEventClassMouse && kind == kEventMouseDown)
    {
        if (numRURWin > 0 && !gDontAutoFront && ThePreferences().gFloatContentsPref)
            gAutoFront = currRURWin;
        // The application's main loop leaves the content of this window to the window, and a click
        // it is given back never reaches the list: the window serves it here as the standard content
        // click (the list's rows, triangles, header and scroll bar). The title bar, the close box
        // and the grow box stay the main loop's.
        Point where{0, 0};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
        WindowRef hit = nullptr;
        // Goes on only for a press in this window's content, and only once the list exists.
        if (!gRML || !gRMLBrowser || FindWindow(where, &hit) != inContent || hit != gRML)
            return eventNotHandledErr;
        // The click count starts at 1, so an event without that parameter is passed to the list as
        // a single click.
        uint32_t modifiers = 0, clicks = 1;
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
        GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
        EventRef click = nullptr;
        if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClickContentRgn, GetCurrentEventTime(), 0, &click) !=
                noErr ||
            !click)
            return eventNotHandledErr;
        WindowRef self = gRML;
        // The new event carries the place, modifiers and click count of the original, so
        // double-clicks and clicks with a modifier still reach the list as such.
        SetEventParameter(click, kEventParamDirectObject, typeWindowRef, sizeof self, &self);
        SetEventParameter(click, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
        SetEventParameter(click, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
        SetEventParameter(click, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
        // Sent to the window's own target. This handler is not registered for that kind of event,
        // so it does not come back here.
        SendEventToEventTarget(click, GetWindowEventTarget(gRML));
        ReleaseEvent(click);
        return noErr;
    }
    if (cls != kEventClassWindow)
        return eventNotHandledErr;
    if (kind == kEventWindowBoundsChanged || kind == kEventWindowBoundsChanging)
    {
        const Rect port = *CA_GetPortRect(gRML);
        // Compares sizes and not positions. The changing and the changed event both arrive here,
        // and the second finds the size already stored and does nothing; so does a plain move.
        if (port.right - port.left != gRMLLastBoundsRect.right - gRMLLastBoundsRect.left ||
            port.bottom - port.top != gRMLLastBoundsRect.bottom - gRMLLastBoundsRect.top)
        {
            if (gRMLBrowser)
            {
                HideControl(gRMLBrowser);
                // The list fills the window but for the 32-pixel strip of kind buttons at the bottom:
                // header, rows and scroll bar together.
                Rect b{};
                GetControlBounds(gRMLBrowser, &b);
                // The list keeps its top edge. In a port 300 high the bottom comes to 268; in one
                // shorter than the strip the maximum keeps the bottom from rising above the top.
                const Rect frame{b.top, port.left, std::max<int16_t>(b.top, int16_t(port.bottom - 32)),
                                 port.right};
                HIContentsList_SetFrame(gRMLBrowser, &frame);
            }
            gRMLLastBoundsRect = port;
            // What the old size drew (the scroll bar at the old right edge, the old rows) goes before
            // the list and the tool bar are drawn again at the new size.
            GrafPtr saved = nullptr;
            GetPort(&saved);
            SetPort(GetWindowPort(gRML));
            Rect all = port;
            EraseRect(&all);
            SetPort(saved);
            // Rebuild is false: the rows stay as they are and just the drawing is done again.
            AWM_UpdateRMLWindow(false, false, gRML, &gRMLBrowser, true, 0, false);
            if (gRMLBrowser)
            {
                ShowControl(gRMLBrowser);
                Draw1Control(gRMLBrowser); // the header and rows, drawn by the list itself
            }
            gNBDelay = 2;
            RURWinToUpdate = -2;
        }
        return noErr;
    }
    if (kind == kEventWindowClose)
    {
        // The window is hidden and not disposed of, so gRML, its list and its tool bar stay valid
        // for the next showing. Returning noErr keeps the standard handler from disposing of it.
        HideWindow(gRML);
        ThePreferences().gShowRML = 0;
        RUR_MaintainMenus();
        return noErr;
    }
    return eventNotHandledErr;
}

// ---- Dragging rows and exporting regions.

Boolean AppendString(Str255 destination, ConstStr255Param source)
{
    // A Str255 has one length byte and room for 255 characters. A piece that does not fit is left
    // out whole: 250 and 6 make 256, so nothing is copied and the result is false.
    if (int(destination[0]) + int(source[0]) > 255)
        return false;
    std::memcpy(destination + 1 + destination[0], source + 1, source[0]);
    destination[0] = uint8_t(destination[0] + source[0]);
    return true;
}

// Makes a row's text in one of two forms. Item 42 gives "Item 42" for the name property or for
// property 8, and "42, col4" for the property 'col4', whose four bytes are written out as
// characters.
void GenerateString(int32_t item, OSType property, Str255 out)
{
    out[0] = 0;
    char number[32];
    std::snprintf(number, sizeof number, "%ld", long(item));
    Str255 piece;
    if (property == kNameProperty || property == 8)
    {
        PStrFromUTF8("Item ", piece);
        AppendString(out, piece);
    }
    PStrFromUTF8(number, piece);
    AppendString(out, piece);
    if (property != kNameProperty && property != 8)
    {
        const char code[] = {
            ',', ' ', char(property >> 24), char(property >> 16), char(property >> 8), char(property), 0};
        // Counts the comma, the space and the four characters of the code; the closing zero in the
        // array is not copied.
        piece[0] = 6;
        std::memcpy(piece + 1, code, 6);
        AppendString(out, piece);
    }
}

// Says what a dragged row offers. Each row carries its text and its ID for use within this
// program, and a region row also promises a file, which is made by DragSendProc when a receiver
// asks for it.
Boolean addDragItemCallback(ControlRef list, DragRef drag, DataBrowserItemID item, DragItemRef* itemRef)
{
    const int16_t kind = KindOf(list);
    Str255 text;
    GenerateString(int32_t(item), 0x636F6C34 /* 'col4' */, text);
    static const unsigned char kLineFeed[] = {1, '\n'};
    AppendString(text, kLineFeed);
    // DragSendProc decodes this reference as a row ID to find the region, which is why the item
    // itself is used when the list gives no reference.
    const DragItemRef ref = itemRef ? *itemRef : item;
    if (kind == 0)
    {
        // The send routine's reference: the drag text, kept while the drag lasts.
        SetDragSendProc(drag, DragSendProc, nullptr);
        PromiseHFSFlavor promise{};
        promise.fileType = 0x41494646; // 'AIFF'
        promise.fileCreator = kZephFlavor;
        promise.fdFlags = 0;
        promise.promisedFlavor = kFlavorFSSpec;
        // The promise names kFlavorFSSpec as the flavour under which the file will be delivered.
        // That one is added next without data, which makes the Drag Manager call the send routine
        // when it is requested.
        AddDragItemFlavor(drag, ref, kDragFlavorTypePromiseHFS, &promise, sizeof promise, flavorNotSaved);
        if (AddDragItemFlavor(drag, ref, kFlavorFSSpec, nullptr, 0, flavorNotSaved) != noErr)
            return false;
    }
    // The length byte is left out: the flavour holds the bare characters, ended by the line feed.
    AddDragItemFlavor(drag, ref, kZephFlavor, text + 1, text[0], flavorSenderOnly);
    const uint32_t id = item;
    AddDragItemFlavor(drag, ref, kItemFlavor, &id, sizeof id, flavorSenderOnly);
    return true;
}

// Delivers the promised file of a region row: finds the folder it was dropped on, makes a file
// specification there from the region's name, starts the export and hands the specification to the
// receiver.
OSErr DragSendProc(FlavorType type, void*, DragItemRef item, DragRef drag)
{
    if (type != kFlavorFSSpec)
        return badDragFlavorErr;
    int16_t document = 0, index = 0;
    DecodeID(item, &document, &index);
    if (document < 0 || document >= numRURWin)
    {
        ErrMessText("Decode ID error!", 0);
        return -1;
    }
    if (index < 0)
        return noErr; // a document row: nothing is written
    RURWin* w = &gafmWin[document];
    const int16_t r = RUR_FindRegion(w, index);
    if (r < 0)
        return noErr;
    AEDesc location{typeNull, nullptr};
    OSErr err = GetDropLocation(drag, &location);
    // A drop on a folder gives its location as an alias. Any other kind of place has no folder to
    // write to and ends with dirNFErr.
    if (err != noErr || location.descriptorType != typeAlias)
    {
        AEDisposeDesc(&location);
        return err != noErr ? err : dirNFErr;
    }
    // The alias is copied from the descriptor into a handle, the form FSResolveAlias takes. The
    // descriptor can then go at once, and the handle right after the call.
    Handle h = NewHandle(AEGetDescDataSize(&location));
    AEGetDescData(&location, *h, GetHandleSize(h));
    AEDisposeDesc(&location);
    FSRef folder;
    err = FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(h), &folder, nullptr);
    DisposeHandle(h);
    FSSpec folderSpec{};
    if (err == noErr)
        err = FSGetCatalogInfo(&folder, 0, nullptr, nullptr, &folderSpec, nullptr);
    CInfoPBRec pb{};
    if (err == noErr)
    {
        // The folder's specification names it within its parent, but a file inside it needs the
        // folder's own directory ID. The call looks the folder up by name and parent and replaces
        // ioDirID with that ID, which FSMakeFSSpec uses below.
        pb.hFileInfo.ioNamePtr = folderSpec.name;
        pb.hFileInfo.ioVRefNum = folderSpec.vRefNum;
        pb.hFileInfo.ioDirID = folderSpec.parID;
        err = PBGetCatInfoSync(&pb);
    }
    if (err != noErr)
        return err;
    char name[64];
    RUR_ExportFileName(w->regions[r].name, name);
    Str255 leaf;
    // The C string becomes a Pascal string: a length byte, then the characters without the closing
    // zero. It fits easily, as the buffer holds 63 characters at most.
    leaf[0] = uint8_t(std::strlen(name));
    std::memcpy(leaf + 1, name, leaf[0]);
    FSSpec spec{};
    err = FSMakeFSSpec(folderSpec.vRefNum, pb.hFileInfo.ioDirID, leaf, &spec);
    // fnfErr is the usual result for a new file: the name is not taken, and the specification is
    // still filled in.
    if (err != noErr && err != fnfErr)
        return err;
    StartExportRegionThread(document, index, &spec);
    err = SetDragItemFlavorData(drag, item, type, &spec, sizeof spec, 0);
    // The export has already been started, so a failure to hand over the specification is reported
    // to the user but not returned as an error.
    if (err != noErr)
        FileErrorText(err, "Handing over the dragged item.");
    return noErr;
}
