#pragma once
// A block of bytes read from a resource, with its name or identifier; it owns the data (from
// malloc) and frees it. The static lookups copy a resource of the Resource Manager into a new
// ZResource (the caller owns it, null when there is none): from the application's current resource
// file, or from the framework's own bundle first and the application's after it.
// Thread: the lookups run on the thread that builds the application (the current resource file is
// process-wide and the framework lookups change it for their duration).

#include "tessel/core/ZString.h"

#include <cstdint>

namespace orvel
{

class ZResource
{
public:
    // Keeps the name, a copy of the type (at most 255 characters), the data and its size.
    ZResource(ZString name, const char* type, void* data, unsigned long size);
    // Keeps the identifier, the data and its size; the type is not kept.
    ZResource(long id, const char* type, void* data, unsigned long size);
    ~ZResource();
    ZResource(const ZResource&) = delete;
    ZResource& operator=(const ZResource&) = delete;

    void* GetData() const { return mData; }
    unsigned long GetSize() const { return mSize; }
    const ZString& Name() const { return mName; }
    const char* Type() const { return mType; }
    long ID() const { return mID; }

    // The framework bundle's identifier, and its resource files in Resources (the second in a
    // language folder).
    static constexpr const char* kTesselBundleIdentifier = "org.tessel.framework";
    static constexpr const char* kTesselResourceFile = "Tessel.rsrc";
    static constexpr const char* kTesselLocalizedResourceFile = "Localized.rsrc";

    // Opens the framework bundle's resource files; the current resource file stays as it was.
    static void OpenTesselResourceFork();
    // type: at least four characters, of which the first four are the type code.
    static ZResource* GetAppResource(int id, const char* type);
    static ZResource* GetAppResource(const char* name, const char* type);
    static ZResource* GetTesselResource(int id, const char* type);
    static ZResource* GetTesselResource(const char* name, const char* type);

    static int16_t sTesselResourceFork;
    static int16_t sTesselLocalizedResourceFork;
    static bool sHaveTesselResourceFork;

private:
    ZString mName;
    char mType[256] = {};
    long mID = 0;
    void* mData;
    unsigned long mSize;
};

} // namespace orvel
