#pragma once
// A view that divides its frame along one axis into panes, each holding one child view, separated by
// dividers the user drags. A pane is a fixed number of pixels or a share of what the pixel panes, the
// dividers and the border leave. Built only from XML, as "ZSplitterClass".
// Thread: the user-interface thread; the pane list has its own lock.

#include "tessel/core/ZList.h"
#include "tessel/views/ZView.h"

namespace orvel
{

class ZSplitterPane
{
public:
    ZSplitterPane();
    explicit ZSplitterPane(boost::shared_ptr<ZView> view);
    virtual ~ZSplitterPane();

    boost::shared_ptr<ZView> mView;
    int32_t mKind = 0; // 0 percent pane, 1 pixel pane
    float mSize = 0.0f;
    float mShare = 0.0f;
    int32_t mResizable = 0;
};

class ZSplitter : public ZView
{
public:
    ZSplitter(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZSplitter() override;

    // A splitter cannot be written back: both throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // Mouse moves and releases: the divider drag, or the pane view under the pointer.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZSplitterClass"); }
    void AttachedToWindow() override;
    // Paints the dividers, the dragged one in the highlight colour.
    void Draw(const ZRect& area) override;
    void DrawOnChildren(const ZRect& area) override {}
    // Writes a debug line only.
    void MouseDoubleClick(const ZPoint& point) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    void FrameResized() override;
    long MinWidth() override;
    long MaxWidth() override;
    long MinHeight() override;
    long MaxHeight() override;

    // Reads the <pane> children of a <panes> element into panes and child views.
    virtual void LayoutSplitterPanes(boost::shared_ptr<ZXMLElement> panes);

    // Takes ownership of a pane that has a view; nothing for a null pane or one without a view.
    void AddSplitterPane(ZSplitterPane* pane, bool atFront);
    int NumPanes() const { return int(mPanes.CountItems()); }
    int NumDividers() const { return NumPanes() - 1; }
    ZSplitterPane* Pane(int i) const;

    ZRect PaneBounds(int i);
    ZRect DividerBounds(int i);
    void SizePanes();
    void UpdatePercentages();
    bool CanDividerMove(int i);

    int32_t Orientation() const { return mOrientation; }
    int32_t DividerSize() const { return mDividerSize; }
    int32_t BorderSize() const { return mBorderSize; }
    ZColor BorderColor() const { return mBorderColor; }
    ZColor DividerColor() const { return mDividerColor; }
    ZColor HighlightColor() const { return mHighlightColor; }
    bool IsDragging() const { return mDragging != 0; }
    int32_t ActiveDivider() const { return mActiveDivider; }

private:
    long Extent() const { return mOrientation == 1 ? Height() : Width(); }
    long ViewMinimum(ZView* view) const { return mOrientation == 1 ? view->MinHeight() : view->MinWidth(); }
    unsigned int DragCursor() const { return mOrientation == 1 ? 1009u : 1008u; }
    bool HitsDivider(int i, const ZPoint& point);

    int32_t mDividerSize = 5;
    int32_t mBorderSize = 0;
    ZColor mBorderColor{0, 255, 0, 255};
    int32_t mOrientation = 0; // 0 row, 1 column
    ZList<ZSplitterPane*> mPanes;
    ZColor mDividerColor{0, 255, 0, 255};
    ZColor mHighlightColor{0, 255, 0, 255};
    int32_t mDragging = 0;
    ZPoint mDragStart{0, 0};
    int32_t mStartExtents[2] = {0, 0};
    int32_t mActiveDivider = -1;
};

} // namespace orvel
