#pragma once
// A 16-byte random identity (a version 4 UUID); holders of one shared pointer share the identity.
// Thread: any; an identifier never changes after construction.

#include <array>
#include <cstdint>
#include <string>

namespace orvel
{

class ZUniqueId
{
public:
    ZUniqueId();
    const std::array<uint8_t, 16>& Bytes() const { return mBytes; }
    // The usual 8-4-4-4-12 hexadecimal form.
    std::string ToString() const;
    bool operator==(const ZUniqueId& other) const { return mBytes == other.mBytes; }

private:
    std::array<uint8_t, 16> mBytes{};
};

} // namespace orvel
