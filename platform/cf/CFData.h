#pragma once
// Core Foundation data: a run of bytes, immutable or mutable. Property lists carry it as <data>.
// Thread: immutable data may be read from any thread; mutable data is changed by one thread at a
// time, with no readers meanwhile.

#include "CFBase.h"

#include <vector>

namespace platform::cf
{

// The one object behind CFDataRef and CFMutableDataRef.
class CFData final : public CFObject
{
public:
    CFData() : CFObject(kDataTypeID) {}
    explicit CFData(std::vector<uint8_t> bytes) : CFObject(kDataTypeID), mBytes(std::move(bytes)) {}

    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    std::vector<uint8_t>& Bytes() { return mBytes; }

    bool Equals(const CFObject& other) const override;
    CFHashCode Hash() const override;

private:
    std::vector<uint8_t> mBytes;
};

} // namespace platform::cf

typedef const platform::cf::CFData* CFDataRef;
typedef platform::cf::CFData* CFMutableDataRef;

CFTypeID CFDataGetTypeID();

// Copies length bytes. Null for a negative length or null bytes with a positive length.
CFDataRef CFDataCreate(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length);
// capacity is a hint (0: no limit); the data may grow past it.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);

CFIndex CFDataGetLength(CFDataRef theData);
// Null for empty data. The pointer stays valid until the data is changed or released.
const uint8_t* CFDataGetBytePtr(CFDataRef theData);
uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef theData);
// Copies the bytes of range (which must lie inside the data) into buffer.
void CFDataGetBytes(CFDataRef theData, CFRange range, uint8_t* buffer);

void CFDataAppendBytes(CFMutableDataRef theData, const uint8_t* bytes, CFIndex length);
// Grows with zero bytes or shortens.
void CFDataSetLength(CFMutableDataRef theData, CFIndex length);
