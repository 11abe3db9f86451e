// The importer as a plug-in: the factory, the instance record and its IUnknown-style table.

#include "playlist_importer.h"

#include <cstdlib>

// The factory's UUID, as the bundle's Info.plist registers it.
#define kPlaylistImporterFactoryID CFSTR("372443BD-93E9-02DB-FC2B-8800A911C475")

namespace
{

// One object the factory made. The table pointer comes first, so a pointer to the instance is the
// interface pointer the server calls through.
struct ImporterInstance
{
    MDImporterInterfaceStruct* conduitInterface;
    CFUUIDRef factoryID; // retained
    // Starts at 1 for the factory's caller; the instance is freed when a release brings it to 0.
    int32_t refCount;
};

// One table shared by every instance. The slots are found by position: the unused first one, then
// the three IUnknown functions, then the import call.
MDImporterInterfaceStruct testInterfaceFtbl = {
    nullptr,
    MetadataImporterQueryInterface,
    MetadataImporterPluginAddRef,
    MetadataImporterPluginRelease,
    GetMetadataForFile,
};

} // namespace

void* AllocMetadataImporterPluginType(CFUUIDRef inFactoryID)
{
    auto* instance = static_cast<ImporterInstance*>(std::malloc(sizeof(ImporterInstance)));
    if (!instance)
        return nullptr;
    instance->conduitInterface = &testInterfaceFtbl;
    // The instance needs its own reference, because the factory function releases its UUID as soon
    // as this returns.
    instance->factoryID = static_cast<CFUUIDRef>(CFRetain(inFactoryID));
    // Counts the instance against the factory, which keeps the plug-in's code loaded while it
    // lives; deallocation takes the count back.
    CFPlugInAddInstanceForFactory(inFactoryID);
    instance->refCount = 1;
    return instance;
}

void DeallocMetadataImporterPluginType(void* thisInstance)
{
    auto* instance = static_cast<ImporterInstance*>(thisInstance);
    // Copied out first, since the record is gone by the time the UUID is used.
    CFUUIDRef factoryID = instance->factoryID;
    std::free(instance);
    if (factoryID)
    {
        CFPlugInRemoveInstanceForFactory(factoryID);
        CFRelease(factoryID);
    }
}

// A match hands back the same pointer with one more reference, which the caller must release; any
// other interface gives null and leaves the count alone.
HRESULT MetadataImporterQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv)
{
    CFUUIDRef interfaceID = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    if (CFEqual(interfaceID, kMDImporterInterfaceID) || CFEqual(interfaceID, IUnknownUUID))
    {
        auto* instance = static_cast<ImporterInstance*>(thisInstance);
        instance->conduitInterface->AddRef(thisInstance);
        *ppv = thisInstance;
        CFRelease(interfaceID);
        return S_OK;
    }
    *ppv = nullptr;
    CFRelease(interfaceID);
    return E_NOINTERFACE;
}

ULONG MetadataImporterPluginAddRef(void* thisInstance)
{
    auto* instance = static_cast<ImporterInstance*>(thisInstance);
    instance->refCount += 1;
    return ULONG(instance->refCount);
}

// After the factory (1) and a successful query (2), releasing the first pointer leaves 1, and
// releasing the queried one reaches 0 and frees the instance.
ULONG MetadataImporterPluginRelease(void* thisInstance)
{
    auto* instance = static_cast<ImporterInstance*>(thisInstance);
    instance->refCount -= 1;
    if (instance->refCount == 0)
    {
        DeallocMetadataImporterPluginType(thisInstance);
        return 0;
    }
    return ULONG(instance->refCount);
}

void* MetadataImporterPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID)
{
    if (!CFEqual(typeID, kMDImporterTypeID))
        return nullptr;
    CFUUIDRef uuid = CFUUIDCreateFromString(kCFAllocatorDefault, kPlaylistImporterFactoryID);
    void* result = AllocMetadataImporterPluginType(uuid);
    // Balances the create above, whether or not the allocation succeeded.
    CFRelease(uuid);
    return result;
}
