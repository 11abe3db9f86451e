/*
 * Init turns a width into one half of a symmetric kernel, and Smooth takes a weighted average
 * around each bin with it. Create returns an object ready for Smooth; one made by the constructor
 * needs Init first. Smooth changes no member, so frames do not affect each other.
 */
#include "zdsp/common/ZSpectralSmoother.h"

#include "zdsp/common/ZBuffer.h"

#include <cmath>

namespace orvel
{

ZSpectralSmoother* ZSpectralSmoother::Create(unsigned long width)
{
    ZSpectralSmoother* smoother = new ZSpectralSmoother;
    try
    {
        smoother->Init(width);
    }
    catch (...)
    {
        delete smoother;
        throw;
    }
    return smoother;
}

ZSpectralSmoother::ZSpectralSmoother()
{
    SetName("ZSpectralSmoother");
}

ZSpectralSmoother::~ZSpectralSmoother()
{
    delete[] mKernel;
}

void ZSpectralSmoother::Init(unsigned long width)
{
    delete[] mKernel;
    // Cleared first so that, if new throws, the destructor does not free the old kernel twice.
    mKernel = nullptr;
    mWidth = uint32_t(width);
    mKernel = new float[mWidth + 1];
    if (mWidth == 0)
    {
        // No kernel to build: smoothing leaves the spectrum as it is.
        mKernel[0] = 1.0f;
        return;
    }
    // Angles run from pi towards 2 pi, so the weights fall from the centre: width 4 gives about 1,
    // 0.87, 0.54, 0.21.
    float step = 6.2831855f / float(2 * mWidth);
    for (uint32_t i = 0; i < mWidth; ++i)
        mKernel[i] = float(std::fma(-0.46, std::cos(double(step * float(i + mWidth))), 0.54));
    float sum = mKernel[0];
    for (uint32_t i = 1; i < mWidth; ++i)
    {
        // Added twice because Smooth applies each off-centre weight on both sides.
        sum += mKernel[i];
        sum += mKernel[i];
    }
    for (uint32_t i = 0; i < mWidth; ++i)
        mKernel[i] /= sum;
}

void ZSpectralSmoother::Smooth(ZBuffer* in, ZBuffer* out)
{
    const uint32_t count = uint32_t(in->Count());
    // In place, x[j - m] would read bins already smoothed.
    ZASSERT(2 * mWidth < count && out->Count() >= count && (mWidth == 0 || mWidth - 1 <= count / 16) &&
            in != out);
    const float* x = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* y = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const uint32_t low = count / 16;
    // With 1024 bins and width 8, bins 64 to 1015 are smoothed.
    const uint32_t high = count > mWidth ? count - mWidth : 0;
    // The kernel reaches M - 1 bins either side; bins it cannot reach within the buffer pass unchanged.
    const uint32_t first = mWidth > 1 && low < mWidth - 1 ? mWidth - 1 : low;
    for (uint32_t j = 0; j < count; ++j)
    {
        if (j < first || j >= high)
        {
            y[j] = x[j];
            continue;
        }
        float sum = x[j] * mKernel[0];
        for (uint32_t m = 1; m < mWidth; ++m)
            sum = std::fma(x[j - m] + x[j + m], mKernel[m], sum);
        y[j] = sum;
    }
}

} // namespace orvel
