// Set-ups made, used and destroyed on several threads at once: FFTW's planner is shared, so the layer
// must serialise planning while the transforms run in parallel.

#include "platform/vdsp/vdsp.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

TEST(FFTSetupThreads, SetupsOnSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                for (int round = 0; round < 20; ++round)
                {
                    vDSP_Length log2n = 4 + (t + round) % 5;
                    size_t n = size_t(1) << log2n;
                    FFTSetup setup = create_fftsetup(log2n, kFFTRadix2);
                    std::vector<float> re(n / 2, 1.0f), im(n / 2, 1.0f);
                    DSPSplitComplex split = {re.data(), im.data()};
                    fft_zrip(setup, &split, 1, log2n, kFFTDirection_Forward);
                    // All ones: twice the DC sum in realp[0], nothing at half the rate.
                    if (re[0] != 2.0f * float(n) || im[0] != 0.0f)
                        ++failures[t];
                    destroy_fftsetup(setup);
                }
            });
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace
