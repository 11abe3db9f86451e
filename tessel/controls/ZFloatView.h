#pragma once
// The number display: a slider that draws only its target element's value as text with a fixed
// number of digits after the point, centred in the view. It keeps the slider's mouse and wheel, with a
// track fixed at 100 pixels and no grab offset, so a horizontal display spans the element's range over
// its first 100 pixels (a vertical one from the maximum at the top to the minimum 100 pixels below).
// The shown value is a copy refreshed on every change message. Made from XML as "ZFloatViewClass", or
// in code and bound with SetTarget; it cannot write itself as XML.
// Thread: the user-interface thread.

#include "tessel/controls/ZSlider.h"

namespace orvel
{

class ZFloatView : public ZSlider
{
public:
    // Horizontal, two digits after the point.
    ZFloatView(const char* name, const ZRect& frame, ZLooper* looper);
    // "trailingprecision": the digits after the point; absent (or negative), the display shows two.
    ZFloatView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZFloatView() override;

    // Throw ZException -2 "Implement ExtractHeader\n" and "Implement ExtractBody\n".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZELEMENTCHANGED, about any element, refreshes the display from its own target.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZFloatViewClass"); }
    // The cached value's text, centred; nothing without a target.
    void Draw(const ZRect& area) override;
    void FrameResized() override;
    void SetThumbRange() override { mThumbRange = 100; }
    long ThumbOffset() override { return 0; }

    long TrailingPrecision() const { return mTrailingPrecision; }
    // The text the display shows for its cached value.
    ZString ValueText() const;

private:
    void Refresh();

    long mTrailingPrecision = 2;
};

} // namespace orvel
