/*
 * Checks that numbers keep the type and value they were made with, and what happens when they are
 * read as another type. Reading does two things at once: it stores a converted value and returns
 * whether that value is faithful, so the tests check the two separately. Further tests cover
 * refused types, equality between types, and the two shared boolean constants.
 */
#include "cf_test_support.h"
#include "platform/cf/CFNumber.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using cftest::Owned;

TEST(CFNumber, KeepsEachTypeExactly)
{
    // The values sit where a shortcut would show: the largest int64_t, for example, cannot pass
    // through a double without changing.
    int16_t s16 = -1234;
    int32_t s32 = std::numeric_limits<int32_t>::min();
    int64_t s64 = std::numeric_limits<int64_t>::max();
    float f32 = 0.1f;
    double f64 = -2.5e300;

    int16_t outS16;
    int32_t outS32;
    int64_t outS64;
    float outF32;
    double outF64;
    Owned<CFNumberRef> n16(CFNumberCreate(nullptr, kCFNumberSInt16Type, &s16));
    Owned<CFNumberRef> n32(CFNumberCreate(nullptr, kCFNumberSInt32Type, &s32));
    Owned<CFNumberRef> n64(CFNumberCreate(nullptr, kCFNumberSInt64Type, &s64));
    Owned<CFNumberRef> nf32(CFNumberCreate(nullptr, kCFNumberFloat32Type, &f32));
    Owned<CFNumberRef> nf64(CFNumberCreate(nullptr, kCFNumberFloat64Type, &f64));
    ASSERT_TRUE(CFNumberGetValue(n16, kCFNumberSInt16Type, &outS16));
    ASSERT_TRUE(CFNumberGetValue(n32, kCFNumberSInt32Type, &outS32));
    ASSERT_TRUE(CFNumberGetValue(n64, kCFNumberSInt64Type, &outS64));
    ASSERT_TRUE(CFNumberGetValue(nf32, kCFNumberFloat32Type, &outF32));
    ASSERT_TRUE(CFNumberGetValue(nf64, kCFNumberFloat64Type, &outF64));
    EXPECT_EQ(outS16, s16);
    EXPECT_EQ(outS32, s32);
    EXPECT_EQ(outS64, s64);
    EXPECT_EQ(outF32, f32);
    EXPECT_EQ(outF64, f64);
    EXPECT_EQ(CFNumberGetType(nf32), kCFNumberFloat32Type);
    EXPECT_TRUE(CFNumberIsFloatType(nf32));
    EXPECT_FALSE(CFNumberIsFloatType(n64));
    EXPECT_EQ(CFGetTypeID(n32), CFNumberGetTypeID());
}

TEST(CFNumber, ReportsLossyConversionsButStillStores)
{
    struct Case
    {
        double value;
        CFNumberType as;
        bool exact;
        int64_t stored;
    };
    // A false result still comes with a stored value: fractions are cut toward zero, values out of
    // range go to the nearest limit, and NaN becomes 0. For example, 40000 is above the int16_t
    // limit of 32767 and is stored as 32767, while 9.3e18 is just above the int64_t limit of about
    // 9.22e18.
    const Case kCases[] = {
        {42.0, kCFNumberSInt32Type, true, 42},
        {2.75, kCFNumberSInt32Type, false, 2},          // fraction dropped
        {-2.75, kCFNumberSInt16Type, false, -2},        // toward zero
        {1e10, kCFNumberSInt32Type, false, INT32_MAX},  // clamped
        {-1e10, kCFNumberSInt32Type, false, INT32_MIN}, // clamped
        {40000.0, kCFNumberSInt16Type, false, INT16_MAX},
        {NAN, kCFNumberSInt64Type, false, 0},
        {9.3e18, kCFNumberSInt64Type, false, INT64_MAX},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.value);
        Owned<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberFloat64Type, &c.value));
        int64_t out = 0;
        bool exact;
        // The value is written through an untyped pointer, so the variable must have exactly the
        // width the type names. Each result is then widened to int64_t for one common comparison.
        if (c.as == kCFNumberSInt16Type)
        {
            int16_t v;
            exact = CFNumberGetValue(number, c.as, &v);
            out = v;
        }
        else if (c.as == kCFNumberSInt32Type)
        {
            int32_t v;
            exact = CFNumberGetValue(number, c.as, &v);
            out = v;
        }
        else
            exact = CFNumberGetValue(number, c.as, &out);
        EXPECT_EQ(exact, c.exact);
        EXPECT_EQ(out, c.stored);
    }

    // 2 to the power 40 is 1099511627776, far above the int32_t limit, so the narrow read is
    // clamped. As a power of two it fits a double exactly, so that read reports no loss.
    int64_t big = int64_t(1) << 40;
    Owned<CFNumberRef> wide(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
    int32_t narrow;
    EXPECT_FALSE(CFNumberGetValue(wide, kCFNumberSInt32Type, &narrow));
    EXPECT_EQ(narrow, INT32_MAX);
    double asDouble;
    EXPECT_TRUE(CFNumberGetValue(wide, kCFNumberFloat64Type, &asDouble));
    EXPECT_EQ(asDouble, double(big));
}

TEST(CFNumber, Float64ReadsAsFloat32WithoutLossUnlessOutOfRange)
{
    // Stored Float32 values come back from property lists as Float64; reading them is not a loss.
    double tenth = 0.1;
    Owned<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberFloat64Type, &tenth));
    float out;
    EXPECT_TRUE(CFNumberGetValue(number, kCFNumberFloat32Type, &out));
    EXPECT_EQ(out, 0.1f);
    // Rounding 0.1 to the nearest float counts as success, but 1e300 lies beyond the largest
    // float, about 3.4e38, and is reported as a failure.
    double huge = 1e300;
    Owned<CFNumberRef> tooBig(CFNumberCreate(nullptr, kCFNumberFloat64Type, &huge));
    EXPECT_FALSE(CFNumberGetValue(tooBig, kCFNumberFloat32Type, &out));
}

TEST(CFNumber, RefusesUnknownTypesAndNonNumbers)
{
    int32_t value = 1;
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &value), nullptr);
    Owned<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value));
    EXPECT_FALSE(CFNumberGetValue(number, 99, &value));
    // A boolean is a valid object but not a number. Unlike a lossy conversion, this refusal must
    // leave the output alone.
    int32_t untouched = 7;
    EXPECT_FALSE(
        CFNumberGetValue(reinterpret_cast<CFNumberRef>(kCFBooleanTrue), kCFNumberSInt32Type, &untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(CFNumber, EqualsAcrossTypesByValueWithMatchingHashes)
{
    int32_t three = 3;
    double threeReal = 3.0;
    double threeAndABit = 3.5;
    Owned<CFNumberRef> a(CFNumberCreate(nullptr, kCFNumberSInt32Type, &three));
    Owned<CFNumberRef> b(CFNumberCreate(nullptr, kCFNumberFloat64Type, &threeReal));
    Owned<CFNumberRef> c(CFNumberCreate(nullptr, kCFNumberFloat64Type, &threeAndABit));
    EXPECT_TRUE(CFEqual(a, b));
    // The int32_t 3 and the double 3.0 are equal, so their hashes must match too, or one could not
    // be found as a key in place of the other.
    EXPECT_EQ(CFHash(a), CFHash(b));
    EXPECT_FALSE(CFEqual(a, c));
}

TEST(CFBoolean, TwoValuesThatSurviveRetainAndRelease)
{
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
    // The retains and releases balance, and the constant must still read as true afterwards.
    for (int i = 0; i < 3; ++i)
        CFRetain(kCFBooleanTrue);
    for (int i = 0; i < 3; ++i)
        CFRelease(kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
}
