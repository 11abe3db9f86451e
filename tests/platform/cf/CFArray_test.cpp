/*
 * Checks how CFArray owns and compares its values, by reading retain counts and stored pointers
 * after each change. With kCFTypeArrayCallBacks every occupied slot holds one reference. The Owned
 * wrappers hold one more, so a count of 1 means no array keeps the string.
 */
#include "cf_test_support.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFNumber.h"

#include <gtest/gtest.h>

using cftest::MakeString;
using cftest::Owned;

TEST(CFArray, TypeCallBacksRetainWhileHeldAndReleaseOnRemoval)
{
    Owned<CFStringRef> a(MakeString("a"));
    Owned<CFStringRef> b(MakeString("b"));
    {
        const void* values[] = {a.get(), b.get()};
        Owned<CFArrayRef> array(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
        EXPECT_EQ(CFGetRetainCount(a), 2);
        ASSERT_EQ(CFArrayGetCount(array), 2);
        EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), b.get());
    }
    EXPECT_EQ(CFGetRetainCount(a), 1);

    Owned<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(array, a);
    CFArrayInsertValueAtIndex(array, 0, b);
    CFArrayAppendValue(array, a);
    // The array is now b, a, a: a value stored twice is retained twice, so 1 + 2 = 3.
    EXPECT_EQ(CFGetRetainCount(a), 3);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), b.get());
    CFArrayRemoveValueAtIndex(array, 0);
    EXPECT_EQ(CFGetRetainCount(b), 1);
    // Replaces the first of the two remaining a's, so a drops from 3 to 2 and b rises from 1 to 2.
    CFArraySetValueAtIndex(array, 0, b);
    EXPECT_EQ(CFGetRetainCount(a), 2);
    EXPECT_EQ(CFGetRetainCount(b), 2);
    CFArrayRemoveAllValues(array);
    EXPECT_EQ(CFArrayGetCount(array), 0);
    EXPECT_EQ(CFGetRetainCount(a), 1);
    EXPECT_EQ(CFGetRetainCount(b), 1);
}

TEST(CFArray, SettingTheValueAlreadyThereKeepsItAlive)
{
    Owned<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFStringRef only = MakeString("only");
    CFArrayAppendValue(array, only);
    CFRelease(only); // the array holds the last reference
    // The new value must be retained before the old one is released; the other order would drop
    // the count to zero and destroy the string.
    CFArraySetValueAtIndex(array, 0, only);
    EXPECT_EQ(cftest::Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, 0))), "only");
}

TEST(CFArray, NullCallBacksHoldPlainPointers)
{
    int x = 0, y = 0;
    // Without callbacks nothing is retained or released, so addresses of plain ints can be stored.
    Owned<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, nullptr));
    CFArrayAppendValue(array, &x);
    CFArrayAppendValue(array, &y);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), &x);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), &y);
}

TEST(CFArray, EqualByContents)
{
    Owned<CFStringRef> a1(MakeString("a"));
    Owned<CFStringRef> a2(MakeString("a"));
    Owned<CFMutableArrayRef> one(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    Owned<CFMutableArrayRef> two(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(one, a1);
    CFArrayAppendValue(two, a2);
    EXPECT_TRUE(CFEqual(one, two));
    CFArrayAppendValue(two, a2);
    EXPECT_FALSE(CFEqual(one, two));
}
