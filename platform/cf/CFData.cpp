/*
 * Wraps a byte vector as a Core Foundation object with value equality. The C functions check their
 * arguments and then work on the vector that Bytes() exposes, so a pointer from the byte getters
 * ends its life when an append or a length change reallocates.
 */
#include "CFData.h"

#include <algorithm>
#include <cassert>
#include <string_view>

namespace platform::cf
{

bool CFData::Equals(const CFObject& other) const
{
    // The cast is unchecked, so the caller must have made sure that other is a CFData.
    return mBytes == static_cast<const CFData&>(other).mBytes;
}

CFHashCode CFData::Hash() const
{
    // The explicit size keeps zero bytes in the hash, and equal contents hash alike, as Equals
    // requires.
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(mBytes.data()), mBytes.size()));
}

} // namespace platform::cf

using platform::cf::CFData;

CFTypeID CFDataGetTypeID()
{
    return platform::cf::kDataTypeID;
}

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length)
{
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    return new CFData(std::vector<uint8_t>(bytes, bytes + length));
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity)
{
    auto* data = new CFData();
    // Reserving leaves the length at 0; a negative capacity is skipped because size_t would turn
    // it into a huge request.
    if (capacity > 0)
        data->Bytes().reserve(size_t(capacity));
    return data;
}

CFIndex CFDataGetLength(CFDataRef theData)
{
    return theData ? CFIndex(theData->Bytes().size()) : 0;
}

const uint8_t* CFDataGetBytePtr(CFDataRef theData)
{
    return theData && !theData->Bytes().empty() ? theData->Bytes().data() : nullptr;
}

uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef theData)
{
    return theData && !theData->Bytes().empty() ? theData->Bytes().data() : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, uint8_t* buffer)
{
    assert(theData && range.location >= 0 && range.length >= 0 &&
           size_t(range.location + range.length) <= theData->Bytes().size());
    // With 10 bytes, {8, 2} is copied and {8, 3} leaves buffer untouched.
    if (!theData || !buffer || range.location < 0 || range.length <= 0 ||
        size_t(range.location) + size_t(range.length) > theData->Bytes().size())
        return;
    std::copy_n(theData->Bytes().begin() + range.location, range.length, buffer);
}

void CFDataAppendBytes(CFMutableDataRef theData, const uint8_t* bytes, CFIndex length)
{
    // bytes must not point into theData itself, since the insertion may move its storage.
    if (theData && bytes && length > 0)
        theData->Bytes().insert(theData->Bytes().end(), bytes, bytes + length);
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length)
{
    if (theData && length >= 0)
        theData->Bytes().resize(size_t(length), 0);
}
