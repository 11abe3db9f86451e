// ATSUI styles and text layouts over the Pango text engine. A layout keeps its UTF-16 text and the same
// text in UTF-8 for Pango, with the offsets of each UTF-16 unit in the UTF-8 form.

#include "platform/graphics/ATSUnicode.h"
#include "platform/graphics/quartz_objects.h"
#include "platform/graphics/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::graphics
{

// Holds the font style apart from the colour: measuring and line breaking use only the TextStyle,
// and ATSUDrawText applies the colour. Layouts point at this object instead of copying it, so an
// attribute set later shows in the next measurement or drawing of every layout that uses it.
struct TextStyleObject
{
    TextStyle style;
    // Red, green, blue and alpha from 0 to 1, opaque black at first.
    double rgba[4] = {0, 0, 0, 1};
};

// The text, its UTF-8 form and the offset table must stay in step: after a change to the text,
// Encode has to run before Slice cuts from it. The style and context are borrowed pointers, and
// disposing of the layout frees neither.
struct TextLayoutObject
{
    std::u16string text;
    std::string utf8;
    std::vector<size_t> byteOf; // UTF-8 offset of each UTF-16 unit, and of the end
    ATSUStyle style = nullptr;
    CGContextRef context = nullptr;
    // 0 means no width: FlushOffset then adds nothing, and ATSUBatchBreakLines makes no breaks
    // unless its caller passes a width.
    double lineWidth = 0;
    double flush = 0; // 0 left, 0.5 centred, 1 right
    // UTF-16 offsets from the start of the layout's text, not of the range that was broken. Each
    // ATSUBatchBreakLines that gets a valid range replaces them.
    std::vector<UniCharArrayOffset> breaks;
};

} // namespace platform::graphics

using namespace platform::graphics;

namespace
{

// Copies bytes because the value is untyped and may not be aligned for T. A size larger than T is
// accepted and the rest ignored; on failure the output keeps its old value.
template <typename T> bool Read(const ATSUAttributeValuePtr value, ByteCount size, T* out)
{
    if (!value || size < sizeof(T))
        return false;
    std::memcpy(out, value, sizeof(T));
    return true;
}

// UTF-16 to UTF-8, recording where each unit starts. Unpaired surrogates become U+FFFD.
void Encode(TextLayoutObject* l)
{
    l->utf8.clear();
    // One entry more than there are units, so that a range ending at the end of the text can look
    // up its end offset.
    l->byteOf.assign(l->text.size() + 1, 0);
    for (size_t i = 0; i < l->text.size(); ++i)
    {
        l->byteOf[i] = l->utf8.size();
        uint32_t c = l->text[i];
        // A high surrogate counts as a pair only when a low one follows. D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < l->text.size() && l->text[i + 1] >= 0xDC00 &&
            l->text[i + 1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (l->text[i + 1] - 0xDC00);
            // Both halves of a pair get the same byte offset, so no range can cut a character's
            // bytes apart: one starting at the low half takes the whole character, and one ending
            // between the halves leaves it out.
            l->byteOf[++i] = l->utf8.size();
        }
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80)
            l->utf8 += char(c);
        else if (c < 0x800)
        {
            // Two bytes: 0xE9 becomes C3 A9.
            l->utf8 += char(0xC0 | (c >> 6));
            l->utf8 += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            l->utf8 += char(0xE0 | (c >> 12));
            l->utf8 += char(0x80 | ((c >> 6) & 0x3F));
            l->utf8 += char(0x80 | (c & 0x3F));
        }
        else
        {
            l->utf8 += char(0xF0 | (c >> 18));
            l->utf8 += char(0x80 | ((c >> 12) & 0x3F));
            l->utf8 += char(0x80 | ((c >> 6) & 0x3F));
            l->utf8 += char(0x80 | (c & 0x3F));
        }
    }
    l->byteOf[l->text.size()] = l->utf8.size();
}

// Resolves the range arguments; false when they fall outside the text.
bool Range(const TextLayoutObject* l, UniCharArrayOffset& start, UniCharCount& length)
{
    if (start == kATSUFromTextBeginning)
        start = 0;
    // A start equal to the text's length passes and can only give an empty range.
    if (start > l->text.size())
        return false;
    // The sum is made in 64 bits so that large 32-bit values cannot wrap to a small total. In a
    // text of 10 units with start 4, kATSUToTextEnd becomes 6, while an explicit length of 7
    // reaches 11 and is refused.
    if (length == kATSUToTextEnd || start + uint64_t(length) > l->text.size())
    {
        if (length != kATSUToTextEnd && start + uint64_t(length) > l->text.size())
            return false;
        length = UniCharCount(l->text.size() - start);
    }
    return true;
}

// The range must already have passed through Range, since the table is indexed unchecked.
std::string Slice(const TextLayoutObject* l, UniCharArrayOffset start, UniCharCount length)
{
    size_t from = l->byteOf[start], to = l->byteOf[start + length];
    return l->utf8.substr(from, to - from);
}

const TextStyle& StyleOf(const TextLayoutObject* l)
{
    static const TextStyle sDefault;
    return l->style ? l->style->style : sDefault;
}

// Where the line starts within the line width, by the flush factor.
double FlushOffset(const TextLayoutObject* l, double advance)
{
    if (l->lineWidth <= 0)
        return 0;
    // In a line of 200, text 80 wide starts at 60 when centred and at 120 when flushed right. Text
    // wider than the line gives a negative offset and starts left of the given position.
    return (l->lineWidth - advance) * l->flush;
}

} // namespace

// Going through uint16_t keeps a negative number from spreading its sign: -1 becomes 65535, which
// kATSUFontTag turns back into -1. The face is ignored.
OSStatus ATSUFONDtoFontID(int16_t fondID, Style, ATSUFontID* fontID)
{
    if (!fontID)
        return paramErr;
    *fontID = ATSUFontID(uint16_t(fondID));
    return noErr;
}

// The name is counted, so it needs no terminating zero. The name, platform, script and language
// codes are ignored. The ID has the same form as that of ATSUFONDtoFontID and fits kATSUFontTag.
OSStatus ATSUFindFontFromName(const void* name, ByteCount nameLength, FontNameCode, FontPlatformCode,
                              FontScriptCode, FontLanguageCode, ATSUFontID* fontID)
{
    if (!name || nameLength == 0 || !fontID)
        return kATSUInvalidFontErr;
    *fontID =
        ATSUFontID(uint16_t(FontNumberForName(std::string(static_cast<const char*>(name), nameLength))));
    return noErr;
}

OSStatus ATSUCreateStyle(ATSUStyle* style)
{
    if (!style)
        return paramErr;
    *style = new TextStyleObject;
    return noErr;
}

// A layout keeps its raw pointer to the style, so the style must outlive any further measuring,
// breaking or drawing with that layout.
OSStatus ATSUDisposeStyle(ATSUStyle style)
{
    if (!style)
        return kATSUInvalidStyleErr;
    delete style;
    return noErr;
}

// Attributes are applied in order, so a later duplicate wins. An error stops at the failing one
// and leaves those before it applied.
OSStatus ATSUSetAttributes(ATSUStyle style, ItemCount count, const ATSUAttributeTag tags[],
                           const ByteCount sizes[], const ATSUAttributeValuePtr values[])
{
    if (!style)
        return kATSUInvalidStyleErr;
    if (count && (!tags || !sizes || !values))
        return paramErr;
    TextStyle& s = style->style;
    for (ItemCount i = 0; i < count; ++i)
    {
        Boolean flag = false;
        ATSUFontID font;
        Fixed size;
        RGBColor rgb;
        ATSURGBAlphaColor rgba;
        uint16_t vertical;
        // Changes one face bit and keeps the others: clearing bold in a bold italic face (3)
        // leaves italic (2).
        auto setFace = [&](Style bit)
        {
            if (!Read(values[i], sizes[i], &flag))
                return false;
            s.face = flag ? Style(s.face | bit) : Style(s.face & ~bit);
            return true;
        };
        // Starts true so that ignored tags pass the size check below.
        bool ok = true;
        switch (tags[i])
        {
        case kATSUQDBoldfaceTag:
            ok = setFace(bold);
            break;
        case kATSUQDItalicTag:
            ok = setFace(italic);
            break;
        case kATSUQDUnderlineTag:
            ok = setFace(underline);
            break;
        case kATSUQDCondensedTag:
            ok = setFace(condense);
            break;
        case kATSUQDExtendedTag:
            ok = setFace(extend);
            break;
        case kATSUFontTag:
            if ((ok = Read(values[i], sizes[i], &font)))
                s.family = MacFontName(int16_t(font));
            break;
        case kATSUSizeTag:
            // The size is 16.16 fixed point, so 0x000C0000 is 12. A value of zero or less is
            // refused here, while one with too few bytes falls through to the size error.
            if ((ok = Read(values[i], sizes[i], &size)) && size <= 0)
                return kATSUInvalidAttributeValueErr;
            if (ok)
                s.size = FixedToDouble(size);
            break;
        case kATSUColorTag:
            if ((ok = Read(values[i], sizes[i], &rgb)))
            {
                // Scales 16-bit channels so that 65535 becomes 1. Alpha is left alone, so one set
                // earlier through kATSURGBAlphaColorTag stays in force.
                style->rgba[0] = rgb.red / 65535.0;
                style->rgba[1] = rgb.green / 65535.0;
                style->rgba[2] = rgb.blue / 65535.0;
            }
            break;
        case kATSURGBAlphaColorTag:
            if ((ok = Read(values[i], sizes[i], &rgba)))
            {
                style->rgba[0] = rgba.red;
                style->rgba[1] = rgba.green;
                style->rgba[2] = rgba.blue;
                style->rgba[3] = rgba.alpha;
            }
            break;
        case kATSUVerticalCharacterTag:
            ok = Read(values[i], sizes[i], &vertical); // text is always laid out horizontally here
            break;
        default:
            break; // attributes with no effect on this text engine are accepted and ignored
        }
        if (!ok)
            return kATSUInvalidAttributeSizeErr;
    }
    return noErr;
}

// Copies only the given slice, so the layout's offsets count from it: with offset 5, layout
// position 0 is text[5]. Run lengths are ignored and the first style serves the whole text. The
// offset is checked first so that the subtraction from totalLength cannot wrap.
OSStatus ATSUCreateTextLayoutWithTextPtr(ConstUniCharArrayPtr text, UniCharArrayOffset offset,
                                         UniCharCount length, UniCharCount totalLength,
                                         ItemCount numberOfRuns, const UniCharCount[], ATSUStyle styles[],
                                         ATSUTextLayout* layout)
{
    if (!layout || (length && !text) || offset > totalLength || length > totalLength - offset)
        return paramErr;
    auto* l = new TextLayoutObject;
    l->text.assign(reinterpret_cast<const char16_t*>(text) + offset, length);
    l->style = numberOfRuns && styles ? styles[0] : nullptr;
    Encode(l);
    *layout = l;
    return noErr;
}

OSStatus ATSUDisposeTextLayout(ATSUTextLayout layout)
{
    if (!layout)
        return kATSUInvalidTextLayoutErr;
    delete layout;
    return noErr;
}

// As in ATSUSetAttributes, controls before a failing one stay applied.
OSStatus ATSUSetLayoutControls(ATSUTextLayout layout, ItemCount count, const ATSUAttributeTag tags[],
                               const ByteCount sizes[], const ATSUAttributeValuePtr values[])
{
    if (!layout)
        return kATSUInvalidTextLayoutErr;
    if (count && (!tags || !sizes || !values))
        return paramErr;
    for (ItemCount i = 0; i < count; ++i)
    {
        Fixed width;
        Fract flush;
        CGContextRef context;
        uint32_t options;
        bool ok = true;
        switch (tags[i])
        {
        case kATSULineWidthTag:
            // A negative width becomes 0, which means no width.
            if ((ok = Read(values[i], sizes[i], &width)))
                layout->lineWidth = std::max(0.0, FixedToDouble(width));
            break;
        case kATSULineFlushFactorTag:
            // Dividing by the end alignment turns the fraction into a factor: half of it gives
            // 0.5, which is centred.
            if ((ok = Read(values[i], sizes[i], &flush)))
                layout->flush = std::clamp(flush / double(kATSUEndAlignment), 0.0, 1.0);
            break;
        case kATSUCGContextTag:
            // The value is the context pointer itself, stored without a retain, so the context
            // must live as long as the layout may draw. Null sends drawing to the current port.
            if ((ok = Read(values[i], sizes[i], &context)))
                layout->context = context;
            break;
        case kATSULineLayoutOptionsTag:
            ok =
                Read(values[i], sizes[i], &options); // the engine never adds leading, so no option changes it
            break;
        default:
            break;
        }
        if (!ok)
            return kATSUInvalidAttributeSizeErr;
    }
    return noErr;
}

OSStatus ATSUSetTransientFontMatching(ATSUTextLayout layout, Boolean)
{
    // Fontconfig always substitutes a font for missing characters.
    return layout ? OSStatus(noErr) : OSStatus(kATSUInvalidTextLayoutErr);
}

OSStatus ATSUBatchBreakLines(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                             Fixed lineWidth, ItemCount* numSoftBreaks)
{
    if (!layout)
        return kATSUInvalidTextLayoutErr;
    if (!Range(layout, start, length))
        return kATSUInvalidTextRangeErr;
    // A positive width from the caller wins over the layout's own; zero or less falls back to it.
    double width = lineWidth > 0 ? FixedToDouble(lineWidth) : layout->lineWidth;
    layout->breaks.clear();
    if (width > 0 && length > 0)
    {
        size_t base = layout->byteOf[start];
        for (size_t byte : LineStarts(Slice(layout, start, length), StyleOf(layout), width))
        {
            // The unit that starts at this byte.
            size_t target = base + byte;
            // LineStarts answers in bytes from the start of the slice, and the table never
            // decreases, so a binary search finds the unit. For "é b" the table is 0, 2, 3, 4, and
            // a line starting at byte 3 gives unit 2. For a surrogate pair the search finds the
            // first half.
            auto it = std::lower_bound(layout->byteOf.begin(), layout->byteOf.end(), target);
            layout->breaks.push_back(UniCharArrayOffset(it - layout->byteOf.begin()));
        }
    }
    if (numSoftBreaks)
        *numSoftBreaks = layout->breaks.size();
    return noErr;
}

// Reports what the last ATSUBatchBreakLines stored, and does no breaking itself.
OSStatus ATSUGetSoftLineBreaks(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                               ItemCount maximumBreaks, UniCharArrayOffset breaks[], ItemCount* numBreaks)
{
    if (!layout)
        return kATSUInvalidTextLayoutErr;
    if (!Range(layout, start, length))
        return kATSUInvalidTextRangeErr;
    ItemCount n = 0;
    // Only breaks strictly inside the range count; its own start and end are not reported.
    for (UniCharArrayOffset b : layout->breaks)
        if (b > start && b < start + length)
        {
            if (breaks && n < maximumBreaks)
                breaks[n] = b;
            ++n;
        }
    // Without an array the full count is returned, so a caller can size one and ask again. With an
    // array it is the number written: 5 breaks and room for 3 give 3.
    if (numBreaks)
        *numBreaks = breaks ? std::min(n, maximumBreaks) : n;
    return noErr;
}

// Measures the range as a single line, ignoring the layout's width and flush. The width is the
// advance, not the inked extent, and null outputs are skipped.
OSStatus ATSUGetUnjustifiedBounds(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                                  ATSUTextMeasurement* textBefore, ATSUTextMeasurement* textAfter,
                                  ATSUTextMeasurement* ascent, ATSUTextMeasurement* descent)
{
    if (!layout)
        return kATSUInvalidTextLayoutErr;
    if (!Range(layout, start, length))
        return kATSUInvalidTextRangeErr;
    TextMetrics m = MeasureText(Slice(layout, start, length), StyleOf(layout));
    if (textBefore)
        *textBefore = 0;
    if (textAfter)
        *textAfter = DoubleToFixed(m.width);
    if (ascent)
        *ascent = DoubleToFixed(m.ascent);
    if (descent)
        *descent = DoubleToFixed(m.descent);
    return noErr;
}

OSStatus ATSUMeasureTextImage(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                              ATSUTextMeasurement x, ATSUTextMeasurement y, Rect* bounds)
{
    if (!layout)
        return kATSUInvalidTextLayoutErr;
    if (!bounds || !Range(layout, start, length))
        return kATSUInvalidTextRangeErr;
    std::string text = Slice(layout, start, length);
    TextMetrics m = MeasureText(text, StyleOf(layout));
    if (m.inkRight <= m.inkLeft)
    {
        *bounds = Rect{0, 0, 0, 0}; // nothing inked: spaces, or no text
        return noErr;
    }
    // The flush offset uses the advance width, as in ATSUDrawText, so the box matches the drawn
    // text. Edges round outward: an origin of 10.25 with ink from 0.5 to 20.5 gives 10 to 31.
    double ox = FixedToDouble(x) + FlushOffset(layout, m.width), oy = FixedToDouble(y);
    *bounds = Rect{int16_t(std::floor(oy + m.inkTop)), int16_t(std::floor(ox + m.inkLeft)),
                   int16_t(std::ceil(oy + m.inkBottom)), int16_t(std::ceil(ox + m.inkRight))};
    return noErr;
}

// Draws the range as one line without consulting the stored breaks, so a caller with wrapped text
// draws each line by its own range.
OSStatus ATSUDrawText(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                      ATSUTextMeasurement x, ATSUTextMeasurement y)
{
    if (!layout)
        return kATSUInvalidTextLayoutErr;
    if (!Range(layout, start, length))
        return kATSUInvalidTextRangeErr;
    std::string text = Slice(layout, start, length);
    const TextStyle& style = StyleOf(layout);
    const double* rgba = layout->style ? layout->style->rgba : nullptr;
    double ox = FixedToDouble(x) + FlushOffset(layout, MeasureText(text, style).width), oy = FixedToDouble(y);
    if (QuartzContext* c = layout->context)
    {
        cairo_save(c->cr);
        // Moving before flipping keeps the baseline at y. In the other order a y of 100 would be
        // mirrored to -100.
        cairo_translate(c->cr, ox, oy);
        cairo_scale(c->cr, 1, -1); // glyphs upright in the context's y-up space
        // The style's alpha is multiplied by the context's: 0.5 and 0.5 draw at 0.25.
        cairo_set_source_rgba(c->cr, rgba ? rgba[0] : 0, rgba ? rgba[1] : 0, rgba ? rgba[2] : 0,
                              (rgba ? rgba[3] : 1) * c->state.alpha);
        DrawTextLine(c->cr, text, style, 0, 0);
        cairo_restore(c->cr);
        c->Drawn();
        return noErr;
    }
    // A port's y already grows downward, so the text needs no flip and its position is passed
    // directly.
    cairo_t* cr = BeginDraw(CurrentPort(), true);
    cairo_set_source_rgba(cr, rgba ? rgba[0] : 0, rgba ? rgba[1] : 0, rgba ? rgba[2] : 0, rgba ? rgba[3] : 1);
    DrawTextLine(cr, text, style, ox, oy);
    cairo_destroy(cr);
    return noErr;
}
