#pragma once
// A level meter framed by a graded bevel: after the meter has painted itself, "bevelsize" one-pixel
// lines along each edge of the view run from the lowlight colour (top and left edges) or the highlight
// colour (bottom and right edges) towards the view's background colour, so the meter looks set into
// its panel. Everything else is the meter's. Made from XML as "ZBevelMeterClass"; it cannot be
// written back.
// Thread: the user-interface thread.

#include "tessel/meters/ZMeter.h"

namespace orvel
{

class ZBevelMeter : public ZMeter
{
public:
    // The meter's vocabulary, then "bevelsize" and the <color> children named "bevelhighlight" and
    // "bevellowlight" (read whether or not the meter has bitmaps).
    ZBevelMeter(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZBevelMeter() override;

    // Both throw ZException -2: a bevelled meter cannot be written back to XML.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZBevelMeterClass"); }
    // The meter, then the bevel over the view's whole bounds.
    void Draw(const ZRect& area) override;

    int32_t BevelSize() const { return mBevelSize; }
    ZColor HighlightColor() const { return mHighlightColor; }
    ZColor LowlightColor() const { return mLowlightColor; }

private:
    int32_t mBevelSize = 0;
    ZColor mHighlightColor{0, 255, 0, 255};
    ZColor mLowlightColor{0, 255, 0, 255};
};

} // namespace orvel
