#pragma once
// Laying out, measuring and drawing text with Pango over fontconfig and FreeType. QuickDraw text, Quartz
// text and the theme text of the display layer all come here. Mac font names map to free fonts in one
// table (fonts.cpp). Sizes are in pixels, which are points at the screen's 72 dots per inch.

#include "platform/graphics/QuickDraw.h"

#include <cairo.h>
#include <string>
#include <vector>

namespace platform::graphics
{

struct TextStyle
{
    std::string family = "Lucida Grande"; // a Mac font name; mapped when the layout is made
    double size = 12;
    Style face = normal;
};

// The free font family that stands in for a Mac font name; unknown names pass through unchanged, so a
// font the program installs itself is found by its own name.
std::string FreeFontFor(const std::string& macName);
// The Mac font name for a font number (0 system, 1 application, 4 Monaco ... or one GetFNum gave out);
// the system font's name for numbers never given out.
std::string MacFontName(int16_t fontNumber);
int16_t FontNumberForName(const std::string& name);
TextStyle PortTextStyle(const Port* port);

// Converts Mac Roman bytes to UTF-8 for the text engine.
std::string MacRomanToUTF8(const unsigned char* text, size_t length);

struct TextMetrics
{
    double width;   // advance width
    double ascent;  // above the baseline
    double descent; // below the baseline
    double inkLeft; // the inked pixels, relative to the origin and baseline (y down)
    double inkRight;
    double inkTop;
    double inkBottom;
};

TextMetrics MeasureText(const std::string& utf8, const TextStyle& style);

// Draws one line of text with its baseline's left end at (x, y) in cr's user space (y grows down).
void DrawTextLine(cairo_t* cr, const std::string& utf8, const TextStyle& style, double x, double y);

// Where the lines of a text broken at `width` begin: byte offsets into utf8, the first line's 0 left out.
// (Text that is not valid UTF-8 is laid out as it is drawn, each stray byte as its Mac Roman
// character, and the offsets are into that form.)
std::vector<size_t> LineStarts(const std::string& utf8, const TextStyle& style, double width);
// The height, in whole pixels, of the text broken at `width` as DrawTextBox draws it wrapped: a line
// holding characters of a fallback font (CJK, symbols) may be taller than the style's own line.
int WrappedTextHeight(const std::string& utf8, const TextStyle& style, double width);

enum class Truncation
{
    End,
    Middle
};

// The text shortened with an ellipsis so that it fits in `width` pixels; unchanged when it already fits.
std::string TruncateText(const std::string& utf8, const TextStyle& style, double width, Truncation where);

enum class Alignment
{
    Left,
    Center,
    Right
};

// Draws text inside the box whose top-left is (x, y): broken into lines at `width` when wrap is set,
// else on one line however long. Returns the height used.
double DrawTextBox(cairo_t* cr, const std::string& utf8, const TextStyle& style, double x, double y,
                   double width, bool wrap, Alignment align);

} // namespace platform::graphics
