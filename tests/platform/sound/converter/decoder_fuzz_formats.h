/*
 * Lists the format and sample size pairs a fuzz input can select. The target takes the first byte
 * modulo the row count, so adding, removing or moving rows changes which format an existing seed
 * reaches.
 */
#pragma once
// The formats the decoder fuzz target and its seed writer share: a seed's first byte indexes this.

#include "platform/sound/SoundConverter.h"

#include <cstdint>
#include <iterator>

struct FuzzFormat
{
    OSType format;
    int16_t sampleSize;
    const char* name;
};

// With 17 rows, a first byte of 20 selects row 3, twos24.
inline constexpr FuzzFormat kFuzzFormats[] = {
    {k8BitOffsetBinaryFormat, 8, "raw8"},
    {k16BitBigEndianFormat, 8, "twos8"},
    {k16BitBigEndianFormat, 16, "twos16"},
    {k16BitBigEndianFormat, 24, "twos24"},
    {k16BitBigEndianFormat, 32, "twos32"},
    {k16BitLittleEndianFormat, 16, "sowt16"},
    {k16BitLittleEndianFormat, 24, "sowt24"},
    {k16BitLittleEndianFormat, 32, "sowt32"},
    {k24BitFormat, 24, "in24"},
    {k32BitFormat, 32, "in32"},
    {kFloat32Format, 32, "fl32"},
    {kFloat64Format, 64, "fl64"},
    {kULawCompression, 16, "ulaw"},
    {kALawCompression, 16, "alaw"},
    {kIMACompression, 16, "ima4"},
    {kMACE3Compression, 8, "mac3"},
    {kMACE6Compression, 8, "mac6"},
};
