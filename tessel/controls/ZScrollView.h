#pragma once
// A view that shows a larger view, its target, through a window of its own size with two of the
// framework's own scroll bars: "horizbar" along the bottom edge and "vertbar" along the right edge,
// made when the view is attached to a window. The target's frame holds the whole content and its
// bounds the visible part; the layout keeps the visible part inside the content, gives each bar its
// proportion, range and steps, and hides a bar that is not needed. Made from XML as
// "ZScrollViewClass", the target from the first "view" inside its "targetview" child; not written back.
// Thread: the user-interface thread.

#include "tessel/controls/ZScrollBar.h"
#include "tessel/controls/ZSysScrollBar.h"
#include "tessel/views/ZView.h"

namespace orvel
{

class ZScrollView : public ZView
{
public:
    ZScrollView(const char* name, ZLooper* looper);
    ZScrollView(const char* name, const ZRect& frame, ZLooper* looper);
    // A "targetview" whose "view" names no registered class lets the registry's ZException pass.
    ZScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZScrollView() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZScrollViewClass"); }
    // Makes the two bars (replacing those of an earlier attachment).
    void AttachedToWindow() override;
    // Takes both bars out of the children.
    void DetachedFromWindow() override;
    void Shown() override { FrameResized(); }
    void FrameResized() override;
    void ChildResized() override { FrameResized(); }

    // Shows (hides) the bar of that orientation when it is hidden (showing) and lays out again; a
    // hidden bar's strip goes to the other bar.
    virtual void HideScrollBar(ZSysScrollBar::orientation o);
    virtual void ShowScrollBar(ZSysScrollBar::orientation o);
    // Replaces the target; an empty pointer clears it.
    virtual void SetTargetView(boost::shared_ptr<ZView> view);

    boost::shared_ptr<ZScrollBar> HorizontalBar() const { return mHorizBar; }
    boost::shared_ptr<ZScrollBar> VerticalBar() const { return mVertBar; }
    boost::shared_ptr<ZView> TargetView() const { return mTargetView; }

    static float Proportion(long visible, long content);

protected:
    boost::shared_ptr<ZScrollBar> mHorizBar;
    boost::shared_ptr<ZScrollBar> mVertBar;
    boost::shared_ptr<ZView> mTargetView;
};

} // namespace orvel
