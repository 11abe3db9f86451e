// Theme text over the text engine, in the theme fonts of the system this program was written for.

#include "platform/toolbox/Appearance.h"

#include "platform/graphics/quartz_objects.h"
#include "platform/graphics/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform::graphics;

namespace
{

// Returns false for an ID it does not list and leaves style unset, which the callers report as
// themeInvalidFontErr before using it. All the fixed cases share one family and differ in size and
// weight.
bool ThemeStyle(ThemeFontID font, TextStyle* style)
{
    switch (font)
    {
    case kThemeSystemFont:
    case kThemeApplicationFont:
        *style = TextStyle{"Lucida Grande", 13, normal};
        return true;
    case kThemeEmphasizedSystemFont:
        *style = TextStyle{"Lucida Grande", 13, bold};
        return true;
    case kThemeSmallSystemFont:
        *style = TextStyle{"Lucida Grande", 11, normal};
        return true;
    case kThemeSmallEmphasizedSystemFont:
        *style = TextStyle{"Lucida Grande", 11, bold};
        return true;
    case kThemeViewsFont:
        *style = TextStyle{"Lucida Grande", 12, normal};
        return true;
    case kThemeLabelFont:
        *style = TextStyle{"Lucida Grande", 10, normal};
        return true;
    case kThemeMiniSystemFont:
        *style = TextStyle{"Lucida Grande", 9, normal};
        return true;
    // This style is read from the port current at the time of the call, so the same ID can give
    // different results after a port switch.
    case kThemeCurrentPortFont:
        *style = PortTextStyle(CurrentPort());
        return true;
    default:
        return false;
    }
}

} // namespace

// Each output may be null and is then skipped. The script code has no effect on the result.
OSStatus GetThemeFont(ThemeFontID font, ScriptCode, Str255 outFontName, int16_t* outSize, Style* outStyle)
{
    TextStyle style;
    if (!ThemeStyle(font, &style))
        return themeInvalidFontErr;
    if (outFontName)
    {
        // A Str255 has one length byte and room for 255 more. "Lucida Grande" stores 13 in the
        // first byte and its characters after it, with no terminating zero.
        size_t n = std::min<size_t>(style.family.size(), 255);
        outFontName[0] = uint8_t(n);
        std::memcpy(outFontName + 1, style.family.data(), n);
    }
    if (outSize)
        *outSize = int16_t(style.size);
    if (outStyle)
        *outStyle = style.face;
    return noErr;
}

// Shortens the caller's string in place. Any truncation code other than truncMiddle cuts at the
// end, and a negative width counts as 0.
OSStatus TruncateThemeText(CFMutableStringRef text, ThemeFontID font, ThemeDrawState, int16_t pixelWidth,
                           TruncCode where, Boolean* truncated)
{
    TextStyle style;
    if (!text)
        return paramErr;
    if (!ThemeStyle(font, &style))
        return themeInvalidFontErr;
    std::string utf8 = platform::cf::ToUTF8(text);
    std::string shortened = TruncateText(utf8, style, std::max<int16_t>(pixelWidth, 0),
                                         where == truncMiddle ? Truncation::Middle : Truncation::End);
    if (truncated)
        *truncated = shortened != utf8;
    // A string that already fits is not edited at all.
    if (shortened != utf8)
    {
        CFStringRef replacement = platform::cf::MakeStringFromUTF8(shortened);
        // The caller keeps its own reference to this string object, so its contents are emptied
        // and refilled rather than the object being replaced.
        CFStringDelete(text, CFRangeMake(0, CFStringGetLength(text)));
        CFStringAppend(text, replacement);
        CFRelease(replacement);
    }
    return noErr;
}

// The field h of ioBounds is both input and output: the wrapping width goes in and the measured
// width comes out. It must be set again before another wrapped measurement.
OSStatus GetThemeTextDimensions(CFStringRef text, ThemeFontID font, ThemeDrawState, Boolean wrapToWidth,
                                Point* ioBounds, int16_t* outBaseline)
{
    TextStyle style;
    if (!text || !ioBounds)
        return paramErr;
    if (!ThemeStyle(font, &style))
        return themeInvalidFontErr;
    std::string utf8 = platform::cf::ToUTF8(text);
    TextMetrics m = MeasureText(utf8, style);
    double width = m.width, height = m.ascent + m.descent;
    if (wrapToWidth && ioBounds->h > 0)
    {
        // One is added to the number of starts returned: two entries make three lines, so a line
        // height of 15 becomes 45.
        size_t lines = LineStarts(utf8, style, ioBounds->h).size() + 1;
        width = std::min(width, double(ioBounds->h));
        height *= double(lines);
    }
    // Rounding up keeps a fraction of a pixel from being cut off: a width of 80.2 becomes 81.
    ioBounds->h = int16_t(std::ceil(width));
    ioBounds->v = int16_t(std::ceil(height));
    // The baseline is given as a negative offset of one descent, whatever the line count: a
    // descent of 3.4 gives -3.
    if (outBaseline)
        *outBaseline = int16_t(-std::lround(m.descent));
    return noErr;
}

OSStatus DrawThemeTextBox(CFStringRef text, ThemeFontID font, ThemeDrawState state, Boolean wrapToWidth,
                          const Rect* bounds, int16_t just, CGContextRef context)
{
    TextStyle style;
    if (!text || !bounds)
        return paramErr;
    if (!ThemeStyle(font, &style))
        return themeInvalidFontErr;
    std::string utf8 = platform::cf::ToUTF8(text);
    Alignment align = just == teCenter       ? Alignment::Center
                      : just == teFlushRight ? Alignment::Right
                                             : Alignment::Left;
    // Used for both states when a context is given, but only for inactive text when drawing to the
    // port.
    double grey = state == kThemeStateInactive ? 0.5 : 0.0;
    double width = bounds->right - bounds->left;
    if (context)
    {
        cairo_t* cr = context->cr;
        // The clip, the flip and the colour set below are undone by the matching restore, so the
        // caller's context keeps its own.
        cairo_save(cr);
        cairo_rectangle(cr, bounds->left, bounds->top, width, bounds->bottom - bounds->top);
        cairo_clip(cr);
        CGAffineTransform ctm = CGContextGetCTM(context);
        if (ctm.d > 0)
        {
            // A y-up context: turn the box over so the text stands upright from its visual top.
            cairo_translate(cr, 0, bounds->top + bounds->bottom);
            // Together with the translation this maps y to top + bottom - y. For a box from 10 to
            // 30, 10 becomes 30 and 30 becomes 10, so the box covers the same area and the same
            // bounds can be passed on.
            cairo_scale(cr, 1, -1);
        }
        cairo_set_source_rgba(cr, grey, grey, grey, context->state.alpha);
        DrawTextBox(cr, utf8, style, bounds->left, bounds->top, width, wrapToWidth, align);
        cairo_restore(cr);
        context->Drawn();
        return noErr;
    }
    Port* port = CurrentPort();
    cairo_t* cr = BeginDraw(port, true);
    cairo_rectangle(cr, bounds->left, bounds->top, width, bounds->bottom - bounds->top);
    cairo_clip(cr);
    // Active text takes the port's foreground colour here, while the context branch draws it
    // black.
    if (state == kThemeStateInactive)
        cairo_set_source_rgb(cr, grey, grey, grey);
    else
        SetSourceColor(cr, port->fore);
    DrawTextBox(cr, utf8, style, bounds->left, bounds->top, width, wrapToWidth, align);
    // The clip goes with this drawing context, so no save and restore pair is needed.
    cairo_destroy(cr);
    return noErr;
}
