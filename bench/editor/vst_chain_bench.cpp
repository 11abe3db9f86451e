// The insert chain at the driver's 64-frame buffers with five inserts (Marlo and DPF's 3-band EQ in
// turn): one block of 32-bit stereo through RUR_ProcessWithVSTPlugs, against the same five effects'
// own processReplacing over the same block, called directly. The chain's own cost per block (format
// conversion, feeding forward, clearing, clipping) is the difference; the goal is under 5 % of the
// effects' own cost.

#include "editor/plugins/rur_vsthost.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

} // namespace
