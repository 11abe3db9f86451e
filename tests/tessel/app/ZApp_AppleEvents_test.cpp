// The application's Apple events, sent as the platform sends them: open documents posts one ZFILEOPEN per
// file to the document manager, quit runs the application's quit before the handler returns, open
// application does nothing, and a plug-in application installs no handler at all.

#include "platform/cf/CFRunLoop.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/headless/test_input.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tests/tessel/support/document_test_support.h"
#include "tests/tessel/support/file_test_folder.h"

#include <gtest/gtest.h>
#include <set>

using namespace orvel;
using docs_test::ReadXML;

namespace
{

namespace input = platform::toolbox::test;

// Opens every file it is given; refuses to close when told to.
class OpenedDocument : public ZDocument
{
public:
    OpenedDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZDocument(xml, looper) {}
    bool OpenDocument(boost::shared_ptr<ZFile> file) override
    {
        mFile = file;
        return true;
    }
    bool AboutToClose() override { return !mRefuse; }

    boost::shared_ptr<ZFile> mFile;
    bool mRefuse = false;
};

// A file document manager that keeps every message it handles.
class RecordingFileManager : public ZFileDocumentManager
{
public:
    using ZFileDocumentManager::ZFileDocumentManager;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        mMessages.push_back(message);
        ZFileDocumentManager::HandleZMessage(message);
    }
    std::vector<boost::shared_ptr<ZMessage>> mMessages;
};

// The test application with the stand-alone application's Apple-event handlers.
class EventApp : public docs_test::DocsApp
{
public:
    long InstallAEHandler() override { return ZApp::InstallAEHandler(); }
};

const char* const kManager =
    "<documentmanager name=\"Media File\"><documenttypes>"
    "<doctype name=\"Sound\" class=\"OpenedDocumentClass\"></doctype>"
    "</documenttypes><filetypes>"
    "<filetype docclass=\"OpenedDocumentClass\" winext=\"aif\" mactype=\"AIFF\"></filetype>"
    "</filetypes></documentmanager>";

class AppleEventTest : public FileTestFolder
{
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        input::Reset();
        mApp.ClassRegistry()->AddClassWithCreator("OpenedDocumentClass",
                                                  new ZStandardCreator<OpenedDocument>(&mApp));
        docs_test::gReceivers = {&mWindows, &mAudio, &mCommands};
        mManager = std::make_unique<RecordingFileManager>(ReadXML(kManager), &mApp);
        mApp.UseDocumentManager(mManager.get());
    }
    void TearDown() override
    {
        input::Reset(); // forgets the handlers, which name the applications
        mManager.reset();
        docs_test::gReceivers = {};
        FileTestFolder::TearDown();
    }

    std::string Existing(const std::string& name)
    {
        WriteFile(name, "data");
        return PathOf(name);
    }
    // Takes the next high-level event off the queue and processes it, as the application's loop does.
    static OSErr Process()
    {
        EventRecord event;
        EXPECT_TRUE(GetNextEvent(highLevelEventMask, &event));
        return AEProcessAppleEvent(&event);
    }
    static std::string FilePath(const boost::shared_ptr<ZFile>& file)
    {
        return file ? docs_test::Text(file->Path()) : std::string("no file");
    }
    static std::string ProcessInRunLoop();

    EventApp mApp;
    docs_test::DocsApp mPlugin;
    // The window manager, audio manager and command list a new document is announced to.
    docs_test::Recorder mWindows{"win", &mApp};
    docs_test::Recorder mAudio{"audio", &mApp};
    docs_test::Recorder mCommands{"cmd", &mApp};
    std::unique_ptr<RecordingFileManager> mManager;
};

// Processes the next high-level event from a timer of the current run loop, which runs for at most a
// fifth of a second: "stopped" when the event told the loop to end, else "timed out".
std::string AppleEventTest::ProcessInRunLoop()
{
    CFRunLoopTimerContext context{0, nullptr, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent(), 60, 0, 0,
        [](CFRunLoopTimerRef, void*) { EXPECT_EQ(Process(), noErr); }, &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    int32_t result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    return result == kCFRunLoopRunStopped    ? "stopped"
           : result == kCFRunLoopRunTimedOut ? "timed out"
                                             : "other";
}

TEST_F(AppleEventTest, OpenDocumentsPostsOneFileOpenPerFileInListOrder)
{
    ASSERT_EQ(mApp.InstallAEHandler(), noErr);
    const std::vector<std::string> files = {Existing("one.aif"), Existing("two.aif"), Existing("three.aif")};
    input::OpenDocuments(files);
    EXPECT_EQ(Process(), noErr);
    EXPECT_TRUE(mManager->mMessages.empty()) << "posted, not handled at once";

    mApp.ProcessAllMessages();
    ASSERT_EQ(mManager->mMessages.size(), 3u);
    std::set<ZString*> doctypes;
    std::set<ZFile*> zfiles;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& message = mManager->mMessages[i];
        EXPECT_EQ(message->what, ZFILEOPEN);
        boost::shared_ptr<ZString> doctype;
        boost::shared_ptr<ZFile> file;
        ASSERT_TRUE(message->FindObject("doctype", doctype));
        ASSERT_TRUE(message->FindObject("file", file));
        EXPECT_EQ(docs_test::Text(*doctype), "Media File");
        EXPECT_EQ(FilePath(file), files[i]);
        doctypes.insert(doctype.get());
        zfiles.insert(file.get());
    }
    EXPECT_EQ(doctypes.size(), 3u) << "each message has its own string";
    EXPECT_EQ(zfiles.size(), 3u) << "each message has its own file";

    // The manager named "Media File" opened them, one document each.
    ASSERT_EQ(mManager->NumDocuments(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FilePath(boost::dynamic_pointer_cast<OpenedDocument>(mManager->Document(i))->mFile),
                  files[i]);
}

TEST_F(AppleEventTest, UnreadableItemsAreSkippedAndAnEmptyListPostsNothing)
{
    ASSERT_EQ(mApp.InstallAEHandler(), noErr);
    // A file that is not there arrives as an item no handler can read as a file.
    const std::string a = Existing("a.aif"), b = Existing("b.aif");
    struct Case
    {
        std::vector<std::string> files;
        OSErr answer;
        std::vector<std::string> posted;
    } cases[] = {
        {{}, noErr, {}},
        {{a, PathOf("gone.aif"), b}, noErr, {a, b}},
        {{a, PathOf("gone.aif")}, errAECoercionFail, {a}}, // the status of the last item read
    };
    for (const Case& c : cases)
    {
        mManager->mMessages.clear();
        input::OpenDocuments(c.files);
        EXPECT_EQ(Process(), c.answer);
        mApp.ProcessAllMessages();
        std::vector<std::string> posted;
        for (const auto& message : mManager->mMessages)
        {
            boost::shared_ptr<ZFile> file;
            message->FindObject("file", file);
            posted.push_back(FilePath(file));
        }
        EXPECT_EQ(posted, c.posted);
    }
}

TEST_F(AppleEventTest, OpenApplicationDoesNothing)
{
    ASSERT_EQ(mApp.InstallAEHandler(), noErr);
    platform::toolbox::PostLaunchEvents({});
    EXPECT_EQ(Process(), noErr);
    mApp.ProcessAllMessages();
    EXPECT_TRUE(mManager->mMessages.empty());
    EXPECT_TRUE(mApp.mCodes.empty());
}

TEST_F(AppleEventTest, WithoutADocumentManagerOpenDocumentsFailsAndPostsNothing)
{
    mApp.UseDocumentManager(nullptr);
    ASSERT_EQ(mApp.InstallAEHandler(), noErr);
    input::OpenDocuments({Existing("a.aif"), Existing("b.aif")});
    EXPECT_EQ(Process(), errAEEventFailed);
    // Quitting needs the document manager too; its failure is answered, not thrown.
    input::RequestQuit();
    EXPECT_EQ(Process(), errAEEventFailed);
    mApp.ProcessAllMessages();
    EXPECT_EQ(mApp.mCodes, std::vector<long>{ZQUIT});
}

TEST_F(AppleEventTest, QuitClosesTheDocumentsBeforeTheHandlerReturns)
{
    ASSERT_EQ(mApp.InstallAEHandler(), noErr);
    input::OpenDocuments({Existing("a.aif"), Existing("b.aif")});
    Process();
    mApp.ProcessAllMessages();
    ASSERT_EQ(mManager->NumDocuments(), 2);
    mApp.mCodes.clear();

    // The document closed first refuses: the quit stops there, the handler still answers 0 and the
    // loop runs on.
    auto refusing = boost::dynamic_pointer_cast<OpenedDocument>(mManager->Document(mManager->CurrentIndex()));
    refusing->mRefuse = true;
    input::RequestQuit();
    EXPECT_EQ(ProcessInRunLoop(), "timed out");
    EXPECT_EQ(mApp.mCodes, std::vector<long>{ZQUIT}) << "handed over directly, not queued";
    EXPECT_EQ(mManager->NumDocuments(), 2);

    // Once every document agrees, they are all closed and the loop is told to end.
    refusing->mRefuse = false;
    input::RequestQuit();
    EXPECT_EQ(ProcessInRunLoop(), "stopped");
    EXPECT_EQ(mManager->NumDocuments(), 0);
    EXPECT_EQ(mApp.mCodes, (std::vector<long>{ZQUIT, ZQUIT}));
}

TEST_F(AppleEventTest, ReadyToRunInstallsTheHandlersAndAFailedInstallationStopsThere)
{
    // Start-up installs them.
    mApp.ReadyToRun();
    platform::toolbox::PostLaunchEvents({});
    EXPECT_EQ(Process(), noErr);

    // The first failure is the answer, and the handlers after it are not installed.
    constexpr OSErr kFull = memFullErr;
    struct Case
    {
        int successes;
        std::vector<OSErr> answers; // to open application, open documents, quit
    } cases[] = {
        {0, {errAEEventNotHandled, errAEEventNotHandled, errAEEventNotHandled}},
        {1, {noErr, errAEEventNotHandled, errAEEventNotHandled}},
        {2, {noErr, noErr, errAEEventNotHandled}},
    };
    for (const Case& c : cases)
    {
        platform::toolbox::ResetAppleEventHandlers();
        platform::toolbox::FailAppleEventInstalls(c.successes, kFull);
        EXPECT_EQ(mApp.InstallAEHandler(), kFull);
        platform::toolbox::PostLaunchEvents({});
        input::OpenDocuments({});
        input::RequestQuit();
        std::vector<OSErr> answers;
        for (int i = 0; i < 3; ++i)
            answers.push_back(Process());
        EXPECT_EQ(answers, c.answers) << c.successes << " installed";
    }
    EXPECT_EQ(mApp.mCodes, std::vector<long>{}) << "no quit reached the application";
}

TEST_F(AppleEventTest, APlugInApplicationReceivesNone)
{
    EXPECT_EQ(mPlugin.InstallAEHandler(), 0);
    mPlugin.ReadyToRun();
    input::OpenDocuments({Existing("a.aif")});
    input::RequestQuit();
    EXPECT_EQ(Process(), errAEEventNotHandled);
    EXPECT_EQ(Process(), errAEEventNotHandled);
    mPlugin.ProcessAllMessages();
    EXPECT_TRUE(mPlugin.mCodes.empty());
}

} // namespace
