#pragma once
// The fuzz input of the document window's info line: the fields a file's header gives the document,
// in a fixed little-endian record. An input shorter than the record is padded with zero bytes.
//   0  float64  sample rate (any bit pattern: NaN, infinities, 1e235 ...)
//   8  int16    bits per sample
//  10  int16    channels
//  12  int32    length in frames
//  16  4 bytes  compression type, as the file names it
//  20  int16    file type (RURFileType)
//  22  uint8    flags: 1 converted from 8 bits, 2 carries a broadcast extension
//  23  float64  compression ratio

#include "platform/base/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fixtures
{

constexpr size_t kPlacardRecordSize = 31;

struct PlacardFields
{
    double rate = 0;
    int16_t bits = 0;
    int16_t channels = 0;
    int32_t frames = 0;
    uint32_t compression = 0;
    int16_t fileType = 0;
    uint8_t flags = 0;
    double ratio = 0;
};

inline PlacardFields ReadPlacardInput(const uint8_t* data, size_t size)
{
    uint8_t record[kPlacardRecordSize] = {};
    std::memcpy(record, data, size < sizeof record ? size : sizeof record);
    PlacardFields f;
    uint64_t bits64 = 0;
    for (int i = 7; i >= 0; --i)
        bits64 = (bits64 << 8) | record[i];
    std::memcpy(&f.rate, &bits64, sizeof f.rate);
    f.bits = int16_t(record[8] | record[9] << 8);
    f.channels = int16_t(record[10] | record[11] << 8);
    f.frames = int32_t(uint32_t(record[12]) | uint32_t(record[13]) << 8 | uint32_t(record[14]) << 16 |
                       uint32_t(record[15]) << 24);
    f.compression = platform::ReadBE32(record + 16);
    f.fileType = int16_t(record[20] | record[21] << 8);
    f.flags = record[22];
    bits64 = 0;
    for (int i = 30; i >= 23; --i)
        bits64 = (bits64 << 8) | record[i];
    std::memcpy(&f.ratio, &bits64, sizeof f.ratio);
    return f;
}

inline std::vector<uint8_t> PlacardInput(const PlacardFields& f)
{
    std::vector<uint8_t> out(kPlacardRecordSize, 0);
    uint64_t bits64 = 0;
    std::memcpy(&bits64, &f.rate, sizeof bits64);
    for (int i = 0; i < 8; ++i)
        out[size_t(i)] = uint8_t(bits64 >> (8 * i));
    out[8] = uint8_t(f.bits);
    out[9] = uint8_t(uint16_t(f.bits) >> 8);
    out[10] = uint8_t(f.channels);
    out[11] = uint8_t(uint16_t(f.channels) >> 8);
    for (int i = 0; i < 4; ++i)
        out[size_t(12 + i)] = uint8_t(uint32_t(f.frames) >> (8 * i));
    platform::WriteBE32(out.data() + 16, f.compression);
    out[20] = uint8_t(f.fileType);
    out[21] = uint8_t(uint16_t(f.fileType) >> 8);
    out[22] = f.flags;
    std::memcpy(&bits64, &f.ratio, sizeof bits64);
    for (int i = 0; i < 8; ++i)
        out[size_t(23 + i)] = uint8_t(bits64 >> (8 * i));
    return out;
}

} // namespace fixtures
