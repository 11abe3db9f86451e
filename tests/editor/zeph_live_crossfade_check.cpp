// Starts the real Zeph application under the live backend with a fresh preferences folder and a playlist
// file on its command line (xfade.zpl: three events over tone.wav, all selected: the first two overlap,
// each with a curved fade where they do, the third butt-joined to the second), and through the XTest
// extension presses the playlist window's Crossfades button, picks "Linear Blend" from its menu and
// saves with Command-S (Control-S). The saved file, read back here chunk by chunk, must hold the linear
// blend at both joints: the later event's fade-in a straight rise and the earlier one's fade-out a
// straight fall, the first crossfade the half second the events overlap by, and the second made by
// moving the butt-joined event back over the one before it by half a second (no default crossfade
// length is set). That shape comes from the envelope file the program installed at start-up, which
// this check also finds in the preferences folder. Then File > Save As... with the path "mixes/copy"
// typed saves the playlist as copy.zpl in the folder mixes beside it (the dialog puts the playlist's
// extension on the name), the Crossfades button's "Fast In, Slow Out" changes it and Command-S saves that
// into the same file, Command-Q quits without a question, and the copy, opened by a new run, shows its
// events. Exits 77 (skipped) when no display can be opened or it has no XTest. A failing step leaves its
// screenshot beside SCREENSHOT.
//   zeph_live_crossfade_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_playlist.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/playlist_file_bytes.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using namespace live_check;
using Points = std::vector<std::pair<int32_t, int32_t>>;

// What this check reads of an event of a saved playlist: its fades as filed (thousandths) and its
// crossfade lengths.
struct SavedEvent
{
    Points fadeIn, fadeOut;
    int32_t xfadeIn = -1, xfadeOut = -1;
    double begin = -1; // the door's start, frames
};

// The events of a version-5 playlist file, walked chunk by chunk after the 12-byte header: 'EVTS' is
// followed by the count alone, 'audE' (length 0) opens an event, '#ixs' and '#oxs' say which fade the
// following 'esti'/'esam' pairs belong to. Empty when the file is not one.
std::vector<SavedEvent> ReadEvents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SavedEvent> events;
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "PlV5")
        return events;
    auto be32 = [&](size_t at)
    {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    Points* fade = nullptr;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string tag(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        const uint32_t length = be32(at + 4);
        if (tag == "EVTS")
        {
            at += 8;
            continue;
        }
        if (at + 8 + length > bytes.size())
            return {};
        const size_t data = at + 8;
        if (tag == "audE")
            events.emplace_back(), fade = nullptr;
        else if (!events.empty())
        {
            SavedEvent& e = events.back();
            if (tag == "#ixs")
                fade = &e.fadeIn;
            else if (tag == "#oxs")
                fade = &e.fadeOut;
            else if (tag == "esti" && fade)
                fade->push_back({int32_t(be32(data)), 0});
            else if (tag == "esam" && fade && !fade->empty())
                fade->back().second = int32_t(be32(data));
            else if (tag == "xfit")
                e.xfadeIn = int32_t(be32(data));
            else if (tag == "xfot")
                e.xfadeOut = int32_t(be32(data));
            else if (tag == "begn" && length == 8)
            {
                const uint64_t b = uint64_t(be32(data)) << 32 | be32(data + 4);
                std::memcpy(&e.begin, &b, 8);
            }
        }
        at = data + length;
    }
    return events;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_crossfade_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-crossfade-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string wave = std::string(pattern) + "/tone.wav";
    WriteSineWave(wave, 2, 88200, 20000);
    // A plain (not audio-CD) playlist: "Tone" plays the first second of tone.wav from 1 s, "Chorus" its
    // second second from 1.5 s, so the two overlap by 22050 frames; "Coda" the first second again from
    // where Chorus ends (2.5 s), butt-joined to it; all selected. Tone fades out and Chorus fades in
    // along a bend through the middle ((0.5, 0.1) and (0.5, 0.9)).
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 3, 44100);
    b.I16("redB", 0).I16("lvoo", 1).I16("wvoo", 1).F64("wvst", 0).F64("wven", 4 * 44100).Tag("EVTS").U32(3);
    auto event = [&](const char* name, double begin, double sourceIn, const Points& in, const Points& out,
                     int32_t xfadeIn, int32_t xfadeOut)
    {
        b.Header("audE", 0).I16("stat", 8003).F64("begn", begin).F64("end ", begin + 44100).I32("gap ", 0);
        b.Chunk("alis", plbytes::Alias(wave)).I16("rgID", 1).Name(name).F64("rgRS", sourceIn);
        b.F64("rgRE", sourceIn + 44100).F64("rgTO", 0).F64("rgPG", 0).F64("gain", 32768);
        b.I16("#ixs", int16_t(in.size())).Points(in).I16("#oxs", int16_t(out.size())).Points(out);
        b.I32("xfit", xfadeIn).I32("xfot", xfadeOut).F64("rstt", sourceIn);
        b.F64("rent", sourceIn + 44100).I16("sele", 1).I16("lrvp", 2);
    };
    event("Tone", 44100, 0, {}, {{0, 1000}, {500, 100}, {1000, 0}}, 0, 22050);
    event("Chorus", 66150, 44100, {{0, 0}, {500, 900}, {1000, 1000}}, {}, 22050, 0);
    event("Coda", 110250, 0, {}, {}, 0, 0);
    const std::string playlist = std::string(pattern) + "/xfade.zpl";
    std::ofstream(playlist, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.bytes.data()), std::streamsize(b.bytes.size()));
    if (ReadEvents(playlist).size() != 3)
    {
        std::fprintf(stderr, "the check's own playlist does not read back\n");
        return 1;
    }

    pid_t child = StartZeph(argv[1], config, playlist.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    const std::string shot = argv[2];

    // Start-up installed the shipped preset the button loads.
    const std::string preset = config + "/Zeph Envelopes/XFade - Linear Blend";
    bool installed = false;
    for (int i = 0; i < 200 && !installed; ++i)
    {
        Sleep(0.1);
        installed = std::filesystem::exists(preset);
    }
    if (!installed)
        return Fail(child, "start-up did not install the crossfade presets into the preferences folder");

    // The playlist window opens with its content's top-left at (8, 108), its edit tools along its top
    // at 0.44 scale: the Crossfades button is the first, its centre at (30, 117). Its menu pops with
    // its first item under the button; "Linear Blend" is the second row, 18 pixels lower. The event
    // list's first row drawn selected, "Tone" in white on the selection's blue, says the window is up.
    const int kCrossfades[2] = {30, 117};
    const int kLinearBlend[2] = {60, 117 + 11 + 9 + 18};
    const int kFirstName[4] = {72, 450, 168, 462};
    auto windowUp = [&](const xtest::Image& im) { return live_check::SelectedRowShown(im, kFirstName); };
    xtest::Image image;
    for (int attempt = 0; attempt < 80; ++attempt)
    {
        image = xtest::Grab(sDisplay, w);
        if (image.width > 0 && windowUp(image))
            break;
        Sleep(0.25);
    }
    image.SavePng(shot);
    if (!windowUp(image))
        return Fail(child, "the playlist window did not show its selected events");

    // Crossfades > the preset at `item` (its centre), then Command-S; repeated (three times at the
    // most) in case a press came while the program was still busy, until `done` reads the saved file.
    auto crossfadeAndSave = [&](const int item[2], const std::function<bool()>& done)
    {
        bool saved = false;
        for (int attempt = 0; attempt < 3 && !saved; ++attempt)
        {
            xtest::PressDragRelease(sDisplay, w, kCrossfades, item);
            Sleep(0.5);
            xtest::Key(sDisplay, XK_s, {XK_Control_L});
            for (int i = 0; i < 100 && !saved; ++i)
            {
                Sleep(0.1);
                saved = done();
            }
        }
        return saved;
    };
    // The saved file must hold the blend at both joints.
    const Points rise{{0, 0}, {1000, 1000}}, fall{{0, 1000}, {1000, 0}};
    auto blended = [&]
    {
        const std::vector<SavedEvent> events = ReadEvents(playlist);
        return events.size() == 3 && events[1].fadeIn == rise && events[0].fadeOut == fall &&
               events[2].fadeIn == rise && events[1].fadeOut == fall;
    };
    const bool saved = crossfadeAndSave(kLinearBlend, blended);
    if (!saved)
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-saved.png");
        const std::vector<SavedEvent> events = ReadEvents(playlist);
        for (size_t i = 0; i < events.size(); ++i)
            std::fprintf(stderr, "event %zu: %zu fade-in points, %zu fade-out points\n", i,
                         events[i].fadeIn.size(), events[i].fadeOut.size());
        return Fail(child, "Crossfades > Linear Blend and Command-S did not save the linear blend");
    }
    // The rest of the events as they were: Tone keeps no fade-in and Coda no fade-out. The first
    // crossfade is the 22050 frames of the doors' overlap (Tone's door ends at 88200, Chorus's begins
    // at 66150); for the second, Coda's door moved back from 110250 by half a second, 22050 frames (half
    // of Chorus's and of Coda's 44100), to 88200.
    const std::vector<SavedEvent> events = ReadEvents(playlist);
    if (!events[0].fadeIn.empty() || !events[2].fadeOut.empty() || events[1].xfadeIn != 22050 ||
        events[0].xfadeOut != 22050 || events[2].xfadeIn != 22050 || events[1].xfadeOut != 22050 ||
        events[1].begin != 66150 || events[2].begin != 88200)
    {
        std::fprintf(
            stderr,
            "crossfades %d and %d, %d and %d; doors from %.0f and %.0f; %zu and %zu other fade points\n",
            events[0].xfadeOut, events[1].xfadeIn, events[1].xfadeOut, events[2].xfadeIn, events[1].begin,
            events[2].begin, events[0].fadeIn.size(), events[2].fadeOut.size());
        return Fail(child, "the saved playlist does not hold the two crossfades");
    }

    // File > Save As...: the save dialog (in the playlist's own folder), the name typed over the whole
    // proposed one (Control-A), Return. The File menu's title is near x = 81, "Save As..." its seventh
    // row (y = 133).
    // The name typed is a path into the folder "mixes" beside the playlist, without an extension: the
    // dialog saves in that folder and puts the playlist's extension on the name.
    std::filesystem::create_directory(std::string(pattern) + "/mixes");
    const std::string copy = std::string(pattern) + "/mixes/copy.zpl";
    auto savedAs = [&] { return ReadEvents(copy).size() == 3; };
    bool dialog = false;
    for (int attempt = 0; attempt < 3 && !dialog; ++attempt)
    {
        ChooseMenuItem(w, 81, 133);
        dialog = WaitFor(w, 30, FileDialogShown, &image);
    }
    if (!dialog)
        return Fail(child, "File > Save As... showed no save dialog with the playlist in front");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::TypeBriskly(sDisplay, "mixes/copy");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitUntil(30, savedAs))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-saveas.png");
        return Fail(child, "File > Save As... did not save the playlist as mixes/copy.zpl");
    }
    // Crossfades > "Fast In, Slow Out", then Command-S: the copy gets that preset's fade-in at both
    // joints (the same curve, neither the blend's straight rise nor empty); xfade.zpl keeps the blend.
    // The menu now pops with the item after the one last chosen under the button: this preset, the
    // third, is where the first row was the first time.
    const int kFastSlow[2] = {kLinearBlend[0], kLinearBlend[1] - 18};
    auto reshaped = [&]
    {
        const std::vector<SavedEvent> got = ReadEvents(copy);
        return got.size() == 3 && !got[1].fadeIn.empty() && got[1].fadeIn != rise &&
               got[2].fadeIn == got[1].fadeIn;
    };
    if (!crossfadeAndSave(kFastSlow, reshaped))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-preset.png");
        return Fail(child,
                    "Crossfades > Fast In, Slow Out and Command-S did not save into the file saved as");
    }
    if (!blended())
        return Fail(child, "Command-S after Save As wrote into the playlist's earlier file");

    // Command-Q: the playlist was saved, nothing is asked. A new run opens the copy and shows its
    // events, their first row selected.
    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    child = StartZeph(argv[1], config, copy.c_str());
    w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear with the copy");
    bool reopened = false;
    for (int attempt = 0; attempt < 80 && !reopened; ++attempt)
    {
        Sleep(0.25);
        image = xtest::Grab(sDisplay, w);
        reopened = image.width > 0 && windowUp(image);
    }
    if (!reopened)
    {
        image.SavePng(shot + "-reopened.png");
        return Fail(child, "the copy did not open in the playlist window");
    }
    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
