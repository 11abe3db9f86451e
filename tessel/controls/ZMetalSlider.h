#pragma once
// The metal-look slider: its track is a pair of two-pixel lines, light and dark, half the thumb height
// from the top (horizontal) or left (vertical) edge, and its scale a row of fine ticks with optional
// "%.0f" labels, rendered once into an off-screen image at the first drawing and then reused.
// Everything else is the slider's; its class name stays the slider's ("ZSliderClass") while it is
// registered as "ZMetalSliderClass". It cannot write itself as XML.
// Thread: the user-interface thread.

#include "tessel/controls/ZSlider.h"

namespace orvel
{

class ZMetalSlider : public ZSlider
{
public:
    ZMetalSlider(const char* name, const ZRect& frame, bool vertical, ZLooper* looper);
    ZMetalSlider(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZMetalSlider() override;

    // Throw ZException -2 "Implement ExtractHeader\n" and "Implement ExtractBody\n".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void DrawTrack(const ZRect& area) override;
    // Renders the scale image at the first call (the view's size, range and font at that moment) and
    // draws it at the view's top-left corner.
    void DrawScale(const ZRect& area) override;

    boost::shared_ptr<ZBitmap> ScaleBitmap() const { return mScaleBitmap; }

private:
    void RenderScale();

    boost::shared_ptr<ZBitmap> mScaleBitmap;
};

} // namespace orvel
