// Importing a 70-minute audio CD image (a CUE sheet and its BIN: 20 tracks of 210 s, stereo 16-bit
// 44.1 kHz) track by track into AIFF files, against sox reading the same raw CD audio (`sox -t cdda`)
// into one AIFF file. Both read the 741 MB BIN once and write its samples most significant byte first;
// Zeph reads through the audio CD volume (paranoia with its verification) and writes each track to a
// temporary file that takes its name when flushed. The Zeph figure is one import of every track; the
// sox figure is one whole run (its process's rusage in cpu_ms).

#include "bench_programs.h"
#include "editor/shell/rur_cdimport.h"
#include "platform/cdvolume/audio_cd.h"
#include "platform/files/files.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

constexpr int kTracks = 20;
constexpr int kTrackSeconds = 210;
constexpr int kSectorsPerSecond = 75;

using bench::ProcessCpuMilliseconds;

class Image
{
public:
    static Image& Get()
    {
        static Image image;
        return image;
    }
    bool ok = false;
    std::string folder, out;
    int32_t outDirID = 0;
    int16_t vRefNum = 0;

    ~Image() { std::filesystem::remove_all(folder); }

private:
    Image()
    {
        char pattern[] = "/tmp/zeph-cdimport-bench-XXXXXX";
        folder = mkdtemp(pattern);
        out = folder + "/out";
        std::filesystem::create_directories(out);
        // A signal that differs from track to track and sample to sample.
        std::ofstream bin(folder + "/disc.bin", std::ios::binary);
        std::vector<char> block(size_t(kSectorsPerSecond) * 2352);
        std::string cue = "FILE \"disc.bin\" BINARY\n";
        int64_t frame = 0;
        for (int t = 0; t < kTracks; ++t)
        {
            char line[96];
            const int start = t * kTrackSeconds;
            std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:00\n", t + 1,
                          start / 60, start % 60);
            cue += line;
            for (int s = 0; s < kTrackSeconds; ++s)
            {
                for (size_t i = 0; i < block.size(); i += 2, ++frame)
                {
                    const uint16_t v = uint16_t(frame * 7919 + int64_t(i) * 31 + t);
                    block[i] = char(v & 0xFF);
                    block[i + 1] = char(v >> 8);
                }
                bin.write(block.data(), std::streamsize(block.size()));
            }
        }
        bin.close();
        std::ofstream(folder + "/disc.cue") << cue;
        std::string error;
        vRefNum = platform::cdvolume::MountDiscImage(folder + "/disc.cue", &error);
        if (vRefNum == 0)
            return;
        FSRef ref;
        FSSpec self{};
        FSPathMakeRef(reinterpret_cast<const uint8_t*>(out.c_str()), &ref, nullptr);
        FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &self, nullptr);
        CInfoPBRec pb{};
        pb.dirInfo.ioNamePtr = self.name;
        pb.dirInfo.ioVRefNum = self.vRefNum;
        pb.dirInfo.ioDrDirID = self.parID;
        if (PBGetCatInfoSync(&pb) != noErr)
            return;
        outDirID = pb.dirInfo.ioDrDirID;
        outVRefNum = self.vRefNum;
        ok = true;
    }

public:
    int16_t outVRefNum = 0;
};

void BM_ZephImportCDImage(benchmark::State& state)
{
    Image& image = Image::Get();
    if (!image.ok)
    {
        state.SkipWithError("the image could not be made or mounted");
        return;
    }
    double cpu = 0;
    for (auto _ : state)
    {
        const double before = ProcessCpuMilliseconds();
        if (!RUR_FindAudioCD())
            state.SkipWithError("the audio CD volume was not found");
        FindCDAudioTracks();
        if (numAudioCDTracks != kTracks)
            state.SkipWithError("the volume does not list every track");
        for (int16_t i = 0; i < numAudioCDTracks; ++i)
        {
            CDTrackEntry& e = tracks[i];
            e.importRecord->destination = FSSpec{image.outVRefNum, image.outDirID, {}};
            std::memcpy(e.importRecord->destination.name, e.trackFile.name, size_t(e.trackFile.name[0]) + 1);
            if (CDImporter(&e, 0, false, i) != 0)
                state.SkipWithError("a track failed to import");
        }
        RUR_FreeCDTracks();
        cpu += ProcessCpuMilliseconds() - before;
        state.PauseTiming();
        std::filesystem::remove_all(image.out);
        std::filesystem::create_directories(image.out);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTracks * kTrackSeconds * 176400);
}

void BM_SoxCddaToAIFF(benchmark::State& state)
{
    Image& image = Image::Get();
    if (!image.ok)
    {
        state.SkipWithError("the image could not be made");
        return;
    }
    const std::string bin = image.folder + "/disc.bin", aiff = image.folder + "/sox.aiff";
    double cpu = 0;
    for (auto _ : state)
    {
        if (bench::RunProgram({"sox", "-t", "cdda", bin, aiff}, &cpu) != 0)
            state.SkipWithError("sox failed");
        state.PauseTiming();
        std::filesystem::remove(aiff);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTracks * kTrackSeconds * 176400);
}

BENCHMARK(BM_ZephImportCDImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxCddaToAIFF)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
