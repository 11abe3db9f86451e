// Starts the real Zeph application under the live backend with a WAVE file on its command line and
// saves the document as MP3 by real pointer and key input through the XTest extension: File > Save
// As…, MP3 chosen in the save dialog's File Type pop-up (its Options button then comes alive), the
// Options button opens MP3 Settings, where a title is typed and OK clicked, then Return. MP3 Settings
// must be laid out whole, as the program measured it (ZEPH_DIALOG_LAYOUT): items inside the dialog and
// apart, no text cut. While it is open the save dialog under it stays drawn: its path, list, label and
// name field keep their ink where MP3 Settings leaves them uncovered, and whole once MP3 Settings is
// dragged below the save dialog; after MP3 Settings' OK the save dialog is in front and active again
// (drawn whole, its title dark). The file written must decode in ffmpeg as two channels at 44.1 kHz with the
// source's length and level, and carry the typed title in its tag; then Command-Q (Control-Q) quits
// with 0. Exits 77 (skipped) when no display can be opened
// or it has no XTest. A failing step leaves a screenshot beside SCREENSHOT_PREFIX.
//   zeph_live_mp3_check ZEPH_BINARY SCREENSHOT_PREFIX
//
// Where things are: Zeph's window fills the 1440 x 900 screen with the menu bar 22 pixels high; the
// File menu's title is the second, near x = 81, and "Save As…" its seventh row (y = 133). The save
// dialog is 560 wide, centred (left 440), its content 60 from the top: its name field, folder line and
// twelve-row list come first, then Zeph's custom items 300 down and 16 in (resources/DITL/3779.txt):
// the File Type pop-up at custom (2, 72)-(22, 232) and the Options button at (2, 360)-(22, 456), the
// Save button 10 below them (76 high) at the right.

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

constexpr int kFileTitleX = 81, kBarMiddle = 11, kSaveAsRow = 133;
constexpr int kFileTypeX = 440 + 16 + 72 + 10, kCustomRowY = 60 + 300 + 12;
constexpr int kOptionsLeft = 440 + 16 + 360, kOptionsRight = 440 + 16 + 456;
constexpr int kSaveButtonLeft = 440 + 560 - 106, kSaveButtonY = 60 + 300 + 76 + 10 + 10;
constexpr int kRow = 18; // a pop-up menu's row

int Luma(uint32_t p)
{
    return int((p >> 16) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
}

// Pixels of the rectangle darker than text's grey (a dimmed item's text is lighter).
int DarkPixels(const xtest::Image& image, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += Luma(image.At(x, y)) < 60 ? 1 : 0;
    return n;
}

// Pixels of the rectangle darker than light grey (text, highlights, icons: what a blank area lacks),
// leaving out those inside `hidden` (another window's rectangle over it).
struct Box
{
    int x0, y0, x1, y1;
};
int InkPixels(const xtest::Image& image, const Box& r, const Box& hidden = {0, 0, 0, 0})
{
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (!(x >= hidden.x0 && x < hidden.x1 && y >= hidden.y0 && y < hidden.y1))
                n += Luma(image.At(x, y)) < 160 ? 1 : 0;
    return n;
}

// Pixels of the rectangle near the highlight blue (56, 117, 215) of chosen menu rows and the default
// button.
int BluePixels(const xtest::Image& image, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint32_t p = image.At(x, y);
            n += std::abs(int(p >> 16) - 56) < 20 && std::abs(int((p >> 8) & 0xFF) - 117) < 20 &&
                 std::abs(int(p & 0xFF) - 215) < 20;
        }
    return n;
}

// Waits for what the screen or the disk shows. The program presents a change that its drawing does
// not flag (a control's state) within its 10-second beat, so deadlines are generous.
bool WaitFor(double seconds, const std::function<bool()>& done)
{
    for (int i = 0; i < int(seconds * 10); ++i)
    {
        if (done())
            return true;
        Sleep(0.1);
    }
    return done();
}

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// 20 log10 of the RMS of one channel of interleaved stereo samples, over all but the first and last
// 4096 frames, against `reference`.
double LevelDB(const std::vector<int16_t>& samples, int channel, double reference)
{
    double sum = 0;
    long n = 0;
    const long frames = long(samples.size() / 2);
    for (long f = 4096; f < frames - 4096; ++f, ++n)
        sum += double(samples[size_t(f * 2 + channel)]) * samples[size_t(f * 2 + channel)];
    return n ? 20.0 * std::log10(std::sqrt(sum / double(n)) / reference + 1e-12) : -999.0;
}

// What is wrong with a layout: an item outside the dialog, two items overlapping, a text wider than
// its control leaves room for (a button centres its title, a check box draws its box and a gap, a
// pop-up its margin and arrow), a static text wrapped past its height.
std::vector<std::string> LayoutProblems(const RecordedDialog& l)
{
    std::vector<std::string> problems;
    std::vector<const RecordedItem*> shown;
    for (const RecordedItem& i : l.items)
        if (i.bottom > i.top && i.right > i.left)
            shown.push_back(&i);
    for (const RecordedItem* i : shown)
    {
        const std::string name = "item " + std::to_string(i->number) + " \"" + i->text + "\"";
        if (i->top < 0 || i->left < 0 || i->bottom > l.height || i->right > l.width)
            problems.push_back(name + " reaches outside the dialog");
        const int w = i->right - i->left, h = i->bottom - i->top;
        const int room = i->kind == "button"     ? w - 8
                         : i->kind == "checkbox" ? w - 17
                         : i->kind == "popup"    ? w - 28
                                                 : w;
        if (i->kind == "static" && i->lines > 1 && i->lines * i->lineHeight > h + 3)
            problems.push_back(name + " wraps past its height");
        else if ((i->kind == "button" || i->kind == "checkbox" || i->kind == "popup") && i->textWidth > room)
            problems.push_back(name + " is cut");
    }
    for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b)
        {
            const RecordedItem& p = *shown[a];
            const RecordedItem& q = *shown[b];
            if (p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
                problems.push_back("items " + std::to_string(p.number) + " and " + std::to_string(q.number) +
                                   " overlap");
        }
    return problems;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_mp3_check ZEPH_BINARY SCREENSHOT_PREFIX\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-mp3-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    const std::string config = folder + "/config";
    std::filesystem::create_directories(config);
    const std::string wave = folder + "/tone.wav", mp3 = folder + "/tone.mp3";
    // One second of a 441 Hz sine of peak 20000 on the left, silence on the right.
    constexpr long kFrames = 44100;
    WriteSineWave(wave, 2, kFrames, 20000);
    // The program writes each dialog's layout here as the dialog first runs.
    const std::string layoutPath = folder + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", layoutPath.c_str(), 1);
    // The save dialog opens in the document's folder, the temporary one, so the file lands there.
    const std::string screenshots = std::filesystem::absolute(argv[2]).string();
    if (chdir(folder.c_str()) != 0)
        return 1;
    pid_t child = StartZeph(argv[1], config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    int shot = 0;
    auto fail = [&](const char* why)
    {
        const std::string path = screenshots + "-" + std::to_string(++shot) + ".png";
        xtest::Grab(sDisplay, w).SavePng(path);
        std::fprintf(stderr, "screenshot: %s\n", path.c_str());
        return Fail(child, why);
    };

    // The document window is up when its tool bar's Arrow button shows "on" (blue 90, 140, 220).
    auto blueToolbar = [&] { return live_check::DocumentToolBarLit(xtest::Grab(sDisplay, w)) >= 20; };
    if (!WaitFor(30, blueToolbar))
        return fail("the document window did not show");
    // Start-up is over when the screen stays the same for a second (the waveform, the placard's
    // peak and the meters drawn).
    xtest::Image last = xtest::Grab(sDisplay, w);
    const bool settled = WaitFor(30,
                                 [&]
                                 {
                                     Sleep(1.0);
                                     xtest::Image now = xtest::Grab(sDisplay, w);
                                     const bool same = now.rgb == last.rgb;
                                     last = std::move(now);
                                     return same;
                                 });
    if (!settled)
        return fail("the screen did not settle after start-up");

    // File > Save As…: press on the title, wait for the menu's rows to be drawn, release on the row.
    xtest::Move(sDisplay, w, kFileTitleX, kBarMiddle);
    xtest::Pause(0.1);
    xtest::Button(sDisplay, true);
    const bool menuDown = WaitFor(30,
                                  [&]
                                  {
                                      const xtest::Image image = xtest::Grab(sDisplay, w);
                                      return DarkPixels(image, 75, kSaveAsRow - 6, 200, kSaveAsRow + 6) > 8;
                                  });
    // Down the menu onto the row, released once the row shows chosen (highlighted).
    xtest::Move(sDisplay, w, 110, 60);
    xtest::Pause(0.1);
    xtest::Move(sDisplay, w, 110, kSaveAsRow);
    const bool rowChosen =
        menuDown &&
        WaitFor(
            30, [&]
            { return BluePixels(xtest::Grab(sDisplay, w), 90, kSaveAsRow - 4, 200, kSaveAsRow + 4) > 300; });
    xtest::Button(sDisplay, false);
    if (menuDown && !rowChosen)
        return fail("the File menu's Save As… row did not show chosen under the pointer");
    if (!menuDown)
        return fail("the File menu did not open");

    // The Options button's text: dimmed for WAVE, the document's own type, dark once MP3 is chosen.
    auto optionsInk = [&]
    {
        const xtest::Image image = xtest::Grab(sDisplay, w);
        return DarkPixels(image, kOptionsLeft + 4, kCustomRowY - 6, kOptionsRight - 4, kCustomRowY + 6);
    };
    // The default button, Save, in its blue: 90 wide, 20 high, 16 from the dialog's right edge, 10
    // below the custom items.
    const bool dialogUp =
        WaitFor(30,
                [&]
                {
                    return BluePixels(xtest::Grab(sDisplay, w), kSaveButtonLeft + 8, kSaveButtonY - 6,
                                      kSaveButtonLeft + 82, kSaveButtonY + 6) > 400;
                });
    if (!dialogUp)
        return fail("the save dialog did not appear after File > Save As…");
    // The dialog has set its controls up for WAVE once the Options button is dimmed (no dark text).
    int ink = -1;
    if (!WaitFor(30, [&] { return (ink = optionsInk()) < 10; }))
        return std::fprintf(stderr, "Options text: %d dark pixels\n", ink),
               fail("the save dialog did not dim its Options button for a WAVE document");

    // File Type: WAVE is the third item, MP3 the eleventh: eight rows down in the pop-up's menu.
    // Press, wait for the menu's lower rows (".au", "MP3") to be drawn below the dialog, move down
    // onto MP3 and release there.
    xtest::Move(sDisplay, w, kFileTypeX, kCustomRowY);
    xtest::Pause(0.1);
    xtest::Button(sDisplay, true);
    const bool popupOpen = WaitFor(30,
                                   [&]
                                   {
                                       const xtest::Image image = xtest::Grab(sDisplay, w);
                                       return DarkPixels(image, kFileTypeX, kCustomRowY + 6 * kRow,
                                                         kFileTypeX + 100, kCustomRowY + 9 * kRow) > 30;
                                   });
    for (int step = 1; step <= 8; ++step)
    {
        xtest::Move(sDisplay, w, kFileTypeX + 20, kCustomRowY + step * kRow);
        xtest::Pause(0.05);
    }
    const int mp3Row = kCustomRowY + 8 * kRow;
    const bool mp3Chosen =
        popupOpen && WaitFor(30,
                             [&] {
                                 return BluePixels(xtest::Grab(sDisplay, w), kFileTypeX, mp3Row - 4,
                                                   kFileTypeX + 100, mp3Row + 4) > 300;
                             });
    xtest::Button(sDisplay, false);
    if (!popupOpen)
        return fail("the File Type pop-up's menu did not open");
    if (!mp3Chosen)
        return fail("the File Type pop-up's MP3 row did not show chosen under the pointer");
    if (!WaitFor(30, [&] { return (ink = optionsInk()) > 40; }))
        return std::fprintf(stderr, "Options text: %d dark pixels\n", ink),
               fail("choosing MP3 in the File Type pop-up did not make the Options button active");

    // The save dialog as it shows before MP3 Settings opens over it.
    const xtest::Image beforeSettings = xtest::Grab(sDisplay, w);

    // Options: MP3 Settings. A title typed into its Title field (item 10), then OK (item 1).
    xtest::Click(sDisplay, w, (kOptionsLeft + kOptionsRight) / 2, kCustomRowY);
    RecordedDialog settings;
    if (!WaitFor(30, [&] { return LastRecordedDialog(layoutPath, "MP3 Settings", &settings); }))
        return fail("the Options button did not open MP3 Settings");
    for (const std::string& problem : LayoutProblems(settings))
        std::fprintf(stderr, "MP3 Settings: %s\n", problem.c_str());
    if (!LayoutProblems(settings).empty())
        return fail("MP3 Settings is not laid out whole");
    const RecordedItem* title = settings.Item(10);
    const RecordedItem* ok = settings.Item(1);
    if (!title || !ok || title->kind != "edit" || ok->text != "OK")
        return fail("MP3 Settings has no Title field at item 10 or no OK at item 1");

    // The save dialog under MP3 Settings stays drawn, inactive: its folder's path (item 4), file list
    // (5), "Save As:" (6) and name field (7) show the ink they showed before (at least half of it: the
    // caret blinks and a selection may dim), first where MP3 Settings leaves them uncovered, then
    // whole once MP3 Settings is dragged by its title bar below the save dialog.
    RecordedDialog save;
    if (!LastRecordedDialog(layoutPath, "Save Audio Document", &save))
        return fail("the save dialog's layout was not recorded");
    std::vector<Box> saveParts;
    for (int number = 4; number <= 7; ++number)
    {
        const RecordedItem* item = save.Item(number);
        if (!item)
            return fail("the save dialog's record lacks its path, list, label or name field");
        saveParts.push_back(Box{save.left + item->left + 2, save.top + item->top + 2,
                                save.left + item->right - 2, save.top + item->bottom - 2});
    }
    // MP3 Settings' default button shows in its blue once the dialog is drawn where it is.
    auto settingsDrawn = [&]
    {
        return BluePixels(xtest::Grab(sDisplay, w), settings.left + ok->left + 8, settings.top + ok->top + 4,
                          settings.left + ok->right - 8, settings.top + ok->bottom - 4) > 400;
    };
    const char* const partNames[] = {"folder path", "file list", "\"Save As:\" label", "name field"};
    auto saveDialogDrawn = [&](const xtest::Image& now, const Box& hidden, int least)
    {
        bool drawn = true;
        for (size_t i = 0; i < saveParts.size(); ++i)
        {
            const int before = InkPixels(beforeSettings, saveParts[i], hidden);
            const int during = InkPixels(now, saveParts[i], hidden);
            if (before < least)
                continue;
            if (during * 2 < before)
            {
                std::fprintf(stderr, "the save dialog's %s: %d ink pixels before MP3 Settings, %d under it\n",
                             partNames[i], before, during);
                drawn = false;
            }
        }
        return drawn;
    };
    auto failBlank = [&](const char* why)
    {
        beforeSettings.SavePng(screenshots + "-before-settings.png");
        std::fprintf(stderr, "before MP3 Settings: %s-before-settings.png\n", screenshots.c_str());
        return fail(why);
    };
    if (!WaitFor(30, settingsDrawn))
        return fail("MP3 Settings' OK button is not drawn");
    // MP3 Settings' frame: its title bar above the content, its border around it.
    const Box settingsFrame{settings.left - 4, settings.top - 26, settings.left + settings.width + 4,
                            settings.top + settings.height + 4};
    if (!saveDialogDrawn(xtest::Grab(sDisplay, w), settingsFrame, 1))
        return failBlank("the save dialog shows blank beside MP3 Settings");
    const int dy = save.top + save.height + 40 - settings.top;
    if (settings.top + dy + settings.height > beforeSettings.height)
        return fail("there is no room below the save dialog for MP3 Settings");
    xtest::Drag(sDisplay, w, settings.left + 60, settings.top - 11, settings.left + 60,
                settings.top - 11 + dy);
    settings.top += dy;
    if (!WaitFor(30, settingsDrawn))
        return fail("MP3 Settings was not dragged below the save dialog by its title bar");
    if (!saveDialogDrawn(xtest::Grab(sDisplay, w), Box{0, 0, 0, 0}, 30))
        return failBlank("the save dialog shows blank while MP3 Settings is open");
    xtest::Click(sDisplay, w, settings.left + title->left + 20,
                 settings.top + (title->top + title->bottom) / 2);
    xtest::Pause(0.3);
    xtest::TypeBriskly(sDisplay, "Live Title");
    xtest::Pause(0.3);
    xtest::Click(sDisplay, w, settings.left + (ok->left + ok->right) / 2,
                 settings.top + (ok->top + ok->bottom) / 2);
    if (!WaitFor(30, [&]
                 { return LastRecordedDialog(layoutPath, "MP3 Settings", &settings) && settings.closed; }))
        return fail("MP3 Settings did not close on OK");
    // The save dialog, still running, is in front again and active: drawn whole, with no window over
    // it, and its title as dark as before MP3 Settings opened (an inactive window's title is grey).
    const Box saveTitle{save.left + 40, save.top - 20, save.left + save.width - 40, save.top - 4};
    auto titleInk = [&](const xtest::Image& image)
    { return DarkPixels(image, saveTitle.x0, saveTitle.y0, saveTitle.x1, saveTitle.y1); };
    const int titleBefore = titleInk(beforeSettings);
    if (titleBefore < 20)
        return failBlank("the save dialog's title was not drawn dark before MP3 Settings opened");
    int titleAfter = 0;
    const bool frontAgain =
        WaitFor(30,
                [&]
                {
                    const xtest::Image now = xtest::Grab(sDisplay, w);
                    titleAfter = titleInk(now);
                    return titleAfter * 2 >= titleBefore && saveDialogDrawn(now, Box{0, 0, 0, 0}, 30);
                });
    if (!frontAgain)
        return std::fprintf(stderr, "the save dialog's title: %d dark pixels before MP3 Settings, %d after\n",
                            titleBefore, titleAfter),
               failBlank("the save dialog is not in front and active after MP3 Settings' OK");

    // Save: the name is now tone.mp3 in the document's folder.
    xtest::Key(sDisplay, XK_Return);
    long written = -1;
    const bool saved = WaitFor(30,
                               [&]
                               {
                                   std::error_code e;
                                   const long size = long(std::filesystem::file_size(mp3, e));
                                   const bool steady = !e && size > 1000 && size == written;
                                   written = e ? -1 : size;
                                   return steady;
                               });
    if (!saved)
        return fail("no MP3 file was written after the save dialog's Return");

    const std::string probe =
        Output("ffprobe -v error -show_entries stream=channels,sample_rate -of default=nw=1 '" + mp3 + "'");
    if (probe.find("channels=2") == std::string::npos || probe.find("sample_rate=44100") == std::string::npos)
    {
        std::fprintf(stderr, "ffprobe: %s\n", probe.c_str());
        return fail("the MP3 file is not two channels at 44.1 kHz");
    }
    const std::string tags =
        Output("ffprobe -v error -show_entries format_tags=title -of default=nw=1 '" + mp3 + "'");
    if (tags.find("TAG:title=Live Title") == std::string::npos)
    {
        std::fprintf(stderr, "ffprobe: %s\n", tags.c_str());
        return fail("the MP3 file's tag does not carry the title typed in MP3 Settings");
    }
    const std::string raw = Output("ffmpeg -v error -i '" + mp3 + "' -f s16le -acodec pcm_s16le -");
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    const long frames = long(samples.size() / 2);
    // MP3 adds at most 3456 frames: a tag frame, the encoder's delay and last frame's padding, the
    // decoder's delay. The left channel's RMS is 20000 / sqrt 2; the right one is silent.
    const double left = LevelDB(samples, 0, 20000.0 / std::sqrt(2.0)),
                 right = LevelDB(samples, 1, 20000.0 / std::sqrt(2.0));
    std::printf("decoded %ld frames, left %.2f dB, right %.2f dB of the source's left level\n", frames, left,
                right);
    if (frames < kFrames || frames > kFrames + 3456)
        return fail("the MP3 file does not have the source's length");
    if (std::fabs(left) > 0.5 || right > -40.0)
        return fail("the MP3 file does not have the source's level");

    // Command-Q: an MP3 export leaves the document as it was, so Zeph quits without asking.
    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    // Opening the WAVE file (its overview), saving the MP3 and writing the preferences at the quit
    // left no sidecar anywhere in the folder.
    if (const std::vector<std::string> sidecars = SidecarsUnder(folder); !sidecars.empty())
    {
        std::fprintf(stderr, "a sidecar was left: %s\n", sidecars[0].c_str());
        return 1;
    }
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
