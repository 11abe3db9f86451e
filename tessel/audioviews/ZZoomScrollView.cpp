/*
 * Puts zoom bars into the ordinary scroll view by overriding the hooks that make, remove and hide
 * them. Removing a bar only ends its place among the children: mHorizBar and mVertBar are not
 * cleared here, so either may refer to a bar without a parent.
 */
#include "tessel/audioviews/ZZoomScrollView.h"

#include "tessel/audioviews/ZZoomScrollBar.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessage.h"

namespace orvel
{

ZZoomScrollView::ZZoomScrollView(const char* name, ZLooper* looper) : ZScrollView(name, looper) {}

ZZoomScrollView::ZZoomScrollView(const char* name, const ZRect& frame, ZLooper* looper)
    : ZScrollView(name, frame, looper)
{
}

ZZoomScrollView::ZZoomScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZScrollView(xml, looper) {}

ZZoomScrollView::~ZZoomScrollView() = default;

boost::shared_ptr<ZScrollBar> ZZoomScrollView::MakeBar(const char* name, const ZRect& frame, bool horizontal,
                                                       boost::shared_ptr<ZMessage> message)
{
    return boost::shared_ptr<ZScrollBar>(new ZZoomScrollBar(
        name, frame, horizontal ? ZScrollBar::horizontal : ZScrollBar::vertical, message, App()));
}

void ZZoomScrollView::RemoveEarlierBars()
{
    // The parent test tells a bar still in place from one that DetachedFromWindow took out
    // earlier.
    if (mHorizBar && mHorizBar->Parent() == this)
        RemoveChild(mHorizBar);
    if (mVertBar && mVertBar->Parent() == this)
        RemoveChild(mVertBar);
}

void ZZoomScrollView::DetachedFromWindow()
{
    if (mHorizBar)
        RemoveChild(mHorizBar);
    if (mVertBar)
        RemoveChild(mVertBar);
}

void ZZoomScrollView::HideScrollBar(ZSysScrollBar::orientation o)
{
    // Names ZBarScrollView, not the direct base ZScrollView, so an override in ZScrollView would
    // be passed over.
    ZBarScrollView::HideScrollBar(o);
}

void ZZoomScrollView::SetTargetView(boost::shared_ptr<ZView> view)
{
    // Behind the bars.
    ReplaceTarget(view, true);
}

} // namespace orvel
