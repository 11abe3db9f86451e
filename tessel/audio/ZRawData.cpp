/*
 * Converts between float channel buffers and interleaved big-endian integers in a headerless file.
 * ReadBufferArray and WriteBufferArray share one buffered stream and one position; two flags
 * record whether the last transfer was a write and whether the stream stands at the position, so
 * that Seek runs only where it is needed. PeekBufferArray uses a descriptor of its own and touches
 * none of these. In mode 2 the frame count starts at 0 and grows with the writes.
 */
#include "tessel/audio/ZRawData.h"

#include "platform/base/byte_order.h"
#include "tessel/core/ZThrow.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvel
{

ZRawData::ZRawData(const std::string& path, float sampleRate, long channels, long bytesPerSample,
                   zfilemode mode)
    : ZAudioData(sampleRate, channels, bytesPerSample), mMode(mode)
{
    if (channels < 1 || bytesPerSample < 1 || bytesPerSample > 4)
        ZTHROW(-1, "Raw audio data needs at least one channel and samples of 1 to 4 bytes.");
    if (mode < 1 || mode > 3)
        ZTHROW(-1, "Raw audio data opens only for reading, writing, or both.");
    mFile = std::fopen(path.c_str(), mode == 1 ? "rb" : "r+b");
    if (!mFile)
        ZTHROW(-1, ("Unable to open raw audio file " + path).c_str());
    std::setvbuf(mFile, nullptr, _IOFBF, kFileBufferBytes);
    if (mode != 2)
    {
        struct stat info;
        if (fstat(fileno(mFile), &info) != 0)
        {
            // The destructor does not run after a throw from the constructor, so the stream is
            // closed by hand.
            std::fclose(mFile);
            ZTHROW(-1, "Unable to read the size of a raw audio file.");
        }
        // Rounds down to whole frames: 10 bytes of 2-channel, 2-byte samples count as 2 frames,
        // and the last 2 bytes are ignored.
        mTotalFrames = int64_t(info.st_size) / bytesPerSample / channels;
        mPeekFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
}

ZRawData::~ZRawData()
{
    if (mPeekFd >= 0)
        close(mPeekFd);
    if (mFile)
        std::fclose(mFile);
}

// Raw data has no signature to test, so the file is not opened; only an empty path is refused.
bool ZRawData::IsFileOfType(const std::string& path)
{
    return !path.empty();
}

// Closing writes out what the stream still buffers. The descriptor for PeekBufferArray stays open
// until the destructor.
void ZRawData::Close()
{
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
}

void ZRawData::SetPosition(int64_t frame)
{
    if (frame > GetTotalFrames())
        frame = GetTotalFrames();
    if (frame < 0)
        frame = 0;
    // Edits position their source before every read; where the file already stands there, a seek
    // would only throw away the file buffer.
    if (mFile && frame == mPosition && !mLastWasWrite && mFileAtPosition)
        return;
    Seek(frame);
}

void ZRawData::Seek(int64_t frame)
{
    // Cleared first, so that a failed seek leaves the flag down and the next SetPosition seeks
    // again.
    mFileAtPosition = false;
    if (!mFile || fseeko(mFile, off_t(frame) * off_t(FrameBytes()), SEEK_SET) != 0)
        ZTHROW(-1, "Unable to position a raw audio file.");
    mPosition = frame;
    mLastWasWrite = false;
    mFileAtPosition = true;
}

void ZRawData::ConvertBlock(const uint8_t* block, ZBuffer** buffers, unsigned long frames) const
{
    if (frames == 0)
        return; // an empty block may have no storage at all
    const long width = GetBytesPerSample();
    for (long c = 0; c < GetNumChannels(); c++)
    {
        float* out = buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        // With 2 channels of 2 bytes, channel 1 starts at byte 2 and steps by 4.
        const uint8_t* p = block + size_t(c) * size_t(width);
        const size_t stride = FrameBytes();
        for (unsigned long i = 0; i < frames; i++, p += stride)
        {
            switch (width)
            {
            case 1:
                // Written unsigned with 128 as silence, so read the same way.
                out[i] = float(int(p[0]) - 128) / 128.0f;
                break;
            case 2:
                out[i] = float(int16_t(platform::ReadBE16(p))) / 32767.0f;
                break;
            case 3:
                // Shifting the 24 bits to the top of the word puts their sign bit in place: FF FF
                // FF becomes -256, a tiny negative level, instead of 16777215.
                out[i] = float(double(int32_t(platform::ReadBE24(p) << 8)) / 2147483647.0);
                break;
            default:
                out[i] = float(double(int32_t(platform::ReadBE32(p))) / 2147483647.0);
                break;
            }
        }
    }
}

// A negative position carries on from the current one. A request past the end is shortened: at
// frame 90 of 100, asking for 32 frames reads and returns 10.
unsigned long ZRawData::ReadBufferArray(ZBuffer** buffers, long channels, unsigned long frames,
                                        int64_t position)
{
    if (position >= 0)
        SetPosition(position);
    if (channels != GetNumChannels())
        ZTHROW(0, "please pass a buffer per channel");
    if (!mFile)
        ZTHROW(-1, "Reading a closed raw audio file.");
    unsigned long toRead = frames;
    if (mPosition + int64_t(frames) > mTotalFrames)
        toRead = mTotalFrames > mPosition ? (unsigned long)(mTotalFrames - mPosition) : 0;
    for (long c = 0; c < channels; c++)
        if (buffers[c]->Count() < toRead)
            ZTHROW(-1, "Trying to load a Zbuffer with too much data.");

    // The C library needs a seek between a write and a read on one stream.
    if (mLastWasWrite)
        Seek(mPosition);
    mLastWasWrite = false;
    const size_t bytes = toRead * FrameBytes();
    std::vector<uint8_t> block(bytes);
    const size_t got = bytes ? std::fread(block.data(), 1, bytes, mFile) : 0;
    // Has to come before ConvertBlock, which then fills only the delivered frames and leaves
    // silence after them.
    if (toRead < frames || got < bytes)
        for (long c = 0; c < channels; c++)
            buffers[c]->Zero();
    if (got < bytes)
    {
        // The file shrank or failed under us: report it rather than hand back stale samples.
        std::clearerr(mFile);
        Seek(mPosition);
        ZTHROW(-1, "Unable to read raw audio data: the file ended early or could not be read.");
    }

    ConvertBlock(block.data(), buffers, toRead);
    mPosition += int64_t(toRead);
    return toRead;
}

// Unlike ReadBufferArray, this leaves the buffers untouched past the frames it delivers, and
// entirely so when position lies outside the file. A caller that uses whole buffers clears them
// first, as ZRedux::GenerateFunc does.
unsigned long ZRawData::PeekBufferArray(ZBuffer** buffers, long channels, unsigned long frames,
                                        int64_t position)
{
    if (channels != GetNumChannels())
        ZTHROW(0, "please pass a buffer per channel");
    if (mPeekFd < 0)
        ZTHROW(-1, "Raw audio data opened for writing has no position-free read.");
    const int64_t total = mTotalFrames;
    if (position < 0 || position >= total)
        return 0;
    const unsigned long toRead = (unsigned long)std::min<int64_t>(int64_t(frames), total - position);
    for (long c = 0; c < channels; c++)
        if (buffers[c]->Count() < toRead)
            ZTHROW(-1, "Trying to load a Zbuffer with too much data.");
    const size_t bytes = toRead * FrameBytes();
    std::vector<uint8_t> block(bytes);
    size_t got = 0;
    // pread may deliver less than was asked, so the loop fetches the rest. A result of 0, the end
    // of the file, counts as a failure just like an error.
    while (got < bytes)
    {
        const ssize_t n = pread(mPeekFd, block.data() + got, bytes - got,
                                off_t(position) * off_t(FrameBytes()) + off_t(got));
        if (n <= 0)
            ZTHROW(-1, "Unable to read raw audio data: the file ended early or could not be read.");
        got += size_t(n);
    }
    ConvertBlock(block.data(), buffers, toRead);
    return toRead;
}

// All channels are converted before the file is touched, so a buffer that is too short throws with
// nothing written, though the channels before it are already clipped.
unsigned long ZRawData::WriteBufferArray(ZBuffer** buffers, long channels, unsigned long frames)
{
    if (channels != GetNumChannels())
        ZTHROW(0, "please pass a buffer per channel");
    if (!mFile || mMode == 1)
        ZTHROW(-1, "Raw audio data is not open for writing.");
    const long width = GetBytesPerSample();
    const size_t stride = FrameBytes();
    std::vector<uint8_t> block(frames * stride);
    for (long c = 0; c < channels; c++)
    {
        if (buffers[c]->Count() < frames)
            ZTHROW(-1, "Trying to write more frames than a buffer holds.");
        buffers[c]->Crop(-1.0f, 1.0f);
        const float* in = buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        uint8_t* p = block.data() + size_t(c) * size_t(width);
        for (unsigned long i = 0; i < frames; i++, p += stride)
        {
            // Converting NaN to an integer is undefined, so it is written as silence.
            const float x = std::isnan(in[i]) ? 0.0f : in[i];
            switch (width)
            {
            case 1:
                // 0 gives 128 and -1 gives 0, but 1 would give 256, which a byte cannot hold,
                // hence the cap.
                p[0] = uint8_t(std::min(255.0f, x * 128.0f + 128.0f));
                break;
            case 2:
                platform::WriteBE16(p, uint16_t(int16_t(x * 32767.0f)));
                break;
            default:
            {
                const double v = std::trunc(double(x) * 2147483648.0);
                // 1.0 scales to 2147483648, one more than int32_t can hold, so the value is capped
                // before the cast. A 24-bit sample is the top three bytes of the result: 0.5 gives
                // 0x40000000, written as 40 00 00.
                const int32_t w = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
                if (width == 3)
                    platform::WriteBE24(p, uint32_t(w) >> 8);
                else
                    platform::WriteBE32(p, uint32_t(w));
                break;
            }
            }
        }
    }
    // Consecutive writes run on without a seek, but the C library needs one between a read and a
    // write. The flag is set afterwards because Seek clears it.
    if (!mLastWasWrite)
        Seek(mPosition);
    mLastWasWrite = true;
    if (std::fwrite(block.data(), 1, block.size(), mFile) != block.size())
        ZTHROW(-1, "Unable to write raw audio data.");
    mPosition += int64_t(frames);
    if (mPosition > mTotalFrames)
        mTotalFrames = mPosition;
    return frames;
}

} // namespace orvel
