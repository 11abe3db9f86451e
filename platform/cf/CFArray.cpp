/*
 * Keeps an ordered list of pointers in a vector and lets the callbacks given at creation decide
 * how values are retained, released and compared. The C functions check for a null array and pass
 * changes on to Insert, Set, Remove and RemoveAll, which keep one rule: a value is retained on its
 * way in and released once it is out of the vector or about to be overwritten. A null array counts
 * as empty, and changes to it are ignored.
 */
#include "CFArray.h"

#include <cassert>

namespace
{

const void* RetainType(CFAllocatorRef, const void* value)
{
    return CFRetain(static_cast<CFTypeRef>(value));
}
void ReleaseType(CFAllocatorRef, const void* value)
{
    CFRelease(static_cast<CFTypeRef>(value));
}
Boolean EqualType(const void* a, const void* b)
{
    return CFEqual(static_cast<CFTypeRef>(a), static_cast<CFTypeRef>(b));
}

} // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainType, ReleaseType, nullptr, EqualType};

namespace platform::cf
{

// The callbacks are copied, so the caller's structure need not outlive the array. Null gives a
// structure of null members, which the methods below take to mean plain pointers.
CFArray::CFArray(const CFArrayCallBacks* callBacks)
    : CFObject(kArrayTypeID), mCallBacks(callBacks ? *callBacks : CFArrayCallBacks{})
{
}

CFArray::~CFArray()
{
    RemoveAll();
}

// The array stores what the callback returns, which need not be the pointer passed in.
const void* CFArray::RetainValue(const void* value) const
{
    return mCallBacks.retain ? mCallBacks.retain(nullptr, value) : value;
}

void CFArray::ReleaseValue(const void* value) const
{
    if (mCallBacks.release)
        mCallBacks.release(nullptr, value);
}

// An index equal to the count appends. Others outside the array stop a build with assertions and
// are ignored without them.
void CFArray::Insert(CFIndex index, const void* value)
{
    assert(index >= 0 && size_t(index) <= mValues.size());
    if (index < 0 || size_t(index) > mValues.size())
        return;
    mValues.insert(mValues.begin() + index, RetainValue(value));
}

// With 3 values, index 3 appends a fourth, while 0 to 2 replace.
void CFArray::Set(CFIndex index, const void* value)
{
    assert(index >= 0 && size_t(index) <= mValues.size());
    if (index < 0 || size_t(index) > mValues.size())
        return;
    if (size_t(index) == mValues.size())
    {
        Insert(index, value);
        return;
    }
    // Retain the new value before releasing the old one: they may be the same object.
    const void* retained = RetainValue(value);
    ReleaseValue(mValues[index]);
    mValues[index] = retained;
}

void CFArray::Remove(CFIndex index)
{
    assert(index >= 0 && size_t(index) < mValues.size());
    if (index < 0 || size_t(index) >= mValues.size())
        return;
    const void* value = mValues[index];
    // The slot goes before the release, because releasing may destroy the value and run code that
    // looks at this array.
    mValues.erase(mValues.begin() + index);
    ReleaseValue(value);
}

void CFArray::RemoveAll()
{
    // Emptying the member first means that code run by a release callback finds an empty,
    // consistent array.
    std::vector<const void*> values;
    values.swap(mValues);
    for (const void* value : values)
        ReleaseValue(value);
}

// The cast relies on CFEqual having compared the type IDs. Order counts, and this array's equal
// callback decides; without one, only identical pointers match.
bool CFArray::Equals(const CFObject& other) const
{
    const auto& array = static_cast<const CFArray&>(other);
    if (array.mValues.size() != mValues.size())
        return false;
    for (size_t i = 0; i < mValues.size(); ++i)
    {
        const void* a = mValues[i];
        const void* b = array.mValues[i];
        if (a != b && !(mCallBacks.equal && mCallBacks.equal(a, b)))
            return false;
    }
    return true;
}

} // namespace platform::cf

using platform::cf::CFArray;

CFTypeID CFArrayGetTypeID()
{
    return platform::cf::kArrayTypeID;
}

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks)
{
    // A null values pointer is accepted only with a count of 0, which gives an empty array.
    if (numValues < 0 || (numValues > 0 && !values))
        return nullptr;
    auto* array = new CFArray(callBacks);
    for (CFIndex i = 0; i < numValues; ++i)
        array->Insert(i, values[i]);
    return array;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks)
{
    return new CFArray(callBacks);
}

CFIndex CFArrayGetCount(CFArrayRef theArray)
{
    return theArray ? CFIndex(theArray->Values().size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx)
{
    assert(theArray && idx >= 0 && size_t(idx) < theArray->Values().size());
    if (!theArray || idx < 0 || size_t(idx) >= theArray->Values().size())
        return nullptr;
    return theArray->Values()[idx];
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value)
{
    if (theArray)
        theArray->Insert(CFIndex(theArray->Values().size()), value);
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value)
{
    if (theArray)
        theArray->Insert(idx, value);
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value)
{
    if (theArray)
        theArray->Set(idx, value);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx)
{
    if (theArray)
        theArray->Remove(idx);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray)
{
    if (theArray)
        theArray->RemoveAll();
}
