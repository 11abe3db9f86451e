// CopyBits and CopyDeepMask between offscreen worlds, and pictures from PNG data and resources.

#include "../files/temp_folder.h"
#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/graphics/port.h"
#include "platform/memory/memory.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using platform::graphics::Pixel;
using platform::graphics::PortSurface;
using platform::graphics::ReadPixel;

namespace
{

// Each test starts with two fresh 40x40 worlds: mSrc holds the black and white test image and mDst
// stays blank and current. A test sets colours or paints in mDst, moves pixels with Copy and reads
// the result through At, so a white reading in mDst usually means that nothing was written there.
class CopyBitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Rect lists top, left, bottom, right, the reverse of the h, v order that At takes.
        Rect bounds{0, 0, 40, 40};
        NewGWorld(&mSrc, 32, &bounds, nullptr, nullptr, 0);
        NewGWorld(&mDst, 32, &bounds, nullptr, nullptr, 0);
        // Source: black left half, white right half.
        SetGWorld(mSrc, nullptr);
        // Covers columns 0 to 19 of all 40 rows. Columns 20 to 39 keep the white that a new world
        // starts with.
        Rect left{0, 0, 40, 20};
        PaintRect(&left);
        // Leaves mDst current, so the colour and paint calls in the test bodies act on the
        // destination without choosing a port first.
        SetGWorld(mDst, nullptr);
    }
    void TearDown() override
    {
        // Lets go of the current port before the worlds are disposed, so it does not go on naming
        // a disposed one.
        SetPort(nullptr);
        DisposeGWorld(mSrc);
        DisposeGWorld(mDst);
    }
    Pixel At(GWorldPtr w, int h, int v) { return ReadPixel(PortSurface(w), h, v); }
    // Copies from mSrc to mDst. The default null mask applies no mask region.
    void Copy(const Rect& s, const Rect& d, int16_t mode, RgnHandle mask = nullptr)
    {
        CopyBits(GetPortBitMapForCopyBits(mSrc), GetPortBitMapForCopyBits(mDst), &s, &d, mode, mask);
    }

    GWorldPtr mSrc = nullptr, mDst = nullptr;
};

TEST_F(CopyBitsTest, CopiesAndScales)
{
    // Scaling by one half puts the black source columns 0 to 19 into columns 0 to 9 and the white
    // ones into 10 to 19, hence the samples at 5 and 15.
    Copy(Rect{0, 0, 40, 40}, Rect{0, 0, 20, 20}, srcCopy); // halved
    EXPECT_EQ(At(mDst, 5, 5).r, 0);
    EXPECT_EQ(At(mDst, 15, 5).r, 255);
    EXPECT_EQ(At(mDst, 25, 5).r, 255); // outside the destination rectangle: untouched
    // Column 5 is black in the source at this row too, so white here shows that the copy stopped
    // at row 20.
    EXPECT_EQ(At(mDst, 5, 25).r, 255);
}

TEST_F(CopyBitsTest, SrcCopyColourisesWithForeAndBackColors)
{
    RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    RGBForeColor(&red);
    RGBBackColor(&blue);
    Copy(Rect{0, 0, 40, 40}, Rect{0, 0, 40, 40}, srcCopy);
    // Columns 5 and 30 lie well to either side of the seam at column 20.
    Pixel black = At(mDst, 5, 5), white = At(mDst, 30, 5);
    EXPECT_EQ(black.r, 255); // source black becomes the foreground colour
    EXPECT_EQ(black.b, 0);
    EXPECT_EQ(white.r, 0); // source white becomes the background colour
    EXPECT_EQ(white.b, 255);
}

TEST_F(CopyBitsTest, MaskRegionAndTransparentMode)
{
    RgnHandle mask = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike the field order of Rect, so this region is
    // columns 0 to 9.
    SetRectRgn(mask, 0, 0, 10, 40);
    Copy(Rect{0, 0, 40, 40}, Rect{0, 0, 40, 40}, srcCopy, mask);
    EXPECT_EQ(At(mDst, 5, 5).r, 0);
    EXPECT_EQ(At(mDst, 15, 5).r, 255); // source black, but outside the mask
    DisposeRgn(mask);

    // Transparent mode leaves destination pixels where the source has the background colour.
    RGBColor green{0, 0xFFFF, 0};
    RGBForeColor(&green);
    Rect all{0, 0, 40, 40};
    // Covers the result of the first copy, so that only the second one can explain the readings
    // below.
    PaintRect(&all);
    // Source black takes the foreground colour, so with green still set the copied half could not
    // be told from the painted background. The background colour is still white, which makes white
    // the skipped colour.
    ForeColor(blackColor);
    Copy(Rect{0, 0, 40, 40}, Rect{0, 0, 40, 40}, transparent);
    EXPECT_EQ(At(mDst, 5, 5).g, 0);    // black copied
    EXPECT_EQ(At(mDst, 30, 5).g, 255); // white skipped: still green
    EXPECT_EQ(At(mDst, 30, 5).r, 0);
}

TEST_F(CopyBitsTest, CopyDeepMaskCopiesWhereTheMaskIsBlack)
{
    GWorldPtr mask;
    Rect bounds{0, 0, 40, 40};
    NewGWorld(&mask, 32, &bounds, nullptr, nullptr, 0);
    SetGWorld(mask, nullptr);
    // Rows 0 to 19 of the mask are black and rows 20 to 39 stay white.
    Rect top{0, 0, 20, 40};
    PaintRect(&top);
    SetGWorld(mDst, nullptr);
    CopyDeepMask(GetPortBitMapForCopyBits(mSrc), GetPortBitMapForCopyBits(mask),
                 GetPortBitMapForCopyBits(mDst), &bounds, &bounds, &bounds, srcCopy, nullptr);
    EXPECT_EQ(At(mDst, 5, 5).r, 0);    // mask black: source black copied
    // The source is black at this point, so white can only mean that the mask held the copy back.
    EXPECT_EQ(At(mDst, 5, 30).r, 255); // mask white: destination kept
    DisposeGWorld(mask);
}

// Serves as a picture loader: an empty vector means that there is no picture with this id. Other
// tests call it directly to get valid PNG bytes.
std::vector<uint8_t> TestPicture(int16_t id)
{
    if (id != 128)
        return {};
    // A 4x2 PNG built by cairo: red left half, blue right half.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 2, 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 2, 0, 2, 2);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> png;
    // Cairo may deliver the file in several pieces, so the callback appends each one to the vector
    // passed as closure.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length)
        {
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(s);
    return png;
}

TEST_F(CopyBitsTest, PicturesLoadFromPNGResourcesAndScaleToTheirDestination)
{
    // The loader is shared by the whole program, so the test takes it out again at the end.
    platform::graphics::SetPictureLoader(TestPicture);
    EXPECT_EQ(GetPicture(129), nullptr);
    PicHandle pic = GetPicture(128);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ((*pic)->picFrame.right, 4);
    EXPECT_EQ((*pic)->picFrame.bottom, 2);
    // 10 rows by 40 columns stretches the 4x2 image tenfold across and fivefold down. Red fills
    // columns 0 to 19 and blue 20 to 39, and the samples stay clear of the blended seam.
    Rect dst{0, 0, 10, 40};
    DrawPicture(pic, &dst);
    EXPECT_EQ(At(mDst, 5, 5).r, 255);
    EXPECT_EQ(At(mDst, 35, 5).b, 255);
    KillPicture(pic);
    platform::graphics::SetPictureLoader(nullptr);
}

TEST(PNG, DamagedImagesAreRefused)
{
    std::vector<uint8_t> png = TestPicture(128);
    // Makes sure that the 20 bytes passed next are really a cut-off part. They end inside the PNG
    // header chunk, which follows the 8-byte signature.
    ASSERT_GT(png.size(), 40u);
    EXPECT_EQ(platform::graphics::DecodePNG(png.data(), 20), nullptr); // truncated
    std::vector<uint8_t> junk(64, 0x42);
    EXPECT_EQ(platform::graphics::DecodePNG(junk.data(), junk.size()), nullptr);
    EXPECT_EQ(platform::graphics::DecodePNG(nullptr, 0), nullptr);
    // The undamaged bytes must decode, which shows that the refusals above come from the damage.
    // The caller owns the returned surface.
    cairo_surface_t* whole = platform::graphics::DecodePNG(png.data(), png.size());
    ASSERT_NE(whole, nullptr);
    cairo_surface_destroy(whole);
}

TEST_F(CopyBitsTest, RecordedPicturesKeepWhatWasDrawn)
{
    Rect frame{0, 0, 10, 10};
    PicHandle pic = OpenPicture(&frame);
    ASSERT_NE(pic, nullptr);
    // Drawn between OpenPicture and ClosePicture, so it becomes part of the picture.
    PaintRect(&frame);
    ClosePicture();
    Rect wipe{0, 0, 40, 40};
    // Clears the world, so black found afterwards must come from replaying the picture.
    EraseRect(&wipe);
    // The same size as the frame but moved by 20 both ways, so the replay must leave (5, 5) white.
    Rect dst{20, 20, 30, 30};
    DrawPicture(pic, &dst);
    EXPECT_EQ(At(mDst, 25, 25).r, 0);
    EXPECT_EQ(At(mDst, 5, 5).r, 255);
    KillPicture(pic);
}

} // namespace

namespace
{

// Picture resources in a real resource file, read through the Resource Manager.
class PictureResources : public TempFolder
{
};

TEST_F(PictureResources, GetPictureReadsPNGPictResources)
{
    FSSpec spec = Spec("Zeph Resources");
    FSpCreateResFile(&spec, 0, 0, 0);
    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    std::vector<uint8_t> png = TestPicture(128);
    Handle h = NewHandle(Size(png.size()));
    std::memcpy(*h, png.data(), png.size());
    // AddResource names no file: it adds to the current resource file, the one just opened. The
    // handle then belongs to that file, so the test does not dispose it.
    AddResource(h, platform::FourCC("PICT"), 132, nullptr);
    Handle junk = NewHandle(16);
    std::memset(*junk, 0x42, 16);
    AddResource(junk, platform::FourCC("PICT"), 133, nullptr);
    ASSERT_EQ(ResError(), noErr);

    PicHandle pic = GetPicture(132);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ((*pic)->picFrame.right, 4);
    EXPECT_EQ(GetPicture(133), nullptr); // not a PNG image: refused
    EXPECT_EQ(GetPicture(134), nullptr); // no such resource
    KillPicture(pic);
    CloseResFile(ref);
}

} // namespace
