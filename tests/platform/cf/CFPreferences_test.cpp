/*
 * Drives the preferences calls against a throwaway folder and checks both what they return and
 * what ends up in the plist file. The fixture redirects the environment variables that choose the
 * folder before a test body runs, and restores them after it. Some tests write through the API and
 * then read the file, others plant a file and read it back through the API. The refusal tests
 * check that nothing appeared on disk.
 */
#include "cf_test_support.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPreferences.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using cftest::MakeString;
using cftest::Owned;
using cftest::Text;

namespace
{

// Points $XDG_CONFIG_HOME and $HOME at fresh folders for each test and puts them back afterwards.
class CFPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so this has to be a writable array, and mRoot can
        // only be taken from it after the call.
        char pattern[] = "/tmp/cfprefs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        // Only the paths are formed here. Neither folder is created, so a test can tell from the
        // existence of mConfig whether anything was stored.
        mConfig = mRoot / "config";
        Save("XDG_CONFIG_HOME", mConfig.string());
        Save("HOME", (mRoot / "home").string());
    }
    void TearDown() override
    {
        // Restores in the order of saving, so if a name were saved twice, the later entry, holding
        // a test's own value, would win. Save each name once.
        for (const auto& [name, value] : mSaved)
        {
            // A variable that was not set must be unset again, because an empty value is not the
            // same as none.
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }
    void Save(const std::string& name, const std::string& value)
    {
        // The old text is copied into mSaved before setenv runs, since the pointer from getenv may
        // not survive a change to the environment.
        const char* old = std::getenv(name.c_str());
        mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    // A file that can't be opened reads as an empty string, the same as an empty file.
    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteFile(const fs::path& path, const std::string& text)
    {
        // The config folder doesn't exist after SetUp, and an ofstream would not create it.
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the next call looks at it.
        std::ofstream(path) << text;
    }
    // A fresh application ID per test, so that cached domains of other tests never interfere.
    std::string AppID() const { return "com.orvel.zeph.test." + mRoot.filename().string(); }
    // Appends the suffix as text, because the ID contains dots and replacing an extension would
    // cut off its last part.
    fs::path FileFor(const std::string& id) const { return mConfig / (id + ".plist"); }

    fs::path mRoot;
    fs::path mConfig;
    // Name and earlier value of each changed variable; nullopt marks one that was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// The caller owns the returned number.
CFNumberRef NewNumber(int32_t value)
{
    return CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
}

} // namespace

TEST_F(CFPreferencesTest, EachSetIsOnDiskBeforeTheCallReturns)
{
    Owned<CFStringRef> app(MakeString(AppID()));
    Owned<CFStringRef> key(MakeString("WaveZoom"));
    Owned<CFNumberRef> value(NewNumber(42));
    CFPreferencesSetAppValue(key, value, app);

    // Read before any synchronize call, so the text found here must have been written by the set
    // itself.
    std::string file = ReadFile(FileFor(AppID()));
    EXPECT_NE(file.find("<key>WaveZoom</key>\n\t<integer>42</integer>"), std::string::npos) << file;
    Owned<CFPropertyListRef> back(CFPreferencesCopyAppValue(key, app));
    EXPECT_TRUE(CFEqual(back, value));
    EXPECT_TRUE(CFPreferencesAppSynchronize(app));

    // Nothing but the file itself is left in the folder: the temporary file was renamed over it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(mConfig))
        ++entries;
    EXPECT_EQ(entries, 1);

    // A null value removes the key, from the file as well as from later reads.
    CFPreferencesSetAppValue(key, nullptr, app);
    EXPECT_EQ(CFPreferencesCopyAppValue(key, app), nullptr);
    EXPECT_EQ(ReadFile(FileFor(AppID())).find("WaveZoom"), std::string::npos);
}

TEST_F(CFPreferencesTest, IntegerValuesFromNumbersAndNumericStrings)
{
    Owned<CFStringRef> app(MakeString(AppID()));
    struct Case
    {
        const char* key;
        CFPropertyListRef value; // owned by the case table below
        bool valid;
        CFIndex integer;
    };
    // These objects own the values. The table only borrows their pointers, so they have to outlive
    // the loop.
    Owned<CFNumberRef> seven(NewNumber(7));
    double real = -3.75;
    Owned<CFNumberRef> fraction(CFNumberCreate(nullptr, kCFNumberFloat64Type, &real));
    Owned<CFStringRef> numeric(MakeString("123"));
    Owned<CFStringRef> words(MakeString("12 monkeys"));
    // The fraction -3.75 is cut toward zero to -3, where rounding down would give -4. The text "12
    // monkeys" is rejected whole instead of yielding 12, and a Boolean does not count as an
    // integer. Rejected and missing values both give 0, so only the valid flag tells them from a
    // stored zero.
    const Case kCases[] = {
        {"seven", seven.get(), true, 7},       {"fraction", fraction.get(), true, -3},
        {"numeric", numeric.get(), true, 123}, {"words", words.get(), false, 0},
        {"flag", kCFBooleanTrue, false, 0},    {"missing", nullptr, false, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.key);
        Owned<CFStringRef> key(MakeString(c.key));
        if (c.value)
            CFPreferencesSetAppValue(key, c.value, app);
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails the test.
        Boolean valid = !c.valid;
        EXPECT_EQ(CFPreferencesGetAppIntegerValue(key, app, &valid), c.integer);
        EXPECT_EQ(bool(valid), c.valid);
    }
}

TEST_F(CFPreferencesTest, StoresACopyOfTheValue)
{
    Owned<CFStringRef> app(MakeString(AppID()));
    Owned<CFStringRef> key(MakeString("window"));
    Owned<CFMutableDictionaryRef> record(CFDictionaryCreateMutable(
        nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    Owned<CFStringRef> left(MakeString("left"));
    Owned<CFStringRef> ten(MakeString("10"));
    CFDictionarySetValue(record, left, ten);
    CFPreferencesSetAppValue(key, record, app);
    // Emptying the caller's dictionary after the set would also empty the stored value if the two
    // were shared.
    CFDictionaryRemoveAllValues(record);

    Owned<CFPropertyListRef> back(CFPreferencesCopyAppValue(key, app));
    ASSERT_NE(back.get(), nullptr);
    ASSERT_EQ(CFGetTypeID(back), CFDictionaryGetTypeID());
    EXPECT_EQ(
        Text(static_cast<CFStringRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(back.get()), left))),
        "10");
}

TEST_F(CFPreferencesTest, CurrentUserAnyHostIsTheOnlyDomain)
{
    Owned<CFStringRef> app(MakeString(AppID()));
    Owned<CFStringRef> key(MakeString("k"));
    Owned<CFNumberRef> value(NewNumber(1));
    CFPreferencesSetValue(key, value, app, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    Owned<CFPropertyListRef> back(
        CFPreferencesCopyValue(key, app, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    EXPECT_TRUE(CFEqual(back, value));
    // The short form without user and host reads the same domain.
    Owned<CFPropertyListRef> viaApp(CFPreferencesCopyAppValue(key, app));
    EXPECT_TRUE(CFEqual(viaApp, value));

    // Any user other than the current one has no domain here: the set is dropped, the read gives
    // null, and the value 1 stored above is not replaced by 2.
    Owned<CFStringRef> someoneElse(MakeString("ann"));
    Owned<CFNumberRef> other(NewNumber(2));
    CFPreferencesSetValue(key, other, app, someoneElse, kCFPreferencesAnyHost);
    EXPECT_EQ(CFPreferencesCopyValue(key, app, someoneElse, kCFPreferencesAnyHost), nullptr);
    Owned<CFPropertyListRef> unchanged(CFPreferencesCopyAppValue(key, app));
    EXPECT_TRUE(CFEqual(unchanged, value));
}

TEST_F(CFPreferencesTest, ApplicationIDsThatWouldLeaveTheFolderAreRefused)
{
    Owned<CFStringRef> key(MakeString("k"));
    Owned<CFNumberRef> value(NewNumber(1));
    // Covers an empty ID, path separators, leading dots, an absolute path and a control character.
    for (const char* id : {"", "../escape", "a/b", "..", ".", ".hidden", "/etc/passwd", "tab\there"})
    {
        SCOPED_TRACE(id);
        Owned<CFStringRef> app(MakeString(id));
        CFPreferencesSetAppValue(key, value, app);
        EXPECT_EQ(CFPreferencesCopyAppValue(key, app), nullptr);
        EXPECT_FALSE(CFPreferencesAppSynchronize(app));
        EXPECT_EQ(platform::cf::PreferencesFilePath(id), "");
    }
    EXPECT_FALSE(fs::exists(mConfig));
    // Joined to the config folder, "../escape" plus the suffix would have landed exactly here.
    EXPECT_FALSE(fs::exists(mRoot / "escape.plist"));
}

TEST_F(CFPreferencesTest, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    const std::string garbage = "<plist><dict><key>half";
    WriteFile(FileFor(AppID()), garbage);
    Owned<CFStringRef> app(MakeString(AppID()));
    Owned<CFStringRef> key(MakeString("k"));
    EXPECT_EQ(CFPreferencesCopyAppValue(key, app), nullptr);
    EXPECT_EQ(ReadFile(FileFor(AppID())), garbage); // reading changes nothing

    Owned<CFNumberRef> value(NewNumber(5));
    CFPreferencesSetAppValue(key, value, app);
    // The first set moves the damaged bytes to a neighbouring name before it writes a new file.
    EXPECT_EQ(ReadFile(FileFor(AppID()).string() + ".unreadable"), garbage);
    Owned<CFPropertyListRef> back(CFPreferencesCopyAppValue(key, app));
    EXPECT_TRUE(CFEqual(back, value));
}

TEST_F(CFPreferencesTest, SynchronizeSeesChangesMadeByOtherProcesses)
{
    Owned<CFStringRef> app(MakeString(AppID()));
    Owned<CFStringRef> key(MakeString("k"));
    // This read happens while no file exists, so the 9 below can only be seen if synchronizing
    // reads the file again.
    EXPECT_EQ(CFPreferencesCopyAppValue(key, app), nullptr);
    WriteFile(FileFor(AppID()), "<plist><dict><key>k</key><integer>9</integer></dict></plist>");
    EXPECT_TRUE(CFPreferencesAppSynchronize(app));
    Boolean valid = false;
    EXPECT_EQ(CFPreferencesGetAppIntegerValue(key, app, &valid), 9);
    EXPECT_TRUE(valid);
}

TEST_F(CFPreferencesTest, ARelativeConfigHomeIsIgnoredForTheDefault)
{
    // Calls setenv directly, since SetUp has already saved this variable and a second Save would
    // make TearDown restore the test's value.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(platform::cf::PreferencesFilePath("com.orvel.zeph"),
              (mRoot / "home/.config/com.orvel.zeph.plist").string());
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::cf::PreferencesFilePath("com.orvel.zeph"),
              (mRoot / "home/.config/com.orvel.zeph.plist").string());
}
