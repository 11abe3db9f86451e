// The per-user hand-off socket: the message form and its bounds, the folder it lives in, one listener
// per user and name, a socket left behind by a copy that ended, malformed messages from a peer, and
// peers that send nothing or send slowly.

#include "platform/launch/hand_off.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform::launch;
using namespace std::string_literals;

namespace
{
std::atomic<int> sAcceptCalls{0};
} // namespace

// Every accept the listener makes passes here on its way to the C library's, so that a test can count
// them.
extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags)
{
    ++sAcceptCalls;
    using Accept4 = int (*)(int, sockaddr*, socklen_t*, int);
    static const Accept4 next = reinterpret_cast<Accept4>(dlsym(RTLD_NEXT, "accept4"));
    return next(fd, address, length, flags);
}

namespace
{

class HandOff : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/hand_off_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRuntime = pattern;
        setenv("XDG_RUNTIME_DIR", mRuntime.c_str(), 1);
        // The sockets are named for no display unless a test sets one.
        if (const char* display = std::getenv("DISPLAY"))
            mDisplay = display;
        unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        if (mDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", mDisplay.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(mRuntime);
    }
    // Polls the listener until a message arrives or two seconds pass.
    static std::vector<std::vector<std::string>> PollFor(HandOffListener& listener)
    {
        for (int i = 0; i < 200; ++i)
        {
            auto got = listener.Poll();
            if (!got.empty())
                return got;
            usleep(10000);
        }
        return {};
    }
    // Connects by hand and sends raw bytes, as a broken or hostile peer would.
    int SendRaw(const std::string& bytes)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = HandOffSocketPath("ZephTest");
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        shutdown(fd, SHUT_WR);
        return fd;
    }
    std::string mRuntime;
    std::string mDisplay; // DISPLAY as the test found it
};

std::string U32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

} // namespace

TEST_F(HandOff, MessagesRoundTripAndMalformedOnesAreRefused)
{
    std::vector<std::string> files{"/a/take 1.aif", "/b/ü.wav"};
    std::vector<std::string> back;
    ASSERT_TRUE(DecodeHandOff(EncodeHandOff(files), &back));
    EXPECT_EQ(back, files);
    ASSERT_TRUE(DecodeHandOff(EncodeHandOff({}), &back));
    EXPECT_TRUE(back.empty());

    const std::string one = "ZHO1" + U32(1) + U32(2) + "/x";
    ASSERT_TRUE(DecodeHandOff(one, &back));
    struct Case
    {
        const char* what;
        std::string message;
    };
    const Case kBad[] = {
        {"empty", ""},
        {"wrong magic", "ZHO2" + U32(0)},
        {"count past the bound", "ZHO1" + U32(kMaxHandOffFiles + 1)},
        {"count larger than the items", "ZHO1" + U32(2) + U32(2) + "/x"},
        {"length past the data", "ZHO1" + U32(1) + U32(9) + "/x"},
        {"empty path", "ZHO1" + U32(1) + U32(0)},
        {"path past the bound",
         "ZHO1" + U32(1) + U32(kMaxHandOffPath + 1) + "/" + std::string(kMaxHandOffPath, 'a')},
        {"relative path", "ZHO1" + U32(1) + U32(5) + "x.aif"},
        {"zero byte inside", "ZHO1" + U32(1) + U32(3) + std::string("/a\0", 3)},
        {"bytes after the last item", one + "!"},
    };
    for (const Case& c : kBad)
        EXPECT_FALSE(DecodeHandOff(c.message, &back)) << c.what;
}

TEST_F(HandOff, TheSocketLivesInAPrivateFolder)
{
    EXPECT_EQ(HandOffSocketPath("ZephTest"), mRuntime + "/ZephTest.sock");
    std::string error;
    for (const char* name : {"", "../x", "a/b", ".hidden", "a b"})
        EXPECT_EQ(HandOffSocketPath(name, &error), "") << name;

    // A runtime folder others may write to is not used; the private fallback is made 0700.
    std::string name = "ZephHandOffTest" + std::to_string(getpid());
    std::string fallback = "/tmp/" + name + "-" + std::to_string(getuid());
    std::filesystem::remove_all(fallback);
    chmod(mRuntime.c_str(), 0777);
    EXPECT_EQ(HandOffSocketPath(name), fallback + "/" + name + ".sock");
    struct stat st;
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fallback folder open to others, or a link in its place, is refused.
    chmod(fallback.c_str(), 0777);
    EXPECT_EQ(HandOffSocketPath(name, &error), "");
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
    std::filesystem::remove_all(fallback);
    std::filesystem::create_directory_symlink(mRuntime, fallback);
    EXPECT_EQ(HandOffSocketPath(name), "");
    std::filesystem::remove(fallback);
    chmod(mRuntime.c_str(), 0700);
}

// Each X display has a socket of its own, in the runtime folder and in the fallback folder alike, so
// that a launch on one display never hands its files to a copy showing on another.
TEST_F(HandOff, EachDisplayHasASocketOfItsOwn)
{
    const struct
    {
        const char* display; // nullptr: unset
        const char* socket;
    } kCases[] = {
        {nullptr, "ZephTest.sock"},
        {"", "ZephTest.sock"},
        {":0", "ZephTest-_0.sock"},
        {":0.0", "ZephTest-_0.sock"}, // a screen of display :0
        {":71", "ZephTest-_71.sock"},
        {"localhost:10.0", "ZephTest-localhost_10.sock"},
        {"/tmp/launch-a/org.x:0", "ZephTest-_tmp_launch-a_org.x_0.sock"},
        {"/a/very/long/path/of/a/launchd/socket/folder/org.x:0",
         "ZephTest-_path_of_a_launchd_socket_folder_org.x_0.sock"}, // its last 40 characters
    };
    for (const auto& c : kCases)
    {
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        EXPECT_EQ(HandOffSocketPath("ZephTest"), mRuntime + "/" + c.socket)
            << (c.display ? c.display : "unset");
    }

    // Without a runtime folder, the per-user fallback is per display too.
    unsetenv("XDG_RUNTIME_DIR");
    const std::string name = "ZephHandOffTest" + std::to_string(getpid());
    const std::string fallback = "/tmp/" + name + "-" + std::to_string(getuid());
    setenv("DISPLAY", ":0", 1);
    EXPECT_EQ(HandOffSocketPath(name), fallback + "/" + name + "-_0.sock");
    setenv("DISPLAY", ":1", 1);
    EXPECT_EQ(HandOffSocketPath(name), fallback + "/" + name + "-_1.sock");
    std::filesystem::remove_all(fallback);
    setenv("XDG_RUNTIME_DIR", mRuntime.c_str(), 1);

    // A copy listening on display :0 takes no hand-off from a launch on display :1, only from :0.
    setenv("DISPLAY", ":0", 1);
    HandOffListener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("ZephTest", &error)) << error;
    setenv("DISPLAY", ":1", 1);
    EXPECT_FALSE(HandOffToRunningCopy("ZephTest", {"/a.aif"})) << "a launch on another display";
    HandOffListener other;
    EXPECT_TRUE(other.Listen("ZephTest", &error)) << "a copy on another display listens too: " << error;
    setenv("DISPLAY", ":0.0", 1);
    auto sent = std::async(std::launch::async, [] { return HandOffToRunningCopy("ZephTest", {"/b.aif"}); });
    const auto got = PollFor(listener);
    EXPECT_TRUE(sent.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{"/b.aif"});
    EXPECT_TRUE(other.Poll().empty());
}

TEST_F(HandOff, ASecondLaunchHandsItsFilesToTheListener)
{
    EXPECT_FALSE(HandOffToRunningCopy("ZephTest", {"/a.aif"})) << "no one listens yet";
    HandOffListener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("ZephTest", &error)) << error;
    struct stat st;
    ASSERT_EQ(lstat((mRuntime + "/ZephTest.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    HandOffListener second;
    EXPECT_FALSE(second.Listen("ZephTest", &error));
    EXPECT_NE(error.find("another copy"), std::string::npos) << error;

    // Relative names are made absolute against the sender's folder.
    auto sent = std::async(std::launch::async,
                           [] {
                               return HandOffToRunningCopy("ZephTest", {"/a.aif", "b.wav"});
                           });
    auto got = PollFor(listener);
    EXPECT_TRUE(sent.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0],
              (std::vector<std::string>{"/a.aif", std::filesystem::current_path().string() + "/b.wav"}));

    // A launch without files is a message too.
    auto empty = std::async(std::launch::async, [] { return HandOffToRunningCopy("ZephTest", {}); });
    got = PollFor(listener);
    EXPECT_TRUE(empty.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].empty());

    listener.Close();
    EXPECT_NE(lstat((mRuntime + "/ZephTest.sock").c_str(), &st), 0) << "the socket is removed";
}

// The event loop polls the listener every pass of an idle editor. With no launch connecting a poll only
// looks at the socket: the kernel makes and frees a whole socket for every accept, even one that finds
// no connection. A launch that connects is still accepted and its files taken.
TEST_F(HandOff, AnIdleListenerIsPolledWithoutAccepting)
{
    HandOffListener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("ZephTest", &error)) << error;
    sAcceptCalls = 0;
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(listener.Poll().empty());
    EXPECT_EQ(sAcceptCalls.load(), 0);
    auto sent = std::async(std::launch::async, [] { return HandOffToRunningCopy("ZephTest", {"/a.aif"}); });
    const auto got = PollFor(listener);
    EXPECT_TRUE(sent.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{"/a.aif"});
    EXPECT_GE(sAcceptCalls.load(), 1);
}

TEST_F(HandOff, ASocketLeftByACopyThatEndedIsTakenOver)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = HandOffSocketPath("ZephTest");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd); // the socket file stays, with no one behind it

    HandOffListener listener;
    std::string error;
    EXPECT_TRUE(listener.Listen("ZephTest", &error)) << error;

    // A plain file in the socket's place is not removed.
    listener.Close();
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fclose(f);
    EXPECT_FALSE(listener.Listen("ZephTest", &error));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(HandOff, MalformedMessagesAreDroppedAndTheListenerGoesOn)
{
    HandOffListener listener;
    ASSERT_TRUE(listener.Listen("ZephTest"));
    const std::string kBad[] = {
        "ZHO1" + U32(100000),                    // count past the bound
        "ZHO1" + U32(1) + U32(0x7FFFFFFF) + "/", // a length that would need gigabytes
        "junk",                                  // ends before the header
        "ZHO1" + U32(1) + U32(5) + "x.aif",      // a relative path
    };
    for (const std::string& bad : kBad)
    {
        int fd = SendRaw(bad);
        EXPECT_TRUE(listener.Poll().empty());
        char answer = 0;
        EXPECT_LE(recv(fd, &answer, 1, 0), 0) << "no acceptance for a bad message";
        close(fd);
    }
    auto sent = std::async(std::launch::async, [] { return HandOffToRunningCopy("ZephTest", {"/ok.aif"}); });
    auto got = PollFor(listener);
    EXPECT_TRUE(sent.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{"/ok.aif"});
}

namespace
{

// A connection to the listener that has sent `bytes` and stays open, as a silent or slow peer.
int ConnectAndSend(const std::string& bytes)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = HandOffSocketPath("ZephTest");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (!bytes.empty())
    {
        EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    return fd;
}

// Whether the listener has closed its end: the peer then reads the end of the stream. Waits for the
// answer with a generous limit, so a listener that never closes fails the check instead of hanging.
bool ClosedByListener(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0)
        return false;
    char c;
    return recv(fd, &c, 1, 0) == 0;
}

// Whether the listener still holds the connection open: nothing to read and no hang-up yet.
bool StillOpen(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

} // namespace

TEST_F(HandOff, SilentConnectionsDoNotHoldALaunchBack)
{
    HandOffListener listener;
    ASSERT_TRUE(listener.Listen("ZephTest"));
    // A deadline far away: the silent peers below stay open for the whole test, so a listener that
    // waited on any one of them would never reach the real launch.
    listener.SetMessageDeadline(std::chrono::hours(1));
    std::vector<int> silent;
    for (int i = 0; i < 16; ++i)
        silent.push_back(ConnectAndSend(i % 2 ? "" : "ZHO1")); // nothing, or a header cut short
    listener.Poll();
    EXPECT_EQ(listener.PendingConnections(), 16u);

    auto sent =
        std::async(std::launch::async, [] { return HandOffToRunningCopy("ZephTest", {"/real.aif"}); });
    std::vector<std::vector<std::string>> got;
    for (int i = 0; i < 6000 && got.empty(); ++i)
    {
        got = listener.Poll();
        if (got.empty())
            usleep(10000);
    }
    EXPECT_TRUE(sent.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{"/real.aif"});
    EXPECT_EQ(listener.PendingConnections(), 16u);
    for (int fd : silent)
    {
        EXPECT_TRUE(StillOpen(fd));
        close(fd);
    }
}

TEST_F(HandOff, AMessageMayArriveInPiecesButNotPastItsDeadline)
{
    HandOffListener listener;
    ASSERT_TRUE(listener.Listen("ZephTest"));
    listener.SetMessageDeadline(std::chrono::hours(1));
    const std::string message = EncodeHandOff({"/drip.wav"});
    ASSERT_EQ(message.size(), 8u + 4u + 9u);

    // Byte by byte, with a Poll between the bytes: the message is put together across the calls.
    int fd = ConnectAndSend("");
    for (size_t i = 0; i + 1 < message.size(); ++i)
    {
        ASSERT_EQ(send(fd, &message[i], 1, MSG_NOSIGNAL), 1);
        EXPECT_TRUE(listener.Poll().empty()) << "after byte " << i;
    }
    ASSERT_EQ(send(fd, &message.back(), 1, MSG_NOSIGNAL), 1);
    std::vector<std::vector<std::string>> got;
    for (int i = 0; i < 6000 && got.empty(); ++i)
        got = listener.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{"/drip.wav"});
    char answer = 0;
    EXPECT_EQ(recv(fd, &answer, 1, 0), 1);
    EXPECT_EQ(answer, 'K');
    close(fd);

    // With no time at all for a message, half of one is dropped at the next Poll while its sender
    // is still connected; a whole one already waiting is still taken.
    listener.SetMessageDeadline(std::chrono::milliseconds(0));
    int half = ConnectAndSend(message.substr(0, 10));
    int whole = ConnectAndSend(message);
    got = listener.Poll();
    EXPECT_TRUE(ClosedByListener(half));
    EXPECT_EQ(listener.PendingConnections(), 0u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{"/drip.wav"});
    close(half);
    close(whole);
}

TEST_F(HandOff, TheReaderJudgesAMessageFromItsFirstBytes)
{
    const std::string one = EncodeHandOff({"/a.aif"});
    struct Case
    {
        const char* what;
        std::string bytes;
        HandOffProgress expected;
        size_t length; // for complete messages
    };
    const Case kCases[] = {
        {"nothing yet", "", HandOffProgress::Incomplete, 0},
        {"part of the magic", "ZH", HandOffProgress::Incomplete, 0},
        {"a wrong first byte", "X", HandOffProgress::Malformed, 0},
        {"the magic without a count", "ZHO1", HandOffProgress::Incomplete, 0},
        {"no files", "ZHO1" + U32(0), HandOffProgress::Complete, 8},
        {"a count past the bound", "ZHO1" + U32(kMaxHandOffFiles + 1), HandOffProgress::Malformed, 0},
        {"a length not yet whole", "ZHO1" + U32(1) + "\0\0"s, HandOffProgress::Incomplete, 0},
        {"a path cut short", one.substr(0, one.size() - 1), HandOffProgress::Incomplete, 0},
        // 8 + 4 + 6 bytes
        {"one file", one, HandOffProgress::Complete, 18},
        {"bytes after a whole message", one + "ZHO1", HandOffProgress::Complete, 18},
        {"an empty path", "ZHO1" + U32(1) + U32(0), HandOffProgress::Malformed, 0},
        {"a path past the bound", "ZHO1" + U32(1) + U32(kMaxHandOffPath + 1), HandOffProgress::Malformed, 0},
    };
    for (const Case& c : kCases)
    {
        size_t length = 0;
        EXPECT_EQ(HandOffMessageProgress(c.bytes, &length), c.expected) << c.what;
        if (c.expected == HandOffProgress::Complete)
        {
            EXPECT_EQ(length, c.length) << c.what;
        }
    }
}
