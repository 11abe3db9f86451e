#pragma once
// A small audio disc image for the tests: a BIN of known samples (every frame's left and right
// values follow from its frame number alone, so a test computes what any byte must be) with a
// hand-written CUE sheet and a hand-written cdrdao TOC file beside it, three tracks of 100, 75 and
// 300 sectors (588 frames each; 75 sectors make a second).

#include "tests/support/scratch_folder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cdfixture
{

constexpr int kSectorFrames = 588;
constexpr int kTrackSectors[3] = {100, 75, 300};
constexpr int kTrackFirstSector[3] = {0, 100, 175};
constexpr int kTotalSectors = 475;

// The sample values of disc frame n.
inline int16_t Left(int64_t n)
{
    return int16_t(uint16_t(uint64_t(n) * 7 + 3));
}
inline int16_t Right(int64_t n)
{
    return int16_t(uint16_t(uint64_t(n) * 13 + 0x8001));
}

// The BIN's bytes: CD audio is little-endian, left then right.
inline std::string BinBytes(int sectors = kTotalSectors)
{
    std::string bytes;
    bytes.reserve(size_t(sectors) * 2352);
    for (int64_t n = 0; n < int64_t(sectors) * kSectorFrames; ++n)
        for (int16_t v : {Left(n), Right(n)})
        {
            bytes.push_back(char(uint16_t(v) & 0xFF));
            bytes.push_back(char(uint16_t(v) >> 8));
        }
    return bytes;
}

// Sector 100 is 00:01:25 (75 sectors a second), 175 is 00:02:25.
inline const char* kCue = "FILE \"disc.bin\" BINARY\n"
                          "  TRACK 01 AUDIO\n"
                          "    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n"
                          "    INDEX 01 00:01:25\n"
                          "  TRACK 03 AUDIO\n"
                          "    INDEX 01 00:02:25\n";

inline const char* kToc = "CD_DA\n"
                          "TRACK AUDIO\n"
                          "FILE \"disc.bin\" 0 00:01:25\n"
                          "TRACK AUDIO\n"
                          "FILE \"disc.bin\" 00:01:25 00:01:00\n"
                          "TRACK AUDIO\n"
                          "FILE \"disc.bin\" 00:02:25 00:04:00\n";

// Writes disc.bin, disc.cue and disc.toc into the folder.
inline void WriteDisc(const ScratchFolder& folder)
{
    folder.WriteFile("disc.bin", BinBytes());
    folder.WriteFile("disc.cue", kCue);
    folder.WriteFile("disc.toc", kToc);
}

} // namespace cdfixture
