#include "platform/base/utf8_cut.h"

#include <gtest/gtest.h>
#include <string_view>

namespace
{

struct CutCase
{
    std::string_view text;
    size_t limit;
    size_t expected;
};

// "é" is C3 A9, "中" E4 B8 AD, "😀" F0 9F 98 80: the expected lengths count those bytes by hand.
constexpr CutCase kCases[] = {
    {"abc", 5, 3},                      // fits
    {"abc", 3, 3},                      // exactly
    {"abc", 0, 0},                      //
    {"ab\xC3\xA9", 3, 2},               // a limit inside é keeps "ab"
    {"ab\xC3\xA9", 4, 4},               //
    {"\xE4\xB8\xAD\xE4\xB8\xAD", 3, 3}, // a limit between the two 中 keeps the first
    {"\xE4\xB8\xAD\xE4\xB8\xAD", 4, 3}, // one byte into the second
    {"\xE4\xB8\xAD\xE4\xB8\xAD", 5, 3}, // two bytes into the second
    {"\xF0\x9F\x98\x80x", 1, 0},        // inside the emoji: nothing of it
    {"\xF0\x9F\x98\x80x", 3, 0},        //
    {"\xF0\x9F\x98\x80x", 4, 4},        // the emoji whole
};

TEST(UTF8PrefixLength, NeverEndsInsideACharacter)
{
    for (const CutCase& c : kCases)
        EXPECT_EQ(platform::UTF8PrefixLength(c.text, c.limit), c.expected)
            << "limit " << c.limit << " on " << c.text.size() << " bytes";
}

} // namespace
