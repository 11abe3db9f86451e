// Helpers shared by the menu, control and dialog sources.

#include "platform/toolbox/widgets.h"

#include "platform/cf/CFString.h"

namespace platform::toolbox
{

// Converts text between UTF-8 and the Mac Roman Pascal strings of the toolbox, and supplies its
// fonts, greys and highlight colour.
std::string PascalToUTF8(const unsigned char* p)
{
    if (!p)
        return {};
    return graphics::MacRomanToUTF8(p + 1, p[0]);
}

void UTF8ToPascal(const std::string& utf8, unsigned char* out)
{
    CFStringRef s = cf::MakeStringFromUTF8(utf8);
    std::u16string units(size_t(CFStringGetLength(s)), u'\0');
    CFStringGetCharacters(s, CFRange{0, CFIndex(units.size())}, reinterpret_cast<UniChar*>(units.data()));
    size_t len = 0;
    // The length byte can count no higher than 255, so longer text is cut there.
    for (size_t i = 0; i < units.size() && len < 255; ++i)
    {
        uint8_t byte;
        // Conversion goes one UTF-16 unit at a time, so a character stored as a surrogate pair
        // comes out as two '?'.
        if (!cf::UnicodeToMacRoman(units[i], &byte))
            byte = '?';
        out[++len] = byte;
    }
    out[0] = uint8_t(len);
    CFRelease(s);
}

graphics::TextStyle ThemeText()
{
    return graphics::TextStyle{"Lucida Grande", 13, normal};
}

graphics::TextStyle SmallThemeText()
{
    return graphics::TextStyle{"Lucida Grande", 11, normal};
}

void FillGrey(cairo_t* cr, double x, double y, double w, double h, double grey)
{
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void HighlightColour(cairo_t* cr)
{
    // Only the source colour is set; the caller does the drawing.
    cairo_set_source_rgb(cr, 0.22, 0.46, 0.84);
}

} // namespace platform::toolbox
