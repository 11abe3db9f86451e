// Material at another rate than the device's, on the dummy device with its rate fixed as a JACK
// server's is: the driver converts the host's rate to the device's through the editor's converter, so
// the device plays the material at its own speed (what soxr makes of it, within the converter's
// error), the sample position counts the material's frames, and the audio thread neither allocates
// nor waits on a lock while converting.
#include "editor/driver/rur_driver_src.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_driver_preview.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/sox_rate.h"
#include "tests/support/realtime_probe.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace driver_test;

namespace
{
constexpr int32_t kDeviceFrames = 256;
constexpr double kPi = 3.14159265358979323846;

// The material: one second of a 330 Hz tone on the left and a 1 kHz tone on the right, both at half
// scale, as 16-bit stereo frames at `sMaterialRate`.
std::vector<int16_t> sMaterial;
double sMaterialRate = 48000.0;

void MakeMaterial(double rate)
{
    sMaterialRate = rate;
    const auto frames = size_t(rate);
    sMaterial.assign(2 * frames, 0);
    for (size_t i = 0; i < frames; ++i)
    {
        sMaterial[2 * i] = int16_t(std::lround(16384.0 * std::sin(2.0 * kPi * 330.0 * double(i) / rate)));
        sMaterial[2 * i + 1] = int16_t(std::lround(16384.0 * std::sin(2.0 * kPi * 1000.0 * double(i) / rate)));
    }
}

// The preview engine's fill: the material from `position`, silence past its end.
void FillMaterial(int32_t position, int32_t frames, Ptr destination)
{
    auto* out = reinterpret_cast<int16_t*>(destination);
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const size_t at = 2 * (size_t(position) + size_t(i)) + size_t(c);
            out[2 * i + c] = at < sMaterial.size() ? sMaterial[at] : 0;
        }
}

template <typename F> F Control(const char* name)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
    F f = reinterpret_cast<F>(CFBundleGetFunctionPointerForName(gASIODrivers[kTamsin].bundle, s));
    CFRelease(s);
    return f;
}

struct RateCase
{
    double material;
    double device;
};

class DriverConversionTest : public DriverTest, public ::testing::WithParamInterface<RateCase>
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ThePreferences().gRTSRCQuality = 5;
        TamsinDummySetup s;
        s.rate = GetParam().device;
        s.fixedRate = 1;
        s.preferredSize = kDeviceFrames;
        Configure(s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        mCycle = Control<TamsinDummyCycleFn>("TamsinDummyCycle");
        ASSERT_NE(mCycle, nullptr);
        ThePlayback().soundOut.dbIncSize = 0;
        ThePlayback().soundOut.gTimeToStop = 0;
        ThePlayback().preview.gGAPBEngine = 0;
        ThePlayback().driverPlay.gRate = 1.0f;
    }
    void TearDown() override
    {
        APE_Stop(0);
        ThePlayback().preview.gGAPBEngine = 0;
        DriverTest::TearDown();
    }
    TamsinDummyCycleFn mCycle = nullptr;
};

TEST_P(DriverConversionTest, TheDevicePlaysTheMaterialAtItsOwnSpeedAsSoxrConvertsIt)
{
    const RateCase rates = GetParam();
    MakeMaterial(rates.material);
    const double ratio = rates.device / rates.material;
    APE_Setup(rates.material, 2, 2, FillMaterial, nullptr);
    // The host's rate is the material's; the device's stays.
    double hostRate = 0;
    gASIODrivers[kTamsin].entry.getSampleRate(&hostRate);
    EXPECT_EQ(hostRate, rates.material);
    // The output from the conversion's start: one idle cycle first (the start sends its first block into
    // the half the last switch asked for), then the material and half a second more, cycle by cycle on
    // a thread of its own with the probe armed. Output k of the device is then the host's stream at
    // instant k / ratio, the conversion's first frame being instant 0.
    const auto cycles = size_t(std::ceil(1.5 * rates.device / kDeviceFrames));
    std::vector<float> left((cycles + 1) * kDeviceFrames), right((cycles + 1) * kDeviceFrames);
    float* idleOut[2] = {left.data(), right.data()};
    ASSERT_EQ(mCycle(kDeviceFrames, nullptr, idleOut), 1);
    ASSERT_EQ(APE_Start(0), 1);
    int64_t startPosition = 0, stamp = 0;
    gASIODrivers[kTamsin].entry.getSamplePosition(&startPosition, &stamp);

    realtime_probe::Counts counts;
    std::thread audio(
        [&]
        {
            realtime_probe::Arm();
            for (size_t i = 0; i < cycles; ++i)
            {
                float* out[2] = {left.data() + (i + 1) * kDeviceFrames, right.data() + (i + 1) * kDeviceFrames};
                mCycle(kDeviceFrames, nullptr, out);
            }
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);

    // The sample position counts the material's frames: 1.5 s of the device's cycles are 1.5 s of
    // the material's frames, within the buffer or two the host runs ahead of the device.
    int64_t position = 0;
    gASIODrivers[kTamsin].entry.getSamplePosition(&position, &stamp);
    const double expected = double(cycles * kDeviceFrames) / ratio;
    EXPECT_NEAR(double(position - startPosition), expected, 3.0 * kDeviceFrames);

    // Where the material lies in what was played: the host frame s of the converters' input that
    // holds its frame 0 (the converters' priming, the idle switch and the host's own buffer come
    // before it, and the start's first block is lost to the switch that follows it: s may be below 0). Found against the tones themselves between 0.4 and 0.6 s of the output, where they
    // play whatever s is; s is unique within the tones' common period of 0.1 s.
    auto misfit = [&](int64_t shift)
    {
        double sum = 0.0;
        for (auto k = size_t(0.4 * rates.device); k < size_t(0.6 * rates.device); k += 97)
        {
            const double t = (double(k) / ratio - double(shift)) / rates.material;
            sum += std::pow(left[k] - 0.5 * std::sin(2.0 * kPi * 330.0 * t), 2) +
                   std::pow(right[k] - 0.5 * std::sin(2.0 * kPi * 1000.0 * t), 2);
        }
        return sum;
    };
    int64_t shift = -2000;
    for (int64_t candidate = -2000; candidate <= 2200; ++candidate)
        if (misfit(candidate) < misfit(shift))
            shift = candidate;
    ASSERT_LT(misfit(shift), 1e-4) << "the material is not in the output at its own speed";
    const auto silentHostFrames = size_t(std::max<int64_t>(shift, 0));
    const std::vector<float> reference = sox_rate::Convert(sMaterial, rates.material, rates.device, shift);
    if (reference.empty())
        GTEST_SKIP() << "sox did not run";
    // The output up to the material's end compared with soxr's, the material's last 20 ms aside (the
    // two converters treat the silence after it alike, but its edge is where they differ most).
    const auto materialEnd = size_t(double(shift + int64_t(sMaterial.size() / 2)) * ratio);
    ASSERT_LE(materialEnd, left.size());
    ASSERT_LE(2 * materialEnd, reference.size());
    double worst = 0.0, energy = 0.0, error = 0.0;
    const auto edge = size_t(0.02 * rates.device);
    // The start fades the first 64 frames in, which soxr's input does not: the comparison begins 20 ms on.
    for (size_t i = size_t(double(silentHostFrames) * ratio) + edge; i + edge < materialEnd; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double got = c == 0 ? left[i] : right[i];
            const double want = reference[2 * i + size_t(c)];
            worst = std::max(worst, std::fabs(got - want));
            energy += want * want;
            error += (got - want) * (got - want);
        }
    // Both converters keep these tones' gain and phase to millionths: what is left is their stop bands'
    // and the floats' rounding, 100 dB and more below the signal, every sample within 2e-5 of full scale.
    EXPECT_LT(10.0 * std::log10(error / energy), -100.0);
    EXPECT_LT(worst, 2e-5);
    // After the material, silence (its converted tail aside).
    for (size_t i = materialEnd + edge; i < left.size(); ++i)
        ASSERT_LT(std::fabs(left[i]) + std::fabs(right[i]), 1e-3f) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, DriverConversionTest,
                         ::testing::Values(RateCase{48000.0, 96000.0}, RateCase{44100.0, 96000.0},
                                           RateCase{96000.0, 44100.0}),
                         [](const ::testing::TestParamInfo<RateCase>& c)
                         {
                             return std::to_string(long(c.param.material)) + "On" +
                                    std::to_string(long(c.param.device));
                         });

// At the SRC Quality setting's default step (3) the material plays at its own level: its tones at half
// scale (16384 / 32768) have an RMS level of 0.5 / sqrt(2) = 0.3535534 each, and the device's output
// between 0.4 and 0.6 s, where the material plays whatever the converters' delay (a whole number of
// both tones' periods: 66 of 330 Hz, 200 of 1 kHz), has that level within 0.01 dB.
TEST_P(DriverConversionTest, TheMaterialPlaysAtItsOwnLevelAtTheDefaultQuality)
{
    const RateCase rates = GetParam();
    ThePreferences().gRTSRCQuality = 3;
    MakeMaterial(rates.material);
    APE_Setup(rates.material, 2, 2, FillMaterial, nullptr);
    double hostRate = 0;
    gASIODrivers[kTamsin].entry.getSampleRate(&hostRate);
    ASSERT_EQ(hostRate, rates.material);
    const auto cycles = size_t(std::ceil(0.7 * rates.device / kDeviceFrames));
    std::vector<float> left((cycles + 1) * kDeviceFrames), right((cycles + 1) * kDeviceFrames);
    float* idleOut[2] = {left.data(), right.data()};
    ASSERT_EQ(mCycle(kDeviceFrames, nullptr, idleOut), 1);
    ASSERT_EQ(APE_Start(0), 1);
    for (size_t i = 0; i < cycles; ++i)
    {
        float* out[2] = {left.data() + (i + 1) * kDeviceFrames, right.data() + (i + 1) * kDeviceFrames};
        ASSERT_EQ(mCycle(kDeviceFrames, nullptr, out), 1);
    }
    const auto from = size_t(0.4 * rates.device), count = size_t(0.2 * rates.device);
    ASSERT_LE(from + count, left.size());
    for (const std::vector<float>* channel : {&left, &right})
    {
        double sum = 0.0;
        for (size_t k = from; k < from + count; ++k)
            sum += double((*channel)[k]) * double((*channel)[k]);
        const double rms = std::sqrt(sum / double(count));
        EXPECT_NEAR(20.0 * std::log10(rms / (0.5 / std::sqrt(2.0))), 0.0, 0.01)
            << (channel == &left ? "left" : "right") << " RMS " << rms;
    }
}

// A tape-style scrub sets rates that follow the mouse: on a device whose rate is fixed they are not
// converted (the scrub plays at the rate in place), and once it ends a rate is converted again.
// Recording at the host's rate through a conversion: the device's inputs (a 1 kHz tone at half scale
// at the device's rate) reach the host's input halves converted to the host's rate, a tone of the same
// frequency and level there, continuous from switch to switch. Each switch's input half is read
// after the cycle that ran it (the idle switch names its half in gASIOWhichBuffer); the cycles are
// short enough that none runs two.
TEST_P(DriverConversionTest, TheInputsReachTheHostAtItsRate)
{
    const RateCase rates = GetParam();
    ASIODriverRecord& r = gASIODrivers[kTamsin];
    ASSERT_EQ(r.entry.setSampleRate(rates.material), kASIOOK);
    const int32_t b = r.bufferSize;
    // Cycles of 64 frames: fewer host frames than one switch takes, so that a cycle runs one at most.
    constexpr int32_t n = kDeviceFrames / 4;
    std::vector<float> tone(n), other(n, 0.0f);
    const float* in[2] = {tone.data(), other.data()};
    std::vector<double> heard;
    int64_t last = 0, stamp = 0;
    r.entry.getSamplePosition(&last, &stamp);
    const auto cycles = size_t(1.0 * rates.device / n);
    for (size_t i = 0; i < cycles; ++i)
    {
        for (int32_t k = 0; k < n; ++k)
            tone[size_t(k)] = float(0.5 * std::sin(2.0 * kPi * 1000.0 * double(int64_t(i) * n + k) / rates.device));
        ASSERT_EQ(mCycle(n, in, nullptr), 1);
        int64_t position = 0;
        r.entry.getSamplePosition(&position, &stamp);
        ASSERT_LE(position - last, b);
        if (position - last == b)
        {
            const auto* half =
                static_cast<const int32_t*>(r.bufferInfos[r.outputBuffers].buffers[ThePlayback().driverPlay.gASIOWhichBuffer.load()]);
            for (int32_t k = 0; k < b; ++k)
                heard.push_back(double(half[k]) / 2147483648.0);
        }
        last = position;
    }
    ASSERT_GT(heard.size(), size_t(0.5 * rates.material)) << "too few switches were read back";
    // The tone at the host's rate from 0.1 s on (past the converters' start), at the phase that fits.
    const auto from = size_t(0.1 * rates.material);
    double bestPhase = 0.0, bestMisfit = -1.0;
    for (int step = 0; step < 3600; ++step)
    {
        const double phase = 2.0 * kPi * step / 3600.0;
        double m = 0.0;
        for (size_t k = from; k < heard.size(); k += 13)
            m += std::pow(heard[k] - 0.5 * std::sin(2.0 * kPi * 1000.0 * double(k) / rates.material + phase), 2);
        if (bestMisfit < 0.0 || m < bestMisfit)
        {
            bestMisfit = m;
            bestPhase = phase;
        }
    }
    double worst = 0.0;
    for (size_t k = from; k < heard.size(); ++k)
        worst = std::max(worst, std::fabs(heard[k] - 0.5 * std::sin(2.0 * kPi * 1000.0 * double(k) / rates.material +
                                                                    bestPhase)));
    // The phase is found to a tenth of a degree: 0.5 x 2 pi / 3600 = 9e-4 of full scale at most.
    EXPECT_LT(worst, 1e-3);
}

class DriverScrubConversionTest : public DriverConversionTest
{
};

TEST_P(DriverScrubConversionTest, ATapeScrubsRatesAreNotConverted)
{
    const RateCase rates = GetParam();
    ASIODriverRecord& r = gASIODrivers[kTamsin];
    ASSERT_EQ(r.entry.setSampleRate(rates.material), kASIOOK);
    double hostRate = 0;
    r.entry.getSampleRate(&hostRate);
    ASSERT_EQ(hostRate, rates.material);
    ThePlayback().driverPlay.gASIOScrub = 1;
    EXPECT_EQ(r.entry.setSampleRate(rates.material * 1.37), kASIOOK);
    r.entry.getSampleRate(&hostRate);
    EXPECT_EQ(hostRate, rates.material);
    ThePlayback().driverPlay.gASIOScrub = 0;
    EXPECT_EQ(r.entry.setSampleRate(32000.0), kASIOOK);
    r.entry.getSampleRate(&hostRate);
    EXPECT_EQ(hostRate, 32000.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, DriverScrubConversionTest, ::testing::Values(RateCase{44100.0, 96000.0}),
                         [](const ::testing::TestParamInfo<RateCase>&) { return std::string("44100On96000"); });

// The converter the driver plays and records through keeps a tone's level at every SRC Quality step:
// tones of amplitude 0.25 (-12.04 dBFS) well inside the pass band, converted in the driver's blocks of
// 256 inputs between the common rates, come out with the RMS level of a sine of that amplitude,
// 0.25 / sqrt(2) = 0.1767767, within 0.01 dB. The RMS is taken over one second of output after the
// converter's start, a whole number of the tone's periods at the output rate (f Hz over R samples at
// R Hz: f whole periods), where a sine's mean square is exactly A^2 / 2. From step 3 on (the default)
// the pass band holds 10 and 18 kHz as well; the fewer taps of steps 1 and 2 begin to roll off there.
TEST(DriverConverterLevel, ATonesLevelIsKeptAtEverySRCQuality)
{
    struct Rates
    {
        double in, out;
    } rates[] = {{44100, 48000}, {96000, 48000}, {48000, 44100}, {48000, 96000}};
    constexpr double kAmplitude = 0.25;
    const double expectedRms = kAmplitude / std::sqrt(2.0);
    constexpr int32_t kBlock = 256;
    const TamsinRateConverter& converter = RUR_DriverRateConverter();
    for (int32_t quality = 1; quality <= 5; ++quality)
        for (const Rates& r : rates)
            for (double frequency : {200.0, 1000.0, 5000.0, 10000.0, 18000.0})
            {
                if (frequency > 5000.0 && quality < 3)
                    continue;
                SCOPED_TRACE(testing::Message() << "SRC quality " << quality << ", " << r.in << " -> " << r.out
                                                << " Hz, " << frequency << " Hz");
                void* c = converter.make(quality, r.out / r.in, kBlock);
                ASSERT_NE(c, nullptr);
                // Two seconds of the tone; the second from 0.5 s of output on is measured.
                const auto inFrames = size_t(2.0 * r.in);
                std::vector<float> out, block(kBlock), made(size_t(std::ceil(kBlock * r.out / r.in)) + 8);
                for (size_t at = 0; at < inFrames; at += kBlock)
                {
                    for (int32_t i = 0; i < kBlock; ++i)
                        block[size_t(i)] = float(kAmplitude * std::sin(2.0 * kPi * frequency * double(at + size_t(i)) / r.in));
                    const int32_t n = converter.convert(c, block.data(), made.data(), kBlock);
                    ASSERT_LE(size_t(n), made.size());
                    out.insert(out.end(), made.begin(), made.begin() + n);
                }
                converter.dispose(c);
                const auto from = size_t(0.5 * r.out), count = size_t(r.out);
                ASSERT_GE(out.size(), from + count);
                double sum = 0.0;
                for (size_t k = from; k < from + count; ++k)
                    sum += double(out[k]) * double(out[k]);
                const double rms = std::sqrt(sum / double(count));
                EXPECT_NEAR(20.0 * std::log10(rms / expectedRms), 0.0, 0.01) << "RMS " << rms;
            }
}

// The SRC Quality setting's five steps, each with more taps, the best the converter's top quality.
TEST(DriverConverterQuality, TheSettingsStepsNameTheConvertersQualities)
{
    const long expected[] = {4, 6, 8, 9, 10};
    for (int32_t q = 1; q <= 5; ++q)
        EXPECT_EQ(RUR_DriverConverterQuality(q), expected[q - 1]) << q;
    EXPECT_EQ(RUR_DriverConverterQuality(0), 4);
    EXPECT_EQ(RUR_DriverConverterQuality(9), 10);
}

} // namespace
