#pragma once
// A scroll bar whose thumb stretches: besides the arrows, the page areas and the thumb body, the
// thumb has two end caps ("ThumbLeftEnd.png" and "ThumbRightEnd.png", or "ThumbTopEnd.png" and
// "ThumbBottomEnd.png") that the user drags to resize it. The thumb's share of the track is the bar's
// proportion, which sets the zoom factor ("Scale") of the target view: the bar hands the target
// ZSCALEHORIZONTAL or ZSCALEVERTICAL by a direct call. The value is the scroll position in zoomed
// pixels; setting it scrolls the target. Made from XML as "ZZoomScrollBarClass" ("orientation" as
// the plain bar); not written back.
// Dragging an end never makes the thumb shorter than both end images plus 10 pixels, so the ends
// never cross; a bar without a target, or without room for a track, neither scales nor scrolls.
// Thread: the user-interface thread.

#include "tessel/controls/ZScrollBar.h"

namespace orvel
{

class ZZoomScrollBar : public ZScrollBar
{
public:
    // The part codes added to the plain bar's: the thumb's first (left or top) and second end.
    enum : long
    {
        kThumbFirstEnd = 6,
        kThumbSecondEnd = 7,
    };

    ZZoomScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZZoomScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZZoomScrollBar(const char* name, const ZRect& frame, orientation o, boost::shared_ptr<ZMessage> message,
                   ZLooper* looper);
    ~ZZoomScrollBar() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZZoomScrollBarClass"); }

    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    // Parts 0-7; rectangles include all four edges, so a click on the thumb's start edge is part 3
    // and one on its end edge part 4.
    long FindPart(const ZPoint& point) override;
    // With a target: 0 to trunc(scale x target extent - bar extent). Without one, the stored range.
    void GetRange(long* minimum, long* maximum) const override;
    // Stores the proportion and resizes the thumb about its centre (horizontal) or its end
    // (vertical), then sends the target its scale and scrolls it to the thumb. A proportion that is
    // not above 0 is refused: it would give the thumb no length and the target an endless scale.
    void SetProportion(float proportion) override;
    // Scrolls the target to value / scale and moves the thumb to match; redraws the bar.
    void ValueChanged(float value) override;
    void DrawThumb(const ZRect& area) override;
    // Parts 6 and 7 answer the end images' size; the rest as the plain bar.
    long GetPartWidth(long part) override;
    long GetPartHeight(long part) override;
    // The plain bar's images, the two end images, then the thumb spread over the whole track.
    void InitializeBitmaps() override;
    ZRect CalculateThumbRect() override { return mThumbRect; }
    // 1 / (proportion x target extent / bar extent); 1.0 without a target or when either extent or
    // the proportion is not above 0.
    virtual float CalculateScale() const;

    float Proportion() const { return mProportion; }

protected:
    boost::shared_ptr<ZBitmap> mThumbFirstEnd;
    boost::shared_ptr<ZBitmap> mThumbSecondEnd;
    ZRect mThumbRect;

private:
    bool Horizontal() const { return mOrientation == horizontal; }
    long BarExtent() const { return Horizontal() ? Width() : Height(); }
    long TargetExtent() const;
    long ArrowSize(long part);
    long EndSize(long part);
    long Track();
    // The thumb rectangle the value and proportion give (the plain bar's rule, this bar's range):
    // where a vertical thumb is drawn.
    ZRect ValueThumbRect();
    void DragEnd(const ZPoint& point);
};

} // namespace orvel
