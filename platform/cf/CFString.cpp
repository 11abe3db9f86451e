/*
 * Holds strings as UTF-16 code units and converts them to and from bytes in Mac Roman, Latin-1,
 * ASCII, UTF-8 and, for output, native-order UTF-16. The creating functions pass through
 * DecodeBytes or take units directly, and the reading ones go through EncodeUnits, which reports
 * how many units it consumed so that callers can tell a full conversion from a partial one. Ranges
 * from callers are clamped first, and a null string mostly reads as empty. Editing functions
 * change the units in place and take no lock; only the table of constants has one.
 */
#include "CFString.h"

#include "text_encoding.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace platform::cf
{

namespace
{

bool IsSingleByte(CFStringEncoding encoding)
{
    return encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingISOLatin1 ||
           encoding == kCFStringEncodingASCII;
}

// One unit to one byte in a single-byte encoding; false when the unit has no form there.
bool UnitToByte(UniChar unit, CFStringEncoding encoding, uint8_t* byte)
{
    switch (encoding)
    {
    case kCFStringEncodingMacRoman:
        return UnicodeToMacRoman(unit, byte);
    case kCFStringEncodingISOLatin1:
        *byte = uint8_t(unit);
        // The byte is written even when the unit does not fit, so only the result says whether it
        // may be used.
        return unit <= 0xFF;
    case kCFStringEncodingASCII:
        *byte = uint8_t(unit);
        return unit < 0x80;
    default:
        return false;
    }
}

// Decodes bytes in an encoding; false when they are not valid there.
bool DecodeBytes(const uint8_t* bytes, size_t count, CFStringEncoding encoding, std::u16string& out)
{
    out.clear();
    switch (encoding)
    {
    case kCFStringEncodingMacRoman:
        out.reserve(count);
        for (size_t i = 0; i < count; ++i)
            out.push_back(MacRomanToUnicode(bytes[i]));
        return true;
    case kCFStringEncodingISOLatin1:
        // Latin-1 byte values are the code points U+0000 to U+00FF, so widening each byte is the
        // whole conversion.
        out.assign(bytes, bytes + count);
        return true;
    case kCFStringEncodingASCII:
        // All bytes are checked before any is stored, so a refused text leaves out empty.
        for (size_t i = 0; i < count; ++i)
            if (bytes[i] >= 0x80)
                return false;
        out.assign(bytes, bytes + count);
        return true;
    case kCFStringEncodingUTF8:
        return DecodeUTF8(std::string_view(reinterpret_cast<const char*>(bytes), count), out, false);
    // kCFStringEncodingUnicode lands here as well: it can be written by EncodeUnits but not
    // decoded from bytes.
    default:
        return false;
    }
}

// Encodes units into bytes. Stops at the first unit with no form in the encoding (unless lossByte
// stands in for it) or before the bytes would pass maxBytes; answers the units consumed.
size_t EncodeUnits(std::u16string_view units, CFStringEncoding encoding, uint8_t lossByte,
                   bool externalRepresentation, size_t maxBytes, std::string& out)
{
    out.clear();
    size_t i = 0;
    if (IsSingleByte(encoding))
    {
        for (; i < units.size() && out.size() < maxBytes; ++i)
        {
            uint8_t b;
            if (!UnitToByte(units[i], encoding, &b))
            {
                if (!lossByte)
                    break;
                b = lossByte;
            }
            out.push_back(char(b));
        }
        return i;
    }
    if (encoding == kCFStringEncodingUnicode)
    {
        auto put = [&out](char16_t u)
        {
            out.append(reinterpret_cast<const char*>(&u), sizeof u); // the processor's byte order
        };
        if (externalRepresentation)
        {
            // The byte order mark counts towards maxBytes. When it does not fit, nothing is
            // written and no unit is consumed.
            if (maxBytes < 2)
                return 0;
            put(0xFEFF);
        }
        // Asks for room for both bytes, so a unit is never cut in half: a limit of 5 without the
        // mark gives two units and four bytes.
        for (; i < units.size() && out.size() + 2 <= maxBytes; ++i)
            put(units[i]);
        return i;
    }
    if (encoding == kCFStringEncodingUTF8)
    {
        std::string piece;
        while (i < units.size())
        {
            size_t take = 1;
            const char16_t u = units[i];
            bool ok = true;
            // A high surrogate followed by a low one is a single character and is taken whole:
            // D83D DE00 (U+1F600) gives take = 2 and four bytes. A surrogate without its partner
            // has no UTF-8 form and needs lossByte.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF)
                take = 2;
            else if (u >= 0xD800 && u <= 0xDFFF)
                ok = false;
            piece.clear();
            if (ok)
                EncodeUTF8(units.substr(i, take), piece, false);
            else if (lossByte)
                piece.push_back(char(lossByte));
            else
                break;
            // The piece goes in whole or not at all, so the output never ends inside a multi-byte
            // sequence. With 3 bytes left, a four-byte character stays out and i still points at
            // it.
            if (out.size() + piece.size() > maxBytes)
                break;
            out += piece;
            i += take;
        }
        return i;
    }
    // Any other encoding consumes nothing. Callers that compare the result with the length see a
    // failure, except for an empty text.
    return 0;
}

// Null reads as an empty text. The result is a reference, valid only while the string lives and is
// not changed.
const std::u16string& UnitsOf(CFStringRef s)
{
    static const std::u16string kEmpty;
    return s ? s->Units() : kEmpty;
}

// Clamps a caller's range to the text, so a bad range reads less rather than past the end.
std::pair<size_t, size_t> Clamp(CFRange range, size_t length)
{
    // For a length of 10, the range {8, 5} becomes {8, 2}. A negative location moves to 0 without
    // shortening the count, so {-1, 3} becomes {0, 3}. The count is limited by what is left after
    // start, so their sum cannot pass the end.
    const size_t start = size_t(std::clamp<CFIndex>(range.location, 0, CFIndex(length)));
    const size_t count = size_t(std::clamp<CFIndex>(range.length, 0, CFIndex(length - start)));
    return {start, count};
}

} // namespace

bool CFString::Equals(const CFObject& other) const
{
    // The cast is unchecked: other must already be known to be a CFString. Units are compared
    // exactly, so composed and decomposed forms of one letter differ.
    return static_cast<const CFString&>(other).mUnits == mUnits;
}

CFHashCode CFString::Hash() const
{
    // Built from the same units that Equals compares, so equal strings hash alike. Changing a
    // string changes its hash, so it must not be edited while a hashed container uses it as a key.
    return CFHashCode(std::hash<std::u16string>()(mUnits));
}

CFString* MakeString(std::u16string units)
{
    return new CFString(std::move(units));
}

CFString* MakeStringFromUTF8(std::string_view utf8)
{
    std::u16string units;
    DecodeUTF8(utf8, units, true);
    return new CFString(std::move(units));
}

CFString* MakeStringFromUTF8OrMacRoman(std::string_view bytes)
{
    std::u16string units;
    DecodeUTF8OrMacRoman(bytes, units);
    return new CFString(std::move(units));
}

std::string ToUTF8(CFStringRef s)
{
    std::string out;
    EncodeUTF8(UnitsOf(s), out, true);
    return out;
}

// Gives the same object for the same bytes each time, so constants made from equal literals can be
// compared by pointer. The lock covers the search and the insertion together; otherwise two
// threads could each make an object for one literal.
CFStringRef ConstantString(const char* cString)
{
    static std::mutex lock;
    // Never destroyed, so constants stay valid (and reachable) through static destruction.
    static auto& table = *new std::map<std::string, CFString*, std::less<>>;
    std::lock_guard<std::mutex> guard(lock);
    // The std::less<> comparator lets the search use a string_view, so finding an existing
    // constant builds no std::string.
    auto it = table.find(std::string_view(cString));
    if (it != table.end())
        return it->second;
    // Our sources are UTF-8; a literal that is not valid UTF-8 was written as Mac Roman bytes.
    std::u16string units;
    const auto* bytes = reinterpret_cast<const uint8_t*>(cString);
    // Mac Roman maps each byte to a unit, so the second attempt cannot fail, and DecodeBytes first
    // clears whatever the UTF-8 attempt left.
    if (!DecodeBytes(bytes, std::strlen(cString), kCFStringEncodingUTF8, units))
        DecodeBytes(bytes, std::strlen(cString), kCFStringEncodingMacRoman, units);
    CFString* s = new CFString(std::move(units));
    // The table keeps its own reference, so a stray CFRelease of a constant does not free it.
    s->Retain();
    table.emplace(cString, s);
    return s;
}

} // namespace platform::cf

using platform::cf::CFString;
using platform::cf::UnitsOf;

CFTypeID CFStringGetTypeID()
{
    return platform::cf::kStringTypeID;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cString, CFStringEncoding encoding)
{
    if (!cString)
        return nullptr;
    std::u16string units;
    if (!platform::cf::DecodeBytes(reinterpret_cast<const uint8_t*>(cString), std::strlen(cString), encoding,
                                   units))
        return nullptr;
    return new CFString(std::move(units));
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, const unsigned char* pString,
                                           CFStringEncoding encoding)
{
    if (!pString)
        return nullptr;
    std::u16string units;
    // The first byte is the length, so the text has at most 255 bytes and may contain zeros.
    if (!platform::cf::DecodeBytes(pString + 1, pString[0], encoding, units))
        return nullptr;
    return new CFString(std::move(units));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    // A null chars is accepted when numChars is 0 and gives an empty string.
    if (numChars < 0 || (!chars && numChars > 0))
        return nullptr;
    return new CFString(numChars ? std::u16string(reinterpret_cast<const char16_t*>(chars), size_t(numChars))
                                 : std::u16string());
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString)
{
    if (!theString)
        return nullptr;
    // The units are copied, so editing the new string leaves theString unchanged.
    return new CFString(theString->Units());
}

CFIndex CFStringGetLength(CFStringRef theString)
{
    return CFIndex(UnitsOf(theString).size());
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer)
{
    if (!buffer)
        return;
    const std::u16string& units = UnitsOf(theString);
    auto [start, count] = platform::cf::Clamp(range, units.size());
    // The buffer needs room for the clamped count. Nothing reports that count, and units of the
    // buffer beyond it keep their old content.
    std::copy_n(units.data() + start, count, reinterpret_cast<char16_t*>(buffer));
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (!theString || !buffer || bufferSize <= 0)
        return false;
    const std::u16string& units = theString->Units();
    std::string bytes;
    const size_t room = size_t(bufferSize - 1); // the zero needs the last byte
    // All or nothing: the buffer is touched only after the whole text has been converted. "abc"
    // with a bufferSize of 3 leaves room for 2 bytes, so 2 of 3 units are consumed and the answer
    // is false.
    if (platform::cf::EncodeUnits(units, encoding, 0, false, room, bytes) != units.size())
        return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

Boolean CFStringGetPascalString(CFStringRef theString, unsigned char* buffer, CFIndex bufferSize,
                                CFStringEncoding encoding)
{
    if (!theString || !buffer || bufferSize <= 0)
        return false;
    const std::u16string& units = theString->Units();
    std::string bytes;
    const size_t room = std::min<size_t>(255, size_t(bufferSize - 1)); // one length byte
    // A text of more than 255 encoded bytes fails however large the buffer is, because the length
    // byte cannot count further.
    if (platform::cf::EncodeUnits(units, encoding, 0, false, room, bytes) != units.size())
        return false;
    buffer[0] = uint8_t(bytes.size());
    std::memcpy(buffer + 1, bytes.data(), bytes.size());
    return true;
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, uint8_t lossByte,
                         Boolean isExternalRepresentation, uint8_t* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen)
{
    const std::u16string& units = UnitsOf(theString);
    auto [start, count] = platform::cf::Clamp(range, units.size());
    // Without a buffer the call only measures, so there is no limit.
    const size_t maxBytes = buffer ? size_t(std::max<CFIndex>(maxBufLen, 0)) : SIZE_MAX;
    std::string bytes;
    const size_t converted =
        platform::cf::EncodeUnits(std::u16string_view(units).substr(start, count), encoding, lossByte,
                                  isExternalRepresentation, maxBytes, bytes);
    // EncodeUnits never gives more than maxBytes, so this copy stays inside the buffer. No zero is
    // added at the end.
    if (buffer)
        std::memcpy(buffer, bytes.data(), bytes.size());
    // This counts bytes, whereas the return value counts units: one euro sign in UTF-8 stores 3
    // here and returns 1.
    if (usedBufLen)
        *usedBufLen = CFIndex(bytes.size());
    return CFIndex(converted);
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    // These are worst cases for the text alone. The ending zero of CFStringGetCString and the byte
    // order mark of an external representation come on top.
    if (platform::cf::IsSingleByte(encoding))
        return length;
    if (encoding == kCFStringEncodingUnicode)
        return length * 2;
    if (encoding == kCFStringEncodingUTF8)
        return length * 3; // a surrogate pair is two units and four bytes
    return kCFNotFound;
}

double CFStringGetDoubleValue(CFStringRef str)
{
    const std::u16string& units = UnitsOf(str);
    size_t i = 0;
    while (i < units.size() && (units[i] == ' ' || units[i] == '\t' || units[i] == '\n' || units[i] == '\r'))
        ++i;
    // The number can only hold ASCII characters; stop at the first other unit.
    std::string ascii;
    for (; i < units.size() && units[i] < 0x80; ++i)
        ascii.push_back(char(units[i]));
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    // from_chars takes a minus sign but no plus sign, so a leading plus is skipped by hand.
    if (first != last && *first == '+')
        ++first;
    // Only a decimal form: from_chars would also accept "inf" and "nan".
    const char* digits = (first != last && *first == '-') ? first + 1 : first;
    if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.'))
        return 0.0;
    double value = 0.0;
    // Reads the longest number at the start and ignores what follows: "12.5 dB" gives 12.5. The
    // decimal separator is a full stop whatever the locale.
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    // A number too large or too small for a double, such as 1e999, gives 0 rather than infinity.
    if (result.ec == std::errc::result_out_of_range)
        return 0.0;
    return result.ec == std::errc() ? value : 0.0;
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions)
{
    // Compared where they lie, copied only to fold their case.
    const std::u16string& a = UnitsOf(theString1);
    const std::u16string& b = UnitsOf(theString2);
    // The order is that of the unit values, not of a dictionary: without folding, "Z" (0x5A) comes
    // before "a" (0x61). A null string compares as empty.
    const int c = compareOptions & kCFCompareCaseInsensitive
                      ? platform::cf::ChangeCase(a, false).compare(platform::cf::ChangeCase(b, false))
                      : a.compare(b);
    return c < 0 ? kCFCompareLessThan : (c > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo);
}

Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags searchOptions, CFRange* result)
{
    std::u16string text = UnitsOf(theString);
    std::u16string pattern = UnitsOf(stringToFind);
    auto [start, count] = platform::cf::Clamp(rangeToSearch, text.size());
    // An empty pattern is never found. Refusing one longer than the range also keeps count -
    // pattern.size() below from wrapping round.
    if (pattern.empty() || pattern.size() > count)
        return false;
    if (searchOptions & kCFCompareCaseInsensitive)
    {
        // start and count were clamped before the folding, and the result is given in folded
        // positions, so both rely on ChangeCase keeping the number of units.
        text = platform::cf::ChangeCase(text, false);
        pattern = platform::cf::ChangeCase(pattern, false);
    }
    const std::u16string_view window = std::u16string_view(text).substr(start, count);
    const bool backwards = searchOptions & kCFCompareBackwards;
    size_t at;
    if (searchOptions & kCFCompareAnchored)
    {
        // Anchored means one place only: the start of the range, or its end when searching
        // backwards. With a count of 10 and a pattern of 3 units, the latter is position 7.
        at = backwards ? count - pattern.size() : 0;
        if (window.compare(at, pattern.size(), pattern) != 0)
            return false;
    }
    else
    {
        at = backwards ? window.rfind(pattern) : window.find(pattern);
        if (at == std::u16string_view::npos)
            return false;
    }
    // at counts from the start of the range, so start is added to give a position in the whole
    // string: a range starting at 4 with a match at 2 gives 6.
    if (result)
        *result = CFRangeMake(CFIndex(start + at), CFIndex(pattern.size()));
    return true;
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString)
{
    if (!theString || !appendedString)
        return;
    if (theString == appendedString)
    {
        std::u16string copy = appendedString->Units(); // appending a string to itself
        theString->Units() += copy;
    }
    else
        theString->Units() += appendedString->Units();
}

void CFStringDelete(CFMutableStringRef theString, CFRange range)
{
    if (!theString)
        return;
    auto [start, count] = platform::cf::Clamp(range, theString->Units().size());
    theString->Units().erase(start, count);
}

void CFStringTrim(CFMutableStringRef theString, CFStringRef trimString)
{
    if (!theString || !trimString || trimString->Units().empty())
        return;
    const std::u16string trim = trimString->Units(); // trimString may be theString itself
    std::u16string& units = theString->Units();
    size_t begin = 0;
    // Removes whole copies of trim, not any of its characters: trimming "ab" from "ababxab" moves
    // begin to 4 and end to 5, which leaves "x".
    while (units.size() - begin >= trim.size() && units.compare(begin, trim.size(), trim) == 0)
        begin += trim.size();
    size_t end = units.size();
    // Measured from begin, so the two ends cannot cross: "abab" is used up by the first loop and
    // the result is empty.
    while (end - begin >= trim.size() && units.compare(end - trim.size(), trim.size(), trim) == 0)
        end -= trim.size();
    units = units.substr(begin, end - begin);
}

void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef)
{
    // The locale is ignored, so the result is the same for every language.
    if (theString)
        theString->Units() = platform::cf::ChangeCase(theString->Units(), true);
}
