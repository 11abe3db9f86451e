/*
 * Checks dictionary lookup, replacement, ownership and equality under different sets of callbacks.
 * The callbacks decide what counts as the same key and whether keys and values are retained or
 * copied, so most tests differ mainly in which ones they pass. Retain counts are read directly to
 * show when the dictionary takes or gives up a reference, while the tests keep their own
 * references through Owned.
 */
#include "cf_test_support.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"

#include <gtest/gtest.h>
#include <set>

using cftest::MakeString;
using cftest::Owned;
using cftest::Text;

namespace
{

// Keys and values are compared with CFEqual and retained. The caller owns the result, and a
// capacity of 0 sets no limit.
CFMutableDictionaryRef NewTypeDictionary()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

CFNumberRef NewNumber(int32_t value)
{
    return CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
}

} // namespace

TEST(CFDictionary, FindsValuesByEqualKeysNotSamePointers)
{
    Owned<CFMutableDictionaryRef> dictionary(NewTypeDictionary());
    Owned<CFStringRef> key(MakeString("volume"));
    Owned<CFNumberRef> value(NewNumber(11));
    CFDictionarySetValue(dictionary, key, value);
    Owned<CFStringRef> sameText(MakeString("volume"));
    // The lookup key is a different object with the same text, and the result is the stored
    // value's own pointer.
    EXPECT_EQ(CFDictionaryGetValue(dictionary, sameText), value.get());
    EXPECT_TRUE(CFDictionaryContainsKey(dictionary, sameText));
    Owned<CFStringRef> otherKey(MakeString("pan"));
    EXPECT_EQ(CFDictionaryGetValue(dictionary, otherKey), nullptr);
    // Starts from a non-null dummy address, so the later comparison passes only if the successful
    // lookup wrote to it.
    const void* found = reinterpret_cast<const void*>(1);
    EXPECT_FALSE(CFDictionaryGetValueIfPresent(dictionary, otherKey, &found));
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(dictionary, sameText, &found));
    EXPECT_EQ(found, value.get());
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 1);
}

TEST(CFDictionary, AddKeepsTheEarlierValueAndSetReplacesIt)
{
    Owned<CFMutableDictionaryRef> dictionary(NewTypeDictionary());
    Owned<CFStringRef> key(MakeString("k"));
    Owned<CFNumberRef> first(NewNumber(1));
    Owned<CFNumberRef> second(NewNumber(2));
    CFDictionaryAddValue(dictionary, key, first);
    CFDictionaryAddValue(dictionary, key, second);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, key), first.get());
    // The refused add must not retain its value, so only the test's own reference remains.
    EXPECT_EQ(CFGetRetainCount(second), 1);
    CFDictionarySetValue(dictionary, key, second);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, key), second.get());
    EXPECT_EQ(CFGetRetainCount(first), 1);
    // One reference belongs to the test and one to the dictionary. Replacing the value has also
    // released the first number, which is back at 1.
    EXPECT_EQ(CFGetRetainCount(second), 2);
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 1);
    CFDictionaryRemoveValue(dictionary, key);
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 0);
    EXPECT_EQ(CFGetRetainCount(second), 1);
    EXPECT_EQ(CFGetRetainCount(key), 1);
}

TEST(CFDictionary, CopyStringKeysDoNotFollowLaterChangesToTheKey)
{
    Owned<CFMutableDictionaryRef> dictionary(CFDictionaryCreateMutable(
        nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    Owned<CFStringRef> base(MakeString("left"));
    Owned<CFMutableStringRef> key(CFStringCreateMutableCopy(nullptr, 0, base));
    Owned<CFNumberRef> value(NewNumber(10));
    CFDictionarySetValue(dictionary, key, value);
    Owned<CFStringRef> suffix(MakeString("over"));
    // The caller's key now reads "leftover", while the dictionary still holds its copy, "left".
    // Looking up base therefore succeeds and looking up the changed key fails.
    CFStringAppend(key, suffix);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, base), value.get());
    EXPECT_EQ(CFDictionaryGetValue(dictionary, key), nullptr);
}

TEST(CFDictionary, CreateGetKeysAndValuesAndEquality)
{
    Owned<CFStringRef> k1(MakeString("a"));
    Owned<CFStringRef> k2(MakeString("b"));
    Owned<CFNumberRef> v1(NewNumber(1));
    Owned<CFNumberRef> v2(NewNumber(2));
    const void* keys[] = {k1.get(), k2.get()};
    const void* values[] = {v1.get(), v2.get()};
    Owned<CFDictionaryRef> dictionary(CFDictionaryCreate(
        nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    const void* outKeys[2];
    const void* outValues[2];
    CFDictionaryGetKeysAndValues(dictionary, outKeys, outValues);
    // A dictionary promises no order for its entries, so the pairs are gathered in a sorted set
    // before comparing.
    std::set<std::string> pairs;
    for (int i = 0; i < 2; ++i)
    {
        int32_t n;
        CFNumberGetValue(static_cast<CFNumberRef>(outValues[i]), kCFNumberSInt32Type, &n);
        pairs.insert(Text(static_cast<CFStringRef>(outKeys[i])) + "=" + std::to_string(n));
    }
    EXPECT_EQ(pairs, (std::set<std::string>{"a=1", "b=2"}));

    Owned<CFMutableDictionaryRef> same(NewTypeDictionary());
    CFDictionarySetValue(same, k2, v2);
    EXPECT_FALSE(CFEqual(dictionary, same));
    // A separate number object with the same value shows that dictionary equality compares values
    // with CFEqual and not by pointer.
    Owned<CFNumberRef> oneAgain(NewNumber(1));
    CFDictionarySetValue(same, k1, oneAgain);
    EXPECT_TRUE(CFEqual(dictionary, same));
}

TEST(CFDictionary, NullCallBacksCompareKeysByAddress)
{
    static const char kA[] = "a";
    // Holds the same text at another address, which a lookup by address must not find. With null
    // callbacks nothing is retained, so a plain int can serve as a value.
    std::string copyOfA = kA;
    int value = 5;
    Owned<CFMutableDictionaryRef> dictionary(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    CFDictionarySetValue(dictionary, kA, &value);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, kA), &value);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, copyOfA.c_str()), nullptr);
}
