// Mac Roman, UTF-8 and case mapping: the one home of these conversions in the platform layer.

#include "text_encoding.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <utility>

namespace platform::cf
{

namespace
{

// The characters of the Mac Roman bytes 0x80 to 0xFF (0xDB is the euro sign, as since Mac OS 8.5;
// 0xF0 is the Apple logo in the private use area). Bytes below 0x80 are ASCII.
constexpr std::array<UniChar, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, // 0xF8
};

// The high half sorted by character, for the way back.
const std::array<std::pair<UniChar, uint8_t>, 128>& MacRomanReverse()
{
    static const std::array<std::pair<UniChar, uint8_t>, 128> table = []
    {
        std::array<std::pair<UniChar, uint8_t>, 128> t{};
        for (size_t i = 0; i < 128; ++i)
            t[i] = {kMacRomanHigh[i], uint8_t(0x80 + i)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

bool IsHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

void AppendUTF16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000)
    {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
    else
        out.push_back(char16_t(c));
}

// Case mapping follows Unicode's default (simple) mapping, which the C library's "C.UTF-8" locale
// carries; a locale object of our own leaves the process's global locale alone.
locale_t CaseLocale()
{
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

char32_t MapCase(char32_t c, bool upper)
{
    if (c < 0x80)
    {
        if (upper && c >= 'a' && c <= 'z')
            return c - 0x20;
        if (!upper && c >= 'A' && c <= 'Z')
            return c + 0x20;
        return c;
    }
    locale_t loc = CaseLocale();
    if (loc == locale_t(0))
        return c;
    return char32_t(upper ? towupper_l(wint_t(c), loc) : towlower_l(wint_t(c), loc));
}

} // namespace

UniChar MacRomanToUnicode(uint8_t byte)
{
    return byte < 0x80 ? UniChar(byte) : kMacRomanHigh[byte - 0x80];
}

bool UnicodeToMacRoman(UniChar unit, uint8_t* byte)
{
    if (unit < 0x80)
    {
        *byte = uint8_t(unit);
        return true;
    }
    const auto& table = MacRomanReverse();
    auto it = std::lower_bound(table.begin(), table.end(), std::pair<UniChar, uint8_t>{unit, 0});
    if (it == table.end() || it->first != unit)
        return false;
    *byte = it->second;
    return true;
}

namespace
{

// The UTF-8 sequence at bytes[i]: whether it is a character (c), and how many bytes it takes (for a
// bad one, the lead byte and the continuation bytes that follow it).
bool DecodeOneUTF8(std::string_view bytes, size_t i, char32_t& c, size_t& used)
{
    const uint8_t b0 = uint8_t(bytes[i]);
    used = 1;
    if (b0 < 0x80)
    {
        c = b0;
        return true;
    }
    size_t extra = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0)
        c = b0 & 0x1F, extra = 1, minimum = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        c = b0 & 0x0F, extra = 2, minimum = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        c = b0 & 0x07, extra = 3, minimum = 0x10000;
    else
        return false; // a stray continuation byte or an invalid lead byte
    if (i + extra >= bytes.size())
        return false;
    for (size_t k = 1; k <= extra; ++k)
    {
        const uint8_t b = uint8_t(bytes[i + k]);
        if ((b & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (b & 0x3F);
        ++used;
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    return c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

} // namespace

bool DecodeUTF8(std::string_view bytes, std::u16string& out, bool lenient)
{
    out.clear();
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size())
    {
        char32_t c = 0;
        size_t used = 1;
        if (DecodeOneUTF8(bytes, i, c, used))
            AppendUTF16(out, c);
        else if (!lenient)
            return false;
        else
            out.push_back(0xFFFD);
        i += used;
    }
    return true;
}

void DecodeUTF8OrMacRoman(std::string_view bytes, std::u16string& out)
{
    out.clear();
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size())
    {
        char32_t c = 0;
        size_t used = 1;
        if (DecodeOneUTF8(bytes, i, c, used))
        {
            AppendUTF16(out, c);
            i += used;
        }
        else
            out.push_back(MacRomanToUnicode(uint8_t(bytes[i++])));
    }
}

bool EncodeUTF8(std::u16string_view units, std::string& out, bool lenient)
{
    out.clear();
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        char32_t c = units[i];
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]))
        {
            c = 0x10000 + ((char32_t(units[i]) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        }
        else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i]))
        {
            if (!lenient)
                return false;
            c = 0xFFFD;
        }
        AppendUTF8(out, c);
    }
    return true;
}

void AppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out.push_back(char(c));
    else if (c < 0x800)
    {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::u16string ChangeCase(std::u16string_view units, bool upper)
{
    std::u16string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]))
        {
            char32_t c = 0x10000 + ((char32_t(units[i]) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            AppendUTF16(out, MapCase(c, upper));
            ++i;
        }
        else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i]))
            out.push_back(units[i]);
        else
        {
            // A unit's simple mapping stays in the Basic Multilingual Plane.
            char32_t mapped = MapCase(units[i], upper);
            out.push_back(mapped < 0x10000 ? char16_t(mapped) : units[i]);
        }
    }
    return out;
}

std::string UTF8FromUTF8OrMacRoman(std::string_view bytes)
{
    std::u16string units;
    DecodeUTF8OrMacRoman(bytes, units);
    std::string out;
    EncodeUTF8(units, out, true);
    return out;
}

bool MacRomanFromUTF8(std::string_view utf8, uint8_t lossByte, size_t maxBytes, std::string& out)
{
    out.clear();
    std::u16string units;
    if (!DecodeUTF8(utf8, units, false))
        return false;
    for (size_t i = 0; i < units.size() && out.size() < maxBytes; ++i)
    {
        uint8_t b = 0;
        out.push_back(char(UnicodeToMacRoman(units[i], &b) ? b : lossByte));
    }
    return true;
}

} // namespace platform::cf
