#pragma once
// A colour of four 8-bit channels, red, green, blue, alpha; copied into message items. In XML a colour
// is an element with the integer attributes "red", "green", "blue" and "alpha", each giving its low
// 8 bits; a missing channel is 255.

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZXMLElement;

struct ZColor
{
    ZColor() = default;
    constexpr ZColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : red(r), green(g), blue(b), alpha(a) {}
    // Reads "red", "green", "blue" and "alpha" as 32-bit integers (absent: -1) and keeps the low 8 bits
    // of each, so an absent channel is 255, 256 is 0 and -2 is 254.
    explicit ZColor(boost::shared_ptr<ZXMLElement> element);

    // A new element "color" with "red", "green", "blue" and "alpha", in that order, as decimals.
    boost::shared_ptr<ZXMLElement> Extract() const;

    bool operator==(const ZColor&) const = default;

    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
};

} // namespace orvel
