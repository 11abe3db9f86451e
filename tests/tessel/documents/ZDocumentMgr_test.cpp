// Document managers: types from XML, the current document and its wrapping, making, finalizing and
// closing documents with their announcements, and the messages that make, step, select and close
// documents anywhere in the tree.

#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/core/ZException.h"
#include "tests/tessel/support/document_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;
using docs_test::Recorder;

namespace
{

// A document that records what it is sent and can refuse to close.
class TestDocument : public ZDocument
{
public:
    TestDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZDocument(xml, looper) {}
    bool AboutToClose() override
    {
        mAsked++;
        return !mRefuse;
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        mCodes.push_back(message->what);
        if (mLog)
            mLog->push_back(std::string(mName ? mName : "") + ":" + std::to_string(message->what));
    }
    void SetNewDocumentState() override { mNewStates++; }

    bool mRefuse = false;
    int mAsked = 0;
    int mNewStates = 0;
    std::vector<long> mCodes;
    std::vector<std::string>* mLog = nullptr;
};

// Another document class, to tell which type made a document.
class OtherDocument : public TestDocument
{
public:
    using TestDocument::TestDocument;
};

const char* const kManager = "<documentmanager name=\"Presets\"><documenttypes>"
                             "<doctype name=\"Main\" class=\"TestDocumentClass\"></doctype>"
                             "<doctype name=\"Main\" class=\"OtherDocumentClass\"></doctype>"
                             "<doctype name=\"Other\" class=\"OtherDocumentClass\"></doctype>"
                             "<doctype name=\"Broken\" class=\"NoSuchClass\"></doctype>"
                             "<doctype name=\"Nested\" class=\"TestDocumentClass\"><documentmanagers>"
                             "<documentmanager name=\"inner\"><documenttypes>"
                             "<doctype name=\"InnerDoc\" class=\"OtherDocumentClass\"></doctype>"
                             "</documenttypes></documentmanager></documentmanagers></doctype>"
                             "</documenttypes></documentmanager>";

class ManagerTest : public testing::Test
{
protected:
    ManagerTest()
    {
        mApp.ClassRegistry()->AddClassWithCreator("TestDocumentClass",
                                                  new ZStandardCreator<TestDocument>(&mApp));
        mApp.ClassRegistry()->AddClassWithCreator("OtherDocumentClass",
                                                  new ZStandardCreator<OtherDocument>(&mApp));
        docs_test::gReceivers = {&mWindows, &mAudio, &mCommands};
        for (Recorder* r : {&mWindows, &mAudio, &mCommands})
            r->mLog = &mLog;
        mApp.mLog = &mLog;
    }
    ~ManagerTest() override { docs_test::gReceivers = {}; }

    std::unique_ptr<ZDocumentManager> MakeManager(const std::string& xml = kManager)
    {
        return std::make_unique<ZDocumentManager>(ReadXML(xml), &mApp);
    }
    // A document of the first type, made outside any manager.
    boost::shared_ptr<TestDocument> MakeDocument(ZDocumentManager& manager, const char* name)
    {
        auto document =
            boost::dynamic_pointer_cast<TestDocument>(manager.DocumentTypeAt(0)->CreateInstance(&mApp));
        document->SetName(name);
        document->mLog = &mLog;
        return document;
    }
    // n documents added through FinalizeDocument, named A, B, C...
    std::vector<boost::shared_ptr<TestDocument>> Fill(ZDocumentManager& manager, int n)
    {
        std::vector<boost::shared_ptr<TestDocument>> documents;
        for (int i = 0; i < n; i++)
        {
            const std::string name(1, char('A' + i));
            documents.push_back(MakeDocument(manager, name.c_str()));
            manager.FinalizeDocument(documents.back());
        }
        Drain();
        mLog.clear();
        return documents;
    }
    void Drain() { mApp.ProcessAllMessages(); }
    static boost::shared_ptr<ZMessage> Message(long what)
    {
        return boost::shared_ptr<ZMessage>(new ZMessage(what));
    }
    static boost::shared_ptr<ZMessage> NewByName(long what, const char* name)
    {
        auto message = Message(what);
        message->AddObject("filename", boost::shared_ptr<ZString>(new ZString(name)));
        return message;
    }
    static ZDocument* Named(const boost::shared_ptr<ZMessage>& message, const char* item)
    {
        boost::shared_ptr<ZDocument> document;
        return message->FindObject(item, document) ? document.get() : nullptr;
    }

    docs_test::DocsApp mApp;
    Recorder mWindows{"win", &mApp};
    Recorder mAudio{"audio", &mApp};
    Recorder mCommands{"cmd", &mApp};
    std::vector<std::string> mLog;
};

} // namespace

TEST_F(ManagerTest, ModeAndTypesComeFromTheXML)
{
    struct Case
    {
        const char* attribute;
        bool mdi;
    };
    for (const Case& c : {Case{"", true}, Case{" type=\"sdi\"", false}, Case{" type=\"SDI\"", true},
                          Case{" type=\"single\"", true}, Case{" type=\"mdi\"", true}})
        EXPECT_EQ(MakeManager(std::string("<documentmanager") + c.attribute + "></documentmanager>")->IsMDI(),
                  c.mdi)
            << c.attribute;

    auto manager =
        MakeManager("<documentmanager><documenttypes><doctype name=\"a\" class=\"X\"></doctype>"
                    "<other name=\"skip\"></other><doctype name=\"b\"></doctype></documenttypes>"
                    "<documenttypes><doctype name=\"c\"></doctype></documenttypes></documentmanager>");
    ASSERT_EQ(manager->DocumentTypeCount(), 2);
    EXPECT_STREQ(manager->DocumentTypeAt(0)->mName, "a");
    EXPECT_STREQ(manager->DocumentTypeAt(0)->mClassName, "X");
    EXPECT_STREQ(manager->DocumentTypeAt(1)->mName, "b");
    EXPECT_EQ(manager->DocumentTypeAt(1)->mClassName, nullptr);
    EXPECT_THROW(manager->DocumentTypeAt(1)->CreateInstance(&mApp), ZException);

    EXPECT_THROW(MakeManager("<documentmanagers></documentmanagers>"), ZException);
    EXPECT_THROW(manager->AddDocumentTypes(ReadXML("<doctype></doctype>")), ZException);
}

TEST_F(ManagerTest, TheCurrentIndexWraps)
{
    auto manager = MakeManager();
    struct Case
    {
        int index;
        int empty;
        int three;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{5, 0, 0}, Case{3, 0, 0}, Case{-1, -1, 2}, Case{-7, -1, 2}})
    {
        manager->SetCurrentDocument(c.index);
        EXPECT_EQ(manager->CurrentIndex(), c.empty) << c.index;
    }
    EXPECT_EQ(manager->Document(0), nullptr);
    EXPECT_EQ(manager->Document(-1), nullptr);
    manager->RemoveCurrentDocument();
    manager->PostMessageToCurrent(Message(ZQUIT));

    Fill(*manager, 3);
    for (const Case& c : {Case{0, 0, 0}, Case{5, 0, 0}, Case{3, 0, 0}, Case{-1, -1, 2}, Case{-7, -1, 2}})
    {
        manager->SetCurrentDocument(c.index);
        EXPECT_EQ(manager->CurrentIndex(), c.three) << c.index;
    }
    manager->NextDocument();
    EXPECT_EQ(manager->CurrentIndex(), 0);
    manager->PrevDocument();
    EXPECT_EQ(manager->CurrentIndex(), 2);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ManagerTest, RemovingTheCurrentDocumentMakesThePreviousOneCurrent)
{
    auto manager = MakeManager();
    auto docs = Fill(*manager, 3);
    manager->SetCurrentDocument(2);
    manager->RemoveCurrentDocument();
    EXPECT_EQ(manager->NumDocuments(), 2);
    EXPECT_EQ(manager->CurrentIndex(), 1);
    manager->SetCurrentDocument(0);
    manager->RemoveCurrentDocument();
    EXPECT_EQ(manager->Document(0), docs[1]);
    EXPECT_EQ(manager->CurrentIndex(), 0);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ManagerTest, NewDocumentsAreNamedTypedAddedAndAnnounced)
{
    auto manager = MakeManager();
    manager->NewDocument(manager->DocumentTypeAt(0));
    manager->NewDocument(manager->DocumentTypeAt(2));
    ASSERT_EQ(manager->NumDocuments(), 2);
    EXPECT_STREQ(manager->Document(0)->mName, "Untitled Presets 1");
    EXPECT_STREQ(manager->Document(1)->mName, "Untitled Presets 2");
    EXPECT_STREQ(manager->Document(1)->Type(), "Presets");
    EXPECT_EQ(boost::dynamic_pointer_cast<TestDocument>(manager->Document(0))->mNewStates, 1);
    EXPECT_EQ(manager->CurrentIndex(), 0);

    // Posted, one item type: the document as a shared pointer.
    EXPECT_TRUE(mLog.empty());
    Drain();
    ASSERT_EQ(mWindows.mCodes, (std::vector<long>{ZDOCUMENTNEW, ZDOCUMENTNEW}));
    EXPECT_EQ(mAudio.mCodes.size(), 2u);
    EXPECT_EQ(Named(mWindows.mMessages[1], "Document"), manager->Document(1).get());
    ZDocument* plain = nullptr;
    EXPECT_FALSE(mWindows.mMessages[1]->FindObject("Document", plain));

    manager->CloseCurrentDocument();
    manager->CloseCurrentDocument();
    manager->NewDocument(manager->DocumentTypeAt(0));
    EXPECT_STREQ(manager->Document(0)->mName, "Untitled Presets 3");
}

TEST_F(ManagerTest, AnUnregisteredTypeMakesNothing)
{
    auto manager = MakeManager();
    EXPECT_THROW(manager->NewDocument(manager->DocumentTypeAt(3)), ZException);
    EXPECT_EQ(manager->NumDocuments(), 0);
    manager->NewDocument(nullptr);
    manager->NewDocument(manager->DocumentTypeAt(0));
    EXPECT_STREQ(manager->Document(0)->mName, "Untitled Presets 1");
    Drain();
    EXPECT_EQ(mWindows.mCodes.size(), 1u);
}

TEST_F(ManagerTest, FinalizingInMdiModeAppendsAnnouncesAndLoads)
{
    auto manager = MakeManager();
    auto docs = Fill(*manager, 2);
    auto c = MakeDocument(*manager, "C");
    manager->FinalizeDocument(c);
    EXPECT_EQ(manager->NumDocuments(), 3);
    EXPECT_EQ(manager->CurrentIndex(), 2);
    // Sent at once: new to all three, changed to the command list; loaded to the application last.
    EXPECT_EQ(mLog, (std::vector<std::string>{"win:23", "audio:23", "cmd:23", "cmd:21", "app:156"}));
    EXPECT_EQ(Named(mCommands.mMessages.back(), "NewDocument"), c.get());
    Drain();
    EXPECT_EQ(mWindows.mCodes.back(), ZDOCUMENTCHANGED);
    EXPECT_EQ(mAudio.mCodes.back(), ZDOCUMENTCHANGED);

    // Without a window manager the document is in place when the error comes.
    docs_test::gReceivers.windows = nullptr;
    EXPECT_THROW(manager->FinalizeDocument(MakeDocument(*manager, "D")), ZException);
    EXPECT_EQ(manager->NumDocuments(), 4);
    EXPECT_EQ(manager->CurrentIndex(), 3);
}

TEST_F(ManagerTest, FinalizingInSdiModeReplacesTheCurrentDocument)
{
    auto manager = MakeManager("<documentmanager name=\"s\" type=\"sdi\"><documenttypes>"
                               "<doctype name=\"Main\" class=\"TestDocumentClass\"></doctype>"
                               "</documenttypes></documentmanager>");
    auto a = MakeDocument(*manager, "A");
    manager->FinalizeDocument(a);
    EXPECT_EQ(mLog, (std::vector<std::string>{"win:23", "audio:23", "cmd:23", "win:21", "audio:21", "cmd:21",
                                              "app:156"}));
    mLog.clear();
    auto b = MakeDocument(*manager, "B");
    manager->FinalizeDocument(b);
    EXPECT_EQ(mLog, (std::vector<std::string>{"win:21", "audio:21", "cmd:21", "app:156"}));
    EXPECT_EQ(a->mAsked, 0);
    ASSERT_EQ(manager->NumDocuments(), 1);
    EXPECT_EQ(manager->Document(0), b);
}

TEST_F(ManagerTest, ClosingAsksTheDocumentAndAnnouncesTheClose)
{
    auto manager = MakeManager();
    auto docs = Fill(*manager, 1);
    EXPECT_TRUE(manager->CloseCurrentDocument());
    EXPECT_EQ(mLog, (std::vector<std::string>{"win:22", "audio:22"}));
    EXPECT_EQ(Named(mWindows.mMessages.back(), "CloseDocument"), docs[0].get());
    EXPECT_EQ(manager->NumDocuments(), 0);
    EXPECT_EQ(manager->CurrentIndex(), 0);
    Drain();
    EXPECT_EQ(mWindows.mCodes.back(), ZDOCUMENTCLOSED);
    EXPECT_FALSE(manager->CloseCurrentDocument());

    // Close closes the first document that agrees and leaves the others.
    docs = Fill(*manager, 3);
    docs[0]->mRefuse = true;
    EXPECT_TRUE(manager->Close());
    ASSERT_EQ(manager->NumDocuments(), 2);
    EXPECT_EQ(manager->Document(0), docs[0]);
    EXPECT_EQ(manager->Document(1), docs[2]);
    EXPECT_EQ(manager->CurrentIndex(), 0);
    Drain();
    EXPECT_EQ(Named(mWindows.mMessages.back(), "NewDocument"), docs[0].get());
    mLog.clear();
    manager->SetCurrentDocument(0);
    EXPECT_FALSE(manager->CloseCurrentDocument());
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ManagerTest, NewDocumentMessagesFindTheirTypeAnywhereBelow)
{
    auto manager = MakeManager();
    manager->HandleZMessage(NewByName(ZDOCUMENTNEW, "Main"));
    ASSERT_EQ(manager->NumDocuments(), 1);
    EXPECT_NE(boost::dynamic_pointer_cast<TestDocument>(manager->Document(0)), nullptr);
    EXPECT_EQ(boost::dynamic_pointer_cast<OtherDocument>(manager->Document(0)), nullptr);

    // A name no type here has goes to the current document and, posted, to its own managers.
    manager->HandleZMessage(NewByName(ZFILENEW, "Nested"));
    manager->SetCurrentDocument(1);
    auto nested = boost::dynamic_pointer_cast<TestDocument>(manager->Document(1));
    manager->HandleZMessage(NewByName(ZDOCUMENTNEW, "InnerDoc"));
    EXPECT_EQ(nested->mCodes, (std::vector<long>{ZDOCUMENTNEW}));
    ZDocumentManager* inner = nested->DocumentManager(0);
    EXPECT_EQ(inner->NumDocuments(), 0);
    Drain();
    EXPECT_EQ(inner->NumDocuments(), 1);
    EXPECT_EQ(manager->NumDocuments(), 2);

    for (const char* name : {"Nobody", ""})
        manager->HandleZMessage(NewByName(ZDOCUMENTNEW, name));
    Drain();
    EXPECT_EQ(nested->mCodes.size(), 3u);
    EXPECT_EQ(inner->NumDocuments(), 1);
    EXPECT_THROW(manager->HandleZMessage(Message(ZDOCUMENTNEW)), ZException);
    EXPECT_THROW(manager->HandleZMessage(Message(ZFILENEW)), ZException);
}

TEST_F(ManagerTest, StepMessagesMoveOnlyTheNamedManager)
{
    auto manager = MakeManager();
    auto docs = Fill(*manager, 2);
    manager->SetCurrentDocument(1);
    auto next = Message(ZDOCNEXT);
    next->AddObject("DocNextName", std::string("Presets"));
    manager->HandleZMessage(next);
    EXPECT_EQ(manager->CurrentIndex(), 0);
    EXPECT_TRUE(docs[0]->mCodes.empty());

    // A string item, as messages from the setup carry names, works alike.
    auto prev = Message(ZDOCPREV);
    prev->AddObject("DocPrevName", boost::shared_ptr<ZString>(new ZString("Presets")));
    manager->HandleZMessage(prev);
    EXPECT_EQ(manager->CurrentIndex(), 1);

    auto other = Message(ZDOCNEXT);
    other->AddObject("DocNextName", std::string("presets"));
    manager->HandleZMessage(other);
    EXPECT_EQ(manager->CurrentIndex(), 1);
    EXPECT_EQ(docs[1]->mCodes, (std::vector<long>{ZDOCNEXT}));
    EXPECT_THROW(manager->HandleZMessage(Message(ZDOCNEXT)), ZException);
    EXPECT_THROW(manager->HandleZMessage(Message(ZDOCPREV)), ZException);
    EXPECT_TRUE(mLog.size() == 1u); // only the current document's own entry
}

TEST_F(ManagerTest, SelectMakesADocumentCurrentAndAnnouncesIt)
{
    auto manager = MakeManager();
    auto docs = Fill(*manager, 3);
    manager->SetCurrentDocument(0);
    auto select = Message(ZDOCSELECT);
    select->AddObject("Document", static_cast<ZDocument*>(docs[1].get()));
    manager->HandleZMessage(select);
    EXPECT_EQ(manager->CurrentIndex(), 1);
    EXPECT_EQ(docs[1]->mCodes, (std::vector<long>{ZDOCUMENTCHANGED, ZDOCSELECT}));
    Drain();
    EXPECT_EQ(Named(mWindows.mMessages.back(), "NewDocument"), docs[1].get());
    EXPECT_EQ(mAudio.mCodes.back(), ZDOCUMENTCHANGED);

    // Selecting the current document announces nothing; it still receives the message.
    mLog.clear();
    manager->HandleZMessage(select);
    EXPECT_EQ(mLog, (std::vector<std::string>{"B:27"}));
    EXPECT_THROW(manager->HandleZMessage(Message(ZDOCSELECT)), ZException);
}

TEST_F(ManagerTest, CloseMessagesCloseTheNamedDocumentWhenItAgrees)
{
    auto manager = MakeManager();
    auto docs = Fill(*manager, 3);
    auto close = [&](ZDocument* document)
    {
        auto message = Message(ZDOCCLOSE);
        message->AddObject("Document", document);
        manager->HandleZMessage(message);
    };
    docs[1]->mRefuse = true;
    close(docs[1].get());
    EXPECT_EQ(manager->NumDocuments(), 3);
    EXPECT_TRUE(mLog.empty());

    docs[1]->mRefuse = false;
    close(docs[1].get());
    EXPECT_EQ(mLog, (std::vector<std::string>{"win:22", "audio:22"}));
    ASSERT_EQ(manager->NumDocuments(), 2);
    EXPECT_EQ(manager->Document(manager->CurrentIndex()), docs[0]);
    Drain();
    EXPECT_EQ(Named(mAudio.mMessages.back(), "NewDocument"), docs[0].get());

    // A document this manager does not hold: passed on to the current one.
    auto stranger = MakeDocument(*manager, "X");
    mLog.clear();
    close(stranger.get());
    EXPECT_EQ(mLog, (std::vector<std::string>{"A:26"}));
    EXPECT_THROW(manager->HandleZMessage(Message(ZDOCCLOSE)), ZException);
}

TEST_F(ManagerTest, OtherMessagesGoDownTheTree)
{
    auto manager = MakeManager();
    manager->HandleZMessage(NewByName(ZDOCUMENTNEW, "Nested"));
    auto nested = boost::dynamic_pointer_cast<TestDocument>(manager->Document(0));
    for (long what : {long(ZFILEOPEN), long(ZQUIT), long(ZDOCUMENTCHANGED)})
        manager->HandleZMessage(Message(what));
    EXPECT_EQ(nested->mCodes, (std::vector<long>{ZFILEOPEN, ZQUIT, ZDOCUMENTCHANGED}));
}
