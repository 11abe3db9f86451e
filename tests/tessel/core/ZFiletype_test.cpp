/*
 * Builds file type records from a <filetype> element, from plain strings and by copying, then
 * checks each field against the expected text or code. The element tests pass attributes in
 * through the XML constructor and read the public fields back. The setter tests change one record
 * and confirm that its other fields, and the records copied from it, keep their values.
 */
#include "tessel/core/ZException.h"
#include "tessel/core/ZFiletype.h"
#include "tessel/core/ZXMLElement.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace orvel;

namespace
{

boost::shared_ptr<ZXMLElement> Element(const char* tag)
{
    return boost::shared_ptr<ZXMLElement>(new ZXMLElement(tag));
}

std::string Text(const char* s)
{
    // A std::string cannot be built from a null pointer, so an unset field becomes a visible
    // marker and the comparison fails readably.
    return s ? s : "(null)";
}

} // namespace

TEST(ZFiletype, ReadsAFiletypeElement)
{
    auto xml = Element("filetype");
    xml->AddAttr("docclass", "ZAudioDocumentClass");
    xml->AddAttr("winext", "xml");
    xml->AddAttr("mactype", "TEXT");
    xml->AddAttr("mimetype", "text/xml");
    xml->AddAttr("description", "Preset");
    ZFiletype type(xml);
    EXPECT_EQ(Text(type.docclass), "ZAudioDocumentClass");
    EXPECT_EQ(Text(type.winext), "xml");
    // The first character lands in the highest byte: T, E, X, T are 0x54, 0x45, 0x58, 0x54.
    EXPECT_EQ(type.mactype, 0x54455854u);
    EXPECT_EQ(Text(type.mimetype), "text/xml");
    EXPECT_TRUE(type.description.IsEqual("Preset"));

    ZFiletype empty(Element("filetype"));
    EXPECT_EQ(empty.docclass, nullptr);
    EXPECT_EQ(empty.winext, nullptr);
    EXPECT_EQ(empty.mactype, 0u);
    EXPECT_EQ(empty.description.Length(), 0);

    try
    {
        ZFiletype wrong(Element("filetypes"));
        // Reached only if the constructor accepts the longer tag, since a refusal jumps straight
        // to the catch block.
        ADD_FAILURE() << "a <filetypes> element was taken";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.Code(), -1);
        EXPECT_TRUE(e.Message().IsEqual("ZFileType::ZFileType,  XML tag is not a <filetype>."));
    }
}

TEST(ZFiletype, OnlyFourCharacterTextsGiveATypeCode)
{
    // Lengths 0, 3 and 5 lie on either side of the one accepted length, 4.
    for (const char* text : {"", "TXT", "TEXTS"})
    {
        SCOPED_TRACE(text);
        auto xml = Element("filetype");
        xml->AddAttr("mactype", text);
        EXPECT_EQ(ZFiletype(xml).mactype, 0u);
    }
    ZFiletype type;
    type.SetMacType("AIFF");
    type.SetMacType("WAVE");
    EXPECT_EQ(type.mactype, 0x57415645u);
    type.SetMacType("WAV");
    // A refused text leaves the earlier code in place and does not reset it to 0.
    EXPECT_EQ(type.mactype, 0x57415645u);
}

TEST(ZFiletype, SettersAndCopiesAreIndependent)
{
    ZFiletype type("ZDocumentClass", "Words", "xml", "text/plain", nullptr);
    type.SetFileExtension("text");
    // The percent sign must come back literally, so the text may not be treated as a format
    // string.
    type.SetDocumentClass("100% other");
    EXPECT_EQ(Text(type.winext), "text");
    EXPECT_EQ(Text(type.docclass), "100% other");
    EXPECT_EQ(Text(type.mimetype), "text/plain");

    auto* copy = new ZFiletype(type);
    copy->SetFileExtension("aif");
    EXPECT_EQ(Text(type.winext), "text");
    // Copying the copy and then deleting it shows that a record's texts do not depend on the
    // record they came from.
    ZFiletype kept(*copy);
    delete copy;
    EXPECT_EQ(Text(kept.winext), "aif");
    EXPECT_TRUE(kept.description.IsEqual("Words"));
}
