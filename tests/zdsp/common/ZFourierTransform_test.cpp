/*
 * Compares the fast transforms with a directly computed DFT and checks that forward followed by
 * inverse gives the input back. The forward transform carries the whole 1/N scale and the inverse
 * carries none. Complex transforms run in place or into a second buffer, while real ones pair a
 * signal of N samples with N/2 + 1 bins. The remaining tests cover hand-worked spectra, refused
 * requests, and the conversion to magnitude and phase.
 */
#include "dsp_test_util.h"
#include "zdsp/common/ZFourierTransform.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZComplexBuffer;
using orvel::ZFourierTransform;

namespace
{

using Complex = std::complex<double>;
using TransformPtr = std::unique_ptr<ZFourierTransform>;

// Reference DFT, exponent sign -1 (forward) or +1 (inverse), in double precision.
std::vector<Complex> DirectDFT(const std::vector<Complex>& x, int sign)
{
    size_t n = x.size();
    std::vector<Complex> out(n);
    // The sum is left unscaled, so callers divide by N. Taking k * t modulo n in integers keeps
    // the angle within one turn, where double precision loses nothing to large arguments.
    for (size_t k = 0; k < n; ++k)
        for (size_t t = 0; t < n; ++t)
            out[k] += x[t] * std::polar(1.0, sign * 2.0 * M_PI * double(k * t % n) / double(n));
    return out;
}

struct Spectrum
{
    BufferPtr re, im;
    Spectrum(unsigned long n, float value = 0.0f) : re(Filled(n, value)), im(Filled(n, value)) {}
    // The returned ZComplexBuffer holds raw pointers to buffers this struct owns, so it is valid
    // only while the struct lives and its buffers are not replaced. Calling again after such a
    // replacement picks up the new ones.
    ZComplexBuffer operator()() const { return ZComplexBuffer{re.get(), im.get()}; }
};

class ComplexFFT : public ::testing::TestWithParam<int>
{
};

TEST_P(ComplexFFT, ForwardIsTheDFTOverNAndInverseUndoesIt)
{
    int log2n = GetParam();
    unsigned long n = 1ul << log2n;
    TransformPtr forward(ZFourierTransform::Create(log2n, orvel::zfftForward, orvel::zfftComplex));
    TransformPtr inverse(ZFourierTransform::Create(log2n, orvel::zfftInverse, orvel::zfftComplex));
    Spectrum in(n), out(n);
    in.re = Random(n, 1);
    in.im = Random(n, 2);
    std::vector<Complex> x(n);
    for (unsigned long i = 0; i < n; ++i)
        x[i] = Complex(Data(in.re)[i], Data(in.im)[i]);
    std::vector<Complex> expected = DirectDFT(x, -1);

    forward->Transform(in(), out());
    EXPECT_EQ(Values(in.re)[0], float(x[0].real())); // out of place leaves the input alone
    // Rounding error builds up with the number of stages, which is log2n, so the tolerance grows
    // with it: 2e-6 for 4 points, 1e-5 for 1024.
    double tol = 1e-6 * log2n;
    for (unsigned long k = 0; k < n; ++k)
    {
        EXPECT_NEAR(Data(out.re)[k], expected[k].real() / double(n), tol) << k;
        EXPECT_NEAR(Data(out.im)[k], expected[k].imag() / double(n), tol) << k;
    }
    // This runs in place on the forward result. No scaling follows, because the division by N has
    // already been done.
    inverse->Transform(out());
    for (unsigned long i = 0; i < n; ++i)
    {
        EXPECT_NEAR(Data(out.re)[i], x[i].real(), 1e-5) << i;
        EXPECT_NEAR(Data(out.im)[i], x[i].imag(), 1e-5) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ComplexFFT, ::testing::Values(2, 3, 5, 8, 10));

class RealFFT : public ::testing::TestWithParam<int>
{
};

TEST_P(RealFFT, ForwardGivesTheHalfSpectrumOverNAndInverseUndoesIt)
{
    int log2n = GetParam();
    unsigned long n = 1ul << log2n, half = n / 2;
    TransformPtr forward(ZFourierTransform::Create(log2n, orvel::zfftForward, orvel::zfftReal));
    TransformPtr inverse(ZFourierTransform::Create(log2n, orvel::zfftInverse, orvel::zfftReal));
    BufferPtr signal = Random(n, 3);
    std::vector<float> original = Values(signal);
    std::vector<Complex> expected = DirectDFT(std::vector<Complex>(original.begin(), original.end()), -1);

    // A real signal's upper bins are conjugates of the lower ones, so bins 0 to N/2 are enough: 9
    // of them for N = 16.
    Spectrum spectrum(half + 1);
    forward->Transform(signal.get(), spectrum());
    EXPECT_EQ(Values(signal), original);
    double tol = 1e-6 * log2n;
    for (unsigned long k = 0; k <= half; ++k)
    {
        EXPECT_NEAR(Data(spectrum.re)[k], expected[k].real() / double(n), tol) << k;
        EXPECT_NEAR(Data(spectrum.im)[k], expected[k].imag() / double(n), tol) << k;
    }
    // Both bins are sums of real terms only, so exact zeros are expected, with no tolerance.
    EXPECT_EQ(Data(spectrum.im)[0], 0.0f);
    EXPECT_EQ(Data(spectrum.im)[half], 0.0f);

    // The imaginary parts at DC and at half the rate are not read by the inverse.
    Data(spectrum.im)[0] = 5.0f;
    Data(spectrum.im)[half] = -5.0f;
    BufferPtr back = Filled(n, 0.0f);
    // The signal comes first in both directions. Here it is the output and the spectrum is the
    // input, the reverse of the forward call.
    inverse->Transform(back.get(), spectrum());
    for (unsigned long i = 0; i < n; ++i)
        EXPECT_NEAR(Data(back)[i], original[i], 1e-5) << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFFT, ::testing::Values(2, 3, 4, 8, 11));

TEST(RealFFT, FourPointWorkedValues)
{
    TransformPtr forward(ZFourierTransform::Create(2, orvel::zfftForward, orvel::zfftReal));
    BufferPtr signal = MakeBuffer({1, 2, 3, 4});
    Spectrum spectrum(3);
    forward->Transform(signal.get(), spectrum());
    // Bin 0 is 10 / 4 = 2.5. Bin 1 is (1 - 3) + (4 - 2)i over 4, or -0.5 + 0.5i, and bin 2 is (1 -
    // 2 + 3 - 4) / 4 = -0.5. All are exact in binary, so equality can be tested.
    EXPECT_EQ(Values(spectrum.re), (std::vector<float>{2.5f, -0.5f, -0.5f}));
    EXPECT_EQ(Values(spectrum.im), (std::vector<float>{0.0f, 0.5f, 0.0f}));
}

TEST(RealFFT, OnesAndTheUnitImpulse)
{
    const unsigned long n = 16;
    TransformPtr forward(ZFourierTransform::Create(4, orvel::zfftForward, orvel::zfftReal));
    Spectrum spectrum(n / 2 + 1);
    forward->Transform(Filled(n, 1.0f).get(), spectrum());
    EXPECT_NEAR(Data(spectrum.re)[0], 1.0f, 1e-7f);
    for (unsigned long k = 1; k <= n / 2; ++k)
        EXPECT_NEAR(Data(spectrum.re)[k], 0.0f, 1e-7f);

    // An impulse at time zero has the same value in every bin with no phase, here 1/16 after
    // scaling.
    BufferPtr impulse = Filled(n, 0.0f);
    Data(impulse)[0] = 1.0f;
    forward->Transform(impulse.get(), spectrum());
    for (unsigned long k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR(Data(spectrum.re)[k], 1.0f / n, 1e-7f);
        EXPECT_NEAR(Data(spectrum.im)[k], 0.0f, 1e-7f);
    }
}

TEST(ComplexFFT, ScalingCoversTheWholeBufferAndOnesGiveOneBin)
{
    TransformPtr forward(ZFourierTransform::Create(3, orvel::zfftForward, orvel::zfftComplex));
    // Ten slots for an 8-point transform: the last two lie outside the transform but inside the
    // buffer. The factor 1/8 turns the 16 in slot 8 into 2.
    Spectrum data(10, 0.0f);
    for (int i = 0; i < 8; ++i)
        Data(data.re)[i] = 1.0f;
    Data(data.re)[8] = 16.0f; // beyond N: scaled, not transformed
    forward->Transform(data());
    EXPECT_NEAR(Data(data.re)[0], 1.0f, 1e-7f);
    for (int k = 1; k < 8; ++k)
        EXPECT_NEAR(Data(data.re)[k], 0.0f, 1e-7f);
    EXPECT_EQ(Data(data.re)[8], 2.0f);
}

TEST(ZFourierTransform, TheBaseClassRefusesToTransform)
{
    ZFourierTransform base;
    EXPECT_STREQ(base.Name(), "ZFourierTransform");
    Spectrum s(4);
    // Each overload is called once (in place, out of place, real), since each has to throw by
    // itself.
    ExpectZException([&] { base.Transform(s()); }, -1,
                     "Fourier Transform is not supported on your processor.");
    ExpectZException([&] { base.Transform(s(), s()); }, -1,
                     "Fourier Transform is not supported on your processor.");
    ExpectZException([&] { base.Transform(s.re.get(), s()); }, -1,
                     "Fourier Transform is not supported on your processor.");
}

TEST(ZFourierTransform, RefusesAnUnknownDirection)
{
    // The cast makes a direction value that is neither forward nor inverse.
    ExpectZException([] { ZFourierTransform::Create(4, orvel::zfftdirection(2), orvel::zfftReal); }, -1,
                     "This should be impossible.");
}

TEST(ConvertComplexToMagAndPhase, PolarFormAndUnwrapping)
{
    BufferPtr re = MakeBuffer({-1.0f, 0.0f}), im = MakeBuffer({0.0f, 2.0f});
    BufferPtr mag = Filled(2, 0), phase = Filled(2, 0);
    // The last argument turns unwrapping off (0) or on (1). The point -1 + 0i gives magnitude 1
    // and phase pi, and 0 + 2i gives 2 and pi/2.
    ConvertComplexToMagAndPhase(re.get(), im.get(), mag.get(), phase.get(), 0);
    EXPECT_EQ(Data(mag)[0], 1.0f);
    EXPECT_FLOAT_EQ(Data(phase)[0], float(M_PI));
    EXPECT_EQ(Data(mag)[1], 2.0f);
    EXPECT_FLOAT_EQ(Data(phase)[1], float(M_PI / 2));

    // Raw phases from unit vectors at the given angles.
    auto unwrap = [](std::vector<double> angles)
    {
        BufferPtr r = Filled(angles.size(), 0), i = Filled(angles.size(), 0);
        for (size_t k = 0; k < angles.size(); ++k)
        {
            // The angles passed in have to lie between -pi and pi, as a vector cannot tell whole
            // turns apart.
            Data(r)[k] = float(std::cos(angles[k]));
            Data(i)[k] = float(std::sin(angles[k]));
        }
        BufferPtr m = Filled(angles.size(), 0), p = Filled(angles.size(), 0);
        ConvertComplexToMagAndPhase(r.get(), i.get(), m.get(), p.get(), 1);
        return Values(p);
    };
    std::vector<float> rising = unwrap({3.0, -3.1});
    EXPECT_NEAR(rising[0], 3.0f, 1e-5f);
    // The raw phase falls by 6.1, so a full turn is added and -3.1 becomes about 3.18, a small
    // step up from 3.0.
    EXPECT_NEAR(rising[1], -3.1f + 6.2831855f, 1e-5f);
    std::vector<float> falling = unwrap({3.0, 2.0, -3.1});
    // The drop from 2.0 to -3.1 is 5.1 and the phase stays as it is, so a drop larger than pi does
    // not by itself add a turn.
    EXPECT_NEAR(falling[2], -3.1f, 1e-5f);
}

TEST(ZFourierTransformDebug, SelfTestPassesAndTheBenchmarkRuns)
{
    // These are transforms of 4, 64 and 1024 points; a self-test passes here when it throws
    // nothing.
    for (unsigned long log2n : {2ul, 6ul, 10ul})
        EXPECT_NO_THROW(ZFourierTransform::Test(log2n)) << log2n;
    ZFourierTransform::Benchmark(6, 2);
}

} // namespace
