// The sliding-doors control's door list, geometry, hit testing and nudge step, on controls without a
// window (window coordinates are then global coordinates and the port height is 0). Expected values
// are worked out by hand beside each case.

#include "editor/common/sd_control.h"
#include "platform/memory/memory.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace
{

struct Span
{
    double start, end;
};

class Doors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Rect bounds{0, 0, 200, 1000}; // top, left, bottom, right
        mControl = SD_Init(nullptr, &bounds, 2, 44100.0, nullptr, 0);
        ASSERT_NE(mControl, nullptr);
        gTrackHeight = 92;
    }
    void TearDown() override { SD_Dispose(mControl); }

    // Doors back to back from the given spans; each door's source start names it (0, 1, 2 ...).
    void Add(const std::vector<Span>& spans)
    {
        for (size_t i = 0; i < spans.size(); ++i)
            ASSERT_EQ(SD_AddDoor(mControl, 0, spans[i].start, spans[i].end, double(i), double(i) + spans[i].end -
                                     spans[i].start, 0, long(100 + i), 0, 0),
                      0);
    }

    std::vector<Span> Spans() const
    {
        std::vector<Span> out;
        for (int16_t i = 0; i < mControl->doorCount; ++i)
            out.push_back({SD_GetDoor(mControl, i)->start, SD_GetDoor(mControl, i)->end});
        return out;
    }

    std::vector<int> Names() const
    {
        std::vector<int> out;
        for (int16_t i = 0; i < mControl->doorCount; ++i)
            out.push_back(int(SD_GetDoor(mControl, i)->sourceStart));
        return out;
    }

    static void ExpectSpans(const std::vector<Span>& got, const std::vector<Span>& want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(got[i].start, want[i].start) << "door " << i;
            EXPECT_DOUBLE_EQ(got[i].end, want[i].end) << "door " << i;
        }
    }

    SDControl* mControl = nullptr;
};

std::vector<int16_t> gDeleted;
void RecordDelete(SDControl*, int16_t index, long userData1, long)
{
    gDeleted.push_back(index);
    gDeleted.push_back(int16_t(userData1));
}

} // namespace

TEST_F(Doors, RemovingADoorClosesUpByItsLengthOrByLessWhereTheNextOverlapped)
{
    struct Case
    {
        std::vector<Span> doors;
        int16_t removed;
        std::vector<Span> after;
        double totalLength;
    };
    const Case kCases[] = {
        // Door 1 overlaps door 0 by 200: the rest moves left by min(1000, 800) - 0 = 800.
        {{{0, 1000}, {800, 1800}, {1800, 2800}}, 0, {{0, 1000}, {1000, 2000}}, 2000},
        // A gap of 500 after door 0: the rest moves left by door 0's length, 1000, keeping the gap.
        {{{0, 1000}, {1500, 2500}}, 0, {{500, 1500}}, 1500},
        // The last door: nothing moves; the timeline ends with the door before it.
        {{{0, 1000}, {1000, 3000}}, 1, {{0, 1000}}, 1000},
        // The only door: an empty timeline.
        {{{0, 1000}}, 0, {}, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.removed);
        TearDown();
        SetUp();
        mControl->procs.deleteDoorProc = RecordDelete;
        gDeleted.clear();
        Add(c.doors);
        SD_RemoveDoor(mControl, c.removed);
        ExpectSpans(Spans(), c.after);
        EXPECT_DOUBLE_EQ(mControl->totalLength, c.totalLength);
        EXPECT_EQ(gDeleted, (std::vector<int16_t>{c.removed, int16_t(100 + c.removed)}));
        // The handle keeps room for at least one door.
        EXPECT_EQ(GetHandleSize(mControl->doors), Size(sizeof(SDDoor)) * std::max<Size>(c.after.size(), 1));
    }
    // An index outside the list changes nothing.
    SD_RemoveDoor(mControl, 5);
    SD_RemoveDoor(mControl, -1);
    EXPECT_EQ(mControl->doorCount, 0);
}

TEST_F(Doors, MovingADoorPlacesItBeforeAnotherInBothDirections)
{
    // Doors 0..3 of lengths 100, 200, 300 and 400, back to back.
    const std::vector<Span> kStart = {{0, 100}, {100, 300}, {300, 600}, {600, 1000}};
    Add(kStart);
    // 3 before 1: door 3 takes door 1's start (100..500); doors 1 and 2 move right by 400.
    SD_MoveDoors(mControl, 3, 1);
    EXPECT_EQ(Names(), (std::vector<int>{0, 3, 1, 2}));
    ExpectSpans(Spans(), {{0, 100}, {100, 500}, {500, 700}, {700, 1000}});

    TearDown();
    SetUp();
    Add(kStart);
    // 1 before 3: door 1 (200 long) ends where door 3 begins (400..600); door 2 moves left by 200.
    SD_MoveDoors(mControl, 1, 3);
    EXPECT_EQ(Names(), (std::vector<int>{0, 2, 1, 3}));
    ExpectSpans(Spans(), {{0, 100}, {100, 400}, {400, 600}, {600, 1000}});

    // Equal or out-of-range indexes change nothing.
    SD_MoveDoors(mControl, 2, 2);
    SD_MoveDoors(mControl, 0, 9);
    EXPECT_EQ(Names(), (std::vector<int>{0, 2, 1, 3}));
}

TEST_F(Doors, SortKeepsTheOrderOfEqualStartsAndRaisesTheTimelineEnd)
{
    Add({{500, 700}, {100, 300}, {100, 900}});
    mControl->totalLength = 0;
    SD_Sort(mControl);
    EXPECT_EQ(Names(), (std::vector<int>{1, 2, 0}));
    EXPECT_DOUBLE_EQ(mControl->totalLength, 900);
}

TEST_F(Doors, SelectionOfOneOrEveryDoor)
{
    Add({{0, 10}, {10, 20}, {20, 30}});
    EXPECT_EQ(SD_FirstSelectedDoor(mControl), -1);
    SD_SelectDoor(mControl, 2, true);
    SD_SelectDoor(mControl, 1, true);
    EXPECT_EQ(SD_FirstSelectedDoor(mControl), 1);
    SD_SelectDoor(mControl, -1, false);
    EXPECT_EQ(SD_FirstSelectedDoor(mControl), -1);
    SD_SelectDoor(mControl, -1, true);
    EXPECT_EQ(SD_FirstSelectedDoor(mControl), 0);
}

TEST_F(Doors, AddingAtTheEndOfTheViewStretchesTheView)
{
    Add({{0, 1000}});
    EXPECT_DOUBLE_EQ(mControl->viewEnd, 1000); // the view 0..0 showed the timeline's end
    mControl->viewEnd = 500;
    Add({{1000, 3000}});
    EXPECT_DOUBLE_EQ(mControl->viewEnd, 500); // a view short of the end stays
    EXPECT_DOUBLE_EQ(mControl->totalLength, 3000);
}

TEST_F(Doors, DoorRectanglesAndOverlapsInPixels)
{
    const Rect bounds{20, 10, 220, 1010};
    mControl->bounds = bounds;
    Add({{100, 400}, {350, 800}});
    mControl->viewStart = 0;
    mControl->viewEnd = 2000; // 1000 pixels over 2000 frames: half a pixel a frame
    SD_GetDoor(mControl, 0)->trackOffset = 40;
    double left = -1, right = -1, track = -1;
    CGRect r = SD_GetDoorRect(mControl, 0, &left, &right, &track);
    EXPECT_DOUBLE_EQ(r.origin.x, 10 + 50);       // bounds.left + 100 * 0.5
    EXPECT_DOUBLE_EQ(r.size.width, 150);         // 300 frames
    EXPECT_DOUBLE_EQ(r.origin.y, 0 - 20 - 92);   // port height 0 - top - one lane
    EXPECT_DOUBLE_EQ(r.size.height, 92);
    EXPECT_DOUBLE_EQ(left, 0);                   // the first door has no predecessor
    EXPECT_DOUBLE_EQ(right, (400 - 350) * 0.5);  // overlap with door 1
    EXPECT_DOUBLE_EQ(track, (100 + 40) * 0.5);
    r = SD_GetDoorRect(mControl, 1, &left, &right, nullptr);
    EXPECT_DOUBLE_EQ(left, 25);
    EXPECT_DOUBLE_EQ(right, 0);
    // Staggered, odd doors lie one lane lower.
    mControl->stagger = true;
    EXPECT_DOUBLE_EQ(SD_GetDoorRect(mControl, 1, nullptr, nullptr, nullptr).origin.y, 0 - 20 - 92 - 92);
    // An empty view places nothing (no division by its zero span).
    mControl->viewEnd = mControl->viewStart;
    r = SD_GetDoorRect(mControl, 0, &left, &right, &track);
    EXPECT_DOUBLE_EQ(r.origin.x, 10);
    EXPECT_DOUBLE_EQ(r.size.width, 0);
}

TEST_F(Doors, HitTestingFindsHandlesEdgesAndBody)
{
    // One pixel a frame. Door 0 spans 100..400 with its track marker at 200 and its pause marker at
    // 150; door 1 spans 600..606 (6 pixels, too narrow for edges). Doors span v 0..92 in the window;
    // the middle is at v 46.
    Add({{100, 400}, {600, 606}});
    mControl->viewStart = 0;
    mControl->viewEnd = 1000;
    SD_GetDoor(mControl, 0)->trackOffset = 100;
    SD_GetDoor(mControl, 0)->pauseOffset = -50;
    struct Case
    {
        int16_t h, v;
        bool hit;
        int16_t index, part;
    };
    const Case kCases[] = {
        {200, 46, true, 0, kSDTrackMarker}, // 196..204 by 40..52
        {204, 52, true, 0, kSDTrackMarker}, // edges included
        {150, 60, true, 0, kSDPauseMarker}, // 146..154 by 56..68 (10 to 22 below the middle)
        {97, 80, true, 0, kSDLeftEdge},     // within 4 of the left edge
        {96, 80, true, 0, kSDLeftEdge},     // 4 pixels outside still hits
        {402, 80, true, 0, kSDRightEdge},
        {300, 80, true, 0, kSDBody},
        {95, 80, false, -1, -1},
        {500, 80, false, -1, -1},
        {300, 93, false, -1, -1}, // below the lane
        {599, 80, true, 1, kSDBody}, // a narrow door has no edges
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v));
        int16_t index = -1, part = -1;
        Boolean inLeft = true, inRight = true;
        EXPECT_EQ(bool(SD_PointInDoor(mControl, Point{c.v, c.h}, &index, &part, &inLeft, &inRight)), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(part, c.part);
        }
        EXPECT_FALSE(inLeft);
        EXPECT_FALSE(inRight);
    }
}

TEST_F(Doors, OverlapsGoToTheLaterDoorUnlessTheEarlierIsSelected)
{
    Add({{100, 400}, {350, 700}});
    mControl->viewStart = 0;
    mControl->viewEnd = 1000;
    int16_t index = -1, part = -1;
    Boolean inLeft = false, inRight = false;
    ASSERT_TRUE(SD_PointInDoor(mControl, Point{80, 370}, &index, &part, &inLeft, &inRight));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(part, kSDBody);
    EXPECT_TRUE(inLeft); // 370 < 350 + 50
    EXPECT_FALSE(inRight);
    SD_SelectDoor(mControl, 0, true);
    ASSERT_TRUE(SD_PointInDoor(mControl, Point{80, 370}, &index, &part, &inLeft, &inRight));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(inLeft);
    EXPECT_TRUE(inRight); // 370 > 400 - 50
    // Staggered, door 1 lies in the second lane (v 92..184) and door 0 alone in the first.
    SD_SelectDoor(mControl, -1, false);
    mControl->stagger = true;
    ASSERT_TRUE(SD_PointInDoor(mControl, Point{150, 370}, &index, &part, nullptr, nullptr));
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(SD_PointInDoor(mControl, Point{40, 370}, &index, &part, nullptr, nullptr));
    EXPECT_EQ(index, 0);
}

TEST_F(Doors, BodyNudgesInShuffleAndSlipAndRefusedSteps)
{
    // Snapping unit: 44.1 frames (1 ms). A nudge of 441 frames moves exactly 441.
    Add({{0, 1000}, {1000, 2000}, {2000, 3000}});
    SD_SelectDoor(mControl, 1, true);
    // Shuffle: door 1 and everything after it move.
    EXPECT_TRUE(SD_PerformNudge(mControl, 1, kSDBody, 441, 0, false, false));
    ExpectSpans(Spans(), {{0, 1000}, {1441, 2441}, {2441, 3441}});
    EXPECT_DOUBLE_EQ(mControl->totalLength, 3441);
    // Slip: only the selected door moves back.
    mControl->shuffle = false;
    EXPECT_TRUE(SD_PerformNudge(mControl, 1, kSDBody, -441, 0, false, false));
    ExpectSpans(Spans(), {{0, 1000}, {1000, 2000}, {2441, 3441}});
    // Less than one unit moves nothing.
    EXPECT_FALSE(SD_PerformNudge(mControl, 1, kSDBody, 40, 0, false, false));
    // With Control held any movement of at least one unit is exactly one unit (44 frames, truncated).
    EXPECT_TRUE(SD_PerformNudge(mControl, 1, kSDBody, 400, kSDControlKey, false, false));
    ExpectSpans(Spans(), {{0, 1000}, {1044, 2044}, {2441, 3441}});
    // Moving door 1 past door 2's start reorders the ends (rule 6): refused, nothing moves.
    EXPECT_FALSE(SD_PerformNudge(mControl, 1, kSDBody, 2000, 0, false, false));
    ExpectSpans(Spans(), {{0, 1000}, {1044, 2044}, {2441, 3441}});
    // A positive pause offset is refused (rule 2).
    EXPECT_FALSE(SD_PerformNudge(mControl, 0, kSDPauseMarker, 441, 0, false, false));
    EXPECT_DOUBLE_EQ(SD_GetDoor(mControl, 0)->pauseOffset, 0);
    // Sliding the content moves the source under the selected door only.
    EXPECT_TRUE(SD_PerformNudge(mControl, 1, kSDBody, 441, 0, false, true));
    EXPECT_DOUBLE_EQ(SD_GetDoor(mControl, 1)->sourceStart, 1 - 441);
    EXPECT_DOUBLE_EQ(SD_GetDoor(mControl, 1)->start, 1044);
}

TEST_F(Doors, ARateOfZeroSnapsToNothing)
{
    mControl->sampleRate = 0;
    EXPECT_EQ(SD_SnapFramesToIncrement(mControl, 5000, false), 0);
    EXPECT_EQ(SD_SnapFramesToIncrement(mControl, 5000, true), 0);
    mControl->sampleRate = 44100;
    EXPECT_EQ(SD_SnapFramesToIncrement(mControl, -100, false), -88); // 2 whole units of 44.1, truncated
}
