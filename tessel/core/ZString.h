#pragma once
// The framework's string: one owned Core Foundation mutable string, or none. Every copy is deep, so
// two ZStrings never share text. Byte strings in and out are Mac Roman; lengths count UTF-16 units.
// The editor builds this class too (ZEPH_EDITOR_BUILD), with its own forms of the byte-string
// conversions and a locale-independent ConvertToZFloat.
// Thread: one thread uses a ZString at a time; a string handed to another thread is not changed after.

#include "platform/cf/CFString.h"

#include <boost/shared_array.hpp>

namespace orvel
{

class ZString
{
public:
    // No storage: Length() and Size() are 0, and the CFStringRef is null.
    ZString();
    // A Mac Roman byte string; null gives no storage, "" gives empty storage (Size() 1).
    ZString(const char* text);
    // A copy of string, which must not be null; the second argument is ignored (callers pass -1).
    ZString(CFStringRef string, long);
    ZString(const ZString& other);
    virtual ~ZString();

    virtual long Length() const;
    // The bytes a zero-terminated Mac Roman copy needs: Length() + 1, or 0 without storage.
    virtual long Size() const;
    virtual bool IsEqual(const char* text) const;
    // Unit for unit: case-sensitive and literal. No storage equals the empty text.
    virtual bool IsEqual(const ZString& other) const;
    virtual ZString& Cat(const ZString& other);
    // Assigns through the virtual AssignFrom; assigning a string to itself keeps its text.
    virtual void operator=(const ZString& other);
#ifndef ZEPH_EDITOR_BUILD
    virtual void PrintString() const;
    // Writes the zero-terminated Mac Roman text into buffer (at least Size() bytes). False, with the
    // buffer untouched, without storage; false when a unit has no Mac Roman form.
    virtual bool GetANSIString(char* buffer) const;
    // Writes a length byte and the Mac Roman text into buffer (at least Length() + 1 bytes). False
    // without storage, when a unit has no Mac Roman form, or past 255 characters.
    virtual bool GetPascalString(unsigned char* buffer) const;
#else
    // A new array (the caller deletes it with delete[]) of Length() + 1 bytes holding the
    // zero-terminated Mac Roman text; null without storage or when a unit has no Mac Roman form.
    virtual char* GetANSIString() const;
    // As GetANSIString, length-prefixed; also null past 255 characters.
    virtual unsigned char* GetPascalString() const;
#endif
    // Reads the text as a float: Tessel with the user's locale (decimal separator and grouping);
    // the editor with a full stop whatever the locale. False when the text is not a number.
    virtual bool ConvertToZFloat(float* out) const;
    virtual ZString& MakeUpperCase();
    virtual void AssignFrom(const char* text);
    virtual void AssignFrom(const ZString& other);
    virtual void AssignFrom(CFStringRef string, long);

    // The held object itself, not retained: valid until this string next changes. Null without storage.
    operator CFStringRef() const;
#ifndef ZEPH_EDITOR_BUILD
    // A new array of all Length() units (no terminator); the caller deletes it with delete[].
    UniChar* GetUniCharString() const;
    // The position of the first occurrence of pattern at or after start (a negative start counts
    // as 0), or -1.
    long FindSubstring(ZString pattern, long start);
#endif

    // A copy of text from malloc, which the caller frees; null for null text or when out of memory.
    static char* CopyCString(const char* text);

private:
    void Hold(CFMutableStringRef text);

    CFMutableStringRef mText = nullptr;
};

// The zero-terminated Mac Roman text of a ZString in a shared byte array: null when the string has
// no storage or a character with no Mac Roman form. Thread: the count is thread-safe.
class Zboost_char_array : public boost::shared_array<char>
{
public:
    using boost::shared_array<char>::shared_array;
    Zboost_char_array() = default;
    Zboost_char_array(const ZString& s);
};

} // namespace orvel
