#include "zdsp/common/ZHammingWindow.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/window_shapes.h"

namespace orvel
{

namespace
{

float* Data(ZBuffer* b)
{
    return b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}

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

} // namespace orvel
