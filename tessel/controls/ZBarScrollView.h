#pragma once
// What the scroll views share: a view that shows a larger view, its target, through a window of its
// own size with two scroll bars of type Bar, "horizbar" along the bottom edge and "vertbar" along the
// right edge, made when the view is attached to a window. The target's frame holds the whole content
// and its bounds the visible part; the layout keeps the visible part inside the content (never at a
// negative offset), gives each bar the visible share of its axis as its proportion and the content as
// its range, and while the view shows, hides a bar whose whole axis is visible and shows it otherwise.
// The target comes from XML as the first "view" inside the "targetview" child; not written back.
// Built for the framework's own bars (ZScrollView, and through it the zoom scroll views) and for the
// native ones (ZSysScrollView).
// Thread: the user-interface thread.

#include "tessel/controls/ZSysScrollBar.h"
#include "tessel/views/ZView.h"

namespace orvel
{

class ZMessage;
class ZScrollBar;

template <class Bar>
class ZBarScrollView : public ZView
{
public:
    ZBarScrollView(const char* name, ZLooper* looper);
    ZBarScrollView(const char* name, const ZRect& frame, ZLooper* looper);
    // A "targetview" whose "view" names no registered class lets the registry's ZException pass.
    ZBarScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZBarScrollView() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // Makes and places the two bars (replacing those of an earlier attachment) and lays out.
    void AttachedToWindow() override;
    // Takes both bars out of the children; the view keeps them until the next attach.
    void DetachedFromWindow() override;
    void Shown() override { FrameResized(); }
    void FrameResized() override;
    void ChildResized() override { FrameResized(); }

    // Hides (shows) the bar of that orientation when it is showing (hidden) and lays out again; any
    // other orientation, or a bar not made yet, does nothing.
    virtual void HideScrollBar(ZSysScrollBar::orientation o);
    virtual void ShowScrollBar(ZSysScrollBar::orientation o);
    // Replaces the target; an empty pointer clears it.
    virtual void SetTargetView(boost::shared_ptr<ZView> view);

    boost::shared_ptr<Bar> HorizontalBar() const { return mHorizBar; }
    boost::shared_ptr<Bar> VerticalBar() const { return mVertBar; }
    boost::shared_ptr<ZView> TargetView() const { return mTargetView; }

    // The visible fraction of the content; an empty content is all visible.
    static float Proportion(long visible, long content);

protected:
    // Makes one of the two bars for AttachedToWindow; a Bar of that orientation here.
    virtual boost::shared_ptr<Bar> MakeBar(const char* name, const ZRect& frame, bool horizontal,
                                           boost::shared_ptr<ZMessage> message);
    // Takes the bars of an earlier attachment out of the children before new ones are made, so the
    // children never hold two pairs; here whether or not they are still children.
    virtual void RemoveEarlierBars();
    // The layout's last word on a bar after its proportion and range: `visible` is the target's
    // visible extent along the bar. Nothing here.
    virtual void BarLaidOut(Bar& bar, long visible) {}
    // The old target leaves the children with its whole frame as bounds; the new one joins them behind
    // the bars or in front of them, the bars steer it, and the layout runs.
    void ReplaceTarget(boost::shared_ptr<ZView> view, bool behindBars);
    // The bar of that orientation; empty for any other orientation.
    boost::shared_ptr<Bar> BarFor(ZSysScrollBar::orientation o) const;

    boost::shared_ptr<Bar> mHorizBar;
    boost::shared_ptr<Bar> mVertBar;
    boost::shared_ptr<ZView> mTargetView;
};

extern template class ZBarScrollView<ZScrollBar>;
extern template class ZBarScrollView<ZSysScrollBar>;

} // namespace orvel
