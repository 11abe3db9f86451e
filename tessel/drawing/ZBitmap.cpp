// Offscreen bitmaps: rendered over a Quartz layer or pixel memory of their own, or loaded from a PNG
// resource of the bundles; pixel access and shadow masks on pixel memory.

#include "tessel/drawing/ZBitmap.h"

#include "platform/cf/CFBundle.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZResource.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvel
{

namespace
{

// A resource URL of the bundle with that identifier, or null.
CFURLRef ResourceIn(CFBundleRef bundle, CFStringRef name)
{
    // The URL comes from a Copy call, so the caller releases it. No type is passed, so the name
    // must carry its extension.
    return bundle ? CFBundleCopyResourceURL(bundle, name, nullptr, nullptr) : nullptr;
}

// The bundle comes from a Get call and is not owned by the caller; only the temporary string is
// released here.
CFBundleRef BundleWithIdentifier(const char* identifier)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, identifier, kCFStringEncodingUTF8);
    CFBundleRef bundle = text ? CFBundleGetBundleWithIdentifier(text) : nullptr;
    if (text)
        CFRelease(text);
    return bundle;
}

} // namespace

ZBitmap::ZBitmap() = default;

// The base is default-constructed, so pen, brush, font and context are not taken from the other
// bitmap; only the resource name is.
ZBitmap::ZBitmap(const ZBitmap& other) : ZDrawingContext(), mResourceName(other.mResourceName)
{
    Load(nullptr);
}

ZBitmap::ZBitmap(const ZString& name, const ZApp* app) : mResourceName(name)
{
    Load(app);
}

// A null name leaves mResourceName empty, and Load then returns at once with an empty bitmap.
ZBitmap::ZBitmap(boost::shared_ptr<ZString> name, const ZApp* app)
{
    if (name)
        mResourceName = *name;
    Load(app);
}

ZBitmap::ZBitmap(long width, long height, ZDrawingContext* parent, bool withAlpha, bool noLayer)
{
    Initialize(width, height, parent, withAlpha, noLayer);
}

ZBitmap::ZBitmap(long width, long height, boost::shared_ptr<ZDrawingContext> parent, bool withAlpha,
                 bool noLayer)
{
    Initialize(width, height, parent.get(), withAlpha, noLayer);
}

// A literal nullptr would fit both the raw and the shared pointer overloads equally well; this
// exact match settles the call. Without noLayer it ends in the "Null context" exception.
ZBitmap::ZBitmap(long width, long height, std::nullptr_t, bool withAlpha, bool noLayer)
{
    Initialize(width, height, static_cast<ZDrawingContext*>(nullptr), withAlpha, noLayer);
}

ZBitmap::~ZBitmap()
{
    Release();
}

// The image and the bitmap context both refer to mPixels, so they are released before the memory
// is deleted. The pointers are set to null, which lets Initialize, Load and the destructor call
// this in any state. The size and format fields keep their values; the callers set them anew.
void ZBitmap::Release()
{
    if (mImage)
        CGImageRelease(mImage);
    mImage = nullptr;
    if (mBitmapContext)
        CGContextRelease(mBitmapContext);
    mBitmapContext = nullptr;
    if (mLayer)
        CGLayerRelease(mLayer);
    mLayer = nullptr;
    SetCGContext(nullptr);
    delete[] mPixels;
    mPixels = nullptr;
}

void ZBitmap::ReleaseData(void*, const void*, size_t) {}

// Starts by dropping the old contents, then builds either a layer compatible with the parent's
// context or zeroed pixel memory with a context and an image over it. Both ways end with the
// device RGB space set and the origin moved.
void ZBitmap::Initialize(long width, long height, ZDrawingContext* parent, bool withAlpha, bool noLayer)
{
    Release();
    // A negative size is taken as empty rather than as a huge allocation.
    width = std::max(0L, width);
    height = std::max(0L, height);
    mWidth = width;
    mHeight = height;
    mBitsPerComponent = 8;
    mBitsPerPixel = 32;
    mAlphaInfo = withAlpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaLast;
    mBytesPerRow = 0;
    mPixelBytes = 0;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();

    if (!noLayer)
    {
        if (!parent)
        {
            // The exception skips the release at the end, so the colour space is released first.
            CGColorSpaceRelease(space);
            ZTHROW(-1, "Null context");
        }
        CGContextRef context = parent->GetCGContext();
        CGContextRef opened = nullptr;
        // A parent outside its drawing pass has no Quartz context. One is opened on its port just
        // long enough to create the layer, and closed again below.
        if (!context && parent->GetZDC() && QDBeginCGContext(parent->GetZDC(), &opened) == noErr)
            context = opened;
        if (context)
        {
            mLayer = CGLayerCreateWithContext(context, CGSizeMake(float(width), float(height)), nullptr);
            SetCGContext(mLayer ? CGLayerGetContext(mLayer) : nullptr);
        }
        if (opened)
            QDEndCGContext(parent->GetZDC(), &opened);
    }
    else
    {
        // 100 x 50 allocates 100 * 51 * 4 = 20400 bytes, while mPixelBytes counts only the 20000
        // of the image rows. The trailing parentheses zero the memory, which makes the bitmap
        // transparent; a width of 0 still gets one byte.
        const size_t bytes = size_t(width) * size_t(height + 1) * 4;
        mPixels = new unsigned char[bytes == 0 ? 1 : bytes]();
        mBytesPerRow = static_cast<unsigned long>(width) * 4;
        mPixelBytes = mBytesPerRow * static_cast<unsigned long>(height);
        // The provider wraps mPixels without copying, so the image made from it and the bitmap
        // context refer to the same bytes.
        CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, mPixels, mPixelBytes, &ReleaseData);
        mBitmapContext = CGBitmapContextCreate(mPixels, size_t(width), size_t(height), 8, mBytesPerRow, space,
                                               mAlphaInfo);
        SetCGContext(mBitmapContext);
        mImage = CGImageCreate(size_t(width), size_t(height), 8, 32, mBytesPerRow, space, mAlphaInfo, provider,
                               nullptr, false, kCGRenderingIntentDefault);
        CGDataProviderRelease(provider);
    }
    if (CGContextRef context = GetCGContext())
    {
        CGContextSetFillColorSpace(context, space);
        CGContextSetStrokeColorSpace(context, space);
    }
    CGColorSpaceRelease(space);
    // Must come after mWidth and mHeight are set, because AdjustCGOrigin takes the height from
    // Bounds. With height 50, view y 10 is passed as -10 and lands at 40 above the bottom edge.
    AdjustCGOrigin();
}

// Looks for the resource in the Tessel bundle, then the application's bundle, then the main
// bundle, and decodes it by drawing the PNG into pixel memory of a chosen format. The argument is
// not used; the application's identifier comes from ZApp.
void ZBitmap::Load(const ZApp*)
{
    if (mResourceName.Length() == 0)
        return;
    CFStringRef name = CFStringRef(mResourceName);
    CFURLRef url = ResourceIn(BundleWithIdentifier(ZResource::kTesselBundleIdentifier), name);
    if (!url)
    {
        const ZString identifier = ZApp::Identifier();
        CFBundleRef appBundle =
            identifier.Length() > 0 ? CFBundleGetBundleWithIdentifier(CFStringRef(identifier)) : nullptr;
        // A missing application bundle is an error, but a bundle without the resource is not: the
        // search goes on to the main bundle.
        if (!appBundle)
            ZTHROW(-1, "Failed to find bundle with application identifier");
        url = ResourceIn(appBundle, name);
    }
    if (!url)
        url = ResourceIn(CFBundleGetMainBundle(), name);
    if (!url)
        return;

    CGDataProviderRef source = CGDataProviderCreateWithURL(url);
    CFRelease(url);
    CGImageRef png = source ? CGImageCreateWithPNGDataProvider(source, nullptr, false, kCGRenderingIntentDefault)
                            : nullptr;
    if (source)
        CGDataProviderRelease(source);
    if (!png)
        return;

    const size_t width = CGImageGetWidth(png), height = CGImageGetHeight(png);
    size_t bitsPerPixel = CGImageGetBitsPerPixel(png);
    size_t bitsPerComponent = CGImageGetBitsPerComponent(png);
    size_t bytesPerRow = CGImageGetBytesPerRow(png);
    CGImageAlphaInfo alphaInfo = CGImageGetAlphaInfo(png);
    // The image only lends its colour space. The retain makes the release at the end right for
    // this space as well as for one created here.
    CGColorSpaceRef space = CGColorSpaceRetain(CGImageGetColorSpace(png));
    if (!space)
        space = CGColorSpaceCreateDeviceRGB();
    // Quartz bitmap contexts have no packed 24-bit format, so such pixels are widened to four
    // bytes with the first one skipped: a row 100 pixels wide takes 400 bytes.
    if (bitsPerPixel == 24)
    {
        bitsPerPixel = 32;
        alphaInfo = kCGImageAlphaNoneSkipFirst;
        bytesPerRow = width * 4;
    }
    else if (bitsPerPixel == 16 && CGColorSpaceGetNumberOfComponents(space) == 1)
    {
        // A 16-bit pixel with one colour component, such as 8-bit gray with 8-bit alpha, becomes
        // four-byte RGBA. The gray space has to be replaced by an RGB one to match.
        bitsPerPixel = 32;
        alphaInfo = kCGImageAlphaPremultipliedLast;
        bytesPerRow = width * 4;
        CGColorSpaceRelease(space);
        space = CGColorSpaceCreateWithName(kCGColorSpaceUserRGB);
    }
    else
        alphaInfo = kCGImageAlphaPremultipliedLast;

    // The old contents go only once the PNG is decoded, so the early returns above leave the
    // bitmap as it was.
    Release();
    mWidth = long(width);
    mHeight = long(height);
    mBitsPerPixel = bitsPerPixel;
    mBitsPerComponent = bitsPerComponent;
    mBytesPerRow = bytesPerRow;
    mAlphaInfo = alphaInfo;
    mPixelBytes = bytesPerRow * height;
    mPixels = new unsigned char[mPixelBytes == 0 ? 1 : mPixelBytes]();
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, mPixels, mPixelBytes, &ReleaseData);
    CGContextRef temporary =
        CGBitmapContextCreate(mPixels, width, height, bitsPerComponent, bytesPerRow, space, alphaInfo);
    mImage = CGImageCreate(width, height, bitsPerComponent, bitsPerPixel, bytesPerRow, space, alphaInfo, provider,
                           nullptr, false, kCGRenderingIntentDefault);
    // If no context can be made for this format, the bitmap keeps its size and its zeroed pixels.
    if (temporary)
    {
        CGContextSetFillColorSpace(temporary, space);
        CGContextSetStrokeColorSpace(temporary, space);
        CGContextDrawImage(temporary, CGRectMake(0, 0, float(width), float(height)), png);
        CGContextRelease(temporary);
    }
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    CGImageRelease(png);
}

void ZBitmap::Unload()
{
    ZTHROW(-2, "Implement ZBitmap::Unload");
}

// The lock is one flag and one rectangle, not a count: a second lock replaces the first, and a
// single UnlockPixels ends both.
void ZBitmap::LockPixels(ZRect r)
{
    mLocked = 1;
    mLockRect = r;
}

void ZBitmap::LockPixels()
{
    LockPixels(Bounds());
}

void ZBitmap::UnlockPixels()
{
    mLocked = 0;
    mLockRect = ZRect();
}

void ZBitmap::SetPixel(long x, long y, ZColor c)
{
    // Positions are relative to the lock rectangle: with its corner at (10, 20), SetPixel(5, 6)
    // addresses column 15, row 26.
    const long column = mLockRect.left + x, row = mLockRect.top + y;
    if (!mPixels)
    {
        // A layer-backed bitmap has no bytes to write, which is a caller's error; an empty bitmap
        // is silently skipped.
        if (mLayer)
            ZTHROW(-1, "Attempt to use SetPixel with a CGLayer");
        return;
    }
    if (!mLocked)
        return;
    if (row < mLockRect.top || row > mLockRect.bottom || column < mLockRect.left || column > mLockRect.right)
        return;
    // The lock rectangle may reach past the bitmap (its right and bottom edges count as inside): write
    // only pixels of the image.
    if (row < 0 || row >= mHeight || column < 0 || column >= mWidth || mBitsPerPixel != 32)
        return;
    // In a bitmap 100 pixels wide, row 26 and column 15 give byte 26 * 400 + 60 = 10460.
    unsigned char* pixel = mPixels + size_t(row) * mBytesPerRow + size_t(column) * 4;
    pixel[0] = c.red;
    pixel[1] = c.green;
    pixel[2] = c.blue;
    pixel[3] = c.alpha;
}

// The lock only has to be open; its rectangle does not limit the fill.
void ZBitmap::FillPixels(ZColor c)
{
    if (!mPixels)
    {
        if (mLayer)
            ZTHROW(-1, "Attempt to use FillPixels with a CGLayer");
        return;
    }
    if (!mLocked)
        return;
    for (unsigned long i = 0; i + 4 <= mPixelBytes; i += 4)
    {
        mPixels[i] = c.red;
        mPixels[i + 1] = c.green;
        mPixels[i + 2] = c.blue;
        mPixels[i + 3] = c.alpha;
    }
}

// Sums alpha over a box around each shifted position in constant time per pixel, whatever the
// radius. It takes and ends the lock on this bitmap itself, so a lock the caller held is gone on
// return.
boost::shared_ptr<ZBitmap> ZBitmap::CreateShadowMask(long blurRadius, long offsetX, long offsetY,
                                                     const ZColor& colour)
{
    LockPixels();
    // Made with noLayer set, so the mask gets zeroed pixel memory and the parent argument is not
    // used.
    boost::shared_ptr<ZBitmap> mask(new ZBitmap(mWidth, mHeight, this, true, true));
    mask->LockPixels();
    if ((!mPixels && mLayer) || (!mask->mPixels && mask->mLayer))
        ZTHROW(-1, "Attempt to use CreateShadowMask with a CGLayer");
    if (mPixels && mBitsPerPixel == 32)
    {
        const long r = std::max(0L, blurRadius);
        // The full box area divides the sum even where the box is cut by an edge, so pixels
        // outside count as transparent. With r = 1 the divisor is 9, and a single opaque pixel
        // spreads as 255 / 9 = 28.
        const long divisor = (2 * r + 1) * (2 * r + 1);
        const long w = mWidth, h = mHeight;
        // Box sums through a summed-area table of the alpha channel: entry (x, y) holds the sum of the
        // alpha of all pixels above and left of (x, y), exclusive.
        std::vector<unsigned long> table(size_t(w + 1) * size_t(h + 1), 0);
        for (long y = 0; y < h; ++y)
        {
            unsigned long rowSum = 0;
            const unsigned char* row = mPixels + size_t(y) * mBytesPerRow;
            for (long x = 0; x < w; ++x)
            {
                rowSum += row[x * 4 + 3];
                table[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)] =
                    table[size_t(y) * size_t(w + 1) + size_t(x + 1)] + rowSum;
            }
        }
        auto at = [&](long x, long y) { return table[size_t(y) * size_t(w + 1) + size_t(x)]; };
        for (long y = 0; y < h; ++y)
        {
            // The box is centred on the source row that lands on y: for y = 10, offsetY = 3 and r
            // = 2 it covers rows 5 to 9. A box wholly outside the bitmap gives top > bottom and a
            // sum of 0.
            const long top = std::max(0L, y - offsetY - r), bottom = std::min(h - 1, y - offsetY + r);
            unsigned char* out = mask->mPixels + size_t(y) * mask->mBytesPerRow;
            for (long x = 0; x < w; ++x)
            {
                const long left = std::max(0L, x - offsetX - r), right = std::min(w - 1, x - offsetX + r);
                unsigned long sum = 0;
                // The bounds are inclusive and the table is exclusive, hence the + 1. The corner
                // at (left, top) is subtracted twice and so added back once.
                if (top <= bottom && left <= right)
                    sum = at(right + 1, bottom + 1) - at(left, bottom + 1) - at(right + 1, top) + at(left, top);
                const unsigned long a = sum / static_cast<unsigned long>(divisor);
                if (a > 0)
                {
                    // The tint is premultiplied by the blurred alpha: red 200 at alpha 28 is
                    // stored as 21. The alpha of colour itself takes no part.
                    out[x * 4] = uint8_t(colour.red * a / 255);
                    out[x * 4 + 1] = uint8_t(colour.green * a / 255);
                    out[x * 4 + 2] = uint8_t(colour.blue * a / 255);
                    out[x * 4 + 3] = uint8_t(a);
                }
            }
        }
    }
    UnlockPixels();
    mask->UnlockPixels();
    return mask;
}

void ZBitmap::Extract(boost::shared_ptr<ZXMLElement> parent, const char* type) const
{
    if (!parent)
        return;
    // The element carries only the resource name, so a rendered bitmap is written with an empty
    // id.
    boost::shared_ptr<ZXMLElement> child(new ZXMLElement("bitmap"));
    child->AddAttr("type", type ? type : "");
    child->AddZString("id", mResourceName);
    parent->AddChildElement(child, 0);
}

ZRect ZBitmap::Bounds()
{
    return ZRect(0, 0, int32_t(mWidth), int32_t(mHeight));
}

} // namespace orvel
