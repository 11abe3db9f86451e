// The Zidarar zoom scroll view: its two Zidarar bars and the scale drag from the corner's scale
// arrows; the layout of the target between the bars is the zoom scroll view's.

#include "tessel/audioviews/ZZidararZoomScrollView.h"

#include "tessel/audioviews/ZZidararZoomScrollBar.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/views/ZMessageItems.h"

#include <algorithm>

namespace orvel
{

namespace
{

// The option key in the framework's mouse modifier word.
constexpr unsigned long kOptionModifier = 8;

// All four edges count as inside, so a rectangle from x 1 to 32 takes both 1 and 32.
bool ScrollViewContains(const ZPoint& p, const ZRect& r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

ZZidararZoomScrollView::ZZidararZoomScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZZoomScrollView(xml, looper)
{
    // A null element has already gone to the base constructor; the return only keeps the loop
    // below from dereferencing it.
    if (!xml)
        return;
    // If several children have the type "scalearrows", the last one with an "id" wins; one without
    // an "id" leaves the image found so far.
    for (const boost::shared_ptr<ZXMLElement>& bitmap : xml->ChildElements("bitmap"))
    {
        if (!bitmap->IsValue("type", "scalearrows"))
            continue;
        boost::shared_ptr<ZString> id = bitmap->GetZString("id");
        if (id)
            mScaleArrowsBitmap.reset(new ZBitmap(id, App()));
    }
}

ZZidararZoomScrollView::~ZZidararZoomScrollView()
{
    mScaleArrowsBitmap.reset();
}

boost::shared_ptr<ZXMLElement> ZZidararZoomScrollView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZZidararZoomScrollView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

ZRect ZZidararZoomScrollView::CalculateScaleArrowsRect() const
{
    const int32_t H = Bounds().bottom - Bounds().top;
    // In a view 200 high this is (1, 172, 32, 197), which lies in the 31-pixel strip that the
    // horizontal bar leaves free at the bottom left.
    return ZRect(1, H - 28, 32, H - 3);
}

void ZZidararZoomScrollView::AttachedToWindow()
{
    // Bars of an earlier attachment that are still children go first, so the children never hold two
    // pairs.
    if (mHorizBar && mHorizBar->Parent() == this)
        RemoveChild(mHorizBar);
    if (mVertBar && mVertBar->Parent() == this)
        RemoveChild(mVertBar);
    const ZRect b = Bounds();
    const int32_t corner = int32_t(ZZidararZoomScrollBar::kCornerWidth);
    const int32_t side = int32_t(ZZidararZoomScrollBar::kArrowSize);
    boost::shared_ptr<ZMessage> message(new ZMessage(0));

    // In bounds of 400 by 300 at the origin, the horizontal bar gets (31, 286, 386, 300) and the
    // vertical one (386, 0, 400, 286). Neither covers the 14-pixel square at the bottom right.
    boost::shared_ptr<ZZidararZoomScrollBar> horizontal(
        new ZZidararZoomScrollBar("horizbar", ZRect(b.left + corner, b.bottom - side, b.right - side, b.bottom),
                                  ZScrollBar::horizontal, message, App()));
    mHorizBar = horizontal;
    mHorizBar->SetFollow(kFollowLeft | kFollowRight | kFollowBottom);
    // The 28 is the length of both 14-pixel arrow buttons, so the second step equals the track: a
    // bar 355 wide gives 327.
    mHorizBar->SetSteps(1, mHorizBar->Width() - 28);
    AddChild(mHorizBar, true);

    boost::shared_ptr<ZZidararZoomScrollBar> vertical(
        new ZZidararZoomScrollBar("vertbar", ZRect(b.right - side, b.top, b.right, b.bottom - side),
                                  ZScrollBar::vertical, message, App()));
    mVertBar = vertical;
    mVertBar->SetFollow(kFollowRight | kFollowTop | kFollowBottom);
    mVertBar->SetSteps(1, mVertBar->Height() - 28);
    AddChild(mVertBar, true);

    // The bars need their target before the layout runs. Without a target the bars are still
    // added, and only the layout is skipped.
    if (mTargetView)
    {
        mHorizBar->SetTargetView(mTargetView.get());
        mVertBar->SetTargetView(mTargetView.get());
        FrameResized();
    }
    mHorizBar->SetValue(0.0f);
    mVertBar->SetValue(0.0f);
}

void ZZidararZoomScrollView::HideScrollBar(ZSysScrollBar::orientation) {}

void ZZidararZoomScrollView::ShowScrollBar(ZSysScrollBar::orientation) {}

void ZZidararZoomScrollView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZMOUSEDOWN)
    {
        const ZPoint point = RequireItem<ZPoint>(message, "ClickPoint", "Couldn't find ClickPoint in Message");
        const unsigned long mods =
            RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in Message");
        // The point and the modifiers are read before this test, so a press outside the arrows
        // needs both items too. Such a press then goes on to ZView.
        if (ScrollViewContains(point, CalculateScaleArrowsRect()))
        {
            MouseDown(point, mods);
            return;
        }
    }
    else if (message->what == ZMOUSEUP)
    {
        const ZPoint point = RequireItem<ZPoint>(message, "UpPoint", "Couldn't find UpPoint in Message");
        const unsigned long mods =
            RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in Message");
        // Where the release happens doesn't matter: a drag that began in the corner ends here even
        // with the pointer far outside it.
        if (mDragging)
        {
            MouseUp(point, mods);
            return;
        }
    }
    ZView::HandleZMessage(message);
}

void ZZidararZoomScrollView::MouseDown(const ZPoint& point, unsigned long)
{
    // The test is repeated because MouseDown is public and can be called without passing through
    // HandleZMessage.
    if (!ScrollViewContains(point, CalculateScaleArrowsRect()))
        return;
    SetMouseTracking(true, true);
    mDragging = true;
    mLastPoint = point;
}

void ZZidararZoomScrollView::MouseMoved(const ZPoint& point, unsigned long)
{
    // Each move adds only the distance since the last one: 50 pixels right and 20 up add 0.25 and
    // 0.1. The vertical difference is reversed because y grows downwards.
    mHorizontalZoom += float(point.x - mLastPoint.x) / kPixelsPerZoom;
    mVerticalZoom += float(mLastPoint.y - point.y) / kPixelsPerZoom;
    mLastPoint = point;
    // The clamp works on the stored zoom, so a drag that overshoots a limit takes effect again as
    // soon as it turns back. It also keeps the divisors below at 1 or more.
    mHorizontalZoom = std::clamp(mHorizontalZoom, kLeastZoom, kMostZoom);
    mVerticalZoom = std::clamp(mVerticalZoom, kLeastZoom, kMostZoom);
    // The proportion is the reciprocal of the zoom: zoom 2.5 gives 0.4, and the limits 1 and 10
    // give 1.0 and 0.1.
    if (mHorizBar)
        mHorizBar->SetProportion(1.0f / mHorizontalZoom);
    if (mVertBar)
        mVertBar->SetProportion(1.0f / mVerticalZoom);
}

void ZZidararZoomScrollView::MouseUp(const ZPoint&, unsigned long modifiers)
{
    mDragging = false;
    SetMouseTracking(false, true);
    if ((modifiers & kOptionModifier) == 0)
        return;
    // The stored zooms are reset along with the bars; otherwise the next drag would continue from
    // the old zoom and make the target jump.
    mHorizontalZoom = 1.0f;
    mVerticalZoom = 1.0f;
    for (const boost::shared_ptr<ZScrollBar>& bar : {mHorizBar, mVertBar})
    {
        // Either bar can be null before the view has been attached to a window.
        if (!bar)
            continue;
        bar->SetValue(0.0f);
        bar->SetProportion(1.0f);
    }
}

void ZZidararZoomScrollView::Draw(const ZRect&)
{
    if (!mScaleArrowsBitmap || mScaleArrowsBitmap->Width() <= 0)
        return;
    const ZRect r = CalculateScaleArrowsRect();
    const long w = mScaleArrowsBitmap->Width(), h = mScaleArrowsBitmap->Height();
    // Halves are truncated separately: in a view 200 high, a 20 by 15 image lands at (1 + 15 - 10,
    // 172 + 12 - 7), which is (6, 177).
    DrawBitmap(mScaleArrowsBitmap.get(), ZPoint{int32_t(r.left + (r.right - r.left) / 2 - w / 2),
                                               int32_t(r.top + (r.bottom - r.top) / 2 - h / 2)});
}

} // namespace orvel
