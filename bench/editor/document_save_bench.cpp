// Saving a 10-minute stereo 16-bit document as AIFF, WAVE, .au, raw CD audio and Sound Designer II,
// against sox converting the same audio from an AIFF file to each format; for Sound Designer II, to
// raw big-endian samples, the bytes of its data fork (compare the time of the Zeph and Sox runs of one
// format; their ratio is the figure that matters, as both write the same bytes to the same disk). The wall
// time of a save includes its sync before the replace; sox does not sync. cpu_ms is the processor
// time of one save (all threads of this process) or of one whole sox run (its own rusage).

#include "bench_document.h"
#include "bench_programs.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

constexpr int32_t kFrames = 44100 * 600;

// One folder for the whole run: a workspace of the audio, a document over it, and the same audio
// saved once as an AIFF file for sox to read.
class Material
{
public:
    static Material& Get()
    {
        static Material material;
        return material;
    }

    RURWin* Document() { return mDoc; }
    FSSpec Target(const char* name)
    {
        Str255 p;
        p[0] = uint8_t(std::strlen(name));
        std::memcpy(p + 1, name, p[0]);
        FSSpec spec{};
        FSMakeFSSpec(mVRefNum, mDirID, p, &spec);
        return spec;
    }
    std::string Path(const char* name) const { return mFolder + "/" + name; }

    ~Material() { std::filesystem::remove_all(mFolder); }

private:
    Material()
    {
        mFolder = bench::StartDocuments("/tmp/zeph-save-bench-XXXXXX");
        RUR_InstallFileFormats();
        const ScratchDisk drive = drives[0];
        mVRefNum = drive.vRefNum;
        mDirID = drive.dirID;
        TheFileFormats().save.gNumExportParms = 1; // no progress window

        RURFile* f = bench::MakeSource(kFrames, 2, 16,
                                       [](int32_t at, int32_t n, char* block)
                                       {
                                           int16_t* samples = reinterpret_cast<int16_t*>(block);
                                           for (int32_t i = 0; i < n; ++i)
                                               for (int c = 0; c < 2; ++c)
                                                   samples[size_t(i) * 2 + c] = int16_t(
                                                       (int64_t(at + i) * 7919 + c * 104729) % 65535 - 32767);
                                       });
        mDoc = bench::NewDocument(f, false);
        RUR_SaveFile(mDoc, 1, kRURFileAIFF, nullptr, Target("source.aif"), true);
    }

    std::string mFolder;
    int16_t mVRefNum = 0;
    int32_t mDirID = 0;
    RURWin* mDoc = nullptr;
};

using bench::ProcessCpuMilliseconds;
using bench::RunProgram;

void ZephSave(benchmark::State& state, int16_t format, const char* name)
{
    Material& m = Material::Get();
    double cpu = 0;
    for (auto _ : state)
    {
        const double before = ProcessCpuMilliseconds();
        if (!RUR_SaveFile(m.Document(), 1, format, nullptr, m.Target(name), true))
            state.SkipWithError("the save failed");
        cpu += ProcessCpuMilliseconds() - before;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void SoxConvert(benchmark::State& state, const char* name, const char* type = nullptr)
{
    Material& m = Material::Get();
    double cpu = 0;
    std::vector<std::string> command = {"sox", m.Path("source.aif"), "-b", "16", "-e", "signed"};
    if (type && std::strcmp(type, "raw") == 0)
        command.insert(command.end(), {"-B", "-t", "raw"});
    else if (type)
        command.insert(command.end(), {"-t", type});
    command.push_back(m.Path(name));
    for (auto _ : state)
        if (RunProgram(command, &cpu) != 0)
            state.SkipWithError("sox did not run");
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_ZephSaveAIFF(benchmark::State& state)
{
    ZephSave(state, kRURFileAIFF, "zeph.aif");
}
void BM_SoxConvertAIFF(benchmark::State& state)
{
    SoxConvert(state, "sox.aif");
}
void BM_ZephSaveWAVE(benchmark::State& state)
{
    ZephSave(state, kRURFileWAVE, "zeph.wav");
}
void BM_SoxConvertWAVE(benchmark::State& state)
{
    SoxConvert(state, "sox.wav");
}

void BM_ZephSaveAU(benchmark::State& state)
{
    ZephSave(state, kRURFileAU, "zeph.au");
}
void BM_SoxConvertAU(benchmark::State& state)
{
    SoxConvert(state, "sox.au", "au");
}
void BM_ZephSaveRedbook(benchmark::State& state)
{
    ZephSave(state, kRURFileRedbook, "zeph.cdr");
}
void BM_SoxConvertRedbook(benchmark::State& state)
{
    SoxConvert(state, "sox.cdr", "cdr");
}
void BM_ZephSaveSDII(benchmark::State& state)
{
    ZephSave(state, kRURFileSDII, "zeph.sd2");
}
void BM_SoxConvertRaw(benchmark::State& state)
{
    SoxConvert(state, "sox.raw", "raw");
}

} // namespace

BENCHMARK(BM_ZephSaveAIFF)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxConvertAIFF)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZephSaveWAVE)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxConvertWAVE)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZephSaveAU)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxConvertAU)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZephSaveRedbook)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxConvertRedbook)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZephSaveSDII)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxConvertRaw)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
