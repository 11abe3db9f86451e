/*
 * Runs the ZGain gain, copy and mix kernels on small buffers with hand-computed results and on
 * seeded random ones. The GainKernels fixture repeats its tests for both values of Create's flag,
 * so one set of expected numbers binds both classes. The ZGainAV tests instead drive a scalar and
 * a vector object side by side on equal inputs and compare what each leaves in its buffers, within
 * a tolerance in general and exactly for ramps with equal ends. Many kernels overwrite their
 * input, so buffers are rebuilt wherever a check needs the original samples.
 */
#include "dsp_test_util.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/ZGainAV.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace dsptest;
using orvel::ZBuffer;
using orvel::ZGain;

namespace
{

// Every test of the kernels' behaviour runs on the scalar class and on the one Create(false) gives.
class GainKernels : public ::testing::TestWithParam<bool>
{
protected:
    // True asks Create for the scalar class. gtest builds a new fixture object for each test, so
    // no kernel object is shared between tests.
    std::unique_ptr<ZGain> mGain{ZGain::Create(GetParam())};
};

// The suffix shows in a failing test's name which flag was used. "Vector" means whatever
// Create(false) returns, which is required to be ZGainAV only where Supported() is true.
INSTANTIATE_TEST_SUITE_P(ScalarAndVector, GainKernels, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Scalar" : "Vector"; });

TEST(ZGainCreate, EveryProcessorTypeGetsWorkingKernels)
{
    // This processor reports SSE2; the kernels must exist for it, as the vector class where it runs.
    std::unique_ptr<ZGain> gain(ZGain::Create(false));
    // ASSERT rather than EXPECT, because the test must stop here on null: the lines below call
    // through the pointer.
    ASSERT_NE(gain, nullptr);
    if (orvel::ZGainAV::Supported())
    {
        EXPECT_STREQ(gain->Name(), "ZGainAV");
    }
    std::unique_ptr<ZGain> scalar(ZGain::Create(true));
    EXPECT_STREQ(scalar->Name(), "ZGain");
}

TEST_P(GainKernels, ConstantGainInPlaceCopyAndMix)
{
    BufferPtr b = MakeBuffer({1, -2, 4});
    mGain->Gain(b.get(), 0.5f);
    EXPECT_EQ(Values(b), (std::vector<float>{0.5f, -1, 2}));
    // The call above has already halved b, so it is rebuilt; a second pass over the old contents
    // would peak at 1 instead of 2.
    b = MakeBuffer({1, -2, 4});
    EXPECT_EQ(mGain->GainWithMax(b.get(), 0.5f), 2.0f);

    BufferPtr src = MakeBuffer({1, 1}), dst = MakeBuffer({0.5f, -2});
    mGain->Mix(src.get(), 2.0f, dst.get());
    // Mix adds to what the destination holds: 0.5 + 1 * 2 = 2.5 and -2 + 1 * 2 = 0.
    EXPECT_EQ(Values(dst), (std::vector<float>{2.5f, 0}));
    dst = MakeBuffer({0.5f, -2});
    // The peak is that of the mixed destination, 2.5, not of the scaled source, which would be 2.
    EXPECT_EQ(mGain->MixWithMax(src.get(), 2.0f, dst.get()), 2.5f);

    BufferPtr longer = MakeBuffer({9, 9, 9, 9});
    // The source's count sets the length, so the last two nines stay. The temporary source lives
    // until the end of the full expression, which keeps its raw pointer valid during the call.
    mGain->GainCopy(MakeBuffer({1, 2}).get(), 3.0f, longer.get());
    EXPECT_EQ(Values(longer), (std::vector<float>{3, 6, 9, 9}));
}

TEST_P(GainKernels, RampRunsFromTheFirstGainToTheLast)
{
    BufferPtr b = Filled(5, 1.0f);
    // Sample i gets first + i * (last - first) / (n - 1), here steps of 1 / 4, so the last sample
    // receives the end gain itself.
    mGain->Gain(b.get(), 0.0f, 1.0f);
    std::vector<float> expected{0, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(Data(b)[i], expected[i], 1e-7f);

    BufferPtr one = Filled(1, 2.0f);
    // With a single sample n - 1 is zero and there is no step to take; the first gain applies, 2 *
    // 0.5 = 1, and not the last, which would give 16.
    EXPECT_EQ(mGain->GainWithMax(one.get(), 0.5f, 8.0f), 1.0f);
    EXPECT_EQ(Data(one)[0], 1.0f);
}

TEST_P(GainKernels, MaxPassesOverNaNAndSilenceGivesZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN comes first so that a maximum seeded from the first sample, or one that lets a NaN
    // through a comparison, would show. The peak is of magnitudes, hence 3 for -3.
    BufferPtr b = MakeBuffer({nan, -3.0f, 1.0f});
    EXPECT_EQ(mGain->GainWithMax(b.get(), 1.0f), 3.0f);
    BufferPtr silent = Filled(9, 0.0f);
    EXPECT_EQ(mGain->GainWithMax(silent.get(), 5.0f), 0.0f);
}

TEST_P(GainKernels, MinMaxStartFromPlusAndMinusOneHundred)
{
    // The zeros show that the kernel ignores what the caller passes in: a minimum continued from 0
    // would stay 0 and never become 0.1.
    float min = 0, max = 0;
    BufferPtr b = MakeBuffer({0.1f, 0.2f, 0.3f});
    mGain->GainWithMinMax(b.get(), 1.0f, min, max);
    EXPECT_EQ(min, 0.1f);
    EXPECT_EQ(max, 0.3f);
    BufferPtr big = MakeBuffer({250.0f});
    mGain->GainWithMinMax(big.get(), 1.0f, min, max);
    // 250 does not undercut the starting minimum of 100, so 100 comes back although no sample has
    // that value. It also shows a fresh start, since min still held 0.1 from the call before.
    EXPECT_EQ(min, 100.0f);
    EXPECT_EQ(max, 250.0f);
}

TEST_P(GainKernels, OffsetFormsTouchOnlyTheirStretch)
{
    BufferPtr dst = Filled(20, 1.0f);
    // The four source samples land on 10 to 13, giving 1 + 1 = 2 up to 1 + 4 = 5; every other
    // sample must still be 1.
    mGain->MixOffset(MakeBuffer({1, 2, 3, 4}).get(), 1.0f, dst.get(), 10);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Data(dst)[i], i >= 10 && i < 14 ? 1.0f + float(i - 9) : 1.0f) << i;

    BufferPtr src = MakeBuffer({1, 2, 3, 4, 5}), gains = MakeBuffer({10, 20, 30, 40, 50});
    BufferPtr out = Filled(6, -1.0f);
    mGain->GainCopy(src.get(), gains.get(), out.get(), 1, 3, 2, 2);
    // Two products are written from index 3 on. The -1 values on either side show that neither the
    // samples before the stretch nor the one after it are touched.
    EXPECT_EQ(Values(out), (std::vector<float>{-1, -1, -1, 60, 120, -1}));
}

// The dot product leaves the products in its first buffer and returns their sum; the mixing forms
// with a count stop there, whatever the source's own count.
TEST_P(GainKernels, DotProductAndCountedMixes)
{
    // 1 + 4 + 9 + ... + 81 = 285 (n(n+1)(2n+1)/6 for n = 9), exact in single precision.
    BufferPtr a = MakeBuffer({1, -2, 3, -4, 5, -6, 7, -8, 9});
    // The same buffer serves as both factors and as the store for the products, so a sample must
    // be read for both roles before its square replaces it.
    EXPECT_EQ(mGain->DotProduct(a.get(), a.get(), 9), 285.0f);
    EXPECT_EQ(Values(a), (std::vector<float>{1, 4, 9, 16, 25, 36, 49, 64, 81}));
    // Only the first n products count: 2*1 + 3*2 + 4*3 = 20; the rest of a stays.
    a = MakeBuffer({1, 2, 3, 4, 5});
    EXPECT_EQ(mGain->DotProduct(a.get(), MakeBuffer({2, 3, 4, 100, 100}).get(), 3), 20.0f);
    EXPECT_EQ(Values(a), (std::vector<float>{2, 6, 12, 4, 5}));

    BufferPtr dst = Filled(6, 1.0f);
    mGain->Mix(MakeBuffer({1, 2, 3, 4, 5, 6}).get(), 2.0f, dst.get(), 4);
    // 1 + 2 * 1 = 3 up to 1 + 2 * 4 = 9; the count of 4 overrides the six samples of the source,
    // so the last two ones stay.
    EXPECT_EQ(Values(dst), (std::vector<float>{3, 5, 7, 9, 1, 1}));
    dst = Filled(6, 1.0f);
    mGain->Mix(MakeBuffer({1, 2, 3, 4, 5, 6}).get(), MakeBuffer({1, 0, -1, 2, 2, 2}).get(), dst.get(), 5);
    // Each sample has its own gain: 1 + 3 * -1 = -2 and 1 + 5 * 2 = 11, while the sixth sample
    // lies past the count and stays 1.
    EXPECT_EQ(Values(dst), (std::vector<float>{2, 1, -2, 9, 11, 1}));
}

TEST_P(GainKernels, SourceAndDestinationMayBeTheSameBuffer)
{
    // Eleven samples are no multiple of four or eight, so index 10, the one checked, falls in the
    // remainder after the full groups.
    BufferPtr b = MakeBuffer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    mGain->GainCopy(b.get(), 2.0f, b.get());
    EXPECT_EQ(Data(b)[10], 22.0f);
    mGain->Mix(b.get(), 1.0f, b.get());
    EXPECT_EQ(Data(b)[10], 44.0f);
    // One buffer is source, gains and destination at once: the last sample becomes 44 + 44 * 44 =
    // 1980, the largest of all, and each must be read in full before it is written.
    EXPECT_EQ(mGain->MixWithMax(b.get(), b.get(), b.get()), 44.0f * 44.0f + 44.0f);
}

TEST_P(GainKernels, DecibelConversionsStopAtTheirFloor)
{
    BufferPtr p = MakeBuffer({1.0f, 0.001f, 0.0f, -1.0f});
    // Power converts as 10 * log10(p), so 0.001 gives -30. Zero and negative powers have no
    // logarithm and take the default floor of -96.
    mGain->PowerToDB(p.get());
    EXPECT_NEAR(Data(p)[0], 0.0f, 1e-6f);
    EXPECT_NEAR(Data(p)[1], -30.0f, 1e-4f);
    EXPECT_EQ(Data(p)[2], -96.0f);
    EXPECT_EQ(Data(p)[3], -96.0f);

    BufferPtr f = MakeBuffer({1e-13f, 1.0f});
    // 1e-13 would be -130 dB, below even the lower floor passed here, so the result is that floor
    // exactly.
    mGain->PowerToDB(f.get(), -120.0f);
    EXPECT_EQ(Data(f)[0], -120.0f);

    BufferPtr a = MakeBuffer({0.5f, -0.5f, 1e-6f});
    // Amplitude converts as 20 * log10(a), so 0.5 gives -6.02. The sign is not dropped: -0.5 goes
    // to the floor, as does 1e-6, which would be -120 dB.
    mGain->ConvertToDB(a.get());
    EXPECT_NEAR(Data(a)[0], -6.0206f, 1e-4f);
    EXPECT_EQ(Data(a)[1], -96.0f);
    EXPECT_EQ(Data(a)[2], -96.0f);
}

// The vector kernels against the scalar ones on random data, over lengths that leave vector tails.
TEST(ZGainAV, MatchesTheScalarKernels)
{
    // GTEST_SKIP returns from the test, so on a processor without support the vector object below
    // is never constructed.
    if (!orvel::ZGainAV::Supported())
        GTEST_SKIP() << "no vector unit for the kernels";
    orvel::ZGainAV vector;
    std::unique_ptr<ZGain> scalar(ZGain::Create(true));

    using Kernel = std::function<float(const ZGain&, ZBuffer*, ZBuffer*, ZBuffer*)>;
    // Each entry fits one kernel to a common signature: s is the source, k the per-sample gains, d
    // the destination. Kernels without a result return 0, which makes the comparison of maxima
    // hold trivially for them.
    const struct
    {
        const char* name;
        Kernel run;
    } kKernels[] = {
        {"Gain",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer*)
         {
             g.Gain(s, 0.97f);
             return 0.0f;
         }},
        {"Gain buf",
         [](const ZGain& g, ZBuffer* s, ZBuffer* k, ZBuffer*)
         {
             g.Gain(s, k);
             return 0.0f;
         }},
        {"Gain ramp",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer*)
         {
             g.Gain(s, 0.0f, 0.923f);
             return 0.0f;
         }},
        {"GainCopy",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer* d)
         {
             g.GainCopy(s, 0.97f, d);
             return 0.0f;
         }},
        {"GainCopy buf",
         [](const ZGain& g, ZBuffer* s, ZBuffer* k, ZBuffer* d)
         {
             g.GainCopy(s, k, d);
             return 0.0f;
         }},
        {"GainCopy ramp",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer* d)
         {
             g.GainCopy(s, 0.0f, 0.923f, d);
             return 0.0f;
         }},
        {"Mix",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer* d)
         {
             g.Mix(s, 0.97f, d);
             return 0.0f;
         }},
        {"Mix buf",
         [](const ZGain& g, ZBuffer* s, ZBuffer* k, ZBuffer* d)
         {
             g.Mix(s, k, d);
             return 0.0f;
         }},
        {"Mix ramp",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer* d)
         {
             g.Mix(s, 0.0f, 0.923f, d);
             return 0.0f;
         }},
        {"GainWithMax",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer*) { return g.GainWithMax(s, 0.97f); }},
        {"GainWithMax buf",
         [](const ZGain& g, ZBuffer* s, ZBuffer* k, ZBuffer*) { return g.GainWithMax(s, k); }},
        {"GainWithMax ramp",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer*) { return g.GainWithMax(s, 0.0f, 0.923f); }},
        {"GainCopyWithMax",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer* d) { return g.GainCopyWithMax(s, 0.97f, d); }},
        {"GainCopyWithMax buf",
         [](const ZGain& g, ZBuffer* s, ZBuffer* k, ZBuffer* d) { return g.GainCopyWithMax(s, k, d); }},
        {"GainCopyWithMax ramp", [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer* d)
         { return g.GainCopyWithMax(s, 0.0f, 0.923f, d); }},
        {"MixWithMax",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer* d) { return g.MixWithMax(s, 0.97f, d); }},
        {"MixWithMax buf",
         [](const ZGain& g, ZBuffer* s, ZBuffer* k, ZBuffer* d) { return g.MixWithMax(s, k, d); }},
        {"MixWithMax ramp",
         [](const ZGain& g, ZBuffer* s, ZBuffer*, ZBuffer* d) { return g.MixWithMax(s, 0.0f, 0.923f, d); }},
    };
    // Against groups of eight: 1 and 7 are remainder only, 8 and 5000 leave none, 33 and 1001
    // leave one sample.
    for (unsigned long n : {1ul, 7ul, 8ul, 33ul, 1001ul, 5000ul})
    {
        for (const auto& kernel : kKernels)
        {
            SCOPED_TRACE(testing::Message() << kernel.name << ", " << n << " samples");
            BufferPtr gains = Random(n, 1, 0.0f, 2.0f);
            // Equal seeds give equal contents, so both kernels start from the same data. The
            // buffers are made anew for every entry because the in-place kernels change them.
            BufferPtr srcA = Random(n, 2), srcB = Random(n, 2);
            BufferPtr dstA = Random(n, 3), dstB = Random(n, 3);
            float maxA = kernel.run(*scalar, srcA.get(), gains.get(), dstA.get());
            float maxB = kernel.run(vector, srcB.get(), gains.get(), dstB.get());
            // The in-place forms leave their result in the source and the copy and mix forms in
            // the destination, so both are compared for every entry.
            EXPECT_TRUE(srcA->IsApproxEqual(srcB.get(), 1e-6f));
            EXPECT_TRUE(dstA->IsApproxEqual(dstB.get(), 1e-6f));
            EXPECT_NEAR(maxA, maxB, 1e-6f);
        }
    }
}

// A ramp whose two ends are the same gain (an output gain held from one buffer to the next) gives the
// scalar kernel's bits, also for a held -0 and for signed zeros in the samples.
TEST(ZGainAV, HeldRampsGiveTheScalarKernelsBits)
{
    if (!orvel::ZGainAV::Supported())
        GTEST_SKIP() << "no vector unit for the kernels";
    orvel::ZGainAV vector;
    std::unique_ptr<ZGain> scalar(ZGain::Create(true));
    // A held zero gain still has a sign that reaches the output: -0 times a positive sample is -0,
    // and times a negative one is +0.
    for (float g : {0.97f, 1.0f, -2.5f, 0.0f, -0.0f})
        for (unsigned long n : {1ul, 2ul, 9ul, 512ul})
        {
            SCOPED_TRACE(testing::Message() << "gain " << g << ", " << n << " samples");
            BufferPtr a = Random(n, 4), b = Random(n, 4), da = Random(n, 5), db = Random(n, 5);
            for (ZBuffer* buffer : {a.get(), b.get()})
            {
                // Sample 0 is set to -0 and sample 1 to +0 so that each gain meets both; a
                // one-sample buffer has room only for the first.
                buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = -0.0f;
                if (n > 1)
                    buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[1] = 0.0f;
            }
            // Mix comes before Gain because Gain overwrites a and b, and the mix has to read the
            // samples with the zeros planted above.
            scalar->Mix(a.get(), g, g, da.get());
            vector.Mix(b.get(), g, g, db.get());
            scalar->Gain(a.get(), g, g);
            vector.Gain(b.get(), g, g);
            const float* x = a->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            const float* y = b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            const float* dx = da->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            const float* dy = db->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long i = 0; i < n; i++)
            {
                // Float equality treats -0 and +0 as equal, so the sign bit needs its own check
                // beside the value.
                EXPECT_EQ(std::signbit(x[i]), std::signbit(y[i])) << "sample " << i;
                EXPECT_EQ(x[i], y[i]) << "sample " << i;
                EXPECT_EQ(std::signbit(dx[i]), std::signbit(dy[i])) << "mixed sample " << i;
                EXPECT_EQ(dx[i], dy[i]) << "mixed sample " << i;
            }
        }
}

TEST(ZGainDebug, SelfTestPassesAndBenchmarksRun)
{
    for (unsigned long count : {1ul, 9ul, 100ul})
        EXPECT_NO_THROW(ZGain::Test(count)) << count;
    // The benchmarks are only required to return; nothing is asserted about their timings.
    ZGain::BenchmarkSolo(64, 2, false);
    ZGain::Benchmark(64, 2);
}

} // namespace
