// The graph with axes: the graph frame and its shaded background, and the two axes with ticks, grid
// dashes and labels, each cached in an off-screen bitmap.

#include "tessel/audioviews/ZGraphAxisView.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZDrawingContext.h"
#include "tessel/drawing/ZShading.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace orvel
{

// The alpha of 32 out of 255, about an eighth, keeps grid dashes faint, so the shaded background
// shows through where the axis bitmap is drawn over it.
const ZColor kGraphAxisLineColor(255, 255, 255, 32);
const ZColor kGraphAxisTextColor(0, 0, 0, 255);
const ZColor kGraphAxisTickColor1(141, 141, 141, 255);
const ZColor kGraphAxisTickColor2(190, 190, 190, 255);
// The frame edges are two pixels wide, one line in each tone of a pair. DrawAxis puts the low pair
// beside the high pair, so their order and one-pixel offsets together make the edge.
const ZColor kGraphFrameLowColor1(131, 131, 131, 255);
const ZColor kGraphFrameLowColor2(152, 152, 152, 255);
const ZColor kGraphFrameHighColor1(197, 197, 197, 255);
const ZColor kGraphFrameHighColor2(186, 186, 186, 255);

namespace
{

// Truncation toward zero into a range every pixel sum below can hold; not-a-number gives 0.
long Trunc(double v)
{
    // This test has to come first: fmin and fmax return their other operand when one is not a
    // number, so the clamp below would turn it into 1.0e9 instead of 0.
    if (std::isnan(v))
        return 0;
    // Clamping happens before the cast because converting a double that long cannot hold is
    // undefined behaviour. The limit also leaves room for callers to add frame edges and scroll
    // offsets to the result.
    return long(std::fmax(-1.0e9, std::fmin(1.0e9, v)));
}

// More ticks than this would only draw over each other; the cap keeps a huge count from stalling a draw.
constexpr long kMostTicks = 10000;

// The number of ticks grows with the zoom: 9 ticks at scale 2 give 18, and 7 at scale 1.5 give 10.
// Zero and negative counts pass through, so the drawing loops test for them before they divide by
// n + 1.
long TickCount(int32_t ticks, float scale)
{
    return std::min(Trunc(float(ticks) * scale), kMostTicks);
}

// A label's text, formatted at whatever length it needs.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...)
{
    // Formats into a small stack buffer first and goes to the heap only when the text does not
    // fit. The first vsnprintf uses up its argument list, so the copy in "again" is what makes a
    // second pass possible.
    va_list args;
    va_start(args, format);
    char small[64];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    // vsnprintf returns the length without the terminator, and a negative number on failure, which
    // gives an empty text. A length of 63 still fits the 64 bytes; 64 does not and takes the
    // second pass.
    if (n < 0)
        out.clear();
    else if (size_t(n) < sizeof small)
        out.assign(small, size_t(n));
    else
    {
        std::vector<char> big(size_t(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        out.assign(big.data(), size_t(n));
    }
    // The copied list must be ended on each path, used or not, which is why this stands after the
    // branches.
    va_end(again);
    return out;
}

// Decimal places as printf can take them: none for a negative count, and no more than a float shows.
int Decimals(int32_t places)
{
    // printf would read a negative precision as if none were given and print six places, so
    // negative counts are raised to 0.
    return std::clamp(places, int32_t(0), int32_t(40));
}

void AxisLine(ZBitmap* bitmap, long x1, long y1, long x2, long y2)
{
    // The casts are needed because brace initialisation refuses to narrow a long. Coordinates are
    // worked out as long and become 32-bit only here.
    bitmap->StrokeLine(ZPoint{int32_t(x1), int32_t(y1)}, ZPoint{int32_t(x2), int32_t(y2)});
}

// The frequencies of the logarithmic ticks: m x 10^e for e = 1 .. 4 and m = 1 .. 9, ascending.
template <class F> void ForEachDecadeTick(F&& visit)
{
    // That makes 36 visits, from 10 to 90000. Callers drop the values outside their range, so a
    // logarithmic axis lying wholly below 10 or above 90000 gets no ticks or labels.
    for (int e = 1; e <= 4; e++)
        for (int m = 1; m <= 9; m++)
            visit(float(double(m) * std::pow(10.0, double(e))), m);
}

} // namespace

ZGraphAxisView::ZGraphAxisView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    // The whole view is the fallback frame, used when there is no element or no rect named
    // "graphframe".
    mGraphFrame = Bounds();
    if (!element)
        return;
    for (const boost::shared_ptr<ZXMLElement>& rect : element->ChildElements("rect"))
    {
        // The loop does not stop at a match, so with several rects of this name the last one wins.
        if (!rect->IsValue("name", "graphframe"))
            continue;
        const int32_t left = rect->GetInt32("left");
        const int32_t top = rect->GetInt32("top");
        // Left plus width and top plus height are added in 64 bits, because a signed 32-bit sum
        // that overflows is undefined behaviour.
        mGraphFrame = ZRect(left, top, int32_t(int64_t(left) + rect->GetInt32("width")),
                            int32_t(int64_t(top) + rect->GetInt32("height")));
    }
    for (const boost::shared_ptr<ZXMLElement>& color : element->ChildElements("color"))
    {
        if (color->IsValue("name", "gradstartcolor"))
            mGradientStartColor = ZColor(color);
        else if (color->IsValue("name", "gradendcolor"))
            mGradientEndColor = ZColor(color);
    }
    // Each of these attributes is read only when present, so an absent one leaves the member at
    // its default.
    if (element->HasAttr("xaxisdecimalplaces"))
        mXAxisDecimalPlaces = element->GetInt32("xaxisdecimalplaces");
    if (element->HasAttr("yaxisdecimalplaces"))
        mYAxisDecimalPlaces = element->GetInt32("yaxisdecimalplaces");
    if (element->HasAttr("xaxisnumticks"))
        mXAxisNumTicks = element->GetInt32("xaxisnumticks");
    if (element->HasAttr("yaxisnumticks"))
        mYAxisNumTicks = element->GetInt32("yaxisnumticks");
    // One attribute sets both flags of an axis, so logarithmic and minutes cannot both be on after
    // construction. A different or absent style leaves both off and gives a plain linear axis.
    mXAxisLogarithmic = element->IsValue("xaxisstyle", "logarithmic");
    mXAxisMinutes = element->IsValue("xaxisstyle", "minutes");
    mYAxisLogarithmic = element->IsValue("yaxisstyle", "logarithmic");
    mYAxisMinutes = element->IsValue("yaxisstyle", "minutes");
}

ZGraphAxisView::~ZGraphAxisView()
{
    mBackgroundBitmap.reset();
    mAxisBitmap.reset();
}

boost::shared_ptr<ZXMLElement> ZGraphAxisView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZGraphAxisView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Whatever changes the range, minimum, scroll or scale must come through here, because DrawAxis
// renders again only when the bitmap is null. The background stays cached, as it depends on none
// of these.
void ZGraphAxisView::DropAxisBitmap()
{
    mAxisBitmap.reset();
}

void ZGraphAxisView::SetYAxisRange(float range)
{
    mYAxisRange = range;
    DropAxisBitmap();
    Invalidate();
}

void ZGraphAxisView::SetYAxisMin(float minimum)
{
    mYAxisMin = minimum;
    DropAxisBitmap();
    Invalidate();
}

void ZGraphAxisView::SetXAxisRange(float range)
{
    mXAxisRange = range;
    DropAxisBitmap();
    Invalidate();
}

void ZGraphAxisView::SetXAxisMin(float minimum)
{
    mXAxisMin = minimum;
    DropAxisBitmap();
    Invalidate();
}

void ZGraphAxisView::ScrollTo(long x, long y)
{
    // The offset is kept in unscaled units. The axis code multiplies it by the current scale when
    // it draws, so an x of 50 at horizontal scale 2 moves the ticks by 100 pixels.
    mScrollOffset = ZPoint{int32_t(x), int32_t(y)};
    DropAxisBitmap();
    Invalidate();
}

void ZGraphAxisView::SetHorizontalScale(float scale)
{
    // The base call comes first so that the new scale is in place before the axis is rendered
    // again; both the tick count and the tick positions read HorizontalScale().
    ZView::SetHorizontalScale(scale);
    DropAxisBitmap();
}

void ZGraphAxisView::SetVerticalScale(float scale)
{
    ZView::SetVerticalScale(scale);
    DropAxisBitmap();
}

void ZGraphAxisView::RenderBackground(long w, long h)
{
    boost::shared_ptr<ZDrawingContext> context = DrawingContext();
    // An empty frame has nothing to shade (an off-screen bitmap of no size cannot be made).
    if (!context || w <= 0 || h <= 0)
        return;
    // Equal colours need no shading, so one flat fill replaces the gradient, the sheen and the
    // highlight.
    if (mGradientStartColor == mGradientEndColor)
    {
        mBackgroundBitmap.reset(new ZBitmap(w, h, context, true, false));
        mBackgroundBitmap->SetBrushColor(mGradientStartColor);
        mBackgroundBitmap->FillRect(mBackgroundBitmap->Bounds());
        return;
    }
    const ZColor clearWhite(255, 255, 255, 0);
    const ZColor sheenWhite(255, 255, 255, 51);
    const ZColor white(255, 255, 255, 255);
    const int32_t iw = int32_t(w), ih = int32_t(h);

    // The gradient from the start colour at the bottom to the end colour at the top, over black.
    ZBitmap gradient(w, h, context, true, false);
    gradient.SetClippingRect(gradient.Bounds());
    gradient.DrawShading(ZShader(ZPoint{0, ih}, ZPoint{0, 0},
                                 ZLinearGradientShader::Create(mGradientStartColor, mGradientEndColor, 0.5f, 0.25f)),
                         gradient.Bounds());
    boost::shared_ptr<ZBitmap> background(new ZBitmap(w, h, context, true, false));
    background->SetBrushColor(ZColor(0, 0, 0, 255));
    background->FillRect(background->Bounds());
    background->DrawBitmap(&gradient, ZPoint{0, 0}, 1.0f);

    // A diagonal sheen, brightest along the line through the centre, placed by the next even size.
    ZBitmap sheen(w, h, context, true, false);
    sheen.SetClippingRect(sheen.Bounds());
    // Rounding up to even sizes makes W / 2 and H / 2 exact, so the two halves of the sheen meet
    // at one centre and mirror each other around it.
    const int32_t W = iw % 2 == 0 ? iw : iw + 1;
    const int32_t H = ih % 2 == 0 ? ih : ih + 1;
    const ZPoint centre{W / 2, H / 2};
    // The slope is tan(-0.296706), about -0.306, taken over half the width. For a 400 by 200
    // frame, y0 is 100 - 61.1 cut to 38, so the sheen runs from (0, 38) through (200, 100) to
    // (400, 162).
    const int32_t y0 = int32_t(Trunc(std::tan(-0.296706f) * float(W) * 0.5f + float(H) * 0.5f));
    sheen.DrawShading(ZShader(ZPoint{0, y0}, centre, ZLinearGradientShader::Create(clearWhite, sheenWhite, 0.5f, 0.5f)),
                      sheen.Bounds());
    sheen.DrawShading(
        ZShader(centre, ZPoint{W, H - y0}, ZLinearGradientShader::Create(sheenWhite, clearWhite, 0.5f, 0.5f)),
        sheen.Bounds());
    background->DrawBitmap(&sheen, ZPoint{0, 0}, 0.666f);

    // A soft white line near the top, opaque at its middle row.
    ZBitmap highlight(w, 14, context, true, false);
    highlight.DrawShading(ZShader(ZPoint{0, 0}, ZPoint{0, 7}, ZLinearGradientShader::Create(clearWhite, white, 0.5f, 0.5f)),
                          highlight.Bounds());
    highlight.DrawShading(
        ZShader(ZPoint{0, 7}, ZPoint{0, 14}, ZLinearGradientShader::Create(white, clearWhite, 0.5f, 0.5f)),
        highlight.Bounds());
    // Placed two rows down, the 14-row strip has its brightest row at row 9 of the background, and
    // the opacity of 0.19 makes it faint.
    background->DrawBitmap(&highlight, ZPoint{0, 2}, 0.19f);
    // The shaded result is stored only when finished, so an exception on the way leaves no
    // half-drawn background in the cache.
    mBackgroundBitmap = background;
}

void ZGraphAxisView::DrawGraphBackground(const ZRect&)
{
    // Rendered on first use. With no drawing context or an empty frame the bitmap stays null,
    // nothing is drawn, and the next call tries again.
    if (!mBackgroundBitmap)
        RenderBackground(long(mGraphFrame.right) - mGraphFrame.left, long(mGraphFrame.bottom) - mGraphFrame.top);
    if (mBackgroundBitmap)
        DrawBitmap(mBackgroundBitmap.get(), ZPoint{mGraphFrame.left, mGraphFrame.top});
}

void ZGraphAxisView::DrawAxis(const ZRect& area)
{
    // The bitmap covers the whole view rather than the area asked for, because later draws reuse
    // it whatever area they need.
    if (!mAxisBitmap)
    {
        boost::shared_ptr<ZDrawingContext> context = DrawingContext();
        const long Wv = Width(), Hv = Height();
        if (!context || Wv <= 0 || Hv <= 0)
            return;
        const long L = mGraphFrame.left, T = mGraphFrame.top, R = mGraphFrame.right, B = mGraphFrame.bottom;
        // The member has to be set before the axis methods run, since they draw into mAxisBitmap
        // and return at once when it is null.
        mAxisBitmap.reset(new ZBitmap(Wv, Hv, context, true, false));
        ZBitmap* bm = mAxisBitmap.get();
        bm->SetPenWidth(1);
        bm->SetFont(Font());
        {
            ZDrawingContext::ZSaveGraphicsState saved(mAxisBitmap);
            // The Y clip reaches left to 0 so that labels and ticks beside the frame survive,
            // while ticks scrolled above or below the frame are cut off. The X clip does the same
            // the other way round, keeping the labels under the frame.
            bm->SetClippingRect(ZRect(0, int32_t(T), int32_t(R), int32_t(B)));
            DrawYAxis(area);
        }
        {
            ZDrawingContext::ZSaveGraphicsState saved(mAxisBitmap);
            bm->SetClippingRect(ZRect(int32_t(L), 0, int32_t(R), int32_t(Hv)));
            DrawXAxis(area);
        }
        // The frame lines come after both axes so that they cover tick ends, and outside the two
        // scopes because they run across the full view, beyond either clip.
        bm->SetPenColor(kGraphFrameLowColor1);
        AxisLine(bm, L, 0, L, Hv);
        AxisLine(bm, 0, B - 1, L, B - 1);
        bm->SetPenColor(kGraphFrameLowColor2);
        AxisLine(bm, L - 1, 0, L - 1, Hv);
        AxisLine(bm, 0, B - 2, L, B - 2);
        bm->SetPenColor(kGraphFrameHighColor1);
        AxisLine(bm, 0, B, Wv, B);
        AxisLine(bm, L + 1, B, L + 1, Hv);
        AxisLine(bm, 0, T, L, T);
        bm->SetPenColor(kGraphFrameHighColor2);
        AxisLine(bm, 0, B + 1, Wv, B + 1);
        AxisLine(bm, L + 2, B, L + 2, Hv);
        AxisLine(bm, 0, T + 1, L, T + 1);
    }
    DrawBitmap(mAxisBitmap.get(), ZPoint{0, 0});
}

void ZGraphAxisView::DrawXAxis(const ZRect&)
{
    ZBitmap* bm = mAxisBitmap.get();
    if (!bm)
        return;
    const long L = mGraphFrame.left, T = mGraphFrame.top, R = mGraphFrame.right, B = mGraphFrame.bottom;
    const float hs = HorizontalScale();
    // Scroll in scaled pixels, subtracted from tick positions that are already scaled.
    const long scroll = Trunc(float(mScrollOffset.x) * hs);
    bm->SetPenWidth(1);
    const long dash = mXTickLength;
    if (!mXAxisLogarithmic)
    {
        const long n = TickCount(mXAxisNumTicks, hs);
        if (n <= 0)
            return;
        // n already includes the scale, so the step shrinks as the zoom grows and is multiplied by
        // the scale again below. With a 400-pixel frame and 9 ticks, scale 1 gives a step of 40;
        // scale 2 gives 18 ticks, a step of 21 and ticks 42 pixels apart.
        const long step = (R - L) / (n + 1);
        for (long i = 0; i < n; i++)
        {
            const long x = L + Trunc(hs * float(step) * float(i + 1)) - scroll;
            // Skipping here also skips the label. The clip alone would still let part of a label
            // show for a tick just outside the frame.
            if (x < L || x > R)
                continue;
            // Labels switch anti-aliasing on for their text; ticks and dashes stay crisp.
            bm->SetAntiAliased(false);
            bm->SetPenColor(ZColor(255, 255, 255, 255));
            AxisLine(bm, x, T + dash, x, T);
            AxisLine(bm, x, B - dash, x, B);
            bm->SetPenColor(kGraphAxisLineColor);
            // Dashes and gaps are both one tick length long, starting one gap below the top tick.
            // When a tick is as long as the frame is high there is no room for dashes, and one
            // solid line is drawn.
            if (dash < B - T)
            {
                for (long y = T + 2 * dash; y < B; y += 2 * dash)
                    AxisLine(bm, x, y, x, y + dash);
            }
            else
                AxisLine(bm, x, T, x, B);
            DrawXAxisText(x, int(i), 0.0f, 0);
        }
        return;
    }
    // A logarithmic axis needs a positive minimum and a positive span.
    if (!(mXAxisMin > 0.0f) || !(mXAxisRange > 0.0f))
        return;
    // The number of decades the axis spans. A minimum of 20 and a range of 19980 end at 20000, a
    // ratio of 1000 and so 3 decades; 200 then lies a third of the way along.
    const float decades = log10f((mXAxisRange + mXAxisMin) / mXAxisMin);
    if (!(decades > 0.0f) || !std::isfinite(decades))
        return;
    long lastRight = 0;
    ForEachDecadeTick([&](float f, int m) {
        if (!(mXAxisMin <= f && f <= mXAxisMin + mXAxisRange))
            return;
        long p = Trunc((log10f(f / mXAxisMin) / decades) * float(R - L) * hs) - scroll;
        const long x = L + p;
        bm->SetAntiAliased(false);
        bm->SetPenColor(ZColor(255, 255, 255, 255));
        AxisLine(bm, x, B, x, B - dash);
        AxisLine(bm, x, T, x, T + dash);
        bm->SetPenColor(kGraphAxisLineColor);
        for (long y = B - 2 * dash - 1; y > T; y -= 2 * dash)
            AxisLine(bm, x, y, x, y + 1);
        // Only the label moves two pixels in from the left edge; the tick and its dashes are
        // already drawn at x.
        if (p == 0)
            p = 2;
        // A label is placed only if it starts beyond the right edge of the last one, which
        // includes 10 pixels of padding. This thins out the labels where the ticks of a decade
        // crowd together.
        if (lastRight < L + p)
            lastRight = DrawXAxisText(p, 0, f, m).right;
    });
}

// The meaning of position depends on the axis style: an offset from the frame's left edge when
// logarithmic, where the label starts, but a view coordinate when linear, where the label is
// centred. With 9 ticks, a minimum of 0 and a range of 100, index 0 reads 90 and index 8 reads 10.
ZRect ZGraphAxisView::DrawXAxisText(long position, int index, float value, int)
{
    ZRect r(0, 0, 0, 0);
    ZBitmap* bm = mAxisBitmap.get();
    const long L = mGraphFrame.left, R = mGraphFrame.right, B = mGraphFrame.bottom;
    const long n = TickCount(mXAxisNumTicks, HorizontalScale());
    std::string text;
    if (mXAxisLogarithmic)
    {
        text = value >= 1000.0f ? Printf("%.0fK", double(value / 1000.0f)) : Printf("%.0f", double(value));
        const ZString label(text.c_str());
        const long tw = StringWidth(label), th = StringHeight(label);
        r = ZRect(int32_t(L + position), int32_t(B + 3), int32_t(L + position + tw + 10), int32_t(B + 3 + th));
        // A label that would cross the right edge is left out whole rather than clipped. Its
        // rectangle is still returned, and the caller's overlap test uses it.
        if (bm && r.right <= R)
        {
            bm->SetPenColor(kGraphAxisTextColor);
            bm->DrawString(label, r, false, kZStringAlignLeft, true);
            bm->SetPenColor(kGraphAxisLineColor);
        }
        return r;
    }
    // Tick i from the left stands for min + range x (n - i) / (n + 1): the left end is the maximum.
    const float share = n + 1 != 0 ? float(n - index) * mXAxisRange / float(n + 1) : 0.0f;
    if (mXAxisMinutes)
    {
        // The axis value counts seconds here, so 125 becomes "2:05". The Y axis differs: its
        // minutes style takes values in minutes.
        const long v = Trunc(share + mXAxisMin);
        text = Printf("%ld:%02ld", v / 60, v % 60);
    }
    else
        text = Printf("%.*f", Decimals(mXAxisDecimalPlaces), double(share + mXAxisMin));
    const ZString label(text.c_str());
    const long w = StringWidth(label) + 4, th = StringHeight(label);
    r = ZRect(int32_t(position - w / 2), int32_t(B), int32_t(position - w / 2 + w), int32_t(B + th));
    if (bm)
    {
        bm->SetPenColor(kGraphAxisTextColor);
        bm->DrawString(label, r, false, kZStringAlignCenter, true);
    }
    return r;
}

void ZGraphAxisView::DrawYAxis(const ZRect&)
{
    ZBitmap* bm = mAxisBitmap.get();
    if (!bm)
        return;
    const long L = mGraphFrame.left, T = mGraphFrame.top, R = mGraphFrame.right, B = mGraphFrame.bottom;
    const float vs = VerticalScale();
    const float sy = float(mScrollOffset.y);
    const float ymax = mYAxisRange + mYAxisMin;
    bm->SetPenWidth(1);
    // At least 1, because the grid loops advance by this amount and would never end with zero.
    const long spacing = std::max<long>(1, mYGridDashSpacing);
    if (!mYAxisLogarithmic)
    {
        bm->SetFont(Font());
        const long n = TickCount(mYAxisNumTicks, vs);
        if (n <= 0)
            return;
        const long step = (B - T) / (n + 1);
        for (long i = 0; i < n; i++)
        {
            // Ticks are not tested against the frame as on the X axis; the clip set in DrawAxis
            // cuts off those scrolled out of view.
            const long y = T + Trunc(float(step * (i + 1)) * vs) - Trunc(sy * vs);
            bm->SetAntiAliased(false);
            bm->SetPenColor(kGraphAxisTickColor1);
            AxisLine(bm, L - mYTickLength, y, L, y);
            bm->SetPenColor(kGraphAxisTickColor2);
            AxisLine(bm, L - mYTickLength, y + 1, L, y + 1);
            bm->SetPenColor(kGraphAxisLineColor);
            for (long x = L + spacing; x < R; x += spacing)
                AxisLine(bm, x, y, x + mYGridDashLength, y);
            DrawYAxisText(y, int(i), 0.0f, 0);
        }
        return;
    }
    if (!(mYAxisMin > 0.0f) || !(mYAxisRange > 0.0f))
        return;
    const double decades = std::log10(double(float(ymax / mYAxisMin)));
    if (!(decades > 0.0) || !std::isfinite(decades))
        return;
    const float height = float(B - T);
    // Distances q are measured up from the bottom of the scaled axis, and o shifts them to what is
    // scrolled into view. With a height of 200 at scale 2, scroll 0 gives o = 200, so the maximum
    // (q = 400) sits at the top of the frame; scroll 100 gives o = 0, which puts the minimum at
    // the bottom.
    const long o = Trunc(height * vs - sy * vs - height);
    ForEachDecadeTick([&](float f, int m) {
        if (!(mYAxisMin <= f && f <= ymax))
            return;
        const long q = Trunc(double(log10f(f / mYAxisMin)) / decades * double(B - T) * double(vs));
        const long p = q - o;
        const long y = B - p;
        bm->SetAntiAliased(false);
        for (long x = L + spacing; x < R; x += spacing)
            AxisLine(bm, x, y, x + mYGridDashLength, y);
        // Mantissas 6 to 9 get a grid line but no label, since together they span less of a decade
        // than the step from 1 to 2.
        if (m <= 5 && T < B - 2 * mXTickLength - 1)
            DrawYAxisText(p, 0, f, m);
    });
}

// On a logarithmic axis position is the distance up from the frame's bottom and the label hangs
// below that line. On a linear axis it is a view coordinate and the label stands on it.
ZRect ZGraphAxisView::DrawYAxisText(long position, int index, float value, int mantissa)
{
    ZRect r(0, 0, 0, 0);
    ZBitmap* bm = mAxisBitmap.get();
    const long L = mGraphFrame.left, T = mGraphFrame.top, B = mGraphFrame.bottom;
    std::string text;
    if (mYAxisLogarithmic)
    {
        // The text stays empty at the axis minimum, and in a frame under 200 pixels high for
        // mantissas other than 1, so a 150-pixel frame shows at most 10, 100, 1K and 10K.
        if (!((B - T < 200 && mantissa != 1) || value == mYAxisMin))
            text = value >= 1000.0f ? Printf("%.0fK", double(value / 1000.0f)) : Printf("%.0f", double(value));
        const ZString label(text.c_str());
        const long w = StringWidth(label) + 10, th = StringHeight(label);
        // The rectangle is 10 pixels wider than the text and ends 7 pixels inside the frame, so
        // the left-aligned text ends 3 pixels before the frame's left edge.
        r = ZRect(int32_t(L - w + 7), int32_t(B - position), int32_t(L + 7), int32_t(B - position + th));
        if (bm)
        {
            bm->SetPenColor(kGraphAxisTextColor);
            bm->DrawString(label, r, false, kZStringAlignLeft, true);
            // The logarithmic loop in DrawYAxis sets no pen colour itself, so the next tick's
            // dashes depend on this line putting the grid colour back.
            bm->SetPenColor(kGraphAxisLineColor);
        }
        return r;
    }
    if (mYAxisMinutes)
    {
        // Minutes labels are placed with the scaled count but valued with the unscaled one.
        const int32_t ticks = mYAxisNumTicks;
        float v = ticks + 1 != 0 ? float(ticks - index) * mYAxisRange / float(ticks + 1) : 0.0f;
        if (mYAxisRange < 0.0f)
            v = mYAxisRange - v;
        v += mYAxisMin;
        // The value is in minutes and its fraction becomes seconds: 1.5 gives whole 1 and 0.5 x 60
        // = 30, shown as "1:30".
        const long whole = Trunc(v);
        const long seconds = Trunc((double(v) - double(whole)) * 60.0);
        text = Printf("%ld:%ld", whole, seconds);
    }
    else
    {
        // This must be the same scaled count that DrawYAxis used to place the ticks, or the values
        // would not match their positions.
        const long n = TickCount(mYAxisNumTicks, VerticalScale());
        float v = n + 1 != 0 ? float(n - index) * mYAxisRange / float(n + 1) : 0.0f;
        // A negative range is mirrored so that the larger value stays at the top. With a range of
        // -60, a minimum of 0 and 5 ticks, index 0 goes from -50 to -10 and index 4 from -10 to
        // -50.
        if (mYAxisRange < 0.0f)
            v = mYAxisRange - v;
        v += mYAxisMin;
        text = Printf("%.*f", Decimals(mYAxisDecimalPlaces), double(v));
    }
    const ZString label(text.c_str());
    const long th = StringHeight(label);
    r = ZRect(0, int32_t(position - th), int32_t(L - mYTickLength), int32_t(position));
    if (bm)
    {
        bm->SetPenColor(kGraphAxisTextColor);
        bm->DrawString(label, r, false, kZStringAlignRight, true);
    }
    return r;
}

} // namespace orvel
