#pragma once
// A knob that shows its value twice: by the rotated knob bitmap and by an indicator arc around it, a
// full-sweep arc in an "off" colour under a second arc in an "on" colour from the start angle to the
// value's angle. Shadow and highlight stay unrotated around the turning knob, and an inactive knob
// (control disabled, or its element disabled for the user interface) uses the disabled bitmaps and
// colours instead of the grey veil. A radius or width that the setup leaves out draws no arcs; a
// missing bitmap is left out of the drawing. Made from XML as "ZArcKnobClass"; it cannot write itself
// as XML.
// Thread: the user-interface thread.

#include "tessel/controls/ZKnob.h"
#include "tessel/core/ZColor.h"

namespace orvel
{

class ZArcKnob : public ZKnob
{
public:
    // The knob's vocabulary, then "indicatorradius" and "indicatorwidth" (-1 when absent) and the
    // first "indicatoroncolor", "indicatoroffcolor" (white when absent), "disabled_indicatoroncolor"
    // and "disabled_indicatoroffcolor" (green when absent) children.
    ZArcKnob(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // All four colours white; no indicator radius or width.
    ZArcKnob(const char* name, boost::shared_ptr<ZBitmap> knob, boost::shared_ptr<ZBitmap> shadow, ZPoint center,
             long radius, long startAngle, long endAngle, ZLooper* looper);
    ~ZArcKnob() override;

    // Throw ZException -2 "Implement ExtractHeader\n" and "Implement ExtractBody\n".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZArcKnobClass"); }
    // DrawKnob, DrawArc, then the knob's scale image over both.
    void Draw(const ZRect& area) override;
    void DrawKnob(const ZRect& area) override;
    virtual void DrawArc(const ZRect& area);

    // Enabled, and either unbound or bound to an element enabled for the user interface.
    bool IsActive();
    long IndicatorRadius() const { return mIndicatorRadius; }
    long IndicatorWidth() const { return mIndicatorWidth; }
    ZColor IndicatorOnColor() const { return mIndicatorOnColor; }
    ZColor IndicatorOffColor() const { return mIndicatorOffColor; }
    ZColor DisabledIndicatorOnColor() const { return mDisabledIndicatorOnColor; }
    ZColor DisabledIndicatorOffColor() const { return mDisabledIndicatorOffColor; }

private:
    long mIndicatorRadius = -1;
    long mIndicatorWidth = -1;
    ZColor mIndicatorOnColor{255, 255, 255, 255};
    ZColor mIndicatorOffColor{255, 255, 255, 255};
    ZColor mDisabledIndicatorOnColor{0, 255, 0, 255};
    ZColor mDisabledIndicatorOffColor{0, 255, 0, 255};
};

} // namespace orvel
