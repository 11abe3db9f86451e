/*
 * Checks byte containers, both fixed and mutable: that they copy their input, compare by content,
 * and handle empty or refused arguments. The mutable case follows one object through appending,
 * growing and shrinking.
 */
#include "cf_test_support.h"
#include "platform/cf/CFData.h"

#include <gtest/gtest.h>

using cftest::Owned;

TEST(CFData, CopiesBytesAndCompares)
{
    uint8_t bytes[] = {1, 2, 3, 0, 255};
    Owned<CFDataRef> data(CFDataCreate(nullptr, bytes, sizeof bytes));
    bytes[0] = 9; // the data holds its own copy
    ASSERT_EQ(CFDataGetLength(data), 5);
    EXPECT_EQ(CFDataGetBytePtr(data)[0], 1);
    EXPECT_EQ(CFDataGetBytePtr(data)[4], 255);
    uint8_t middle[3];
    // Starts at index 1 and takes three bytes, so middle receives 2, 3 and 0.
    CFDataGetBytes(data, CFRangeMake(1, 3), middle);
    EXPECT_EQ(middle[0], 2);
    EXPECT_EQ(middle[2], 0);

    const uint8_t same[] = {1, 2, 3, 0, 255};
    Owned<CFDataRef> other(CFDataCreate(nullptr, same, sizeof same));
    EXPECT_TRUE(CFEqual(data, other));
    // Equal objects must have equal hashes, or hashed lookups would miss them.
    EXPECT_EQ(CFHash(data), CFHash(other));
}

TEST(CFData, EmptyDataHasNoBytesAndBadArgumentsGiveNull)
{
    Owned<CFDataRef> empty(CFDataCreate(nullptr, nullptr, 0));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(CFDataGetLength(empty), 0);
    EXPECT_EQ(CFDataGetBytePtr(empty), nullptr);
    // A null pointer is accepted with length 0 but refused with a length of 4.
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 4), nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(CFDataCreate(nullptr, &byte, -1), nullptr);
}

TEST(CFData, MutableDataAppendsGrowsAndShrinks)
{
    Owned<CFMutableDataRef> data(CFDataCreateMutable(nullptr, 0));
    const uint8_t abc[] = {'a', 'b', 'c'};
    CFDataAppendBytes(data, abc, 3);
    // The contents are now a, b, c, a, b, so index 3 holds the first byte of the second append.
    CFDataAppendBytes(data, abc, 2);
    ASSERT_EQ(CFDataGetLength(data), 5);
    EXPECT_EQ(CFDataGetBytePtr(data)[3], 'a');
    CFDataSetLength(data, 7);
    EXPECT_EQ(CFDataGetBytePtr(data)[6], 0); // grown with zeros
    CFDataGetMutableBytePtr(data)[0] = 'z';
    CFDataSetLength(data, 1);
    ASSERT_EQ(CFDataGetLength(data), 1);
    EXPECT_EQ(CFDataGetBytePtr(data)[0], 'z');
}
