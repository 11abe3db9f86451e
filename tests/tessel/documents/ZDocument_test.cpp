// Documents: the element tree built from <elements>, neutral hooks, the type test, title and type
// copies, the nested document managers and the undo history every document carries.

#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZFiletype.h"
#include "tessel/core/ZTransactionManager.h"
#include "tests/tessel/support/document_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;
using docs_test::Text;

namespace
{

// Builds documents from XML text, with mApp as their looper. gtest makes a new fixture for each
// test, so no document or application state carries over between tests. Documents are locals of
// the test body and are destroyed before the fixture's mApp.
class DocumentTest : public testing::Test
{
protected:
    boost::shared_ptr<ZDocument> Make(const std::string& xml)
    {
        return boost::shared_ptr<ZDocument>(new ZDocument(ReadXML(xml), &mApp));
    }
    // Child fills the shared pointer passed to it. A pointer left null and an element without a
    // name both become "", so a wrong tree shows up as a failed comparison instead of a crash.
    static std::string ChildName(ZDocument& document, long i)
    {
        boost::shared_ptr<ZElement> child;
        document.Child(child, i);
        return child && child->mName ? child->mName : "";
    }

    // Documents receive this as a raw pointer, so it has to outlive them.
    docs_test::DocsApp mApp;
};

} // namespace

TEST_F(DocumentTest, APlainDocumentStartsNeutral)
{
    auto document = Make("<doctype name=\"Main\" class=\"ZDocumentClass\"></doctype>");
    EXPECT_EQ(document->NumDocumentManagers(), 0);
    EXPECT_EQ(Text(document->Title()), "");
    EXPECT_FALSE(document->IsDirty());
    EXPECT_EQ(document->GetFileType(), nullptr);
    EXPECT_EQ(document->NumChildren(), 0);
    auto undo = document->GetTransactionManager();
    ASSERT_NE(undo, nullptr);
    // The XML gives no undo settings, so this is the limit a document starts with.
    EXPECT_EQ(undo->GetUndoLimit(), 4096);
    EXPECT_FALSE(undo->CanUndo());
    // The base class declines to open even with a null file but agrees to close. A derived
    // document has to override OpenDocument to report success.
    EXPECT_FALSE(document->OpenDocument({}));
    EXPECT_TRUE(document->AboutToClose());
    document->SetDirty(true);
    EXPECT_TRUE(document->IsDirty());
}

TEST_F(DocumentTest, ElementsComeFromTheFirstElementsChildInOrder)
{
    // Child indexes count the elements kept, not the XML positions: B is the third entry of the
    // first list but has index 1, because <other> is skipped. C would make the count 3 if the
    // second list were read too.
    auto document = Make("<doctype><elements>"
                         "<element name=\"A\" class=\"ZElementClass\" type=\"ZFLOAT\"></element>"
                         "<other name=\"X\" class=\"ZElementClass\"></other>"
                         "<element name=\"B\" class=\"ZElementClass\" type=\"ZPOS\"></element>"
                         "</elements><elements>"
                         "<element name=\"C\" class=\"ZElementClass\"></element>"
                         "</elements></doctype>");
    ASSERT_EQ(document->NumChildren(), 2);
    EXPECT_EQ(ChildName(*document, 0), "A");
    EXPECT_EQ(ChildName(*document, 1), "B");
}

TEST_F(DocumentTest, AnUnknownOrNonElementClassFailsTheDocument)
{
    // The three entries are an unregistered class, a missing class attribute and a class that
    // exists but is not an element. Each follows two valid elements, so one bad entry fails the
    // whole construction even after good children, and Make returns no document.
    for (const char* entry :
         {"<element name=\"Z\" class=\"NoSuchClass\"></element>", "<element name=\"Z\"></element>",
          "<element name=\"Z\" class=\"ZMessageClass\"></element>"})
    {
        const std::string xml = std::string("<doctype><elements>"
                                            "<element name=\"A\" class=\"ZElementClass\"></element>"
                                            "<element name=\"B\" class=\"ZElementClass\"></element>") +
                                entry + "</elements></doctype>";
        EXPECT_THROW(Make(xml), ZException) << entry;
    }
}

TEST_F(DocumentTest, IsAAnswersTheDocumentNamesOnly)
{
    auto document = Make("<doctype></doctype>");
    for (const char* name : {"ZDocumentClass", "ZHandlerClass", "ZObject"})
        EXPECT_TRUE(document->IsA(name)) << name;
    // Names are compared whole and by case: the lower-case spelling and the empty string fail, and
    // so does the name of a more specific document class.
    for (const char* name : {"ZElementClass", "ZAudioDocumentClass", "zdocumentclass", ""})
        EXPECT_FALSE(document->IsA(name)) << name;
}

TEST_F(DocumentTest, TitleTypeAndFileTypeAreKeptAsCopiesOrShares)
{
    auto document = Make("<doctype></doctype>");
    ZString title("A");
    document->SetTitle(title);
    title.AssignFrom("B");
    EXPECT_EQ(Text(document->Title()), "A");
    std::string type = "Preset";
    document->SetType(type.c_str());
    // Setting the same type again replaces a copy already held. The string is changed afterwards,
    // so a document that had kept the caller's pointer would no longer read "Preset".
    document->SetType(type.c_str());
    type = "Other";
    EXPECT_STREQ(document->Type(), "Preset");
    boost::shared_ptr<ZFiletype> fileType(new ZFiletype("ZDocumentClass", "Doc", "xml", "text/xml", "TEXT"));
    document->SetFileType(fileType);
    auto undo = document->GetTransactionManager();
    // Destroying the document has to give up its share of the file type, which leaves the local
    // pointer as sole owner with a count of 1. The transaction manager is still used after this
    // point.
    document.reset();
    // Shares held elsewhere outlive the document.
    EXPECT_EQ(fileType.use_count(), 1);
    EXPECT_EQ(undo->GetUndoLimit(), 4096);
}

TEST_F(DocumentTest, NestedManagersComeFromTheFirstDocumentManagersChild)
{
    auto document = Make("<doctype><documentmanagers>"
                         "<documentmanager name=\"one\"></documentmanager>"
                         "<documentmanager name=\"two\" type=\"sdi\"></documentmanager>"
                         "</documentmanagers><documentmanagers>"
                         "<documentmanager name=\"three\"></documentmanager>"
                         "</documentmanagers></doctype>");
    ASSERT_EQ(document->NumDocumentManagers(), 2);
    EXPECT_STREQ(document->DocumentManager(0)->mName, "one");
    EXPECT_STREQ(document->DocumentManager(1)->mName, "two");
    // The type attribute decides this: "sdi" gives a manager that is not MDI.
    EXPECT_FALSE(document->DocumentManager(1)->IsMDI());

    // Another tag adds nothing; a second call appends.
    document->AddDocumentManagers(ReadXML("<documentmanager name=\"x\"></documentmanager>"));
    EXPECT_EQ(document->NumDocumentManagers(), 2);
    // The call takes the <documentmanagers> element itself, not its parent. Existing managers keep
    // their indexes, so "four" lands at index 2.
    document->AddDocumentManagers(
        ReadXML("<documentmanagers><documentmanager name=\"four\"></documentmanager>"
                "</documentmanagers>"));
    ASSERT_EQ(document->NumDocumentManagers(), 3);
    EXPECT_STREQ(document->DocumentManager(2)->mName, "four");
}
