#pragma once
// A private JACK server for a test or a soak run: `jackd -n NAME -d dummy -r RATE -p FRAMES` started
// with a name of its own (JACK_DEFAULT_SERVER is set to it, so every client of this process reaches
// it and no other server is disturbed), waited for, and stopped by its process id.
// JACK names a client's notification socket after the client's name alone, so clients of one name
// on two servers at once take each other's socket: a CTest entry that uses this server holds the
// resource lock jack_client_names (or runs serially).

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace jack_server
{

inline std::string FindJackd()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size())
    {
        const size_t end = dirs.find(':', at);
        std::string candidate = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at) + "/jackd";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

class Server
{
public:
    // Starts the server; Ready() says whether a client could reach it within a minute (a loaded machine
    // is slow to start one; the wait ends as soon as a client gets through). With a log
    // path the server runs verbose (-v) and writes what it does there; `realtime` asks for real-time
    // scheduling (-R -P 70), which the system may refuse.
    Server(const std::string& jackd, int rate, int frames, const std::string& log = {}, bool realtime = false)
    {
        mName = "zeph_driver_" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const std::string r = std::to_string(rate), p = std::to_string(frames);
        std::vector<const char*> argv;
        argv.reserve(16);
        argv.push_back(jackd.c_str());
        if (!log.empty())
            argv.push_back("-v");
        for (const char* a : {"-R", "-P", "70"})
            if (realtime)
                argv.push_back(a);
        for (const char* a : {"-n", mName.c_str(), "-d", "dummy", "-r", r.c_str(), "-p", p.c_str()})
            argv.push_back(a);
        argv.push_back(nullptr);
        const char* out = log.empty() ? "/dev/null" : log.c_str();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&mPid, jackd.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (mPid > 0 && std::chrono::steady_clock::now() < until)
        {
            jack_status_t status;
            if (jack_client_t* c = jack_client_open("zeph_probe", JackNoStartServer, &status))
            {
                jack_client_close(c);
                mReady = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Server()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Kills the server at once (SIGKILL, as a crash or `kill -9 jackd` would) and waits for it to end.
    void Kill()
    {
        if (mPid <= 0)
            return;
        kill(mPid, SIGKILL);
        int status = 0;
        waitpid(mPid, &status, 0);
        mPid = -1;
    }
    bool Ready() const { return mReady; }
    const std::string& Name() const { return mName; }

private:
    std::string mName;
    pid_t mPid = -1;
    bool mReady = false;
};

// From a server's log (Server with a log path): how many cycles the client named `name` did not finish
// in time. The server then plays what that client's ports last held, and tells only that client of
// the xrun, so another client's xrun count does not see it.
inline long LateCycles(const std::string& logPath, const std::string& name)
{
    std::ifstream in(logPath, std::ios::binary);
    const std::string late = "client = " + name + " was not finished";
    long count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(late) != std::string::npos;
    return count;
}

// From a verbose server's log (Server with a log path): whether the last activation of the client
// named `name` ended in the client's own close request (jack_client_close), and not in the server
// taking down a client whose process ended with it open. `why` says what was found otherwise.
inline bool ClosedByItself(const std::string& logPath, const std::string& name, std::string* why)
{
    std::ifstream in(logPath, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::string activate = "JackEngine::ClientActivate ref = ";
    std::string ref;
    size_t activated = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& l = lines[i];
        const size_t at = l.find(activate);
        if (at != std::string::npos && l.find("name = " + name) != std::string::npos)
        {
            std::istringstream s(l.substr(at + activate.size()));
            s >> ref;
            activated = i;
        }
    }
    if (ref.empty())
    {
        *why = "the server's log shows no activation of a client named \"" + name + "\"";
        return false;
    }
    const std::string close = "JackEngine::ClientExternalClose ref = " + ref;
    for (size_t i = activated; i < lines.size(); ++i)
        if (lines[i].find(close) != std::string::npos)
        {
            for (size_t k = i; k-- > activated && k + 3 >= i;)
                if (lines[k].find("JackRequest::ClientClose") != std::string::npos)
                    return true;
            *why = "the server closed client \"" + name + "\" (ref " + ref +
                   ") without its close request: the process ended with the client open";
            return false;
        }
    *why = "the server's log shows no close of client \"" + name + "\" (ref " + ref + ")";
    return false;
}

// A file in the temporary folder for a private server's log (the cycles a client did not finish in
// time are told only there), named after the check and this process, removed when it goes.
struct LogFile
{
    std::string path;
    explicit LogFile(const std::string& stem)
        : path((std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(getpid()) + ".log")).string())
    {
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

// Whether the server JACK_DEFAULT_SERVER names lists the editor's audio driver's first output port.
inline bool DriverOnServer()
{
    jack_status_t status;
    jack_client_t* c = jack_client_open("zeph_look", JackNoStartServer, &status);
    if (!c)
        return false;
    const bool there = jack_port_by_name(c, "Zeph:out_1") != nullptr;
    jack_client_close(c);
    return there;
}

} // namespace jack_server
