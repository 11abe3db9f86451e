// Spans of sample frames: construction from start and end, intersection and the parts around it.

#include "tessel/core/ZRange.h"

#include <cstdint>
#include <gtest/gtest.h>

using namespace orvel;

namespace
{

using Ptr = boost::shared_ptr<ZRange>;

// Wraps a range in the shared pointer that GetIntersection and GetDisjunction take.
Ptr R(int64_t start, int64_t end)
{
    return Ptr(new ZRange(start, end));
}

} // namespace

TEST(ZRange, MakesNonNegativeLengthsFromStartAndEnd)
{
    // An end before the start gives an empty range at the start. The two are not swapped.
    ZRange backwards(10, 5);
    EXPECT_EQ(backwards.Start(), 10);
    EXPECT_EQ(backwards.Length(), 0);
    ZRange r(5, 10);
    EXPECT_EQ(r.Length(), 5);
    EXPECT_EQ(r.End(), 10);

    Ptr copy(r.Copy());
    copy->Set(0, 1);
    EXPECT_EQ(r, ZRange(5, 10));
    EXPECT_EQ(ZRange(R(3, 9)), ZRange(3, 9));
}

TEST(ZRange, IntersectsOverlappingSpansOnly)
{
    // 2^40 does not fit in 32 bits, so a position narrowed to int along the way would fail these
    // cases.
    const int64_t big = int64_t(1) << 40;
    struct Case
    {
        int64_t a0, a1, b0, b1;
        bool overlap;
        int64_t start, end;
    };
    // The end is exclusive, so 0..10 and 10..20 only touch and do not overlap. An empty span
    // inside another, 3..3 in 0..10, gives an empty intersection, but at the other's end, or
    // against an identical empty span, the result is null.
    const Case kCases[] = {
        {0, 10, 10, 20, false, 0, 0},
        {0, 10, 5, 20, true, 5, 10},
        {5, 20, 0, 10, true, 5, 10},
        {0, 100, 20, 50, true, 20, 50},
        {20, 50, 0, 100, true, 20, 50},
        {3, 3, 0, 10, true, 3, 3},
        {10, 10, 0, 10, false, 0, 0},
        {3, 3, 3, 3, false, 0, 0},
        {4, 9, 4, 9, true, 4, 9},
        {-20, -5, -10, 0, true, -10, -5},
        {big, big + 10, big + 5, big + 20, true, big + 5, big + 10},
        {0, big, big - 1, big + 1, true, big - 1, big},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.a0 << ".." << c.a1 << " & " << c.b0 << ".." << c.b1);
        Ptr a = R(c.a0, c.a1);
        Ptr both = a->GetIntersection(R(c.b0, c.b1));
        ASSERT_EQ(bool(both), c.overlap);
        if (both)
        {
            EXPECT_EQ(*both, ZRange(c.start, c.end));
        }
    }
    // A null argument gives a null result.
    EXPECT_FALSE(R(0, 10)->GetIntersection(Ptr()));
}

TEST(ZRange, SplitsTwoRangesAroundTheirOverlap)
{
    struct Case
    {
        int64_t a0, a1, b0, b1, f0, f1, s0, s1;
    };
    // For 0..50 and 30..80 the overlap is 30..50, leaving 0..30 and 50..80 in either argument
    // order. A shared start leaves an empty first part: 0..10 and 0..5 give 0..0 and 5..10. Ranges
    // without overlap come back whole, the lower one first.
    const Case kCases[] = {
        {0, 50, 30, 80, 0, 30, 50, 80},   {30, 80, 0, 50, 0, 30, 50, 80}, {0, 100, 20, 50, 0, 20, 50, 100},
        {20, 50, 0, 100, 0, 20, 50, 100}, {0, 10, 0, 5, 0, 0, 5, 10},     {0, 10, 20, 30, 0, 10, 20, 30},
        {0, 10, 10, 20, 0, 10, 10, 20},   {20, 30, 0, 10, 0, 10, 20, 30},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.a0 << ".." << c.a1 << " ^ " << c.b0 << ".." << c.b1);
        Ptr a = R(c.a0, c.a1), b = R(c.b0, c.b1);
        Ptr first, second;
        a->GetDisjunction(b, first, second);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(*first, ZRange(c.f0, c.f1));
        EXPECT_EQ(*second, ZRange(c.s0, c.s1));
        EXPECT_EQ(*a, ZRange(c.a0, c.a1)); // inputs unchanged
        EXPECT_EQ(*b, ZRange(c.b0, c.b1));
    }

    // Identical ranges leave nothing around the overlap, and the outputs are then not written:
    // first keeps 1..2 and second stays null.
    Ptr first = R(1, 2), second;
    R(0, 10)->GetDisjunction(R(0, 10), first, second);
    EXPECT_EQ(*first, ZRange(1, 2));
    EXPECT_FALSE(second);
}
