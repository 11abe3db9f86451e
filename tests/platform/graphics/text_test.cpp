// QuickDraw text and the text engine: drawing lands at the pen, widths grow with the text, and
// truncation fits the width it is given.

#include "platform/graphics/QuickDraw.h"
#include "platform/graphics/port.h"
#include "platform/graphics/text_layout.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

using namespace platform::graphics;

namespace
{

int InkedPixels(GWorldPtr w, const Rect& area)
{
    int n = 0;
    for (int v = area.top; v < area.bottom; ++v)
        for (int h = area.left; h < area.right; ++h)
            if (ReadPixel(PortSurface(w), h, v).r < 128)
                ++n;
    return n;
}

TEST(QuickDrawText, DrawsAtThePenAndAdvancesIt)
{
    GWorldPtr w;
    Rect bounds{0, 0, 40, 200};
    NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
    SetGWorld(w, nullptr);
    TextFont(kFontIDMonaco);
    TextSize(12);
    MoveTo(10, 20);
    DrawString((const unsigned char*)"\x05Hello");
    Point pen;
    GetPen(&pen);
    int16_t width = StringWidth((const unsigned char*)"\x05Hello");
    EXPECT_GT(width, 20);
    EXPECT_EQ(pen.h, 10 + width);
    EXPECT_GT(InkedPixels(w, Rect{8, 10, 22, int16_t(10 + width)}), 20); // ink above the baseline
    EXPECT_EQ(InkedPixels(w, Rect{25, 0, 40, 200}), 0);                  // none well below it
    EXPECT_EQ(InkedPixels(w, Rect{0, int16_t(12 + width), 40, 200}), 0); // none past the end

    // Wider text measures wider; bold is at least as wide.
    EXPECT_GT(StringWidth((const unsigned char*)"\x0AHelloHello"), width);
    TextFace(bold);
    EXPECT_GE(StringWidth((const unsigned char*)"\x05Hello"), width);
    FontInfo info;
    GetFontInfo(&info);
    EXPECT_GT(info.ascent, 5);
    EXPECT_GT(info.descent, 0);
    SetPort(nullptr);
    DisposeGWorld(w);
}

TEST(TextLayout, MacRomanConvertsToUTF8)
{
    const unsigned char bytes[] = {'a', 0x8A, 0xC9, 0xDB};
    EXPECT_EQ(MacRomanToUTF8(bytes, 4), "a\xC3\xA4\xE2\x80\xA6\xE2\x82\xAC"); // a, a-umlaut, ellipsis, euro
}

TEST(TextLayout, TruncationFitsTheWidth)
{
    TextStyle style{"Lucida Grande", 11, normal};
    const std::string text = "A rather long region name that will not fit";
    double full = MeasureText(text, style).width;
    EXPECT_EQ(TruncateText(text, style, full + 1, Truncation::End), text);
    for (Truncation where : {Truncation::End, Truncation::Middle})
    {
        std::string shortened = TruncateText(text, style, 80, where);
        EXPECT_LE(MeasureText(shortened, style).width, 80);
        EXPECT_NE(shortened.find("\xE2\x80\xA6"), std::string::npos);
        if (where == Truncation::End)
            EXPECT_EQ(shortened.substr(0, 3), "A r");
        else
            EXPECT_EQ(shortened.substr(shortened.size() - 3), "fit");
    }
    EXPECT_EQ(TruncateText(text, style, 0, Truncation::End), "\xE2\x80\xA6");
}

// Text that is not valid UTF-8 (a file name with a stray byte) is measured and drawn as window titles
// show it, the byte as its Mac Roman character (0xFF is U+02C7, the caron, UTF-8 CB 87), and nothing
// that is not UTF-8 reaches the text engine, which would warn about each such text on stderr.
TEST(TextLayout, AByteThatIsNotUTF8IsShownAsItsMacRomanCharacter)
{
    testing::internal::CaptureStderr();
    const TextStyle style{"Lucida Grande", 13, normal};
    const TextMetrics bad = MeasureText("bad\xFFname.wav", style);
    const TextMetrics shown = MeasureText("bad\xCB\x87name.wav", style);
    EXPECT_EQ(bad.width, shown.width);
    EXPECT_EQ(bad.inkTop, shown.inkTop);
    EXPECT_EQ(TruncateText("bad\xFFname.wav", style, shown.width, Truncation::End), "bad\xFFname.wav");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 30);
    cairo_t* cr = cairo_create(surface);
    DrawTextLine(cr, "bad\xFFname.wav", style, 2, 20);
    DrawTextBox(cr, "bad\xFFname.wav", style, 2, 2, 200, true, Alignment::Left);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Pango-WARNING"), std::string::npos) << said;
}

// A line whose font lacks some of its characters takes each of those from a font that has it, as a
// window title or a file name mixing Latin and CJK needs: the CJK characters in a Latin line draw
// exactly as they do alone at the same place, not as the boxes drawn for characters no font has.
// Skipped when no installed font has them.
TEST(TextLayout, CharactersTheFontLacksComeFromAnotherFont)
{
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC"; // 日本
    const TextStyle style{"Lucida Grande", 13, normal};
    {
        cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(probe);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_text(layout, cjk.c_str(), -1);
        const int unknown = pango_layout_get_unknown_glyphs_count(layout);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(probe);
        if (unknown > 0)
            GTEST_SKIP() << "no installed font has CJK characters";
    }
    const std::string prefix = "Live at the Op\xC3\xA9ra ", suffix = " take 2.wav";
    const double x0 = 4, baseline = 20;
    const double at = x0 + MeasureText(prefix, style).width;
    const int width = 400, height = 32;
    auto draw = [&](const std::string& text, double x)
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        DrawTextLine(cr, text, style, x, baseline);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        return s;
    };
    cairo_surface_t* mixed = draw(prefix + cjk + suffix, x0);
    cairo_surface_t* alone = draw(cjk, at);
    const int from = int(at), to = int(at + MeasureText(cjk, style).width);
    ASSERT_GT(to - from, 10);
    int inked = 0, differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = from; x < to; ++x)
        {
            const Pixel a = ReadPixel(alone, x, y), m = ReadPixel(mixed, x, y);
            inked += a.r < 128 ? 1 : 0;
            differing += std::abs(int(a.r) - int(m.r)) > 64 ? 1 : 0;
        }
    EXPECT_GT(inked, 40) << "the characters alone drew no ink";
    EXPECT_LE(differing, inked / 20)
        << "the CJK characters in the Latin line differ from the same drawn alone";
    cairo_surface_destroy(mixed);
    cairo_surface_destroy(alone);
}

TEST(TextLayout, MacFontsMapToFreeFonts)
{
    EXPECT_EQ(FreeFontFor("Lucida Grande"), "DejaVu Sans");
    EXPECT_EQ(FreeFontFor("Monaco"), "DejaVu Sans Mono");
    EXPECT_EQ(FreeFontFor("Zeph 5pt"), "Zeph 5pt"); // the program's own font keeps its name
    EXPECT_EQ(MacFontName(kFontIDCourier), "Courier");
}

} // namespace
