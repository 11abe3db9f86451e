#pragma once
// The rotary control: a knob bitmap drawn rotated about a centre point to show a float element's
// value, with an optional scale of tick marks and labels rendered once into an off-screen image. A
// press or drag sets the value from the pointer's angle around the centre (absolute, not relative),
// the wheel steps it, and a release with Option resets it to the element's default.
// Angles are degrees clockwise on the screen from straight down around the centre: 0 is 6 o'clock,
// 90 is 9, 180 is 12 and 270 is 3 o'clock. The default sweep, 45 to 315, leaves a dead zone of 90
// degrees at the bottom; the knob bitmap shows its pointer straight up and is drawn unrotated at 180.
// Configurations that would divide by zero (an element with an empty range, a sweep of no degrees, a
// scale of one mark, a logarithmic scale over values that are not positive) give the start angle or
// the element's minimum instead. The capture ends on every release, even one that finds the control
// disabled. Made from XML as "ZKnobClass"; the base of the arc knob. It cannot write itself as XML.
// Thread: the user-interface thread.

#include "tessel/controls/ZControl.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class ZKnob : public ZControl
{
public:
    // "drawscaletext", "numberscalemarks" (0), "rangereversed", the "bitmap" children (knob, shadow,
    // highlight, disabled_knob, disabled_shadow), "knobradius" (0), "startangle" (45), "endangle"
    // (315), the first "knobcenter" child (x, y; without one half the knob bitmap's size, or the
    // view's middle when there is no knob bitmap) and "scale" ("linear" or "logarithmic").
    ZKnob(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // With the ZKNOB message; the knob never posts it itself.
    ZKnob(const char* name, boost::shared_ptr<ZBitmap> knob, boost::shared_ptr<ZBitmap> shadow, ZPoint center,
          long radius, long startAngle, long endAngle, ZLooper* looper);
    ~ZKnob() override;

    // Throw ZException -2 "Implement ExtractHeader\n" and "Implement ExtractBody\n".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZKnobClass"); }
    // Every change of the element, the knob's own included, redraws the whole knob.
    void HandleElementChanged(long elementId) override;
    void AttachedToWindow() override {}
    // DrawKnob, then DrawScale.
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    void MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta) override;

    // Replace the bitmaps; nothing is redrawn and the centre stays.
    virtual void SetKnob(boost::shared_ptr<ZBitmap> knob) { mKnob = knob; }
    virtual void SetShadow(boost::shared_ptr<ZBitmap> shadow) { mShadow = shadow; }
    // The knob and shadow rotated to the value's angle, veiled in grey while the control is disabled.
    virtual void DrawKnob(const ZRect& area);
    // The scale image, made at the first call that finds a knob bitmap and a target element.
    virtual void DrawScale(const ZRect& area);
    // The angle that shows the element's value; the start angle without a target.
    virtual float CalculateAngle();

    // The pointer angle of a point in view coordinates (0..360).
    float Point2Angle(ZPoint point);
    ZPoint KnobCenter() const { return mKnobCenter; }
    long StartAngle() const { return mStartAngle; }
    long EndAngle() const { return mEndAngle; }
    long ScaleType() const { return mScaleType; }
    long NumberScaleMarks() const { return mNumberScaleMarks; }
    bool DrawsScaleText() const { return mDrawScaleText; }
    bool IsRangeReversed() const { return mRangeReversed; }
    long KnobRadius() const { return mKnobRadius; }
    boost::shared_ptr<ZBitmap> ScaleBitmap() const { return mScaleBitmap; }
    // The label of a scale mark's value: "%.0f", or thousands with "K" above 1000.
    static ZString ScaleLabel(float value);

protected:
    // Sets the element to the value that the pointer angle gives, held within the sweep.
    void SetFromPoint(const ZPoint& point);
    // Whether the logarithmic mapping can be used for the element's range.
    bool LogarithmicUsable(float minimum, float maximum) const;
    void RenderScale();

    boost::shared_ptr<ZBitmap> mKnob;
    boost::shared_ptr<ZBitmap> mShadow;
    boost::shared_ptr<ZBitmap> mHighlight;
    boost::shared_ptr<ZBitmap> mDisabledKnob;
    boost::shared_ptr<ZBitmap> mDisabledShadow;
    ZPoint mKnobCenter;
    long mKnobRadius = 0;
    long mStartAngle = 45;
    long mEndAngle = 315;
    long mScaleType = 0;
    long mNumberScaleMarks = 0;
    bool mDrawScaleText = false;
    bool mRangeReversed = false;
    boost::shared_ptr<ZBitmap> mScaleBitmap;
};

} // namespace orvel
