/*
 * Checks how UUIDs are created, turned into text and bytes and back, and compared. One known UUID
 * goes from text to an object, then to bytes and to a second object, which must equal the first.
 * Constant UUIDs are kept out of Owned, because the caller gets no reference of its own to
 * release.
 */
#include "cf_test_support.h"
#include "platform/cf/CFUUID.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

using cftest::MakeString;
using cftest::Owned;
using cftest::Text;

TEST(CFUUID, NewUUIDsAreDistinctVersion4InTheStandardTextForm)
{
    std::set<std::string> seen;
    // The third group must start with 4, the version of random UUIDs, and the fourth with 8, 9, A
    // or B, whose top two bits are 10.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    for (int i = 0; i < 100; ++i)
    {
        Owned<CFUUIDRef> uuid(CFUUIDCreate(nullptr));
        Owned<CFStringRef> text(CFUUIDCreateString(nullptr, uuid));
        EXPECT_TRUE(std::regex_match(Text(text), form)) << Text(text);
        seen.insert(Text(text));
    }
    // The set drops duplicates, so 100 entries mean that no two texts were equal.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(CFUUID, TextAndBytesRoundTripAndCompareByValue)
{
    Owned<CFStringRef> text(MakeString("68753a44-4d6f-1226-9c60-0050e4c00067"));
    Owned<CFUUIDRef> fromText(CFUUIDCreateFromString(nullptr, text));
    ASSERT_NE(fromText.get(), nullptr);
    Owned<CFStringRef> back(CFUUIDCreateString(nullptr, fromText));
    // Lower-case digits are accepted, but the text made from the UUID is upper case.
    EXPECT_EQ(Text(back), "68753A44-4D6F-1226-9C60-0050E4C00067");

    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(fromText);
    EXPECT_EQ(bytes.byte0, 0x68);
    EXPECT_EQ(bytes.byte15, 0x67);
    Owned<CFUUIDRef> fromBytes(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
    EXPECT_TRUE(CFEqual(fromText, fromBytes));
    EXPECT_EQ(CFHash(fromText), CFHash(fromBytes));

    CFUUIDRef constant = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x68, 0x75, 0x3A, 0x44, 0x4D, 0x6F, 0x12,
                                                        0x26, 0x9C, 0x60, 0x00, 0x50, 0xE4, 0xC0, 0x00, 0x67);
    EXPECT_TRUE(CFEqual(constant, fromText));
    // This compares pointers: the same bytes must give the same shared object, not merely an equal
    // one.
    EXPECT_EQ(constant, CFUUIDGetConstantUUIDWithBytes(nullptr, 0x68, 0x75, 0x3A, 0x44, 0x4D, 0x6F, 0x12,
                                                       0x26, 0x9C, 0x60, 0x00, 0x50, 0xE4, 0xC0, 0x00, 0x67));
    Owned<CFUUIDRef> other(CFUUIDCreate(nullptr));
    EXPECT_FALSE(CFEqual(other, fromText));
}

TEST(CFUUID, MalformedTextGivesNull)
{
    // In turn: nothing, one digit short, one too many, a wrong separator, a letter past F, and
    // braces.
    for (const char* bad : {"", "68753A44-4D6F-1226-9C60-0050E4C0006",
                            "68753A44-4D6F-1226-9C60-0050E4C000677", "68753A44x4D6F-1226-9C60-0050E4C00067",
                            "G8753A44-4D6F-1226-9C60-0050E4C00067", "{68753A44-4D6F-1226-9C60-0050E4C00067}"})
    {
        SCOPED_TRACE(bad);
        Owned<CFStringRef> text(MakeString(bad));
        EXPECT_EQ(CFUUIDCreateFromString(nullptr, text), nullptr);
    }
}
