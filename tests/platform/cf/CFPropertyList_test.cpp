/*
 * Checks the property list reader and writer, alone and against each other. Two small helpers turn
 * lists into strings and back, and a sample dictionary with many kinds of value feeds the round
 * trip, truncation and damage tests. Valid input is compared by value or by exact text. Malformed
 * input must give null together with a specific error, and in the table of cases also the right
 * line.
 */
#include "cf_test_support.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFDate.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPropertyList.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>

using cftest::MakeString;
using cftest::Owned;
using cftest::Text;
using platform::cf::PropertyListError;

namespace
{

// Returns a list the caller must release, or null on failure. The error and line pointers are
// passed straight on and may be null, as the bare root check does.
CFPropertyListRef Read(const std::string& xml, PropertyListError* error = nullptr, int* line = nullptr)
{
    return platform::cf::ReadPropertyList(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), error,
                                          line);
}

// Returns an empty string when the writer refuses the list. Otherwise the bytes are copied out
// before data is released at the end of the function.
std::string Write(CFPropertyListRef list)
{
    Owned<CFDataRef> data(CFPropertyListCreateXMLData(nullptr, list));
    if (!data)
        return std::string();
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
}

// The exact opening the writer must produce, tabs and line breaks included, since the test below
// compares whole strings.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n";

// A dictionary holding one of every kind of value.
CFDictionaryRef NewSample()
{
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    // Takes over the caller's reference to value: the dictionary retains it and the release here
    // drops the original one. That is why the shared Booleans are passed through CFRetain, which
    // gives this release something to balance.
    auto set = [&](const char* key, CFTypeRef value)
    {
        Owned<CFStringRef> k(MakeString(key));
        CFDictionarySetValue(dictionary, k, value);
        CFRelease(value);
    };
    // The numbers sit at awkward places: the lowest 64-bit integer, a double far too small for a
    // float, and 12.25, which binary floating point holds exactly and so can be compared with ==.
    // The bytes include 0xFE and 0xFF, which can't occur in UTF-8 text.
    int32_t row = -1;
    int64_t big = INT64_MIN;
    float origin = 12.25f;
    double tiny = 1e-300;
    const uint8_t bytes[] = {0, 1, 2, 0xFE, 0xFF};
    set("SelectedRow", CFNumberCreate(nullptr, kCFNumberSInt32Type, &row));
    set("Big", CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
    set("ImageOriginY", CFNumberCreate(nullptr, kCFNumberFloat32Type, &origin));
    set("Tiny", CFNumberCreate(nullptr, kCFNumberFloat64Type, &tiny));
    set("Text", MakeString("<a & b> \"quoted\" caf\u00e9 \U0001F3B5"));
    set("Empty", MakeString(""));
    set("Yes", CFRetain(kCFBooleanTrue));
    set("No", CFRetain(kCFBooleanFalse));
    set("Bytes", CFDataCreate(nullptr, bytes, sizeof bytes));
    set("When", CFDateCreate(nullptr, 123456789.0));
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(array, kCFBooleanTrue);
    // An empty array inside an array exercises nesting. The outer array keeps its own reference,
    // so ours is released right after the append.
    CFMutableArrayRef inner = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(array, inner);
    CFRelease(inner);
    set("List", array);
    set("Nothing", CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
    // The caller owns the dictionary and everything in it goes with it.
    return dictionary;
}

} // namespace

TEST(CFPropertyList, WritesTheStandardFormWithSortedKeys)
{
    Owned<CFMutableDictionaryRef> dictionary(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    Owned<CFStringRef> selected(MakeString("SelectedRow"));
    Owned<CFStringRef> origin(MakeString("ImageOriginY"));
    int32_t row = 3;
    // The nearest float to 0.1 is about 0.10000000149, so the expected text 0.1 requires the
    // writer to shorten it as a float and not print the widened double.
    float y = 0.1f;
    Owned<CFNumberRef> rowNumber(CFNumberCreate(nullptr, kCFNumberSInt32Type, &row));
    Owned<CFNumberRef> yNumber(CFNumberCreate(nullptr, kCFNumberFloat32Type, &y));
    // Inserted in the opposite order to the expected output, so the sorting has to come from the
    // writer.
    CFDictionarySetValue(dictionary, selected, rowNumber);
    CFDictionarySetValue(dictionary, origin, yNumber);
    const std::string body = "<dict>\n"
                             "\t<key>ImageOriginY</key>\n"
                             "\t<real>0.1</real>\n"
                             "\t<key>SelectedRow</key>\n"
                             "\t<integer>3</integer>\n"
                             "</dict>\n"
                             "</plist>\n";
    EXPECT_EQ(Write(dictionary), kHeader + body);
}

TEST(CFPropertyList, EveryKindOfValueSurvivesARoundTrip)
{
    Owned<CFDictionaryRef> sample(NewSample());
    std::string xml = Write(sample);
    ASSERT_FALSE(xml.empty());
    Owned<CFDataRef> data(
        CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(xml.data()), CFIndex(xml.size())));
    CFStringRef error = nullptr;
    Owned<CFPropertyListRef> back(
        CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &error));
    ASSERT_NE(back.get(), nullptr) << Text(error);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(CFEqual(sample, back));
    // Writing the list that was read must give the same bytes, which also pins down key order and
    // number formatting.
    EXPECT_EQ(Write(back), xml);

    // Reals keep their value; a Float32 reads back as that float.
    auto dictionary = static_cast<CFDictionaryRef>(back.get());
    Owned<CFStringRef> key(MakeString("ImageOriginY"));
    float origin;
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, key)),
                                 kCFNumberFloat32Type, &origin));
    EXPECT_EQ(origin, 12.25f);
}

TEST(CFPropertyList, ReadsWhatOtherWritersProduce)
{
    // Comments, CDATA, character references, attributes, a bare root and odd spacing are all legal.
    const std::string xml = "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n"
                            "<!DOCTYPE plist [ <!ENTITY x 'y'> ]>\n"
                            "<!-- saved by hand -->\n"
                            "<plist version=\"1.0\"><dict >\n"
                            "  <key>a&amp;b</key>  <string>x&lt;&#65;&#x42;<![CDATA[<raw>]]></string>\n"
                            "  <key></key><string/>\n"
                            "  <key>n</key><integer> +42 </integer>\n"
                            "  <key>r</key><real>-infinity</real>\n"
                            "  <key>t</key><true></true>\n"
                            "  <key>d</key><data>AAEC\n/v8=</data>\n"
                            "  <key>when</key><date>2001-01-01T00:00:10Z</date>\n"
                            "</dict></plist>\n";
    PropertyListError error;
    Owned<CFPropertyListRef> list(Read(xml, &error));
    ASSERT_NE(list.get(), nullptr) << platform::cf::PropertyListErrorText(error);
    auto dictionary = static_cast<CFDictionaryRef>(list.get());
    // Returns a borrowed reference that lives as long as list, so the results below are not
    // wrapped in Owned. An absent key gives null.
    auto get = [&](const char* key)
    {
        Owned<CFStringRef> k(MakeString(key));
        return static_cast<CFTypeRef>(CFDictionaryGetValue(dictionary, k));
    };
    // The text is assembled from pieces: x, then &lt; as <, then character 65 as A, then
    // hexadecimal 42 as B, then the CDATA section taken literally, angle brackets included.
    EXPECT_EQ(Text(static_cast<CFStringRef>(get("a&b"))), "x<AB<raw>");
    EXPECT_EQ(Text(static_cast<CFStringRef>(get(""))), "");
    int64_t n;
    CFNumberGetValue(static_cast<CFNumberRef>(get("n")), kCFNumberSInt64Type, &n);
    EXPECT_EQ(n, 42);
    double r;
    CFNumberGetValue(static_cast<CFNumberRef>(get("r")), kCFNumberFloat64Type, &r);
    EXPECT_TRUE(std::isinf(r) && r < 0);
    // Compared by address, because true is a single shared object.
    EXPECT_EQ(get("t"), static_cast<CFTypeRef>(kCFBooleanTrue));
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(get("d"))), 5);
    // The first four characters, AAEC, give three bytes, so index 3 is the first byte after the
    // line break inside the data.
    EXPECT_EQ(CFDataGetBytePtr(static_cast<CFDataRef>(get("d")))[3], 0xFE);
    // Absolute time counts seconds from the start of 2001 in UTC, so ten seconds past that
    // midnight is 10.0.
    EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(get("when"))), 10.0);

    // The plist element may be left out altogether.
    Owned<CFPropertyListRef> bare(Read("<array><integer>1</integer></array>"));
    ASSERT_NE(bare.get(), nullptr);
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(bare.get())), 1);
}

TEST(CFPropertyList, MalformedInputGivesItsOwnError)
{
    struct Case
    {
        // Read receives a std::string made from this pointer, so a case can't contain a NUL byte:
        // the text would end there.
        const char* xml;
        PropertyListError error;
        // Counted from 1. The case with two line breaks before its end expects 3.
        int line;
    };
    // Some cases hinge on a limit. 0xC3 opens a two-byte UTF-8 sequence that 0x28 can't complete,
    // 0xD800 is a surrogate and no character, the twenty nines exceed any 64-bit integer, and
    // 1e999 exceeds a double. A single base64 character carries six bits, less than one byte. A
    // second value inside plist counts as a mismatched end tag, because after the first value only
    // the closing tag is accepted.
    const Case kCases[] = {
        {"", PropertyListError::NoContent, 1},
        {"<!-- nothing -->", PropertyListError::NoContent, 1},
        {"<plist version=\"1.0\"></plist>", PropertyListError::NoContent, 1},
        {"<plist>\n<dict>\n<key>a</key>", PropertyListError::UnexpectedEnd, 3},
        {"<plist><string>abc", PropertyListError::UnexpectedEnd, 1},
        {"<string>\xC3\x28</string>", PropertyListError::InvalidUTF8, 1},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><true/>", PropertyListError::UnsupportedEncoding, 1},
        {"<plist><dict><key>a</key><string x=1>b</string></dict></plist>", PropertyListError::MalformedMarkup,
         1},
        {"<plist>\n<dictionary/></plist>", PropertyListError::UnknownElement, 2},
        {"<plist><array></dict></plist>", PropertyListError::MismatchedEndTag, 1},
        {"<plist><string>a</integer></plist>", PropertyListError::MismatchedEndTag, 1},
        {"<plist>hello</plist>", PropertyListError::TextOutsideElement, 1},
        {"<plist><string>a<b/></string></plist>", PropertyListError::ElementInsideText, 1},
        {"<plist><string>&nbsp;</string></plist>", PropertyListError::BadEntity, 1},
        {"<plist><string>&#0;</string></plist>", PropertyListError::BadEntity, 1},
        {"<plist><string>&#xD800;</string></plist>", PropertyListError::BadEntity, 1},
        {"<plist><dict><string>a</string></dict></plist>", PropertyListError::MissingKey, 1},
        {"<plist><dict><key>a</key></dict></plist>", PropertyListError::KeyWithoutValue, 1},
        {"<plist><integer>12a</integer></plist>", PropertyListError::BadInteger, 1},
        {"<plist><integer>99999999999999999999</integer></plist>", PropertyListError::BadInteger, 1},
        {"<plist><integer></integer></plist>", PropertyListError::BadInteger, 1},
        {"<plist><real>1.5.2</real></plist>", PropertyListError::BadReal, 1},
        {"<plist><real>1e999</real></plist>", PropertyListError::BadReal, 1},
        {"<plist><date>2001-13-01T00:00:00Z</date></plist>", PropertyListError::BadDate, 1},
        {"<plist><date>yesterday</date></plist>", PropertyListError::BadDate, 1},
        {"<plist><data>AB*C</data></plist>", PropertyListError::BadData, 1},
        {"<plist><data>A</data></plist>", PropertyListError::BadData, 1},
        {"<plist><data>AA==AA</data></plist>", PropertyListError::BadData, 1},
        {"<plist><true/></plist><false/>", PropertyListError::TrailingContent, 1},
        {"<plist><true/><false/></plist>", PropertyListError::MismatchedEndTag, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.xml);
        // Neither starting value is expected by any case, so a reader that fails without filling
        // them in is caught.
        PropertyListError error = PropertyListError::None;
        int line = 0;
        EXPECT_EQ(Read(c.xml, &error, &line), nullptr);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(line, c.line);
    }
}

TEST(CFPropertyList, ErrorStringSaysWhatAndWhere)
{
    const std::string xml = "<plist>\n<array>\n<integer>x</integer>\n</array>\n</plist>";
    Owned<CFDataRef> data(
        CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(xml.data()), CFIndex(xml.size())));
    CFStringRef error = nullptr;
    // On failure the call hands over a new error string, which the caller has to release as done
    // below.
    EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(Text(error),
              "Malformed property list: an <integer> that is not a whole number in range on line 3");
    CFRelease(error);
    // Null data gives null as well, and the error pointer may be null for callers who don't want
    // the text.
    EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, nullptr, kCFPropertyListImmutable, nullptr), nullptr);
}

TEST(CFPropertyList, EveryErrorHasItsOwnMessage)
{
    std::set<std::string> texts;
    // Walks the enumeration by number, which needs the values to be contiguous and TrailingContent
    // to be the last. A new error added after it would not be covered until this bound moves.
    for (int e = int(PropertyListError::None); e <= int(PropertyListError::TrailingContent); ++e)
        texts.insert(platform::cf::PropertyListErrorText(PropertyListError(e)));
    // The set merges equal texts, so two errors sharing a message would make it too small. The
    // extra one counts None.
    EXPECT_EQ(texts.size(), size_t(PropertyListError::TrailingContent) + 1);
    // This is the text for a number that has no message of its own, so finding it would mean an
    // error was forgotten.
    EXPECT_EQ(texts.count("unknown property list error"), 0u);
}

TEST(CFPropertyList, DeepNestingIsRefusedNotACrash)
{
    std::string deep;
    // None of these arrays is closed, so getting TooDeep instead of UnexpectedEnd shows that the
    // reader gave up at its bound and did not descend to the end of the input.
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    PropertyListError error;
    EXPECT_EQ(Read(deep, &error), nullptr);
    EXPECT_EQ(error, PropertyListError::TooDeep);

    // Right at the bound is fine.
    std::string limit;
    // The outermost array is at depth 0, so <= opens one more array than the constant says: a
    // bound of 3 would allow four.
    for (int i = 0; i <= platform::cf::kMaxPropertyListDepth; ++i)
        limit += "<array>";
    for (int i = 0; i <= platform::cf::kMaxPropertyListDepth; ++i)
        limit += "</array>";
    Owned<CFPropertyListRef> list(Read(limit, &error));
    EXPECT_NE(list.get(), nullptr);
}

TEST(CFPropertyList, EveryTruncationOfAValidListFailsCleanly)
{
    Owned<CFDictionaryRef> sample(NewSample());
    std::string xml = Write(sample);
    // The text ends in "</dict>", "</plist>" and their line breaks, 17 characters. The longest
    // prefix tried leaves off 11 of them and so stops at "</dict", before the root is closed.
    for (size_t length = 0; length + 10 < xml.size(); ++length)
    {
        PropertyListError error = PropertyListError::None;
        CFPropertyListRef list = Read(xml.substr(0, length), &error);
        EXPECT_EQ(list, nullptr) << length;
        EXPECT_NE(error, PropertyListError::None) << length;
        // Reached only when an expectation above has failed; it keeps that failure from leaking as
        // well.
        if (list)
            CFRelease(list);
    }
}

TEST(CFPropertyList, RefusesToWriteWhatIsNotAPropertyList)
{
    // A dictionary whose key is not a string, and an array that holds itself.
    Owned<CFMutableDictionaryRef> badKey(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                   &kCFTypeDictionaryValueCallBacks));
    int32_t one = 1;
    Owned<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
    // The number is fine as a value. Only its use as a key makes the dictionary unwritable.
    CFDictionarySetValue(badKey, number, number);
    EXPECT_EQ(CFPropertyListCreateXMLData(nullptr, badKey), nullptr);

    // Null callbacks mean the array does not retain its elements. With retaining callbacks,
    // holding itself would keep its count above zero and it would never be freed.
    Owned<CFMutableArrayRef> loop(CFArrayCreateMutable(nullptr, 0, nullptr));
    CFArrayAppendValue(loop, loop.get());
    EXPECT_EQ(CFPropertyListCreateXMLData(nullptr, loop), nullptr);
    EXPECT_EQ(CFPropertyListCreateXMLData(nullptr, nullptr), nullptr);
}

TEST(CFPropertyList, DamagedCopiesOfAValidListNeverCrashTheReader)
{
    // Deterministic damage: flipped, dropped and inserted markup characters, run under the sanitizers.
    Owned<CFDictionaryRef> sample(NewSample());
    const std::string xml = Write(sample);
    // A fixed seed makes each run damage the text in the same way, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&]
    {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator depends on. The
        // low eight bits are dropped because in this kind of generator they repeat after short
        // periods.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const char kMarkup[] = "<>/&;#x=\"'![]-?";
    for (int round = 0; round < 3000; ++round)
    {
        std::string damaged = xml;
        // Between one and four edits per round.
        for (int edits = 1 + int(next() % 4); edits > 0; --edits)
        {
            size_t at = next() % damaged.size();
            switch (next() % 3)
            {
            case 0:
                // The - 1 leaves out the terminating NUL of the array.
                damaged[at] = kMarkup[next() % (sizeof kMarkup - 1)];
                break;
            case 1:
                // Removes one to eight characters; std::string shortens the count when it runs
                // past the end.
                damaged.erase(at, 1 + next() % 8);
                break;
            default:
                damaged.insert(at, 1, kMarkup[next() % (sizeof kMarkup - 1)]);
            }
            // An empty string would make the next edit take a remainder by zero.
            if (damaged.empty())
                damaged = "<";
        }
        PropertyListError error = PropertyListError::None;
        CFPropertyListRef list = Read(damaged, &error);
        // Damage can leave a valid list, for instance when it only changes a letter of text, so
        // success is allowed. What must hold is that null and an error come together.
        EXPECT_EQ(list == nullptr, error != PropertyListError::None) << damaged;
        if (list)
            CFRelease(list);
    }
}
