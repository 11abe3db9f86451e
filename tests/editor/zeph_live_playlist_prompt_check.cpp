// The playlist's unsaved-changes question in the real Zeph application under the live backend, driven
// by real pointer input through the XTest extension. A document is opened from the command line and
// File > New > Playlist Document is chosen: the playlist window shows (its black waveform pane). A new
// playlist is unsaved, so each further File > New > Playlist Document asks first:
//   - Cancel: the question goes and the same playlist stays;
//   - Don't Save: the old playlist closes and a new one opens (its window shows again);
//   - once more: the question shows again (it is recorded as drawn, and its button answers a click),
//     Don't Save, and a new playlist opens;
// and then the program still answers its menus: File > New > Playlist Document asks once more (Cancel).
// Then the playlist window's close box: it closes the playlist, asking first (Don't Save), rather than
// hiding a playlist that every later command would ask about on a window no one sees; File > New >
// Playlist Document then opens a playlist without asking.
// Texts are read from the program's record of its dialogs and sheets (ZEPH_DIALOG_LAYOUT), which a
// sheet enters only once it is drawn on the screen. A failing step leaves its screenshot beside
// SCREENSHOT. Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_playlist_prompt_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_records.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace live_check;

// Places in Zeph's window (1440 x 900, the menu bar along its top): File > New > Playlist Document;
// the playlist window opens at (8 + 16, 108 + 16) with one document open, its waveform pane across
// its width below the control strip.
constexpr int kFileTitleX = 80, kNewRow = 35, kPlaylistItem[2] = {302, 88};
constexpr int kPane[4] = {41, 250, 997, 405}; // x0, y0, x1, y1
// The playlist window's red close box: 7 pixels right of its content's left edge (24) and 17 above its
// top (124), 12 pixels square.
constexpr int kCloseBox[2] = {24 + 7 + 6, 124 - 17 + 6};
const char* const kQuestion = "The playlist Untitled Playlist has unsaved changes.";

// Pixels of the pane's area that are near black: an empty playlist's pane covers it.
bool PaneShown(const xtest::Image& image)
{
    int n = 0;
    for (int y = kPane[1]; y < kPane[3] && y < image.height; ++y)
        for (int x = kPane[0]; x < kPane[2] && x < image.width; ++x)
        {
            const uint32_t p = image.At(x, y);
            n += int(p >> 16) + int((p >> 8) & 0xFF) + int(p & 0xFF) < 30 ? 1 : 0;
        }
    return n > 60000;
}

class PromptCheck
{
public:
    PromptCheck(const char* binary, std::string folder, std::string shot)
        : mBinary(binary), mFolder(std::move(folder)), mShot(std::move(shot)),
          mLayout(mFolder + "/layout.txt")
    {
    }
    int Run();

private:
    // File > New > Playlist Document; with `asks`, waits for the question drawn (a new record past
    // those seen) into *sheet. An empty text when all went as expected, else what did not.
    std::string NewPlaylist(bool asks, Record* sheet);
    // Clicks the sheet's button reading `text` until the record says the sheet closed.
    std::string Answer(const Record& sheet, const std::string& text);
    // Waits for the playlist window's pane drawn.
    std::string WaitForPlaylist(const char* what);

    const char* mBinary;
    std::string mFolder, mShot, mLayout;
    pid_t mChild = -1;
    Window mWindow = 0;
};

std::string PromptCheck::NewPlaylist(bool asks, Record* sheet)
{
    const size_t seen = ReadRecords(mLayout).size();
    if (!ChooseSubmenuItem(mWindow, kFileTitleX, kNewRow, kPlaylistItem[0], kPlaylistItem[1]))
        return "File > New > Playlist Document: a menu or its item did not show";
    if (!asks)
        return {};
    const bool shown =
        WaitUntil(30,
                  [&]
                  {
                      const std::vector<Record> records = ReadRecords(mLayout);
                      for (size_t i = records.size(); i > seen; --i)
                          if (records[i - 1].kind == "dialog" && records[i - 1].Holds(kQuestion))
                          {
                              *sheet = records[i - 1];
                              return true;
                          }
                      return false;
                  });
    if (!shown)
        return "File > New > Playlist Document on an unsaved playlist showed no question about its changes";
    return {};
}

std::string PromptCheck::Answer(const Record& sheet, const std::string& text)
{
    const RecordedItem* button = sheet.ItemReading(text);
    if (!button)
        return "the question has no button \"" + text + "\"";
    const int x = sheet.left + (button->left + button->right) / 2;
    const int y = sheet.top + (button->top + button->bottom) / 2;
    auto closed = [&]
    {
        const std::vector<Record> records = ReadRecords(mLayout);
        for (const Record& now : records)
            if (now.kind == "dialog" && now.title == sheet.title && now.left == sheet.left &&
                now.top == sheet.top && now.closed)
                return true;
        return false;
    };
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        xtest::Click(sDisplay, mWindow, x, y);
        if (WaitUntil(15, closed))
            return {};
    }
    return "the question did not close on a click on \"" + text + "\"";
}

std::string PromptCheck::WaitForPlaylist(const char* what)
{
    xtest::Image image;
    if (WaitUntil(30, [&] { return PaneShown(image = xtest::Grab(sDisplay, mWindow)); }))
        return {};
    return std::string(what) + ": no playlist window showed";
}

int PromptCheck::Run()
{
    const std::string wave = mFolder + "/song.wav";
    WriteSineWave(wave, 2, 88200, 20000);
    setenv("ZEPH_DIALOG_LAYOUT", mLayout.c_str(), 1);
    mChild = StartZeph(mBinary, mFolder + "/config", wave.c_str());
    mWindow = WaitForZephWindow();
    if (!mWindow)
        return Fail(mChild, "Zeph's window did not appear");
    auto fail = [&](const std::string& why)
    {
        xtest::Grab(sDisplay, mWindow).SavePng(mShot + "-failed.png");
        return Fail(mChild, why.c_str());
    };
    if (!WaitForMenuBar(&mWindow))
        return fail("the menu bar never showed");
    if (!WaitUntil(60, [&] { return DocumentToolBarLit(xtest::Grab(sDisplay, mWindow)) >= 20; }))
        return fail("the document window did not show");

    Record sheet;
    if (auto e = NewPlaylist(false, &sheet); !e.empty())
        return fail(e);
    if (auto e = WaitForPlaylist("File > New > Playlist Document"); !e.empty())
        return fail(e);
    std::printf("the first playlist shows\n");

    // Cancel keeps the playlist.
    if (auto e = NewPlaylist(true, &sheet); !e.empty())
        return fail("the first question: " + e);
    if (auto e = Answer(sheet, "Cancel"); !e.empty())
        return fail(e);
    if (auto e = WaitForPlaylist("after Cancel"); !e.empty())
        return fail(e);
    std::printf("Cancel kept the playlist\n");

    // Don't Save closes it and opens a new one, twice over.
    for (int round = 1; round <= 2; ++round)
    {
        if (auto e = NewPlaylist(true, &sheet); !e.empty())
            return fail("question " + std::to_string(round + 1) + ": " + e);
        const int answered = DialogRecordCount(mLayout, "closed", sheet.title);
        if (auto e = Answer(sheet, "Don't Save"); !e.empty())
            return fail(e);
        // The sheet closed: the old playlist went with it; the new one's window shows.
        if (DialogRecordCount(mLayout, "closed", sheet.title) <= answered)
            return fail("Don't Save left the question up");
        if (auto e = WaitForPlaylist("after Don't Save"); !e.empty())
            return fail(e);
        std::printf("Don't Save opened a new playlist (round %d)\n", round);
    }
    // The program still answers: the menu asks about the newest playlist, and Cancel keeps it.
    if (auto e = NewPlaylist(true, &sheet); !e.empty())
        return fail("after two new playlists: " + e);
    if (auto e = Answer(sheet, "Cancel"); !e.empty())
        return fail(e);

    // The window's close box closes the playlist: it asks about the changes, Don't Save closes it, and
    // the next File > New > Playlist Document opens one without asking.
    {
        const size_t seen = ReadRecords(mLayout).size();
        bool asked = false;
        for (int attempt = 0; attempt < 3 && !asked; ++attempt)
        {
            xtest::Click(sDisplay, mWindow, kCloseBox[0], kCloseBox[1]);
            asked = WaitUntil(20,
                              [&]
                              {
                                  const std::vector<Record> records = ReadRecords(mLayout);
                                  for (size_t i = records.size(); i > seen; --i)
                                      if (records[i - 1].kind == "dialog" && records[i - 1].Holds(kQuestion))
                                      {
                                          sheet = records[i - 1];
                                          return true;
                                      }
                                  return false;
                              });
        }
        if (!asked)
            return fail("the playlist window's close box asked nothing about the unsaved playlist");
        if (auto e = Answer(sheet, "Don't Save"); !e.empty())
            return fail(e);
        if (!WaitUntil(30, [&] { return !PaneShown(xtest::Grab(sDisplay, mWindow)); }))
            return fail("Don't Save at the close box left the playlist window up");
        std::printf("the close box closed the playlist\n");
    }
    {
        const size_t seen = ReadRecords(mLayout).size();
        if (auto e = NewPlaylist(false, &sheet); !e.empty())
            return fail(e);
        if (auto e = WaitForPlaylist("File > New > Playlist Document after the close box"); !e.empty())
            return fail(e);
        const std::vector<Record> records = ReadRecords(mLayout);
        for (size_t i = seen; i < records.size(); ++i)
            if (records[i].kind == "dialog" && records[i].Holds(kQuestion))
                return fail("File > New > Playlist Document asked about a playlist that was closed");
    }
    xtest::Grab(sDisplay, mWindow).SavePng(mShot);

    // The playlist is unsaved: the process is ended here rather than asked to quit.
    kill(mChild, SIGTERM);
    int status = 0;
    if (!WaitForExit(mChild, &status, kQuitTenths))
    {
        kill(mChild, SIGKILL);
        waitpid(mChild, &status, 0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_playlist_prompt_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-playlist-prompt-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    PromptCheck check(argv[1], pattern, argv[2]);
    const int result = check.Run();
    if (result == 0)
        std::filesystem::remove_all(pattern);
    else
        std::fprintf(stderr, "kept %s\n", pattern);
    XCloseDisplay(sDisplay);
    return result;
}
