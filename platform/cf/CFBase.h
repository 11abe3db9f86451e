#pragma once
// The Core Foundation object model our code relies on: reference-counted objects of a few types,
// created by the Create/Copy calls (the caller owns one reference) and released with CFRelease.
// Every type in platform/cf derives from CFObject. Thread: retain and release from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef unsigned long CFTypeID;
typedef uint16_t UniChar;
typedef uint32_t UTF32Char;
typedef double CFTimeInterval;
typedef double CFAbsoluteTime;

struct CFRange
{
    CFIndex location;
    CFIndex length;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum CFComparisonResult : CFIndex
{
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1
};

enum : CFIndex
{
    kCFNotFound = -1
};

namespace platform::cf
{

// Base of every Core Foundation object of ours. The reference count starts at 1 (the creator's).
class CFObject
{
public:
    explicit CFObject(CFTypeID typeID) : mTypeID(typeID) {}
    virtual ~CFObject() = default;
    CFObject(const CFObject&) = delete;
    CFObject& operator=(const CFObject&) = delete;

    CFTypeID TypeID() const { return mTypeID; }
    void Retain() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Returns true when this was the last reference and the object is gone.
    bool Release();
    long RetainCount() const { return mRefCount.load(std::memory_order_relaxed); }

    // Equality and hashing as CFEqual and CFHash see them; the default is identity.
    virtual bool Equals(const CFObject& other) const { return this == &other; }
    virtual CFHashCode Hash() const { return CFHashCode(reinterpret_cast<uintptr_t>(this)); }

private:
    const CFTypeID mTypeID;
    std::atomic<long> mRefCount{1};
};

// Type identifiers, one per type; CFGetTypeID answers these.
enum TypeIDs : CFTypeID
{
    kStringTypeID = 1,
    kNumberTypeID,
    kBooleanTypeID,
    kDataTypeID,
    kArrayTypeID,
    kDictionaryTypeID,
    kURLTypeID,
    kBundleTypeID,
    kUUIDTypeID,
    kLocaleTypeID,
    kNumberFormatterTypeID,
    kRunLoopTypeID,
    kRunLoopTimerTypeID,
    kPlugInTypeID,
    kNullTypeID,
    kDateTypeID,
    kShapeTypeID, // HIShape, in platform/graphics
};

} // namespace platform::cf

typedef const platform::cf::CFObject* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef; // always the default allocator; may be null

extern const CFAllocatorRef kCFAllocatorDefault;

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object); // a null object is a caller's error; it is ignored here
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef object);
