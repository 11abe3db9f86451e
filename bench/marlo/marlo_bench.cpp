// Where Marlo's time goes, per stereo frame, with four bell bands active, at host blocks of 64, 512
// and 4,096 frames:
// - Plugin/Marlo: the whole plug-in through its VST entry, loaded by our host from the bundle;
// - GraphPass: one pass of the equaliser's graph in this process (thirteen element bays holding the
//   band values, the equaliser bay, a sink), as the plug-in runs it, 512 frames a pass; and the same
//   pass with the element bays unrouted once the filters hold their settings (what they cost);
// - Filter: the eight band filters alone (four bands, two channels) over a block;
// and, in the same run, other makers' equalisers through the same host: LSP Parametric EQ x16 Stereo
// with four bells set through its parameters, and DPF's 3-band EQ. The peers are skipped when their
// plug-ins are not installed (tools/bootstrap bench installs them).
// Plugin/* feeds the same block on every call, so its samples stay in the first-level cache; Stream/*
// plays every plug-in alike a signal of about five seconds made once, 512-frame block after block, the
// host's input and output pointers advancing through it as a host streaming a track moves them.
// StreamPair plays the same signal through Marlo and LSP's equaliser in turns and reports both, and
// Marlo's share of LSP's time, from the same iterations.
// "ns_per_frame" is the time per iteration divided by the frames it processed (a block, or the whole
// signal for Stream/*).

#include "bench/support/vst_host/vst_host.h"
#include "marlo/common/ZParametricBay.h"
#include "zdsp/eq/ZParametricFilter.h"
#include "signalbays/common/ZElementBay.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZLooper.h"
#include "zdsp/common/ZBuffer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace orvel;

namespace
{

constexpr float kRate = 48000.0f;

// The four bells every equaliser is set to: frequency in Hz, gain in dB, Q.
struct Bell
{
    double frequency, gain, q;
};
constexpr Bell kBells[4] = {{100.0, 6.0, 1.0}, {400.0, -4.0, 2.0}, {2000.0, 3.0, 1.5}, {8000.0, -6.0, 0.7}};

void CountFrames(benchmark::State& state, int64_t frames)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * double(frames) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Stereo test signal: two different sines at half scale.
struct Stereo
{
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
    explicit Stereo(size_t frames)
    {
        for (int c = 0; c < 2; c++)
        {
            in[c].resize(frames);
            out[c].resize(frames);
            for (size_t i = 0; i < frames; i++)
                in[c][i] = 0.5f * float(std::sin((0.01 + 0.003 * c) * double(i)));
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
};

enum class Peer
{
    Marlo,
    LSP,
    DPF
};

std::string PathOf(Peer peer)
{
    switch (peer)
    {
    case Peer::Marlo:
        // MARLO_SO in the environment names another build's object, for runs interleaved with this one.
        if (const char* other = std::getenv("MARLO_SO"))
            return other;
        return MARLO_SO;
    case Peer::LSP:
        return "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
    case Peer::DPF:
        return "/usr/lib/vst/3BandEQ-vst.so";
    }
    return {};
}

// Sets the effect to its four bells (DPF's three bands: its own three gains).
bool Configure(vst_host::Effect& effect, Peer peer)
{
    bool ok = true;
    for (int k = 0; k < 4; k++)
    {
        const Bell& bell = kBells[k];
        const std::string n = std::to_string(peer == Peer::Marlo ? k + 1 : k);
        switch (peer)
        {
        case Peer::Marlo:
            ok = ok && effect.SetParameterNear("Freq " + n, bell.frequency) &&
                 effect.SetParameterNear("Gain " + n, bell.gain) && effect.SetParameterNear("Q " + n, bell.q);
            break;
        case Peer::LSP:
        {
            // The filter type is a list: the first value whose text names a bell.
            const int32_t type = effect.FindParameter("ft_" + n);
            ok = ok && type >= 0;
            if (!ok)
                break;
            for (int step = 0; step <= 200; step++)
            {
                effect.SetParameter(type, float(step) / 200.0f);
                if (effect.ParameterDisplay(type).rfind("Bell", 0) == 0)
                    break;
            }
            ok = ok && effect.ParameterDisplay(type).rfind("Bell", 0) == 0 &&
                 effect.SetParameterNear("f_" + n, bell.frequency) && effect.SetParameterNear("g_" + n, bell.gain) &&
                 effect.SetParameterNear("q_" + n, bell.q);
            break;
        }
        case Peer::DPF:
            if (k < 3)
                ok = ok && effect.SetParameterNear(k == 0 ? "Low" : k == 1 ? "Mid" : "High", bell.gain);
            break;
        }
    }
    return ok;
}

// The peer's effect loaded at `block` frames and set to the four bells, or null with the benchmark
// skipped and why.
std::unique_ptr<vst_host::Effect> Load(benchmark::State& state, Peer peer, int32_t block)
{
    const std::string path = PathOf(peer);
    if (access(path.c_str(), R_OK) != 0)
    {
        state.SkipWithError((path + " is not installed").c_str());
        return nullptr;
    }
    std::unique_ptr<vst_host::Effect> effect;
    try
    {
        effect.reset(new vst_host::Effect(path, kRate, block));
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
        return nullptr;
    }
    if (!Configure(*effect, peer))
    {
        state.SkipWithError("the effect's parameters were not found");
        return nullptr;
    }
    return effect;
}

void Plugin(benchmark::State& state, Peer peer)
{
    const int32_t block = int32_t(state.range(0));
    std::unique_ptr<vst_host::Effect> effect = Load(state, peer, block);
    if (!effect)
        return;
    Stereo audio{size_t(block)};
    // Let parameter changes settle and the pipelines fill.
    for (int i = 0; i < 64; i++)
        effect->Process(audio.inputs, audio.outputs, block);
    for (auto _ : state)
    {
        effect->Process(audio.inputs, audio.outputs, block);
        benchmark::DoNotOptimize(audio.out[0].data());
        benchmark::ClobberMemory();
    }
    CountFrames(state, block);
}

// ---------------------------------------------------------------------------------------------------
// A host streaming a long signal

// About five seconds of stereo at 48 kHz in whole 512-frame blocks (469 of them, 240,128 frames,
// 1.9 MB in and as much out), made once for every plug-in; each run writes over the output.
Stereo& LongSignal()
{
    static Stereo signal{size_t(469) * 512};
    return signal;
}

// One iteration plays the whole signal through the effect in host blocks of state.range(0) frames:
// every call gets the next block's input and output, at addresses the effect has not seen since the
// previous pass, as a host playing a track hands them over.
void Stream(benchmark::State& state, Peer peer)
{
    const int32_t block = int32_t(state.range(0));
    std::unique_ptr<vst_host::Effect> effect = Load(state, peer, block);
    if (!effect)
        return;
    Stereo& signal = LongSignal();
    const size_t blocks = signal.in[0].size() / size_t(block);
    const auto pass = [&] {
        for (size_t b = 0; b < blocks; b++)
        {
            const size_t at = b * size_t(block);
            float* inputs[2] = {signal.inputs[0] + at, signal.inputs[1] + at};
            float* outputs[2] = {signal.outputs[0] + at, signal.outputs[1] + at};
            effect->Process(inputs, outputs, block);
        }
    };
    // Let parameter changes settle and the pipelines fill, with the same addresses as the timed passes.
    pass();
    for (auto _ : state)
    {
        pass();
        benchmark::DoNotOptimize(signal.out[0].data());
        benchmark::ClobberMemory();
    }
    CountFrames(state, int64_t(blocks) * block);
}

// Marlo and LSP's equaliser in turns on the same machine load: every iteration plays the long signal
// through both, one after the other (the first of the two alternating), each pass timed on the thread's
// own CPU clock. Reports both times per frame and Marlo's time as a share of LSP's, over the same
// iterations: on a machine whose load comes and goes, two Stream/* cases run seconds apart can meet
// different loads, these two do not.
void StreamPair(benchmark::State& state)
{
    const int32_t block = int32_t(state.range(0));
    std::unique_ptr<vst_host::Effect> marlo = Load(state, Peer::Marlo, block);
    if (!marlo)
        return;
    std::unique_ptr<vst_host::Effect> lsp = Load(state, Peer::LSP, block);
    if (!lsp)
        return;
    Stereo& signal = LongSignal();
    const size_t blocks = signal.in[0].size() / size_t(block);
    const auto pass = [&](vst_host::Effect& effect) {
        for (size_t b = 0; b < blocks; b++)
        {
            const size_t at = b * size_t(block);
            float* inputs[2] = {signal.inputs[0] + at, signal.inputs[1] + at};
            float* outputs[2] = {signal.outputs[0] + at, signal.outputs[1] + at};
            effect.Process(inputs, outputs, block);
        }
        benchmark::DoNotOptimize(signal.out[0].data());
        benchmark::ClobberMemory();
    };
    const auto cpuNanoseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
    };
    const auto timed = [&](vst_host::Effect& effect) {
        const double start = cpuNanoseconds();
        pass(effect);
        return cpuNanoseconds() - start;
    };
    pass(*marlo);
    pass(*lsp);
    double marloTime = 0.0, lspTime = 0.0;
    bool marloFirst = true;
    for (auto _ : state)
    {
        if (marloFirst)
        {
            marloTime += timed(*marlo);
            lspTime += timed(*lsp);
        }
        else
        {
            lspTime += timed(*lsp);
            marloTime += timed(*marlo);
        }
        marloFirst = !marloFirst;
    }
    const double frames = double(state.iterations()) * double(blocks) * double(block);
    state.counters["marlo_ns_per_frame"] = marloTime / frames;
    state.counters["lsp_ns_per_frame"] = lspTime / frames;
    state.counters["marlo_to_lsp"] = lspTime > 0.0 ? marloTime / lspTime : 0.0;
}

// ---------------------------------------------------------------------------------------------------
// The graph pass in this process

// An element bay holding one band value, as the plug-in's network describes them.
std::unique_ptr<ZElementBay> ControlSource(ZLooper* looper, float value)
{
    const std::string text = "<bay name=\"control\" class=\"ZElementBayClass\" interpolation=\"0\">"
                             "<element name=\"value\" class=\"ZElementClass\" type=\"ZFLOAT\" min=\"-100000\" "
                             "max=\"100000\" floatvalue=\"" +
                             std::to_string(value) + "\"></element></bay>";
    ZXMLDocument doc(text.data(), int(text.size()));
    return std::make_unique<ZElementBay>(doc.GetChildElement(0), looper);
}

// Two audio channels whose samples were written once.
class AudioSource : public ZSignalBay
{
public:
    AudioSource() : ZSignalBay("input")
    {
        for (int c = 0; c < 2; c++)
            AddExport(new ZSignalPort("Audio", kAudioPort));
    }
    long ChannelCount() const override { return 2; }
    void Process(long long, unsigned long frames, long, long) override
    {
        for (int c = 0; c < 2; c++)
            GetSignalExport(c)->SetReceivedFrames(frames);
    }
};

class Sink : public ZSignalBay
{
public:
    Sink() : ZSignalBay("sink")
    {
        for (int c = 0; c < 2; c++)
            AddImport(new ZSignalPort("in", kAudioPort));
    }
    long ChannelCount() const override { return 2; }
};

// With `unrouted`, the control routes are taken away after a first pass that gave the filters their
// settings: the pass then runs without the thirteen element bays, which shows what they cost.
void GraphPass(benchmark::State& state, bool unrouted)
{
    // The plug-in runs its graph in passes of 512 frames whatever the host's block.
    const unsigned long frames = 512;
    ZLooper looper("bench", nullptr);
    AudioSource input;
    ZParametricBay eq("equaliser", 4, 2);
    Sink sink;
    std::vector<std::unique_ptr<ZElementBay>> controls;
    for (int k = 0; k < 4; k++)
        for (double value : {kBells[k].frequency, kBells[k].gain, kBells[k].q})
            controls.push_back(ControlSource(&looper, float(value)));
    controls.push_back(ControlSource(&looper, 0.0f));
    for (long c = 0; c < 2; c++)
    {
        eq.RouteInputChannel(c, &input, c);
        sink.Route(c, &eq, eq.GetAudioExport(c)->Index());
    }
    for (long k = 0; k < 4; k++)
    {
        eq.RouteFilterFreq(k, controls[size_t(3 * k)].get(), 0);
        eq.RouteFilterGain(k, controls[size_t(3 * k + 1)].get(), 0);
        eq.RouteFilterQ(k, controls[size_t(3 * k + 2)].get(), 0);
    }
    eq.Route(eq.GetControlImport(12)->Index(), controls[12].get(), 0);
    std::vector<ZSignalBay*> bays = {&input, &eq, &sink};
    for (auto& control : controls)
        bays.push_back(control.get());
    for (ZSignalBay* bay : bays)
    {
        bay->SetMaxBuffer(frames);
        bay->SetSampleRate(kRate);
        bay->SetLooper(&looper);
    }
    sink.SetRoot(true);
    sink.Activate();
    for (ZSignalBay* bay : bays)
        bay->Initialize();
    looper.ProcessAllMessages();
    for (int c = 0; c < 2; c++)
    {
        ZBuffer* buffer = input.GetSignalExport(c)->Buffer();
        float* samples = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (unsigned long i = 0; i < buffer->Count(); i++)
            samples[i] = 0.5f * float(std::sin((0.01 + 0.003 * c) * double(i)));
    }
    if (unrouted)
    {
        sink.SetFrameCount(frames);
        sink.MakeRequests();
        sink.ProcessRequests();
        for (long i = 0; i < eq.CountControlImports(); i++)
            eq.Unroute(eq.GetControlImport(i)->Index(), controls[size_t(i)].get(), 0);
    }
    for (auto _ : state)
    {
        sink.SetFrameCount(frames);
        sink.MakeRequests();
        sink.ProcessRequests();
        benchmark::ClobberMemory();
    }
    CountFrames(state, int64_t(frames));
    for (ZSignalBay* bay : bays)
        bay->SetLooper(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// The filters alone

void Filter(benchmark::State& state)
{
    const auto frames = static_cast<unsigned long>(state.range(0));
    std::vector<std::unique_ptr<ZParametricFilter>> owned;
    ZParametricFilter* bands[2][4];
    for (int c = 0; c < 2; c++)
        for (int k = 0; k < 4; k++)
        {
            owned.emplace_back(ZParametricFilter::Create(kRate));
            owned.back()->SetParameters(ZParametricFilter::kPeak, float(kBells[k].frequency), float(kBells[k].q),
                                        float(kBells[k].gain), true);
            bands[c][k] = owned.back().get();
        }
    Stereo audio(frames);
    for (auto _ : state)
    {
        ZParametricFilter::FilterCascade(bands[0], bands[1], 4, audio.inputs[0], audio.inputs[1], frames);
        benchmark::ClobberMemory();
    }
    CountFrames(state, int64_t(frames));
}

} // namespace

BENCHMARK_CAPTURE(Plugin, Marlo, Peer::Marlo)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK_CAPTURE(GraphPass, controls_routed, false);
BENCHMARK_CAPTURE(GraphPass, controls_unrouted, true);
BENCHMARK(Filter)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK_CAPTURE(Plugin, LSP_ParaEQ_x16_Stereo, Peer::LSP)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK_CAPTURE(Plugin, DPF_3BandEQ, Peer::DPF)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK_CAPTURE(Stream, Marlo, Peer::Marlo)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stream, LSP_ParaEQ_x16_Stereo, Peer::LSP)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stream, DPF_3BandEQ, Peer::DPF)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamPair)->Arg(512)->Unit(benchmark::kMillisecond);
