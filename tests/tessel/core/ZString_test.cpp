/*
 * Exercises a CFString-backed string class whose byte forms are Mac Roman. The tests are compiled
 * for two builds: ZEPH_EDITOR_BUILD selects the signatures of GetANSIString and GetPascalString
 * and the number parsing rules, and leaves out the substring and UniChar tests. The helpers ANSI
 * and Pascal hide the difference, turning either form into an optional string, so most tests read
 * the same in both builds. A theme throughout is that a string without storage differs from an
 * empty one, though comparing and appending treat them alike.
 */
#include "build_suite.h"
#include "tessel/core/ZString.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

using orvel::Zboost_char_array;
using orvel::ZString;

namespace
{

// The zero-terminated Mac Roman text of s as a std::string, through whichever GetANSIString form
// this build has; nullopt when it fails.
std::optional<std::string> ANSI(const ZString& s)
{
#ifndef ZEPH_EDITOR_BUILD
    // Size already counts the terminator and is 0 without storage, so the extra byte keeps the
    // buffer from being empty. The filler is not zero, so a terminator that was never written
    // would show up as extra characters.
    std::string buffer(size_t(s.Size()) + 1, '\x7F');
    if (!s.GetANSIString(buffer.data()))
        return std::nullopt;
    return std::string(buffer.c_str());
#else
    // This form returns a new array that the caller owns, or null on failure.
    std::unique_ptr<char[]> text(s.GetANSIString());
    if (!text)
        return std::nullopt;
    return std::string(text.get());
#endif
}

std::optional<std::string> Pascal(const ZString& s)
{
#ifndef ZEPH_EDITOR_BUILD
    // Length leaves out any terminator, and the extra byte is for the length byte in front.
    std::string buffer(size_t(s.Length()) + 1, '\x7F');
    if (!s.GetPascalString(reinterpret_cast<unsigned char*>(buffer.data())))
        return std::nullopt;
    // The result keeps its length byte. Without the cast a signed char would turn a length of 255
    // into -1.
    return buffer.substr(0, size_t(uint8_t(buffer[0])) + 1);
#else
    std::unique_ptr<unsigned char[]> text(s.GetPascalString());
    if (!text)
        return std::nullopt;
    return std::string(reinterpret_cast<char*>(text.get()), size_t(text[0]) + 1);
#endif
}

// A string holding a CJK ideograph, which has no Mac Roman form.
ZString NonMacRoman()
{
    const UniChar units[] = {u'x', 0x4E2D};
    CFStringRef cf = CFStringCreateWithCharacters(nullptr, units, 2);
    ZString s(cf, -1);
    // The string holds its own copy, so the source can be released before returning.
    CFRelease(cf);
    return s;
}

} // namespace

TEST(BUILD_SUITE(ZString), NoStorageAndEmptyStorageDiffer)
{
    ZString none;
    ZString fromNull(static_cast<const char*>(nullptr));
    ZString empty("");
    for (const ZString* s : {&none, &fromNull})
    {
        EXPECT_EQ(s->Length(), 0);
        EXPECT_EQ(s->Size(), 0);
        EXPECT_EQ(static_cast<CFStringRef>(*s), nullptr);
        EXPECT_EQ(ANSI(*s), std::nullopt);
        EXPECT_EQ(Zboost_char_array(*s).get(), nullptr);
    }
    EXPECT_EQ(empty.Length(), 0);
    // Size includes the terminator, so empty text needs one byte while no storage needs none.
    EXPECT_EQ(empty.Size(), 1);
    EXPECT_NE(static_cast<CFStringRef>(empty), nullptr);
    EXPECT_EQ(ANSI(empty), "");
    Zboost_char_array bytes(empty);
    ASSERT_NE(bytes.get(), nullptr);
    EXPECT_EQ(bytes[0], '\0');

    // Assigning a string without storage takes the storage away.
    ZString s("abc");
    s.AssignFrom(none);
    EXPECT_EQ(s.Size(), 0);
}

#ifndef ZEPH_EDITOR_BUILD
TEST(BUILD_SUITE(ZString), GetANSIStringLeavesTheBufferUntouchedWithoutStorage)
{
    char buffer[4] = {'k', 'e', 'e', 'p'};
    EXPECT_FALSE(ZString().GetANSIString(buffer));
    // The buffer has no terminator, hence the explicit length.
    EXPECT_EQ(std::string(buffer, 4), "keep");
}
#endif

TEST(BUILD_SUITE(ZString), ByteStringsAreMacRoman)
{
    ZString s("\x8E"); // e acute in Mac Roman
    EXPECT_EQ(s.Length(), 1);
    EXPECT_EQ(s.Size(), 2);
    UniChar unit = 0;
    CFStringGetCharacters(s, CFRangeMake(0, 1), &unit);
    EXPECT_EQ(unit, 0x00E9);
    EXPECT_EQ(ANSI(s), "\x8E");
    // One length byte, then the one Mac Roman byte.
    EXPECT_EQ(Pascal(s), std::string("\x01\x8E"));
}

TEST(BUILD_SUITE(ZString), CharactersWithoutMacRomanFormFailToConvertOut)
{
    ZString s = NonMacRoman();
    EXPECT_EQ(s.Length(), 2);
    // One character without a Mac Roman form fails the whole conversion. The x before it is not
    // returned, and no substitute is put in.
    EXPECT_EQ(ANSI(s), std::nullopt);
    EXPECT_EQ(Pascal(s), std::nullopt);
    EXPECT_EQ(Zboost_char_array(s).get(), nullptr);
}

TEST(BUILD_SUITE(ZString), PascalStringsHoldAtMost255Characters)
{
    const ZString fits(std::string(255, 'a').c_str());
    const std::optional<std::string> p = Pascal(fits);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(uint8_t((*p)[0]), 255);
    EXPECT_EQ(p->substr(1), std::string(255, 'a'));
    // 255 is the most a length byte can hold. A longer string fails and is not cut short.
    EXPECT_EQ(Pascal(ZString(std::string(256, 'a').c_str())), std::nullopt);
    EXPECT_EQ(Pascal(ZString()), std::nullopt);
}

TEST(BUILD_SUITE(ZString), ComparesUnitForUnit)
{
    EXPECT_FALSE(ZString("ABC").IsEqual("abc"));
    EXPECT_TRUE(ZString("abc").IsEqual("abc"));
    EXPECT_TRUE(ZString("abc").IsEqual(ZString("abc")));
    EXPECT_FALSE(ZString("abc").IsEqual(ZString("abcd")));
    // No storage counts as the empty text.
    EXPECT_TRUE(ZString().IsEqual(""));
    EXPECT_TRUE(ZString("").IsEqual(ZString()));
    EXPECT_FALSE(ZString().IsEqual("a"));
    // Against a C text: equal lengths that differ in one unit, a shorter and a longer text, the empty
    // text, Mac Roman's 0x8E (e acute, U+00E9) against the same letter and against the two bytes of
    // its UTF-8 form, and names past 256 characters.
    const std::string longName(300, 'n');
    const struct
    {
        const char* held;
        const char* text;
        bool equal;
    } cases[] = {
        {"Gain1", "Gain2", false},   {"Gain1", "Gain", false},          {"Gain", "Gain1", false},
        {"Gain1", "Gain1", true},    {"", "", true},                    {"a", "", false},
        {"caf\x8E", "caf\x8E", true}, {"caf\x8E", "caf\xC3\xA9", false}, {longName.c_str(), longName.c_str(), true},
    };
    // The UTF-8 case is unequal because its last two bytes are read as two Mac Roman characters,
    // giving 5 units against 4.
    for (const auto& c : cases)
        EXPECT_EQ(ZString(c.held).IsEqual(c.text), c.equal) << c.held << " against " << c.text;
    // 300 units against 301: a matching start is not enough.
    EXPECT_FALSE(ZString(longName.c_str()).IsEqual((longName + "x").c_str()));
}

TEST(BUILD_SUITE(ZString), CopiesAreIndependent)
{
    ZString source("abc");
    ZString copy(source);
    // Changing the copy, and below the assigned string, would alter the source if they shared a
    // mutable CFString.
    copy.Cat(ZString("d"));
    ZString assigned;
    assigned = source;
    assigned.MakeUpperCase();
    EXPECT_TRUE(source.IsEqual("abc"));
    EXPECT_TRUE(copy.IsEqual("abcd"));
    EXPECT_TRUE(assigned.IsEqual("ABC"));
    EXPECT_NE(static_cast<CFStringRef>(copy), static_cast<CFStringRef>(source));

    // The CFStringRef constructor copies too: the caller's object is left as it was.
    CFStringRef cf = CFStringCreateWithCString(nullptr, "cf", kCFStringEncodingMacRoman);
    ZString fromCF(cf, -1);
    fromCF.Cat(ZString("!"));
    EXPECT_EQ(CFStringGetLength(cf), 2);
    // A count of 1 shows that the constructor did not retain the caller's object.
    EXPECT_EQ(CFGetRetainCount(cf), 1);
    CFRelease(cf);
}

TEST(BUILD_SUITE(ZString), AssigningAStringToItselfKeepsItsText)
{
    ZString s("keep me");
    ZString& alias = s;
    s = alias;
    EXPECT_TRUE(s.IsEqual("keep me"));
    s.AssignFrom(alias);
    EXPECT_TRUE(s.IsEqual("keep me"));
    // The source here is the string's own storage, so the text must be copied before the old
    // storage is released.
    s.AssignFrom(static_cast<CFStringRef>(s), -1);
    EXPECT_TRUE(s.IsEqual("keep me"));
}

TEST(BUILD_SUITE(ZString), CatAndMakeUpperCaseChain)
{
    ZString s("h\x8E");
    // Cat and MakeUpperCase work in place, and Cat returns the string itself, so the chain changes
    // s.
    s.Cat(ZString("llo")).Cat(ZString(" w")).MakeUpperCase();
    EXPECT_EQ(ANSI(s), "H\x83LLO W"); // 0x83 is E acute in Mac Roman
    ZString self("ab");
    // Source and target are the same object. The text is appended once and does not feed on its
    // own growth.
    self.Cat(self);
    EXPECT_TRUE(self.IsEqual("abab"));
    // No storage acts as the empty text on either side.
    ZString none;
    none.Cat(ZString("x"));
    EXPECT_TRUE(none.IsEqual("x"));
    ZString unchanged("y");
    unchanged.Cat(ZString());
    EXPECT_TRUE(unchanged.IsEqual("y"));
}

TEST(BUILD_SUITE(ZString), CopyCStringMakesAMallocCopy)
{
    EXPECT_EQ(ZString::CopyCString(nullptr), nullptr);
    char* copy = ZString::CopyCString("abc");
    ASSERT_NE(copy, nullptr);
    // Four bytes, so the terminator is compared too.
    EXPECT_EQ(std::memcmp(copy, "abc", 4), 0);
    // The copy comes from malloc, so it is released with free and not delete[].
    std::free(copy);
}

TEST(BUILD_SUITE(ZString), ZboostCharArraySharesItsBytes)
{
    // The temporary ZString is gone after this line, so the array must own its bytes.
    Zboost_char_array a(ZString("shared"));
    Zboost_char_array b = a;
    EXPECT_EQ(a.get(), b.get());
    // Copying the array adds an owner to the same bytes and does not duplicate them.
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_STREQ(b.get(), "shared");
}

#ifndef ZEPH_EDITOR_BUILD

TEST(BUILD_SUITE(ZString), FindSubstringSearchesForwardsFromStart)
{
    struct Case
    {
        const char* pattern;
        long start;
        long expected;
    };
    // The start is inclusive and the answer counts from the beginning of the text: "l" from 3 is
    // found at 3. A negative start acts as 0, a start at the end finds nothing, and an empty
    // pattern is never found.
    const Case kCases[] = {{"lo", 0, 3}, {"lo", 4, -1}, {"h", -3, 0}, {"h", 5, -1},
                           {"l", 3, 3},  {"x", 0, -1},  {"", 0, -1},  {"hello!", 0, -1}};
    ZString text("hello");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(c.start));
        EXPECT_EQ(text.FindSubstring(ZString(c.pattern), c.start), c.expected);
    }
    EXPECT_EQ(ZString().FindSubstring(ZString("a"), 0), -1);
}

TEST(BUILD_SUITE(ZString), GetUniCharStringReturnsEveryUnit)
{
    ZString s("h\x8Ello");
    // The caller owns the returned array. It is read here only up to Length.
    std::unique_ptr<UniChar[]> units(s.GetUniCharString());
    ASSERT_EQ(s.Length(), 5);
    EXPECT_EQ(units[0], u'h');
    EXPECT_EQ(units[1], 0x00E9);
    EXPECT_EQ(units[4], u'o');
}

// Tessel reads numbers in the user's locale (LC_ALL first), so each case sets it.
TEST(BUILD_SUITE(ZString), ConvertToZFloatReadsTheUserLocale)
{
    struct Case
    {
        const char* locale;
        const char* text;
        bool ok;
        float value;
    };
    // In the German locale the comma is the decimal sign and the full stop groups thousands, so
    // "1.000,25" is 1000.25. The expected values are exact in binary, which allows comparison
    // without a tolerance.
    const Case kCases[] = {{"en_US.UTF-8", "2.5", true, 2.5f},
                           {"en_US.UTF-8", "abc", false, 0},
                           {"en_US.UTF-8", "0", true, 0},
                           {"de_DE.UTF-8", "1,5", true, 1.5f},
                           {"de_DE.UTF-8", "1.000,25", true, 1000.25f}};
    const char* old = std::getenv("LC_ALL");
    // Copied before the first setenv, which may invalidate the text that getenv returned.
    const std::string saved = old ? old : "";
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.locale) + " '" + c.text + "'");
        setenv("LC_ALL", c.locale, 1);
        float value = -1.0f;
        EXPECT_EQ(ZString(c.text).ConvertToZFloat(&value), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
    }
    // The saved copy is empty both for an unset and for an empty variable, so the pointer decides
    // whether to set or unset it.
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

#else // the editor's build

// The editor reads numbers with a full stop whatever the locale, and a text that reads as zero is
// still a number.
TEST(BUILD_SUITE(ZString), ConvertToZFloatFailsOnlyWhenTheTextIsNotANumber)
{
    struct Case
    {
        const char* text;
        bool ok;
        float value;
    };
    // Reading skips leading spaces and stops at the first character that does not fit: "3dB" gives
    // 3 and "1,5" gives 1. A text without digits, such as ".", fails. "-0" passes because negative
    // zero compares equal to zero.
    const Case kCases[] = {{"2.5", true, 2.5f}, {"0", true, 0.0f},   {"0.0", true, 0.0f}, {"-0", true, 0.0f},
                           {" 7", true, 7.0f},  {"3dB", true, 3.0f}, {"abc", false, 0},   {"", false, 0},
                           {".", false, 0},     {"1,5", true, 1.0f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        float value = -1.0f;
        EXPECT_EQ(ZString(c.text).ConvertToZFloat(&value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -1.0f); // a failed conversion leaves the float untouched
    }
    float value = -1.0f;
    // Without storage there is no text to read, so this fails just as the empty text does.
    EXPECT_FALSE(ZString().ConvertToZFloat(&value));
}

#endif
