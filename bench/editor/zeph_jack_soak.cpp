// A soak of the real Zeph application on a private JACK server beside a passthrough client, as a
// person uses it: `jackd -v -n NAME [-R -P 70] -d dummy -r 48000 -p 256`, `jack_thru` between the
// server's capture and playback ports, and Zeph (the binary given) with a document of noise named at
// launch. First the space bar plays the document for SECONDS and stops it; a JACK client of this
// program captures Zeph's outputs, which must be the document's frames sample for sample between the
// play's fades. Then Audio > Record... records SECONDS from Zeph's inputs, which this client feeds
// with the same noise; the take, saved by the save dialog's Return as "Audio Recording.aif", must be a
// run of the noise sample for sample. For each half the server's log gives how many cycles each client
// did not finish in time ("client = NAME was not finished"), and the server's xruns are counted. A
// client that misses a cycle leaves its last output in its ports: a play's capture then repeats a block
// where Zeph missed one (a jump back) and skips one where this client did (a jump ahead); a take repeats
// one where this client, feeding it, missed one and skips one where Zeph did. The last two lines give
// the verdict for each half: held when Zeph did not finish in time no more often than jack_thru and
// the capture or the take is its source sample for sample (exit status 0 only when both held).
// Not a test: run it by hand under a display with XTest (xvfb-run), as root for -R:
//   zeph_jack_soak ZEPH_BINARY [SECONDS] [realtime]

#include "tests/editor/jack_server.h"
#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <jack/jack.h>
#include <sndfile.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

constexpr int kRate = 48000;

// Deterministic noise at a third of full scale, 16-bit stereo.
std::vector<int16_t> Noise(size_t frames)
{
    std::vector<int16_t> v(2 * frames);
    uint32_t x = 12345;
    for (int16_t& s : v)
    {
        x = x * 1664525u + 1013904223u;
        s = int16_t(int32_t(x >> 16) / 3 - 10922);
    }
    return v;
}

void WriteWave(const std::string& path, const std::vector<int16_t>& samples)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_short(f, samples.data(), sf_count_t(samples.size() / 2));
    sf_close(f);
}

// Zeph's preferences: launched before, and takes recorded at 48 kHz, 16 bits, in stereo.
void WritePreferences(const std::string& config)
{
    fs::create_directories(config);
    const unsigned char bytes[] = {
        0x02, 0x50,                                          // version 592
        'S', 'G', 'R', 'R', 0, 0, 0, 4, 0, 0, 0xBB, 0x80,    // record rate 48000
        'S', 'G', 'R', 'B', 0, 0, 0, 2, 0, 16,               // 16 bits
        'S', 'G', 'R', 'C', 0, 0, 0, 2, 0, 2,                // two channels
    };
    std::ofstream(config + "/Zeph 5.0 Preferences", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The client of this program: records what reaches its inputs, plays the noise from its outputs.
struct Soak
{
    jack_client_t* client = nullptr;
    jack_port_t* in[2]{};
    jack_port_t* out[2]{};
    std::vector<float> captured; // interleaved
    std::atomic<size_t> frames{0};
    std::atomic<bool> recording{false}, feeding{false};
    const std::vector<int16_t>* noise = nullptr;
    size_t fed = 0; // the process thread's own
    std::atomic<long> xruns{0};
    // One note per cycle of this client that fed or recorded: the first frame it fed or recorded, and
    // the server's cycle (frame time) at its start and at its end (not the same: this client finished
    // the cycle late).
    struct Note
    {
        size_t from = 0;
        jack_nframes_t start = 0, end = 0;
    };
    std::vector<Note> fedNotes, heardNotes; // room made beforehand
    std::atomic<size_t> fedCount{0}, heardCount{0};

    // What a jump at `frame` (of what was fed, or of what was recorded) has to do with this client: 1
    // when this client finished that cycle or the one before late, 2 when it did not run in the cycle
    // before (a gap in its cycles: it, or a client before it in the graph, was late), 0 when it ran
    // both cycles in time, one after the other (the jump is another client's).
    static int Disturbance(const std::vector<Note>& notes, size_t count, size_t frame)
    {
        size_t lo = 0, hi = count;
        while (hi - lo > 1)
        {
            const size_t mid = (lo + hi) / 2;
            (notes[mid].from <= frame ? lo : hi) = mid;
        }
        if (lo == 0 || lo >= count)
            return 2;
        const Note& a = notes[lo - 1];
        const Note& b = notes[lo];
        if (a.end != a.start || b.end != b.start)
            return 1;
        return b.start - a.start != b.from - a.from ? 2 : 0;
    }

    static int Process(jack_nframes_t n, void* arg)
    {
        auto* s = static_cast<Soak*>(arg);
        const jack_nframes_t cycle = jack_last_frame_time(s->client);
        const size_t fedFrom = s->fed, heardFrom = s->frames.load();
        const bool feed = s->feeding.load();
        for (int c = 0; c < 2; ++c)
        {
            auto* o = static_cast<float*>(jack_port_get_buffer(s->out[c], n));
            for (jack_nframes_t i = 0; i < n; ++i)
            {
                const size_t at = 2 * (s->fed + i) + size_t(c);
                o[i] = feed && at < s->noise->size() ? float((*s->noise)[at]) / 32768.0f : 0.0f;
            }
        }
        if (feed)
            s->fed += n;
        if (s->recording.load())
        {
            const auto* l = static_cast<const float*>(jack_port_get_buffer(s->in[0], n));
            const auto* r = static_cast<const float*>(jack_port_get_buffer(s->in[1], n));
            size_t at = s->frames.load();
            for (jack_nframes_t i = 0; i < n && 2 * at + 1 < s->captured.size(); ++i, ++at)
            {
                s->captured[2 * at] = l[i];
                s->captured[2 * at + 1] = r[i];
            }
            s->frames.store(at);
        }
        const jack_nframes_t end = jack_last_frame_time(s->client);
        auto note = [&](std::vector<Note>& notes, std::atomic<size_t>& count, size_t from)
        {
            const size_t i = count.load();
            if (i < notes.size())
            {
                notes[i] = {from, cycle, end};
                count.store(i + 1);
            }
        };
        if (feed)
            note(s->fedNotes, s->fedCount, fedFrom);
        if (s->recording.load())
            note(s->heardNotes, s->heardCount, heardFrom);
        return 0;
    }
    static int Xrun(void* arg)
    {
        static_cast<Soak*>(arg)->xruns.fetch_add(1);
        return 0;
    }
    bool Open(size_t room)
    {
        captured.assign(2 * room, 0.0f);
        fedNotes.assign(room / 64 + 1000, Note{});
        heardNotes.assign(room / 64 + 1000, Note{});
        jack_status_t status;
        client = jack_client_open("soak", JackNoStartServer, &status);
        if (!client)
            return false;
        for (int c = 0; c < 2; ++c)
        {
            in[c] = jack_port_register(client, ("in_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                       JackPortIsInput, 0);
            out[c] = jack_port_register(client, ("out_" + std::to_string(c + 1)).c_str(),
                                        JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        }
        jack_set_process_callback(client, &Soak::Process, this);
        jack_set_xrun_callback(client, &Soak::Xrun, this);
        if (jack_activate(client) != 0)
            return false;
        Listen(true);
        return true;
    }
    // Either this client's inputs take Zeph's outputs (a play), or its outputs feed Zeph's inputs (a
    // take): never both, so that the graph has no loop.
    void Listen(bool toZeph)
    {
        for (int c = 0; c < 2; ++c)
        {
            const std::string n = std::to_string(c + 1);
            const std::string zOut = "Zeph:out_" + n, sIn = "soak:in_" + n, sOut = "soak:out_" + n,
                              zIn = "Zeph:in_" + n;
            if (toZeph)
            {
                jack_disconnect(client, sOut.c_str(), zIn.c_str());
                jack_connect(client, zOut.c_str(), sIn.c_str());
            }
            else
            {
                jack_disconnect(client, zOut.c_str(), sIn.c_str());
                jack_connect(client, sOut.c_str(), zIn.c_str());
            }
        }
    }
};

bool PortThere(const char* name)
{
    jack_status_t status;
    jack_client_t* c = jack_client_open("soak_look", JackNoStartServer, &status);
    if (!c)
        return false;
    const bool there = jack_port_by_name(c, name) != nullptr;
    jack_client_close(c);
    return there;
}

// From byte `from` of the server's log on: per client, the cycles it did not finish in time ("client =
// NAME was not finished") and those it finished after the cycle's end ("client NAME finished after
// current callback"); and the cycles the server's own timer started late (the dummy backend's
// "Process XRun"), which are the server's loss, not a client's.
std::string Misses(const std::string& log, size_t from, const std::vector<std::string>& clients,
                   std::vector<long>* notFinished = nullptr)
{
    std::ifstream in(log, std::ios::binary);
    in.seekg(std::streamoff(from));
    std::vector<long> late(clients.size(), 0), after(clients.size(), 0);
    long timer = 0, graph = 0;
    for (std::string line; std::getline(in, line);)
    {
        timer += line.find("JackTimedDriver::Process XRun") != std::string::npos;
        graph += line.find("graph not finished") != std::string::npos;
        for (size_t i = 0; i < clients.size(); ++i)
        {
            late[i] += line.find("client = " + clients[i] + " was not finished") != std::string::npos;
            after[i] += line.find("client " + clients[i] + " finished after current callback") != std::string::npos;
        }
    }
    if (notFinished)
        *notFinished = late;
    std::string text;
    for (size_t i = 0; i < clients.size(); ++i)
        text += clients[i] + " not finished " + std::to_string(late[i]) + " (finished after the cycle " +
                std::to_string(after[i]) + "), ";
    return text + "graph not finished " + std::to_string(graph) + ", the server's timer late " +
           std::to_string(timer);
}

size_t LogSize(const std::string& log)
{
    std::error_code e;
    const auto s = fs::file_size(log, e);
    return e ? 0 : size_t(s);
}

// Where 64 frames of `got` from `at` are found in the noise (frame index), or -1.
long FindInNoise(const std::vector<int16_t>& noise, const float* got)
{
    const size_t frames = noise.size() / 2;
    for (size_t f = 0; f + 64 < frames; ++f)
    {
        size_t k = 0;
        while (k < 128 && float(noise[2 * f + k]) / 32768.0f == got[k])
            ++k;
        if (k == 128)
            return long(f);
    }
    return -1;
}

// Frames [from, to) of `got` (interleaved) against the noise from frame `start` on: how many are the
// noise's next frame, and where the stream jumps (frames lost or repeated, found again within a second
// either way).
std::string Differences(const std::vector<int16_t>& noise, const float* got, size_t from, size_t to,
                        long start, long* faults = nullptr, const std::function<int(size_t, size_t)>& whose = {})
{
    long byKind[3] = {0, 0, 0};
    auto same = [&](size_t k, size_t n)
    {
        return 2 * n + 1 < noise.size() && float(noise[2 * n]) / 32768.0f == got[2 * k] &&
               float(noise[2 * n + 1]) / 32768.0f == got[2 * k + 1];
    };
    long matched = 0, differ = 0, jumps = 0, lost = 0, back = 0, backFrames = 0;
    std::string where;
    size_t n = size_t(start);
    for (size_t k = from; k < to;)
    {
        if (same(k, n))
        {
            ++matched, ++k, ++n;
            continue;
        }
        // Found again: 64 frames that agree from a place within a second of the expected one.
        long found = -1;
        for (long d = 0; d <= kRate && found < 0; ++d)
            for (long sign : {1L, -1L})
            {
                const long c = long(n) + sign * d;
                if (c < 0 || k + 64 > to)
                    continue;
                size_t q = 0;
                while (q < 64 && same(k + q, size_t(c) + q))
                    ++q;
                if (q == 64)
                {
                    found = c;
                    break;
                }
            }
        if (found >= 0)
        {
            ++jumps;
            if (whose)
                ++byKind[whose(k, n)];
            lost += found - long(n);
            if (found < long(n))
                ++back, backFrames += long(n) - found;
            if (jumps <= 5)
                where += " " + std::to_string(k) + ":" + std::to_string(found - long(n));
            n = size_t(found);
        }
        else
        {
            // Not found: a block's worth is counted as differing, and the search goes on after it.
            const size_t skip = std::min<size_t>(256, to - k);
            differ += long(skip), k += skip, n += skip;
        }
    }
    if (faults)
        *faults = differ + jumps;
    if (whose)
        where += "; of the jumps, " + std::to_string(byKind[1]) + " at a cycle the soak client finished late, " +
                 std::to_string(byKind[2]) + " after a cycle it did not run (it or a client before it late), " +
                 std::to_string(byKind[0]) + " between two cycles it ran in time one after the other";
    return std::to_string(to - from) + " frames: " + std::to_string(matched) + " the source's next frame, " +
           std::to_string(differ) + " not the source's, " + std::to_string(jumps) + " jumps, " +
           std::to_string(back) + " of them back (" + std::to_string(backFrames) + " frames repeated), " +
           std::to_string(jumps - back) + " ahead (" + std::to_string(lost + backFrames) +
           " frames skipped); the first at frame:jump" + where;
}

// The scheduling of a process's threads, as ps shows it.
void ShowScheduling(pid_t pid, const char* name)
{
    std::printf("%s's threads (class, real-time priority):\n", name);
    std::fflush(stdout);
    std::system(("ps -L -o tid=,cls=,rtprio=,comm= -p " + std::to_string(pid) + " | sort -k2 -r | head -6").c_str());
}

int Run(const char* binary, double seconds, bool realtime)
{
    char pattern[] = "/tmp/zeph-jack-soak-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern, home = root + "/home", config = root + "/config";
    fs::create_directories(home);
    fs::create_directories(root + "/runtime");
    fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    WritePreferences(config);
    const std::vector<int16_t> noise = Noise(size_t((seconds + 40.0) * kRate));
    const std::string document = home + "/noise.wav";
    WriteWave(document, noise);

    const std::string log = root + "/jackd.log";
    jack_server::Server server(jack_server::FindJackd(), kRate, 256, log, realtime);
    if (!server.Ready())
        return std::fprintf(stderr, "the server did not come up\n"), 1;
    pid_t thru = -1;
    {
        const char* argv[] = {"jack_thru", nullptr};
        posix_spawnp(&thru, "jack_thru", nullptr, nullptr, const_cast<char**>(argv), environ);
    }
    const pid_t zeph = fork();
    if (zeph == 0)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("VST_PATH", root.c_str(), 1);
        if (chdir(home.c_str()) != 0)
            _exit(126);
        execl(binary, binary, document.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto finish = [&](int result)
    {
        kill(zeph, SIGKILL);
        waitpid(zeph, nullptr, 0);
        if (thru > 0)
        {
            kill(thru, SIGTERM);
            waitpid(thru, nullptr, 0);
        }
        std::printf("server log and files in %s\n", root.c_str());
        return result;
    };
    Window w = 0;
    if (!WaitUntil(180, [] { return PortThere("Zeph:out_1"); }) || !(w = WaitForZephWindow()) ||
        !WaitForDocumentShown(&w))
        return std::fprintf(stderr, "Zeph did not start on the server with the document\n"), finish(1);
    // jack_thru between the server's own ports, as a passthrough client in the same graph.
    std::system("jack_connect system:capture_1 jack_thru:input_1 >/dev/null 2>&1; "
                "jack_connect system:capture_2 jack_thru:input_2 >/dev/null 2>&1; "
                "jack_connect jack_thru:output_1 system:playback_1 >/dev/null 2>&1; "
                "jack_connect jack_thru:output_2 system:playback_2 >/dev/null 2>&1; jack_lsp -c");
    Soak soak;
    soak.noise = &noise;
    if (!soak.Open(size_t((seconds + 30.0) * kRate)))
        return std::fprintf(stderr, "the soak client could not join\n"), finish(1);
    const std::vector<std::string> clients = {"Zeph", "jack_thru", "soak"};

    // Playback.
    ShowScheduling(getpid(), "this program (the soak client)");
    ShowScheduling(zeph, "Zeph");
    if (thru > 0)
        ShowScheduling(thru, "jack_thru");
    xtest::Move(sDisplay, w, 720, 450);
    size_t mark = LogSize(log);
    long xruns = soak.xruns.load();
    soak.recording = true;
    xtest::Key(sDisplay, XK_space);
    Sleep(seconds);
    xtest::Key(sDisplay, XK_space);
    Sleep(2.0);
    soak.recording = false;
    std::vector<long> playLate, takeLate;
    long playFaults = -1, takeFaults = -1;
    std::printf("playback, %.0f s: cycles not finished: %s; server xruns %ld\n", seconds,
                Misses(log, mark, clients, &playLate).c_str(), soak.xruns.load() - xruns);
    {
        const size_t n = soak.frames.load();
        const float* got = soak.captured.data();
        size_t first = 0, last = 0;
        for (size_t k = 0; k < n; ++k)
            if (got[2 * k] != 0.0f || got[2 * k + 1] != 0.0f)
            {
                if (!first)
                    first = k;
                last = k;
            }
        // Past the fade in (1.45 ms) and before the fade out (3 ms).
        const long start = first ? FindInNoise(noise, got + 2 * (first + 1000)) : -1;
        if (start < 0)
            std::printf("playback: the captured sound was not found in the document\n");
        else
            std::printf("playback: sound from captured frame %zu to %zu, document frame %ld at %zu: %s\n", first, last,
                        start, first + 1000, Differences(noise, got, first + 1000, last - 1000, start, &playFaults,
                                    [&](size_t k, size_t)
                                    { return Soak::Disturbance(soak.heardNotes, soak.heardCount.load(), k); })
                            .c_str());
    }

    // Recording.
    soak.Listen(false);
    soak.feeding = true;
    ChooseMenuItem(w, 231, 143); // Audio > Record...
    Sleep(5.0);
    mark = LogSize(log);
    xruns = soak.xruns.load();
    xtest::Key(sDisplay, XK_Return);
    Sleep(seconds);
    xtest::Click(sDisplay, w, 200 + 588, 120 + 316); // Stop
    std::printf("recording, %.0f s: cycles not finished: %s; server xruns %ld\n", seconds,
                Misses(log, mark, clients, &takeLate).c_str(), soak.xruns.load() - xruns);
    Sleep(3.0);
    xtest::Key(sDisplay, XK_Return); // the save dialog's Save
    const std::string take = home + "/Audio Recording.aif";
    uintmax_t size = 0;
    WaitUntil(120,
              [&]
              {
                  std::error_code e;
                  const uintmax_t now = fs::exists(take) ? fs::file_size(take, e) : 0;
                  const bool steady = now > 0 && now == size;
                  size = now;
                  Sleep(1.0);
                  return steady;
              });
    SF_INFO info{};
    SNDFILE* f = sf_open(take.c_str(), SFM_READ, &info);
    if (!f)
        return std::printf("recording: no take was saved\n"), finish(1);
    std::vector<float> got(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, got.data(), info.frames);
    sf_close(f);
    std::printf("recording: take of %ld frames at %d Hz, %d channels\n", long(info.frames), info.samplerate,
                info.channels);
    if (info.channels == 2 && info.frames > 2000)
    {
        const long start = FindInNoise(noise, got.data() + 2 * 1000);
        if (start < 0)
            std::printf("recording: the take's frame 1000 was not found in the noise fed\n");
        else
            std::printf("recording: take frame 1000 is noise frame %ld: %s\n", start,
                        Differences(noise, got.data(), 1000, size_t(info.frames), start, &takeFaults,
                                    [&](size_t, size_t n)
                                    { return Soak::Disturbance(soak.fedNotes, soak.fedCount.load(), n); })
                            .c_str());
    }
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    WaitForExit(zeph, &status, 600);
    // What must hold: Zeph (clients[0]) misses no more cycles than jack_thru (clients[1]) beside it,
    // and the capture and the take are their sources sample for sample.
    auto verdict = [&](const char* what, const std::vector<long>& late, long faults)
    {
        const bool cycles = late.size() == clients.size() && late[0] <= late[1];
        const bool same = faults == 0;
        std::printf("verdict, %s: %s (Zeph not finished %ld, jack_thru %ld; %s)\n", what,
                    cycles && same ? "held" : "FAILED", late.empty() ? -1L : late[0],
                    late.size() > 1 ? late[1] : -1L,
                    faults < 0 ? "not compared" : same ? "sample for sample" : "frames differ or jump");
        return cycles && same;
    };
    const bool played = verdict("playback", playLate, playFaults);
    const bool taken = verdict("recording", takeLate, takeFaults);
    return finish(played && taken ? 0 : 3);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_jack_soak ZEPH_BINARY [SECONDS] [realtime]\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 300.0;
    const bool realtime = argc > 3 && std::string(argv[3]) == "realtime";
    return Run(fs::absolute(argv[1]).c_str(), seconds, realtime);
}
