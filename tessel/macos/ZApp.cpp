// The platform half of ZApp: the run loop of an application build, bundle resources, preferences,
// fonts, localized strings and opening URLs. Everything here runs on the thread that runs the
// application's loop (the host's thread that created a plug-in).

#include "tessel/common/ZApp.h"

#include "platform/ats/ats_fonts.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPreferences.h"
#include "platform/cf/CFURL.h"
#include "platform/launch/launch_services.h"
#include "tessel/common/ZMessage.h"
#include "tessel/common/ZResource.h"
#include "tessel/common/ZThrow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Connects ZApp to Core Foundation, the ATS font calls and Launch Services. Bundle files are found
// by one shared lookup: GetAppResource turns the URL into a path and reads the file into memory,
// while LoadFont hands the URL to ATS. Preferences are written and read under sIdentifier for the
// current user on any host, and both sides must keep that same domain to find each other's values.
// Loop drives start-up, then blocks in MessageLoop until the run loop is stopped.
int tesselFrameworkInited = 0;

void InitTesselFramework()
{
    tesselFrameworkInited = 1;
}

namespace orvel
{

namespace
{

// The URL of a resource file of the identified bundle, else of the main bundle; null when neither
// has it. The caller releases it.
CFURLRef CopyBundleResourceURL(const ZString& name, bool mainBundleToo)
{
    CFStringRef resourceName = name;
    if (!resourceName)
        return nullptr;
    CFURLRef url = nullptr;
    ZString identifier = ZApp::Identifier();
    CFStringRef identifierText = identifier;
    // The bundles come from Get calls and are not owned, so only the copied URL needs a release.
    if (identifierText)
        if (CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifierText))
            url = CFBundleCopyResourceURL(bundle, resourceName, nullptr, nullptr);
    // Reached when the identifier is null, its bundle is not found, or that bundle lacks the file.
    if (!url && mainBundleToo)
        if (CFBundleRef main = CFBundleGetMainBundle())
            url = CFBundleCopyResourceURL(main, resourceName, nullptr, nullptr);
    return url;
}

std::string PathOf(CFURLRef url)
{
    char path[4096];
    // Passing true resolves a relative URL against its base, giving an absolute path. A path that
    // does not fit the buffer fails too and comes back empty.
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<uint8_t*>(path), sizeof path))
        return {};
    return path;
}

// The whole file in a malloc block; false when it cannot be read.
bool ReadWholeFile(const std::string& path, void*& data, unsigned long& size)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    // The extra byte keeps the request above zero, because malloc(0) may return null; an empty
    // file therefore succeeds with size 0.
    void* buffer = ok ? std::malloc(size_t(length) + 1) : nullptr;
    const size_t got = buffer ? std::fread(buffer, 1, size_t(length), file) : 0;
    std::fclose(file);
    // A short read counts as failure, and the outputs are set only after this check, so a failing
    // call leaves them untouched.
    if (!buffer || got != size_t(length))
    {
        std::free(buffer);
        return false;
    }
    data = buffer;
    size = got;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Running an application build

long ZApp::Run()
{
    ReadyToRun();
    CFRunLoopRun();
    return 0;
}

void ZApp::MessageLoop()
{
    // Queued and processed before CFRunLoopRun, which blocks until the loop is stopped.
    PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZLOOPERSTART)), this);
    ProcessAllMessages();
    CFRunLoopRun();
}

long ZApp::Loop()
{
    MessageLoopStarted();
    Initialize();
    MessageLoop();
    ReleaseLooperAlive();
    AcquireLooperActive();
    return 0;
}

void ZApp::MainWindow()
{
    ZTHROW(-2, "Implement ZApp::MainWindow");
}

// ---------------------------------------------------------------------------------------------------
// Bundle resources

ZResource* ZApp::GetAppResource(ZString name) const
{
    CFURLRef url = CopyBundleResourceURL(name, true);
    if (!url)
        return nullptr;
    const std::string path = PathOf(url);
    CFRelease(url);
    void* data = nullptr;
    unsigned long size = 0;
    if (path.empty() || !ReadWholeFile(path, data, size))
        return nullptr;
    // The malloc block goes to the ZResource and is not freed here.
    return new ZResource(name, "", data, size);
}

// ---------------------------------------------------------------------------------------------------
// Preferences: 32-bit numbers and string dictionaries under the application identifier

void ZApp::WritePreference(const ZString& key, long value)
{
    const int32_t number = int32_t(value);
    CFNumberRef stored = CFNumberCreate(nullptr, kCFNumberSInt32Type, &number);
    CFPreferencesSetValue(key, stored, sIdentifier, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    // Setting a value changes only the cached preferences; synchronizing writes them to permanent
    // storage.
    CFPreferencesAppSynchronize(sIdentifier);
    CFRelease(stored);
}

// Leaves *value alone whenever it returns false, so a caller can put a default there first.
bool ZApp::ReadPreference(const ZString& key, long* value)
{
    CFPropertyListRef stored =
        CFPreferencesCopyValue(key, sIdentifier, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    if (!stored)
        return false;
    bool ok = false;
    // The same key may hold a dictionary written by the message overload, which must not be read
    // as a number.
    if (CFGetTypeID(stored) == CFNumberGetTypeID())
    {
        int32_t number = 0;
        // Fails for a stored number that does not fit 32 bits.
        ok = CFNumberGetValue(static_cast<CFNumberRef>(stored), kCFNumberSInt32Type, &number);
        if (ok)
            *value = number;
    }
    CFRelease(stored);
    return ok;
}

void ZApp::ReadPreference(boost::shared_ptr<ZMessage>) {}

void ZApp::WritePreference(boost::shared_ptr<ZMessage> message)
{
    boost::shared_ptr<ZString> prefName;
    if (!message->FindObject("PrefName", prefName) || !prefName)
        ZTHROW(-1, "No PrefName to WritePrefence");
    // The key callbacks copy each key, so the loop can reuse `name` for every item.
    CFMutableDictionaryRef record = CFDictionaryCreateMutable(
        nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    ZString name;
    for (int position = 0; position < int(message->CountItems()); position++)
    {
        // Only string items are preference text; an item of another kind is skipped.
        boost::shared_ptr<ZString> shared;
        ZString plain;
        CFStringRef text = nullptr;
        // A string may be held by shared pointer or directly, so both forms are tried. `text` is
        // taken from `shared` or `plain`, which must live until the dictionary has the value.
        if (message->GetObject(position, shared, name))
            text = shared ? static_cast<CFStringRef>(*shared) : nullptr;
        else if (message->GetObject(position, plain, name))
            text = plain;
        // PrefName is the key the record is stored under, not part of its content.
        if (!text || name.IsEqual("PrefName"))
            continue;
        CFDictionarySetValue(record, static_cast<CFStringRef>(name), text);
    }
    // Replaces the whole stored dictionary: entries absent from this message are gone afterwards.
    CFPreferencesSetValue(*prefName, record, sIdentifier, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFPreferencesAppSynchronize(sIdentifier);
    CFRelease(record);
}

// ---------------------------------------------------------------------------------------------------
// Fonts and localized strings

unsigned long ZApp::LoadFont(const ZString& fileName)
{
    CFURLRef url = CopyBundleResourceURL(fileName, true);
    if (!url)
        return 0;
    ATSFontContainerRef container = 0;
    // The local context makes the font available to this process only. A failed activation returns
    // 0, the same as a missing file.
    if (ATSFontActivateFromFileURL(url, kATSFontContextLocal, kATSFontFormatUnspecified, nullptr,
                                   kATSOptionFlagsDefault, &container) != 0)
        container = 0;
    CFRelease(url);
    return container;
}

void ZApp::UnloadFont(unsigned long container)
{
    ATSFontDeactivate(container, nullptr, kATSOptionFlagsDefault);
}

// Looks the number up as decimal text, so key 1042 is searched as "1042" in the Localizable table.
// Unlike the file lookup it does not fall back to the main bundle, and `text` keeps its old value
// when nothing is found.
bool ZApp::GetLocalizedString(long key, ZString& text) const
{
    CFStringRef identifier = sIdentifier;
    CFBundleRef bundle = identifier ? CFBundleGetBundleWithIdentifier(identifier) : nullptr;
    if (!bundle)
        return false;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%ld", key);
    ZString keyText(digits);
    CFStringRef answer = CFBundleCopyLocalizedString(bundle, keyText, ZString(""), ZString("Localizable"));
    bool found = false;
    if (answer)
    {
        // The table's answer for a missing entry is the key itself.
        found = !ZString(answer, -1).IsEqual(keyText);
        // An entry whose text equals its own key also counts as missing.
        if (found)
            text.AssignFrom(answer, -1);
        CFRelease(answer);
    }
    return found;
}

// ---------------------------------------------------------------------------------------------------
// URLs

void ZApp::LaunchBrowserWithURL(const ZString& url)
{
    // Holds the characters for the length of the call; a null array opens nothing.
    Zboost_char_array text(url);
    if (text.get())
        platform::launch::OpenURL(text.get());
}

} // namespace orvel
