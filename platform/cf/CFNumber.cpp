/*
 * Boxes a C number as either an int64_t or a double, tagged with the type it was made with, and
 * converts it back on request. CFNumberCreate widens the caller's value into a CFNumber;
 * CFNumberGetValue later picks a conversion from the stored kind and the requested type. Two store
 * templates do the integer conversions and report whether the value survived intact. Equality and
 * hashing reuse the float-to-integer one, so an integer and a whole float count as the same
 * number. The two booleans are static objects handed out by address.
 */
#include "CFNumber.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace platform::cf
{

namespace
{

// Relies on the type constants being contiguous, 1 to 6. A new type outside that run would be
// refused here, and one inside it would fall into the 64-bit default branches of CFNumberGetValue.
bool IsKnownType(CFNumberType type)
{
    return type >= kCFNumberSInt8Type && type <= kCFNumberFloat64Type;
}

// Converts an integer to a narrower integer type, clamping; false when clamped.
template <typename T> bool StoreInteger(int64_t value, void* out)
{
    T stored;
    bool exact = true;
    // The limits are widened to int64_t, so the comparison happens before any narrowing. Asking
    // for 300 as int8_t stores 127 and answers false.
    if (value < int64_t(std::numeric_limits<T>::min()))
    {
        stored = std::numeric_limits<T>::min();
        exact = false;
    }
    else if (value > int64_t(std::numeric_limits<T>::max()))
    {
        stored = std::numeric_limits<T>::max();
        exact = false;
    }
    else
        stored = T(value);
    // Copies bytes because out is untyped and may not be aligned for T.
    std::memcpy(out, &stored, sizeof stored);
    return exact;
}

// Converts a floating-point value to an integer type: truncates toward zero and clamps; NaN gives 0.
template <typename T> bool StoreFloatAsInteger(double value, void* out)
{
    T stored;
    bool exact;
    // NaN must be caught first: it compares false with both limits and would reach the cast below,
    // which is undefined for it.
    if (std::isnan(value))
    {
        stored = 0;
        exact = false;
    }
    else if (value <= double(std::numeric_limits<T>::min()))
    {
        stored = std::numeric_limits<T>::min();
        // Only the limit itself is exact: for int8_t, -128.0 gives true, while -128.5 stores -128
        // and gives false.
        exact = value == double(std::numeric_limits<T>::min());
    }
    else if (value >= double(std::numeric_limits<T>::max()))
    {
        // For 64-bit types max() rounds up to 2^63 as a double, so equality is already out of range.
        stored = std::numeric_limits<T>::max();
        exact = sizeof(T) < 8 && value == double(std::numeric_limits<T>::max());
    }
    else
    {
        // The value now lies strictly between the limits, so the cast is defined. 2.7 becomes 2,
        // and comparing 2.0 with 2.7 reports the lost fraction.
        stored = T(value);
        exact = double(stored) == value;
    }
    std::memcpy(out, &stored, sizeof stored);
    return exact;
}

} // namespace

// mFloat is the nearest double, which can differ from mInteger beyond 2^53; CFNumberGetValue
// checks for that.
CFNumber::CFNumber(CFNumberType type, int64_t value)
    : CFObject(kNumberTypeID), mType(type), mIsFloat(false), mInteger(value), mFloat(double(value))
{
}

// mInteger stays 0 here, so IntegerValue means something only when IsFloat is false.
CFNumber::CFNumber(CFNumberType type, double value)
    : CFObject(kNumberTypeID), mType(type), mIsFloat(true), mFloat(value)
{
}

bool CFNumber::Equals(const CFObject& other) const
{
    // The cast is unchecked: other must already be known to be a CFNumber.
    const auto& number = static_cast<const CFNumber&>(other);
    if (!mIsFloat && !number.mIsFloat)
        return mInteger == number.mInteger;
    if (mIsFloat && number.mIsFloat)
        return mFloat == number.mFloat || (std::isnan(mFloat) && std::isnan(number.mFloat));
    // An integer and a float are equal when the float holds exactly that integer.
    const CFNumber& i = mIsFloat ? number : *this;
    const CFNumber& f = mIsFloat ? *this : number;
    // Compared as integers, since going through double would make 9007199254740993 equal to the
    // float 9007199254740992.
    int64_t asInteger;
    return StoreFloatAsInteger<int64_t>(f.mFloat, &asInteger) && asInteger == i.mInteger;
}

CFHashCode CFNumber::Hash() const
{
    // Equal numbers must hash alike, so whole floats hash as the integer they hold.
    int64_t asInteger = mInteger;
    if (!mIsFloat || StoreFloatAsInteger<int64_t>(mFloat, &asInteger))
        return std::hash<int64_t>()(asInteger);
    // NaNs can differ in their bits yet compare equal in Equals, so they share one fixed hash.
    return std::isnan(mFloat) ? 0 : std::hash<double>()(mFloat);
}

CFBoolean::CFBoolean(bool value) : CFObject(kBooleanTypeID), mValue(value)
{
    // The two booleans are static objects: an extra reference keeps a stray release from freeing one.
    Retain();
}

} // namespace platform::cf

using platform::cf::CFBoolean;
using platform::cf::CFNumber;

namespace
{
CFBoolean sTrue(true);
CFBoolean sFalse(false);
} // namespace

const CFBooleanRef kCFBooleanTrue = &sTrue;
const CFBooleanRef kCFBooleanFalse = &sFalse;

CFTypeID CFNumberGetTypeID()
{
    return platform::cf::kNumberTypeID;
}
CFTypeID CFBooleanGetTypeID()
{
    return platform::cf::kBooleanTypeID;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
    if (!valuePtr)
        return nullptr;
    // The type decides how many bytes are read from valuePtr, which needs no particular alignment.
    switch (theType)
    {
    case kCFNumberSInt8Type:
    {
        int8_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return new CFNumber(theType, int64_t(v));
    }
    case kCFNumberSInt16Type:
    {
        int16_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return new CFNumber(theType, int64_t(v));
    }
    case kCFNumberSInt32Type:
    {
        int32_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return new CFNumber(theType, int64_t(v));
    }
    case kCFNumberSInt64Type:
    {
        int64_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return new CFNumber(theType, v);
    }
    case kCFNumberFloat32Type:
    {
        float v;
        std::memcpy(&v, valuePtr, sizeof v);
        return new CFNumber(theType, double(v));
    }
    case kCFNumberFloat64Type:
    {
        double v;
        std::memcpy(&v, valuePtr, sizeof v);
        return new CFNumber(theType, v);
    }
    default:
        return nullptr;
    }
}

CFNumberType CFNumberGetType(CFNumberRef number)
{
    // 0 is none of the defined types, so it marks a null number.
    return number ? number->Type() : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number)
{
    return number && number->IsFloat();
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
{
    if (!number || !valuePtr || number->TypeID() != platform::cf::kNumberTypeID ||
        !platform::cf::IsKnownType(theType))
        return false;
    using namespace platform::cf;
    if (theType == kCFNumberFloat64Type || theType == kCFNumberFloat32Type)
    {
        double value = number->FloatValue();
        int64_t back;
        // An integer is exact only if its double converts back to it: 9007199254740993 comes back
        // as 9007199254740992, giving false.
        bool exact = number->IsFloat() ||
                     (StoreFloatAsInteger<int64_t>(value, &back) && back == number->IntegerValue());
        if (theType == kCFNumberFloat64Type)
        {
            std::memcpy(valuePtr, &value, sizeof value);
            return exact;
        }
        // Rounding to the nearest float is not a loss: callers read stored Float32 values this way
        // after a trip through a Float64. Only a value past the float range is.
        float narrow = float(value);
        std::memcpy(valuePtr, &narrow, sizeof narrow);
        // 1e39 narrows to infinity and gives false; a value that was already infinite or NaN is
        // kept as it is.
        return exact && (std::isfinite(narrow) || !std::isfinite(value));
    }
    if (number->IsFloat())
    {
        switch (theType)
        {
        case kCFNumberSInt8Type:
            return StoreFloatAsInteger<int8_t>(number->FloatValue(), valuePtr);
        case kCFNumberSInt16Type:
            return StoreFloatAsInteger<int16_t>(number->FloatValue(), valuePtr);
        case kCFNumberSInt32Type:
            return StoreFloatAsInteger<int32_t>(number->FloatValue(), valuePtr);
        // Only the 64-bit type is left: unknown types were refused and float types handled above.
        // The same holds for the switch below.
        default:
            return StoreFloatAsInteger<int64_t>(number->FloatValue(), valuePtr);
        }
    }
    switch (theType)
    {
    case kCFNumberSInt8Type:
        return StoreInteger<int8_t>(number->IntegerValue(), valuePtr);
    case kCFNumberSInt16Type:
        return StoreInteger<int16_t>(number->IntegerValue(), valuePtr);
    case kCFNumberSInt32Type:
        return StoreInteger<int32_t>(number->IntegerValue(), valuePtr);
    default:
        return StoreInteger<int64_t>(number->IntegerValue(), valuePtr);
    }
}

Boolean CFBooleanGetValue(CFBooleanRef boolean)
{
    return boolean && boolean->Value();
}
