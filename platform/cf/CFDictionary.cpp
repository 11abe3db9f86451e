/*
 * Implements a hash map that leaves hashing, comparison and ownership to the callbacks given at
 * creation. The C functions that take a dictionary answer a null one with nothing, zero or false,
 * and hand the rest to the class. Store takes references through the retain callbacks, while
 * Remove and RemoveAll give them back, so retains and releases must stay paired on every path.
 * Release callbacks can run other code, so the table is brought up to date before one is called.
 */
#include "CFDictionary.h"

#include "CFString.h"

#include <vector>

namespace
{

const void* RetainDictionaryEntry(CFAllocatorRef, const void* value)
{
    return CFRetain(static_cast<CFTypeRef>(value));
}
void ReleaseDictionaryEntry(CFAllocatorRef, const void* value)
{
    CFRelease(static_cast<CFTypeRef>(value));
}
Boolean EqualDictionaryEntries(const void* a, const void* b)
{
    return CFEqual(static_cast<CFTypeRef>(a), static_cast<CFTypeRef>(b));
}
CFHashCode HashDictionaryKey(const void* value)
{
    return CFHash(static_cast<CFTypeRef>(value));
}

// Strings are copied so that a mutable key cannot change under the dictionary; other keys are retained.
const void* CopyStringKey(CFAllocatorRef, const void* value)
{
    auto object = static_cast<CFTypeRef>(value);
    // The stored key is a separate string, so a lookup with the caller's own string matches
    // through the hash and equal callbacks, not by address.
    if (object && object->TypeID() == platform::cf::kStringTypeID)
        return platform::cf::MakeString(static_cast<CFStringRef>(object)->Units());
    return CFRetain(object);
}

} // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, RetainDictionaryEntry, ReleaseDictionaryEntry, nullptr, EqualDictionaryEntries, HashDictionaryKey};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, CopyStringKey, ReleaseDictionaryEntry, nullptr, EqualDictionaryEntries, HashDictionaryKey};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, RetainDictionaryEntry, ReleaseDictionaryEntry, nullptr, EqualDictionaryEntries};

namespace platform::cf
{

size_t CFDictionary::KeyHash::operator()(const void* key) const
{
    // Keys that compare equal must hash alike or find misses them. Callbacks that supply equal
    // therefore need a matching hash too, because the fallback hashes only the address.
    return callBacks->hash ? callBacks->hash(key) : std::hash<const void*>()(key);
}

bool CFDictionary::KeyEqual::operator()(const void* a, const void* b) const
{
    // The address test comes first: it spares a callback for identical pointers and is the whole
    // comparison when there is no equal callback.
    return a == b || (callBacks->equal && callBacks->equal(a, b));
}

// Both callback structs are copied, so the caller's may go away afterwards. The hash and equality
// objects point at mKeyCallBacks inside this object, so the dictionary must not be moved or copied
// to another address.
CFDictionary::CFDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                           const CFDictionaryValueCallBacks* valueCallBacks)
    : CFObject(kDictionaryTypeID), mKeyCallBacks(keyCallBacks ? *keyCallBacks : CFDictionaryKeyCallBacks{}),
      mValueCallBacks(valueCallBacks ? *valueCallBacks : CFDictionaryValueCallBacks{}),
      mEntries(0, KeyHash{&mKeyCallBacks}, KeyEqual{&mKeyCallBacks})
{
}

CFDictionary::~CFDictionary()
{
    // The map holds raw pointers, and destroying it alone would release none of the keys and
    // values.
    RemoveAll();
}

bool CFDictionary::Find(const void* key, const void** value) const
{
    auto it = mEntries.find(key);
    if (it == mEntries.end())
        return false;
    if (value)
        *value = it->second;
    return true;
}

void CFDictionary::Store(const void* key, const void* value, bool add, bool replace)
{
    auto it = mEntries.find(key);
    const void* newValue = nullptr;
    // The value is retained only if it is going to be stored. Adding with add true and replace
    // false to an existing key takes no reference, so the early return below has nothing to give
    // back.
    if (it != mEntries.end() ? replace : add)
        newValue = mValueCallBacks.retain ? mValueCallBacks.retain(nullptr, value) : value;
    if (it != mEntries.end())
    {
        if (!replace)
            return;
        // The new value is retained before the old one goes: they may be the same object.
        const void* oldValue = it->second;
        // Only the value changes: the entry keeps its first key object, and the key passed in is
        // neither retained nor copied.
        it->second = newValue;
        if (mValueCallBacks.release)
            mValueCallBacks.release(nullptr, oldValue);
        return;
    }
    if (!add)
        return;
    // The retain callback may return a different pointer, as CopyStringKey does. The entry is
    // hashed by that pointer, so a copy must equal the original and hash like it.
    const void* newKey = mKeyCallBacks.retain ? mKeyCallBacks.retain(nullptr, key) : key;
    mEntries.emplace(newKey, newValue);
}

void CFDictionary::Remove(const void* key)
{
    auto it = mEntries.find(key);
    if (it == mEntries.end())
        return;
    // Both pointers are saved because erase invalidates the iterator. Releasing comes last, since
    // it may destroy the very object that key points to, and the map must not compare a dead key.
    const void* oldKey = it->first;
    const void* oldValue = it->second;
    mEntries.erase(it);
    if (mKeyCallBacks.release)
        mKeyCallBacks.release(nullptr, oldKey);
    if (mValueCallBacks.release)
        mValueCallBacks.release(nullptr, oldValue);
}

void CFDictionary::RemoveAll()
{
    // Empty the table first: releasing a value may run code that looks at this dictionary.
    std::vector<std::pair<const void*, const void*>> entries(mEntries.begin(), mEntries.end());
    mEntries.clear();
    for (const auto& [key, value] : entries)
    {
        if (mKeyCallBacks.release)
            mKeyCallBacks.release(nullptr, key);
        if (mValueCallBacks.release)
            mValueCallBacks.release(nullptr, value);
    }
}

// visit must not add or remove entries, as that could invalidate the iteration.
void CFDictionary::ForEach(const std::function<void(const void*, const void*)>& visit) const
{
    for (const auto& [key, value] : mEntries)
        visit(key, value);
}

bool CFDictionary::Equals(const CFObject& other) const
{
    const auto& dictionary = static_cast<const CFDictionary&>(other);
    // With equal counts, finding each of this dictionary's keys in the other is enough; no second
    // pass the other way is needed.
    if (dictionary.mEntries.size() != mEntries.size())
        return false;
    for (const auto& [key, value] : mEntries)
    {
        const void* otherValue;
        if (!dictionary.Find(key, &otherValue))
            return false;
        // Without an equal callback, values match only by address. The callback used is this
        // dictionary's, while the key lookup above uses the other's.
        if (value != otherValue && !(mValueCallBacks.equal && mValueCallBacks.equal(value, otherValue)))
            return false;
    }
    return true;
}

} // namespace platform::cf

using platform::cf::CFDictionary;

CFTypeID CFDictionaryGetTypeID()
{
    return platform::cf::kDictionaryTypeID;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks)
{
    if (numValues < 0 || (numValues > 0 && (!keys || !values)))
        return nullptr;
    auto* dictionary = new CFDictionary(keyCallBacks, valueCallBacks);
    // A repeated key replaces the earlier value: keys {a, a} with values {x, y} give one entry, a
    // with y.
    for (CFIndex i = 0; i < numValues; ++i)
        dictionary->Store(keys[i], values[i], true, true);
    return dictionary;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
    return new CFDictionary(keyCallBacks, valueCallBacks);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict)
{
    return theDict ? theDict->Count() : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key)
{
    const void* value = nullptr;
    // Find leaves value alone when the key is absent, so null can mean a missing key or a stored
    // null; CFDictionaryGetValueIfPresent tells them apart.
    if (theDict)
        theDict->Find(key, &value);
    return value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value)
{
    return theDict && theDict->Find(key, value);
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key)
{
    return theDict && theDict->Find(key, nullptr);
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values)
{
    if (!theDict)
        return;
    // One index serves both arrays, so keys[i] and values[i] come from the same entry.
    size_t i = 0;
    theDict->ForEach(
        [&](const void* key, const void* value)
        {
            if (keys)
                keys[i] = key;
            if (values)
                values[i] = value;
            ++i;
        });
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    if (theDict)
        theDict->Store(key, value, true, false);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    if (theDict)
        theDict->Store(key, value, true, true);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key)
{
    if (theDict)
        theDict->Remove(key);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict)
{
    if (theDict)
        theDict->RemoveAll();
}
