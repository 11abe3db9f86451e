/*
 * Reduces an audio source to one minimum and one maximum per channel for every run of mReduceBy
 * frames. The constructor sizes zero-filled stores; the first progress query, lookup or Build
 * starts GenerateFunc on a thread, which reads the source in blocks, fills the stores and
 * publishes mPercentDone. Lookups read the same stores while the build runs.
 */
#include "tessel/common/ZRedux.h"

#include "tessel/common/ZAudioData.h"
#include "tessel/common/ZThrow.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>

namespace orvel
{

ZRedux::ZRedux(boost::shared_ptr<ZAudioData> source, long framesPerPoint)
    : mSource(source), mReduceBy(framesPerPoint)
{
    if (!mSource || mReduceBy <= 0)
        ZTHROW(-1, "An overview needs a source and a positive number of frames per point.");
    mTotalFrames = mSource->GetTotalFrames();
    mChannels = mSource->GetNumChannels();
    // 64-bit arithmetic: a float count goes wrong past 2^24 frames.
    mReducedSize = mTotalFrames > 0 ? (mTotalFrames + mReduceBy - 1) / mReduceBy : 0;
    // Rounding up gives a short last run its own point: 1000 frames at 256 per point make (1000 +
    // 255) / 256 = 4. The stores get their full size here, because the thread writes into them
    // while lookups read.
    if (mReducedSize > 0 && mChannels > 0)
    {
        mLowerRedux.assign(size_t(mChannels), std::vector<float>(size_t(mReducedSize), 0.0f));
        mUpperRedux.assign(size_t(mChannels), std::vector<float>(size_t(mReducedSize), 0.0f));
    }
}

ZRedux::~ZRedux()
{
    if (mThread)
    {
        // The build tests this flag once per block, so the wait can last as long as one read and
        // its reduction. The thread works on this object through a bare pointer and must return
        // before the members go.
        mCancel.store(true);
        mThread->WaitForReturn(0);
    }
}

void ZRedux::StartRenderThread()
{
    // A finished or failed build leaves mThread set, so later calls do not start another.
    if (mThread)
        return;
    mThread.reset(new ZThread("Audio Redux Thread", &ZRedux::GenerateFunc, this));
    mThread->SetPriority(2);
    mThread->Run();
}

float ZRedux::GetPercentDone()
{
    if (mPercentDone.load() <= 0.0f)
        StartRenderThread();
    return mPercentDone.load();
}

void ZRedux::Build()
{
    if (mPercentDone.load() == 0.0f)
        StartRenderThread();
}

float ZRedux::Lookup(const std::vector<std::vector<float>>& store, long channel, int64_t frame)
{
    if (mPercentDone.load() == 0.0f)
        StartRenderThread();
    if (frame < 0 || frame >= mTotalFrames || channel < 0 || size_t(channel) >= store.size())
        return 0.0f;
    // At 256 frames per point, frame 1000 lies in point 1000 / 256 = 3.
    const int64_t p = frame / mReduceBy;
    if (p >= mReducedSize)
        return 0.0f;
    return store[size_t(channel)][size_t(p)];
}

float ZRedux::GetMinBySourceIndex(long channel, int64_t frame)
{
    return Lookup(mLowerRedux, channel, frame);
}

float ZRedux::GetMaxBySourceIndex(long channel, int64_t frame)
{
    return Lookup(mUpperRedux, channel, frame);
}

zerror ZRedux::GenerateFunc(void* argument)
{
    ZRedux* self = static_cast<ZRedux*>(argument);
    const long channels = self->mChannels;
    const int64_t total = self->mTotalFrames;
    try
    {
        if (total > 0 && self->mReducedSize > 0 && channels > 0)
        {
            std::vector<std::unique_ptr<ZBuffer>> scratch;
            std::vector<ZBuffer*> pointers;
            for (long c = 0; c < channels; c++)
            {
                scratch.emplace_back(new ZBuffer((unsigned long)self->mReduceBy, "ZBuffer"));
                pointers.push_back(scratch.back().get());
            }
            // Read many points per call: one call per point would cost a file seek every 256 frames.
            const int64_t pointsPerRead = 64;
            std::vector<std::unique_ptr<ZBuffer>> block;
            std::vector<ZBuffer*> blockPointers;
            // With 256 frames per point, one read covers 256 * 64 = 16384 frames.
            const unsigned long blockFrames = (unsigned long)(self->mReduceBy * pointsPerRead);
            for (long c = 0; c < channels; c++)
            {
                block.emplace_back(new ZBuffer(blockFrames, "ZBuffer"));
                blockPointers.push_back(block.back().get());
            }
            for (int64_t p = 0; p < self->mReducedSize && !self->mCancel.load(); p += pointsPerRead)
            {
                const int64_t position = p * self->mReduceBy;
                // The search below starts lo and hi from s[first] without comparing it with got,
                // so frames that the read does not fill must already be zero.
                for (ZBuffer* b : blockPointers)
                    b->Zero();
                const unsigned long got =
                    self->mSource->PeekBufferArray(blockPointers.data(), channels, blockFrames, position);
                // The last block may hold fewer points: of 100 points, p = 64 leaves min(64, 36) =
                // 36.
                const int64_t points = std::min(pointsPerRead, self->mReducedSize - p);
                for (long c = 0; c < channels; c++)
                {
                    const float* s =
                        blockPointers[size_t(c)]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
                    for (int64_t k = 0; k < points; k++)
                    {
                        // Frames past what the source delivered count as silence.
                        const int64_t first = k * self->mReduceBy;
                        float lo = s[first], hi = s[first];
                        for (int64_t i = first; i < first + self->mReduceBy; i++)
                        {
                            // The last run can reach past the source. With 1000 frames at 256,
                            // point 3 covers frames 768 to 1023, and the 24 missing ones count as
                            // 0, so its range always includes zero.
                            const float v = i < int64_t(got) ? s[i] : 0.0f;
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                        }
                        self->mLowerRedux[size_t(c)][size_t(p + k)] = lo;
                        self->mUpperRedux[size_t(c)][size_t(p + k)] = hi;
                    }
                }
                const int64_t done = std::min(position + int64_t(blockFrames), total);
                // Stored after the block's points are written, and held below 1 so that the last
                // block does not yet read as complete.
                self->mPercentDone.store(std::min(float(double(done) / double(total)), 0.999f));
            }
        }
    }
    catch (...)
    {
        // A source that cannot be read leaves the overview incomplete; it reports no completion.
        return -1;
    }
    // An empty source comes straight here and counts as complete; a cancelled build never reports
    // 1.
    if (!self->mCancel.load())
        self->mPercentDone.store(1.0f);
    return 0;
}

} // namespace orvel
