#pragma once
// A headerless file of interleaved big-endian integer samples (1 to 4 bytes) as audio data. The file
// describes nothing about itself: the opener gives the rate, channel count and sample width. The
// paste history writes copied audio through one in write mode and reads it back through another.
// Thread: one thread at a time.

#include "tessel/audio/ZAudioData.h"

#include <cstdio>
#include <string>

namespace orvel
{

class ZRawData : public ZAudioData
{
public:
    static constexpr size_t kFileBufferBytes = 524288;

    // Opens the existing file at path in mode (1 read, 2 write from frame 0, 3 read and write).
    // Throws ZException -1 when the file cannot be opened or the format is not 1 to 4 bytes and at
    // least one channel.
    ZRawData(const std::string& path, float sampleRate, long channels, long bytesPerSample, zfilemode mode);
    ~ZRawData() override;

    // Any existing file can be read as raw data.
    static bool IsFileOfType(const std::string& path);

    void Close() override;
    zfilemode Mode() const override { return mMode; }
    int64_t GetTotalFrames() const override { return mTotalFrames; }
    int64_t GetPosition() const override { return mPosition; }
    // A frame past the end becomes the frame count.
    void SetPosition(int64_t frame) override;
    // Reads up to frames frames; when fewer remain, every buffer is cleared first. A file that
    // delivers fewer bytes than it holds throws ZException -1 with the buffers cleared.
    unsigned long ReadBufferArray(ZBuffer** buffers, long channels, unsigned long frames,
                                  int64_t position) override;
    // Clips the caller's buffers to -1..1 in place, then writes them at the position.
    unsigned long WriteBufferArray(ZBuffer** buffers, long channels, unsigned long frames) override;
    // Reads through a private descriptor of its own, leaving the shared position alone.
    unsigned long PeekBufferArray(ZBuffer** buffers, long channels, unsigned long frames,
                                  int64_t position) override;
    void WriteRegionsLoopsAndMarkers() override {}

private:
    // Converts frames interleaved big-endian frames of block into the channel buffers.
    void ConvertBlock(const uint8_t* block, ZBuffer** buffers, unsigned long frames) const;
    // Moves the file to frame and makes it the position.
    void Seek(int64_t frame);
    size_t FrameBytes() const { return size_t(GetNumChannels()) * size_t(GetBytesPerSample()); }

    int64_t mTotalFrames = 0;
    std::FILE* mFile = nullptr;
    int64_t mPosition = 0;
    zfilemode mMode = 0;
    bool mLastWasWrite = false;
    // Whether the file stands at mPosition (false after a failed read).
    bool mFileAtPosition = false;
    int mPeekFd = -1;
};

} // namespace orvel
