// Text through Pango: one layout per call, fonts described by the free family, pixel size and face.

#include "platform/graphics/text_layout.h"

#include "platform/base/sanitizers.h"
#include "platform/cf/CFString.h"

#include <pango/pangocairo.h>
#include <vector>

namespace platform::graphics
{

namespace
{

// Measuring needs a cairo context but no pixels: one 1x1 surface serves every measurement.
cairo_t* MeasuringContext()
{
    static cairo_t* sContext = []
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(s);
        cairo_surface_destroy(s);
        return cr;
    }();
    return sContext;
}

PangoLayout* MakeLayout(cairo_t* cr, const std::string& utf8, const TextStyle& style)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, FreeFontFor(style.family).c_str());
    pango_font_description_set_absolute_size(desc, style.size * PANGO_SCALE);
    pango_font_description_set_weight(desc, (style.face & bold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, (style.face & italic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    if (style.face & condense)
        pango_font_description_set_stretch(desc, PANGO_STRETCH_CONDENSED);
    else if (style.face & extend)
        pango_font_description_set_stretch(desc, PANGO_STRETCH_EXPANDED);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    if (style.face & underline)
    {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    // The text engine takes UTF-8 only: a byte that is not part of a UTF-8 character (a file name's
    // stray byte) is shown as window titles show it, as its Mac Roman character.
    if (g_utf8_validate(utf8.data(), gssize(utf8.size()), nullptr))
        pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    else
    {
        const std::string shown = cf::UTF8FromUTF8OrMacRoman(utf8);
        pango_layout_set_text(layout, shown.c_str(), int(shown.size()));
    }
    return layout;
}

} // namespace

std::string MacRomanToUTF8(const unsigned char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        // Every Mac Roman character lies in the Basic Multilingual Plane: at most three UTF-8 bytes.
        UniChar c = cf::MacRomanToUnicode(text[i]);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TextMetrics MeasureText(const std::string& utf8, const TextStyle& style)
{
    PangoLayout* layout = MakeLayout(MeasuringContext(), utf8, style);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    g_object_unref(layout);
    return TextMetrics{
        double(logical.width),     baseline,         logical.height - baseline,    double(ink.x),
        double(ink.x + ink.width), ink.y - baseline, ink.y + ink.height - baseline};
}

void DrawTextLine(cairo_t* cr, const std::string& utf8, const TextStyle& style, double x, double y)
{
    PangoLayout* layout = MakeLayout(cr, utf8, style);
    double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    cairo_move_to(cr, x, y - baseline);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

std::vector<size_t> LineStarts(const std::string& utf8, const TextStyle& style, double width)
{
    PangoLayout* layout = MakeLayout(MeasuringContext(), utf8, style);
    pango_layout_set_width(layout, int(std::max(width, 1.0) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    std::vector<size_t> starts;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next)
    {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        if (line->start_index > 0)
            starts.push_back(size_t(line->start_index));
    }
    g_object_unref(layout);
    return starts;
}

int WrappedTextHeight(const std::string& utf8, const TextStyle& style, double width)
{
    PangoLayout* layout = MakeLayout(MeasuringContext(), utf8, style);
    pango_layout_set_width(layout, int(std::max(width, 1.0) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.height;
}

std::string TruncateText(const std::string& utf8, const TextStyle& style, double width, Truncation where)
{
    if (MeasureText(utf8, style).width <= width)
        return utf8;
    // Character boundaries, so that no cut falls inside a UTF-8 sequence.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < utf8.size(); ++i)
        if ((uint8_t(utf8[i]) & 0xC0) != 0x80)
            cuts.push_back(i);
    cuts.push_back(utf8.size());
    const size_t chars = cuts.size() - 1;
    const std::string ellipsis = "\xE2\x80\xA6";
    auto shortened = [&](size_t keep)
    {
        if (where == Truncation::End)
            return utf8.substr(0, cuts[keep]) + ellipsis;
        size_t head = (keep + 1) / 2, tail = keep - head;
        return utf8.substr(0, cuts[head]) + ellipsis + utf8.substr(cuts[chars - tail]);
    };
    // The most characters kept that still fit; the ellipsis alone when none do.
    size_t lo = 0, hi = chars;
    while (lo < hi)
    {
        size_t mid = (lo + hi + 1) / 2;
        if (MeasureText(shortened(mid), style).width <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return shortened(lo);
}

double DrawTextBox(cairo_t* cr, const std::string& utf8, const TextStyle& style, double x, double y,
                   double width, bool wrap, Alignment align)
{
    if (!wrap)
    {
        // One line, placed by the alignment and left to the clip where it is too long.
        TextMetrics m = MeasureText(utf8, style);
        double offset = align == Alignment::Center  ? (width - m.width) / 2
                        : align == Alignment::Right ? width - m.width
                                                    : 0;
        DrawTextLine(cr, utf8, style, x + offset, y + m.ascent);
        return m.ascent + m.descent;
    }
    PangoLayout* layout = MakeLayout(cr, utf8, style);
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, align == Alignment::Center  ? PANGO_ALIGN_CENTER
                                       : align == Alignment::Right ? PANGO_ALIGN_RIGHT
                                                                   : PANGO_ALIGN_LEFT);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.height;
}

} // namespace platform::graphics

#if defined(ZEPH_ADDRESS_SANITIZER)
// fontconfig keeps its font and pattern caches for the life of the process and never frees them; the
// leak checker is told so here, beside the only code that loads fonts.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
