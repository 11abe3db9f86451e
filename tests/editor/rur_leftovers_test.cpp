// What a run that ended without cleaning up leaves behind: scratch files named with their run's
// process ID and save temporaries noted in the journal of the cache folder, removed at the next start
// only when their run has ended.

#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_leftovers.h"
#include "editor_fixture.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The ID of a process that has ended: a child that exits at once and is reaped.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

class Leftovers : public EditorTest
{
protected:
    bool Exists(const std::string& name) const { return access(PathOf(name).c_str(), F_OK) == 0; }
};

TEST_F(Leftovers, ScratchNamesCarryTheirRunsProcessID)
{
    EXPECT_EQ(RUR_ScratchFileName(7), "RUR.temp" + std::to_string(getpid()) + ".7");
    EXPECT_LE(RUR_ScratchFileName(0xFFFFFFFFu).size(), 31u);
    const struct
    {
        const char* name;
        pid_t owner;
    } kCases[] = {
        {"RUR.temp123.456", 123},    {"RUR.temp1.0", 1},  {"RUR.temp456", 0},   {"RUR.temp.5", 0},
        {"RUR.temp12.", 0},          {"RUR.temp1a.2", 0}, {"RUR.temp1.2.3", 0}, {"ZephSaveTEMP.12", 0},
        {"RUR.temp1234567890.1", 0}, // longer than any process ID
    };
    for (const auto& c : kCases)
        EXPECT_EQ(RUR_ScratchFileOwner(c.name), c.owner) << c.name;
}

// Scratch files of ended runs go; this run's, those of running processes, and files whose names
// carry no process ID stay.
TEST_F(Leftovers, TheNextStartRemovesOnlyWhatEndedRunsLeft)
{
    const pid_t ended = EndedProcess();
    ASSERT_FALSE(RUR_ProcessRuns(ended));
    ASSERT_TRUE(RUR_ProcessRuns(getpid()));
    const std::string stale = "RUR.temp" + std::to_string(ended) + ".1";
    const std::string mine = RUR_ScratchFileName(2);
    const std::string init = "RUR.temp1.3"; // process 1 always runs
    for (const std::string& name : {stale, mine, init, std::string("RUR.temp77")})
        WriteBytes(name, {1, 2, 3});

    // Save temporaries beside documents, one of an ended run (with its sidecar), one of this run; and
    // a journal line of an ended run that names a file that is no save temporary.
    WriteBytes("ZephSaveTEMP.5", {1});
    WriteBytes("._ZephSaveTEMP.5", {2});
    WriteBytes("ZephSaveTEMP.6", {3});
    WriteBytes("precious.aif", {4});
    const std::string journal = RUR_SaveJournalPath();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal, mPath + "/.cache/Zeph/Save temporaries");
    {
        std::ofstream out(journal);
        out << ended << '\t' << PathOf("ZephSaveTEMP.5") << '\n';
        out << ended << '\t' << PathOf("precious.aif") << '\n';
        out << "garbage line\n";
    }
    RUR_NoteSaveTemporary(Spec("ZephSaveTEMP.6"));

    EXPECT_EQ(RUR_RemoveStaleTemporaries(), 2);
    EXPECT_FALSE(Exists(stale));
    EXPECT_FALSE(Exists("ZephSaveTEMP.5"));
    EXPECT_FALSE(Exists("._ZephSaveTEMP.5"));
    for (const std::string& name :
         {mine, init, std::string("RUR.temp77"), std::string("ZephSaveTEMP.6"), std::string("precious.aif")})
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_EQ(Lines(journal),
              std::vector<std::string>{std::to_string(getpid()) + "\t" + PathOf("ZephSaveTEMP.6")});

    RUR_ForgetSaveTemporary(Spec("ZephSaveTEMP.6"));
    EXPECT_FALSE(std::filesystem::exists(journal)) << "an empty journal is removed";
}

// A save temporary's companion (its resource fork, "._" and its name) that was left behind without
// its file is removed at the next start too; a companion-like file of no noted temporary stays.
TEST_F(Leftovers, AnOrphanedSaveTemporaryCompanionIsRemovedAtTheNextStart)
{
    const pid_t ended = EndedProcess();
    WriteBytes("._ZephSaveTEMP.7", {1, 2});
    WriteBytes("._ZephSaveTEMP.8", {3});
    const std::string journal = RUR_SaveJournalPath();
    ASSERT_FALSE(journal.empty());
    {
        std::ofstream out(journal);
        out << ended << '\t' << PathOf("ZephSaveTEMP.7") << '\n';
    }
    EXPECT_EQ(RUR_RemoveStaleTemporaries(), 1);
    EXPECT_FALSE(Exists("._ZephSaveTEMP.7"));
    EXPECT_TRUE(Exists("._ZephSaveTEMP.8"));
}

// A burn to the image recorder killed before its end leaves its temporary image beside the output.
// Noted as the burn made it, the next start removes it once its run has ended; this run's stays, and
// a journal line of an ended run naming a file that is no such image removes nothing.
TEST_F(Leftovers, AKilledBurnsTemporaryImageIsRemovedAtTheNextStart)
{
    const pid_t ended = EndedProcess();
    WriteBytes(".cd20.bin.Ab3xYz", {1, 2, 3});
    WriteBytes(".cd20.bin.Qq1Rr2", {4});
    WriteBytes("cd20.bin", {5});
    const std::string journal = RUR_SaveJournalPath();
    ASSERT_FALSE(journal.empty());
    {
        std::ofstream out(journal);
        out << ended << '\t' << PathOf(".cd20.bin.Ab3xYz") << '\n';
        out << ended << '\t' << PathOf("cd20.bin") << '\n';
    }
    RUR_NoteBurnTemporary(PathOf(".cd20.bin.Qq1Rr2"));
    RUR_NoteBurnTemporary(PathOf("cd20.bin")); // not an image recorder's temporary: not noted
    EXPECT_EQ(RUR_RemoveStaleTemporaries(), 1);
    EXPECT_FALSE(Exists(".cd20.bin.Ab3xYz"));
    EXPECT_TRUE(Exists(".cd20.bin.Qq1Rr2"));
    EXPECT_TRUE(Exists("cd20.bin"));
    EXPECT_EQ(Lines(journal), std::vector<std::string>{std::to_string(getpid()) + "\t" + PathOf(".cd20.bin.Qq1Rr2")});

    const struct
    {
        const char* leaf;
        bool burn;
    } kNames[] = {{".cd20.bin.Ab3xYz", true}, {".My Disc.toc.000000", true}, {".x.cue.abcdef", true},
                  {"cd20.bin.Ab3xYz", false}, {".cd20.bin", false},          {".cd20.wav.Ab3xYz", false},
                  {".cd20.bin.Ab3xY", false}, {"ZephSaveTEMP.5", false}};
    for (const auto& n : kNames)
        EXPECT_EQ(RUR_IsBurnTemporaryName(n.leaf), n.burn) << n.leaf;
}

// Scratch copies of the user's audio are the user's alone, whatever the umask (the usual 022 gave
// 0755 and 0644): the cache folder they go to is 0700, made so or found otherwise and made so, and each
// scratch file 0600.
TEST_F(Leftovers, ScratchFilesAndTheirFolderAreTheUsersAlone)
{
    const mode_t umaskBefore = umask(022);
    const std::string folder = mPath + "/.cache/Zeph";
    auto mode = [](const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    };
    std::filesystem::remove_all(folder);
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    std::string path;
    ASSERT_TRUE(RUR_CacheFolder(&vRefNum, &dirID, &path));
    EXPECT_EQ(path, folder);
    EXPECT_EQ(mode(folder), 0700u);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_TRUE(RUR_CacheFolder(&vRefNum, &dirID));
    EXPECT_EQ(mode(folder), 0700u);

    const int16_t slot = RUR_CreateTempFile(4096);
    ASSERT_GE(slot, 0);
    RURFile* file = &availRUR[slot];
    FSRef ref;
    uint8_t where[1024] = {};
    ASSERT_EQ(FSpMakeFSRef(&file->spec, &ref), noErr);
    ASSERT_EQ(FSRefMakePath(&ref, where, sizeof where), noErr);
    EXPECT_EQ(mode(reinterpret_cast<const char*>(where)), 0600u) << where;
    APM_DeleteWorkspace(file);
    umask(umaskBefore);
}
