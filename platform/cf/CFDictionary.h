#pragma once
// Core Foundation dictionaries: maps from pointer-sized keys to pointer-sized values, immutable or
// mutable. With kCFTypeDictionaryKeyCallBacks and kCFTypeDictionaryValueCallBacks keys and values are
// Core Foundation objects, retained while held and compared with CFEqual and CFHash; with null
// callbacks they are plain pointers compared by address. The order of entries is unspecified.
// Thread: an immutable dictionary may be read from any thread; a mutable one is changed by one thread
// at a time, with no readers meanwhile.

#include "CFBase.h"

#include <functional>
#include <unordered_map>

typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef const void* (*CFDictionaryCopyDescriptionCallBack)(const void* value); // never called here
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);

struct CFDictionaryKeyCallBacks
{
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
};

struct CFDictionaryValueCallBacks
{
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
};

extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
// As kCFTypeDictionaryKeyCallBacks, but string keys are copied, so changing a mutable string after
// using it as a key does not change the dictionary.
extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

namespace platform::cf
{

// The one object behind CFDictionaryRef and CFMutableDictionaryRef.
class CFDictionary final : public CFObject
{
public:
    // Null callbacks mean plain pointers.
    CFDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                 const CFDictionaryValueCallBacks* valueCallBacks);
    ~CFDictionary() override;

    const CFDictionaryKeyCallBacks& KeyCallBacks() const { return mKeyCallBacks; }
    const CFDictionaryValueCallBacks& ValueCallBacks() const { return mValueCallBacks; }
    CFIndex Count() const { return CFIndex(mEntries.size()); }
    // False when the key is absent; otherwise stores the value (when value is not null).
    bool Find(const void* key, const void** value) const;

    // replace: change an existing entry; add: make a missing one.
    void Store(const void* key, const void* value, bool add, bool replace);
    void Remove(const void* key);
    void RemoveAll();
    // Visits every entry, in no particular order.
    void ForEach(const std::function<void(const void* key, const void* value)>& visit) const;

    bool Equals(const CFObject& other) const override;
    CFHashCode Hash() const override { return mEntries.size(); }

private:
    struct KeyHash
    {
        const CFDictionaryKeyCallBacks* callBacks;
        size_t operator()(const void* key) const;
    };
    struct KeyEqual
    {
        const CFDictionaryKeyCallBacks* callBacks;
        bool operator()(const void* a, const void* b) const;
    };

    CFDictionaryKeyCallBacks mKeyCallBacks;
    CFDictionaryValueCallBacks mValueCallBacks;
    std::unordered_map<const void*, const void*, KeyHash, KeyEqual> mEntries;
};

} // namespace platform::cf

typedef const platform::cf::CFDictionary* CFDictionaryRef;
typedef platform::cf::CFDictionary* CFMutableDictionaryRef;

CFTypeID CFDictionaryGetTypeID();

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
// capacity is a hint (0: no limit).
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
// The value for key (not retained for the caller), or null.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value);
Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key);
// Fills keys and values (either may be null), each with room for the count, in matching order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values);

// Adds the entry only when the key is absent: an existing entry keeps its value.
void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
// Adds the entry or replaces the value of an existing one.
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key);
void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict);
