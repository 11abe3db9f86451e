// The insert chain at the driver's 64-frame buffers with five inserts (Marlo and DPF's 3-band EQ in
// turn): one block of 32-bit stereo through RUR_ProcessWithVSTPlugs, against the same five effects'
// own processReplacing over the same block, called directly. The chain's own cost per block (format
// conversion, feeding forward, clearing, clipping) is the difference; the goal is under 5 % of the
// effects' own cost. BM_ChainOwnCostFiveInserts measures that share within one run: the callback the
// driver output calls (the installed chain) is timed whole, and each effect's processReplacing is
// timed by a stand-in the bench puts in its place; the chain's own cost is the callback's time less
// the effects' and less the stand-ins' own calls (probe_cycles, measured around an effect that does
// nothing); own_share is the chain's own cost in percent of the effects'. own_share_probe_in_chain
// takes the stand-ins' cost as measured inside the chain instead (probe_in_chain_cycles: the chain
// over effects that do nothing, through the stand-ins and without them), where their clock reads
// also wait for the chain's work before them. The stand-ins' clock reads cost about as much as the
// chain's own work, so both figures lean on how well that cost is taken off; own_share_chain_alone
// needs no correction: the chain's whole callback over effects that do nothing (chain_alone_cycles,
// no stand-ins) in percent of the real effects' cost.

#include "editor/documents/rur_callbacks.h"
#include "editor/plugins/rur_vsthost.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <x86intrin.h>

namespace
{

namespace fs = std::filesystem;
constexpr int32_t kFrames = 64;

// Scans a folder holding Marlo and the EQ into five slot menus and fills the five slots.
bool Insert()
{
    static bool done = false, ok = false;
    if (done)
        return ok;
    done = true;
    const fs::path folder = fs::temp_directory_path() / ("zeph-vst-bench-" + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(folder, error);
    fs::create_symlink(MARLO_BUNDLE, folder / "Marlo.vst", error);
    fs::create_symlink("/usr/lib/vst/3BandEQ-vst.so", folder / "3BandEQ-vst.so", error);
    MenuRef menus[kVSTSlots];
    for (int i = 0; i < kVSTSlots; ++i)
        menus[i] = NewMenu(MenuID(158 + i), reinterpret_cast<const uint8_t*>("\x03VST"));
    VSTScanOptions options;
    options.folders = {folder.string()};
    options.probe = ZEPH_VST_PROBE;
    const bool scanned =
        RUR_InitVSTPlugs() && RUR_BuildVSTMenus(options, menus, menus, kVSTSlots, nullptr) == 2;
    bool inserted = scanned;
    for (int16_t s = 0; s < kVSTSlots && inserted; ++s)
        inserted = RUR_InstantiateVSTPlug(int16_t(s % 2), s) == 1;
    fs::remove_all(folder, error);
    if (!inserted)
        return false;
    RUR_PrepareVSTForPlayback(44100.0);
    gOurVSTBlockSize.store(kFrames);
    ok = true;
    return ok;
}

std::vector<int32_t> Block()
{
    std::vector<int32_t> b(2 * kFrames);
    for (int32_t k = 0; k < kFrames; ++k)
        b[size_t(2 * k)] = b[size_t(2 * k + 1)] = int32_t(1e9 * std::sin(0.0628 * k));
    return b;
}

void BM_ChainFiveInserts(benchmark::State& state)
{
    if (!Insert())
    {
        state.SkipWithError("the effects could not be inserted");
        return;
    }
    const std::vector<int32_t> source = Block();
    std::vector<int32_t> block = source;
    for (auto _ : state)
    {
        block = source;
        RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, kFrames, 32, nullptr, 0, 0);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_ChainFiveInserts);

void BM_EffectsAloneFiveInserts(benchmark::State& state)
{
    if (!Insert())
    {
        state.SkipWithError("the effects could not be inserted");
        return;
    }
    std::vector<std::vector<float>> buffers(32, std::vector<float>(kFrames, 0.1f));
    float* in[16];
    float* out[16];
    for (int c = 0; c < 16; ++c)
    {
        in[c] = buffers[size_t(c)].data();
        out[c] = buffers[size_t(16 + c)].data();
    }
    for (auto _ : state)
    {
        for (const VSTInsertSlot& s : gVSTPlugInW)
        {
            AEffect* e = s.effect;
            e->processReplacing(e, in, out, kFrames);
            std::swap(in[0], out[0]);
            std::swap(in[1], out[1]);
        }
        benchmark::DoNotOptimize(out[0]);
    }
}
BENCHMARK(BM_EffectsAloneFiveInserts);

// The time-stamp counter, read in order with the instructions around it.
inline uint64_t Stamp()
{
    _mm_lfence();
    const uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

// Each effect's own processReplacing, found by its effect, and the cycles spent in them.
struct Timed
{
    AEffect* effect;
    void (*process)(AEffect*, float**, float**, int32_t);
};
Timed gTimed[kVSTSlots];
uint64_t gEffectCycles = 0;

// Each effect's entry is found through the host's own field of its record (`user`), set to its index.
void TimedProcess(AEffect* e, float** in, float** out, int32_t frames)
{
    const Timed& t = gTimed[reinterpret_cast<intptr_t>(e->user)];
    const uint64_t start = Stamp();
    t.process(e, in, out, frames);
    gEffectCycles += Stamp() - start;
}

void Nothing(AEffect*, float**, float**, int32_t) {}

// The stand-in's own cycles per call outside the interval it measures (the call, the look-up, half
// of the clock reads): they fall within the callback's time but belong to the measurement, not to
// the chain, and are taken off its cost.
double StandInOverhead()
{
    AEffect idle{};
    idle.user = nullptr; // entry 0
    const Timed saved = gTimed[0];
    gTimed[0] = {&idle, &Nothing};
    constexpr int kCalls = 100000;
    double best = 1e30;
    for (int round = 0; round < 5; ++round)
    {
        gEffectCycles = 0;
        const uint64_t start = Stamp();
        for (int i = 0; i < kCalls; ++i)
        {
            TimedProcess(&idle, nullptr, nullptr, kFrames);
            benchmark::ClobberMemory();
        }
        const uint64_t total = Stamp() - start;
        best = std::min(best, double(total - gEffectCycles) / kCalls);
    }
    gTimed[0] = saved;
    gEffectCycles = 0;
    return best;
}

void BM_ChainOwnCostFiveInserts(benchmark::State& state)
{
    if (!Insert())
    {
        state.SkipWithError("the effects could not be inserted");
        return;
    }
    RURInsertChain chain = gInsertChain.load();
    AEffectProcessProc processes[kVSTSlots];
    for (int16_t s = 0; s < kVSTSlots; ++s)
    {
        AEffect* e = gVSTPlugInW[s].effect;
        processes[s] = e->processReplacing;
        gTimed[s] = {e, e->processReplacing};
        e->user = reinterpret_cast<void*>(intptr_t(s));
        e->processReplacing = &TimedProcess;
    }
    // The slots take the entries they call as they are prepared.
    RUR_PrepareVSTForPlayback(44100.0);
    gOurVSTBlockSize.store(kFrames);
    const double overhead = StandInOverhead();
    const std::vector<int32_t> source = Block();
    std::vector<int32_t> block = source;
    uint64_t callbackCycles = 0;
    gEffectCycles = 0;
    for (auto _ : state)
    {
        block = source;
        const uint64_t start = Stamp();
        chain(reinterpret_cast<Ptr>(block.data()), 2, kFrames, 32);
        callbackCycles += Stamp() - start;
        benchmark::DoNotOptimize(block.data());
    }
    const double blocks = double(state.iterations());
    const double effects = double(gEffectCycles) / blocks, callback = double(callbackCycles) / blocks;
    // The stand-ins' cost outside their intervals, measured inside the chain as well: the chain over
    // effects that do nothing, once through the stand-ins and once calling them directly; the
    // difference less the intervals the stand-ins measured is their own cost there (the clock reads
    // wait for the chain's work before them, which the tight loop above does not see).
    auto chainCycles = [&](int rounds)
    {
        uint64_t total = 0;
        for (int i = 0; i < rounds; ++i)
        {
            block = source;
            const uint64_t start = Stamp();
            chain(reinterpret_cast<Ptr>(block.data()), 2, kFrames, 32);
            total += Stamp() - start;
            benchmark::DoNotOptimize(block.data());
        }
        return double(total) / rounds;
    };
    constexpr int kRounds = 20000;
    for (Timed& t : gTimed)
        t.process = &Nothing;
    gEffectCycles = 0;
    const double throughStandIns = chainCycles(kRounds);
    const double nothingIntervals = double(gEffectCycles) / kRounds;
    for (Timed& t : gTimed)
        t.effect->processReplacing = &Nothing;
    RUR_PrepareVSTForPlayback(44100.0);
    gOurVSTBlockSize.store(kFrames);
    const double direct = chainCycles(kRounds);
    const double inChain = std::max(0.0, throughStandIns - direct - nothingIntervals);
    for (int16_t s = 0; s < kVSTSlots; ++s)
        gTimed[s].effect->processReplacing = gTimed[s].process = processes[s];
    RUR_PrepareVSTForPlayback(44100.0);
    gOurVSTBlockSize.store(kFrames);
    const double own = callback - effects - kVSTSlots * overhead;
    state.counters["effect_cycles"] = effects;
    state.counters["probe_cycles"] = kVSTSlots * overhead;
    state.counters["own_cycles"] = own;
    state.counters["own_share"] = 100.0 * own / effects;
    state.counters["probe_in_chain_cycles"] = inChain;
    state.counters["own_share_probe_in_chain"] = 100.0 * (callback - effects - inChain) / effects;
    state.counters["chain_alone_cycles"] = direct;
    state.counters["own_share_chain_alone"] = 100.0 * direct / effects;
}
BENCHMARK(BM_ChainOwnCostFiveInserts);

} // namespace
