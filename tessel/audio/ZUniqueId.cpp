/*
 * Wraps one Core Foundation UUID in a shared pointer, so assignment shares the object and
 * comparison looks at its bytes only when the objects differ.
 */
#include "tessel/audio/ZUniqueId.h"

#include "tessel/core/ZString.h"

#include <cstring>

namespace orvel
{

namespace
{

std::shared_ptr<const platform::cf::CFUUID> Hold(CFUUIDRef uuid)
{
    // Takes over the reference that CFUUIDCreate returns and gives it back once the last sharer
    // goes, so an extra retain here would leak the object.
    return std::shared_ptr<const platform::cf::CFUUID>(uuid, [](CFUUIDRef u) { CFRelease(u); });
}

} // namespace

ZUniqueId::ZUniqueId() : mUUID(Hold(CFUUIDCreate(kCFAllocatorDefault))) {}

ZUniqueId::~ZUniqueId() = default;

boost::shared_ptr<ZString> ZUniqueId::getString() const
{
    CFStringRef text = CFUUIDCreateString(kCFAllocatorDefault, mUUID.get());
    boost::shared_ptr<ZString> result(new ZString(text, -1));
    CFRelease(text);
    return result;
}

bool ZUniqueId::IsEquivalent(const ZUniqueId& other) const
{
    if (mUUID == other.mUUID)
        return true;
    // Distinct objects can still carry equal values, so all 16 bytes decide.
    const CFUUIDBytes mine = CFUUIDGetUUIDBytes(mUUID.get());
    const CFUUIDBytes theirs = CFUUIDGetUUIDBytes(other.mUUID.get());
    return std::memcmp(&mine, &theirs, sizeof mine) == 0;
}

ZUniqueId& ZUniqueId::operator=(const ZUniqueId& other)
{
    AssignFrom(other);
    return *this;
}

void ZUniqueId::AssignFrom(const ZUniqueId& other)
{
    mUUID = other.mUUID;
}

} // namespace orvel
