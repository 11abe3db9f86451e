/*
 * Serves chunk headers from one buffered block, refilled when the eight bytes wanted are not
 * wholly inside it. The pointer returned is good only until the next refill.
 */
#include "editor/formats/rur_chunk_headers.h"

#include "platform/files/files.h"

#include <algorithm>

namespace
{

constexpr int32_t kChunkHeaderBlock = 64 * 1024;

} // namespace

const uint8_t* RURChunkHeaders::At(int64_t at, int64_t limit, OSErr* error)
{
    *error = noErr;
    if (at < mBlockAt || at + 8 > mBlockAt + int64_t(mBlock.size()))
    {
        // Doubled before use, so the first read asks for up to 256 bytes.
        mBlockSize = std::min(mBlockSize * 2, kChunkHeaderBlock);
        const int32_t want = int32_t(std::min<int64_t>(mBlockSize, limit - at));
        if (want < 8)
            return nullptr;
        mBlock.resize(size_t(want));
        int32_t got = want;
        *error = SetFPos(mRef, fsFromStart, at);
        if (*error == noErr)
        {
            *error = FSRead(mRef, &got, mBlock.data());
            // Reaching the file's end is normal; the bytes that arrived count.
            if (*error == eofErr)
                *error = noErr;
        }
        if (*error != noErr || got < 8)
        {
            mBlock.clear();
            return nullptr;
        }
        mBlock.resize(size_t(got));
        mBlockAt = at;
    }
    return mBlock.data() + (at - mBlockAt);
}
