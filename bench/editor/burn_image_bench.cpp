// Burning a 70-minute stereo 16-bit document to the disc image recorder (one pass of the burn: the
// producer reading the document and handing over CD audio on the burn's thread, the raw audio, TOC
// file and CUE sheet written, synced and renamed into place), against sox writing the same audio from
// a WAVE file as raw CD audio (`sox in.wav -t cdda out.cdr`). Both write the same 741 MB of samples to
// the same disk; the burn also writes the 2-second pregap and syncs before its rename, sox does not
// sync. cpu_ms is the processor time of one burn (all threads of this process) or of one whole sox run.

#include "bench_document.h"
#include "bench_programs.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_burn.h"
#include "editor/dialogs/rur_burnopts.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/alert/alert.h"
#include "platform/discrecording/DRSimulated.h"

#include <benchmark/benchmark.h>
#include <cstdio>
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

constexpr int32_t kFrames = 44100 * 60 * 70;

int16_t Sample(int64_t frame, int c)
{
    return int16_t((frame * 7919 + c * 104729) % 65535 - 32767);
}

// One folder for the whole run: a document over the audio, the same audio as a WAVE file for sox, and
// the image recorder pointed at the folder.
class Material
{
public:
    static Material& Get()
    {
        static Material material;
        return material;
    }

    RURWin* Document() { return mDoc; }
    DRDeviceRef Recorder() { return mRecorder; }
    std::string Path(const char* name) const { return mFolder + "/" + name; }

    ~Material()
    {
        if (mDevices)
            CFRelease(mDevices);
        std::filesystem::remove_all(mFolder);
    }

private:
    Material()
    {
        mFolder = bench::StartDocuments("/tmp/zeph-burn-bench-XXXXXX");
        RURFile* f = bench::MakeSource(kFrames, 2, 16,
                                       [](int32_t at, int32_t n, char* block)
                                       {
                                           int16_t* samples = reinterpret_cast<int16_t*>(block);
                                           for (int32_t i = 0; i < n; ++i)
                                               for (int c = 0; c < 2; ++c)
                                                   samples[size_t(i) * 2 + c] = Sample(at + i, c);
                                       });
        mDoc = bench::NewDocument(f, false);
        WriteWave(Path("source.wav"));
        platform::discrecording::SetDriveScanEnabled(false);
        mDevices = DRCopyDeviceArray();
        for (CFIndex i = 0; i < CFArrayGetCount(mDevices); ++i)
        {
            auto d = DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(mDevices, i)));
            if (DRDeviceIsImageRecorder(d))
                mRecorder = d;
        }
        if (!mRecorder || DRImageRecorderSetDestination(mRecorder, mFolder.c_str(), "burn") != 0)
            std::abort();
        // The finished note answers "No" at once.
        platform::alert::SetAlertRunner([](const platform::alert::AlertRecord& r) { return r.defaultItem; });
    }

    void WriteWave(const std::string& path) const
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            std::abort();
        const uint32_t data = uint32_t(kFrames) * 4;
        const auto u32 = [out](uint32_t v)
        {
            const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            std::fwrite(b, 1, 4, out);
        };
        const auto u16 = [out](uint16_t v)
        {
            const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
            std::fwrite(b, 1, 2, out);
        };
        std::fwrite("RIFF", 1, 4, out);
        u32(36 + data);
        std::fwrite("WAVEfmt ", 1, 8, out);
        u32(16);
        u16(1);
        u16(2);
        u32(44100);
        u32(44100 * 4);
        u16(4);
        u16(16);
        std::fwrite("data", 1, 4, out);
        u32(data);
        std::vector<int16_t> block(size_t(65536) * 2);
        for (int32_t at = 0; at < kFrames; at += 65536)
        {
            const int32_t n = std::min(65536, kFrames - at);
            for (int32_t i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    block[size_t(i) * 2 + size_t(c)] = Sample(at + i, c);
            std::fwrite(block.data(), 4, size_t(n), out);
        }
        std::fclose(out);
    }

    std::string mFolder;
    RURWin* mDoc = nullptr;
    CFArrayRef mDevices = nullptr;
    DRDeviceRef mRecorder = nullptr;
};

using bench::ProcessCpuMilliseconds;
using bench::RunProgram;

void BM_ZephBurnToImage(benchmark::State& state)
{
    Material& m = Material::Get();
    // The document as one track, as a document burn with regions off lays it out.
    ThePreferences().gBurnPrefs = BurnPrefs{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TheDialogs().burn.gBurningPlaylist = 0;
    currRURWin = int16_t(m.Document() - gafmWin);
    TheDialogs().burn.gBurnBuffer = new uint8_t[kBurnBufferBytes];
    TheDialogs().burn.gBurnBufferM = new uint8_t[kBurnBufferMBytes];
    TheDialogs().burn.gVerifyBurnBuffer = new uint8_t[kBurnBufferBytes];
    CFArrayRef tracks = createTracks(1, false);
    double cpu = 0;
    for (auto _ : state)
    {
        const double before = ProcessCpuMilliseconds();
        TheDialogs().burn.gVerifyBurnStarted = 0;
        TheDialogs().burn.gLastTrack = -1;
        DRDeviceAcquireMediaReservation(m.Recorder());
        DRBurnRef burn = DRBurnCreate(m.Recorder());
        if (druBurn(burn, tracks) != 1)
            state.SkipWithError("the burn failed");
        CFRelease(burn);
        cpu += ProcessCpuMilliseconds() - before;
    }
    CFRelease(tracks);
    for (uint8_t** b : {&TheDialogs().burn.gBurnBuffer, &TheDialogs().burn.gBurnBufferM,
                        &TheDialogs().burn.gVerifyBurnBuffer})
    {
        delete[] *b;
        *b = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_SoxWriteCDDA(benchmark::State& state)
{
    Material& m = Material::Get();
    double cpu = 0;
    for (auto _ : state)
        if (RunProgram({"sox", m.Path("source.wav"), "-t", "cdda", m.Path("sox.cdr")}, &cpu) != 0)
            state.SkipWithError("sox did not run");
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_ZephBurnToImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxWriteCDDA)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
