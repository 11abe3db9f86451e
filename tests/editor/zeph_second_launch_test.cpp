// Two real Zeph processes on the headless backend: the first is started with a file, a second launch
// with another file (named relative to its own folder) hands it over and ends at once, and the first
// receives both as open-documents events; a launch without files becomes an open-application event.
// What the first process received is read from its Apple-event log (ZEPH_APPLE_EVENT_LOG).

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

class SecondLaunch : public ::testing::Test
{
protected:
    // Polls of 50 ms in the longest wait for a process: it ends as soon as what is waited for happens.
    static constexpr int kPatience = 2400;
    void SetUp() override
    {
        char pattern[] = "/tmp/zeph_second_launch.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        fs::create_directories(mRoot + "/run");
        fs::permissions(mRoot + "/run", fs::perms::owner_all);
        fs::create_directories(mRoot + "/config");
        mLog = mRoot + "/events.log";
    }
    void TearDown() override
    {
        if (mFirst > 0)
        {
            kill(mFirst, SIGKILL);
            waitpid(mFirst, nullptr, 0);
        }
        fs::remove_all(mRoot);
    }
    // Starts Zeph in `folder` with the arguments; its pid.
    pid_t Start(const std::string& folder, const std::vector<std::string>& args)
    {
        // A preferences file of the version alone: not a first launch, so no set-up offer waits.
        const std::string prefs = mRoot + "/config/Zeph 5.0 Preferences";
        if (!fs::exists(prefs))
        {
            fs::create_directories(mRoot + "/config");
            std::ofstream(prefs, std::ios::binary).write("\x02\x50", 2);
        }
        pid_t pid = fork();
        if (pid == 0)
        {
            setenv("ZEPH_BACKEND", "headless", 1);
            unsetenv("DISPLAY"); // the socket the test looks for is the one without a display
            setenv("XDG_RUNTIME_DIR", (mRoot + "/run").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
            setenv("ZEPH_APPLE_EVENT_LOG", mLog.c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            std::vector<char*> argv{const_cast<char*>(ZEPH_BINARY)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(ZEPH_BINARY, argv.data());
            _exit(127);
        }
        return pid;
    }
    // The lines of the event log, once it has at least `count` of them (or after two minutes: a start
    // under AddressSanitizer on a loaded two-core machine).
    std::vector<std::string> LogLines(size_t count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < kPatience; ++i)
        {
            lines.clear();
            std::ifstream in(mLog);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }
    // The exit status of a process that should end by itself within two minutes; -1 when it did not.
    static int ExitOf(pid_t pid)
    {
        for (int i = 0; i < kPatience; ++i)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    // Copies of the test data's sound files in this test's own folder: opening a file writes its
    // overview beside it, which must not land in the source tree.
    std::string DataCopy() const
    {
        const fs::path copy = fs::path(mRoot) / "data";
        fs::create_directories(copy);
        for (const char* name : {"take.aif", "take 2.aif"})
            fs::copy_file(fs::path(ZEPH_TEST_DATA) / name, copy / name, fs::copy_options::overwrite_existing);
        return fs::canonical(copy).string();
    }
    std::string mRoot, mLog;
    pid_t mFirst = -1;
};

} // namespace

TEST_F(SecondLaunch, HandsItsFilesToTheRunningEditor)
{
    const std::string data = DataCopy();
    const std::string take = data + "/take.aif", take2 = data + "/take 2.aif";

    mFirst = Start(mRoot, {take});
    std::vector<std::string> lines = LogLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "aevt\todoc\t" + take);
    // The first copy listens once its socket is there.
    for (int i = 0; i < kPatience && !fs::exists(mRoot + "/run/Zeph.sock"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(mRoot + "/run/Zeph.sock"));

    // The second names its file relative to its own folder; it ends with 0 at once.
    EXPECT_EQ(ExitOf(Start(data, {"take 2.aif"})), 0);
    lines = LogLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "aevt\todoc\t" + take2);

    EXPECT_EQ(ExitOf(Start(mRoot, {})), 0);
    lines = LogLines(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "aevt\toapp");

    // The first copy is still running: the later ones did not take its place.
    int status = 0;
    EXPECT_EQ(waitpid(mFirst, &status, WNOHANG), 0);
}

TEST_F(SecondLaunch, ALaunchWithNoneRunningStartsItsOwnEditor)
{
    // A socket left behind by a copy that ended must not swallow the launch.
    const std::string data = DataCopy();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = mRoot + "/run/Zeph.sock";
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(fs::exists(path));
    mFirst = Start(mRoot, {data + "/take.aif"});
    std::vector<std::string> lines = LogLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "aevt\todoc\t" + data + "/take.aif");
    int status = 0;
    EXPECT_EQ(waitpid(mFirst, &status, WNOHANG), 0) << "the editor runs";
}

TEST_F(SecondLaunch, SilentConnectionsDoNotStopALaunchFromHandingOver)
{
    const std::string data = DataCopy();
    mFirst = Start(mRoot, {data + "/take.aif"});
    ASSERT_EQ(LogLines(1).size(), 1u);
    const std::string path = mRoot + "/run/Zeph.sock";
    for (int i = 0; i < kPatience && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(path));

    // Sixteen peers that connect and send nothing, held open through the real launch: a running copy
    // that waited on each of them in turn would leave the launch unanswered.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::vector<int> silent;
    for (int i = 0; i < 16; ++i)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        silent.push_back(fd);
    }
    EXPECT_EQ(ExitOf(Start(data, {"take 2.aif"})), 0) << "the launch was handed over and ended";
    std::vector<std::string> lines = LogLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "aevt\todoc\t" + data + "/take 2.aif");
    for (int fd : silent)
        close(fd);
}

// While the running editor shows an alert (here: its first file is a FIFO, which it refuses with a
// message nobody answers), a later launch is still taken at once and ends; its file opens once the
// alert is gone.
TEST_F(SecondLaunch, ALaunchIsTakenWhileTheEditorShowsAnAlert)
{
    const std::string data = DataCopy();
    const std::string pipe = data + "/pipe.aif";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    mFirst = Start(mRoot, {pipe});
    // The open-documents event of the FIFO is being handled: the alert is up from here on.
    std::vector<std::string> lines = LogLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "aevt\todoc\t" + pipe);
    EXPECT_EQ(ExitOf(Start(data, {"take 2.aif"})), 0) << "the launch was handed over and ended";
    int status = 0;
    EXPECT_EQ(waitpid(mFirst, &status, WNOHANG), 0) << "the first editor still runs";
}
