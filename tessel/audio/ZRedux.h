#pragma once
// The overview of one audio source: the lowest and highest sample of every run of frames (a point)
// per channel, built once on its own thread ("Audio Redux Thread") for the waveform views.
// Thread: the build runs on its own thread and reads the source through its position-free read, so
// playback and drawing keep their read position; progress and point lookups may be called from any
// thread. Dropping the last holder mid-build cancels the build and waits for it.

#include "tessel/core/ZRange.h"
#include "tessel/core/ZThread.h"
#include "tessel/core/ZVector.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvel
{

class ZAudioData;
class ZPath;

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
    // Cuts sourceRange of channel into segments along the pieces of 32768 frames, in frame order and
    // covering the range exactly: whole pieces inside it share the paths the build made, the two
    // ends are built on the spot. Path x is the frame offset from the segment's start, y the
    // overview value negated. Empties the four vectors first; answers false, with them empty, until
    // the build has finished (starting it when it never started), and for a channel or range
    // outside the source.
    virtual bool GetPathsInSourceRange(boost::shared_ptr<ZRange> sourceRange, long channel,
                                       ZVector<boost::shared_ptr<ZRange>>& segmentRanges,
                                       ZVector<boost::shared_ptr<ZPath>>& upperPaths,
                                       ZVector<boost::shared_ptr<ZPath>>& lowerPaths,
                                       ZVector<boost::shared_ptr<ZPath>>& outlinePaths);
    // New paths for range of channel: one upper vertex per 256 frames from the left along the
    // maxima, one lower vertex per 256 frames from the right along the minima, and the outline
    // closed between them through the zero line just past each end.
    virtual void CreatePathForRange(boost::shared_ptr<ZRange> range, long channel,
                                    boost::shared_ptr<ZPath>& upper, boost::shared_ptr<ZPath>& lower,
                                    boost::shared_ptr<ZPath>& outline);
    // Starts the build when it has not started.
    virtual void Build();
    // True once a build stopped because its source could not be read: it will never complete.
    bool HasFailed() const { return mFailed.load(); }
    int64_t GetReducedSize() const { return mReducedSize; }
    void StartRenderThread();

private:
    static zerror GenerateFunc(void* redux);
    void BuildPieces();
    float Lookup(const std::vector<std::vector<float>>& store, long channel, int64_t frame);

    std::atomic<float> mPercentDone{0.0f};
    boost::shared_ptr<ZAudioData> mSource;
    std::unique_ptr<ZThread> mThread;
    long mReduceBy;
    long mChannels = 0;
    int64_t mTotalFrames = 0;
    int64_t mReducedSize = 0;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mFailed{false};
    // The build writes point p before it publishes progress past p, so readers that wait for 1.0
    // see every point.
    std::vector<std::vector<float>> mUpperRedux;
    std::vector<std::vector<float>> mLowerRedux;
    // Per channel, the paths of every piece in piece order, filled by the build before it stores
    // 1.0; read only once the progress reads 1.0.
    using PieceList = std::vector<boost::shared_ptr<ZPath>>;
    std::vector<PieceList> mUpperPaths;
    std::vector<PieceList> mLowerPaths;
    std::vector<PieceList> mOutlinePaths;
};

} // namespace orvel
