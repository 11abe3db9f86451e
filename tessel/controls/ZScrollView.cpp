/*
 * Shows one target view behind a horizontal and a vertical scroll bar and keeps the bars in step
 * with it. The bars are made on attachment to a window, while a target may be set before or after
 * that; whichever comes second connects the two. FrameResized does the layout: it corrects the
 * target's scroll offset, then sets each bar's proportion, range and steps. It may also show or
 * hide a bar, which runs it again because the space left for the target has changed.
 */
#include "tessel/controls/ZScrollView.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <algorithm>

namespace orvel
{

namespace
{

// The view that the "view" inside the first "targetview" child makes; empty without one.
boost::shared_ptr<ZView> TargetFromXML(const boost::shared_ptr<ZXMLElement>& xml, ZApp* app)
{
    if (!xml || !app)
        return {};
    boost::shared_ptr<ZXMLElement> holder = xml->GetChildElement("targetview", 0);
    if (!holder)
        return {};
    boost::shared_ptr<ZXMLElement> view = holder->GetChildElement("view", 0);
    if (!view)
        return {};
    const char* className = view->GetValue("class");
    boost::shared_ptr<ZObject> made = app->ClassRegistry()->ClassInstance(className ? className : "", view);
    // An object that is not a ZView casts to an empty pointer, and the scroll view then starts
    // without a target.
    return boost::dynamic_pointer_cast<ZView>(made);
}

} // namespace

// The visible fraction of the content; an empty content is all visible.
float ZScrollView::Proportion(long visible, long content)
{
    return content > 0 ? float(visible) / float(content) : 1.0f;
}

ZScrollView::ZScrollView(const char* name, ZLooper* looper) : ZView(name, looper, 0) {}

ZScrollView::ZScrollView(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}

ZScrollView::ZScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    // No bars exist yet, so this only adds and places the target; AttachedToWindow connects it to
    // the bars.
    if (boost::shared_ptr<ZView> target = TargetFromXML(xml, App()))
        SetTargetView(target);
}

ZScrollView::~ZScrollView()
{
    mTargetView.reset();
    mVertBar.reset();
    mHorizBar.reset();
}

boost::shared_ptr<ZXMLElement> ZScrollView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZScrollView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZScrollView::SetTargetView(boost::shared_ptr<ZView> view)
{
    if (mTargetView)
    {
        // The old target leaves with its bounds back at the origin, so it does not carry this
        // view's scroll offset along. Setting the same view again therefore scrolls it back to the
        // start.
        RemoveChild(mTargetView);
        mTargetView->SetBounds(ZRect(0, 0, int32_t(mTargetView->Width()), int32_t(mTargetView->Height())));
    }
    mTargetView = view;
    if (view)
        AddChild(view, false);
    // The bars get a bare pointer that shares no ownership, so each change of target, to null
    // included, must be passed on.
    if (mHorizBar)
        mHorizBar->SetTargetView(view.get());
    if (mVertBar)
        mVertBar->SetTargetView(view.get());
    FrameResized();
}

void ZScrollView::AttachedToWindow()
{
    // Bars of an earlier attachment go first, so the children never hold two pairs.
    if (mHorizBar)
        RemoveChild(mHorizBar);
    if (mVertBar)
        RemoveChild(mVertBar);
    const ZRect b = Bounds();
    const int32_t w = int32_t(ZScrollBar::StandardWidth());
    const int32_t h = int32_t(ZScrollBar::StandardHeight());
    boost::shared_ptr<ZMessage> message(new ZMessage(0));
    // Each bar stops short of the corner where they would overlap. With bounds of 200 by 100 and
    // bars 15 thick, this one covers (0, 85, 185, 100) and the vertical one (185, 0, 200, 85).
    mHorizBar.reset(new ZScrollBar("horizbar", ZRect(b.left, b.bottom - h, b.right - w, b.bottom),
                                   ZScrollBar::horizontal, message, App()));
    mHorizBar->SetFollow(kFollowLeft | kFollowRight | kFollowBottom);
    AddChild(mHorizBar, false);
    mVertBar.reset(new ZScrollBar("vertbar", ZRect(b.right - w, b.top, b.right, b.bottom - h), ZScrollBar::vertical,
                                  message, App()));
    mVertBar->SetFollow(kFollowRight | kFollowTop | kFollowBottom);
    AddChild(mVertBar, false);
    if (mTargetView)
    {
        mHorizBar->SetTargetView(mTargetView.get());
        mVertBar->SetTargetView(mTargetView.get());
        FrameResized();
    }
}

void ZScrollView::DetachedFromWindow()
{
    // The members keep the removed bars until the next attachment replaces them.
    if (mVertBar)
        RemoveChild(mVertBar);
    if (mHorizBar)
        RemoveChild(mHorizBar);
}

// Can re-enter itself through ShowScrollBar and HideScrollBar. Both return at once for a bar
// already in the wanted state, which is what lets the recursion end.
void ZScrollView::FrameResized()
{
    const ZRect B = Bounds();
    const long hH = mHorizBar && mHorizBar->IsShowing() ? mHorizBar->Height() : 0;
    const long vW = mVertBar && mVertBar->IsShowing() ? mVertBar->Width() : 0;
    if (!mTargetView)
        return;
    const ZRect tb = mTargetView->Bounds();
    const ZRect tf = mTargetView->Frame();
    long left = tb.left, top = tb.top;
    long right = left + ((long(B.right) - B.left) - vW);
    long bottom = top + ((long(B.bottom) - B.top) - hH);
    // Pulls the visible part back when it runs past the content's end. With 185 pixels visible, an
    // offset of 400 and a frame ending at 500, right is 585, so the part becomes 315 to 500.
    // Content ending at 100 would give -85 to 100; the clamp makes that 0 to 100.
    if (right > tf.right)
    {
        const long excess = right - tf.right;
        left -= excess;
        right -= excess;
        if (left < 0)
            left = 0;
    }
    if (bottom > tf.bottom)
    {
        const long excess = bottom - tf.bottom;
        top -= excess;
        bottom -= excess;
        if (top < 0)
            top = 0;
    }
    mTargetView->SetBounds(ZRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)));
    mTargetView->ScrollTo(left, top);
    mTargetView->Invalidate();
    if (mHorizBar)
    {
        const ZRect nb = mTargetView->Bounds();
        const float p = Proportion(long(nb.right) - nb.left, mTargetView->Width());
        mHorizBar->SetProportion(p);
        // Positions count from 0, so a width of 500 gives 0 to 499; an empty target gives 0 to 0
        // instead of ending at -1.
        mHorizBar->SetRange(0, std::max(0L, mTargetView->Width() - 1));
        mHorizBar->SetSteps(1, long(nb.right) - nb.left);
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
        // Read again, because showing or hiding the horizontal bar above may have changed the
        // target's bounds.
        const ZRect nb = mTargetView->Bounds();
        const float p = Proportion(long(nb.bottom) - nb.top, mTargetView->Height());
        mVertBar->SetProportion(p);
        mVertBar->SetRange(0, std::max(0L, mTargetView->Height() - 1));
        mVertBar->SetSteps(1, long(nb.bottom) - nb.top);
        if (IsShowing())
        {
            if (p >= 1.0f)
                HideScrollBar(ZSysScrollBar::vertical);
            else
                ShowScrollBar(ZSysScrollBar::vertical);
        }
    }
}

void ZScrollView::ShowScrollBar(ZSysScrollBar::orientation o)
{
    boost::shared_ptr<ZScrollBar> bar = o == ZSysScrollBar::horizontal ? mHorizBar
                                        : o == ZSysScrollBar::vertical ? mVertBar
                                                                       : boost::shared_ptr<ZScrollBar>();
    if (!bar || bar->IsShowing())
        return;
    // Shown before the layout, since FrameResized reserves a strip only for a bar that is showing.
    bar->Show();
    FrameResized();
}

void ZScrollView::HideScrollBar(ZSysScrollBar::orientation o)
{
    if (o == ZSysScrollBar::horizontal)
    {
        if (!mHorizBar || !mHorizBar->IsShowing())
            return;
        mHorizBar->Hide();
        if (mVertBar)
            mVertBar->Resize(mVertBar->Width(), mVertBar->Height() + mHorizBar->Height());
        FrameResized();
    }
    else if (o == ZSysScrollBar::vertical)
    {
        if (!mVertBar || !mVertBar->IsShowing())
            return;
        mVertBar->Hide();
        FrameResized();
        if (mHorizBar)
            mHorizBar->Resize(mHorizBar->Width() + mVertBar->Width(), mHorizBar->Height());
    }
}

} // namespace orvel
