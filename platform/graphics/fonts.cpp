// The one table of Mac fonts and the free fonts that stand in for them (DejaVu, from Debian).

#include "platform/graphics/port.h"
#include "platform/graphics/text_layout.h"

#include <cstring>

namespace platform::graphics
{

namespace
{

struct FontEntry
{
    int16_t number; // -1 for names without a classic font number
    const char* macName;
    const char* freeFont;
};

const FontEntry kFonts[] = {
    {systemFont, "Lucida Grande", "DejaVu Sans"},
    {applFont, "Geneva", "DejaVu Sans"},
    {kFontIDGeneva, "Geneva", "DejaVu Sans"},
    {kFontIDNewYork, "New York", "DejaVu Serif"},
    {kFontIDMonaco, "Monaco", "DejaVu Sans Mono"},
    {kFontIDTimes, "Times", "DejaVu Serif"},
    {kFontIDHelvetica, "Helvetica", "DejaVu Sans"},
    {kFontIDCourier, "Courier", "DejaVu Sans Mono"},
    {-1, "Chicago", "DejaVu Sans"},
    {-1, "Charcoal", "DejaVu Sans"},
    {-1, "Arial", "DejaVu Sans"},
    {-1, "Helvetica Neue", "DejaVu Sans"},
    {-1, "Verdana", "DejaVu Sans"},
    {-1, "Times New Roman", "DejaVu Serif"},
    {-1, "Courier New", "DejaVu Sans Mono"},
};

} // namespace

std::string FreeFontFor(const std::string& macName)
{
    for (const FontEntry& f : kFonts)
        if (macName == f.macName)
            return f.freeFont;
    return macName;
}

std::string MacFontName(int16_t fontNumber)
{
    for (const FontEntry& f : kFonts)
        if (f.number == fontNumber)
            return f.macName;
    return kFonts[0].macName;
}

TextStyle PortTextStyle(const Port* port)
{
    return TextStyle{MacFontName(port->txFont), double(port->txSize ? port->txSize : 12), port->txFace};
}

} // namespace platform::graphics
