/*
 * Paints a plug-in window's backdrop in two layers: the base view's background, then a fixed
 * decoration copied over it. The constructor only records the title frame; the decoration waits
 * for the first draw with a drawing context and a non-empty view, since its bitmap needs both.
 * Later draws reuse that bitmap.
 */
#include "marlo/editor/ZPluginBackground.h"

#include "tessel/core/ZPath.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZShading.h"

namespace orvel
{

namespace
{

ZPoint BackgroundPoint(long x, long y)
{
    return ZPoint{int32_t(x), int32_t(y)};
}

// Colour and width are set at every call, so no line inherits the pen of the one before.
void BackgroundLine(ZBitmap& bitmap, ZColor colour, long width, long x1, long y1, long x2, long y2)
{
    bitmap.SetPenColor(colour);
    bitmap.SetPenWidth(width);
    bitmap.StrokeLine(BackgroundPoint(x1, y1), BackgroundPoint(x2, y2));
}

} // namespace

ZPluginBackground::ZPluginBackground(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    const long rects = element->NumChildElements("rect");
    for (long i = 0; i < rects; i++)
    {
        boost::shared_ptr<ZXMLElement> rect = element->GetChildElement("rect", int(i));
        if (rect && rect->IsValue("name", "titleframe"))
            mTitleFrame = ZRect(rect->GetInt32("left"), rect->GetInt32("top"), rect->GetInt32("width"),
                                rect->GetInt32("height"));
    }
}

ZPluginBackground::~ZPluginBackground()
{
    mCachedBitmap.reset();
}

ZGraphicRegion ZPluginBackground::OpaqueRegion() const
{
    return ZGraphicRegion(Bounds());
}

void ZPluginBackground::RenderDecoration()
{
    mCachedBitmap.reset(new ZBitmap(Width(), Height(), mDrawingContext, true, false));
    ZBitmap& b = *mCachedBitmap;
    const long L = mTitleFrame.left, T = mTitleFrame.top, W = mTitleFrame.right;
    const long BW = b.Width(), BH = b.Height();
    // Without smoothing the one-pixel lines keep their plain colours; the lip's slanted ends need
    // it back on.
    b.SetAntiAliased(false);
    BackgroundLine(b, ZColor{0, 0, 0, 255}, 2, L, T, W, T);
    BackgroundLine(b, ZColor{22, 22, 22, 255}, 1, L, T + 2, W, T + 2);
    BackgroundLine(b, ZColor{64, 64, 64, 255}, 1, 0, 0, 0, BH);
    BackgroundLine(b, ZColor{61, 61, 61, 255}, 1, 1, 0, 1, BH);
    BackgroundLine(b, ZColor{47, 47, 47, 255}, 1, 2, 0, 2, BH);
    BackgroundLine(b, ZColor{89, 89, 89, 255}, 1, 0, 0, BW, 0);
    BackgroundLine(b, ZColor{85, 85, 85, 255}, 1, 0, 1, BW, 1);
    BackgroundLine(b, ZColor{61, 61, 61, 255}, 1, 0, 2, BW, 2);
    b.SetAntiAliased(true);
    ZPath lip;
    // The lip narrows downwards: with L = 10, W = 200 and T = 20 its top edge runs from 10 to 200
    // at y 23 and its bottom edge from 32 to 178 at y 29. With W less than 44 above L the bottom
    // corners would cross.
    lip.MoveToPoint(BackgroundPoint(L, T + 3));
    lip.AddLine(BackgroundPoint(W, T + 3));
    lip.AddLine(BackgroundPoint(W - 7, T + 6));
    lip.AddLine(BackgroundPoint(W - 10, T + 7));
    lip.AddLine(BackgroundPoint(W - 14, T + 8));
    lip.AddLine(BackgroundPoint(W - 22, T + 9));
    lip.AddLine(BackgroundPoint(L + 22, T + 9));
    lip.AddLine(BackgroundPoint(L + 14, T + 8));
    lip.AddLine(BackgroundPoint(L + 10, T + 7));
    lip.AddLine(BackgroundPoint(L + 7, T + 6));
    lip.AddLine(BackgroundPoint(L, T + 3));
    // The clip stays set on the bitmap, so the lines are drawn before it, and the shading, though
    // asked for the whole bounds, fills only the lip.
    b.SetClippingPath(lip);
    ZShader shader(BackgroundPoint(L, T + 4), BackgroundPoint(W, T + 4),
                   ZShadingFunction::Create(ZString("ZZidararTitleShader")));
    b.DrawShading(shader, b.Bounds());
}

void ZPluginBackground::DrawBackground(const ZRect& area)
{
    if (!mDrawingContext)
        return;
    ZDrawingContext::ZSaveGraphicsState saved(mDrawingContext);
    ZView::DrawBackground(area);
    if (!mCachedBitmap && Width() > 0 && Height() > 0)
        RenderDecoration();
    if (mCachedBitmap)
        DrawBitmap(mCachedBitmap, ZPoint{0, 0});
}

} // namespace orvel
