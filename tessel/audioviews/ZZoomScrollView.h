#pragma once
// A scroll view whose two bars are zoom scroll bars: "horizbar" along the bottom and "vertbar" along
// the right edge, made anew each time the view is attached to a window. The bars scroll the target
// and, by the ends of their thumbs, zoom it. The layout is the scroll views' (ZBarScrollView) but
// leaves the bars' steps alone, and a hidden bar keeps its strip. Made from XML as
// "ZZoomScrollViewClass" with the target from the "view" in its "targetview" child; not written back.
// Thread: the user-interface thread.

#include "tessel/controls/ZScrollView.h"

namespace orvel
{

class ZZoomScrollView : public ZScrollView
{
public:
    ZZoomScrollView(const char* name, ZLooper* looper);
    ZZoomScrollView(const char* name, const ZRect& frame, ZLooper* looper);
    ZZoomScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZZoomScrollView() override;

    ZString classNameString() override { return ZString("ZZoomScrollViewClass"); }
    // Takes both bars out of the children, the horizontal one first; the view keeps them until the
    // next attach.
    void DetachedFromWindow() override;
    // Does nothing: showing the view does not lay it out.
    void Shown() override {}
    // Orientation 0 the vertical bar, 1 the horizontal; others, or a bar not made yet, do nothing. The
    // other bar keeps its length.
    void HideScrollBar(ZSysScrollBar::orientation o) override;
    // The old target leaves the children with its whole frame as bounds; the new one goes behind the
    // bars, which steer it; then the layout runs.
    void SetTargetView(boost::shared_ptr<ZView> view) override;

protected:
    // A zoom scroll bar.
    boost::shared_ptr<ZScrollBar> MakeBar(const char* name, const ZRect& frame, bool horizontal,
                                          boost::shared_ptr<ZMessage> message) override;
    // Only bars that are still children leave, so a detached bar is not told of its detachment again.
    void RemoveEarlierBars() override;
    // A zoom bar's steps are its own: the layout leaves them.
    void BarLaidOut(ZScrollBar& bar, long visible) override {}
};

} // namespace orvel
