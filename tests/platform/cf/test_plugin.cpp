// A small plug-in for the CFPlugIn tests: one factory for one type, whose instances answer IUnknown
// and report themselves to the host's registry as real plug-ins do.

#include "platform/cf/CFPlugIn.h"

#include <cstdlib>

namespace
{

// The factory A1B2C3D4-0000-4000-8000-00000000F00D makes the type 5E1F0000-0000-4000-8000-000000000001.
#define kFactoryID CFSTR("A1B2C3D4-0000-4000-8000-00000000F00D")
#define kTypeID                                                                                              \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x5E, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,      \
                                   0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01)

// The table pointer must stay the first member: callers hold a plain pointer to the instance and
// find the functions through its first word.
struct Instance
{
    IUnknownVTbl* table;
    CFUUIDRef factoryID;
    int32_t refCount;
};

HRESULT QueryInterface(void* self, REFIID iid, LPVOID* ppv);
ULONG AddRef(void* self);
ULONG Release(void* self);

// The leading null fills the table's reserved slot, so that the three functions sit where callers
// look for them.
IUnknownVTbl sTable = {nullptr, QueryInterface, AddRef, Release};

// A successful query hands out a new reference, which the caller gives back through Release; an
// unknown interface leaves the count alone.
HRESULT QueryInterface(void* self, REFIID iid, LPVOID* ppv)
{
    CFUUIDRef id = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    const bool known = CFEqual(id, IUnknownUUID);
    CFRelease(id);
    *ppv = known ? self : nullptr;
    if (!known)
        return E_NOINTERFACE;
    AddRef(self);
    return S_OK;
}

ULONG AddRef(void* self)
{
    return ULONG(++static_cast<Instance*>(self)->refCount);
}

ULONG Release(void* self)
{
    auto* instance = static_cast<Instance*>(self);
    if (--instance->refCount > 0)
        return ULONG(instance->refCount);
    // The ID is copied out first because the instance is freed before the calls that need it. Its
    // reference goes last, once the registry has used it.
    CFUUIDRef factoryID = instance->factoryID;
    std::free(instance);
    CFPlugInRemoveInstanceForFactory(factoryID);
    CFRelease(factoryID);
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* TestPlugInFactory(CFAllocatorRef, CFUUIDRef typeID)
{
    if (!CFEqual(typeID, kTypeID))
        return nullptr;
    auto* instance = static_cast<Instance*>(std::malloc(sizeof(Instance)));
    instance->table = &sTable;
    instance->factoryID = CFUUIDCreateFromString(kCFAllocatorDefault, kFactoryID);
    // This reference belongs to the caller, so a Release with no other references outstanding
    // takes the count from 1 to 0 and frees the instance.
    instance->refCount = 1;
    // The last Release undoes this registration with CFPlugInRemoveInstanceForFactory.
    CFPlugInAddInstanceForFactory(instance->factoryID);
    return instance;
}
