#include "tessel/audioviews/ZZoomScrollView.h"

#include "tessel/audioviews/ZZoomScrollBar.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"

#include <algorithm>

namespace orvel
{

ZZoomScrollView::ZZoomScrollView(const char* name, ZLooper* looper) : ZScrollView(name, looper) {}

ZZoomScrollView::ZZoomScrollView(const char* name, const ZRect& frame, ZLooper* looper)
    : ZScrollView(name, frame, looper)
{
}

ZZoomScrollView::ZZoomScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZScrollView(xml, looper) {}

ZZoomScrollView::~ZZoomScrollView() = default;

boost::shared_ptr<ZXMLElement> ZZoomScrollView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZZoomScrollView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZZoomScrollView::AttachedToWindow()
{
    // Bars of an earlier attachment that are still children go first, so the children never hold two
    // pairs.
    if (mHorizBar && mHorizBar->Parent() == this)
        RemoveChild(mHorizBar);
    if (mVertBar && mVertBar->Parent() == this)
        RemoveChild(mVertBar);
    boost::shared_ptr<ZMessage> message(new ZMessage(0));
    const int32_t w = int32_t(ZScrollBar::StandardWidth());
    const int32_t h = int32_t(ZScrollBar::StandardHeight());
    ZRect B = Bounds();
    mHorizBar.reset(new ZZoomScrollBar("horizbar", ZRect(B.left, B.bottom - h, B.right - w, B.bottom),
                                       ZScrollBar::horizontal, message, App()));
    mHorizBar->SetFollow(kFollowLeft | kFollowRight | kFollowBottom);
    // In front of the target, so the bars take the clicks over it.
    AddChild(mHorizBar, false);
    B = Bounds();
    mVertBar.reset(new ZZoomScrollBar("vertbar", ZRect(B.right - w, B.top, B.right, B.bottom - h),
                                      ZScrollBar::vertical, message, App()));
    mVertBar->SetFollow(kFollowRight | kFollowTop | kFollowBottom);
    AddChild(mVertBar, false);
    if (mTargetView)
    {
        mHorizBar->SetTargetView(mTargetView.get());
        mVertBar->SetTargetView(mTargetView.get());
        FrameResized();
    }
}

void ZZoomScrollView::DetachedFromWindow()
{
    if (mHorizBar)
        RemoveChild(mHorizBar);
    if (mVertBar)
        RemoveChild(mVertBar);
}

void ZZoomScrollView::FrameResized()
{
    const long hH = mHorizBar && mHorizBar->IsShowing() ? mHorizBar->Height() : 0;
    const long vW = mVertBar && mVertBar->IsShowing() ? mVertBar->Width() : 0;
    if (!mTargetView)
        return;
    const ZRect B = Bounds();
    const ZRect F = mTargetView->Frame();
    const ZRect visible = mTargetView->Bounds();
    long left = visible.left, top = visible.top;
    long right = left + ((long(B.right) - B.left) - vW);
    long bottom = top + ((long(B.bottom) - B.top) - hH);
    if (right > F.right)
    {
        const long excess = right - F.right;
        left -= excess;
        right -= excess;
        left = std::max(left, 0L);
    }
    if (bottom > F.bottom)
    {
        const long excess = bottom - F.bottom;
        top -= excess;
        bottom -= excess;
        top = std::max(top, 0L);
    }
    mTargetView->SetBounds(ZRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)));
    mTargetView->ScrollTo(left, top);
    mTargetView->Invalidate();
    if (mHorizBar)
    {
        const ZRect n = mTargetView->Bounds();
        const float p = Proportion(long(n.right) - n.left, mTargetView->Width());
        mHorizBar->SetProportion(p);
        mHorizBar->SetRange(0, std::max(0L, mTargetView->Width() - 1));
        if (IsShowing())
        {
            if (p >= 1.0f)
                HideScrollBar(ZSysScrollBar::horizontal);
            else
                ShowScrollBar(ZSysScrollBar::horizontal);
        }
    }
    if (mVertBar)
    {
        const ZRect n = mTargetView->Bounds();
        const float p = Proportion(long(n.bottom) - n.top, mTargetView->Height());
        mVertBar->SetProportion(p);
        mVertBar->SetRange(0, std::max(0L, mTargetView->Height() - 1));
        if (IsShowing())
        {
            if (p >= 1.0f)
                HideScrollBar(ZSysScrollBar::vertical);
            else
                ShowScrollBar(ZSysScrollBar::vertical);
        }
    }
}

void ZZoomScrollView::ShowScrollBar(ZSysScrollBar::orientation o)
{
    boost::shared_ptr<ZScrollBar> bar = o == ZSysScrollBar::horizontal ? mHorizBar
                                        : o == ZSysScrollBar::vertical ? mVertBar
                                                                       : boost::shared_ptr<ZScrollBar>();
    if (!bar || bar->IsShowing())
        return;
    bar->Show();
    FrameResized();
}

void ZZoomScrollView::HideScrollBar(ZSysScrollBar::orientation o)
{
    boost::shared_ptr<ZScrollBar> bar = o == ZSysScrollBar::horizontal ? mHorizBar
                                        : o == ZSysScrollBar::vertical ? mVertBar
                                                                       : boost::shared_ptr<ZScrollBar>();
    if (!bar || !bar->IsShowing())
        return;
    bar->Hide();
    FrameResized();
}

void ZZoomScrollView::SetTargetView(boost::shared_ptr<ZView> view)
{
    if (mTargetView)
    {
        RemoveChild(mTargetView);
        mTargetView->SetBounds(ZRect(0, 0, int32_t(mTargetView->Width()), int32_t(mTargetView->Height())));
    }
    mTargetView = view;
    // Behind the bars.
    if (view)
        AddChild(view, true);
    if (mHorizBar)
        mHorizBar->SetTargetView(view.get());
    if (mVertBar)
        mVertBar->SetTargetView(view.get());
    FrameResized();
}

} // namespace orvel
