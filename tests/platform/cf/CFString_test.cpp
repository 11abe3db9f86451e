#include "platform/cf/CFString.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Owns one reference for the length of a test.
struct Owned
{
    CFStringRef s;
    explicit Owned(CFStringRef string) : s(string) {}
    ~Owned()
    {
        if (s)
            CFRelease(s);
    }
    operator CFStringRef() const { return s; }
};

CFStringRef FromUTF8(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

std::u16string Units(CFStringRef s)
{
    return s->Units();
}

} // namespace

TEST(MacRoman, RoundTripsEveryByte)
{
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes.push_back(char(b));
    Owned s(CFStringCreateWithCString(nullptr, bytes.c_str(), kCFStringEncodingMacRoman));
    ASSERT_NE(s.s, nullptr);
    ASSERT_EQ(CFStringGetLength(s), 255);

    // Every byte is its own character: no two bytes share one.
    std::u16string units = Units(s);
    std::u16string sorted = units;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(units[0x41 - 1], u'A');
    EXPECT_EQ(units[0x8E - 1], 0x00E9); // e acute
    EXPECT_EQ(units[0xCA - 1], 0x00A0); // no-break space
    EXPECT_EQ(units[0xDB - 1], 0x20AC); // euro sign
    EXPECT_EQ(units[0xF0 - 1], 0xF8FF); // Apple logo
    EXPECT_EQ(units[0xFF - 1], 0x02C7); // caron

    std::vector<char> back(256, 'x');
    ASSERT_TRUE(CFStringGetCString(s, back.data(), CFIndex(back.size()), kCFStringEncodingMacRoman));
    EXPECT_EQ(std::string(back.data()), bytes);

    // Byte 0 too, through a string that holds the unit 0.
    const UniChar zero = 0;
    Owned z(CFStringCreateWithCharacters(nullptr, &zero, 1));
    uint8_t out = 0xFF;
    CFIndex used = 0;
    EXPECT_EQ(CFStringGetBytes(z, CFRangeMake(0, 1), kCFStringEncodingMacRoman, 0, false, &out, 1, &used), 1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(out, 0);
}

TEST(MacRoman, DetectsCharactersWithNoMacRomanForm)
{
    const UniChar text[] = {u'a', 0x4E2D, u'b'}; // a CJK ideograph between two letters
    Owned s(CFStringCreateWithCharacters(nullptr, text, 3));
    EXPECT_EQ(CFStringGetLength(s), 3);

    char c[8];
    EXPECT_FALSE(CFStringGetCString(s, c, sizeof c, kCFStringEncodingMacRoman));
    unsigned char p[8];
    EXPECT_FALSE(CFStringGetPascalString(s, p, sizeof p, kCFStringEncodingMacRoman));

    uint8_t bytes[8] = {};
    CFIndex used = 0;
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 3), kCFStringEncodingMacRoman, 0, false, bytes, 8, &used),
              1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 3), kCFStringEncodingMacRoman, '?', false, bytes, 8, &used),
              3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(used)), "a?b");

    // The same text converts to UTF-8.
    EXPECT_TRUE(CFStringGetCString(s, c, sizeof c, kCFStringEncodingUTF8));
    EXPECT_STREQ(c, "a\xE4\xB8\xAD"
                    "b");
}

// UTF-8 straight to Mac Roman bytes, as a length-prefixed title takes them: é is 0x8E and ™ 0xAA in
// Mac Roman; each half of a character beyond U+FFFF (the trumpet, F0 9F 8E BA) has no form and becomes
// the loss byte; text that is not UTF-8 gives nothing.
TEST(MacRoman, FromUTF8ByteForByte)
{
    const struct
    {
        const char* utf8;
        size_t room;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"caf\xC3\xA9 \xE2\x84\xA2", 255, true, "caf\x8E \xAA"},
        {"a\xF0\x9F\x8E\xBA"
         "b",
         255, true, "a??b"},
        {"\xC3\xA9\xC3\xA9", 1, true, "\x8E"}, // cut at the room given
        {"a\xFF"
         "b",
         255, false, ""},
    };
    for (const auto& c : cases)
    {
        std::string out = "left over";
        EXPECT_EQ(platform::cf::MacRomanFromUTF8(c.utf8, '?', c.room, out), c.ok) << c.utf8;
        EXPECT_EQ(out, c.bytes) << c.utf8;
    }
}

// UTF-8 joined with Mac Roman bytes comes out as UTF-8 throughout: valid UTF-8 unchanged, a lone 0x8E
// as é (C3 A9), a lone 0xA5 as the bullet U+2022 (E2 80 A2).
TEST(MacRoman, UTF8JoinedWithMacRomanBecomesUTF8)
{
    EXPECT_EQ(platform::cf::UTF8FromUTF8OrMacRoman("Tr\xC3\xA8s \xE6\x9D\xB1\xE4\xBA\xAC"),
              "Tr\xC3\xA8s \xE6\x9D\xB1\xE4\xBA\xAC");
    EXPECT_EQ(platform::cf::UTF8FromUTF8OrMacRoman("caf\x8E \xC3\xA9"), "caf\xC3\xA9 \xC3\xA9");
    EXPECT_EQ(platform::cf::UTF8FromUTF8OrMacRoman("x\xA5y"), "x\xE2\x80\xA2y");
    EXPECT_EQ(platform::cf::UTF8FromUTF8OrMacRoman(""), "");
}

TEST(CString, FailsWhenTheTextAndItsZeroDoNotFit)
{
    Owned s(CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingMacRoman));
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(CFStringGetCString(s, buffer, 3, kCFStringEncodingMacRoman));
    ASSERT_TRUE(CFStringGetCString(s, buffer, 4, kCFStringEncodingMacRoman));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingMacRoman), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\x80", kCFStringEncodingASCII), nullptr);
}

TEST(UTF8, RoundTripsCharactersOutsideTheBasicPlane)
{
    const char* text = "h\xC3\xA9llo \xF0\x9F\x8E\xB5"; // e acute, and a musical note as a surrogate pair
    Owned s(FromUTF8(text));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(CFStringGetLength(s), 8);
    EXPECT_EQ(Units(s)[1], 0x00E9);
    EXPECT_EQ(Units(s)[6], 0xD83C);
    EXPECT_EQ(Units(s)[7], 0xDFB5);
    char back[32];
    ASSERT_TRUE(CFStringGetCString(s, back, sizeof back, kCFStringEncodingUTF8));
    EXPECT_STREQ(back, text);
    EXPECT_EQ(platform::cf::ToUTF8(s), text);
    EXPECT_GE(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8),
              CFIndex(strlen(text)));
    // The pair is never split: nine bytes of room hold the text up to the note only.
    char shortBuffer[10];
    EXPECT_FALSE(CFStringGetCString(s, shortBuffer, sizeof shortBuffer, kCFStringEncodingUTF8));
}

TEST(UTF8, RejectsMalformedInputStrictlyAndReplacesItLeniently)
{
    const char* const kBad[] = {
        "\xC3\x28",         // lead byte without its continuation
        "\xC0\xAF",         // overlong slash
        "\xED\xA0\x80",     // a surrogate written as UTF-8
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\x80",             // stray continuation byte
        "\xE2\x82",         // cut short at the end
    };
    for (const char* bad : kBad)
    {
        SCOPED_TRACE(testing::PrintToString(bad));
        EXPECT_EQ(FromUTF8(bad), nullptr);
        Owned lenient(platform::cf::MakeStringFromUTF8(bad));
        EXPECT_NE(Units(lenient).find(char16_t(0xFFFD)), std::u16string::npos);
    }
    const UniChar lone[] = {u'a', 0xD800};
    Owned s(CFStringCreateWithCharacters(nullptr, lone, 2));
    char out[8];
    EXPECT_FALSE(CFStringGetCString(s, out, sizeof out, kCFStringEncodingUTF8));
    EXPECT_EQ(platform::cf::ToUTF8(s), "a\xEF\xBF\xBD");
}

TEST(PascalString, HoldsAtMost255Bytes)
{
    for (size_t length : {size_t(0), size_t(255), size_t(256)})
    {
        SCOPED_TRACE(length);
        Owned s(
            CFStringCreateWithCString(nullptr, std::string(length, 'q').c_str(), kCFStringEncodingMacRoman));
        std::vector<unsigned char> buffer(length + 1, 0xEE);
        const bool ok =
            CFStringGetPascalString(s, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingMacRoman);
        EXPECT_EQ(ok, length <= 255);
        if (ok)
        {
            EXPECT_EQ(buffer[0], length);
            EXPECT_EQ(std::string(buffer.begin() + 1, buffer.end()), std::string(length, 'q'));
        }
    }
    const unsigned char pascal[] = {3, 'a', 0x8E, 'z'};
    Owned s(CFStringCreateWithPascalString(nullptr, pascal, kCFStringEncodingMacRoman));
    EXPECT_EQ(Units(s), u"a\u00E9z");
    unsigned char small[3];
    EXPECT_FALSE(CFStringGetPascalString(s, small, sizeof small, kCFStringEncodingMacRoman));
}

TEST(CFString, UnicodeBytesCarryAByteOrderMarkOnlyAsExternalRepresentation)
{
    Owned s(FromUTF8("ab"));
    uint16_t out[3] = {};
    CFIndex used = 0;
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 2), kCFStringEncodingUnicode, 0, false,
                               reinterpret_cast<uint8_t*>(out), 6, &used),
              2);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 2), kCFStringEncodingUnicode, 0, true,
                               reinterpret_cast<uint8_t*>(out), 6, &used),
              2);
    EXPECT_EQ(used, 6);
    EXPECT_EQ(out[0], 0xFEFF);
    EXPECT_EQ(out[2], u'b');
    // Without a buffer it measures.
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 2), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 2);
    EXPECT_EQ(used, 2);
}

TEST(CFString, ComparesAndHashesByUnits)
{
    Owned a(FromUTF8("abc")), b(FromUTF8("abc")), upper(FromUTF8("ABC")), longer(FromUTF8("abcd"));
    EXPECT_EQ(CFStringCompare(a, b, 0), kCFCompareEqualTo);
    EXPECT_EQ(CFStringCompare(a, longer, 0), kCFCompareLessThan);
    EXPECT_EQ(CFStringCompare(a, upper, 0), kCFCompareGreaterThan);
    EXPECT_EQ(CFStringCompare(a, upper, kCFCompareCaseInsensitive), kCFCompareEqualTo);
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_FALSE(CFEqual(a, upper));
    EXPECT_EQ(CFHash(a), CFHash(b));
}

TEST(CFString, FindsForwardsBackwardsAndAnchored)
{
    Owned text(FromUTF8("song.zpl.zpl")), dot(FromUTF8(".zpl")), missing(FromUTF8("x"));
    CFRange r{-1, -1};
    ASSERT_TRUE(CFStringFindWithOptions(text, dot, CFRangeMake(0, 12), 0, &r));
    EXPECT_EQ(r.location, 4);
    EXPECT_EQ(r.length, 4);
    ASSERT_TRUE(CFStringFindWithOptions(text, dot, CFRangeMake(0, 12), kCFCompareBackwards, &r));
    EXPECT_EQ(r.location, 8);
    EXPECT_TRUE(
        CFStringFindWithOptions(text, dot, CFRangeMake(0, 12), kCFCompareBackwards | kCFCompareAnchored, &r));
    EXPECT_FALSE(CFStringFindWithOptions(text, dot, CFRangeMake(0, 12), kCFCompareAnchored, &r));
    // Only the range is searched, and positions count from the start of the whole text.
    ASSERT_TRUE(CFStringFindWithOptions(text, dot, CFRangeMake(5, 7), 0, &r));
    EXPECT_EQ(r.location, 8);
    EXPECT_FALSE(CFStringFindWithOptions(text, dot, CFRangeMake(0, 7), 0, &r));
    EXPECT_FALSE(CFStringFindWithOptions(text, missing, CFRangeMake(0, 12), 0, &r));
    // A range past the end reads no further than the text.
    EXPECT_FALSE(CFStringFindWithOptions(text, dot, CFRangeMake(10, 50), 0, &r));
}

TEST(MutableString, AppendsDeletesTrimsAndUppercases)
{
    Owned source(FromUTF8(".zpl.zplMix.zpl"));
    CFMutableStringRef s = CFStringCreateMutableCopy(nullptr, 0, source);
    CFStringTrim(s, CFSTR(".zpl"));
    EXPECT_EQ(platform::cf::ToUTF8(s), "Mix");
    CFStringAppend(s, s);
    EXPECT_EQ(platform::cf::ToUTF8(s), "MixMix");
    CFStringDelete(s, CFRangeMake(1, 2));
    EXPECT_EQ(platform::cf::ToUTF8(s), "MMix");
    CFStringDelete(s, CFRangeMake(3, 10)); // a range past the end stops at the end
    EXPECT_EQ(platform::cf::ToUTF8(s), "MMi");
    Owned accented(FromUTF8(" \xC3\xA9t\xC3\xA9 straße"));
    CFStringAppend(s, accented);
    CFStringUppercase(s, nullptr);
    EXPECT_EQ(platform::cf::ToUTF8(s), "MMI \xC3\x89T\xC3\x89 STRA\xC3\x9F"
                                       "E");
    EXPECT_EQ(CFStringGetLength(source), 15); // the copy is its own string
    CFRelease(s);
}

TEST(CFString, ReadsDoublesWithAFullStopWhateverTheLocale)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case kCases[] = {{"2.5", 2.5}, {"  -3e2x", -300.0}, {"+1.5", 1.5},  {".5", 0.5},
                           {"0.0", 0.0}, {"1,5", 1.0},        {"abc", 0.0},   {"", 0.0},
                           {"inf", 0.0}, {"nan", 0.0},        {"1e999", 0.0}, {"42", 42.0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        Owned s(FromUTF8(c.text));
        EXPECT_DOUBLE_EQ(CFStringGetDoubleValue(s), c.value);
    }
}

TEST(CFString, ConstantsAreSharedAndOutliveAStrayRelease)
{
    CFStringRef a = CFSTR("Localizable");
    EXPECT_EQ(a, CFSTR("Localizable"));
    CFRelease(a);
    EXPECT_EQ(CFStringGetLength(CFSTR("Localizable")), 11);
    EXPECT_EQ(CFGetTypeID(a), CFStringGetTypeID());
    EXPECT_EQ(CFStringGetLength(CFSTR("Zeph\u2122")), 5); // UTF-8 source text
    EXPECT_EQ(CFStringGetLength(CFSTR("caf\x8E")), 4);    // Mac Roman bytes
}
