#pragma once
// Core Foundation property lists in their XML form: dictionaries (string keys), arrays, strings,
// numbers (<integer>, <real>), booleans, data (base64) and dates, in the document type that
// "-//Apple//DTD PLIST 1.0//EN" names. Reading checks everything and answers malformed, truncated or
// too deeply nested input with an error message, never a crash. Thread: any.

#include "CFBase.h"
#include "CFData.h"
#include "CFString.h"

#include <cstddef>
#include <string>

typedef CFTypeRef CFPropertyListRef;

typedef CFOptionFlags CFPropertyListMutabilityOptions;

// Our objects carry no mutability of their own, so every option gives the same objects: arrays and
// dictionaries that CFArrayAppendValue or CFDictionarySetValue may change, and strings and data that
// should be treated as immutable.
enum : CFPropertyListMutabilityOptions
{
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2,
};

// The XML text of a property list, in UTF-8; the caller owns it. Null when the object is not a
// property list (a type other than those above, a dictionary key that is not a string, or nesting
// deeper than the reader accepts).
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef allocator, CFPropertyListRef propertyList);

// Reads a property list from its XML text; the caller owns the result. On failure returns null and,
// when errorString is not null, stores there a new string (the caller owns it) saying what is wrong
// and on which line.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef allocator, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption, CFStringRef* errorString);

namespace platform::cf
{

// How deeply arrays and dictionaries may nest; deeper input is refused rather than risking the stack.
constexpr int kMaxPropertyListDepth = 256;

// The things that can be wrong with property-list XML, each with one message (PropertyListErrorText).
enum class PropertyListError
{
    None,
    NoContent,
    UnexpectedEnd,
    InvalidUTF8,
    UnsupportedEncoding,
    MalformedMarkup,
    UnknownElement,
    MismatchedEndTag,
    TextOutsideElement,
    ElementInsideText,
    BadEntity,
    MissingKey,
    KeyWithoutValue,
    BadInteger,
    BadReal,
    BadDate,
    BadData,
    TooDeep,
    TrailingContent,
};

const char* PropertyListErrorText(PropertyListError error);

// Reads XML bytes into a property list the caller owns. On failure returns null and sets error and
// the 1-based line where it was found.
CFPropertyListRef ReadPropertyList(const uint8_t* bytes, size_t length, PropertyListError* error, int* line);

// The XML text of a property list; false when it is not one.
bool WritePropertyList(CFPropertyListRef propertyList, std::string* xml);

} // namespace platform::cf
