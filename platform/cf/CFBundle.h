#pragma once
// Core Foundation bundles: a folder laid out as "X.app/Contents/{MacOS,Resources}" or
// "X.vst/Contents/{x86_64-linux,Resources}", described by "Contents/Info.plist". A bundle gives its
// identifier, files from its Resources folder (never from outside it), localized strings from
// "Resources/<language>.lproj/<table>.strings", and functions of its executable by name.
// Every bundle made or found stays alive and known by identifier for the life of the process.
// Thread: any; a bundle's state is guarded by its own lock.

#include "CFBase.h"
#include "CFDictionary.h"
#include "CFString.h"
#include "CFURL.h"

#include <map>
#include <mutex>
#include <string>

namespace platform::cf
{

// One bundle folder: its Info.plist, its loaded executable and the string tables read so far.
class CFBundle final : public CFObject
{
public:
    // path: the bundle folder, absolute and without symbolic links. info may be null (no Info.plist).
    CFBundle(std::string path, CFDictionaryRef info);
    ~CFBundle() override;

    const std::string& Path() const { return mPath; }
    CFDictionaryRef Info() const { return mInfo; }
    // The CFBundleIdentifier of Info.plist; null when there is none.
    CFStringRef Identifier() const;
    // The path of a file under Resources (relative, "/"-separated); empty when it does not exist or
    // would lie outside Resources.
    std::string ResourcePath(const std::string& relative) const;
    bool LoadExecutable();
    void* Symbol(const std::string& name);
    // The value of key in the table, searched in the preferred languages in turn; false when absent.
    bool LocalizedString(const std::string& table, const std::string& key, std::string* value);
    // Marks the bundle's executable as loaded already (a shared object found by address, or the
    // process itself for the main bundle).
    void AdoptHandle(void* handle);

private:
    std::string ExecutablePath() const;
    const std::map<std::string, std::string>& Table(const std::string& file);

    const std::string mPath;
    CFDictionaryRef mInfo;
    std::mutex mMutex;
    void* mHandle = nullptr;
    std::map<std::string, std::map<std::string, std::string>> mTables; // by .strings file path
};

// The bundle folder that holds an executable or shared object at path (".../X.app/Contents/MacOS/X"
// or ".../X.vst/Contents/x86_64-linux/X.so"), or an empty string when it is not inside one.
std::string BundleFolderForExecutable(const std::string& path);

// The bundle of the shared object that holds address (a plug-in finds its own bundle this way, from
// one of its own functions). Null when that object is not inside a bundle folder. The caller does
// not own the result.
const CFBundle* BundleForAddress(const void* address);

} // namespace platform::cf

typedef const platform::cf::CFBundle* CFBundleRef;

CFTypeID CFBundleGetTypeID();

// The bundle of the running executable; when the executable is not inside a bundle, its folder
// stands for the bundle. The caller does not own it.
CFBundleRef CFBundleGetMainBundle();
// A bundle for a folder (one object per folder: the same folder gives the same bundle); the caller
// owns a reference. Null when the URL names no folder.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// The bundle, among the main one and those made or found so far, whose identifier is bundleID; the
// caller does not own it. Null when there is none.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
// The caller does not own the result.
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// The URL of "name.type" (or "name" when type is null or empty) in Resources, in its subDirName
// folder when that is given, or else in a language folder of Resources. Null when there is no such
// file, or when the names would lead outside Resources.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
// Loads the executable that Info.plist's CFBundleExecutable names, from Contents/x86_64-linux or
// Contents/MacOS (with or without ".so"). True when it is loaded.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
// A function of the bundle's executable, loading it first when needed; null when there is none.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
// The text of key in the table tableName (null for "Localizable"), in the user's language. When no
// table has the key: value, or key itself when value is null or empty. The caller owns the result.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName);
// The bundle's Info.plist; null when it has none. The caller does not own it.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
