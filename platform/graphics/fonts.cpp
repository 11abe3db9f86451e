// The one table of Mac fonts and the free fonts that stand in for them (DejaVu, from Debian).

#include "platform/graphics/port.h"
#include "platform/graphics/text_layout.h"

#include <cstring>
#include <string>
#include <vector>

namespace platform::graphics
{

namespace
{

// Translates between Mac font numbers, Mac font names and the free fonts that draw them. Names
// with a fixed number are looked up in kFonts; other names are numbered at run time from the
// OtherFonts list, so those numbers depend on the order of requests and may differ between runs.
// PortTextStyle turns a port's number back into a name through MacFontName.
struct FontEntry
{
    int16_t number; // -1 for names without a classic font number
    const char* macName;
    const char* freeFont;
};

// Order matters, since lookups stop at the first match: "Geneva" yields kFontIDGeneva, not
// applFont. The first row also serves as the fallback in MacFontName.
const FontEntry kFonts[] = {
    {systemFont, "Lucida Grande", "DejaVu Sans"},
    {kFontIDGeneva, "Geneva", "DejaVu Sans"},
    {applFont, "Geneva", "DejaVu Sans"},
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

namespace
{
// Names that have no classic number get one from here, in the order they are first asked for.
std::vector<std::string>& OtherFonts()
{
    static std::vector<std::string> sNames;
    return sNames;
}
constexpr int16_t kFirstOtherFont = 1024;
} // namespace

std::string MacFontName(int16_t fontNumber)
{
    for (const FontEntry& f : kFonts)
        if (f.number == fontNumber)
            return f.macName;
    const auto& others = OtherFonts();
    // With two names registered, 1024 and 1025 are found here, while 1026 falls through to the
    // first table name.
    if (fontNumber >= kFirstOtherFont && size_t(fontNumber - kFirstOtherFont) < others.size())
        return others[size_t(fontNumber - kFirstOtherFont)];
    return kFonts[0].macName;
}

int16_t FontNumberForName(const std::string& name)
{
    // Rows marked -1 are skipped, so "Chicago" is numbered from the list below like an unknown
    // name.
    for (const FontEntry& f : kFonts)
        if (f.number >= 0 && name == f.macName)
            return f.number;
    auto& others = OtherFonts();
    for (size_t i = 0; i < others.size(); ++i)
        if (others[i] == name)
            return int16_t(kFirstOtherFont + i);
    // At most 31743 names are registered, the last as 32766, which keeps the sum within int16_t.
    if (others.size() >= size_t(32767 - kFirstOtherFont))
        return systemFont;
    others.push_back(name);
    return int16_t(kFirstOtherFont + others.size() - 1);
}

} // namespace platform::graphics

// The name is a Pascal string: its first byte is the length and the characters follow.
void GetFNum(ConstStr255Param name, int16_t* familyID)
{
    if (!familyID)
        return;
    *familyID = name ? platform::graphics::FontNumberForName(
                           std::string(reinterpret_cast<const char*>(name + 1), name[0]))
                     : int16_t(systemFont);
}

namespace platform::graphics
{

TextStyle PortTextStyle(const Port* port)
{
    return TextStyle{MacFontName(port->txFont), double(port->txSize ? port->txSize : 12), port->txFace};
}

} // namespace platform::graphics
