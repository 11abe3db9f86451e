// QuickDraw text: Pascal strings in Mac Roman drawn at the pen in the port's font, size and face, with
// the pen moved past the text as QuickDraw moves it.

#include "platform/graphics/pen.h"
#include "platform/graphics/port.h"
#include "platform/graphics/text_layout.h"

#include <cmath>

using namespace platform::graphics;

void TextFont(int16_t font)
{
    CurrentPort()->txFont = font;
}

void TextSize(int16_t size)
{
    CurrentPort()->txSize = size;
}

void TextFace(Style face)
{
    CurrentPort()->txFace = face;
}

void DrawText(const void* text, int16_t first, int16_t count)
{
    if (!text || count <= 0 || first < 0)
        return;
    Port* port = CurrentPort();
    std::string utf8 = MacRomanToUTF8(static_cast<const unsigned char*>(text) + first, size_t(count));
    TextStyle style = PortTextStyle(port);
    cairo_t* cr = BeginDraw(port, true);
    // Text is drawn in the foreground colour over what is there (srcOr), the usual text mode.
    SetSourceColor(cr, port->fore);
    DrawTextLine(cr, utf8, style, port->pen.pnLoc.h, port->pen.pnLoc.v);
    cairo_destroy(cr);
    port->pen.pnLoc.h = int16_t(port->pen.pnLoc.h + std::lround(MeasureText(utf8, style).width));
}

void DrawString(ConstStr255Param s)
{
    if (s)
        DrawText(s, 1, s[0]);
}

int16_t TextWidth(const void* text, int16_t first, int16_t count)
{
    if (!text || count <= 0 || first < 0)
        return 0;
    std::string utf8 = MacRomanToUTF8(static_cast<const unsigned char*>(text) + first, size_t(count));
    return int16_t(std::lround(MeasureText(utf8, PortTextStyle(CurrentPort())).width));
}

int16_t StringWidth(ConstStr255Param s)
{
    return s ? TextWidth(s, 1, s[0]) : 0;
}

void GetFontInfo(FontInfo* info)
{
    TextMetrics m = MeasureText("Mg", PortTextStyle(CurrentPort()));
    TextMetrics widest = MeasureText("W", PortTextStyle(CurrentPort()));
    *info = FontInfo{int16_t(std::lround(m.ascent)), int16_t(std::lround(m.descent)),
                     int16_t(std::lround(widest.width)), 0};
}
