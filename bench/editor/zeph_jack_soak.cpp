// A soak of the real Zeph application on a private JACK server beside a passthrough client, as a
// person uses it: `jackd -v -n NAME [-R -P 70] -d dummy -r 48000 -p 256`, `jack_thru` between the
// server's capture and playback ports, and Zeph (the binary given) with a document of noise named at
// launch. First the space bar plays the document for SECONDS and stops it; a JACK client of this
// program captures Zeph's outputs, which must be the document's frames sample for sample between the
// play's fades. Then Audio > Record... records SECONDS from Zeph's inputs, which this client feeds
// with the same noise; the take, saved by the save dialog's Return as "Audio Recording.aif", must be a
// run of the noise sample for sample. For each half the server's log gives how many cycles each client
// did not finish in time ("client = NAME was not finished"), and the server's xruns are counted.
// This client is the measuring instrument and must keep up itself: its process thread is the server's
// real-time one, its memory is locked, and its process callback only copies between its ports and memory
// made before it was activated (a ring that a thread of this program empties), and a run JACK gives it at
// once after a late one (a catch-up) leaves its outputs as the run before left them, since Zeph, let go by
// that run, may be reading them. Whatever faults it still has are told apart from Zeph's: the noise it
// feeds is tied to the server's clock (the cycle at frame time T feeds noise frame T minus the first fed
// cycle's), every run of its callback is noted with its cycle, and a thread of this program reads the
// server's log as it grows and stamps each late client's line with the server's frame time. A jump of the
// stream, or a run of frames found nowhere near in the noise, is the soak client's when the log says it was
// late near that cycle (and, both late, it comes before Zeph in the graph) or, no one logged late, its own
// runs there were not one in each cycle in time; else it is Zeph's. Zeph's driver notes each of its own runs
// (ZEPH_JACK_RUNS), and the faults are judged once Zeph has quit, with those notes: a jump ahead in the
// play is the soak client's only as far as Zeph put out that many blocks in cycles in which the soak client
// did not run (and lost none there), so that the soak client's lateness never excuses a block Zeph lost.
// The last two lines give the verdict for
// each half: held when Zeph did not finish in time no more often than jack_thru and no fault of the capture
// or the take is Zeph's (exit status 0 only when both held).
// Not a test: run it by hand under a display with XTest (xvfb-run), as root for -R:
//   zeph_jack_soak ZEPH_BINARY [SECONDS] [realtime]

#include "tests/editor/jack_server.h"
#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <jack/jack.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sndfile.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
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

// The server's period (-p 256): the soak client's runs are of this many frames.
constexpr jack_nframes_t kBlock = 256;

// The client of this program, the measuring instrument: it plays the noise from its outputs and keeps
// what reaches its inputs, and must neither lose nor repeat a frame itself. Its process callback only
// copies between its ports and memory made (and, by mlockall, locked) before it is activated: a ring of
// runs that a thread of this program empties into the capture. The noise it feeds is tied to the
// server's clock: the cycle that begins at frame time T feeds noise frame T - feedOrigin on, so that a
// cycle this client misses shows in the take at the very noise frames that cycle owed (a frame counter
// in the signal), and is told apart from one Zeph misses.
struct Soak
{
    // One run of the process callback: the server's cycle (frame time) as it began and as it ended
    // (not the same: the run ended after the next cycle began), whether it fed and whether it kept
    // its inputs, and those (interleaved).
    struct Run
    {
        jack_nframes_t start = 0, end = 0, frames = 0;
        bool fed = false, heard = false;
        float samples[2 * kBlock];
    };
    // What the writer keeps of a run: the first frame of the capture it holds (heard runs).
    struct Note
    {
        jack_nframes_t start = 0, end = 0;
        bool fed = false, heard = false;
        size_t at = 0;
    };
    // A cycle the server's log says a client did not finish (or finished after its end): the client's
    // index, and the frame time when this program read the line (the cycle after the late one, or one
    // a little later).
    struct Late
    {
        int client = 0;
        jack_nframes_t seen = 0;
    };

    static constexpr size_t kRing = 8192; // runs: 43 s of cycles
    jack_client_t* client = nullptr;
    jack_port_t* in[2]{};
    jack_port_t* thruIn[2]{}; // never read: jack_thru's outputs, so that the soak client runs after it too
    jack_port_t* out[2]{};
    const std::vector<int16_t>* noise = nullptr;
    std::atomic<bool> recording{false}, feeding{false};
    std::atomic<long> xruns{0}, overflow{0}, oddSize{0};
    // The frame time of the first cycle fed (noise frame 0), set by the process thread.
    std::atomic<int64_t> feedOrigin{-1};
    // The process thread's own: the cycle in which its last run ended.
    jack_nframes_t lastEnd = 0;
    bool ranOnce = false;
    // The ring: head is the process thread's, tail the writer's.
    std::unique_ptr<Run[]> ring;
    std::atomic<size_t> head{0}, tail{0};
    // The writer's: the capture (interleaved) and a note of every run, guarded by `kept` for the
    // main thread's reading.
    std::mutex kept;
    std::vector<float> captured;
    std::vector<Note> notes;
    std::vector<Late> late;
    std::thread writer, tailer;
    std::atomic<bool> stop{false};
    std::vector<std::string> clients;
    std::string log;

    static int Process(jack_nframes_t n, void* arg)
    {
        auto* s = static_cast<Soak*>(arg);
        const jack_nframes_t start = jack_last_frame_time(s->client);
        const bool feed = s->feeding.load(std::memory_order_acquire);
        const bool hear = s->recording.load(std::memory_order_acquire);
        size_t pos = 0;
        if (feed)
        {
            int64_t origin = s->feedOrigin.load(std::memory_order_relaxed);
            if (origin < 0)
                s->feedOrigin.store(origin = int64_t(start), std::memory_order_relaxed);
            pos = size_t(jack_nframes_t(start - jack_nframes_t(origin)));
        }
        // A run that begins in the cycle in which the one before it ended is JACK's catch-up for that
        // cycle: the block the run before fed may be being read by Zeph right now (its finishing let
        // Zeph run), so the outputs keep it rather than be torn under the reader.
        const bool catchUp = s->ranOnce && start == s->lastEnd;
        if (!(feed && catchUp))
            for (int c = 0; c < 2; ++c)
            {
                auto* o = static_cast<float*>(jack_port_get_buffer(s->out[c], n));
                for (jack_nframes_t i = 0; i < n; ++i)
                {
                    const size_t at = 2 * (pos + i) + size_t(c);
                    o[i] = feed && at < s->noise->size() ? float((*s->noise)[at]) / 32768.0f : 0.0f;
                }
            }
        s->ranOnce = true;
        s->lastEnd = jack_last_frame_time(s->client);
        if (!feed && !hear)
            return 0;
        const size_t h = s->head.load(std::memory_order_relaxed);
        if (h - s->tail.load(std::memory_order_acquire) >= kRing)
        {
            s->overflow.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        Run& r = s->ring[h % kRing];
        r.start = start;
        r.frames = n;
        r.fed = feed;
        r.heard = hear && n == kBlock;
        if (n != kBlock)
            s->oddSize.fetch_add(1, std::memory_order_relaxed);
        if (r.heard)
        {
            const auto* l = static_cast<const float*>(jack_port_get_buffer(s->in[0], n));
            const auto* rt = static_cast<const float*>(jack_port_get_buffer(s->in[1], n));
            for (jack_nframes_t i = 0; i < n; ++i)
            {
                r.samples[2 * i] = l[i];
                r.samples[2 * i + 1] = rt[i];
            }
        }
        r.end = jack_last_frame_time(s->client);
        s->head.store(h + 1, std::memory_order_release);
        return 0;
    }
    static int Xrun(void* arg)
    {
        static_cast<Soak*>(arg)->xruns.fetch_add(1);
        return 0;
    }

    // The writer thread: empties the ring into the capture and the notes.
    void Write()
    {
        while (true)
        {
            const size_t h = head.load(std::memory_order_acquire);
            size_t t = tail.load(std::memory_order_relaxed);
            if (t == h)
            {
                if (stop.load())
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(kept);
                for (; t != h; ++t)
                {
                    const Run& r = ring[t % kRing];
                    notes.push_back({r.start, r.end, r.fed, r.heard, captured.size() / 2});
                    if (r.heard)
                        captured.insert(captured.end(), r.samples, r.samples + 2 * kBlock);
                }
            }
            tail.store(t, std::memory_order_release);
        }
    }

    // The log thread: reads the server's log as it grows and stamps each late client's line with the
    // server's frame time (a real-time thread below the clients' priority, so that the stamp is near).
    void Tail()
    {
        sched_param p{};
        p.sched_priority = 1;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
        const int fd = open(log.c_str(), O_RDONLY);
        if (fd < 0)
            return;
        lseek(fd, 0, SEEK_END);
        std::string partial;
        char buffer[65536];
        while (!stop.load())
        {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                continue;
            }
            const jack_nframes_t now = jack_last_frame_time(client);
            partial.append(buffer, size_t(got));
            size_t from = 0;
            for (size_t eol; (eol = partial.find('\n', from)) != std::string::npos; from = eol + 1)
            {
                const std::string_view line(partial.data() + from, eol - from);
                for (size_t i = 0; i < clients.size(); ++i)
                    if (line.find("client = " + clients[i] + " was not finished") != std::string_view::npos ||
                        line.find("client " + clients[i] + " finished after current callback") !=
                            std::string_view::npos)
                    {
                        std::lock_guard<std::mutex> hold(kept);
                        late.push_back({int(i), now});
                    }
            }
            partial.erase(0, from);
        }
        close(fd);
    }

    // Everything the process thread touches is made before the client is activated; memory is locked.
    bool Open(size_t room, const std::string& serverLog, const std::vector<std::string>& names)
    {
        log = serverLog;
        clients = names;
        ring.reset(new Run[kRing]);
        std::memset(static_cast<void*>(ring.get()), 0, sizeof(Run) * kRing);
        captured.reserve(2 * room);
        notes.reserve(room / kBlock * 2 + 1000);
        late.reserve(100000);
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
            thruIn[c] = jack_port_register(client, ("thru_" + std::to_string(c + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        jack_set_process_callback(client, &Soak::Process, this);
        jack_set_xrun_callback(client, &Soak::Xrun, this);
        writer = std::thread([this] { Write(); });
        tailer = std::thread([this] { Tail(); });
        if (jack_activate(client) != 0)
            return false;
        Listen(true);
        return true;
    }
    ~Soak() { Close(); }
    // The log thread (which reads the client's frame time) ends before the client closes, the writer
    // after it, with every run taken.
    void Close()
    {
        stop.store(true);
        if (tailer.joinable())
            tailer.join();
        if (client)
            jack_client_close(client);
        client = nullptr;
        if (writer.joinable())
            writer.join();
    }
    // Waits until the writer has taken every run so far.
    void Drain()
    {
        const size_t h = head.load();
        while (tail.load() < h)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Either this client's inputs take Zeph's outputs (a play), or its outputs feed Zeph's inputs (a
    // take): never both, so that the graph has no loop. In a take they feed jack_thru's inputs too, so
    // that the passthrough client, like Zeph, runs after this one in each cycle and is judged from the
    // same place in the graph (in a play both begin the cycle; with JACK_SOAK_THRU_FEEDS set, jack_thru's
    // outputs also go to this client's "thru" inputs in a play, which are never read, so that this client
    // waits for both).
    void Listen(bool toZeph)
    {
        for (int c = 0; c < 2; ++c)
        {
            const std::string n = std::to_string(c + 1);
            const std::string zOut = "Zeph:out_" + n, sIn = "soak:in_" + n, sOut = "soak:out_" + n,
                              zIn = "Zeph:in_" + n, tIn = "jack_thru:input_" + n;
            if (toZeph)
            {
                jack_disconnect(client, sOut.c_str(), zIn.c_str());
                jack_disconnect(client, sOut.c_str(), tIn.c_str());
                jack_connect(client, zOut.c_str(), sIn.c_str());
                if (std::getenv("JACK_SOAK_THRU_FEEDS"))
                    jack_connect(client, ("jack_thru:output_" + n).c_str(), ("soak:thru_" + n).c_str());
            }
            else
            {
                jack_disconnect(client, zOut.c_str(), sIn.c_str());
                jack_disconnect(client, ("jack_thru:output_" + n).c_str(), ("soak:thru_" + n).c_str());
                jack_connect(client, sOut.c_str(), zIn.c_str());
                jack_connect(client, sOut.c_str(), tIn.c_str());
            }
        }
    }
};

// Who a fault of the stream at the server's cycle T belongs to. kInstrument: the soak client's own (the
// server's log says it was late near T, and when Zeph was late there too the soak client was the one
// before in the graph, or the client's own runs there were not one in time in each cycle and no one
// was logged late); kZephLate: Zeph's, at a cycle the log says it did not finish; kZeph: Zeph's, with
// no client logged late near it.
enum Whose
{
    kInstrument,
    kZephLate,
    kZeph,
};

// One run of Zeph's process callback as its driver notes it (ZEPH_JACK_RUNS): the server's cycle (frame
// time) as it began and as it ended, and what became of its block: 'o' its own out, 'w' the oldest
// waiting out and its own behind, 'h' held behind the others (not the first run to end in its cycle),
// 'g' silent and given back, 'l' lost (the driver's delay line full), 'd' straight out (a period other
// than the buffers'); and how many blocks waited after it.
struct ZephRun
{
    jack_nframes_t start = 0, end = 0;
    char what = 0;
    int depth = 0;
};

std::vector<ZephRun> ReadZephRuns(const std::string& path)
{
    std::vector<ZephRun> runs;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        ZephRun r;
        unsigned start = 0, end = 0;
        if (!line.empty() && line[0] != '#' && std::sscanf(line.c_str(), "%u %u %c %d", &start, &end, &r.what, &r.depth) == 4)
        {
            r.start = start;
            r.end = end;
            runs.push_back(r);
        }
    }
    return runs;
}

// What Zeph's runs did between two frame times: how many, ending in a later cycle than they began in,
// held, given back, lost, put straight out, and the most blocks waiting.
std::string ZephRunsBetween(const std::vector<ZephRun>& runs, jack_nframes_t from, jack_nframes_t to)
{
    long n = 0, late = 0, held = 0, given = 0, lost = 0, direct = 0, second = 0;
    int deepest = 0;
    jack_nframes_t lastEnd = 0;
    bool any = false;
    for (const ZephRun& r : runs)
    {
        if (int32_t(r.end - from) < 0 || int32_t(r.end - to) > 0)
            continue;
        ++n;
        late += r.end != r.start;
        second += any && r.end == lastEnd;
        held += r.what == 'h';
        given += r.what == 'g';
        lost += r.what == 'l';
        direct += r.what == 'd';
        deepest = std::max(deepest, r.depth);
        lastEnd = r.end;
        any = true;
    }
    return std::to_string(n) + " runs, " + std::to_string(late) + " ended in a later cycle than they began in, " +
           std::to_string(second) + " not the first to end in their cycle; blocks held " + std::to_string(held) +
           ", silent ones given back " + std::to_string(given) + ", lost " + std::to_string(lost) +
           ", put straight out " + std::to_string(direct) + "; at most " + std::to_string(deepest) +
           " blocks waited (" + std::to_string(deepest * int(kBlock) * 1000 / kRate) + " ms)";
}

struct Judge
{
    std::vector<Soak::Note> runs; // the runs of one half (fed or heard), in order
    std::vector<Soak::Late> late;
    bool soakFirst = false;      // the soak client comes before Zeph in the graph (a take)
    jack_nframes_t origin = 0;   // the take's: the frame time of noise frame 0
    std::vector<jack_nframes_t> irregular; // cycles (sorted) of the soak client not run once, in time
    const std::vector<ZephRun>* zephRuns = nullptr; // Zeph's own runs, when its driver noted them

    // A late line read at frame time `seen` tells of a cycle up to four before it (the server writes it
    // as the next cycle begins, and the log thread may read it a little later); the stream shows the
    // fault in that cycle or in one of the two after it.
    static bool Near(jack_nframes_t seen, jack_nframes_t cycle)
    {
        const jack_nframes_t d = seen + 2 * kBlock - cycle;
        return d <= 6 * kBlock;
    }
    // The cycles this client did not run exactly once and in time, over its runs: a cycle missing
    // between two runs, a run that ended in a later cycle, and two runs of one cycle.
    void FindIrregular()
    {
        irregular.clear();
        for (size_t i = 0; i < runs.size(); ++i)
        {
            const Soak::Note& r = runs[i];
            if (r.end != r.start)
                irregular.push_back(r.start);
            if (i > 0)
            {
                const jack_nframes_t before = runs[i - 1].start;
                if (r.start == before)
                    irregular.push_back(r.start);
                for (jack_nframes_t t = before + kBlock; t != r.start && r.start - t < 1000 * kBlock; t += kBlock)
                    irregular.push_back(t);
            }
        }
        std::sort(irregular.begin(), irregular.end());
    }
    bool IrregularNear(jack_nframes_t cycle) const
    {
        auto it = std::lower_bound(irregular.begin(), irregular.end(), cycle - kBlock);
        return it != irregular.end() && *it - (cycle - kBlock) <= 2 * kBlock;
    }
    // In the cycles after `from` and before `to`: how many blocks Zeph put out (a cycle in which a run of
    // its ended puts out one block, whatever runs end there after the first), and whether it lost one
    // there (its line full, or a period not its buffers') or two of its runs ending in one cycle each
    // wrote its outputs.
    struct ZephOut
    {
        long blocks = 0;
        bool fault = false;
    };
    ZephOut ZephBetween(jack_nframes_t from, jack_nframes_t to) const
    {
        ZephOut o;
        auto it = std::lower_bound(zephRuns->begin(), zephRuns->end(), from + kBlock,
                                   [](const ZephRun& r, jack_nframes_t c) { return int32_t(r.end - c) < 0; });
        for (; it != zephRuns->end() && int32_t(it->end - to) < 0; ++it)
        {
            const bool first = it == zephRuns->begin() || std::prev(it)->end != it->end;
            o.blocks += first;
            o.fault = o.fault || it->what == 'l' || it->what == 'd' || (!first && (it->what == 'o' || it->what == 'w'));
        }
        return o;
    }
    // The cycles of the soak client's kept runs before and at capture frame k.
    std::pair<jack_nframes_t, jack_nframes_t> RunsAt(size_t k) const
    {
        auto it = std::upper_bound(runs.begin(), runs.end(), k, [](size_t v, const Soak::Note& r) { return v < r.at; });
        if (it == runs.begin())
            return {0, 0};
        const jack_nframes_t at = std::prev(it)->start;
        return {std::prev(it) == runs.begin() ? at : std::prev(it, 2)->start, at};
    }
    // Whose a jump ahead of `blocks` blocks at capture frame k of a play is, with Zeph's notes of its
    // runs: the soak client's only as far as Zeph put out that many blocks in the cycles between the
    // soak client's run before the jump and its run after it (cycles in which the soak client did not
    // run: those blocks it never heard). A jump further than that, or one where Zeph lost a block or
    // wrote its outputs twice in a cycle, is Zeph's.
    Whose AtJump(size_t k, long blocks) const
    {
        const auto [before, after] = RunsAt(k);
        const ZephOut o = ZephBetween(before, after);
        if (!o.fault && blocks <= o.blocks)
            return kInstrument;
        for (const Soak::Late& l : late)
            if (l.client == 0 && Near(l.seen, after))
                return kZephLate;
        return kZeph;
    }
    Whose At(jack_nframes_t cycle) const
    {
        bool soak = false, zeph = false;
        for (const Soak::Late& l : late)
            if (Near(l.seen, cycle))
            {
                zeph = zeph || l.client == 0;
                soak = soak || l.client == 2;
            }
        if (soak && (!zeph || soakFirst))
            return kInstrument;
        if (zeph)
            return kZephLate;
        return IrregularNear(cycle) ? kInstrument : kZeph;
    }
    // The cycle of a heard run that holds capture frame k.
    jack_nframes_t CycleOfFrame(size_t k) const
    {
        auto it = std::upper_bound(runs.begin(), runs.end(), k, [](size_t v, const Soak::Note& r) { return v < r.at; });
        return it == runs.begin() ? 0 : std::prev(it)->start;
    }
    // The cycle that fed noise frame n.
    jack_nframes_t CycleOfNoise(size_t n) const { return origin + jack_nframes_t(n / kBlock * kBlock); }
    // The soak client's runs and the late clients logged around a cycle, in cycles from it: "start>end"
    // for a run, "NAME@seen" for a late line.
    std::string Around(jack_nframes_t cycle, const std::vector<std::string>& names) const
    {
        auto rel = [&](jack_nframes_t t) { return std::to_string(int32_t(t - cycle) / int32_t(kBlock)); };
        auto it = std::lower_bound(runs.begin(), runs.end(), cycle,
                                   [](const Soak::Note& r, jack_nframes_t c) { return int32_t(r.start - c) < 0; });
        std::string text = "runs";
        for (auto r = it - std::min<std::ptrdiff_t>(4, it - runs.begin()); r != runs.end() && r < it + 3; ++r)
            text += " " + rel(r->start) + (r->end != r->start ? ">" + rel(r->end) : "");
        if (zephRuns)
        {
            // Zeph's runs that ended from eight cycles before to three after: "start>end" and what became
            // of the block ('o', 'w', 'h', 'g', 'l', 'd': see ZephRun).
            text += "; Zeph's";
            for (const ZephRun& r : *zephRuns)
                if (int32_t(r.end - cycle) >= -8 * int32_t(kBlock) && int32_t(r.end - cycle) <= 3 * int32_t(kBlock))
                    text += " " + rel(r.start) + (r.end != r.start ? ">" + rel(r.end) : "") + r.what;
        }
        text += "; late";
        for (const Soak::Late& l : late)
            if (int32_t(l.seen - cycle) >= -8 * int32_t(kBlock) && int32_t(l.seen - cycle) <= 8 * int32_t(kBlock))
                text += " " + names[size_t(l.client)] + "@" + rel(l.seen);
        return text;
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
    std::vector<long> late(clients.size(), 0), after(clients.size(), 0), waiting(clients.size(), 0);
    long timer = 0, graph = 0;
    for (std::string line; std::getline(in, line);)
    {
        timer += line.find("JackTimedDriver::Process XRun") != std::string::npos;
        graph += line.find("graph not finished") != std::string::npos;
        for (size_t i = 0; i < clients.size(); ++i)
        {
            const bool notDone = line.find("client = " + clients[i] + " was not finished") != std::string::npos;
            late[i] += notDone;
            // Triggered: the server woke it, but it had not begun to run (the scheduler's delay, not
            // the work of its callback).
            waiting[i] += notDone && line.find("Triggered") != std::string::npos;
            after[i] += line.find("client " + clients[i] + " finished after current callback") != std::string::npos;
        }
    }
    if (notFinished)
        *notFinished = late;
    std::string text;
    for (size_t i = 0; i < clients.size(); ++i)
        text += clients[i] + " not finished " + std::to_string(late[i]) + " (" + std::to_string(waiting[i]) +
                " of them woken but not yet running; finished after the cycle " + std::to_string(after[i]) + "), ";
    return text + "graph not finished " + std::to_string(graph) + ", the server's timer late " +
           std::to_string(timer);
}

size_t LogSize(const std::string& log)
{
    std::error_code e;
    const auto s = fs::file_size(log, e);
    return e ? 0 : size_t(s);
}

// Where 64 frames of `got` are found in the noise (frame index), or -1.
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

// Where 64 samples of one channel of `got` (interleaved) are found in that channel of the noise within
// a second of frame n, as an offset from n, or a text saying it is not.
std::string ChannelFound(const std::vector<int16_t>& noise, const float* got, size_t n, int channel)
{
    for (long d = 0; d <= kRate; ++d)
        for (long sign : {1L, -1L})
        {
            const long c = long(n) + sign * d;
            if (c < 0 || 2 * size_t(c + 64) >= noise.size())
                continue;
            size_t q = 0;
            while (q < 64 && float(noise[2 * (size_t(c) + q) + size_t(channel)]) / 32768.0f == got[2 * q + size_t(channel)])
                ++q;
            if (q == 64)
                return (d == 0 ? "" : sign > 0 ? "+" : "-") + std::to_string(d);
        }
    return "nowhere within a second";
}

// Frames [from, to) of `got` (interleaved) against the noise from frame `start` on: how many are the
// noise's next frame, where the stream jumps (frames lost or repeated, found again within a second
// either way) and which runs of frames are found nowhere near; each jump and each such run is put down
// to whoever `whose` (capture frame, noise frame) names. `zephs` gets the faults not the instrument's.
std::string Differences(const std::vector<int16_t>& noise, const float* got, size_t from, size_t to, long start,
                        long* zephs, const std::function<Whose(size_t, size_t, long)>& whose,
                        const std::function<std::string(size_t, size_t)>& around)
{
    long jumpsBy[3] = {0, 0, 0}, differBy[3] = {0, 0, 0};
    auto same = [&](size_t k, size_t n)
    {
        return 2 * n + 1 < noise.size() && float(noise[2 * n]) / 32768.0f == got[2 * k] &&
               float(noise[2 * n + 1]) / 32768.0f == got[2 * k + 1];
    };
    static const char* const kWhose[] = {"the soak client's", "Zeph's, at a cycle it did not finish",
                                         "Zeph's, with no client late near it"};
    long matched = 0, jumps = 0, lost = 0, back = 0, backFrames = 0, shown = 0;
    std::string where, strange;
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
        const Whose w = whose(k, n, found >= 0 ? found - long(n) : 0);
        if (found >= 0)
        {
            ++jumps, ++jumpsBy[w];
            lost += found - long(n);
            if (found < long(n))
                ++back, backFrames += long(n) - found;
            if (w != kInstrument ? ++shown <= 8 : jumpsBy[kInstrument] <= 3)
                where += "\n    " + std::to_string(k) + ":" + std::to_string(found - long(n)) + " (" + kWhose[w] +
                         "; " + around(k, n) + ")";
            n = size_t(found);
        }
        else
        {
            // Not found: a block's worth is counted as differing, and the search goes on after it. What
            // it holds is told for the first few: silence, or each channel's place in the noise.
            const size_t skip = std::min<size_t>(256, to - k);
            if (differBy[0] + differBy[1] + differBy[2] < 256 * 4 && k + 64 <= to)
            {
                const bool silent = std::all_of(got + 2 * k, got + 2 * (k + 64), [](float v) { return v == 0.0f; });
                strange += "\n  frames " + std::to_string(k) + ".. (noise frame " + std::to_string(n) + ", " +
                           kWhose[w] + "; " + around(k, n) + "): " +
                           (silent ? std::string("silence")
                                   : "left found at " + ChannelFound(noise, got + 2 * k, n, 0) + ", right at " +
                                         ChannelFound(noise, got + 2 * k, n, 1));
            }
            differBy[w] += long(skip), k += skip, n += skip;
        }
    }
    if (zephs)
        *zephs = jumpsBy[kZephLate] + jumpsBy[kZeph] + differBy[kZephLate] + differBy[kZeph];
    const long differ = differBy[0] + differBy[1] + differBy[2];
    std::string text = std::to_string(to - from) + " frames: " + std::to_string(matched) + " the source's next frame, " +
                       std::to_string(differ) + " not the source's, " + std::to_string(jumps) + " jumps, " +
                       std::to_string(back) + " of them back (" + std::to_string(backFrames) + " frames repeated), " +
                       std::to_string(jumps - back) + " ahead (" + std::to_string(lost + backFrames) +
                       " frames skipped)";
    for (int w = 0; w < 3; ++w)
        text += "\n  " + std::string(kWhose[w]) + ": " + std::to_string(jumpsBy[w]) + " jumps, " +
                std::to_string(differBy[w]) + " frames not the source's";
    if (!where.empty())
        text += "\n  the first jumps (of the soak client's, three), at frame:jump (the soak client's runs and the late clients around, in cycles):" + where;
    return text + strange;
}

// The scheduling of a process's threads, as ps shows it.
void ShowScheduling(pid_t pid, const char* name)
{
    std::printf("%s's threads (class, real-time priority):\n", name);
    std::fflush(stdout);
    std::system(("ps -L -o tid=,cls=,rtprio=,comm= -p " + std::to_string(pid) +
                 " | awk '$2 != \"TS\" { print; next } { ts++ } END { print \"  and \" ts+0 \" time-shared threads\" }'")
                    .c_str());
}

int Run(const char* binary, double seconds, bool realtime)
{
    // The instrument's memory (the noise, the capture, the ring) never waits for a page.
    const bool locked = mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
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
    // The server wakes the clients that begin a cycle one after the other, in the order they joined: by
    // default jack_thru joins first and is woken before Zeph; JACK_SOAK_THRU_LAST=1 has it join after
    // Zeph, so that Zeph is woken first (to tell a difference of that order from one of the clients).
    const bool thruLast = std::getenv("JACK_SOAK_THRU_LAST") != nullptr;
    pid_t thru = -1;
    auto startThru = [&]
    {
        const char* argv[] = {"jack_thru", nullptr};
        posix_spawnp(&thru, "jack_thru", nullptr, nullptr, const_cast<char**>(argv), environ);
    };
    if (!thruLast)
        startThru();
    const pid_t zeph = fork();
    if (zeph == 0)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("ZEPH_JACK_RUNS", (root + "/zeph_runs.txt").c_str(), 1);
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
    if (thruLast)
    {
        startThru();
        if (!WaitUntil(60, [] { return PortThere("jack_thru:input_1"); }))
            return std::fprintf(stderr, "jack_thru did not join the server\n"), finish(1);
    }
    std::printf("jack_thru joined %s Zeph\n", thruLast ? "after" : "before");
    // jack_thru between the server's own ports, as a passthrough client in the same graph.
    std::system("jack_connect system:capture_1 jack_thru:input_1 >/dev/null 2>&1; "
                "jack_connect system:capture_2 jack_thru:input_2 >/dev/null 2>&1; "
                "jack_connect jack_thru:output_1 system:playback_1 >/dev/null 2>&1; "
                "jack_connect jack_thru:output_2 system:playback_2 >/dev/null 2>&1; jack_lsp -c");
    const std::vector<std::string> clients = {"Zeph", "jack_thru", "soak"};
    Soak soak;
    soak.noise = &noise;
    if (!soak.Open(size_t((seconds + 30.0) * kRate), log, clients))
        return std::fprintf(stderr, "the soak client could not join\n"), finish(1);
    {
        sched_param p{};
        int policy = 0;
        const bool known = pthread_getschedparam(jack_client_thread_id(soak.client), &policy, &p) == 0;
        std::printf("the soak client's process thread: %s, priority %d; memory %s\n",
                    !known ? "unknown" : policy == SCHED_FIFO ? "SCHED_FIFO" : policy == SCHED_RR ? "SCHED_RR" : "not real-time",
                    p.sched_priority, locked ? "locked (mlockall)" : "NOT locked");
    }
    // What the instrument did in one half: its runs, and the cycles it did not run once and in time.
    auto instrument = [&](const char* half, const Judge& j, long soakLate)
    {
        long lateRuns = 0;
        for (const Soak::Note& r : j.runs)
            lateRuns += r.end != r.start;
        std::printf("%s: the soak client ran %zu times, %ld of them ended in a later cycle, %zu cycles not run once "
                    "and in time; the server's log says it did not finish %ld; runs the ring had no room for %ld\n",
                    half, j.runs.size(), lateRuns, j.irregular.size(), soakLate, soak.overflow.load());
    };
    auto lateSince = [&](size_t from)
    {
        std::lock_guard<std::mutex> hold(soak.kept);
        return std::vector<Soak::Late>(soak.late.begin() + std::ptrdiff_t(std::min(from, soak.late.size())), soak.late.end());
    };

    // Playback.
    ShowScheduling(getpid(), "this program (the soak client)");
    ShowScheduling(zeph, "Zeph");
    if (thru > 0)
        ShowScheduling(thru, "jack_thru");
    xtest::Move(sDisplay, w, 720, 450);
    size_t mark = LogSize(log);
    long xruns = soak.xruns.load();
    size_t lateMark = lateSince(0).size();
    soak.recording = true;
    xtest::Key(sDisplay, XK_space);
    Sleep(seconds);
    xtest::Key(sDisplay, XK_space);
    Sleep(2.0);
    soak.recording = false;
    soak.Drain();
    std::vector<long> playLate, takeLate;
    long playFaults = -1, takeFaults = -1;
    // The play's capture and its judge, judged once Zeph has quit and its driver's notes of its runs
    // are there.
    Judge j;
    std::vector<float> captured;
    std::printf("playback, %.0f s: cycles not finished: %s; server xruns %ld\n", seconds,
                Misses(log, mark, clients, &playLate).c_str(), soak.xruns.load() - xruns);
    {
        // A run that begins in the cycle in which the run before it ended, and hears the very block that
        // run heard, is JACK's catch-up after a late run of this client or of Zeph's (Zeph holds its
        // catch-up's block back, leaving its outputs as they were): the block is heard once, and the
        // second hearing is set aside. A different block there is kept: the late run heard the cycle
        // before's.
        long superseded = 0;
        {
            std::lock_guard<std::mutex> hold(soak.kept);
            std::vector<Soak::Note> heard;
            for (const Soak::Note& r : soak.notes)
                if (r.heard)
                    heard.push_back(r);
            captured.reserve(soak.captured.size());
            for (size_t i = 0; i < heard.size(); ++i)
            {
                if (i + 1 < heard.size() && heard[i + 1].start == heard[i].end &&
                    std::equal(soak.captured.begin() + std::ptrdiff_t(2 * heard[i].at),
                               soak.captured.begin() + std::ptrdiff_t(2 * (heard[i].at + kBlock)),
                               soak.captured.begin() + std::ptrdiff_t(2 * heard[i + 1].at)))
                {
                    ++superseded;
                    continue;
                }
                Soak::Note r = heard[i];
                const auto* from = soak.captured.data() + 2 * r.at;
                r.at = captured.size() / 2;
                captured.insert(captured.end(), from, from + 2 * kBlock);
                j.runs.push_back(r);
            }
        }
        std::printf("playback: %ld runs of the soak client were followed in the cycle they ended in by another "
                    "that heard the same block (set aside)\n",
                    superseded);
        j.late = lateSince(lateMark);
        j.FindIrregular();
        instrument("playback", j, playLate.size() > 2 ? playLate[2] : -1);
    }
    auto judgePlayback = [&]
    {
        const size_t n = captured.size() / 2;
        const float* got = captured.data();
        size_t first = 0, last = 0;
        for (size_t k = 0; k < n; ++k)
            if (got[2 * k] != 0.0f || got[2 * k + 1] != 0.0f)
            {
                if (!first)
                    first = k;
                last = k;
            }
        // Past the fade in (1.45 ms) and before the fade out (3 ms).
        long start = -1;
        for (size_t k = first + 1000; first && k + 1064 < last && k < first + 1000 + 200 * kBlock && start < 0; k += kBlock)
            if ((start = FindInNoise(noise, got + 2 * k)) >= 0)
                start = std::max(start - long(k - (first + 1000)), 0L);
        if (start < 0)
            std::printf("playback: the captured sound was not found in the document\n");
        else
            std::printf("playback: sound from captured frame %zu to %zu, document frame %ld at %zu: %s\n", first, last,
                        start, first + 1000,
                        Differences(noise, got, first + 1000, last - 1000, start, &playFaults,
                                    [&](size_t k, size_t, long jump)
                                    {
                                        return j.zephRuns && jump > 0 ? j.AtJump(k, jump / long(kBlock) + (jump % long(kBlock) != 0))
                                                                      : j.At(j.CycleOfFrame(k));
                                    },
                                    [&](size_t k, size_t) { return j.Around(j.CycleOfFrame(k), clients); })
                            .c_str());
    };

    // Recording.
    soak.Listen(false);
    soak.feeding = true;
    ChooseMenuItem(w, 231, 143); // Audio > Record...
    Sleep(5.0);
    mark = LogSize(log);
    xruns = soak.xruns.load();
    lateMark = lateSince(0).size();
    xtest::Key(sDisplay, XK_Return);
    Sleep(seconds);
    xtest::Click(sDisplay, w, 200 + 588, 120 + 316); // Stop
    std::printf("recording, %.0f s: cycles not finished: %s; server xruns %ld\n", seconds,
                Misses(log, mark, clients, &takeLate).c_str(), soak.xruns.load() - xruns);
    Judge take;
    take.soakFirst = true;
    take.late = lateSince(lateMark);
    Sleep(3.0);
    xtest::Key(sDisplay, XK_Return); // the save dialog's Save
    const std::string takeFile = home + "/Audio Recording.aif";
    uintmax_t size = 0;
    WaitUntil(120,
              [&]
              {
                  std::error_code e;
                  const uintmax_t now = fs::exists(takeFile) ? fs::file_size(takeFile, e) : 0;
                  const bool steady = now > 0 && now == size;
                  size = now;
                  Sleep(1.0);
                  return steady;
              });
    soak.Drain();
    {
        std::lock_guard<std::mutex> hold(soak.kept);
        for (const Soak::Note& r : soak.notes)
            if (r.fed)
                take.runs.push_back(r);
    }
    take.origin = jack_nframes_t(soak.feedOrigin.load());
    take.FindIrregular();
    // Zeph quits (its driver writes the notes of its runs as it stops), and both halves are judged with
    // what Zeph's own runs did.
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    WaitForExit(zeph, &status, 600);
    const std::vector<ZephRun> zephRuns = ReadZephRuns(root + "/zeph_runs.txt");
    if (zephRuns.empty())
        std::printf("Zeph's runs: not noted (no %s/zeph_runs.txt): faults are judged without them\n", root.c_str());
    else
    {
        j.zephRuns = &zephRuns;
        if (!j.runs.empty())
            std::printf("Zeph's runs during the play: %s\n",
                        ZephRunsBetween(zephRuns, j.runs.front().start, j.runs.back().end).c_str());
        if (!take.runs.empty())
            std::printf("Zeph's runs during the take: %s\n",
                        ZephRunsBetween(zephRuns, take.runs.front().start, take.runs.back().end).c_str());
    }
    judgePlayback();
    instrument("recording (all the cycles it fed)", take, takeLate.size() > 2 ? takeLate[2] : -1);
    SF_INFO info{};
    SNDFILE* f = sf_open(takeFile.c_str(), SFM_READ, &info);
    if (!f)
        return std::printf("recording: no take was saved\n"), finish(1);
    std::vector<float> got(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, got.data(), info.frames);
    sf_close(f);
    std::printf("recording: take of %ld frames at %d Hz, %d channels\n", long(info.frames), info.samplerate,
                info.channels);
    if (info.channels == 2 && info.frames > 2000)
    {
        // The take is judged from its first frame on: the noise frame it should be is found from the
        // first place, a block apart, whose 64 frames are somewhere in the noise.
        const float* g = got.data();
        long anchor = -1, at = -1;
        for (long k = 0; k + 64 < long(info.frames) && k < 200 * long(kBlock) && at < 0; k += long(kBlock))
            if ((at = FindInNoise(noise, g + 2 * k)) >= 0)
                anchor = k;
        if (at < 0 || at < anchor)
            std::printf("recording: the take's first 200 blocks were not found in the noise fed\n");
        else
        {
            const long start = at - anchor;
            std::printf("recording: take frame %ld is noise frame %ld (fed in cycle %u, %ld cycles after the first "
                        "fed); the take should begin at noise frame %ld\n",
                        anchor, at, unsigned(take.CycleOfNoise(size_t(at))), at / long(kBlock), start);
            std::printf("recording: from the take's first frame: %s\n",
                        Differences(noise, g, 0, size_t(info.frames), start, &takeFaults,
                                    [&](size_t, size_t n, long) { return take.At(take.CycleOfNoise(n)); },
                                    [&](size_t, size_t n) { return take.Around(take.CycleOfNoise(n), clients); })
                            .c_str());
        }
    }
    // What must hold: Zeph (clients[0]) misses no more cycles than jack_thru (clients[1]) beside it,
    // and the capture and the take are their sources sample for sample wherever the soak client
    // itself ran each cycle once and in time (what it did not is the instrument's, told above).
    auto verdict = [&](const char* what, const std::vector<long>& late, long faults)
    {
        const bool cycles = late.size() == clients.size() && late[0] <= late[1];
        const bool same = faults == 0;
        std::printf("verdict, %s: %s (Zeph not finished %ld, jack_thru %ld; %s)\n", what,
                    cycles && same ? "held" : "FAILED", late.empty() ? -1L : late[0],
                    late.size() > 1 ? late[1] : -1L,
                    faults < 0 ? "not compared"
                    : same     ? "sample for sample but where the soak client itself was late"
                               : "frames differ or jump where the soak client was not late");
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
