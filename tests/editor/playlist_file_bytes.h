#pragma once
// Playlist files built byte by byte from the published layouts (big-endian tags, lengths and values),
// for the reader tests, the conversion tests and the fuzz target's seeds.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plbytes
{

class Builder
{
public:
    std::vector<uint8_t> bytes;

    Builder& U32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(uint8_t(v >> s));
        return *this;
    }
    Builder& U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
        return *this;
    }
    Builder& Tag(const char* t) { return U32(Code(t)); }
    Builder& Raw(const std::vector<uint8_t>& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Builder& F32(float v)
    {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return U32(b);
    }
    // A chunk: tag, int32 length, data.
    Builder& Chunk(const char* t, const std::vector<uint8_t>& data)
    {
        Tag(t).U32(uint32_t(data.size()));
        return Raw(data);
    }
    // A chunk whose length field says `length` whatever follows.
    Builder& Header(const char* t, uint32_t length) { return Tag(t).U32(length); }
    Builder& I16(const char* t, int16_t v) { return Tag(t).U32(2).U16(uint16_t(v)); }
    Builder& I32(const char* t, int32_t v) { return Tag(t).U32(4).U32(uint32_t(v)); }
    Builder& F64(const char* t, double v)
    {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        return Tag(t).U32(8).U32(uint32_t(b >> 32)).U32(uint32_t(b));
    }
    Builder& Name(const std::string& name)
    {
        std::vector<uint8_t> field(32, 0);
        std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), 31));
        return Chunk("rgNA", field);
    }
    // Fade points as the files hold them: position and level in thousandths.
    Builder& Points(const std::vector<std::pair<int32_t, int32_t>>& points)
    {
        for (auto [p, l] : points)
            I32("esti", p).I32("esam", l);
        return *this;
    }

    static uint32_t Code(const char* t)
    {
        return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
               uint8_t(t[3]);
    }
};

// The 12-byte header of a 'PlV5' or 'PlV2' file.
inline Builder Header(const char* magic, uint16_t version, int16_t count, int32_t rate)
{
    Builder b;
    b.Tag(magic).U16(version).U16(uint16_t(count)).U32(uint32_t(rate));
    return b;
}

// An alias record as the editor files it: user type 0, the record's size, the path's length, the
// path.
inline std::vector<uint8_t> Alias(const std::string& path)
{
    Builder b;
    b.U32(0).U16(uint16_t(path.size() + 8)).U16(uint16_t(path.size()));
    b.bytes.insert(b.bytes.end(), path.begin(), path.end());
    return b.bytes;
}

} // namespace plbytes
