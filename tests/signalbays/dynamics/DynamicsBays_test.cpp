// The multiband compressor, EQ match and analysis bays, each built from XML in a network between the
// boundary bays of a signal looper and run block by block: their main results against values worked
// out by hand, and the checks every bay must survive (block sizes, channel counts, bad input, copies,
// re-initialisation, presets and host chunks).

#include "signalbays/dynamics/ZAnalysisBay.h"
#include "signalbays/dynamics/ZEQMatchBay.h"
#include "signalbays/dynamics/ZLinPhMBCompressorBay.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "zdsp/common/ZLinPhMultibandCompressor.h"
#include "tests/signalbays/dynamics/dynamics_test_network.h"

#include <cfloat>
#include <complex>
#include <gtest/gtest.h>
#include <random>

using namespace orvel;
using namespace dynamics_test;

namespace
{

const double kTwoPi = 6.283185307179586;

float Sine(double frequency, double amplitude, long i, double rate = 44100.0)
{
    return float(amplitude * std::sin(kTwoPi * frequency * double(i) / rate));
}

// Import index of band parameter p (Ratio, MaxComp, Threshold, Gain, AttackTime, ReleaseTime, Knee) of
// band b in a compressor of `channels` channels.
long BandImport(long channels, long b, long p)
{
    return channels + 7 * b + p;
}

double Peak(const std::vector<float>& v)
{
    double peak = 0.0;
    for (float x : v)
        peak = std::max(peak, double(std::abs(x)));
    return peak;
}

template <typename T> T* Dut(ZSignalBay& net)
{
    return static_cast<T*>(net.FindBay("dut").get());
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Main results

TEST(CompressorBay, EachBandFollowsItsStaticCurve)
{
    // Two bands split at 6000 Hz; left carries a 345 Hz tone (band 0), right an 11971 Hz tone (band 1).
    // Band 0: ratio 4 above a -40 dB threshold (both levels lie above it and its knee), so every dB of
    // input gives 1/4 dB out;
    // band 1: ratio 1, no compression. Stepping the input down 12 dB must step the outputs down by
    // 12 / 4 = 3 dB (band 0) and 12 dB (band 1).
    App app;
    const std::vector<Control> controls = {
        {"Ratio0", 4, 0.05f, 50, BandImport(2, 0, 0)},    {"MaxComp0", 60, 0, 60, BandImport(2, 0, 1)},
        {"Threshold0", -40, -90, 0, BandImport(2, 0, 2)}, {"AttackTime0", 0, 0, 200, BandImport(2, 0, 4)},
        {"ReleaseTime0", 0, 0, 500, BandImport(2, 0, 5)}, {"Ratio1", 1, 0.05f, 50, BandImport(2, 1, 0)},
        {"Threshold1", -80, -90, 0, BandImport(2, 1, 2)}, {"CrossFreq0", 6000, 0, 18250, BandImport(2, 2, 0)}};
    auto net = BuildNetwork(
        app, NetworkXML("class=\"ZLinPhMBCompressorBayClass\" numchannels=\"2\" numbands=\"2\"", 2, controls));
    Engine engine(app, net, 2);
    // The first initialisation put the network's elements to their defaults: set the test's values.
    for (const Control& c : controls)
        Find(*net, c.name.c_str())->SetZFloat(c.value, false, nullptr);
    auto* bay = Dut<ZLinPhMBCompressorBay>(*net);
    // Two compressor blocks of 1024 frames at 44.1 kHz, whatever the pass.
    EXPECT_EQ(net->Latency(), 2048u);

    double amplitude = 0.5;
    // Whole cycles per 512-frame block (4 and 139), so every block measures the same level.
    auto tones = [&](long c, long i) { return Sine(c == 0 ? 4 * 44100.0 / 512 : 139 * 44100.0 / 512, amplitude, i); };
    const long second = 44100;
    auto loud = engine.Run(0, 2 * second, tones, 512);
    amplitude = 0.125;
    auto soft = engine.Run(2 * second, 2 * second, tones, 512);
    const size_t from = size_t(second), to = size_t(2 * second);
    const double band0Step = Db(Rms(loud[0], from, to) / Rms(soft[0], from, to));
    const double band1Step = Db(Rms(loud[1], from, to) / Rms(soft[1], from, to));
    EXPECT_NEAR(band0Step, 3.0, 0.3);
    EXPECT_NEAR(band1Step, 12.0, 0.3);
    // Band 1 uncompressed: the tone passes at its own level.
    EXPECT_NEAR(Db(Rms(soft[1], from, to) / (0.125 / std::sqrt(2.0))), 0.0, 0.3);
    EXPECT_EQ(bay->Compressor(0)->mCrossoverHz[0], 6000.0f);

    // A maximum compression of 6 dB caps band 0's gain change: the loud tone comes out 6 dB down.
    Find(*net, "MaxComp0")->SetZFloat(6.0f, false, nullptr);
    amplitude = 0.5;
    auto capped = engine.Run(4 * second, 2 * second, tones, 512);
    EXPECT_NEAR(Db(Rms(capped[0], from, to) / (0.5 / std::sqrt(2.0))), -6.0, 0.3);
    for (const auto& channel : capped)
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
}

// One band, ratio 4 above -40 dB with a 0.5 dB knee, levels followed at once (attack and release 0),
// on a 1 kHz tone of 0.5 for 40960 frames, then of 0.125. The band level is 10 log10 of the block
// spectrum's energy: mean power - 12.04 dB, so a sine of amplitude A reads 20 log10(A) - 3.01 - 12.04:
// -21.07 dB for 0.5 and -33.11 dB for 0.125. The gain is (1/4 - 1)(level + 40): -14.20 dB and -5.17 dB,
// so the 12 dB step of the input comes out as a 3 dB step. Every pass size gives the same output.
TEST(CompressorBay, EveryPassSizeGivesTheSameCompressionOnTheLevelScaleOfTheBlockSpectrum)
{
    const std::vector<Control> controls = {
        {"Ratio0", 4, 0.05f, 50, BandImport(1, 0, 0)},    {"MaxComp0", 60, 0, 60, BandImport(1, 0, 1)},
        {"Threshold0", -40, -90, 0, BandImport(1, 0, 2)}, {"AttackTime0", 0, 0, 200, BandImport(1, 0, 4)},
        {"ReleaseTime0", 0, 0, 500, BandImport(1, 0, 5)}, {"Knee0", 0.5f, 0.5f, 3, BandImport(1, 0, 6)}};
    const long half = 40960;
    auto tone = [&](long, long i) { return Sine(1000.0, i < half ? 0.5 : 0.125, i); };
    const double loudGain = -0.75 * (Db(0.5) - 15.05 + 40.0), softGain = -0.75 * (Db(0.125) - 15.05 + 40.0);
    std::vector<float> reference;
    for (unsigned long pass : {512ul, 1ul, 64ul, 4096ul})
    {
        App app;
        const char* bay = "class=\"ZLinPhMBCompressorBayClass\" numchannels=\"1\" numbands=\"1\"";
        auto net = BuildNetwork(app, NetworkXML(bay, 1, controls));
        Engine engine(app, net, 1, pass);
        for (const Control& c : controls)
            Find(*net, c.name.c_str())->SetZFloat(c.value, false, nullptr);
        // A block of 1024 frames gathered, then one in the compressor's filter.
        const size_t latency = net->Latency();
        EXPECT_EQ(latency, 2048u) << "pass " << pass;
        auto loud = engine.Run(0, half, tone, pass);
        EXPECT_NEAR(Find(*net, "BandEnergy0")->GetZFloat(), Db(0.5) - 15.05, 0.1) << "pass " << pass;
        auto soft = engine.Run(half, half, tone, pass);
        EXPECT_NEAR(Find(*net, "BandEnergy0")->GetZFloat(), Db(0.125) - 15.05, 0.1) << "pass " << pass;
        std::vector<float> y = loud[0];
        y.insert(y.end(), soft[0].begin(), soft[0].end());
        y.erase(y.begin(), y.begin() + long(latency));
        // Away from the step: the tone's own level plus the gain.
        const double loudOut = Db(Rms(y, 8192, size_t(half) - 4096) / (0.5 / std::sqrt(2.0)));
        const double softOut =
            Db(Rms(y, size_t(half) + 8192, size_t(2 * half) - 4096) / (0.125 / std::sqrt(2.0)));
        EXPECT_NEAR(loudOut, loudGain, 0.1) << "pass " << pass;
        EXPECT_NEAR(softOut, softGain, 0.1) << "pass " << pass;
        EXPECT_NEAR((Db(0.5) + loudOut) - (Db(0.125) + softOut), 3.0, 0.1) << "pass " << pass;
        // Block by block against pass 512, the step included.
        if (reference.empty())
            reference = y;
        for (size_t from = 1024; from + 1024 <= y.size(); from += 1024)
            ASSERT_NEAR(Db(Rms(y, from, from + 1024) / Rms(reference, from, from + 1024)), 0.0, 0.1)
                << "pass " << pass << " frame " << from;
    }
}

// The compressors' block follows the rate's octave (1024 frames at 44.1 kHz, 2048 at 96 kHz): a change of
// rate rebuilds the bay with twice the block, latency and curve length, and a tone below every
// threshold still passes unchanged but for the latency.
TEST(CompressorBay, ARateInAnotherOctaveTakesTheBlockOfThatOctave)
{
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZLinPhMBCompressorBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1, 256);
    auto* bay = Dut<ZLinPhMBCompressorBay>(*net);
    EXPECT_EQ(bay->Latency(), 2048u);
    bay->SetSampleRate(96000.0f);
    EXPECT_EQ(bay->Latency(), 4096u);
    EXPECT_EQ(Find(*net, "NoCompFreqResp")->GetZBuffer()->Count(), 2049u);
    auto tone = [](long, long i) { return Sine(1000.0, 0.01, i, 96000.0); };
    auto out = engine.Run(0, 16384, tone, 256);
    for (long i = 4096 + 2048; i < 16384; i++)
        ASSERT_NEAR(out[0][size_t(i)], tone(0, i - 4096), 2e-4) << i;
}

TEST(CompressorBay, ARoutedPortDrivesItsBandAndTheBandCountSurvivesWriting)
{
    App app;
    // One band with +6 dB of band gain fed through its port: output = 2 x input, delayed.
    const std::vector<Control> controls = {{"Gain0", 6, -12, 12, BandImport(1, 0, 3)}};
    auto original =
        BuildNetwork(app, NetworkXML("class=\"ZLinPhMBCompressorBayClass\" numchannels=\"1\" numbands=\"1\"", 1, controls));
    auto copy = original;
    Engine engine(app, copy, 1);
    // The first initialisation reset the network's band elements; the port follows its element.
    Find(*copy, "Gain0")->SetZFloat(6.0f, false, nullptr);
    auto out = engine.Run(0, 44100, [](long, long i) { return Sine(1000.0, 0.1, i); }, 512);
    EXPECT_NEAR(Db(Rms(out[0], 22050, 44100) / (0.1 / std::sqrt(2.0))), 6.0, 0.2);

    // Written and read back, the bay keeps its band count.
    auto header = Dut<ZLinPhMBCompressorBay>(*copy)->Extract();
    auto again = app.ClassRegistry()->ClassInstance("ZLinPhMBCompressorBayClass", ReadXML(ToText(header)));
    EXPECT_EQ(boost::static_pointer_cast<ZLinPhMBCompressorBay>(again)->NumBands(), 1u);
}

TEST(EQMatchBay, LearnsOneSpectrumAndMatchesAnother)
{
    // Learn white noise; give a reference that is the learned spectrum shaped by G(f): +6 dB below
    // 500 Hz, -6 dB above 4 kHz, a straight line in log frequency between. At 100 % matching with the
    // make-up gain off the filter must apply G: tones at 150 Hz, 1414 Hz (the log midpoint, 0 dB) and
    // 8 kHz come out +6, 0 and -6 dB.
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"2\"", 2, {}));
    Engine engine(app, net, 2);
    Find(*net, "GainComp")->SetDiscrete(0, false, nullptr);
    Find(*net, "MatchingPercent")->SetZFloat(100.0f, false, nullptr);
    Find(*net, "Mode")->SetDiscrete(1, false, nullptr);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    engine.Run(0, 44100 * 3, [&](long, long) { return noise(random); }, 512);
    auto learned = Find(*net, "SaveSpectrum");
    ZBuffer* save = learned->GetZBuffer();
    ASSERT_EQ(save->Count(), 513u);
    EXPECT_GT(save->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[100], 1e-9f);

    auto gain = [](double f)
    {
        if (f <= 500.0)
            return 6.0;
        if (f >= 4000.0)
            return -6.0;
        return 6.0 - 12.0 * std::log2(f / 500.0) / 3.0;
    };
    auto reference = Find(*net, "ReferenceType");
    float* r = reference->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float* l = save->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long k = 0; k < 513; k++)
        r[k] = float(double(l[k]) * std::pow(10.0, gain(double(k) * 44100.0 / 1024.0) / 10.0));
    reference->SetZBuffer(reference->GetZBuffer(), false, nullptr);
    Find(*net, "Mode")->SetDiscrete(2, false, nullptr);

    for (double f : {150.0, 1414.2, 8000.0})
    {
        auto out = engine.Run(0, 44100, [&](long, long i) { return Sine(f, 0.25, i); }, 512);
        EXPECT_NEAR(Db(Rms(out[0], 22050, 44100) / (0.25 / std::sqrt(2.0))), gain(f), 1.0) << f;
    }

    // The curve is bounded: a reference 10^8 times the learned spectrum (80 dB) still gives at most 40 dB.
    for (unsigned long k = 0; k < 513; k++)
        r[k] = 0.01f;
    auto* bay = Dut<ZEQMatchBay>(*net);
    std::fill_n(save->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), 513, 1e-10f);
    reference->SetZBuffer(reference->GetZBuffer(), false, nullptr);
    engine.Run(0, 512, [](long, long) { return 0.0f; }, 512);
    EXPECT_EQ(Find(*net, "EQ")->GetZBuffer()->MaxAbs(), ZEQMatchBay::kCurveLimit);
    EXPECT_EQ(bay->BlockSize(), 512u);
}

// A reference given as learning starts, before anything has been learned, meets a learned spectrum
// still at its floor of 1e-12 in every bin: there is nothing to match yet, so the curve stays 0 dB and
// the output is the input (uniform noise of peak 0.25, RMS 0.25 / sqrt(3) = 0.144). The quotient
// against the floor put the curve at its 40 dB limit, and the filtered path, cross-faded in over the
// first block and still in the overlap at the switch to filtering, came out at 14 (+23 dBFS). After
// 3 s of learning the switch to filtering brings a match whose make-up gain keeps the learned power,
// so every block stays within 6 dB of the input's RMS and below full scale.
TEST(EQMatchBay, AReferenceGivenBeforeAnythingIsLearnedNeitherBurstsNorBoosts)
{
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1);
    Find(*net, "MatchingPercent")->SetZFloat(100.0f, false, nullptr);
    Find(*net, "Mode")->SetDiscrete(1, false, nullptr);
    // A pink-like reference: power falling as 1 / (k + 1), inside the element's 1e-12 .. 1.
    auto reference = Find(*net, "ReferenceType");
    float* r = reference->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long k = 0; k < 513; k++)
        r[k] = 1e-5f / float(k + 1);
    reference->SetZBuffer(reference->GetZBuffer(), false, nullptr);

    std::mt19937 random(31);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    const double inputRms = 0.25 / std::sqrt(3.0);
    const float* eq = Find(*net, "EQ")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    long frame = 0;
    auto block = [&]
    {
        auto out = engine.Run(frame, 512, [&](long, long) { return noise(random); }, 512);
        frame += 512;
        return out[0];
    };
    std::vector<float> first = block();
    for (unsigned long k = 0; k < 513; k++)
        ASSERT_EQ(eq[k], 0.0f) << "bin " << k;
    // The first two blocks are the delayed input: 768 frames of silence, then the noise.
    const std::vector<float> second = block();
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_LE(Peak(first), 0.25);
    EXPECT_NEAR(Rms(first, 768, 1024), inputRms, 0.25 * inputRms);
    for (int b = 2; b < 258; b++)
        EXPECT_LE(Peak(block()), 0.25) << "learning block " << b;

    Find(*net, "Mode")->SetDiscrete(2, false, nullptr);
    for (int b = 0; b < 86; b++)
    {
        const std::vector<float> out = block();
        ASSERT_LT(Peak(out), 1.0) << "filtering block " << b;
        ASSERT_NEAR(Db(Rms(out, 0, 512) / inputRms), 0.0, 6.0) << "filtering block " << b;
    }
    for (unsigned long k = 0; k < 513; k++)
        ASSERT_LE(std::abs(eq[k]), ZEQMatchBay::kCurveLimit) << "bin " << k;
}

namespace
{

// The bay learns `signal` (Mode: filtering, then learning, so the learning starts afresh) and returns
// its learned spectrum.
std::vector<float> Learn(Engine& engine, ZSignalBay& net, const std::vector<float>& signal)
{
    Find(net, "Mode")->SetDiscrete(2, false, nullptr);
    engine.Run(0, 512, [](long, long) { return 0.0f; }, 512);
    Find(net, "Mode")->SetDiscrete(1, false, nullptr);
    engine.Run(0, long(signal.size()), [&](long, long i) { return signal[size_t(i)]; }, 512);
    const ZBuffer* save = Find(net, "SaveSpectrum")->GetZBuffer();
    const float* data = const_cast<ZBuffer*>(save)->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    return std::vector<float>(data, data + save->Count());
}

// Pink-ish noise: white noise through three one-pole low-passes in parallel (about -3 dB per octave
// from 10 Hz to 10 kHz).
std::vector<float> PinkNoise(size_t frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> white(-0.5, 0.5);
    std::vector<float> out(frames);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (float& x : out)
    {
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        x = float(0.1 * (b0 + b1 + b2 + w * 0.1848));
    }
    return out;
}

// White noise of variance s^2 learned by the bay reads s^2 times this in every bin: the sum of the
// squares of the 512-point Kaiser window of 70 dB (beta = 0.1102 (70 - 8.7)) over 1024^2, the two
// transform sizes of a block analysis with its forward 1/N.
double BlockNoiseUnit()
{
    const double beta = 0.1102 * (70.0 - 8.7), half = 511.0 / 2.0;
    double squares = 0.0;
    for (int i = 0; i < 512; i++)
    {
        const double x = (double(i) - half) / half;
        const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - x * x)) / std::cyl_bessel_i(0.0, beta);
        squares += w * w;
    }
    return squares / (1024.0 * 1024.0);
}

} // namespace

// The learned spectrum resolves the lowest bins: pink-ish noise learned as it is and through a low
// shelf of +12 dB at 80 Hz (the cookbook's shelf, slope 1) give a full match curve that is the shelf's
// power gain over each bin's band (half a bin either side, weighted 1/f as the noise is) within 0.5 dB
// in every bin from the first (43 Hz at 44.1 kHz) up: 11.0, 5.8, 2.0 dB at 43, 86 and 129 Hz. Blocks of
// 512 samples alone read 10.4 and 7.7 dB at 86 and 129 Hz: their window's main lobe spans some 400 Hz.
TEST(EQMatchBay, TheMatchCurveFollowsALowShelfDownToTheFirstBin)
{
    const double rate = 44100.0, pi = 3.14159265358979323846;
    const double a = std::pow(10.0, 12.0 / 40.0), w0 = 2.0 * pi * 80.0 / rate;
    const double c = std::cos(w0), alpha = std::sin(w0) / 2.0 * std::sqrt(2.0);
    const double root = 2.0 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) + (a - 1) * c + root;
    const double b[3] = {a * ((a + 1) - (a - 1) * c + root) / a0, 2 * a * ((a - 1) - (a + 1) * c) / a0,
                         a * ((a + 1) - (a - 1) * c - root) / a0};
    const double d[2] = {-2 * ((a - 1) + (a + 1) * c) / a0, ((a + 1) + (a - 1) * c - root) / a0};
    auto responseDb = [&](double f)
    {
        const std::complex<double> z = std::polar(1.0, -2.0 * pi * f / rate);
        const double gain = std::abs(b[0] + b[1] * z + b[2] * z * z) / std::abs(1.0 + d[0] * z + d[1] * z * z);
        return 20.0 * std::log10(gain);
    };
    const std::vector<float> noise = PinkNoise(258 * 512, 11);
    std::vector<float> shelved(noise.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < noise.size(); i++)
    {
        const double y = b[0] * noise[i] + b[1] * x1 + b[2] * x2 - d[0] * y1 - d[1] * y2;
        x2 = x1, x1 = noise[i], y2 = y1, y1 = y;
        shelved[i] = float(y);
    }

    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1);
    Find(*net, "MatchingPercent")->SetZFloat(100.0f, false, nullptr);
    const std::vector<float> reference = Learn(engine, *net, shelved);
    Learn(engine, *net, noise);
    auto element = Find(*net, "ReferenceType");
    std::copy(reference.begin(), reference.end(),
              element->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer());
    element->SetZBuffer(element->GetZBuffer(), false, nullptr);
    Find(*net, "Mode")->SetDiscrete(2, false, nullptr);
    engine.Run(0, 512, [](long, long) { return 0.0f; }, 512);
    const float* eq = Find(*net, "EQ")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long k = 1; k <= 512; k++)
    {
        // The shelf's power gain over the bin's band, weighted as the noise's 1/f density.
        double shaped = 0.0, plain = 0.0;
        for (int j = 0; j < 64; j++)
        {
            const double f = (double(k) - 0.5 + (j + 0.5) / 64.0) * rate / 1024.0;
            shaped += std::pow(10.0, responseDb(f) / 10.0) / f;
            plain += 1.0 / f;
        }
        ASSERT_NEAR(eq[k], 10.0 * std::log10(shaped / plain), 0.5) << "bin " << k;
    }
}

// Each learned bin is the mean power of its band (half a bin either side) on the block's scale, for
// content the 512-sample blocks cannot keep apart: a strong 8 Hz tone beside white noise, which leaked
// into the blocks' first four bins 20 to 40 dB above the noise, and noise that falls 6 dB per octave from
// 3.5 Hz (white noise through a leaky integrator, y = 0.9995 y + x), which the blocks read 9 to 11 dB
// high at 43 and 86 Hz. The expected level is the band mean of the power spectral density, worked out
// from the signal's formula, times BlockNoiseUnit; 4 s of noise scatter within 1.5 dB per bin.
TEST(EQMatchBay, TheLearnedSpectrumIsTheBandMeanOfThePowerOnTheBlockScale)
{
    const double rate = 44100.0, pi = 3.14159265358979323846, leak = 0.9995;
    struct Case
    {
        const char* what;
        std::function<float(std::mt19937&, long)> sample;
        std::function<double(double)> density; // power per unit of normalised bandwidth at a frequency
    };
    double state = 0.0;
    const std::vector<Case> cases = {
        {"white noise of variance 0.04/12 and a 0.5 sine at 8 Hz",
         [&](std::mt19937& random, long i)
         {
             return float(std::uniform_real_distribution<double>(-0.1, 0.1)(random) +
                          0.5 * std::sin(2.0 * pi * 8.0 * double(i) / rate));
         },
         [](double) { return 0.04 / 12.0; }},
        {"leaky-integrated white noise",
         [&](std::mt19937& random, long)
         {
             state = leak * state + std::uniform_real_distribution<double>(-0.005, 0.005)(random);
             return float(state);
         },
         [&](double f)
         { return (1e-4 / 12.0) / std::norm(1.0 - leak * std::polar(1.0, -2.0 * pi * f / rate)); }},
    };
    const double unit = BlockNoiseUnit();
    for (const Case& test : cases)
    {
        std::mt19937 random(5);
        state = 0.0;
        std::vector<float> signal(344 * 512);
        for (size_t i = 0; i < signal.size(); i++)
            signal[i] = test.sample(random, long(i));
        App app;
        auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {}));
        Engine engine(app, net, 1);
        const std::vector<float> learned = Learn(engine, *net, signal);
        ASSERT_EQ(learned.size(), 513u);
        double errorSum = 0.0;
        for (unsigned long k = 1; k <= 512; k++)
        {
            double band = 0.0;
            for (int j = 0; j < 64; j++)
                band += test.density((double(k) - 0.5 + (j + 0.5) / 64.0) * rate / 1024.0) / 64.0;
            const double error = 10.0 * std::log10(double(learned[k]) / (band * unit));
            errorSum += error;
            ASSERT_NEAR(error, 0.0, 1.5) << test.what << ", bin " << k;
        }
        EXPECT_NEAR(errorSum / 512.0, 0.0, 0.3) << test.what;
    }
}

// A curve 30 dB up in its 0 Hz bin alone (what a brown-noise or rumbling reference gives: its bin 0
// holds offset and subsonic power) and flat from the first bin up: tones from 43 Hz up pass unchanged,
// within 0.3 dB. The filter is designed on every second bin, each design point spread over the three
// next ones, so a 0 Hz point 30 dB up raised 43, 86, 129 and 172 Hz by 22, 19, 14 and 7 dB; it is
// designed no higher than the curve's first bin.
TEST(EQMatchBay, ABoostAtZeroHertzAloneLeavesTheLowestOctavesAlone)
{
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1);
    Find(*net, "GainComp")->SetDiscrete(0, false, nullptr);
    Find(*net, "MatchingPercent")->SetZFloat(100.0f, false, nullptr);
    auto loaded = Find(*net, "LoadedEQ");
    float* curve = loaded->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    std::fill_n(curve, loaded->GetZBuffer()->Count(), 0.0f);
    curve[0] = 30.0f;
    loaded->SetZBuffer(loaded->GetZBuffer(), false, nullptr);
    engine.Run(0, 512, [](long, long) { return 0.0f; }, 512);
    ASSERT_EQ(Find(*net, "EQ")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0], 30.0f);
    for (double f : {43.07, 86.13, 129.2, 172.3, 1000.0})
    {
        auto out = engine.Run(0, 44100, [&](long, long i) { return Sine(f, 0.1, i); }, 512);
        EXPECT_NEAR(Db(Rms(out[0], 22050, 44100) / (0.1 / std::sqrt(2.0))), 0.0, 0.3) << f << " Hz";
    }
}

// The whole match on the signals that showed the fault: white noise matched at 100 % to a brown-ish
// reference (the same noise through y = 0.9995 y + x: +15 dB in bin 0 over bin 1, then -6 dB per
// octave).
// Tones through the filter, against 1 kHz, follow the reference's density against white's,
// 10 log10(1 / |1 - 0.9995 e^-jw|^2), within 0.5 dB from 500 Hz up and within 3 dB from 63 to 250 Hz:
// the filter's 512 taps smooth this curve, which climbs 27 dB from 1 kHz to
// 43 Hz, by up to 2.5 dB there whatever the analysis. Blocks of 512 alone, with the 0 Hz bin designed as
// it stood, came out 9 to 11 dB high from 63 to 172 Hz.
TEST(EQMatchBay, WhiteNoiseMatchedToABrownReferenceFollowsItDownTo63Hz)
{
    const double rate = 44100.0, pi = 3.14159265358979323846, leak = 0.9995;
    std::mt19937 random(21);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<float> white(258 * 512), brown(258 * 512);
    double state = 0.0;
    for (size_t i = 0; i < white.size(); i++)
    {
        const double x = uniform(random);
        white[i] = float(0.1 * x);
        state = leak * state + 0.01 * x;
        brown[i] = float(state);
    }
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1);
    Find(*net, "GainComp")->SetDiscrete(0, false, nullptr);
    Find(*net, "MatchingPercent")->SetZFloat(100.0f, false, nullptr);
    const std::vector<float> reference = Learn(engine, *net, brown);
    Learn(engine, *net, white);
    auto element = Find(*net, "ReferenceType");
    std::copy(reference.begin(), reference.end(),
              element->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer());
    element->SetZBuffer(element->GetZBuffer(), false, nullptr);
    Find(*net, "Mode")->SetDiscrete(2, false, nullptr);
    engine.Run(0, 512, [](long, long) { return 0.0f; }, 512);

    auto gain = [&](double f)
    {
        auto out = engine.Run(0, 44100, [&](long, long i) { return Sine(f, 0.01, i); }, 512);
        return Db(Rms(out[0], 22050, 44100) / (0.01 / std::sqrt(2.0)));
    };
    auto density = [&](double f)
    { return -10.0 * std::log10(std::norm(1.0 - leak * std::polar(1.0, -2.0 * pi * f / rate))); };
    const double at1k = gain(1000.0);
    for (double f : {63.0, 86.13, 125.0, 172.3, 250.0, 500.0, 2000.0, 8000.0, 16000.0})
        EXPECT_NEAR(gain(f) - at1k, density(f) - density(1000.0), f < 500.0 ? 3.0 : 0.5) << f << " Hz";

    // With the make-up gain the learned white noise keeps its power through the match, to within what
    // the filter cannot follow: the gain is reckoned on the curve, whose lowest bins (up to +27 dB) the
    // filter gives up to 3 dB less, so the noise comes out 2.6 dB low. Reckoned with the 0 Hz bin's
    // boost of 43 dB, which the filter does not give, it came out 12.2 dB low.
    Find(*net, "GainComp")->SetDiscrete(1, false, nullptr);
    auto out = engine.Run(0, long(white.size()), [&](long, long i) { return white[size_t(i)]; }, 512);
    EXPECT_NEAR(Db(Rms(out[0], 44100, white.size()) / Rms(white, 44100 - 768, white.size() - 768)), 0.0, 3.0);
}

// With its soft clip on, a bay's output stays within full scale (the ceiling, 0 dB) from the first
// sample: a naive full-scale 1 kHz square raised 6 dB by the output gain (peaks near 2.0, more where
// the linear-phase filters ring at its edges) starts after silence and stops abruptly. The soft clip
// brings each block's peak to 0.95 of the ceiling, so once the square has run a block its plateau
// comes out near 0.95 / 2 * 2 = 0.95 (by hand: gain 0.95 / peak on a peak of about 2). The gain falls
// over 0.3 ms (13 samples at 44.1 kHz) from where the previous block left it, and during that ramp
// the samples passed unclipped: the EQ match bay let the square's first samples out at 2.0.
TEST(DynamicsBays, ASoftClipHoldsFullScaleFromTheFirstSample)
{
    struct ClipCase
    {
        const char* attributes;
        std::vector<Control> controls;
        const char* softClip;
        std::vector<std::pair<const char*, float>> settings;
    };
    const std::vector<ClipCase> cases = {
        {"class=\"ZEQMatchBayClass\" numchannels=\"1\"", {}, "SoftClip",
         {{"GainComp", 0.0f}, {"OutputGain", 6.0f}, {"Mode", 2.0f}}},
        {"class=\"ZLinPhMBCompressorBayClass\" numchannels=\"1\" numbands=\"2\"",
         {{"Threshold0", 0, -90, 0, BandImport(1, 0, 2)}, {"Threshold1", 0, -90, 0, BandImport(1, 1, 2)}},
         "SoftClipMode", {{"OutputGain", 6.0f}, {"DigitalCeiling", 0.0f}}},
    };
    for (const ClipCase& c : cases)
    {
        App app;
        auto net = BuildNetwork(app, NetworkXML(c.attributes, 1, c.controls));
        Engine engine(app, net, 1);
        for (const Control& control : c.controls)
            Find(*net, control.name.c_str())->SetZFloat(control.value, false, nullptr);
        for (const auto& [name, value] : c.settings)
        {
            auto element = Find(*net, name);
            if (element->Type() == ZDISCRETE)
                element->SetDiscrete(long(value), false, nullptr);
            else
                element->SetZFloat(value, false, nullptr);
        }
        Find(*net, c.softClip)->SetDiscrete(1, false, nullptr);
        engine.Run(0, 2048, [](long, long) { return 0.0f; }, 512);
        // 20000 frames of square, then silence; the square reaches the output at the start of a block
        // (the bay's latency after its first frame), where the ramp begins.
        const long latency = long(Dut<ZSignalBay>(*net)->Latency());
        const long start = 2048 - latency % 512;
        auto square = [start](long, long i)
        { return i < start || i >= start + 20000 ? 0.0f : (((i - start) / 22) % 2 == 0 ? 1.0f : -1.0f); };
        const auto out = engine.Run(0, 44100, square, 512)[0];
        EXPECT_LE(Peak(out), 1.0) << c.attributes;
        // The plateau once the gain has settled (the square has run two blocks past the latency).
        double plateau = 0.0;
        for (size_t i = size_t(start + latency + 2048); i < size_t(start + latency + 16000); i++)
            plateau = std::max(plateau, double(std::fabs(out[i])));
        EXPECT_NEAR(plateau, 0.95, 0.03) << c.attributes;
    }
}

// The EQ match bay's soft clip follows the samples, not the host's passes: a 441 Hz tone raised 12 dB
// by the output gain (x 3.98) through a flat curve, quiet (0.1, out 0.40), loud (0.5, peaks 1.99) and
// quiet again, comes out the same at every pass size once each output is aligned by its latency. The
// loud stretch settles at 0.95 / 1.99 x 1.99 = 0.95 and the quiet one returns to 0.40, whatever the
// pass (before, the gain was worked out once per pass: at 1 frame the clip was hard, with passes of
// 4096 whole passes were ducked, and passes of 1 and 64 differed by 12.8 dB).
TEST(EQMatchBay, TheSoftClipGivesTheSameOutputAtEveryPassSize)
{
    const long quiet = 8192, loud = 8192, frames = quiet + loud + quiet + 4096;
    auto tone = [&](long, long i)
    { return Sine(441.0, i >= quiet && i < quiet + loud ? 0.5 : 0.1, i); };
    std::vector<float> reference; // pass 1, aligned by its latency
    for (unsigned long pass : {1ul, 64ul, 512ul, 4096ul})
    {
        App app;
        auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {}));
        Engine engine(app, net, 1, pass);
        Find(*net, "GainComp")->SetDiscrete(0, false, nullptr);
        Find(*net, "OutputGain")->SetZFloat(12.0f, false, nullptr);
        Find(*net, "SoftClip")->SetDiscrete(1, false, nullptr);
        engine.mLooper.ProcessMessages();
        const long latency = long(net->Latency());
        const auto out = engine.Run(0, frames, tone, pass)[0];
        const std::vector<float> aligned(out.begin() + latency, out.begin() + latency + quiet + loud + quiet);
        EXPECT_LE(Peak(aligned), 1.0) << "pass " << pass;
        // By hand: the quiet tone at 0.1 x 10^(12/20) = 0.398, before and (after the release) after the
        // loud one; the loud one held at 0.95.
        auto peakOf = [&](long from, long to)
        { return Peak(std::vector<float>(aligned.begin() + from, aligned.begin() + to)); };
        EXPECT_NEAR(peakOf(2048, quiet), 0.398, 0.004) << "pass " << pass;
        EXPECT_NEAR(peakOf(quiet + 2048, quiet + loud), 0.95, 0.01) << "pass " << pass;
        EXPECT_NEAR(peakOf(quiet + loud + 4096, quiet + loud + quiet), 0.398, 0.004) << "pass " << pass;
        if (reference.empty())
        {
            reference = aligned;
            continue;
        }
        // Every pass size runs the same 512-point blocks: the outputs agree to float rounding.
        const double tolerance = 1e-6;
        double worst = 0.0;
        size_t at = 0;
        for (size_t i = 0; i < aligned.size(); i++)
            if (std::fabs(double(aligned[i]) - double(reference[i])) > worst)
            {
                worst = std::fabs(double(aligned[i]) - double(reference[i]));
                at = i;
            }
        EXPECT_LE(worst, tolerance) << "pass " << pass << " frame " << at << ": " << aligned[at] << " against "
                                    << reference[at] << " at pass 1";
    }
}

// The EQ match bay's transform block and latency are its own, not the host's pass size: at passes of
// 1, 64, 512 and 4096 frames it reports the same latency (the gathering block of 512 and half the
// 512-tap kernel, 768 frames), keeps 513 bins (rate / 1024 apart), learns the same spectrum and gives
// the same output sample for sample. The match: white noise learned, a reference of the learned spectrum
// shaped by G(f) (+6 dB to 500 Hz, -6 dB from 4 kHz, a straight line in log frequency between) at 100 %
// with the make-up gain off, so the filter's response is G. Tones at whole hertz measured over one
// second are orthogonal, so each one's amplitude is read exactly; the kernel's 90 dB Kaiser window
// smooths G over about +-250 Hz (3 bins of 86 Hz), which leaves 150 Hz and 8 kHz (inside the flat
// stretches) and 1414 Hz (G'' = 4 / (ln 2 f^2) = 2.9e-6 dB/Hz^2, times half of (100 Hz)^2: 0.015 dB)
// within 0.1 dB of G. Before, the block followed the pass (256 at passes of 1 and 64, 4096 at 4096):
// 257 or 4097 bins, latencies of 128 to 2048 frames, and outputs that differed with the pass.
TEST(EQMatchBay, EveryPassSizeGivesTheSameBlockLatencyAndMatch)
{
    auto gain = [](double f)
    {
        if (f <= 500.0)
            return 6.0;
        if (f >= 4000.0)
            return -6.0;
        return 6.0 - 12.0 * std::log2(f / 500.0) / 3.0;
    };
    const double tones[3] = {150.0, 1414.0, 8000.0};
    auto mix = [&](long, long i)
    { return Sine(tones[0], 0.1, i) + Sine(tones[1], 0.1, i) + Sine(tones[2], 0.1, i); };
    std::mt19937 random(13);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> noise(32768);
    for (float& x : noise)
        x = uniform(random);
    const long filtering = 49152;

    std::vector<float> learnedAt512, learnOutAt512, outAt512;
    for (unsigned long pass : {512ul, 1ul, 64ul, 4096ul})
    {
        App app;
        auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {}));
        Engine engine(app, net, 1, pass);
        Find(*net, "GainComp")->SetDiscrete(0, false, nullptr);
        Find(*net, "MatchingPercent")->SetZFloat(100.0f, false, nullptr);
        Find(*net, "Mode")->SetDiscrete(1, false, nullptr);
        engine.mLooper.ProcessMessages();
        EXPECT_EQ(net->Latency(), 768u) << "pass " << pass;
        EXPECT_EQ(Dut<ZEQMatchBay>(*net)->BlockSize(), 512u) << "pass " << pass;

        const auto learnOut = engine.Run(0, long(noise.size()), [&](long, long i) { return noise[size_t(i)]; }, pass)[0];
        ZBuffer* save = Find(*net, "SaveSpectrum")->GetZBuffer();
        ASSERT_EQ(save->Count(), 513u) << "pass " << pass;
        const float* l = save->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        const std::vector<float> learned(l, l + 513);
        auto reference = Find(*net, "ReferenceType");
        ASSERT_EQ(reference->GetZBuffer()->Count(), 513u) << "pass " << pass;
        float* r = reference->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (unsigned long k = 0; k < 513; k++)
            r[k] = float(double(l[k]) * std::pow(10.0, gain(double(k) * 44100.0 / 1024.0) / 10.0));
        reference->SetZBuffer(reference->GetZBuffer(), false, nullptr);
        Find(*net, "Mode")->SetDiscrete(2, false, nullptr);
        const auto out = engine.Run(long(noise.size()), filtering, mix, pass)[0];
        EXPECT_EQ(net->Latency(), 768u) << "pass " << pass;

        // The learning output is the input delayed by the latency.
        for (size_t i = 768; i < learnOut.size(); i++)
            ASSERT_EQ(learnOut[i], noise[i - 768]) << "pass " << pass << " frame " << i;
        // The match, once the latency and the 512-frame cross-fade from learning have passed.
        const size_t from = 4096, to = from + 44100;
        for (double f : tones)
        {
            double s = 0.0, c = 0.0;
            for (size_t i = from; i < to; i++)
            {
                const double w = kTwoPi * f * double(i + noise.size() - 768) / 44100.0;
                s += double(out[i]) * std::sin(w);
                c += double(out[i]) * std::cos(w);
            }
            const double amplitude = 2.0 * std::sqrt(s * s + c * c) / double(to - from);
            EXPECT_NEAR(Db(amplitude / 0.1), gain(f), 0.1) << "pass " << pass << ", " << f << " Hz";
        }

        if (pass == 512)
        {
            learnedAt512 = learned;
            learnOutAt512 = learnOut;
            outAt512 = out;
            continue;
        }
        for (unsigned long k = 0; k < 513; k++)
            ASSERT_NEAR(learned[k], learnedAt512[k], 1e-6f * learnedAt512[k]) << "pass " << pass << " bin " << k;
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_NEAR(out[i], outAt512[i], 1e-6f) << "pass " << pass << " frame " << i;
        for (size_t i = 0; i < learnOut.size(); i++)
            ASSERT_NEAR(learnOut[i], learnOutAt512[i], 1e-6f) << "pass " << pass << " frame " << i;
    }
}

TEST(AnalysisBay, ASineShowsAtItsBin)
{
    // 50 ms at 44,100 Hz: a window of 2205 samples in a 4096-point transform. Bin 100 lies at
    // 100 * 44100 / 4096 = 1076.66 Hz; a sine of amplitude 0.5 there reads 20 log10(0.5) = -6.02 dB.
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZAnalysisBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1);
    auto* bay = Dut<ZAnalysisBay>(*net);
    EXPECT_EQ(bay->GetSpectrumLength(), 2049u);
    const double f = 100.0 * 44100.0 / 4096.0;
    auto out = engine.Run(0, 44100, [&](long, long i) { return Sine(f, 0.5, i); }, 512);
    for (long i = 0; i < 44100; i++)
        ASSERT_EQ(out[0][size_t(i)], Sine(f, 0.5, i)) << i;
    const float* mag = Find(*net, "MagSpectrumLeft")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const long peak = long(std::max_element(mag, mag + 2049) - mag);
    EXPECT_EQ(peak, 100);
    EXPECT_NEAR(mag[100], -6.02f, 0.05f);
    // A mono bay shows no second input.
    EXPECT_EQ(Find(*net, "SignalRight")->GetZBuffer()->MaxAbs(), 0.0f);
}

// The analysis bay's read-outs stay finite whatever its input holds, at every pass size. A sine of 0.5
// at bin 100 with lone not-a-number, infinite, denormal and enormous (1e30) samples: after every pass
// the shown block is the pass's input with each sample that is not finite or is denormal made 0 (worked
// out here from the input), and every spectrum bin is a finite level (a power of 1e30 squared passes
// the largest float, and showed as infinity). Once the bad samples have left the 50 ms window the
// sine reads -6.02 dB at its bin again.
TEST(AnalysisBay, TheReadOutsStayFiniteThroughBadInputAtEveryPassSize)
{
    const double f = 100.0 * 44100.0 / 4096.0;
    const long bad = 8192, frames = bad + 8192;
    auto input = [&](long, long i) -> float
    {
        if (i < bad && i % 97 == 0)
            return NAN;
        if (i < bad && i % 89 == 0)
            return i % 2 ? INFINITY : -INFINITY;
        if (i < bad && i % 79 == 0)
            return 1e-40f;
        if (i < bad && i % 71 == 0)
            return 1e30f;
        return Sine(f, 0.5, i);
    };
    auto shown = [](float x) { return std::isfinite(x) && std::fabs(x) >= FLT_MIN ? x : 0.0f; };
    for (unsigned long pass : {1ul, 64ul, 512ul, 4096ul})
    {
        App app;
        auto net = BuildNetwork(app, NetworkXML("class=\"ZAnalysisBayClass\" numchannels=\"2\"", 2, {}));
        Engine engine(app, net, 2, pass);
        size_t wrong = 0;
        std::string first;
        auto fault = [&](const std::string& what)
        {
            if (wrong++ == 0)
                first = what;
        };
        for (long done = 0; done < frames; done += long(pass))
        {
            engine.Run(done, long(pass), input, pass);
            // At passes of 1 frame every 64th pass is looked at.
            if (pass == 1 && done % 64 != 0)
                continue;
            for (const char* name : {"SignalLeft", "SignalRight"})
            {
                const ZBuffer* block = Find(*net, name)->GetZBuffer();
                const float* x = block->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
                for (unsigned long i = 0; i < pass; i++)
                    if (!(x[i] == shown(input(0, done + long(i)))))
                        fault(std::string(name) + " frame " + std::to_string(done + long(i)) + ": " + std::to_string(x[i]));
            }
            for (const char* name : {"MagSpectrumLeft", "MagSpectrumRight", "PeakMagSpectrumLeft", "PeakMagSpectrumRight",
                                     "RMSMagSpectrumLeft", "RMSMagSpectrumRight"})
            {
                const ZBuffer* spectrum = Find(*net, name)->GetZBuffer();
                const float* level = spectrum->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
                for (unsigned long k = 0; k < spectrum->Count(); k++)
                    if (!std::isfinite(level[k]))
                        fault(std::string(name) + " bin " + std::to_string(k) + " after frame " + std::to_string(done));
            }
        }
        EXPECT_EQ(wrong, 0u) << "pass " << pass << ", first: " << first;
        const float* mag = Find(*net, "MagSpectrumLeft")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        EXPECT_NEAR(mag[100], -6.02f, 0.05f) << "pass " << pass;
    }
}

// A whole second of not-a-number samples, then one of denormals, then the sine again: the meters show
// the bad stretches as silence (every bin at the -120 dB floor, bin 0 up to 6 dB under it, while the
// window holds nothing else; the shown blocks 0) and take the sine up again once it fills the window:
// the magnitude reads -6.02 dB at its bin, the smoothed spectrum rises to it (within 0.5 dB after
// 0.5 s, 50 ms time constant) and the peak hold, which the bad stretches never raised, reads it too.
// Nothing of the bad input stays.
TEST(AnalysisBay, ASecondOfNotANumberAndOneOfDenormalsLeaveNothingInTheMeters)
{
    const double f = 100.0 * 44100.0 / 4096.0;
    const long second = 44032, frames = 3 * second + second / 2;
    auto input = [&](long, long i) -> float
    {
        if (i < second)
            return NAN;
        if (i < 2 * second)
            return (i % 2 ? 1.0f : -1.0f) * 1e-40f;
        return Sine(f, 0.5, i);
    };
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZAnalysisBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1, 512);
    auto spectrum = [&](const char* name)
    { return Find(*net, name)->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(); };
    for (long done = 0; done < frames; done += 512)
    {
        engine.Run(done, 512, input, 512);
        if (done + 512 == second || done + 512 == 2 * second - 512)
        {
            for (const char* name : {"MagSpectrumLeft", "RMSMagSpectrumLeft", "PeakMagSpectrumLeft"})
                for (long k = 0; k < 2049; k++)
                {
                    // Bin 0 reads 6 dB under the others (its power counts once, not twice).
                    const float floor = k == 0 ? -126.0f : -120.0f;
                    ASSERT_GE(spectrum(name)[k], floor) << name << " bin " << k << " after frame " << done;
                    ASSERT_LE(spectrum(name)[k], -120.0f) << name << " bin " << k << " after frame " << done;
                }
            const float* shown = spectrum("SignalLeft");
            for (long i = 0; i < 512; i++)
                ASSERT_EQ(shown[i], 0.0f) << "after frame " << done;
        }
    }
    EXPECT_NEAR(spectrum("MagSpectrumLeft")[100], -6.02f, 0.05f);
    EXPECT_NEAR(spectrum("RMSMagSpectrumLeft")[100], -6.02f, 0.5f);
    EXPECT_NEAR(spectrum("PeakMagSpectrumLeft")[100], -6.02f, 0.05f);
}

// ---------------------------------------------------------------------------------------------------
// What every bay survives

struct BayCase
{
    const char* name;
    const char* attributes; // without "numchannels"
    // The frames of the tone, of the tone after the bad input and of the silence, at least two passes
    // each. The filters settle over blocks of their own (1,024 frames past a 2,048-frame latency); the
    // analyser passes its input straight through and analyses at every pass (a transform of its
    // 2,205-frame window each frame at one-frame passes), so two of its windows show what longer runs
    // would, at a quarter of the work.
    long stretch;
};

const BayCase kBays[] = {
    {"compressor", "class=\"ZLinPhMBCompressorBayClass\" numbands=\"3\"", 16384},
    {"eqmatch", "class=\"ZEQMatchBayClass\"", 16384},
    {"analysis", "class=\"ZAnalysisBayClass\"", 4096},
};

class EveryBay : public ::testing::TestWithParam<std::tuple<BayCase, long, unsigned long>>
{
};

TEST_P(EveryBay, PassesAToneAtItsLatencyThroughBadInputAndCopies)
{
    // Passes of 1 and 4096 frames (the looper runs power-of-two passes only).
    const BayCase bay = std::get<0>(GetParam());
    const long channels = std::get<1>(GetParam());
    const unsigned long block = std::get<2>(GetParam());
    App app;
    const std::string xml =
        NetworkXML(std::string(bay.attributes) + " numchannels=\"" + std::to_string(channels) + "\"", channels, {});
    // Neutral settings pass a quiet tone unchanged but for the latency; the copy must do the same.
    for (bool copy : {false, true})
    {
        auto original = BuildNetwork(app, xml);
        boost::shared_ptr<ZSignalBay> net =
            copy ? boost::shared_ptr<ZSignalBay>(static_cast<ZSignalBay*>(original->CloneBay())) : original;
        Engine engine(app, net, channels, block);
        const long latency = long(net->Latency());
        auto tone = [](long c, long i) { return Sine(440.0 + 200.0 * double(c), 0.1, i); };
        const long frames = std::max(bay.stretch, 2 * long(block));
        auto out = engine.Run(0, frames, tone, block);
        for (long c = 0; c < channels; c++)
            for (long i = latency + 2048; i < frames; i++)
                ASSERT_NEAR(out[size_t(c)][size_t(i)], tone(c, i - latency), 2e-3)
                    << bay.name << " copy " << copy << " channel " << c << " frame " << i;

        // Not-a-number and infinite input, then normal input: the output is finite again after the
        // latency, and silence afterwards leaves no denormal.
        auto bad = [&](long c, long i) { return i % 3 == 0 ? NAN : (i % 3 == 1 ? INFINITY : tone(c, i)); };
        engine.Run(frames, 4096, bad, block);
        auto after = engine.Run(frames + 4096, frames, tone, block);
        for (long c = 0; c < channels; c++)
            for (size_t i = size_t(latency + long(block)); i < after[size_t(c)].size(); i++)
                ASSERT_TRUE(std::isfinite(after[size_t(c)][i])) << bay.name << " frame " << i;
        auto silence = engine.Run(frames + 4096 + frames, frames, [](long c, long i) { return i < 3 ? 1e-30f * float(c + 1) : 0.0f; }, block);
        for (const auto& channel : silence)
            for (float sample : channel)
                ASSERT_TRUE(sample == 0.0f || std::fabs(sample) >= FLT_MIN) << bay.name;
    }
}

std::string BayCaseName(const ::testing::TestParamInfo<EveryBay::ParamType>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param)) + "ch_" +
           std::to_string(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Bays, EveryBay,
                         ::testing::Combine(::testing::ValuesIn(kBays), ::testing::Values(1l, 2l),
                                            ::testing::Values(1ul, 4096ul)),
                         BayCaseName);

// ---------------------------------------------------------------------------------------------------
// Settings and learned state across re-initialisation, presets and host chunks

// A setting changed, then the looper re-initialised (every host resume), saved as a preset and as a
// chunk, and loaded back, into the same network and into a new one.
struct RoundTrip
{
    const char* attributes;
    const char* element;
    float value;
};

const RoundTrip kRoundTrips[] = {
    {"class=\"ZLinPhMBCompressorBayClass\" numchannels=\"2\"", "OutputGain", 6.0f},
    {"class=\"ZEQMatchBayClass\" numchannels=\"2\"", "MatchingPercent", 80.0f},
    {"class=\"ZAnalysisBayClass\" numchannels=\"2\"", "WindowDuration", 20.0f},
};

TEST(EveryBayRoundTrip, SettingsSurviveReinitialisationPresetsAndChunks)
{
    for (const RoundTrip& trip : kRoundTrips)
    {
        App app;
        const std::string xml = NetworkXML(trip.attributes, 2, {});
        auto net = BuildNetwork(app, xml);
        Engine engine(app, net, 2);
        auto element = Find(*net, trip.element);
        element->SetZFloat(trip.value, false, nullptr);
        engine.Run(0, 2048, [](long, long) { return 0.0f; }, 512);
        engine.mLooper.Initialize();
        EXPECT_EQ(element->GetZFloat(), trip.value) << trip.attributes;

        auto preset = net->Extract();
        element->SetZFloat(0.0f, false, nullptr);
        net->Load(preset);
        engine.mLooper.ProcessMessages();
        EXPECT_EQ(element->GetZFloat(), trip.value) << trip.attributes;

        const std::string chunk = ToText(net->Extract());
        auto fresh = BuildNetwork(app, xml);
        Engine freshEngine(app, fresh, 2);
        fresh->Load(ReadXML(chunk));
        freshEngine.mLooper.ProcessMessages();
        EXPECT_EQ(Find(*fresh, trip.element)->GetZFloat(), trip.value) << trip.attributes;
    }
}

TEST(EveryBayRoundTrip, TheSettingsActAfterReinitialisation)
{
    App app;
    // The compressor's output gain of 6 dB doubles a quiet tone before and after a re-initialisation.
    auto net = BuildNetwork(app, NetworkXML("class=\"ZLinPhMBCompressorBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1);
    Find(*net, "OutputGain")->SetZFloat(6.0f, false, nullptr);
    auto tone = [](long, long i) { return Sine(1000.0, 0.05, i); };
    engine.Run(0, 8192, tone, 512);
    engine.mLooper.Initialize();
    auto out = engine.Run(8192, 16384, tone, 512);
    EXPECT_NEAR(Db(Rms(out[0], 4096, 16384) / (0.05 / std::sqrt(2.0))), 6.0, 0.2);

    // The analyser keeps its window: 20 ms at 44,100 Hz is 882 samples in a 1024-point transform.
    auto analysis = BuildNetwork(app, NetworkXML("class=\"ZAnalysisBayClass\" numchannels=\"1\"", 1, {}));
    Engine analysisEngine(app, analysis, 1);
    Find(*analysis, "WindowDuration")->SetZFloat(20.0f, false, nullptr);
    analysisEngine.Run(0, 512, tone, 512);
    analysisEngine.mLooper.Initialize();
    EXPECT_EQ(Dut<ZAnalysisBay>(*analysis)->FFTSize(), 1024u);
    EXPECT_EQ(Dut<ZAnalysisBay>(*analysis)->GetSpectrumLength(), 513u);
}

TEST(EQMatchBay, TheLearnedMatchSurvivesReinitialisationAndAChunk)
{
    App app;
    const std::string xml = NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {});
    auto net = BuildNetwork(app, xml);
    Engine engine(app, net, 1);
    Find(*net, "Mode")->SetDiscrete(1, false, nullptr);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    engine.Run(0, 44100, [&](long, long) { return noise(random); }, 512);
    // Reference: the learned spectrum 10 dB down everywhere; matched 50 %: a curve of -5 dB.
    auto reference = Find(*net, "ReferenceType");
    const float* l = Find(*net, "SaveSpectrum")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* r = reference->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long k = 0; k < 513; k++)
        r[k] = l[k] * 0.1f;
    reference->SetZBuffer(reference->GetZBuffer(), false, nullptr);
    Find(*net, "Mode")->SetDiscrete(2, false, nullptr);
    engine.Run(0, 512, [](long, long) { return 0.0f; }, 512);
    const float* eq = Find(*net, "EQ")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    EXPECT_NEAR(eq[200], -5.0f, 1e-3f);

    engine.mLooper.Initialize();
    engine.Run(0, 512, [](long, long) { return 0.0f; }, 512);
    EXPECT_NEAR(eq[200], -5.0f, 1e-3f);

    const std::string chunk = ToText(net->Extract());
    auto fresh = BuildNetwork(app, xml);
    Engine freshEngine(app, fresh, 1);
    fresh->Load(ReadXML(chunk));
    Find(*fresh, "GainComp")->SetDiscrete(0, false, nullptr);
    auto out = freshEngine.Run(0, 44100, [](long, long i) { return Sine(3000.0, 0.2, i); }, 512);
    EXPECT_NEAR(Find(*fresh, "EQ")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[200], -5.0f, 1e-3f);
    EXPECT_NEAR(Db(Rms(out[0], 22050, 44100) / (0.2 / std::sqrt(2.0))), -5.0, 0.3);
}

// ---------------------------------------------------------------------------------------------------
// Construction faults

TEST(DynamicsBays, ChannelCountsOutsideOneToTwoAreRefused)
{
    App app;
    for (const char* cls : {"ZLinPhMBCompressorBayClass", "ZEQMatchBayClass", "ZAnalysisBayClass"})
        for (const char* count : {"", " numchannels=\"0\"", " numchannels=\"3\"", " numchannels=\"-1\""})
        {
            const std::string text = std::string("<bay name=\"b\" class=\"") + cls + "\"" + count + "></bay>";
            EXPECT_THROW(app.ClassRegistry()->ClassInstance(cls, ReadXML(text)), ZException) << text;
        }
    for (const char* bands : {" numbands=\"0\"", " numbands=\"9\""})
        EXPECT_THROW(app.ClassRegistry()->ClassInstance(
                         "ZLinPhMBCompressorBayClass",
                         ReadXML(std::string("<bay name=\"b\" numchannels=\"1\"") + bands + "></bay>")),
                     ZException);
}

TEST(DynamicsBays, ADestroyedBayIsNoElementsTarget)
{
    App app;
    const std::vector<Control> controls = {{"Ratio0", 2, 0.05f, 50, -1}, {"CrossFreq0", 6000, 0, 18250, -1}};
    auto net = BuildNetwork(
        app, NetworkXML("class=\"ZLinPhMBCompressorBayClass\" numchannels=\"1\" numbands=\"2\"", 1, controls));
    auto ratio = Find(*net, "Ratio0");
    auto cross = Find(*net, "CrossFreq0");
    {
        Engine engine(app, net, 1);
        engine.mLooper.Initialize(); // a second initialisation must not register twice
        EXPECT_EQ(ratio->CountTargets(), 2); // the element bay and the compressor
    }
    boost::shared_ptr<ZElement> solo = Find(*net, "BandSolo0");
    EXPECT_EQ(cross->CountTargets(), 2);
    EXPECT_EQ(solo->CountTargets(), 1);
    // The network goes while views still hold the elements: nothing lists a destroyed bay.
    net.reset();
    EXPECT_EQ(ratio->CountTargets(), 0);
    EXPECT_EQ(cross->CountTargets(), 0);
    EXPECT_EQ(solo->CountTargets(), 0);
}

// The elements keep the bay's own block of 512 (513 bins) and its latency at a host pass of 1024.
TEST(DynamicsBays, EQMatchElementsKeepTheirBlockAtAnyPassSize)
{
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"1\"", 1, {}));
    Engine engine(app, net, 1, 1024);
    for (const char* name : {"EQ", "SaveSpectrum", "ReferenceType", "OutputSpectrum", "LoadedEQ"})
        EXPECT_EQ(Find(*net, name)->GetZBuffer()->Count(), 513u) << name;
    EXPECT_EQ(net->Latency(), 768u);
}

// ---------------------------------------------------------------------------------------------------
// Odd-sized blocks and clones, driving the bay itself: the looper runs power-of-two passes only

namespace
{

// Feeds the bay blocks of the pattern's lengths in turn (below its maximum buffer), as a graph does
// when its input runs short; the control imports keep what the network last gave them.
std::vector<std::vector<float>> RunDirect(ZSignalBay& bay, long channels, long frames,
                                          const std::function<float(long, long)>& signal,
                                          const std::vector<unsigned long>& pattern)
{
    auto out = std::vector<std::vector<float>>(size_t(channels));
    long at = 0;
    for (size_t k = 0; at < frames; k++)
    {
        const unsigned long n = std::min<unsigned long>(pattern[k % pattern.size()], (unsigned long)(frames - at));
        for (long c = 0; c < channels; c++)
        {
            float* x = bay.GetAudioImport(c)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long i = 0; i < n; i++)
                x[i] = signal(c, at + long(i));
        }
        bay.Process(at, n, 0, bay.CountExports());
        for (long c = 0; c < channels; c++)
        {
            ZSignalPort* port = bay.GetAudioExport(c);
            EXPECT_EQ(port->ReceivedFrames(), n);
            const float* y = port->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            out[size_t(c)].insert(out[size_t(c)].end(), y, y + n);
        }
        at += long(n);
    }
    return out;
}

// Amplitude of the component at `hz` in x[from, to): its projection on a sine and a cosine.
double Amplitude(const std::vector<float>& x, double hz, size_t from, size_t to)
{
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < to; i++)
    {
        const double w = kTwoPi * hz * double(i) / 44100.0;
        s += double(x[i]) * std::sin(w);
        c += double(x[i]) * std::cos(w);
    }
    return 2.0 * std::sqrt(s * s + c * c) / double(to - from);
}

const std::vector<unsigned long> kOddBlocks = {37, 1, 441, 4096, 1000, 2617, 1, 3};

float Tones(long c, long i)
{
    return Sine(c == 0 ? 440.0 : 2500.0, 0.3, i) + Sine(90.0, 0.1, i);
}

// A curve for the EQ match bay's "LoadedEQ": +9 dB below bin 40, -9 dB above bin 400, 0 between.
void LoadCurve(ZSignalBay& net)
{
    auto loaded = Find(net, "LoadedEQ");
    ZBuffer* curve = loaded->GetZBuffer();
    float* data = curve->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long k = 0; k < curve->Count(); k++)
        data[k] = k < 40 ? 9.0f : (k > 400 ? -9.0f : 0.0f);
    loaded->SetZBuffer(curve, false, nullptr);
}

void ExpectClose(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, float tolerance,
                 const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t c = 0; c < a.size(); c++)
    {
        ASSERT_EQ(a[c].size(), b[c].size()) << what;
        for (size_t i = 0; i < a[c].size(); i++)
            ASSERT_NEAR(a[c][i], b[c][i], tolerance) << what << " channel " << c << " frame " << i;
    }
}

} // namespace

TEST(DynamicsBaysOddBlocks, TheEQMatchFilterAndTheAnalyserGiveTheFullBlockResult)
{
    // The EQ match filter is a fixed linear-phase FIR applied by overlap-add: any partition of the
    // input into blocks convolves it with the same kernel. The analyser passes its input through and
    // analyses the newest window, so the last analysis of a run depends only on where the run ends.
    for (long channels : {1L, 2L})
    {
        App app;
        auto eq = BuildNetwork(app, NetworkXML("class=\"ZEQMatchBayClass\" numchannels=\"" + std::to_string(channels) + "\"", channels, {}));
        Engine eqEngine(app, eq, channels, 4096);
        Find(*eq, "GainComp")->SetDiscrete(0, false, nullptr);
        Find(*eq, "MatchingPercent")->SetZFloat(100.0f, false, nullptr);
        LoadCurve(*eq);
        eqEngine.mLooper.ProcessMessages();
        auto* eqBay = Dut<ZEQMatchBay>(*eq);
        const long frames = 6 * 4096 + 123;
        eqBay->Reset();
        auto whole = RunDirect(*eqBay, channels, frames, Tones, {4096});
        eqBay->Reset();
        auto odd = RunDirect(*eqBay, channels, frames, Tones, kOddBlocks);
        ExpectClose(whole, odd, 2e-5f, "eqmatch " + std::to_string(channels));
        // The curve acts: bins of 43 Hz (1024 points at 44,100 Hz), so 90 and 440 Hz (below bin 40,
        // 1723 Hz) come out 9 dB up and 2500 Hz (between bins 40 and 400) unchanged.
        const size_t latency = size_t(eqBay->Latency());
        EXPECT_EQ(latency, 768u);
        EXPECT_NEAR(Db(Amplitude(whole[0], 90.0, latency + 4096, whole[0].size()) / 0.1), 9.0, 0.5);
        EXPECT_NEAR(Db(Amplitude(whole[0], 440.0, latency + 4096, whole[0].size()) / 0.3), 9.0, 0.5);
        if (channels == 2)
        {
            EXPECT_NEAR(Db(Amplitude(whole[1], 2500.0, latency + 4096, whole[1].size()) / 0.3), 0.0, 0.5);
        }

        auto analysis = BuildNetwork(app, NetworkXML("class=\"ZAnalysisBayClass\" numchannels=\"" + std::to_string(channels) + "\"", channels, {}));
        Engine analysisEngine(app, analysis, channels, 4096);
        auto* analyser = Dut<ZAnalysisBay>(*analysis);
        analyser->Reset();
        auto passed = RunDirect(*analyser, channels, frames, Tones, {4096});
        const ZBuffer* mag = Find(*analysis, "MagSpectrumLeft")->GetZBuffer();
        const std::vector<float> wholeSpectrum(mag->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(),
                                               mag->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() + mag->Count());
        analyser->Reset();
        auto oddPassed = RunDirect(*analyser, channels, frames, Tones, kOddBlocks);
        for (long c = 0; c < channels; c++)
            for (long i = 0; i < frames; i++)
                ASSERT_EQ(oddPassed[size_t(c)][size_t(i)], Tones(c, i)) << "analysis frame " << i;
        ExpectClose(passed, oddPassed, 0.0f, "analysis");
        const float* oddSpectrum = mag->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (unsigned long k = 0; k < analyser->GetSpectrumLength(); k++)
            ASSERT_NEAR(oddSpectrum[k], wholeSpectrum[k], 1e-3f) << "bin " << k;
        // 440 Hz in a 4096-point transform at 44,100 Hz: bin 40.9.
        const long peak = long(std::max_element(oddSpectrum, oddSpectrum + 200) - oddSpectrum);
        EXPECT_NEAR(double(peak), 40.9, 1.0);
    }
}

TEST(DynamicsBaysOddBlocks, TheCompressorMatchesTheFullBlockResultBelowThresholdAndStaysBoundedAbove)
{
    // Below every threshold the compressor's filter is its fixed crossover sum, so the partition does
    // not matter; compressing, the gain follows each block's level, so odd blocks must stay finite,
    // bounded by the input's peak, and at the full-block level once the levels have settled.
    App app;
    const std::vector<Control> controls = {{"Threshold0", 0, -90, 0, BandImport(2, 0, 2)},
                                           {"Ratio0", 4, 0.05f, 50, BandImport(2, 0, 0)},
                                           {"Threshold1", 0, -90, 0, BandImport(2, 1, 2)}};
    auto net = BuildNetwork(
        app, NetworkXML("class=\"ZLinPhMBCompressorBayClass\" numchannels=\"2\" numbands=\"2\"", 2, controls));
    Engine engine(app, net, 2, 4096);
    for (const Control& c : controls)
        Find(*net, c.name.c_str())->SetZFloat(c.value, false, nullptr);
    engine.Run(0, 4096, [](long, long) { return 0.0f; }, 4096);
    auto* bay = Dut<ZLinPhMBCompressorBay>(*net);
    const long frames = 5 * 4096 + 77;
    bay->Reset();
    auto whole = RunDirect(*bay, 2, frames, Tones, {4096});
    bay->Reset();
    auto odd = RunDirect(*bay, 2, frames, Tones, kOddBlocks);
    ExpectClose(whole, odd, 2e-5f, "below threshold");

    Find(*net, "Threshold0")->SetZFloat(-40.0f, false, nullptr);
    Find(*net, "Threshold1")->SetZFloat(-40.0f, false, nullptr);
    engine.Run(0, 4096, [](long, long) { return 0.0f; }, 4096);
    bay->Reset();
    whole = RunDirect(*bay, 2, frames, Tones, {4096});
    bay->Reset();
    odd = RunDirect(*bay, 2, frames, Tones, kOddBlocks);
    for (long c = 0; c < 2; c++)
    {
        for (float v : odd[size_t(c)])
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 0.4f);
        const size_t from = size_t(2 * 4096);
        // A short block's level is read as a whole block's, so the odd blocks compress as much.
        EXPECT_NEAR(Db(Rms(odd[size_t(c)], from, size_t(frames)) / Rms(whole[size_t(c)], from, size_t(frames))), 0.0, 0.25);
        // Compressing: at least 6 dB under the tones' own level, sqrt(0.3^2 / 2 + 0.1^2 / 2).
        EXPECT_LT(Db(Rms(whole[size_t(c)], from, size_t(frames)) / std::sqrt(0.05)), -6.0);
    }
}

namespace
{

struct CloneCase
{
    const char* name;
    const char* attributes;
    std::vector<Control> controls;
    // The original's settings, made through the network once the looper has initialised it.
    std::function<void(ZSignalBay&)> set;
};

std::vector<CloneCase> CloneCases()
{
    return {
        {"compressor",
         "class=\"ZLinPhMBCompressorBayClass\" numchannels=\"2\" numbands=\"2\"",
         // Band 0's ratio through its port; its threshold and the crossover as network elements the
         // bay binds by name.
         {{"Ratio0", 4, 0.05f, 50, BandImport(2, 0, 0)},
          {"Threshold0", -40, -90, 0, -1},
          {"CrossFreq0", 3000, 0, 18250, -1}},
         [](ZSignalBay& net)
         {
             Find(net, "Ratio0")->SetZFloat(4.0f, false, nullptr);
             Find(net, "Threshold0")->SetZFloat(-40.0f, false, nullptr);
             Find(net, "CrossFreq0")->SetZFloat(3000.0f, false, nullptr);
             Find(net, "OutputGain")->SetZFloat(3.0f, false, nullptr);
         }},
        {"eqmatch",
         "class=\"ZEQMatchBayClass\" numchannels=\"2\"",
         {},
         [](ZSignalBay& net)
         {
             Find(net, "MatchingPercent")->SetZFloat(80.0f, false, nullptr);
             Find(net, "OutputGain")->SetZFloat(-2.0f, false, nullptr);
             LoadCurve(net);
         }},
        {"analysis", "class=\"ZAnalysisBayClass\" numchannels=\"2\"", {},
         [](ZSignalBay& net) { Find(net, "SmoothTimeConstant")->SetZFloat(20.0f, false, nullptr); }},
    };
}

} // namespace

TEST(DynamicsBaysClones, ACloneGivenItsOriginalsSettingsProcessesAsItsOriginal)
{
    // A clone has its source's ports (bound to its own port tables) and new elements of its own; in
    // its source's network it binds the same network elements, without resetting them, and once its
    // own settings are loaded from its source's it processes any blocks exactly as its source does.
    for (const CloneCase& bay : CloneCases())
    {
        App app;
        auto net = BuildNetwork(app, NetworkXML(bay.attributes, 2, bay.controls));
        Engine engine(app, net, 2);
        bay.set(*net);
        // One silent pass delivers the element bays' values to the routed imports.
        const auto silence = [](long, long) { return 0.0f; };
        engine.Run(0, 512, silence, 512);
        auto* original = Dut<ZSignalBay>(*net);

        std::unique_ptr<ZSignalBay> clone(static_cast<ZSignalBay*>(original->CloneBay()));
        ASSERT_EQ(clone->CountImports(), original->CountImports()) << bay.name;
        for (long i = 0; i < clone->CountImports(); i++)
            EXPECT_STREQ(clone->GetImport(i)->Name(), original->GetImport(i)->Name()) << bay.name;
        ZLooper looper("clone", nullptr);
        clone->SetLooper(&looper);
        clone->Load(original->Extract());
        clone->Initialize();
        looper.ProcessAllMessages();
        EXPECT_EQ(clone->Latency(), original->Latency()) << bay.name;
        for (const Control& c : bay.controls)
            EXPECT_EQ(Find(*net, c.name.c_str())->GetZFloat(), c.value) << bay.name << " " << c.name;
        // The compressor's band levels outlive a reset: the clone hears the source's silent block too.
        RunDirect(*clone, 2, 512, silence, {512});
        clone->Reset();

        original->Reset();
        auto expected = RunDirect(*original, 2, 5 * 512 + 99, Tones, {512, 37, 1, 441, 200});
        auto cloned = RunDirect(*clone, 2, 5 * 512 + 99, Tones, {512, 37, 1, 441, 200});
        ExpectClose(expected, cloned, 0.0f, bay.name);

        // The clone's elements are its own: a change reaches the clone and leaves the source alone.
        boost::shared_ptr<ZElement> gain, originalGain;
        clone->Element()->GetElement(ZString("OutputGain"), gain);
        original->Element()->GetElement(ZString("OutputGain"), originalGain);
        if (gain)
        {
            const float before = originalGain->GetZFloat();
            gain->SetZFloat(before + 6.0f, false, nullptr);
            looper.ProcessAllMessages();
            EXPECT_EQ(originalGain->GetZFloat(), before) << bay.name;
            original->Reset();
            clone->Reset();
            expected = RunDirect(*original, 2, 4096, Tones, {512});
            cloned = RunDirect(*clone, 2, 4096, Tones, {512});
            EXPECT_NEAR(Db(Rms(cloned[0], 3000, 4096) / Rms(expected[0], 3000, 4096)), 6.0, 0.3) << bay.name;
        }
        clone->SetLooper(nullptr);
    }
}

TEST(DynamicsBaysClones, ACopiedNetworkWithElementBaysRunsAndGoesCleanly)
{
    // A copied network's element bays are plain signal bays without their element, so the copy's
    // parameters are the bay's own; it still runs finite and bounded, in a looper of its own, and
    // its teardown leaves no route record behind (the looper's input bay feeds the original while
    // the copy is made, so the copy holds a copy of that feeder too).
    for (const CloneCase& bay : CloneCases())
    {
        App app;
        auto net = BuildNetwork(app, NetworkXML(bay.attributes, 2, bay.controls));
        Engine engine(app, net, 2);
        bay.set(*net);
        engine.Run(0, 2048, Tones, 512);
        {
            boost::shared_ptr<ZSignalBay> copy(static_cast<ZSignalBay*>(net->CloneBay()));
            EXPECT_EQ(copy->CountBays(), net->CountBays() + 1) << bay.name;
            Engine copyEngine(app, copy, 2);
            auto out = copyEngine.Run(0, 8192, Tones, 512);
            for (const auto& channel : out)
                for (float v : channel)
                    ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f) << bay.name;
        }
        // The original runs on.
        auto out = engine.Run(2048, 8192, Tones, 512);
        EXPECT_GT(Rms(out[0], 4096, 8192), 0.05) << bay.name;
    }
}
