#pragma once
// A view that shows one target view through a window of its own size with two native scroll bars
// (ZSysScrollBar): "horizbar" along the bottom edge and "vertbar" along the right edge, made when the
// view is attached to a window. The layout keeps the target's visible part (its bounds) inside its
// content, tells each bar its range and thumb proportion, and shows a bar only while the target does
// not fit along its axis. Made from XML as "ZSysScrollViewClass", the target from the first "view"
// inside its "targetview" child; not written back.
// Thread: the user-interface thread.

#include "tessel/controls/ZSysScrollBar.h"
#include "tessel/views/ZView.h"

namespace orvel
{

class ZSysScrollView : public ZView
{
public:
    ZSysScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZSysScrollView(const char* name, ZLooper* looper);
    ZSysScrollView(const char* name, const ZRect& frame, ZLooper* looper);
    ~ZSysScrollView() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZSysScrollViewClass"); }
    // Makes and places the two bars; a repeated attachment replaces the bars it made before.
    void AttachedToWindow() override;
    // Takes both bars out of the children (their native controls go with them).
    void DetachedFromWindow() override;
    void Shown() override { FrameResized(); }
    void FrameResized() override;
    void ChildResized() override { FrameResized(); }

    virtual void HideScrollBar(ZSysScrollBar::orientation o);
    virtual void ShowScrollBar(ZSysScrollBar::orientation o);
    // Replaces the target; an empty pointer clears it.
    virtual void SetTargetView(boost::shared_ptr<ZView> view);

    boost::shared_ptr<ZControl> HorizontalBar() const { return mHorizBar; }
    boost::shared_ptr<ZControl> VerticalBar() const { return mVertBar; }
    boost::shared_ptr<ZView> TargetView() const { return mTargetView; }

protected:
    boost::shared_ptr<ZControl> mHorizBar;
    boost::shared_ptr<ZControl> mVertBar;
    boost::shared_ptr<ZView> mTargetView;
};

} // namespace orvel
