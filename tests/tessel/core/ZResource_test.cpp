/*
 * Looks resources up by number and by name in two real resource files, one for an application and
 * one inside a framework bundle built in a temporary folder. The fixture writes both files once
 * and leaves the application's open as the current file, and the tests then only read. Resource
 * 128 exists in both with different data, so the bytes returned tell which file answered. The
 * others exist in one file or in neither, which exercises the fallback and the failure.
 */
#include "tests/tessel/support/file_test_folder.h"
#include "platform/base/byte_order.h"
#include "platform/cf/CFBundle.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "tessel/core/ZResource.h"

#include <cstring>
#include <memory>

using namespace orvel;

namespace
{

// A resource file for the tests, written through the Resource Manager.
struct Resource
{
    const char* type;
    int16_t id;
    const char* name;
    std::string data;
};

void MakeResourceFile(const std::string& path, std::initializer_list<Resource> resources)
{
    FSSpec spec;
    ASSERT_TRUE(FileTestFolder::FileAt(path)->GetFSSpec(&spec));
    FSpCreateResFile(&spec, 0, 0, 0);
    const int16_t file = FSpOpenResFile(&spec, fsRdWrPerm);
    // FSpOpenResFile answers -1 on failure, so a positive number means the file is open. It is
    // also the current file now, which is where AddResource puts its resources.
    ASSERT_GT(file, 0);
    for (const Resource& r : resources)
    {
        Handle h = NewHandle(Size(r.data.size()));
        if (!r.data.empty())
            std::memcpy(*h, r.data.data(), r.data.size());
        unsigned char name[256];
        // A Pascal string: a length byte and then the characters without a terminator. "Shared"
        // becomes 6 and six letters.
        name[0] = uint8_t(std::strlen(r.name));
        std::memcpy(name + 1, r.name, name[0]);
        // The four letters are read big-endian, so "TEXT" gives 0x54455854 on a host of either
        // byte order. After this call the handle belongs to the resource file and must not be
        // disposed of here.
        AddResource(h, ResType(platform::ReadBE32(reinterpret_cast<const uint8_t*>(r.type))), r.id, name);
    }
    // Closing writes the added resources to disk and releases their handles.
    CloseResFile(file);
}

std::string Bytes(const ZResource* r)
{
    // The data has no terminator, so its size sets the length. A failed lookup becomes a text that
    // the case tables can name.
    return r ? std::string(static_cast<const char*>(r->GetData()), r->GetSize()) : "(none)";
}

std::string Text(const ZString& s)
{
    Zboost_char_array bytes(s);
    return bytes.get() ? bytes.get() : "";
}

// The application's resource file is open and current, and the framework bundle is known, for
// every test of this program: the framework's files are opened once per process.
class ZResourceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the folder's name over the X characters, so this must be a writable
        // array.
        char pattern[] = "/tmp/zeph-zresource-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        sFolder = pattern;
        const std::string bundle = sFolder + "/Tessel.framework";
        std::filesystem::create_directories(bundle + "/Contents/Resources");
        std::ofstream(bundle + "/Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>"
            << ZResource::kTesselBundleIdentifier << "</string></dict></plist>\n";
        // Creates the file empty, so that it exists when MakeResourceFile asks for its FSSpec.
        std::ofstream(bundle + "/Contents/Resources/" + ZResource::kTesselResourceFile);
        MakeResourceFile(bundle + "/Contents/Resources/" + ZResource::kTesselResourceFile,
                         {{"TEXT", 128, "Shared", "framework 128"}, {"TEXT", 131, "FrameworkOnly", "fw"}});
        CFURLRef url = platform::cf::MakeFileURL(bundle, true);
        // The returned bundle is not released, which keeps it alive for the tests that follow.
        CFBundleCreate(nullptr, url);
        CFRelease(url);

        const std::string app = sFolder + "/App.rsrc";
        std::ofstream(app).flush();
        MakeResourceFile(app, {{"TEXT", 128, "Shared", "application 128"},
                               {"TEXT", 129, "AppOnly", "application 129"},
                               {"EMPT", 130, "Nothing", ""}});
        FSSpec spec;
        ASSERT_TRUE(FileTestFolder::FileAt(app)->GetFSSpec(&spec));
        // Opening makes this the current resource file. Its number is kept so that tests can check
        // that a lookup restored it.
        sAppFile = FSpOpenResFile(&spec, fsRdPerm);
        ASSERT_GT(sAppFile, 0);
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(sFolder); }

    static inline std::string sFolder;
    static inline int16_t sAppFile = 0;
};

} // namespace

TEST_F(ZResourceTest, ApplicationLookupsKeepWhatTheyWereFetchedUnder)
{
    std::unique_ptr<ZResource> byNumber(ZResource::GetAppResource(129, "TEXT"));
    ASSERT_TRUE(byNumber);
    EXPECT_EQ(Bytes(byNumber.get()), "application 129");
    // A lookup by number records only the number, leaving name and type empty. The lookup by name
    // below does the reverse: it records name and type and leaves the number 0.
    EXPECT_EQ(byNumber->ID(), 129);
    EXPECT_EQ(Text(byNumber->Name()), "");
    EXPECT_STREQ(byNumber->Type(), "");

    std::unique_ptr<ZResource> byName(ZResource::GetAppResource("AppOnly", "TEXT"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(Bytes(byName.get()), "application 129");
    EXPECT_EQ(byName->ID(), 0);
    EXPECT_EQ(Text(byName->Name()), "AppOnly");
    EXPECT_STREQ(byName->Type(), "TEXT");

    std::unique_ptr<ZResource> empty(ZResource::GetAppResource(130, "EMPT"));
    // A resource without data is still found: an object of size 0, not null.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);

    EXPECT_EQ(ZResource::GetAppResource(131, "TEXT"), nullptr); // the framework's only
    // A type shorter than four characters finds nothing, even though the number or name exists.
    EXPECT_EQ(ZResource::GetAppResource(128, "TXT"), nullptr);
    EXPECT_EQ(ZResource::GetAppResource("Shared", "TE"), nullptr);
}

TEST_F(ZResourceTest, FrameworkLookupsTryTheFrameworkFirstAndKeepTheCurrentFile)
{
    ASSERT_EQ(CurResFile(), sAppFile);
    struct Case
    {
        int id;
        const char* name;
        const char* expected;
    };
    // 128 is in both files and the framework's wins, 129 falls back to the application's file, and
    // 140 is in neither.
    const Case cases[] = {{128, "Shared", "framework 128"},
                          {129, "AppOnly", "application 129"},
                          {131, "FrameworkOnly", "fw"},
                          {140, "Neither", "(none)"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZResource> byNumber(ZResource::GetTesselResource(c.id, "TEXT"));
        EXPECT_EQ(Bytes(byNumber.get()), c.expected);
        // Checked after each lookup, because one that left the framework's file current would
        // change what later Resource Manager calls find.
        EXPECT_EQ(CurResFile(), sAppFile);
        std::unique_ptr<ZResource> byName(ZResource::GetTesselResource(c.name, "TEXT"));
        EXPECT_EQ(Bytes(byName.get()), c.expected);
        EXPECT_EQ(CurResFile(), sAppFile);
    }
    EXPECT_TRUE(ZResource::sHaveTesselResourceFork);
}
