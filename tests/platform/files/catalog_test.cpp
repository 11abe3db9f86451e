#include "platform/base/byte_order.h"
#include "platform/files/Aliases.h"
#include "platform/memory/memory.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using platform::FourCC;

class Catalog : public TempFolder
{
};

TEST_F(Catalog, MakesSpecsForExistingAndMissingItems)
{
    WriteFile("a.aif", "x");
    FSSpec spec;
    EXPECT_EQ(FSMakeFSSpec(mVRefNum, mDirID,
                           (const unsigned char*)"\x05"
                                                 "a.aif",
                           &spec),
              noErr);
    EXPECT_EQ(spec.parID, mDirID);
    EXPECT_EQ(FSMakeFSSpec(mVRefNum, mDirID,
                           (const unsigned char*)"\x05"
                                                 "b.aif",
                           &spec),
              fnfErr);
    EXPECT_EQ(spec.name[0], 5);
    EXPECT_EQ(FSMakeFSSpec(mVRefNum, 123456, (const unsigned char*)"\x01x", &spec), dirNFErr);
}

TEST_F(Catalog, NamesThatWouldLeaveTheFolderAreRefused)
{
    FSSpec spec;
    // Pascal names: the length byte is its own literal, so that the hex escape ends before the text.
    const char* bad[] = {"\x02..", "\x01.", ("\x05"
                                              "a:b:c"),
                         "\x00"};
    for (const char* name : bad)
    {
        SCOPED_TRACE(name + 1);
        EXPECT_EQ(FSMakeFSSpec(mVRefNum, mDirID, (const unsigned char*)name, &spec),
                  name[0] ? bdNamErr : noErr);
    }
    // A Mac '/' is a POSIX ':', never a separator.
    ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID,
                           (const unsigned char*)"\x07"
                                                 "AC/DC.x",
                           &spec),
              fnfErr);
    ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"), FourCC("AIFF"), 0), noErr);
    EXPECT_EQ(access(PathOf("AC:DC.x").c_str(), F_OK), 0);
}

TEST_F(Catalog, CreateKeepsTypeAndCreatorWithoutASidecar)
{
    FSSpec spec = Spec("take.aif");
    ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"), FourCC("AIFF"), 0), noErr);
    EXPECT_EQ(FSpCreate(&spec, FourCC("veVA"), FourCC("AIFF"), 0), dupFNErr);
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, FourCC("AIFF"));
    EXPECT_EQ(info.fdCreator, FourCC("veVA"));
    info.fdFlags = kIsInvisible;
    ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
    FInfo again;
    ASSERT_EQ(HGetFInfo(mVRefNum, mDirID, spec.name, &again), noErr);
    EXPECT_EQ(again.fdFlags, kIsInvisible);
    EXPECT_NE(access(PathOf("._take.aif").c_str(), F_OK), 0);
}

TEST_F(Catalog, EnumeratesByIndexWithoutSidecarsAndWithoutFollowingLinks)
{
    mkdir(PathOf("sub").c_str(), 0777);
    WriteFile("b.wav", "12345");
    FSSpec spec = Spec("a.aif");
    ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"), FourCC("AIFF"), 0), noErr);
    ASSERT_EQ(symlink(PathOf("b.wav").c_str(), PathOf("c.lnk").c_str()), 0);

    struct Expect
    {
        const char* name;
        bool folder;
        bool alias;
    };
    const Expect expected[] = {
        {"a.aif", false, false}, {"b.wav", false, false}, {"c.lnk", false, true}, {"sub", true, false}};
    for (int16_t i = 1; i <= 4; ++i)
    {
        Str63 name;
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = mVRefNum;
        pb.hFileInfo.ioDirID = mDirID;
        pb.hFileInfo.ioFDirIndex = i;
        ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
        const Expect& e = expected[i - 1];
        EXPECT_EQ(std::string((char*)name + 1, name[0]), e.name);
        EXPECT_EQ((pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0, e.folder);
        if (!e.folder)
        {
            EXPECT_EQ((pb.hFileInfo.ioFlFndrInfo.fdFlags & kIsAlias) != 0, e.alias);
        }
    }
    CInfoPBRec pb{};
    pb.hFileInfo.ioVRefNum = mVRefNum;
    pb.hFileInfo.ioDirID = mDirID;
    pb.hFileInfo.ioFDirIndex = 5;
    EXPECT_EQ(PBGetCatInfoSync(&pb), fnfErr);
}

TEST_F(Catalog, DeletingALinkLeavesItsTarget)
{
    WriteFile("target", "keep");
    ASSERT_EQ(symlink(PathOf("target").c_str(), PathOf("link").c_str()), 0);
    FSSpec link = Spec("link");
    ASSERT_EQ(FSpDelete(&link), noErr);
    EXPECT_EQ(ReadFile(PathOf("target")), "keep");
}

TEST_F(Catalog, OpenFilesAreBusy)
{
    WriteFile("open.aif", "x");
    FSSpec spec = Spec("open.aif");
    int16_t ref;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrShPerm, &ref), noErr);
    EXPECT_EQ(FSpDelete(&spec), fBsyErr);
    FSClose(ref);
    EXPECT_EQ(FSpDelete(&spec), noErr);
}

// A file another process has open is busy too: another copy of the editor quitting must not delete the
// workspaces this one still works in. An open data fork holds a shared lock that other processes see;
// here a second open file description stands for the other process (flock locks of two descriptions
// conflict as those of two processes do).
TEST_F(Catalog, FilesOpenInAnotherProcessAreBusy)
{
    WriteFile("mine.aif", "x");
    FSSpec mine = Spec("mine.aif");
    int16_t ref;
    ASSERT_EQ(FSpOpenDF(&mine, fsRdPerm, &ref), noErr);
    const int other = open(PathOf("mine.aif").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the open fork is seen from outside";
    FSClose(ref);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "and no longer once it is closed";
    flock(other, LOCK_UN);
    close(other);

    WriteFile("theirs.aif", "y");
    FSSpec theirs = Spec("theirs.aif");
    const int held = open(PathOf("theirs.aif").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    EXPECT_EQ(FSpDelete(&theirs), fBsyErr);
    EXPECT_EQ(ReadFile(PathOf("theirs.aif")), "y");
    close(held);
    EXPECT_EQ(FSpDelete(&theirs), noErr);
    EXPECT_NE(access(PathOf("theirs.aif").c_str(), F_OK), 0);

    // A file of the program's own that it no longer needs goes even while another process has it
    // open (that process keeps what it has open); one the program itself has open stays busy.
    WriteFile("old.aif", "z");
    FSSpec old = Spec("old.aif");
    const int reader = open(PathOf("old.aif").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);
    ASSERT_EQ(FSpOpenDF(&old, fsRdPerm, &ref), noErr);
    EXPECT_EQ(FSpDeleteOwnFile(&old), fBsyErr);
    FSClose(ref);
    EXPECT_EQ(FSpDeleteOwnFile(&old), noErr);
    EXPECT_NE(access(PathOf("old.aif").c_str(), F_OK), 0);
    char byte = 0;
    EXPECT_EQ(pread(reader, &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'z');
    close(reader);
}

TEST_F(Catalog, ExchangeSwapsBothForksAtomically)
{
    FSSpec a = Spec("a"), b = Spec("b");
    ASSERT_EQ(FSpCreate(&a, FourCC("veVA"), FourCC("AIFF"), 0), noErr);
    WriteFile("a", "old");
    WriteFile("b", "new");
    ASSERT_EQ(FSpExchangeFiles(&a, &b), noErr);
    EXPECT_EQ(ReadFile(PathOf("a")), "new");
    EXPECT_EQ(ReadFile(PathOf("b")), "old");
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&b, &info), noErr);
    EXPECT_EQ(info.fdType, FourCC("AIFF"));
    ASSERT_EQ(FSpGetFInfo(&a, &info), noErr);
    EXPECT_EQ(info.fdType, 0u);
}

// A file's sidecar is named "._" and the file's name, two bytes longer: a rename or exchange onto a
// name whose sidecar name would pass the 255 bytes a name may have fails and leaves both files as they
// were, rather than leaving the file without its resources and the sidecar under the old name. One
// byte shorter, the sidecar's name fits and the rename works.
TEST_F(Catalog, ARenameOrExchangeWhoseSidecarNameIsTooLongFailsAndChangesNothing)
{
    const std::string longest(250, 'a'), tooLong = longest + ".sd2", fits = longest.substr(1) + ".sd2";
    ASSERT_EQ(tooLong.size(), 254u);
    const auto pstr = [](const std::string& text)
    {
        std::vector<unsigned char> out(text.size() + 1);
        out[0] = uint8_t(text.size());
        std::memcpy(out.data() + 1, text.data(), text.size());
        return out;
    };
    FSSpec temp = Spec("temp");
    WriteFile("temp", "audio");
    WriteFile("._temp", "resources");

    EXPECT_EQ(FSpRename(&temp, pstr(tooLong).data()), bdNamErr);
    EXPECT_EQ(ReadFile(PathOf("temp")), "audio");
    EXPECT_EQ(ReadFile(PathOf("._temp")), "resources");
    EXPECT_NE(access(PathOf(tooLong.c_str()).c_str(), F_OK), 0);
    // The path a specification of the long name gives, before the file exists: its whole name.
    FSSpec missing;
    ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID, pstr(tooLong).data(), &missing), fnfErr);
    uint8_t path[1024];
    ASSERT_EQ(FSpMakePath(&missing, path, sizeof path), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path)), PathOf(tooLong.c_str()));
    EXPECT_EQ(FSpMakePath(&missing, path, 20), bdNamErr);

    // An existing file of that name (which can have no sidecar) is left as it was by an exchange.
    WriteFile(tooLong.c_str(), "old audio");
    FSSpec existing;
    ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID, pstr(tooLong).data(), &existing), noErr);
    EXPECT_EQ(FSpExchangeFiles(&temp, &existing), bdNamErr);
    EXPECT_EQ(ReadFile(PathOf(tooLong.c_str())), "old audio");
    EXPECT_EQ(ReadFile(PathOf("temp")), "audio");
    EXPECT_EQ(ReadFile(PathOf("._temp")), "resources");

    EXPECT_EQ(FSpRename(&temp, pstr(fits).data()), noErr);
    EXPECT_EQ(ReadFile(PathOf(fits.c_str())), "audio");
    EXPECT_EQ(ReadFile(PathOf(("._" + fits).c_str())), "resources");
    EXPECT_NE(access(PathOf("._temp").c_str(), F_OK), 0);
}

// Permissions are catalog information: each name keeps its own through an exchange, the contents
// that leave a name are never more open than before, and a locked file is not exchanged at all.
TEST_F(Catalog, ExchangeKeepsEachNamesPermissionsAndRefusesLockedFiles)
{
    struct Case
    {
        mode_t temporary, target;
        mode_t targetAfter, temporaryAfter; // the stricter of the two for the old contents
    };
    const Case kCases[] = {
        {0644, 0600, 0600, 0600},
        {0644, 0640, 0640, 0640},
        {0600, 0664, 0664, 0600},
        {0644, 0644, 0644, 0644},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(::testing::Message() << std::oct << c.temporary << " onto " << c.target);
        WriteFile("temp", "new");
        WriteFile("doc", "old");
        ASSERT_EQ(chmod(PathOf("temp").c_str(), c.temporary), 0);
        ASSERT_EQ(chmod(PathOf("doc").c_str(), c.target), 0);
        FSSpec temp = Spec("temp"), doc = Spec("doc");
        ASSERT_EQ(FSpExchangeFiles(&temp, &doc), noErr);
        EXPECT_EQ(ReadFile(PathOf("doc")), "new");
        struct stat st;
        ASSERT_EQ(stat(PathOf("doc").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.targetAfter);
        ASSERT_EQ(stat(PathOf("temp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.temporaryAfter);
    }

    // Locked (read-only) on either side: refused, nothing moves.
    for (const char* locked : {"doc", "temp"})
    {
        SCOPED_TRACE(locked);
        WriteFile("temp", "new");
        WriteFile("doc", "old");
        chmod(PathOf("temp").c_str(), 0644);
        chmod(PathOf("doc").c_str(), 0644);
        ASSERT_EQ(chmod(PathOf(locked).c_str(), 0444), 0);
        FSSpec temp = Spec("temp"), doc = Spec("doc");
        EXPECT_EQ(FSpExchangeFiles(&temp, &doc), fLckdErr);
        EXPECT_EQ(ReadFile(PathOf("doc")), "old");
        EXPECT_EQ(ReadFile(PathOf("temp")), "new");
        chmod(PathOf(locked).c_str(), 0644);
    }
}

TEST_F(Catalog, RefsGiveTheUnicodeName)
{
    WriteFile("Grüße.wav", "x");
    FSSpec spec = Spec("Grüße.wav");
    FSRef ref;
    ASSERT_EQ(FSpMakeFSRef(&spec, &ref), noErr);
    HFSUniStr255 name;
    ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, &name, nullptr, nullptr), noErr);
    ASSERT_EQ(name.length, 9);
    EXPECT_EQ(name.unicode[2], 0xFC);
    EXPECT_EQ(name.unicode[3], 0xDF);
}

// Sets environment variables for one scope and puts the old values back after it.
class EnvironmentFor
{
public:
    explicit EnvironmentFor(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv(name);
            mOld.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~EnvironmentFor()
    {
        for (const auto& [name, old] : mOld)
        {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mOld;
};

// Whether the folder FindFolder answered is the one at `path`: a file made through the answer's
// volume and directory must appear there.
bool AnswerIs(int16_t v, int32_t dir, const std::string& path)
{
    FSSpec spec{};
    const OSErr err = FSMakeFSSpec(v, dir, (const unsigned char*)"\x05probe", &spec);
    if ((err != noErr && err != fnfErr) || (err == fnfErr && FSpCreate(&spec, 0, 0, 0) != noErr))
        return false;
    const bool there = access((path + "/probe").c_str(), F_OK) == 0;
    FSpDelete(&spec);
    return there;
}

// A fresh account: an empty home with no .config, .local or .cache yet. The folders every Mac account
// has are made on first use even when the caller does not ask for it (the XDG base-directory rules:
// an absolute XDG_*_HOME, else the folder under the home; made with mode 0700); Desktop and Documents
// only with kCreateFolder.
TEST_F(Catalog, FoldersEveryAccountHasAreMadeInAnEmptyHome)
{
    const std::string home = mPath + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    const std::string xdgConfig = mPath + "/xdg-config";
    const struct
    {
        const char* what;
        OSType type;
        const char* configHome; // XDG_CONFIG_HOME for the case, null for unset
        std::string expected;
        Boolean create;
        bool made; // found (and made) at `expected`; otherwise fnfErr and nothing made
    } kCases[] = {
        {"preferences", kPreferencesFolderType, nullptr, home + "/.config", kDontCreateFolder, true},
        {"preferences, XDG_CONFIG_HOME", kPreferencesFolderType, xdgConfig.c_str(), xdgConfig,
         kDontCreateFolder, true},
        {"preferences, relative XDG_CONFIG_HOME is ignored", kPreferencesFolderType, "relative/cfg",
         home + "/.config", kDontCreateFolder, true},
        {"application support", kApplicationSupportFolderType, nullptr, home + "/.local/share",
         kDontCreateFolder, true},
        {"caches", kCachedDataFolderType, nullptr, home + "/.cache", kDontCreateFolder, true},
        {"home", kCurrentUserFolderType, nullptr, home, kDontCreateFolder, true},
        {"desktop, not asked to make it", kDesktopFolderType, nullptr, home + "/Desktop", kDontCreateFolder,
         false},
        {"documents, asked to make it", kDocumentsFolderType, nullptr, home + "/Documents", kCreateFolder,
         true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home);
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        std::filesystem::remove_all(xdgConfig);
        EnvironmentFor env{{"HOME", home.c_str()},
                           {"XDG_CONFIG_HOME", c.configHome},
                           {"XDG_DATA_HOME", nullptr},
                           {"XDG_CACHE_HOME", nullptr}};
        int16_t v = 0;
        int32_t dir = 0;
        const OSErr err = FindFolder(kOnSystemDisk, c.type, c.create, &v, &dir);
        struct stat st
        {
        };
        if (!c.made)
        {
            EXPECT_EQ(err, fnfErr);
            EXPECT_NE(stat(c.expected.c_str(), &st), 0) << "made although not asked to";
            continue;
        }
        ASSERT_EQ(err, noErr);
        ASSERT_EQ(stat(c.expected.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(AnswerIs(v, dir, c.expected));
    }
    // A file where the folder should be is not a folder.
    std::filesystem::remove_all(home);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    {
        std::ofstream(home + "/.config") << "x";
        EnvironmentFor env{{"HOME", home.c_str()}, {"XDG_CONFIG_HOME", nullptr}};
        int16_t v = 0;
        int32_t dir = 0;
        EXPECT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &v, &dir), dirNFErr);
    }
}

TEST_F(Catalog, SpecialFoldersFollowXdgAndVolumesReportFreeSpace)
{
    EnvironmentFor env{{"XDG_CONFIG_HOME", (mPath + "/config").c_str()}};
    int16_t v;
    int32_t dir;
    ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &v, &dir), noErr);
    EXPECT_EQ(access((mPath + "/config").c_str(), F_OK), 0);

    XVolumeParam pb{};
    pb.ioVRefNum = v;
    ASSERT_EQ(PBXGetVolInfoSync(&pb), noErr);
    EXPECT_GT(pb.ioVTotalBytes, 0u);
    EXPECT_LE(pb.ioVFreeBytes, pb.ioVTotalBytes);
    XVolumeParam first{};
    first.ioVolIndex = 1;
    EXPECT_EQ(PBXGetVolInfoSync(&first), noErr);
    EXPECT_EQ(FlushVol(nullptr, v), noErr);
}

// The system's colour profiles folder is found where it exists and never made where it does not.
TEST_F(Catalog, ColourProfilesFolderIsTheSystemsAndNeverMade)
{
    const bool exists = access("/usr/share/color/icc", F_OK) == 0;
    int16_t v;
    int32_t dir;
    EXPECT_EQ(FindFolder(kSystemDomain, kColorSyncProfilesFolderType, kCreateFolder, &v, &dir),
              exists ? noErr : fnfErr);
    EXPECT_EQ(access("/usr/share/color/icc", F_OK) == 0, exists);
}

// A Linux name runs to 255 bytes; a catalog name holds 63. A longer name travels in its catalog form
// (its start, '#', the item's node in hex, its extension) and every call reaches the file by it.
TEST_F(Catalog, NamesTooLongForACatalogNameAreMangledNotCut)
{
    std::string longName(70, 'r');
    longName.append(".aif", 4);
    WriteFile(longName.c_str(), "x");
    WriteFile((std::string(54, 'r')).c_str(), "other"); // the name a plain cut would reach
    Str63 name;
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = mVRefNum;
    pb.hFileInfo.ioDirID = mDirID;
    pb.hFileInfo.ioFDirIndex = 2;
    ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
    // 63 bytes: 50 of the name, '#', 8 hex digits, ".aif".
    ASSERT_EQ(name[0], 63);
    EXPECT_EQ(name[51], '#');
    EXPECT_EQ(std::string((char*)name + 60, 4), ".aif");
    FSSpec spec;
    ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID, name, &spec), noErr);
    FInfo info;
    EXPECT_EQ(FSpGetFInfo(&spec, &info), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    char byte = 0;
    int32_t count = 1;
    EXPECT_EQ(FSRead(ref, &count, &byte), noErr);
    EXPECT_EQ(byte, 'x'); // the long file, not the one a cut would reach
    FSClose(ref);
    // A form whose node is some other item's names nothing.
    name[55] = name[55] == '0' ? '1' : '0';
    EXPECT_EQ(FSMakeFSSpec(mVRefNum, mDirID, name, &spec), fnfErr);
}

// Names of 64 to 255 bytes of UTF-8 (accents, CJK, an emoji): made, created, found by path, renamed
// and deleted, and their whole name comes back from a reference, never cut inside a character.
TEST_F(Catalog, LongUtf8NamesWorkEverywhereASpecGoes)
{
    std::string stem;
    while (stem.size() < 190)
        stem += "Ümlaut-日本語-🎵 ";
    const struct
    {
        std::string name;
    } cases[] = {{"Live at the Jazz Club - Set 2 - Track 03 (remastered 2024) final.aiff"}, // 69 bytes
                 {std::string(64, 'a')},
                 // The catalog form's cut (50 bytes before "#XXXXXXXX.wav") falls inside a character.
                 {std::string(49, 'a').append("日本語の録音").append(10, 'b').append(".wav")},
                 {stem + ".wav"},
                 {stem.substr(0, 251) + ".wav"}}; // 255 bytes
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.name.size(), 255u);
        unsigned char p[256];
        p[0] = uint8_t(c.name.size());
        std::memcpy(p + 1, c.name.data(), c.name.size());
        FSSpec spec;
        ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID, p, &spec), fnfErr);
        ASSERT_LE(spec.name[0], 63);
        // The catalog form is whole characters: valid UTF-8 all through.
        for (int i = 1; i <= spec.name[0];)
        {
            const uint8_t b = spec.name[i];
            const int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
            ASSERT_NE(b & 0xC0, 0x80) << "a character cut at byte " << i;
            i += n;
            ASSERT_LE(i, spec.name[0] + 1);
        }
        ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"), FourCC("WAVE"), 0), noErr);
        EXPECT_EQ(access(PathOf(c.name.c_str()).c_str(), F_OK), 0);

        // The path a command line gives, back to a specification and a reference.
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef((const uint8_t*)PathOf(c.name.c_str()).c_str(), &ref, nullptr), noErr);
        FSSpec fromPath;
        HFSUniStr255 uni;
        ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, &uni, &fromPath, nullptr), noErr);
        EXPECT_EQ(std::string((char*)fromPath.name + 1, fromPath.name[0]),
                  std::string((char*)spec.name + 1, spec.name[0]));
        // The reference gives the whole name: as many UTF-16 units as the name has (an emoji is two).
        size_t units = 0;
        for (size_t i = 0; i < c.name.size(); ++i)
        {
            const uint8_t b = uint8_t(c.name[i]);
            units += (b & 0xC0) == 0x80 ? 0 : (b & 0xF8) == 0xF0 ? 2 : 1;
        }
        EXPECT_EQ(uni.length, units);

        unsigned char renamed[256];
        const std::string newName = c.name + "2";
        if (newName.size() <= 255)
        {
            renamed[0] = uint8_t(newName.size());
            std::memcpy(renamed + 1, newName.data(), newName.size());
            ASSERT_EQ(FSpRename(&spec, renamed), noErr);
            EXPECT_EQ(access(PathOf(newName.c_str()).c_str(), F_OK), 0);
            ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID, renamed, &spec), noErr);
        }
        EXPECT_EQ(FSpDelete(&spec), noErr);
        EXPECT_NE(access(PathOf(c.name.c_str()).c_str(), F_OK), 0);
    }
}

// An alias read back from a file may come with bytes after the record (stored with padding and read
// back whole): the record's own length counts, and it still finds its file. A handle shorter than the
// record says is refused.
TEST_F(Catalog, AnAliasFindsItsFileWithPaddingAfterTheRecord)
{
    WriteFile("take.aif", "x");
    const FSSpec target = Spec("take.aif");
    AliasHandle alias = nullptr;
    ASSERT_EQ(NewAlias(nullptr, &target, &alias), noErr);
    Handle h = reinterpret_cast<Handle>(alias);
    const Size recordSize = GetHandleSize(h);
    SetHandleSize(h, recordSize + 6);
    std::memset(*h + recordSize, 0, 6);
    FSRef found{};
    Boolean changed = true;
    ASSERT_EQ(FSResolveAlias(nullptr, alias, &found, &changed), noErr);
    EXPECT_FALSE(changed);
    uint8_t path[4096];
    ASSERT_EQ(FSRefMakePath(&found, path, sizeof path), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path)), PathOf("take.aif"));

    SetHandleSize(h, recordSize - 1);
    EXPECT_EQ(FSResolveAlias(nullptr, alias, &found, &changed), paramErr);
    DisposeHandle(h);
}
