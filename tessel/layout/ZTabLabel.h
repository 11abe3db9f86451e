#pragma once
// The pieces of a tab strip: a label per tab, showing the tab's title and showing its pane when
// clicked, and the join pictures at the ends of the strip and between neighbouring labels, drawn from
// the states of the labels beside them. Made only by the strip.
// Thread: the user-interface thread.

#include "tessel/views/ZView.h"

#include <boost/weak_ptr.hpp>

namespace orvel
{

class ZBitmap;
class ZTabView;

// A one-line text label of a tab. It measures its title when it joins a window: its width may range
// from the title's width + 5 to the title's width + 20.
class ZTabLabel : public ZView
{
public:
    ZTabLabel(const char* name, const ZRect& frame, const ZString& text, long index,
              boost::shared_ptr<ZView> pane, ZTabView* tabView, ZLooper* looper);
    ~ZTabLabel() override;

    // A tab label cannot be written back: both throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // A press shows the label's pane; every other message is the view's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZStringViewClass"); }
    // Measures the title with the window's context and the label's font.
    void AttachedToWindow() override;
    void Draw(const ZRect& area) override;
    long MinWidth() override;
    long MaxWidth() override;

    virtual long Index() const { return mIndex; }
    // White and bold when active, grey and plain otherwise.
    virtual void SetActive(bool active);
    virtual bool Active() const { return mActive; }
    // True when the label is showing and active; the joins ask it.
    virtual bool ActiveToLeft() const;
    virtual bool ActiveToRight() const;
    virtual void SetPreviousTabLabel(boost::shared_ptr<ZTabLabel> label);
    virtual void SetNextTabLabel(boost::shared_ptr<ZTabLabel> label);

    ZString Text() const { return mText; }
    long TextWidth() const { return mTextWidth; }
    boost::shared_ptr<ZView> PaneView() const { return mPane; }
    boost::shared_ptr<ZTabLabel> PreviousTabLabel() const { return mPreviousTabLabel.lock(); }
    boost::shared_ptr<ZTabLabel> NextTabLabel() const { return mNextTabLabel.lock(); }

protected:
    ZString mText;
    long mTextWidth = 0;
    long mTextHeight = 0;
    long mIndex;
    boost::shared_ptr<ZView> mPane;
    ZTabView* mTabView;
    boost::weak_ptr<ZTabLabel> mPreviousTabLabel;
    boost::weak_ptr<ZTabLabel> mNextTabLabel;
    bool mActive = false;
};

// The corner or seam picture at an end of the strip or between two labels.
class ZTabJoin : public ZView
{
public:
    ZTabJoin(const char* name, const ZRect& frame, ZLooper* looper);
    ~ZTabJoin() override;

    // Draws the one picture that the neighbouring labels' states choose.
    void Draw(const ZRect& area) override;

    void SetPreviousTabLabel(boost::shared_ptr<ZTabLabel> label) { mPreviousTabLabel = label; }
    void SetNextTabLabel(boost::shared_ptr<ZTabLabel> label) { mNextTabLabel = label; }
    boost::shared_ptr<ZTabLabel> PreviousTabLabel() const { return mPreviousTabLabel; }
    boost::shared_ptr<ZTabLabel> NextTabLabel() const { return mNextTabLabel; }
    // The file name of the picture Draw would draw now.
    const char* PictureName() const;

private:
    ZBitmap* Picture() const;

    boost::shared_ptr<ZTabLabel> mPreviousTabLabel;
    boost::shared_ptr<ZTabLabel> mNextTabLabel;
    ZBitmap* mActiveLeftEdge = nullptr;
    ZBitmap* mActiveRightEdge = nullptr;
    ZBitmap* mActiveLeftJoin = nullptr;
    ZBitmap* mActiveRightJoin = nullptr;
    ZBitmap* mInactiveLeftEdge = nullptr;
    ZBitmap* mInactiveRightEdge = nullptr;
    ZBitmap* mInactiveJoin = nullptr;
};

} // namespace orvel
