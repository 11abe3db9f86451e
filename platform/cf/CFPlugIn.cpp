#include "CFPlugIn.h"

#include "CFDictionary.h"
#include "CFString.h"

#include <mutex>
#include <vector>

namespace platform::cf
{
namespace
{

// One registered factory: its plug-in, the name of its function and the types it makes.
struct Factory
{
    CFUUIDRef id; // retained
    CFPlugIn* plugIn;
    CFStringRef functionName;     // retained
    std::vector<CFUUIDRef> types; // retained
};

// Every registered factory and every live plug-in of the process, with the instances each plug-in's
// factories hold.
struct PlugInRegistry
{
    std::mutex mutex;
    std::vector<Factory> factories;
    std::vector<CFPlugIn*> plugIns;
    std::vector<std::pair<CFPlugIn*, long>> instances; // plug-ins with live instances
};

// Never destroyed: plug-ins may still be released while the process exits.
PlugInRegistry& TheRegistry()
{
    static PlugInRegistry* registry = new PlugInRegistry;
    return *registry;
}

Factory* FindFactory(PlugInRegistry& r, CFUUIDRef id)
{
    for (Factory& f : r.factories)
        if (CFEqual(f.id, id))
            return &f;
    return nullptr;
}

void ReleaseFactory(Factory& f)
{
    CFRelease(f.id);
    CFRelease(f.functionName);
    for (CFUUIDRef t : f.types)
        CFRelease(t);
}

bool IsA(CFTypeRef object, CFTypeID type)
{
    return object && CFGetTypeID(object) == type;
}

// The keys and values of a dictionary of Info.plist; nothing when the value is not a dictionary.
std::vector<std::pair<CFTypeRef, CFTypeRef>> Entries(const void* dictionary)
{
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
    if (!IsA(static_cast<CFTypeRef>(dictionary), CFDictionaryGetTypeID()))
        return entries;
    const auto* dict = static_cast<CFDictionaryRef>(dictionary);
    const auto count = static_cast<size_t>(CFDictionaryGetCount(dict));
    std::vector<const void*> keys(count), values(count);
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (size_t i = 0; i < count; ++i)
        entries.emplace_back(static_cast<CFTypeRef>(keys[i]), static_cast<CFTypeRef>(values[i]));
    return entries;
}

// Registers the factories and types that the bundle's Info.plist declares for plugIn; returns how many
// factories it registered. A factory already registered by another plug-in keeps its first owner.
int RegisterFactories(PlugInRegistry& r, CFPlugIn* plugIn, CFDictionaryRef info)
{
    int registered = 0;
    for (const auto& [key, value] : Entries(CFDictionaryGetValue(info, CFSTR("CFPlugInFactories"))))
    {
        if (!IsA(key, CFStringGetTypeID()) || !IsA(value, CFStringGetTypeID()))
            continue;
        CFUUIDRef id = CFUUIDCreateFromString(kCFAllocatorDefault, static_cast<CFStringRef>(key));
        if (!id)
            continue;
        if (FindFactory(r, id))
        {
            CFRelease(id);
            continue;
        }
        CFRetain(value);
        r.factories.push_back(Factory{id, plugIn, static_cast<CFStringRef>(value), {}});
        ++registered;
    }

    for (const auto& [key, value] : Entries(CFDictionaryGetValue(info, CFSTR("CFPlugInTypes"))))
    {
        if (!IsA(key, CFStringGetTypeID()) || !IsA(value, CFArrayGetTypeID()))
            continue;
        CFUUIDRef type = CFUUIDCreateFromString(kCFAllocatorDefault, static_cast<CFStringRef>(key));
        if (!type)
            continue;
        const auto* factoryIDs = static_cast<CFArrayRef>(value);
        for (CFIndex j = 0; j < CFArrayGetCount(factoryIDs); ++j)
        {
            const auto idText = static_cast<CFTypeRef>(CFArrayGetValueAtIndex(factoryIDs, j));
            if (!IsA(idText, CFStringGetTypeID()))
                continue;
            CFUUIDRef id = CFUUIDCreateFromString(kCFAllocatorDefault, static_cast<CFStringRef>(idText));
            if (!id)
                continue;
            Factory* f = FindFactory(r, id);
            if (f && f->plugIn == plugIn)
                f->types.push_back(static_cast<CFUUIDRef>(CFRetain(type)));
            CFRelease(id);
        }
        CFRelease(type);
    }
    return registered;
}

} // namespace

CFUUIDRef IUnknownID()
{
    return CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
}

CFPlugIn::~CFPlugIn()
{
    PlugInRegistry& r = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto it = r.factories.begin(); it != r.factories.end();)
        {
            if (it->plugIn == this)
            {
                ReleaseFactory(*it);
                it = r.factories.erase(it);
            }
            else
                ++it;
        }
        std::erase(r.plugIns, this);
    }
    // Bundles live as long as the process, so this never unloads the plug-in's code.
    CFRelease(mBundle);
}

} // namespace platform::cf

using platform::cf::CFPlugIn;
using platform::cf::PlugInRegistry;
using platform::cf::TheRegistry;

CFTypeID CFPlugInGetTypeID()
{
    return platform::cf::kPlugInTypeID;
}

CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL)
{
    if (!plugInURL)
        return nullptr;
    CFBundleRef bundle = CFBundleCreate(allocator, plugInURL);
    if (!bundle)
        return nullptr;
    CFDictionaryRef info = CFBundleGetInfoDictionary(bundle);

    PlugInRegistry& r = TheRegistry();
    CFPlugIn* plugIn = nullptr;
    bool registered = false;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // One bundle object per folder, so the bundle tells whether this plug-in exists already.
        for (CFPlugIn* p : r.plugIns)
            if (p->Bundle() == bundle)
            {
                CFRelease(bundle);
                p->Retain();
                return p;
            }
        plugIn = new CFPlugIn(bundle);
        r.plugIns.push_back(plugIn);
        registered = info && platform::cf::RegisterFactories(r, plugIn, info) > 0;
    }
    if (!registered)
    {
        CFRelease(plugIn); // its destructor takes it off the list again, outside the lock
        return nullptr;
    }
    return plugIn;
}

CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn)
{
    return plugIn ? plugIn->Bundle() : nullptr;
}

namespace
{

CFArrayRef FindFactories(CFUUIDRef typeUUID, CFPlugInRef plugIn)
{
    PlugInRegistry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    CFMutableArrayRef found = nullptr;
    for (const platform::cf::Factory& f : r.factories)
    {
        if (plugIn && f.plugIn != plugIn)
            continue;
        for (CFUUIDRef t : f.types)
            if (CFEqual(t, typeUUID))
            {
                if (!found)
                    found = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
                CFArrayAppendValue(found, f.id);
                break;
            }
    }
    return found;
}

} // namespace

CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID)
{
    return FindFactories(typeUUID, nullptr);
}

CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn)
{
    return plugIn ? FindFactories(typeUUID, plugIn) : nullptr;
}

void* CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID)
{
    PlugInRegistry& r = TheRegistry();
    CFPlugIn* plugIn = nullptr;
    CFStringRef functionName = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        platform::cf::Factory* f = platform::cf::FindFactory(r, factoryUUID);
        if (!f)
            return nullptr;
        bool makesType = false;
        for (CFUUIDRef t : f->types)
            makesType = makesType || CFEqual(t, typeUUID);
        if (!makesType)
            return nullptr;
        // Held across the call: the factory may run while the host releases the plug-in.
        plugIn = f->plugIn;
        plugIn->Retain();
        functionName = static_cast<CFStringRef>(CFRetain(f->functionName));
    }

    // Bundles stay loaded for the life of the process, so the code this returns never goes away.
    auto factory = reinterpret_cast<CFPlugInFactoryFunction>(
        CFBundleGetFunctionPointerForName(plugIn->Bundle(), functionName));
    void* instance = factory ? factory(allocator, typeUUID) : nullptr;
    CFRelease(functionName);
    CFRelease(plugIn);
    return instance;
}

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID)
{
    PlugInRegistry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    platform::cf::Factory* f = platform::cf::FindFactory(r, factoryID);
    if (!f)
        return;
    for (auto& [plugIn, count] : r.instances)
        if (plugIn == f->plugIn)
        {
            ++count;
            return;
        }
    // The first instance keeps the plug-in, and so its factories, registered.
    f->plugIn->Retain();
    r.instances.emplace_back(f->plugIn, 1);
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID)
{
    PlugInRegistry& r = TheRegistry();
    CFPlugIn* last = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        platform::cf::Factory* f = platform::cf::FindFactory(r, factoryID);
        if (!f)
            return;
        for (auto it = r.instances.begin(); it != r.instances.end(); ++it)
            if (it->first == f->plugIn)
            {
                if (--it->second == 0)
                {
                    last = it->first;
                    r.instances.erase(it);
                }
                break;
            }
    }
    // Outside the lock: the plug-in's destructor takes it.
    if (last)
        CFRelease(last);
}
