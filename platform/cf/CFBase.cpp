/*
 * Puts null checks in front of CFObject's reference counting and virtual methods, so the C calls
 * accept a null object.
 */
#include "CFBase.h"

const CFAllocatorRef kCFAllocatorDefault = nullptr;

namespace platform::cf
{

bool CFObject::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the deletion.
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        delete this;
        return true;
    }
    return false;
}

} // namespace platform::cf

using platform::cf::CFObject;

CFTypeRef CFRetain(CFTypeRef object)
{
    if (object)
        const_cast<CFObject*>(object)->Retain();
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (object)
        const_cast<CFObject*>(object)->Release();
}

CFIndex CFGetRetainCount(CFTypeRef object) { return object ? object->RetainCount() : 0; }

CFTypeID CFGetTypeID(CFTypeRef object) { return object ? object->TypeID() : 0; }

Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    if (a == b)
        return true;
    // Equals overrides cast the other object to their own class, so differing types must be turned
    // away here.
    if (!a || !b || a->TypeID() != b->TypeID())
        return false;
    return a->Equals(*b);
}

CFHashCode CFHash(CFTypeRef object) { return object ? object->Hash() : 0; }
