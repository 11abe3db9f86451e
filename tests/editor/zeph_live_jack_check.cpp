// The real Zeph binary on a private JACK server (jackd -d dummy), as a Linux user meets it. A first
// start without a server saves "Default Output" as the output device; the next start, with the server
// running, still takes the audio driver: one JACK client named "Zeph" with two outputs and two inputs,
// its outputs connected to the server's physical playback ports and its inputs to the physical capture
// ports. File > Quit (Command-Q) then closes the client itself before the process ends: the server's
// log shows the client's own close request for it, not a client that vanished with its process.
// Driven by real X input (XTest); exits 77 (skipped) without a display, XTest or jackd.
//   zeph_live_jack_check ZEPH_BINARY

#include "live_check.h"
#include "tests/editor/jack_server.h"
#include "xtest_input.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

pid_t Start(const char* binary, const Folders& f)
{
    MarkLaunchedBefore(f.config);
    pid_t child = fork();
    if (child == 0)
    {
        setenv("HOME", f.home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", f.config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", f.runtime.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        execl(binary, binary, static_cast<char*>(nullptr));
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
        return Fail(-1, "the first start saved no \"Default Output\" in its preferences: this check's premise is gone");

    // The private server, then the second start.
    const std::string log = temp + "/jackd.log";
    jack_server::Server server(jackd, 48000, 256, log);
    if (!server.Ready())
        return Fail(-1, "the private JACK server did not come up");
    child = Start(binary, f);
    if (!WaitFor(40, [] {
            const Graph g = ReadGraph();
            return std::find(g.ports.begin(), g.ports.end(), "Zeph:out_1") != g.ports.end();
        }))
        return Fail(child, "expected the audio driver chosen at start-up (port \"Zeph:out_1\" on the server): none "
                           "within 40 seconds");
    const std::set<std::pair<std::string, std::string>> expected = {
        {"Zeph:out_1", "system:playback_1"},
        {"Zeph:out_2", "system:playback_2"},
        {"system:capture_1", "Zeph:in_1"},
        {"system:capture_2", "Zeph:in_2"},
    };
    Graph g;
    WaitFor(10, [&] {
        g = ReadGraph();
        return g.links == expected;
    });
    if (g.links != expected)
    {
        std::string found;
        for (const auto& [from, to] : g.links)
            found += " " + from + "->" + to;
        return Fail(child, ("expected the driver's ports connected to the physical ports, found:" + found).c_str());
    }
    const std::set<std::string> clients = Clients(g);
    if (clients != std::set<std::string>{"system", "Zeph"})
    {
        std::string found;
        for (const std::string& c : clients)
            found += " \"" + c + "\"";
        return Fail(child, ("expected one client of the editor, \"Zeph\", beside the server's own; found:" + found).c_str());
    }
    std::vector<std::string> ours;
    for (const std::string& p : g.ports)
        if (p.rfind("Zeph:", 0) == 0)
            ours.push_back(p);
    std::sort(ours.begin(), ours.end());
    if (ours != std::vector<std::string>{"Zeph:in_1", "Zeph:in_2", "Zeph:out_1", "Zeph:out_2"})
        return Fail(child, "expected the client's ports Zeph:in_1, Zeph:in_2, Zeph:out_1 and Zeph:out_2");

    if (!Quit(child, &status))
        return Fail(child, "Zeph did not quit on Command-Q (start with a server)");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail(-1, ("expected exit status 0, found " + std::to_string(status)).c_str());
    std::string why;
    if (!jack_server::ClosedByItself(log, "Zeph", &why))
        return Fail(-1, why.c_str());
    std::printf("live JACK check: driver chosen over the saved default, one client \"Zeph\" connected to the "
                "physical ports, closed by itself at quit\n");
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
    const std::string temp = (fs::temp_directory_path() / ("zeph_live_jack_" + std::to_string(getpid()))).string();
    const int result = Check(argv[1], temp);
    fs::remove_all(temp);
    return result;
}
