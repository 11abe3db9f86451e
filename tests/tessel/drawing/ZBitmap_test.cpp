// Bitmaps: rendered and loaded, pixel access, shadow masks, tiling and their XML form. Pixel bytes are
// read straight from the bitmap's memory (red, green, blue, alpha).

#include "tessel/drawing/ZBitmap.h"

#include "drawing_test_support.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFURL.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLElement.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace orvel;
using orvel::testing::Canvas;

namespace
{

const ZColor kRed{255, 0, 0, 255};
const ZColor kBlack{0, 0, 0, 255};

std::array<int, 4> PixelAt(const ZBitmap& b, long x, long y)
{
    const unsigned char* p = b.Pixels() + y * b.BytesPerRow() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::string Text(const ZString& s)
{
    std::string out(size_t(s.Size()) + 1, '\0');
    s.GetANSIString(out.data());
    out.resize(std::strlen(out.c_str()));
    return out;
}

void ExpectThrows(const std::function<void()>& call, long code, const char* message)
{
    try
    {
        call();
        ADD_FAILURE() << "no throw: " << message;
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.Code(), code);
        EXPECT_EQ(Text(e.Message()), message);
    }
}

TEST(ZBitmap, RenderedWithMemoryHasASpareZeroRow)
{
    ZBitmap b(10, 4, boost::shared_ptr<ZDrawingContext>(), true, true);
    ASSERT_NE(b.Pixels(), nullptr);
    EXPECT_EQ(b.BytesPerRow(), 40u);
    EXPECT_EQ(b.PixelBytes(), 160u);
    EXPECT_EQ(b.BitsPerPixel(), 32u);
    EXPECT_EQ(b.BitsPerComponent(), 8u);
    EXPECT_EQ(b.AlphaInfo(), CGImageAlphaInfo(kCGImageAlphaPremultipliedLast));
    EXPECT_EQ(b.Bounds(), ZRect(0, 0, 10, 4));
    EXPECT_NE(b.Image(), nullptr);
    EXPECT_EQ(b.Layer(), nullptr);
    EXPECT_NE(b.GetCGContext(), nullptr);
    EXPECT_EQ(b.GetZDC(), nullptr);
    for (int i = 0; i < 200; ++i) // 10 x 5 x 4 bytes, all zero
        ASSERT_EQ(b.Pixels()[i], 0) << i;
}

TEST(ZBitmap, LayerBackedNeedsAParent)
{
    ExpectThrows([] { ZBitmap b(10, 10, boost::shared_ptr<ZDrawingContext>(), true, false); }, -1, "Null context");
    Canvas c;
    ZBitmap layered(10, 10, c.dc, true, false); // the parent has no pass open: its port's is opened
    EXPECT_NE(layered.Layer(), nullptr);
    EXPECT_EQ(layered.Pixels(), nullptr);
    EXPECT_EQ(layered.Image(), nullptr);
    EXPECT_NE(layered.GetCGContext(), nullptr);
    EXPECT_EQ(c.dc->GetCGContext(), nullptr); // and closed again
}

// Drawing into a rendered bitmap lands in its memory top row first, premultiplied: a half-transparent
// red fill of row 1 gives (128, 0, 0, 128).
TEST(ZBitmap, DrawingLandsInMemoryTopRowFirst)
{
    ZBitmap b(4, 3, nullptr, true, true);
    b.SetBrushColor(ZColor{255, 0, 0, 128});
    b.FillRect(ZRect(0, 1, 4, 2));
    EXPECT_EQ(PixelAt(b, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    auto p = PixelAt(b, 3, 1);
    EXPECT_TRUE(orvel::testing::Near(p[0], 128) && p[1] == 0 && p[2] == 0 && p[3] == 128);
    EXPECT_EQ(PixelAt(b, 0, 2), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(ZBitmap, PixelAccessFollowsTheLockRectangle)
{
    ZBitmap b(12, 12, nullptr, true, true);
    const ZColor c{1, 2, 3, 4};
    b.SetPixel(0, 0, c); // unlocked: nothing
    EXPECT_EQ(PixelAt(b, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    b.LockPixels(ZRect(5, 5, 9, 9));
    struct Case
    {
        long x, y;
        long column, row; // -1: nothing written anywhere
    } cases[] = {{0, 0, 5, 5}, {4, 4, 9, 9}, {5, 0, -1, -1}, {0, -1, -1, -1}};
    for (const Case& k : cases)
    {
        ZBitmap fresh(12, 12, nullptr, true, true);
        fresh.LockPixels(ZRect(5, 5, 9, 9));
        fresh.SetPixel(k.x, k.y, c);
        int written = 0;
        for (long y = 0; y < 12; ++y)
            for (long x = 0; x < 12; ++x)
                if (PixelAt(fresh, x, y)[3] != 0)
                {
                    ++written;
                    EXPECT_EQ(x, k.column);
                    EXPECT_EQ(y, k.row);
                    EXPECT_EQ(PixelAt(fresh, x, y), (std::array<int, 4>{1, 2, 3, 4}));
                }
        EXPECT_EQ(written, k.column < 0 ? 0 : 1) << k.x << "," << k.y;
    }
    b.UnlockPixels();
    EXPECT_FALSE(b.IsLocked());
    EXPECT_EQ(b.LockRect(), ZRect());
}

// The lock rectangle's right and bottom edges count as inside, so the whole-bitmap lock reaches one
// column and one row past the image: writes there must not land in the next row or past the memory.
TEST(ZBitmap, PixelWritesPastTheBitmapAreClipped)
{
    ZBitmap b(4, 3, nullptr, true, true);
    b.LockPixels();
    const ZColor c{9, 9, 9, 9};
    b.SetPixel(4, 0, c); // column 4 of a 4-wide bitmap would be pixel 0 of row 1
    b.SetPixel(0, 3, c); // row 3 is the spare row
    b.SetPixel(4, 3, c);
    b.LockPixels(ZRect(-2, -2, 100, 100));
    b.SetPixel(0, 0, c); // (-2, -2)
    b.SetPixel(50, 50, c);
    for (int i = 0; i < 4 * 4 * 4; ++i)
        ASSERT_EQ(b.Pixels()[i], 0) << i;
}

TEST(ZBitmap, FillPixelsWritesTheImageRowsOnly)
{
    ZBitmap b(10, 4, nullptr, true, true);
    b.FillPixels(kRed); // unlocked
    EXPECT_EQ(b.Pixels()[3], 0);
    b.LockPixels(ZRect(0, 0, 1, 1)); // the lock rectangle does not limit the fill
    b.FillPixels(ZColor{10, 20, 30, 40});
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 10; ++x)
            ASSERT_EQ(PixelAt(b, x, y), (std::array<int, 4>{10, 20, 30, 40}));
    for (int i = 160; i < 200; ++i)
        ASSERT_EQ(b.Pixels()[i], 0);
}

TEST(ZBitmap, PixelAccessOnALayerThrowsAndOnAnEmptyBitmapDoesNothing)
{
    Canvas c;
    ZBitmap layered(8, 8, c.dc, true, false);
    layered.LockPixels();
    ExpectThrows([&] { layered.SetPixel(0, 0, kRed); }, -1, "Attempt to use SetPixel with a CGLayer");
    ExpectThrows([&] { layered.FillPixels(kRed); }, -1, "Attempt to use FillPixels with a CGLayer");
    ExpectThrows([&] { layered.CreateShadowMask(1, 0, 0, kBlack); }, -1,
                 "Attempt to use CreateShadowMask with a CGLayer");
    EXPECT_TRUE(layered.IsLocked()); // left locked by the throw
    ZBitmap empty;
    empty.LockPixels();
    empty.SetPixel(0, 0, kRed);
    empty.FillPixels(kRed);
    EXPECT_EQ(empty.Pixels(), nullptr);
    ExpectThrows([&] { empty.Unload(); }, -2, "Implement ZBitmap::Unload");
}

// One opaque pixel at (3, 3), offsets (2, 2). Radius 0: the only shadow pixel is (5, 5), alpha 255.
// Radius 1: a 3 x 3 block around (5, 5), each 255 / 9 = 28; in red, bytes (255 * 28 / 255 = 28, 0, 0, 28).
TEST(ZBitmap, ShadowMaskBlursAndOffsetsTheAlpha)
{
    struct Case
    {
        long radius;
        ZColor colour;
        std::array<int, 4> pixel;
        int count;
    } cases[] = {{0, kBlack, {0, 0, 0, 255}, 1}, {1, kBlack, {0, 0, 0, 28}, 9}, {1, kRed, {28, 0, 0, 28}, 9}};
    for (const Case& k : cases)
    {
        ZBitmap source(10, 10, nullptr, true, true);
        source.LockPixels();
        source.SetPixel(3, 3, kBlack);
        source.UnlockPixels();
        boost::shared_ptr<ZBitmap> mask = source.CreateShadowMask(k.radius, 2, 2, k.colour);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->Bounds(), ZRect(0, 0, 10, 10));
        EXPECT_EQ(mask->AlphaInfo(), CGImageAlphaInfo(kCGImageAlphaPremultipliedLast));
        EXPECT_FALSE(source.IsLocked());
        EXPECT_FALSE(mask->IsLocked());
        int count = 0;
        for (long y = 0; y < 10; ++y)
            for (long x = 0; x < 10; ++x)
                if (PixelAt(*mask, x, y)[3] != 0)
                {
                    ++count;
                    EXPECT_LE(std::abs(x - 5), k.radius);
                    EXPECT_LE(std::abs(y - 5), k.radius);
                    EXPECT_EQ(PixelAt(*mask, x, y), k.pixel);
                }
        EXPECT_EQ(count, k.count) << k.radius;
    }
}

// A window clipped at the bitmap's edge still divides by the full (2R + 1)^2: a fully opaque 4 x 4
// bitmap with radius 1 and no offset gives 4 * 255 / 9 = 113 in a corner (2 x 2 pixels inside), 6 *
// 255 / 9 = 170 on an edge and 255 inside.
TEST(ZBitmap, ShadowMaskFadesAtTheEdges)
{
    ZBitmap source(4, 4, nullptr, true, true);
    source.LockPixels();
    source.FillPixels(kBlack);
    source.UnlockPixels();
    boost::shared_ptr<ZBitmap> mask = source.CreateShadowMask(1, 0, 0, kBlack);
    EXPECT_EQ(PixelAt(*mask, 0, 0)[3], 113);
    EXPECT_EQ(PixelAt(*mask, 1, 0)[3], 170);
    EXPECT_EQ(PixelAt(*mask, 1, 1)[3], 255);
    EXPECT_EQ(PixelAt(*mask, 3, 3)[3], 113);
}

// ----------------------------------------------------------------------------------------------------
// Loading PNG resources from the bundles in tests/data/tessel/drawing: the framework's own bundle
// holds Swatch.png (3 x 2 RGBA), the application's bundle "com.example.drawingtest" AppOnly.png
// (2 x 1 RGB).

class ZBitmapLoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const char* data = std::getenv("ZEPH_TEST_DATA");
        const std::string base = std::string(data ? data : "tests/data") + "/tessel/drawing/";
        for (const char* folder : {"Tessel.framework", "DrawingTest.app"})
        {
            CFURLRef url = platform::cf::MakeFileURL(base + folder, true);
            CFBundleCreate(nullptr, url);
            CFRelease(url);
        }
    }
    void SetUp() override { ZApp::sIdentifier.AssignFrom("com.example.drawingtest"); }
    void TearDown() override { ZApp::sIdentifier.AssignFrom(""); }
};

// Swatch.png: red, green, blue / white at alpha 128, black, transparent; premultiplied in memory.
TEST_F(ZBitmapLoad, FrameworkResourceDecodesToPremultipliedRGBA)
{
    ZApp::sIdentifier.AssignFrom(""); // found in the framework bundle: the identifier is never needed
    ZBitmap b(ZString("Swatch.png"), nullptr);
    ASSERT_EQ(b.Bounds(), ZRect(0, 0, 3, 2));
    EXPECT_EQ(b.AlphaInfo(), CGImageAlphaInfo(kCGImageAlphaPremultipliedLast));
    EXPECT_EQ(b.BitsPerPixel(), 32u);
    EXPECT_EQ(b.BytesPerRow(), 12u);
    EXPECT_EQ(b.GetCGContext(), nullptr); // loaded bitmaps are not drawn into
    EXPECT_EQ(PixelAt(b, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(b, 1, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(b, 2, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(b, 0, 1), (std::array<int, 4>{128, 128, 128, 128}));
    EXPECT_EQ(PixelAt(b, 2, 1), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(ZBitmapLoad, ApplicationResourceAndCopies)
{
    boost::shared_ptr<ZString> name(new ZString("AppOnly.png"));
    ZBitmap b(name, nullptr);
    ASSERT_EQ(b.Bounds(), ZRect(0, 0, 2, 1));
    EXPECT_EQ(PixelAt(b, 0, 0), (std::array<int, 4>{255, 255, 0, 255}));
    EXPECT_EQ(PixelAt(b, 1, 0), (std::array<int, 4>{0, 255, 255, 255}));
    ZBitmap copy(b); // loads the resource again, sharing nothing
    EXPECT_EQ(copy.Bounds(), ZRect(0, 0, 2, 1));
    EXPECT_NE(copy.Pixels(), b.Pixels());
    EXPECT_EQ(PixelAt(copy, 1, 0), (std::array<int, 4>{0, 255, 255, 255}));
    ZBitmap rendered(4, 4, nullptr, true, true);
    ZBitmap renderedCopy(rendered);
    EXPECT_EQ(renderedCopy.Bounds(), ZRect(0, 0, 0, 0));
}

TEST_F(ZBitmapLoad, MissingResourceLeavesAnEmptyBitmap)
{
    ZBitmap b(ZString("Missing.png"), nullptr);
    EXPECT_EQ(b.Bounds(), ZRect(0, 0, 0, 0));
    EXPECT_EQ(b.Pixels(), nullptr);
    EXPECT_EQ(b.Image(), nullptr);
}

TEST_F(ZBitmapLoad, UnknownApplicationBundleThrowsOnlyWhenTheFrameworkLacksTheResource)
{
    ZApp::sIdentifier.AssignFrom("com.example.nosuchbundle");
    ExpectThrows([] { ZBitmap b(ZString("Missing.png"), nullptr); }, -1,
                 "Failed to find bundle with application identifier");
    ZBitmap found(ZString("Swatch.png"), nullptr);
    EXPECT_EQ(found.Bounds(), ZRect(0, 0, 3, 2));
}

TEST_F(ZBitmapLoad, ExtractWritesTheResourceName)
{
    ZBitmap b(ZString("NotThere.png"), nullptr);
    boost::shared_ptr<ZXMLElement> parent(new ZXMLElement("button"));
    b.Extract(parent, "on");
    ASSERT_EQ(parent->NumChildElements(), 1);
    boost::shared_ptr<ZXMLElement> child = parent->GetChildElement(0);
    EXPECT_TRUE(child->IsName("bitmap"));
    EXPECT_STREQ(child->GetAttr(0), "type");
    EXPECT_STREQ(child->GetValue(0), "on");
    EXPECT_STREQ(child->GetAttr(1), "id");
    EXPECT_STREQ(child->GetValue(1), "NotThere.png");
}

// A loaded bitmap has no spare row: a source rectangle past its right and bottom edges must read only
// its own pixels. Swatch.png's right column (blue / transparent) drawn from (2, 0, 5, 4) into
// (0, 0, 30, 40) scales by 10: blue in (0, 0, 10, 10), the transparent pixel leaves white below it,
// and nothing shows where the source lay outside the bitmap.
TEST_F(ZBitmapLoad, DrawingALoadedBitmapPastItsEdgesReadsOnlyItsPixels)
{
    ZBitmap b(ZString("Swatch.png"), nullptr);
    Canvas c;
    c.Begin();
    c.dc->DrawBitmap(&b, ZRect(2, 0, 5, 4), ZRect(0, 0, 30, 40), 1.0f);
    c.End();
    auto p = c.At(5, 5);
    EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 255);
    EXPECT_TRUE(c.IsWhite(5, 15));
    EXPECT_TRUE(c.IsWhite(15, 5));
    EXPECT_TRUE(c.IsWhite(25, 35));
}

// Tiling a 30 x 20 bitmap over 100 x 50: columns at 0, 30, 60, 90 and rows at 0, 20, 40. A red bitmap
// with its top-left pixel blue shows blue at each tile origin.
TEST(ZBitmapTile, RepeatsFromTheOriginAcrossTheArea)
{
    Canvas c(120, 70);
    c.Begin();
    ZBitmap tile(30, 20, c.dc, true, true);
    tile.SetBrushColor(kRed);
    tile.FillRect(ZRect(0, 0, 30, 20));
    tile.SetBrushColor(ZColor{0, 0, 255, 255});
    tile.FillRect(ZRect(0, 0, 1, 1));
    c.dc->DrawBitmapTiled(&tile, 100, 50, 1.0f);
    c.End();
    for (int y : {0, 20, 40})
        for (int x : {0, 30, 60, 90})
        {
            EXPECT_EQ(c.At(x, y).b, 255) << x << "," << y;
            EXPECT_EQ(c.At(x + 1, y).r, 255) << x << "," << y;
        }
    EXPECT_EQ(c.At(119, 59).r, 255); // the last column and row reach past the area
    EXPECT_TRUE(c.IsWhite(119, 60));
}

// A bitmap whose PNG was not found is 0 x 0: tiling it draws nothing instead of dividing by zero.
TEST(ZBitmapTile, EmptyBitmapDrawsNothing)
{
    Canvas c;
    c.Begin();
    ZBitmap empty;
    c.dc->DrawBitmapTiled(&empty, 100, 100, 1.0f);
    c.dc->DrawBitmapTiled(nullptr, 100, 100, 1.0f);
    c.End();
    EXPECT_TRUE(c.IsWhite(0, 0));
    EXPECT_TRUE(c.IsWhite(50, 50));
}

} // namespace
