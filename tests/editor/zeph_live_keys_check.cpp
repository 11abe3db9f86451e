// The main loop's number, Tab and Page keys by real X key events (XTest), read back from what the sound
// device played (ZEPH_SOUND_CAPTURE). Two mono 16-bit AIFF files are opened: "a" of 4000 frames whose
// frame i holds -(i + 1), then "b" of 8000 frames whose frame i holds i + 1, with markers at 2000 and
// 5000. Then, waiting each time until the play has ended:
//   "1"            brings "a" forward and plays it whole: the run -1 .. -4000;
//   "2"            brings "b" forward and plays it whole: 1 .. 8000;
//   Tab, Space     the span [0, 2000] selected and played: 1 .. 2000;
//   Alt-Tab, Space from [0, 2000] back round to [5000, 8000]: 5001 .. 8000;
//   Page Down      back to [2000, 5000], played at once: 2001 .. 5000.
// Then clicks in "b"'s window: a double-click on the flag of its marker at 2000 opens Edit Marker
// (closed with its Cancel), and a click on the info line at the window's foot opens Audio Info (closed
// with Escape), each seen in the program's record of its dialogs (ZEPH_DIALOG_LAYOUT). Last a stereo
// "c" of 1000 frames is opened ("3" plays it whole: its left channel all 300), copied whole and
// pasted into "b": the pan question's Cancel leaves "b" as it was. Each document handed to the running
// editor is waited for by its window's title, and each play by the capture, never by a fixed time.
// Exits 77 (skipped) without a display or XTest.
//   zeph_live_keys_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace live_check;

// The stereo "c"'s length in frames (each of two samples, left and right): what "3" plays of it.
constexpr size_t kStereoFrames = 1000;

// A 16-bit 44.1 kHz AIFF of the given samples (interleaved when stereo) with a MARK chunk of the given
// positions.
void WriteAIFF(const std::string& path, const std::vector<int16_t>& frames,
               const std::vector<uint32_t>& markers, uint16_t channels = 1)
{
    auto be16 = [](std::string& s, uint16_t v) { s += char(v >> 8), s += char(v); };
    auto be32 = [](std::string& s, uint32_t v)
    { s += char(v >> 24), s += char(v >> 16), s += char(v >> 8), s += char(v); };
    std::string comm, mark, ssnd, body = "AIFF";
    be16(comm, channels);
    be32(comm, uint32_t(frames.size() / channels));
    be16(comm, 16);
    comm += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10); // 44100 as an 80-bit float
    be16(mark, uint16_t(markers.size()));
    for (size_t i = 0; i < markers.size(); ++i)
    {
        be16(mark, uint16_t(i + 1));
        be32(mark, markers[i]);
        mark += "\x01m"; // a one-character name: count and text even in length
    }
    be32(ssnd, 0);
    be32(ssnd, 0);
    for (int16_t v : frames)
        be16(ssnd, uint16_t(v));
    for (const auto& [id, chunk] :
         {std::pair{"COMM", &comm}, std::pair{"MARK", &mark}, std::pair{"SSND", &ssnd}})
    {
        body += id;
        be32(body, uint32_t(chunk->size()));
        body += *chunk;
    }
    std::string file = "FORM";
    be32(file, uint32_t(body.size()));
    file += body;
    std::ofstream(path, std::ios::binary) << file;
}

// The first channel of what was played.
std::vector<int16_t> Played(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> left;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        int16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        left.push_back(v);
    }
    return left;
}

// The runs of the played values that step by one (up for "b", down for "a"), as first and last value.
std::vector<std::pair<int, int>> Runs(const std::vector<int16_t>& played)
{
    std::vector<std::pair<int, int>> runs;
    for (size_t i = 0; i < played.size(); ++i)
    {
        if (played[i] == 0)
            continue;
        const int step = played[i] > 0 ? 1 : -1;
        size_t j = i;
        while (j + 1 < played.size() && played[j + 1] == played[j] + step)
            ++j;
        runs.emplace_back(played[i], played[j]);
        i = j;
    }
    return runs;
}

// Waits (two minutes at most) until the capture holds `frames` more frames than `before`, its last run
// of played values is `run` whole, and it has stopped growing for a second: the play has ended, so
// the next key starts a play of its own rather than stopping this one. A busy machine may pause the
// sound thread mid-play for longer than a poll, which a shorter settling would take for the end.
size_t WaitForPlayed(const std::string& capture, size_t before, size_t frames, std::pair<int, int> run)
{
    size_t now = 0, last = size_t(-1);
    int still = 0;
    WaitUntil(120,
              [&]
              {
                  const std::vector<int16_t> played = Played(capture);
                  now = played.size();
                  still = now == last ? still + 1 : 0;
                  last = now;
                  if (now < before + frames || still < 10)
                      return false;
                  const std::vector<std::pair<int, int>> runs = Runs(played);
                  return !runs.empty() && runs.back() == run;
              });
    return now;
}

std::string Describe(const std::vector<std::pair<int, int>>& runs)
{
    std::string text;
    for (const auto& [first, last] : runs)
        text += " [" + std::to_string(first) + " .. " + std::to_string(last) + "]";
    return text;
}

// The front document window's content, its close box looked for below the menu bar.
DocumentContent FindDocument(const xtest::Image& image)
{
    return FindDocumentContent(image, 22, DesktopColour(image));
}

// The title of the last dialog the program recorded whose title starts with `prefix`, waiting up to
// a minute (a loaded machine under the sanitizers) for one recorded after `seen` lines; "" when none
// came.
std::string WaitForDialogTitled(const std::string& layout, const std::string& prefix, size_t seen)
{
    std::string title;
    WaitUntil(60,
              [&]
              {
                  std::ifstream in(layout);
                  std::string line;
                  size_t n = 0;
                  while (std::getline(in, line))
                      if (++n > seen && line.rfind("dialog\t" + prefix, 0) == 0)
                          title = TabFields(line)[1];
                  return !title.empty();
              });
    return title;
}

// Waits up to three minutes for the Zeph window's title to name the document `name`, which a second
// launch hands to the running editor and which then comes in front; false when it never did.
bool WaitForFrontDocument(Window* w, const std::string& name)
{
    return WaitUntil(180,
                     [&]
                     {
                         *w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
                         return *w && WindowTitle(*w).find(name) != std::string::npos;
                     });
}

size_t Lines(const std::string& layout)
{
    std::ifstream in(layout);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line))
        ++n;
    return n;
}

// Clicks in the front document ("b", 8000 frames shown whole, a marker at 2000): a double-click on the
// marker's flag (hanging at the foot of the waveform, 48 pixels above the content's bottom; the
// waveform runs from 48 pixels in to 18 before the right edge) opens Edit Marker, closed with its
// Cancel; a click on the info line (the bottom strip from 80 pixels in) opens Audio Info, closed with
// Escape. "" when both did.
std::string ClickFlagAndPlacard(Window w, const std::string& layout)
{
    const DocumentContent c = FindDocument(xtest::Grab(sDisplay, w));
    if (c.left < 0)
        return "the front document window was not found";
    const int width = c.right - c.left + 1, height = c.bottom - c.top + 1;
    const int flagX = c.left + 48 + (width - 66) * 2000 / 8000, flagY = c.top + height - 48 - 6;
    size_t seen = Lines(layout);
    xtest::Click(sDisplay, w, flagX, flagY, 0.03);
    xtest::Click(sDisplay, w, flagX, flagY, 0.03);
    const std::string marker = WaitForDialogTitled(layout, "Edit Marker", seen);
    if (marker.empty())
        return "a double-click on the marker's flag at (" + std::to_string(flagX) + ", " +
               std::to_string(flagY) + ") opened no Edit Marker dialog";
    int x = 0, y = 0;
    if (!RecordedItemCentre(layout, marker, 2, &x, &y))
        return "the Edit Marker dialog has no Cancel button";
    Sleep(0.3);
    xtest::Click(sDisplay, w, x, y);
    if (!WaitUntil(60, [&] { return DialogRecorded(layout, "closed", marker); }))
        return "the Edit Marker dialog did not close on its Cancel";

    // A click that comes while the program is still leaving Edit Marker's modal loop on a busy
    // machine is taken by that loop: the click is made again (three times at most) while no Audio Info
    // has come after the last one.
    seen = Lines(layout);
    bool info = false;
    for (int attempt = 0; attempt < 3 && !info; ++attempt)
    {
        xtest::Click(sDisplay, w, c.left + 120, c.top + height - 8);
        info = !WaitForDialogTitled(layout, "Audio Info", seen).empty();
    }
    if (!info)
        return "a click on the info line opened no Audio Info dialog";
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Escape);
    if (!WaitUntil(60, [&] { return DialogRecorded(layout, "closed", "Audio Info"); }))
        return "the Audio Info dialog did not close on Escape";
    return {};
}

// A stereo clipping pasted into the mono "b" asks for the pan level ("Stereo to Mono Conversion"), which
// refuses a pan outside -100 to 100 % with the range; its Cancel leaves "b" as it was, so its selection
// [2000, 5000] then plays 2001 .. 5000. "" when so.
std::string CancelledPasteLeavesTheDocument(Window w, const std::string& layout, const std::string& capture,
                                            size_t* played)
{
    // "3" plays the stereo "c" whole (its left channel all 300): once heard, "c" is open, in front and
    // taking keys, which a loaded machine may take a while over after its window came.
    xtest::Key(sDisplay, XK_3);
    const size_t before = *played;
    *played = WaitForPlayed(capture, before, kStereoFrames, {300, 300});
    if (const std::vector<std::pair<int, int>> runs = Runs(Played(capture));
        runs.empty() || runs.back() != std::pair{300, 300})
        return "\"3\" did not play the third document \"c\"";
    if (*played < before + kStereoFrames)
        return "\"3\" played " + std::to_string(*played - before) +
               " frames of the third document \"c\", not all " + std::to_string(kStereoFrames);
    xtest::Key(sDisplay, XK_a, {XK_Control_L}); // Select All, Copy
    Sleep(0.3);
    xtest::Key(sDisplay, XK_c, {XK_Control_L});
    Sleep(0.5);
    xtest::Key(sDisplay, XK_2); // "b" forward, played whole
    *played = WaitForPlayed(capture, *played, 8000, {1, 8000});
    // The paste below goes into the document in front: "b" must be there, heard whole.
    if (const std::vector<std::pair<int, int>> runs = Runs(Played(capture));
        runs.empty() || runs.back() != std::pair{1, 8000})
        return "\"2\" after the copy did not play the second document \"b\" whole: played" + Describe(runs);
    const size_t seen = Lines(layout);
    xtest::Key(sDisplay, XK_v, {XK_Control_L});
    const std::string question = WaitForDialogTitled(layout, "Stereo to Mono Conversion", seen);
    if (question.empty())
        return "a stereo clipping pasted into a mono document asked no pan level";
    // The pan field opens focused with its text selected: a pan of 500 % is refused with the range,
    // and the question stays up (it pasted at full right).
    Sleep(0.3);
    TypeAndConfirm("500");
    if (!WaitForRecordedText(layout, "Pan must be between -100 and 100 %: 500 % cannot be used."))
        return "a pan of 500 % was not refused with the range";
    xtest::Key(sDisplay, XK_Return); // the alert's OK
    Sleep(0.5);
    if (DialogRecorded(layout, "closed", question))
        return "the pan question closed on a refused pan";
    int x = 0, y = 0;
    if (!RecordedItemCentre(layout, question, 2, &x, &y))
        return "the pan question has no Cancel button";
    Sleep(0.3);
    xtest::Click(sDisplay, w, x, y);
    if (!WaitUntil(60, [&] { return DialogRecorded(layout, "closed", question); }))
        return "the pan question did not close on its Cancel";
    Sleep(0.5);
    xtest::Key(sDisplay, XK_space);
    *played = WaitForPlayed(capture, *played, 3000, {2001, 5000});
    const std::vector<std::pair<int, int>> runs = Runs(Played(capture));
    if (runs.empty() || runs.back() != std::pair{2001, 5000})
        return "after a cancelled paste the selection played" + Describe(runs) + ", not [2001 .. 5000] last";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_keys_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-keys-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", capture = folder + "/played.raw";
    std::filesystem::create_directories(config);
    setenv("ZEPH_SOUND_CAPTURE", capture.c_str(), 1);
    const std::string layout = folder + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    std::vector<int16_t> a(4000), b(8000);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = int16_t(-int(i) - 1);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = int16_t(i + 1);
    WriteAIFF(folder + "/a.aif", a, {});
    WriteAIFF(folder + "/b.aif", b, {2000, 5000});
    WriteAIFF(folder + "/c.aif", std::vector<int16_t>(2 * kStereoFrames, 300), {}, 2);

    pid_t child = StartZeph(argv[1], config, (folder + "/a.aif").c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the first document did not show");
    // The second file through a second launch, which hands it to the running editor.
    pid_t second = StartZeph(argv[1], config, (folder + "/b.aif").c_str());
    waitpid(second, nullptr, 0);
    if (!WaitForFrontDocument(&w, "b.aif"))
        return Fail(child, "the second document did not come in front");

    size_t played = 0;
    struct Step
    {
        const char* what;
        KeySym key;
        std::vector<KeySym> modifiers;
        bool thenSpace;
        size_t frames;
        std::pair<int, int> run; // the values it plays, first and last
    };
    const Step steps[] = {
        {"1", XK_1, {}, false, 4000, {-1, -4000}},
        {"2", XK_2, {}, false, 8000, {1, 8000}},
        {"Tab", XK_Tab, {}, true, 2000, {1, 2000}},
        {"Alt-Tab", XK_Tab, {XK_Alt_L}, true, 3000, {5001, 8000}},
        {"Page Down", XK_Page_Down, {}, false, 3000, {2001, 5000}},
    };
    for (const Step& s : steps)
    {
        xtest::Key(sDisplay, s.key, s.modifiers);
        if (s.thenSpace)
            xtest::Key(sDisplay, XK_space);
        played = WaitForPlayed(capture, played, s.frames, s.run);
        std::printf("  after %s: %zu frames played\n", s.what, played);
    }
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    const std::vector<std::pair<int, int>> runs = Runs(Played(capture));
    const std::vector<std::pair<int, int>> expected = {
        {-1, -4000}, {1, 8000}, {1, 2000}, {5001, 8000}, {2001, 5000}};
    if (runs != expected)
    {
        std::fprintf(stderr, "played%s\nexpected%s\n", Describe(runs).c_str(), Describe(expected).c_str());
        return Fail(child, "the number, Tab and Page keys did not select and play the spans");
    }
    if (const std::string e = ClickFlagAndPlacard(w, layout); !e.empty())
        return Fail(child, e.c_str());
    pid_t third = StartZeph(argv[1], config, (folder + "/c.aif").c_str());
    waitpid(third, nullptr, 0);
    if (!WaitForFrontDocument(&w, "c.aif"))
        return Fail(child, "the third document did not come in front");
    if (const std::string e = CancelledPasteLeavesTheDocument(w, layout, capture, &played); !e.empty())
    {
        xtest::Grab(sDisplay, w).SavePng(argv[2]);
        return Fail(child, e.c_str());
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
