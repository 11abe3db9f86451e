// Bouncing a 70-minute audio-CD playlist of 20 events (stereo, 16 bits, 44.1 kHz; each event 211 s,
// each crossing 1 s into the one before it, behind the 2-second lead-in) to a new document, against
// sox mixing and splicing the same pieces: two spliced lanes (even events, odd events, with silence
// between) mixed with `sox -m` into one AIFF file. Both read the same AIFF pieces and write 16-bit
// audio of the same length; Zeph also shapes the crossfades with its linear fades, sox adds them
// unshaped. The Zeph figure is one bounce (render, write to a workspace, the new document with its 20
// regions); the sox figure is one whole run (its processes' rusage in cpu_ms).

#include "editor/documents/rur_win.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/processing/aps_bounce.h"
#include "editor/shell/rur_main.h"
#include "editor/shell/rur_open.h"
#include "editor/shell/rur_quit.h"
#include "editor/windows/rur_win_open.h"
#include "bench_programs.h"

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

constexpr int kEvents = 20;
constexpr int32_t kRate = 44100;
constexpr int32_t kEventFrames = 211 * kRate;
constexpr int32_t kStep = 210 * kRate; // one second of crossfade
constexpr int32_t kLeadIn = 2 * kRate;

// A stereo 16-bit AIFF file of frames frames (silence, or a distinct signal per seed).
void WriteAIFF(const std::string& path, int32_t frames, int seed)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](uint32_t v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        out.write(b, 4);
    };
    auto u16 = [&out](uint16_t v)
    {
        const char b[2] = {char(v >> 8), char(v)};
        out.write(b, 2);
    };
    const uint32_t data = uint32_t(frames) * 4;
    out.write("FORM", 4);
    u32(4 + 26 + 16 + data);
    out.write("AIFFCOMM", 8);
    u32(18);
    u16(2);
    u32(uint32_t(frames));
    u16(16);
    const char rate[10] = {0x40, 0x0E, char(0xAC), 0x44, 0, 0, 0, 0, 0, 0}; // 44100 as an 80-bit float
    out.write(rate, 10);
    out.write("SSND", 4);
    u32(8 + data);
    u32(0);
    u32(0);
    std::vector<char> block(size_t(65536) * 4);
    for (int32_t at = 0; at < frames; at += 65536)
    {
        const int32_t n = std::min(65536, frames - at);
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const int16_t v = seed < 0 ? 0 : int16_t((int64_t(at + i) * 7919 + c * 104729 + seed * 31) % 40000 - 20000);
                block[size_t(i) * 4 + size_t(c) * 2] = char(uint16_t(v) >> 8);
                block[size_t(i) * 4 + size_t(c) * 2 + 1] = char(v);
            }
        out.write(block.data(), std::streamsize(n) * 4);
    }
}

using bench::ProcessCpuMilliseconds;

class Material
{
public:
    static Material& Get()
    {
        static Material m;
        return m;
    }
    bool ok = false;
    std::string folder;
    std::vector<std::string> pieces;
    PlaylistRecord* playlist = nullptr;

    ~Material()
    {
        if (ok)
            RUR_QuitZeph();
        std::filesystem::remove_all(folder);
    }

private:
    Material()
    {
        char pattern[] = "/tmp/zeph-bounce-bench-XXXXXX";
        folder = mkdtemp(pattern);
        setenv("ZEPH_BACKEND", "headless", 0);
        setenv("ZEPH_RESOURCES", ZEPH_RSRC, 1);
        const std::string config = folder + "/config";
        std::filesystem::create_directories(config);
        // Not a first launch: no offer of the audio and MIDI set-up waits for an answer.
        std::ofstream(config + "/Zeph 5.0 Preferences", std::ios::binary).write("\x02\x50", 2);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
        if (!ZephStartUp({}))
            return;
        ok = true;
        for (int i = 0; i < kEvents; ++i)
        {
            pieces.push_back(folder + "/piece" + std::to_string(i) + ".aif");
            WriteAIFF(pieces.back(), kEventFrames, i);
        }
        WriteAIFF(folder + "/lead.aif", kLeadIn, -1);
        WriteAIFF(folder + "/gap.aif", kStep * 2 - kEventFrames, -1);
        WriteAIFF(folder + "/first.aif", kStep, -1);
        std::vector<WindowRef> windows;
        for (const std::string& piece : pieces)
        {
            FSRef ref;
            StandardFileReply reply{};
            reply.sfGood = 1;
            reply.sfType = 0x41494646; // 'AIFF'
            FSPathMakeRef(reinterpret_cast<const uint8_t*>(piece.c_str()), &ref, nullptr);
            FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &reply.sfFile, nullptr);
            if (!OpenAudio(reply, 0, nullptr, 0))
            {
                ok = false;
                return;
            }
            windows.push_back(gafmWin[currRURWin].window);
        }
        playlist = APS_NewPlaylist();
        if (!playlist)
        {
            ok = false;
            return;
        }
        playlist->audioCD = 1;
        for (int i = 0; i < kEvents; ++i)
        {
            Envelope* in = new Envelope;
            Envelope* out = new Envelope;
            NewEnvelope(in);
            NewSegment(in, 0, 0);
            NewSegment(in, 1, 1);
            NewEnvelope(out);
            NewSegment(out, 0, 1);
            NewSegment(out, 1, 0);
            PlaylistEvent e{};
            e.sourceWindow = windows[size_t(i)];
            std::snprintf(e.name, sizeof e.name, "Track %d", i + 1);
            e.sourceStart = 0;
            e.sourceEnd = kEventFrames;
            e.end = double(kEventFrames) / kRate;
            e.gain = 32768.0;
            e.fadeIn = in;
            e.fadeOut = out;
            if (!APS_AddEventToPlaylist(playlist, e, 0, true))
            {
                ok = false;
                return;
            }
        }
        for (int16_t i = 0; i < kEvents; ++i)
        {
            SDDoor* d = SD_GetDoor(playlist->timeline, i);
            d->start = kLeadIn + double(i) * kStep;
            d->end = d->start + kEventFrames;
            d->selected = true;
        }
        SD_GetDoor(playlist->timeline, 0)->pauseOffset = -kLeadIn;
        APS_SyncPlaylistToSD(playlist, playlist->timeline);
    }
};

void BM_ZephBounceToDocument(benchmark::State& state)
{
    Material& m = Material::Get();
    if (!m.ok)
    {
        state.SkipWithError("the editor or the playlist could not be set up");
        return;
    }
    double cpu = 0;
    for (auto _ : state)
    {
        const double before = ProcessCpuMilliseconds();
        if (APS_CreateDocumentFromPlaylist(m.playlist, true, false, 11, 1, 16, false, kRate, false, false) != 0)
            state.SkipWithError("the bounce failed");
        cpu += ProcessCpuMilliseconds() - before;
        state.PauseTiming();
        RUR_WinKill(currRURWin, 1, 1, 1);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_SoxMixAndSplice(benchmark::State& state)
{
    Material& m = Material::Get();
    if (!m.ok)
    {
        state.SkipWithError("the pieces could not be made");
        return;
    }
    // Even events on one lane, odd events on the other, silence between; the lanes mixed at unity.
    std::string even = "|sox " + m.folder + "/lead.aif", odd = "|sox " + m.folder + "/lead.aif " + m.folder +
                                                                 "/first.aif";
    for (int i = 0; i < kEvents; ++i)
    {
        std::string& lane = i % 2 ? odd : even;
        lane += " " + m.pieces[size_t(i)];
        if (i + 2 < kEvents)
            lane += " " + m.folder + "/gap.aif";
    }
    even += " -p";
    odd += " -p";
    const std::string out = m.folder + "/sox.aif";
    double cpu = 0;
    for (auto _ : state)
    {
        // The lanes' sox processes are the mixing sox's children, waited for by it: its usage
        // includes theirs.
        if (bench::RunProgram({"sox", "-m", "-v", "1", even, "-v", "1", odd, "-b", "16", out}, &cpu) != 0)
            state.SkipWithError("sox did not run");
        state.PauseTiming();
        std::filesystem::remove(out);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_ZephBounceToDocument)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SoxMixAndSplice)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
