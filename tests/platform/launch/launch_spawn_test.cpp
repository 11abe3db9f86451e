// Opening a URL for real (the live backend): xdg-open is looked for on the PATH and started with the URL
// as its one argument, and an opener that is missing or cannot be run comes back as such, so that the
// caller can say why no browser came up. The PATH holds only a folder of the test's own.

#include "platform/launch/launch_services.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using platform::launch::OpenOutcome;
using platform::launch::OpenURLWithOutcome;

namespace
{

class LaunchSpawnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zeph-launch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        mOldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", mFolder.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", mOldPath.c_str(), 1);
        std::filesystem::remove_all(mFolder);
    }
    std::string mFolder, mOldPath;
};

TEST_F(LaunchSpawnTest, AMissingOrUnrunnableOpenerIsToldApartFromAnOpenedURL)
{
    const std::string url = "https://www.orvel.example/zeph/update/?v=5&os=linux";
    EXPECT_EQ(OpenURLWithOutcome(url), OpenOutcome::noOpener) << "no xdg-open on the PATH";

    const std::string opener = mFolder + "/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(opener,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(OpenURLWithOutcome(url), OpenOutcome::cannotStart) << "an xdg-open that may not be run";

    // A stand-in that writes its arguments, one a line, through a temporary name so the record
    // appears whole (mv named in full: the PATH holds only the test's folder).
    const std::string record = mFolder + "/argv.txt";
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
                          << ".part'\n/bin/mv '" << record << ".part' '" << record << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    EXPECT_EQ(OpenURLWithOutcome(url), OpenOutcome::opened);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, std::vector<std::string>{url}) << "the URL as one argument, untouched";

    EXPECT_EQ(OpenURLWithOutcome("not a url"), OpenOutcome::notAURL);
}

} // namespace
