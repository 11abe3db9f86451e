/*
 * Multiplies buffers by a Hamming window or by its stored reciprocal. An object is built in two
 * steps: the constructor leaves the pointers null and Init allocates and fills them, so Init must
 * finish before a window is applied or normalized. The functions in window_shapes compute the
 * samples and the overlap scaling, and ZGain does the multiplying.
 */
#include "zdsp/common/ZHammingWindow.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/debug_clock.h"
#include "zdsp/common/window_shapes.h"

#include <memory>

namespace orvel
{

namespace
{

} // namespace

ZHammingWindow* ZHammingWindow::Create(unsigned long size)
{
    ZHammingWindow* window = new ZHammingWindow;
    try
    {
        window->Init(size);
    }
    catch (...)
    {
        // Init may throw with part of its allocations made; the destructor copes, because pointers
        // not yet set are still null and deleting null does nothing.
        delete window;
        throw;
    }
    return window;
}

ZHammingWindow::ZHammingWindow()
{
    SetName("ZHammingWindow");
}

ZHammingWindow::~ZHammingWindow()
{
    delete mGain;
    delete mWindow;
    delete mInverseWindow;
}

void ZHammingWindow::Init(unsigned long size)
{
    ZASSERT(size >= 2);
    mGain = ZGain::Create(false);
    mWindow = new ZBuffer(size, "mWindow");
    mInverseWindow = new ZBuffer(size, "mInverseWindow");
    window_shapes::FillHamming(Data(mWindow), Data(mInverseWindow), size, nullptr);
}

void ZHammingWindow::NormalizeOverlap(long overlap)
{
    // The final true selects scaling by the sum of squares, which suits a window applied both
    // before and after processing; false suits one applied once.
    window_shapes::Normalize(mGain, mWindow, mInverseWindow, overlap, true);
}

void ZHammingWindow::NormalizeSingleOverlap(long overlap)
{
    window_shapes::Normalize(mGain, mWindow, mInverseWindow, overlap, false);
}

void ZHammingWindow::Window(ZBuffer* buffer) const
{
    mGain->Gain(buffer, mWindow);
}

void ZHammingWindow::Window(ZBuffer* in, ZBuffer* out) const
{
    mGain->GainCopy(mWindow, in, out);
}

void ZHammingWindow::InverseWindow(ZBuffer* in, ZBuffer* out) const
{
    mGain->GainCopy(in, mInverseWindow, out);
}

void ZHammingWindow::Benchmark(unsigned long size, long count)
{
    std::unique_ptr<ZHammingWindow> window(ZHammingWindow::Create(size));
    ZBuffer in(size, "ZBuffer"), out(size, "ZBuffer");
    float* data = Data(&in);
    for (unsigned long i = 0; i < size; ++i)
        data[i] = 1.0f;
    // The clock starts after allocation and filling, so setup is not counted.
    uint64_t start = dsp_debug::Now();
    for (long i = 0; i < count; ++i)
        window->Window(&in, &out);
    ZPRINT("Benchmarking <ZHammingWindow>\n");
    ZPRINT("  Time To Apply %ld HammingWindows of length %ld = %ld\n", count, long(size),
           long(dsp_debug::Now() - start));
}

void ZHammingWindow::Test(unsigned long size)
{
    std::unique_ptr<ZHammingWindow> window(ZHammingWindow::Create(size));
    ZBuffer a(size, "ZBuffer"), b(size, "ZBuffer");
    ZPRINT("Testing Optimized Class <%s> Against Known Cases...", window->Name());
    float* pa = Data(&a);
    float* pb = Data(&b);
    for (unsigned long i = 0; i < size; ++i)
    {
        pa[i] = 1.0f;
        // A start value unlike a's makes a copy that never wrote to b show up as a mismatch.
        pb[i] = 0.1f;
    }
    window->Window(&a, &b);
    for (unsigned long i = 0; i < size; ++i)
        pa[i] = 1.0f;
    window->Window(&a);
    if (!b.IsApproxEqual(&a, 1e-6f))
        ZDSP_THROW(2, "Test Failed.");
    ZPRINT("Passed!\n");
}
} // namespace orvel
