#include "CFPreferences.h"

#include "CFDictionary.h"
#include "CFNumber.h"
#include "platform/base/replace_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");

namespace platform::cf
{

namespace
{

std::string ConfigFolder()
{
    // The XDG rule: a relative $XDG_CONFIG_HOME is invalid and ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
    {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    return std::string(home && home[0] == '/' ? home : "/tmp") + "/.config";
}

bool IsSafeApplicationID(const std::string& id)
{
    if (id.empty() || id.size() > 200 || id.front() == '.')
        return false;
    for (unsigned char c : id)
    {
        if (c == '/' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// The preferences of one application ID as last read or written, and whether the file holds them.
struct Domain
{
    CFMutableDictionaryRef values = nullptr;
    bool unsaved = false;    // a write failed; the file is behind
    bool unreadable = false; // the file exists but is not a property-list dictionary
};

std::mutex sMutex;
// Keyed by file path, so that a change of $XDG_CONFIG_HOME (as tests make) gives fresh domains.
std::map<std::string, Domain>& Domains()
{
    static auto* domains = new std::map<std::string, Domain>;
    return *domains;
}

CFMutableDictionaryRef NewDictionary()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

enum class ReadResult
{
    Read,
    Missing,
    Failed
};

// Reads the file into a new dictionary. A file that exists but does not hold one is reported.
ReadResult ReadFile(const std::string& path, CFMutableDictionaryRef* values)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return ReadResult::Failed;
    PropertyListError error;
    int line;
    CFPropertyListRef list = ReadPropertyList(bytes.data(), bytes.size(), &error, &line);
    if (!list || list->TypeID() != kDictionaryTypeID)
    {
        std::fprintf(stderr, "Preferences file %s is unreadable (%s on line %d); it is left as it is.\n",
                     path.c_str(), list ? "not a dictionary" : PropertyListErrorText(error), line);
        if (list)
            CFRelease(list);
        return ReadResult::Failed;
    }
    *values = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(list));
    return ReadResult::Read;
}

// Saves by writing a temporary file next to the old one and renaming it over it, so that a crash or
// a full disk leaves either the old file or the new one, whole.
bool WriteFile(const std::string& path, CFDictionaryRef values)
{
    std::string xml;
    if (!WritePropertyList(values, &xml))
        return false;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder, ec);
    return platform::ReplaceFileContents(path, xml, 0600) == 0;
}

// The domain of the file at path, read on first use.
Domain& DomainFor(const std::string& path)
{
    Domain& domain = Domains()[path];
    if (!domain.values)
    {
        ReadResult result = ReadFile(path, &domain.values);
        if (result != ReadResult::Read)
            domain.values = NewDictionary();
        domain.unreadable = result == ReadResult::Failed;
    }
    return domain;
}

bool Save(const std::string& path, Domain& domain)
{
    if (domain.unreadable)
    {
        // Keep what could not be read rather than writing over it.
        std::string aside = path + ".unreadable";
        if (std::rename(path.c_str(), aside.c_str()) == 0)
            std::fprintf(stderr, "Preferences file %s was moved to %s.\n", path.c_str(), aside.c_str());
        else if (errno != ENOENT)
        {
            domain.unsaved = true;
            return false;
        }
        domain.unreadable = false;
    }
    domain.unsaved = !WriteFile(path, domain.values);
    if (domain.unsaved)
        std::fprintf(stderr, "Preferences file %s could not be written.\n", path.c_str());
    return !domain.unsaved;
}

bool IsCurrentUserAnyHost(CFStringRef userName, CFStringRef hostName)
{
    return CFEqual(userName, kCFPreferencesCurrentUser) && CFEqual(hostName, kCFPreferencesAnyHost);
}

std::string PathFor(CFStringRef applicationID)
{
    return applicationID ? PreferencesFilePath(ToUTF8(applicationID)) : std::string();
}

} // namespace

std::string PreferencesFilePath(const std::string& applicationID)
{
    if (!IsSafeApplicationID(applicationID))
        return std::string();
    return ConfigFolder() + "/" + applicationID + ".plist";
}

} // namespace platform::cf

using namespace platform::cf;

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID)
{
    std::string path = PathFor(applicationID);
    if (!key || path.empty())
        return nullptr;
    std::lock_guard lock(sMutex);
    return CFRetain(static_cast<CFTypeRef>(CFDictionaryGetValue(DomainFor(path).values, key)));
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID)
{
    std::string path = PathFor(applicationID);
    if (!key || path.empty())
        return;
    // Store a copy, read back from the written form: later changes to the caller's object must not
    // reach the stored value unsaved.
    CFPropertyListRef copy = nullptr;
    if (value)
    {
        std::string xml;
        WritePropertyList(value, &xml);
        copy = ReadPropertyList(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        if (!copy)
            return;
    }
    std::lock_guard lock(sMutex);
    Domain& domain = DomainFor(path);
    if (copy)
    {
        CFDictionarySetValue(domain.values, key, copy);
        CFRelease(copy);
    }
    else
        CFDictionaryRemoveValue(domain.values, key);
    Save(path, domain);
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID)
{
    std::string path = PathFor(applicationID);
    if (path.empty())
        return false;
    std::lock_guard lock(sMutex);
    Domain& domain = DomainFor(path);
    if (domain.unsaved && !Save(path, domain))
        return false;
    CFMutableDictionaryRef values = nullptr;
    ReadResult result = ReadFile(path, &values);
    if (result == ReadResult::Failed)
        return false;
    CFRelease(domain.values);
    domain.values = result == ReadResult::Read ? values : NewDictionary();
    return true;
}

CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat)
{
    CFPropertyListRef value = CFPreferencesCopyAppValue(key, applicationID);
    bool valid = false;
    CFIndex result = 0;
    if (value && value->TypeID() == kNumberTypeID)
    {
        int64_t integer;
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &integer);
        result = CFIndex(integer);
        valid = true;
    }
    else if (value && value->TypeID() == kStringTypeID)
    {
        std::string text = ToUTF8(static_cast<CFStringRef>(value));
        int64_t integer;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), integer);
        valid = !text.empty() && ec == std::errc() && end == text.data() + text.size();
        result = valid ? CFIndex(integer) : 0;
    }
    if (value)
        CFRelease(value);
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return result;
}

CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef hostName)
{
    if (!IsCurrentUserAnyHost(userName, hostName))
        return nullptr;
    return CFPreferencesCopyAppValue(key, applicationID);
}

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName)
{
    if (IsCurrentUserAnyHost(userName, hostName))
        CFPreferencesSetAppValue(key, value, applicationID);
}
