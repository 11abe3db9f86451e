#pragma once
// The zoom scroll bar of the Zidarar zoom scroll view: the thumb's length shows the visible fraction of
// the target view, and a new fraction (SetProportion) zooms the target by the matching scale, sent as
// ZSCALEHORIZONTAL or ZSCALEVERTICAL straight to the target's handler. Everything is drawn in code: a
// grey gradient track with two bevelled 14-pixel arrow buttons and an outline, rendered once into an
// off-screen bitmap, and a flat bevelled thumb with a grip drawn live. Only the five ordinary parts
// are hit; zooming is the view's scale arrows' job. Scale and range leave room for what the view keeps
// beside the bars: 31 pixels across for the horizontal bar, 14 down in the vertical range. Made from
// XML as "ZZidararZoomScrollBarClass" (the scroll bar's vocabulary); not written back.
// Thread: the user-interface thread; no lock.

#include "tessel/controls/ZScrollBar.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class ZZidararZoomScrollBar : public ZScrollBar
{
public:
    // Each leaves the track image empty and starts the thumb rectangle at the bar's bounds.
    ZZidararZoomScrollBar(const char* name, const ZRect& frame, orientation o, boost::shared_ptr<ZMessage> message,
                          ZLooper* looper);
    ZZidararZoomScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZZidararZoomScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZZidararZoomScrollBar() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZZidararZoomScrollBarClass"); }
    // 1 and 2 the arrows, 3 and 4 the page areas (edges of the thumb included), 5 the thumb, else 0.
    long FindPart(const ZPoint& point) override;
    // Min 0 and max = scale x (target extent less the room beside the bars) less the bar's length;
    // the stored range without a target view.
    void GetRange(long* minimum, long* maximum) const override;
    // Renders the track image at the bar's size on the first call, then copies it at (0, 0).
    void DrawTrack(const ZRect& area) override;
    void DrawThumb(const ZRect& area) override;
    // The arrows are part of the track image: nothing here.
    void DrawArrows(const ZRect& area) override;
    // 14 for the arrows (parts 1 and 2), 0 for any other part.
    long GetPartWidth(long part) override;
    long GetPartHeight(long part) override;
    // Loads no image: puts the thumb rectangle on the track, between the arrows.
    void InitializeBitmaps() override;
    ZRect CalculateThumbRect() override { return mThumbRect; }

    // Stores the proportion, resizes the thumb to that share of the track, tells the target its new
    // scale, scrolls it to the thumb's place and invalidates it.
    void SetProportion(float proportion) override;
    // Scrolls the target to value / scale along the bar, places the thumb and redraws the bar.
    void ValueChanged(float value) override;
    // The zoom of the target view: 1 / (proportion x (target extent / bar extent)), less the 31 pixels
    // beside a horizontal bar; 1 without a target view or for an extent of no size.
    virtual float CalculateScale() const;

    float Proportion() const { return mProportion; }
    boost::shared_ptr<ZBitmap> TrackBitmap() const { return mTrackBitmap; }

    // The size of each arrow button and the room the Zidarar view keeps beside the bars.
    static constexpr long kArrowSize = 14;
    static constexpr long kCornerWidth = 31;

private:
    // The track: the bar's length less both arrows.
    long TrackLength() const;
    void DrawButton(ZBitmap* bitmap, const ZRect& square);

    ZRect mThumbRect;
    boost::shared_ptr<ZBitmap> mTrackBitmap;
};

} // namespace orvel
