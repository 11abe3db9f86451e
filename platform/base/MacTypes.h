#pragma once
// The basic types the Mac OS X interfaces share: result codes, four-character codes, length-prefixed
// strings, pointers and handles, points and rectangles. Every service header of the platform layer
// includes this one. Field widths follow the data (a 32-bit field is int32_t). Thread: any.

#include <cstddef>
#include <cstdint>

typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef uint32_t ResType;
typedef unsigned char Boolean;
typedef int16_t ScriptCode;

// Length-prefixed strings: a length byte, then up to that many characters.
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr255Param;
typedef const unsigned char* ConstStr63Param;

// A pointer block and a handle: a handle points at a master pointer, which points at the data.
typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;

struct Point
{
    int16_t v;
    int16_t h;
};

struct Rect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;
constexpr OSErr memFullErr = -108;
constexpr OSErr nilHandleErr = -109;
constexpr OSErr memWZErr = -111;
constexpr OSErr memLockedErr = -117;
