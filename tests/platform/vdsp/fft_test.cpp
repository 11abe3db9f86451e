/*
 * Checks the split-complex transforms and conversions against a slow, direct double-precision sum
 * that serves as the reference. Random signals go through a set-up made for their size, and the
 * results are compared within a bound that widens with the length. Real signals are first folded
 * into half as many complex slots, transformed, then transformed back and unfolded, which exposes
 * both the packing and the scale factors. Small hand-worked cases pin exact values, strides and
 * refused set-ups. A set-up must exist before a transform runs and outlive it.
 */
#include "platform/vdsp/vdsp.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{

using Complex = std::complex<double>;

// Reference DFT with exponent sign -direction, in double precision.
std::vector<Complex> DirectDFT(const std::vector<Complex>& x, int direction)
{
    // Reducing k * t modulo n keeps the angle within one turn without changing its value, since
    // whole turns drop out. For n = 8, k = 3, t = 5 the product 15 becomes 7, so large indices
    // lose no precision in the sine and cosine.
    size_t n = x.size();
    std::vector<Complex> out(n);
    for (size_t k = 0; k < n; ++k)
    {
        Complex sum = 0;
        for (size_t t = 0; t < n; ++t)
            sum += x[t] * std::polar(1.0, -direction * 2.0 * M_PI * double(k * t % n) / double(n));
        out[k] = sum;
    }
    return out;
}

// The fixed seed makes a failing case repeatable. Different seeds give the real and imaginary
// parts unrelated values, so a swap of the two would show.
std::vector<float> RandomSignal(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(gen);
    return v;
}

// unique_ptr skips its deleter for a null pointer, so a refused set-up is never passed to
// destroy_fftsetup, and a failed assertion still releases a good one.
struct SetupDeleter
{
    void operator()(OpaqueFFTSetup* s) const { destroy_fftsetup(s); }
};
using SetupPtr = std::unique_ptr<OpaqueFFTSetup, SetupDeleter>;

// The tolerance grows with the transform's sum of n terms of magnitude up to 1.
double Tolerance(size_t n)
{
    return 1e-5 * double(n);
}

// offset moves the arrays off their allocation's alignment: the caller's buffers may lie anywhere.
class ComplexTransform : public ::testing::TestWithParam<std::tuple<int, int, size_t>>
{
};

TEST_P(ComplexTransform, MatchesDirectDFTInPlaceAndOutOfPlace)
{
    auto [log2n, direction, offset] = GetParam();
    size_t n = size_t(1) << log2n;
    SetupPtr setup(create_fftsetup(log2n, kFFTRadix2));
    ASSERT_TRUE(setup);

    // The extra element leaves n usable values after the shift. The reference input is copied out
    // here, before the in-place transform overwrites these arrays.
    std::vector<float> re = RandomSignal(n + offset, 1), im = RandomSignal(n + offset, 2);
    std::vector<Complex> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = Complex(re[i + offset], im[i + offset]);
    std::vector<Complex> expected = DirectDFT(x, direction);

    std::vector<float> outRe(n + offset), outIm(n + offset);
    DSPSplitComplex in = {re.data() + offset, im.data() + offset};
    DSPSplitComplex out = {outRe.data() + offset, outIm.data() + offset};
    // Out of place must run first: it reads the input that the in-place call then replaces with
    // its result.
    fft_zop(setup.get(), &in, 1, &out, 1, log2n, direction);
    fft_zip(setup.get(), &in, 1, log2n, direction);
    for (size_t k = 0; k < n; ++k)
    {
        EXPECT_NEAR(out.realp[k], expected[k].real(), Tolerance(n)) << k;
        EXPECT_NEAR(out.imagp[k], expected[k].imag(), Tolerance(n)) << k;
        // Exact equality, not a tolerance: both ways of calling must give the same floats.
        EXPECT_EQ(in.realp[k], out.realp[k]) << k;
        EXPECT_EQ(in.imagp[k], out.imagp[k]) << k;
    }
}

// Exponent 0 is the one-point transform, whose output equals its input.
INSTANTIATE_TEST_SUITE_P(Sizes, ComplexTransform,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 6, 10),
                                            ::testing::Values(kFFTDirection_Forward, kFFTDirection_Inverse),
                                            ::testing::Values(size_t(0), size_t(1))));

class RealTransform : public ::testing::TestWithParam<std::tuple<int, size_t>>
{
};

TEST_P(RealTransform, ForwardPacksTwiceTheDFTAndInverseReturnsTwoNTimesTheInput)
{
    auto [log2n, offset] = GetParam();
    size_t n = size_t(1) << log2n, m = n / 2;
    SetupPtr setup(create_fftsetup(log2n, kFFTRadix2));
    ASSERT_TRUE(setup);

    std::vector<float> signal = RandomSignal(n, 3);
    std::vector<Complex> x(signal.begin(), signal.end());
    std::vector<Complex> dft = DirectDFT(x, kFFTDirection_Forward);

    std::vector<float> re(m + offset), im(m + offset);
    DSPSplitComplex pair = {re.data() + offset, im.data() + offset};
    // A stride of 2 floats takes adjacent pairs, so even samples land in realp and odd ones in
    // imagp: n real values fill m complex slots.
    ctoz(reinterpret_cast<const DSPComplex*>(signal.data()), 2, &pair, 1, m);
    fft_zrip(setup.get(), &pair, 1, log2n, kFFTDirection_Forward);

    double tol = 2 * Tolerance(n);
    // For real input the bins 0 and m have no imaginary part, so bin m's real value travels in
    // imagp[0]. With n = 2 these two are the whole spectrum and the loop below does not run.
    EXPECT_NEAR(pair.realp[0], 2 * dft[0].real(), tol);
    EXPECT_NEAR(pair.imagp[0], 2 * dft[m].real(), tol);
    for (size_t k = 1; k < m; ++k)
    {
        EXPECT_NEAR(pair.realp[k], 2 * dft[k].real(), tol) << k;
        EXPECT_NEAR(pair.imagp[k], 2 * dft[k].imag(), tol) << k;
    }

    // The inverse starts from the packed spectrum left by the forward call. The factor 2n is the
    // forward's 2 times the n of an unscaled inverse; the tolerance is scaled by n to match.
    fft_zrip(setup.get(), &pair, 1, log2n, kFFTDirection_Inverse);
    std::vector<float> back(n);
    ztoc(&pair, 1, reinterpret_cast<DSPComplex*>(back.data()), 2, m);
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(back[i], 2.0 * double(n) * signal[i], tol * double(n)) << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealTransform,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 9),
                                            ::testing::Values(size_t(0), size_t(1))));

TEST(RealTransform, FourPointWorkedValues)
{
    // 1, 2, 3, 4: DFT 10, -2 + 2i, -2, so the packing holds 20, -4 + 4i and -4 in imagp[0].
    SetupPtr setup(create_fftsetup(2, kFFTRadix2));
    float signal[4] = {1, 2, 3, 4};
    float re[2], im[2];
    DSPSplitComplex pair = {re, im};
    // The split arrays become re = {1, 3} and im = {2, 4} before the transform.
    ctoz(reinterpret_cast<const DSPComplex*>(signal), 2, &pair, 1, 2);
    fft_zrip(setup.get(), &pair, 1, 2, kFFTDirection_Forward);
    EXPECT_FLOAT_EQ(re[0], 20.0f);
    EXPECT_FLOAT_EQ(im[0], -4.0f);
    EXPECT_FLOAT_EQ(re[1], -4.0f);
    EXPECT_FLOAT_EQ(im[1], 4.0f);
}

TEST(FFTSetup, SmallerSizeThanTheSetupStillTransforms)
{
    // Made for 256 points, used for 4. The complex transform carries no factor 2, so four ones sum
    // to 4 in bin 0.
    SetupPtr setup(create_fftsetup(8, kFFTRadix2));
    float re[4] = {1, 1, 1, 1}, im[4] = {0, 0, 0, 0};
    DSPSplitComplex data = {re, im};
    fft_zip(setup.get(), &data, 1, 2, kFFTDirection_Forward);
    EXPECT_FLOAT_EQ(re[0], 4.0f);
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(re[k], 0.0f, 1e-6f);
}

TEST(FFTSetup, RefusesOtherRadixes)
{
    // Exponent 4 is accepted elsewhere with kFFTRadix2, so the radix alone causes this refusal; in
    // the next line it is the size.
    EXPECT_EQ(create_fftsetup(4, 2), nullptr);
    EXPECT_EQ(create_fftsetup(40, kFFTRadix2), nullptr);
}

TEST(ComplexConversion, StridesCountFloatsOnTheInterleavedSide)
{
    // Every second complex value of the interleaved array (stride 4) into every split slot.
    float interleaved[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float re[2], im[2];
    DSPSplitComplex split = {re, im};
    ctoz(reinterpret_cast<const DSPComplex*>(interleaved), 4, &split, 1, 2);
    EXPECT_EQ(re[0], 1);
    EXPECT_EQ(im[0], 2);
    EXPECT_EQ(re[1], 5);
    EXPECT_EQ(im[1], 6);

    // Starting from zeros shows that ztoc leaves the skipped slots 2, 3, 6 and 7 alone.
    float back[8] = {};
    ztoc(&split, 1, reinterpret_cast<DSPComplex*>(back), 4, 2);
    const float expected[8] = {1, 2, 0, 0, 5, 6, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back[i], expected[i]) << i;
}

} // namespace
