// The MIDI keyboard window on the real application, driven by real X input (XTest): at a first start
// the "MIDI" window shows its keys at the right of the screen; Window > MIDI Keyboard hides it and
// shows it again; a press on middle C lights that key (the pressed key's blue) while the button is
// held, and the release unlights it. The MIDI settings dialog (Preferences > "MIDI...") shows no box
// for a port that does not exist. Where the ALSA sequencer exists (/dev/snd/seq), the test's own
// sequencer client offers a writable port, the dialog checks it as Zeph's destination, and the press
// and release must reach that port as a note-on of velocity 127 and a note-off of note 60. Checked from the window's pixels and the port's events; a screenshot
// is written. Exits 77 (skipped) without a display or XTest.
//   zeph_live_midi_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <alsa/asoundlib.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

// Zeph's screen in its window's pixels: the MIDI window's content starts 366 pixels left of the
// screen's right edge (1440) at row 100. Middle C (note 60) is the eighth white key from C3 (note
// 48), 16 pixels a key from x = 6; its lower half lies below every black key (40 pixels high).
constexpr int kContentLeft = 1440 - 366, kContentTop = 100;
constexpr int kMiddleCX = kContentLeft + 6 + 7 * 16 + 8, kMiddleCY = kContentTop + 52;
// The key pictures' faces (tools/make_midi_images.py).
constexpr uint32_t kWhiteFace = 0xFAFAF6, kPressedFace = 0x96BEFA;
// The Window menu's title centre and its fifth item, "MIDI Keyboard": below the 22-pixel bar and the
// 4-pixel margin, 18 pixels an item.
constexpr int kWindowTitleX = 548, kMIDIKeyboardY = 22 + 4 + 4 * 18 + 9;

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d < -6 || d > 6)
            return false;
    }
    return true;
}

// Waits up to 20 seconds for the pixel to show (or, with `is` false, to stop showing) the colour.
bool WaitForPixel(Window w, int x, int y, uint32_t colour, bool is)
{
    for (int i = 0; i < 200; ++i)
    {
        if (Near(xtest::Grab(sDisplay, w).At(x, y) & 0xFFFFFF, colour) == is)
            return true;
        Sleep(0.1);
    }
    return false;
}

// Waits up to 20 seconds for a rectangle of the window to be white throughout.
bool WaitForBlank(Window w, int left, int top, int width, int height)
{
    for (int i = 0; i < 200; ++i)
    {
        const xtest::Image image = xtest::Grab(sDisplay, w);
        bool blank = true;
        for (int y = top; y < top + height && blank; ++y)
            for (int x = left; x < left + width && blank; ++x)
                blank = Near(image.At(x, y) & 0xFFFFFF, 0xFFFFFF);
        if (blank)
            return true;
        Sleep(0.1);
    }
    return false;
}

// The test's sequencer client with one writable port, recording the notes it is sent.
struct Peer
{
    snd_seq_t* seq = nullptr;
    int port = -1;

    bool Open()
    {
        const int fd = open("/dev/snd/seq", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        close(fd);
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        {
            seq = nullptr;
            return false;
        }
        snd_seq_set_client_name(seq, "zeph midi check");
        port = snd_seq_create_simple_port(seq, "check synth", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return port >= 0;
    }
    ~Peer()
    {
        if (seq)
            snd_seq_close(seq);
    }
    // The note events received so far as (status, note, velocity), appended to `got`.
    void Read(std::vector<std::vector<int>>* got)
    {
        snd_seq_event_t* ev = nullptr;
        while (snd_seq_event_input(seq, &ev) >= 0 && ev)
        {
            if (ev->type == SND_SEQ_EVENT_NOTEON)
                got->push_back({0x90 | ev->data.note.channel, ev->data.note.note, ev->data.note.velocity});
            else if (ev->type == SND_SEQ_EVENT_NOTEOFF)
                got->push_back({0x80 | ev->data.note.channel, ev->data.note.note, ev->data.note.velocity});
            ev = nullptr;
        }
    }
};

void ClickAt(Window w, const RecordedDialog& d, const RecordedItem& item)
{
    xtest::Click(sDisplay, w, d.left + (item.left + item.right) / 2, d.top + (item.top + item.bottom) / 2);
}

// Clicks the centre of a recorded dialog item: false when the dialog shows no such item.
bool ClickItem(Window w, const RecordedDialog& d, int number)
{
    for (const RecordedItem& item : d.items)
        if (item.number == number)
        {
            ClickAt(w, d, item);
            return true;
        }
    return false;
}

// Waits up to 20 seconds for the layout file to record that the dialog titled `title` closed.
bool WaitForClosed(const std::string& path, const std::string& title)
{
    for (int i = 0; i < 200; ++i)
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            if (line == "closed\t" + title)
                return true;
        Sleep(0.1);
    }
    return false;
}

bool WaitForDialog(const std::string& path, const std::string& title, RecordedDialog* out)
{
    for (int i = 0; i < 200; ++i)
    {
        if (LastRecordedDialog(path, title, out))
            return true;
        Sleep(0.1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_midi_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-midi-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    Peer peer;
    const bool sequencer = peer.Open();
    if (!sequencer)
        std::fprintf(stderr, "no ALSA sequencer here: the notes are checked on the keys only\n");

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // Shown at a first start; the Window menu hides it and shows it again.
    if (!WaitForPixel(w, kMiddleCX, kMiddleCY, kWhiteFace, true))
        return Fail(child, "the MIDI window's keys are not shown at start");
    ChooseMenuItem(w, kWindowTitleX, kMIDIKeyboardY);
    if (!WaitForPixel(w, kMiddleCX, kMiddleCY, kWhiteFace, false))
        return Fail(child, "Window > MIDI Keyboard did not hide the window");
    ChooseMenuItem(w, kWindowTitleX, kMIDIKeyboardY);
    if (!WaitForPixel(w, kMiddleCX, kMiddleCY, kWhiteFace, true))
        return Fail(child, "Window > MIDI Keyboard did not show the window again");

    // Preferences > "MIDI...": boxes only for the ports there are (the last destination box, item 68,
    // stays blank: no machine here lists 32 ports); with the sequencer, the destination box named after
    // the check port is checked and OK connects it, else Cancel. Then the hub's Done.
    {
        RecordedDialog hub, settings;
        ChooseMenuItem(w, 35, 22 + 4 + 2 * 18 + 9); // Zeph > Preferences…
        if (!WaitForDialog(layout, "Preferences", &hub) || !ClickItem(w, hub, 17))
            return Fail(child, "the Preferences hub's MIDI button did not open");
        if (!WaitForDialog(layout, "MIDI Settings", &settings))
            return Fail(child, "the MIDI settings dialog did not open");
        // Item 68's place (DITL 572: 559 to 575 down, 264 across): its first 20 columns, where a box
        // would draw its square, stay white.
        if (!WaitForBlank(w, settings.left + 264, settings.top + 559, 20, 16))
            return Fail(child, "the MIDI settings dialog shows a box for a port that does not exist");
        bool checked = false;
        for (const RecordedItem& item : settings.items)
            if (sequencer && item.number >= 37 && item.number <= 68 &&
                item.text.find("check synth") != std::string::npos)
            {
                ClickAt(w, settings, item);
                checked = true;
                break;
            }
        if (sequencer && !checked)
            return Fail(child, "the MIDI settings dialog shows no box for the check port");
        Sleep(0.3);
        ClickItem(w, settings, sequencer ? 1 : 2);
        if (!WaitForClosed(layout, "MIDI Settings"))
            return Fail(child, "the MIDI settings dialog did not close");
        ClickItem(w, hub, 1);
        if (!WaitForClosed(layout, "Preferences"))
            return Fail(child, "Done did not close the Preferences hub");
    }

    // Middle C: lit while held, unlit after the release.
    xtest::Move(sDisplay, w, kMiddleCX, kMiddleCY);
    Sleep(0.2);
    xtest::Button(sDisplay, true);
    const bool lit = WaitForPixel(w, kMiddleCX, kMiddleCY, kPressedFace, true);
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    xtest::Button(sDisplay, false);
    if (!lit)
        return Fail(child, "a press on middle C did not light the key");
    if (!WaitForPixel(w, kMiddleCX, kMiddleCY, kWhiteFace, true))
        return Fail(child, "the release did not unlight middle C");

    if (sequencer)
    {
        std::vector<std::vector<int>> got;
        for (int i = 0; i < 100 && got.size() < 2; ++i)
        {
            peer.Read(&got);
            Sleep(0.1);
        }
        if (got != std::vector<std::vector<int>>{{0x90, 60, 127}, {0x80, 60, 0}})
        {
            std::fprintf(stderr, "the check port received %zu note events\n", got.size());
            return Fail(child, "the click did not reach the destination as a note-on and a note-off");
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
