#pragma once
// Helpers shared by the menu, control and dialog sources: text in and out of Pascal strings, the plain
// theme's colours and fonts, and where a menu is drawn. Not for code above platform/.

#include "platform/graphics/text_layout.h"

#include <cairo.h>
#include <string>

namespace platform::toolbox
{

std::string PascalToUTF8(const unsigned char* p);               // Mac Roman in; empty for null
void UTF8ToPascal(const std::string& utf8, unsigned char* out); // at most 255 Mac Roman bytes; '?' stands in

// The plain theme: system font text, light grey faces, a blue highlight.
graphics::TextStyle ThemeText();
// The small system font, for controls whose font style asks for it.
graphics::TextStyle SmallThemeText();
void FillGrey(cairo_t* cr, double x, double y, double w, double h, double grey);
void HighlightColour(cairo_t* cr);

} // namespace platform::toolbox
