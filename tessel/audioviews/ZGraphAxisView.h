#pragma once
// The base of views that plot inside a framed area with axes. It reserves the graph frame inside
// itself, paints a shaded background into it, and draws the y axis left of the frame and the x axis
// below it, each linear, logarithmic or linear with minutes-and-seconds labels, with tick marks,
// dashed grid lines and numeric labels. The background and the axes are each rendered once into an
// off-screen bitmap and then only copied; the axis bitmap is rebuilt after a range, scroll or scale
// change. A subclass supplies Draw (as a rule DrawGraphBackground, then DrawAxis, then its own plot)
// and sets the axis ranges. Built only as the base part of a subclass, from the subclass's XML; it
// cannot be written back to XML.
// Thread: the thread that draws the view's window; no lock.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"
#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZBitmap;

extern const ZColor kGraphAxisLineColor;    // grid dashes of both axes
extern const ZColor kGraphAxisTextColor;    // tick label text
extern const ZColor kGraphAxisTickColor1;   // first line of a y tick
extern const ZColor kGraphAxisTickColor2;   // second line of a y tick, one pixel lower
extern const ZColor kGraphFrameLowColor1;   // dark bevel next to the graph frame
extern const ZColor kGraphFrameLowColor2;   // dark bevel one pixel further out
extern const ZColor kGraphFrameHighColor1;  // light bevel of the axis panels
extern const ZColor kGraphFrameHighColor2;  // light bevel one pixel further in

class ZGraphAxisView : public ZView
{
public:
    // The view vocabulary, then: "rect" children named "graphframe" ("left", "top", "width",
    // "height"; the last one wins; the view's bounds without one), "color" children named
    // "gradstartcolor" (bottom of the frame) and "gradendcolor" (top), and the attributes
    // "xaxisdecimalplaces", "yaxisdecimalplaces", "xaxisnumticks", "yaxisnumticks" (each only when
    // present) and "xaxisstyle", "yaxisstyle" ("logarithmic" or "minutes"; anything else is linear).
    ZGraphAxisView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZGraphAxisView() override;

    // Not available: each throws ZException -2 ("Implement ExtractHeader\n", "Implement ExtractBody\n").
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Draw(const ZRect& area) override = 0;
    // Stores the offset, drops the axis bitmap and invalidates; no ZWINDOWOFFSETCHANGED is sent and
    // the background does not move.
    void ScrollTo(long x, long y) override;
    ZPoint ScrollOffset() override { return mScrollOffset; }
    // The view's scale, then the axis bitmap is dropped: tick counts and positions follow the scale.
    void SetHorizontalScale(float scale) override;
    void SetVerticalScale(float scale) override;

    // Each stores its value unchecked, drops the axis bitmap and invalidates the view.
    virtual void SetYAxisRange(float range);
    virtual void SetYAxisMin(float minimum);
    virtual void SetXAxisRange(float range);
    virtual void SetXAxisMin(float minimum);
    virtual ZRect GetGraphRect() { return mGraphFrame; }
    // Copies the background bitmap (rendered at the first call) to the frame's top-left corner. A
    // frame without width or height has no background. The area is not used.
    virtual void DrawGraphBackground(const ZRect& area);
    // Renders the axes, grid, labels and bevel lines into a bitmap of the view's size when there is
    // none, and copies it over the view. Nothing without a drawing context or for an empty view.
    virtual void DrawAxis(const ZRect& area);
    // The two axes, drawn into the axis bitmap while DrawAxis builds it.
    virtual void DrawXAxis(const ZRect& area);
    virtual void DrawYAxis(const ZRect& area);
    // One label each, drawn into the axis bitmap; the label's rectangle is returned also when the label
    // is not drawn. Linear and minutes labels use the position and the tick index; logarithmic ones
    // the position, the value and the mantissa.
    virtual ZRect DrawYAxisText(long position, int index, float value, int mantissa);
    virtual ZRect DrawXAxisText(long position, int index, float value, int mantissa);

    float XAxisRange() const { return mXAxisRange; }
    float XAxisMin() const { return mXAxisMin; }
    float YAxisRange() const { return mYAxisRange; }
    float YAxisMin() const { return mYAxisMin; }
    int32_t XAxisDecimalPlaces() const { return mXAxisDecimalPlaces; }
    int32_t YAxisDecimalPlaces() const { return mYAxisDecimalPlaces; }
    int32_t XAxisNumTicks() const { return mXAxisNumTicks; }
    int32_t YAxisNumTicks() const { return mYAxisNumTicks; }
    bool XAxisLogarithmic() const { return mXAxisLogarithmic; }
    bool YAxisLogarithmic() const { return mYAxisLogarithmic; }
    bool XAxisMinutes() const { return mXAxisMinutes; }
    bool YAxisMinutes() const { return mYAxisMinutes; }
    ZColor GradientStartColor() const { return mGradientStartColor; }
    ZColor GradientEndColor() const { return mGradientEndColor; }
    boost::shared_ptr<ZBitmap> AxisBitmap() const { return mAxisBitmap; }
    boost::shared_ptr<ZBitmap> BackgroundBitmap() const { return mBackgroundBitmap; }

protected:
    ZRect mGraphFrame;
    int32_t mXAxisDecimalPlaces = 2;
    int32_t mYAxisDecimalPlaces = 0;
    int32_t mXAxisNumTicks = 4;
    int32_t mYAxisNumTicks = 5;
    int32_t mXTickLength = 2;
    int32_t mYGridDashLength = 0;
    int32_t mYGridDashSpacing = 4;
    int32_t mYTickLength = 5;
    float mXAxisRange = -10.0f;
    float mXAxisMin = 0.0f;
    float mYAxisRange = 1.0f;
    float mYAxisMin = 0.0f;
    bool mXAxisLogarithmic = false;
    bool mYAxisLogarithmic = false;
    bool mXAxisMinutes = false;
    bool mYAxisMinutes = false;
    ZColor mGradientStartColor{0, 0, 0, 255};
    ZColor mGradientEndColor{0, 0, 0, 255};
    boost::shared_ptr<ZBitmap> mAxisBitmap;
    boost::shared_ptr<ZBitmap> mBackgroundBitmap;
    ZPoint mScrollOffset;

private:
    void DropAxisBitmap();
    void RenderBackground(long width, long height);
};

} // namespace orvel
