#pragma once
// Core Foundation strings: immutable and mutable strings of UTF-16 units, made from and converted
// to Mac Roman, ISO Latin-1, ASCII, UTF-8 and UTF-16 bytes, C strings and Pascal strings.
// Lengths, ranges and positions count UTF-16 units. Thread: a string may be read from any number of
// threads at once; a mutable string is changed by one thread at a time, with no readers meanwhile.

#include "CFBase.h"

#include <string>
#include <string_view>

typedef uint32_t CFStringEncoding;

// The encodings our code names. The values are the platform's own, since they are stored in files.
enum : CFStringEncoding
{
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingUnicode = 0x0100, // UTF-16 in the processor's byte order
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingInvalidId = 0xffffffffu,
};

typedef CFOptionFlags CFStringCompareFlags;

enum : CFStringCompareFlags
{
    kCFCompareCaseInsensitive = 1,
    kCFCompareBackwards = 4, // find the last occurrence
    kCFCompareAnchored = 8,  // match only at the start (or, backwards, at the end) of the range
};

namespace platform::cf
{

class CFLocale;

// The one object behind CFStringRef and CFMutableStringRef: a run of UTF-16 units. Whether a
// string may be changed is the caller's promise (the Create calls hand out immutable references,
// the CreateMutable calls mutable ones), as on the platform.
class CFString final : public CFObject
{
public:
    CFString() : CFObject(kStringTypeID) {}
    explicit CFString(std::u16string units) : CFObject(kStringTypeID), mUnits(std::move(units)) {}

    const std::u16string& Units() const { return mUnits; }
    std::u16string& Units() { return mUnits; }

    bool Equals(const CFObject& other) const override;
    CFHashCode Hash() const override;

private:
    std::u16string mUnits;
};

} // namespace platform::cf

typedef const platform::cf::CFString* CFStringRef;
typedef platform::cf::CFString* CFMutableStringRef;
typedef const platform::cf::CFLocale* CFLocaleRef;

CFTypeID CFStringGetTypeID();

namespace platform::cf
{
// The string behind CFSTR: one per literal text, made on first use and never freed. The literal is
// read as UTF-8, or as Mac Roman bytes when it is not valid UTF-8.
// Thread: any.
CFStringRef ConstantString(const char* cString);
} // namespace platform::cf

#define CFSTR(literal) platform::cf::ConstantString("" literal "")

// Creation. Each returns a string the caller owns, or null when the bytes are not valid in the
// encoding (UTF-8 and ASCII can fail; Mac Roman and ISO Latin-1 map every byte).
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cString, CFStringEncoding encoding);
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, const unsigned char* pString,
                                           CFStringEncoding encoding);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
// maxLength 0 means no limit; our strings are never limited.
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString);

// Access.
CFIndex CFStringGetLength(CFStringRef theString);
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);
// Copies the text, zero-terminated, into buffer of bufferSize bytes. False, with the buffer's
// contents unspecified, when a unit has no form in the encoding or the text and its zero do not fit.
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// As CFStringGetCString, with a length byte in front instead of a zero at the end: at most 255
// bytes of text, and bufferSize counts the length byte.
Boolean CFStringGetPascalString(CFStringRef theString, unsigned char* buffer, CFIndex bufferSize,
                                CFStringEncoding encoding);
// Converts the units of range, stopping at the first unit that has no form in the encoding (or,
// with a non-zero lossByte, writing lossByte for it) or when maxBufLen is reached. A null buffer
// only measures. Returns the number of units converted; *usedBufLen gets the bytes written.
// isExternalRepresentation puts a byte-order mark in front of UTF-16.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, uint8_t lossByte,
                         Boolean isExternalRepresentation, uint8_t* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// The number at the start of the text, read with a full stop as decimal separator whatever the
// locale; leading white space is skipped. 0 when the text does not start with a number.
double CFStringGetDoubleValue(CFStringRef str);

// Comparison and search. Comparison is by UTF-16 units (kCFCompareCaseInsensitive folds ASCII and
// Latin-1 letters).
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions);
Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags searchOptions, CFRange* result);

// Changes to a mutable string.
void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString);
void CFStringDelete(CFMutableStringRef theString, CFRange range);
// Removes every leading and every trailing occurrence of trimString.
void CFStringTrim(CFMutableStringRef theString, CFStringRef trimString);
// Upper-cases with the locale-independent mapping; the locale is ignored.
void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef locale);

namespace platform::cf
{

// Conversions for the rest of the platform layer (file names, property lists, preferences).
// Thread: any.

// A new string the caller owns (one reference).
CFString* MakeString(std::u16string units);
// UTF-8 in; invalid sequences become U+FFFD rather than failing, since file names and XML from
// outside must still give a string.
CFString* MakeStringFromUTF8(std::string_view utf8);
// UTF-8 joined with text of older files in Mac Roman: a byte that is not part of a UTF-8 character is
// read as its Mac Roman character, and the characters around it stay as they are.
CFString* MakeStringFromUTF8OrMacRoman(std::string_view bytes);
// The text as UTF-8; unpaired surrogates become U+FFFD. An empty string for null.
std::string ToUTF8(CFStringRef s);
// UTF-8 joined with text of older files in Mac Roman, as UTF-8 throughout: each byte that is not part
// of a UTF-8 character becomes its Mac Roman character; valid UTF-8 comes back as it is.
std::string UTF8FromUTF8OrMacRoman(std::string_view bytes);
// UTF-8 as Mac Roman bytes, at most maxBytes of them (the rest is cut): each UTF-16 unit without a Mac
// Roman form (each half of a character beyond U+FFFF) becomes lossByte. False, with nothing in out,
// when the text is not valid UTF-8.
bool MacRomanFromUTF8(std::string_view utf8, uint8_t lossByte, size_t maxBytes, std::string& out);

// Mac Roman, one byte to one unit: every byte has a character.
UniChar MacRomanToUnicode(uint8_t byte);
// False when the unit has no Mac Roman form.
bool UnicodeToMacRoman(UniChar unit, uint8_t* byte);

} // namespace platform::cf
