#pragma once
// A rectangle of four 32-bit signed sides, left, top, right, bottom; copied into message items.

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZXMLElement;

struct ZRect
{
    ZRect() = default;
    ZRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    // "left", "top", "right", "bottom" (absent: -1); a missing right or bottom is made up from
    // "width" or "height" when given.
    explicit ZRect(boost::shared_ptr<ZXMLElement> element);

    bool operator==(const ZRect&) const = default;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

} // namespace orvel
