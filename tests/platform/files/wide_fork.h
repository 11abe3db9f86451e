#pragma once
// Resource forks the format allows but no Resource Manager writes: one type with tens of thousands
// of resources (the map then outgrows the 64 KB a written map keeps to), or references that all share
// one data block. Built byte by byte, so the counts and offsets are exactly the ones given.

#include "platform/base/byte_order.h"

#include <cstdint>
#include <vector>

// count resources of type (IDs 0, 1, ...; no names), each with its own data block of blockBytes
// bytes, or all pointing at the first block when shared.
inline std::vector<uint8_t> WideFork(uint32_t type, uint32_t count, uint32_t blockBytes, bool shared)
{
    using namespace platform;
    const uint32_t dataOffset = 256;
    const uint32_t blocks = shared ? 1 : count;
    const uint32_t dataLength = blocks * (4 + blockBytes);
    const uint32_t mapOffset = dataOffset + dataLength;
    const uint32_t mapLength = 28 + 2 + 8 + count * 12;
    std::vector<uint8_t> f(mapOffset + mapLength, 0);
    for (uint8_t* header : {f.data(), f.data() + mapOffset})
    {
        WriteBE32(header, dataOffset);
        WriteBE32(header + 4, mapOffset);
        WriteBE32(header + 8, dataLength);
        WriteBE32(header + 12, mapLength);
    }
    for (uint32_t b = 0; b < blocks; ++b)
        WriteBE32(&f[dataOffset + b * (4 + blockBytes)], blockBytes);
    uint8_t* map = f.data() + mapOffset;
    WriteBE16(map + 24, 28);     // the type list
    WriteBE16(map + 26, 28);     // the name list (no resource has a name)
    WriteBE16(map + 28, 0);      // one type, stored as count - 1
    WriteBE32(map + 30, type);
    WriteBE16(map + 34, uint16_t(count - 1));
    WriteBE16(map + 36, 10);     // its references follow the type list's 10 bytes
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t* ref = map + 38 + i * 12;
        WriteBE16(ref, uint16_t(i));
        WriteBE16(ref + 2, 0xFFFF);
        WriteBE24(ref + 5, shared ? 0 : i * (4 + blockBytes));
    }
    return f;
}
