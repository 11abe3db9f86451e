/*
 * Builds a Hamming or Kaiser window together with its reciprocal and multiplies buffers by either.
 * Create runs the constructor and then Init, which picks the shape, fills both buffers and records
 * the window sum; the applying and normalizing methods rely on what Init allocated. The two
 * Normalize methods change the stored samples, so later Window and InverseWindow calls use the
 * rescaled values.
 */
#include "zdsp/common/ZSignalWindow.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/debug_clock.h"
#include "zdsp/common/window_shapes.h"

#include <cmath>
#include <memory>

namespace orvel
{

namespace
{

} // namespace

ZSignalWindow* ZSignalWindow::Create(unsigned long size, unsigned long type, float attenuation)
{
    ZSignalWindow* window = new ZSignalWindow;
    try
    {
        window->Init(size, type, attenuation);
    }
    catch (...)
    {
        // Pointers that Init had not yet set are still null, so the destructor can clean up a
        // half-built window before the exception goes on.
        delete window;
        throw;
    }
    return window;
}

ZSignalWindow::ZSignalWindow()
{
    SetName("ZSignalWindow");
}

ZSignalWindow::~ZSignalWindow()
{
    delete mGain;
    delete mWindow;
    delete mInverseWindow;
}

float ZSignalWindow::Bessel(float x)
{
    return float(window_shapes::BesselI0(x));
}

void ZSignalWindow::Init(unsigned long size, unsigned long type, float attenuation)
{
    ZASSERT(size >= 2);
    mGain = ZGain::Create(false);
    mWindow = new ZBuffer(size, "mWindow");
    mInverseWindow = new ZBuffer(size, "mInverseWindow");
    // Cleared before the shape is chosen, so an unknown type reports a sum of 0 that agrees with
    // its zeroed window. A caller dividing by the sum must allow for that.
    mWindowSum = 0.0f;
    if (type == kHamming)
        window_shapes::FillHamming(Data(mWindow), Data(mInverseWindow), size, &mWindowSum);
    else if (type == kKaiser)
        window_shapes::FillKaiser(Data(mWindow), Data(mInverseWindow), size, attenuation, &mWindowSum);
    else
    {
        // No such shape: leave defined silence rather than uninitialised samples.
        mWindow->Zero();
        mInverseWindow->Zero();
    }
}

void ZSignalWindow::NormalizeOverlap(long overlap)
{
    window_shapes::Normalize(mGain, mWindow, mInverseWindow, overlap, true);
}

void ZSignalWindow::NormalizeSingleOverlap(long overlap)
{
    window_shapes::Normalize(mGain, mWindow, mInverseWindow, overlap, false);
}

void ZSignalWindow::Window(ZBuffer* buffer) const
{
    mGain->Gain(buffer, mWindow);
}

void ZSignalWindow::Window(ZBuffer* in, ZBuffer* out) const
{
    // The window is passed first and its count sets the length; InverseWindow passes the input
    // first, so there the input must not be longer than the window.
    mGain->GainCopy(mWindow, in, out);
}

void ZSignalWindow::InverseWindow(ZBuffer* in, ZBuffer* out) const
{
    mGain->GainCopy(in, mInverseWindow, out);
}

float ZSignalWindow::GetWindowSum() const
{
    return mWindowSum;
}

void ZSignalWindow::Benchmark(unsigned long size, long count)
{
    // The attenuation of 0 has no effect, since the Hamming shape does not read it.
    std::unique_ptr<ZSignalWindow> window(ZSignalWindow::Create(size, kHamming, 0.0f));
    ZBuffer in(size, "ZBuffer"), out(size, "ZBuffer");
    float* data = Data(&in);
    for (unsigned long i = 0; i < size; ++i)
        data[i] = 1.0f;
    uint64_t start = dsp_debug::Now();
    for (long i = 0; i < count; ++i)
        window->Window(&in, &out);
    ZPRINT("Benchmarking <ZSignalWindow>\n");
    ZPRINT("  Time To Apply %ld Windows of length %ld = %ld\n", count, long(size),
           long(dsp_debug::Now() - start));
}

void ZSignalWindow::Test(unsigned long size)
{
    std::unique_ptr<ZSignalWindow> window(ZSignalWindow::Create(size, kHamming, 0.0f));
    ZBuffer a(size, "ZBuffer"), b(size, "ZBuffer");
    ZPRINT("Testing Optimized Class <%s> Against Known Cases...", window->Name());
    float* pa = Data(&a);
    float* pb = Data(&b);
    for (unsigned long i = 0; i < size; ++i)
    {
        pa[i] = 1.0f;
        pb[i] = 0.1f;
    }
    window->Window(&a, &b);
    // The input is refilled so that the in-place run starts from the same ones as the copying run.
    for (unsigned long i = 0; i < size; ++i)
        pa[i] = 1.0f;
    window->Window(&a);
    if (!b.IsApproxEqual(&a, 1e-6f))
        ZDSP_THROW(2, "Test Failed.");
    ZPRINT("Passed!\n");
}
} // namespace orvel
