#pragma once
// The chunk searches of the AIFF and WAVE readers read a file's chunk headers (a four-character ID
// and a 32-bit size) through this: a block at a time, so that stepping over a chunk costs no read of
// its own, a search takes time linear in the chunks before the one sought (hundreds of thousands of
// empty ones included) and holds one block, whatever the file.

#include "platform/base/MacTypes.h"

#include <cstdint>
#include <vector>

class RURChunkHeaders
{
public:
    explicit RURChunkHeaders(int16_t ref) : mRef(ref) {}
    // The 8 header bytes at `at`, read from the file when the block does not hold them (never past
    // `limit`); nullptr when they could not be read, with the read's result in `error`.
    const uint8_t* At(int64_t at, int64_t limit, OSErr* error);

private:
    int16_t mRef;
    std::vector<uint8_t> mBlock;
    int64_t mBlockAt = 0;
    // The first read is small, so that a search that finds its chunk at once (as the callers that walk
    // a run of chunks one search at a time do) reads little; each further read doubles, to 64 KB.
    int32_t mBlockSize = 128;
};
