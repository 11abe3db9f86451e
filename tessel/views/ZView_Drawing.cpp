// The view's drawing: the shared drawing context, the drawing operations that apply the view's own
// colours and font, the background and frame, opaque regions and the draw message.

#include "tessel/views/ZView.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZDrawingContext.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/drawing/ZGraphicRegion.h"
#include "tessel/drawing/ZShading.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

// Replaces whatever font the view held. mFont is what DrawString and the two measuring methods
// hand to the context before each use, so a new font takes effect at the next call.
void ZView::MakeDefaultFont()
{
    mFont.reset(new ZFont());
}

// The view owns this bitmap through a plain pointer. Clearing the pointer matters as much as the
// delete: DrawBackground builds a shaded bitmap only while it is null, and a second call here then
// deletes nothing.
void ZView::DeleteBackgroundBitmap()
{
    delete mBackgroundBitmap;
    mBackgroundBitmap = nullptr;
}

// Hands one shared context to the whole subtree, children first, with the child list locked for
// the entire descent. A null context travels down the same way, and HandleDraw then returns before
// drawing.
void ZView::SetDrawingContext(boost::shared_ptr<ZDrawingContext> context)
{
    ZAutoLocker lock(mChildLock);
    for (const auto& child : mChildren)
        child->SetDrawingContext(context);
    mDrawingContext = context;
}

// ---- Drawing operations ----

void ZView::StrokeLine(long x1, long y1, long x2, long y2)
{
    StrokeLine(ZPoint{int32_t(x1), int32_t(y1)}, ZPoint{int32_t(x2), int32_t(y2)});
}

// The context is shared by all the views of a tree, so its pen may still carry another view's
// colour. Each stroking or filling operation therefore sets this view's colour first. These
// operations need a context; HandleDraw makes sure of one before it calls the drawing hooks.
void ZView::StrokeLine(const ZPoint& from, const ZPoint& to)
{
    mDrawingContext->SetPenColor(mPenColor);
    mDrawingContext->StrokeLine(from, to);
}

void ZView::StrokeRect(ZRect rect)
{
    mDrawingContext->SetPenColor(mPenColor);
    mDrawingContext->StrokeRect(rect);
}

void ZView::StrokePath()
{
    mDrawingContext->SetPenColor(mPenColor);
    mDrawingContext->StrokePath();
}

void ZView::FillRect(ZRect rect)
{
    mDrawingContext->SetBrushColor(mBrushColor);
    mDrawingContext->FillRect(rect);
}

void ZView::FillPath()
{
    mDrawingContext->SetBrushColor(mBrushColor);
    mDrawingContext->FillPath();
}

void ZView::InvertRect(ZRect rect)
{
    mDrawingContext->InvertRect(rect);
}

void ZView::DrawBitmap(ZBitmap* bitmap, long x, long y)
{
    mDrawingContext->DrawBitmap(bitmap, x, y, 1.0f);
}

void ZView::DrawBitmap(ZBitmap* bitmap, ZPoint where)
{
    mDrawingContext->DrawBitmap(bitmap, where, 1.0f);
}

void ZView::DrawBitmap(boost::shared_ptr<ZBitmap> bitmap, ZPoint where)
{
    mDrawingContext->DrawBitmap(bitmap.get(), where, 1.0f);
}

void ZView::DrawBitmap(ZBitmap* bitmap, ZRect source, ZRect destination)
{
    mDrawingContext->DrawBitmap(bitmap, source, destination, 1.0f);
}

// The path under construction lives in the context, not in the view. It must be cleared before a
// new shape is begun, or the earlier segments would be filled and stroked along with it.
void ZView::ClearPath()
{
    mDrawingContext->ClearPath();
}

void ZView::ClosePath()
{
    mDrawingContext->ClosePath();
}

void ZView::MoveToPoint(const ZPoint& point)
{
    mDrawingContext->MoveToPoint(point);
}

void ZView::AddLineToPath(const ZPoint& from, const ZPoint& to)
{
    mDrawingContext->AddLineToPath(from, to);
}

void ZView::AddArcToPath(const ZPoint& centre, long radius, long start, long sweep)
{
    mDrawingContext->AddArcToPath(centre, radius, start, sweep);
}

void ZView::AddPathToPath(const ZPath& path)
{
    mDrawingContext->AddPathToPath(path);
}

// Pen width, unlike pen colour, has no copy in the view: it stays set in the context until it is
// changed or a saved graphics state is restored.
void ZView::SetPenWidth(long width)
{
    mDrawingContext->SetPenWidth(width);
}

void ZView::SetPenCap(bool round, bool square)
{
    mDrawingContext->SetPenCap(round, square);
}

void ZView::SetAntiAliased(bool on)
{
    mDrawingContext->SetAntiAliased(on);
}

void ZView::SetAlpha(bool on)
{
    mDrawingContext->SetAlpha(on);
}

void ZView::SetTrimEllipsis(bool on)
{
    mDrawingContext->SetTrimEllipsis(on);
}

void ZView::SetTranslation(ZPoint offset)
{
    mDrawingContext->SetTranslation(offset);
}

void ZView::SetRotation(ZPoint centre, float degrees)
{
    mDrawingContext->SetRotation(centre, degrees);
}

void ZView::SetScale(float horizontal, float vertical)
{
    mDrawingContext->SetScale(horizontal, vertical);
}

// Text takes the pen colour, not the brush colour.
void ZView::DrawString(ZString text, ZRect rect, bool unused, ZStringAlign align, bool wrap)
{
    mDrawingContext->SetFont(mFont);
    mDrawingContext->SetPenColor(mPenColor);
    mDrawingContext->DrawString(text, rect, unused, align, wrap);
}

// Measures with the same font DrawString uses, so the result fits what will be drawn. With neither
// a context of its own nor one from the window, the answer is 0, which callers can't tell from an
// empty text's width.
long ZView::StringWidth(ZString text)
{
    // Measured through the window's context when the view has none of its own yet.
    boost::shared_ptr<ZDrawingContext> context = mDrawingContext;
    if (!context && mWindow)
        context = mWindow->GetDrawingContext();
    if (!context)
        return 0;
    // The scope object lives until the return, so both setting the font and measuring happen
    // inside it.
    ZDrawingContext::ZTempZDC scope(context, mWindow);
    context->SetFont(mFont);
    return context->StringWidth(text);
}

// Follows the same steps as StringWidth, including the fallback to the window's context and the 0
// when there is none.
long ZView::StringHeight(ZString text)
{
    boost::shared_ptr<ZDrawingContext> context = mDrawingContext;
    if (!context && mWindow)
        context = mWindow->GetDrawingContext();
    if (!context)
        return 0;
    ZDrawingContext::ZTempZDC scope(context, mWindow);
    context->SetFont(mFont);
    return context->StringHeight(text);
}

// ---- Opaque regions ----

ZGraphicRegion ZView::OpaqueRegion() const
{
    // An empty region claims nothing, so the parent still paints beneath this view. A region given
    // here is measured from the view's own top left corner, because SubtractChildOpaqueRegions
    // shifts it by the frame's position.
    return ZGraphicRegion();
}

void ZView::SubtractChildOpaqueRegions(ZGraphicRegion* region)
{
    const size_t n = mChildren.size();
    // The count is taken once, so children added during the loop are not visited, and the size is
    // tested again so that a removal can't push the index past the end.
    for (size_t i = 0; i < n && i < mChildren.size(); i++)
    {
        // The copied pointer keeps the child alive through this pass even if it leaves the list
        // meanwhile.
        const boost::shared_ptr<ZView> child = mChildren[i];
        ZGraphicRegion r = child->OpaqueRegion();
        // Moves the region into this view's coordinates: with the child's frame at left 30, top
        // 10, an opaque area of (0, 0, 20, 20) becomes (30, 10, 50, 30).
        r.Offset(child->mFrame.left, child->mFrame.top);
        region->Subtract(r);
    }
}

// ---- Background and frame ----

namespace
{

// Adds the four sides to the current path, ending where it began, so no ClosePath is needed. The
// caller clears the path first.
void RectanglePath(ZView& view, const ZRect& b)
{
    view.MoveToPoint(ZPoint{b.left, b.top});
    view.AddLineToPath(ZPoint{b.left, b.top}, ZPoint{b.right, b.top});
    view.AddLineToPath(ZPoint{b.right, b.top}, ZPoint{b.right, b.bottom});
    view.AddLineToPath(ZPoint{b.right, b.bottom}, ZPoint{b.left, b.bottom});
    view.AddLineToPath(ZPoint{b.left, b.bottom}, ZPoint{b.left, b.top});
}

} // namespace

// Paints the bitmap if there is one, otherwise the fill and frame chosen by mFrameStyle. Only
// frame style 0 uses the area; the other styles work from the full bounds and rely on the clipping
// rectangle HandleDraw has set.
void ZView::DrawBackground(const ZRect& area)
{
    const long W = long(mBounds.right) - mBounds.left;
    const long H = long(mBounds.bottom) - mBounds.top;

    // The shading is rendered once into a bitmap and kept until DeleteBackgroundBitmap. It runs
    // from left to right at half height: for 200 by 40, from (0, 20) to (200, 20).
    if (mBackgroundShaderName.Length() > 0 && !mBackgroundBitmap)
    {
        const long w = Width();
        const long h = Height();
        mBackgroundBitmap = new ZBitmap(w, h, mDrawingContext, true, false);
        boost::shared_ptr<ZShadingFunction> function = ZShadingFunction::Create(mBackgroundShaderName);
        ZShader shader(ZPoint{0, int32_t(h / 2)}, ZPoint{int32_t(w), int32_t(h / 2)}, function);
        mBackgroundBitmap->DrawShading(shader, mBackgroundBitmap->Bounds());
    }

    if (mBackgroundBitmap)
    {
        const long bw = mBackgroundBitmap->Width();
        const long bh = mBackgroundBitmap->Height();
        const ZRect source(0, 0, int32_t(bw), int32_t(bh));
        switch (mBackgroundStyle)
        {
        case 0:
            mDrawingContext->DrawBitmap(mBackgroundBitmap, ZPoint{0, 0}, 1.0f);
            break;
        case 1:
        {
            // Centres the bitmap at its own size: 100 wide with a bitmap of 40 gives left 50 - 20
            // = 30 and right 70. A bitmap larger than the view gets a negative left or top.
            const long left = W / 2 - bw / 2;
            const long top = H / 2 - bh / 2;
            DrawBitmap(mBackgroundBitmap, source,
                       ZRect(int32_t(left), int32_t(top), int32_t(left + bw), int32_t(top + bh)));
            break;
        }
        case 2:
            DrawBitmap(mBackgroundBitmap, source, mBounds);
            break;
        case 3:
            // Stretches across the width only and keeps the bitmap's height; the next case does
            // the reverse.
            DrawBitmap(mBackgroundBitmap, source, ZRect(0, 0, int32_t(W), int32_t(bh)));
            break;
        case 4:
            DrawBitmap(mBackgroundBitmap, source, ZRect(0, 0, int32_t(bw), int32_t(H)));
            break;
        case 5:
        {
            // A bitmap with no area (a resource that was not found) has nothing to tile.
            if (bw <= 0 || bh <= 0)
                break;
            const long fw = Width();
            const long fh = Height();
            // The extra row and column cover the remainder of the division: 100 wide with tiles of
            // 32 gives 3 + 1 = 4 columns, reaching 128, and clipping cuts the overhang.
            for (long i = 0; i < fh / bh + 1; i++)
                for (long j = 0; j < fw / bw + 1; j++)
                    DrawBitmap(mBackgroundBitmap, source,
                               ZRect(int32_t(j * bw), int32_t(i * bh), int32_t(j * bw + bw), int32_t(i * bh + bh)));
            break;
        }
        default:
            break;
        }
        // A bitmap takes the place of the colour fill and of the other frames; only style 4 goes
        // on to stroke its outline over it.
        if (mFrameStyle != 4)
            return;
    }

    const ZColor pen = mPenColor;
    const ZColor brush = mBrushColor;
    switch (mFrameStyle)
    {
    case 0:
        // FillRect reads its colour from mBrushColor, so the background colour is lent to it and
        // the view's own brush put back before Draw runs.
        mBrushColor = mBackgroundColor;
        FillRect(area);
        mBrushColor = brush;
        break;
    case 1:
        ClearPath();
        RectanglePath(*this, mBounds);
        mBrushColor = mFrameFillColor;
        FillPath();
        ClearPath();
        RectanglePath(*this, mBounds);
        mDrawingContext->SetPenWidth(mFrameStrokeWidth);
        mPenColor = mFrameStrokeColor;
        StrokePath();
        ClearPath();
        break;
    case 2:
    {
        // The outline is drawn inset by half the stroke so that the stroke, centred on it, stays
        // within the bounds. The radius is then limited to half the smaller inner side: height 20
        // and stroke 4 leave 16, so a radius of 12 becomes 8.
        const long half = mFrameStrokeWidth / 2;
        long radius = mFrameRadius;
        if (2 * radius > H - 2 * half)
            radius = (H - 2 * half) / 2;
        if (W - 2 * half < 2 * radius)
            radius = (W - 2 * half) / 2;
        // A stroke wider than the view leaves no room for corners.
        if (radius < 0)
            radius = 0;
        const long L = mBounds.left + half, T = mBounds.top + half;
        const long R = mBounds.right - half, B = mBounds.bottom - half;
        // Corners go top left, top right, bottom right, bottom left, and ClosePath joins the last
        // to the first. The shape is built twice, once for the fill and once for the stroke.
        auto rounded = [&] {
            AddArcToPath(ZPoint{int32_t(L + radius), int32_t(T + radius)}, radius, 180, 90);
            AddArcToPath(ZPoint{int32_t(R - radius), int32_t(T + radius)}, radius, 270, 90);
            AddArcToPath(ZPoint{int32_t(R - radius), int32_t(B - radius)}, radius, 0, 90);
            AddArcToPath(ZPoint{int32_t(L + radius), int32_t(B - radius)}, radius, 90, 90);
            mDrawingContext->ClosePath();
        };
        mDrawingContext->SetAntiAliased(true);
        ClearPath();
        rounded();
        mBrushColor = mFrameFillColor;
        FillPath();
        ClearPath();
        rounded();
        mDrawingContext->SetPenWidth(mFrameStrokeWidth);
        mPenColor = mFrameStrokeColor;
        StrokePath();
        ClearPath();
        mDrawingContext->SetAntiAliased(false);
        break;
    }
    case 3:
        ClearPath();
        RectanglePath(*this, mBounds);
        mDrawingContext->SetPenWidth(1);
        mPenColor = ZColor{255, 0, 0, 255};
        StrokePath();
        ClearPath();
        break;
    // Strokes the outline without any fill, which is what lets a bitmap drawn above show through.
    case 4:
        ClearPath();
        RectanglePath(*this, mBounds);
        mDrawingContext->SetPenWidth(mFrameStrokeWidth);
        mPenColor = mFrameStrokeColor;
        StrokePath();
        ClearPath();
        mPenColor = pen;
        break;
    default:
        break;
    }
}

// ---- The draw message ----

void ZView::HandleDraw(const boost::shared_ptr<ZMessage>& message)
{
    ZRect drawRect;
    // The rectangle is required even of a hidden view, since this test comes before the show
    // count. It is in the coordinates of mFrame, that is, the parent's.
    if (!message->FindObject("DrawRect", drawRect))
        ZTHROW(-1, "Couldn't find DrawRect in Message");
    if (mShowCount <= 0)
        return;
    if (drawRect == ZRect(0, 0, 0, 0) || mFrame == ZRect(0, 0, 0, 0))
        return;
    // Rectangles that merely touch at an edge pass this test and give an intersection without
    // width or height.
    if (mFrame.bottom < drawRect.top || mFrame.top > drawRect.bottom || mFrame.right < drawRect.left ||
        mFrame.left > drawRect.right)
        return;
    // A view that has no drawing context yet (not in a window's tree) has nowhere to draw.
    if (!mDrawingContext)
        return;

    // Intersects in the parent's coordinates, then shifts to the view's own: frame (10, 20, 110,
    // 70), bounds (0, 0, 100, 50) and DrawRect (0, 0, 60, 40) give (10, 20, 60, 40), then (0, 0,
    // 50, 20). The last step trims the result to the bounds.
    ZRect r(std::max(drawRect.left, mFrame.left), std::max(drawRect.top, mFrame.top),
            std::min(drawRect.right, mFrame.right), std::min(drawRect.bottom, mFrame.bottom));
    const int32_t dx = mBounds.left - mFrame.left;
    const int32_t dy = mBounds.top - mFrame.top;
    r = ZRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
    r = ZRect(std::max(r.left, mBounds.left), std::max(r.top, mBounds.top), std::min(r.right, mBounds.right),
              std::min(r.bottom, mBounds.bottom));

    ZGraphicRegion region(r);
    if (mParent)
        SubtractChildOpaqueRegions(&region);

    // Both guards restore the context's state on every way out, a throwing hook included.
    boost::shared_ptr<ZDrawingContext> context = mDrawingContext;
    ZDrawingContext::ZSaveGraphicsState outer(context);
    if (!mParent)
        context->AdjustCGOrigin();
    // The reverse of the shift applied to r, so that drawing in bounds coordinates lands at the
    // frame's place.
    context->SetTranslation(ZPoint{mFrame.left - mBounds.left, mFrame.top - mBounds.top});
    {
        ZDrawingContext::ZSaveGraphicsState inner(context);
        context->SetClippingRect(r);
        const bool empty = region.IsEmpty();
        // Background and Draw receive the bounding rectangle of what remains, so it may still
        // include parts that opaque children cover. When nothing remains both are skipped, but the
        // children are still sent their message.
        if (mDrawBackground && !empty)
            DrawBackground(region.Bounds());
        if (!empty)
            Draw(region.Bounds());
        boost::shared_ptr<ZMessage> children(new ZMessage(ZDRAW));
        // Children get r uncut by the opaque regions, since they must paint those themselves. It
        // is in this view's bounds coordinates, in which their frames are expressed.
        children->AddObject("DrawRect", r);
        SendMessageToChildren(children);
    }
    // A copy: an adornment may add or remove adornments while it draws.
    const auto adornments = mAdornments;
    // The inner guard has ended, so adornments draw without this view's clipping but still under
    // its translation, above the children. DrawOnChildren comes after them and lands on top.
    for (const auto& adornment : adornments)
        adornment->Draw(this, r);
    DrawOnChildren(r);
}

} // namespace orvel
