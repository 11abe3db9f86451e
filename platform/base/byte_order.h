#pragma once
// Byte order and four-character codes: the one home for reading and writing fields of a given
// endianness. File formats read their headers field by field through these helpers, never by
// casting a buffer to a struct. Thread: any.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform
{

// A four-character code as the Mac spells it: the first character in the most significant byte.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Whether this processor keeps its words most significant byte first. Sample data in memory are in
// this order; code that converts file data at the boundary asks here, nowhere else.
constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;

constexpr uint16_t Swap16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}

constexpr uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The four characters of a code, for messages and logs.
std::string FourCCString(uint32_t code);

inline uint16_t ReadBE16(const uint8_t* p, size_t offset = 0)
{
    p += offset;
    return uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t ReadBE24(const uint8_t* p, size_t offset = 0)
{
    p += offset;
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

inline uint32_t ReadBE32(const uint8_t* p, size_t offset = 0)
{
    p += offset;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline uint64_t ReadBE64(const uint8_t* p, size_t offset = 0)
{
    return (uint64_t(ReadBE32(p, offset)) << 32) | ReadBE32(p, offset + 4);
}

inline uint16_t ReadLE16(const uint8_t* p, size_t offset = 0)
{
    p += offset;
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t ReadLE24(const uint8_t* p, size_t offset = 0)
{
    p += offset;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

inline uint32_t ReadLE32(const uint8_t* p, size_t offset = 0)
{
    p += offset;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t ReadLE64(const uint8_t* p, size_t offset = 0)
{
    return uint64_t(ReadLE32(p, offset)) | (uint64_t(ReadLE32(p, offset + 4)) << 32);
}

inline void WriteBE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void WriteBE24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

inline void WriteBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void WriteBE64(uint8_t* p, uint64_t v)
{
    WriteBE32(p, uint32_t(v >> 32));
    WriteBE32(p + 4, uint32_t(v));
}

inline void WriteLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void WriteLE24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

inline void WriteLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void WriteLE64(uint8_t* p, uint64_t v)
{
    WriteLE32(p, uint32_t(v));
    WriteLE32(p + 4, uint32_t(v >> 32));
}

// Appenders for building a file image field by field: the name says the byte order.
inline void AppendBE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void AppendBE32(std::vector<uint8_t>& out, uint32_t v)
{
    AppendBE16(out, uint16_t(v >> 16));
    AppendBE16(out, uint16_t(v));
}

inline void AppendLE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v)
{
    AppendLE16(out, uint16_t(v));
    AppendLE16(out, uint16_t(v >> 16));
}

// A 24-bit two's-complement sample as a sign-extended 32-bit value.
constexpr int32_t SignExtend24(uint32_t v)
{
    return int32_t((v & 0xFFFFFFu) ^ 0x800000u) - 0x800000;
}

// Widens `samples` packed 24-bit samples (in the given byte order) at `data` in place into
// sign-extended 32-bit words in this processor's order; data must hold 4 bytes a sample. Works from
// the end backwards, since each word is wider than the bytes it is made from. Runs the vector form
// where the processor has one (sample_kernels.h, which also has the scalar form).
void Widen24InPlace(uint8_t* data, int64_t samples, bool littleEndian);

// The 80-bit IEEE 754 extended float (big-endian, as AIFF and sound resources keep a sample rate) of a
// positive finite value; all zero for anything else.
void WriteExtended80BE(uint8_t out[10], double value);

// The whole-number part of a positive 80-bit extended float read from its top 16 mantissa bits
// (fractions dropped, as sample rates have always been read back); 0 when below 1.
double ReadExtended80BEWhole(const uint8_t in[10]);

} // namespace platform
