#include "tessel/core/ZString.h"

#include "platform/cf/CFNumberFormatter.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace orvel
{

namespace
{

// A mutable copy of source, or null when there is no source or no memory for the copy.
CFMutableStringRef CopyOf(CFStringRef source)
{
    if (!source)
        return nullptr;
    try
    {
        return CFStringCreateMutableCopy(kCFAllocatorDefault, 0, source);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

CFMutableStringRef CopyOf(const char* text)
{
    if (!text)
        return nullptr;
    CFStringRef s = nullptr;
    try
    {
        s = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingMacRoman);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    CFMutableStringRef copy = CopyOf(s);
    if (s)
        CFRelease(s);
    return copy;
}

} // namespace

ZString::ZString() = default;

ZString::ZString(const char* text) : mText(CopyOf(text)) {}

ZString::ZString(CFStringRef string, long) : mText(CopyOf(string)) {}

ZString::ZString(const ZString& other)
{
    ZString::AssignFrom(other);
}

ZString::~ZString()
{
    if (mText)
        CFRelease(mText);
}

// Takes text in place of the current one. The new text is made before the old is released, so
// assigning a string (or its own CFStringRef) to itself keeps the text.
void ZString::Hold(CFMutableStringRef text)
{
    if (mText)
        CFRelease(mText);
    mText = text;
}

void ZString::AssignFrom(const char* text)
{
    Hold(CopyOf(text));
}

void ZString::AssignFrom(const ZString& other)
{
    Hold(CopyOf(other.mText));
}

void ZString::AssignFrom(CFStringRef string, long)
{
    Hold(CopyOf(string));
}

void ZString::operator=(const ZString& other)
{
    AssignFrom(other);
}

long ZString::Length() const
{
    return mText ? long(CFStringGetLength(mText)) : 0;
}

long ZString::Size() const
{
    return mText ? Length() + 1 : 0;
}

ZString::operator CFStringRef() const
{
    return mText;
}

bool ZString::IsEqual(const char* text) const
{
    // A text of plain ASCII reads as one UTF-16 unit a byte, the same in Mac Roman: it is compared
    // unit by unit here, without the two strings a ZString of it would make (a document looking up its
    // elements by name compares every name it passes).
    if (text && mText)
    {
        const size_t n = std::strlen(text);
        constexpr size_t kMost = 256;
        bool ascii = n <= kMost;
        for (size_t i = 0; ascii && i < n; i++)
            ascii = static_cast<unsigned char>(text[i]) < 0x80;
        if (ascii)
        {
            if (CFIndex(n) != CFStringGetLength(mText))
                return false;
            UniChar units[kMost];
            CFStringGetCharacters(mText, CFRangeMake(0, CFIndex(n)), units);
            for (size_t i = 0; i < n; i++)
                if (units[i] != UniChar(static_cast<unsigned char>(text[i])))
                    return false;
            return true;
        }
    }
    return IsEqual(ZString(text));
}

bool ZString::IsEqual(const ZString& other) const
{
    if (!mText || !other.mText)
        return Length() == 0 && other.Length() == 0;
    return CFStringCompare(mText, other.mText, 0) == kCFCompareEqualTo;
}

ZString& ZString::Cat(const ZString& other)
{
    if (!other.mText)
        return *this;
    if (!mText)
        Hold(CopyOf(other.mText));
    else
        CFStringAppend(mText, other.mText);
    return *this;
}

ZString& ZString::MakeUpperCase()
{
    if (mText)
        CFStringUppercase(mText, nullptr);
    return *this;
}

char* ZString::CopyCString(const char* text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

#ifndef ZEPH_EDITOR_BUILD

void ZString::PrintString() const {}

bool ZString::GetANSIString(char* buffer) const
{
    if (!mText)
        return false;
    return CFStringGetCString(mText, buffer, Size(), kCFStringEncodingMacRoman);
}

bool ZString::GetPascalString(unsigned char* buffer) const
{
    if (!mText)
        return false;
    return CFStringGetPascalString(mText, buffer, Length() + 1, kCFStringEncodingMacRoman);
}

bool ZString::ConvertToZFloat(float* out) const
{
    if (!mText)
        return false;
    CFLocaleRef locale = CFLocaleCopyCurrent();
    CFNumberFormatterRef formatter =
        CFNumberFormatterCreate(kCFAllocatorDefault, locale, kCFNumberFormatterDecimalStyle);
    const bool ok = formatter &&
                    CFNumberFormatterGetValueFromString(formatter, mText, nullptr, kCFNumberFloat32Type, out);
    if (formatter)
        CFRelease(formatter);
    CFRelease(locale);
    return ok;
}

UniChar* ZString::GetUniCharString() const
{
    const long length = Length();
    UniChar* units = new UniChar[size_t(length)];
    if (length > 0)
        CFStringGetCharacters(mText, CFRangeMake(0, length), units);
    return units;
}

long ZString::FindSubstring(ZString pattern, long start)
{
    if (start < 0)
        start = 0;
    const long length = Length();
    if (start >= length || pattern.Length() == 0)
        return -1;
    CFRange found;
    if (!CFStringFindWithOptions(mText, pattern.mText, CFRangeMake(start, length - start), 0, &found))
        return -1;
    return long(found.location);
}

Zboost_char_array::Zboost_char_array(const ZString& s)
{
    const long size = s.Size();
    if (size <= 0)
        return;
    reset(new char[size_t(size)]);
    if (!s.GetANSIString(get()))
        reset();
}

#else // the editor's build

char* ZString::GetANSIString() const
{
    if (!mText)
        return nullptr;
    const long size = Length() + 1;
    char* text = new char[size_t(size)];
    if (!CFStringGetCString(mText, text, size, kCFStringEncodingMacRoman))
    {
        delete[] text;
        return nullptr;
    }
    return text;
}

unsigned char* ZString::GetPascalString() const
{
    if (!mText)
        return nullptr;
    const long size = Length() + 1;
    unsigned char* text = new unsigned char[size_t(size)];
    if (!CFStringGetPascalString(mText, text, size, kCFStringEncodingMacRoman))
    {
        delete[] text;
        return nullptr;
    }
    return text;
}

// Reads the number at the start of the text with a full stop as decimal separator. A value of 0
// is a number too ("0", "0.0"): the text fails only when no number starts it, which the neutral
// number formatter (the same conventions) tells us.
bool ZString::ConvertToZFloat(float* out) const
{
    if (!mText)
        return false;
    const double value = CFStringGetDoubleValue(mText);
    if (value == 0.0)
    {
        CFNumberFormatterRef neutral =
            CFNumberFormatterCreate(kCFAllocatorDefault, nullptr, kCFNumberFormatterDecimalStyle);
        CFRange range = CFRangeMake(0, CFStringGetLength(mText));
        double check = 0.0;
        const bool isNumber = neutral && CFNumberFormatterGetValueFromString(neutral, mText, &range,
                                                                             kCFNumberFloat64Type, &check);
        if (neutral)
            CFRelease(neutral);
        if (!isNumber)
            return false;
    }
    *out = float(value);
    return true;
}

Zboost_char_array::Zboost_char_array(const ZString& s) : boost::shared_array<char>(s.GetANSIString()) {}

#endif

} // namespace orvel
