/*
 * Reduces audio to the lowest and highest sample of each run of mReduceBy frames, and turns these
 * points into outline paths. One background thread, started on demand, runs GenerateFunc, which
 * fills the points and then calls BuildPieces. mPercentDone links it to the callers: it climbs to
 * 0.5 while the points are made and becomes 1.0 once the paths are complete. GetPathsInSourceRange
 * then hands out stored pieces for the middle of a long range and builds its ends on the calling
 * thread.
 */
#include "tessel/audio/ZRedux.h"

#include "tessel/audio/ZAudioData.h"
#include "tessel/core/ZPath.h"
#include "tessel/core/ZThrow.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>

namespace orvel
{

namespace
{

// Waveform outlines come in pieces of this many frames (128 points of 256 frames); a path vertex
// stands every 256 frames whatever the zoom.
const int64_t kPieceFrames = 32768;
const int64_t kVertexStep = 256;

} // namespace

ZRedux::ZRedux(boost::shared_ptr<ZAudioData> source, long framesPerPoint)
    : mSource(source), mReduceBy(framesPerPoint)
{
    if (!mSource || mReduceBy <= 0)
        ZTHROW(-1, "An overview needs a source and a positive number of frames per point.");
    // Taken once: frames added to the source later are not covered. The point count rounds up, so
    // 1000 frames at 256 per point give 4 points, the last holding 232 frames.
    mTotalFrames = mSource->GetTotalFrames();
    mChannels = mSource->GetNumChannels();
    // 64-bit arithmetic: a float count goes wrong past 2^24 frames.
    mReducedSize = mTotalFrames > 0 ? (mTotalFrames + mReduceBy - 1) / mReduceBy : 0;
    if (mReducedSize > 0 && mChannels > 0)
    {
        // Sized in full before the thread exists, so the build writes in place and the storage
        // never moves while Lookup reads it.
        mLowerRedux.assign(size_t(mChannels), std::vector<float>(size_t(mReducedSize), 0.0f));
        mUpperRedux.assign(size_t(mChannels), std::vector<float>(size_t(mReducedSize), 0.0f));
    }
}

// The thread works through a plain pointer to this object, so it has to end before the members go.
// It looks at mCancel between blocks and between pieces, and finishes the one in hand.
ZRedux::~ZRedux()
{
    if (mThread)
    {
        mCancel.store(true);
        mThread->WaitForReturn(0);
    }
}

// mThread stays set after the thread has ended, so the build runs at most once, even if it failed.
void ZRedux::StartRenderThread()
{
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

// Starts the build if it has made no progress yet. Points not filled so far read as 0, as do
// frames and channels out of range. At 256 frames per point, frame 700 reads point 2.
float ZRedux::Lookup(const std::vector<std::vector<float>>& store, long channel, int64_t frame)
{
    if (mPercentDone.load() == 0.0f)
        StartRenderThread();
    if (frame < 0 || frame >= mTotalFrames || channel < 0 || size_t(channel) >= store.size())
        return 0.0f;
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
            const unsigned long blockFrames = (unsigned long)(self->mReduceBy * pointsPerRead);
            for (long c = 0; c < channels; c++)
            {
                block.emplace_back(new ZBuffer(blockFrames, "ZBuffer"));
                blockPointers.push_back(block.back().get());
            }
            for (int64_t p = 0; p < self->mReducedSize && !self->mCancel.load(); p += pointsPerRead)
            {
                const int64_t position = p * self->mReduceBy;
                // The source may leave frames past its end untouched, and lo and hi below start
                // from s[first] whatever got says. Without the clearing, a point that starts past
                // got would take in a sample of the previous block.
                for (ZBuffer* b : blockPointers)
                    b->Zero();
                const unsigned long got =
                    self->mSource->PeekBufferArray(blockPointers.data(), channels, blockFrames, position);
                const int64_t points = std::min(pointsPerRead, self->mReducedSize - p);
                for (long c = 0; c < channels; c++)
                {
                    const float* s =
                        blockPointers[size_t(c)]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
                    for (int64_t k = 0; k < points; k++)
                    {
                        // Frames past what the source delivered count as silence.
                        const int64_t first = k * self->mReduceBy;
                        // The point in which the source ends takes in 0 as well: with 1000 frames,
                        // point 3 counts frames 1000 to 1023 as silence, so its lo is at most 0
                        // and its hi at least 0.
                        float lo = s[first], hi = s[first];
                        for (int64_t i = first; i < first + self->mReduceBy; i++)
                        {
                            const float v = i < int64_t(got) ? s[i] : 0.0f;
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                        }
                        self->mLowerRedux[size_t(c)][size_t(p + k)] = lo;
                        self->mUpperRedux[size_t(c)][size_t(p + k)] = hi;
                    }
                }
                // The points make up the first half of the build, the outlines the second.
                const int64_t done = std::min(position + int64_t(blockFrames), total);
                // With 1000000 frames the first block of 16384 stores about 0.008. Limiting done
                // to total keeps the last block from going past 0.5.
                self->mPercentDone.store(float(double(done) / double(total)) * 0.5f);
            }
        }
        self->BuildPieces();
    }
    catch (...)
    {
        // A source that cannot be read leaves the overview incomplete; it reports no completion,
        // and says it failed so that nobody waits for it.
        self->mFailed.store(true);
        return -1;
    }
    // Stored last, because this value tells readers that the path lists no longer change. A
    // cancelled build may have left them short, so it does not store it.
    if (!self->mCancel.load())
        self->mPercentDone.store(1.0f);
    return 0;
}

} // namespace orvel

namespace orvel
{

void ZRedux::BuildPieces()
{
    // A piece is 32768 frames, or 128 points of 256. At 128 frames per point this count is about
    // twice what is needed, and the std::max below makes the pieces past the end empty ranges. At
    // 512 it is about half, and GetPathsInSourceRange builds the remainder itself.
    const int64_t pieces = (mReducedSize + 127) / 128;
    mUpperPaths.resize(size_t(mChannels));
    mLowerPaths.resize(size_t(mChannels));
    mOutlinePaths.resize(size_t(mChannels));
    for (long c = 0; c < mChannels; c++)
    {
        for (int64_t k = 0; k < pieces && !mCancel.load(); k++)
        {
            const int64_t start = k * kPieceFrames;
            boost::shared_ptr<ZRange> range(
                new ZRange(start, std::max(start, std::min(start + kPieceFrames, mTotalFrames))));
            boost::shared_ptr<ZPath> upper, lower, outline;
            CreatePathForRange(range, c, upper, lower, outline);
            mUpperPaths[size_t(c)].push_back(upper);
            mLowerPaths[size_t(c)].push_back(lower);
            mOutlinePaths[size_t(c)].push_back(outline);
        }
    }
}

// In the paths, x counts from the start of the range and y is the negated level. A full piece has
// 128 vertices a side: the upper x runs from 0 to 32512, the lower from 32767 down to 255. A range
// of one frame or none adds no vertices to either curve.
void ZRedux::CreatePathForRange(boost::shared_ptr<ZRange> range, long channel,
                                boost::shared_ptr<ZPath>& upper, boost::shared_ptr<ZPath>& lower,
                                boost::shared_ptr<ZPath>& outline)
{
    const int64_t start = range->Start();
    const int64_t length = range->Length();
    const int64_t last = start + length - 1;
    upper.reset(new ZPath);
    lower.reset(new ZPath);
    outline.reset(new ZPath);
    // Each vertex sits at the frame whose point it carries: the upper curve runs from the left,
    // the lower one back from the right, so the outline goes round without crossing itself.
    for (int64_t k = 0; start + kVertexStep * k < last; k++)
    {
        const float max = GetMaxBySourceIndex(channel, start + kVertexStep * k);
        const float min = GetMinBySourceIndex(channel, last - kVertexStep * k);
        upper->AppendVertexFloat(float(kVertexStep * k), -max);
        lower->AppendVertexFloat(float(length - 1 - kVertexStep * k), -min);
    }
    const float step = float(GetReduceBy());
    // For a full piece the outline follows the upper curve, goes to (32768, 0), returns along the
    // lower curve, and passes (-1, 0) on its way back to the first vertex.
    outline->AddPath(*upper);
    outline->AppendVertexFloat(upper->GetLastX() + step, 0.0f);
    outline->AppendVertexFloat(lower->GetFirstX(), lower->GetFirstY());
    outline->AddPath(*lower);
    outline->AppendVertexFloat(lower->GetLastX() - step, 0.0f);
    outline->AppendVertexFloat(upper->GetFirstX(), upper->GetFirstY());
    outline->Close();
}

// The same index in all four lists describes one segment, and they are emptied first, so a false
// return leaves them empty. For frames 10000 to 100000 it builds 10000 to 32768, takes stored
// pieces 1 and 2, and builds 98304 to 100000.
bool ZRedux::GetPathsInSourceRange(boost::shared_ptr<ZRange> sourceRange, long channel,
                                   ZVector<boost::shared_ptr<ZRange>>& segmentRanges,
                                   ZVector<boost::shared_ptr<ZPath>>& upperPaths,
                                   ZVector<boost::shared_ptr<ZPath>>& lowerPaths,
                                   ZVector<boost::shared_ptr<ZPath>>& outlinePaths)
{
    segmentRanges.RemoveAll();
    upperPaths.RemoveAll();
    lowerPaths.RemoveAll();
    outlinePaths.RemoveAll();
    const float done = mPercentDone.load();
    if (done <= 0.0f)
    {
        StartRenderThread();
        return false;
    }
    // The piece lists are complete, and safe to read, only once the build has stored 1.0.
    if (done < 1.0f || !sourceRange || channel < 0 || channel >= mChannels || sourceRange->Start() < 0 ||
        sourceRange->End() > mTotalFrames || size_t(channel) >= mUpperPaths.size())
        return false;

    auto append = [&](int64_t from, int64_t to, boost::shared_ptr<ZPath> upper,
                      boost::shared_ptr<ZPath> lower, boost::shared_ptr<ZPath> outline)
    {
        segmentRanges.AddItem(boost::shared_ptr<ZRange>(new ZRange(from, to)));
        upperPaths.AddItem(upper);
        lowerPaths.AddItem(lower);
        outlinePaths.AddItem(outline);
    };
    auto build = [&](int64_t from, int64_t to)
    {
        boost::shared_ptr<ZPath> upper, lower, outline;
        CreatePathForRange(boost::shared_ptr<ZRange>(new ZRange(from, to)), channel, upper, lower, outline);
        append(from, to, upper, lower, outline);
    };

    const int64_t start = sourceRange->Start();
    const int64_t length = sourceRange->Length();
    const int64_t end = start + length;
    const int64_t offset = start % kPieceFrames;
    int64_t piece = start / kPieceFrames;
    int64_t covered = start;
    if (offset != 0)
    {
        // When the range ends inside its first piece, covered becomes end and nothing is left to
        // add.
        covered = std::min(end, start - offset + kPieceFrames);
        build(start, covered);
        piece++;
    }
    // The piece holding the last frame is always built on the spot.
    const int64_t lastPiece = (end - 1) / kPieceFrames;
    // Stored pieces serve only ranges that reach more than two pieces beyond the start of their
    // first piece. Otherwise the rest is built as one segment: 0 to 40000 gives a single path of
    // each kind.
    if (length + offset > 2 * kPieceFrames)
    {
        const PieceList& uppers = mUpperPaths[size_t(channel)];
        const PieceList& lowers = mLowerPaths[size_t(channel)];
        const PieceList& outlines = mOutlinePaths[size_t(channel)];
        for (; piece < lastPiece && size_t(piece) < uppers.size(); piece++)
        {
            // The stored paths are shared, not copied, so a caller that changed one would change
            // it for later calls too.
            append(piece * kPieceFrames, piece * kPieceFrames + kPieceFrames, uppers[size_t(piece)],
                   lowers[size_t(piece)], outlines[size_t(piece)]);
            covered = (piece + 1) * kPieceFrames;
        }
    }
    // Builds whatever the stored pieces did not reach as one segment, from the end of the last
    // piece used.
    if (covered < end)
        build(covered, end);
    return true;
}

} // namespace orvel
