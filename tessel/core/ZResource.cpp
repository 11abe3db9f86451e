// The Resource Manager half of ZResource: copies of resources from the application's current
// resource file and from the framework bundle's resource files.

#include "tessel/core/ZResource.h"

#include "platform/base/byte_order.h"
#include "platform/cf/CFBundle.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace orvel
{

int16_t ZResource::sTesselResourceFork = 0;
int16_t ZResource::sTesselLocalizedResourceFork = 0;
bool ZResource::sHaveTesselResourceFork = false;

namespace
{

// The type code of a type text; false for a text shorter than four characters.
bool TypeCode(const char* type, ResType* code)
{
    if (!type || std::strlen(type) < 4)
        return false;
    *code = ResType(platform::ReadBE32(reinterpret_cast<const uint8_t*>(type)));
    return true;
}

// A length-prefixed name of at most 255 characters; false for a longer one.
bool PascalName(const char* name, unsigned char* out)
{
    const size_t length = name ? std::strlen(name) : 0;
    if (!name || length > 255)
        return false;
    out[0] = uint8_t(length);
    std::memcpy(out + 1, name, length);
    return true;
}

// Copies a found resource into a malloc block and lets the platform's copy go.
void* CopyResource(Handle handle, unsigned long* size)
{
    if (!handle || ResError() != noErr)
        return nullptr;
    const long length = long(GetHandleSize(handle));
    void* data = std::malloc(size_t(length > 0 ? length : 1));
    if (!data)
    {
        ReleaseResource(handle);
        return nullptr;
    }
    HLock(handle);
    if (length > 0)
        std::memcpy(data, *handle, size_t(length));
    HUnlock(handle);
    ReleaseResource(handle);
    *size = static_cast<unsigned long>(length > 0 ? length : 0);
    return data;
}

ZResource* ById(Handle handle, int id)
{
    unsigned long size = 0;
    void* data = CopyResource(handle, &size);
    return data ? new ZResource(long(id), nullptr, data, size) : nullptr;
}

ZResource* ByName(Handle handle, const char* name, const char* type)
{
    unsigned long size = 0;
    void* data = CopyResource(handle, &size);
    return data ? new ZResource(ZString(name), type, data, size) : nullptr;
}

// The resource of that type and name in the current resource file only.
Handle Get1Named(ResType type, const unsigned char* name)
{
    const int16_t count = Count1Resources(type);
    for (int16_t index = 1; index <= count; index++)
    {
        SetResLoad(false);
        Handle candidate = Get1IndResource(type, index);
        SetResLoad(true);
        if (!candidate)
            continue;
        int16_t id = 0;
        ResType found = 0;
        Str255 candidateName = {};
        GetResInfo(candidate, &id, &found, candidateName);
        if (candidateName[0] == name[0] && std::memcmp(candidateName + 1, name + 1, name[0]) == 0)
        {
            LoadResource(candidate);
            return ResError() == noErr ? candidate : nullptr;
        }
        ReleaseResource(candidate);
    }
    return nullptr;
}

// Opens one resource file of the bundle read-only; 0 when it is not there.
int16_t OpenBundleResourceFile(CFBundleRef bundle, const char* fileName)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, fileName, kCFStringEncodingUTF8);
    CFURLRef url = CFBundleCopyResourceURL(bundle, name, nullptr, nullptr);
    CFRelease(name);
    if (!url)
        return 0;
    char path[PATH_MAX];
    const bool havePath =
        CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<uint8_t*>(path), sizeof path);
    CFRelease(url);
    FSRef ref;
    FSSpec spec;
    if (!havePath || FSPathMakeRef(reinterpret_cast<const uint8_t*>(path), &ref, nullptr) != noErr ||
        FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
        return 0;
    const int16_t refNum = FSpOpenResFile(&spec, fsRdPerm);
    return refNum > 0 ? refNum : 0;
}

} // namespace

void ZResource::OpenTesselResourceFork()
{
    CFStringRef identifier =
        CFStringCreateWithCString(nullptr, kTesselBundleIdentifier, kCFStringEncodingUTF8);
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifier);
    CFRelease(identifier);
    if (!bundle)
        return;
    // Opening a resource file makes it current; the application's file stays current here.
    const int16_t current = CurResFile();
    const int16_t main = OpenBundleResourceFile(bundle, kTesselResourceFile);
    if (main != 0)
    {
        sTesselResourceFork = main;
        sTesselLocalizedResourceFork = OpenBundleResourceFile(bundle, kTesselLocalizedResourceFile);
        sHaveTesselResourceFork = true;
    }
    if (current != 0)
        UseResFile(current);
}

ZResource* ZResource::GetAppResource(int id, const char* type)
{
    ResType code;
    if (!TypeCode(type, &code))
        return nullptr;
    return ById(Get1Resource(code, int16_t(id)), id);
}

ZResource* ZResource::GetAppResource(const char* name, const char* type)
{
    ResType code;
    unsigned char pascal[256];
    if (!TypeCode(type, &code) || !PascalName(name, pascal))
        return nullptr;
    return ByName(Get1Named(code, pascal), name, type);
}

ZResource* ZResource::GetTesselResource(int id, const char* type)
{
    ResType code;
    if (!TypeCode(type, &code))
        return nullptr;
    if (!sHaveTesselResourceFork)
        OpenTesselResourceFork();
    const int16_t current = CurResFile();
    ZResource* found = nullptr;
    if (sTesselResourceFork != 0)
    {
        UseResFile(sTesselResourceFork);
        found = ById(Get1Resource(code, int16_t(id)), id);
        if (current != 0)
            UseResFile(current);
    }
    return found ? found : ById(Get1Resource(code, int16_t(id)), id);
}

ZResource* ZResource::GetTesselResource(const char* name, const char* type)
{
    ResType code;
    unsigned char pascal[256];
    if (!TypeCode(type, &code) || !PascalName(name, pascal))
        return nullptr;
    if (!sHaveTesselResourceFork)
        OpenTesselResourceFork();
    const int16_t current = CurResFile();
    ZResource* found = nullptr;
    // The framework's localized file, then its main file, then the application's.
    for (int16_t file : {sTesselLocalizedResourceFork, sTesselResourceFork})
        if (!found && file != 0)
        {
            UseResFile(file);
            found = ByName(Get1Named(code, pascal), name, type);
        }
    if (current != 0)
        UseResFile(current);
    return found ? found : GetAppResource(name, type);
}

} // namespace orvel
