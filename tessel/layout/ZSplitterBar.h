#pragma once
// The thin bar between two children of a box that the user drags to move length from one side to the
// other. Every tracked mouse move hands the parent box one ZBOXREDISTIBUTE, directly, naming the
// children that give and take the distance the pointer has run from the press along the box's axis.
// Made by the box's <boxviews> reader; not in the class registry.
// Thread: the user-interface thread.

#include "tessel/layout/ZBox.h"

namespace orvel
{

class ZBitmap;

class ZSplitterBar : public ZBox
{
public:
    // A bar with its three children: a flexible spacer, the grip and another spacer. `orient` is the
    // bar's own, crossing its box's: a horizontal bar (0) is dragged up and down.
    ZSplitterBar(const char* name, const ZRect& frame, ZBoxOrient orient, ZBoxPacking packing,
                 ZLooper* looper);
    // Only the box's XML; such a bar has no grip.
    ZSplitterBar(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZSplitterBar() override;

    // The three mouse messages are the bar's own; everything else goes to the view's handling.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // The light and the dark edge line.
    void DrawOnChildren(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    // One drag step: the message to the parent box.
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;

    void SetResizeBefore(ZResizeTarget target) { mResizeBefore = target; }
    void SetResizeAfter(ZResizeTarget target) { mResizeAfter = target; }
    ZResizeTarget ResizeBefore() const { return mResizeBefore; }
    ZResizeTarget ResizeAfter() const { return mResizeAfter; }
    // Shows or hides the grip once per call (counted, like every view); nothing for a bar without one.
    void SetShowGrippy(bool show);
    boost::shared_ptr<ZView> Grip() const { return mGrip; }
    ZPoint ClickPoint() const { return mClickPoint; }

private:
    unsigned int DragCursor() const { return mOrientation == kBoxHorizontal ? 1009u : 1008u; }

    ZResizeTarget mResizeBefore = kResizeClosest;
    ZResizeTarget mResizeAfter = kResizeClosest;
    ZPoint mClickPoint{0, 0};
    ZBitmap* mGripBitmap = nullptr;
    boost::shared_ptr<ZView> mGrip;
};

} // namespace orvel
