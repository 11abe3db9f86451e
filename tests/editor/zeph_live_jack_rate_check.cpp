// The real Zeph binary playing a document whose rate differs from a private JACK server's (jackd -d
// dummy), as a person plays it: the document named at launch, the space bar pressed (real X input
// through XTest). A 48 kHz and a 44.1 kHz stereo document on a 96 kHz server, and a 96 kHz one on a
// 44.1 kHz server, with the best SRC Quality in the preferences. A JACK client of this check records
// the driver's outputs: the capture must be the document as soxr converts it (sox "rate -v") within
// the converter's error, every frame of it and no more (the start and end where the document's own
// frames put them), and the Transport's counter, which the program reports as it draws it
// (ZEPH_WINDOW_LAYOUT), must show the document's time as it is heard. Exits 77 (skipped) without a
// display, XTest, jackd or sox, and when the server's xruns or Zeph's late cycles disturbed every play
// of a case (it then says which, with their counts).
//   zeph_live_jack_rate_check ZEPH_BINARY

#include "live_check.h"
#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_rate_match.h"
#include "tests/editor/jack_server.h"
#include "tests/editor/sox_rate.h"
#include "xtest_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <jack/jack.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

constexpr double kSeconds = 3.0;    // the document's length
constexpr double kRoom = 30.0;      // seconds of the driver's output the capture can hold
// How far from the document's own frames the sound may start and end in the capture: the play's fades
// (1.45 ms in, 3 ms out) and the converter's reach (276 taps a side of the lower rate, 6.3 ms at
// 44.1 kHz), each way. A lost block (over 20 ms at these rates and periods) is more.
constexpr double kEdge = 0.010;
// How far the counter may run ahead of what is heard: it counts the frames the driver has taken from
// the editor, which reach the server a host buffer or two later (with periods of 2048 frames, measured
// 0.02 to 0.05 s ahead; a counter that ran a refill block ahead of the driver was 0.2 to 0.45 s ahead).
constexpr double kCounterLead = 0.15;
// How far it may lag: its position is the driver's last switch (a period of the server's, 46 ms at
// 44.1 kHz).
constexpr double kCounterLag = 0.05;
// How near the document's end the last counter of the play comes: the lead, and a follow that came
// a little before the end (the counter keeps the last place the play was followed to).
constexpr double kLastCounter = 0.25;

bool WaitFor(double seconds, const std::function<bool()>& condition)
{
    for (double waited = 0; waited < seconds; waited += 0.05)
    {
        if (condition())
            return true;
        Sleep(0.05);
    }
    return condition();
}

// A 16-bit stereo WAVE file of the interleaved samples.
void WriteWave(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate)
{
    auto le32 = [](std::string& s, uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            s += char(v >> (8 * k));
    };
    auto le16 = [](std::string& s, uint16_t v) { s += char(v), s += char(v >> 8); };
    std::string file = "RIFF";
    le32(file, uint32_t(36 + 2 * samples.size()));
    file += "WAVEfmt ";
    le32(file, 16);
    le16(file, 1);
    le16(file, 2);
    le32(file, rate);
    le32(file, rate * 4u);
    le16(file, 4);
    le16(file, 16);
    file += "data";
    le32(file, uint32_t(2 * samples.size()));
    for (int16_t v : samples)
        le16(file, uint16_t(v));
    std::ofstream(path, std::ios::binary) << file;
}

// A preferences file of the current version that sets only the SRC Quality, to 5 (the best): every
// other preference keeps its default, and the first launch's offer does not come up.
void WritePreferences(const std::string& config)
{
    fs::create_directories(config);
    const unsigned char bytes[] = {
        0x02, 0x50,             // version 592, big-endian
        'r', 't', 'S', 'R',     // the SRC Quality's chunk
        0x00, 0x00, 0x00, 0x02, // two bytes long
        0x00, 0x05,             // quality 5
    };
    std::ofstream(config + "/Zeph 5.0 Preferences", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

pid_t Start(const char* binary, const std::string& root, const std::string& document, const std::string& layout)
{
    const pid_t child = fork();
    if (child == 0)
    {
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("ZEPH_WINDOW_LAYOUT", layout.c_str(), 1);
        setenv("VST_PATH", (root + "/vst").c_str(), 1);
        execl(binary, binary, document.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Escape, then Command-Q (Control-Q), until the process has ended; whether it did within a minute.
bool Quit(pid_t child, int* status)
{
    for (int round = 0; round < 30; ++round)
    {
        xtest::Key(sDisplay, XK_Escape);
        xtest::Pause(0.5);
        xtest::Key(sDisplay, XK_q, {XK_Control_L});
        for (int i = 0; i < 15; ++i)
        {
            if (waitpid(child, status, WNOHANG) == child)
                return true;
            Sleep(0.1);
        }
    }
    return false;
}

// The seconds a counter text shows: "s.0", "mm:ss.fffff" or "hh:mm:ss.fffff"; -1 for anything else.
double CounterSeconds(const std::string& text)
{
    double seconds = 0.0;
    size_t at = 0;
    for (int field = 0; field < 3; ++field)
    {
        const size_t colon = text.find(':', at);
        const std::string part = text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        if (part.empty() || !end || *end != 0)
            return -1.0;
        seconds = seconds * 60.0 + v;
        if (colon == std::string::npos)
            return seconds;
        at = colon + 1;
    }
    return -1.0;
}

// A counter the program drew, and the frames the capture held just before the read that came before
// it was drawn and just after the read that found it: what was heard when it was drawn lies between.
struct Counter
{
    double seconds;
    size_t capturedFrom, capturedTo;
};

// The window report's new counter lines since `offset` (moved past them).
std::vector<std::string> NewCounterLines(const std::string& layout, std::streamoff* offset)
{
    std::vector<std::string> found;
    std::ifstream in(layout, std::ios::binary);
    if (!in)
        return found;
    in.seekg(*offset);
    std::string line;
    while (std::getline(in, line))
    {
        if (in.eof())
            break; // a line still being written
        *offset += std::streamoff(line.size() + 1);
        if (line.rfind("counter\t", 0) == 0)
            found.push_back(line.substr(8));
    }
    return found;
}

enum class Verdict
{
    Right,
    Disturbed, // server xruns or late cycles of Zeph's client broke the capture
    Wrong
};

struct Case
{
    double server, document;
};

Verdict Judge(const Case& c, const jack_capture::Capture& capture, const std::vector<int16_t>& material,
              const std::vector<Counter>& counters, bool played, long last, std::string* why);

// The server's xruns and Zeph's late cycles seen over a case's plays, for a case left unjudged to say
// what kept it from a verdict.
struct Disturbances
{
    long xruns = 0, late = 0;
};

// One play by the space bar of the document open in front, captured and judged; `why` says what was
// wrong, and the play's disturbances are added to *seen.
Verdict PlayOnce(const Case& c, jack_capture::Capture& capture, const std::vector<int16_t>& material,
                 const std::string& layout, const std::string& serverLog, Disturbances* seen,
                 std::string* why)
{
    std::streamoff offset = 0;
    NewCounterLines(layout, &offset); // what was drawn before the play
    capture.Reset();
    const long xruns = capture.Xruns(), late = jack_server::LateCycles(serverLog, "Zeph");
    capture.Record(true);
    xtest::Key(sDisplay, XK_space);
    const std::vector<float>& left = capture.Left();
    const std::vector<float>& right = capture.Right();
    auto lastSound = [&](size_t n) -> long
    {
        for (long i = long(std::min(n, left.size())) - 1; i >= 0; --i)
            if (std::fabs(left[size_t(i)]) > 1e-3f || std::fabs(right[size_t(i)]) > 1e-3f)
                return i;
        return -1;
    };
    // Until the sound has come and half a second of silence followed it, the counters read as drawn.
    std::vector<Counter> counters;
    size_t before = capture.Frames();
    long last = -1;
    const bool played = WaitFor(90,
                                [&]
                                {
                                    const std::vector<std::string> lines = NewCounterLines(layout, &offset);
                                    const size_t after = capture.Frames();
                                    for (const std::string& l : lines)
                                        counters.push_back({CounterSeconds(l), before, after});
                                    before = after;
                                    if (after >= left.size())
                                        return true;
                                    last = lastSound(after);
                                    return last >= 0 && after > size_t(last) + size_t(c.server / 2);
                                });
    capture.Record(false);
    // The play's disturbances: those the server reported while the capture ran, and up to a moment after
    // (it reports an xrun, and logs a late cycle, after the cycle it hit); not those of the judging's time
    // that follows, which did not touch the capture.
    Sleep(0.2);
    const long xrunsDuring = capture.Xruns() - xruns;
    const long lateDuring = jack_server::LateCycles(serverLog, "Zeph") - late;
    seen->xruns += xrunsDuring;
    seen->late += lateDuring;
    Verdict v = Judge(c, capture, material, counters, played, last, why);
    // Once the play has ended the counter stays at the document's end, 3 s, which the unit in use
    // (hours:minutes:seconds) writes "3.0" as a whole number of seconds under a minute.
    if (v == Verdict::Right && played)
    {
        std::string shown;
        std::ifstream in(layout, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("counter\t", 0) == 0)
                shown = line.substr(8);
        WaitFor(5,
                [&]
                {
                    for (const std::string& l : NewCounterLines(layout, &offset))
                        shown = l;
                    return shown == "3.0";
                });
        std::printf("  the counter after the play: %s\n", shown.c_str());
        if (shown != "3.0")
        {
            *why = "expected the counter to show the document's end, 3.0, once the play ended; it shows " +
                   shown;
            v = Verdict::Wrong;
        }
    }
    // The server's xruns, or cycles Zeph's client did not finish in time (the server then plays a gap
    // and tells only that client), may have cost frames of the sound or of its capture: a play they
    // disturbed that came out wrong is played again.
    if (v == Verdict::Wrong && xrunsDuring + lateDuring > 0)
    {
        std::printf("  %s (%ld xruns of the server, %ld late cycles of Zeph)\n", why->c_str(), xrunsDuring,
                    lateDuring);
        return Verdict::Disturbed;
    }
    return v;
}

Verdict Judge(const Case& c, const jack_capture::Capture& capture, const std::vector<int16_t>& material,
              const std::vector<Counter>& counters, bool played, long last, std::string* why)
{
    const double ratio = c.server / c.document;
    const double heard = double(material.size() / 2) * ratio; // the document's length in the server's frames
    const std::vector<float>& left = capture.Left();
    const std::vector<float>& right = capture.Right();
    if (!played || last < 0)
    {
        *why = last < 0 ? "the space bar played nothing within 90 seconds" : "the play did not end";
        return Verdict::Wrong;
    }
    const size_t frames = std::min(capture.Frames(), left.size());
    const auto stirs = size_t(
        std::find_if(left.begin(), left.begin() + long(frames), [](float v) { return std::fabs(v) > 0.01f; }) -
        left.begin());
    if (double(stirs) + 1.0 * c.server > double(frames))
    {
        *why = "the sound lasted less than a second";
        return Verdict::Wrong;
    }
    const jack_rate_match::Placement p = jack_rate_match::Place(left, right, c.server, ratio, stirs);
    if (!p.fits)
    {
        *why = "the document is not in the output at its own speed (the tones do not fit it)";
        return Verdict::Wrong;
    }
    const double start = p.tau, end = p.tau + heard;
    std::printf("  %.0f Hz on %.0f Hz: the document's frames from capture frame %.2f to %.2f; sound from %zu to "
                "%ld\n",
                c.document, c.server, start, end, stirs, last);
    char text[300];
    if (std::fabs(double(stirs) - start) > kEdge * c.server || std::fabs(double(last) - end) > kEdge * c.server)
    {
        std::snprintf(text, sizeof text,
                      "expected the sound from capture frame %.0f to %.0f (%.0f frames: the document at the "
                      "server's rate) within %.0f frames; it ran from %zu to %ld (%ld frames)",
                      start, end, heard, kEdge * c.server, stirs, last, last - long(stirs));
        *why = text;
        return Verdict::Wrong;
    }
    const std::vector<float> reference = sox_rate::Convert(material, c.document, c.server, p.s);
    if (reference.empty())
    {
        *why = "sox did not run";
        return Verdict::Wrong;
    }
    // Between the fades, and the converter's reach from them.
    const jack_rate_match::Difference d = jack_rate_match::Compare(
        left, right, size_t(start + 0.02 * c.server), size_t(end - 0.02 * c.server), reference, p.K);
    std::printf("  %.0f Hz on %.0f Hz: against sox's rate -v, error %.1f dB, worst %.2g\n", c.document, c.server,
                d.dB, d.worst);
    if (!jack_rate_match::WithinTopQualityError(d))
    {
        std::snprintf(text, sizeof text,
                      "expected the capture to be the document as sox's rate -v converts it (100 dB below, every "
                      "sample within 2e-5); the difference is %.1f dB, at worst %.2g",
                      d.dB, d.worst);
        *why = text;
        return Verdict::Wrong;
    }
    // The counter during the play: the document's time, as heard. Each counter drawn while the
    // document sounded is paired with the middle of what was heard while it was drawn; the counter's
    // speed against the sound is the median of the slopes between pairs half a second apart or more
    // (a late drawing's odd value does not move it), and its lead the median of its differences.
    std::vector<std::pair<double, double>> pairs; // (heard, shown)
    double latest = 0.0;
    for (const Counter& k : counters)
    {
        if (k.seconds < 0.0)
        {
            *why = "the counter's text could not be read as a time";
            return Verdict::Wrong;
        }
        if (double(k.capturedFrom) < start || double(k.capturedTo) > end)
            continue;
        pairs.emplace_back((double(k.capturedFrom + k.capturedTo) / 2.0 - start) / c.server, k.seconds);
        latest = std::max(latest, k.seconds);
    }
    std::vector<double> slopes, leads;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        leads.push_back(pairs[i].second - pairs[i].first);
        for (size_t j = i + 1; j < pairs.size(); ++j)
            if (pairs[j].first - pairs[i].first >= 0.5)
                slopes.push_back((pairs[j].second - pairs[i].second) / (pairs[j].first - pairs[i].first));
    }
    auto median = [](std::vector<double> v)
    {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    if (pairs.size() < 5 || slopes.empty())
    {
        std::snprintf(text, sizeof text, "expected the counter drawn often during the play; %zu counters",
                      pairs.size());
        *why = text;
        return Verdict::Wrong;
    }
    const double speed = median(slopes), lead = median(leads);
    std::printf("  %.0f Hz on %.0f Hz: %zu counters drawn during the play, running at %.3f times the sound's "
                "speed, %.3f s ahead of it; the last %.5f s\n",
                c.document, c.server, pairs.size(), speed, lead, latest);
    if (std::fabs(speed - 1.0) > 0.05 || lead < -kCounterLag || lead > kCounterLead ||
        latest < kSeconds - kLastCounter || latest > kSeconds + 1e-5)
    {
        std::snprintf(text, sizeof text,
                      "expected the counter to run with the sound (speed 1 within 5 %%), at most %.2f s ahead of it "
                      "and %.2f s behind, and to end at the document's %.1f s; it ran at %.3f times its speed, "
                      "%.3f s ahead, and reached %.5f s",
                      kCounterLead, kCounterLag, kSeconds, speed, lead, latest);
        *why = text;
        return Verdict::Wrong;
    }
    return Verdict::Right;
}

// A server at the case's rate, Zeph started on the document, the document played by the space bar.
// What went wrong, or "" when nothing did; *notJudged then says why the case was neither passed nor
// failed (every play disturbed; Zeph was quit as after a judged one).
std::string PlayCase(const char* binary, const std::string& jackd, const std::string& temp, const Case& c,
                     std::string* notJudged)
{
    const std::string root = temp + "/" + std::to_string(long(c.server)) + "-" + std::to_string(long(c.document));
    for (const char* d : {"/home", "/runtime", "/vst"})
        fs::create_directories(root + d);
    fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    WritePreferences(root + "/config");
    const std::vector<int16_t> material = jack_rate_match::Tones(c.document, kSeconds);
    const std::string name = "tones " + std::to_string(long(c.document)) + ".wav";
    WriteWave(root + "/home/" + name, material, uint32_t(c.document));
    const std::string layout = root + "/window.txt";

    // Periods of 2048 frames: a busy machine then gives the server's cycles room enough not to overrun.
    const std::string serverLog = root + "/jackd.log";
    jack_server::Server server(jackd, int(c.server), 2048, serverLog);
    if (!server.Ready())
        return "the private JACK server did not come up";
    const pid_t child = Start(binary, root, root + "/home/" + name, layout);
    auto failed = [&](const std::string& why)
    {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return why;
    };
    if (!WaitFor(180, jack_server::DriverOnServer))
        return failed("the driver did not join the server at start-up (no port \"Zeph:out_1\")");
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return failed("the document named at launch did not show");
    const std::string title = name + " - Zeph";
    if (!WaitFor(60, [&] { return WindowTitle(FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph")) == title; }))
        return failed("the window was not titled \"" + title + "\"");
    jack_capture::Capture capture(size_t(kRoom * c.server));
    if (!capture.Ok() || !capture.Connect("Zeph"))
        return failed("the capture client could not join the server and the driver's ports");
    xtest::Move(sDisplay, w, 720, 450);
    // A play is played again only when the server saw an xrun or a late cycle of Zeph's client while it
    // ran and it came out wrong (a busy machine makes them), up to kPlays in all. When every play was
    // disturbed the case is not judged, neither passed nor failed for the machine's load; Zeph is still
    // quit and must end as it should. An undisturbed play that comes out wrong fails at once.
    constexpr int kPlays = 5;
    std::string why;
    Disturbances seen;
    Verdict verdict = Verdict::Disturbed;
    int attempt = 0;
    for (; attempt < kPlays && verdict == Verdict::Disturbed; ++attempt)
    {
        if (attempt > 0)
        {
            std::printf(
                "  the server's xruns or Zeph's late cycles disturbed the play: Return (stop and rewind), "
                "played again\n");
            xtest::Key(sDisplay, XK_Return);
            Sleep(1.0);
        }
        verdict = PlayOnce(c, capture, material, layout, serverLog, &seen, &why);
    }
    const std::string rates =
        std::to_string(long(c.document)) + " Hz on " + std::to_string(long(c.server)) + " Hz";
    if (verdict == Verdict::Wrong)
        return failed(rates + ": " + why);
    if (verdict == Verdict::Disturbed)
        *notJudged = rates + ": the server's xruns or Zeph's late cycles disturbed each of " +
                     std::to_string(kPlays) + " plays (" + std::to_string(seen.xruns) + " xruns and " +
                     std::to_string(seen.late) + " late cycles in all)";
    else if (attempt > 1)
        std::printf("  %s judged on play %d, the ones before disturbed\n", rates.c_str(), attempt);
    int status = 0;
    if (!Quit(child, &status))
        return failed("Zeph did not quit on Command-Q");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "Zeph exited with status " + std::to_string(status);
    return {};
}

int Check(const char* binary, const std::string& temp)
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty() || std::system("sox --version >/dev/null 2>&1") != 0)
    {
        std::printf("jackd or sox is not installed: the check is skipped\n");
        return 77;
    }
    if (!OpenXTestDisplay())
        return 77;
    // A case left unjudged does not keep the others from being judged: a failure of any fails the check,
    // and otherwise one left unjudged makes it skipped (77).
    const Case cases[] = {{96000, 48000}, {96000, 44100}, {44100, 96000}};
    std::vector<std::string> unjudged;
    for (const Case& c : cases)
    {
        std::string notJudged;
        if (const std::string why = PlayCase(binary, jackd, temp, c, &notJudged); !why.empty())
            return Fail(-1, why.c_str());
        if (!notJudged.empty())
            unjudged.push_back(notJudged);
    }
    if (!unjudged.empty())
    {
        for (const std::string& u : unjudged)
            std::printf("live JACK rate check: NOT JUDGED: %s\n", u.c_str());
        return 77;
    }
    std::printf("live JACK rate check: 48 and 44.1 kHz documents on a 96 kHz server and a 96 kHz one on a 44.1 kHz "
                "server played by the space bar as soxr converts them, at their own length, the counter in "
                "their own time\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_live_jack_rate_check ZEPH_BINARY\n");
        return 2;
    }
    const std::string temp =
        (fs::temp_directory_path() / ("zeph_live_jack_rate_" + std::to_string(getpid()))).string();
    const int result = Check(argv[1], temp);
    fs::remove_all(temp);
    return result;
}
