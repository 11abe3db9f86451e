// The pitch correction bay: its ports, elements and XML header, the scale and key model, defaults
// that survive re-initialisation, latency, bypass timing at any block length, correction measured
// on its output, one channel, the "On" port and bad input.

#include "signalbays/common/ZSignalBayClasses.h"
#include "signalbays/common/ZThruBay.h"
#include "signalbays/pitch/ZPsolaBay.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "tests/zdsp/pitch/pitch_test_signals.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/pitch/PsolaClass.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace orvel;
using namespace pitch_test;

namespace
{

class Probe : public ZPsolaBay
{
public:
    using ZPsolaBay::mPsola;
    using ZPsolaBay::Run;
    using ZPsolaBay::ZPsolaBay;
    using ZPsolaBay::mOnPort;
    using ZPsolaBay::mPitchShiftPort;

    boost::shared_ptr<ZElement> Get(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        EXPECT_TRUE(Element()->GetElement(ZString(name), found)) << name;
        return found;
    }
    // What the looper would deliver after an element changed.
    void Changed(const char* name)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
        message->AddObject("elementid", Get(name)->ElementID());
        HandleZMessage(message);
    }
    void Choose(const char* name, long value)
    {
        Get(name)->SetDiscrete(value, true, nullptr);
        Changed(name);
    }
    void SetFloat(const char* name, float value)
    {
        Get(name)->SetZFloat(value, true, nullptr);
        Changed(name);
    }
    void Send(long what, const char* item = nullptr, float value = 0.0f)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(what));
        if (item && std::string(item) == "maxbuf")
            message->AddObject(item, (unsigned long)(value));
        else if (item)
            message->AddObject(item, value);
        HandleZMessage(message);
    }
    // Runs x through every channel in calls of `block` frames; returns channel 0's output.
    std::vector<float> Run(const std::vector<float>& x, unsigned long block)
    {
        std::vector<float> y(x.size(), 0.0f);
        for (size_t done = 0; done < x.size(); done += block)
        {
            const unsigned long n = (unsigned long)std::min<size_t>(block, x.size() - done);
            for (unsigned long c = 0; c < NumChannels(); c++)
                GetAudioImport(long(c))->Buffer()->CopyFromZfloat(x.data() + done, n);
            Process(0, n, 0, CountExports());
            EXPECT_EQ(GetAudioExport(0)->ReceivedFrames(), n);
            GetAudioExport(0)->Buffer()->CopyToZfloat(y.data() + done, n);
        }
        return y;
    }
    // The engine's correction in cents for one immediate step at `hz`.
    float StepCents(float hz)
    {
        mPsola->setPitchCorrectionTime(0.0f);
        mPsola->CorrectPitch(hz, 1.0f);
        return mPsola->getCorrectionInCents();
    }
};

std::unique_ptr<Probe> Ready(unsigned long channels, unsigned long maxBuffer = 512)
{
    auto bay = std::make_unique<Probe>("psola", channels);
    bay->SetMaxBuffer(maxBuffer);
    bay->Initialize();
    return bay;
}

std::vector<float> Impulse(size_t n, size_t at)
{
    std::vector<float> x(n, 0.0f);
    x[at] = 1.0f;
    return x;
}

size_t Peak(const std::vector<float>& y)
{
    size_t peak = 0;
    for (size_t i = 0; i < y.size(); i++)
        if (std::fabs(y[i]) > std::fabs(y[peak]))
            peak = i;
    return peak;
}

// ---------------------------------------------------------------------------------------------------
// Ports, elements, header, creator

TEST(ZPsolaBayMaking, PortsElementsAndHeader)
{
    Probe two("two", 2);
    ASSERT_EQ(two.CountImports(), 5);
    ASSERT_EQ(two.CountExports(), 2);
    const char* imports[] = {"input", "input", "PitchShift", "FormantShift", "On"};
    for (long i = 0; i < 5; i++)
        EXPECT_STREQ(two.GetImport(i)->Name(), imports[i]);
    EXPECT_EQ(two.GetAudioImport(1), two.GetImport(1));
    EXPECT_EQ(two.Get("key")->CountDiscreteValues(), 12);
    EXPECT_EQ(two.Get("scale")->CountDiscreteValues(), 20);
    EXPECT_EQ(two.Get("intonation")->CountDiscreteValues(), 10);
    EXPECT_TRUE(two.Get("sourceType")->GetDiscreteString(1)->IsEqual("Male\n"));
    EXPECT_EQ(two.Get("sourceType")->GetDiscreteString(1)->Length(), 5);
    // A person sees and names the source types without the line feed.
    const char* visible[5] = {"Normal", "Male", "Female", "Lower Register", "Upper Register"};
    for (long i = 0; i < 5; i++)
    {
        EXPECT_EQ(two.Get("sourceType")->FindDiscreteLabel(ZString(visible[i])), i) << visible[i];
        EXPECT_TRUE(two.Get("sourceType")->GetDiscreteLabel(i)->IsEqual(visible[i])) << visible[i];
    }
    EXPECT_EQ(two.Element()->NumChildren(), 15);
    EXPECT_FALSE(two.Get("correctionMeter")->IsArchivable());
    EXPECT_TRUE(two.Get("ignoredNotes")->IsArchivable());

    auto header = two.ExtractHeader();
    EXPECT_STREQ(header->GetValue("name"), "two");
    EXPECT_STREQ(header->GetValue("class"), "ZPsolaBayClass");
    EXPECT_STREQ(header->GetValue("numchannels"), "2");

    Probe none("none", 0);
    EXPECT_EQ(none.CountImports(), 3);
    EXPECT_EQ(none.CountExports(), 0);
    EXPECT_THROW(Probe("three", 3), ZException);
}

TEST(ZPsolaBayMaking, CreatorReadsTheChannelCountAndRefusesBadOnes)
{
    tessel_test::TestPlugin app;
    RegisterSignalBayClasses(app.ClassRegistry());
    auto read = [&](const std::string& attrs) {
        std::string text = "<bay name=\"p\" class=\"ZPsolaBayClass\"" + attrs + "></bay>";
        ZXMLDocument doc(text.data(), int(text.size()));
        return app.ClassRegistry()->ClassInstance("ZPsolaBayClass", doc.GetChildElement(0));
    };
    auto mono = boost::dynamic_pointer_cast<ZPsolaBay>(read(" numchannels=\"1\""));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono.use_count(), 1);
    EXPECT_EQ(mono->CountImports(), 4);
    EXPECT_STREQ(mono->ExtractHeader()->GetValue("numchannels"), "1");
    EXPECT_THROW(read(""), ZException);
    EXPECT_THROW(read(" numchannels=\"3\""), ZException);
    EXPECT_THROW(read(" numchannels=\"-2\""), ZException);
}

TEST(ZPsolaBayMaking, CloneKeepsCustomScalesButNotValues)
{
    Probe bay("b", 2);
    bay.AddCustomScale(ZString("Mine"), {0, 3, 7});
    bay.Get("key")->SetDiscrete(7, true, nullptr);
    std::unique_ptr<ZBay> copy(bay.CloneBay());
    auto* clone = dynamic_cast<ZPsolaBay*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->CountScales(), 21);
    boost::shared_ptr<ZElement> key;
    ASSERT_TRUE(clone->Element()->GetElement(ZString("key"), key));
    EXPECT_EQ(key->GetDiscrete(), 0);
    EXPECT_NE(key, bay.Get("key"));
    EXPECT_EQ(clone->CountImports(), 5);
    EXPECT_NE(clone->GetImport(4), bay.GetImport(4));
    EXPECT_STREQ(clone->GetImport(4)->Name(), "On");
}

// ---------------------------------------------------------------------------------------------------
// Keys, scales, intonations

TEST(ZPsolaBayScales, KeyFrequencies)
{
    // 440 * 2^((detune / 100 + key) / 12).
    EXPECT_NEAR(ZPsolaBay::KeyFrequency(3, 0.0f), 523.2511f, 0.001f);
    EXPECT_NEAR(ZPsolaBay::KeyFrequency(0, 50.0f), 452.8930f, 0.001f);
    EXPECT_NEAR(ZPsolaBay::KeyFrequency(11, -50.0f), 806.9636f, 0.001f);
}

TEST(ZPsolaBayScales, ScaleAndIntonationReachTheEngineAndTheMarks)
{
    auto bay = Ready(2);
    auto marks = [&] {
        const float* m = bay->Get("notesInScale")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        return std::vector<float>(m, m + 12);
    };
    const float a4 = 440.0f;
    bay->Choose("key", 0); // A
    // Major in Classic Just: 2 lies at 2.04; a pitch 2.10 semitones up goes down 6 cents.
    bay->Choose("scale", 1);
    bay->Choose("intonation", 1);
    EXPECT_EQ(marks(), (std::vector<float>{1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_NEAR(bay->StepCents(a4 * std::pow(2.0f, 2.10f / 12.0f)), -6.0f, 0.05f);
    // Pentatonic lacks 5: 5.3 goes to 4, the nearest note it has.
    bay->Choose("intonation", 0);
    bay->Choose("scale", 12);
    EXPECT_NEAR(bay->StepCents(a4 * std::pow(2.0f, 5.3f / 12.0f)), -130.0f, 0.05f);
    // Indexes from a damaged preset: Chromatic in Equal intonation.
    for (auto [s, t] : {std::pair{-1L, -5L}, std::pair{99L, 42L}})
    {
        bay->SetScale(s, t);
        EXPECT_EQ(marks(), std::vector<float>(12, 1.0f));
        EXPECT_NEAR(bay->StepCents(a4 * std::pow(2.0f, 5.3f / 12.0f)), -30.0f, 0.05f);
    }
}

TEST(ZPsolaBayScales, CustomScalesKeepOnlyValidDegrees)
{
    auto bay = Ready(2);
    bay->Choose("key", 0);
    std::vector<long> wild = {-3, 4, 12, 40};
    bay->AddCustomScale(ZString("Wild"), wild);
    std::vector<long> many(40, 9);
    bay->AddCustomScale(ZString("Many"), many);
    ASSERT_EQ(bay->CountScales(), 22);
    EXPECT_EQ(bay->Get("scale")->CountDiscreteValues(), 22);
    bay->Choose("scale", 20);
    const float* m = bay->Get("notesInScale")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    EXPECT_EQ(std::vector<float>(m, m + 12), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // 3.0 semitones up: 4 is nearer than the root.
    EXPECT_NEAR(bay->StepCents(440.0f * std::pow(2.0f, 3.0f / 12.0f)), 100.0f, 0.05f);
    bay->Choose("scale", 21);
    EXPECT_NEAR(bay->StepCents(440.0f * std::pow(2.0f, 8.0f / 12.0f)), 100.0f, 0.05f);
}

// ---------------------------------------------------------------------------------------------------
// Defaults, re-initialisation and presets

TEST(ZPsolaBaySettings, DefaultsOnlyOnFirstInitialisationOrOnRequest)
{
    auto bay = Ready(2, 256);
    EXPECT_EQ(bay->Get("key")->GetDiscrete(), 3);
    EXPECT_EQ(bay->Get("scale")->GetDiscrete(), 1);
    EXPECT_EQ(bay->Get("pitchCorrectionTime")->GetZFloat(), 50.0f);
    EXPECT_EQ(bay->Get("pitchReference")->GetDiscrete(), 2);

    bay->Choose("key", 5);
    bay->Choose("scale", 6);
    bay->SetFloat("detune", 20.0f);
    bay->Choose("pitchCorrectionOnOff", 1);
    // A change of buffer size re-initialises the bay.
    bay->Send(ZMAXBUFFERCHANGED, "maxbuf", 512.0f);
    EXPECT_EQ(bay->MaxBuffer(), 512u);
    EXPECT_EQ(bay->Get("key")->GetDiscrete(), 5);
    EXPECT_EQ(bay->Get("scale")->GetDiscrete(), 6);
    EXPECT_EQ(bay->Get("detune")->GetZFloat(), 20.0f);
    EXPECT_EQ(bay->Get("pitchCorrectionOnOff")->GetDiscrete(), 1);
    // The engine kept them too: key D + 20 cents, minor; 1.3 semitones up goes to 2.
    const float root = ZPsolaBay::KeyFrequency(5, 20.0f);
    EXPECT_NEAR(bay->StepCents(root * std::pow(2.0f, 1.3f / 12.0f)), 70.0f, 0.05f);

    bay->Send(ZSETDEFAULTS);
    EXPECT_EQ(bay->Get("key")->GetDiscrete(), 3);
    EXPECT_EQ(bay->Get("detune")->GetZFloat(), 0.0f);
    EXPECT_EQ(bay->Get("pitchCorrectionOnOff")->GetDiscrete(), 0);
}

TEST(ZPsolaBaySettings, PresetRoundTripThroughReinitialisation)
{
    auto bay = Ready(2);
    bay->Choose("key", 7);
    bay->Choose("scale", 13);
    bay->Choose("intonation", 8);
    bay->SetFloat("pitchCorrectionTime", 120.0f);
    bay->Get("ignoredNotes")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[5] = 1.0f;
    bay->Changed("ignoredNotes");
    auto preset = bay->Element()->Extract();

    bay->Send(ZSETDEFAULTS);
    bay->Send(ZMAXBUFFERCHANGED, "maxbuf", 256.0f);
    ASSERT_EQ(bay->Get("key")->GetDiscrete(), 3);
    // The group's own Load, element by element; a buffer element's XML carries no samples, so the
    // ignored notes are set again by hand.
    auto sub = preset->GetChildElement("subelements", 0);
    ASSERT_TRUE(sub);
    for (long i = 0, n = sub->NumChildElements("element"); i < n; i++)
    {
        auto child = sub->GetChildElement("element", int(i));
        if (std::string(child->GetValue("name")) != "ignoredNotes")
            bay->Get(child->GetValue("name"))->Load(child);
    }
    bay->Get("ignoredNotes")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[5] = 1.0f;
    for (const char* name : {"key", "scale", "intonation", "pitchCorrectionTime", "ignoredNotes"})
        bay->Changed(name);
    bay->Send(ZMAXBUFFERCHANGED, "maxbuf", 512.0f);
    EXPECT_EQ(bay->Get("key")->GetDiscrete(), 7);
    EXPECT_EQ(bay->Get("scale")->GetDiscrete(), 13);
    EXPECT_EQ(bay->Get("intonation")->GetDiscrete(), 8);
    EXPECT_EQ(bay->Get("pitchCorrectionTime")->GetZFloat(), 120.0f);
    EXPECT_EQ(bay->Get("ignoredNotes")->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[5], 1.0f);
    // Key E, minor pentatonic (3, 5, 7, 10) in Pythagorean tuning (3 at 2.94): 3.3 goes down 36
    // cents; the ignored note 5, sung at 5.2, stays.
    const float root = ZPsolaBay::KeyFrequency(7, 0.0f);
    EXPECT_NEAR(bay->StepCents(root * std::pow(2.0f, 3.3f / 12.0f)), -36.0f, 0.05f);
    EXPECT_NEAR(bay->StepCents(root * std::pow(2.0f, 5.2f / 12.0f)), 0.0f, 0.05f);
}

// ---------------------------------------------------------------------------------------------------
// Latency and bypass

// The pass size changes nothing: 6 * (trunc(44100 / 20) + 1) + 3 + 10 * 512 at 44.1 kHz whatever the
// maximum buffer; a rate change moves it at once.
TEST(ZPsolaBayBlocks, ReportsTheEngineLatencyAfterEveryFormatChange)
{
    auto bay = Ready(2, 256);
    EXPECT_EQ(bay->Latency(), 18359u);
    bay->Send(ZMAXBUFFERCHANGED, "maxbuf", 1024.0f);
    EXPECT_EQ(bay->Latency(), 18359u);
    // 6 * (48000 / 20 + 1) + 3 + 10 * 512, at once.
    bay->Send(ZSAMPLERATECHANGED, "rate", 48000.0f);
    EXPECT_EQ(bay->Latency(), 6u * 2401u + 3u + 5120u);
    // The bypass follows the new latency.
    const auto y = bay->Run(Impulse(bay->Latency() + 2000, 100), 512);
    EXPECT_EQ(Peak(y), 100 + bay->Latency());
}

// The latency does not follow the pass size the looper runs the bay with (its maximum buffer): the
// engine's block is its own 512 frames, so 6 * (trunc(44100 / 20) + 1) + 3 + 10 * 512 = 18359 frames
// at 44.1 kHz, and the bypass, run at that pass size, delays by exactly that. (Before, the engine took
// the pass size for its block: 13249 frames at passes of 1, 13879 at 64, 54199 at 4096.)
TEST(ZPsolaBayBlocks, TheLatencyIsTheSameAtEveryPassSize)
{
    const struct
    {
        unsigned long pass;
        unsigned long latency;
    } cases[] = {{1, 18359}, {64, 18359}, {512, 18359}, {4096, 18359}};
    for (const auto& c : cases)
    {
        auto bay = Ready(1, c.pass);
        EXPECT_EQ(bay->Latency(), c.latency) << c.pass;
        const auto y = bay->Run(Impulse(c.latency + 200, 10), c.pass);
        EXPECT_EQ(Peak(y), 10 + c.latency) << c.pass;
    }
}

TEST(ZPsolaBayBlocks, BypassDelaysByTheLatencyAtAnyBlockLength)
{
    for (unsigned long block : {1ul, 37ul, 255ul, 256ul})
    {
        auto bay = Ready(2, 256);
        const unsigned long L = bay->Latency();
        const auto y = bay->Run(Impulse(L + 600, 10), block);
        EXPECT_EQ(Peak(y), 10 + L) << block;
        EXPECT_EQ(y[10 + L], 1.0f) << block;
        EXPECT_EQ(bay->Get("PsolaMode")->GetDiscrete(), 0);
    }
}

TEST(ZPsolaBayBlocks, HandOverToProcessingKeepsTheTiming)
{
    // Switched on before the first block: the delayed input carries on through the hand-over, then
    // the engine's output, which lags by the same latency (and at most one period more).
    auto bay = Ready(2, 256);
    bay->Choose("transposeOnOff", 1);
    const unsigned long L = bay->Latency();
    std::vector<float> x(3 * L, 0.0f);
    x[L + 1000] = 1.0f;
    // The hand-over lasts exactly L frames, whatever the pass: its frames carry the input's silence
    // before frame 0, and input frame 50 leaves at 50 + L from the engine (1.0 within its grains'
    // rounding), as the delay line would have let it out.
    x[50] = 1.0f;
    const auto y = bay->Run(x, 256);
    for (size_t i = 0; i < L; i++)
        ASSERT_EQ(y[i], 0.0f) << i;
    EXPECT_NEAR(y[50 + L], 1.0f, 0.01f);
    size_t late = 2 * L;
    for (size_t i = 2 * L; i < y.size(); i++)
        if (std::fabs(y[i]) > std::fabs(y[late]))
            late = i;
    EXPECT_GE(late, 2 * L + 1000);
    EXPECT_LE(late, 2 * L + 1000 + 441);
}

// Transposed by 0 cents (pitch ratio 1) the bay's output is its input delayed by exactly the latency
// it reports, at every pass size. The input, silence and then a sawtooth gliding from 180 to 260 Hz
// (no two periods alike, so a delay off by a whole period shows too), is compared sample by sample
// with itself delayed by that latency: from 1000 frames after the onset (the first periods are cut
// into grains of the silence's period, which shapes their level, not their timing) the residue stays
// 30 dB below it, and the tone starts within two frames of its onset plus the latency. (Before, the grains came from the analysis mark one period
// back, or from wherever its chain had drifted to: at passes of 1 and 64 frames the output was 88
// frames early to 97 late.)
TEST(ZPsolaBayBlocks, TheOutputLagsByTheReportedLatencyAtEveryPassSize)
{
    const size_t onset = 3000, tone = 6000;
    std::vector<float> glide(onset + tone, 0.0f);
    double phase = 0.0;
    for (size_t i = onset; i < glide.size(); i++)
    {
        const double hz = 180.0 + 80.0 * double(i - onset) / double(tone);
        phase += hz / 44100.0;
        double v = 0.0;
        for (int k = 1; k <= 12; k++)
            v += 0.3 / k * std::sin(2.0 * 3.141592653589793 * k * phase);
        glide[i] = float(v);
    }
    for (unsigned long pass : {1ul, 64ul, 512ul, 4096ul})
    {
        auto bay = Ready(1, pass);
        bay->Choose("transposeOnOff", 1);
        const size_t L = bay->Latency();
        auto x = glide;
        x.resize((L + glide.size() + pass - 1) / pass * pass, 0.0f);
        const auto y = bay->Run(x, pass);
        size_t first = 0;
        while (first < y.size() && std::fabs(y[first]) < 0.01f)
            first++;
        size_t firstIn = 0;
        while (std::fabs(x[firstIn]) < 0.01f)
            firstIn++;
        EXPECT_NEAR(double(first), double(firstIn + L), 2.0) << "pass " << pass;
        double residue = 0.0, energy = 0.0;
        for (size_t i = L + onset + 1000; i < L + glide.size() - 500; i++)
        {
            residue += std::pow(double(y[i]) - double(x[i - L]), 2.0);
            energy += double(x[i - L]) * double(x[i - L]);
        }
        EXPECT_LT(10.0 * std::log10(residue / energy), -30.0) << "pass " << pass;
    }
}

// The pitch is analysed every 512 input frames however the host cuts them into passes, and the audio
// and the read-outs are those of 512-frame passes, sample for sample and pass by pass: a 200 Hz
// sawtooth corrected and transposed a fifth up, in passes of 1, 64 and 4096 frames against 512-frame
// passes over the same 2 x 4096 + 18359 + 4096 = 30647 frames (rounded up to whole passes of 4096:
// 32768), with the read-outs compared wherever both have handed out the same frames (every 4096). The
// engine runs one analysis per 512 input frames: 32768 / 512 = 64 at every pass size. (Before, it
// analysed at every pass: 32768 analyses at passes of 1, 512 at passes of 64, and its latency and
// tracks followed the pass.)
TEST(ZPsolaBayBlocks, EveryPassSizeGivesTheAudioAndReadOutsOfPassesOf512)
{
    const auto voice = Sawtooth(200.0, 44100.0, 32768);
    std::vector<float> audio512;
    std::vector<std::vector<float>> readouts512;
    for (unsigned long pass : {512ul, 1ul, 64ul, 4096ul})
    {
        auto bay = Ready(2, pass);
        bay->Choose("pitchCorrectionOnOff", 1);
        bay->Choose("transposeOnOff", 1);
        bay->mPitchShiftPort->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = 700.0f;
        EXPECT_EQ(bay->Latency(), 18359u) << "pass " << pass;
        std::vector<float> audio;
        std::vector<std::vector<float>> readouts;
        for (size_t done = 0; done < voice.size(); done += 4096)
        {
            const auto y = bay->Run(std::vector<float>(voice.begin() + long(done), voice.begin() + long(done + 4096)), pass);
            audio.insert(audio.end(), y.begin(), y.end());
            readouts.push_back({bay->Get("inputPitch")->GetZFloat(), bay->Get("outputPitch")->GetZFloat(),
                                bay->Get("correctionMeter")->GetZFloat()});
        }
        EXPECT_EQ(bay->mPsola->Analyses(), 64) << "pass " << pass;
        if (pass == 512)
        {
            audio512 = audio;
            readouts512 = readouts;
            continue;
        }
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < audio.size(); i++)
            if (audio[i] != audio512[i] && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << "pass " << pass << ", first at frame " << first;
        for (size_t k = 0; k < readouts.size(); k++)
            EXPECT_EQ(readouts[k], readouts512[k]) << "pass " << pass << " after frame " << (k + 1) * 4096;
    }
}

// Transposition switched on mid-stream (a voice, 5 semitones down): the delayed input carries on
// through the hand-over, then the engine's output; the level runs on without a dip at the join. Every
// 20 ms window (hop 10 ms) from 0.2 s before to 0.3 s after the join stays within 2 dB of the lower of
// the two steady levels, measured over 0.5 s on either side.
TEST(ZPsolaBayBlocks, TranspositionSwitchedOnMidStreamJoinsWithoutADip)
{
    auto bay = Ready(1, 512);
    bay->mPitchShiftPort->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = -500.0f;
    const size_t L = bay->Latency();
    const size_t before = 87 * 512;
    const auto x = BrightVowel(150.0, 44100.0, before + 3 * L);
    auto y = bay->Run(std::vector<float>(x.begin(), x.begin() + long(before)), 512);
    bay->Choose("transposeOnOff", 1);
    const auto z = bay->Run(std::vector<float>(x.begin() + long(before), x.end()), 512);
    y.insert(y.end(), z.begin(), z.end());
    // The hand-over lasts whole blocks: the engine's output starts at the first block boundary at or
    // after L frames past the switch.
    const size_t join = before + (L + 511) / 512 * 512;
    auto level = [&](size_t from, size_t length)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + length; i++)
            sum += double(y[i]) * double(y[i]);
        return 10.0 * std::log10(sum / double(length));
    };
    const double dry = level(join - 30870, 22050), wet = level(join + 8820, 22050);
    for (size_t t = join - 8820; t < join + 13230; t += 441)
        EXPECT_GT(level(t, 882), std::min(dry, wet) - 2.0) << long(t) - long(join);
}

// ---------------------------------------------------------------------------------------------------
// Correction

void ExpectCorrectedToA4(Probe& bay)
{
    bay.Choose("key", 0);
    bay.Choose("pitchCorrectionOnOff", 1);
    bay.SetFloat("pitchCorrectionTime", 0.0f);
    const double sharp = 440.0 * std::pow(2.0, 40.0 / 1200.0);
    const size_t L = bay.Latency();
    const auto y = bay.Run(Sawtooth(sharp, 44100.0, 2 * L + 22050), 512);
    EXPECT_NEAR(Cents(AutocorrelationPitch(y, 2 * L + 4096, 8192, 44100.0), 440.0), 0.0, 5.0);
    EXPECT_NEAR(bay.Get("correctionMeter")->GetZFloat(), -40.0f, 5.0f);
    EXPECT_NEAR(Cents(bay.Get("inputPitch")->GetZFloat(), sharp), 0.0, 5.0);
    EXPECT_NEAR(Cents(bay.Get("outputPitch")->GetZFloat(), 440.0), 0.0, 5.0);
}

TEST(ZPsolaBayCorrection, SharpSawtoothComesOutOnA4)
{
    auto bay = Ready(2);
    ExpectCorrectedToA4(*bay);
}

TEST(ZPsolaBayCorrection, MonoBayCorrectsItsOneChannel)
{
    auto bay = Ready(1);
    ExpectCorrectedToA4(*bay);
}

TEST(ZPsolaBayCorrection, NotANumberInTheInputPassesAndLeaves)
{
    auto bay = Ready(2);
    bay->Choose("pitchCorrectionOnOff", 1);
    const size_t L = bay->Latency();
    auto x = Sawtooth(220.0, 44100.0, 3 * L);
    for (size_t i = L; i < L + 700; i++)
        x[i] = std::nanf("");
    const auto y = bay->Run(x, 512);
    for (size_t i = 3 * L - 4096; i < y.size(); i++)
        ASSERT_TRUE(std::isfinite(y[i])) << i;
    EXPECT_NEAR(Cents(AutocorrelationPitch(y, 3 * L - 8192, 8192, 44100.0), 220.0), 0.0, 5.0);
}

// The pitch read-outs stay within their element's range, 100 to 500 Hz. Digital silence detects no
// pitch: they show 100 Hz, the range's minimum, from the first block (they read 138 and 186 Hz, the
// engine's running period). A 220 Hz sawtooth reads 220 Hz; in the silence after it no pitch is
// detected and they hold 220 Hz (they read up to 626 Hz, above the range). Bypassed, they show 100 Hz
// again.
TEST(ZPsolaBayReadouts, StayInTheirRangeAndHoldTheLastPitchWhereNoneIsDetected)
{
    for (unsigned long channels : {1ul, 2ul})
    {
        auto bay = Ready(channels);
        bay->Choose("pitchCorrectionOnOff", 1);
        const size_t L = bay->Latency();
        auto readouts = [&]
        { return std::vector<float>{bay->Get("inputPitch")->GetZFloat(), bay->Get("outputPitch")->GetZFloat()}; };
        auto runBlocks = [&](const std::vector<float>& x, const std::function<void(const std::vector<float>&)>& check)
        {
            for (size_t done = 0; done + 512 <= x.size(); done += 512)
            {
                bay->Run(std::vector<float>(x.begin() + long(done), x.begin() + long(done + 512)), 512);
                check(readouts());
            }
        };
        runBlocks(std::vector<float>(2 * L + 22050, 0.0f), [&](const std::vector<float>& r)
                  {
                      ASSERT_EQ(r[0], 100.0f) << channels << " channels, silence";
                      ASSERT_EQ(r[1], 100.0f) << channels << " channels, silence";
                  });
        runBlocks(Sawtooth(220.0, 44100.0, 2 * L + 22050), [&](const std::vector<float>& r)
                  {
                      ASSERT_GE(r[0], 100.0f);
                      ASSERT_LE(r[0], 500.0f);
                  });
        EXPECT_NEAR(Cents(bay->Get("inputPitch")->GetZFloat(), 220.0), 0.0, 5.0) << channels << " channels";
        runBlocks(std::vector<float>(3 * L, 0.0f), [&](const std::vector<float>& r)
                  {
                      for (float v : r)
                      {
                          ASSERT_GE(v, 100.0f) << channels << " channels, tail";
                          ASSERT_LE(v, 500.0f) << channels << " channels, tail";
                      }
                  });
        // The held input pitch is the tone's.
        EXPECT_NEAR(Cents(bay->Get("inputPitch")->GetZFloat(), 220.0), 0.0, 5.0) << channels << " channels, tail";
        bay->Choose("pitchCorrectionOnOff", 0);
        bay->Run(std::vector<float>(512, 0.0f), 512);
        EXPECT_EQ(readouts(), (std::vector<float>{100.0f, 100.0f})) << channels << " channels, bypassed";
    }
}

// The read-outs describe the audio leaving the bay, at every pass size. A 220 Hz sawtooth between
// 3000 frames of silence and silence after it, with correction on: while the leading silence leaves
// nothing has been detected and both read 100 Hz; once the tone has left for 2000 frames they read
// 220 Hz (correction to A3 = 220 Hz: the output pitch is the input's); in the silence after it no pitch
// is detected and they hold 220 Hz. They are checked after every pass.
TEST(ZPsolaBayReadouts, SilenceBeforeAndAfterAVoiceReadsNoPitchAtEveryPassSize)
{
    const size_t lead = 3000, tone = 9000;
    for (unsigned long pass : {1ul, 64ul, 512ul, 4096ul})
    {
        auto bay = Ready(1, pass);
        bay->Choose("key", 0);
        bay->Choose("pitchCorrectionOnOff", 1);
        const size_t L = bay->Latency();
        std::vector<float> x(lead, 0.0f);
        const auto voice = Sawtooth(220.0, 44100.0, tone);
        x.insert(x.end(), voice.begin(), voice.end());
        x.resize((x.size() + L + 3000 + pass - 1) / pass * pass, 0.0f);
        size_t wrong = 0;
        std::string first;
        for (size_t done = 0; done < x.size(); done += pass)
        {
            bay->Run(std::vector<float>(x.begin() + long(done), x.begin() + long(done + pass)), pass);
            // The newest output frame, on the input's time axis.
            const long leaving = long(done + pass) - 1 - long(L);
            const float in = bay->Get("inputPitch")->GetZFloat(), out = bay->Get("outputPitch")->GetZFloat();
            const char* what = nullptr;
            if (leaving < long(lead) && (in != 100.0f || out != 100.0f))
                what = "leading silence";
            else if (leaving >= long(lead + 2000) &&
                     (std::fabs(Cents(in, 220.0)) > 5.0 || std::fabs(Cents(out, 220.0)) > 5.0))
                what = leaving < long(lead + tone) ? "tone" : "silence after";
            if (what)
            {
                if (wrong++ == 0)
                    first = std::string(what) + " at frame " + std::to_string(leaving) + ": " + std::to_string(in) +
                            " / " + std::to_string(out) + " Hz";
            }
        }
        EXPECT_EQ(wrong, 0u) << "pass " << pass << ", first " << first;
    }
}

// Samples that are not finite reach the engine as 0, as in the other bays: a 220 Hz sawtooth with 300
// NaN, a run of infinities of both signs and lone NaNs gives finite output throughout, corrected,
// transposed and bypassed alike (the engine's rings and period tracks held the NaN, and 417 output
// samples up to 19,000 frames later were not finite).
TEST(ZPsolaBayCorrection, NonFiniteInputLeavesNoNonFiniteOutput)
{
    struct Case
    {
        const char* what;
        long correction, transpose;
    };
    for (const Case& test : {Case{"corrected", 1, 0}, Case{"transposed", 0, 1}, Case{"bypassed", 0, 0}})
        for (unsigned long channels : {1ul, 2ul})
        {
            auto bay = Ready(channels);
            bay->Choose("pitchCorrectionOnOff", test.correction);
            bay->Choose("transposeOnOff", test.transpose);
            const size_t L = bay->Latency();
            auto x = Sawtooth(220.0, 44100.0, 3 * L);
            for (size_t i = L; i < L + 300; i++)
                x[i] = std::nanf("");
            for (size_t i = L + 5000; i < L + 5040; i++)
                x[i] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            for (size_t i = L + 9000; i < 2 * L; i += 997)
                x[i] = std::nanf("");
            const auto y = bay->Run(x, 512);
            size_t bad = 0;
            for (float v : y)
                bad += std::isfinite(v) ? 0 : 1;
            EXPECT_EQ(bad, 0u) << test.what << ", " << channels << " channels";
        }
}

TEST(ZPsolaBayCorrection, OnPortOffGivesSilenceAndFreezesTheMeters)
{
    auto bay = Ready(2);
    ZThruBay control("control", 1);
    control.SetMaxBuffer(512);
    control.Initialize();
    bay->Route(4, &control, 0);
    ZBuffer* on = bay->mOnPort->Buffer();
    ASSERT_NE(on, nullptr);
    bay->Choose("pitchCorrectionOnOff", 1);
    on->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = 1.0f;
    bay->Run(Sawtooth(300.0, 44100.0, 2 * bay->Latency()), 512);
    const float meter = bay->Get("inputPitch")->GetZFloat();
    EXPECT_GT(meter, 0.0f);
    for (float off : {0.4999f, std::nanf("")})
    {
        bay->mOnPort->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = off;
        const auto y = bay->Run(Sawtooth(300.0, 44100.0, 2048), 512);
        for (float v : y)
            ASSERT_EQ(v, 0.0f);
        EXPECT_EQ(bay->Get("inputPitch")->GetZFloat(), meter);
    }
}

} // namespace

// The input read-out is the tone's pitch within a cent at 44.1, 48 and 96 kHz alike: sawtooths at 110,
// 220, 330, 440 and 466.16 Hz and a sine at 330 Hz, a quarter of a second after the tone's start has
// left the bay (the slowest, the sine at 96 kHz, reads within the cent after 0.02 s), with correction
// on (the output read-out is the scale's note, not checked here). At 96 kHz a period holds twice the
// samples it holds at 48 kHz: the refinement of the period searched two samples either side of the
// 5-cent grid's period, which there spans fewer cents than the grid's error, and a 220 Hz sawtooth
// read 4.86 cents low.
TEST(ZPsolaBayReadouts, TheInputPitchIsTheTonesWithinACentAtEveryRate)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (double hz : {110.0, 220.0, 330.0, 440.0, 466.16, -330.0})
        {
            const bool sine = hz < 0.0;
            hz = std::fabs(hz);
            auto bay = Ready(1);
            bay->Send(ZSAMPLERATECHANGED, "rate", rate);
            bay->Choose("pitchCorrectionOnOff", 1);
            const size_t n = bay->Latency() + size_t(rate / 4);
            bay->Run(sine ? Sine(hz, double(rate), n) : Sawtooth(hz, double(rate), n), 512);
            EXPECT_NEAR(Cents(bay->Get("inputPitch")->GetZFloat(), hz), 0.0, 1.0)
                << rate << " Hz rate, " << (sine ? "sine " : "sawtooth ") << hz;
        }
}
