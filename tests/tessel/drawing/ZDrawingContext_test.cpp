// The drawing context: state, coordinates, paths, transforms and bitmaps, checked on rendered pixels of
// a 100 x 100 offscreen port that starts white.

#include "tessel/drawing/ZDrawingContext.h"

#include "drawing_test_support.h"
#include "tessel/core/ZException.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZFont.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdlib.h>
#include <string>
#include <gtest/gtest.h>

using namespace orvel;
using orvel::testing::Canvas;
using orvel::testing::Near;

namespace
{

const ZColor kRed{255, 0, 0, 255};
const ZColor kBlue{0, 0, 255, 255};
const ZColor kBlack{0, 0, 0, 255};

TEST(ZDrawingContext, NewContextHasTheDefaultState)
{
    ZDrawingContext dc;
    EXPECT_EQ(dc.PenColor(), kBlack);
    EXPECT_EQ(dc.BrushColor(), kBlack);
    EXPECT_EQ(dc.HorizontalScale(), 1.0f);
    EXPECT_EQ(dc.VerticalScale(), 1.0f);
    EXPECT_FALSE(dc.TrimEllipsis());
    EXPECT_FALSE(dc.Font());
    EXPECT_EQ(dc.GetCGContext(), nullptr);
    EXPECT_EQ(dc.GetZDC(), nullptr);
    EXPECT_EQ(dc.Bounds(), ZRect(0, 0, 0, 0));
}

TEST(ZDrawingContext, BoundsAndPassFollowThePort)
{
    Canvas c(80, 60);
    EXPECT_EQ(c.dc->Bounds(), ZRect(0, 0, 80, 60));
    EXPECT_EQ(c.dc->GetCGContext(), nullptr);
    c.dc->BeginDrawing(nullptr);
    EXPECT_NE(c.dc->GetCGContext(), nullptr);
    c.End();
    EXPECT_EQ(c.dc->GetCGContext(), nullptr);
}

// View rectangle (10, 20, 30, 40) covers columns 10..29 and rows 20..39, top-down.
TEST(ZDrawingContext, FillRectLandsWhereTheViewRectangleSays)
{
    Canvas c;
    c.Begin();
    c.dc->SetBrushColor(kRed);
    c.dc->FillRect(ZRect(10, 20, 30, 40));
    c.End();
    struct Case
    {
        int x, y;
        bool red;
    } cases[] = {{10, 20, true}, {29, 39, true}, {20, 30, true}, {9, 20, false},
                 {10, 19, false}, {30, 39, false}, {29, 40, false}};
    for (const Case& k : cases)
    {
        auto p = c.At(k.x, k.y);
        EXPECT_EQ(p.r == 255 && p.g == 0 && p.b == 0, k.red) << k.x << "," << k.y;
    }
}

// A pen of width 2 along y = 50 covers rows 49 and 50 exactly.
TEST(ZDrawingContext, StrokeLineDiscardsThePathBuiltSoFar)
{
    Canvas c;
    c.Begin();
    c.dc->SetPenColor(kBlue);
    c.dc->SetPenWidth(2);
    c.dc->MoveToPoint(ZPoint{10, 10});
    c.dc->AddLineToPath(ZPoint{}, ZPoint{90, 10});
    c.dc->StrokeLine(ZPoint{10, 50}, ZPoint{90, 50});
    c.dc->StrokePath(); // nothing left to stroke
    c.End();
    EXPECT_EQ(c.At(50, 49).b, 255);
    EXPECT_EQ(c.At(50, 49).r, 0);
    EXPECT_EQ(c.At(50, 50).r, 0);
    EXPECT_TRUE(c.IsWhite(50, 48));
    EXPECT_TRUE(c.IsWhite(50, 51));
    EXPECT_TRUE(c.IsWhite(50, 9));
    EXPECT_TRUE(c.IsWhite(50, 10));
}

TEST(ZDrawingContext, FillPathUsesTheEvenOddRule)
{
    Canvas c;
    c.Begin();
    c.dc->SetBrushColor(kRed);
    ZPath outer, inner;
    outer.AddRect(ZRect(10, 10, 90, 90));
    inner.AddRect(ZRect(30, 30, 70, 70));
    c.dc->AddPathToPath(outer);
    c.dc->AddPathToPath(inner);
    c.dc->FillPath();
    c.End();
    EXPECT_EQ(c.At(20, 20).r, 255);
    EXPECT_EQ(c.At(20, 20).g, 0);
    EXPECT_TRUE(c.IsWhite(50, 50)); // the hole
    EXPECT_TRUE(c.IsWhite(5, 5));
}

// Centre (50, 50), radius 10, from 0 through 90 degrees: clockwise on screen from +x, so the pie
// closed back to the centre fills the lower-right quarter and nothing else.
TEST(ZDrawingContext, ArcsRunClockwiseOnScreen)
{
    Canvas c;
    c.Begin();
    c.dc->SetBrushColor(kRed);
    c.dc->MoveToPoint(ZPoint{50, 50});
    c.dc->AddArcToPath(ZPoint{50, 50}, 10, 0, 90);
    c.dc->ClosePath();
    c.dc->FillPath();
    c.End();
    EXPECT_EQ(c.At(54, 54).r, 255);
    EXPECT_EQ(c.At(54, 54).g, 0);
    EXPECT_TRUE(c.IsWhite(45, 54)); // lower left
    EXPECT_TRUE(c.IsWhite(54, 45)); // upper right
    EXPECT_TRUE(c.IsWhite(45, 45)); // upper left
}

// After SetScale(2, 3), SetPenWidth(2) sets a line width of 2/3, which the vertical factor 3 makes
// 2 device rows: a line at view y = 10 lands on device y = 30 and covers rows 29 and 30 only.
// Undivided it would cover rows 27..32.
TEST(ZDrawingContext, PenWidthIsDividedByTheLargerScale)
{
    Canvas c;
    c.Begin();
    c.dc->SetScale(2, 3);
    EXPECT_EQ(c.dc->HorizontalScale(), 2.0f);
    EXPECT_EQ(c.dc->VerticalScale(), 3.0f);
    c.dc->SetPenWidth(2);
    c.dc->SetPenColor(kBlue);
    c.dc->StrokeLine(ZPoint{5, 10}, ZPoint{40, 10});
    c.End();
    EXPECT_EQ(c.At(40, 29).b, 255);
    EXPECT_EQ(c.At(40, 29).r, 0);
    EXPECT_EQ(c.At(40, 30).r, 0);
    EXPECT_TRUE(c.IsWhite(40, 28));
    EXPECT_TRUE(c.IsWhite(40, 31));
}

// A colour equal to the stored one makes no Quartz call: the pen set before the pass stays out of the
// new Quartz context, whose stroke colour is black.
TEST(ZDrawingContext, SetPenColorWithTheStoredColourChangesNothing)
{
    Canvas c;
    c.dc->SetPenColor(kRed);
    c.Begin();
    c.dc->SetPenWidth(2);
    c.dc->SetPenColor(kRed);
    c.dc->StrokeLine(ZPoint{10, 50}, ZPoint{90, 50});
    c.End();
    auto p = c.At(50, 50);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(c.dc->PenColor(), kRed);
}

// Rotation by 90 degrees clockwise around (50, 50) takes the view rectangle (60, 45, 80, 55) (right of
// the centre) to (45, 60, 55, 80) (below it).
TEST(ZDrawingContext, RotationTurnsClockwiseAroundTheCentre)
{
    Canvas c;
    c.Begin();
    c.dc->SetRotation(ZPoint{50, 50}, 90);
    c.dc->SetBrushColor(kRed);
    c.dc->FillRect(ZRect(60, 45, 80, 55));
    c.End();
    EXPECT_EQ(c.At(50, 70).r, 255);
    EXPECT_EQ(c.At(50, 70).g, 0);
    EXPECT_TRUE(c.IsWhite(70, 50));
}

// Translation by (20, 30) moves view (0, 0, 10, 10) to columns 20..29, rows 30..39.
TEST(ZDrawingContext, TranslationMovesDownAndRight)
{
    Canvas c;
    c.Begin();
    c.dc->SetTranslation(ZPoint{20, 30});
    c.dc->SetBrushColor(kRed);
    c.dc->FillRect(ZRect(0, 0, 10, 10));
    c.End();
    EXPECT_EQ(c.At(20, 30).r, 255);
    EXPECT_EQ(c.At(29, 39).g, 0);
    EXPECT_TRUE(c.IsWhite(19, 30));
    EXPECT_TRUE(c.IsWhite(20, 29));
}

// After the reset the transform is Quartz's identity (y up from the bottom edge, without the origin
// adjustment): view rectangle (0, -10, 10, 0) becomes Quartz (0, 0, 10, 10), the bottom-left corner.
TEST(ZDrawingContext, ResetTransformRemovesScaleTranslationAndOriginAdjustment)
{
    Canvas c;
    c.Begin();
    c.dc->SetScale(2, 2);
    c.dc->SetTranslation(ZPoint{5, 5});
    c.dc->ResetTransform();
    EXPECT_EQ(c.dc->HorizontalScale(), 1.0f);
    EXPECT_EQ(c.dc->VerticalScale(), 1.0f);
    c.dc->SetBrushColor(kRed);
    c.dc->FillRect(ZRect(0, -10, 10, 0));
    c.End();
    EXPECT_EQ(c.At(0, 99).r, 255);
    EXPECT_EQ(c.At(9, 90).g, 0);
    EXPECT_TRUE(c.IsWhite(10, 95));
    EXPECT_TRUE(c.IsWhite(5, 89));
    EXPECT_TRUE(c.IsWhite(5, 5));
}

TEST(ZDrawingContext, ClippingNarrowsUntilTheSavedStateIsRestored)
{
    Canvas c;
    c.Begin();
    c.dc->SetBrushColor(kRed);
    {
        ZDrawingContext::ZSaveGraphicsState save(c.dc);
        c.dc->SetClippingRect(ZRect(0, 0, 50, 100));
        c.dc->FillRect(ZRect(0, 0, 100, 50));
    }
    c.dc->FillRect(ZRect(0, 60, 100, 100));
    c.End();
    EXPECT_EQ(c.At(10, 10).g, 0);
    EXPECT_TRUE(c.IsWhite(60, 10)); // clipped away
    EXPECT_EQ(c.At(60, 70).g, 0);   // clip restored
}

TEST(ZDrawingContext, ClippingPathNarrowsToThePath)
{
    Canvas c;
    c.Begin();
    ZPath path;
    path.AddRect(ZRect(20, 20, 40, 40));
    c.dc->SetClippingPath(path);
    c.dc->SetBrushColor(kRed);
    c.dc->FillRect(ZRect(0, 0, 100, 100));
    c.End();
    EXPECT_EQ(c.At(30, 30).g, 0);
    EXPECT_TRUE(c.IsWhite(10, 10));
    EXPECT_TRUE(c.IsWhite(50, 30));
}

TEST(ZDrawingContext, StrokeRectAndDiagonals)
{
    Canvas c;
    c.Begin();
    c.dc->SetPenWidth(2);
    c.dc->StrokeRect(ZRect(10, 10, 90, 90));
    c.dc->x(ZRect(10, 10, 90, 90));
    c.End();
    EXPECT_EQ(c.At(50, 10).r, 0);  // top edge
    EXPECT_EQ(c.At(10, 50).r, 0);  // left edge
    EXPECT_EQ(c.At(50, 50).r, 0);  // where the diagonals cross
    EXPECT_TRUE(c.IsWhite(30, 60)); // between the diagonals
}

TEST(ZDrawingContext, UnimplementedOperationsThrow)
{
    ZDrawingContext dc;
    struct Case
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {{[&] { dc.InvertRect(ZRect(0, 0, 1, 1)); }, "Implement Me! ZDrawingContenxt::InvertRect()"},
                 {[&] { dc.SetZDC(nullptr); }, "Implement ZDrawingContext::SetZDC"}};
    for (const Case& k : cases)
    {
        try
        {
            k.call();
            ADD_FAILURE() << k.message;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.Code(), -2);
            EXPECT_TRUE(e.Message().IsEqual(k.message));
        }
    }
}

TEST(ZDrawingContext, SaveGraphicsStateNeedsAContext)
{
    EXPECT_THROW(ZDrawingContext::ZSaveGraphicsState(boost::shared_ptr<ZDrawingContext>()), ZException);
}

// Drawing outside a pass does nothing and does not crash.
TEST(ZDrawingContext, DrawingWithoutAPassIsIgnored)
{
    Canvas c;
    c.dc->SetBrushColor(kRed);
    c.dc->FillRect(ZRect(0, 0, 100, 100));
    c.dc->StrokeLine(ZPoint{0, 0}, ZPoint{100, 100});
    EXPECT_TRUE(c.IsWhite(50, 50));
    EXPECT_EQ(c.dc->BrushColor(), kRed);
}

// A profile is recognised by the "acsp" signature at byte 36 of its 128-byte header.
TEST(ZDrawingContext, ColourSpaceFromAProfilePath)
{
    char folder[] = "/tmp/zeph-icc-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string profile = std::string(folder) + "/test.icc", other = std::string(folder) + "/other.txt";
    std::string header(128, '\0');
    header.replace(36, 4, "acsp");
    std::ofstream(profile, std::ios::binary) << header;
    std::ofstream(other) << std::string(128, 'x');
    CGColorSpaceRef space = ZDrawingContext::CreateICCColorSpaceFromPathToProfile(profile.c_str());
    EXPECT_NE(space, nullptr);
    if (space)
        CGColorSpaceRelease(space);
    EXPECT_EQ(ZDrawingContext::CreateICCColorSpaceFromPathToProfile(other.c_str()), nullptr);
    EXPECT_EQ(ZDrawingContext::CreateICCColorSpaceFromPathToProfile((std::string(folder) + "/none").c_str()),
              nullptr);
    EXPECT_EQ(ZDrawingContext::CreateICCColorSpaceFromPathToProfile(("/" + std::string(300, 'a')).c_str()),
              nullptr);
    EXPECT_EQ(ZDrawingContext::CreateColorSpaceFromSystemICCProfileName("../../../../etc/passwd"), nullptr);
    std::filesystem::remove_all(folder);
}

// ----------------------------------------------------------------------------------------------------
// Bitmaps drawn into the context.

// A bitmap 20 wide and 60 high: rows 0..39 red, rows 40..59 blue.
void PaintRedOverBlue(ZBitmap& b)
{
    b.SetBrushColor(kRed);
    b.FillRect(ZRect(0, 0, 20, 40));
    b.SetBrushColor(kBlue);
    b.FillRect(ZRect(0, 40, 20, 60));
}

// Source (0, 40, 20, 60) scaled into (0, 0, 40, 40) at alpha 0.5 over white: blue at half strength,
// (255 * 0.5, 255 * 0.5, 255) = (127.5, 127.5, 255), on both kinds of bitmap.
TEST(ZDrawingContext, DrawBitmapSourceIntoDestinationHalfTransparent)
{
    for (bool memoryOnly : {true, false})
    {
        Canvas c;
        c.Begin();
        ZBitmap bitmap(20, 60, c.dc, true, memoryOnly);
        PaintRedOverBlue(bitmap);
        c.dc->DrawBitmap(&bitmap, ZRect(0, 40, 20, 60), ZRect(0, 0, 40, 40), 0.5f);
        c.End();
        for (auto [x, y] : {std::pair{1, 1}, std::pair{38, 38}})
        {
            auto p = c.At(x, y);
            EXPECT_TRUE(Near(p.r, 128) && Near(p.g, 128) && p.b == 255)
                << (memoryOnly ? "memory " : "layer ") << int(p.r) << "," << int(p.g) << "," << int(p.b);
        }
        EXPECT_TRUE(c.IsWhite(41, 20)) << memoryOnly;
        EXPECT_TRUE(c.IsWhite(20, 41)) << memoryOnly;
    }
}

// The whole bitmap at (30, 10), opaque: red rows 10..49, blue rows 50..69, columns 30..49.
TEST(ZDrawingContext, DrawBitmapAtAPoint)
{
    for (bool memoryOnly : {true, false})
    {
        Canvas c;
        c.Begin();
        ZBitmap bitmap(20, 60, c.dc, true, memoryOnly);
        PaintRedOverBlue(bitmap);
        c.dc->DrawBitmap(&bitmap, 30, 10, 1.0f);
        c.End();
        EXPECT_EQ(c.At(30, 10).r, 255) << memoryOnly;
        EXPECT_EQ(c.At(49, 49).g, 0) << memoryOnly;
        EXPECT_EQ(c.At(49, 50).b, 255) << memoryOnly;
        EXPECT_EQ(c.At(49, 50).r, 0) << memoryOnly;
        EXPECT_TRUE(c.IsWhite(29, 30)) << memoryOnly;
        EXPECT_TRUE(c.IsWhite(30, 70)) << memoryOnly;
    }
}

// A source reaching past a memory-backed bitmap reads only the bitmap's pixels: source (10, 10, 30, 30)
// of a 20 x 20 blue bitmap into (0, 0, 40, 40) draws the bitmap's part (10..20) at (0, 0, 20, 20) and
// leaves the rest of the destination untouched.
TEST(ZDrawingContext, DrawBitmapClipsTheSourceToTheBitmap)
{
    Canvas c;
    c.Begin();
    ZBitmap bitmap(20, 20, c.dc, true, true);
    bitmap.SetBrushColor(kBlue);
    bitmap.FillRect(ZRect(0, 0, 20, 20));
    c.dc->DrawBitmap(&bitmap, ZRect(10, 10, 30, 30), ZRect(0, 0, 40, 40), 1.0f);
    c.dc->DrawBitmap(&bitmap, ZRect(-50, -50, -10, -10), ZRect(50, 50, 90, 90), 1.0f);
    c.End();
    EXPECT_EQ(c.At(0, 0).b, 255);
    EXPECT_EQ(c.At(19, 19).r, 0);
    EXPECT_TRUE(c.IsWhite(25, 5));
    EXPECT_TRUE(c.IsWhite(5, 25));
    EXPECT_TRUE(c.IsWhite(30, 30));
    EXPECT_TRUE(c.IsWhite(70, 70));
}

} // namespace
