#pragma once
// A point of two 32-bit signed coordinates, x then y; copied into message items.

#include <cstdint>

namespace orvel
{

struct ZPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ZPoint&) const = default;
};

} // namespace orvel
