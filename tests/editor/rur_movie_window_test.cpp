// The movie's dialogs and window on the headless screen, driven by clicks: the track chooser of a
// movie with two sound tracks (OK only with a row chosen, a double click opens that track, Cancel
// opens nothing), and the movie window of an opened movie (its menu items, its sizes, the picture
// kept at the document's selection, and its end with the document).

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_menubar.h"
#include "editor/shell/rur_open.h"
#include "editor/windows/rur_movie_window.h"
#include "modal_script.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Lists.h"
#include "platform/toolbox/Menus.h"
#include "shell_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace test = platform::toolbox::test;

namespace
{

int RunFFmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "QuickTime™ Document Sound Tracks" as the window title holds it, in Mac Roman.
const std::string kChooserTitle = "QuickTime\xAA Document Sound Tracks";

class MovieDialogs : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        // Three seconds of picture with a 44.1 kHz PCM track and a 48 kHz IMA 4:1 track.
        ASSERT_EQ(RunFFmpeg({"-f",
                             "lavfi",
                             "-i",
                             "testsrc=size=160x120:rate=10:duration=3",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=frequency=440:duration=3",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=frequency=880:duration=3:sample_rate=48000",
                             "-map",
                             "0:v",
                             "-map",
                             "1:a",
                             "-map",
                             "2:a",
                             "-c:v",
                             "mpeg4",
                             "-c:a:0",
                             "pcm_s16be",
                             "-c:a:1",
                             "adpcm_ima_qt",
                             mPath + "/two.mov"}),
                  0);
    }
    void TearDown() override
    {
        RUR_DisposeMovieWindow(); // the screen goes with the test
        ShellFixture::TearDown();
    }
    Boolean Open(const char* name)
    {
        StandardFileReply reply{};
        reply.sfGood = 1;
        FSMakeFSSpec(
            mVRefNum, mDirID,
            reinterpret_cast<const uint8_t*>((std::string(1, char(std::strlen(name))) + name).c_str()),
            &reply.sfFile);
        return OpenAudio(reply, 0, nullptr, 0);
    }
    static std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        ListBounds bounds{};
        GetListDataBounds(theList, &bounds);
        for (int16_t r = 0; r < bounds.bottom; ++r)
        {
            char text[512];
            int16_t n = sizeof text;
            LGetCell(text, &n, Cell{r, 0}, theList);
            rows.emplace_back(text, size_t(n));
        }
        return rows;
    }
    static Point RowPoint(DialogRef d, int row)
    {
        Rect cell{};
        LRect(&cell, Cell{int16_t(row), 0}, theList);
        Rect content;
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        return Point{int16_t(content.top + cell.top + 4), int16_t(content.left + cell.left + 20)};
    }
    static bool Active(DialogRef d, DialogItemIndex item)
    {
        ControlRef c = nullptr;
        GetDialogItemAsControl(d, item, &c);
        return c && IsControlActive(c);
    }
};

} // namespace

// The rows name each sound track by its ID (the video is track 1), channels, size, rate and coding;
// OK waits for a row; a double click on the second row opens the 48 kHz track.
TEST_F(MovieDialogs, TheChooserOpensTheDoubleClickedTrack)
{
    std::vector<std::string> rows;
    bool okAtFirst = true;
    const size_t ran = PlayModal(kChooserTitle,
                                 {[&](DialogRef d)
                                  {
                                      rows = Rows();
                                      okAtFirst = Active(d, 1);
                                      test::Click(RowPoint(d, 1));
                                      test::Click(RowPoint(d, 1));
                                      return true;
                                  }},
                                 [&] { EXPECT_TRUE(Open("two.mov")); });
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(rows, (std::vector<std::string>{"Track 2 Mono 16-bit 44100Hz twos",
                                              "Track 3 Mono 16-bit 48000Hz IMA 4:1"}));
    EXPECT_FALSE(okAtFirst);
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(gafmWin[0].editList->rate, 48000.0);
    EXPECT_EQ(gafmWin[0].movieVideoTrack, 3);
}

// Cancel opens nothing and says nothing.
TEST_F(MovieDialogs, CancellingTheChooserOpensNothing)
{
    const size_t ran = PlayModal(kChooserTitle,
                                 {[&](DialogRef d)
                                  {
                                      test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                      return true;
                                  }},
                                 [&] { EXPECT_FALSE(Open("two.mov")); });
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(numRURWin, 0);
    EXPECT_TRUE(AlertTitles().empty());
}

// The opened movie shows in the movie window: its menu items come on, the sizes set the window's
// size from the movie's 160 x 120, the picture stands at the document's selection (1.5 s is 900 in
// the movie's time scale of 600), and closing the document ends the movie and greys the items again.
TEST_F(MovieDialogs, TheMovieWindowFollowsItsDocument)
{
    PlayModal(kChooserTitle,
              {[&](DialogRef d)
               {
                   test::Click(RowPoint(d, 0));
                   test::Click(BoxCentre(GlobalItemBox(d, 1)));
                   return true;
               }},
              [&] { EXPECT_TRUE(Open("two.mov")); });
    ASSERT_EQ(numRURWin, 1);
    ASSERT_NE(gMovie, nullptr);
    EXPECT_TRUE(ThePreferences().gShowMovie);
    RUR_MaintainMenus();
    EXPECT_TRUE(IsMenuItemEnabled(RUR_Menu(kOptionsMenuID), 22));
    EXPECT_TRUE(IsMenuItemEnabled(RUR_Menu(kWindowMenuID), 4));
    const struct
    {
        int16_t item;
        int16_t width, height;
    } sizes[] = {{4, 320, 240}, {2, 80, 60}, {3, 160, 120}};
    for (const auto& s : sizes)
    {
        DoCommand(int32_t(kMovieMenuID) << 16 | s.item);
        Rect port{};
        GetWindowPortBounds(gMovieWindow, &port);
        EXPECT_EQ(port.right - port.left, s.width) << s.item;
        EXPECT_EQ(port.bottom - port.top, s.height) << s.item;
    }
    gafmWin[0].selStart = gafmWin[0].selEnd = 66150;
    RUR_MovieFollow();
    EXPECT_EQ(RUR_MovieShownTime(), 900);
    RUR_WinKill(0, 1, 1, 1);
    EXPECT_EQ(gMovie, nullptr);
    EXPECT_FALSE(ThePreferences().gShowMovie);
    RUR_MaintainMenus();
    EXPECT_FALSE(IsMenuItemEnabled(RUR_Menu(kOptionsMenuID), 22));
    EXPECT_FALSE(IsMenuItemEnabled(RUR_Menu(kWindowMenuID), 4));
}

// The movie window's zoom box, clicked through the main loop, steps its size: natural, double, natural;
// with Option half, and a plain click back to natural. A click on the picture brings the window
// forward; Window > Movie carries the check mark while the window shows, and its close box clears it.
TEST_F(MovieDialogs, TheZoomBoxStepsTheMovieAndWindowMovieFollowsTheWindow)
{
    PlayModal(kChooserTitle,
              {[&](DialogRef d)
               {
                   test::Click(RowPoint(d, 0));
                   test::Click(BoxCentre(GlobalItemBox(d, 1)));
                   return true;
               }},
              [&] { EXPECT_TRUE(Open("two.mov")); });
    ASSERT_NE(gMovieWindow, nullptr);
    auto mark = []
    {
        RUR_MaintainMenus();
        CharParameter c = 0;
        GetItemMark(RUR_Menu(kWindowMenuID), 4, &c);
        return c != 0;
    };
    EXPECT_TRUE(mark());
    auto zoom = [](EventModifiers modifiers)
    {
        Rect box{};
        GetWindowBounds(gMovieWindow, kWindowZoomBoxRgn, &box);
        EXPECT_LT(box.left, box.right) << "the movie window has a zoom box";
        test::Click(BoxCentre(box), modifiers);
        for (int i = 0; i < 6; ++i)
            MainEvent();
        Rect port{};
        GetWindowPortBounds(gMovieWindow, &port);
        return std::make_pair(port.right - port.left, port.bottom - port.top);
    };
    // The picture is 160 x 120.
    EXPECT_EQ(zoom(0), std::make_pair(320, 240));
    EXPECT_EQ(zoom(0), std::make_pair(160, 120));
    EXPECT_EQ(zoom(optionKey), std::make_pair(80, 60));
    EXPECT_EQ(zoom(0), std::make_pair(160, 120));
    // A click on the picture brings the window forward (the document's window had come over its title).
    Rect content{};
    GetWindowBounds(gMovieWindow, kWindowContentRgn, &content);
    test::Click(BoxCentre(content));
    for (int i = 0; i < 6; ++i)
        MainEvent();
    EXPECT_EQ(FrontWindow(), gMovieWindow);
    Rect close{};
    GetWindowBounds(gMovieWindow, kWindowCloseBoxRgn, &close);
    test::Click(BoxCentre(close));
    for (int i = 0; i < 6; ++i)
        MainEvent();
    EXPECT_FALSE(ThePreferences().gShowMovie);
    EXPECT_FALSE(mark());
    RUR_WinKill(0, 1, 1, 1);
}
