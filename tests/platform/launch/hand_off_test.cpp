// The per-user hand-off socket: the message form and its bounds, the folder it lives in, one listener
// per user and name, a socket left behind by a copy that ended, and malformed messages from a peer.

#include "platform/launch/hand_off.h"

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform::launch;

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
    }
    void TearDown() override
    {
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
        {"path past the bound", "ZHO1" + U32(1) + U32(kMaxHandOffPath + 1) + "/" +
                                    std::string(kMaxHandOffPath, 'a')},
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
    auto sent = std::async(std::launch::async, [] { return HandOffToRunningCopy("ZephTest", {"/a.aif", "b.wav"}); });
    auto got = PollFor(listener);
    EXPECT_TRUE(sent.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<std::string>{"/a.aif", std::filesystem::current_path().string() + "/b.wav"}));

    // A launch without files is a message too.
    auto empty = std::async(std::launch::async, [] { return HandOffToRunningCopy("ZephTest", {}); });
    got = PollFor(listener);
    EXPECT_TRUE(empty.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].empty());

    listener.Close();
    EXPECT_NE(lstat((mRuntime + "/ZephTest.sock").c_str(), &st), 0) << "the socket is removed";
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
