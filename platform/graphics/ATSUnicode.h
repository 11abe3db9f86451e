#pragma once
// ATSUI as our code calls it: styles with attributes, text layouts over UTF-16 text with layout controls
// (the Quartz context, the line width and the flush factor), line breaking, the measures and drawing.
// Text is laid out by Pango (text_layout.h). Main thread only.

#include "platform/graphics/Quartz.h"

#include <cstddef>
#include <cstdint>

typedef int32_t Fixed;
typedef int32_t Fract;
typedef Fixed ATSUTextMeasurement;
typedef uint32_t ATSUFontID;
typedef uint32_t ATSUAttributeTag;
typedef size_t ByteCount;
typedef size_t ItemCount;
typedef void* ATSUAttributeValuePtr;
typedef const void* ConstATSUAttributeValuePtr;
typedef uint32_t UniCharArrayOffset;
typedef uint32_t UniCharCount;
typedef const UniChar* ConstUniCharArrayPtr;
typedef uint32_t FontNameCode;
typedef uint32_t FontPlatformCode;
typedef uint32_t FontScriptCode;
typedef uint32_t FontLanguageCode;

namespace platform::graphics
{
struct TextStyleObject;
struct TextLayoutObject;
} // namespace platform::graphics

typedef platform::graphics::TextStyleObject* ATSUStyle;
typedef platform::graphics::TextLayoutObject* ATSUTextLayout;

inline Fixed IntToFixed(int32_t v)
{
    return Fixed(uint32_t(v) << 16);
}
inline int32_t FixedToInt(Fixed f)
{
    return f >> 16;
}
inline double FixedToDouble(Fixed f)
{
    return f / 65536.0;
}
inline Fixed DoubleToFixed(double d)
{
    return Fixed(d * 65536.0);
}

struct ATSURGBAlphaColor
{
    float red;
    float green;
    float blue;
    float alpha;
};

// Style attributes.
enum : ATSUAttributeTag
{
    kATSUQDBoldfaceTag = 256,        // Boolean
    kATSUQDItalicTag = 257,          // Boolean
    kATSUQDUnderlineTag = 258,       // Boolean
    kATSUQDCondensedTag = 259,       // Boolean
    kATSUQDExtendedTag = 260,        // Boolean
    kATSUFontTag = 261,              // ATSUFontID
    kATSUSizeTag = 262,              // Fixed, points
    kATSUColorTag = 263,             // RGBColor
    kATSUVerticalCharacterTag = 273, // uint16_t; 0 horizontal
    kATSURGBAlphaColorTag = 288,     // ATSURGBAlphaColor
};

// Layout controls.
enum : ATSUAttributeTag
{
    kATSULineWidthTag = 1,         // Fixed
    kATSULineFlushFactorTag = 5,   // Fract: 0 left, kATSUCenterAlignment, kATSUEndAlignment right
    kATSULineLayoutOptionsTag = 7, // uint32_t options
    kATSUCGContextTag = 32767,     // CGContextRef: draw into it, y up; without it, into the current port
};

constexpr Fract kATSUStartAlignment = 0;
constexpr Fract kATSUCenterAlignment = 0x20000000;
constexpr Fract kATSUEndAlignment = 0x40000000;
constexpr uint32_t kATSLineIgnoreFontLeading = 0x400;
constexpr UniCharArrayOffset kATSUFromTextBeginning = 0xFFFFFFFF;
constexpr UniCharCount kATSUToTextEnd = 0xFFFFFFFF;
constexpr FontNameCode kFontFullName = 4;
constexpr uint32_t kFontNoPlatformCode = 0xFFFFFFFF;
constexpr uint32_t kFontNoScriptCode = 0xFFFFFFFF;
constexpr uint32_t kFontNoLanguageCode = 0xFFFFFFFF;

enum : OSStatus
{
    kATSUInvalidStyleErr = -8791,
    kATSUInvalidTextLayoutErr = -8790,
    kATSUInvalidTextRangeErr = -8792,
    kATSUInvalidAttributeValueErr = -8797,
    kATSUInvalidAttributeSizeErr = -8798,
    kATSUFontsNotMatched = -8807,
    kATSUInvalidFontErr = -8796,
};

OSStatus ATSUFONDtoFontID(int16_t fondID, Style fondStyle, ATSUFontID* fontID);
OSStatus ATSUFindFontFromName(const void* name, ByteCount nameLength, FontNameCode code,
                              FontPlatformCode platform, FontScriptCode script, FontLanguageCode language,
                              ATSUFontID* fontID);

OSStatus ATSUCreateStyle(ATSUStyle* style);
OSStatus ATSUDisposeStyle(ATSUStyle style);
OSStatus ATSUSetAttributes(ATSUStyle style, ItemCount count, const ATSUAttributeTag tags[],
                           const ByteCount sizes[], const ATSUAttributeValuePtr values[]);

// Our code makes one style run over the whole text. Several runs are accepted, but the first run's
// style lays out all of the text.
OSStatus ATSUCreateTextLayoutWithTextPtr(ConstUniCharArrayPtr text, UniCharArrayOffset offset,
                                         UniCharCount length, UniCharCount totalLength,
                                         ItemCount numberOfRuns, const UniCharCount runLengths[],
                                         ATSUStyle styles[], ATSUTextLayout* layout);
OSStatus ATSUDisposeTextLayout(ATSUTextLayout layout);
OSStatus ATSUSetLayoutControls(ATSUTextLayout layout, ItemCount count, const ATSUAttributeTag tags[],
                               const ByteCount sizes[], const ATSUAttributeValuePtr values[]);
OSStatus ATSUSetTransientFontMatching(ATSUTextLayout layout, Boolean on);

// Breaks the text into lines of at most lineWidth (0: the layout's line width) and keeps the breaks.
OSStatus ATSUBatchBreakLines(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                             Fixed lineWidth, ItemCount* numSoftBreaks);
OSStatus ATSUGetSoftLineBreaks(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                               ItemCount maximumBreaks, UniCharArrayOffset breaks[], ItemCount* numBreaks);
// The advance width of the text before and after its origin, and the line's ascent and descent.
OSStatus ATSUGetUnjustifiedBounds(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                                  ATSUTextMeasurement* textBefore, ATSUTextMeasurement* textAfter,
                                  ATSUTextMeasurement* ascent, ATSUTextMeasurement* descent);
// The inked pixels of the text drawn with its origin at (x, y), y growing downward.
OSStatus ATSUMeasureTextImage(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                              ATSUTextMeasurement x, ATSUTextMeasurement y, Rect* bounds);
// Draws the text with its baseline's left end at (x, y): in the layout's Quartz context (y up) when it
// has one, else in the current port (y down).
OSStatus ATSUDrawText(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                      ATSUTextMeasurement x, ATSUTextMeasurement y);
