/*
 * Runs the built zeph-mdimport program as a child process and checks its exit status and exact
 * standard output. Each test writes fixture bytes into its own temporary folder, passes the
 * returned paths to RunTool and builds the expected text from those same paths. The folder lives
 * from SetUp to TearDown, so the files exist for as long as the tool runs.
 */
#include "playlist_fixtures.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace importer::fixtures;
namespace fs = std::filesystem;

namespace
{

// The status is the tool's exit code, or -1 if it could not be started or did not exit normally,
// which no expected code matches.
struct RunResult
{
    int status;
    std::string out;
};

// Runs the built zeph-mdimport with args (no shell), its error output discarded.
RunResult RunTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string program = ZEPH_MDIMPORT;
    argv.push_back(program.data());
    // posix_spawn wants pointers to mutable characters, so the arguments are copied. The argument
    // array points into these strings, so they must neither move nor be resized until the spawn is
    // done.
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFDs[2];
    EXPECT_EQ(pipe(pipeFDs), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child applies these actions in the order they were added: its standard output becomes
    // the pipe's write end, then it closes the read end it does not need.
    posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFDs[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end before reading; while it stays open, read never
    // reports the end of the output and the loop below would hang.
    close(pipeFDs[1]);
    RunResult result{-1, {}};
    // posix_spawn returns the error number itself, so zero is the only success.
    if (spawned != 0)
    {
        close(pipeFDs[0]);
        ADD_FAILURE() << "cannot run " << program;
        return result;
    }
    char buffer[4096];
    ssize_t n;
    // The output is drained before waiting for the child. Waiting first could deadlock, since a
    // child that fills the pipe blocks until someone reads.
    while ((n = read(pipeFDs[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, size_t(n));
    close(pipeFDs[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class ZephMDImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One folder per test and process: CTest runs tests side by side.
        mFolder =
            fs::path(::testing::TempDir()) /
            ("zeph_mdimport_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "_" + std::to_string(getpid()));
        fs::create_directories(mFolder);
    }
    void TearDown() override { fs::remove_all(mFolder); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = mFolder / name;
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file before the tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    fs::path mFolder;
};

} // namespace

TEST_F(ZephMDImportTest, PrintsTheAttributesOfEachFileOnePerLine)
{
    const std::string mix = Write("Mix.zpl", kManyEvents);
    const std::string cafe = Write("Caf\xC3\xA9.zpl", kMacRomanNames);
    const std::string empty = Write("Empty.zpl", kEmptyPlaylist);
    const RunResult r = RunTool({mix, cafe, empty});
    EXPECT_EQ(r.status, 0);
    // Files appear in argument order, each path followed by its attributes indented by four
    // spaces. The empty playlist has no event name line, but its count is still printed as 0. The
    // literal is split before the "e" of the second name because "e" is a hex digit and would
    // otherwise be read as part of the \x9F escape.
    EXPECT_EQ(r.out,
              mix +
                  "\n"
                  "    com_orvel_zeph_playlist_event_name = (\"Intro\", \"Verse 1\", \"Chorus\", \"Outro\")\n"
                  "    com_orvel_zeph_playlist_num_events = 4\n"
                  "    kMDItemAlbum = \"Mix\"\n"
                  "    kMDItemAudioSampleRate = 44100\n" +
                  cafe +
                  "\n"
                  "    com_orvel_zeph_playlist_event_name = (\"Caf\xC3\xA9\", "
                  "\"\xE2\x80\x9CStra\xC3\x9F"
                  "e\xE2\x80\x9D\")\n"
                  "    com_orvel_zeph_playlist_num_events = 2\n"
                  "    kMDItemAlbum = \"Caf\xC3\xA9\"\n"
                  "    kMDItemAudioSampleRate = 44100\n" +
                  empty +
                  "\n"
                  "    com_orvel_zeph_playlist_num_events = 0\n"
                  "    kMDItemAlbum = \"Empty\"\n"
                  "    kMDItemAudioSampleRate = 44100\n");
}

TEST_F(ZephMDImportTest, DamagedAndUnknownFilesGiveNoAttributes)
{
    const std::string damaged = Write("Damaged.zpl", kOversizeName);
    const std::string truncated = Write("Short.zpl", kTruncatedHeader);
    const std::string text = Write("Notes.txt", Bytes{'h', 'i'});
    const std::string good = Write("One.zpl", kOneEvent);
    // The good file comes last, so its attributes in the output show that the files before it did
    // not stop the run, although the exit status is 1.
    const RunResult r = RunTool({damaged, truncated, text, good});
    EXPECT_EQ(r.status, 1);
    // A file of a type no importer takes is reported on the error output only.
    EXPECT_EQ(r.out, damaged + "\n    (no attributes)\n" + truncated + "\n    (no attributes)\n" + good +
                         "\n"
                         "    com_orvel_zeph_playlist_event_name = (\"Intro\")\n"
                         "    com_orvel_zeph_playlist_num_events = 1\n"
                         "    kMDItemAlbum = \"One\"\n"
                         "    kMDItemAudioSampleRate = 48000\n");
}

TEST_F(ZephMDImportTest, APlaylistWithoutItsExtensionKeepsItsNameUnchanged)
{
    const std::string bare = Write("Live Set", kOneEvent);
    // The count 3 and the rate 96000 given here come back in the output, without any event names.
    // The album keeps ".bak", whereas "Mix.zpl" in the first test becomes "Mix".
    const std::string renamed = Write("Live Set.bak", Header(0x0500, 3, 96000));
    const RunResult r = RunTool({bare, renamed});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, bare +
                         "\n"
                         "    com_orvel_zeph_playlist_event_name = (\"Intro\")\n"
                         "    com_orvel_zeph_playlist_num_events = 1\n"
                         "    kMDItemAlbum = \"Live Set\"\n"
                         "    kMDItemAudioSampleRate = 48000\n" +
                         renamed +
                         "\n"
                         "    com_orvel_zeph_playlist_num_events = 3\n"
                         "    kMDItemAlbum = \"Live Set.bak\"\n"
                         "    kMDItemAudioSampleRate = 96000\n");
}

TEST_F(ZephMDImportTest, WithoutFilesShowsUsage)
{
    const RunResult r = RunTool({});
    EXPECT_EQ(r.status, 2);
    // RunTool discards the error output, so this checks only that nothing reaches standard output.
    EXPECT_EQ(r.out, "");
}
