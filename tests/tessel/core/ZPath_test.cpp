/*
 * Builds paths with the drawing calls and compares two results: the Core Graphics elements
 * produced, and the path's own record of first vertex, last vertex and vertex count. Elements
 * copies the CGPath out for ExpectPoint to check, while ExpectRecord reads the record. The two use
 * different signs for y: the record keeps the value passed in and the CGPath holds it negated.
 * They also move independently, since some calls draw without touching the record and copying or
 * clearing treats them differently.
 */
#include "tessel/core/ZPath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace orvel;

namespace
{

struct Element
{
    CGPathElementType type;
    std::vector<CGPoint> points;
};

std::vector<Element> Elements(const ZPath& path)
{
    std::vector<Element> out;
    // CGPathApply takes a plain C callback, so the lambda captures nothing and the vector travels
    // through the info pointer.
    CGPathApply(path.GetPathRef(), &out,
                [](void* info, const CGPathElement* e)
                {
                    // The points array carries no length, so the count comes from the type: a
                    // cubic curve has two control points and an end, a close has none, a move or
                    // line has one.
                    const int n = e->type == kCGPathElementAddCurveToPoint ? 3
                                  : e->type == kCGPathElementCloseSubpath  ? 0
                                                                           : 1;
                    static_cast<std::vector<Element>*>(info)->push_back(
                        Element{e->type, std::vector<CGPoint>(e->points, e->points + n)});
                });
    return out;
}

void ExpectPoint(const Element& e, CGPathElementType type, double x, double y)
{
    EXPECT_EQ(e.type, type);
    // The size is asserted before points[0] is read, because a close element has no points.
    ASSERT_EQ(e.points.size(), 1u);
    EXPECT_NEAR(e.points[0].x, x, 1e-4);
    EXPECT_NEAR(e.points[0].y, y, 1e-4);
}

void ExpectRecord(const ZPath& p, float fx, float fy, float lx, float ly, long count)
{
    EXPECT_EQ(p.GetFirstX(), fx);
    EXPECT_EQ(p.GetFirstY(), fy);
    EXPECT_EQ(p.GetLastX(), lx);
    EXPECT_EQ(p.GetLastY(), ly);
    EXPECT_EQ(p.GetNumPoints(), count);
}

// A polyline of count vertices at (10 i, i).
ZPath Polyline(int count, float x0 = 0.0f)
{
    ZPath p;
    // x0 shifts the whole line: Polyline(3, 100) gives (100, 0), (110, 1), (120, 2).
    for (int i = 0; i < count; i++)
        p.AppendVertexFloat(x0 + 10.0f * float(i), float(i));
    return p;
}

} // namespace

TEST(ZPath, NewPathIsEmptyWithZeroRecord)
{
    ZPath p;
    ExpectRecord(p, 0, 0, 0, 0, 0);
    EXPECT_TRUE(CGPathIsEmpty(p.GetPathRef()));
}

TEST(ZPath, VertexFloatStartsThenExtendsAFlippedPolyline)
{
    ZPath p;
    p.AppendVertexFloat(10, 20);
    ExpectRecord(p, 10, 20, 10, 20, 1);
    auto e = Elements(p);
    ASSERT_EQ(e.size(), 2u);
    ExpectPoint(e[0], kCGPathElementMoveToPoint, 10, -20);
    ExpectPoint(e[1], kCGPathElementAddLineToPoint, 10, -20); // zero length: a lone vertex still draws

    p.AppendVertexFloat(30, 40);
    ExpectRecord(p, 10, 20, 30, 40, 2);
    e = Elements(p);
    ASSERT_EQ(e.size(), 3u);
    ExpectPoint(e[2], kCGPathElementAddLineToPoint, 30, -40);
}

TEST(ZPath, AppendVertexCountsButRecordsNoVertex)
{
    ZPath p;
    p.AppendVertexFloat(1, 2);
    p.AppendVertex(ZPoint{5, 6});
    // The count went from 1 to 2, yet the last vertex is still (1, 2) and not (5, 6).
    ExpectRecord(p, 1, 2, 1, 2, 2);
    auto e = Elements(p);
    ASSERT_EQ(e.size(), 3u);
    ExpectPoint(e[2], kCGPathElementAddLineToPoint, 5, -6);
}

TEST(ZPath, GeometryOperationsLeaveTheRecordAlone)
{
    ZPath p;
    p.AppendVertexFloat(1, 2);
    p.MoveToPoint(ZPoint{3, 4});
    p.AddLine(ZPoint{5, 6}, ZPoint{7, 8});
    // The one-point form adds no move: it continues from (7, 8), where the previous line ended.
    p.AddLine(ZPoint{9, 10});
    p.AddArc(ZPoint{0, 0}, 5, 0, 90);
    p.AddRect(ZRect(2, 3, 12, 8));
    ExpectRecord(p, 1, 2, 1, 2, 1);
    auto e = Elements(p);
    ASSERT_GE(e.size(), 7u);
    // Elements 0 and 1 are the move and zero-length line of the first vertex, so the geometry
    // calls start at index 2.
    ExpectPoint(e[2], kCGPathElementMoveToPoint, 3, -4);
    ExpectPoint(e[3], kCGPathElementMoveToPoint, 5, -6);
    ExpectPoint(e[4], kCGPathElementAddLineToPoint, 7, -8);
    ExpectPoint(e[5], kCGPathElementAddLineToPoint, 9, -10);
}

TEST(ZPath, RectCoversTheFlippedArea)
{
    ZPath p;
    p.AddRect(ZRect(2, 3, 12, 8));
    const CGRect box = CGPathGetBoundingBox(p.GetPathRef());
    EXPECT_DOUBLE_EQ(box.origin.x, 2);
    // The rectangle is given as left, top, right, bottom. Negation turns y 3 to 8 into -8 to -3,
    // so the box starts at -8 and is 5 high.
    EXPECT_DOUBLE_EQ(box.origin.y, -8);
    EXPECT_DOUBLE_EQ(box.size.width, 10);
    EXPECT_DOUBLE_EQ(box.size.height, 5);
    auto e = Elements(p);
    ASSERT_GE(e.size(), 5u);
    ExpectPoint(e[0], kCGPathElementMoveToPoint, 2, -8);
    EXPECT_EQ(e[4].type, kCGPathElementCloseSubpath);
}

TEST(ZPath, ArcsRunClockwiseOnTheScreen)
{
    // Sweep 90 from 0: from right of the centre to below it, a quarter circle. Sweep -90 goes the
    // long way, 270 degrees clockwise: through the left and the top as well.
    struct Case
    {
        long sweep;
        double endX, endY;             // screen coordinates
        double minX, minY, maxX, maxY; // screen-coordinate bounds of the arc
    };
    const Case cases[] = {
        {90, 100, 110, 100, 100, 110, 110},
        {-90, 100, 90, 90, 90, 110, 110},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sweep);
        ZPath p;
        p.AddArc(ZPoint{100, 100}, 10, 0, c.sweep);
        auto e = Elements(p);
        ASSERT_GE(e.size(), 2u);
        // Angle 0 is right of the centre: 100 + 10 = 110, with y negated.
        ExpectPoint(e[0], kCGPathElementMoveToPoint, 110, -100);
        // The last point of the last element is where the arc ends, whether that element is a line
        // or a curve.
        const CGPoint end = e.back().points.back();
        EXPECT_NEAR(end.x, c.endX, 1e-3);
        EXPECT_NEAR(-end.y, c.endY, 1e-3);
        const CGRect box = CGPathGetBoundingBox(p.GetPathRef());
        EXPECT_NEAR(box.origin.x, c.minX, 0.05);
        // The flip swaps the edges, so the screen's top is the box's upper y. For sweep 90 the box
        // runs from -110 to -100, giving a top of 100 and a bottom of 110.
        EXPECT_NEAR(-(box.origin.y + box.size.height), c.minY, 0.05);
        EXPECT_NEAR(box.origin.x + box.size.width, c.maxX, 0.05);
        EXPECT_NEAR(-box.origin.y, c.maxY, 0.05);
    }
}

TEST(ZPath, AddPathJoinsPolylines)
{
    const ZPath three = Polyline(3, 100.0f);

    ZPath empty;
    empty.AddPath(three);
    // An empty path takes over the added path's first vertex as well as its last.
    ExpectRecord(empty, 100, 0, 120, 2, 3);
    EXPECT_EQ(Elements(empty).size(), Elements(three).size()); // no joining line

    ZPath two = Polyline(2);
    const size_t before = Elements(two).size();
    two.AddPath(three);
    // The joining line counts as a vertex: two own, one for the join and three added make 6. The
    // first vertex stays that of the receiving path.
    ExpectRecord(two, 0, 0, 120, 2, 2 + 1 + 3);
    auto e = Elements(two);
    ASSERT_EQ(e.size(), before + 1 + Elements(three).size());
    ExpectPoint(e[before], kCGPathElementAddLineToPoint, 100, -0.0); // the joining line
    ExpectPoint(e[before + 1], kCGPathElementMoveToPoint, 100, -0.0);
}

TEST(ZPath, ClearKeepsVerticesUntilTheNextFirstVertex)
{
    ZPath p = Polyline(3);
    p.Clear();
    // Only the count and the figure are reset. The old last vertex (20, 2) stays readable until an
    // append at count zero overwrites both ends.
    ExpectRecord(p, 0, 0, 20, 2, 0);
    EXPECT_TRUE(CGPathIsEmpty(p.GetPathRef()));
    p.AppendVertexFloat(7, 8);
    ExpectRecord(p, 7, 8, 7, 8, 1);
}

TEST(ZPath, CloseLinesToTheRecordedFirstVertex)
{
    ZPath p = Polyline(3, 5.0f);
    p.Close();
    auto e = Elements(p);
    ASSERT_GE(e.size(), 5u);
    // Three vertices make four elements, because the first adds a move and a zero-length line. The
    // closing line is therefore element 4.
    ExpectPoint(e[4], kCGPathElementAddLineToPoint, 5, 0);
    EXPECT_EQ(e[5].type, kCGPathElementCloseSubpath);

    // Never recorded: the closing line goes to (0, 0).
    ZPath lines;
    lines.MoveToPoint(ZPoint{3, 4});
    lines.AddLine(ZPoint{9, 4});
    lines.Close();
    e = Elements(lines);
    ASSERT_GE(e.size(), 4u);
    ExpectPoint(e[2], kCGPathElementAddLineToPoint, 0, 0);
}

TEST(ZPath, CopiesTakeFiguresAndAssignmentKeepsItsRecord)
{
    const ZPath source = Polyline(3);

    ZPath copy(source);
    EXPECT_EQ(Elements(copy).size(), Elements(source).size());
    // The copy has the same elements but a zero record, so its count does not describe its figure.
    ExpectRecord(copy, 0, 0, 0, 0, 0);

    ZPath assigned = Polyline(2, 50.0f);
    assigned = source;
    EXPECT_EQ(Elements(assigned).size(), Elements(source).size());
    // The record is still that of Polyline(2, 50), from (50, 0) to (60, 1), although the figure is
    // now the source's.
    ExpectRecord(assigned, 50, 0, 60, 1, 2);
    EXPECT_NE(assigned.GetPathRef(), source.GetPathRef());

    ZPath& self = assigned;
    // Self-assignment has to keep the figure, which would be lost if the old path were released
    // before being copied.
    assigned = self;
    EXPECT_EQ(Elements(assigned).size(), Elements(source).size());
    ExpectRecord(assigned, 50, 0, 60, 1, 2);
}
