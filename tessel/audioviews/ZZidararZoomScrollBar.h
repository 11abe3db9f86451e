#pragma once
// The zoom scroll bar of the Zidarar zoom scroll view: a zoom scroll bar whose thumb's length shows the
// visible fraction of the target view; the zoom bar's proportion, value and thumb machinery zoom and
// scroll the target by this bar's scale and range. Everything is drawn in code: a
// grey gradient track with two bevelled 14-pixel arrow buttons and an outline, rendered once into an
// off-screen bitmap, and a flat bevelled thumb with a grip drawn live. Only the five ordinary parts
// are hit; zooming is the view's scale arrows' job. Scale and range leave room for what the view keeps
// beside the bars: 31 pixels across for the horizontal bar, 14 down in the vertical range. Made from
// XML as "ZZidararZoomScrollBarClass" (the scroll bar's vocabulary); not written back.
// Thread: the user-interface thread; no lock.

#include "tessel/audioviews/ZZoomScrollBar.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class ZZidararZoomScrollBar : public ZZoomScrollBar
{
public:
    // Each leaves the track image empty; the zoom bar starts the thumb rectangle at the bar's bounds.
    ZZidararZoomScrollBar(const char* name, const ZRect& frame, orientation o, boost::shared_ptr<ZMessage> message,
                          ZLooper* looper);
    ZZidararZoomScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZZidararZoomScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZZidararZoomScrollBar() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZZidararZoomScrollBarClass"); }
    // 1 and 2 the arrows, 3 and 4 the page areas (edges of the thumb included), 5 the thumb, else 0:
    // never the thumb's ends, so the zoom bar's end drag never starts.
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
    // The zoom of the target view: 1 / (proportion x (target extent / bar extent)), less the 31 pixels
    // beside a horizontal bar; 1 without a target view or for an extent of no size.
    float CalculateScale() const override;

    boost::shared_ptr<ZBitmap> TrackBitmap() const { return mTrackBitmap; }

    // The size of each arrow button and the room the Zidarar view keeps beside the bars.
    static constexpr long kArrowSize = 14;
    static constexpr long kCornerWidth = 31;

private:
    void DrawButton(ZBitmap* bitmap, const ZRect& square);

    boost::shared_ptr<ZBitmap> mTrackBitmap;
};

} // namespace orvel
