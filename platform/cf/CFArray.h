#pragma once
// Core Foundation arrays: ordered lists of pointer-sized values, immutable or mutable. With
// kCFTypeArrayCallBacks the values are Core Foundation objects, retained while the array holds them;
// with null callbacks they are plain pointers the array neither retains nor compares by content.
// Thread: an immutable array may be read from any thread; a mutable one is changed by one thread at
// a time, with no readers meanwhile.

#include "CFBase.h"

#include <vector>

typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef const void* (*CFArrayCopyDescriptionCallBack)(const void* value); // never called here
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);

struct CFArrayCallBacks
{
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
};

extern const CFArrayCallBacks kCFTypeArrayCallBacks;

namespace platform::cf
{

// The one object behind CFArrayRef and CFMutableArrayRef.
class CFArray final : public CFObject
{
public:
    // callBacks null means plain pointers.
    explicit CFArray(const CFArrayCallBacks* callBacks);
    ~CFArray() override;

    const std::vector<const void*>& Values() const { return mValues; }
    const CFArrayCallBacks& CallBacks() const { return mCallBacks; }

    void Insert(CFIndex index, const void* value);
    void Set(CFIndex index, const void* value);
    void Remove(CFIndex index);
    void RemoveAll();

    bool Equals(const CFObject& other) const override;
    CFHashCode Hash() const override { return mValues.size(); }

private:
    const void* RetainValue(const void* value) const;
    void ReleaseValue(const void* value) const;

    CFArrayCallBacks mCallBacks;
    std::vector<const void*> mValues;
};

} // namespace platform::cf

typedef const platform::cf::CFArray* CFArrayRef;
typedef platform::cf::CFArray* CFMutableArrayRef;

CFTypeID CFArrayGetTypeID();

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
// capacity is a hint (0: no limit).
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks);

CFIndex CFArrayGetCount(CFArrayRef theArray);
// idx must be inside the array.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value);
// idx may be the count (append).
void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value);
void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value);
void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);
void CFArrayRemoveAllValues(CFMutableArrayRef theArray);
