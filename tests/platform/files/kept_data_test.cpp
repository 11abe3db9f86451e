// Finder information and resource forks of files without a sidecar: kept in the file's extended
// attributes, or in the user's cache when the file system refuses them; a sidecar "._name" only for
// the formats whose data lives in the fork.

#include "platform/base/byte_order.h"
#include "platform/files/files_internal.h"
#include "platform/files/resources.h"
#include "temp_folder.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using platform::FourCC;
using platform::files::SetExtendedAttributesRefused;

namespace
{

std::string CacheEntriesFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    return (cache && cache[0] == '/' ? std::string(cache) : std::string(home ? home : "") + "/.cache") +
           "/Zeph/Kept";
}

// The cache entry of the file at path: named by its device and inode in hexadecimal.
std::string CacheEntryOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {};
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return CacheEntriesFolder() + name;
}

bool HasAttribute(const std::string& path, const char* name)
{
    return getxattr(path.c_str(), name, nullptr, 0) >= 0;
}

} // namespace

class KeptData : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        std::error_code ignored;
        std::filesystem::remove_all(CacheEntriesFolder(), ignored);
    }

    void TearDown() override
    {
        SetExtendedAttributesRefused(false);
        TempFolder::TearDown();
    }

    // Replaces the file's resource fork with bytes.
    void WriteFork(const char* name, const std::string& bytes)
    {
        FSSpec spec = Spec(name);
        int16_t ref = 0;
        ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &ref), noErr);
        ASSERT_EQ(SetEOF(ref, 0), noErr);
        int32_t n = int32_t(bytes.size());
        ASSERT_EQ(FSWrite(ref, &n, bytes.data()), noErr);
        EXPECT_EQ(FSClose(ref), noErr);
    }

    std::string ReadFork(const char* name)
    {
        FSSpec spec = Spec(name);
        int16_t ref = 0;
        if (FSpOpenRF(&spec, fsRdPerm, &ref) != noErr)
            return "<cannot open>";
        int64_t eof = 0;
        GetEOF(ref, &eof);
        std::string bytes(size_t(eof), '\0');
        int32_t n = int32_t(eof);
        FSRead(ref, &n, bytes.data());
        FSClose(ref);
        return bytes.substr(0, size_t(n));
    }

    int64_t ForkLength(const char* name)
    {
        FSSpec spec = Spec(name);
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = spec.name;
        pb.hFileInfo.ioVRefNum = mVRefNum;
        pb.hFileInfo.ioDirID = mDirID;
        return PBGetCatInfoSync(&pb) == noErr ? pb.hFileInfo.ioFlRLgLen : -1;
    }

    std::vector<std::string> Sidecars()
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(mPath))
            if (e.path().filename().string().rfind("._", 0) == 0)
                found.push_back(e.path().filename().string());
        return found;
    }

    static std::string Pattern(size_t size, char seed)
    {
        std::string s(size, '\0');
        for (size_t i = 0; i < size; ++i)
            s[i] = char(seed + i * 7 % 251);
        return s;
    }
};

// Files of the everyday formats get no sidecar: their type, creator and resource fork come back from
// the file's attributes, or from the cache when the file system refuses attributes (then the file has
// none). A fork of 40000 bytes is more than ext4 takes in an attribute, so it lands in the cache there.
TEST_F(KeptData, EverydayFilesKeepTypeAndForkWithoutASidecar)
{
    struct Case
    {
        const char* name;
        const char* type;
        size_t forkSize;
    };
    const Case cases[] = {
        {"a.wav", "WAVE", 100}, {"b.aif", "AIFF", 40000}, {"c.mp3", "MooV", 3000}, {"d.plist", "pref", 0}};
    for (const bool refused : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (refused ? ", attributes refused" : ", attributes taken"));
            SetExtendedAttributesRefused(refused);
            FSSpec spec = Spec(c.name);
            FSpDelete(&spec);
            ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"),
                                platform::ReadBE32(reinterpret_cast<const uint8_t*>(c.type)), 0),
                      noErr);
            const std::string fork = Pattern(c.forkSize, c.name[0]);
            if (c.forkSize)
                WriteFork(c.name, fork);
            EXPECT_TRUE(Sidecars().empty()) << Sidecars()[0];

            FInfo info{};
            ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
            EXPECT_EQ(info.fdType, platform::ReadBE32(reinterpret_cast<const uint8_t*>(c.type)));
            EXPECT_EQ(info.fdCreator, FourCC("veVA"));
            EXPECT_EQ(ReadFork(c.name), fork);
            EXPECT_EQ(ForkLength(c.name), int64_t(c.forkSize));
            EXPECT_EQ(ReadFile(PathOf(c.name)), "") << "the data fork is untouched";

            // Where it went: the attributes when taken (a small fork too), else the cache alone.
            const bool inCache = access(CacheEntryOf(PathOf(c.name)).c_str(), F_OK) == 0;
            if (refused)
            {
                EXPECT_TRUE(inCache);
                EXPECT_FALSE(HasAttribute(PathOf(c.name), "user.zeph.finder-info"));
            }
            else
            {
                EXPECT_TRUE(HasAttribute(PathOf(c.name), "user.zeph.finder-info"));
                if (c.forkSize && c.forkSize <= 3000)
                {
                    EXPECT_TRUE(HasAttribute(PathOf(c.name), "user.zeph.resource-fork"));
                }
                EXPECT_EQ(inCache,
                          c.forkSize > 3000 && !HasAttribute(PathOf(c.name), "user.zeph.resource-fork"));
            }
        }
}

// A save writes the new contents under a temporary name and exchanges them with the old file: what is
// kept goes with the contents, and the old contents' is forgotten when the temporary name is deleted.
TEST_F(KeptData, FollowsTheContentsThroughAnExchangeAndGoesWithThem)
{
    for (const bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "attributes refused" : "attributes taken");
        SetExtendedAttributesRefused(refused);
        FSSpec song = Spec("song.aif"), temp = Spec("song.temp");
        FSpDelete(&song);
        FSpDelete(&temp);
        ASSERT_EQ(FSpCreate(&song, FourCC("veVA"), FourCC("AIFF"), 0), noErr);
        ASSERT_EQ(FSpCreate(&temp, FourCC("veVA"), FourCC("WAVE"), 0), noErr);
        WriteFork("song.aif", "old overview");
        WriteFork("song.temp", "new overview");
        const std::string oldEntry = CacheEntryOf(PathOf("song.aif"));

        ASSERT_EQ(FSpExchangeFiles(&temp, &song), noErr);
        EXPECT_EQ(ReadFork("song.aif"), "new overview");
        EXPECT_EQ(ReadFork("song.temp"), "old overview");
        FInfo info{};
        ASSERT_EQ(FSpGetFInfo(&song, &info), noErr);
        EXPECT_EQ(info.fdType, FourCC("WAVE"));

        ASSERT_EQ(FSpDelete(&temp), noErr);
        EXPECT_NE(access(oldEntry.c_str(), F_OK), 0) << "the deleted contents' cache entry is gone";
        EXPECT_EQ(ReadFork("song.aif"), "new overview");
        EXPECT_TRUE(Sidecars().empty());
    }
}

// Sound Designer II files, System 7 sounds and resource files live in their fork: they keep the
// sidecar, so they move to a Mac whole. A file that becomes one of them takes what was kept about it
// into its new sidecar.
TEST_F(KeptData, FormatsThatLiveInTheForkKeepTheirSidecar)
{
    for (const char* type : {"Sd2f", "sfil", "rsrc"})
    {
        SCOPED_TRACE(type);
        const OSType code = platform::ReadBE32(reinterpret_cast<const uint8_t*>(type));
        FSSpec spec = Spec("sound");
        FSpDelete(&spec);
        ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"), code, 0), noErr);
        WriteFork("sound", "the fork");
        EXPECT_EQ(Sidecars(), std::vector<std::string>{"._sound"});
        const std::string side = ReadFile(PathOf("._sound"));
        ASSERT_GE(side.size(), 50u);
        platform::files::AppleDoubleLayout layout;
        ASSERT_TRUE(platform::files::ParseAppleDouble(reinterpret_cast<const uint8_t*>(side.data()),
                                                      side.size(), side.size(), &layout));
        ASSERT_TRUE(layout.hasResourceFork);
        EXPECT_EQ(side.substr(layout.resourceOffset, layout.resourceLength), "the fork");
        EXPECT_EQ(platform::ReadBE32(reinterpret_cast<const uint8_t*>(side.data()) + layout.finderInfoOffset),
                  code);
        EXPECT_EQ(ReadFork("sound"), "the fork");

        // An AIFF file saved as Sound Designer II.
        FSSpec other = Spec("other");
        FSpDelete(&other);
        ASSERT_EQ(FSpCreate(&other, FourCC("veVA"), FourCC("AIFF"), 0), noErr);
        WriteFork("other", "kept first");
        FInfo info{};
        ASSERT_EQ(FSpGetFInfo(&other, &info), noErr);
        info.fdType = code;
        ASSERT_EQ(FSpSetFInfo(&other, &info), noErr);
        EXPECT_EQ(access(PathOf("._other").c_str(), F_OK), 0);
        EXPECT_FALSE(HasAttribute(PathOf("other"), "user.zeph.resource-fork"));
        EXPECT_EQ(ReadFork("other"), "kept first");
        FSpDelete(&other);
    }
}

// Damaged kept data reads as none, with no error; writing again replaces it.
TEST_F(KeptData, DamagedKeptDataIsIgnored)
{
    SetExtendedAttributesRefused(true);
    FSSpec spec = Spec("x.wav");
    ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"), FourCC("WAVE"), 0), noErr);
    WriteFork("x.wav", "fork");
    const std::string entry = CacheEntryOf(PathOf("x.wav"));
    std::string good = ReadFile(entry);
    ASSERT_EQ(good.size(), 24u + 32 + 4 + 4) << "header, Finder information, the fork's length, the fork";

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string wrongMagic = good, wrongBirth = good, longFork = good, badFlags = good;
    wrongMagic[0] = 'X';
    wrongBirth[15] = char(wrongBirth[15] ^ 1); // the birth time's last byte: a file that had this inode
    longFork[59] = 9;                          // the fork's length says 9, 4 bytes follow
    badFlags[23] = char(0x80);
    const Case cases[] = {{"empty", ""},
                          {"truncated header", good.substr(0, 20)},
                          {"wrong magic", wrongMagic},
                          {"birth time of another file", wrongBirth},
                          {"fork longer than the entry", longFork},
                          {"unknown flags", badFlags}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << c.bytes;
        FInfo info{};
        info.fdType = 1;
        EXPECT_EQ(FSpGetFInfo(&spec, &info), noErr);
        EXPECT_EQ(info.fdType, 0u);
        EXPECT_EQ(ForkLength("x.wav"), 0);
        EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1);
        EXPECT_EQ(ResError(), eofErr);
    }
    WriteFork("x.wav", "again");
    EXPECT_EQ(ReadFork("x.wav"), "again");

    // An attribute of the wrong size is ignored the same way.
    SetExtendedAttributesRefused(false);
    FSSpec y = Spec("y.wav");
    ASSERT_EQ(FSpCreate(&y, FourCC("veVA"), FourCC("WAVE"), 0), noErr);
    ASSERT_EQ(setxattr(PathOf("y.wav").c_str(), "user.zeph.finder-info", "short", 5, 0), 0);
    FInfo info{};
    EXPECT_EQ(FSpGetFInfo(&y, &info), noErr);
    EXPECT_EQ(info.fdType, 0u);
}

// Writing the kept data never leaves it half written: when the cache cannot take the new fork the old
// one stays whole, and the close says so.
TEST_F(KeptData, AFailedStoreLeavesTheOldForkWhole)
{
    SetExtendedAttributesRefused(true);
    FSSpec spec = Spec("z.aif");
    ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"), FourCC("AIFF"), 0), noErr);
    WriteFork("z.aif", "old fork");
    // A folder in the place of the entry's temporary name's folder: the store cannot make its file.
    const std::string folder = CacheEntriesFolder();
    std::filesystem::rename(folder, folder + ".moved");
    std::ofstream(folder) << "not a folder";
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &ref), noErr);
    int32_t n = 8;
    ASSERT_EQ(FSWrite(ref, &n, "new fork"), noErr);
    EXPECT_NE(FSClose(ref), noErr);
    std::filesystem::remove(folder);
    std::filesystem::rename(folder + ".moved", folder);
    EXPECT_EQ(ReadFork("z.aif"), "old fork");
}

// The cache does not grow for ever with the entries of files other programs deleted: reading an entry
// marks it used, and entries unused for 90 days go.
TEST_F(KeptData, EntriesUnusedForNinetyDaysArePruned)
{
    SetExtendedAttributesRefused(true);
    for (const char* name : {"used.wav", "unused.wav"})
    {
        FSSpec spec = Spec(name);
        ASSERT_EQ(FSpCreate(&spec, FourCC("veVA"), FourCC("WAVE"), 0), noErr);
        WriteFork(name, name);
    }
    const std::string used = CacheEntryOf(PathOf("used.wav")), unused = CacheEntryOf(PathOf("unused.wav"));
    const time_t now = time(nullptr), day = 24 * 60 * 60;
    const struct timeval longAgo[2] = {{now - 100 * day, 0}, {now - 100 * day, 0}};
    ASSERT_EQ(utimes(used.c_str(), longAgo), 0);
    ASSERT_EQ(utimes(unused.c_str(), longAgo), 0);
    EXPECT_EQ(ReadFork("used.wav"), "used.wav"); // marks it used today

    platform::files::PruneKeptEntries(now);
    EXPECT_NE(access(unused.c_str(), F_OK), 0) << "unused for 100 days: gone";
    EXPECT_EQ(access(used.c_str(), F_OK), 0) << "used today: kept";
    EXPECT_EQ(ReadFork("unused.wav"), "");
    platform::files::PruneKeptEntries(now + 89 * day);
    EXPECT_EQ(access(used.c_str(), F_OK), 0) << "89 days unused: kept";
    platform::files::PruneKeptEntries(now + 91 * day);
    EXPECT_NE(access(used.c_str(), F_OK), 0) << "91 days unused: gone";
}
