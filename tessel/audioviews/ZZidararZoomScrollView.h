#pragma once
// A zoom scroll view that frames one target view with two Zidarar zoom scroll bars, both always
// present: the horizontal one along the bottom from 31 pixels in, the vertical one along the right
// edge, stopping 14 pixels above the bottom. The bottom-left corner holds the scale arrows: a drag
// from them zooms the target in both directions at once, 1.0 of zoom per 200 pixels (right or up
// zooms in), within 1 to 10, through the bars' proportions; a release with Option resets both
// directions to zoom 1 and scrolls back to the start. Made from XML as "ZZidararZoomScrollViewClass"
// ("targetview" as for every scroll view, and a "bitmap" child of "type" "scalearrows" naming the
// corner's image by "id"); not written back.
// Thread: the user-interface thread; no lock.

#include "tessel/audioviews/ZZoomScrollView.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class ZZidararZoomScrollView : public ZZoomScrollView
{
public:
    ZZidararZoomScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZZidararZoomScrollView() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // A press inside the scale arrows starts a scale drag, whatever child lies under it; a release
    // ends the drag that one started. ZException -1 for a press or release without its point or
    // "MouseMods". Everything else goes to ZView.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZZidararZoomScrollViewClass"); }
    // Makes a fresh pair of Zidarar bars in place of the zoom view's, gives them the target, lays out
    // (the zoom view's layout) and sets both values to 0.
    void AttachedToWindow() override;
    // Draws the scale-arrows image centred in its rectangle.
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    // Both bars always show: requests to hide or show one do nothing.
    void HideScrollBar(ZSysScrollBar::orientation o) override;
    void ShowScrollBar(ZSysScrollBar::orientation o) override;

    // (1, H - 28, 32, H - 3) in the view's coordinates, H the height of its bounds.
    ZRect CalculateScaleArrowsRect() const;

    float HorizontalZoom() const { return mHorizontalZoom; }
    float VerticalZoom() const { return mVerticalZoom; }
    bool Dragging() const { return mDragging; }
    boost::shared_ptr<ZBitmap> ScaleArrowsBitmap() const { return mScaleArrowsBitmap; }

    // Pixels of drag per 1.0 of zoom, and the zoom's limits.
    static constexpr float kPixelsPerZoom = 200.0f;
    static constexpr float kLeastZoom = 1.0f;
    static constexpr float kMostZoom = 10.0f;

private:
    boost::shared_ptr<ZBitmap> mScaleArrowsBitmap;
    ZPoint mLastPoint;
    float mHorizontalZoom = 1.0f;
    float mVerticalZoom = 1.0f;
    bool mDragging = false;
};

} // namespace orvel
