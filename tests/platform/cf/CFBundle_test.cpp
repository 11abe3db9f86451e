/*
 * Checks how bundles are created, identified, searched for resources and strings, and asked to
 * load code. The fixture builds a real bundle on disk in a new temporary folder before each of its
 * tests and deletes it afterwards. It also clears the language variables, so a test starts from a
 * known language state and can set its own, and puts the old values back at the end. Tests open
 * bundles through one helper and turn resource lookups into plain path strings that compare
 * directly with a table. The last two tests need no fixture: they look at path rules and at the
 * running program.
 */
#include "cf_test_support.h"
#include "platform/cf/CFBundle.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;
using cftest::MakeString;
using cftest::Owned;
using cftest::Text;

namespace
{

// Creates the parent folders first, because an ofstream makes the file but not the folders leading
// to it.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A null URL or a failed conversion gives an empty string, the value the resource table uses for
// "none", so callers can compare without a separate null check.
std::string Path(CFURLRef url)
{
    uint8_t buffer[4096];
    return url && CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)
               ? reinterpret_cast<const char*>(buffer)
               : std::string();
}

// Builds "Test.vst" in a fresh folder: Info.plist, the test plug-in as its executable, resources in
// and out of language folders, and a file outside the bundle that a link inside points at.
class CFBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/cfbundle_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Symbolic links in the temporary path are resolved here, because the tests compare paths
        // reported by the bundle with strings built from mRoot.
        mRoot = fs::canonical(pattern);
        mBundle = mRoot / "Test.vst";
        // The random folder name makes the identifier differ from one test to the next: a folder
        // cfbundle_ab12CD gives com.orvel.test.cfbundle_ab12CD. A lookup by identifier then cannot
        // match a bundle from another test.
        mIdentifier = "com.orvel.test." + mRoot.filename().string();
        fs::path contents = mBundle / "Contents";
        WriteFile(contents / "Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                  "<key>CFBundleIdentifier</key><string>" +
                      mIdentifier +
                      "</string>\n"
                      "<key>CFBundleExecutable</key><string>Test</string>\n"
                      "</dict></plist>\n");
        fs::create_directories(contents / "x86_64-linux");
        fs::copy_file(CF_TEST_PLUGIN, contents / "x86_64-linux" / "Test.so");
        fs::path resources = contents / "Resources";
        WriteFile(resources / "Zeph 5pt.ttf", "font");
        WriteFile(resources / "Sub" / "inner.txt", "inner");
        WriteFile(resources / "en.lproj" / "only-en.txt", "english");
        // Key 13 exists in English only and key 14 in neither language, which lets the string test
        // tell a translation, a fallback to English and a missing key apart.
        WriteFile(resources / "en.lproj" / "Localizable.strings",
                  "\"12\" = \"Twelve\";\n\"13\" = \"Thirteen\";\n");
        WriteFile(resources / "de.lproj" / "Localizable.strings", "\"12\" = \"Zw\xC3\xB6lf\";\n");
        WriteFile(mRoot / "secret.txt", "outside");
        fs::create_symlink(mRoot / "secret.txt", resources / "link.txt");
        SaveEnvironment();
    }
    void TearDown() override
    {
        // An empty optional means that the variable was not set at all, so it is unset again
        // instead of being set to an empty string.
        for (const auto& [name, value] : mSaved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // With an error code, remove_all reports a failure without throwing, so a cleanup problem
        // does not turn into a test failure.
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }
    // Saves and clears in one step. Without the clearing, a developer's own LANG could select
    // de.lproj where the tests expect English.
    void SaveEnvironment()
    {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const char* value = std::getenv(name);
            mSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    // The caller owns the result, which is null when no bundle can be made from the path. The
    // temporary string and URL are released on return.
    CFBundleRef NewBundle(const fs::path& path)
    {
        Owned<CFStringRef> text(MakeString(path.string()));
        Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, true));
        return CFBundleCreate(nullptr, url);
    }
    // A null name, type or subfolder reaches the bundle as a null reference, so a table row can
    // tell an argument left out from an empty one.
    std::string Resource(CFBundleRef bundle, const char* name, const char* type, const char* subfolder)
    {
        Owned<CFStringRef> n(name ? MakeString(name) : nullptr);
        Owned<CFStringRef> t(type ? MakeString(type) : nullptr);
        Owned<CFStringRef> s(subfolder ? MakeString(subfolder) : nullptr);
        Owned<CFURLRef> url(CFBundleCopyResourceURL(bundle, n, t, s));
        return Path(url);
    }

    fs::path mRoot;
    fs::path mBundle;
    std::string mIdentifier;
    // Holds one entry for each language variable, filled by SaveEnvironment and read back by
    // TearDown.
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

} // namespace

TEST_F(CFBundleTest, OneBundlePerFolderFoundByItsIdentifier)
{
    Owned<CFBundleRef> bundle(NewBundle(mBundle));
    ASSERT_NE(bundle.get(), nullptr);
    // This spelling of the path goes into Contents and back out, so it names the same folder with
    // different text. Getting the same pointer shows that bundles are matched by resolved folder
    // while the first one is alive.
    Owned<CFBundleRef> again(NewBundle(mBundle / "Contents" / ".."));
    EXPECT_EQ(again.get(), bundle.get());
    EXPECT_EQ(Text(CFBundleGetIdentifier(bundle)), mIdentifier);
    Owned<CFStringRef> identifier(MakeString(mIdentifier));
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(identifier), bundle.get());
    Owned<CFStringRef> unknown(MakeString("com.orvel.nobody"));
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(unknown), nullptr);
    Owned<CFURLRef> url(CFBundleCopyBundleURL(bundle));
    EXPECT_EQ(Path(url), mBundle.string());

    // Neither a path that does not exist nor an ordinary file can become a bundle.
    EXPECT_EQ(NewBundle(mRoot / "missing.vst"), nullptr);
    EXPECT_EQ(NewBundle(mRoot / "secret.txt"), nullptr);
}

TEST_F(CFBundleTest, ResourcesAreFoundInsideResourcesOnly)
{
    Owned<CFBundleRef> bundle(NewBundle(mBundle));
    const fs::path resources = mBundle / "Contents" / "Resources";
    struct Case
    {
        const char* name;
        const char* type;
        const char* subfolder;
        std::string found; // empty: none
    };
    // The refused rows mostly name files that do exist, so an empty result shows the boundary at
    // work and not a mere miss. For example, "../Info" with "plist" would reach
    // Contents/Info.plist, and "../../.." climbs from Resources through Contents and Test.vst to
    // mRoot, where secret.txt lies. The row for "inner" without a subfolder shows that ordinary
    // subfolders are not searched, while "only-en" shows that language folders are.
    const Case kCases[] = {
        {"Zeph 5pt.ttf", nullptr, nullptr, (resources / "Zeph 5pt.ttf").string()},
        {"Zeph 5pt", "ttf", nullptr, (resources / "Zeph 5pt.ttf").string()},
        {"Zeph 5pt.ttf", "", nullptr, (resources / "Zeph 5pt.ttf").string()},
        {"inner", "txt", "Sub", (resources / "Sub" / "inner.txt").string()},
        {"only-en", "txt", nullptr, (resources / "en.lproj" / "only-en.txt").string()},
        {"missing", "txt", nullptr, ""},
        {"inner", "txt", nullptr, ""},
        {"../Info", "plist", nullptr, ""},
        {"Info", "plist", "..", ""},
        {"secret", "txt", "../../..", ""},
        {"link", "txt", nullptr, ""}, // a link that leads out of Resources
        {"/etc/passwd", nullptr, nullptr, ""},
        {"", nullptr, nullptr, ""},
    };
    for (const Case& c : kCases)
    {
        // A null type or subfolder is shown as "-", since appending a null pointer to a
        // std::string is undefined.
        SCOPED_TRACE(std::string(c.name) + " " + (c.type ? c.type : "-") + " " +
                     (c.subfolder ? c.subfolder : "-"));
        EXPECT_EQ(Resource(bundle, c.name, c.type, c.subfolder), c.found);
    }
}

TEST_F(CFBundleTest, LocalizedStringsFollowTheUsersLanguageThenFallBack)
{
    Owned<CFBundleRef> bundle(NewBundle(mBundle));
    // Null value and table arguments are passed on as null. The lambda captures the bundle by
    // reference, so the calls made after LANG changes still ask the same bundle.
    auto localized = [&](const char* key, const char* value, const char* table)
    {
        Owned<CFStringRef> k(MakeString(key));
        Owned<CFStringRef> v(value ? MakeString(value) : nullptr);
        Owned<CFStringRef> t(table ? MakeString(table) : nullptr);
        Owned<CFStringRef> result(CFBundleCopyLocalizedString(bundle, k, v, t));
        return Text(result);
    };
    EXPECT_EQ(localized("12", "", "Localizable"), "Twelve");
    // A null table name means "Localizable".
    EXPECT_EQ(localized("12", "", nullptr), "Twelve");
    EXPECT_EQ(localized("14", "", nullptr), "14"); // missing, no default: the key itself
    EXPECT_EQ(localized("14", "Fourteen", nullptr), "Fourteen");
    // Key 12 exists in Localizable, so getting the default shows that an unknown table is not
    // replaced by the standard one.
    EXPECT_EQ(localized("12", "x", "Other"), "x");
    EXPECT_EQ(localized("12", "x", "../Localizable"), "x");

    // The fixture has cleared LC_ALL and LC_MESSAGES, so LANG alone decides the language here.
    setenv("LANG", "de_DE.UTF-8", 1);
    Owned<CFBundleRef> again(NewBundle(mBundle));
    EXPECT_EQ(localized("12", "", nullptr), "Zw\xC3\xB6lf");
    EXPECT_EQ(localized("13", "", nullptr), "Thirteen"); // not translated: English
}

TEST_F(CFBundleTest, LoadsItsExecutableAndFindsFunctionsByName)
{
    Owned<CFBundleRef> bundle(NewBundle(mBundle));
    EXPECT_TRUE(CFBundleLoadExecutable(bundle));
    Owned<CFStringRef> name(MakeString("ZephTestBundleAnswer"));
    auto answer = reinterpret_cast<int (*)()>(CFBundleGetFunctionPointerForName(bundle, name));
    // Must stop the test on null, because the next step calls through the pointer.
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    Owned<CFStringRef> missing(MakeString("NoSuchFunction"));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, missing), nullptr);

    // The plug-in's own code finds its bundle from one of its addresses.
    EXPECT_EQ(platform::cf::BundleForAddress(reinterpret_cast<const void*>(answer)), bundle.get());
    // WriteFile is part of the test program and not of the loaded plug-in, so no bundle answers
    // for its address.
    EXPECT_EQ(platform::cf::BundleForAddress(reinterpret_cast<const void*>(&WriteFile)), nullptr);
}

TEST_F(CFBundleTest, ExecutablesOutsideTheBundleFoldersAreNotLoaded)
{
    for (const char* executable : {"../../secret", "Missing", ""})
    {
        SCOPED_TRACE(executable);
        // The first character's code gives each case its own folder: '.' is 46, 'M' is 77 and the
        // empty string's terminator is 0, giving Other46.app, Other77.app and Other0.app.
        fs::path other = mRoot / (std::string("Other") + std::to_string(executable[0]) + ".app");
        WriteFile(other / "Contents" / "Info.plist",
                  std::string("<plist><dict><key>CFBundleExecutable</key><string>") + executable +
                      "</string></dict></plist>");
        Owned<CFBundleRef> bundle(NewBundle(other));
        ASSERT_NE(bundle.get(), nullptr);
        // The bundle itself is still created; just loading its code fails. The identifier is null
        // because this Info.plist has no such key.
        EXPECT_FALSE(CFBundleLoadExecutable(bundle));
        EXPECT_EQ(CFBundleGetIdentifier(bundle), nullptr);
    }
}

TEST(CFBundleLayout, BundleFolderOfAnExecutable)
{
    struct Case
    {
        const char* executable;
        const char* bundle;
    };
    // A match needs both a Contents folder and a folder for executables below it. The last two
    // rows each break one of these: one lacks Contents, the other has Resources where MacOS or
    // x86_64-linux would be.
    const Case kCases[] = {
        {"/opt/Zeph.app/Contents/MacOS/Zeph", "/opt/Zeph.app"},
        {"/home/ann/.vst/Marlo.vst/Contents/x86_64-linux/Marlo.so", "/home/ann/.vst/Marlo.vst"},
        {"/usr/bin/zeph", ""},
        {"/opt/Zeph.app/MacOS/Zeph", ""},
        {"/opt/Zeph.app/Contents/Resources/Zeph", ""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(platform::cf::BundleFolderForExecutable(c.executable), c.bundle) << c.executable;
}

TEST(CFBundleMain, TheRunningProgramHasAMainBundle)
{
    // The main bundle is borrowed, not owned, so it is not released here. Asking twice has to give
    // the same pointer.
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, CFBundleGetMainBundle());
    // The test program is not inside a bundle: its folder stands for one.
    char executable[4096];
    // readlink adds no terminator, so one byte of the buffer is kept free for the zero written
    // below.
    ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    ASSERT_GT(length, 0);
    executable[length] = '\0';
    Owned<CFURLRef> url(CFBundleCopyBundleURL(main));
    EXPECT_EQ(Path(url), fs::canonical(fs::path(executable).parent_path()).string());
    EXPECT_EQ(CFBundleGetIdentifier(main), nullptr);
}
