/*
 * Renders a view's shadow once in the constructor and keeps only the finished bitmap; each draw
 * copies it through a clip that covers the strip to the right of and below the view.
 */
#include "tessel/views/ZDropShadowAdornment.h"

#include "tessel/core/ZPath.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZDrawingContext.h"

namespace orvel
{

const ZColor kShadowColor{0, 0, 0, 128};

namespace
{

// The sum of blur and offset: the blur spreads 2 pixels past the silhouette and the offset moves
// it 2 more, so the three constants must change together.
constexpr int32_t kMargin = 4;
constexpr long kBlurRadius = 2;
constexpr long kOffset = 2;

} // namespace

ZDropShadowAdornment::ZDropShadowAdornment(const ZRect& r, boost::shared_ptr<ZDrawingContext> dc)
    : mRect(r.left - kMargin, r.top - kMargin, r.right + kMargin, r.bottom + kMargin)
{
    ZBitmap silhouette(long(r.right) - r.left + 2 * kMargin, long(r.bottom) - r.top + 2 * kMargin, dc, true, true);
    silhouette.SetBrushColor(ZColor{0, 0, 0, 255});
    silhouette.FillRect(r);
    mShadow = silhouette.CreateShadowMask(kBlurRadius, kOffset, kOffset, kShadowColor);
}

ZDropShadowAdornment::~ZDropShadowAdornment() = default;

void ZDropShadowAdornment::Draw(ZView* view, const ZRect&)
{
    boost::shared_ptr<ZDrawingContext> dc = view ? view->DrawingContext() : boost::shared_ptr<ZDrawingContext>();
    if (!dc || !dc->GetCGContext() || !mShadow)
        return;
    // The clip set below is meant for this bitmap alone and must not outlast the call.
    ZDrawingContext::ZSaveGraphicsState save(dc);
    const ZRect bounds = view->Bounds();
    const int32_t w = bounds.right - bounds.left, h = bounds.bottom;
    const int32_t W = int32_t(mShadow->Width()), H = int32_t(mShadow->Height());
    // The L-shaped strip right of and below the view, inside the shadow bitmap's extent.
    ZPath strip;
    // For a 100 x 50 view and a 108 x 58 shadow, the path runs (0,50), (100,50), (100,0), (108,0),
    // (108,58), (0,58) and back.
    strip.MoveToPoint(ZPoint{0, h});
    strip.AddLine(ZPoint{w, h});
    strip.AddLine(ZPoint{w, 0});
    strip.AddLine(ZPoint{W, 0});
    strip.AddLine(ZPoint{W, H});
    strip.AddLine(ZPoint{0, H});
    strip.AddLine(ZPoint{0, h});
    dc->SetClippingPath(strip);
    view->DrawBitmap(mShadow.get(), ZPoint{0, 0});
}

} // namespace orvel
