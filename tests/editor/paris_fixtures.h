#pragma once
// Hand-made PARIS files: a 2,048-byte header in either byte order and samples after it. The PARIS tests
// build their files from these, and the PARIS fuzz target's seed corpus is written from them.

#include "audio_fixtures.h"

namespace fixtures
{

constexpr size_t kParisHeaderBytes = 2048;

// A header of the given magic (' paf' big-endian, 'fap ' little-endian); the fields follow its order.
// Formats: 0 16-bit, 1 24-bit packed, 2 8-bit.
inline Bytes ParisHeader(bool littleEndian, uint32_t byteOrder, uint32_t rate, uint32_t format,
                         uint32_t channels)
{
    Bytes b;
    if (littleEndian)
        b.ID("fap ").LE32(0).LE32(byteOrder).LE32(rate).LE32(format).LE32(channels).LE32(2);
    else
        b.ID(" paf").BE32(0).BE32(byteOrder).BE32(rate).BE32(format).BE32(channels).BE32(2);
    return b.Zeros(kParisHeaderBytes - 28);
}

// A 16-bit big-endian stereo file of four frames.
inline Bytes Paris16()
{
    return ParisHeader(false, 0, 44100, 0, 2)
        .BE16(1)
        .BE16(0xFFFF)
        .BE16(0x7FFF)
        .BE16(0x8000)
        .BE16(3)
        .BE16(4)
        .BE16(5)
        .BE16(6);
}

// A 24-bit mono file of one packed block, as little-endian words: the plain 3-byte stream.
inline Bytes Paris24LittleEndian()
{
    Bytes b = ParisHeader(true, 1, 48000, 1, 1);
    for (int k = 0; k < 10; ++k)
        b.Raw({uint8_t(k), uint8_t(0x10 + k), uint8_t(k % 2 ? 0x80 : 0x01)});
    return b.Zeros(2);
}

// An 8-bit mono file of three frames.
inline Bytes Paris8()
{
    return ParisHeader(false, 0, 22050, 2, 1).Raw({0x00, 0x7F, 0x80});
}

} // namespace fixtures
