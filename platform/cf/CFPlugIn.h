#pragma once
// Core Foundation plug-ins: a bundle whose Info.plist names factories (each a UUID and the name of a
// function in the bundle's code) and the plug-in types each factory makes ("CFPlugInFactories",
// "CFPlugInTypes"). A host creates the plug-in from its bundle, finds the factories for a type and
// creates instances; the plug-in reports the instances it holds so that its factories stay registered
// while any instance lives. Also the COM conventions (IUnknown) that host and plug-in talk through.
// There is one registry per process: a plug-in's code binds to the host's Core Foundation.
// Thread: any; the registry is locked. A plug-in's code, once loaded, stays loaded (an instance's last
// Release runs inside that code, so unloading it then would pull the code from under the caller).

#include "CFArray.h"
#include "CFBase.h"
#include "CFBundle.h"
#include "CFURL.h"
#include "CFUUID.h"

#include <string>

// COM conventions.
typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef void* LPVOID;
typedef CFUUIDBytes REFIID;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80000004u);

namespace platform::cf
{
// 00000000-0000-0000-C000-000000000046, the interface every instance answers.
CFUUIDRef IUnknownID();
} // namespace platform::cf

#define IUnknownUUID platform::cf::IUnknownID()

// The first entries of every interface table: a reserved null, then query, add-ref and release, each
// called with the instance (the pointer to the pointer to the table).
#define IUNKNOWN_C_GUTS                                                                                      \
    void* _reserved;                                                                                         \
    HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv);                                   \
    ULONG (*AddRef)(void* thisPointer);                                                                      \
    ULONG (*Release)(void* thisPointer)

struct IUnknownVTbl
{
    IUNKNOWN_C_GUTS;
};

namespace platform::cf
{

// A plug-in: its bundle and the factories it registered.
class CFPlugIn final : public CFObject
{
public:
    explicit CFPlugIn(CFBundleRef bundle) : CFObject(kPlugInTypeID), mBundle(bundle) {}
    ~CFPlugIn() override;

    CFBundleRef Bundle() const { return mBundle; }

private:
    CFBundleRef mBundle; // owned
};

} // namespace platform::cf

typedef const platform::cf::CFPlugIn* CFPlugInRef;

// What a factory function looks like: the type to make, and the new instance (IUnknown-style) or null.
typedef void* (*CFPlugInFactoryFunction)(CFAllocatorRef allocator, CFUUIDRef typeUUID);

CFTypeID CFPlugInGetTypeID();

// Creates the plug-in of the bundle at plugInURL and registers the factories and types its Info.plist
// declares. Creating it again while it exists returns the same plug-in, retained. Null when the
// folder is not a bundle or its Info.plist declares no factory.
CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL);
CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn);

// The UUIDs of the registered factories that make typeUUID (the caller owns the array); null when
// there are none.
CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID);
// The same, among the factories of one plug-in.
CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn);

// Loads the factory's code when needed and calls it for typeUUID. The caller holds a reference to the
// plug-in (or one of its instances) meanwhile, so that it cannot go away during the call. Null when the
// factory is not registered for that type, its function is not found, or the factory makes nothing.
void* CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID);

// Called by a plug-in when one of its factories made an instance, and when that instance goes. While a
// factory has instances its plug-in stays registered, even after the host released it. An unknown
// factory is ignored.
void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);
