#pragma once
// An offscreen image that is also a drawing context. Rendered bitmaps are made at a size, backed by a
// Quartz layer or by pixel memory of their own (rows top first, red, green, blue, alpha per pixel,
// one spare zero row past the image) with a bitmap context over it; loaded bitmaps are decoded from a
// PNG resource found by name in the bundles and have pixel memory but no drawing context. Only a
// bitmap with pixel memory offers pixel access and shadow masks.
// Thread: the user-interface thread; the pixel lock is a flag, not a lock between threads.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZString.h"
#include "tessel/drawing/ZDrawingContext.h"

#include <boost/shared_ptr.hpp>
#include <cstddef>

namespace orvel
{

class ZApp;
class ZXMLElement;

class ZBitmap : public ZDrawingContext
{
public:
    // An empty bitmap: 0 x 0, no memory, no image.
    ZBitmap();
    // Loads the other's resource again; a rendered bitmap's copy is empty.
    ZBitmap(const ZBitmap& other);
    ZBitmap& operator=(const ZBitmap&) = delete;
    // Loads the PNG resource of that file name (extension included); a name found nowhere leaves an
    // empty bitmap.
    ZBitmap(const ZString& name, const ZApp* app);
    ZBitmap(boost::shared_ptr<ZString> name, const ZApp* app);
    // A transparent rendered bitmap: premultiplied (withAlpha) or straight alpha; layer-backed unless
    // noLayer is set. A layer needs a parent context (ZException -1 "Null context" without one).
    ZBitmap(long width, long height, ZDrawingContext* parent, bool withAlpha, bool noLayer);
    ZBitmap(long width, long height, boost::shared_ptr<ZDrawingContext> parent, bool withAlpha, bool noLayer);
    ZBitmap(long width, long height, std::nullptr_t, bool withAlpha, bool noLayer);
    ~ZBitmap() override;

    void Initialize(long width, long height, ZDrawingContext* parent, bool withAlpha, bool noLayer);
    void Load(const ZApp* app);
    // Throws ZException code -2 and keeps the pixels: a bitmap holds its pixels until it is destroyed.
    // A caller that offers to release them catches -2 and carries on (ZMeter does).
    void Unload();

    // Opens pixel access over the rectangle (or the whole bitmap); positions given to SetPixel are
    // relative to its top-left corner.
    void LockPixels(ZRect r);
    void LockPixels();
    void UnlockPixels();
    // Writes the colour unchanged (not premultiplied) while locked, at a position inside the lock
    // rectangle (edges included) and inside the bitmap; anything else writes nothing.
    void SetPixel(long x, long y, ZColor c);
    // Writes the colour into every pixel of the image rows while locked.
    void FillPixels(ZColor c);
    // The shadow of this bitmap's alpha moved (dx, dy), blurred by a (2R + 1)^2 box and tinted with the
    // colour, as a new premultiplied bitmap with pixel memory of the same size.
    boost::shared_ptr<ZBitmap> CreateShadowMask(long blurRadius, long offsetX, long offsetY, const ZColor& colour);
    // Appends <bitmap type="type" id="resource name"/> to parent.
    void Extract(boost::shared_ptr<ZXMLElement> parent, const char* type) const;

    ZRect Bounds() override;

    // The release callback of the pixel memory's data provider: the memory is the bitmap's.
    static void ReleaseData(void*, const void*, size_t);

    // The fields the drawing context reads when it draws the bitmap.
    const ZString& ResourceName() const { return mResourceName; }
    long Width() const { return mWidth; }
    long Height() const { return mHeight; }
    bool IsLocked() const { return mLocked != 0; }
    const ZRect& LockRect() const { return mLockRect; }
    unsigned char* Pixels() const { return mPixels; }
    unsigned long PixelBytes() const { return mPixelBytes; }
    unsigned long BytesPerRow() const { return mBytesPerRow; }
    unsigned long BitsPerPixel() const { return mBitsPerPixel; }
    unsigned long BitsPerComponent() const { return mBitsPerComponent; }
    CGImageAlphaInfo AlphaInfo() const { return mAlphaInfo; }
    CGLayerRef Layer() const { return mLayer; }
    CGImageRef Image() const { return mImage; }

private:
    void Release();

    ZString mResourceName;
    long mWidth = 0;
    long mHeight = 0;
    long mLocked = 0;
    ZRect mLockRect;
    unsigned char* mPixels = nullptr;
    unsigned long mPixelBytes = 0;
    unsigned long mBytesPerRow = 0;
    unsigned long mBitsPerPixel = 0;
    unsigned long mBitsPerComponent = 0;
    CGImageAlphaInfo mAlphaInfo = 0;
    CGLayerRef mLayer = nullptr;
    CGImageRef mImage = nullptr;
    CGContextRef mBitmapContext = nullptr; // owned; the drawing context's Quartz context when set
};

} // namespace orvel
