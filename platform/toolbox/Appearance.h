#pragma once
// The Appearance Manager's theme text: the theme fonts, shortening text to a width with an ellipsis,
// measuring it, and drawing it in a box. Main thread only.

#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"

#include <cstdint>

typedef uint16_t ThemeFontID;
typedef uint32_t ThemeDrawState;
typedef int16_t TruncCode;
typedef int16_t ScriptCode;

enum : ThemeFontID
{
    kThemeSystemFont = 0,
    kThemeSmallSystemFont = 1,
    kThemeSmallEmphasizedSystemFont = 2,
    kThemeViewsFont = 3,
    kThemeEmphasizedSystemFont = 4,
    kThemeApplicationFont = 5,
    kThemeLabelFont = 6,
    kThemeMiniSystemFont = 109,
    kThemeCurrentPortFont = 200,
};

enum : ThemeDrawState
{
    kThemeStateInactive = 0,
    kThemeStateActive = 1,
    kThemeStatePressed = 2,
};

enum : TruncCode
{
    truncEnd = 0,
    truncMiddle = 0x4000,
};

enum : int16_t
{
    smSystemScript = -1,
    teFlushDefault = 0,
    teCenter = 1,
    teFlushRight = -1,
    teFlushLeft = -2,
};

enum : OSStatus
{
    themeInvalidFontErr = -30567, // no such theme font
};

OSStatus GetThemeFont(ThemeFontID font, ScriptCode script, Str255 outFontName, int16_t* outSize,
                      Style* outStyle);
// Shortens the string in place, with an ellipsis at its end or in its middle, so that it fits in
// pixelWidth pixels in the theme font. truncated (optional) says whether it had to.
OSStatus TruncateThemeText(CFMutableStringRef text, ThemeFontID font, ThemeDrawState state,
                           int16_t pixelWidth, TruncCode where, Boolean* truncated);
// The text's width and height (ioBounds.h and ioBounds.v; with wrapping, ioBounds.h gives the width to
// wrap at), and the baseline's distance from the bottom as a negative number.
OSStatus GetThemeTextDimensions(CFStringRef text, ThemeFontID font, ThemeDrawState state, Boolean wrapToWidth,
                                Point* ioBounds, int16_t* outBaseline);
// Draws the text from the top of the box. With a Quartz context the box is in the context's coordinates,
// and the text stands upright whichever way the context's y axis runs; without one it goes to the
// current port. An inactive state draws in grey.
OSStatus DrawThemeTextBox(CFStringRef text, ThemeFontID font, ThemeDrawState state, Boolean wrapToWidth,
                          const Rect* bounds, int16_t just, CGContextRef context);
