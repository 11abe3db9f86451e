/*
 * Keeps a document's markers, loops and regions in bounded tables, where the first markerCount,
 * loopCount and regionCount slots are in use. Making an entry fills the slot after those and then
 * raises the count. An index holds only until the next deletion or sort, while an ID stays with
 * its entry, so links between the tables go through IDs and FindMarker. Markers and regions made
 * here own a name block apiece: deletions copy text between blocks, and sorts move records
 * together with their blocks. New entries clear markersSorted or regionsSorted, and
 * RUR_FastFindMarkersInView sorts again before it searches.
 */
#include "editor/documents/rur_markers.h"

#include "editor/common/rur_utils.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// Bytes in a name block, the closing zero included, so a name keeps at most 255 bytes.
constexpr size_t kNameBlock = 256;

char* NewName(const char* text)
{
    // The block starts zeroed and at most 255 bytes are copied in, so the text ends in a zero even
    // when it was cut. A null text gives an empty name, not a failure.
    char* block = ZephNewPtrClear(kNameBlock);
    if (block && text)
        std::strncpy(block, text, kNameBlock - 1);
    return block;
}

// Copies the text into the block the destination already has. Handing over the pointer instead
// would leave two slots owning one block, which would then be freed twice.
void CopyName(char* destination, const char* source)
{
    if (!destination)
        return;
    if (source)
        std::strncpy(destination, source, kNameBlock - 1);
    else
        destination[0] = 0;
    // strncpy writes no closing zero when the source fills the whole length.
    destination[kNameBlock - 1] = 0;
}

// The smallest ID from 1 up that none of the count entries carries; one pass over the table.
template <typename IDOf> int16_t SmallestFreeID(int16_t count, IDOf idOf)
{
    // Indexes run from 0 to count + 1. The entries can take at most count of the IDs 1 to count +
    // 1, so one stays free and the search below ends inside the vector. With IDs 1, 2 and 4, count
    // is 3 and the answer is 3.
    std::vector<bool> used(size_t(count) + 2, false);
    for (int16_t i = 0; i < count; ++i)
    {
        const int16_t id = idOf(i);
        if (id > 0 && id <= count + 1)
            used[size_t(id)] = true;
    }
    int16_t id = 1;
    while (used[size_t(id)])
        ++id;
    return id;
}

} // namespace

int16_t RUR_NewMarker(RURWin* doc, int32_t position, const char* name, Boolean clampToDocument,
                      Boolean sortAfter)
{
    // Refuses once kMaxMarkers - 1 markers exist.
    if (doc->markerCount + 1 >= kMaxMarkers)
        return -1;
    const int16_t id =
        SmallestFreeID(doc->markerCount, [doc](int16_t i) { return doc->markers[i].markerID; });
    // Allocated before the table is touched, so a failure leaves the document as it was.
    char* block = NewName(name);
    if (!block)
        return -1;
    if (clampToDocument)
    {
        // The length itself is allowed, so a marker can stand just past the last frame. Without an
        // edit list the position becomes 0.
        const int32_t length = doc->editList ? doc->editList->length : 0;
        if (position > length)
            position = length;
        if (position < 0)
            position = 0;
    }
    RURMarker& m = doc->markers[doc->markerCount];
    m.name = block;
    m.markerID = id;
    m.position = position;
    m.cursorReference = 0;
    m.followsEdits = 1;
    m.spare = 0;
    ++doc->markerCount;
    doc->markersSorted = 0;
    if (sortAfter)
        RUR_SortMarkers(doc);
    return id;
}

// Closes the gap by moving later markers down one slot, which keeps their order. The index must be
// that of a marker in use. Loops and regions naming the deleted ID are not changed.
void RUR_DeleteMarker(RURWin* doc, int16_t index)
{
    for (int16_t i = index; i < doc->markerCount - 1; ++i)
    {
        RURMarker& to = doc->markers[i];
        const RURMarker& from = doc->markers[i + 1];
        to.markerID = from.markerID;
        to.position = from.position;
        to.cursorReference = from.cursorReference;
        to.followsEdits = from.followsEdits;
        to.spare = from.spare;
        CopyName(to.name, from.name);
    }
    // After the shift the last slot is a duplicate whose block nobody needs, so that block is the
    // one freed.
    RURMarker& last = doc->markers[doc->markerCount - 1];
    ZephDisposePtr(last.name);
    last.name = nullptr;
    --doc->markerCount;
}

// Moves markers at or after fromFrame that follow edits. With fromFrame 1000 and delta 500, a
// marker at 1000 goes to 1500 and one at 999 stays.
void RUR_ShoveMarkers(RURWin* doc, int32_t fromFrame, int32_t delta)
{
    for (int16_t i = 0; i < doc->markerCount; ++i)
        if (doc->markers[i].position >= fromFrame && doc->markers[i].followsEdits)
            doc->markers[i].position += delta;
}

// The source record comes by value, but its name pointer still refers to the caller's block, so
// the text must be copied. The destination needs a name block of its own to receive it.
void RUR_CopyMarker(RURMarker* destination, RURMarker source)
{
    destination->markerID = source.markerID;
    destination->position = source.position;
    destination->cursorReference = source.cursorReference;
    destination->followsEdits = source.followsEdits;
    destination->spare = source.spare;
    CopyName(destination->name, source.name);
}

void RUR_SortMarkers(RURWin* doc)
{
    // A stable sort by position: markers at the same frame keep their table order. Whole records move
    // (each slot keeps exactly one name block), so a drag pass that leaves the table unsorted costs
    // n log n rather than a pass of swaps per displaced marker.
    if (doc->markerCount < 2)
        return;
    std::stable_sort(doc->markers, doc->markers + doc->markerCount,
                     [](const RURMarker& a, const RURMarker& b) { return a.position < b.position; });
    doc->markersSorted = 1;
}

Boolean RUR_MarkerIDUsed(RURWin* doc, int16_t markerID)
{
    return FindMarker(doc, markerID) >= 0;
}

// IDs start at 1 and a failed RUR_NewMarker gives -1, so zero and negative IDs are never looked
// up. The index returned is that of the first match.
int16_t FindMarker(RURWin* doc, int16_t markerID)
{
    if (markerID <= 0)
        return -1;
    for (int16_t i = 0; i < doc->markerCount; ++i)
        if (doc->markers[i].markerID == markerID)
            return i;
    return -1;
}

// True when no loop or region uses the ID as an end. The marker table is not consulted, so an ID
// that no marker carries also gives true.
Boolean AWM_MarkerIsMarker(RURWin* doc, int16_t markerID)
{
    for (int16_t i = 0; i < doc->loopCount; ++i)
        if (doc->loops[i].startMarkerID == markerID || doc->loops[i].endMarkerID == markerID)
            return false;
    for (int16_t i = 0; i < doc->regionCount; ++i)
        if (doc->regions[i].startMarkerID == markerID || doc->regions[i].endMarkerID == markerID)
            return false;
    return true;
}

// Gives 1 for a region's start, 2 for its end and 0 for neither; the first region in table order
// that names the marker decides.
int16_t RUR_IsMarkerInRegion(RURWin* doc, int16_t markerID)
{
    for (int16_t i = 0; i < doc->regionCount; ++i)
    {
        if (doc->regions[i].startMarkerID == markerID)
            return 1;
        if (doc->regions[i].endMarkerID == markerID)
            return 2;
    }
    return 0;
}

// Only the first loop is looked at.
Boolean RUR_IsMarkerLoopMarker(RURWin* doc, int16_t markerID)
{
    return doc->loopCount != 0 &&
           (doc->loops[0].startMarkerID == markerID || doc->loops[0].endMarkerID == markerID);
}

void RUR_MakeLoop(RURWin* doc, int32_t start, int32_t end)
{
    // The loop table holds four loops: a fifth is not made, rather than written past the table.
    if (doc->loopCount < 0 || doc->loopCount >= kMaxLoops)
        return;
    const int16_t a = RUR_NewMarker(doc, start, "beg loop", false, false);
    // Sorting waits for the second marker. The IDs a and b stay right whatever slots the markers
    // end up in.
    const int16_t b = RUR_NewMarker(doc, end, "end loop", false, true);
    RURLoop& loop = doc->loops[doc->loopCount];
    loop.playMode = 1;
    loop.loopParam = 0;
    loop.startMarkerID = a;
    loop.endMarkerID = b;
    ++doc->loopCount;
}

// Returns 0 and fills start and end, or returns -1 and leaves both untouched.
int16_t GetLoopStartEnd(RURWin* doc, int16_t loopIndex, int32_t* start, int32_t* end)
{
    if (!doc || doc->loopCount == 0 || loopIndex < 0 || loopIndex >= kMaxLoops)
        return -1;
    const RURLoop& loop = doc->loops[loopIndex];
    // RUR_MakeLoop stores -1 for a marker it could not make.
    if (loop.startMarkerID < 0 || loop.endMarkerID < 0)
        return -1;
    const int16_t a = FindMarker(doc, loop.startMarkerID), b = FindMarker(doc, loop.endMarkerID);
    // A marker may have been deleted while the loop still names it.
    if (a < 0 || b < 0)
        return -1;
    *start = doc->markers[a].position;
    *end = doc->markers[b].position;
    return 0;
}

// Region IDs are numbered apart from marker IDs, so a region and a marker may both carry 1.
int16_t RUR_GetNewRegionID(RURWin* doc)
{
    return SmallestFreeID(doc->regionCount, [doc](int16_t i) { return doc->regions[i].regionID; });
}

int16_t RUR_NewRegion(RURWin* doc, int32_t start, int32_t end, int32_t stamp1, int32_t stamp2,
                      const char* name, Boolean clampToDocument, Boolean sortAfter)
{
    if (doc->regionCount + 1 >= kMaxRegions)
        return -1;
    // The slot is filled before regionCount is raised, so a return on failure leaves it outside
    // the table.
    RURRegion& r = doc->regions[doc->regionCount];
    r.regionID = RUR_GetNewRegionID(doc);
    r.name = NewName(name);
    if (!r.name)
        return -1;
    // The region and its two markers get separate name blocks with the same text. If only one
    // marker can still be made, the start succeeds, the end gives -1, and the start is deleted
    // below.
    r.startMarkerID = RUR_NewMarker(doc, start, name, clampToDocument, false);
    r.endMarkerID = RUR_NewMarker(doc, end, name, clampToDocument, false);
    r.stamp1 = stamp1;
    r.stamp2 = stamp2;
    std::memset(r.isrc, ' ', sizeof r.isrc);
    r.emphasis = 0;
    r.copyProtect = 0;
    if (r.startMarkerID < 0 || r.endMarkerID < 0)
    {
        // No half-made region is left behind: a start marker made for it goes again.
        if (r.startMarkerID > 0)
            RUR_DeleteMarker(doc, FindMarker(doc, r.startMarkerID));
        ZephDisposePtr(r.name);
        r.name = nullptr;
        return -1;
    }
    ++doc->regionCount;
    doc->regionsSorted = 0;
    // The ID is taken before sorting: the sort may move another region into this slot.
    const int16_t id = r.regionID;
    if (sortAfter)
    {
        RUR_SortMarkers(doc);
        RUR_SortRegions(doc);
    }
    return id;
}

// Like RUR_CopyMarker, copies the name's text and leaves the destination its own block.
void RUR_CopyRegion(RURRegion* destination, RURRegion source)
{
    destination->regionID = source.regionID;
    destination->startMarkerID = source.startMarkerID;
    destination->endMarkerID = source.endMarkerID;
    destination->stamp1 = source.stamp1;
    destination->stamp2 = source.stamp2;
    std::memcpy(destination->isrc, source.isrc, sizeof source.isrc);
    destination->emphasis = source.emphasis;
    destination->copyProtect = source.copyProtect;
    CopyName(destination->name, source.name);
}

void RUR_SortRegions(RURWin* doc)
{
    // A stable sort by the position of each region's start marker (0 when it is missing). The start
    // frames come from one pass over the marker table by ID (the first marker carrying an ID, as
    // FindMarker finds it), not from a search of the table for every comparison.
    if (doc->regionCount < 2)
        return;
    // Starting from 0 gives the vectors at least one entry even without markers.
    int16_t maxID = 0;
    for (int16_t i = 0; i < doc->markerCount; ++i)
        maxID = std::max(maxID, doc->markers[i].markerID);
    std::vector<int32_t> positionOfID(size_t(maxID) + 1, 0);
    std::vector<uint8_t> seen(size_t(maxID) + 1, 0);
    for (int16_t i = 0; i < doc->markerCount; ++i)
    {
        const int16_t id = doc->markers[i].markerID;
        if (id > 0 && !seen[size_t(id)])
        {
            seen[size_t(id)] = 1;
            positionOfID[size_t(id)] = doc->markers[i].position;
        }
    }
    // With marker 1 at 200 and marker 3 at 500, positionOfID is 0, 200, 0, 500. A region starting
    // at missing marker 2 gets 0 and sorts before those starting at 1 and 3.
    auto start = [&](const RURRegion& r)
    { return r.startMarkerID > 0 && r.startMarkerID <= maxID ? positionOfID[size_t(r.startMarkerID)] : 0; };
    std::stable_sort(doc->regions, doc->regions + doc->regionCount,
                     [&](const RURRegion& a, const RURRegion& b) { return start(a) < start(b); });
    doc->regionsSorted = 1;
}

int16_t RUR_FindRegion(RURWin* doc, int16_t regionID)
{
    for (int16_t i = 0; i < doc->regionCount; ++i)
        if (doc->regions[i].regionID == regionID)
            return i;
    return -1;
}

// Needs a table sorted by position. Gives an exact match if it meets one, otherwise a neighbour on
// either side: with markers at 100, 200, 300 and 400, both 150 and 250 give index 1. An empty
// table gives 0.
int16_t BinaryMarkerSearch(RURWin* doc, int32_t frame)
{
    int16_t lo = 0, hi = doc->markerCount, mid = 0;
    if (doc->markerCount == 0)
        return 0;
    for (;;)
    {
        const int32_t p = doc->markers[mid].position;
        if (p < frame)
            lo = mid;
        else if (p > frame)
            hi = mid;
        else
            return mid;
        if (hi - lo <= 1)
            return mid;
        mid = int16_t((lo + hi) / 2);
    }
}

void RUR_FastFindMarkersInView(RURWin* doc, int32_t fromFrame, int32_t toFrame, int16_t* first, int16_t* last)
{
    if (!doc->markersSorted)
        RUR_SortMarkers(doc);
    if (!doc->regionsSorted)
        RUR_SortRegions(doc);
    *first = BinaryMarkerSearch(doc, fromFrame);
    *last = BinaryMarkerSearch(doc, toFrame);
    // Widened by one at both ends because the search may stop on either neighbour. In that
    // example, 150 to 250 gives first 0 and last 2. Since last can equal markerCount, it must not
    // be read as a marker's index unchecked.
    if (*first > 0)
        --*first;
    if (*last < doc->markerCount)
        ++*last;
}

void RUR_BoundsCheck(int32_t* value, int32_t low, int32_t high)
{
    if (*value < low)
        *value = low;
    else if (*value > high)
        *value = high;
}

// The index must be that of a region in use. Names move as text, so only the last slot's block is
// freed.
void RUR_DeleteRegion(RURWin* doc, int16_t index)
{
    for (int16_t i = index; i < doc->regionCount - 1; ++i)
        RUR_CopyRegion(&doc->regions[i], doc->regions[i + 1]);
    RURRegion& last = doc->regions[doc->regionCount - 1];
    ZephDisposePtr(last.name);
    last.name = nullptr;
    --doc->regionCount;
}

void RUR_ClearMarkerTables(RURWin* doc)
{
    for (int16_t i = 0; i < doc->markerCount; ++i)
    {
        ZephDisposePtr(doc->markers[i].name);
        doc->markers[i].name = nullptr;
    }
    for (int16_t i = 0; i < doc->regionCount; ++i)
    {
        ZephDisposePtr(doc->regions[i].name);
        doc->regions[i].name = nullptr;
    }
    // The counts bound the loops above, so they are cleared last. Loops have no name to free.
    doc->markerCount = doc->regionCount = doc->loopCount = 0;
}
