// Exporting a 10-minute stereo 16-bit document as MP3 through the encoder bundle, against the lame
// command encoding the same audio from a WAVE file at the same settings (128 kbit/s, stereo, quality
// 2): compare the times of the two runs; the goal is Zeph at or below lame. The wall time of an export
// includes its sync before the replace; lame does not sync. cpu_ms is the processor time of one export
// (all threads of this process) or of one whole lame run (its own rusage).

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
#include "editor/formats/rur_mp3.h"
#include "editor/formats/rur_save.h"
#include "editor/prefs/rur_prefs.h"

#include <benchmark/benchmark.h>
#include <cmath>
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

// One folder for the whole run: a workspace of the audio (a chord of three tones, different on each
// channel), a document over it, and the same audio saved once as a WAVE file for lame to read.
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
    bool Bound() const { return mBound; }

    ~Material() { std::filesystem::remove_all(mFolder); }

private:
    Material()
    {
        mFolder = bench::StartDocuments("/tmp/zeph-mp3-bench-XXXXXX");
        RUR_InstallFileFormats();
        const ScratchDisk drive = drives[0];
        mVRefNum = drive.vRefNum;
        mDirID = drive.dirID;
        TheFileFormats().save.gNumExportParms = 1; // no progress window

        CFStringRef path = CFStringCreateWithCString(nullptr, ZEPH_MP3_BUNDLE, kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        mBound = RUR_BindLAME(CFBundleCreate(nullptr, url));
        CFRelease(url);
        CFRelease(path);
        ThePreferences().gSWAQuality = 5; // 128 kbit/s
        ThePreferences().gLAMEQuality = 2;
        TheFileFormats().mp3.gSWAAlwaysMono = 0;

        RURFile* f = bench::MakeSource(kFrames, 2, 16,
                                       [](int32_t at, int32_t n, char* block)
                                       {
                                           int16_t* samples = reinterpret_cast<int16_t*>(block);
                                           for (int32_t i = 0; i < n; ++i)
                                               for (int c = 0; c < 2; ++c)
                                               {
                                                   const double t = double(at + i) / 44100.0;
                                                   double v = 0;
                                                   for (double hz : {220.0, 277.2, 329.6})
                                                       v += std::sin(2 * M_PI * hz * (c ? 1.5 : 1.0) * t);
                                                   samples[size_t(i) * 2 + size_t(c)] =
                                                       int16_t(std::lround(v * 9000.0));
                                               }
                                       });
        mDoc = bench::NewDocument(f, false);
        RUR_SaveFile(mDoc, 1, kRURFileWAVE, nullptr, Target("source.wav"), true);
    }

    std::string mFolder;
    int16_t mVRefNum = 0;
    int32_t mDirID = 0;
    RURWin* mDoc = nullptr;
    bool mBound = false;
};

using bench::ProcessCpuMilliseconds;
using bench::RunProgram;

void BM_ZephExportMP3(benchmark::State& state)
{
    Material& m = Material::Get();
    if (!m.Bound())
    {
        state.SkipWithError("the encoder bundle could not be bound");
        return;
    }
    double cpu = 0;
    for (auto _ : state)
    {
        const double before = ProcessCpuMilliseconds();
        if (!RUR_SaveFile(m.Document(), 1, kRURFileMP3, nullptr, m.Target("zeph.mp3"), true))
            state.SkipWithError("the export failed");
        cpu += ProcessCpuMilliseconds() - before;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_LameEncode(benchmark::State& state)
{
    Material& m = Material::Get();
    double cpu = 0;
    for (auto _ : state)
        if (RunProgram({"lame", "--silent", "-b", "128", "-m", "s", "-q", "2", m.Path("source.wav"),
                        m.Path("lame.mp3")},
                       &cpu) != 0)
            state.SkipWithError("lame did not run");
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_ZephExportMP3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LameEncode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
