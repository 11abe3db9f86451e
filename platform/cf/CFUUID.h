#pragma once
// Core Foundation UUIDs: 128-bit identifiers, new random ones (version 4) or read from text or bytes.
// Two UUID objects with the same bytes are equal. Thread: any.

#include "CFBase.h"
#include "CFString.h"

#include <array>

struct CFUUIDBytes
{
    uint8_t byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    uint8_t byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

namespace platform::cf
{

// The 16 bytes of one UUID, most significant first.
class CFUUID final : public CFObject
{
public:
    explicit CFUUID(const std::array<uint8_t, 16>& bytes) : CFObject(kUUIDTypeID), mBytes(bytes) {}
    const std::array<uint8_t, 16>& Bytes() const { return mBytes; }

    bool Equals(const CFObject& other) const override
    {
        return mBytes == static_cast<const CFUUID&>(other).mBytes;
    }
    CFHashCode Hash() const override;

private:
    std::array<uint8_t, 16> mBytes;
};

} // namespace platform::cf

typedef const platform::cf::CFUUID* CFUUIDRef;

CFTypeID CFUUIDGetTypeID();

// A new random UUID from the system's random source.
CFUUIDRef CFUUIDCreate(CFAllocatorRef alloc);
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
// Reads the 36-character form "68753A44-4D6F-1226-9C60-0050E4C00067" (hexadecimal digits of either
// case). Null for any other text.
CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef alloc, CFStringRef uuidStr);
// The 36-character form with upper-case digits.
CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);
// One object per value, never freed: for UUIDs written as constants (factory and interface IDs).
// The caller does not own it.
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, uint8_t byte0, uint8_t byte1, uint8_t byte2,
                                         uint8_t byte3, uint8_t byte4, uint8_t byte5, uint8_t byte6,
                                         uint8_t byte7, uint8_t byte8, uint8_t byte9, uint8_t byte10,
                                         uint8_t byte11, uint8_t byte12, uint8_t byte13, uint8_t byte14,
                                         uint8_t byte15);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
