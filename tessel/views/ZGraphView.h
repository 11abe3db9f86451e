#pragma once
// A view that plots a series of (x, y) points inside a plot rectangle with a horizontal and a
// vertical axis, each linear or logarithmic, with tick marks and optional dotted grid lines, over an
// optional background picture. The axes, ticks and grid are painted once into a grid bitmap and
// reused until the axes or the plot rectangle change; each pass paints a translucent veil, the
// background, the grid and the data into a composition bitmap (older plots fade under the veils)
// and copies it into the view. Subclasses register it with the class registry, set the plot
// rectangle, hand it points with Plot and invalidate it; none of the operations here invalidates.
// Thread: the thread that owns the view tree.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZRect.h"
#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

namespace orvel
{

class ZBitmap;
class ZLooper;
class ZXMLElement;

class ZGraphAxis
{
public:
    ZGraphAxis() = default;
    ZGraphAxis(float minimum, float maximum, int32_t divisions, bool grid, bool logarithmic)
        : mMinimum(minimum), mMaximum(maximum), mDivisions(divisions), mGrid(grid), mLogarithmic(logarithmic)
    {
    }
    // "min", "max" and "divs" (a float truncated toward zero), each 0 when absent; "grid" and "log"
    // true only for "true". The looper is not used.
    ZGraphAxis(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);

    float mMinimum = 0;
    float mMaximum = 0;
    int32_t mDivisions = 0;
    bool mGrid = false;
    bool mLogarithmic = false;
};

// 0 the points as a line, 1 a filled area over the zero line, 4 one vertical line at the right;
// anything else draws no data.
typedef int32_t ZPlotTypes;
enum : ZPlotTypes
{
    kPlotLine = 0,
    kPlotFilled = 1,
    kPlotMarker = 4,
};

class ZGraphView : public ZView
{
public:
    // The view's own vocabulary, then "ticklength" and "plottype" (absent: -1), the required child
    // elements "Xaxis", "Yaxis", "plotcolor" and "fillcolor" (ZException -1 when one is missing), and
    // the optional attribute "bgbitmap" naming a PNG picture.
    ZGraphView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZGraphView() override;

    // Copy the axes and plot type, or set the plot rectangle; both repaint the grid at the next pass
    // (over the old one, which stays in the grid bitmap).
    void SetAxes(ZGraphAxis horizontal, ZGraphAxis vertical, ZPlotTypes type);
    void SetInsetRect(ZRect r);
    // Copies count pairs into the view's own arrays, which grow to the largest count and never
    // shrink. Always 0.
    int Plot(const float* x, const float* y, unsigned long count);

    // The plot rectangle becomes the bounds less 4 pixels at the left and top; new composition and
    // grid bitmaps of the view's size are made, and the grid is painted again at the next pass.
    void AttachedToWindow() override;
    // Draws the whole view; the area is not consulted. Nothing before the view was attached.
    void Draw(const ZRect& area) override;

    ZRect PlotRect() const { return mPlotRect; }
    int32_t TickLength() const { return mTickLength; }
    const ZGraphAxis& HorizontalAxis() const { return mHorizontalAxis; }
    const ZGraphAxis& VerticalAxis() const { return mVerticalAxis; }
    ZPlotTypes PlotType() const { return mPlotType; }
    ZColor PlotColor() const { return mPlotColor; }
    ZColor FillColor() const { return mFillColor; }
    unsigned long PointCount() const { return mPointCount; }
    unsigned long PointCapacity() const { return mPointCapacity; }
    boost::shared_ptr<ZBitmap> GridBitmap() const { return mGridBitmap; }
    boost::shared_ptr<ZBitmap> CompositionBitmap() const { return mCompositionBitmap; }
    bool GridDrawn() const { return mGridDrawn != 0; }

    // Where a value lies along an axis of the plot rectangle: false (and no position) when the axis
    // cannot place it: a linear axis whose minimum equals its maximum, or a logarithmic one whose
    // range holds no positive values in order (minimum <= 0 or maximum <= minimum), which is placed
    // linearly instead when it can be.
    bool HorizontalPosition(float v, float* x) const;
    bool VerticalPosition(float v, double* y) const;

private:
    void DrawGrid();
    void DrawData();

    ZRect mPlotRect;
    int32_t mTickLength = -1;
    boost::shared_ptr<ZBitmap> mBackgroundBitmap;
    boost::shared_ptr<ZBitmap> mGridBitmap;
    boost::shared_ptr<ZBitmap> mCompositionBitmap;
    int32_t mGridDrawn = 0;
    ZGraphAxis mHorizontalAxis;
    ZGraphAxis mVerticalAxis;
    ZPlotTypes mPlotType = -1;
    ZColor mAxisColor{0, 0, 0, 255};
    ZColor mPlotColor;
    ZColor mFillColor;
    unsigned long mPointCapacity = 0;
    unsigned long mPointCount = 0;
    std::vector<float> mX;
    std::vector<float> mY;
};

} // namespace orvel
