// Guess Tempo on the real application by real X input (XTest): sox writes a mono 16-bit WAVE of 16
// clicks half a second apart (120 beats per minute), Zeph opens it, Command-A selects it all and
// Action > Guess Tempo... is chosen from the menu bar. The threshold detection marks the clicks and the
// alert must say "The tempo is 120.00 beats per minute.", read from the program's own record of its
// dialogs (ZEPH_DIALOG_LAYOUT), which lists each dialog's items with their texts. Exits 77 (skipped)
// without a display, XTest or sox.
//   zeph_live_guesstempo_check ZEPH_BINARY RESOURCES_DIR OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

using namespace live_check;

// The centre of a menu's item, from the MENU resource the program loads: below the 22-pixel bar and
// the menu's 4-pixel top margin, 18 pixels an item and 8 a separator. -1 when the text is not there.
int MenuItemY(const std::string& resources, int menuID, const std::string& text)
{
    std::ifstream in(resources + "/MENU/" + std::to_string(menuID) + ".txt");
    std::string line;
    int y = 22 + 4;
    while (std::getline(in, line))
    {
        if (line.rfind("separator", 0) == 0)
            y += 8;
        else if (line.rfind("item ", 0) == 0)
        {
            if (line.find("\"" + text) != std::string::npos)
                return y + 9;
            y += 18;
        }
    }
    return -1;
}

bool Holds(const std::string& layout, const std::string& text)
{
    std::ifstream in(layout);
    std::string line;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool WaitFor(const std::string& layout, const std::string& text)
{
    for (int i = 0; i < 300; ++i)
    {
        if (Holds(layout, text))
            return true;
        Sleep(0.1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zeph_live_guesstempo_check ZEPH_BINARY RESOURCES_DIR OUTPUT_PNG\n");
        return 2;
    }
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        return 77;
    if (!OpenXTestDisplay())
        return 77;
    const int guessY = MenuItemY(argv[2], 132, "Guess Tempo");
    if (guessY < 0)
        return Fail(0, "no Guess Tempo item in the Action menu's resource");
    char pattern[] = "/tmp/zeph-live-tempo-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/clicks.wav";
    // A click: 0.05 s of a 1 kHz tone at half scale after 0.1 s of silence, then 0.35 s of silence.
    const std::string make = "sox -n -r 44100 -b 16 -c 1 \"" + wave +
                             "\" synth 0.05 sine 1000 vol 0.5 pad 0.1 0.35 repeat 15 2>/dev/null";
    if (std::system(make.c_str()) != 0)
        return Fail(0, "sox did not write the test file");

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // Action is the menu bar's fourth title.
    constexpr int kAction = 174;
    const std::string expected = "The tempo is 120.00 beats per minute.";
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt)
    {
        xtest::Key(sDisplay, XK_a, {XK_Control_L});
        Sleep(0.5);
        ChooseMenuItem(w, kAction, guessY);
        shown = WaitFor(layout, expected);
    }
    xtest::Grab(sDisplay, w).SavePng(argv[3]);
    if (!shown)
        return Fail(child, "Action > Guess Tempo... showed no alert naming 120.00 beats per minute");
    xtest::Key(sDisplay, XK_Return);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
