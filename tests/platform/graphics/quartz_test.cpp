// Quartz over cairo, checked through bitmap contexts whose bytes the test reads directly: the y axis,
// RGBA byte order, fills, strokes, clipping, alpha, shadings, images, layers and text.

#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/graphics/port.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Channels are widened from bytes to int, so that test failures print numbers rather than
// characters and the tolerance checks can subtract them.
struct RGBA
{
    int r, g, b, a;
};

// A 100x100 RGBA bitmap context, white to begin with. Row 0 of the memory is the top of the image.
class QuartzTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 100 * 100 * 4 = 40000 bytes. The context draws straight into this memory, so the vector
        // must not be resized while the context exists.
        mPixels.assign(kSize * kSize * 4, 0);
        mSpace = CGColorSpaceCreateDeviceRGB();
        mContext = CGBitmapContextCreate(mPixels.data(), kSize, kSize, 8, kSize * 4, mSpace,
                                         kCGImageAlphaPremultipliedLast);
        ASSERT_NE(mContext, nullptr);
        // The zeroed buffer is transparent, so it is first filled with opaque white. Black is then
        // left as the fill colour that the tests start with.
        CGContextSetRGBFillColor(mContext, 1, 1, 1, 1);
        CGContextFillRect(mContext, CGRectMake(0, 0, kSize, kSize));
        CGContextSetRGBFillColor(mContext, 0, 0, 0, 1);
    }
    void TearDown() override
    {
        // The context goes first, while the colour space and the pixel memory it was made with
        // still exist.
        CGContextRelease(mContext);
        CGColorSpaceRelease(mSpace);
    }
    // The pixel at Quartz point (x, y), y measured up from the bottom.
    RGBA At(int x, int y) const
    {
        // Turns y over, since memory runs from the top down: point (2, 2) is row 100 - 1 - 2 = 97,
        // so its bytes start at (97 * 100 + 2) * 4 = 38808.
        const uint8_t* p = &mPixels[((kSize - 1 - y) * kSize + x) * 4];
        return RGBA{p[0], p[1], p[2], p[3]};
    }
    // The limit of 64 allows for soft edges. Only red is looked at, so this suits black drawn on
    // white and would also accept pure green or blue.
    bool IsBlack(int x, int y) const { return At(x, y).r < 64; }

    static constexpr int kSize = 100;
    std::vector<uint8_t> mPixels;
    CGColorSpaceRef mSpace = nullptr;
    CGContextRef mContext = nullptr;
};

TEST_F(QuartzTest, YGrowsUpwardAndBytesAreRGBA)
{
    CGContextSetRGBFillColor(mContext, 1, 0, 0, 1);
    // Covers y 0 to 4, so the sample at y 2 is inside and the one at y 6 is above it.
    CGContextFillRect(mContext, CGRectMake(0, 0, 10, 5));
    RGBA p = At(2, 2);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(p.a, 255);
    // Memory row 99 is the bottom row.
    EXPECT_EQ(mPixels[(99 * kSize + 2) * 4], 255);
    EXPECT_EQ(mPixels[(99 * kSize + 2) * 4 + 1], 0);
    EXPECT_EQ(At(2, 6).g, 255); // above the rectangle: still white
}

TEST_F(QuartzTest, StrokesHaveWidthsDashesAndCaps)
{
    // The stroke is centred on its path: width 4 around y 50 covers 48 to 52, which is pixel rows
    // 48 to 51.
    CGContextSetLineWidth(mContext, 4);
    CGContextMoveToPoint(mContext, 10, 50);
    CGContextAddLineToPoint(mContext, 90, 50);
    CGContextStrokePath(mContext);
    EXPECT_TRUE(IsBlack(50, 48));
    EXPECT_TRUE(IsBlack(50, 51));
    EXPECT_FALSE(IsBlack(50, 53));
    EXPECT_FALSE(IsBlack(8, 50)); // butt caps end at the end points
    // Stroking uses up the path, so the dashed line below starts from an empty one.
    EXPECT_TRUE(CGContextIsPathEmpty(mContext));

    CGContextSetLineCap(mContext, kCGLineCapSquare);
    // 10 units on and 10 off from phase 0: drawn from 0 to 10, blank to 20, drawn again to 30. The
    // samples 5, 15 and 25 sit in the middle of these spans.
    const CGFloat dash[] = {10, 10};
    CGContextSetLineDash(mContext, 0, dash, 2);
    // The cap set last before the stroke is the one that counts. Butt caps keep each dash at
    // exactly its 10 units.
    CGContextSetLineCap(mContext, kCGLineCapButt);
    CGContextMoveToPoint(mContext, 0, 20);
    CGContextAddLineToPoint(mContext, 100, 20);
    CGContextStrokePath(mContext);
    EXPECT_TRUE(IsBlack(5, 20));
    EXPECT_FALSE(IsBlack(15, 20));
    EXPECT_TRUE(IsBlack(25, 20));
}

TEST_F(QuartzTest, EvenOddAndWindingFills)
{
    for (bool evenOdd : {false, true})
    {
        SCOPED_TRACE(evenOdd);
        // Both passes share one context, so the canvas is wiped first. Otherwise the black centre
        // from the winding pass would still be there in the even-odd pass.
        CGContextSetRGBFillColor(mContext, 1, 1, 1, 1);
        CGContextFillRect(mContext, CGRectMake(0, 0, kSize, kSize));
        CGContextSetRGBFillColor(mContext, 0, 0, 0, 1);
        CGContextAddRect(mContext, CGRectMake(10, 10, 80, 80));
        // Both rectangles run the same way round, so the inner area has a winding number of 2: not
        // zero, so the winding rule fills it, but even, so the even-odd rule leaves a hole.
        CGContextAddRect(mContext, CGRectMake(30, 30, 40, 40));
        if (evenOdd)
            CGContextEOFillPath(mContext);
        else
            CGContextFillPath(mContext);
        EXPECT_TRUE(IsBlack(20, 20));
        EXPECT_EQ(IsBlack(50, 50), !evenOdd);
    }
}

TEST_F(QuartzTest, ArcsRunBothDirections)
{
    // A pie from angle 0 to pi/2: counter-clockwise covers the upper right quadrant, clockwise the rest.
    for (int clockwise : {0, 1})
    {
        SCOPED_TRACE(clockwise);
        CGContextSetRGBFillColor(mContext, 1, 1, 1, 1);
        CGContextFillRect(mContext, CGRectMake(0, 0, kSize, kSize));
        CGContextSetRGBFillColor(mContext, 0, 0, 0, 1);
        // Starting at the centre makes AddArc join it to the start of the arc at (90, 50). Closing
        // the path adds the other straight side of the pie.
        CGContextMoveToPoint(mContext, 50, 50);
        CGContextAddArc(mContext, 50, 50, 40, 0, M_PI / 2, clockwise);
        CGContextClosePath(mContext);
        CGContextFillPath(mContext);
        // Each sample lies 15 units from the centre on both axes, about 21 away and well within
        // the radius of 40, so only its quadrant decides the result.
        EXPECT_EQ(IsBlack(65, 65), clockwise == 0);
        EXPECT_EQ(IsBlack(35, 35), clockwise == 1);
        EXPECT_EQ(IsBlack(35, 65), clockwise == 1);
    }
}

TEST_F(QuartzTest, ClipAndAlphaAreSavedAndRestored)
{
    // Saved before the clip and the alpha are set, so that the restore undoes both.
    CGContextSaveGState(mContext);
    CGContextClipToRect(mContext, CGRectMake(0, 0, 50, 100));
    CGContextSetAlpha(mContext, 0.5);
    // Asks for the full width, but the clip at x 50 cuts it. Black at half alpha over white gives
    // about 127.5, hence the tolerance of 2 below.
    CGContextFillRect(mContext, CGRectMake(0, 0, 100, 10));
    CGContextRestoreGState(mContext);
    EXPECT_NEAR(At(25, 5).r, 128, 2); // half black over white
    EXPECT_EQ(At(75, 5).r, 255);      // clipped away
    // Uses a separate band, y 20 to 29, so the first fill cannot affect this reading.
    CGContextFillRect(mContext, CGRectMake(0, 20, 100, 10));
    EXPECT_EQ(At(75, 25).r, 0);       // clip and alpha gone after the restore
    CGContextRestoreGState(mContext); // an unbalanced restore is ignored
}

TEST_F(QuartzTest, TransformsApplyToLaterDrawing)
{
    CGContextTranslateCTM(mContext, 50, 0);
    // The transform added last is applied to points first: x becomes 2 * x + 50, so 0 to 10 lands
    // on 50 to 70. In the other order it would be 2 * (x + 50), which starts at 100, off the
    // canvas.
    CGContextScaleCTM(mContext, 2, 1);
    CGContextFillRect(mContext, CGRectMake(0, 0, 10, 10));
    EXPECT_FALSE(IsBlack(45, 5));
    EXPECT_TRUE(IsBlack(65, 5));
    EXPECT_FALSE(IsBlack(75, 5));
    CGAffineTransform t = CGContextGetCTM(mContext);
    EXPECT_DOUBLE_EQ(t.a, 2);
    EXPECT_DOUBLE_EQ(t.tx, 50);
}

// Shading function: the input goes unchanged to red, green and blue, giving a grey from black at 0
// to white at 1, with full alpha.
void Ramp(void*, const CGFloat* in, CGFloat* out)
{
    out[0] = out[1] = out[2] = in[0];
    out[3] = 1;
}

TEST_F(QuartzTest, AxialShadingsFollowTheFunctionAndExtendOnlyWhereAsked)
{
    CGFunctionCallbacks callbacks{0, Ramp, nullptr};
    // One pair of limits for the single input and four pairs for the outputs: three colour
    // components and alpha.
    const CGFloat domain[] = {0, 1}, range[] = {0, 1, 0, 1, 0, 1, 0, 1};
    CGFunctionRef f = CGFunctionCreate(nullptr, 1, domain, 4, range, &callbacks);
    ASSERT_NE(f, nullptr);
    // The last two arguments ask for extension before the start point at x 20 but not beyond the
    // end point at x 80.
    CGShadingRef s = CGShadingCreateAxial(mSpace, CGPointMake(20, 0), CGPointMake(80, 0), f, true, false);
    CGFunctionRelease(f); // the shading keeps its own reference
    // A red ground differs from each grey of the ramp, so places the shading did not paint can be
    // told apart.
    CGContextSetRGBFillColor(mContext, 1, 0, 0, 1);
    CGContextFillRect(mContext, CGRectMake(0, 0, kSize, kSize));
    CGContextDrawShading(mContext, s);
    CGShadingRelease(s);
    // x 50 is halfway from 20 to 80, so the function gets about 0.5. The tolerance covers rounding
    // and sampling at pixel centres.
    EXPECT_NEAR(At(50, 50).r, 128, 6);
    EXPECT_LT(At(30, 50).r, At(70, 50).r);
    EXPECT_EQ(At(5, 50).g, 0); // before the start: extended black
    // The red ground also has no green, so it is this zero in red that proves the extension was
    // drawn.
    EXPECT_EQ(At(5, 50).r, 0);
    EXPECT_EQ(At(95, 50).r, 255); // after the end: not extended, the red stays
    EXPECT_EQ(At(95, 50).g, 0);
}

TEST_F(QuartzTest, ImagesFromBitmapDataAreDrawnUpright)
{
    // 2x2 RGBA image: top row red, bottom row blue, non-premultiplied with opaque alpha.
    const uint8_t bytes[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // The provider is given no release callback: the array stays the test's own and must exist as
    // long as the provider is used.
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes, sizeof bytes, nullptr);
    CGImageRef image = CGImageCreate(2, 2, 8, 32, 8, mSpace, kCGImageAlphaLast, provider, nullptr, false,
                                     kCGRenderingIntentDefault);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 2u);
    // Each image pixel becomes a 20x20 block, with the top row at y 20 to 39. Samples at block
    // centres avoid blended borders.
    CGContextDrawImage(mContext, CGRectMake(0, 0, 40, 40), image);
    EXPECT_EQ(At(10, 30).r, 255); // upper half red
    EXPECT_EQ(At(10, 10).b, 255); // lower half blue
    EXPECT_EQ(At(10, 10).r, 0);
    CGImageRelease(image);

    // A provider shorter than the image claims is refused.
    CGImageRef tooBig = CGImageCreate(3, 2, 8, 32, 12, mSpace, kCGImageAlphaLast, provider, nullptr, false,
                                      kCGRenderingIntentDefault);
    EXPECT_EQ(tooBig, nullptr);
    CGDataProviderRelease(provider);
}

TEST_F(QuartzTest, LayersDrawBackIntoTheirContext)
{
    CGLayerRef layer = CGLayerCreateWithContext(mContext, CGSizeMake(20, 20), nullptr);
    ASSERT_NE(layer, nullptr);
    // Belongs to the layer, so the test does not release it separately.
    CGContextRef lc = CGLayerGetContext(layer);
    CGContextSetRGBFillColor(lc, 0, 1, 0, 1);
    CGContextFillRect(lc, CGRectMake(0, 0, 20, 10)); // lower half of the layer
    // The layer's origin lands on (50, 50), so its green half covers y 50 to 59 and the empty half
    // y 60 to 69.
    CGContextDrawLayerAtPoint(mContext, CGPointMake(50, 50), layer);
    EXPECT_EQ(At(55, 55).g, 255);
    EXPECT_EQ(At(55, 55).r, 0);
    EXPECT_EQ(At(55, 65).r, 255); // the layer's transparent upper half leaves the white
    CGLayerRelease(layer);
}

TEST_F(QuartzTest, TextIsDrawnUprightAboveTheBaseline)
{
    CGContextSelectFont(mContext, "Lucida Grande", 20, kCGEncodingMacRoman);
    // The baseline is at y 40. H has no part below the baseline, so dark pixels under it would
    // mean text that is upside down or misplaced.
    CGContextShowTextAtPoint(mContext, 10, 40, "HH", 2);
    int above = 0, below = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (IsBlack(x, y))
                (y >= 40 ? above : below)++;
    EXPECT_GT(above, 30);
    // A few dark pixels are allowed for soft edges on the baseline.
    EXPECT_LT(below, 5);
    // Showing text moves the text position on: it started at x 10 and must have advanced by more
    // than 10 for the two letters.
    EXPECT_GT(CGContextGetTextPosition(mContext).x, 20);
}

TEST(QuartzBitmap, LittleEndianPremultipliedFirstSharesMemoryAndBadSizesFail)
{
    std::vector<uint32_t> words(4 * 4, 0);
    // 16 bytes a row is 4 pixels of 4 bytes. The colour space may be null here.
    CGContextRef c = CGBitmapContextCreate(words.data(), 4, 4, 8, 16, nullptr,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    ASSERT_NE(c, nullptr);
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
    // Opaque blue is alpha FF, red 00, green 00, blue FF. The value is read from the caller's
    // array, which shows that the context draws there directly.
    EXPECT_EQ(words[0], 0xFF0000FFu); // ARGB in a native word
    CGContextRelease(c);
    // A width of zero is refused.
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 0, 4, 8, 0, nullptr, kCGImageAlphaPremultipliedLast), nullptr);
    // A row of 4 pixels needs 16 bytes, so 8 bytes a row is refused.
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 4, 8, 8, nullptr, kCGImageAlphaPremultipliedLast), nullptr);
    // With null data and 0 bytes a row, the context provides its own memory and works out the row
    // length, 4 * 4 = 16.
    CGContextRef own = CGBitmapContextCreate(nullptr, 4, 4, 8, 0, nullptr, kCGImageAlphaPremultipliedLast);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(CGBitmapContextGetData(own), nullptr);
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(own), 16u);
    CGContextRelease(own);
}

TEST(QuartzPort, PortContextsHaveTheOriginAtTheBottomLeft)
{
    GWorldPtr world;
    // 50 rows by 80 columns. Unequal sides make the flip depend on the height and not the width.
    Rect bounds{0, 0, 50, 80};
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    CGContextRef c;
    ASSERT_EQ(QDBeginCGContext(world, &c), noErr);
    CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
    // Drawing is ended before the pixels are read back, and the caller's context pointer is
    // cleared.
    QDEndCGContext(world, &c);
    EXPECT_EQ(c, nullptr);
    using platform::graphics::ReadPixel;
    // With a height of 50, Quartz y 0 to 9 is QuickDraw rows 40 to 49.
    EXPECT_EQ(ReadPixel(world->surface, 5, 45).r, 0);  // QuickDraw row 45: bottom of the port
    EXPECT_EQ(ReadPixel(world->surface, 5, 5).r, 255); // the top stays white
    DisposeGWorld(world);
}

TEST(QuartzPath, PathObjectsKeepTheirShapeAndBounds)
{
    CGMutablePathRef path = CGPathCreateMutable();
    EXPECT_TRUE(CGPathIsEmpty(path));
    // Moves by 10 in x only, so the rectangle spans x 10 to 30 and keeps its height.
    CGAffineTransform shift = CGAffineTransformMake(1, 0, 0, 1, 10, 0);
    CGPathAddRect(path, &shift, CGRectMake(0, 0, 20, 30));
    CGRect box = CGPathGetBoundingBox(path);
    EXPECT_DOUBLE_EQ(box.origin.x, 10);
    EXPECT_DOUBLE_EQ(box.size.height, 30);
    CGMutablePathRef outer = CGPathCreateMutable();
    CGPathAddPath(outer, nullptr, path);
    // Counter-clockwise from 0 to pi is the upper half circle, reaching y 110. Joined with the
    // rectangle, which starts at y 0, this gives a height of 110.
    CGPathAddArc(outer, nullptr, 100, 100, 10, 0, M_PI, false);
    CGPathCloseSubpath(outer);
    EXPECT_DOUBLE_EQ(CGPathGetBoundingBox(outer).size.height, 110);
    CGPathRelease(path);
    CGPathRelease(outer);
}

} // namespace

namespace
{

TEST_F(QuartzTest, ImagesOverProviderMemoryShowWhatIsThereWhenDrawn)
{
    // As a bitmap loads itself: an image made over memory first, the memory drawn into afterwards.
    std::vector<uint8_t> memory(4 * 4 * 4, 0);
    // The memory stays with the vector, which must outlive the provider and the image.
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, memory.data(), memory.size(), nullptr);
    CGImageRef image = CGImageCreate(4, 4, 8, 32, 16, mSpace, kCGImageAlphaPremultipliedLast, provider,
                                     nullptr, false, kCGRenderingIntentDefault);
    CGContextRef painter =
        CGBitmapContextCreate(memory.data(), 4, 4, 8, 16, mSpace, kCGImageAlphaPremultipliedLast);
    // Painted after the image was made. An image that had copied the zeroed bytes would draw as
    // transparent and leave the canvas white.
    CGContextSetRGBFillColor(painter, 0, 1, 0, 1);
    CGContextFillRect(painter, CGRectMake(0, 0, 4, 4));
    CGContextRelease(painter);
    CGContextDrawImage(mContext, CGRectMake(0, 0, 20, 20), image);
    EXPECT_EQ(At(10, 10).g, 255);
    // White has full green as well, so this is the check that tells the painted image from an
    // untouched canvas.
    EXPECT_EQ(At(10, 10).r, 0);
    EXPECT_EQ(CGImageGetBitsPerPixel(image), 32u);
    EXPECT_EQ(CGImageGetBytesPerRow(image), 16u);
    EXPECT_EQ(CGImageGetAlphaInfo(image), CGImageAlphaInfo(kCGImageAlphaPremultipliedLast));
    CGImageRelease(image);
    CGDataProviderRelease(provider);
}

TEST_F(QuartzTest, PNGFilesLoadThroughURLProviders)
{
    std::string path = ::testing::TempDir() + "quartz_test_image.png";
    // Width and height differ, so swapping them would show in the size checks.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(platform::graphics::WritePNG(s, path.c_str()));
    cairo_surface_destroy(s);

    // The path goes through a CFString and a CFURL to reach the provider. Both come from Create
    // calls, so the test releases them.
    CFStringRef cfPath = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, cfPath, kCFURLPOSIXPathStyle, false);
    CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
    ASSERT_NE(provider, nullptr);
    CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 3u);
    EXPECT_EQ(CGImageGetHeight(image), 2u);
    CGContextDrawImage(mContext, CGRectMake(0, 0, 30, 20), image);
    EXPECT_EQ(At(15, 10).b, 255);
    CGImageRelease(image);
    CGDataProviderRelease(provider);
    CFRelease(url);
    CFRelease(cfPath);
    std::remove(path.c_str());

    CFStringRef missing = CFStringCreateWithCString(nullptr, "/nonexistent/image.png", kCFStringEncodingUTF8);
    CFURLRef missingURL = CFURLCreateWithFileSystemPath(nullptr, missing, kCFURLPOSIXPathStyle, false);
    // A missing file already fails when the provider is made, before any image is asked for, so
    // there is no provider to release.
    EXPECT_EQ(CGDataProviderCreateWithURL(missingURL), nullptr);
    CFRelease(missingURL);
    CFRelease(missing);
}

TEST(QuartzColorSpace, NamedSpacesAreDeviceRGB)
{
    CGColorSpaceRef user = CGColorSpaceCreateWithName(kCGColorSpaceUserRGB);
    ASSERT_NE(user, nullptr);
    // Three components means RGB without alpha.
    EXPECT_EQ(CGColorSpaceGetNumberOfComponents(user), 3u);
    CGColorSpaceRelease(user);
    EXPECT_EQ(CGColorSpaceCreateWithName(CFSTR("kCGColorSpaceGenericCMYK")), nullptr);
}

} // namespace
