// Attributes, typed getters with their fixed answers for absent attributes, the written form and
// the round trip through the reader, escaping included.

#include "tessel/core/ZException.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZXMLElement.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <locale.h>
#include <string>

using namespace orvel;

namespace
{

// The document is local to the helper, so the element returned has to stay usable through its
// shared pointer after the document is gone.
boost::shared_ptr<ZXMLElement> ReadOne(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

// Puts the element at indent 0 in an empty document and takes exactly mLength characters of its
// text, so the result does not depend on a terminator.
std::string Written(boost::shared_ptr<ZXMLElement> e)
{
    ZXMLDocument doc;
    doc.AddChildElement(e, 0);
    return std::string(doc.mText, size_t(doc.mLength));
}

} // namespace

TEST(ZXMLElement, LooksAttributesUpFirstExceptGetZString)
{
    // The repeated name tells the lookups apart: GetValue and GetInt32 stop at the first a and
    // give 1, while GetZString gives the last one, 2. By index both stay visible, as attributes 0
    // and 2.
    boost::shared_ptr<ZXMLElement> e = ReadOne("<e a=\"1\" b=\"x\" a=\"2\"></e>");
    EXPECT_STREQ(e->GetValue("a"), "1");
    EXPECT_EQ(e->GetInt32("a"), 1);
    EXPECT_TRUE(e->GetZString("a")->IsEqual("2"));
    EXPECT_STREQ(e->GetAttr(2), "a");
    // Index 3 is one past the last of the three attributes, and it answers null instead of
    // failing.
    EXPECT_EQ(e->GetAttr(3), nullptr);
    EXPECT_EQ(e->GetValue(3), nullptr);
    EXPECT_TRUE(e->HasAttr("b"));
    EXPECT_FALSE(e->HasAttr("B"));
    EXPECT_TRUE(e->IsValue("b", "x"));
    EXPECT_FALSE(e->IsValue("b", "X"));
    EXPECT_TRUE(e->IsName("e"));

    ZList<ZXMLNameValue> list("attrs");
    e->GetAttrList(&list);
    ASSERT_EQ(list.CountItems(), 3);
    EXPECT_STREQ(list.ItemAt(2).name, "a");
    EXPECT_STREQ(list.ItemAt(2).value, "2");

    ZXMLElement big("big");
    // A value of 1024 characters makes GetAttrList throw, so a caller listing attributes must be
    // ready for long values.
    big.AddAttr("v", std::string(1024, 'v').c_str());
    EXPECT_THROW(big.GetAttrList(&list), ZException);
}

// A name is the whole attribute name: one that begins another, or that another begins, is not it.
TEST(ZXMLElement, FindsAnAttributeByItsWholeName)
{
    // The order matters: minimum stands before min, so a lookup comparing only the first three
    // letters would answer min with 2 instead of 3. The empty x has to read as an empty string,
    // which is not the null of an absent name.
    boost::shared_ptr<ZXMLElement> e = ReadOne("<e mi=\"1\" minimum=\"2\" min=\"3\" x=\"\" m=\"5\"></e>");
    struct Case
    {
        const char* name;
        const char* value; // null: no such attribute
    } cases[] = {{"mi", "1"},        {"minimum", "2"},      {"min", "3"},  {"x", ""},      {"m", "5"},
                 {"minim", nullptr}, {"minimums", nullptr}, {"", nullptr}, {"mx", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.value)
            EXPECT_STREQ(e->GetValue(c.name), c.value);
        else
            EXPECT_EQ(e->GetValue(c.name), nullptr);
    }
}

TEST(ZXMLElement, TypedGettersConvertAndDefault)
{
    boost::shared_ptr<ZXMLElement> e =
        ReadOne("<e u8=\"300\" i8=\"200\" i16=\"70000\" neg=\"-5\" big=\"5000000000\" f=\"2.5x\" "
                "t=\"true\" T=\"TRUE\" one=\"1\" yes=\"yes\" junk=\"abc\"></e>");
    // Narrow getters keep the low bits of the number: 300 - 256 = 44, 200 - 256 = -56 and 70000 -
    // 65536 = 4464. A negative number read as unsigned wraps too, -5 becoming 2^32 - 5.
    EXPECT_EQ(e->GetUInt8("u8"), 44);
    EXPECT_EQ(e->GetInt8("i8"), -56);
    EXPECT_EQ(e->GetInt16("i16"), 4464);
    EXPECT_EQ(e->GetUInt32("neg"), 0xFFFFFFFBu);
    EXPECT_EQ(e->GetInt64("big"), 5000000000LL);
    EXPECT_EQ(e->GetFloat("f"), 2.5f);
    // Text without a number gives 0, unlike an absent attribute, which gives -1 from the same
    // getter.
    EXPECT_EQ(e->GetInt32("junk"), 0);
    EXPECT_TRUE(e->GetBool("t"));
    // Only the exact lower-case word counts as true; 1, yes and TRUE do not.
    for (const char* notTrue : {"T", "one", "yes", "absent"})
        EXPECT_FALSE(e->GetBool(notTrue)) << notTrue;

    // Absent attributes.
    EXPECT_EQ(e->GetInt8("x"), 0);
    // Absent integers read as -1 in the getter's own type, hence 255 and 65535 for the unsigned
    // ones. GetInt8 is the exception with 0. A caller cannot tell an absent attribute from a
    // stored -1 this way; HasAttr can.
    EXPECT_EQ(e->GetUInt8("x"), 255);
    EXPECT_EQ(e->GetInt16("x"), -1);
    EXPECT_EQ(e->GetUInt16("x"), 65535);
    EXPECT_EQ(e->GetInt32("x"), -1);
    EXPECT_EQ(e->GetUInt32("x"), 0xFFFFFFFFu);
    EXPECT_EQ(e->GetInt64("x"), -1);
    EXPECT_EQ(e->GetUInt64("x"), ~0ULL);
    EXPECT_EQ(e->GetFloat("x"), 0.0f);
    EXPECT_EQ(e->GetDouble("x"), 0.0);
    EXPECT_FALSE(e->GetZString("x"));
}

// Floating-point values read as the C library's atof reads the same text, to the bit, in the C
// locale and, on a thread using a locale whose decimal point is ',', in that one: the forms the
// writer gives and every other form atof takes.
TEST(ZXMLElement, FloatsReadAsAtofReadsThemInTheThreadsLocale)
{
    // Beside plain numbers the list has underflow (1e-400), overflow (1e400), exponents without
    // digits, hexadecimal and trailing text. 3.5e38 fits a double but exceeds the largest float,
    // about 3.4e38. 1,5 reads as 1 with a decimal point and as 1.5 with a decimal comma.
    const char* const kValues[] = {
        "0", "-0", "12", "-24", "0.5", "632.456", "-6.02", "0.707107", "1.23457e+06", "1e-05", "3.4E2",
        "2.5e-3", "20000", "0.1", "1", "123456789012345678901234567890", "0.30000000000000004",
        "2.2250738585072011e-308", "4.9e-324", "1e-400", "1e400", "3.5e38", "-1e39", "1.7976931348623157e308",
        "5.", ".5", "-.5", "1e", "1e+", "-", "", " 5", "+5", "0x1p3", "inf", "-Infinity", "nan", "2.5x",
        "1,5", "7/", "1.5.2", "--1", "1e5.5"};
    auto check = [&](const char* where)
    {
        for (const char* v : kValues)
        {
            SCOPED_TRACE(std::string(where) + ": \"" + v + "\"");
            boost::shared_ptr<ZXMLElement> e(new ZXMLElement("e"));
            e->AddAttr("v", v);
            const double expected = std::atof(v);
            const double d = e->GetDouble("v");
            const float f = e->GetFloat("v"), z = e->GetZFloat("v");
            // A NaN can have many bit patterns, so only its being a NaN is compared.
            if (std::isnan(expected))
            {
                EXPECT_TRUE(std::isnan(d) && std::isnan(f) && std::isnan(z));
                continue;
            }
            // Comparing bytes tells -0 from 0, which == would treat as equal.
            EXPECT_EQ(std::memcmp(&d, &expected, sizeof d), 0) << d << " against " << expected;
            // The float expected is atof's double narrowed, so a getter that parsed straight to
            // float could differ in the last bit.
            const float expectedFloat = float(expected);
            EXPECT_EQ(std::memcmp(&f, &expectedFloat, sizeof f), 0) << f;
            EXPECT_EQ(std::memcmp(&z, &expectedFloat, sizeof z), 0) << z;
        }
    };
    check("C");
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(0));
    ASSERT_TRUE(comma) << "install locales-all (tools/bootstrap does)";
    // uselocale changes the calling thread only, so the rest of the process keeps its locale.
    const locale_t before = uselocale(comma);
    // Proves that the comma is in force: atof stops at the point and gives 1. Otherwise the second
    // check would merely repeat the first.
    ASSERT_EQ(std::atof("1.5"), 1.0);
    check("de_DE");
    // The thread must leave the locale before it is freed.
    uselocale(before);
    freelocale(comma);
}

TEST(ZXMLElement, TypedAddersWriteTheirFormAndReadBack)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement("e"));
    e->AddInt64("i64", 5000000000LL);
    // The largest 32-bit value is written in signed form as -1 and still reads back as 0xFFFFFFFF
    // through GetUInt32. The 16-bit 65535 below keeps its unsigned form.
    e->AddUInt32("u32", 4294967295u);
    // Floats are written with six significant digits, so 1234567 becomes 1.23457e+06 and reads
    // back as 1234570. The round trip is lossy here.
    e->AddFloat("f", 1234567.0f);
    e->AddDouble("d", 0.1);
    e->AddInt8("i8", -3);
    e->AddUInt16("u16", 65535);
    e->AddBool("b", true);
    e->AddZString("s", ZString("text"));
    EXPECT_EQ(Written(e), "<e i64=\"5000000000\" u32=\"-1\" f=\"1.23457e+06\" d=\"0.1\" i8=\"-3\" "
                          "u16=\"65535\" b=\"true\" s=\"text\">\n</e>\n");

    boost::shared_ptr<ZXMLElement> back = ReadOne(Written(e));
    EXPECT_EQ(back->GetInt64("i64"), 5000000000LL);
    EXPECT_EQ(back->GetUInt32("u32"), 0xFFFFFFFFu);
    EXPECT_EQ(back->GetFloat("f"), 1234570.0f);
    EXPECT_EQ(back->GetInt8("i8"), -3);
    EXPECT_TRUE(back->GetBool("b"));
}

TEST(ZXMLElement, WritesNestedElementsAndReadsThemBack)
{
    boost::shared_ptr<ZXMLElement> p(new ZXMLElement("p"));
    p->AddInt32("v", 1);
    p->AddChildElement(boost::shared_ptr<ZXMLElement>(new ZXMLElement("c")), 0);
    // An element's own mText holds just its content; its tag and attributes appear once it is
    // added to a document.
    EXPECT_EQ(std::string(p->mText), "<c>\n</c>\n");
    EXPECT_EQ(Written(p), "<p v=\"1\">\n<c>\n</c>\n</p>\n");

    ZXMLDocument indented;
    // The second argument is the indent, one tab per level, put before both the opening and the
    // closing tag.
    indented.AddChildElement(boost::shared_ptr<ZXMLElement>(new ZXMLElement("c")), 2);
    EXPECT_EQ(std::string(indented.mText), "\t\t<c>\n\t\t</c>\n");

    const std::string text = Written(p);
    ZXMLDocument doc(text.data(), int(text.size()));
    ASSERT_EQ(doc.NumChildElements(), 1);
    boost::shared_ptr<ZXMLElement> back = doc.GetChildElement(0);
    EXPECT_EQ(back->GetInt32("v"), 1);
    ASSERT_EQ(back->NumChildElements(), 1);
    EXPECT_TRUE(back->GetChildElement(0)->IsName("c"));
}

TEST(ZXMLElement, EscapesValuesSoEveryValueReadsBackWhole)
{
    // Each value would break or change if written raw: a quote would end the attribute early, and
    // the literal &amp; would read back as a single &.
    const char* kValues[] = {"say \"hi\"", "a<b>c", "&amp; stays literal", "<!-- not a comment -->", "", "&"};
    for (const char* value : kValues)
    {
        SCOPED_TRACE(value);
        boost::shared_ptr<ZXMLElement> e(new ZXMLElement("e"));
        e->AddZString("v", ZString(value));
        // An attribute after the value shows that reading resumes at the right place.
        e->AddInt32("after", 7);
        const std::string text = Written(e);
        // The first quote after v=" (three characters, hence + 3) must be the one that closes the
        // value, so no raw quote is left inside it.
        EXPECT_EQ(text.find('"', text.find("v=\"") + 3), text.find("\" after")) << text;
        boost::shared_ptr<ZXMLElement> back = ReadOne(text);
        ASSERT_TRUE(back);
        EXPECT_STREQ(back->GetValue("v"), value);
        EXPECT_EQ(back->GetInt32("after"), 7);
    }
}

// Changes to the copy must not reach the source: a shared tag would give e the attribute b, and a
// shared text would put more after its child.
TEST(ZXMLElement, CopyHasItsOwnTagAndText)
{
    boost::shared_ptr<ZXMLElement> e = ReadOne("<e a=\"1\"><c /></e>");
    ZXMLElement copy(*e);
    EXPECT_EQ(copy.mID, 0);
    copy.AddAttr("b", "2");
    copy.AddString("more");
    EXPECT_FALSE(e->HasAttr("b"));
    EXPECT_STREQ(copy.GetValue("a"), "1");
    EXPECT_EQ(std::string(e->mText, size_t(e->mLength)), "<c />");
    EXPECT_EQ(copy.NumChildElements(), 1);
}
