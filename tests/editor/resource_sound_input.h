#pragma once
// The fuzz input of the resource-fork sound files (Sound Designer II and System 7 sound): the data of
// each resource the readers look at, in a fixed order, each behind a big-endian 16-bit length. An
// input that ends early leaves the later resources out.

#include "platform/base/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixtures
{

struct ResourceSlot
{
    uint32_t type;
    int16_t id;
};

inline const ResourceSlot kResourceSlots[] = {
    {platform::FourCC("STR "), 1000},  {platform::FourCC("STR "), 1001}, {platform::FourCC("STR "), 1002},
    {platform::FourCC("sdML"), 1000},  {platform::FourCC("sdLL"), 1000}, {platform::FourCC("ddRL"), 1000},
    {platform::FourCC("snd "), 10000},
};

// Splits an input into the resources' data; absent ones are left out (an empty vector).
inline std::vector<std::vector<uint8_t>> SplitResourceInput(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> parts;
    size_t at = 0;
    for (size_t i = 0; i < sizeof kResourceSlots / sizeof kResourceSlots[0] && at + 2 <= size; ++i)
    {
        const size_t length = platform::ReadBE16(data + at);
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        parts.emplace_back(data + at, data + at + n);
        at += n;
    }
    return parts;
}

// The input that holds these resources' data, in slot order.
inline std::vector<uint8_t> JoinResourceInput(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : parts)
    {
        out.push_back(uint8_t(p.size() >> 8));
        out.push_back(uint8_t(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

} // namespace fixtures
