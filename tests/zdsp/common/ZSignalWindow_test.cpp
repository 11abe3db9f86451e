/*
 * Checks Hamming and Kaiser windows by the samples they produce. Shape and InverseShape apply a
 * window to ones, which exposes its coefficients through the public calls alone. The tests compare
 * these with closed-form numbers. The normalizing calls rescale the window object itself, so the
 * shape is read again after them.
 */
#include "dsp_test_util.h"
#include "zdsp/common/ZHammingWindow.h"
#include "zdsp/common/ZSignalWindow.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZHammingWindow;
using orvel::ZSignalWindow;

namespace
{

// The window and its reciprocal, read back by applying them to ones.
std::vector<float> Shape(const ZSignalWindow& w, unsigned long n)
{
    BufferPtr b = Filled(n, 1.0f);
    w.Window(b.get());
    return Values(b);
}

std::vector<float> InverseShape(const ZSignalWindow& w, unsigned long n)
{
    BufferPtr b = Filled(n, 1.0f);
    // Input and output are the same buffer, so this also relies on the inverse working in place.
    w.InverseWindow(b.get(), b.get());
    return Values(b);
}

TEST(ZSignalWindow, HammingOfFourSamples)
{
    std::unique_ptr<ZSignalWindow> w(ZSignalWindow::Create(4, ZSignalWindow::kHamming, 0.0f));
    std::vector<float> shape = Shape(*w, 4), inverse = InverseShape(*w, 4);
    // 0.54 - 0.46 * cos(2 * pi * i / 3): the ends give 0.08 and the inner samples, with a cosine
    // of -0.5, give 0.77. The reciprocals are 12.5 and 1.2987, and the sum is 1.70.
    const float kShape[] = {0.08f, 0.77f, 0.77f, 0.08f};
    const float kInverse[] = {12.5f, 1.2987013f, 1.2987013f, 12.5f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(shape[i], kShape[i], 1e-6f);
        EXPECT_NEAR(inverse[i], kInverse[i], 1e-5f);
    }
    EXPECT_NEAR(w->GetWindowSum(), 1.70f, 1e-6f);
    EXPECT_STREQ(w->Name(), "ZSignalWindow");

    // The older Hamming-only class gives the same shape.
    std::unique_ptr<ZHammingWindow> h(ZHammingWindow::Create(4));
    BufferPtr b = Filled(4, 1.0f);
    h->Window(b.get());
    EXPECT_EQ(Values(b), shape);
    EXPECT_STREQ(h->Name(), "ZHammingWindow");
}

TEST(ZSignalWindow, KaiserAtOrBelow21dBIsRectangular)
{
    for (float attenuation : {0.0f, 21.0f})
    {
        std::unique_ptr<ZSignalWindow> w(ZSignalWindow::Create(16, ZSignalWindow::kKaiser, attenuation));
        EXPECT_EQ(Shape(*w, 16), std::vector<float>(16, 1.0f));
        EXPECT_EQ(w->GetWindowSum(), 16.0f);
    }
}

TEST(ZSignalWindow, KaiserEndsAreOneOverI0OfBeta)
{
    // Beta follows Kaiser's formulas. The 50 dB case expects the linear one, 0.1102 * (50 - 8.7),
    // and 30 dB the one in A - 21 = 9.
    const struct
    {
        float attenuation;
        double beta;
    } kCases[] = {{50.0f, 0.1102 * 41.3},
                  {120.0f, 0.1102 * (120 - 8.7)},
                  {30.0f, 0.5842 * std::pow(9.0, 0.4) + 0.07886 * 9.0}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.attenuation);
        std::unique_ptr<ZSignalWindow> w(ZSignalWindow::Create(33, ZSignalWindow::kKaiser, c.attenuation));
        std::vector<float> shape = Shape(*w, 33);
        double i0 = std::cyl_bessel_i(0.0, c.beta);
        // The Bessel argument is zero at both ends, which leaves 1 / I0(beta), and equals beta at
        // index 16, the middle of 33, which gives 1.
        EXPECT_NEAR(shape[0], 1.0 / i0, 1e-5 / i0 + 1e-7);
        EXPECT_NEAR(shape[32], shape[0], 1e-7);
        EXPECT_NEAR(shape[16], 1.0f, 1e-6f);
        EXPECT_NEAR(ZSignalWindow::Bessel(float(c.beta)), i0, i0 * 1e-5);
    }
}

TEST(ZSignalWindow, NormalizationUsesOnlyThePhaseZeroSamples)
{
    std::unique_ptr<ZSignalWindow> w(ZSignalWindow::Create(8, ZSignalWindow::kHamming, 0.0f));
    float sumBefore = w->GetWindowSum();
    w->NormalizeSingleOverlap(4);
    std::vector<float> shape = Shape(*w, 8);
    // An overlap of 4 on 8 samples means a hop of 2, so samples 0, 2, 4 and 6 are the ones that
    // add up at phase zero.
    EXPECT_NEAR(shape[0] + shape[2] + shape[4] + shape[6], 1.0f, 1e-6f);
    // The reported sum stays that of the window before it was normalized.
    EXPECT_EQ(w->GetWindowSum(), sumBefore);
    std::vector<float> inverse = InverseShape(*w, 8);
    // The reciprocal has to be rescaled along with the window, or these products would no longer
    // be 1.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(shape[i] * inverse[i], 1.0f, 1e-5f);

    std::unique_ptr<ZSignalWindow> sq(ZSignalWindow::Create(8, ZSignalWindow::kHamming, 0.0f));
    std::vector<float> before = Shape(*sq, 8);
    sq->NormalizeOverlap(2);
    // An overlap of 2 means a hop of 4, and here the squares are summed. The whole window is
    // divided by that sum, not by its root, as sample 3 shows.
    float s = before[0] * before[0] + before[4] * before[4];
    EXPECT_NEAR(Shape(*sq, 8)[3], before[3] / s, 1e-6f);
}

TEST(ZSignalWindow, WindowIntoALongerBufferLeavesTheRestAlone)
{
    std::unique_ptr<ZSignalWindow> w(ZSignalWindow::Create(4, ZSignalWindow::kHamming, 0.0f));
    BufferPtr in = Filled(6, 2.0f), out = Filled(6, -1.0f);
    w->Window(in.get(), out.get());
    EXPECT_NEAR(Data(out)[1], 1.54f, 1e-6f);
    EXPECT_EQ(Data(out)[4], -1.0f);
    EXPECT_EQ(Data(out)[5], -1.0f);
}

TEST(WindowDebug, SelfTestsPassAndBenchmarksRun)
{
    EXPECT_NO_THROW(ZSignalWindow::Test(64));
    EXPECT_NO_THROW(ZHammingWindow::Test(64));
    ZSignalWindow::Benchmark(64, 2);
    ZHammingWindow::Benchmark(64, 2);
}

} // namespace
