#pragma once
// The one-axis layout container: a box lines its shown children up along its axis (left to right, or
// top to bottom), shares the free length among the children with a flex, and places each child across
// the axis by its alignment. Built from a <view class="ZBoxClass"> whose <boxviews> lists the children
// in order, among them spacers and splitter bars; splitter bars and boxes that grow ask the box to move
// length between children with ZBOXREDISTIBUTE.
// Thread: the user-interface thread; no locks of its own.

#include "tessel/views/ZView.h"

#include <cstdint>
#include <unordered_map>

namespace orvel
{

// The axis of a box: 0 horizontal, 1 vertical.
typedef int32_t ZBoxOrient;
enum : int32_t
{
    kBoxHorizontal = 0,
    kBoxVertical = 1,
};

// Where the children go when they do not fill the axis: 0 begin, 1 end, 2 center.
typedef int32_t ZBoxPacking;
enum : int32_t
{
    kPackBegin = 0,
    kPackEnd = 1,
    kPackCenter = 2,
};

// What a splitter bar's drag changes on one side of it.
enum ZResizeTarget : int32_t
{
    kResizeClosest = 0,
    kResizeFarthest = 1,
    kResizeGrow = 2,
    kResizeNone = 3,
};

// The "Mode" item of ZBOXREDISTIBUTE: change one child's length, grow one child with the box, or move
// the border between two children.
enum ZResizeTargetMode : int32_t
{
    kResizeChildSize = 0,
    kResizeChildAndBox = 1,
    kResizeRedistribute = 2,
};

class ZBox : public ZView
{
public:
    ZBox(const char* name, const ZRect& frame, ZBoxOrient orient, ZBoxPacking packing, ZLooper* looper);
    // The view's XML, then "orient", "packing" and the first <boxviews>.
    ZBox(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZBox() override;

    // A box cannot be written back: both throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    // ZBOXREDISTIBUTE (7) is handled here and goes no further; everything else is the view's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZBoxClass"); }
    void HandleElementChanged(long elementId) override;
    // Lays the children out as soon as the box joins a window.
    void AttachedToWindow() override;
    // Shares the box's length among the shown children and packs them.
    void FrameResized() override;
    // Computed from the shown children.
    long MinWidth() override;
    long MaxWidth() override;
    long MinHeight() override;
    long MaxHeight() override;

    // Makes and appends the children that a <boxviews> element lists: <view>, <spacer>, <splitter>;
    // other elements are skipped. Throws ZException -1 for a <view> without "class" or one the registry
    // makes nothing of; the children appended before stay.
    virtual void LayoutBoxviews(boost::shared_ptr<ZXMLElement> boxviews);

    // Places the shown children in order from `offset` along the axis.
    void PackBegin(long offset);
    // Places the shown children so that the last ends `offset` before the far end.
    void PackEnd(long offset);
    // Mode 0: one child's length changes by delta, within its limits; the box lays out again.
    void ChangeChildSize(long index, long delta);
    // Mode 1: a flex-0 child and the (flex-0) box both grow by delta, within their limits; the parent
    // chain hears ZCHILDRESIZED.
    void GrowChildAndBox(long index, long delta);
    // Mode 2: the first child grows by delta and the second shrinks by it, both flex 0 and within
    // their limits.
    void RedistributeChildren(long index1, long index2, long delta);

    ZBoxOrient Orientation() const { return mOrientation; }
    ZBoxPacking Packing() const { return mPacking; }
    // The child's length along the axis as the last layout computed (0 before any).
    long BoxLength(const ZView* child) const;

protected:
    // Length along the axis and across it.
    long Length(ZView* view) const { return mOrientation == kBoxVertical ? view->Height() : view->Width(); }
    long MinLength(ZView* view) const
    {
        return mOrientation == kBoxVertical ? view->MinHeight() : view->MinWidth();
    }
    long MaxLength(ZView* view) const
    {
        return mOrientation == kBoxVertical ? view->MaxHeight() : view->MaxWidth();
    }
    void SetLength(ZView* view, long length);
    // The children shown now, in order.
    std::vector<boost::shared_ptr<ZView>> ShownChildren() const;
    void Place(ZView* child, long position, bool fromEnd);

    ZBoxOrient mOrientation = kBoxHorizontal;
    ZBoxPacking mPacking = kPackBegin;
    // Each child's length along this box's axis, as the last layout left it.
    std::unordered_map<const ZView*, long> mBoxLengths;
};

} // namespace orvel
