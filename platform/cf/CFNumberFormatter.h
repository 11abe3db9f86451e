#pragma once
// Reading numbers as the user writes them: the decimal and grouping separators of a locale.
// Thread: a formatter may be used from any thread; it never changes once made.

#include "CFLocale.h"
#include "CFNumberType.h"

typedef CFIndex CFNumberFormatterStyle;

enum : CFNumberFormatterStyle
{
    kCFNumberFormatterDecimalStyle = 1,
};

namespace platform::cf
{

// Reads decimal numbers with one locale's separators.
class CFNumberFormatter final : public CFObject
{
public:
    explicit CFNumberFormatter(const CFLocale& locale);

    // Reads the number at the start of text (after white space) into value; answers the units
    // read, 0 when there is no number there.
    size_t Read(std::u16string_view text, double* value) const;

private:
    std::u16string mDecimal;
    std::u16string mGrouping;
};

} // namespace platform::cf

typedef platform::cf::CFNumberFormatter* CFNumberFormatterRef;

CFTypeID CFNumberFormatterGetTypeID();
// The caller owns the result. Only the decimal style is ours; other styles give null.
CFNumberFormatterRef CFNumberFormatterCreate(CFAllocatorRef allocator, CFLocaleRef locale,
                                             CFNumberFormatterStyle style);
// Reads a decimal number from string (or from the part of it that rangep gives, null for all of
// it): optional sign, digits with the locale's grouping separators, the locale's decimal separator,
// fraction digits. The whole range must be a number, apart from surrounding white space. When
// rangep is given it is set to the part that was read. numberType is kCFNumberFloat32Type (valuePtr points at
// a float) or kCFNumberFloat64Type (a double); other types fail.
Boolean CFNumberFormatterGetValueFromString(CFNumberFormatterRef formatter, CFStringRef string,
                                            CFRange* rangep, CFNumberType numberType, void* valuePtr);
