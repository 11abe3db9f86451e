// ATSUI styles and layouts over the text engine: flush factors, line breaking, the ink measures and
// drawing into a Quartz context.

#include "platform/graphics/ATSUnicode.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Widens each char to one UTF-16 unit, which is right for ASCII only.
std::u16string U(const char* ascii)
{
    return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii));
}

// A style as the framework makes it: font number, QuickDraw style byte and size.
ATSUStyle MakeStyle(const char* fontName, Style face, int16_t size)
{
    // GetFNum takes a Pascal string, so the length goes in the first byte and no terminating zero
    // is needed. The caller disposes of the style returned.
    Str255 name;
    name[0] = uint8_t(std::char_traits<char>::length(fontName));
    std::memcpy(name + 1, fontName, name[0]);
    int16_t number;
    GetFNum(name, &number);
    ATSUFontID font;
    EXPECT_EQ(ATSUFONDtoFontID(number, 0, &font), noErr);
    ATSUStyle style;
    EXPECT_EQ(ATSUCreateStyle(&style), noErr);
    Fixed fixedSize = IntToFixed(size);
    uint16_t horizontal = 0;
    Boolean isBold = (face & bold) != 0, isItalic = (face & italic) != 0;
    // The three arrays run in parallel: entry i of each gives the tag, byte size and address of
    // one attribute. The values need variables of exactly the right type, as the sizes are
    // checked.
    const ATSUAttributeTag tags[] = {kATSUFontTag, kATSUSizeTag, kATSUVerticalCharacterTag,
                                     kATSUQDBoldfaceTag, kATSUQDItalicTag};
    const ByteCount sizes[] = {sizeof font, sizeof fixedSize, sizeof horizontal, sizeof isBold,
                               sizeof isItalic};
    const ATSUAttributeValuePtr values[] = {&font, &fixedSize, &horizontal, &isBold, &isItalic};
    EXPECT_EQ(ATSUSetAttributes(style, 5, tags, sizes, values), noErr);
    return style;
}

ATSUTextLayout MakeLayout(const std::u16string& text, ATSUStyle style)
{
    ATSUTextLayout layout;
    // One style run covers the whole text, so this number serves as the length to lay out, the
    // total length and the length of the run.
    UniCharCount run = UniCharCount(text.size());
    EXPECT_EQ(ATSUCreateTextLayoutWithTextPtr(reinterpret_cast<const UniChar*>(text.data()), 0, run, run, 1,
                                              &run, &style, &layout),
              noErr);
    return layout;
}

TEST(ATSUI, FontNumbersAndNames)
{
    int16_t number;
    GetFNum((const unsigned char*)"\x06Monaco", &number);
    EXPECT_EQ(number, kFontIDMonaco);
    int16_t custom, again;
    // An unknown name is given a number of its own, and asking again must return that number,
    // since styles are built from it.
    GetFNum((const unsigned char*)"\x08Zeph 5pt", &custom);
    GetFNum((const unsigned char*)"\x08Zeph 5pt", &again);
    EXPECT_GE(custom, 1024);
    EXPECT_EQ(custom, again);
    ATSUFontID byName;
    // This call takes a plain pointer and a length, 8 characters, where GetFNum takes a length
    // byte. Both must lead to the same font.
    EXPECT_EQ(ATSUFindFontFromName("Zeph 5pt", 8, kFontFullName, kFontNoPlatformCode, kFontNoScriptCode,
                                   kFontNoLanguageCode, &byName),
              noErr);
    EXPECT_EQ(byName, ATSUFontID(custom));
}

TEST(ATSUI, BadAttributesAndRangesAreRefused)
{
    ATSUStyle style;
    ATSUCreateStyle(&style);
    // One byte where the size attribute is a four-byte Fixed.
    uint8_t tooSmall = 1;
    const ATSUAttributeTag tag = kATSUSizeTag;
    const ByteCount size = sizeof tooSmall;
    const ATSUAttributeValuePtr value = &tooSmall;
    EXPECT_EQ(ATSUSetAttributes(style, 1, &tag, &size, &value), kATSUInvalidAttributeSizeErr);
    ATSUTextLayout layout = MakeLayout(U("abc"), style);
    Rect r;
    // The text has 3 characters: offset 2 with length 5 would end at 7, and the next call starts
    // at 4, already past the end.
    EXPECT_EQ(ATSUMeasureTextImage(layout, 2, 5, 0, 0, &r), kATSUInvalidTextRangeErr);
    EXPECT_EQ(ATSUDrawText(layout, 4, 0, 0, 0), kATSUInvalidTextRangeErr);
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(style);
}

TEST(ATSUI, InkMeasuresIgnoreTrailingSpacesAndSitAboveTheBaseline)
{
    ATSUStyle style = MakeStyle("Lucida Grande", normal, 12);
    // The two layouts differ only in three trailing spaces, so equal ink widths show that the
    // spaces leave no mark.
    ATSUTextLayout plain = MakeLayout(U("Hello"), style), spaced = MakeLayout(U("Hello   "), style);
    Rect a, b;
    ATSUMeasureTextImage(plain, kATSUFromTextBeginning, kATSUToTextEnd, 0, 0, &a);
    ATSUMeasureTextImage(spaced, kATSUFromTextBeginning, kATSUToTextEnd, 0, 0, &b);
    EXPECT_GT(a.right - a.left, 20);
    EXPECT_EQ(a.right - a.left, b.right - b.left);
    // Rect coordinates grow downwards from the baseline at 0, so ink above it has a negative top.
    EXPECT_LT(a.top, 0);
    ATSUTextMeasurement before, after, ascent, descent;
    ATSUGetUnjustifiedBounds(spaced, kATSUFromTextBeginning, kATSUToTextEnd, &before, &after, &ascent,
                             &descent);
    EXPECT_GT(FixedToInt(after), b.right); // the advance counts the spaces
    EXPECT_GT(FixedToInt(ascent), 6);
    EXPECT_GT(FixedToInt(descent), 0);
    ATSUDisposeTextLayout(plain);
    ATSUDisposeTextLayout(spaced);
    ATSUDisposeStyle(style);
}

TEST(ATSUI, LinesBreakAtTheLineWidth)
{
    ATSUStyle style = MakeStyle("Lucida Grande", normal, 12);
    std::u16string text = U("The quick brown fox jumps over the lazy dog again and again");
    ATSUTextLayout layout = MakeLayout(text, style);
    ItemCount count = 0;
    // Stores the breaks in the layout and returns how many there are; that count sizes the array
    // for ATSUGetSoftLineBreaks below.
    ASSERT_EQ(ATSUBatchBreakLines(layout, kATSUFromTextBeginning, kATSUToTextEnd, IntToFixed(100), &count),
              noErr);
    EXPECT_GE(count, 3u);
    std::vector<UniCharArrayOffset> breaks(count);
    ItemCount got = 0;
    ATSUGetSoftLineBreaks(layout, kATSUFromTextBeginning, kATSUToTextEnd, count, breaks.data(), &got);
    ASSERT_EQ(got, count);
    // A line runs from the previous break up to the next, the first one from offset 0. The text
    // after the last break is not measured.
    UniCharArrayOffset previous = 0;
    for (UniCharArrayOffset b : breaks)
    {
        EXPECT_GT(b, previous);
        EXPECT_EQ(text[b - 1], u' '); // breaks fall after the spaces between words
        Rect line;
        ATSUMeasureTextImage(layout, previous, b - previous, 0, 0, &line);
        // The limit is 100; one more pixel is allowed for rounding the ink out to whole pixels.
        EXPECT_LE(line.right, 101);
        previous = b;
    }
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(style);
}

TEST(ATSUI, FlushFactorsPlaceTheLineInAQuartzContext)
{
    const int w = 200, h = 40;
    for (Fract flush : {kATSUStartAlignment, kATSUEndAlignment})
    {
        SCOPED_TRACE(flush);
        // Starts as opaque white, so a dark pixel can only come from the text.
        std::vector<uint8_t> pixels(w * h * 4, 0xFF);
        CGContextRef c =
            CGBitmapContextCreate(pixels.data(), w, h, 8, w * 4, nullptr, kCGImageAlphaPremultipliedLast);
        ATSUStyle style = MakeStyle("Lucida Grande", bold, 14);
        ATSUTextLayout layout = MakeLayout(U("Hi"), style);
        Fixed width = IntToFixed(w);
        // The context, the line width and the flush factor belong together: the factor places the
        // text within the width, here the full 200 pixels of the bitmap.
        const ATSUAttributeTag tags[] = {kATSUCGContextTag, kATSULineWidthTag, kATSULineFlushFactorTag};
        const ByteCount sizes[] = {sizeof c, sizeof width, sizeof flush};
        const ATSUAttributeValuePtr values[] = {&c, &width, &flush};
        ASSERT_EQ(ATSUSetLayoutControls(layout, 3, tags, sizes, values), noErr);
        // Quartz counts y from the bottom, while the bitmap's first row is the top one. The
        // baseline at y = 10 is therefore near memory row 40 - 10 = 30, and rows 31 to 39 lie
        // below it.
        ASSERT_EQ(ATSUDrawText(layout, kATSUFromTextBeginning, kATSUToTextEnd, 0, IntToFixed(10)), noErr);
        int left = 0, right = 0, low = 0;
        // Tests the first byte of each 4-byte pixel, its red value, and counts dark pixels by half
        // of the bitmap.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels[(y * w + x) * 4] < 128)
                {
                    (x < w / 2 ? left : right)++;
                    low += y > h - 10; // memory rows near the bottom lie below the baseline at y = 10
                }
        // "Hi" at 14 points is far narrower than half the line, so all its ink falls in one half.
        // Asking for more than 20 dark pixels keeps an empty drawing from passing.
        if (flush == kATSUStartAlignment)
            EXPECT_TRUE(left > 20 && right == 0);
        else
            EXPECT_TRUE(right > 20 && left == 0);
        EXPECT_EQ(low, 0); // upright glyphs stand on the baseline
        ATSUDisposeTextLayout(layout);
        ATSUDisposeStyle(style);
        // Released after the layout, which was given this context as one of its controls.
        CGContextRelease(c);
    }
}

} // namespace
