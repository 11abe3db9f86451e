// Object names, kind tests by registry name and the written form of an object.

#include "tessel/core/ZObject.h"
#include "tessel/core/ZXMLElement.h"

#include <gtest/gtest.h>
#include <string>

using namespace orvel;

TEST(ZObject, AnswersOnlyItsOwnRegistryName)
{
    ZObject object;
    EXPECT_TRUE(object.IsA("ZObject"));
    EXPECT_FALSE(object.IsA("ZObjectClass"));
    EXPECT_FALSE(object.IsA("zobject"));
}

// Copies, assignments and the caller's SetName must each leave the other objects' names alone.
TEST(ZObject, KeepsItsOwnCopyOfTheName)
{
    ZObject named("first");
    ZObject copy(named);
    named.SetName("second");
    EXPECT_STREQ(named.mName, "second");
    EXPECT_STREQ(copy.mName, "first");
    named.SetName(nullptr);
    EXPECT_EQ(named.mName, nullptr);
    {
        // This copy dies at the closing brace. Had it shared its name buffer with copy, the check
        // after the block would read freed memory.
        ZObject temporary(copy);
    }
    EXPECT_STREQ(copy.mName, "first");
    ZObject assigned;
    assigned = copy;
    EXPECT_STREQ(assigned.mName, "first");
    // Equal text at different addresses shows that assignment duplicated the name.
    EXPECT_NE(assigned.mName, copy.mName);
}

TEST(ZObject, ReadsItsNameFromXMLAndWritesItsElement)
{
    boost::shared_ptr<ZXMLElement> withName(new ZXMLElement("x"));
    withName->AddAttr("name", "N");
    ZObject named(withName, nullptr);
    ZObject unnamed(boost::shared_ptr<ZXMLElement>(new ZXMLElement("x")), nullptr);
    EXPECT_EQ(unnamed.mName, nullptr);

    ZXMLDocument doc;
    doc.AddChildElement(named.Extract(), 0);
    // The null name is written as an empty attribute, so the output does not tell a missing name
    // from an empty one.
    doc.AddChildElement(unnamed.Extract(), 0);
    EXPECT_EQ(std::string(doc.mText), "<ZObject name=\"N\" class=\"ZObject\">\n</ZObject>\n"
                                      "<ZObject name=\"\" class=\"ZObject\">\n</ZObject>\n");
}
