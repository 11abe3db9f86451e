// The drawing context over our Quartz layer: view coordinates (y down) become Quartz coordinates by
// negating y; AdjustCGOrigin supplies the one translation by the surface height. Text goes through
// the ATSUI layer with one text style per context.

#include "tessel/drawing/ZDrawingContext.h"

#include "platform/cf/CFString.h"
#include "platform/files/files.h"
#include "platform/toolbox/Appearance.h"
#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/drawing/ZShading.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace orvel
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

// The Quartz origin is the lower left corner, so the negated bottom is used: left 10, top 20,
// right 30, bottom 50 becomes origin (10, -50) and size 20 x 30.
CGRect ToCG(const ZRect& r)
{
    return CGRectMake(float(r.left), -float(r.bottom), float(r.right - r.left), float(r.bottom - r.top));
}

// The font number of a font name, looked up as a length-prefixed string.
int16_t FontNumber(const ZString& name)
{
    // A Pascal string is one length byte and up to 255 characters, which is what the 256 bytes
    // hold.
    unsigned char pascal[256] = {0};
    name.GetPascalString(pascal);
    int16_t number = 0;
    GetFNum(pascal, &number);
    return number;
}

// The flush factor is a fraction of the spare line width placed before the text: none for start,
// half for centre, the whole for end. Values without a case of their own are set flush to the
// start.
Fract FlushFactor(ZStringAlign align)
{
    switch (align)
    {
    case kZStringAlignCenter:
    case kZStringAlignCentered:
        return kATSUCenterAlignment;
    case kZStringAlignRight:
        return kATSUEndAlignment;
    default:
        return kATSUStartAlignment;
    }
}

// The UTF-16 units of a string.
std::vector<UniChar> Units(CFStringRef text)
{
    // A non-null string yields one extra zero unit at the end, so callers take size() - 1 as the
    // length and data() is valid even for empty text. A null string yields an empty vector, which
    // callers test for first.
    std::vector<UniChar> units;
    if (!text)
        return units;
    CFIndex length = CFStringGetLength(text);
    units.resize(size_t(length) + 1, 0);
    if (length > 0)
        CFStringGetCharacters(text, CFRangeMake(0, length), units.data());
    return units;
}

// Owns a text layout for the length of one call.
struct LayoutHolder
{
    // ATSUI keeps a pointer to the text rather than a copy. Callers therefore declare the vector
    // of units before the holder, so that the layout is disposed of before its text goes away.
    ATSUTextLayout layout = nullptr;
    ~LayoutHolder()
    {
        if (layout)
            ATSUDisposeTextLayout(layout);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Scoped holders

ZDrawingContext::ZTempZDC::ZTempZDC(boost::shared_ptr<ZDrawingContext> context, const ZWindow*)
    : mContext(std::move(context))
{
}

// The holder does nothing to the context; it only keeps it alive through its shared pointer.
ZDrawingContext::ZTempZDC::~ZTempZDC() = default;

ZDrawingContext::ZSaveGraphicsState::ZSaveGraphicsState(boost::shared_ptr<ZDrawingContext> context)
    : mContext(std::move(context))
{
    // Refused here because the destructor uses the context without testing for null.
    if (!mContext)
        ZTHROW(-1, "ZSaveGraphicsState without a drawing context");
    // The save must be matched by a restore on the same Quartz context, so the holder has to live
    // wholly inside one drawing pass: neither BeginDrawing nor EndDrawing may change the context
    // between the two.
    if (mContext->mContext)
        CGContextSaveGState(mContext->mContext);
}

ZDrawingContext::ZSaveGraphicsState::~ZSaveGraphicsState()
{
    if (mContext->mContext)
        CGContextRestoreGState(mContext->mContext);
}

// ---------------------------------------------------------------------------------------------------
// Construction

ZDrawingContext::ZDrawingContext()
{
    // The style is made at construction and not per pass, so text can be laid out and measured
    // before BeginDrawing.
    InitTextStyles();
}

ZDrawingContext::ZDrawingContext(GrafPtr port) : mPort(port)
{
    InitTextStyles();
}

ZDrawingContext::~ZDrawingContext()
{
    // Only the text style is disposed of here. A Quartz context is closed by EndDrawing, or
    // released by the bitmap that made it.
    if (mTextStyle)
        ATSUDisposeStyle(mTextStyle);
}

// Builds a style from a font number, QuickDraw style bits and a point size. On success the caller
// owns *out and must dispose of it; on failure *out is not touched. With a null out the style is
// made and disposed of, which only tests whether it can be made.
OSStatus ZDrawingContext::MakeATSUIStyle(short fontNumber, unsigned char style, short size, ATSUStyle* out)
{
    ATSUFontID font = 0;
    OSStatus status = ATSUFONDtoFontID(fontNumber, style, &font);
    if (status != noErr)
        return status;
    ATSUStyle made = nullptr;
    status = ATSUCreateStyle(&made);
    if (status != noErr)
        return status;
    // Fixed holds 16 bits of integer and 16 of fraction, so 12 points become 12 * 65536 = 786432.
    Fixed points = IntToFixed(size);
    uint16_t orientation = 0; // horizontal
    Boolean boldface = (style & bold) != 0;
    Boolean italicFace = (style & italic) != 0;
    Boolean underlined = (style & underline) != 0;
    Boolean condensed = (style & condense) != 0;
    Boolean extended = (style & extend) != 0;
    RGBColor black{0, 0, 0};
    // The three arrays are read in parallel: entry i of each describes one attribute. An attribute
    // added or removed must change all three and the count of 9 passed below.
    const ATSUAttributeTag tags[] = {kATSUFontTag,       kATSUSizeTag,        kATSUVerticalCharacterTag,
                                     kATSUQDBoldfaceTag, kATSUQDItalicTag,    kATSUQDUnderlineTag,
                                     kATSUQDCondensedTag, kATSUQDExtendedTag, kATSUColorTag};
    const ByteCount sizes[] = {sizeof font,       sizeof points,    sizeof orientation,
                               sizeof boldface,   sizeof italicFace, sizeof underlined,
                               sizeof condensed,  sizeof extended,  sizeof black};
    const ATSUAttributeValuePtr values[] = {&font,      &points,    &orientation, &boldface, &italicFace,
                                            &underlined, &condensed, &extended,    &black};
    status = ATSUSetAttributes(made, 9, tags, sizes, values);
    if (status != noErr)
    {
        // The style is not handed out when its attributes fail, so it is disposed of here.
        ATSUDisposeStyle(made);
        return status;
    }
    if (out)
        *out = made;
    else
        ATSUDisposeStyle(made);
    return noErr;
}

// Replaces the text style by plain Lucida Grande at 12 points. The old style is disposed of only
// after the new one exists, so a failure leaves the context with the style it had.
void ZDrawingContext::InitTextStyles()
{
    ATSUStyle style = nullptr;
    if (MakeATSUIStyle(FontNumber(ZString("Lucida Grande")), 0, 12, &style) == noErr)
    {
        if (mTextStyle)
            ATSUDisposeStyle(mTextStyle);
        mTextStyle = style;
        // A new style is black; keep the text colour of a pen set earlier.
        if (!(mPenColor == ZColor{0, 0, 0, 255}))
        {
            // SetPenColor returns early when the colour is unchanged. Resetting mPenColor to black
            // first makes the call go through and write the colour into the new style.
            ZColor pen = mPenColor;
            mPenColor = ZColor{0, 0, 0, 255};
            SetPenColor(pen);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Paths, lines and rectangles

void ZDrawingContext::StrokeLine(const ZPoint& from, const ZPoint& to)
{
    // Outside a drawing pass a port's context is null, and drawing calls like this one do nothing.
    if (!mContext)
        return;
    // Beginning a path discards the current one, so this must not be called while a path is being
    // built with MoveToPoint and AddLineToPath.
    CGContextBeginPath(mContext);
    CGContextMoveToPoint(mContext, float(from.x), -float(from.y));
    CGContextAddLineToPoint(mContext, float(to.x), -float(to.y));
    CGContextStrokePath(mContext);
}

void ZDrawingContext::StrokePath()
{
    // Stroking uses the path up; to fill the same shape as well, it has to be built again.
    if (mContext)
        CGContextStrokePath(mContext);
}

void ZDrawingContext::FillPath()
{
    // The even-odd rule leaves a hole where one closed shape lies inside another, whatever
    // direction they were drawn in. The path is used up.
    if (mContext)
        CGContextEOFillPath(mContext);
}

void ZDrawingContext::DrawShading(const ZShader& shader, const ZRect&)
{
    // A shading paints the whole current clip, and the rectangle is not used here. A caller that
    // wants it confined sets the clip first.
    if (mContext)
        CGContextDrawShading(mContext, shader.GetShadingRef());
}

void ZDrawingContext::MoveToPoint(const ZPoint& p)
{
    if (mContext)
        CGContextMoveToPoint(mContext, float(p.x), -float(p.y));
}

void ZDrawingContext::AddLineToPath(const ZPoint&, const ZPoint& to)
{
    // The first point is ignored: the segment starts at the path's current point, so MoveToPoint
    // or an earlier segment must come before it.
    if (mContext)
        CGContextAddLineToPoint(mContext, float(to.x), -float(to.y));
}

void ZDrawingContext::AddArcToPath(const ZPoint& centre, long radius, long start, long sweep)
{
    if (!mContext)
        return;
    // Angles are negated along with y, and the last argument asks for the clockwise direction. A
    // start of 0 and a sweep of 90 run from 0 to -90 degrees in Quartz, which on screen goes from
    // the right of the centre down to the point below it.
    const double startRad = start * kPi / 180.0;
    const double sweepRad = sweep * kPi / 180.0;
    CGContextAddArc(mContext, float(centre.x), -float(centre.y), float(radius), -startRad,
                    -(startRad + sweepRad), 1);
}

void ZDrawingContext::AddPathToPath(const ZPath& path)
{
    // No sign is changed here: the points are taken as the ZPath holds them, unlike those given to
    // MoveToPoint and AddLineToPath.
    if (mContext)
        CGContextAddPath(mContext, path.GetPathRef());
}

void ZDrawingContext::ClosePath()
{
    if (mContext)
        CGContextClosePath(mContext);
}

void ZDrawingContext::ClearPath()
{
    if (mContext)
        CGContextBeginPath(mContext);
}

void ZDrawingContext::StrokeRect(ZRect r)
{
    if (!mContext)
        return;
    CGContextBeginPath(mContext);
    CGContextStrokeRect(mContext, ToCG(r));
    CGContextStrokePath(mContext);
}

void ZDrawingContext::FillRect(ZRect r)
{
    if (mContext)
        CGContextFillRect(mContext, ToCG(r));
}

void ZDrawingContext::InvertRect(ZRect)
{
    ZTHROW(-2, "Implement Me! ZDrawingContenxt::InvertRect()");
}

void ZDrawingContext::x(ZRect r)
{
    // Draws the two diagonals of the rectangle. StrokeLine begins a path of its own, so a path
    // under construction is lost.
    StrokeLine(ZPoint{r.left, r.top}, ZPoint{r.right, r.bottom});
    StrokeLine(ZPoint{r.right, r.top}, ZPoint{r.left, r.bottom});
}

// ---------------------------------------------------------------------------------------------------
// Text

ATSUTextLayout ZDrawingContext::MakeLayout(const UniChar* text, UniCharCount length) const
{
    // One run covers the whole text, so the entire string has the context's single style. The
    // layout points at the caller's text, and the caller disposes of it; null means it could not
    // be made.
    ATSUTextLayout layout = nullptr;
    UniCharCount runs[] = {length};
    ATSUStyle styles[] = {mTextStyle};
    if (ATSUCreateTextLayoutWithTextPtr(text, 0, length, length, 1, runs, styles, &layout) != noErr)
        return nullptr;
    return layout;
}

// Lays the text out in the width of r, finds soft line breaks when wrapping, and draws line by
// line downwards from r.top. The bottom of r is not consulted, so wrapped lines may run past it.
void ZDrawingContext::DrawString(ZString text, ZRect r, bool, ZStringAlign align, bool wrap)
{
    // Truncation edits the string in place, so it works on a copy. It has to happen before the
    // units are taken, because the layout sees only those.
    CFMutableStringRef copy = CFStringCreateMutableCopy(nullptr, 0, CFStringRef(text));
    if (!copy)
        return;
    const int32_t width = r.right - r.left;
    if (mTrimEllipsis)
        TruncateThemeText(copy, kThemeCurrentPortFont, kThemeStateActive, int16_t(width), truncEnd, nullptr);
    // Smoothing is on only while text is drawn and is switched off at the end, so shapes drawn
    // afterwards have hard edges. The return above comes before the switch.
    SetAntiAliased(true);

    std::vector<UniChar> units = Units(copy);
    const UniCharCount length = units.empty() ? 0 : UniCharCount(units.size() - 1);
    LayoutHolder holder;
    holder.layout = MakeLayout(units.data(), length);
    if (holder.layout)
    {
        // Attributes are passed by address, so the context, width and flush factor need local
        // variables. The context attribute makes ATSUI draw through Quartz, and the width is what
        // the flush factor aligns the line in.
        CGContextRef context = mContext;
        Fixed lineWidth = IntToFixed(width);
        Fract flush = FlushFactor(align);
        const ATSUAttributeTag tags[] = {kATSUCGContextTag, kATSULineWidthTag, kATSULineFlushFactorTag};
        const ByteCount sizes[] = {sizeof context, sizeof lineWidth, sizeof flush};
        const ATSUAttributeValuePtr values[] = {&context, &lineWidth, &flush};
        ATSUSetLayoutControls(holder.layout, 3, tags, sizes, values);

        std::vector<UniCharArrayOffset> breaks;
        if (wrap && length > 0)
        {
            ItemCount count = 0;
            ATSUBatchBreakLines(holder.layout, 0, length, lineWidth, &count);
            // The extra element keeps data() valid when no break was found. With length 20 and
            // soft breaks at 8 and 15, the list ends as 8, 15, 20: the end offset of each line.
            breaks.resize(count + 1);
            ItemCount got = 0;
            ATSUGetSoftLineBreaks(holder.layout, 0, length, count, breaks.data(), &got);
            breaks.resize(got);
            breaks.push_back(length);
        }

        ATSUTextMeasurement before = 0, after = 0, ascent = 0, descent = 0;
        // Measured over the whole text as one line, so the wrapped lines share one ascent and one
        // descent and are evenly spaced.
        ATSUGetUnjustifiedBounds(holder.layout, 0, length, &before, &after, &ascent, &descent);

        const Fixed x = IntToFixed(int16_t(r.left));
        // ATSUI places text by its baseline. To put the top of the text at r.top, the baseline
        // goes one ascent lower: top 20 and ascent 12 give -32. The cast to 16 bits matches the
        // integer part of Fixed.
        Fixed y = IntToFixed(int16_t(-r.top)) - ascent;
        if (breaks.size() <= 1)
            ATSUDrawText(holder.layout, 0, length, x, y);
        else
        {
            UniCharArrayOffset from = 0;
            for (UniCharArrayOffset to : breaks)
            {
                // An empty line draws nothing but still moves the baseline down. With ascent 12
                // and descent 3 the step is 15, so a first baseline of -32 is followed by -47.
                if (to > from)
                    ATSUDrawText(holder.layout, from, to - from, x, y);
                from = to;
                y -= ascent + descent;
            }
        }
    }
    CFRelease(copy);
    SetAntiAliased(false);
}

// The width is that of the box around the drawn image of the text, not the sum of the character
// advances. The text is measured unwrapped and untrimmed; a failure gives 0.
long ZDrawingContext::StringWidth(ZString text)
{
    std::vector<UniChar> units = Units(CFStringRef(text));
    const UniCharCount length = units.empty() ? 0 : UniCharCount(units.size() - 1);
    LayoutHolder holder;
    holder.layout = MakeLayout(units.data(), length);
    if (!holder.layout)
        return 0;
    CGContextRef context = mContext;
    const ATSUAttributeTag tags[] = {kATSUCGContextTag};
    const ByteCount sizes[] = {sizeof context};
    const ATSUAttributeValuePtr values[] = {&context};
    ATSUSetLayoutControls(holder.layout, 1, tags, sizes, values);
    Rect bounds{0, 0, 0, 0};
    if (ATSUMeasureTextImage(holder.layout, 0, length, 0, 0, &bounds) != noErr)
        return 0;
    return bounds.right - bounds.left;
}

long ZDrawingContext::StringHeight(ZString text)
{
    std::vector<UniChar> units = Units(CFStringRef(text));
    const UniCharCount length = units.empty() ? 0 : UniCharCount(units.size() - 1);
    LayoutHolder holder;
    holder.layout = MakeLayout(units.data(), length);
    if (!holder.layout)
        return 0;
    // Leaves the font's leading out of the line height.
    uint32_t options = kATSLineIgnoreFontLeading;
    const ATSUAttributeTag tags[] = {kATSULineLayoutOptionsTag};
    const ByteCount sizes[] = {sizeof options};
    const ATSUAttributeValuePtr values[] = {&options};
    ATSUSetLayoutControls(holder.layout, 1, tags, sizes, values);
    Rect bounds{0, 0, 0, 0};
    if (ATSUMeasureTextImage(holder.layout, 0, length, 0, 0, &bounds) != noErr)
        return 0;
    return bounds.bottom - bounds.top;
}

// Only the width of r is used, for alignment and line breaks. The box returned is relative to a
// text origin of (0, 0), so a caller that needs it in place has to add the position itself.
ZRect ZDrawingContext::StringBoundingBox(ZString text, const ZRect& r, ZStringAlign align)
{
    std::vector<UniChar> units = Units(CFStringRef(text));
    const UniCharCount length = units.empty() ? 0 : UniCharCount(units.size() - 1);
    LayoutHolder holder;
    holder.layout = MakeLayout(units.data(), length);
    if (!holder.layout)
        return ZRect();
    CGContextRef context = mContext;
    Fixed lineWidth = IntToFixed(r.right - r.left);
    Fract flush = FlushFactor(align);
    const ATSUAttributeTag tags[] = {kATSUCGContextTag, kATSULineWidthTag, kATSULineFlushFactorTag};
    const ByteCount sizes[] = {sizeof context, sizeof lineWidth, sizeof flush};
    const ATSUAttributeValuePtr values[] = {&context, &lineWidth, &flush};
    ATSUSetLayoutControls(holder.layout, 3, tags, sizes, values);
    ItemCount count = 0;
    // Empty text has nothing to break, so the call is skipped and the count stays 0.
    if (length > 0)
        ATSUBatchBreakLines(holder.layout, 0, length, lineWidth, &count);
    Rect bounds{0, 0, 0, 0};
    if (ATSUMeasureTextImage(holder.layout, 0, length, 0, 0, &bounds) != noErr)
        return ZRect();
    return ZRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
}

void ZDrawingContext::SetTrimEllipsis(bool on)
{
    // Only DrawString reads this; the measuring methods work on the full text.
    mTrimEllipsis = on ? 1 : 0;
}

boost::shared_ptr<ZFont> ZDrawingContext::Font()
{
    return mFont;
}

void ZDrawingContext::SetFont(boost::shared_ptr<ZFont> font)
{
    // A null font leaves the present font and style in force.
    if (!font)
        return;
    mFont = font;
    ATSUFontID id = 0;
    ATSUFONDtoFontID(FontNumber(font->Typeface()), 0, &id);
    Fixed size = IntToFixed(int16_t(font->Height()));
    Boolean boldface = font->Bold();
    // The style is changed in place and only in these three attributes, so the text colour set by
    // SetPenColor survives a change of font.
    const ATSUAttributeTag tags[] = {kATSUFontTag, kATSUSizeTag, kATSUQDBoldfaceTag};
    const ByteCount sizes[] = {sizeof id, sizeof size, sizeof boldface};
    const ATSUAttributeValuePtr values[] = {&id, &size, &boldface};
    if (mTextStyle)
        ATSUSetAttributes(mTextStyle, 3, tags, sizes, values);
}

// ---------------------------------------------------------------------------------------------------
// Bitmaps

void ZDrawingContext::DrawBitmap(ZBitmap* bitmap, ZPoint p, float alpha)
{
    if (!mContext || !bitmap)
        return;
    // The rectangle starts at the bitmap's bottom edge: at y = 10 with height 30 the Quartz origin
    // is -40. The size is the bitmap's own, so nothing is scaled.
    const CGRect rect =
        CGRectMake(float(p.x), -float(p.y + bitmap->Height()), float(bitmap->Width()), float(bitmap->Height()));
    // Saved and restored so that the alpha applies to this bitmap only.
    CGContextSaveGState(mContext);
    CGContextSetAlpha(mContext, alpha);
    // A bitmap has an image, a layer or neither; an empty one draws nothing.
    if (bitmap->Image())
        CGContextDrawImage(mContext, rect, bitmap->Image());
    else if (bitmap->Layer())
        CGContextDrawLayerAtPoint(mContext, rect.origin, bitmap->Layer());
    CGContextRestoreGState(mContext);
}

void ZDrawingContext::DrawBitmap(ZBitmap* bitmap, long x, long y, float alpha)
{
    DrawBitmap(bitmap, ZPoint{int32_t(x), int32_t(y)}, alpha);
}

void ZDrawingContext::DrawBitmap(ZBitmap* bitmap, ZRect src, ZRect dst, float alpha)
{
    if (!mContext || !bitmap)
        return;
    const long srcWidth = long(src.right) - src.left, srcHeight = long(src.bottom) - src.top;
    // An empty or reversed source is refused before its size is used as a divisor.
    if (srcWidth <= 0 || srcHeight <= 0)
        return;
    // Destination units per source pixel: 10 source pixels over 40 units give 4.
    const double fx = double(long(dst.right) - dst.left) / srcWidth;
    const double fy = double(long(dst.bottom) - dst.top) / srcHeight;

    if (bitmap->Image() && bitmap->Pixels())
    {
        // Only pixels of the bitmap are read: the source is clipped to it, and the destination
        // shrinks by the same amount so that the visible part stays where it was.
        const long left = std::max<long>(src.left, 0), top = std::max<long>(src.top, 0);
        const long right = std::min<long>(src.right, bitmap->Width());
        const long bottom = std::min<long>(src.bottom, bitmap->Height());
        if (right <= left || bottom <= top)
            return;
        // With src from -5 to 5 and dst from 0 to 40, the factor is 4 and left is clipped to 0, so
        // the drawn part runs from 20 to 40 and the missing half stays blank.
        const double dl = dst.left + (left - src.left) * fx, dt = dst.top + (top - src.top) * fy;
        const double dr = dst.left + (right - src.left) * fx, db = dst.top + (bottom - src.top) * fy;
        const unsigned long bytesPerRow = bitmap->BytesPerRow();
        const unsigned long bytesPerPixel = bitmap->BitsPerPixel() / 8;
        const size_t width = size_t(right - left), height = size_t(bottom - top);
        // The part is not copied out: the image starts at its first pixel and keeps the stride of
        // the whole bitmap, so each row begins in the right column.
        const unsigned char* start = bitmap->Pixels() + size_t(top) * bytesPerRow + size_t(left) * bytesPerPixel;
        // The last row counts only its own pixels. Three rows of 10 four-byte pixels at a stride
        // of 400 take 2 * 400 + 40 = 840 bytes; counting full strides could reach past the pixel
        // memory.
        const size_t length = (height - 1) * bytesPerRow + width * bytesPerPixel;

        CGContextSaveGState(mContext);
        CGContextSetAlpha(mContext, alpha);
        CGColorSpaceRef space = CGColorSpaceRetain(CGImageGetColorSpace(bitmap->Image()));
        // No release callback is given, because the bitmap still owns the pixels. The image made
        // over them is released before this method returns.
        CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, start, length, nullptr);
        CGImageRef image = CGImageCreate(width, height, bitmap->BitsPerComponent(), bitmap->BitsPerPixel(),
                                         bytesPerRow, space, bitmap->AlphaInfo(), provider, nullptr, false,
                                         kCGRenderingIntentDefault);
        CGColorSpaceRelease(space);
        CGDataProviderRelease(provider);
        if (image)
        {
            CGContextDrawImage(mContext, CGRectMake(dl, -db, dr - dl, db - dt), image);
            CGImageRelease(image);
        }
        CGContextRestoreGState(mContext);
    }
    else if (bitmap->Layer())
    {
        CGContextSaveGState(mContext);
        CGContextSetAlpha(mContext, alpha);
        // A layer is drawn whole, so the part outside the source is hidden by clipping to dst.
        CGContextClipToRect(mContext, ToCG(dst));
        // The whole layer is scaled and shifted so that src falls on dst: src.left 10, factor 2
        // and dst.left 100 put the layer's left edge at 80.
        const double left = dst.left - src.left * fx, top = dst.top - src.top * fy;
        const double width = bitmap->Width() * fx, height = bitmap->Height() * fy;
        CGContextDrawLayerInRect(mContext, CGRectMake(left, -(top + height), width, height), bitmap->Layer());
        CGContextRestoreGState(mContext);
    }
}

// Tiles from (0, 0) at the bitmap's own size, so the caller sets the position with SetTranslation.
void ZDrawingContext::DrawBitmapTiled(ZBitmap* bitmap, long width, long height, float alpha)
{
    if (!bitmap)
        return;
    const long bw = bitmap->Width(), bh = bitmap->Height();
    // A bitmap without a size would be a division by zero below.
    if (bw <= 0 || bh <= 0 || width < 0 || height < 0)
        return;
    const ZRect src(0, 0, int32_t(bw), int32_t(bh));
    // The extra tile covers the remainder: a width of 100 with tiles of 30 takes 4, reaching 120.
    // An exact 90 also takes 4, so a caller that needs a sharp edge sets a clip.
    for (long i = 0; i < height / bh + 1; ++i)
        for (long j = 0; j < width / bw + 1; ++j)
            DrawBitmap(bitmap, src,
                       ZRect(int32_t(j * bw), int32_t(i * bh), int32_t(j * bw + bw), int32_t(i * bh + bh)), alpha);
}

// ---------------------------------------------------------------------------------------------------
// Transforms and state

void ZDrawingContext::SetTranslation(ZPoint p)
{
    // Adds to the current transform rather than replacing it; later coordinates count from the
    // moved origin.
    if (mContext)
        CGContextTranslateCTM(mContext, float(p.x), -float(p.y));
}

void ZDrawingContext::SetRotation(ZPoint centre, float degrees)
{
    if (!mContext)
        return;
    // Translate to the centre, turn, translate back: the same as concatenating that one transform.
    CGContextTranslateCTM(mContext, float(centre.x), -float(centre.y));
    // The angle changes sign with the y axis, so positive degrees turn clockwise on screen.
    CGContextRotateCTM(mContext, degrees * (kPi / -180.0));
    CGContextTranslateCTM(mContext, -float(centre.x), float(centre.y));
}

void ZDrawingContext::SetScale(float horizontal, float vertical)
{
    // The factors are kept because SetPenWidth divides by them.
    mHorizontalScale = horizontal;
    mVerticalScale = vertical;
    if (mContext)
        CGContextScaleCTM(mContext, horizontal, vertical);
}

void ZDrawingContext::ResetTransform()
{
    mHorizontalScale = 1.0f;
    mVerticalScale = 1.0f;
    // A matrix joined with its own inverse gives the identity, so earlier translations, rotations
    // and scales are gone, the surface-height shift of AdjustCGOrigin included.
    if (mContext)
        CGContextConcatCTM(mContext, CGAffineTransformInvert(CGContextGetCTM(mContext)));
}

// Accepted and ignored: opacity comes from the alpha of the pen and brush colours and from the
// alpha passed to DrawBitmap.
void ZDrawingContext::SetAlpha(bool) {}

void ZDrawingContext::SetAntiAliased(bool on)
{
    if (mContext)
        CGContextSetShouldAntialias(mContext, on);
}

void ZDrawingContext::SetPenWidth(long w)
{
    // The transform scales line widths too, so the width is divided by the larger factor: a pen of
    // 2 at scale 4 is set to 0.5 and shows as 2. A pen width set before SetScale is not adjusted
    // by it.
    if (mContext)
        CGContextSetLineWidth(mContext, float(w) / std::max(mHorizontalScale, mVerticalScale));
}

void ZDrawingContext::SetPenCap(bool a, bool b)
{
    // Quartz has one cap for both ends of a line, so either flag makes both ends round.
    if (mContext)
        CGContextSetLineCap(mContext, (a || b) ? kCGLineCapRound : kCGLineCapButt);
}

ZColor ZDrawingContext::PenColor()
{
    return mPenColor;
}

void ZDrawingContext::SetPenColor(const ZColor& c)
{
    if (c == mPenColor)
        return;
    // The pen colour serves both lines and text, so it goes to the Quartz stroke colour and to the
    // text style.
    mPenColor = c;
    if (mContext)
        CGContextSetRGBStrokeColor(mContext, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
    if (mTextStyle)
    {
        // The 16-bit colour attribute takes the 8-bit values as they are; the colour with alpha is the
        // one text is drawn in.
        RGBColor rgb{c.red, c.green, c.blue};
        ATSURGBAlphaColor rgba{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
        const ATSUAttributeTag tags[] = {kATSUColorTag, kATSURGBAlphaColorTag};
        const ByteCount sizes[] = {sizeof rgb, sizeof rgba};
        const ATSUAttributeValuePtr values[] = {&rgb, &rgba};
        ATSUSetAttributes(mTextStyle, 2, tags, sizes, values);
    }
}

ZColor ZDrawingContext::BrushColor()
{
    return mBrushColor;
}

void ZDrawingContext::SetBrushColor(const ZColor& c)
{
    // Sets the fill colour only; the text style is left alone, since text follows the pen.
    mBrushColor = c;
    if (mContext)
        CGContextSetRGBFillColor(mContext, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
}

void ZDrawingContext::SetClippingRect(const ZRect& r)
{
    // Clips intersect: a second rectangle can only narrow the first. To widen the clip again, set
    // it inside a ZSaveGraphicsState scope and let that end.
    if (mContext)
        CGContextClipToRect(mContext, ToCG(r));
}

void ZDrawingContext::SetClippingPath(const ZPath& path)
{
    if (!mContext)
        return;
    // The path is added to whatever path is already open, and the clip is made from both, so call
    // ClearPath first if one may be left over. Clipping uses the path up.
    CGContextAddPath(mContext, path.GetPathRef());
    CGContextClip(mContext);
}

// ---------------------------------------------------------------------------------------------------
// The drawing pass

void ZDrawingContext::BeginDrawing(ZRect*)
{
    // A context without a port, such as a bitmap's, keeps the Quartz context it has. A pass
    // already open is left alone too, and calls are not counted: the first EndDrawing closes it.
    if (!mPort || mContext)
        return;
    if (QDBeginCGContext(mPort, &mContext) != noErr)
    {
        // A null context turns the drawing calls of this pass into no-ops.
        mContext = nullptr;
        return;
    }
    if (CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceUserRGB))
    {
        CGContextSetFillColorSpace(mContext, space);
        CGContextSetStrokeColorSpace(mContext, space);
        CGColorSpaceRelease(space);
    }
    // Makes the Quartz origin follow the port's own origin, so both count from the same point.
    SyncCGContextOriginWithPort(mContext, mPort);
}

void ZDrawingContext::EndDrawing(const ZRect&)
{
    // Without a port the context was not opened here, so it must not be closed here.
    if (!mPort || !mContext)
        return;
    // Flushing is requested while the context is still valid; after QDEndCGContext it must not be
    // used, hence the null below.
    CGContextSynchronize(mContext);
    QDEndCGContext(mPort, &mContext);
    mContext = nullptr;
}

GrafPtr ZDrawingContext::GetZDC()
{
    return mPort;
}

ZRect ZDrawingContext::Bounds()
{
    // Without a port the rectangle is empty; ZBitmap overrides this with its own size.
    if (!mPort)
        return ZRect();
    Rect r{0, 0, 0, 0};
    GetPortBounds(mPort, &r);
    return ZRect(r.left, r.top, r.right, r.bottom);
}

void ZDrawingContext::AdjustCGOrigin()
{
    if (!mContext)
        return;
    // Bounds is virtual, so a bitmap supplies its height here. The shift adds to the transform, so
    // it belongs once to a newly made context: at height 50, view y 0 lands on the top edge at 50.
    const ZRect b = Bounds();
    CGContextTranslateCTM(mContext, 0, float(b.bottom - b.top));
}

void ZDrawingContext::SetZDC(GrafPtr)
{
    ZTHROW(-2, "Implement ZDrawingContext::SetZDC");
}

// ---------------------------------------------------------------------------------------------------
// Colour spaces from ICC profiles. This platform has no colour management: a readable ICC profile
// (the signature "acsp" at byte 36 of its header) stands for device RGB.

CGColorSpaceRef ZDrawingContext::CreateICCColorSpaceFromPathToProfile(const char* path)
{
    if (!path || std::strlen(path) > 256)
        return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    // 40 bytes reach just past the four-byte signature at 36, so a shorter file is refused by the
    // count alone.
    unsigned char header[40] = {0};
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got < sizeof header || std::memcmp(header + 36, "acsp", 4) != 0)
        return nullptr;
    // Created for the caller, who releases it; the failures above return null.
    return CGColorSpaceCreateDeviceRGB();
}

CGColorSpaceRef ZDrawingContext::CreateColorSpaceFromSystemICCProfileName(const char* name)
{
    // The name becomes a Pascal string, whose length byte can count no further than 255.
    if (!name || std::strlen(name) > 255)
        return nullptr;
    int16_t volume = 0;
    int32_t folder = 0;
    // Asks for the system's ColorSync profiles folder without creating it; if there is none, the
    // result is null.
    if (FindFolder(kSystemDomain, kColorSyncProfilesFolderType, kDontCreateFolder, &volume, &folder) != noErr)
        return nullptr;
    unsigned char pascal[256] = {0};
    pascal[0] = static_cast<unsigned char>(std::strlen(name));
    std::memcpy(pascal + 1, name, pascal[0]);
    FSSpec spec;
    FSRef ref;
    // The classic file calls are chained to reach a path: folder and name to FSSpec, FSSpec to
    // FSRef, FSRef to path. A failure in any of them returns null.
    if (FSMakeFSSpec(volume, folder, pascal, &spec) != noErr || FSpMakeFSRef(&spec, &ref) != noErr)
        return nullptr;
    // One byte more than the size passed on, and zeroed, so the path is terminated even when it
    // fills all 256 bytes.
    uint8_t path[257] = {0};
    if (FSRefMakePath(&ref, path, 256) != noErr)
        return nullptr;
    return CreateICCColorSpaceFromPathToProfile(reinterpret_cast<const char*>(path));
}

CGColorSpaceRef ZDrawingContext::CreateICCsRGBColorSpace()
{
    return CreateColorSpaceFromSystemICCProfileName("sRGB Profile.icc");
}

} // namespace orvel
