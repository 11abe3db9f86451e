/*
 * Turns a stream into overlapping windowed segments and adds the processed segments back into a
 * stream. Create runs Init, which builds the windows and buffers and then drives GetSegment and
 * CombineSegment itself to measure the gain the overlapped windows cause. In use the two calls
 * alternate: GetSegment pushes a hop into the input delay and windows the segment read from it;
 * CombineSegment windows that again, adds it to the sum carried in mOldWindowedSum, gives out the
 * finished hop and carries the rest. Finish hands out what is still carried, and Reset prepares
 * for a new stream.
 */
#include "zdsp/common/ZFastWindowedOverlapAdd.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZDelayBuffer.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/ZSignalWindow.h"
#include "zdsp/common/debug_clock.h"

#include <cstring>
#include <memory>

namespace orvel
{

namespace
{

} // namespace

ZFastWindowedOverlapAdd* ZFastWindowedOverlapAdd::Create(unsigned long size, long overlap,
                                                         unsigned long windowType, float attenuation)
{
    ZFastWindowedOverlapAdd* ola = new ZFastWindowedOverlapAdd;
    try
    {
        ola->Init(size, overlap, windowType, attenuation);
    }
    catch (...)
    {
        // Init can throw partway. The destructor then frees what was built, since members not yet
        // reached are still null.
        delete ola;
        throw;
    }
    return ola;
}

ZFastWindowedOverlapAdd::ZFastWindowedOverlapAdd()
{
    SetName("ZFastWindowedOverlapAdd");
}

ZFastWindowedOverlapAdd::~ZFastWindowedOverlapAdd()
{
    delete mGain;
    delete mAnalysisWindow;
    delete mSynthesisWindow;
    delete mInputDelay;
    delete mOldWindowedSum;
    delete mMixBuffer;
    delete mCorrectionBuffer;
}

void ZFastWindowedOverlapAdd::Init(unsigned long size, long overlap, unsigned long windowType,
                                   float attenuation)
{
    ZASSERT(overlap >= 1 && size % static_cast<unsigned long>(overlap) == 0);
    mBufferLength = uint32_t(size);
    mNumSegments = int32_t(overlap);
    // The part of a segment still open to later ones, N less one hop: N = 1024 with K = 4 gives a
    // hop of 256 and a delay of 768. K = 1 gives 0.
    mDelay = uint32_t(float(overlap - 1) / float(overlap) * float(size));
    // InputBufferLength divides by mNumSegments, so both sizes must be set before this call.
    const unsigned long hop = InputBufferLength();

    mGain = ZGain::Create(false);
    // Without a window shape nothing could run; refuse here rather than fail on the first segment.
    if (windowType != ZSignalWindow::kHamming && windowType != ZSignalWindow::kKaiser)
        ZDSP_THROW(-1, "Unknown window type for ZFastWindowedOverlapAdd.");
    float windowAttenuation = windowType == ZSignalWindow::kHamming ? 0.0f : attenuation;
    mAnalysisWindow = ZSignalWindow::Create(size, windowType, windowAttenuation);
    mSynthesisWindow = ZSignalWindow::Create(size, windowType, windowAttenuation);
    mInputDelay = ZDelayBuffer::Create(2 * size);

    // With no overlap there is nothing to carry; one zero sample stands in for the empty sum.
    mOldWindowedSum = new ZBuffer(mDelay ? mDelay : 1, "mOldWindowedSum");
    mOldWindowedSum->Zero();
    mMixBuffer = new ZBuffer(size, "mMixBuffer");
    mCorrectionBuffer = new ZBuffer(hop, "mCorrectionBuffer");
    float* correction = Data(mCorrectionBuffer);
    // Factors of one let the measuring loop below see the raw window sum.
    for (unsigned long i = 0; i < hop; ++i)
        correction[i] = 1.0f;

    // Measure the overlap of the two windows on a steady input of 1.0: after K + 1 hops every output
    // position holds the sum of the K window products that reach it.
    auto segment = std::make_unique<ZBuffer>(size, "ZBuffer");
    auto block = std::make_unique<ZBuffer>(hop, "ZBuffer");
    mInputDelay->Reset();
    for (long cycle = 0; cycle <= overlap; ++cycle)
    {
        // Refilled on every cycle because CombineSegment writes its output over the block.
        float* b = Data(block.get());
        for (unsigned long i = 0; i < hop; ++i)
            b[i] = 1.0f;
        GetSegment(block.get(), segment.get());
        CombineSegment(segment.get(), block.get());
    }
    // The block now holds the last cycle's output. Its reciprocal cancels the window gain: a sum
    // of 1.6 at some position gives a factor of 0.625 there.
    const float* measured = Data(block.get());
    for (unsigned long i = 0; i < hop; ++i)
        correction[i] = 1.0f / measured[i];
    // Removes the measuring signal from the history and the carried sum; the correction factors
    // stay.
    Reset();
}

void ZFastWindowedOverlapAdd::GetSegment(ZBuffer* input, ZBuffer* segment)
{
    mInputDelay->Write(input);
    mInputDelay->Read(segment, 0);
    mAnalysisWindow->Window(segment);
}

void ZFastWindowedOverlapAdd::CombineSegment(ZBuffer* segment, ZBuffer* output)
{
    const uint32_t n = mBufferLength;
    const uint32_t hop = uint32_t(InputBufferLength());
    mSynthesisWindow->Window(segment);
    float* mix = Data(mMixBuffer);
    if (mDelay)
        std::memcpy(mix, Data(mOldWindowedSum), sizeof(float) * mDelay);
    // Earlier segments left nothing in the newest part of the mix, so it starts at zero before the
    // segment is added.
    std::memset(mix + mDelay, 0, sizeof(float) * (n - mDelay));
    mGain->Mix(segment, 1.0f, mMixBuffer);
    // Only the first hop is complete, as no later segment reaches it. The correction goes into the
    // output copy alone; the mix must stay raw because its tail is summed further.
    mGain->GainCopy(mMixBuffer, mCorrectionBuffer, output, 0, 0, 0, hop);
    // The tail moves down one hop to line up with the next segment: with N = 1024 and a hop of
    // 256, samples 256 to 1023 become 0 to 767. The smaller length keeps the copy inside both
    // buffers.
    uint32_t carried = n - hop < mDelay ? n - hop : mDelay;
    if (carried)
        std::memcpy(Data(mOldWindowedSum), mix + hop, sizeof(float) * carried);
}

unsigned long ZFastWindowedOverlapAdd::Finish(ZBuffer* output)
{
    ZASSERT(output->Count() >= mDelay);
    float* out = Data(output);
    if (mDelay)
        std::memcpy(out, Data(mOldWindowedSum), sizeof(float) * mDelay);
    std::memset(out + mDelay, 0, sizeof(float) * (output->Count() - mDelay));
    // Must follow the copy above, since it zeroes the carried sum.
    Reset();
    return mDelay;
}

void ZFastWindowedOverlapAdd::Reset()
{
    mInputDelay->Reset();
    mOldWindowedSum->Zero();
}

void ZFastWindowedOverlapAdd::Benchmark(unsigned long size, long overlap, long count)
{
    std::unique_ptr<ZFastWindowedOverlapAdd> ola(Create(size, overlap, ZSignalWindow::kHamming, 0.0f));
    const unsigned long hop = ola->InputBufferLength();
    ZBuffer block(hop, "ZBuffer"), segment(size, "ZBuffer"), output(hop, "ZBuffer");
    float* b = Data(&block);
    for (unsigned long i = 0; i < hop; ++i)
        b[i] = 1.0f;
    uint64_t start = dsp_debug::Now();
    // A buffer of N samples takes K hops, hence count * K rounds.
    for (long i = 0; i < count * overlap; ++i)
    {
        ola->GetSegment(&block, &segment);
        ola->CombineSegment(&segment, &output);
    }
    ZPRINT("Benchmarking <ZFastWindowedOverlapAdd>\n");
    ZPRINT("  Time To Segment and Combine %ld size %ld buffers with overlap of %ld = %ld\n", count,
           long(size), overlap, long(dsp_debug::Now() - start));
}

void ZFastWindowedOverlapAdd::Test(unsigned long size, long overlap)
{
    std::unique_ptr<ZFastWindowedOverlapAdd> ola(Create(size, overlap, ZSignalWindow::kHamming, 0.0f));
    const unsigned long hop = ola->InputBufferLength();
    ZBuffer input(4 * size, "FOA Input"), output(4 * size, "FOA Output");
    ZBuffer block(hop, "ZBuffer"), segment(size, "ZBuffer");
    float* in = Data(&input);
    float* out = Data(&output);
    for (unsigned long i = 0; i < 4 * size; ++i)
        in[i] = 1.0f;
    ZPRINT("Testing Optimized Class <%s> Against Known Cases...", ola->Name());
    for (long cycle = 0; cycle < 4 * overlap; ++cycle)
    {
        std::memcpy(Data(&block), in + cycle * hop, sizeof(float) * hop);
        ola->GetSegment(&block, &segment);
        ola->CombineSegment(&segment, &block);
        std::memcpy(out + cycle * hop, Data(&block), sizeof(float) * hop);
    }
    // Turns the input into the expected output. For a constant signal a delay of D is the same as
    // zeroing the first D samples: N = 1024 with K = 4 leaves 768 zeros, then 3328 ones.
    for (unsigned long i = 0; i < ola->Delay(); ++i)
        in[i] = 0.0f;
    input.Print();
    output.Print();
    if (!output.IsApproxEqual(&input, 0.05f))
        ZDSP_THROW(2, "Test Failed.");
    ZPRINT("Passed!\n");
}
} // namespace orvel
