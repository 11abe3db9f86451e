/*
 * Paints rounded panels as view backgrounds, one tiled from a bitmap and one drawn flat with a
 * title. Both views read their title frame from the XML at construction and share the helpers
 * below for the outline and the opaque region. The tiled view renders at its first draw, at the
 * size it has then, and keeps that bitmap until it is destroyed. The flat view keeps no picture
 * and repeats its steps at each draw, where the order matters because later steps paint over
 * earlier ones. Neither draws without a drawing context.
 */
#include "tessel/meters/ZAreaBackgrounds.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZPath.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"

namespace orvel
{

namespace
{

ZPoint AreaPoint(long x, long y)
{
    return ZPoint{int32_t(x), int32_t(y)};
}

ZRect ReadTitleFrame(const boost::shared_ptr<ZXMLElement>& xml)
{
    // Stays all zero when no rectangle has that name; if several do, the last one wins. Width and
    // height go into right and bottom unchanged: left 10, width 200 gives right 200.
    ZRect frame(0, 0, 0, 0);
    for (const auto& r : xml->ChildElements("rect"))
        if (r->IsValue("name", "titleframe"))
            frame = ZRect(r->GetInt32("left"), r->GetInt32("top"), r->GetInt32("width"), r->GetInt32("height"));
    return frame;
}

// The panel's outline: quarter circles clockwise from the top-left corner, joined by straight lines;
// `closing` adds the top-left arc once more so the outline returns along the left edge.
ZPath RoundedOutline(const ZRect& b, bool closing)
{
    const long width = long(b.right) - b.left, height = long(b.bottom) - b.top;
    // The radius shrinks until two corners fit along each side. A panel 4 wide and 6 high first
    // gets 3 from its height, then 2 from its width.
    long r = 5;
    if (height < 10)
        r = height / 2;
    if (width < 2 * r)
        r = width / 2;
    ZPath path;
    // Each arc takes its centre, radius, start angle and sweep in degrees. 180 is the leftmost
    // point, so this one runs from the left edge up to the top edge.
    path.AddArc(AreaPoint(b.left + r, b.top + r), r, 180, 90);
    path.AddArc(AreaPoint(b.right - r, b.top + r), r, 270, 90);
    path.AddArc(AreaPoint(b.right - r, b.bottom - r), r, 0, 90);
    path.AddArc(AreaPoint(b.left + r, b.bottom - r), r, 90, 90);
    if (closing)
        path.AddArc(AreaPoint(b.left + r, b.top + r), r, 180, 90);
    return path;
}

ZGraphicRegion InsetRegion(const ZRect& b)
{
    // Two pixels are enough to clear the round corners: with radius 5 the inset corner lies 3 and
    // 3 from the arc's centre, about 4.24 away and so inside the curve.
    return ZGraphicRegion(ZRect(b.left + 2, b.top + 2, b.right - 2, b.bottom - 2));
}

} // namespace

// This class only keeps the title frame for TitleFrame(); its drawing does not use it.
ZWorkAreaBackground::ZWorkAreaBackground(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZView(xml, looper), mTitleFrame(ReadTitleFrame(xml))
{
}

ZWorkAreaBackground::~ZWorkAreaBackground()
{
    mCachedBitmap.reset();
}

void ZWorkAreaBackground::DrawBackground(const ZRect&)
{
    // Nothing is cached on this path, so the first call that has a context does the rendering.
    if (!mDrawingContext)
        return;
    if (!mCachedBitmap)
    {
        mCachedBitmap.reset(new ZBitmap(Width(), Height(), mDrawingContext, true, false));
        SetAntiAliased(true);
        // Set before the tiles are drawn, so that they leave the corners outside the outline
        // unpainted.
        mCachedBitmap->SetClippingPath(RoundedOutline(Bounds(), false));
        ZBitmap* tile = BackgroundBitmap();
        // A picture without pixels (missing, or not loaded) has nothing to repeat.
        if (tile && tile->Width() > 0 && tile->Height() > 0)
        {
            const long w = tile->Width(), h = tile->Height();
            // The divisions round down and the loops include the last index, which covers a
            // partial tile at the edge: height 100 with tiles of 32 gives rows 3 and four passes,
            // reaching 128. The check above also rules out division by zero.
            const long rows = mCachedBitmap->Height() / h, columns = mCachedBitmap->Width() / w;
            for (long j = 0; j <= rows; j++)
                for (long i = 0; i <= columns; i++)
                    mCachedBitmap->DrawBitmap(tile, ZRect(0, 0, int32_t(w), int32_t(h)),
                                              ZRect(int32_t(i * w), int32_t(j * h), int32_t(i * w + w), int32_t(j * h + h)),
                                              1.0f);
        }
    }
    ZView::DrawBitmap(mCachedBitmap, ZPoint{0, 0});
}

ZGraphicRegion ZWorkAreaBackground::OpaqueRegion() const
{
    return InsetRegion(Bounds());
}

ZGraphAreaBackground::ZGraphAreaBackground(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZView(xml, looper), mTitleFrame(ReadTitleFrame(xml))
{
    if (boost::shared_ptr<ZXMLElement> label = xml->GetChildElement("label", 0))
    {
        // A label without "text" shows an empty title unless its key finds a string.
        if (const char* text = label->GetValue("text"))
            mLabel.AssignFrom(text);
        // Any other value, or no "align" at all, keeps the left alignment set in the class.
        if (label->IsValue("align", "right"))
            mLabelAlign = kZStringAlignRight;
        else if (label->IsValue("align", "left"))
            mLabelAlign = kZStringAlignLeft;
        else if (label->IsValue("align", "center"))
            mLabelAlign = kZStringAlignCenter;
        // A string found by key replaces "text"; without an application or a matching string,
        // "text" stays as the fallback.
        if (label->HasAttr("key"))
        {
            ZString localized("");
            if (ZApp* app = App(); app && app->GetLocalizedString(label->GetInt32("key"), localized))
                mLabel.AssignFrom(localized);
        }
    }
    SetBackgroundDrawing(true);
}

ZGraphAreaBackground::~ZGraphAreaBackground() = default;

void ZGraphAreaBackground::DrawBackground(const ZRect&)
{
    if (!mDrawingContext)
        return;
    SetAntiAliased(true);
    const ZPath panel = RoundedOutline(Bounds(), true);
    // The fill comes before the outline, because it would otherwise cover the half of the line
    // that lies inside the panel.
    AddPathToPath(panel);
    SetBrushColor(kBackgroundColor);
    FillPath();
    SetPenColor(kLowlightColor);
    AddPathToPath(panel);
    StrokePath();
    // Right and bottom hold the width and height from the XML, hence these names. Without a title
    // frame all four are zero and the title is skipped.
    const long left = mTitleFrame.left, top = mTitleFrame.top, width = mTitleFrame.right, height = mTitleFrame.bottom;
    if (height - top > 0)
    {
        // The font must be set before the title is measured, as the height depends on it.
        mDrawingContext->SetFont(Font());
        const long th = mDrawingContext->StringHeight(mLabel);
        // Centres the title vertically: with top 0, height 24 and a text height of 14, it runs
        // from 5 to 19.
        const long y0 = (height - top - th) / 2;
        SetPenColor(ZColor{0, 0, 0, 255});
        DrawString(mLabel, ZRect(10, int32_t(y0), int32_t(width - left + 10), int32_t(y0 + th)), false, mLabelAlign,
                   true);
    }
    // Smoothing served the curved outline; it is turned off so that the straight one-pixel rules
    // stay sharp.
    SetAntiAliased(false);
    SetPenWidth(1);
    SetPenColor(kBevelLowColor1);
    StrokeLine(left, height, width, height);
    SetPenColor(kBevelLowColor2);
    StrokeLine(left, height - 1, width, height - 1);
}

ZGraphicRegion ZGraphAreaBackground::OpaqueRegion() const
{
    return InsetRegion(Bounds());
}

} // namespace orvel
