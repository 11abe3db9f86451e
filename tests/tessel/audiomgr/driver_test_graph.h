#pragma once
// What the driver tests run: a source bay that plays a ramp (channel 0 counts frames up, channel 1
// down) and notes when and with how many frames each block was made, and audio data in memory that
// records what is written into it.

#include "baylib/common/ZSignalBay.h"
#include "baylib/common/ZSignalPort.h"
#include "tessel/audio/ZAudioData.h"
#include "zdsp/common/ZBuffer.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace driver_test
{

class RampBay : public orvel::ZSignalBay
{
public:
    struct Block
    {
        std::chrono::steady_clock::time_point when;
        unsigned long frames;
    };

    RampBay() : ZSignalBay("ramp")
    {
        for (int c = 0; c < 2; c++)
            AddExport(new orvel::ZSignalPort("output", orvel::kAudioPort));
    }

    long ChannelCount() const override { return 2; }

    void Process(long long, unsigned long frames, long, long) override
    {
        for (long c = 0; c < 2; c++)
        {
            orvel::ZSignalPort* out = GetAudioExport(c);
            float* data = out->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long i = 0; i < frames; i++)
                data[i] = float(mFrame + long(i)) * (c == 0 ? 1.0f : -1.0f);
            out->SetReceivedFrames(frames);
        }
        mFrame += long(frames);
        std::lock_guard<std::mutex> hold(mLock);
        mBlocks.push_back({std::chrono::steady_clock::now(), frames});
    }

    std::vector<Block> Blocks()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mBlocks;
    }

private:
    long mFrame = 0;
    std::mutex mLock;
    std::vector<Block> mBlocks;
};

// Audio data of a fixed length that keeps what is written, and the size of every write.
class MemoryAudioData : public orvel::ZAudioData
{
public:
    MemoryAudioData(long channels, int64_t frames)
        : ZAudioData(44100.0f, channels, 2), mFrames(frames), mData(channels)
    {
    }

    int64_t GetTotalFrames() const override { return mFrames; }

    unsigned long WriteBufferArray(orvel::ZBuffer** buffers, long count, unsigned long frames) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        for (long c = 0; c < count && c < long(mData.size()); c++)
        {
            const float* data = buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            mData[size_t(c)].insert(mData[size_t(c)].end(), data, data + frames);
        }
        mWrites.push_back(frames);
        mChannelsHanded.push_back(count);
        return frames;
    }

    void Close() override { mClosed = true; }

    std::vector<float> Channel(long c)
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mData[size_t(c)];
    }

    std::vector<unsigned long> Writes()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mWrites;
    }

    std::vector<long> ChannelsHanded()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mChannelsHanded;
    }

    bool mClosed = false;

private:
    int64_t mFrames;
    std::mutex mLock;
    std::vector<std::vector<float>> mData;
    std::vector<unsigned long> mWrites;
    std::vector<long> mChannelsHanded;
};

} // namespace driver_test
