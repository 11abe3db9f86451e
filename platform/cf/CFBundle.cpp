/*
 * Finds bundle folders on disk and answers for their information dictionary, resources, localized
 * strings and executable code. The lookups by URL, by address and for the running program go
 * through one registry keyed by folder path, so a folder has a single CFBundle whose loaded handle
 * and parsed string tables are shared. Names taken from callers, the environment or Info.plist
 * must pass the plain-name checks before they become part of a path. The registry and each bundle
 * have their own mutex, and the registry's is not held while a bundle's is taken.
 */
#include "CFBundle.h"

#include "CFPropertyList.h"
#include "strings_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace platform::cf
{

namespace
{

// The folders inside Contents that hold a bundle's executable: ours first, then the Mac one.
const char* const kExecutableFolders[] = {"x86_64-linux", "MacOS"};

// False when the file cannot be opened or a read fails; an empty file succeeds with no bytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A relative path made of plain names only: no root, no "." or "..", nothing empty.
bool IsPlainRelativePath(const std::string& relative)
{
    if (relative.empty() || relative.front() == '/')
        return false;
    size_t start = 0;
    for (;;)
    {
        size_t slash = relative.find('/', start);
        std::string part =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // "Images/a.png" passes; "a//b" and "a/" fail on an empty part, and "../a" on its first
        // part.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

bool IsPlainName(const std::string& name)
{
    return IsPlainRelativePath(name) && name.find('/') == std::string::npos;
}

// The languages to look in, most wanted first: the user's (from the locale variables, "de_DE" then
// "de"), the bundle's development region, then English.
std::vector<std::string> PreferredLanguages(CFDictionaryRef info)
{
    std::vector<std::string> languages;
    auto add = [&](const std::string& language)
    {
        // Languages become folder names, so a locale value containing a slash is dropped. Skipping
        // duplicates matters for a locale such as "de", which is added twice below.
        if (IsPlainName(language) &&
            std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(language);
    };
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string locale(value);
        // "de_DE.UTF-8" becomes "de_DE", which then also yields "de". Without a dot or at sign the
        // whole value is kept.
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale != "C" && locale != "POSIX")
        {
            add(locale);
            add(locale.substr(0, locale.find('_')));
        }
        // The first variable that is set and not empty decides, even when it is "C" and adds no
        // language; later ones are not consulted.
        break;
    }
    auto region = static_cast<CFTypeRef>(CFDictionaryGetValue(info, CFSTR("CFBundleDevelopmentRegion")));
    if (region && region->TypeID() == kStringTypeID)
        add(ToUTF8(static_cast<CFStringRef>(region)));
    add("en");
    add("English");
    return languages;
}

// The caller owns the dictionary. A file that cannot be read gives null silently, while one that
// does not parse to a dictionary is also reported on stderr.
CFDictionaryRef ReadInfo(const std::string& bundlePath)
{
    std::string path = bundlePath + "/Contents/Info.plist";
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes))
        return nullptr;
    PropertyListError error;
    int line;
    CFPropertyListRef info = ReadPropertyList(bytes.data(), bytes.size(), &error, &line);
    if (!info || info->TypeID() != kDictionaryTypeID)
    {
        std::fprintf(stderr, "Bundle information %s is unreadable (%s on line %d).\n", path.c_str(),
                     info ? "not a dictionary" : PropertyListErrorText(error), line);
        if (info)
            CFRelease(info);
        return nullptr;
    }
    return static_cast<CFDictionaryRef>(info);
}

// Every bundle made or found so far, by folder. Each holds a reference that is never given up, so
// the bundles that callers get without owning them stay valid.
std::mutex sRegistryMutex;
// Callers hold sRegistryMutex while they use the map. It is allocated once and never deleted, so
// it remains usable while static objects are destroyed at exit.
std::map<std::string, CFBundle*>& Registry()
{
    static auto* registry = new std::map<std::string, CFBundle*>;
    return *registry;
}

// The registered bundle of a folder (path already canonical), made when new. Not retained.
CFBundle* RegisteredBundle(const std::string& path)
{
    std::lock_guard lock(sRegistryMutex);
    // The reference is to the map's own slot, which starts null for a new path, so the assignment
    // below registers the bundle. Holding the lock across the creation keeps two threads from
    // making two bundles for one folder. Info.plist is therefore read once per folder, and later
    // edits to it go unnoticed.
    CFBundle*& bundle = Registry()[path];
    if (!bundle)
        bundle = new CFBundle(path, ReadInfo(path));
    return bundle;
}

// Resolves links and dots so that different spellings of a folder share one registry key. Empty
// when the path does not exist or is not a folder.
std::string CanonicalFolder(const std::string& path)
{
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec || !fs::is_directory(canonical, ec))
        return std::string();
    return canonical.string();
}

} // namespace

// Takes over the caller's reference to info, which the destructor releases.
CFBundle::CFBundle(std::string path, CFDictionaryRef info)
    : CFObject(kBundleTypeID), mPath(std::move(path)), mInfo(info)
{
}

CFBundle::~CFBundle()
{
    if (mInfo)
        CFRelease(mInfo);
}

// The string belongs to the information dictionary and is not retained for the caller. Null when
// the entry is absent or not a string.
CFStringRef CFBundle::Identifier() const
{
    auto identifier = static_cast<CFTypeRef>(CFDictionaryGetValue(mInfo, CFSTR("CFBundleIdentifier")));
    return identifier && identifier->TypeID() == kStringTypeID ? static_cast<CFStringRef>(identifier)
                                                               : nullptr;
}

// Returns the full path of an existing file or folder inside Resources, otherwise an empty string.
// Canonicalizing fails for a missing item, so callers use the result as their existence test too.
std::string CFBundle::ResourcePath(const std::string& relative) const
{
    if (!IsPlainRelativePath(relative))
        return std::string();
    std::error_code ec;
    fs::path resources = fs::canonical(mPath + "/Contents/Resources", ec);
    if (ec)
        return std::string();
    // Resolving links as well as names keeps a link inside Resources from leading out of it.
    fs::path file = fs::canonical(resources / relative, ec);
    if (ec)
        return std::string();
    // The closing slash makes the prefix test stop at a folder boundary: without it a sibling such
    // as "Resources2" would match "Resources".
    std::string folder = resources.string() + "/";
    std::string found = file.string();
    return found.compare(0, folder.size(), folder) == 0 ? found : std::string();
}

std::string CFBundle::ExecutablePath() const
{
    auto name = static_cast<CFTypeRef>(CFDictionaryGetValue(mInfo, CFSTR("CFBundleExecutable")));
    if (!name || name->TypeID() != kStringTypeID)
        return std::string();
    std::string executable = ToUTF8(static_cast<CFStringRef>(name));
    if (!IsPlainName(executable))
        return std::string();
    std::error_code ec;
    // For an executable "Foo" the order is x86_64-linux/Foo.so, x86_64-linux/Foo, MacOS/Foo.so,
    // MacOS/Foo; the first regular file wins.
    for (const char* folder : kExecutableFolders)
    {
        for (const char* suffix : {".so", ""})
        {
            std::string path = mPath + "/Contents/" + folder + "/" + executable + suffix;
            if (fs::is_regular_file(path, ec))
                return path;
        }
    }
    return std::string();
}

// Does nothing when a handle is held already, whether opened here or adopted. A failure is not
// remembered, so the next call tries again.
bool CFBundle::LoadExecutable()
{
    std::lock_guard lock(mMutex);
    if (mHandle)
        return true;
    std::string path = ExecutablePath();
    if (path.empty())
        return false;
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call later, and RTLD_LOCAL
    // keeps the bundle's symbols from satisfying those of libraries loaded afterwards.
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
        std::fprintf(stderr, "Bundle executable %s could not be loaded: %s\n", path.c_str(), dlerror());
    return mHandle != nullptr;
}

void* CFBundle::Symbol(const std::string& name)
{
    // LoadExecutable takes mMutex itself, so it has to finish before the lock below is taken.
    if (!LoadExecutable())
        return nullptr;
    std::lock_guard lock(mMutex);
    return dlsym(mHandle, name.c_str());
}

// Passes one dlopen reference to the bundle. Null is harmless: the handle stays unset and
// LoadExecutable can still open the file by path.
void CFBundle::AdoptHandle(void* handle)
{
    std::lock_guard lock(mMutex);
    if (!mHandle)
        mHandle = handle;
    else if (handle)
        dlclose(handle); // already held: give back the extra reference
}

// The caller must hold mMutex, since this fills the shared cache. The returned reference stays
// valid as other tables are added, because map insertions do not move existing elements.
const std::map<std::string, std::string>& CFBundle::Table(const std::string& file)
{
    auto found = mTables.find(file);
    if (found != mTables.end())
        return found->second;
    // The entry is made before reading, so a file that fails to read or parse is cached as well
    // and is not tried again.
    std::map<std::string, std::string>& table = mTables[file];
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(file, &bytes) && !ParseStringsFile(bytes, &table))
        std::fprintf(stderr, "Strings file %s has a syntax error; only the entries before it are used.\n",
                     file.c_str());
    return table;
}

// Looks for the key table by table and leaves *value untouched when none has it. A key missing
// from the German table can still be found in the English one.
bool CFBundle::LocalizedString(const std::string& table, const std::string& key, std::string* value)
{
    if (!IsPlainName(table + ".strings"))
        return false;
    std::vector<std::string> candidates;
    for (const std::string& language : PreferredLanguages(mInfo))
        candidates.push_back(language + ".lproj/" + table + ".strings");
    // The table outside the language folders comes last, so a localized entry wins over it.
    candidates.push_back(table + ".strings");
    std::lock_guard lock(mMutex);
    for (const std::string& candidate : candidates)
    {
        std::string file = ResourcePath(candidate);
        if (file.empty())
            continue;
        const auto& entries = Table(file);
        auto entry = entries.find(key);
        if (entry != entries.end())
        {
            *value = entry->second;
            return true;
        }
    }
    return false;
}

// "/x/Foo.bundle/Contents/MacOS/Foo" gives "/x/Foo.bundle"; a path without that layout gives an
// empty string. Only the names are examined, not the disk.
std::string BundleFolderForExecutable(const std::string& path)
{
    fs::path file(path);
    fs::path folder = file.parent_path();
    fs::path contents = folder.parent_path();
    if (contents.filename() != "Contents")
        return std::string();
    for (const char* executableFolder : kExecutableFolders)
    {
        if (folder.filename() == executableFolder)
            return contents.parent_path().string();
    }
    return std::string();
}

// Finds the bundle whose code contains the address: dladdr names the loaded object, and its
// canonical path leads to the folder. Null when the object does not lie in a bundle. The result is
// not retained for the caller.
const CFBundle* BundleForAddress(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return nullptr;
    std::error_code ec;
    fs::path object = fs::canonical(info.dli_fname, ec);
    if (ec)
        return nullptr;
    std::string folder = BundleFolderForExecutable(object.string());
    if (folder.empty())
        return nullptr;
    CFBundle* bundle = RegisteredBundle(folder);
    // The object is loaded already; hold it so that symbols resolve without loading it again.
    bundle->AdoptHandle(dlopen(object.c_str(), RTLD_NOW | RTLD_NOLOAD));
    return bundle;
}

} // namespace platform::cf

using platform::cf::CFBundle;

CFTypeID CFBundleGetTypeID()
{
    return platform::cf::kBundleTypeID;
}

CFBundleRef CFBundleGetMainBundle()
{
    // The static initializer runs once, even when several threads make the first call together.
    static CFBundle* sMain = []
    {
        std::error_code ec;
        std::string executable = fs::read_symlink("/proc/self/exe", ec).string();
        std::string folder = platform::cf::BundleFolderForExecutable(executable);
        // A program outside a bundle layout uses the folder it lies in as its main bundle.
        if (folder.empty())
            folder = fs::path(executable).parent_path().string();
        std::string canonical = platform::cf::CanonicalFolder(folder);
        CFBundle* bundle = platform::cf::RegisteredBundle(canonical.empty() ? folder : canonical);
        // The main executable is the process itself, loaded from the start.
        bundle->AdoptHandle(dlopen(nullptr, RTLD_NOW));
        return bundle;
    }();
    return sMain;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    if (!bundleURL)
        return nullptr;
    std::string folder = platform::cf::CanonicalFolder(bundleURL->AbsolutePath());
    if (folder.empty())
        return nullptr;
    // The caller gets a reference of its own beside the registry's, so its CFRelease does not
    // destroy the shared bundle. Creating the same folder twice returns the same object.
    return static_cast<CFBundleRef>(CFRetain(platform::cf::RegisteredBundle(folder)));
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID)
{
    if (!bundleID)
        return nullptr;
    // Registers the main bundle so that it can be found. This must come before the lock, because
    // registering takes the same non-recursive mutex.
    CFBundleGetMainBundle();
    std::lock_guard lock(platform::cf::sRegistryMutex);
    // Only bundles registered so far are searched, in path order, so among equal identifiers the
    // lowest path wins. A bundle without an identifier compares unequal and is passed over.
    for (const auto& [path, bundle] : platform::cf::Registry())
    {
        if (CFEqual(bundle->Identifier(), bundleID))
            return bundle;
    }
    return nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
    return bundle ? platform::cf::MakeFileURL(bundle->Path(), true) : nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle)
{
    return bundle ? bundle->Identifier() : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName)
{
    using namespace platform::cf;
    if (!bundle || !resourceName)
        return nullptr;
    std::string file = ToUTF8(resourceName);
    std::string type = ToUTF8(resourceType);
    if (!type.empty())
        file += "." + type;
    std::string subfolder = ToUTF8(subDirName);
    std::string relative = subfolder.empty() ? file : subfolder + "/" + file;
    // "Icon", "png" and "Images" give "Images/Icon.png", then "de.lproj/Images/Icon.png" and so
    // on. Unlike localized strings, the copy outside the language folders is tried first.
    std::vector<std::string> candidates = {relative};
    for (const std::string& language : PreferredLanguages(bundle->Info()))
        candidates.push_back(language + ".lproj/" + relative);
    for (const std::string& candidate : candidates)
    {
        std::string path = bundle->ResourcePath(candidate);
        if (!path.empty())
        {
            std::error_code ec;
            // The URL is told whether it names a folder, since a resource may itself be one. The
            // caller owns it.
            return MakeFileURL(path, fs::is_directory(path, ec));
        }
    }
    return nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle)
{
    return bundle && const_cast<CFBundle*>(bundle)->LoadExecutable();
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName)
{
    if (!bundle || !functionName)
        return nullptr;
    return const_cast<CFBundle*>(bundle)->Symbol(platform::cf::ToUTF8(functionName));
}

// Falls back from the table entry to value, then to the key itself, so a non-null key gets some
// text even without a bundle. Each path returns a reference the caller must release.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName)
{
    using namespace platform::cf;
    if (!key)
        return nullptr;
    std::string table = tableName ? ToUTF8(tableName) : "Localizable";
    std::string text;
    if (bundle && const_cast<CFBundle*>(bundle)->LocalizedString(table, ToUTF8(key), &text))
        return MakeStringFromUTF8(text);
    // An empty value counts as none, so the key is returned instead.
    if (value && CFStringGetLength(value) > 0)
        return static_cast<CFStringRef>(CFRetain(value));
    return static_cast<CFStringRef>(CFRetain(key));
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) { return bundle ? bundle->Info() : nullptr; }
