#include "list_fixture.h"

#include "editor/common/dialog_utils.h"
#include "editor/windows/rur_regions.h"

namespace test = platform::toolbox::test;

namespace
{

std::string Name(const char* block)
{
    return block ? block : "(null)";
}

int32_t PositionOf(RURWin* w, int16_t markerID)
{
    const int16_t i = FindMarker(w, markerID);
    return i >= 0 ? w->markers[i].position : -1;
}

} // namespace

class MarkersToRegions : public ListTest
{
protected:
    RURWin* mDoc = nullptr;
    void SetUp() override
    {
        ListTest::SetUp();
        mDoc = MakeDocument(nullptr);
        mDoc->editList->length = 100000;
        mDoc->selStart = 0;
        mDoc->selEnd = 100000;
    }
};

TEST_F(MarkersToRegions, ChainsOrPairsThePlainMarkersOfTheSelection)
{
    struct Case
    {
        bool option;
        int markers;
        std::vector<std::pair<int32_t, int32_t>> spans; // expected regions, by hand
    };
    const Case kCases[] = {
        {false, 5, {{100, 200}, {200, 300}, {300, 400}, {400, 500}}},
        {true, 5, {{100, 200}, {300, 400}}},
        {true, 4, {{100, 200}, {300, 400}}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.markers);
        RUR_ClearMarkerTables(mDoc);
        for (int i = 1; i <= c.markers; ++i)
            RUR_NewMarker(mDoc, i * 100, ("m" + std::to_string(i)).c_str(), false, false);
        // A loop inside the selection is skipped and kept.
        RUR_MakeLoop(mDoc, 150, 5000);
        kbdOPT = c.option ? 1 : 0;
        RUR_MarkersToRegion(mDoc);
        kbdOPT = 0;
        ASSERT_EQ(mDoc->regionCount, int16_t(c.spans.size()));
        for (size_t r = 0; r < c.spans.size(); ++r)
        {
            EXPECT_EQ(PositionOf(mDoc, mDoc->regions[r].startMarkerID), c.spans[r].first);
            EXPECT_EQ(PositionOf(mDoc, mDoc->regions[r].endMarkerID), c.spans[r].second);
            EXPECT_EQ(Name(mDoc->regions[r].name), "m" + std::to_string(c.spans[r].first / 100));
        }
        // Only the two loop markers and the region edges remain.
        EXPECT_EQ(mDoc->markerCount, 2 + 2 * int16_t(c.spans.size()));
        for (int16_t i = 0; i < mDoc->markerCount; ++i)
            EXPECT_FALSE(AWM_MarkerIsMarker(mDoc, mDoc->markers[i].markerID));
        int32_t loopStart = 0, loopEnd = 0;
        EXPECT_EQ(GetLoopStartEnd(mDoc, 0, &loopStart, &loopEnd), 0);
    }
}

TEST_F(MarkersToRegions, FewerThanTwoMarkersChangeNothing)
{
    RUR_NewMarker(mDoc, 10, "one", false, false);
    RUR_NewMarker(mDoc, 90000, "outside", false, false);
    mDoc->selEnd = 1000;
    RUR_MarkersToRegion(mDoc);
    EXPECT_EQ(mDoc->regionCount, 0);
    EXPECT_EQ(mDoc->markerCount, 2);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_NE(mAlerts[0].title.find("requires a section containing at least two markers"), std::string::npos);
}

TEST_F(MarkersToRegions, AFullMarkerTableStopsAtTheFailedPairAndKeepsItsMarkers)
{
    // 1,995 plain markers leave room for four more: two regions, then the third pair fails.
    for (int i = 0; i < 1995; ++i)
        ASSERT_GT(RUR_NewMarker(mDoc, i * 10, ("p" + std::to_string(i)).c_str(), false, false), 0);
    RUR_MarkersToRegion(mDoc);
    ASSERT_EQ(mDoc->regionCount, 2);
    EXPECT_EQ(PositionOf(mDoc, mDoc->regions[0].startMarkerID), 0);
    EXPECT_EQ(PositionOf(mDoc, mDoc->regions[0].endMarkerID), 10);
    EXPECT_EQ(PositionOf(mDoc, mDoc->regions[1].startMarkerID), 10);
    EXPECT_EQ(PositionOf(mDoc, mDoc->regions[1].endMarkerID), 20);
    // p0 and p1 became region edges and went; p2 (the failed pair's start) and every later one stay.
    EXPECT_EQ(mDoc->markerCount, 1995 - 2 + 4);
    int plain = 0;
    for (int16_t i = 0; i < mDoc->markerCount; ++i)
        if (AWM_MarkerIsMarker(mDoc, mDoc->markers[i].markerID))
        {
            ++plain;
            EXPECT_GE(mDoc->markers[i].position, 20);
        }
    EXPECT_EQ(plain, 1993);
    for (int16_t i = 1; i < mDoc->markerCount; ++i)
        EXPECT_LE(mDoc->markers[i - 1].position, mDoc->markers[i].position);
}

TEST_F(MarkersToRegions, AFullRegionTableMakesNothingAndRemovesNothing)
{
    // 999 regions, all over the same two markers, then three plain markers after them.
    RUR_NewMarker(mDoc, 50000, "a", false, false);
    RUR_NewMarker(mDoc, 60000, "b", false, false);
    for (int i = 0; i < 999; ++i)
    {
        RURRegion& r = mDoc->regions[i];
        r.regionID = int16_t(999 - i);
        r.name = ZephNewPtrClear(256);
        r.startMarkerID = int16_t(i % 2 ? 1 : 2);
        r.endMarkerID = int16_t(i % 2 ? 2 : 1);
    }
    mDoc->regionCount = 999;
    for (int i = 0; i < 3; ++i)
        RUR_NewMarker(mDoc, 100 + i, "plain", false, false);
    RUR_MarkersToRegion(mDoc);
    EXPECT_EQ(mDoc->regionCount, 999);
    EXPECT_EQ(mDoc->markerCount, 5);
    // The sort over the full table put the 499 regions starting at 50000 (marker 1) first.
    for (int i = 0; i < 999; ++i)
        EXPECT_EQ(mDoc->regions[i].startMarkerID, i < 499 ? 1 : 2) << i;
    EXPECT_EQ(mDoc->regionsSorted, 1);
    EXPECT_EQ(RUR_NewRegion(mDoc, 1, 2, 0, 0, "r", false, false), -1);
}

TEST_F(MarkersToRegions, SortsAtFullTablesKeepPositionOrder)
{
    for (int i = 0; i < 1998; i += 2)
        ASSERT_GT(RUR_NewRegion(mDoc, 90000 - i * 40, 90000 - i * 40 + 5, 0, 0, "r", false, false), 0);
    ASSERT_EQ(mDoc->regionCount, 999);
    ASSERT_EQ(mDoc->markerCount, 1998);
    ASSERT_GT(RUR_NewMarker(mDoc, 7, "last", false, false), 0);
    RUR_SortMarkers(mDoc);
    RUR_SortRegions(mDoc);
    for (int16_t i = 1; i < mDoc->markerCount; ++i)
        ASSERT_LE(mDoc->markers[i - 1].position, mDoc->markers[i].position);
    for (int16_t i = 1; i < mDoc->regionCount; ++i)
        ASSERT_LT(PositionOf(mDoc, mDoc->regions[i - 1].startMarkerID),
                  PositionOf(mDoc, mDoc->regions[i].startMarkerID));
}

// ---- The dialogs.

class MarkerDialogs : public ListTest
{
protected:
    RURWin* mDoc = nullptr;
    void SetUp() override
    {
        ListTest::SetUp();
        mDoc = Document(441000); // 10 s at 44.1 kHz
    }
    // Tab from the name to the time field (which selects its text) and type.
    static void TypeTime(const std::string& text)
    {
        test::Type(48, '\t');
        TypeText(text);
    }
};

TEST_F(MarkerDialogs, EditMarkerShowsTheMarkerAndStoresTypedTimesClamped)
{
    struct Case
    {
        std::string typed;
        int32_t stored; // by hand: clamped to 0 .. length - 1
    };
    const Case kCases[] = {{"88200", 88200}, {"500000", 440999}, {"-10", 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.typed);
        RUR_ClearMarkerTables(mDoc);
        const int16_t id = RUR_NewMarker(mDoc, 1000, "Verse", false, false);
        std::string shownName, shownTime;
        WhenDialogOpens(
            [&](DialogRef d)
            {
                shownName = ItemText(d, 4);
                shownTime = ItemText(d, 5);
                TypeTime(c.typed);
                test::Click(ItemCentre(d, 1));
            });
        EXPECT_EQ(RUR_EditMarker(mDoc, FindMarker(mDoc, id)), 1);
        EXPECT_EQ(shownName, "Verse");
        EXPECT_EQ(shownTime, "1000");
        EXPECT_EQ(PositionOf(mDoc, id), c.stored);
        EXPECT_EQ(mDoc->markersSorted, 0);
        EXPECT_EQ(ThePreferences().preferredUnits, 1);
    }
}

// A marker's name outside ASCII ("é" and the en dash are in Mac Roman, as 0x8E and 0xD0) shows in
// the name field as written and comes back unchanged by OK, instead of its UTF-8 bytes read as Mac
// Roman ("Caf\xE2\x88\x9A\xC2\xA9").
TEST_F(MarkerDialogs, ANameOutsideASCIIShowsAndStaysAsWritten)
{
    const std::string name = "Caf\xC3\xA9 \xE2\x80\x93 intro";
    RUR_ClearMarkerTables(mDoc);
    const int16_t id = RUR_NewMarker(mDoc, 1000, name.c_str(), false, false);
    std::string shown;
    WhenDialogOpens(
        [&](DialogRef d)
        {
            ControlRef field = nullptr;
            CFStringRef text = nullptr;
            if (GetDialogItemAsControl(d, 4, &field) == noErr &&
                GetControlData(field, 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr) == noErr)
            {
                shown = platform::cf::ToUTF8(text);
                CFRelease(text);
            }
            test::Click(ItemCentre(d, 1));
        });
    EXPECT_EQ(RUR_EditMarker(mDoc, FindMarker(mDoc, id)), 1);
    EXPECT_EQ(shown, name);
    EXPECT_EQ(std::string(mDoc->markers[FindMarker(mDoc, id)].name), name);
}

TEST_F(MarkerDialogs, CheckBoxesToggleAtOnceAndCancelKeepsThem)
{
    const int16_t id = RUR_NewMarker(mDoc, 1000, "m", false, false);
    WhenDialogOpens(
        [&](DialogRef d)
        {
            test::Click(ItemCentre(d, 9));
            test::Click(ItemCentre(d, 10));
            TypeTime("2000");
            test::Click(ItemCentre(d, 2));
        });
    EXPECT_EQ(RUR_EditMarker(mDoc, FindMarker(mDoc, id)), 0);
    const RURMarker& m = mDoc->markers[FindMarker(mDoc, id)];
    EXPECT_EQ(m.followsEdits, 0);
    EXPECT_EQ(m.cursorReference, 1);
    EXPECT_EQ(m.position, 1000);
}

TEST_F(MarkerDialogs, LoopOrderIsCheckedAndTheDialogStays)
{
    RUR_MakeLoop(mDoc, 1000, 5000);
    const int16_t start = mDoc->loops[0].startMarkerID, end = mDoc->loops[0].endMarkerID;
    // The end moved onto the start is refused (the dialog stays), then 1001 is taken.
    WhenDialogOpens(
        [&](DialogRef d)
        {
            TypeTime("1000");
            test::Click(ItemCentre(d, 1));
            test::Type(48, '\t');
            test::Type(48, '\t');
            TypeText("1001");
            test::Click(ItemCentre(d, 1));
        });
    EXPECT_EQ(RUR_EditMarker(mDoc, FindMarker(mDoc, end)), 1);
    EXPECT_EQ(PositionOf(mDoc, end), 1001);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_NE(mAlerts[0].title.find("loop end before the loop start"), std::string::npos);
    EXPECT_EQ(PositionOf(mDoc, start), 1000);
}

TEST_F(MarkerDialogs, RolesMakeAndEndTheLoop)
{
    const int16_t plain = RUR_NewMarker(mDoc, 3000, "p", false, false);
    // A plain marker made the loop end on a document without a loop: a half loop.
    WhenDialogOpens([&](DialogRef d) { test::Click(ItemCentre(d, 8)); test::Click(ItemCentre(d, 1)); });
    EXPECT_EQ(RUR_EditMarker(mDoc, FindMarker(mDoc, plain)), 1);
    EXPECT_EQ(mDoc->loopCount, 1);
    EXPECT_EQ(mDoc->loops[0].endMarkerID, plain);
    EXPECT_EQ(mDoc->loops[0].startMarkerID, -1);
    int32_t a = 0, b = 0;
    EXPECT_EQ(GetLoopStartEnd(mDoc, 0, &a, &b), -1);

    // Deleting the loop's end marker ends the loop and loop playback.
    mDoc->loopPlayback = 1;
    WhenDialogOpens([&](DialogRef d) { test::Click(ItemCentre(d, 3)); });
    EXPECT_EQ(RUR_EditMarker(mDoc, FindMarker(mDoc, plain)), 1);
    EXPECT_EQ(FindMarker(mDoc, plain), -1);
    EXPECT_EQ(mDoc->loopCount, 0);
    EXPECT_EQ(mDoc->loopPlayback, 0);
}

// In frames, the dialog shows each edge as the frame it is and the length as the end less the start:
// from 1002 to 440999 is 439997 frames (it showed 439996, the seconds' difference in single
// precision truncated), and a region from frame 15 starts at 15 (15 / 44100 x 44100 comes out a hair
// below 15, truncated to 14).
TEST_F(MarkerDialogs, EditRegionShowsItsEdgesAndTheLengthBetweenThemInFrames)
{
    struct Case
    {
        int32_t start, end;
        const char* length; // by hand: end - start
    } cases[] = {{1002, 440999, "439997"}, {15, 440999, "440984"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        RUR_ClearMarkerTables(mDoc);
        const int16_t id = RUR_NewRegion(mDoc, c.start, c.end, 0, 0, "Take", false, true);
        ASSERT_GT(id, 0);
        ThePreferences().mousePosMode = 1; // samples
        std::string shownStart, shownEnd, shownLength;
        WhenDialogOpens(
            [&](DialogRef d)
            {
                shownStart = ItemText(d, 4);
                shownEnd = ItemText(d, 5);
                shownLength = ItemText(d, 6);
                test::Click(ItemCentre(d, 2));
            });
        EXPECT_EQ(RUR_EditRegion(mDoc, id), -1);
        EXPECT_EQ(shownStart, std::to_string(c.start));
        EXPECT_EQ(shownEnd, std::to_string(c.end));
        EXPECT_EQ(shownLength, c.length);
    }
}

// Characters that come as text without a key of the keyboard's map (an input method, or a program
// typing through a spare key code) go into the name field; none of them is taken for Return or Enter,
// so the dialog stays until OK and the name holds every character typed.
TEST_F(MarkerDialogs, TextTypedWithoutAKeyGoesIntoTheNameAndConfirmsNothing)
{
    const int16_t id = RUR_NewRegion(mDoc, 0, 441000 - 1, 0, 0, "Take", false, true);
    ASSERT_GT(id, 0);
    // "Beijing_", U+5317 and U+1F3B8 (which Mac Roman lacks), U+00E9
    const std::string typed = "Beijing_\xE5\x8C\x97\xF0\x9F\x8E\xB8\xC3\xA9";
    WhenDialogOpens(
        [&](DialogRef d)
        {
            test::TypeText(typed);
            test::Click(ItemCentre(d, 1));
        });
    EXPECT_EQ(RUR_EditRegion(mDoc, id), 1);
    EXPECT_EQ(Name(mDoc->regions[RUR_FindRegion(mDoc, id)].name), typed);
}

TEST_F(MarkerDialogs, EditRegionMovesTheEdgeTheLengthNamesAndDeletes)
{
    const int16_t id = RUR_NewRegion(mDoc, 0, 441000 - 1, 0, 0, "Take", false, true);
    ASSERT_GT(id, 0);
    ThePreferences().mousePosMode = 2; // hours:minutes:seconds
    std::string shownStart, shownLength;
    // Adjust 2 (the length moves the start): a length of 1 s before an end at 10 s starts at 9 s.
    WhenDialogOpens(
        [&](DialogRef d)
        {
            shownStart = ItemText(d, 4);
            shownLength = ItemText(d, 6);
            TypeText("Chorus");
            test::Click(ItemCentre(d, 8));
            test::Type(48, '\t');
            test::Type(48, '\t');
            test::Type(48, '\t');
            TypeText("1");
            test::Click(ItemCentre(d, 1));
        });
    EXPECT_EQ(RUR_EditRegion(mDoc, id), 1);
    // The unpadded form: 0 frames, and 440999 frames = 9.999977 s
    EXPECT_EQ(shownStart, "0.0");
    EXPECT_EQ(shownLength, "00:09.99998");
    const RURRegion& r = mDoc->regions[RUR_FindRegion(mDoc, id)];
    EXPECT_EQ(Name(r.name), "Chorus");
    // end 440999 / 44100 s less 1 s, x 44100 + 0.5, truncated
    EXPECT_EQ(PositionOf(mDoc, r.startMarkerID), 396899);
    EXPECT_EQ(PositionOf(mDoc, r.endMarkerID), 440999);
    EXPECT_EQ(Name(mDoc->markers[FindMarker(mDoc, r.startMarkerID)].name), "Chorus");

    WhenDialogOpens([&](DialogRef d) { test::Click(ItemCentre(d, 16)); });
    EXPECT_EQ(RUR_EditRegion(mDoc, id), 16);
    EXPECT_EQ(mDoc->regionCount, 0);
    EXPECT_EQ(mDoc->markerCount, 0);

    ThePreferences().preferredUnits = 5;
    const int16_t other = RUR_NewRegion(mDoc, 10, 20, 0, 0, "x", false, true);
    WhenDialogOpens([&](DialogRef d) { test::Click(ItemCentre(d, 2)); });
    EXPECT_EQ(RUR_EditRegion(mDoc, other), -1);
    EXPECT_EQ(ThePreferences().preferredUnits, 5);
}
