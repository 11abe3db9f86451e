// The equaliser's response graph: curve, handles and the handle drag.

#include "marlo/editor/ZFreqGraph.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZPath.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZDrawingContext.h"
#include "tessel/drawing/ZShading.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvel
{

namespace
{

constexpr float kTwoPi = 6.2831855f;
// The handle images are centred on the band's point by this fixed offset.
constexpr long kHandleOffset = 7;
// Without a handle strip each handle still answers presses over this square.
constexpr long kDefaultHandleSize = 15;
// The smallest squared magnitude the curve shows (-300 dB): a pass band's zero at omega 0 would
// otherwise give minus infinity.
constexpr double kLeastPower = 1.0e-30;
constexpr unsigned long kControlKey = 0x10;
// The graph's own message: end the host's edits of the gesture that just finished.
constexpr long kReleaseEdits = 0x6D464772; // 'mFGr'

// Truncation toward zero into a range pixel sums can hold; not-a-number gives 0.
long Trunc(double v)
{
    // Tested first because fmin and fmax drop a not-a-number argument: the clamp below would turn
    // it into 1e9 instead of 0.
    if (std::isnan(v))
        return 0;
    // Clamped before the conversion, since converting a double beyond long's range is undefined. A
    // billion also fits int32_t with room left for the small offsets callers add before Pt narrows
    // the result.
    return long(std::fmax(-1.0e9, std::fmin(1.0e9, v)));
}

ZPoint Pt(long x, long y)
{
    return ZPoint{int32_t(x), int32_t(y)};
}

// The context skips a colour equal to the one it stored last, although restoring a saved graphics
// state (as every view's draw pass does) may have put another one into effect since: passing through
// a different colour first makes sure the wanted one reaches the pass being drawn.
ZColor Other(const ZColor& c)
{
    // Flipping all eight bits of red gives a different value whatever red was: 110 (0x6E) becomes
    // 145 (0x91).
    return ZColor{uint8_t(c.red ^ 0xFF), c.green, c.blue, c.alpha};
}

void ApplyPen(ZDrawingContext& context, const ZColor& c)
{
    context.SetPenColor(Other(c));
    context.SetPenColor(c);
}

void ApplyBrush(ZDrawingContext& context, const ZColor& c)
{
    context.SetBrushColor(Other(c));
    context.SetBrushColor(c);
}

long PluginElementId(const boost::shared_ptr<ZElement>& element)
{
    // Zero stands for "no element" here, and Touch skips it.
    return element ? element->ElementID() : 0;
}

} // namespace

ZFreqGraph::ZFreqGraph(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZGraphAxisView(element, looper)
{
    if (element)
    {
        // The count is capped because the handle strip is cut into kMostBands cells
        // (CalculateMarkerRect), so a higher band would have no image.
        if (element->HasAttr("numberbands"))
            mNumBands = std::min<long>(element->GetInt32("numberbands"), kMostBands);
        // A count below one draws no handle and no band; the curve stays flat.
        if (mNumBands < 0)
            mNumBands = 0;
        const long bitmaps = element->NumChildElements("bitmap");
        for (long i = 0; i < bitmaps; i++)
        {
            boost::shared_ptr<ZXMLElement> child = element->GetChildElement("bitmap", int(i));
            if (!child)
                continue;
            // Stays null for a "type" not matched below, and that child is then skipped. If two
            // children share a type, the later one replaces the earlier bitmap.
            boost::shared_ptr<ZBitmap>* field = nullptr;
            if (child->IsValue("type", "graphmarkerson"))
                field = &mMarkerBitmap;
            else if (child->IsValue("type", "100label"))
                field = &mLabel100Bitmap;
            else if (child->IsValue("type", "1klabel"))
                field = &mLabel1kBitmap;
            else if (child->IsValue("type", "10klabel"))
                field = &mLabel10kBitmap;
            boost::shared_ptr<ZString> id = child->GetZString("id");
            if (field && id)
                field->reset(new ZBitmap(id, App()));
        }
        if (boost::shared_ptr<ZXMLElement> line = element->GetChildElement("plotlinecolor", 0))
            mPlotLineColor = ZColor(line);
        if (boost::shared_ptr<ZXMLElement> fill = element->GetChildElement("plotfillcolor", 0))
            mPlotFillColor = ZColor(fill);
    }
    // These five vectors keep this size from here on; Detach empties their entries but not the
    // vectors. That is why the other methods may index them with a band number checked only
    // against mNumBands, and must then test the entry for null.
    mFreqElements.resize(size_t(mNumBands));
    mGainElements.resize(size_t(mNumBands));
    mQElements.resize(size_t(mNumBands));
    mTypeElements.resize(size_t(mNumBands));
    mBypassElements.resize(size_t(mNumBands));
    mNumPoints = kPointsPerBand * mNumBands;
    // Zeros until a document is bound: a draw before that shows a flat curve.
    mPlotFrequencies.assign(size_t(mNumPoints), 0.0f);
    mPlotOmegas.assign(size_t(mNumPoints), 0.0f);
    mPlotValues.assign(size_t(mNumPoints), 0.0f);
    // No band element is bound yet, so this call returns at once and the zeros stay; DocumentSet
    // makes the call that fills the frequencies.
    CalculatePlotFrequencies();
    CalculatePlotValues();
    mXAxisLogarithmic = true;
    mXAxisMinutes = false;
}

ZFreqGraph::~ZFreqGraph()
{
    // The host's edits are ended directly, not by ReleaseAfterReports, since a posted message
    // would need this object to handle it. Unbind then takes the view out of the elements' target
    // lists, which would otherwise still hold a pointer to it.
    ReleaseTouched();
    Unbind();
}

// Looks up one band's element in the document by name: "Freq%d" with band 2 asks for "Freq2". The
// format must hold exactly one %d, matching the single int passed. The result is null without a
// document or when the lookup fails.
boost::shared_ptr<ZElement> ZFreqGraph::Element(const char* format, long band) const
{
    boost::shared_ptr<ZElement> found;
    ZDocument* document = const_cast<ZFreqGraph*>(this)->Document();
    if (!document)
        return found;
    char name[64];
    std::snprintf(name, sizeof name, format, int(band));
    // On failure the result is reset, so the caller gets null whatever the lookup left in the
    // output argument.
    if (!document->GetElement(ZString(name), found))
        found.reset();
    return found;
}

void ZFreqGraph::Unbind()
{
    // The list holds shared pointers, so the elements still exist here even if their document has
    // let go of them.
    for (const boost::shared_ptr<ZElement>& element : mBoundElements)
        element->RemoveTarget(this);
    // Emptying the list makes a second call harmless, as when the destructor runs after
    // DocumentClosed.
    mBoundElements.clear();
}

void ZFreqGraph::Detach()
{
    // A drag ends before its elements go, so the host's open edits are closed and a later mouse
    // move finds no dragged band.
    EndDrag();
    Unbind();
    std::fill(mFreqElements.begin(), mFreqElements.end(), nullptr);
    std::fill(mGainElements.begin(), mGainElements.end(), nullptr);
    std::fill(mQElements.begin(), mQElements.end(), nullptr);
    std::fill(mTypeElements.begin(), mTypeElements.end(), nullptr);
    std::fill(mBypassElements.begin(), mBypassElements.end(), nullptr);
}

void ZFreqGraph::DocumentSet()
{
    // A new binding replaces the old one: the view stays a target of each element once, and of no
    // element of a document it no longer shows.
    Detach();
    if (!Document())
        return;
    // Registers the view once per element, even if two names lead to the same one; Unbind can then
    // undo it with a single RemoveTarget for each entry.
    auto bind = [this](const boost::shared_ptr<ZElement>& element) {
        if (!element || std::find(mBoundElements.begin(), mBoundElements.end(), element) != mBoundElements.end())
            return;
        mBoundElements.push_back(element);
        element->AddTarget(this);
    };
    for (long i = 0; i < mNumBands; i++)
    {
        mFreqElements[size_t(i)] = Element("Freq%d", i);
        bind(mFreqElements[size_t(i)]);
        mGainElements[size_t(i)] = Element("Gain%d", i);
        bind(mGainElements[size_t(i)]);
        mQElements[size_t(i)] = Element("Q%d", i);
        bind(mQElements[size_t(i)]);
        mTypeElements[size_t(i)] = Element("filter type %d", i);
        bind(mTypeElements[size_t(i)]);
        mBypassElements[size_t(i)] = Element("filter bypass %d", i);
        bind(mBypassElements[size_t(i)]);
    }
    // The frequencies come first: CalculatePlotValues reads the omegas that this call fills in.
    CalculatePlotFrequencies();
    CalculatePlotValues();
    // Band 0 sets the axes for the whole graph; without its elements the axes keep their ranges.
    if (mNumBands > 0 && mFreqElements[0])
    {
        // The axis is kept as a minimum and a span, not two ends: 20 to 20000 is stored as range
        // 19980 and minimum 20, and the drawing code adds the two to get the upper end.
        SetXAxisRange(mFreqElements[0]->Max() - mFreqElements[0]->Min());
        SetXAxisMin(mFreqElements[0]->Min());
    }
    if (mNumBands > 0 && mGainElements[0])
    {
        SetYAxisRange(mGainElements[0]->Max() - mGainElements[0]->Min());
        SetYAxisMin(mGainElements[0]->Min());
    }
}

void ZFreqGraph::DocumentClosed()
{
    Detach();
}

void ZFreqGraph::DetachedFromWindow()
{
    // The mouse-up of a drag may not arrive once the view has left its window, so the drag ends
    // here. The element bindings stay, as the document is still the same.
    EndDrag();
}

void ZFreqGraph::HandleElementChanged(long)
{
    // The argument is ignored and the whole curve is worked out again, because each plotted value
    // is a sum over the bands and one band's old share is not kept apart.
    CalculatePlotValues();
    // The curve stays inside the frame and the handles within their reach of it: the axes' labels
    // round it do not change and are not drawn again.
    const ZRect b = Bounds();
    Invalidate(ZRect(std::max(b.left, int32_t(mGraphFrame.left - kHandleReach)),
                     std::max(b.top, int32_t(mGraphFrame.top - kHandleReach)),
                     std::min(b.right, int32_t(mGraphFrame.right + kHandleReach)),
                     std::min(b.bottom, int32_t(mGraphFrame.bottom + kHandleReach))));
}

// Spreads the plot points evenly on a logarithmic scale over band 0's frequency range, whose
// minimum must be above zero. From 20 to 20000 the ratio is 1000, or three decades; four points
// would have step 1 and lie at 20, 200, 2000 and 20000.
void ZFreqGraph::CalculatePlotFrequencies()
{
    ZElement* freq0 = mFreqElements.empty() ? nullptr : mFreqElements[0].get();
    if (!freq0 || mNumPoints < 1)
        return;
    const float fmin = freq0->Min(), fmax = freq0->Max();
    const float ratio = fmax / fmin;
    // There is one interval fewer than there are points, which puts the last point at the maximum.
    // A single point has no interval, and the test avoids dividing by zero.
    const float step = mNumPoints > 1 ? float(std::log10(double(ratio)) / double(mNumPoints - 1)) : 0.0f;
    for (long j = 0; j < mNumPoints; j++)
    {
        const float f = float(double(fmin) * std::pow(10.0, double(step * float(j))));
        mPlotFrequencies[size_t(j)] = f;
        mPlotOmegas[size_t(j)] = f * kTwoPi;
    }
}

// Works out each active band's squared magnitude at the plot's omegas and adds it up in decibels.
// Bands in series multiply their magnitudes, so their decibel values add.
void ZFreqGraph::CalculatePlotValues()
{
    if (!Document())
        return;
    // The loop below adds to these values, so they must start from zero on each call.
    std::fill(mPlotValues.begin(), mPlotValues.end(), 0.0f);
    for (long i = 0; i < mNumBands; i++)
    {
        const size_t band = size_t(i);
        ZElement* freq = mFreqElements[band].get();
        ZElement* q = mQElements[band].get();
        ZElement* gain = mGainElements[band].get();
        ZElement* bypass = mBypassElements[band].get();
        ZElement* type = mTypeElements[band].get();
        // A band without a bypass element counts as bypassed and adds nothing.
        if (!bypass || bypass->GetDiscrete() != 0)
            continue;
        const float g = gain ? gain->GetZFloat() / 20.0f : 0.0f;
        // A is the fourth root of the band's full power gain, 10^(dB/40). For +12 dB, g is 0.6 and
        // A about 2.0; at a peak's centre the power is A^4, about 15.8, which is +12 dB again.
        const float A = float(std::sqrt(std::pow(10.0, double(g))));
        const float Q = q ? q->GetZFloat() : 2.0f;
        const float w0 = freq ? freq->GetZFloat() * kTwoPi : 0.0f;
        // The shelf term has no real value when (A^2 + 1)/Q < (A - 1)^2 (steep shelves at large
        // gains, +24 dB with Q 2 for one): the radicand is held at 0 there, as the band filter does,
        // so the curve follows what the filter plays instead of turning into not-a-number.
        const float radicand = (A * A + 1.0f) / Q - (A - 1.0f) * (A - 1.0f);
        // For +24 dB with Q 2, A is about 3.98: (15.85 + 1) / 2 = 8.42, less 2.98^2 = 8.89, is
        // below zero, so beta is 0.
        const float beta = radicand > 0.0f ? std::sqrt(radicand) : 0.0f;
        // Without a type element the band counts as choice 1, the peak. A value outside 1 to 5
        // leaves the curve as it is.
        const long choice = type ? type->GetDiscrete() : 1;
        if (choice < 1 || choice > 5)
            continue;
        const float w02 = w0 * w0;
        for (long j = 0; j < mNumPoints; j++)
        {
            const float w = mPlotOmegas[size_t(j)];
            const float w2 = w * w;
            double num = 1.0, den = 1.0;
            switch (choice)
            {
            case 1:
            {
                // The peak: at w equal to w0 the term d vanishes and num / den is A^4, the full
                // gain. Far from w0 the d terms dominate both sums and the ratio tends to 1, which
                // is 0 dB.
                const float a = A * w0 * w / Q, b = w0 * w / (Q * A), d = w02 - w2;
                num = double(a * a) + double(d * d);
                den = double(b * b) + double(d * d);
                break;
            }
            case 2:
            case 3:
            {
                // Choice 2 is the low shelf: at w near 0 the power is A^2 * A^2 = A^4, and far
                // above w0 it is A^2 / A^2 = 1. Choice 3 swaps top and bottom, which moves the
                // gain to the high end.
                const float high = A * w02 - w2, low = w02 - A * w2, bw = beta * beta * w02 * w2;
                const float top = choice == 2 ? high : low, bottom = choice == 2 ? low : high;
                num = double(A * A) * (double(top * top) + double(bw));
                den = double(bottom * bottom) + double(bw);
                break;
            }
            default:
            {
                // Choice 4 is the low pass, with w0^4 on top, and choice 5 the high pass, with
                // w^4. Both ignore the gain; at w equal to w0 the power is Q^2, so Q 2 gives about
                // +6 dB there.
                const float d = w02 - w2, e = w0 * w / Q;
                num = choice == 4 ? double(w02 * w02) : double(w2 * w2);
                den = double(d * d) + double(e * e);
                break;
            }
            }
            // Zero over zero counts as no change (0 dB). Another value over zero becomes infinity,
            // which the cap below brings down to 1e30, or +300 dB.
            double power = den > 0.0 ? num / den : (num > 0.0 ? HUGE_VAL : 1.0);
            // The comparison is negated so that not-a-number, for which every comparison is false,
            // enters the branch as well and becomes 0 dB.
            if (!(power >= kLeastPower))
                power = std::isnan(power) ? 1.0 : kLeastPower;
            const float r = float(std::fmin(power, 1.0e30));
            mPlotValues[size_t(j)] = float(10.0 * std::log10(double(r)) + double(mPlotValues[size_t(j)]));
        }
    }
}

void ZFreqGraph::Draw(const ZRect& area)
{
    // Painted from back to front: the background fills the frame, so the grid, the curve and the
    // handles must follow it, with the handles on top.
    DrawGraphBackground(area);
    DrawAxis(area);
    DrawPlot(area);
    DrawMarkers(area);
}

// Picks the distance between gain rows: the smallest of 1, 2, 3, 6, 12 and so on whose rows are at
// least kLeastRowSpacing pixels apart. A range of 48 over 240 pixels has 5 pixels per unit; were
// the limit 20 pixels, 3 would give 15 and 6 would give 30, so the step is 6. It returns 0 for an
// empty range or frame, and DrawAxis then draws no rows.
float ZFreqGraph::GainStep() const
{
    const long h = long(mGraphFrame.bottom) - mGraphFrame.top;
    if (!(mYAxisRange > 0.0f) || h <= 0)
        return 0.0f;
    const float pixelsPerUnit = float(h) / mYAxisRange;
    for (float candidate : {1.0f, 2.0f, 3.0f})
        if (candidate * pixelsPerUnit >= float(kLeastRowSpacing))
            return candidate;
    // Then 6, 12, 24 ... until the rows are far enough apart or one step spans the range.
    float step = 6.0f;
    for (; step * pixelsPerUnit < float(kLeastRowSpacing) && step < mYAxisRange; step *= 2.0f)
        ;
    return step;
}

long ZFreqGraph::GainRow(float gain) const
{
    const long h = long(mGraphFrame.bottom) - mGraphFrame.top;
    // The top of the range lies at the frame's top. With -20 to +20 over 200 pixels from y 10, a
    // gain of 10 is three quarters up: 200 * 0.25 + 10 = 60. DrawPlot places the curve on a linear
    // axis with the same formula, so the two must change together.
    return Trunc(double(h) * (1.0 - double((gain - mYAxisMin) / mYAxisRange)) + double(mGraphFrame.top));
}

long ZFreqGraph::FrequencyColumn(float frequency) const
{
    const long w = long(mGraphFrame.right) - mGraphFrame.left;
    // Needs an axis minimum above zero and a range above zero, or the logarithms have no usable
    // value. With 20 to 20000 over 300 pixels from x 50, 200 Hz is one decade of three and lands
    // at x 150.
    const float invX = float(1.0 / std::log10(double((mXAxisRange + mXAxisMin) / mXAxisMin)));
    return Trunc(std::log10(double(frequency / mXAxisMin)) * double(invX) * double(w) + double(mGraphFrame.left));
}

std::vector<float> ZFreqGraph::LabelledFrequencies() const
{
    std::vector<float> out;
    const float fmin = mXAxisMin, fmax = mXAxisMin + mXAxisRange;
    if (!(fmin > 0.0f) || !(fmax > fmin))
        return out;
    out.push_back(fmin);
    // Starts at the power of ten at or below the minimum. For 20 to 20000 the list becomes 20, 50,
    // 100, 200, 500 and so on up to 10000, then 20000.
    for (double decade = std::pow(10.0, std::floor(std::log10(double(fmin)))); decade <= double(fmax); decade *= 10.0)
        for (double m : {1.0, 2.0, 5.0})
        {
            const float f = float(m * decade);
            // Strict on both sides, because the two ends are added separately and would otherwise
            // appear twice.
            if (f > fmin && f < fmax)
                out.push_back(f);
        }
    out.push_back(fmax);
    return out;
}

std::string ZFreqGraph::GainLabel(float gain)
{
    char text[32];
    // Values this close to zero are caught first, as the signed format would print "+0" or "-0".
    if (std::fabs(gain) < 0.001f)
        return "0";
    const bool whole = std::fabs(gain - std::round(gain)) < 0.001f;
    std::snprintf(text, sizeof text, whole ? "%+.0f" : "%+.1f", double(gain));
    return text;
}

std::string ZFreqGraph::FrequencyLabel(float frequency)
{
    char text[32];
    // %g drops trailing zeros: 1000 gives "1K", 12500 gives "12.5K" and 50 gives "50".
    if (frequency >= 1000.0f)
        std::snprintf(text, sizeof text, "%gK", double(frequency / 1000.0f));
    else
        std::snprintf(text, sizeof text, "%g", double(frequency));
    return text;
}

namespace
{

const ZColor kFrameEdgeColor(110, 118, 130, 255);
const ZColor kTickColor(150, 158, 170, 255);
// An alpha of 28 out of 255, about 11 percent, lets the gradient show through the grid; the zero
// line's 60, about 24 percent, stands out from it.
const ZColor kGridColor(255, 255, 255, 28);
const ZColor kZeroLineColor(255, 255, 255, 60);
const ZColor kLabelColor(190, 196, 204, 255);

void Line(ZBitmap& bitmap, long x1, long y1, long x2, long y2)
{
    bitmap.StrokeLine(Pt(x1, y1), Pt(x2, y2));
}

} // namespace

void ZFreqGraph::DrawGraphBackground(const ZRect&)
{
    const long w = long(mGraphFrame.right) - mGraphFrame.left, h = long(mGraphFrame.bottom) - mGraphFrame.top;
    // The gradient is painted once and reused by later draws. Without a context or with an empty
    // frame nothing is stored, so the next draw tries again.
    if (!mBackgroundBitmap)
    {
        boost::shared_ptr<ZDrawingContext> context = DrawingContext();
        if (!context || w <= 0 || h <= 0)
            return;
        boost::shared_ptr<ZBitmap> background(new ZBitmap(w, h, context, true, false));
        background->SetBrushColor(ZColor(0, 0, 0, 255));
        background->FillRect(background->Bounds());
        background->SetClippingRect(background->Bounds());
        const auto shading = ZLinearGradientShader::Create(mGradientStartColor, mGradientEndColor, 0.5f, 0.5f);
        // The gradient's line runs from the bottom of the frame up to its top.
        background->DrawShading(ZShader(Pt(0, h), Pt(0, 0), shading), background->Bounds());
        // Stored after the painting is complete, so an exception on the way leaves the member null
        // and not half painted.
        mBackgroundBitmap = background;
    }
    DrawBitmap(mBackgroundBitmap.get(), ZPoint{mGraphFrame.left, mGraphFrame.top});
}

void ZFreqGraph::DrawAxis(const ZRect&)
{
    // Grid, ticks and labels are drawn once into a bitmap as large as the view, since the labels
    // lie outside the frame. While that bitmap is kept, a new range, frame or font does not show
    // in it.
    if (!mAxisBitmap)
    {
        boost::shared_ptr<ZDrawingContext> context = DrawingContext();
        const long Wv = Width(), Hv = Height();
        const long L = mGraphFrame.left, T = mGraphFrame.top, R = mGraphFrame.right, B = mGraphFrame.bottom;
        if (!context || Wv <= 0 || Hv <= 0 || R <= L || B <= T)
            return;
        mAxisBitmap.reset(new ZBitmap(Wv, Hv, context, true, false));
        ZBitmap& bm = *mAxisBitmap;
        bm.SetPenWidth(1);
        bm.SetFont(Font());
        bm.SetAntiAliased(false);

        // Gain rows, bottom to top.
        const float step = GainStep();
        if (step > 0.0f && !mYAxisLogarithmic)
        {
            const float top = mYAxisMin + mYAxisRange;
            // The small addition guards against rounding: a quotient of 7.9999 for eight steps
            // would otherwise be cut to 7 and lose the top row.
            const long count = Trunc(double(mYAxisRange / step) + 0.001);
            for (long i = 0; i <= count; i++)
            {
                const float gain = mYAxisMin + float(i) * step;
                if (gain > top + 0.001f)
                    break;
                const long y = GainRow(gain);
                bm.SetAntiAliased(false);
                bm.SetPenColor(kTickColor);
                Line(bm, L - 5, y, L - 2, y);
                // Rows on the frame's top and bottom edges get a tick and a label but no dotted
                // line.
                if (y > T && y < B)
                {
                    bm.SetPenColor(std::fabs(gain) < 0.001f ? kZeroLineColor : kGridColor);
                    for (long x = L; x < R; x += 4)
                        Line(bm, x, y, x + 1, y);
                }
                const ZString label(GainLabel(gain).c_str());
                const long th = StringHeight(label);
                bm.SetPenColor(kLabelColor);
                // Centred on its row, and ending kHandleReach short of the frame so that a handle
                // at the left edge does not cover it.
                const ZRect r(0, int32_t(y - th / 2), int32_t(L - kHandleReach - 1), int32_t(y - th / 2 + th));
                bm.DrawString(label, r, false, kZStringAlignRight, true);
            }
        }

        // Frequency columns: a dotted line at each 1-9 x 10^n inside the range.
        const float fmin = mXAxisMin, fmax = mXAxisMin + mXAxisRange;
        if (fmin > 0.0f && fmax > fmin)
        {
            for (double decade = std::pow(10.0, std::floor(std::log10(double(fmin)))); decade <= double(fmax);
                 decade *= 10.0)
                for (int m = 1; m <= 9; m++)
                {
                    const float f = float(double(m) * decade);
                    // The first decade can begin below the range: from 20, the values 10 and 20
                    // are skipped and 30 is the first line.
                    if (f <= fmin || f >= fmax)
                        continue;
                    const long x = FrequencyColumn(f);
                    bm.SetAntiAliased(false);
                    bm.SetPenColor(kGridColor);
                    for (long y = B - 2; y > T; y -= 3)
                        Line(bm, x, y, x, y + 1);
                    bm.SetPenColor(kTickColor);
                    // Powers of ten get the longer tick.
                    Line(bm, x, B + 1, x, B + (m == 1 ? 4 : 2));
                }
            const long labelTop = B + kHandleReach + 1;
            const std::vector<float> labelled = LabelledFrequencies();
            // Far enough left that the first label passes the spacing test below.
            long lastRight = -1000000;
            for (size_t i = 0; i < labelled.size(); i++)
            {
                const ZString label(FrequencyLabel(labelled[i]).c_str());
                const long tw = StringWidth(label), th = StringHeight(label);
                const long centre = FrequencyColumn(labelled[i]);
                // Centred under its column; the last one ends at the view's edge at the latest.
                long left = std::min(centre - tw / 2, Wv - tw);
                // A label that would touch the one before it is left out.
                if (left < lastRight + 4)
                    continue;
                lastRight = left + tw;
                bm.SetPenColor(kLabelColor);
                const long slack = 20;
                // Widened equally on both sides, so centring keeps the text where left puts it
                // while leaving room if it comes out wider than measured.
                const ZRect r(int32_t(left - slack), int32_t(labelTop), int32_t(left + tw + slack),
                              int32_t(labelTop + th));
                bm.DrawString(label, r, false, kZStringAlignCenter, true);
            }
        }

        // The frame's left and bottom edges, which stop at its corner.
        bm.SetAntiAliased(false);
        bm.SetPenColor(kFrameEdgeColor);
        Line(bm, L - 1, T, L - 1, B);
        Line(bm, L - 1, B, R, B);
    }
    DrawBitmap(mAxisBitmap.get(), ZPoint{0, 0});
}

void ZFreqGraph::DrawPlot(const ZRect&)
{
    if (!mDrawingContext || mNumPoints < 1)
        return;
    const ZRect r = GetGraphRect();
    const long h = long(r.bottom) - r.top, w = long(r.right) - r.left;
    const float invX = float(1.0 / std::log10(double((mXAxisRange + mXAxisMin) / mXAxisMin)));
    // Read in the logarithmic branch alone. On a linear axis from -24 to +24 the quotient is -1
    // and this is not-a-number, which does no harm as long as that branch is not taken.
    const float invY = float(1.0 / std::log10(double((mYAxisRange + mYAxisMin) / mYAxisMin)));
    // Puts the clipping and colours back when the method ends, so they do not reach the handles
    // drawn next.
    ZDrawingContext::ZSaveGraphicsState saved(mDrawingContext);
    mDrawingContext->SetClippingRect(r);
    SetPenWidth(2);
    ApplyPen(*mDrawingContext, PenColor());
    const long y0 = Trunc(double(h) * double(std::fabs(mYAxisMin / mYAxisRange)) + double(r.top));
    StrokeLine(Pt(r.right, y0), Pt(r.left, y0));
    SetPenWidth(1);
    ZPath path;
    // The outline goes from right to left along y0, back along the curve and down to its start, so
    // one path serves for both the fill and the stroke.
    path.MoveToPoint(Pt(r.right, y0));
    path.AddLine(Pt(r.left, y0));
    for (long j = 0; j < mNumPoints; j++)
    {
        const float value = mPlotValues[size_t(j)];
        // Before a document is bound the frequencies are 0 and the logarithm is minus infinity;
        // Trunc turns that into a finite column far to the left, outside the clipping.
        const long x = Trunc(std::log10(double(mPlotFrequencies[size_t(j)] / mXAxisMin)) * double(invX) * double(w) +
                             double(r.left));
        long y;
        if (mYAxisLogarithmic)
            y = Trunc(double(h) * (1.0 - std::log10(double(value / mYAxisMin)) * double(invY)) + double(r.top));
        else
            y = Trunc(double(h) * (1.0 - double((value - mYAxisMin) / mYAxisRange)) + double(r.top));
        path.AddLine(Pt(x, y));
    }
    path.AddLine(Pt(r.right, y0));
    SetBrushColor(mPlotFillColor);
    ApplyBrush(*mDrawingContext, mPlotFillColor);
    ClearPath();
    AddPathToPath(path);
    FillPath();
    SetPenColor(mPlotLineColor);
    ApplyPen(*mDrawingContext, mPlotLineColor);
    ClearPath();
    AddPathToPath(path);
    StrokePath();
}

void ZFreqGraph::DrawMarkers(const ZRect&)
{
    if (!mDrawingContext || !mMarkerBitmap)
        return;
    // A handle is whole wherever its band lies, also at the ends of the ranges: the frame leaves room
    // for half a handle round it, inside the view.
    ZDrawingContext::ZSaveGraphicsState saved(mDrawingContext);
    mDrawingContext->SetClippingRect(Bounds());
    for (long i = 0; i < mNumBands; i++)
    {
        const ZRect r = CalculateMarkerRect(i);
        const long hw = long(r.right) - r.left, hh = long(r.bottom) - r.top;
        // Each band has its own cell in the strip: with cells 15 pixels wide, band 2 is copied
        // from x 30 to 45.
        DrawBitmap(mMarkerBitmap.get(), ZRect(int32_t(i * hw), 0, int32_t((i + 1) * hw), int32_t(hh)), r);
    }
}

// Gives the handle's place in the view from the band's current frequency and gain. Drawing, hit
// testing and the drag's offset all use it, so the handle seen is the one that answers.
// MoveIndicator is its inverse and must stay in step with it.
ZRect ZFreqGraph::CalculateMarkerRect(long band) const
{
    long hw = kDefaultHandleSize, hh = kDefaultHandleSize;
    if (mMarkerBitmap && mMarkerBitmap->Width() > 0)
    {
        hw = mMarkerBitmap->Width() / kMostBands;
        hh = mMarkerBitmap->Height();
    }
    // A band without both elements still gets a rectangle of the handle's size, at the view's
    // origin; callers that go on to change values test the elements themselves.
    if (band < 0 || band >= mNumBands || !mFreqElements[size_t(band)] || !mGainElements[size_t(band)])
        return ZRect(0, 0, int32_t(hw), int32_t(hh));
    const boost::shared_ptr<ZElement>& freq = mFreqElements[size_t(band)];
    const boost::shared_ptr<ZElement>& gain = mGainElements[size_t(band)];
    const ZRect g = mGraphFrame;
    const long w = long(g.right) - g.left, h = long(g.bottom) - g.top;
    const float fmin = freq->Min(), fmax = freq->Max();
    // Measured on the band's own range, not the axis: at 200 Hz between 20 and 20000 the fraction
    // is 1/3, so a frame 300 pixels wide puts the point 100 pixels in.
    const float fraction = float(std::log10(double(freq->GetZFloat() / fmin)) / std::log10(double(fmax / fmin)));
    const long x = Trunc(double(fraction * float(w)));
    const float gmin = gain->Min(), gmax = gain->Max();
    const long y = Trunc(double((gmax - gain->GetZFloat()) / (gmax - gmin) * float(h)));
    const long left = g.left + x - kHandleOffset, top = g.top + y - kHandleOffset;
    return ZRect(int32_t(left), int32_t(top), int32_t(left + hw), int32_t(top + hh));
}

long ZFreqGraph::FindBand(const ZPoint& p)
{
    for (long i = 0; i < mNumBands; i++)
    {
        const ZRect r = CalculateMarkerRect(i);
        // All four edges count as inside, and where handles overlap the lowest band number is
        // taken.
        if (r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom)
            return i;
    }
    return -1;
}

void ZFreqGraph::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != kReleaseEdits)
    {
        ZGraphAxisView::HandleZMessage(message);
        return;
    }
    // The flag may have been cleared since the message was posted, by Touch or EndDrag ending the
    // edits early; the message then has nothing left to do.
    if (mReleaseQueued)
        ReleaseTouched();
}

void ZFreqGraph::ReleaseAfterReports()
{
    if (mTouched.empty() || mReleaseQueued)
        return;
    // At most one release is pending. Posting it, and not releasing here, lets messages already
    // waiting be handled before the host's edit ends.
    mReleaseQueued = true;
    PostZMessage(kReleaseEdits);
}

void ZFreqGraph::Touch(const std::vector<boost::shared_ptr<ZElement>>& elements)
{
    // A gesture's edits still waiting to end do so before the next gesture's begin.
    if (mReleaseQueued)
        ReleaseTouched();
    auto* plugin = dynamic_cast<ZPlugin*>(App());
    for (const boost::shared_ptr<ZElement>& element : elements)
    {
        const long id = PluginElementId(element);
        if (!id || std::find(mTouched.begin(), mTouched.end(), id) != mTouched.end())
            continue;
        // Noted before the host is called, so a nested call would not begin the same edit twice.
        // Repeated calls in one gesture also find the id here and begin nothing new.
        mTouched.push_back(id);
        if (plugin)
            plugin->TouchControl(id);
    }
}

void ZFreqGraph::ReleaseTouched()
{
    mReleaseQueued = false;
    if (mTouched.empty())
        return;
    std::vector<long> touched;
    // The list is emptied before the host is called, so a nested call finds nothing left and no
    // control is released twice.
    touched.swap(mTouched);
    if (auto* plugin = dynamic_cast<ZPlugin*>(App()))
        for (long id : touched)
            plugin->ReleaseControl(id);
}

void ZFreqGraph::EndDrag()
{
    // A press on a disabled band sets mDragBand without starting tracking, hence the second test.
    if (mDragBand >= 0 && MouseTracking())
        SetMouseTracking(false, true);
    mDragBand = -1;
    // Released at once and not by message, as the view may be losing its document or window.
    ReleaseTouched();
}

void ZFreqGraph::MouseDown(const ZPoint& p, unsigned long)
{
    const long band = FindBand(p);
    if (band < 0)
        return;
    // Set before the checks below, so a press on a handle that cannot move still holds off the
    // wheel until the button is released.
    mDragBand = band;
    const boost::shared_ptr<ZElement>& freq = mFreqElements[size_t(band)];
    const boost::shared_ptr<ZElement>& gain = mGainElements[size_t(band)];
    // Dragging writes both values: a band without either, or with its frequency disabled, stays put.
    if (!freq || !gain || !freq->IsUIEnabled())
        return;
    SetMouseTracking(true, true);
    // The host hears one edit of each value for the whole drag, before the first value it writes.
    Touch({gain, freq});
    const ZRect r = CalculateMarkerRect(band);
    // The distance from the band's point to the pointer, which MoveIndicator takes off again so
    // that the handle does not jump to the pointer. With the handle's left edge at 93 and a press
    // at 103, it is 103 - 93 - 7 = 3.
    mDragOffsetX = long(p.x) - r.left - kHandleOffset;
    mDragOffsetY = long(p.y) - r.top - kHandleOffset;
    MoveIndicator(band, p);
}

void ZFreqGraph::MouseMoved(const ZPoint& p, unsigned long)
{
    if (mDragBand < 0 || mDragBand >= mNumBands)
        return;
    const boost::shared_ptr<ZElement>& freq = mFreqElements[size_t(mDragBand)];
    // Tested again on each move, because the element may have been disabled since the press.
    if (freq && mGainElements[size_t(mDragBand)] && freq->IsUIEnabled())
        MoveIndicator(mDragBand, p);
}

void ZFreqGraph::MouseUp(const ZPoint& p, unsigned long)
{
    if (mDragBand >= 0 && mDragBand < mNumBands)
    {
        const boost::shared_ptr<ZElement>& freq = mFreqElements[size_t(mDragBand)];
        if (freq && mGainElements[size_t(mDragBand)] && freq->IsUIEnabled())
        {
            SetMouseTracking(false, true);
            MoveIndicator(mDragBand, p);
        }
    }
    mDragBand = -1;
    // Comes after the last MoveIndicator, so the final values are written while the host's edits
    // are still open. If nothing was touched, it does nothing.
    ReleaseAfterReports();
}

void ZFreqGraph::MouseWheelMoved(const ZPoint& p, unsigned long modifiers, unsigned short, long delta)
{
    if (mDragBand >= 0 || delta == 0)
        return;
    const long band = FindBand(p);
    if (band < 0)
        return;
    const boost::shared_ptr<ZElement>& q = mQElements[size_t(band)];
    if (!q || !q->IsUIEnabled())
        return;
    // Eight units of delta double Q, and the control key makes the step ten times finer. From Q 2,
    // a delta of 8 gives 4, or about 2.14 with the key held; the result is then kept inside the
    // element's range.
    const double steps = (modifiers & kControlKey) ? double(delta) / 80.0 : double(delta) / 8.0;
    const float value = std::clamp(float(double(q->GetZFloat()) * std::pow(2.0, steps)), q->Min(), q->Max());
    Touch({q});
    q->SetZFloat(value, false, nullptr);
    ReleaseAfterReports();
}

void ZFreqGraph::MoveIndicator(long band, const ZPoint& p)
{
    if (band < 0 || band >= mNumBands)
        return;
    // Copies, not references: the writes below notify listeners, and the elements must outlive the
    // call even if one of those clears the band's entries.
    const boost::shared_ptr<ZElement> freq = mFreqElements[size_t(band)];
    const boost::shared_ptr<ZElement> gain = mGainElements[size_t(band)];
    if (!freq || !gain)
        return;
    const ZRect r = mGraphFrame;
    const float ty = float(long(p.y) - mDragOffsetY - r.top) / float(long(r.bottom) - r.top);
    const float gmin = gain->Min(), gmax = gain->Max();
    // A pointer outside the frame gives a fraction below 0 or above 1, so the value is held at the
    // end of the range.
    const float g = std::clamp(gmax - (gmax - gmin) * ty, gmin, gmax);
    gain->SetZFloat(g, false, nullptr);
    const float tx = float(long(p.x) - mDragOffsetX - r.left) / float(long(r.right) - r.left);
    const float fmin = freq->Min(), fmax = freq->Max();
    // The inverse of the handle's logarithmic position: a third of the way across 20 to 20000 is
    // 20 * 10^(3 / 3) = 200.
    const float f = float(double(fmin) * std::pow(10.0, double(tx) * std::log10(double(fmax / fmin))));
    freq->SetZFloat(std::clamp(f, fmin, fmax), false, nullptr);
}

} // namespace orvel
