// The real Zeph binary on a private JACK server (jackd -d dummy), as a Linux user meets it. A first
// start without a server saves "Default Output" as the output device; the next start, with the server
// running, still takes the audio driver: one JACK client named "Zeph" with two outputs and two inputs,
// its outputs connected to the server's physical playback ports and its inputs to the physical capture
// ports. That start opens a sound file: the X window's title names it ("sine.wav - Zeph"), marks it
// after an edit ("*sine.wav - Zeph") and drops the mark when it is saved. File > Quit (Command-Q) then
// closes the client itself before the process ends: the server's log shows the client's own close
// request for it, not a client that vanished with its process. Last, a first launch with the server
// running: "Yes" to the welcome shows the driver's control panel with the server's rate, its buffer
// size and the ports' connections, without "Unable to access device settings."; a buffer size chosen
// there is the server's afterwards, and the playback dialog follows.
// Driven by real X input (XTest); exits 77 (skipped) without a display, XTest or jackd.
//   zeph_live_jack_check ZEPH_BINARY

#include "live_check.h"
#include "tests/editor/jack_server.h"
#include "xtest_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <jack/jack.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

struct Folders
{
    std::string home, config, runtime;
};

// Starts Zeph, opening `document` when one is given; a first launch (no preferences file) when asked,
// with the record of its dialogs in `layout` when one is named.
pid_t Start(const char* binary, const Folders& f, const std::string& document = {}, bool firstLaunch = false,
            const std::string& layout = {})
{
    if (!firstLaunch)
        MarkLaunchedBefore(f.config);
    pid_t child = fork();
    if (child == 0)
    {
        setenv("HOME", f.home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", f.config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", f.runtime.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        if (!layout.empty())
            setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
        if (document.empty())
            execl(binary, binary, static_cast<char*>(nullptr));
        else
            execl(binary, binary, document.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

bool WaitFor(double seconds, const std::function<bool()>& condition)
{
    for (double waited = 0; waited < seconds; waited += 0.1)
    {
        if (condition())
            return true;
        Sleep(0.1);
    }
    return condition();
}

// Quits as a person does: Escape takes away the open dialog a start may show, Command-Q (Control-Q
// here) quits. Repeated until the process has ended, since the keys may come before the editor reads
// them; true with the exit status when it ended within a minute.
bool Quit(pid_t child, int* status)
{
    for (int round = 0; round < 30; ++round)
    {
        xtest::Key(sDisplay, XK_Escape);
        xtest::Pause(0.5);
        xtest::Key(sDisplay, XK_q, {XK_Control_L});
        for (int i = 0; i < 15; ++i)
        {
            if (waitpid(child, status, WNOHANG) == child)
                return true;
            Sleep(0.1);
        }
    }
    return false;
}

// The server's ports and their connections, as one client of this check sees them.
struct Graph
{
    std::vector<std::string> ports;
    std::set<std::pair<std::string, std::string>> links; // (from output, to input)
};

Graph ReadGraph()
{
    Graph g;
    jack_status_t status;
    jack_client_t* c = jack_client_open("zeph_look", JackNoStartServer, &status);
    if (!c)
        return g;
    if (const char** names = jack_get_ports(c, nullptr, nullptr, 0))
    {
        for (int i = 0; names[i]; ++i)
        {
            g.ports.emplace_back(names[i]);
            jack_port_t* port = jack_port_by_name(c, names[i]);
            if (!port || !(jack_port_flags(port) & JackPortIsOutput))
                continue;
            if (const char** to = jack_port_get_all_connections(c, port))
            {
                for (int k = 0; to[k]; ++k)
                    g.links.emplace(names[i], to[k]);
                jack_free(to);
            }
        }
        jack_free(names);
    }
    jack_client_close(c);
    return g;
}

// The title of the editor's X window (XFetchName), found again each time: the display library may make
// the window anew while the program starts.
std::string ZephTitle()
{
    const Window w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
    return w ? WindowTitle(w) : std::string();
}

// Waits up to `seconds` for the title; the last one read.
std::string WaitForTitle(double seconds, const std::string& expected)
{
    std::string title;
    WaitFor(seconds, [&] { return (title = ZephTitle()) == expected; });
    return title;
}

// The server's buffer size, as a client of this check reads it; 0 when none can be opened.
int ServerBufferSize()
{
    jack_status_t status;
    jack_client_t* c = jack_client_open("zeph_look", JackNoStartServer, &status);
    if (!c)
        return 0;
    const int frames = int(jack_get_buffer_size(c));
    jack_client_close(c);
    return frames;
}

bool FileHolds(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(text) != std::string::npos;
}

// The first launch with the server running: "Yes" to the welcome runs the hardware settings, which
// show the driver's control panel; 512 frames chosen in its buffer-size pop-up and OK make the server's
// period 512 frames; the playback dialog follows. An empty answer when all went so.
std::string FirstLaunchSetUp(const char* binary, const Folders& f, const std::string& layout, pid_t* child)
{
    *child = Start(binary, f, {}, true, layout);
    if (!WaitFor(180, [&] { return FileHolds(layout, "Welcome to Zeph™!"); }))
        return "the first launch showed no welcome alert";
    RecordedDialog panel;
    // Return answers the welcome's default button, "Yes".
    for (int attempt = 0; attempt < 5 && !LastRecordedDialog(layout, "JACK Settings", &panel); ++attempt)
    {
        xtest::Key(sDisplay, XK_Return);
        WaitFor(20, [&] { return LastRecordedDialog(layout, "JACK Settings", &panel); });
    }
    if (FileHolds(layout, "Unable to access device settings."))
        return "\"Yes\" to the welcome said \"Unable to access device settings.\" under JACK";
    if (!LastRecordedDialog(layout, "JACK Settings", &panel))
        return "\"Yes\" to the welcome showed no \"JACK Settings\" panel of the driver";
    const RecordedItem* rate = panel.Item(3);
    const RecordedItem* size = panel.Item(5);
    const RecordedItem* port = panel.Item(7);
    if (!rate || rate->text != "Sample rate: 48000 Hz")
        return "expected the panel to show \"Sample rate: 48000 Hz\" (the server's -r 48000), found \"" +
               (rate ? rate->text : std::string("no item")) + "\"";
    if (!size || size->text != "256 frames")
        return "expected the panel's buffer size \"256 frames\" (the server's -p 256), found \"" +
               (size ? size->text : std::string("no item")) + "\"";
    if (!port || port->text != "out_1: system:playback_1")
        return "expected the panel to show \"out_1: system:playback_1\", found \"" +
               (port ? port->text : std::string("no item")) + "\"";
    // The pop-up opens with 256 under the pointer; the next row down is 512.
    int x = 0, y = 0;
    panel.ItemCentre(5, &x, &y);
    const Window w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
    xtest::Drag(sDisplay, w, x, y, x, y + 18);
    xtest::Pause(0.5);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitFor(30, [] { return ServerBufferSize() == 512; }))
        return "expected the server's buffer size 512 after choosing \"512 frames\" in the panel, found " +
               std::to_string(ServerBufferSize());
    if (!WaitForDialogRecord(layout, "dialog", "CoreAudio Playback"))
        return "the playback dialog did not follow the panel";
    if (FileHolds(layout, "Unable to access device settings."))
        return "the panel's OK was followed by \"Unable to access device settings.\"";
    return {};
}

// The clients owning the ports: the part of each port name before the colon.
std::set<std::string> Clients(const Graph& g)
{
    std::set<std::string> clients;
    for (const std::string& p : g.ports)
        clients.insert(p.substr(0, p.find(':')));
    return clients;
}

int Check(const char* binary, const std::string& temp)
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed (tools/bootstrap installs jackd2): the check is skipped\n");
        return 77;
    }
    sDisplay = XOpenDisplay(nullptr);
    if (!sDisplay || !xtest::Available(sDisplay))
    {
        std::printf("no X display with XTest: the check is skipped\n");
        return 77;
    }
    XSetErrorHandler(IgnoreXErrors);
    const Folders f{temp + "/home", temp + "/config", temp + "/runtime"};
    for (const std::string& d : {f.home, f.config, f.runtime})
        fs::create_directories(d);
    fs::permissions(f.runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

    // A first start with no server to reach: the Sound Manager's default device, saved at quit.
    setenv("JACK_DEFAULT_SERVER", ("zeph_no_server_" + std::to_string(getpid())).c_str(), 1);
    pid_t child = Start(binary, f);
    if (!WaitForZephWindow())
        return Fail(child, "Zeph's window did not appear within 20 seconds (start without a server)");
    int status = 0;
    if (!Quit(child, &status))
        return Fail(child, "Zeph did not quit on Command-Q (start without a server)");
    const std::string prefs = f.config + "/Zeph 5.0 Preferences";
    std::ifstream saved(prefs, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    if (bytes.find("Default Output") == std::string::npos)
        return Fail(
            -1,
            "the first start saved no \"Default Output\" in its preferences: this check's premise is gone");

    // The private server, then the second start.
    const std::string log = temp + "/jackd.log";
    jack_server::Server server(jackd, 48000, 256, log);
    if (!server.Ready())
        return Fail(-1, "the private JACK server did not come up");
    const std::string sine = f.home + "/sine.wav";
    WriteSineWave(sine, 1, 44100, 8000.0);
    child = Start(binary, f, sine);
    if (!WaitFor(40,
                 []
                 {
                     const Graph g = ReadGraph();
                     return std::find(g.ports.begin(), g.ports.end(), "Zeph:out_1") != g.ports.end();
                 }))
        return Fail(child,
                    "expected the audio driver chosen at start-up (port \"Zeph:out_1\" on the server): none "
                    "within 40 seconds");
    const std::set<std::pair<std::string, std::string>> expected = {
        {"Zeph:out_1", "system:playback_1"},
        {"Zeph:out_2", "system:playback_2"},
        {"system:capture_1", "Zeph:in_1"},
        {"system:capture_2", "Zeph:in_2"},
    };
    Graph g;
    WaitFor(10,
            [&]
            {
                g = ReadGraph();
                return g.links == expected;
            });
    if (g.links != expected)
    {
        std::string found;
        for (const auto& [from, to] : g.links)
            found += " " + from + "->" + to;
        return Fail(child,
                    ("expected the driver's ports connected to the physical ports, found:" + found).c_str());
    }
    const std::set<std::string> clients = Clients(g);
    if (clients != std::set<std::string>{"system", "Zeph"})
    {
        std::string found;
        for (const std::string& c : clients)
            found += " \"" + c + "\"";
        return Fail(
            child,
            ("expected one client of the editor, \"Zeph\", beside the server's own; found:" + found).c_str());
    }
    std::vector<std::string> ours;
    for (const std::string& p : g.ports)
        if (p.rfind("Zeph:", 0) == 0)
            ours.push_back(p);
    std::sort(ours.begin(), ours.end());
    if (ours != std::vector<std::string>{"Zeph:in_1", "Zeph:in_2", "Zeph:out_1", "Zeph:out_2"})
        return Fail(child, "expected the client's ports Zeph:in_1, Zeph:in_2, Zeph:out_1 and Zeph:out_2");

    // The window's title on the desktop: the document's name, marked after an edit (Select All, Copy,
    // Paste over the selection) until Save.
    std::string title = WaitForTitle(120, "sine.wav - Zeph");
    if (title != "sine.wav - Zeph")
        return Fail(child, ("expected the X window titled \"sine.wav - Zeph\" with the file open, found \"" +
                            title + "\"")
                               .c_str());
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::Pause(0.3);
    xtest::Key(sDisplay, XK_c, {XK_Control_L});
    xtest::Pause(0.3);
    xtest::Key(sDisplay, XK_v, {XK_Control_L});
    title = WaitForTitle(30, "*sine.wav - Zeph");
    if (title != "*sine.wav - Zeph")
        return Fail(child, ("expected the X window titled \"*sine.wav - Zeph\" after an edit, found \"" +
                            title + "\"")
                               .c_str());
    xtest::Key(sDisplay, XK_s, {XK_Control_L});
    title = WaitForTitle(30, "sine.wav - Zeph");
    if (title != "sine.wav - Zeph")
        return Fail(child, ("expected the X window titled \"sine.wav - Zeph\" again after Save, found \"" +
                            title + "\"")
                               .c_str());

    if (!Quit(child, &status))
        return Fail(child, "Zeph did not quit on Command-Q (start with a server)");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail(-1, ("expected exit status 0, found " + std::to_string(status)).c_str());
    std::string why;
    if (!jack_server::ClosedByItself(log, "Zeph", &why))
        return Fail(-1, why.c_str());

    // A first launch with the server running, its preferences folder new.
    const Folders first{temp + "/home", temp + "/first-config", temp + "/runtime"};
    fs::create_directories(first.config);
    const std::string layout = temp + "/dialogs.txt";
    if (const std::string failed = FirstLaunchSetUp(binary, first, layout, &child); !failed.empty())
        return Fail(child, failed.c_str());
    if (!Quit(child, &status))
        return Fail(child, "Zeph did not quit on Command-Q after the first launch's set-up");
    std::printf(
        "live JACK check: driver chosen over the saved default, one client \"Zeph\" connected to the "
        "physical ports, the window titled after the document and its edit, closed by itself at quit; "
        "the first launch's set-up showed the driver's panel and set the server's buffer size\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_live_jack_check ZEPH_BINARY\n");
        return 2;
    }
    const std::string temp =
        (fs::temp_directory_path() / ("zeph_live_jack_" + std::to_string(getpid()))).string();
    const int result = Check(argv[1], temp);
    fs::remove_all(temp);
    return result;
}
