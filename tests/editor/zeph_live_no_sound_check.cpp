// The very first start of the real Zeph binary on a machine with no sound at all: an empty home folder,
// no JACK server running (none of this check's name exists) and no sound card (the display library is
// asked for an audio driver it does not have, so no card answers on any machine), driven only by real
// X input (XTest). "Yes" to the welcome (Return, its default button) must lead to a message in words,
// "No sound output device was found", that names JACK and the missing sound card; the plug-in scan's
// report of the files it could not offer (a VST folder of files that are no plug-ins) shows under
// "Plug-ins Not Offered" once the person is at rest (during the start's alerts, before the play or
// after it); never "Error initializing driver.", a driver dialog or a "Debug Message".
// Then the program works silently: the open dialog that comes up by itself opens a sound file, the
// space bar plays it (the Transport's counter runs through the document), and Command-Q quits with
// status 0. What the program showed is read from its record of its dialogs (ZEPH_DIALOG_LAYOUT) and
// of its Transport's counter (ZEPH_WINDOW_LAYOUT). Exits 77 (skipped) without a display or XTest.
//   zeph_live_no_sound_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/xtest_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

constexpr const char* kWelcome = "Welcome to Zeph™!";
constexpr const char* kNoDevice = "No sound output device was found";
constexpr const char* kReport = "Plug-ins Not Offered";
// The open dialog the start ends with (the dialog record holds it too).
constexpr const char* kOpenDialog = "Open";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A dialog open now by the program's record: its title and its items' texts, one a line. An alert
// has no title: its message is among its texts.
struct Shown
{
    std::string title, text;
    // What the check calls it: its title, else the welcome's or the missing device's message when
    // it shows one, else all its texts.
    std::string Name() const
    {
        if (!title.empty())
            return title;
        for (const char* known : {kWelcome, kNoDevice})
            if (text.find(known) != std::string::npos)
                return known;
        return text;
    }
};

// The dialogs open now: each "dialog TITLE ..." not yet followed by its "closed TITLE", the last
// opened last.
std::vector<Shown> OpenDialogs(const std::string& layout)
{
    std::vector<Shown> open;
    bool inside = false;
    for (const std::string& line : Lines(layout))
    {
        const std::vector<std::string> f = TabFields(line);
        if (f.size() >= 2 && f[0] == "dialog")
        {
            open.push_back({f[1], {}});
            inside = true;
        }
        else if (inside && f[0] == "item" && f.size() > 11 && !f[11].empty())
            open.back().text += (open.back().text.empty() ? "" : "\n") + f[11];
        else if (f[0] == "end")
            inside = false;
        else if (f.size() == 2 && f[0] == "closed")
            for (size_t i = open.size(); i-- > 0;)
                if (open[i].title == f[1])
                {
                    open.erase(open.begin() + long(i));
                    break;
                }
    }
    return open;
}

// The seconds of the Transport's counters drawn so far ("s.0", "mm:ss.fffff"); the largest.
double LatestCounter(const std::string& windowLayout)
{
    double latest = -1.0;
    for (const std::string& line : Lines(windowLayout))
    {
        if (line.rfind("counter\t", 0) != 0)
            continue;
        double seconds = 0.0;
        std::istringstream in(line.substr(8));
        for (std::string part; std::getline(in, part, ':');)
            seconds = seconds * 60.0 + std::atof(part.c_str());
        latest = std::max(latest, seconds);
    }
    return latest;
}

pid_t StartFresh(const char* binary, const std::string& root)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir((root + "/sounds").c_str()) != 0)
            _exit(127);
        setenv("HOME", (root + "/home").c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // No sound card: an audio driver the display library does not have.
        setenv("SDL_AUDIODRIVER", "zeph_no_sound_card", 1);
        // No JACK server: one of a name nobody runs, never started by a client.
        setenv("JACK_DEFAULT_SERVER", ("zeph_no_server_" + std::to_string(getppid())).c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("VST_PATH", (root + "/vst").c_str(), 1);
        setenv("ZEPH_DIALOG_LAYOUT", (root + "/dialogs.txt").c_str(), 1);
        setenv("ZEPH_WINDOW_LAYOUT", (root + "/window.txt").c_str(), 1);
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

int Check(const char* binary, const std::string& root, const std::string& shot)
{
    for (const char* d : {"/home", "/sounds", "/vst"})
        fs::create_directories(root + d);
    // Three seconds of a 441 Hz sine, mono, alone in the folder the open dialog shows.
    WriteSineWave(root + "/sounds/tone.wav", 1, 3 * 44100, 16000);
    // Files that are no plug-ins, more than an alert can name: the scan's report goes to its dialog.
    for (int i = 0; i < 12; ++i)
        std::ofstream(root + "/vst/not a plug-in, number " + std::to_string(i) + ".so") << "not a shared object\n";
    const std::string layout = root + "/dialogs.txt", windowLayout = root + "/window.txt";
    const pid_t child = StartFresh(binary, root);
    Window w = WaitForZephWindow();
    xtest::Image image;
    auto fail = [&](const std::string& why)
    {
        if (w)
            xtest::Grab(sDisplay, w).SavePng(shot);
        std::string dialogs;
        for (const std::string& line : Lines(layout))
            if (line.rfind("dialog\t", 0) == 0 || line.rfind("closed\t", 0) == 0)
                dialogs += "\n  " + line.substr(0, line.find('\t', 7));
        return Fail(child, (why + "; the dialogs shown:" + dialogs).c_str());
    };
    if (!w)
        return fail("Zeph's window did not appear");

    // Each alert of the start is answered with Return (its default button) as it comes, again when it
    // has not gone ten seconds later, until the open dialog is up with nothing over it.
    std::map<std::string, int> answered;
    bool dialogUp = false;
    for (double waited = 0; waited < 300 && !dialogUp; waited += 0.5)
    {
        const std::vector<Shown> open = OpenDialogs(layout);
        if (!open.empty() && open.back().Name() != kOpenDialog)
        {
            const std::string front = open.back().Name();
            if (front != kWelcome && front != kNoDevice && front != kReport)
                return fail("expected only the welcome, \"" + std::string(kNoDevice) + "\" and the scan's \"" +
                            kReport + "\"; \"" + front + "\" came up");
            // What the alert says.
            if (front == kNoDevice)
                for (const char* said : {"JACK is not running", "no sound card answers", "play silently"})
                    if (open.back().text.find(said) == std::string::npos)
                        return fail("expected \"" + std::string(kNoDevice) + "\" to say \"" + said +
                                    "\"; it says: " + open.back().text);
            const std::string title = open.back().title;
            const int closed = DialogRecordCount(layout, "closed", title);
            xtest::Key(sDisplay, XK_Return);
            ++answered[front];
            WaitUntil(10, [&] { return DialogRecordCount(layout, "closed", title) > closed; });
            continue;
        }
        if (answered[kWelcome] > 0)
        {
            image = xtest::Grab(sDisplay, w);
            dialogUp = image.width > 0 && FileDialogShown(image);
        }
        Sleep(0.5);
    }
    if (answered[kWelcome] == 0)
        return fail("the first start showed no welcome");
    if (answered[kNoDevice] == 0)
        return fail("\"Yes\" to the welcome did not say \"" + std::string(kNoDevice) + "\"");
    if (!dialogUp)
        return fail("the open dialog did not come up by itself after the start's alerts");

    // The file's row, then the default button, Open.
    const int top = ListTop(image);
    sFirstRowY = top + 10;
    if (!ClickUntil(w, kRowX, sFirstRowY, false, [](const xtest::Image& i) { return RowChosen(i, 0); }, &image))
        return fail("a click on the file's row did not choose it");
    const auto [openX, openY] = DefaultButton(image);
    xtest::Click(sDisplay, w, openX, openY);
    if (!WaitForDocumentShown(&w))
        return fail("the chosen file did not open in a document window");

    // The scan's report, when it is the dialog in front, answered with Return (its default button).
    auto reportInFront = [&]
    {
        const std::vector<Shown> open = OpenDialogs(layout);
        return !open.empty() && open.back().Name() == kReport;
    };
    auto answerReport = [&]
    {
        const std::string title = OpenDialogs(layout).back().title;
        const int closed = DialogRecordCount(layout, "closed", title);
        xtest::Key(sDisplay, XK_Return);
        WaitUntil(10, [&] { return DialogRecordCount(layout, "closed", title) > closed; });
    };

    // The space bar plays it through the silent device: the counter runs to its end. The report may
    // come up once the document is open and the person at rest, before the play: then it takes the
    // space bar, so the wait ends when it shows, and it is answered before the space bar is pressed
    // (again).
    xtest::Move(sDisplay, w, 720, 450);
    double latest = -1.0;
    for (int attempt = 0; attempt < 3 && latest < 2.5; ++attempt)
    {
        if (reportInFront())
            answerReport();
        xtest::Key(sDisplay, XK_space);
        WaitUntil(30, [&] { return (latest = LatestCounter(windowLayout)) >= 2.5 || reportInFront(); });
    }
    if (latest < 2.5)
        return fail("expected the space bar to play the three-second document silently, its counter running "
                    "through it; the counter reached " +
                    std::to_string(latest) + " s");
    // The scan's report waits for a moment when the person is at rest and nothing plays: when the
    // start's alerts and the open dialog left it none, it comes after the play, and is answered.
    if (!DialogRecorded(layout, "dialog", kReport))
        WaitUntil(30, [&] { return DialogRecorded(layout, "dialog", kReport); });
    if (reportInFront())
        answerReport();
    if (!OpenDialogs(layout).empty())
        return fail("a dialog is open after the play: \"" + OpenDialogs(layout).back().Name() + "\"");

    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    if (!WaitForExit(child, &status, 1500))
        return fail("Command-Q did not quit");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("Zeph exited with status " + std::to_string(status));

    const std::string record = ReadAll(layout);
    if (record.find("Error initializing driver.") != std::string::npos)
        return fail("\"Error initializing driver.\" was shown");
    if (DialogRecorded(layout, "dialog", "Debug Message"))
        return fail("a \"Debug Message\" was shown");
    if (DialogRecorded(layout, "dialog", "CoreAudio Playback"))
        return fail("the driver's playback dialog was shown with no device for it");
    if (!DialogRecorded(layout, "dialog", kReport))
        return fail("the scan's report of the files that are no plug-ins did not show under \"" +
                    std::string(kReport) + "\"");
    std::printf("first start with no sound: \"Yes\" said \"%s\" in words, the scan's report came as \"%s\", the "
                "file opened and played silently to %.2f s, no driver error, no \"Debug Message\"\n",
                kNoDevice, kReport, latest);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_no_sound_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-no-sound-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string binary = fs::absolute(argv[1]).string(); // Zeph starts in another folder
    const int result = Check(binary.c_str(), pattern, argv[2]);
    fs::remove_all(pattern);
    return result;
}
