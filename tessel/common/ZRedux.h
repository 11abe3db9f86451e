#pragma once
// The overview of one audio source: the lowest and highest sample of every run of frames (a point)
// per channel, built once on its own thread ("Audio Redux Thread") for the waveform views.
// Thread: the build runs on its own thread and reads the source through its position-free read, so
// playback and drawing keep their read position; progress and point lookups may be called from any
// thread. Dropping the last holder mid-build cancels the build and waits for it.

#include "tessel/common/ZThread.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvel
{

class ZAudioData;

class ZRedux
{
public:
    // framesPerPoint must be positive. Does not start the build.
    ZRedux(boost::shared_ptr<ZAudioData> source, long framesPerPoint);
    virtual ~ZRedux();
    ZRedux(const ZRedux&) = delete;
    ZRedux& operator=(const ZRedux&) = delete;

    // 0 to 1 (1 when complete); starts the build when it has not started.
    virtual float GetPercentDone();
    virtual long GetReduceBy() const { return mReduceBy; }
    virtual long Channels() const { return mChannels; }
    // The point holding frame f of channel: its minimum or maximum; 0 outside the source or before
    // the build reached it.
    virtual float GetMinBySourceIndex(long channel, int64_t frame);
    virtual float GetMaxBySourceIndex(long channel, int64_t frame);
    // Starts the build when it has not started.
    virtual void Build();
    int64_t GetReducedSize() const { return mReducedSize; }
    void StartRenderThread();

private:
    static zerror GenerateFunc(void* redux);
    float Lookup(const std::vector<std::vector<float>>& store, long channel, int64_t frame);

    std::atomic<float> mPercentDone{0.0f};
    boost::shared_ptr<ZAudioData> mSource;
    std::unique_ptr<ZThread> mThread;
    long mReduceBy;
    long mChannels = 0;
    int64_t mTotalFrames = 0;
    int64_t mReducedSize = 0;
    std::atomic<bool> mCancel{false};
    // The build writes point p before it publishes progress past p, so readers that wait for 1.0
    // see every point.
    std::vector<std::vector<float>> mUpperRedux;
    std::vector<std::vector<float>> mLowerRedux;
};

} // namespace orvel
