// The graph view: axes, ticks and grid cached in a bitmap, data composed over translucent veils.

#include "tessel/views/ZGraphView.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"

#include <cmath>

namespace orvel
{

namespace
{

// A position as a whole pixel, kept within a range an int holds whatever the value was.
int32_t Pixel(double v)
{
    // Converting NaN or an out-of-range value to an integer is undefined in C++, so both are dealt
    // with before the cast.
    if (!std::isfinite(v))
        return 0;
    // The cast truncates toward zero: 12.9 becomes 12 and -0.5 becomes 0.
    return int32_t(std::fmax(-1.0e6, std::fmin(1.0e6, v)));
}

// Both conditions keep the logarithms in Fraction defined: the minimum is a divisor, and equal
// ends would give log10(1) = 0 as the denominator.
bool LogUsable(const ZGraphAxis& axis)
{
    return axis.mMinimum > 0.0f && axis.mMaximum > axis.mMinimum;
}

// The fraction of the axis at which v lies (0 at the minimum, 1 at the maximum), or false.
bool Fraction(const ZGraphAxis& axis, float v, double* out)
{
    // On a logarithmic axis from 10 to 10000, the value 100 gives log10(10) / log10(1000) = 1/3.
    // An axis marked logarithmic whose range is unusable falls through to the linear formula.
    if (axis.mLogarithmic && LogUsable(axis))
    {
        *out = std::log10(v / axis.mMinimum) / std::log10(axis.mMaximum / axis.mMinimum);
        // Zero and negative values have no finite logarithm and are rejected here. The output has
        // been written by then, so callers must go by the result.
        return std::isfinite(*out);
    }
    // Only equal ends are refused. A reversed linear axis works: from 1 down to 0, the value 0.25
    // lies at -0.75 / -1 = 0.75.
    if (axis.mMaximum == axis.mMinimum)
        return false;
    *out = (v - axis.mMinimum) / (axis.mMaximum - axis.mMinimum);
    return std::isfinite(*out);
}

boost::shared_ptr<ZXMLElement> Required(const boost::shared_ptr<ZXMLElement>& element, const char* name)
{
    // Throwing on a missing child lets the constructor use the result without a null test.
    boost::shared_ptr<ZXMLElement> child = element->GetChildElement(name, 0);
    if (!child)
        ZTHROW(-1, "ZGraphView: a required element is missing from the XML");
    return child;
}

} // namespace

ZGraphAxis::ZGraphAxis(boost::shared_ptr<ZXMLElement> element, ZLooper*)
{
    mMinimum = element->HasAttr("min") ? element->GetFloat("min") : 0.0f;
    mMaximum = element->HasAttr("max") ? element->GetFloat("max") : 0.0f;
    const float divisions = element->HasAttr("divs") ? element->GetFloat("divs") : 0.0f;
    // A count that is not finite becomes 0, and the clamp keeps the cast within range; 2.9 gives 2
    // divisions.
    mDivisions = std::isfinite(divisions) ? int32_t(std::fmax(-1.0e6f, std::fmin(1.0e6f, divisions))) : 0;
    mGrid = element->IsValue("grid", "true");
    mLogarithmic = element->IsValue("log", "true");
}

ZGraphView::ZGraphView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    mPlotRect = Bounds();
    mTickLength = element->GetInt32("ticklength");
    mHorizontalAxis = ZGraphAxis(Required(element, "Xaxis"), looper);
    mVerticalAxis = ZGraphAxis(Required(element, "Yaxis"), looper);
    mPlotType = element->GetInt32("plottype");
    mPlotColor = ZColor(Required(element, "plotcolor"));
    mFillColor = ZColor(Required(element, "fillcolor"));
    if (boost::shared_ptr<ZString> name = element->GetZString("bgbitmap"))
        mBackgroundBitmap.reset(new ZBitmap(name, nullptr));
}

ZGraphView::~ZGraphView() = default;

void ZGraphView::SetAxes(ZGraphAxis horizontal, ZGraphAxis vertical, ZPlotTypes type)
{
    mHorizontalAxis = horizontal;
    mVerticalAxis = vertical;
    mPlotType = type;
    mGridDrawn = 0;
}

void ZGraphView::SetInsetRect(ZRect r)
{
    mPlotRect = r;
    mGridDrawn = 0;
}

int ZGraphView::Plot(const float* x, const float* y, unsigned long count)
{
    // Growing discards the old values, which is harmless because the loop below rewrites every
    // entry that the new count covers. After 100 points and then 40, the capacity stays 100 and
    // only the first 40 entries are plotted.
    if (count > mPointCapacity)
    {
        mX.assign(count, 0.0f);
        mY.assign(count, 0.0f);
        mPointCapacity = count;
    }
    for (unsigned long i = 0; i < count; ++i)
    {
        mX[i] = x[i];
        mY[i] = y[i];
    }
    mPointCount = count;
    return 0;
}

void ZGraphView::AttachedToWindow()
{
    const ZRect b = Bounds();
    // This replaces any rectangle set earlier, so a caller's own inset has to be set after the
    // view is attached.
    mPlotRect = ZRect(b.left + 4, b.top + 4, b.right, b.bottom);
    boost::shared_ptr<ZDrawingContext> dc = DrawingContext();
    // Layers need the window's context; without one the bitmaps keep their pixels in memory.
    mCompositionBitmap.reset(new ZBitmap(Width(), Height(), dc, true, !dc));
    mGridBitmap.reset(new ZBitmap(Width(), Height(), dc, true, !dc));
    // The new grid bitmap is empty: paint the grid into it at the next pass.
    mGridDrawn = 0;
}

// With the plot rectangle from 4 to 104, a fraction of 0.25 lands at 4 + 25 = 29. Nothing is
// clamped: a value beyond the axis range gets a position outside the rectangle.
bool ZGraphView::HorizontalPosition(float v, float* x) const
{
    double f = 0;
    if (!Fraction(mHorizontalAxis, v, &f))
        return false;
    *x = float(mPlotRect.left + f * (double(mPlotRect.right) - mPlotRect.left));
    return std::isfinite(*x);
}

// Pixel rows grow downward, so the fraction is inverted and the maximum lies at the top. With the
// rectangle from 4 to 54, a fraction of 0.25 lands at 4 + 50 x 0.75 = 41.5.
bool ZGraphView::VerticalPosition(float v, double* y) const
{
    double f = 0;
    if (!Fraction(mVerticalAxis, v, &f))
        return false;
    *y = mPlotRect.top + (double(mPlotRect.bottom) - mPlotRect.top) * (1.0 - f);
    return std::isfinite(*y);
}

void ZGraphView::DrawGrid()
{
    ZBitmap& g = *mGridBitmap;
    const ZRect& r = mPlotRect;
    g.SetPenColor(mAxisColor);
    g.SetPenWidth(2);
    g.StrokeLine(ZPoint{r.left, r.top}, ZPoint{r.left, r.bottom});
    g.StrokeLine(ZPoint{r.left, r.bottom}, ZPoint{r.right, r.bottom});
    // The dotted grid needs a positive step; without one only the ticks are drawn.
    const bool dots = mTickLength >= 1;

    // Mark positions along an axis: every division of a linear axis (one mark at the axis's start
    // without divisions), or the values m x 10^e (e = 1..4, m = 1..9) within a logarithmic axis.
    auto marks = [](const ZGraphAxis& axis, auto&& linear, auto&& logarithmic) {
        // Tests the flag alone, so a logarithmic axis that Fraction places linearly still gets
        // decade marks: from 0 to 100 they are 10, 20 and so on up to 100, evenly spaced.
        if (axis.mLogarithmic)
        {
            // Candidates run from 10 to 90000, and those outside the axis are dropped. An axis
            // from 20 to 20000 keeps 28 marks: 8, 9, 9 and 2 from the four decades.
            for (int e = 1; e <= 4; ++e)
                for (int m = 1; m <= 9; ++m)
                {
                    const float v = float(m * std::pow(10.0, e));
                    if (axis.mMinimum <= v && v <= axis.mMaximum)
                        logarithmic(v);
                }
        }
        else if (axis.mDivisions == 0)
            linear(0, 1);
        else
            for (int32_t i = 0; i <= axis.mDivisions; ++i)
                linear(i, axis.mDivisions);
    };

    auto verticalMark = [&](int32_t y) {
        g.StrokeLine(ZPoint{r.left, y}, ZPoint{r.left + mTickLength, y});
        // Dots are one pixel long and start two tick lengths in, clear of the tick itself: with
        // left 4 and tick length 5, the tick spans 4 to 9 and the dots start at 14, 19, 24. The
        // 64-bit counter cannot overflow while stepping past the right edge.
        if (mVerticalAxis.mGrid && dots)
            for (int64_t x = int64_t(r.left) + 2 * int64_t(mTickLength); x < r.right; x += mTickLength)
                g.StrokeLine(ZPoint{int32_t(x), y}, ZPoint{int32_t(x + 1), y});
    };
    marks(
        mVerticalAxis,
        [&](int32_t i, int32_t divisions) {
            // Counts up from the bottom: with the rectangle from 4 to 54 and 5 divisions, mark 1
            // is at 54 - 10 = 44. The divisor is never 0, since an axis without divisions passes 0
            // and 1.
            verticalMark(Pixel(float(r.bottom) - float(i) * float(r.bottom - r.top) / float(divisions)));
        },
        [&](float v) {
            double y = 0;
            if (VerticalPosition(v, &y))
                verticalMark(Pixel(y));
        });

    auto horizontalMark = [&](int32_t x) {
        g.StrokeLine(ZPoint{x, r.bottom}, ZPoint{x, r.bottom - mTickLength});
        // Each dot extends one pixel down from y, hence the extra 1: with bottom 54 and tick
        // length 5, the first dot spans 43 to 44 and the next 38 to 39.
        if (mHorizontalAxis.mGrid && dots)
            for (int64_t y = int64_t(r.bottom) - 2 * int64_t(mTickLength) - 1; y > r.top; y -= mTickLength)
                g.StrokeLine(ZPoint{x, int32_t(y)}, ZPoint{x, int32_t(y + 1)});
    };
    marks(
        mHorizontalAxis,
        [&](int32_t i, int32_t divisions) {
            horizontalMark(Pixel(float(r.left) + float(i) * float(r.right - r.left) / float(divisions)));
        },
        [&](float v) {
            float x = 0;
            if (HorizontalPosition(v, &x))
                horizontalMark(Pixel(x));
        });
    mGridDrawn = 1;
}

void ZGraphView::DrawData()
{
    ZBitmap& c = *mCompositionBitmap;
    const ZRect& r = mPlotRect;
    // The mapped points; a point an axis cannot place is left out.
    std::vector<ZPoint> points;
    points.reserve(mPointCount);
    // Leaving a point out makes its neighbours adjacent, so a line plot runs straight across the
    // gap. Positions are floored before the cast so that -0.5 goes to -1 instead of 0.
    for (unsigned long i = 0; i < mPointCount; ++i)
    {
        float x = 0;
        double y = 0;
        if (HorizontalPosition(mX[i], &x) && VerticalPosition(mY[i], &y))
            points.push_back(ZPoint{Pixel(std::floor(x)), Pixel(std::floor(y))});
    }
    switch (mPlotType)
    {
    case kPlotLine:
        // Starts at the second point, so fewer than two usable points draw nothing.
        for (size_t i = 1; i < points.size(); ++i)
            c.StrokeLine(points[i - 1], points[i]);
        break;
    case kPlotFilled:
    {
        const double a = mVerticalAxis.mMinimum, b = mVerticalAxis.mMaximum;
        if (a == b)
            break;
        // Finds where the value 0 lies on a linear scale. For an axis from -1 to 3, a / (a - b) is
        // 0.25, which in a rectangle from 4 to 54 gives 41.5, cut to 41.
        const int32_t zero = Pixel(r.top + (double(r.bottom) - r.top) * (1.0 - a / (a - b)));
        c.SetPenWidth(2);
        c.SetPenColor(mAxisColor);
        c.StrokeLine(ZPoint{r.right, zero}, ZPoint{r.left, zero});
        c.SetPenWidth(1);
        c.SetPenColor(mPlotColor);
        // Runs left along the zero line, through the points in order and back to the right end,
        // closing the area between data and zero line.
        auto outline = [&] {
            c.ClearPath();
            c.MoveToPoint(ZPoint{r.right, zero});
            c.AddLineToPath(ZPoint{}, ZPoint{r.left, zero});
            for (const ZPoint& p : points)
                c.AddLineToPath(ZPoint{}, p);
            c.AddLineToPath(ZPoint{}, ZPoint{r.right, zero});
        };
        c.SetBrushColor(mFillColor);
        outline();
        c.FillPath();
        // The outline is built again for the stroke, so nothing depends on the path surviving
        // FillPath.
        outline();
        c.StrokePath();
        c.ClearPath();
        break;
    }
    case kPlotMarker:
    {
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        c.StrokeLine(ZPoint{w - 1, 0}, ZPoint{w - 1, h});
        break;
    }
    default:
        break;
    }
}

void ZGraphView::Draw(const ZRect&)
{
    if (!mGridBitmap || !mCompositionBitmap)
        return;
    if (!mGridDrawn)
        DrawGrid();
    ZBitmap& c = *mCompositionBitmap;
    // The composition bitmap is not cleared between passes. At alpha 100 of 255, the veil alone
    // leaves about 61% of an earlier plot after one pass and about 22% after three.
    c.SetBrushColor(ZColor{0, 0, 0, 100});
    c.FillRect(ZRect(0, 0, int32_t(c.Width()), int32_t(c.Height())));
    if (mBackgroundBitmap)
        c.DrawBitmap(mBackgroundBitmap.get(), ZPoint{0, 0}, 0.5f);
    c.DrawBitmap(mGridBitmap.get(), ZPoint{0, 0}, 1.0f);
    // DrawData relies on this pen for line and marker plots, so it has to be set first.
    c.SetPenColor(mPlotColor);
    c.SetPenWidth(1);
    c.SetAntiAliased(true);
    DrawData();
    DrawBitmap(mCompositionBitmap.get(), ZPoint{0, 0});
}

} // namespace orvel
