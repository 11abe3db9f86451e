#pragma once
// The one object through which views, controls and bitmaps draw. It wraps a Quartz context, opened
// over a window's port for one drawing pass (BeginDrawing ... EndDrawing) or made by a bitmap for
// its lifetime, and keeps the state the framework sets: pen and brush colours, scale factors, the
// font and the text style. Callers pass integer view coordinates (origin top left, y down); every
// point (x, y) becomes the Quartz point (x, -y), and AdjustCGOrigin translates the origin by the
// surface height so that view (0, 0) lands at the top left. Angles are degrees, clockwise on screen.
//
// The framework's own state (colours, scales, trim flag, text style) persists across passes; the
// Quartz state (transform, clip, current path) belongs to one pass. ZSaveGraphicsState brackets
// temporary changes of the Quartz state.
// Thread: the thread that owns the window (the user-interface thread); no lock.

#include "platform/graphics/ATSUnicode.h"
#include "platform/graphics/Quartz.h"
#include "tessel/core/ZColor.h"
#include "tessel/core/ZPath.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZBitmap;
class ZFont;
class ZShader;
class ZWindow;

// Horizontal alignment of text in its rectangle: 0 centred, 1 left, 2 right, 3 centred; any other
// value aligns left.
typedef int32_t ZStringAlign;
enum : ZStringAlign
{
    kZStringAlignCenter = 0,
    kZStringAlignLeft = 1,
    kZStringAlignRight = 2,
    kZStringAlignCentered = 3,
};

class ZDrawingContext
{
public:
    // Keeps the context alive while a view measures text outside a drawing pass; opens no Quartz
    // context. The window is accepted and not consulted.
    class ZTempZDC
    {
    public:
        ZTempZDC(boost::shared_ptr<ZDrawingContext> context, const ZWindow* window);
        ~ZTempZDC();
        ZDrawingContext* operator->() const { return mContext.get(); }

    private:
        [[maybe_unused]] long mUnused = 0;
        boost::shared_ptr<ZDrawingContext> mContext;
    };

    // Saves the Quartz graphics state (transform, clip, colours as Quartz holds them, line width and
    // cap, alpha, anti-aliasing) for its scope. The context's own members (pen and brush colours,
    // scales, trim flag) are not saved. The context must not be null and must have a Quartz context.
    class ZSaveGraphicsState
    {
    public:
        explicit ZSaveGraphicsState(boost::shared_ptr<ZDrawingContext> context);
        ~ZSaveGraphicsState();
        ZSaveGraphicsState(const ZSaveGraphicsState&) = delete;
        ZSaveGraphicsState& operator=(const ZSaveGraphicsState&) = delete;

    private:
        boost::shared_ptr<ZDrawingContext> mContext;
    };

    // No port; pen and brush opaque black, scales 1, text style "Lucida Grande" 12 points plain black.
    ZDrawingContext();
    // Over the given window port, which is not owned.
    explicit ZDrawingContext(GrafPtr port);
    virtual ~ZDrawingContext();
    ZDrawingContext(const ZDrawingContext&) = delete;
    ZDrawingContext& operator=(const ZDrawingContext&) = delete;

    // Discards the current path, then strokes one line with the pen.
    virtual void StrokeLine(const ZPoint& from, const ZPoint& to);
    // Stroke with the pen, or fill with the brush by the even-odd rule; both consume the path.
    virtual void StrokePath();
    virtual void FillPath();
    // Paints the shader over the current clip; the rectangle is not used, so callers clip first.
    virtual void DrawShading(const ZShader& shader, const ZRect& r);
    virtual void MoveToPoint(const ZPoint& p);
    // A line from the current point to `to`; `from` is not consulted.
    virtual void AddLineToPath(const ZPoint& from, const ZPoint& to);
    // A circular arc from `start` through start + sweep degrees, clockwise on screen from +x.
    virtual void AddArcToPath(const ZPoint& centre, long radius, long start, long sweep);
    virtual void AddPathToPath(const ZPath& path);
    virtual void ClosePath();
    virtual void ClearPath();
    // Discards the current path and strokes the rectangle with the pen.
    virtual void StrokeRect(ZRect r);
    // Fills with the brush; the current path is untouched.
    virtual void FillRect(ZRect r);
    // Throws ZException code -2 and draws nothing: the context offers no inverting operation, and no
    // view of the framework or of Marlo inverts a rectangle.
    virtual void InvertRect(ZRect r);
    // Strokes both diagonals of the rectangle.
    virtual void x(ZRect r);
    // Lays the text out in the rectangle: top-aligned, aligned horizontally by `align`, broken into
    // lines at the rectangle's width when `wrap` is set, shortened with an ellipsis when the trim flag
    // is set. The first flag is not consulted. Leaves anti-aliasing off.
    virtual void DrawString(ZString text, ZRect r, bool, ZStringAlign align, bool wrap);
    // Draw the whole bitmap with its top-left corner at the point, at the given opacity.
    virtual void DrawBitmap(ZBitmap* bitmap, ZPoint p, float alpha);
    virtual void DrawBitmap(ZBitmap* bitmap, long x, long y, float alpha);
    // Draws the source rectangle of the bitmap scaled into the destination rectangle. The source is
    // clipped to the bitmap (the destination shrinks with it), so no pixel outside it is read.
    virtual void DrawBitmap(ZBitmap* bitmap, ZRect src, ZRect dst, float alpha);
    // The transforms concatenate to the current transform.
    virtual void SetTranslation(ZPoint p);
    virtual void SetRotation(ZPoint centre, float degrees);
    virtual void SetScale(float horizontal, float vertical);
    // Stored scales back to 1 and the transform back to the identity (which also removes the
    // AdjustCGOrigin translation).
    virtual void ResetTransform();
    // Does nothing on this platform: transparency is given per colour and per bitmap draw.
    virtual void SetAlpha(bool);
    virtual void SetAntiAliased(bool on);
    // The Quartz line width becomes w / max(horizontal scale, vertical scale); w is not stored.
    virtual void SetPenWidth(long w);
    // Round caps when either flag is set, butt caps otherwise.
    virtual void SetPenCap(bool a, bool b);
    virtual ZColor PenColor();
    // Also the text colour. A colour equal to the stored one changes nothing.
    virtual void SetPenColor(const ZColor& c);
    virtual ZColor BrushColor();
    virtual void SetBrushColor(const ZColor& c);
    virtual boost::shared_ptr<ZFont> Font();
    // Keeps the font and sets the text style's typeface, size and boldface from it. A null font
    // changes nothing.
    virtual void SetFont(boost::shared_ptr<ZFont> font);
    // The width and height of the inked pixels of the text in the text style.
    virtual long StringWidth(ZString text);
    virtual long StringHeight(ZString text);
    // The inked pixels of the text broken at the rectangle's width, relative to the text origin (the
    // left end of the line on the first baseline), y down: top is negative above the baseline.
    virtual ZRect StringBoundingBox(ZString text, const ZRect& r, ZStringAlign align);
    virtual void SetTrimEllipsis(bool on);
    // Clipping only narrows; it widens only when a saved state is restored or the pass ends.
    virtual void SetClippingRect(const ZRect& r);
    virtual void SetClippingPath(const ZPath& path);
    // Open and close the Quartz context over the port; the rectangles are not used. The stored
    // colours and pen width are not re-applied to the new context.
    virtual void BeginDrawing(ZRect* r);
    virtual void EndDrawing(const ZRect& r);
    virtual GrafPtr GetZDC();
    // The port's bounds, or zeros without a port.
    virtual ZRect Bounds();
    // Translates by the height of Bounds(), so that view (0, 0) is the top left of the surface.
    virtual void AdjustCGOrigin();
    // Throws ZException code -2: a context stays on the port it was made with (ZDrawingContext(port));
    // drawing into another port takes a context of its own.
    virtual void SetZDC(GrafPtr port);

    // Repeats the whole bitmap at its own size from (0, 0) across an area width x height, row by row
    // from the top and left to right in a row: rows i while i < height / bh + 1, columns j while
    // j < width / bw + 1, each drawn through DrawBitmap(bitmap, (0, 0, bw, bh), (j bw, i bh, ...)).
    // The last row and column reach past the area; the caller's clip cuts them. A null or empty bitmap
    // (such as one whose PNG was not found) draws nothing.
    void DrawBitmapTiled(ZBitmap* bitmap, long width, long height, float alpha);

    // Makes a text style for the font number and QuickDraw style byte (1 bold, 2 italic,
    // 4 underline, 0x20 condensed, 0x40 extended) at `size` points, black. On failure returns the
    // failing status and leaves *out unchanged.
    static OSStatus MakeATSUIStyle(short fontNumber, unsigned char style, short size, ATSUStyle* out);
    // A new text style: "Lucida Grande", plain, 12 points.
    void InitTextStyles();

    // Colour spaces from ICC profiles; null on any failure. Nothing in the framework calls them.
    static CGColorSpaceRef CreateICCColorSpaceFromPathToProfile(const char* path);
    static CGColorSpaceRef CreateColorSpaceFromSystemICCProfileName(const char* name);
    static CGColorSpaceRef CreateICCsRGBColorSpace();

    // The active Quartz context (null outside a drawing pass of a window context).
    CGContextRef GetCGContext() const { return mContext; }
    bool TrimEllipsis() const { return mTrimEllipsis; }
    float HorizontalScale() const { return mHorizontalScale; }
    float VerticalScale() const { return mVerticalScale; }

protected:
    // For bitmaps, which make their own Quartz context.
    void SetCGContext(CGContextRef context) { mContext = context; }

private:
    ATSUTextLayout MakeLayout(const UniChar* text, UniCharCount length) const;

    GrafPtr mPort = nullptr;
    ZColor mPenColor{0, 0, 0, 255};
    ZColor mBrushColor{0, 0, 0, 255};
    boost::shared_ptr<ZFont> mFont;
    int32_t mTrimEllipsis = 0;
    float mHorizontalScale = 1.0f;
    float mVerticalScale = 1.0f;
    CGContextRef mContext = nullptr;
    ATSUStyle mTextStyle = nullptr;
};

} // namespace orvel
