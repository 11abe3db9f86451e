/*
 * Runs the built importer bundle end to end: fixture bytes become a file on disk, the file's path
 * goes through the plug-in's interface, and the attributes come back in a Core Foundation
 * dictionary. GoogleTest builds a new fixture object per test, so tests share neither the loaded
 * host, the folder nor the dictionary. Within one test the dictionary persists across imports,
 * which matters to the table-driven tests. The getters read that dictionary, so they describe
 * whatever the imports so far have left there.
 */
#include "importer_host.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFNumber.h"
#include "playlist_fixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace importer::fixtures;
using importer::testing::ImporterHost;
namespace fs = std::filesystem;

namespace
{

// Writes fixtures as files and runs the importer on them through its interface, as the server does.
class GetMetadataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(mHost.Interface(), nullptr);
        // One folder per test and process: CTest runs tests side by side.
        mFolder =
            fs::path(::testing::TempDir()) /
            ("get_metadata_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "_" + std::to_string(getpid()));
        fs::create_directories(mFolder);
        // The type callbacks make the dictionary retain what is added and compare keys by content,
        // so a key string built in Get() matches an equal one set by the importer.
        mAttributes = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                &kCFTypeDictionaryValueCallBacks);
    }
    void TearDown() override
    {
        CFRelease(mAttributes);
        fs::remove_all(mFolder);
    }

    // Reusing a name truncates the earlier file. The temporary stream closes at the end of its
    // statement, so the bytes are on disk before the path is returned.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = mFolder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    bool Import(const std::string& path)
    {
        // The interface is a pointer to a pointer to a function table, hence the double
        // dereference and the same pointer passed again as the instance.
        CFStringRef pathText = platform::cf::MakeStringFromUTF8(path);
        const bool result = (*mHost.Interface())
                                ->ImporterImportData(mHost.Interface(), mAttributes,
                                                     CFSTR("com.orvel.zeph.playlist"), pathText);
        CFRelease(pathText);
        return result;
    }

    // Returns a borrowed reference, or null when the key is absent. The dictionary owns the value,
    // so it must not be released here or used after the dictionary is cleared.
    CFTypeRef Get(const char* key) const
    {
        CFStringRef k = platform::cf::MakeStringFromUTF8(key);
        const void* value = CFDictionaryGetValue(mAttributes, k);
        CFRelease(k);
        return static_cast<CFTypeRef>(value);
    }

    std::string Album() const { return platform::cf::ToUTF8(static_cast<CFStringRef>(Get("kMDItemAlbum"))); }

    // The number under key, which must be of the given type.
    std::optional<int64_t> Number(const char* key, CFNumberType type) const
    {
        CFTypeRef value = Get(key);
        if (!value || CFGetTypeID(value) != CFNumberGetTypeID())
            return std::nullopt;
        EXPECT_EQ(CFNumberGetType(static_cast<CFNumberRef>(value)), type) << key;
        int64_t n = 0;
        // Reading into 64 bits keeps the sign: a stored 16-bit -32768 comes back as -32768. A
        // wrong stored type has already been reported above, but the value is still returned.
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &n);
        return n;
    }

    // The event names as UTF-8; nullopt when the key is absent.
    std::optional<std::vector<std::string>> Names() const
    {
        CFTypeRef value = Get("com_orvel_zeph_playlist_event_name");
        if (!value)
            return std::nullopt;
        std::vector<std::string> names;
        const auto array = static_cast<CFArrayRef>(value);
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
            names.push_back(platform::cf::ToUTF8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i))));
        return names;
    }

    ImporterHost mHost;
    fs::path mFolder;
    CFMutableDictionaryRef mAttributes = nullptr;
};

} // namespace

TEST_F(GetMetadataTest, SetsAlbumRateCountAndNames)
{
    struct Case
    {
        const char* file;
        // Rows built with Header() bind a temporary to this reference. Brace initialization of the
        // aggregate extends its life to that of kCases; giving Case a constructor would end that.
        const Bytes& bytes;
        const char* album;
        int32_t rate;
        // The header's 16 bits read as signed: 0x7FFF is 32767, 0x8000 is -32768 and 0xFFFF is -1.
        int16_t count;
        std::optional<std::vector<std::string>> names;
    };
    const Case kCases[] = {
        {"Empty.zpl", kEmptyPlaylist, "Empty", 44100, 0, std::nullopt},
        {"Header Only.zpl", Header(0x0500, 0, 96000), "Header Only", 96000, 0, std::nullopt},
        {"One.zpl", kOneEvent, "One", 48000, 1, std::vector<std::string>{"Intro"}},
        {"Mix.zpl", kManyEvents, "Mix", 44100, 4,
         std::vector<std::string>{"Intro", "Verse 1", "Chorus", "Outro"}},
        {"Caf\xC3\xA9 Set.zpl", kMacRomanNames, "Caf\xC3\xA9 Set", 44100, 2,
         std::vector<std::string>{"Caf\xC3\xA9", "\xE2\x80\x9CStra\xC3\x9F"
                                                 "e\xE2\x80\x9D"}},
        {"Old.zpl", kVersion2, "Old", 22050, 1, std::vector<std::string>{"Old Take"}},
        {"No Extension", kOneEvent, "No Extension", 48000, 1, std::vector<std::string>{"Intro"}},
        // A header that announces events the file does not hold still gives what the file holds.
        {"Announced.zpl", Header(0x0500, 3, 32000), "Announced", 32000, 3, std::nullopt},
        {"Cut.zpl", kMissingEvents, "Cut", 44100, 3, std::vector<std::string>{"Intro"}},
        {"Least.zpl", Header(0x0500, 0x8000, 44100), "Least", 44100, -32768, std::nullopt},
        {"Most.zpl", Header(0x0500, 0x7FFF, 44100), "Most", 44100, 32767, std::nullopt},
        {"Minus.zpl", Header(0x0500, 0xFFFF, 44100), "Minus", 44100, -1, std::nullopt},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.file);
        // Existing keys survive an import, so without this the second row would still find the
        // album "Empty".
        CFDictionaryRemoveAllValues(mAttributes);
        ASSERT_TRUE(Import(Write(c.file, c.bytes)));
        // Album, sample rate and event count make three keys; the names key is the fourth and is
        // left out, not stored as an empty array, when no name was read.
        EXPECT_EQ(CFDictionaryGetCount(mAttributes), c.names ? 4 : 3);
        EXPECT_EQ(Album(), c.album);
        EXPECT_EQ(Number("kMDItemAudioSampleRate", kCFNumberSInt32Type), c.rate);
        EXPECT_EQ(Number("com_orvel_zeph_playlist_num_events", kCFNumberSInt16Type), c.count);
        EXPECT_EQ(Names(), c.names);
    }
}

TEST_F(GetMetadataTest, DamagedFilesGetNoAttributes)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    const Case kCases[] = {
        {"truncated header", kTruncatedHeader},
        {"older playlist format", Cat({{'P', 'l', 'V', '2', 2, 0, 0, 0, 0, 0, 0xAC, 0x44}})},
        {"version 0x01FF", Header(0x01FF, 0, 44100)},
        {"name chunk of nearly 4 GB", kOversizeName},
        {"name chunk over its field", kNameOverField},
        {"chunk past the end", kOversizeSkip},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Import(Write("Damaged.zpl", c.bytes)));
        // Several rows have a sound header, so their rate and count were readable; a later bad
        // chunk must still keep these out of the dictionary. Rows need no clearing between them
        // because each must leave it empty.
        EXPECT_EQ(CFDictionaryGetCount(mAttributes), 0);
    }
}

TEST_F(GetMetadataTest, PathsThatAreNoFileGetNoAttributes)
{
    // A folder with a playlist's extension is worth its own case: POSIX systems let a directory be
    // opened for reading, and only the read fails.
    fs::create_directories(mFolder / "Folder.zpl");
    for (const fs::path& path : {mFolder / "Missing.zpl", mFolder / "Folder.zpl"})
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Import(path.string()));
        EXPECT_EQ(CFDictionaryGetCount(mAttributes), 0);
    }
}

TEST_F(GetMetadataTest, CountOf0x8000IsStoredAsNegative)
{
    // EventList() takes an 8-bit count, so the event list header is spelled out here. Unlike the
    // header-only rows above, the file really holds 32768 events, each a bare 8-byte chunk header
    // without a name.
    Bytes file = Cat({Header(0x0500, 0x8000, 44100), {'E', 'V', 'T', 'S', 0, 0, 0x80, 0}});
    for (int i = 0; i < 0x8000; ++i)
        file.insert(file.end(), {'a', 'u', 'd', 'E', 0, 0, 0, 0});
    ASSERT_TRUE(Import(Write("Big.zpl", file)));
    EXPECT_EQ(Number("com_orvel_zeph_playlist_num_events", kCFNumberSInt16Type), -32768);
}

TEST_F(GetMetadataTest, KeysAlreadySetKeepTheirValues)
{
    CFDictionaryAddValue(mAttributes, kMDItemAlbum, CFSTR("Kept"));
    // The file is called Mix so that an overwritten album would show up as "Mix". The sample rate,
    // not set beforehand, must still be added.
    ASSERT_TRUE(Import(Write("Mix.zpl", kOneEvent)));
    EXPECT_EQ(Album(), "Kept");
    EXPECT_EQ(Number("kMDItemAudioSampleRate", kCFNumberSInt32Type), 48000);
}
