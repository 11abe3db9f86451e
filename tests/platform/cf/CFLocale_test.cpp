/*
 * Checks that text is read as numbers by the rules of a chosen locale, and that the current locale
 * is worked out from environment variables. The parsing tests build a locale, a formatter and a
 * string, ask for a value, and release all three. The environment test sets variables for the
 * length of a block and checks that the process-wide C locale has not moved.
 */
#include "platform/cf/CFNumberFormatter.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale.h>
#include <optional>
#include <string>

namespace
{

// Reads text as a float with the conventions of the named locale; nullopt when it does not parse.
std::optional<float> ReadFloat(const char* localeName, const char* text)
{
    CFLocaleRef locale = platform::cf::CFLocale::Create(localeName);
    CFNumberFormatterRef formatter = CFNumberFormatterCreate(nullptr, locale, kCFNumberFormatterDecimalStyle);
    CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    // An unlikely starting value, so a call that reports success without storing anything shows up
    // as a wrong number.
    float value = -99.0f;
    const bool ok =
        CFNumberFormatterGetValueFromString(formatter, string, nullptr, kCFNumberFloat32Type, &value);
    CFRelease(string);
    CFRelease(formatter);
    CFRelease(locale);
    return ok ? std::optional<float>(value) : std::nullopt;
}

bool LocaleInstalled(const char* name)
{
    // newlocale gives a null locale when the name is not installed, and leaves the process locale
    // unchanged.
    locale_t loc = newlocale(LC_NUMERIC_MASK, name, locale_t(0));
    if (loc != locale_t(0))
        freelocale(loc);
    return loc != locale_t(0);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // Keeps the name pointer without copying it, so the name must outlive the object, as string
    // literals do. A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        // Copied before the change, because setenv and unsetenv may invalidate the text that
        // getenv points at.
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    const char* mName;
    std::optional<std::string> mOld;
};

} // namespace

TEST(NumberFormatter, ReadsDecimalsWithTheLocaleSeparators)
{
    // The German locale comes with the package locales-all, which tools/bootstrap installs.
    ASSERT_TRUE(LocaleInstalled("de_DE.UTF-8")) << "install locales-all (tools/bootstrap does)";
    // An unknown locale reads as "C", as the last row of the table shows. Without these checks, a
    // missing locale would look like a parsing failure.
    ASSERT_TRUE(LocaleInstalled("en_US.UTF-8")) << "install locales-all (tools/bootstrap does)";
    struct Case
    {
        const char* locale;
        const char* text;
        std::optional<float> value;
    };
    // The same character changes its role between locales: the comma is the decimal sign in "1,5"
    // for German, a grouping sign in "1,234.5" for English, and not accepted at all in "C".
    const Case kCases[] = {
        {"de_DE.UTF-8", "1,5", 1.5f},
        {"de_DE.UTF-8", "1.234,5", 1234.5f},
        {"de_DE.UTF-8", "-0,25", -0.25f},
        {"de_DE.UTF-8", " 7 ", 7.0f},
        {"de_DE.UTF-8", "1,5x", std::nullopt},
        {"en_US.UTF-8", "2.5", 2.5f},
        {"en_US.UTF-8", "1,234.5", 1234.5f},
        {"en_US.UTF-8", "0", 0.0f},
        {"en_US.UTF-8", "0.0", 0.0f},
        {"en_US.UTF-8", "abc", std::nullopt},
        {"en_US.UTF-8", "", std::nullopt},
        {"en_US.UTF-8", ",5", std::nullopt},
        {"en_US.UTF-8", "1e99", std::nullopt},
        {"C", "1.5", 1.5f},
        {"C", "1,5", std::nullopt},
        {"xx_NOWHERE", "3.5", 3.5f}, // an unknown locale reads as "C"
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.locale) + " '" + c.text + "'");
        EXPECT_EQ(ReadFloat(c.locale, c.text), c.value);
    }
}

TEST(NumberFormatter, ReportsThePartItReadWhenGivenARange)
{
    CFLocaleRef locale = platform::cf::CFLocale::Create("C");
    CFNumberFormatterRef formatter = CFNumberFormatterCreate(nullptr, locale, kCFNumberFormatterDecimalStyle);
    CFStringRef string = CFStringCreateWithCString(nullptr, "x12.5 dB", kCFStringEncodingUTF8);
    // Skips the "x" at index 0 and covers "12.5 dB". On success the range is cut down to the four
    // characters of "12.5".
    CFRange range = CFRangeMake(1, 7);
    double value = 0;
    ASSERT_TRUE(CFNumberFormatterGetValueFromString(formatter, string, &range, kCFNumberFloat64Type, &value));
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(range.location, 1);
    EXPECT_EQ(range.length, 4);
    // The range now covers just "12.5", which has a fraction, so reading it as an integer reports
    // failure.
    int32_t whole = 0;
    EXPECT_FALSE(CFNumberFormatterGetValueFromString(formatter, string, &range, kCFNumberSInt32Type, &whole));
    CFRelease(string);
    CFRelease(formatter);
    CFRelease(locale);
}

TEST(Locale, CurrentComesFromTheEnvironmentAndLeavesTheProcessLocaleAlone)
{
    // A null argument only asks for the setting. The answer is copied because later setlocale
    // calls may overwrite it.
    const std::string before = setlocale(LC_NUMERIC, nullptr);
    {
        // LC_ALL wins over both other variables, although each of them names a different locale.
        // The old values return at the end of the block.
        ScopedEnv all("LC_ALL", "de_DE.UTF-8"), numeric("LC_NUMERIC", "en_US.UTF-8"), lang("LANG", "C");
        CFLocaleRef current = CFLocaleCopyCurrent();
        EXPECT_EQ(current->Name(), "de_DE.UTF-8");
        EXPECT_EQ(current->DecimalSeparator(), ",");
        EXPECT_EQ(current->GroupingSeparator(), ".");
        CFRelease(current);
    }
    {
        // An empty LC_ALL counts as not set, so the choice falls through to LANG.
        ScopedEnv all("LC_ALL", ""), numeric("LC_NUMERIC", nullptr), lang("LANG", "en_US.UTF-8");
        CFLocaleRef current = CFLocaleCopyCurrent();
        EXPECT_EQ(current->Name(), "en_US.UTF-8");
        EXPECT_EQ(current->DecimalSeparator(), ".");
        CFRelease(current);
    }
    {
        ScopedEnv all("LC_ALL", nullptr), numeric("LC_NUMERIC", nullptr), lang("LANG", nullptr);
        CFLocaleRef current = CFLocaleCopyCurrent();
        EXPECT_EQ(current->Name(), "C");
        CFRelease(current);
    }
    EXPECT_EQ(setlocale(LC_NUMERIC, nullptr), before);
}
