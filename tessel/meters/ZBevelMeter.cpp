/*
 * Paints a level meter, then lays a graded frame over it. The constructor takes the frame's
 * thickness and its two edge colours from the XML once the base meter has read its own part. Draw
 * mixes those colours with the background line by line through Step, and repaints the whole frame
 * whatever area it is given.
 */
#include "tessel/meters/ZBevelMeter.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <cstdlib>

namespace orvel
{

namespace
{

// g + k * step per channel, each channel's step the truncated difference over n.
ZColor Step(const ZColor& from, const ZColor& g, long n, long k, bool up)
{
    // Both directions give the same value, as the division truncates toward zero either way. With
    // f 10, b 100 and n 4 the step is 22 in size: k 4 gives 12, near f but not equal to it, and k
    // 1 gives 78.
    auto channel = [&](uint8_t f, uint8_t b) {
        const long step = up ? (long(f) - long(b)) / n : (long(b) - long(f)) / n;
        return uint8_t(up ? long(b) + k * step : long(b) - k * step);
    };
    return ZColor{channel(from.red, g.red), channel(from.green, g.green), channel(from.blue, g.blue),
                  channel(from.alpha, g.alpha)};
}

} // namespace

ZBevelMeter::ZBevelMeter(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZMeter(xml, looper)
{
    if (const char* size = xml->GetValue("bevelsize"))
        mBevelSize = std::atoi(size);
    for (const auto& color : xml->ChildElements("color"))
    {
        if (color->IsValue("name", "bevelhighlight"))
            mHighlightColor = ZColor(color);
        else if (color->IsValue("name", "bevellowlight"))
            mLowlightColor = ZColor(color);
    }
}

ZBevelMeter::~ZBevelMeter() = default;

boost::shared_ptr<ZXMLElement> ZBevelMeter::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZBevelMeter::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZBevelMeter::Draw(const ZRect& area)
{
    ZMeter::Draw(area);
    // Step divides by n, so zero and negative sizes must leave here.
    const long n = mBevelSize;
    if (n <= 0 || !mDrawingContext)
        return;
    const ZRect b = Bounds();
    const ZColor g = BackgroundColor();
    // Top and left edges run from the lowlight inwards towards the background.
    for (long i = 0; i < n; i++)
    {
        SetPenColor(Step(mLowlightColor, g, n, n - i, false));
        StrokeLine(b.left + i, b.top + i, b.right, b.top + i);
        StrokeLine(b.left + i, b.top + i, b.left + i, b.bottom);
    }
    // Bottom and right edges run from the highlight.
    for (long i = 0; i < n; i++)
    {
        // This pass comes second so that its lines cover the ends of the first pass's, which joins
        // the two colours diagonally at the bottom-left and top-right corners.
        SetPenColor(Step(mHighlightColor, g, n, n - i, true));
        StrokeLine(b.left + i, b.bottom - i, b.right, b.bottom - i);
        StrokeLine(b.right - i, b.top + i, b.right - i, b.bottom);
    }
}

} // namespace orvel
