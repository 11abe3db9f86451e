// Files dragged onto windows on the headless display: a drop-target window opens the first dropped
// file through the application's file document manager, shows the copy cursor while an acceptable drag
// is over it, refuses what it cannot open, and has promised files made where it says.

#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Drag.h"
#include "platform/toolbox/headless/test_input.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/core/ZFile.h"
#include "tests/support/scratch_folder.h"
#include "tests/tessel/views/views_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
namespace input = platform::toolbox::test;

namespace
{

const char* const kManager = "<documentmanager name=\"Media File\"><filetypes>"
                             "<filetype docclass=\"ZDocumentClass\" winext=\"aif\" mactype=\"AIFF\"/>"
                             "</filetypes></documentmanager>";

// Keeps the files it is asked to load, with the cursor shown at that moment, instead of opening them.
class LoadRecorder : public ZFileDocumentManager
{
public:
    using ZFileDocumentManager::ZFileDocumentManager;
    void LoadFile(boost::shared_ptr<ZFile> file, ZDocumentType* type) override
    {
        mLoaded.push_back(std::filesystem::canonical(Text(file->Path())).string());
        mCursors.push_back(input::CurrentCursor().id);
    }
    std::vector<std::string> mLoaded;
    std::vector<int32_t> mCursors;
};

class DropApp : public ViewsApp
{
public:
    explicit DropApp(ZDocumentManager* manager) { mDocumentManager = manager; }
    ~DropApp() override { mDocumentManager = nullptr; } // owned by the test
};

class WindowDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        const char* home = std::getenv("HOME");
        mOldHome = home ? home : "";
        setenv("HOME", mScratch.Path().c_str(), 1); // the Desktop of promised files lies in here
        mManager.reset(new LoadRecorder(ReadXML(kManager), nullptr));
        mApp.reset(new DropApp(mManager.get()));
        mWindow = MakeWindow("true", 40, 60);
    }
    void TearDown() override
    {
        mWindow.reset();
        mApp.reset();
        input::Reset();
        setenv("HOME", mOldHome.c_str(), 1);
    }
    boost::shared_ptr<ZWindow> MakeWindow(const char* dropTarget, int left, int top)
    {
        const std::string xml = std::string("<window name=\"w\" droptarget=\"") + dropTarget +
                                "\"><rect left=\"" + std::to_string(left) + "\" top=\"" +
                                std::to_string(top) + "\" width=\"200\" height=\"100\"/></window>";
        boost::shared_ptr<ZWindow> window(new ZWindow(ReadXML(xml), mApp.get()));
        window->CreateSysWindow(nullptr, nullptr);
        window->Show();
        input::RunUntilIdle(0.2);
        return window;
    }
    Point At(const ZWindow& window, int x, int y) const
    {
        const ZPoint origin = const_cast<ZWindow&>(window).ScreenLocation();
        return Point{int16_t(origin.y + y), int16_t(origin.x + x)};
    }
    std::string Write(const std::string& name)
    {
        mScratch.WriteFile(name, "data");
        return std::filesystem::canonical(mScratch.PathOf(name)).string();
    }

    ScratchFolder mScratch{"zeph-drop"};
    std::string mOldHome;
    std::unique_ptr<LoadRecorder> mManager;
    std::unique_ptr<DropApp> mApp;
    boost::shared_ptr<ZWindow> mWindow;
};

} // namespace

TEST_F(WindowDrop, TwoDroppedFilesOpenOnlyTheFirstUnderTheCopyCursor)
{
    const std::string first = Write("first.aif");
    const std::string second = Write("second.aif");
    ASSERT_TRUE(mWindow->IsEnabledAsDropTarget());
    EXPECT_EQ(input::DropFiles(At(*mWindow, 50, 50), {first, second}), noErr);
    EXPECT_EQ(mManager->mLoaded, std::vector<std::string>{first});
    EXPECT_EQ(mManager->mCursors, std::vector<int32_t>{kThemeCopyArrowCursor});
    // Leaving the window restores the arrow and forgets the drag.
    EXPECT_EQ(input::CurrentCursor().id, kThemeArrowCursor);
    EXPECT_FALSE(mWindow->IsDragAccepted());
}

TEST_F(WindowDrop, WhatTheWindowCannotOpenIsRefused)
{
    const std::string sound = Write("take.wav");
    const std::string song = Write("song.aif");
    auto plain = MakeWindow("false", 300, 60);
    struct Case
    {
        const char* what;
        std::function<OSErr()> drop;
        OSErr expected;
    };
    const Case cases[] = {
        {"a file of a type the manager does not list",
         [&] { return input::DropFiles(At(*mWindow, 20, 20), {sound}); }, -128},
        {"text", [&] { return input::DropFlavor(At(*mWindow, 20, 20), platform::FourCC("TEXT"), "hello"); },
         -128},
        {"a drag still in the window it started from",
         [&] { return input::DropFiles(At(*mWindow, 20, 20), {song}, kDragInsideSenderWindow); }, -128},
        {"a window that takes no drops", [&] { return input::DropFiles(At(*plain, 20, 20), {song}); },
         dragNotAcceptedErr},
        {"no window at all",
         [&] {
             return input::DropFiles(Point{5, 5}, {song});
         },
         dragNotAcceptedErr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.drop(), c.expected);
        EXPECT_TRUE(mManager->mLoaded.empty());
        EXPECT_EQ(input::CurrentCursor().id, kThemeArrowCursor);
    }
}

TEST_F(WindowDrop, PromisedFilesAreMadeWhereTheWindowSaysAndAFailedOneFails)
{
    // An ordinary promise is made on the Desktop, which is created when missing.
    std::string folderSeen = "(not asked)";
    auto makeIn = [&](const std::string& name)
    {
        return [&, name](const std::string& dropFolder, std::string* made) -> OSErr
        {
            folderSeen = dropFolder;
            const std::string where = dropFolder.empty() ? mScratch.Path() : dropFolder;
            *made = where + "/" + name;
            std::ofstream(*made) << "data";
            return noErr;
        };
    };
    EXPECT_EQ(input::DropPromisedFile(At(*mWindow, 30, 30), platform::FourCC("TEXT"), makeIn("a.aif")),
              noErr);
    const std::string desktop = std::filesystem::canonical(mScratch.PathOf("Desktop")).string();
    EXPECT_EQ(folderSeen, desktop);
    ASSERT_EQ(mManager->mLoaded, std::vector<std::string>{desktop + "/a.aif"});

    // A sender-placed promise leaves the drop location alone.
    EXPECT_EQ(input::DropPromisedFile(At(*mWindow, 30, 30), platform::FourCC("rWm1"), makeIn("b.aif")),
              noErr);
    EXPECT_EQ(folderSeen, "");
    ASSERT_EQ(mManager->mLoaded.size(), 2u);
    EXPECT_EQ(mManager->mLoaded[1], std::filesystem::canonical(mScratch.PathOf("b.aif")).string());

    // A sender that names a file it never wrote: the drop failed and is reported as failed.
    auto notWritten = [&](const std::string&, std::string* made) -> OSErr
    {
        *made = mScratch.PathOf("never.aif");
        return noErr;
    };
    EXPECT_EQ(input::DropPromisedFile(At(*mWindow, 30, 30), platform::FourCC("rWm1"), notWritten), fnfErr);
    // A sender that cannot make the file at all passes its error on.
    auto refuses = [](const std::string&, std::string*) -> OSErr { return dskFulErr; };
    EXPECT_EQ(input::DropPromisedFile(At(*mWindow, 30, 30), platform::FourCC("rWm1"), refuses), dskFulErr);
    EXPECT_EQ(mManager->mLoaded.size(), 2u);
}

TEST_F(WindowDrop, TheHandlersAreInstalledOnceAndGoWithTheWindow)
{
    const std::string song = Write("song.aif");
    const Point inside = At(*mWindow, 20, 20);
    mWindow->EnableAsDropTarget(); // a second time: still one pair of handlers
    EXPECT_EQ(input::DropFiles(inside, {song}), noErr);
    EXPECT_EQ(mManager->mLoaded.size(), 1u);

    mWindow->DisableAsDropTarget();
    EXPECT_FALSE(mWindow->IsEnabledAsDropTarget());
    mWindow->DisableAsDropTarget(); // not a drop target: nothing
    EXPECT_EQ(input::DropFiles(inside, {song}), dragNotAcceptedErr);

    mWindow->EnableAsDropTarget();
    EXPECT_EQ(input::DropFiles(inside, {song}), noErr);
    mWindow.reset();
    EXPECT_EQ(input::DropFiles(inside, {song}), dragNotAcceptedErr);
    EXPECT_EQ(mManager->mLoaded.size(), 2u);
}
