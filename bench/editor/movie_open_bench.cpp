// Opening a 60-minute stereo MP3 and a 60-minute stereo FLAC file (44.1 kHz, made by ffmpeg before
// timing) to a drawn waveform: the movie import into its 16-bit workspace, the overview and a full
// redraw of the whole document in a 1,920-pixel window; against `ffmpeg -i FILE -f wav` decoding the
// same file to a WAVE file in the same folder. Goal: the open at or below ffmpeg's decode.

#include "bench_scratch_drive.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/rur_save.h"
#include "editor/windows/rur_draw.h"
#include "platform/alert/alert.h"
#include "platform/toolbox/MacWindows.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

int Run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* const kFiles[] = {"hour.mp3", "hour.flac"};

class Material
{
public:
    static Material& Get()
    {
        static Material material;
        return material;
    }
    std::string PathOf(const char* name) const { return mFolder + "/" + name; }
    FSSpec SpecOf(const char* name) const
    {
        FSRef ref;
        FSSpec spec{};
        FSPathMakeRef(reinterpret_cast<const uint8_t*>(PathOf(name).c_str()), &ref, nullptr);
        FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr);
        return spec;
    }
    ~Material() { std::filesystem::remove_all(mFolder); }

private:
    Material()
    {
        char pattern[] = "/tmp/zeph-movie-bench-XXXXXX";
        mFolder = mkdtemp(pattern);
        RUR_AQInit();
        RUR_SMInit();
        RUR_WinInit();
        RUR_InstallFileFormats();
        bench::UseFolderAsScratchDrive(mFolder);
        gSoundOutputDevice = 0;
        // An hour of two tones, one a channel.
        const std::vector<std::string> source = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                                 "-i", "sine=frequency=440:duration=3600:sample_rate=44100", "-f",
                                                 "lavfi", "-i", "sine=frequency=660:duration=3600:sample_rate=44100",
                                                 "-filter_complex", "[0:a][1:a]amerge=inputs=2[a]", "-map", "[a]"};
        std::vector<std::string> mp3 = source, flac = source;
        mp3.insert(mp3.end(), {"-c:a", "libmp3lame", "-b:a", "192k", PathOf("hour.mp3")});
        flac.insert(flac.end(), {"-c:a", "flac", PathOf("hour.flac")});
        if (Run(mp3) != 0 || Run(flac) != 0)
            std::abort();
    }

    std::string mFolder;
};

// Opens the file into a new document, builds its overview and draws the whole of it.
void OpenToWaveform(benchmark::State& state)
{
    Material& m = Material::Get();
    const char* name = kFiles[state.range(0)];
    state.SetLabel(name);
    for (auto _ : state)
    {
        const int16_t index = RUR_WinNewRecord(false);
        RURWin* w = &gafmWin[index];
        StandardFileReply reply{};
        reply.sfGood = true;
        reply.sfFile = m.SpecOf(name);
        const int16_t slot = RUR_New(&reply, w);
        if (slot < 0)
        {
            state.SkipWithError("the file did not open");
            break;
        }
        RURFile* f = &availRUR[slot];
        const AAMEdit edit{f, 0, f->frames, 0, f->frames};
        AAM_AddEdit(w->editList, &edit, 0);
        RUR_RecalculateRedux(w, f, true);
        Rect content{40, 0, 740, 1920};
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window);
        ShowWindow(w->window);
        Rect port;
        GetWindowPortBounds(w->window, &port);
        w->contentRect = port;
        NewGWorld(&w->offscreen, 32, &port, nullptr, nullptr, 0);
        NewGWorld(&w->offscreen2, 32, &port, nullptr, nullptr, 0);
        w->redrawMode = -1;
        w->drawnStart = w->drawnEnd = -1;
        RUR_DrawSamplesInWindow(w, w->window, &port, 0, f->frames, 2, nullptr);
        state.counters["frames"] = double(f->frames);

        state.PauseTiming();
        DisposeGWorld(w->offscreen);
        DisposeGWorld(w->offscreen2);
        w->offscreen = w->offscreen2 = nullptr;
        DisposeWindow(w->window);
        w->window = nullptr;
        RUR_Kill(f, true);
        RUR_WinKillRecord(index);
        platform::alert::ClearRecordedAlerts();
        state.ResumeTiming();
    }
}

// ffmpeg decoding the same file to a WAVE file.
void FFmpegToWave(benchmark::State& state)
{
    Material& m = Material::Get();
    const char* name = kFiles[state.range(0)];
    state.SetLabel(name);
    for (auto _ : state)
        if (Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", m.PathOf(name), "-f", "wav",
                 m.PathOf("decoded.wav")}) != 0)
            state.SkipWithError("ffmpeg failed");
}

} // namespace

BENCHMARK(OpenToWaveform)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(FFmpegToWave)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
