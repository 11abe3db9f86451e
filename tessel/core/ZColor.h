#pragma once
// A colour of four 8-bit channels, red, green, blue, alpha; copied into message items.

#include <cstdint>

namespace orvel
{

struct ZColor
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    bool operator==(const ZColor&) const = default;
};

} // namespace orvel
