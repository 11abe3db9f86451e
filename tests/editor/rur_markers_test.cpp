/*
 * Checks the marker, region and loop tables of a document: how IDs are given out, how positions
 * and names are limited, how sorting treats ties, and what happens at full tables. Loops and
 * regions hold no positions of their own; they name markers by ID, and the marker table holds the
 * positions. IDs stay with their entries while sorting and deleting move table indices, so the
 * tests turn an ID into an index through FindMarker or RUR_FindRegion before reading an entry. The
 * fixture gives each test its own document.
 */
#include "editor_fixture.h"

class Markers : public EditorTest
{
protected:
    RURWin* mDoc = nullptr;
    void SetUp() override
    {
        EditorTest::SetUp();
        mDoc = MakeDocument(nullptr);
        // Clamped markers are held to this length, so a marker asked for at 5000 lands at 1000.
        mDoc->editList->length = 1000;
    }
};

TEST_F(Markers, IDsAreTheSmallestFreeNumber)
{
    RUR_NewMarker(mDoc, 10, "a", false, false);
    RUR_NewMarker(mDoc, 20, "b", false, false);
    RUR_NewMarker(mDoc, 30, "c", false, false);
    RUR_NewMarker(mDoc, 40, "d", false, false);
    // Deletion takes a table index, while RUR_NewMarker returns an ID. Unsorted markers are
    // appended, so index 2 holds ID 3; once it is gone, IDs 1, 2 and 4 remain and 3 is the
    // smallest free.
    RUR_DeleteMarker(mDoc, 2); // ID 3
    EXPECT_EQ(RUR_NewMarker(mDoc, 50, "e", false, false), 3);
    RUR_DeleteMarker(mDoc, 0); // ID 1
    EXPECT_EQ(RUR_NewMarker(mDoc, 60, "f", false, false), 1);
}

TEST_F(Markers, ClampingNamesAndStableSorting)
{
    // The fourth argument asks for clamping: 5000 becomes 1000 and -5 becomes 0, while the marker
    // made without it keeps 5000.
    const int16_t past = RUR_NewMarker(mDoc, 5000, "x", true, false);
    const int16_t before = RUR_NewMarker(mDoc, -5, "x", true, false);
    const int16_t loose = RUR_NewMarker(mDoc, 5000, "x", false, false);
    EXPECT_EQ(mDoc->markers[FindMarker(mDoc, past)].position, 1000);
    EXPECT_EQ(mDoc->markers[FindMarker(mDoc, before)].position, 0);
    EXPECT_EQ(mDoc->markers[FindMarker(mDoc, loose)].position, 5000);
    const std::string longName(300, 'n');
    const int16_t named = RUR_NewMarker(mDoc, 1, longName.c_str(), false, false);
    EXPECT_EQ(std::strlen(mDoc->markers[FindMarker(mDoc, named)].name), 255u);

    RUR_ClearMarkerTables(mDoc);
    RUR_NewMarker(mDoc, 7, "one", false, false);
    // Set by hand so that a sort which touched the flag would show.
    mDoc->markersSorted = 0;
    RUR_SortMarkers(mDoc);
    EXPECT_EQ(mDoc->markersSorted, 0) << "a table of one is left as it was";
    RUR_NewMarker(mDoc, 7, "two", false, false);
    // The last argument sorts the table on insertion, so no separate sort call is needed before
    // the order is checked.
    RUR_NewMarker(mDoc, 3, "three", false, true);
    EXPECT_STREQ(mDoc->markers[0].name, "three");
    EXPECT_STREQ(mDoc->markers[1].name, "one");
    EXPECT_STREQ(mDoc->markers[2].name, "two");
}

TEST_F(Markers, BinarySearchAndTheMarkersInAView)
{
    for (int32_t p : {10, 20, 30, 40})
        RUR_NewMarker(mDoc, p, "m", false, true);
    // A position between two markers may give either neighbour: 25 gives index 1 (at 20, below
    // it), but 35 gives index 3 (at 40, above it). Only an exact hit such as 30 is certain.
    EXPECT_EQ(BinaryMarkerSearch(mDoc, 25), 1);
    EXPECT_EQ(BinaryMarkerSearch(mDoc, 35), 3);
    EXPECT_EQ(BinaryMarkerSearch(mDoc, 30), 2);
    int16_t first = -1, last = -1;
    RUR_FastFindMarkersInView(mDoc, 25, 35, &first, &last);
    // The range is wider than the view: it runs from 0 to 4, one step outward from the search
    // results 1 and 3, and 4 is already past the last index.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(FindMarker(mDoc, 0), -1);
    EXPECT_EQ(FindMarker(mDoc, -1), -1);
}

TEST_F(Markers, LoopsAndRegionsNameTheirMarkers)
{
    RUR_MakeLoop(mDoc, 100, 200);
    int32_t s = 0, e = 0;
    EXPECT_EQ(GetLoopStartEnd(mDoc, 0, &s, &e), 0);
    EXPECT_EQ(s, 100);
    EXPECT_EQ(e, 200);
    // No marker has the ID -1, so the loop has lost its end and the lookup must report failure.
    mDoc->loops[0].endMarkerID = -1;
    EXPECT_EQ(GetLoopStartEnd(mDoc, 0, &s, &e), -1);

    const int16_t r1 = RUR_NewRegion(mDoc, 300, 400, 0, 0, "first", false, false);
    ASSERT_GT(r1, 0);
    const int16_t shared = mDoc->regions[RUR_FindRegion(mDoc, r1)].endMarkerID;
    // A second region starting at the first one's end marker.
    RURRegion& r2 = mDoc->regions[mDoc->regionCount];
    // Filled in by hand because RUR_NewRegion makes two markers of its own and could not share
    // one. The count is raised last, once the entry is complete.
    r2 = RURRegion{};
    r2.regionID = RUR_GetNewRegionID(mDoc);
    r2.name = ZephNewPtrClear(256);
    r2.startMarkerID = shared;
    r2.endMarkerID = RUR_NewMarker(mDoc, 500, "end", false, false);
    ++mDoc->regionCount;
    // Counted twice: as the first region's end and the second one's start.
    EXPECT_EQ(RUR_IsMarkerInRegion(mDoc, shared), 2);
    EXPECT_FALSE(AWM_MarkerIsMarker(mDoc, shared));
}

TEST_F(Markers, ARegionNeedsRoomForBothMarkers)
{
    // This leaves one free place of 1999: enough for a region's start marker but not for its end.
    for (int i = 0; i < 1998; ++i)
        ASSERT_GT(RUR_NewMarker(mDoc, i, "", false, false), 0);
    EXPECT_EQ(RUR_NewRegion(mDoc, 0, 10, 0, 0, "r", false, false), -1);
    EXPECT_EQ(mDoc->regionCount, 0);
    EXPECT_EQ(mDoc->markerCount, 1998) << "the start marker made for the refused region is removed again";
    ASSERT_GT(RUR_NewMarker(mDoc, 0, "", false, false), 0);
    EXPECT_EQ(RUR_NewMarker(mDoc, 0, "", false, false), -1) << "1999 markers fill the table";
    EXPECT_EQ(RUR_NewRegion(mDoc, 0, 10, 0, 0, "r", false, false), -1);
}

// The loop table holds four loops: making a fifth makes nothing, neither a loop past the table nor
// its markers.
TEST_F(Markers, AFifthLoopIsNotMade)
{
    for (int i = 0; i < kMaxLoops; ++i)
        RUR_MakeLoop(mDoc, 100 * i, 100 * i + 50);
    ASSERT_EQ(mDoc->loopCount, kMaxLoops);
    EXPECT_EQ(mDoc->markerCount, 2 * kMaxLoops);
    // A copy, not a reference, so the later comparison would notice the last slot being
    // overwritten.
    const RURLoop last = mDoc->loops[kMaxLoops - 1];
    RUR_MakeLoop(mDoc, 900, 950);
    EXPECT_EQ(mDoc->loopCount, kMaxLoops);
    EXPECT_EQ(mDoc->markerCount, 2 * kMaxLoops);
    EXPECT_EQ(mDoc->loops[kMaxLoops - 1].startMarkerID, last.startMarkerID);
}

TEST_F(Markers, FullTablesInReverseOrderSortStably)
{
    // 999 regions, each with its two markers, and one loose marker: 1,999 markers, made from the end
    // of the document backwards so that both tables start in reverse order.
    mDoc->editList->length = 10000000;
    for (int i = 998; i >= 0; --i)
    {
        const std::string name = "r" + std::to_string(i);
        ASSERT_GT(RUR_NewRegion(mDoc, 1000 + i * 2000, 1000 + i * 2000 + 500, 0, 0, name.c_str(), false, false), 0);
    }
    RUR_NewMarker(mDoc, 1000, "same as the first region's start", false, false);
    ASSERT_EQ(mDoc->markerCount, 1999);
    ASSERT_EQ(mDoc->regionCount, 999);
    RUR_SortMarkers(mDoc);
    RUR_SortRegions(mDoc);
    EXPECT_EQ(mDoc->markersSorted, 1);
    EXPECT_EQ(mDoc->regionsSorted, 1);
    for (int16_t i = 1; i < mDoc->markerCount; ++i)
        ASSERT_LE(mDoc->markers[i - 1].position, mDoc->markers[i].position) << i;
    // Equal positions keep their table order: the region's start (made earlier) before the loose one.
    EXPECT_STREQ(mDoc->markers[0].name, "r0");
    EXPECT_STREQ(mDoc->markers[1].name, "same as the first region's start");
    // Every name still travels with its marker, and every region with its name.
    for (int16_t r = 0; r < mDoc->regionCount; ++r)
    {
        const RURRegion& region = mDoc->regions[r];
        EXPECT_EQ(std::string(region.name), "r" + std::to_string(r));
        // Looked up by ID, since sorting the markers has changed their indices.
        EXPECT_EQ(mDoc->markers[FindMarker(mDoc, region.startMarkerID)].position, 1000 + r * 2000);
    }
}

TEST_F(Markers, RegionsSortByTheirStartMarkersAndKeepTiesInOrder)
{
    const int16_t late = RUR_NewRegion(mDoc, 500, 600, 0, 0, "late", false, false);
    const int16_t tieA = RUR_NewRegion(mDoc, 200, 300, 0, 0, "tie a", false, false);
    // It ends before "tie a" does (250 against 300), so comparing ends as well as starts would
    // swap the two.
    const int16_t tieB = RUR_NewRegion(mDoc, 200, 250, 0, 0, "tie b", false, false);
    const int16_t lost = RUR_NewRegion(mDoc, 400, 450, 0, 0, "lost start", false, false);
    // A region whose start marker is gone sorts as though it started at 0.
    RUR_DeleteMarker(mDoc, FindMarker(mDoc, mDoc->regions[RUR_FindRegion(mDoc, lost)].startMarkerID));
    // With its marker, "lost start" would sort at 400, between the ties and "late"; without it, it
    // comes first.
    RUR_SortRegions(mDoc);
    ASSERT_EQ(mDoc->regionCount, 4);
    EXPECT_EQ(mDoc->regions[0].regionID, lost);
    EXPECT_EQ(mDoc->regions[1].regionID, tieA);
    EXPECT_EQ(mDoc->regions[2].regionID, tieB);
    EXPECT_EQ(mDoc->regions[3].regionID, late);
}

TEST_F(Markers, ANewSortedRegionAnswersItsOwnID)
{
    // The third region sorts before the other two, moving another region into the slot it was made in.
    const int16_t a = RUR_NewRegion(mDoc, 100, 400, 0, 0, "a", false, true);
    const int16_t b = RUR_NewRegion(mDoc, 200, 300, 0, 0, "b", false, true);
    // Made in slot 2 and sorted to slot 0, which leaves "b" in slot 2; an ID read from that slot
    // after the sort would be 2, not 3.
    const int16_t c = RUR_NewRegion(mDoc, 0, 50, 0, 0, "c", false, true);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_STREQ(mDoc->regions[RUR_FindRegion(mDoc, c)].name, "c");
    EXPECT_EQ(mDoc->regions[0].regionID, 3);
}
