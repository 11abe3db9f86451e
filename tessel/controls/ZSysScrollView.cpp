/*
 * Shows a movable part of a target view beside two native scroll bars, which are made when the
 * view joins a window. FrameResized is the centre: it fits the target's bounds into the room the
 * bars leave, then derives each bar's thumb and range from the result. It may hide or show a bar,
 * which changes that room and so calls FrameResized again. The bars hold plain pointers to the
 * target, so SetTargetView has to update them whenever the target changes.
 */
#include "tessel/controls/ZSysScrollView.h"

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

boost::shared_ptr<ZView> TargetFromXML(const boost::shared_ptr<ZXMLElement>& xml, ZApp* app)
{
    // Each missing link, from the application down to the inner "view" element, gives an empty
    // pointer, as does an instance that is not a ZView.
    if (!xml || !app)
        return {};
    boost::shared_ptr<ZXMLElement> holder = xml->GetChildElement("targetview", 0);
    if (!holder)
        return {};
    boost::shared_ptr<ZXMLElement> view = holder->GetChildElement("view", 0);
    if (!view)
        return {};
    const char* className = view->GetValue("class");
    return boost::dynamic_pointer_cast<ZView>(app->ClassRegistry()->ClassInstance(className ? className : "", view));
}

// The visible fraction of the content; an empty content is all visible.
float Proportion(long visible, long content)
{
    return content > 0 ? float(visible) / float(content) : 1.0f;
}

} // namespace

ZSysScrollView::ZSysScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    // The bars do not exist yet, so this only adds the child and fits its bounds; AttachedToWindow
    // hands the target to the bars later.
    if (boost::shared_ptr<ZView> target = TargetFromXML(xml, App()))
        SetTargetView(target);
}

ZSysScrollView::ZSysScrollView(const char* name, ZLooper* looper) : ZView(name, looper, 0) {}

ZSysScrollView::ZSysScrollView(const char* name, const ZRect& frame, ZLooper* looper)
    : ZView(name, frame, looper, 0)
{
}

ZSysScrollView::~ZSysScrollView()
{
    mTargetView.reset();
    mVertBar.reset();
    mHorizBar.reset();
}

boost::shared_ptr<ZXMLElement> ZSysScrollView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZSysScrollView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZSysScrollView::SetTargetView(boost::shared_ptr<ZView> view)
{
    if (mTargetView)
    {
        RemoveChild(mTargetView);
        // The old target leaves with its full extent from the origin, without the scroll offset
        // and the reduced bounds FrameResized gave it.
        mTargetView->SetBounds(ZRect(0, 0, int32_t(mTargetView->Width()), int32_t(mTargetView->Height())));
    }
    // An empty view is accepted: the bars then get a null target and FrameResized returns without
    // touching anything.
    mTargetView = view;
    if (view)
        AddChild(view, false);
    if (mHorizBar)
        mHorizBar->SetTargetView(view.get());
    if (mVertBar)
        mVertBar->SetTargetView(view.get());
    FrameResized();
}

void ZSysScrollView::AttachedToWindow()
{
    // Bars from an earlier attachment are taken out before new ones replace them;
    // DetachedFromWindow leaves the pointers set.
    if (mHorizBar)
        RemoveChild(mHorizBar);
    if (mVertBar)
        RemoveChild(mVertBar);
    const ZRect b = Bounds();
    // Both bars stop one thickness short of the corner. In bounds of 300 by 200 with 15 for T, the
    // horizontal bar is (0, 185, 285, 200) and the vertical one (285, 0, 300, 185).
    const int32_t T = int32_t(ZSysScrollBar::StandardHeight());
    boost::shared_ptr<ZMessage> message(new ZMessage(0));
    mHorizBar.reset(new ZSysScrollBar("horizbar", ZRect(b.left, b.bottom - T, b.right - T, b.bottom),
                                      ZSysScrollBar::horizontal, message, App()));
    mHorizBar->SetFollow(kFollowLeft | kFollowRight | kFollowBottom);
    AddChild(mHorizBar, false);
    mVertBar.reset(new ZSysScrollBar("vertbar", ZRect(b.right - T, b.top, b.right, b.bottom - T),
                                     ZSysScrollBar::vertical, message, App()));
    mVertBar->SetFollow(kFollowRight | kFollowTop | kFollowBottom);
    AddChild(mVertBar, false);
    if (mTargetView)
    {
        mHorizBar->SetTargetView(mTargetView.get());
        mVertBar->SetTargetView(mTargetView.get());
        // Called only after both bars know the target, since SetProportion does nothing without
        // one.
        FrameResized();
    }
}

void ZSysScrollView::DetachedFromWindow()
{
    if (mVertBar)
        RemoveChild(mVertBar);
    if (mHorizBar)
        RemoveChild(mHorizBar);
}

void ZSysScrollView::FrameResized()
{
    const ZRect B = Bounds();
    // A hidden bar takes no room, so the target can use its strip.
    const long hH = mHorizBar && mHorizBar->IsShowing() ? mHorizBar->Height() : 0;
    const long vW = mVertBar && mVertBar->IsShowing() ? mVertBar->Width() : 0;
    if (!mTargetView)
        return;
    const ZRect tb = mTargetView->Bounds();
    const ZRect tf = mTargetView->Frame();
    long left = tb.left, top = tb.top;
    // The visible area starts at the current scroll position and is as large as the bars allow:
    // 300 by 200 with both bars showing leaves 285 by 185.
    long right = left + ((long(B.right) - B.left) - vW);
    long bottom = top + ((long(B.bottom) - B.top) - hH);
    // If the area runs past the target's far edge, it is moved back. With left 300, a width of 285
    // and an edge at 500, the excess is 85, giving 215 to 500. A target 200 wide would give a left
    // of -85, so left is held at 0 and right stays at 200, making the whole target visible.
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
        // The last pixel position is passed, so a width of 500 gives 499; SetRange itself takes
        // off the bar's length. An empty target gives 0 rather than -1.
        mHorizBar->SetRange(0, std::max(0L, mTargetView->Width() - 1));
        if (IsShowing())
        {
            // Both calls return at once if the bar is already in that state, so FrameResized is
            // entered again only after a real change.
            if (p >= 1.0f)
                HideScrollBar(ZSysScrollBar::horizontal);
            else
                ShowScrollBar(ZSysScrollBar::horizontal);
        }
    }
    if (mVertBar)
    {
        // Read afresh, because hiding or showing the horizontal bar may have changed the target's
        // bounds in a nested call.
        const ZRect nb = mTargetView->Bounds();
        const float p = Proportion(long(nb.bottom) - nb.top, mTargetView->Height());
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

void ZSysScrollView::HideScrollBar(ZSysScrollBar::orientation o)
{
    boost::shared_ptr<ZControl> bar = o == ZSysScrollBar::horizontal ? mHorizBar
                                      : o == ZSysScrollBar::vertical ? mVertBar
                                                                     : boost::shared_ptr<ZControl>();
    if (!bar || !bar->IsShowing())
        return;
    // The bar must change state before the layout runs, as FrameResized counts its thickness by
    // IsShowing.
    bar->Hide();
    FrameResized();
}

void ZSysScrollView::ShowScrollBar(ZSysScrollBar::orientation o)
{
    boost::shared_ptr<ZControl> bar = o == ZSysScrollBar::horizontal ? mHorizBar
                                      : o == ZSysScrollBar::vertical ? mVertBar
                                                                     : boost::shared_ptr<ZControl>();
    if (!bar || bar->IsShowing())
        return;
    bar->Show();
    FrameResized();
}

} // namespace orvel
