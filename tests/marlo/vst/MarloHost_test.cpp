// Marlo as a host sees it: the bundle's shared object loaded with dlopen, an effect made through its
// entry, opened, given a rate and a block size, resumed and run. The equaliser's response against the
// analytic response of its bands, parameters, chunks (whole and cut short), programs, and block
// lengths from 1 to 10,000 frames against one long block.

#include "tests/marlo/common/eq_response.h"
#include "tests/marlo/vst/vst_test_host.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using vst_test::Effect;
using vst_test::Host;

namespace
{

constexpr float kRate = 48000.0f;
constexpr int kBands = 4;
// Parameter order: Freq, Gain, Q of each band, then the output gain.
int32_t FreqParam(int band)
{
    return 3 * band;
}
int32_t GainParam(int band)
{
    return 3 * band + 1;
}
int32_t QParam(int band)
{
    return 3 * band + 2;
}
constexpr int32_t kOutputParam = 3 * kBands;

Host& TheHost()
{
    static Host host(MARLO_SO);
    return host;
}

// A chunk that sets the named elements: {name, attribute text} pairs.
std::string Chunk(const std::vector<std::pair<std::string, std::string>>& elements)
{
    std::ostringstream text;
    text << "<preset name=\"test\" class=\"ZPluginAudioDocumentClass\" version=\"1.0\">\n"
         << "<document name=\"Marlo\" class=\"ZAudioDocumentClass\">\n<elements>\n";
    for (auto& [name, attributes] : elements)
        text << "<element name=\"" << name << "\" " << attributes << "></element>\n";
    text << "</elements>\n</document>\n</preset>\n";
    return text.str();
}

intptr_t SetChunk(Effect& effect, const std::string& text)
{
    return effect.Dispatch(effSetChunk, 0, intptr_t(text.size()), const_cast<char*>(text.data()));
}

std::string GetChunk(Effect& effect)
{
    void* data = nullptr;
    const intptr_t size = effect.Dispatch(effGetChunk, 0, 0, &data);
    return size > 0 && data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
}

std::vector<float> TestSignal(size_t frames)
{
    std::vector<float> signal(frames);
    for (size_t i = 0; i < frames; i++)
        signal[i] = 0.3f * float(std::sin(0.013 * double(i)) +
                                 std::sin(0.41 * double(i) + 0.2 * std::sin(0.0007 * double(i))));
    return signal;
}

} // namespace

TEST(MarloHost, TheEntryGivesAnEffectRecordForThisHost)
{
    Host::TakeCalls();
    Effect effect(TheHost());
    AEffect* record = effect.Record();
    EXPECT_EQ(record->magic, kEffectMagic);
    EXPECT_EQ(record->uniqueID, VstFourCC('k', 'q', 'z', '2'));
    EXPECT_EQ(record->numInputs, 2);
    EXPECT_EQ(record->numOutputs, 2);
    EXPECT_EQ(record->numParams, 3 * kBands + 1);
    EXPECT_EQ(record->numPrograms, 5);
    // The setup resource describes the editor's window, so the host sees an editor.
    EXPECT_EQ(record->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanMono);
    // The graph's pass of 512 frames is the latency the effect adds, for every block length.
    EXPECT_EQ(record->initialDelay, 512);
    EXPECT_EQ(effect.Text(effGetVendorString, 0), "ORVEL Inc.");
    EXPECT_EQ(effect.Dispatch(effGetPlugCategory), kPlugCategEffect);
    bool handshake = false;
    for (const vst_test::Call& call : Host::TakeCalls())
        handshake |= call.opcode == audioMasterCurrentId && call.value == kZephHostHandshake;
    EXPECT_TRUE(handshake);
    for (const char* name :
         {"main_macho", "VSTPluginMain", "main", "InitMachOLibrary", "TerminateMachOLibrary"})
        EXPECT_NE(TheHost().Symbol(name), nullptr) << name;

    Host::sVersion = 0;
    EXPECT_EQ(TheHost().Create(), nullptr);
    Host::sVersion = kVstVersion;
}

TEST(MarloHost, EveryFilterTypeMatchesItsAnalyticResponse)
{
    struct Case
    {
        int type;
        float freq, gain, q;
    };
    const Case kCases[] = {{0, 1000.0f, 9.0f, 1.0f}, {1, 1000.0f, 12.0f, 2.0f},  {1, 250.0f, -15.0f, 6.0f},
                           {2, 300.0f, 9.0f, 1.0f},  {3, 5000.0f, -12.0f, 1.5f}, {4, 2000.0f, 0.0f, 0.7f},
                           {5, 150.0f, 0.0f, 2.0f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " f " << c.freq << " gain " << c.gain << " Q " << c.q);
        const float qMax = c.type == 2 || c.type == 3 ? 2.0f : 10.0f;
        std::vector<std::pair<std::string, std::string>> elements = {
            {"filter type 0", "int32value=\"" + std::to_string(c.type) + "\""},
            {"Freq0", "floatvalue=\"" + std::to_string(c.freq) + "\""},
            {"Gain0", "floatvalue=\"" + std::to_string(c.gain) + "\""},
            {"Q0",
             "min=\"0.05\" max=\"" + std::to_string(qMax) + "\" floatvalue=\"" + std::to_string(c.q) + "\""}};
        for (int band = 1; band < kBands; band++)
            elements.push_back({"filter bypass " + std::to_string(band), "int32value=\"1\""});
        Effect effect(TheHost(), kRate, 512);
        ASSERT_EQ(SetChunk(effect, Chunk(elements)), 1);
        for (double ratio : {0.3, 1.0, 3.0})
        {
            const double probe = marlo_test::BinFrequency(kRate, c.freq * ratio, 16384);
            const double analytic = marlo_test::AnalyticDb(c.type, kRate, c.freq, c.q, c.gain, probe);
            const double measured = marlo_test::MeasuredDb(
                kRate, probe, 32768, 16384,
                [&](float* data, long n)
                {
                    std::vector<float> l(data, data + n), r = l;
                    effect.Process(l, r);
                    std::memcpy(data, l.data(), size_t(n) * sizeof(float));
                },
                512);
            EXPECT_NEAR(measured, analytic, 0.1) << probe;
        }
    }
}

TEST(MarloHost, ParametersRoundTripWithNamesAndTexts)
{
    Effect effect(TheHost());
    for (int32_t i = 0; i < effect.Record()->numParams; i++)
        for (float v : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f})
        {
            effect.Set(i, v);
            EXPECT_NEAR(effect.Get(i), v, 1e-6f) << i;
        }
    EXPECT_EQ(effect.Text(effGetParamName, FreqParam(0)), "Freq 1");
    EXPECT_EQ(effect.Text(effGetParamName, QParam(3)), "Q 4");
    EXPECT_EQ(effect.Text(effGetParamName, kOutputParam), "Output");
    effect.Set(GainParam(1), 0.75f);
    EXPECT_EQ(effect.Text(effGetParamDisplay, GainParam(1)), "12.00");
    EXPECT_EQ(effect.Text(effGetParamLabel, GainParam(1)), "");
    // Values outside 0 .. 1 are clamped; indexes outside the parameters are ignored.
    effect.Set(GainParam(1), 7.0f);
    EXPECT_EQ(effect.Get(GainParam(1)), 1.0f);
    effect.Set(GainParam(1), -3.0f);
    EXPECT_EQ(effect.Get(GainParam(1)), 0.0f);
    effect.Set(99, 0.5f);
    effect.Set(-1, 0.5f);
    EXPECT_EQ(effect.Get(99), 0.0f);
    EXPECT_EQ(effect.Text(effGetParamName, 99), "");
}

TEST(MarloHost, AChunkRestoresEveryBandOnAFreshInstance)
{
    std::string saved;
    std::vector<float> values;
    {
        Effect first(TheHost());
        ASSERT_EQ(SetChunk(first, Chunk({{"filter type 2", "int32value=\"3\""},
                                         {"filter bypass 1", "int32value=\"1\""},
                                         {"Q2", "min=\"0.05\" max=\"2\" floatvalue=\"1.25\""}})),
                  1);
        for (int32_t i = 0; i < first.Record()->numParams; i++)
            first.Set(i, 0.1f + 0.05f * float(i));
        first.Set(QParam(2), 0.3f);
        // Let the graph take the changes, as a running host would.
        std::vector<float> l(512, 0.0f), r(512, 0.0f);
        first.Process(l, r);
        saved = GetChunk(first);
        for (int32_t i = 0; i < first.Record()->numParams; i++)
            values.push_back(first.Get(i));
    }
    ASSERT_FALSE(saved.empty());
    Effect second(TheHost());
    EXPECT_EQ(SetChunk(second, saved), 1);
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    second.Process(l, r);
    for (int32_t i = 0; i < second.Record()->numParams; i++)
        EXPECT_FLOAT_EQ(second.Get(i), values[size_t(i)]) << i;
    // The band types and bypasses travel too: the second instance's chunk is the first's.
    EXPECT_EQ(GetChunk(second), saved);
    // Preset and bank chunks are the same text; a resume leaves the last chunk where it was.
    void* data = nullptr;
    const intptr_t size = second.Dispatch(effGetChunk, 1, 0, &data);
    second.Dispatch(effMainsChanged, 0, 0);
    second.Dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), saved);
    // Text without a state is refused.
    EXPECT_EQ(SetChunk(second, "<nothing></nothing>"), 0);
    EXPECT_EQ(SetChunk(second, Chunk({}).replace(Chunk({}).find("1.0"), 3, "9.9")), 0);
}

TEST(MarloHost, ARefusedChunkChangesNoParameter)
{
    // Each chunk carries ranges for floats of every band, which the document takes before its
    // values, and one value it must refuse; the refusal must leave the ranges as they were too.
    const std::vector<std::pair<std::string, std::string>> kRanges = {
        {"Q2", "min=\"0.05\" max=\"2\" floatvalue=\"1.25\""},
        {"Freq0", "min=\"100\" max=\"101\" floatvalue=\"100.5\""},
        {"Gain3", "min=\"-1\" max=\"0\" floatvalue=\"-0.5\""},
    };
    const std::pair<std::string, std::string> kRefused[] = {
        {"filter type 2", "int32value=\"99\""},
        {"filter bypass 1", "int32value=\"-1\""},
        {"Gain1", "floatvalue=\"nan\""},
        {"OutputGain", "floatvalue=\"1e999\""},
    };
    Effect effect(TheHost());
    for (int32_t i = 0; i < effect.Record()->numParams; i++)
        effect.Set(i, 0.2f + 0.04f * float(i));
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    effect.Process(l, r);
    std::vector<float> before;
    for (int32_t i = 0; i < effect.Record()->numParams; i++)
        before.push_back(effect.Get(i));
    const std::string chunkBefore = GetChunk(effect);
    for (const auto& refused : kRefused)
    {
        SCOPED_TRACE(refused.first + " " + refused.second);
        auto elements = kRanges;
        elements.push_back(refused);
        EXPECT_EQ(SetChunk(effect, Chunk(elements)), 0);
        effect.Process(l, r);
        for (int32_t i = 0; i < effect.Record()->numParams; i++)
            EXPECT_EQ(effect.Get(i), before[size_t(i)]) << "parameter " << i;
        EXPECT_EQ(GetChunk(effect), chunkBefore);
    }
    // The same chunk without the refused value is taken, ranges and all.
    ASSERT_EQ(SetChunk(effect, Chunk(kRanges)), 1);
    effect.Process(l, r);
    EXPECT_NE(GetChunk(effect), chunkBefore);
    EXPECT_NEAR(effect.Get(FreqParam(0)), 0.5f, 1e-4f); // 100.5 in [100, 101]
    EXPECT_NEAR(effect.Get(GainParam(3)), 0.5f, 1e-6f); // -0.5 in [-1, 0]
}

TEST(MarloHost, AChunkCutShortIsRefusedWithNothingChanged)
{
    // A real chunk, from the plug-in itself, carries one set of values; the effect then holds
    // another. Every cut of the chunk must be refused and leave the second set as it is.
    Effect effect(TheHost());
    const int32_t count = effect.Record()->numParams;
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    for (int32_t i = 0; i < count; i++)
        effect.Set(i, 0.15f + 0.05f * float(i));
    effect.Process(l, r);
    std::vector<float> saved;
    for (int32_t i = 0; i < count; i++)
        saved.push_back(effect.Get(i));
    const std::string chunk = GetChunk(effect);
    ASSERT_GT(chunk.size(), 100u);
    for (int32_t i = 0; i < count; i++)
        effect.Set(i, 0.9f - 0.05f * float(i));
    effect.Process(l, r);
    std::vector<float> held;
    for (int32_t i = 0; i < count; i++)
    {
        held.push_back(effect.Get(i));
        ASSERT_NE(held.back(), saved[size_t(i)]) << "parameter " << i;
    }

    struct Cut
    {
        std::string what;
        size_t length;
    };
    std::vector<Cut> cuts;
    for (int percent = 10; percent <= 90; percent += 10)
        cuts.push_back({std::to_string(percent) + " %", chunk.size() * size_t(percent) / 100});
    // Inside the last entry's tag name, inside its name's value and inside its value's number.
    const size_t lastEntry = chunk.rfind("<element ");
    const size_t lastName = chunk.rfind(" name=\"");
    const size_t lastNumber = chunk.find_first_of("0123456789", chunk.rfind("value=\""));
    ASSERT_NE(lastEntry, std::string::npos);
    ASSERT_NE(lastName, std::string::npos);
    ASSERT_NE(lastNumber, std::string::npos);
    cuts.push_back({"inside a tag name", lastEntry + 4});
    cuts.push_back({"inside an attribute value", lastName + 9});
    cuts.push_back({"inside a number", lastNumber + 1});
    for (const Cut& cut : cuts)
    {
        SCOPED_TRACE(cut.what + ": " + chunk.substr(cut.length > 30 ? cut.length - 30 : 0, 30));
        EXPECT_EQ(SetChunk(effect, chunk.substr(0, cut.length)), 0);
        effect.Process(l, r);
        for (int32_t i = 0; i < count; i++)
            EXPECT_EQ(effect.Get(i), held[size_t(i)]) << "parameter " << i;
    }
    // The whole chunk is taken and brings back the first set.
    ASSERT_EQ(SetChunk(effect, chunk), 1);
    effect.Process(l, r);
    for (int32_t i = 0; i < count; i++)
        EXPECT_FLOAT_EQ(effect.Get(i), saved[size_t(i)]) << "parameter " << i;
}

TEST(MarloHost, ProgramsSwitchBetweenTheFactoryPresets)
{
    Effect effect(TheHost());
    char name[64] = {};
    EXPECT_EQ(effect.Dispatch(effGetProgramNameIndexed, 2, -1, name), 1);
    EXPECT_STREQ(name, "Bright");
    EXPECT_EQ(effect.Dispatch(effGetProgramNameIndexed, 5, -1, name), 0);
    EXPECT_STREQ(name, "");
    effect.Dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(effect.Dispatch(effGetProgram), 2);
    EXPECT_EQ(effect.Text(effGetProgramName, 0), "Bright");
    EXPECT_NEAR(effect.Get(FreqParam(0)), (40.0f - 20.0f) / 19980.0f, 1e-6f);
    EXPECT_NEAR(effect.Get(GainParam(3)), (5.0f + 24.0f) / 48.0f, 1e-6f);
    effect.Dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(effect.Text(effGetProgramName, 0), "Flat");
    EXPECT_NEAR(effect.Get(GainParam(3)), 0.5f, 1e-6f);
    // Beyond the programs nothing changes.
    effect.Dispatch(effSetProgram, 0, 9);
    EXPECT_EQ(effect.Dispatch(effGetProgram), 0);
}

TEST(MarloHost, EveryBlockLengthGivesTheOutputOfOneLongBlock)
{
    const std::vector<float> signal = TestSignal(30000);
    auto configure = [](Effect& effect)
    {
        effect.Dispatch(effSetProgram, 0, 3);
        effect.Set(GainParam(2), 0.9f);
    };
    Effect reference(TheHost(), kRate, int32_t(signal.size()));
    configure(reference);
    const std::vector<float> expected = reference.Run(signal, signal.size());
    // Also with the host's output in its input buffers, where the output can only be written after
    // the block's input was read.
    for (bool inPlace : {false, true})
        for (size_t block : {1, 16, 64, 500, 512, 4096, 10000})
        {
            SCOPED_TRACE(testing::Message() << block << (inPlace ? " in place" : ""));
            Effect effect(TheHost(), kRate, int32_t(block));
            configure(effect);
            const std::vector<float> out = effect.Run(signal, block, inPlace);
            ASSERT_EQ(out.size(), expected.size());
            for (size_t i = 0; i < out.size(); i++)
                ASSERT_EQ(out[i], expected[i]) << i;
        }
    // With every band bypassed the output is the input, delayed by the reported latency.
    Effect flat(TheHost(), kRate, 333);
    for (int band = 0; band < kBands; band++)
        ASSERT_EQ(SetChunk(flat, Chunk({{"filter bypass " + std::to_string(band), "int32value=\"1\""}})), 1);
    const std::vector<float> out = flat.Run(signal, 333);
    const size_t latency = size_t(flat.Record()->initialDelay);
    for (size_t i = 0; i < latency; i++)
        ASSERT_EQ(out[i], 0.0f);
    for (size_t i = latency; i < out.size(); i++)
        ASSERT_FLOAT_EQ(out[i], signal[i - latency]) << i;
}

// Switched off and on again (effMainsChanged), an effect that has processed other audio at other
// settings gives what a fresh effect at its settings gives, bit for bit from the first frame: its
// filters, the pass it held back and the ramps under way are cleared, and the first pass after the
// latency is already at the settings (a host's bounce after playback starts from a fresh state).
TEST(MarloHost, SwitchedOffAndOnTheEffectGivesAFreshEffectsOutput)
{
    const std::vector<float> signal = TestSignal(6000);
    auto configure = [](Effect& effect)
    {
        effect.Dispatch(effSetProgram, 0, 3);
        effect.Set(GainParam(1), 0.85f);
        effect.Set(kOutputParam, 0.9f);
    };
    for (size_t block : {64, 512, 1000})
    {
        SCOPED_TRACE(block);
        Effect fresh(TheHost(), kRate, int32_t(block));
        configure(fresh);
        const std::vector<float> expected = fresh.Run(signal, block);
        Effect used(TheHost(), kRate, int32_t(block));
        used.Set(GainParam(1), 0.1f);
        used.Run(std::vector<float>(3000, 0.9f), block);
        configure(used);
        used.Run(std::vector<float>(block, -0.7f), block); // its ramps to the new settings under way
        used.Dispatch(effMainsChanged, 0, 0);
        used.Dispatch(effMainsChanged, 0, 1);
        const std::vector<float> out = used.Run(signal, block);
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_EQ(out[i], expected[i]) << "frame " << i;
    }
}

// The accumulating call adds the effect's output to what the host's buffers hold: for every block
// length (one frame, blocks that leave the FIFOs' frames split around their end, blocks longer than
// the FIFOs), exactly the replacing call's output plus those samples.
TEST(MarloHost, AccumulatingAddsTheReplacingOutputToTheHostsSamples)
{
    const std::vector<float> signal = TestSignal(20000);
    for (size_t block : {1, 300, 512, 4096, 10000})
    {
        SCOPED_TRACE(block);
        Effect replacing(TheHost(), kRate, int32_t(block));
        Effect accumulating(TheHost(), kRate, int32_t(block));
        for (Effect* effect : {&replacing, &accumulating})
        {
            effect->Dispatch(effSetProgram, 0, 3);
            effect->Set(GainParam(1), 0.8f);
        }
        for (size_t start = 0; start < signal.size(); start += block)
        {
            const size_t n = std::min(block, signal.size() - start);
            std::vector<float> left(signal.begin() + long(start), signal.begin() + long(start + n));
            std::vector<float> right(left.size());
            for (size_t i = 0; i < n; i++)
                right[i] = -0.5f * left[i];
            std::vector<float> replaced[2] = {std::vector<float>(n), std::vector<float>(n)};
            std::vector<float> added[2] = {std::vector<float>(n), std::vector<float>(n)};
            for (int c = 0; c < 2; c++)
                for (size_t i = 0; i < n; i++)
                    added[c][i] = 0.125f * float((start + i + size_t(c)) % 7) - 0.25f;
            const std::vector<float> before[2] = {added[0], added[1]};
            float* in[2] = {left.data(), right.data()};
            float* outReplaced[2] = {replaced[0].data(), replaced[1].data()};
            float* outAdded[2] = {added[0].data(), added[1].data()};
            replacing.Record()->processReplacing(replacing.Record(), in, outReplaced, int32_t(n));
            accumulating.Record()->process(accumulating.Record(), in, outAdded, int32_t(n));
            for (int c = 0; c < 2; c++)
                for (size_t i = 0; i < n; i++)
                    ASSERT_EQ(added[c][i], before[c][i] + replaced[c][i]) << "channel " << c << " frame " << start + i;
        }
    }
}
