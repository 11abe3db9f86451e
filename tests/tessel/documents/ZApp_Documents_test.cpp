// The application with the document layer: the document, preference and paste managers built from
// the setup resource, new documents by message, the current document, quitting through the
// documents, and managers replaced or deleted with the application.

#include "tessel/documents/ZAudioDocument.h"
#include "tessel/core/ZException.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/documents/ZPasteDataManager.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tests/tessel/support/document_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;

namespace
{

const char* const kSetup =
    "<app title=\"Docs\"><documentmanager name=\"Main\"><documenttypes>"
    "<doctype name=\"Audio\" class=\"ZAudioDocumentClass\"></doctype>"
    "<doctype name=\"Plugin\" class=\"ZPluginPresetsAudioDocumentClass\"></doctype>"
    "</documenttypes></documentmanager>"
    "<preferencemanager><documentmanager name=\"prefs\"></documentmanager></preferencemanager>"
    "<pastedatamanager><pasteattributes history=\"3\"></pasteattributes></pastedatamanager></app>";

class AppDocumentsTest : public testing::Test
{
protected:
    void Build(const char* setup)
    {
        mApp.mTexts["setup.xml"] = setup;
        mApp.SetResource(ZString("setup.xml"));
        mApp.PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZLOOPERSTART)));
        mApp.ProcessAllMessages();
        ASSERT_TRUE(mApp.WaitForBuilt());
    }
    void New(const char* type)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(ZDOCUMENTNEW));
        message->AddObject("filename", boost::shared_ptr<ZString>(new ZString(type)));
        mApp.HandleZMessage(message);
    }

    docs_test::DocsApp mApp;
};

} // namespace

TEST_F(AppDocumentsTest, TheSetupBuildsTheDocumentLayersManagers)
{
    Build(kSetup);
    EXPECT_STREQ(mApp.DocumentManager()->mName, "Main");
    EXPECT_EQ(dynamic_cast<ZFileDocumentManager*>(mApp.DocumentManager()), nullptr);
    EXPECT_STREQ(mApp.PreferenceManager()->DocumentManager()->mName, "prefs");
    EXPECT_EQ(mApp.PasteDataManager()->HistoryDepth(), 3);

    // A second manager replaces the first; a preference manager that cannot be made leaves none.
    mApp.AddDocumentManager(ReadXML("<documentmanager name=\"Files\" class=\"ZFileDocumentManager\">"
                                    "</documentmanager>"));
    EXPECT_NE(dynamic_cast<ZFileDocumentManager*>(mApp.DocumentManager()), nullptr);
    EXPECT_THROW(mApp.AddPreferenceManager(ReadXML("<preferencemanager></preferencemanager>")), ZException);
    EXPECT_THROW(mApp.PreferenceManager(), ZException);
    mApp.AddPasteDataManager(ReadXML("<pastedatamanager></pastedatamanager>"));
    EXPECT_EQ(mApp.PasteDataManager()->HistoryDepth(), 1);
}

TEST_F(AppDocumentsTest, NewDocumentsReachTheDocumentManager)
{
    Build(kSetup);
    New("Plugin");
    New("Audio");
    ASSERT_EQ(mApp.DocumentManager()->NumDocuments(), 2);
    EXPECT_EQ(mApp.CurrentDocument(), mApp.DocumentManager()->Document(0));
    EXPECT_TRUE(mApp.CurrentDocument()->IsA("ZPluginPresetsAudioDocumentClass"));
}

TEST_F(AppDocumentsTest, QuittingClosesDocumentsUntilOneRefuses)
{
    Build(kSetup);
    New("Audio");
    New("Plugin");
    New("Audio");
    mApp.DocumentManager()->Document(2)->SetDirty(true);
    mApp.DocumentManager()->SetCurrentDocument(0);
    // The current one closes, then the one before it in the list becomes current: the last, with
    // unsaved changes, refuses.
    EXPECT_FALSE(mApp.Quit());
    EXPECT_EQ(mApp.DocumentManager()->NumDocuments(), 1);
    mApp.DocumentManager()->Document(0)->SetDirty(false);
    EXPECT_TRUE(mApp.Quit());
    EXPECT_EQ(mApp.DocumentManager()->NumDocuments(), 0);
}
