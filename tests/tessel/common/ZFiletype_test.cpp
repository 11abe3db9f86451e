// File types: read from <filetype> elements or made in code, the four-byte Mac type rule, setters
// that touch one field, and deep copies.

#include "tessel/common/ZException.h"
#include "tessel/common/ZFiletype.h"
#include "tessel/common/ZXMLElement.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace orvel;

namespace
{

// The parsed document is a local and is gone on return, so the element handed back has to stay
// valid without it.
boost::shared_ptr<ZXMLElement> ReadXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

// Makes a null field visible in a failure message; building a std::string from a null pointer
// would be undefined.
std::string Text(const char* field)
{
    return field ? field : "<null>";
}

// A missing description and an empty one both come back as "", so this helper cannot tell them
// apart.
std::string Description(const ZFiletype& type)
{
    char buffer[256] = {};
    return type.description.GetANSIString(buffer) ? buffer : "";
}

// The first letter goes in the highest byte, which gives 0x54455854 on any machine. The casts keep
// the shifts unsigned.
constexpr uint32_t kTEXT = uint32_t('T') << 24 | uint32_t('E') << 16 | uint32_t('X') << 8 | uint32_t('T');

} // namespace

TEST(ZFiletype, ReadsEveryAttributeOfAFiletypeElement)
{
    ZFiletype type(ReadXML("<filetype docclass=\"ZAudioDocumentClass\" winext=\"xml\" mactype=\"TEXT\" "
                           "mimetype=\"text/xml\" description=\"Preset\"></filetype>"));
    EXPECT_EQ(Text(type.docclass), "ZAudioDocumentClass");
    EXPECT_EQ(Text(type.winext), "xml");
    EXPECT_EQ(type.mactype, kTEXT);
    EXPECT_EQ(Text(type.mimetype), "text/xml");
    EXPECT_EQ(Description(type), "Preset");
}

TEST(ZFiletype, MissingAttributesLeaveFieldsEmpty)
{
    ZFiletype type(ReadXML("<filetype></filetype>"));
    EXPECT_EQ(type.docclass, nullptr);
    EXPECT_EQ(type.winext, nullptr);
    EXPECT_EQ(type.mimetype, nullptr);
    EXPECT_EQ(type.mactype, 0u);
    EXPECT_EQ(Description(type), "");
}

TEST(ZFiletype, OnlyAFourByteMacTypeGivesACode)
{
    // Three, five and zero bytes: a code is made from exactly four.
    for (const char* mactype : {"TXT", "TEXTS", ""})
    {
        ZFiletype type(ReadXML(std::string("<filetype mactype=\"") + mactype + "\"></filetype>"));
        EXPECT_EQ(type.mactype, 0u) << mactype;
    }
    ZFiletype type;
    type.SetMacType("TEXT");
    // A refused type is ignored and does not reset the field, so the code of "TEXT" survives.
    type.SetMacType("AIF");
    EXPECT_EQ(type.mactype, kTEXT);
    type.SetMacType("AIFF");
    EXPECT_EQ(type.mactype, ZFiletype::CodeOf("AIFF"));
}

TEST(ZFiletype, AnotherTagIsRefused)
{
    try
    {
        ZFiletype type(ReadXML("<filetypes></filetypes>"));
        // Reached only if the constructor did not throw.
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.Code(), -1);
    }
}

TEST(ZFiletype, SettersChangeOneFieldAndKeepTextAsGiven)
{
    ZFiletype type("ZAudioDocumentClass", "Preset", "xml", "text/xml", nullptr);
    EXPECT_EQ(type.mactype, 0u);
    type.SetFileExtension("text");
    // The percent sign would come out changed if the setter used its argument as a format string.
    type.SetDocumentClass("100%s");
    EXPECT_EQ(Text(type.winext), "text");
    EXPECT_EQ(Text(type.docclass), "100%s");
    EXPECT_EQ(Text(type.mimetype), "text/xml");
    EXPECT_EQ(Description(type), "Preset");
}

TEST(ZFiletype, ACopyIsIndependent)
{
    auto first = std::make_unique<ZFiletype>("C", "D", "xml", "text/xml", "TEXT");
    ZFiletype copy(*first);
    copy.SetFileExtension("aif");
    EXPECT_EQ(Text(first->winext), "xml");
    // Destroying the original first exposes shared storage: the copy's text would then be read
    // after it was freed.
    first.reset();
    EXPECT_EQ(Text(copy.winext), "aif");
    EXPECT_EQ(Text(copy.docclass), "C");
    EXPECT_EQ(copy.mactype, kTEXT);
}
