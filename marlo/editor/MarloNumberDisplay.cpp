#include "marlo/editor/MarloNumberDisplay.h"

#include "tessel/controls/ZFixedPointText.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZDrawingContext.h"

#include <cstdio>
#include <vector>

namespace orvel
{

MarloNumberDisplay::MarloNumberDisplay(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZFloatView(element, looper)
{
    mFrequency = element && element->IsValue("format", "frequency");
    // Kept apart: drawing the frame leaves the frame's stroke colour as the view's pen colour.
    mTextColour = PenColor();
}

std::string MarloNumberDisplay::FrequencyText(float hertz)
{
    char text[32];
    if (hertz < 100.0f)
        std::snprintf(text, sizeof text, "%.1f", double(hertz));
    else if (hertz < 999.5f)
        std::snprintf(text, sizeof text, "%.0f", double(hertz));
    else if (hertz < 9995.0f)
        std::snprintf(text, sizeof text, "%.2fk", double(hertz) / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.1fk", double(hertz) / 1000.0);
    return text;
}

std::string MarloNumberDisplay::Text() const
{
    if (mFrequency)
        return FrequencyText(CachedValue());
    const ZString text = ValueText();
    std::vector<char> buffer(size_t(text.Size()) + 1, '\0');
    return text.GetANSIString(buffer.data()) ? std::string(buffer.data()) : std::string();
}

namespace
{

// The context skips a colour equal to the one it stored last, which a restored graphics state may
// have replaced since, so another colour goes first.
void Pen(ZDrawingContext& context, const ZColor& c)
{
    context.SetPenColor(ZColor{uint8_t(c.red ^ 0xFF), c.green, c.blue, c.alpha});
    context.SetPenColor(c);
}

} // namespace

void MarloNumberDisplay::DrawBackground(const ZRect& area)
{
    if (DrawingContext())
        Pen(*DrawingContext(), FrameStrokeColor());
    ZFloatView::DrawBackground(area);
}

void MarloNumberDisplay::Draw(const ZRect&)
{
    if (!Target())
        return;
    const ZString text(Text().c_str());
    DrawingContext()->SetFont(Font());
    Pen(*DrawingContext(), mTextColour);
    SetPenColor(mTextColour);
    const long h = DrawingContext()->StringHeight(text);
    const ZRect b = Bounds();
    const long top = (long(b.bottom) - b.top - h) / 2;
    DrawString(text, ZRect(b.left, int32_t(top), b.right, int32_t(top + h)), false, kZStringAlignCenter, true);
}

} // namespace orvel
