// Shapes: rectangles combined by union, intersection and difference, in top-down coordinates.

#include "platform/graphics/HIShape.h"

#include <gtest/gtest.h>

namespace
{

// Owns one reference to a shape and releases it at the end of the scope, also when a failed ASSERT
// leaves the test early.
struct ShapeHolder
{
    explicit ShapeHolder(HIShapeRef s) : shape(s) {}
    ~ShapeHolder() { CFRelease(reinterpret_cast<CFTypeRef>(shape)); }
    HIShapeRef shape;
};

HIRect Bounds(HIShapeRef s)
{
    HIRect r;
    HIShapeGetBounds(s, &r);
    return r;
}

void ExpectRect(HIRect r, double x, double y, double w, double h)
{
    EXPECT_EQ(r.origin.x, x);
    EXPECT_EQ(r.origin.y, y);
    EXPECT_EQ(r.size.width, w);
    EXPECT_EQ(r.size.height, h);
}

TEST(HIShape, UnionIntersectionAndDifference)
{
    // The squares span 0 to 10 and 5 to 15 on both axes, so they overlap in a 5x5 square at (5,
    // 5).
    HIRect ra = CGRectMake(0, 0, 10, 10), rb = CGRectMake(5, 5, 10, 10);
    ShapeHolder a(HIShapeCreateWithRect(&ra)), b(HIShapeCreateWithRect(&rb));
    HIMutableShapeRef out = HIShapeCreateMutable();
    ShapeHolder hold(out);

    ASSERT_EQ(HIShapeUnion(a.shape, b.shape, out), noErr);
    ExpectRect(Bounds(out), 0, 0, 15, 15);
    EXPECT_FALSE(HIShapeIsRectangular(out));
    HIPoint corner{12, 2};
    EXPECT_FALSE(HIShapeContainsPoint(out, &corner)); // the notch at the top right

    // The same result shape is used again: each operation replaces what it held before.
    ASSERT_EQ(HIShapeIntersect(a.shape, b.shape, out), noErr);
    ExpectRect(Bounds(out), 5, 5, 5, 5);
    EXPECT_TRUE(HIShapeIsRectangular(out));

    // A shape minus itself leaves nothing, and the bounds of an empty shape are all zero.
    ASSERT_EQ(HIShapeDifference(a.shape, a.shape, out), noErr);
    EXPECT_TRUE(HIShapeIsEmpty(out));
    ExpectRect(Bounds(out), 0, 0, 0, 0);
}

TEST(HIShape, ResultMayBeAnInputAndCopiesAreDeep)
{
    HIRect ra = CGRectMake(0, 0, 10, 10), rb = CGRectMake(20, 0, 10, 10);
    ShapeHolder b(HIShapeCreateWithRect(&rb)), first(HIShapeCreateWithRect(&ra));
    HIMutableShapeRef a = HIShapeCreateMutableCopy(first.shape);
    ShapeHolder holdA(a);
    // Taken before the union changes a, so its unchanged bounds below show that the two share no
    // contents.
    HIMutableShapeRef copy = HIShapeCreateMutableCopy(a);
    ShapeHolder holdCopy(copy);
    // Here a is both input and result. The bounds run from 0 to 30 across the gap between 10 and
    // 20.
    ASSERT_EQ(HIShapeUnion(a, b.shape, a), noErr);
    ExpectRect(Bounds(a), 0, 0, 30, 10);
    ExpectRect(Bounds(copy), 0, 0, 10, 10);
    ASSERT_EQ(HIShapeOffset(a, 5, -5), noErr);
    ExpectRect(Bounds(a), 5, -5, 30, 10);
    ASSERT_EQ(HIShapeSetEmpty(a), noErr);
    EXPECT_TRUE(HIShapeIsEmpty(a));
}

// A point is inside when the pixel it names is: left and top edges in, right and bottom edges out.
TEST(HIShape, ContainsPointByPixel)
{
    // Covers x 10 to 14 and y 20 to 24 in whole pixels, so (14, 24) is the last pixel inside.
    HIRect r = CGRectMake(10, 20, 5, 5);
    ShapeHolder s(HIShapeCreateWithRect(&r));
    struct Case
    {
        double x, y;
        bool inside;
    } cases[] = {{10, 20, true}, {14, 24, true}, {15, 20, false}, {10, 25, false}, {9, 22, false}};
    for (const Case& k : cases)
    {
        HIPoint p{k.x, k.y};
        EXPECT_EQ(bool(HIShapeContainsPoint(s.shape, &p)), k.inside) << k.x << "," << k.y;
    }
}

TEST(HIShape, NullArgumentsAreRefused)
{
    // Calls that return a status report paramErr, while the emptiness query counts a null shape as
    // empty.
    EXPECT_EQ(HIShapeUnion(nullptr, nullptr, nullptr), paramErr);
    EXPECT_EQ(HIShapeOffset(nullptr, 1, 1), paramErr);
    EXPECT_TRUE(HIShapeIsEmpty(nullptr));
}

} // namespace
