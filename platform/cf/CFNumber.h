#pragma once
// Core Foundation numbers and booleans: immutable boxed values for property lists, preferences and
// dictionaries. A number keeps the type it was made with; reading it as another type converts.
// Thread: any (the objects never change once made).

#include "CFBase.h"
#include "CFNumberType.h"

namespace platform::cf
{

// A signed integer or a floating-point value, with the type it was made with.
class CFNumber final : public CFObject
{
public:
    CFNumber(CFNumberType type, int64_t value);
    CFNumber(CFNumberType type, double value);

    CFNumberType Type() const { return mType; }
    bool IsFloat() const { return mIsFloat; }
    int64_t IntegerValue() const { return mInteger; }
    double FloatValue() const { return mFloat; }

    bool Equals(const CFObject& other) const override;
    CFHashCode Hash() const override;

private:
    CFNumberType mType;
    bool mIsFloat;
    int64_t mInteger = 0;
    double mFloat = 0.0;
};

// The two booleans; there are no others.
class CFBoolean final : public CFObject
{
public:
    explicit CFBoolean(bool value);
    bool Value() const { return mValue; }

private:
    bool mValue;
};

} // namespace platform::cf

typedef const platform::cf::CFNumber* CFNumberRef;
typedef const platform::cf::CFBoolean* CFBooleanRef;

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

CFTypeID CFNumberGetTypeID();
CFTypeID CFBooleanGetTypeID();

// Makes a number from the value valuePtr points at, read as numberType. Null for an unknown type.
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
CFNumberType CFNumberGetType(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);
// Stores the number converted to theType at valuePtr. False when the conversion loses something
// (out of range, or a fraction dropped; rounding to Float32 precision is not a loss); the converted
// value is stored all the same. Out-of-range
// values are clamped to the type's range. False, storing nothing, for an unknown type or a value
// that is not a number.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

Boolean CFBooleanGetValue(CFBooleanRef boolean);
