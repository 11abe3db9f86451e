// File document managers: file types read from XML, the file-type test, loading files and new
// documents through LoadFile, the open and new messages, and nested managers by class name.

#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/core/ZFiletype.h"
#include "tests/tessel/support/document_test_support.h"
#include "tests/tessel/support/file_test_folder.h"

#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;
using docs_test::Recorder;

namespace
{

// Records the files it is asked to open and the state hooks; opens unless told to fail.
class FileDocument : public ZDocument
{
public:
    FileDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZDocument(xml, looper) {}
    // Records the call before deciding the result, so a failed open still leaves "open " in
    // mStates. The file is null when the manager makes a new document.
    bool OpenDocument(boost::shared_ptr<ZFile> file) override
    {
        mOpened = file;
        mStates += "open ";
        return !sFailOpen;
    }
    // Lets a test make the current document refuse to close, which stops the manager from adding
    // another.
    bool AboutToClose() override { return !mRefuse; }
    // Each state hook appends one word and a space, so comparing the whole string checks the
    // order, the repeats and the absence of calls at once.
    void SetNewDocumentState() override { mStates += "new "; }
    void SetBusyDocumentState() override { mStates += "busy "; }
    void SetReadyDocumentState() override { mStates += "ready "; }

    boost::shared_ptr<ZFile> mOpened;
    std::string mStates;
    bool mRefuse = false;
    // Static because the manager creates and opens a document within one call, leaving a test no
    // instance to configure beforehand. The value would survive into the next test, so SetUp
    // resets it.
    static bool sFailOpen;
};
bool FileDocument::sFailOpen = false;

// Behaves exactly like FileDocument. Its separate type lets a dynamic cast tell which doctype the
// manager chose, while Current can still return it as a FileDocument.
class TextDocument : public FileDocument
{
public:
    using FileDocument::FileDocument;
};

// Of the seven file types, four are kept, at indexes 0 to 3: the two aif entries, txt and zz.
// Those with the codes "WAV" (three characters) and "SOUND" (five) and the one with no code are
// dropped. The zz entry is kept although its docclass matches neither doctype, which gives a file
// that has a type but no document to open.
const char* const kManager =
    "<documentmanager name=\"Media File\" type=\"mdi\"><documenttypes>"
    "<doctype name=\"Sound\" class=\"FileDocumentClass\"></doctype>"
    "<doctype name=\"Text\" class=\"TextDocumentClass\"></doctype>"
    "</documenttypes><filetypes>"
    "<filetype docclass=\"FileDocumentClass\" winext=\"aif\" mactype=\"AIFF\"></filetype>"
    "<filetype docclass=\"TextDocumentClass\" winext=\"aif\" mactype=\"AIFC\"></filetype>"
    "<filetype docclass=\"TextDocumentClass\" winext=\"txt\" mactype=\"TEXT\"></filetype>"
    "<filetype docclass=\"FileDocumentClass\" winext=\"wav\" mactype=\"WAV\"></filetype>"
    "<filetype docclass=\"FileDocumentClass\" winext=\"snd\" mactype=\"SOUND\"></filetype>"
    "<filetype docclass=\"FileDocumentClass\" winext=\"au\"></filetype>"
    "<filetype docclass=\"NoDocumentClass\" winext=\"zz\" mactype=\"ZZZZ\"></filetype>"
    "</filetypes></documentmanager>";

class FileManagerTest : public FileTestFolder
{
protected:
    // Registers both document classes under the names the doctypes use, so the manager can create
    // them by class name. The receivers are in place before the manager exists, so messages it
    // sends reach the recorders.
    void SetUp() override
    {
        FileTestFolder::SetUp();
        mApp.ClassRegistry()->AddClassWithCreator("FileDocumentClass",
                                                  new ZStandardCreator<FileDocument>(&mApp));
        mApp.ClassRegistry()->AddClassWithCreator("TextDocumentClass",
                                                  new ZStandardCreator<TextDocument>(&mApp));
        docs_test::gReceivers = {&mWindows, &mAudio, &mCommands};
        mManager = std::make_unique<ZFileDocumentManager>(ReadXML(kManager), &mApp);
        FileDocument::sFailOpen = false;
    }
    // The manager goes first, while the application and the recorders it may reach are still
    // alive. The global receiver list is then emptied, because it points at members of this
    // fixture and would dangle in the next test.
    void TearDown() override
    {
        mManager.reset();
        docs_test::gReceivers = {};
        FileTestFolder::TearDown();
    }
    // Every file gets the same content, so a type can be found only from the name or from a type
    // code set on the file.
    boost::shared_ptr<ZFile> Existing(const std::string& name)
    {
        WriteFile(name, "data");
        return File(name);
    }
    // The cast gives null if the current document is not a FileDocument.
    boost::shared_ptr<FileDocument> Current()
    {
        return boost::dynamic_pointer_cast<FileDocument>(mManager->Document(mManager->CurrentIndex()));
    }
    // The "doctype" field carries the name of the manager the message is for, such as "Media
    // File", and not a doctype name such as "Sound". Callers add the "file" field themselves when
    // they want to skip the dialog.
    static boost::shared_ptr<ZMessage> Open(const char* doctype)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(ZFILEOPEN));
        message->AddObject("doctype", boost::shared_ptr<ZString>(new ZString(doctype)));
        return message;
    }

    // Declared first because the recorders and the manager hold its address; members are destroyed
    // in reverse order, so it goes last.
    docs_test::DocsApp mApp;
    Recorder mWindows{"win", &mApp};
    Recorder mAudio{"audio", &mApp};
    Recorder mCommands{"cmd", &mApp};
    std::unique_ptr<ZFileDocumentManager> mManager;
};

} // namespace

TEST_F(FileManagerTest, OnlyFileTypesWithATypeCodeAreKept)
{
    ASSERT_EQ(mManager->FileTypeCount(), 4);
    EXPECT_STREQ(mManager->FileTypeAt(2)->winext, "txt");
    EXPECT_STREQ(mManager->FileTypeAt(3)->winext, "zz");
    // The wav entry was dropped for its short code, so its extension is unknown here. The next
    // check fails for another reason: extensions are compared by case, and "AIF" is not "aif".
    EXPECT_FALSE(mManager->IsFileOfAcceptableType(Existing("a.wav")));
    EXPECT_FALSE(mManager->IsFileOfAcceptableType(Existing("a.AIF")));
    EXPECT_TRUE(mManager->IsFileOfAcceptableType(Existing("a.aif")));
    EXPECT_THROW(mManager->AddFileTypes(ReadXML("<filetype></filetype>")), ZException);

    // A manager without file types accepts no file, rather than accepting all of them.
    ZFileDocumentManager bare(ReadXML("<documentmanager name=\"x\"></documentmanager>"), &mApp);
    EXPECT_FALSE(bare.IsFileOfAcceptableType(Existing("a.aif")));
}

TEST_F(FileManagerTest, AFileLoadsAsTheDocumentTypeOfItsFirstFileType)
{
    auto file = Existing("song.aif");
    // With no doctype given, the manager works from the file type: "aif" matches entry 0, whose
    // docclass is FileDocumentClass, and that selects the "Sound" doctype.
    mManager->LoadFile(file, nullptr);
    ASSERT_EQ(mManager->NumDocuments(), 1);
    auto document = Current();
    EXPECT_EQ(boost::dynamic_pointer_cast<TextDocument>(document), nullptr);
    EXPECT_EQ(document->mOpened, file);
    EXPECT_EQ(document->mStates, "new busy open ready ");
    // The document's type is the manager's name, not the name of its doctype.
    EXPECT_STREQ(document->Type(), "Media File");
    EXPECT_EQ(document->GetFileType(), mManager->FileTypeAt(0));
    EXPECT_EQ(mWindows.mCodes, (std::vector<long>{ZDOCUMENTNEW}));

    // A type code alone finds its type; file types are still tried in order, each by code first
    // and extension second.
    auto text = Existing("notes.dat");
    // No entry has the extension "dat", so the match can come only from the code "TEXT" of entry
    // 2.
    text->SetFileType(mManager->FileTypeAt(2));
    mManager->LoadFile(text, nullptr);
    EXPECT_NE(boost::dynamic_pointer_cast<TextDocument>(Current()), nullptr);
    EXPECT_EQ(Current()->GetFileType(), mManager->FileTypeAt(2));
    auto both = Existing("notes.aif");
    // The code points to entry 2, but entry 0 is tried first: its code "AIFF" differs, its
    // extension "aif" matches, and the search ends there. An earlier extension match therefore
    // beats a later code match.
    both->SetFileType(mManager->FileTypeAt(2));
    mManager->LoadFile(both, nullptr);
    EXPECT_EQ(Current()->GetFileType(), mManager->FileTypeAt(0));
}

TEST_F(FileManagerTest, AFileOfNoUsableTypeOpensNothing)
{
    // Two names fail on the extension list and one has no extension. "a.zz" does match a file
    // type, but no doctype has its class, so it opens nothing either.
    for (const char* name : {"a.wav", "a.AIF", "a.zz", "noextension"})
    {
        mManager->LoadFile(Existing(name), nullptr);
        EXPECT_EQ(mManager->NumDocuments(), 0) << name;
    }
    EXPECT_TRUE(mWindows.mCodes.empty());
}

TEST_F(FileManagerTest, ANewDocumentGoesThroughLoadFileWithNoFile)
{
    mManager->NewDocument(mManager->DocumentTypeAt(1));
    ASSERT_EQ(mManager->NumDocuments(), 1);
    auto first = Current();
    EXPECT_EQ(first->mOpened, nullptr);
    EXPECT_EQ(first->GetFileType(), nullptr);

    // The current document is set busy and asked to close; a refusal drops the newcomer.
    first->mRefuse = true;
    mManager->NewDocument(mManager->DocumentTypeAt(0));
    EXPECT_EQ(mManager->NumDocuments(), 1);
    EXPECT_EQ(first->mStates, "new busy open ready busy ");

    // A document that fails to open leaves nothing; the current one is ready again.
    first->mRefuse = false;
    // The flag affects only documents opened from now on; the first one is already open.
    FileDocument::sFailOpen = true;
    mManager->NewDocument(mManager->DocumentTypeAt(0));
    EXPECT_EQ(mManager->NumDocuments(), 1);
    // The last three words come from the two attempts: the refused one adds "busy ", and the
    // failed open adds "busy " and then "ready ".
    EXPECT_EQ(first->mStates, "new busy open ready busy busy ready ");
}

TEST_F(FileManagerTest, NewMessagesMakeDocumentsByTypeName)
{
    boost::shared_ptr<ZMessage> message(new ZMessage(ZFILENEW));
    message->AddObject("filename", boost::shared_ptr<ZString>(new ZString("Text")));
    // Naming no type with no documents: passed on to nobody.
    boost::shared_ptr<ZMessage> unknown(new ZMessage(ZDOCUMENTNEW));
    // Doctype names are matched by case, so "text" does not find "Text".
    unknown->AddObject("filename", boost::shared_ptr<ZString>(new ZString("text")));
    mManager->HandleZMessage(unknown);
    EXPECT_EQ(mManager->NumDocuments(), 0);
    // The application has no document manager of its own, so the debug listing that follows fails.
    EXPECT_THROW(mManager->HandleZMessage(message), ZException);
    // The document is added before the exception is thrown, so it stays in the manager.
    ASSERT_EQ(mManager->NumDocuments(), 1);
    EXPECT_NE(boost::dynamic_pointer_cast<TextDocument>(Current()), nullptr);
    EXPECT_THROW(mManager->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTNEW))),
                 ZException);
}

TEST_F(FileManagerTest, OpenMessagesAreForTheNamedManager)
{
    auto open = Open("Media File");
    auto file = Existing("take.aif");
    open->AddObject("file", file);
    mManager->HandleZMessage(open);
    ASSERT_EQ(mManager->NumDocuments(), 1);
    EXPECT_EQ(Current()->mOpened, file);

    // Another manager's name, by case alone: passed to the current document.
    auto other = Open("media file");
    // Had the name matched, this file would have opened a second document.
    other->AddObject("file", Existing("other.aif"));
    mManager->HandleZMessage(other);
    EXPECT_EQ(mManager->NumDocuments(), 1);

    // Without a file the open dialog runs; a cancel leaves the current document ready again.
    mManager->HandleZMessage(Open("Media File"));
    EXPECT_EQ(mManager->NumDocuments(), 1);
    // The second "busy ready " comes from the cancelled dialog alone. The message for the other
    // manager name left no trace, as it never reached the opening steps.
    EXPECT_EQ(Current()->mStates, "new busy open ready busy ready ");

    // An open message has to name a manager; without the "doctype" field it throws.
    EXPECT_THROW(mManager->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZFILEOPEN))), ZException);
}

TEST_F(FileManagerTest, NestedManagersAreMadeByTheirBareClassName)
{
    ZDocument document(
        ReadXML("<doctype><documentmanagers>"
                "<documentmanager name=\"a\" class=\"ZFileDocumentManager\"></documentmanager>"
                "<documentmanager name=\"b\" class=\"ZFileDocumentManagerClass\"></documentmanager>"
                "<documentmanager name=\"c\" class=\"zfiledocumentmanager\"></documentmanager>"
                "<documentmanager name=\"d\"></documentmanager>"
                "</documentmanagers></doctype>"),
        &mApp);
    // All four managers are made: a class name that is not recognised, or missing, does not drop
    // the entry or throw, unlike an unknown element class in a document.
    ASSERT_EQ(document.NumDocumentManagers(), 4);
    EXPECT_NE(dynamic_cast<ZFileDocumentManager*>(document.DocumentManager(0)), nullptr);
    for (int i = 1; i < 4; i++)
    {
        // Only the exact name gives a file manager. The "Class" suffix, the lower-case spelling
        // and the missing attribute each give another kind of manager.
        EXPECT_EQ(dynamic_cast<ZFileDocumentManager*>(document.DocumentManager(i)), nullptr) << i;
        // Index 1 must be "b", 2 "c" and 3 "d", so the XML order is kept.
        EXPECT_EQ(document.DocumentManager(i)->mName[0], char('a' + i));
    }
}
