/*
 * Reads numbers written with a locale's separators. A locale object takes its decimal and grouping
 * separators from the C library by name, and a formatter keeps its own UTF-16 copies of them. Read
 * rewrites the text as plain ASCII digits for std::from_chars, which ignores locales.
 * CFNumberFormatterGetValueFromString chooses which part of the string Read sees, then applies the
 * rules for leftover text and for the result type.
 */
#include "CFLocale.h"

#include "CFNumberFormatter.h"
#include "text_encoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace platform::cf
{

namespace
{

// A separator from the locale data as UTF-8; a locale in another character set gives Latin-1.
std::string SeparatorAsUTF8(const char* text, locale_t loc)
{
    if (!text)
        return {};
    const char* codeset = nl_langinfo_l(CODESET, loc);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0))
        return text;
    std::string out;
    for (const char* p = text; *p; ++p)
        AppendUTF8(out, char32_t(uint8_t(*p)));
    return out;
}

std::u16string ToUnits(const std::string& utf8)
{
    std::u16string units;
    DecodeUTF8(utf8, units, true);
    return units;
}

bool IsLocaleSpace(char16_t u)
{
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == 0xA0 || u == 0x202F;
}
bool IsDigit(char16_t u)
{
    return u >= '0' && u <= '9';
}

} // namespace

CFLocale* CFLocale::Create(const std::string& name)
{
    // A locale object of our own: the process's global locale stays as it is.
    locale_t loc = newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t(0));
    // A name the system does not know still yields a usable locale, with "." and no grouping.
    if (loc == locale_t(0))
        return new CFLocale(name, ".", "");
    std::string decimal = SeparatorAsUTF8(nl_langinfo_l(RADIXCHAR, loc), loc);
    std::string grouping = SeparatorAsUTF8(nl_langinfo_l(THOUSEP, loc), loc);
    // The separators are already copied into strings here; text from nl_langinfo_l must not be
    // used once its locale is freed.
    freelocale(loc);
    if (decimal.empty())
        decimal.push_back('.'); // (an assignment of "." trips GCC 12's -Wrestrict at -O2)
    return new CFLocale(name, decimal, grouping);
}

CFNumberFormatter::CFNumberFormatter(const CFLocale& locale)
    : CFObject(kNumberFormatterTypeID), mDecimal(ToUnits(locale.DecimalSeparator())),
      mGrouping(ToUnits(locale.GroupingSeparator()))
{
}

// Returns how many units were used, counting leading white space and the sign, or 0 when no number
// was read, in which case *value is untouched. With "." for grouping and "," for decimals,
// "1.234,5x" builds "1234.5" and returns 7.
size_t CFNumberFormatter::Read(std::u16string_view text, double* value) const
{
    size_t i = 0;
    while (i < text.size() && IsLocaleSpace(text[i]))
        ++i;
    std::string ascii;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    {
        // A plus sign is consumed but not passed on, because std::from_chars rejects it.
        if (text[i] == '-')
            ascii.push_back('-');
        ++i;
    }
    size_t digits = 0;
    while (i < text.size())
    {
        if (IsDigit(text[i]))
        {
            ascii.push_back(char(text[i++]));
            ++digits;
        }
        // A grouping separator counts only between digits.
        else if (digits > 0 && !mGrouping.empty() && text.substr(i, mGrouping.size()) == mGrouping &&
                 i + mGrouping.size() < text.size() && IsDigit(text[i + mGrouping.size()]))
            i += mGrouping.size();
        else
            break;
    }
    // At the end of the text i equals its size, for which substr gives an empty view, so nothing
    // matches.
    if (!mDecimal.empty() && text.substr(i, mDecimal.size()) == mDecimal)
    {
        size_t j = i + mDecimal.size();
        std::string fraction;
        while (j < text.size() && IsDigit(text[j]))
            fraction.push_back(char(text[j++]));
        // Digits on one side are enough: "5." and ".5" are numbers, but a lone separator is not.
        if (digits > 0 || !fraction.empty())
        {
            ascii += '.';
            ascii += fraction;
            digits += fraction.size();
            i = j;
        }
    }
    if (digits == 0)
        return 0;
    double v = 0.0;
    // ascii holds only an optional minus, digits and at most one point, so all of it parses and
    // only the range can fail. Exponents are not read: "1e5" stops after the 1.
    auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (result.ec != std::errc() || !std::isfinite(v))
        return 0;
    *value = v;
    return i;
}

} // namespace platform::cf

using platform::cf::CFLocale;

CFTypeID CFLocaleGetTypeID()
{
    return platform::cf::kLocaleTypeID;
}

CFLocaleRef CFLocaleCopyCurrent()
{
    const char* name = nullptr;
    // The first variable that is set and not empty wins, so an empty LC_ALL lets LC_NUMERIC
    // decide.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            name = value;
            break;
        }
    }
    return CFLocale::Create(name ? name : "C");
}

CFTypeID CFNumberFormatterGetTypeID()
{
    return platform::cf::kNumberFormatterTypeID;
}

CFNumberFormatterRef CFNumberFormatterCreate(CFAllocatorRef, CFLocaleRef locale, CFNumberFormatterStyle style)
{
    if (style != kCFNumberFormatterDecimalStyle)
        return nullptr;
    if (locale)
        return new platform::cf::CFNumberFormatter(*locale);
    // No locale means the system's neutral conventions.
    CFLocale* neutral = CFLocale::Create("C");
    auto* formatter = new platform::cf::CFNumberFormatter(*neutral);
    // The formatter has its own copies of the separators, so the temporary locale can go.
    neutral->Release();
    return formatter;
}

Boolean CFNumberFormatterGetValueFromString(CFNumberFormatterRef formatter, CFStringRef string,
                                            CFRange* rangep, CFNumberType numberType, void* valuePtr)
{
    if (!formatter || !string || !valuePtr)
        return false;
    if (numberType != kCFNumberFloat32Type && numberType != kCFNumberFloat64Type)
        return false;
    const std::u16string& units = string->Units();
    size_t start = 0;
    size_t count = units.size();
    if (rangep)
    {
        // Clamping location first keeps the limit for length from going negative. For 5 units, {3,
        // 10} becomes start 3 and count 2.
        start = size_t(std::clamp<CFIndex>(rangep->location, 0, CFIndex(units.size())));
        count = size_t(std::clamp<CFIndex>(rangep->length, 0, CFIndex(units.size() - start)));
    }
    const std::u16string_view text = std::u16string_view(units).substr(start, count);
    double value = 0.0;
    size_t used = formatter->Read(text, &value);
    if (used == 0)
        return false;
    if (rangep)
        *rangep = CFRangeMake(CFIndex(start), CFIndex(used));
    else
    {
        // Without a range the whole text must be the number, apart from white space around it.
        size_t rest = used;
        // "12 " passes, while "12 kg" fails at the k.
        while (rest < text.size() && platform::cf::IsLocaleSpace(text[rest]))
            ++rest;
        if (rest != text.size())
            return false;
    }
    if (numberType == kCFNumberFloat32Type)
    {
        // The limit is the largest finite float; converting a double beyond the float range would
        // be undefined.
        if (std::fabs(value) > 3.4028234663852886e38)
            return false;
        *static_cast<float*>(valuePtr) = float(value);
    }
    else
        *static_cast<double*>(valuePtr) = value;
    return true;
}
