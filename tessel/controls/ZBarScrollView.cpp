/*
 * Shows a target view through a smaller area with a horizontal and a vertical bar. The bars are
 * made when the view is attached to a window, while the target may be set before or after that.
 * Setting a target, attaching with one, and showing or hiding a bar all end in FrameResized, which
 * fits the target's bounds into the room the visible bars leave, keeps the scroll offset within
 * the content and updates the bars.
 */
#include "tessel/controls/ZBarScrollView.h"

#include "tessel/controls/ZScrollBar.h"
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
    // An object that is not a ZView gives an empty pointer here, and the constructor then sets no
    // target.
    return boost::dynamic_pointer_cast<ZView>(made);
}

} // namespace

// The visible share of the content: 200 of 800 gives 0.25, and 1 or more means that everything
// fits. Empty content counts as fitting, which also avoids a division by zero.
template <class Bar>
float ZBarScrollView<Bar>::Proportion(long visible, long content)
{
    return content > 0 ? float(visible) / float(content) : 1.0f;
}

template <class Bar>
ZBarScrollView<Bar>::ZBarScrollView(const char* name, ZLooper* looper) : ZView(name, looper, 0)
{
}

template <class Bar>
ZBarScrollView<Bar>::ZBarScrollView(const char* name, const ZRect& frame, ZLooper* looper)
    : ZView(name, frame, looper, 0)
{
}

// No bars exist yet, so a target set here is only added and fitted; AttachedToWindow links it to
// the bars later.
template <class Bar>
ZBarScrollView<Bar>::ZBarScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    // Runs this class's SetTargetView and layout, whatever a derived class makes of them later.
    if (boost::shared_ptr<ZView> target = TargetFromXML(xml, App()))
        SetTargetView(target);
}

template <class Bar>
ZBarScrollView<Bar>::~ZBarScrollView()
{
    mTargetView.reset();
    mVertBar.reset();
    mHorizBar.reset();
}

template <class Bar>
boost::shared_ptr<ZXMLElement> ZBarScrollView<Bar>::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

template <class Bar>
void ZBarScrollView<Bar>::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

template <class Bar>
void ZBarScrollView<Bar>::SetTargetView(boost::shared_ptr<ZView> view)
{
    ReplaceTarget(view, false);
}

template <class Bar>
void ZBarScrollView<Bar>::ReplaceTarget(boost::shared_ptr<ZView> view, bool behindBars)
{
    if (mTargetView)
    {
        RemoveChild(mTargetView);
        // Others may still hold the old target, so the offset and size that FrameResized gave its
        // bounds are undone.
        mTargetView->SetBounds(ZRect(0, 0, int32_t(mTargetView->Width()), int32_t(mTargetView->Height())));
    }
    mTargetView = view;
    if (view)
        AddChild(view, behindBars);
    // The bars get a bare pointer, which keeps nothing alive. An empty view must therefore reach
    // them as null, to replace the pointer to the old target.
    if (mHorizBar)
        mHorizBar->SetTargetView(view.get());
    if (mVertBar)
        mVertBar->SetTargetView(view.get());
    FrameResized();
}

template <class Bar>
boost::shared_ptr<Bar> ZBarScrollView<Bar>::MakeBar(const char* name, const ZRect& frame, bool horizontal,
                                                    boost::shared_ptr<ZMessage> message)
{
    return boost::shared_ptr<Bar>(new Bar(name, frame, horizontal ? Bar::horizontal : Bar::vertical, message, App()));
}

template <class Bar>
void ZBarScrollView<Bar>::RemoveEarlierBars()
{
    // DetachedFromWindow takes the bars out but keeps the pointers, so on a second attachment this
    // runs for bars that are no longer children, and RemoveChild has to accept that.
    if (mHorizBar)
        RemoveChild(mHorizBar);
    if (mVertBar)
        RemoveChild(mVertBar);
}

template <class Bar>
void ZBarScrollView<Bar>::AttachedToWindow()
{
    RemoveEarlierBars();
    const ZRect b = Bounds();
    const int32_t w = int32_t(Bar::StandardWidth());
    const int32_t h = int32_t(Bar::StandardHeight());
    boost::shared_ptr<ZMessage> message(new ZMessage(0));
    // Each bar stops short of the shared corner. In bounds of 0, 0, 300, 200 with a standard width
    // and height of 16, this bar covers 0, 184, 284, 200 and the vertical one 284, 0, 300, 184.
    mHorizBar = MakeBar("horizbar", ZRect(b.left, b.bottom - h, b.right - w, b.bottom), true, message);
    mHorizBar->SetFollow(kFollowLeft | kFollowRight | kFollowBottom);
    // In front of the target, so the bars take the clicks over it.
    AddChild(mHorizBar, false);
    mVertBar = MakeBar("vertbar", ZRect(b.right - w, b.top, b.right, b.bottom - h), false, message);
    mVertBar->SetFollow(kFollowRight | kFollowTop | kFollowBottom);
    AddChild(mVertBar, false);
    // Without a target there is nothing to lay out; a later SetTargetView links the bars and does
    // it then.
    if (mTargetView)
    {
        mHorizBar->SetTargetView(mTargetView.get());
        mVertBar->SetTargetView(mTargetView.get());
        FrameResized();
    }
}

template <class Bar>
void ZBarScrollView<Bar>::DetachedFromWindow()
{
    if (mVertBar)
        RemoveChild(mVertBar);
    if (mHorizBar)
        RemoveChild(mHorizBar);
}

template <class Bar>
void ZBarScrollView<Bar>::FrameResized()
{
    const ZRect B = Bounds();
    // A hidden bar takes no room, so its strip goes to the target.
    const long hH = mHorizBar && mHorizBar->IsShowing() ? mHorizBar->Height() : 0;
    const long vW = mVertBar && mVertBar->IsShowing() ? mVertBar->Width() : 0;
    if (!mTargetView)
        return;
    const ZRect tb = mTargetView->Bounds();
    const ZRect tf = mTargetView->Frame();
    // The origin of the target's bounds is the current scroll offset; the size is recomputed from
    // this view's size less the showing bars.
    long left = tb.left, top = tb.top;
    long right = left + ((long(B.right) - B.left) - vW);
    long bottom = top + ((long(B.bottom) - B.top) - hH);
    // Pulls the offset back when the visible part would pass the content's end. With tf.right 800,
    // left 500 and 400 visible, right is 900, so the excess of 100 gives left 400 and right 800.
    // If the content is narrower than the view, left stops at 0 and right stays at tf.right.
    if (right > tf.right)
    {
        const long excess = right - tf.right;
        left -= excess;
        right -= excess;
        left = std::max(left, 0L);
    }
    if (bottom > tf.bottom)
    {
        const long excess = bottom - tf.bottom;
        top -= excess;
        bottom -= excess;
        top = std::max(top, 0L);
    }
    mTargetView->SetBounds(ZRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)));
    mTargetView->ScrollTo(left, top);
    mTargetView->Invalidate();
    if (mHorizBar)
    {
        // Read back from the target, so the bar describes the bounds it really has after the
        // scroll.
        const ZRect nb = mTargetView->Bounds();
        const float p = Proportion(long(nb.right) - nb.left, mTargetView->Width());
        mHorizBar->SetProportion(p);
        // The range is inclusive: a width of 800 gives 0 to 799, and an empty target 0 to 0.
        mHorizBar->SetRange(0, std::max(0L, mTargetView->Width() - 1));
        BarLaidOut(*mHorizBar, long(nb.right) - nb.left);
        // Showing or hiding the bar calls FrameResized again from inside this call. The nesting
        // ends because both functions return early when the bar is already in the wanted state.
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
        // The horizontal bar's change may have run a nested layout, so the bounds are read afresh
        // instead of reusing top and bottom from above.
        const ZRect nb = mTargetView->Bounds();
        const float p = Proportion(long(nb.bottom) - nb.top, mTargetView->Height());
        mVertBar->SetProportion(p);
        mVertBar->SetRange(0, std::max(0L, mTargetView->Height() - 1));
        BarLaidOut(*mVertBar, long(nb.bottom) - nb.top);
        if (IsShowing())
        {
            if (p >= 1.0f)
                HideScrollBar(ZSysScrollBar::vertical);
            else
                ShowScrollBar(ZSysScrollBar::vertical);
        }
    }
}

// Empty before the first attachment and for a value that is neither orientation, so callers must
// test the result.
template <class Bar>
boost::shared_ptr<Bar> ZBarScrollView<Bar>::BarFor(ZSysScrollBar::orientation o) const
{
    return o == ZSysScrollBar::horizontal ? mHorizBar
           : o == ZSysScrollBar::vertical ? mVertBar
                                          : boost::shared_ptr<Bar>();
}

template <class Bar>
void ZBarScrollView<Bar>::ShowScrollBar(ZSysScrollBar::orientation o)
{
    boost::shared_ptr<Bar> bar = BarFor(o);
    if (!bar || bar->IsShowing())
        return;
    // The bar changes state before the layout, because FrameResized reads IsShowing to decide how
    // much room to reserve.
    bar->Show();
    FrameResized();
}

template <class Bar>
void ZBarScrollView<Bar>::HideScrollBar(ZSysScrollBar::orientation o)
{
    boost::shared_ptr<Bar> bar = BarFor(o);
    if (!bar || !bar->IsShowing())
        return;
    bar->Hide();
    FrameResized();
}

// The member definitions are in this source file, so another bar type needs its own instantiation
// here to link.
template class ZBarScrollView<ZScrollBar>;
template class ZBarScrollView<ZSysScrollBar>;

} // namespace orvel
