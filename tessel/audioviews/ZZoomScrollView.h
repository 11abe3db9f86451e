#pragma once
// A scroll view whose two bars are zoom scroll bars: "horizbar" along the bottom and "vertbar" along
// the right edge, made anew each time the view is attached to a window. The bars scroll the target
// and, by the ends of their thumbs, zoom it. The layout sizes the target's visible window to the space
// the bars leave (kept inside the target, never at a negative offset), gives each bar the visible share
// of the target as its proportion, and hides a bar whose whole axis is visible (while the view shows).
// Made from XML as "ZZoomScrollViewClass" with the target from the "view" in its "targetview" child;
// not written back.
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

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZZoomScrollViewClass"); }
    // Makes and places two new bars in front of the target and lays out.
    void AttachedToWindow() override;
    // Takes both bars out of the children; the view keeps them until the next attach.
    void DetachedFromWindow() override;
    // Does nothing: showing the view does not lay it out.
    void Shown() override {}
    void FrameResized() override;
    void ChildResized() override { FrameResized(); }
    // Orientation 0 the vertical bar, 1 the horizontal; others, or a bar not made yet, do nothing.
    void HideScrollBar(ZSysScrollBar::orientation o) override;
    void ShowScrollBar(ZSysScrollBar::orientation o) override;
    // The old target leaves the children with its whole frame as bounds; the new one goes behind the
    // bars, which steer it; then the layout runs.
    void SetTargetView(boost::shared_ptr<ZView> view) override;
};

} // namespace orvel
