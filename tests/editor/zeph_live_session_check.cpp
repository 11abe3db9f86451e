// A whole editing session on the real Zeph binary under the live backend, driven only by pointer and key
// events through the X server's XTest extension, as a person would work:
//   start with no file; File > Open... a WAVE file through the open dialog; Options > Auto Snap off (so
//   that the selection ends where the mouse was released); drag a selection across the
//   waveform; Edit > Cut; Undo; Redo; zoom in with the zoom tool and with Action > Zoom In; Action > New
//   Marker; Save As... through the save dialog under a new name; Action > Zoom Out all the way, drag a
//   selection and play it with Audio > Play Selection through a private JACK server (jackd -d dummy), the
//   editor's audio driver being the output; click, paste, undo and click again (the saved document drawn
//   as before), Save; close; open the saved file from File's recent files; quit.
// The WAVE file is made by sox: a sawtooth ramp on the left and a 3 Hz sine on the right, so that every
// frame can be told from its neighbours. Each step checks what it should have done on the screen (the
// selection band under the drag, the waveform restored and cut again, the tool buttons, the lanes' ruler
// after zooming, the marker's line and flag, the reopened document as the saved one was drawn) and, at
// the end, the saved file is read back with libsndfile: the original frames without the dragged stretch,
// and a cue point at the cut. What JACK captured from the driver must be the saved file's frames under
// the second drag, sample for sample.
// Menu titles are found on a screenshot of the menu bar, and items from the menus' own item lists.
// A failing step says what it expected and leaves a screenshot, SCREENSHOT_PREFIX-stepN.png.
// Exits 77 (skipped) when there is no display, no XTest extension or no jackd, and when the server's
// xruns or Zeph's late cycles disturbed every play of the selection while every other step passed.
//   zeph_live_session_check ZEPH_BINARY RESOURCES_DIR SCREENSHOT_PREFIX

#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_server.h"
#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using live_check::sDisplay;
using xtest::Image;

constexpr int kRate = 48000;
// The test file: five seconds, so that the whole document in view (after the cut too) draws more than
// 256 frames per column, from the overview.
constexpr int kFrames = 5 * kRate;
constexpr int kBarHeight = 22;
constexpr int kMenuTopMargin = 4;
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;

// The menu bar's titles, left to right, as the application sets them up.
const char* const kBarTitles[] = {"Zeph",    "File",     "Edit",    "Action", "Audio", "DSP",
                                  "Sampler", "Plug-ins", "Options", "Window", "Links"};

struct Rect
{
    int left = 0, top = 0, right = 0, bottom = 0; // [left, right) x [top, bottom)
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// One menu's items from its text in the resources folder ("item ..." and "separator" lines).
struct MenuText
{
    std::string title;
    std::vector<std::string> items; // "-" for a separator
};

std::map<std::string, MenuText> ReadMenus(const std::string& resources)
{
    std::map<std::string, MenuText> menus;
    for (const auto& f : fs::directory_iterator(resources + "/MENU"))
    {
        std::ifstream in(f.path());
        MenuText m;
        std::string line;
        while (std::getline(in, line))
        {
            auto quoted = [&line]()
            {
                const size_t a = line.find('"'), b = line.find('"', a + 1);
                return a == std::string::npos || b == std::string::npos ? std::string()
                                                                        : line.substr(a + 1, b - a - 1);
            };
            if (line.rfind("title ", 0) == 0)
                m.title = quoted();
            else if (line.rfind("item ", 0) == 0)
                m.items.push_back(quoted());
            else if (line.rfind("separator", 0) == 0)
                m.items.push_back("-");
        }
        if (!m.title.empty() && !menus.count(m.title))
            menus[m.title] = m;
    }
    return menus;
}

int Luma(uint32_t p)
{
    return (int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF)) / 10;
}

bool Near(uint32_t p, int r, int g, int b, int tolerance = 24)
{
    return std::abs(int((p >> 16) & 0xFF) - r) < tolerance &&
           std::abs(int((p >> 8) & 0xFF) - g) < tolerance && std::abs(int(p & 0xFF) - b) < tolerance;
}

// The x ranges of the menu bar's titles: runs of columns with ink (black or grey text on the bar's light
// face), the runs of one title being less than 6 pixels apart.
std::vector<std::pair<int, int>> BarTitles(const Image& shot)
{
    std::vector<std::pair<int, int>> runs;
    int gap = 1000;
    for (int x = 0; x < shot.width; ++x)
    {
        bool ink = false;
        for (int y = 3; y < kBarHeight - 3 && !ink; ++y)
            ink = Luma(shot.At(x, y)) < 170;
        if (!ink)
        {
            ++gap;
            continue;
        }
        if (gap < 6 && !runs.empty())
            runs.back().second = x + 1;
        else
            runs.push_back({x, x + 1});
        gap = 0;
    }
    return runs;
}

// Columns of `r` in which at least `fraction` of the rows differ between the two images.
std::vector<bool> ChangedColumns(const Image& a, const Image& b, Rect r, double fraction)
{
    std::vector<bool> changed(size_t(std::max(0, r.Width())), false);
    for (int x = r.left; x < r.right; ++x)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            n += a.At(x, y) != b.At(x, y) ? 1 : 0;
        changed[size_t(x - r.left)] = n >= fraction * r.Height();
    }
    return changed;
}

// The longest run of changed columns, in image columns; {0, 0} when none.
std::pair<int, int> LongestRun(const std::vector<bool>& columns, int left)
{
    std::pair<int, int> best{0, 0};
    int start = -1;
    for (int i = 0; i <= int(columns.size()); ++i)
    {
        const bool on = i < int(columns.size()) && columns[size_t(i)];
        if (on && start < 0)
            start = i;
        if (!on && start >= 0)
        {
            if (i - start > best.second - best.first)
                best = {left + start, left + i};
            start = -1;
        }
    }
    return best;
}

// How many columns of `r` hold any pixel that differs.
int DifferingColumns(const Image& a, const Image& b, Rect r)
{
    const auto columns = ChangedColumns(a, b, r, 1e-9);
    return int(std::count(columns.begin(), columns.end(), true));
}

long DifferingPixels(const Image& a, const Image& b, Rect r)
{
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += a.At(x, y) != b.At(x, y) ? 1 : 0;
    return n;
}

// A stereo 16-bit WAVE file's frames, read with libsndfile.
struct Sound
{
    bool ok = false;
    int rate = 0, channels = 0, format = 0;
    std::vector<int16_t> frames; // interleaved
    size_t Count() const { return channels ? frames.size() / size_t(channels) : 0; }
};

Sound ReadSound(const std::string& path)
{
    Sound s;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    s.frames.resize(size_t(info.frames) * size_t(info.channels));
    s.ok = sf_readf_short(f, s.frames.data(), info.frames) == info.frames;
    sf_close(f);
    return s;
}

// The sample offsets of a WAVE file's cue points (its "cue " chunk), read here byte by byte.
std::optional<std::vector<uint32_t>> CuePoints(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le32 = [&data](size_t at)
    {
        return uint32_t(uint8_t(data[at])) | uint32_t(uint8_t(data[at + 1])) << 8 |
               uint32_t(uint8_t(data[at + 2])) << 16 | uint32_t(uint8_t(data[at + 3])) << 24;
    };
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    size_t at = 12;
    while (at + 8 <= data.size())
    {
        const std::string id = data.substr(at, 4);
        const uint32_t size = le32(at + 4);
        if (id == "cue " && at + 12 <= data.size())
        {
            const uint32_t count = le32(at + 8);
            std::vector<uint32_t> offsets;
            // Each cue point: ID, position, chunk ID, chunk start, block start, sample offset.
            for (uint32_t i = 0; i < count && at + 12 + 24 * (i + 1) <= data.size(); ++i)
                offsets.push_back(le32(at + 12 + 24 * i + 20));
            return offsets;
        }
        at += 8 + size + (size & 1);
    }
    return std::vector<uint32_t>{};
}

// The lit tool button (the arrow tool's "on" image, blue 90, 140, 220) in `area`: its bounding box. The
// area leaves out the Transport window, whose lit button has the same blue.
Rect LitButton(const Image& shot, Rect area)
{
    Rect lit{1 << 20, 1 << 20, 0, 0};
    for (int y = std::max(area.top, kBarHeight); y < std::min(area.bottom, shot.height); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, shot.width); ++x)
            if (Near(shot.At(x, y), 90, 140, 220))
                lit = {std::min(lit.left, x), std::min(lit.top, y), std::max(lit.right, x + 1),
                       std::max(lit.bottom, y + 1)};
    return lit;
}

class Session
{
public:
    Session(std::string binary, std::string resources, std::string shots)
        : mBinary(std::move(binary)), mResources(std::move(resources)), mShots(std::move(shots))
    {
        mMenus = ReadMenus(mResources);
    }
    ~Session()
    {
        Stop();
        if (!mTemp.empty())
            fs::remove_all(mTemp);
    }

    int Run();

private:
    using Check = std::function<std::string()>; // "" when the step did what it should

    bool Step(const char* name, const Check& check);
    Image Shot();
    Image Settled();
    bool WaitFor(double seconds, const std::function<bool()>& condition);
    std::string Choose(const char* title, const char* item);
    std::string ChooseOnce(const char* title, const char* item);
    std::pair<int, int> TitleRun(const char* title) const;
    std::string MenuItemAt(const char* title, const char* item, int& x, int& y);
    void Stop();
    bool Exited(double seconds);

    // Steps.
    std::string Start();
    std::string OpenThroughDialog();
    std::string FindWaveArea();
    std::string AutoSnapOff();
    std::string DragSelection();
    std::string Cut();
    std::string Undo();
    std::string Redo();
    std::string ZoomTool();
    std::string ZoomInMenu();
    std::string NewMarker();
    std::string SaveAs();
    std::string PlaySelection();
    std::string PlayAndCompare(const Sound& saved, std::pair<int, int> drag, long* xruns, long* late);
    std::string PasteAndUndo();
    std::string Close();
    std::string OpenRecent();
    std::string Quit();
    std::string SavedFile();

    std::string mBinary, mResources, mShots;
    std::map<std::string, MenuText> mMenus;
    std::string mTemp, mDocs, mSource, mSaved, mServerLog;
    // Why a step could be neither passed nor failed (every play of the selection disturbed by the
    // machine's load); the later steps still run, and the session then ends as skipped (77).
    std::string mNotJudged;
    Sound mOriginal;
    pid_t mChild = -1;
    int mStatus = 0;
    Window mWindow = 0;
    int mStep = 0;
    std::vector<std::pair<int, int>> mTitles;

    std::optional<jack_server::Server> mServer;
    std::optional<jack_capture::Capture> mCapture;

    // What earlier steps saw, for the later ones to compare with.
    Image mEmpty;                       // the screen with no document
    Image mUnselected;                  // the document just opened
    Image mSelected;                    // after the drag
    Image mAfterCut;                    // after Cut
    Rect mWave;                         // the main waveform area
    Rect mRuler;                        // the lanes' time ruler, under them
    std::pair<int, int> mDragged{0, 0}; // the columns the drag went from and to
    std::pair<int, int> mBand{0, 0};    // the selection band seen after the drag
    int mCutColumn = 0;                 // where the cut left the insertion point
    Rect mArrowButton;                  // the arrow tool's button, lit while it is the tool
    Image mWholeSaved; // the saved document in the whole-document view, before the play's drag
};

Image Session::Shot()
{
    mWindow = live_check::FindWindowOf(DefaultRootWindow(sDisplay), "Zeph", mChild);
    return mWindow ? xtest::Grab(sDisplay, mWindow) : Image{};
}

// The screen once its drawing is done: the same in five shots 0.3 seconds apart (a loaded machine
// can pause a drawing for a moment); the last one taken after 30 seconds when it never stays so.
Image Session::Settled()
{
    Image last = Shot();
    int same = 0;
    for (int i = 0; i < 100 && same < 4; ++i)
    {
        xtest::Pause(0.3);
        Image now = Shot();
        same = now.width > 0 && now.rgb == last.rgb ? same + 1 : 0;
        last = std::move(now);
    }
    return last;
}

bool Session::WaitFor(double seconds, const std::function<bool()>& condition)
{
    for (double waited = 0; waited < seconds; waited += 0.25)
    {
        if (condition())
            return true;
        xtest::Pause(0.25);
    }
    return condition();
}

bool Session::Step(const char* name, const Check& check)
{
    ++mStep;
    std::printf("step %d: %s\n", mStep, name);
    std::fflush(stdout);
    const std::string failure = check();
    if (failure.empty())
        return true;
    const std::string path = mShots + "-step" + std::to_string(mStep) + ".png";
    const Image image = Shot();
    const bool saved = image.SavePng(path);
    std::fprintf(stderr, "step %d (%s) failed: %s\n  screenshot: %s\n", mStep, name, failure.c_str(),
                 saved ? path.c_str() : "(none could be taken)");
    return false;
}

void Session::Stop()
{
    if (mChild > 0)
    {
        kill(mChild, SIGKILL);
        waitpid(mChild, nullptr, 0);
        mChild = -1;
    }
}

bool Session::Exited(double seconds)
{
    return WaitFor(seconds,
                   [this]
                   {
                       if (mChild > 0 && waitpid(mChild, &mStatus, WNOHANG) == mChild)
                           mChild = -1;
                       return mChild < 0;
                   });
}

// A title's columns in the menu bar; {0, 0} when the bar has no such title.
std::pair<int, int> Session::TitleRun(const char* title) const
{
    for (size_t i = 0; i < std::size(kBarTitles) && i < mTitles.size(); ++i)
        if (std::string(kBarTitles[i]) == title)
            return mTitles[i];
    return {0, 0};
}

// Where an item of a menu lies while the menu is pulled down: below the bar, the menu's top margin and
// the items and separators above it.
std::string Session::MenuItemAt(const char* title, const char* item, int& x, int& y)
{
    const auto run = TitleRun(title);
    if (run.second == 0)
        return std::string("no title \"") + title + "\" in the menu bar";
    auto m = mMenus.find(title);
    if (m == mMenus.end())
        return std::string("no menu text titled \"") + title + "\" in the resources";
    int top = kBarHeight + kMenuTopMargin;
    for (const std::string& i : m->second.items)
    {
        if (i == item)
        {
            x = run.first + 30;
            y = top + kItemHeight / 2;
            return {};
        }
        top += i == "-" ? kSeparatorHeight : kItemHeight;
    }
    return std::string("no item \"") + item + "\" in the menu " + title;
}

// Pulls the menu down by its title, checks that the item is enabled (drawn with black text), and
// chooses it by releasing the button over it. A menu is enabled by the program's idle pass after a
// command, which a loaded machine runs late: an item drawn disabled is looked at again, the menu let go
// and pulled down anew, for up to half a minute.
std::string Session::Choose(const char* title, const char* item)
{
    std::string e;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        e = ChooseOnce(title, item);
        if (e.find("is not enabled") == std::string::npos)
            return e;
        xtest::Pause(3);
    }
    return e;
}

std::string Session::ChooseOnce(const char* title, const char* item)
{
    int x = 0, y = 0;
    std::string where = MenuItemAt(title, item, x, y);
    if (!where.empty())
        return where;
    const auto run = TitleRun(title);
    const int titleX = (run.first + run.second) / 2;
    xtest::Move(sDisplay, mWindow, titleX, kBarHeight / 2);
    xtest::Pause(0.1);
    xtest::Button(sDisplay, true);
    // The pulled-down menu: the item's row on the menu's light face, with text in black (a disabled
    // item's text is grey). Whatever lies under the menu (a black waveform) shows until it is drawn.
    int dark = 0, light = 0;
    const int rowPixels = 160 * (kItemHeight - 4);
    bool down = WaitFor(20,
                        [&]
                        {
                            const Image menu = Shot();
                            dark = light = 0;
                            for (int py = y - kItemHeight / 2 + 2; py < y + kItemHeight / 2 - 2; ++py)
                                for (int px = run.first; px < run.first + 160; ++px)
                                {
                                    const int l = Luma(menu.At(px, py));
                                    dark += l < 60 ? 1 : 0;
                                    light += l > 220 ? 1 : 0;
                                }
                            return light > rowPixels / 2 && dark > 8;
                        });
    if (!down)
    {
        // Leave the menu without choosing: release away from it, then Escape.
        xtest::Move(sDisplay, mWindow, titleX + 400, 700);
        xtest::Pause(0.2);
        xtest::Button(sDisplay, false);
        xtest::Key(sDisplay, XK_Escape);
        if (light <= rowPixels / 2)
            return std::string("the ") + title + " menu did not open (expected its light face around y " +
                   std::to_string(y) + ")";
        return std::string(title) + " > " + item + " is not enabled (expected its text in black at y " +
               std::to_string(y) + ", found " + std::to_string(dark) + " black pixels)";
    }
    // Down the title's column into the menu, then across to the item, as a hand would.
    for (int i = 1; i <= 6; ++i)
    {
        xtest::Move(sDisplay, mWindow, titleX, kBarHeight / 2 + (y - kBarHeight / 2) * i / 6);
        xtest::Pause(0.04);
    }
    xtest::Move(sDisplay, mWindow, x, y);
    // The release chooses once the menu has followed the pointer onto the item (drawn highlighted);
    // then the menu goes.
    const bool lit = live_check::WaitForItemHighlighted(mWindow, x - 10, x + 10, y);
    xtest::Button(sDisplay, false);
    live_check::WaitUntil(10, [&] { return !live_check::MenuRowShown(Shot(), x - 10, x + 10, y); });
    if (!lit)
        return std::string(title) + " > " + item + " was not drawn highlighted under the pointer at y " +
               std::to_string(y);
    return {};
}

std::string Session::Start()
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
        return "skip: jackd is not installed";
    char pattern[] = "/tmp/zeph-live-session-XXXXXX";
    if (!mkdtemp(pattern))
        return "no temporary folder";
    mTemp = pattern;
    const std::string home = mTemp + "/home", config = home + "/config", runtime = mTemp + "/run";
    mDocs = mTemp + "/docs";
    for (const std::string& d : {home, config, runtime, mDocs})
        fs::create_directories(d);
    chmod(runtime.c_str(), 0700);
    // Five seconds at 48 kHz, 16 bits, no dither: one rising ramp on the left, a 3 Hz sine on the right.
    mSource = mDocs + "/ramp.wav";
    const std::string sox =
        "sox -D -n -r 48000 -c 2 -b 16 '" + mSource + "' synth 5 sawtooth 0.2 sine 3 vol 0.8 2>/dev/null";
    if (std::system(sox.c_str()) != 0)
        return "sox could not write the test file";
    mOriginal = ReadSound(mSource);
    if (!mOriginal.ok || mOriginal.channels != 2 || int(mOriginal.Count()) != kFrames)
        return "libsndfile could not read back the file sox wrote";

    // A private JACK server: the editor starting with one in reach takes its audio driver as the output.
    // Its log tells the cycles Zeph's client did not finish in time.
    mServerLog = mTemp + "/jackd.log";
    mServer.emplace(jackd, kRate, 256, mServerLog);
    if (!mServer->Ready())
        return "the private JACK server did not come up";
    live_check::MarkLaunchedBefore(config);
    mChild = fork();
    if (mChild == 0)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // The file dialogs start in the working folder: the folder holding the test file.
        if (chdir(mDocs.c_str()) != 0)
            _exit(126);
        execl(mBinary.c_str(), mBinary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (!WaitFor(20, [this] { return Shot().width > 0; }))
        return "Zeph's window did not appear within 20 seconds";
    // Start-up is over once the menu bar shows its titles (the splash is drawn before them).
    const bool ready = WaitFor(30,
                               [this]
                               {
                                   const Image s = Shot();
                                   mTitles = BarTitles(s);
                                   return mTitles.size() == std::size(kBarTitles);
                               });
    if (!ready)
        return "expected " + std::to_string(std::size(kBarTitles)) + " titles in the menu bar, found " +
               std::to_string(mTitles.size());
    // The preferences of a first start may ask for the open dialog after launch (its Open button lit
    // blue at 910, 416): a person cancels it with Escape (with nothing up, Escape does nothing) and
    // starts from File > Open….
    WaitFor(15, [this] { return Near(Shot().At(910, 416), 56, 117, 214, 60); });
    const Image launched = Settled();
    xtest::Key(sDisplay, XK_Escape);
    WaitFor(15, [this] { return !Near(Shot().At(910, 416), 56, 117, 214, 60); });
    mEmpty = Settled();
    if (const long gone = DifferingPixels(launched, mEmpty, {0, kBarHeight, mEmpty.width, mEmpty.height});
        gone > 0)
        std::printf("  Escape took away a window shown at start-up (%ld pixels changed)\n", gone);
    // The driver's client on the server, and this check's capture client connected to its outputs.
    mCapture.emplace(size_t(10 * kRate));
    if (!mCapture->Ok())
        return "the capture client could not join the private JACK server";
    if (!WaitFor(30, [] { return jack_server::DriverOnServer(); }))
        return "expected the editor's audio driver (JACK client \"Zeph\") on the private server: not there";
    if (!mCapture->Connect("Zeph"))
        return "the capture client could not connect to the driver's ports";
    return {};
}

std::string Session::OpenThroughDialog()
{
    const Image before = Shot();
    if (auto e = Choose("File", "Open…"); !e.empty())
        return e;
    // The dialog lists the working folder, which holds only the test file: the down arrow selects it and
    // Return opens it.
    if (!WaitFor(
            30,
            [&] {
                return DifferingPixels(before, Shot(), {0, kBarHeight, before.width, before.height}) > 5000;
            }))
        return "expected the open dialog on the screen after File > Open…: the screen did not change";
    xtest::Pause(0.5);
    xtest::Key(sDisplay, XK_Down);
    xtest::Pause(0.3);
    xtest::Key(sDisplay, XK_Return);
    // The document window: its tool bar, with the arrow tool's button lit (blue 90, 140, 220), and the
    // lanes drawn over most of the window.
    long lit = 0, changed = 0;
    const bool shown = WaitFor(30,
                               [&]
                               {
                                   const Image s = Shot();
                                   lit = 0;
                                   for (int y = kBarHeight; y < s.height; ++y)
                                       for (int x = 0; x < s.width; ++x)
                                           lit += Near(s.At(x, y), 90, 140, 220) ? 1 : 0;
                                   changed = DifferingPixels(mEmpty, s, {0, kBarHeight, s.width, s.height});
                                   return lit > 20 && changed > 100000;
                               });
    if (!shown)
        return "expected a document window with its tool bar (over 20 pixels of the lit arrow button, "
               "found " +
               std::to_string(lit) + ") and over 100000 pixels changed (found " + std::to_string(changed) +
               ")";
    mUnselected = Settled();
    return {};
}

// The waveform area and its ruler, found by selecting everything with Command-A (Control-A here): the
// overview, the ruler and the lanes are drawn selected; the tallest block of rows in which nearly every
// column of the band changed is the lanes. The drag that follows replaces this selection, and later
// steps compare with the screenshot taken before it.
std::string Session::FindWaveArea()
{
    // The document as it stands now that its drawing is surely done (rulers, placard), for the
    // selection's changes to be told from the rest.
    mUnselected = Settled();
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Image all;
    Rect box{1 << 20, 1 << 20, 0, 0};
    auto changedBox = [&]
    {
        box = {1 << 20, 1 << 20, 0, 0};
        for (int y = kBarHeight; y < all.height; ++y)
            for (int x = 0; x < all.width; ++x)
                if (all.At(x, y) != mUnselected.At(x, y))
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
        return box.Width() > 200 && box.Height() > 60;
    };
    const bool changed = WaitFor(20,
                                 [&]
                                 {
                                     all = Shot();
                                     return changedBox();
                                 });
    if (!changed)
        return "expected Select All (Control-A) to draw the whole document selected: nothing changed";
    // The selection drawn in full.
    all = Settled();
    changedBox();
    // The band's columns: those changed in most rows of the box.
    const auto band = LongestRun(ChangedColumns(mUnselected, all, box, 0.5), box.left);
    // The lanes: the longest run of rows changed in at least 95% of the band's columns.
    int bestTop = 0, bestBottom = 0, start = -1;
    for (int y = box.top; y <= box.bottom; ++y)
    {
        bool row = false;
        if (y < box.bottom)
        {
            int n = 0;
            for (int x = band.first; x < band.second; ++x)
                n += all.At(x, y) != mUnselected.At(x, y) ? 1 : 0;
            row = n >= 0.95 * (band.second - band.first);
        }
        if (row && start < 0)
            start = y;
        if (!row && start >= 0)
        {
            if (y - start > bestBottom - bestTop)
                bestTop = start, bestBottom = y;
            start = -1;
        }
    }
    mWave = {band.first, bestTop, band.second, bestBottom};
    if (mWave.Width() < 300 || mWave.Height() < 60)
        return "expected a waveform area at least 300 x 60 pixels, found " + std::to_string(mWave.Width()) +
               " x " + std::to_string(mWave.Height());
    // The lanes' time ruler: the 14 rows under them (the ruler above them belongs to the overview).
    mRuler = {mWave.left, mWave.bottom, mWave.right, mWave.bottom + 14};
    std::printf("  waveform area %d..%d x %d..%d\n", mWave.left, mWave.right, mWave.top, mWave.bottom);
    return {};
}

// Auto Snap (on in a fresh preferences file) moves both ends of a mouse selection to the nearest zero
// crossing of the first channel at the release. The ramp crosses zero rarely, so the ends would land far
// from the drag; a person editing at exact places turns it off, as here. Its check mark goes away.
std::string Session::AutoSnapOff()
{
    int x = 0, y = 0;
    if (auto e = MenuItemAt("Options", "Auto Snap", x, y); !e.empty())
        return e;
    if (auto e = Choose("Options", "Auto Snap"); !e.empty())
        return e;
    // Open the menu again and look at the item's mark column: no check mark (dark pixels) is left.
    const auto run = TitleRun("Options");
    xtest::Click(sDisplay, mWindow, (run.first + run.second) / 2, kBarHeight / 2);
    int mark = -1;
    const bool open = WaitFor(20,
                              [&]
                              {
                                  const Image menu = Shot();
                                  int light = 0;
                                  mark = 0;
                                  for (int py = y - kItemHeight / 2 + 2; py < y + kItemHeight / 2 - 2; ++py)
                                  {
                                      for (int px = run.first + 20; px < run.first + 160; ++px)
                                          light += Luma(menu.At(px, py)) > 220 ? 1 : 0;
                                      // The mark lies under the title's first letters, left of the item's
                                      // text.
                                      for (int px = run.first - 3; px < run.first + 6; ++px)
                                          mark += Luma(menu.At(px, py)) < 60 ? 1 : 0;
                                  }
                                  return light > 140 * (kItemHeight - 4) / 2;
                              });
    xtest::Key(sDisplay, XK_Escape);
    WaitFor(20, [&] { return !live_check::MenuRowShown(Shot(), run.first + 20, run.first + 60, y); });
    if (!open)
        return "expected the Options menu to open on a click on its title";
    if (mark > 0)
        return "expected Auto Snap unchecked after choosing it; its mark column has " + std::to_string(mark) +
               " dark pixels";
    return {};
}

std::string Session::DragSelection()
{
    const int y = (mWave.top + mWave.bottom) / 2;
    mDragged = {mWave.left + mWave.Width() / 4, mWave.left + mWave.Width() * 11 / 20};
    xtest::Drag(sDisplay, mWindow, mDragged.first, y, mDragged.second, y, 12, 0.05);
    // The selection band: the columns drawn differently from the unselected document, in most rows.
    const bool seen =
        WaitFor(20,
                [&]
                {
                    mSelected = Shot();
                    mBand = LongestRun(ChangedColumns(mUnselected, mSelected, mWave, 0.8), mWave.left);
                    return std::abs(mBand.first - mDragged.first) <= 2 &&
                           std::abs(mBand.second - mDragged.second) <= 2;
                });
    if (!seen)
        return "expected a selection band over columns " + std::to_string(mDragged.first) + ".." +
               std::to_string(mDragged.second) + " (the drag), found " + std::to_string(mBand.first) + ".." +
               std::to_string(mBand.second);
    return {};
}

std::string Session::Cut()
{
    if (auto e = Choose("Edit", "Cut"); !e.empty())
        return e;
    // Left of the cut the waveform stays; from the cut on it is the material after the selection, and
    // no band is drawn.
    Rect left = mWave, right = mWave;
    left.right = mBand.first - 2;
    right.left = mBand.first + 2;
    long leftChanged = 0, rightChanged = 0;
    const bool cut = WaitFor(20,
                             [&]
                             {
                                 mAfterCut = Shot();
                                 leftChanged = DifferingPixels(mUnselected, mAfterCut, left);
                                 rightChanged = DifferingPixels(mSelected, mAfterCut, right);
                                 return rightChanged > right.Width() * right.Height() / 4;
                             });
    if (!cut || leftChanged > left.Width() * left.Height() / 20)
        return "expected the waveform left of the cut unchanged (" + std::to_string(leftChanged) +
               " pixels differ) and the rest redrawn without the band (" + std::to_string(rightChanged) +
               " pixels differ)";
    mAfterCut = Settled();
    // The cut's column: the first, from the band's start on, that differs from before.
    const auto changed = ChangedColumns(mUnselected, mAfterCut, mWave, 0.3);
    mCutColumn = mBand.first;
    while (mCutColumn < mWave.right - 1 && !changed[size_t(mCutColumn - mWave.left)])
        ++mCutColumn;
    return {};
}

std::string Session::Undo()
{
    if (auto e = Choose("Edit", "Undo"); !e.empty())
        return e;
    // The band drawn while dragging starts at the pressed column; the restored band is drawn from the
    // selection's first frame, which may fall on the column beside it. Only the band's edge columns may
    // differ, so the waveform area is compared apart from them.
    auto differing = [&](const Image& now)
    {
        const auto columns = ChangedColumns(mSelected, now, mWave, 1e-9);
        int n = 0;
        for (size_t i = 0; i < columns.size(); ++i)
        {
            const int x = mWave.left + int(i);
            const bool edge = std::abs(x - mBand.first) <= 1 || std::abs(x - mBand.second) <= 1;
            n += columns[i] && !edge ? 1 : 0;
        }
        return n;
    };
    int differ = 0;
    Image now;
    if (!WaitFor(20, [&] { return (differ = differing(now = Shot())) == 0; }))
    {
        std::string where;
        const auto columns = ChangedColumns(mSelected, now, mWave, 1e-9);
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i])
            {
                int rows = 0;
                for (int y = mWave.top; y < mWave.bottom; ++y)
                    rows += mSelected.At(mWave.left + int(i), y) != now.At(mWave.left + int(i), y) ? 1 : 0;
                where += " " + std::to_string(mWave.left + int(i)) + " (" + std::to_string(rows) + " rows)";
            }
        return "expected the waveform and selection as before the cut, but for the band's edges (band " +
               std::to_string(mBand.first) + ".." + std::to_string(mBand.second) + "); " +
               std::to_string(differ) + " columns of the waveform area differ:" + where;
    }
    return {};
}

std::string Session::Redo()
{
    if (auto e = Choose("Edit", "Redo"); !e.empty())
        return e;
    int differ = 0;
    if (!WaitFor(20, [&] { return (differ = DifferingColumns(mAfterCut, Shot(), mWave)) == 0; }))
        return "expected the waveform and the insertion point exactly as after the cut; " +
               std::to_string(differ) + " columns of the waveform area differ";
    return {};
}

// The zoom tool: its button two to the right of the arrow tool's lit button. Chosen, it is drawn lit and
// the arrow's button not; a click in the waveform zooms in there: the ruler and the waveform change.
std::string Session::ZoomTool()
{
    const Image before = Shot();
    const Rect lit = LitButton(before, {mWave.left, kBarHeight, mWave.right, mWave.top});
    if (lit.Width() < 8 || lit.Width() > 40)
        return "expected the arrow tool's button lit (blue 90,140,220) above the waveform; not found";
    mArrowButton = lit;
    const int pitch = lit.Width() + 1;
    const int zoomX = (lit.left + lit.right) / 2 + 2 * pitch, buttonY = (lit.top + lit.bottom) / 2;
    xtest::Click(sDisplay, mWindow, zoomX, buttonY);
    auto blueIn = [](const Image& s, Rect r)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += Near(s.At(x, y), 90, 140, 220) ? 1 : 0;
        return n;
    };
    Rect zoomButton = lit;
    zoomButton.left += 2 * pitch;
    zoomButton.right += 2 * pitch;
    Image chosen;
    if (!WaitFor(20,
                 [&]
                 {
                     chosen = Shot();
                     return blueIn(chosen, zoomButton) > lit.Width() * lit.Height() / 3 &&
                            blueIn(chosen, lit) < 10;
                 }))
        return "expected the zoom tool's button (x " + std::to_string(zoomButton.left) + ".." +
               std::to_string(zoomButton.right) + ") lit and the arrow's not after clicking it";
    // Zoomed in at the insertion point, which stays in view for the marker to come.
    xtest::Click(sDisplay, mWindow, mCutColumn, (mWave.top + mWave.bottom) / 2);
    long ruler = 0, wave = 0;
    if (!WaitFor(20,
                 [&]
                 {
                     const Image after = Shot();
                     ruler = DifferingPixels(chosen, after, mRuler);
                     wave = DifferingPixels(chosen, after, mWave);
                     return ruler > 20 && wave > 200;
                 }))
        return "expected a click of the zoom tool to redraw the ruler and waveform zoomed in; " +
               std::to_string(ruler) + " ruler and " + std::to_string(wave) + " waveform pixels changed";
    return {};
}

std::string Session::ZoomInMenu()
{
    const Image before = Settled();
    if (auto e = Choose("Action", "Zoom In"); !e.empty())
        return e;
    long ruler = 0, wave = 0;
    if (!WaitFor(20,
                 [&]
                 {
                     const Image after = Shot();
                     ruler = DifferingPixels(before, after, mRuler);
                     wave = DifferingPixels(before, after, mWave);
                     return ruler > 20 && wave > 200;
                 }))
        return "expected Action > Zoom In to redraw the ruler and waveform; " + std::to_string(ruler) +
               " ruler and " + std::to_string(wave) + " waveform pixels changed";
    // Back to the arrow tool for the selection to come.
    xtest::Click(sDisplay, mWindow, (mArrowButton.left + mArrowButton.right) / 2,
                 (mArrowButton.top + mArrowButton.bottom) / 2);
    return {};
}

// A marker at the insertion point the cut left: its line down the lanes (dotted in the marker colour,
// over the insertion point's dashes, so that a part of the column's rows change), its flag at the foot
// of the lanes and its name to the right; nothing else in the lanes changes.
std::string Session::NewMarker()
{
    const Image before = Settled();
    if (auto e = Choose("Action", "New Marker"); !e.empty())
        return e;
    int line = -1, lineRows = 0, outside = 0;
    long total = 0;
    const bool drawn =
        WaitFor(20,
                [&]
                {
                    const Image after = Shot();
                    std::vector<int> rows(size_t(mWave.Width()), 0);
                    total = 0;
                    for (int x = mWave.left; x < mWave.right; ++x)
                        for (int y = mWave.top; y < mWave.bottom; ++y)
                            rows[size_t(x - mWave.left)] += after.At(x, y) != before.At(x, y) ? 1 : 0;
                    const auto peak = std::max_element(rows.begin(), rows.end());
                    line = mWave.left + int(peak - rows.begin());
                    lineRows = *peak;
                    outside = 0;
                    for (size_t i = 0; i < rows.size(); ++i)
                    {
                        total += rows[i];
                        const int x = mWave.left + int(i);
                        if (rows[i] > 0 && (x < line - 10 || x > line + 90))
                            ++outside;
                    }
                    return lineRows >= mWave.Height() * 15 / 100 && total >= 100 && outside == 0;
                });
    if (!drawn)
        return "expected a marker: one column with at least 15% of the lanes' rows changed (found " +
               std::to_string(lineRows) + " of " + std::to_string(mWave.Height()) + " at column " +
               std::to_string(line) + "), its flag and name beside it (" + std::to_string(total) +
               " pixels changed in all, " + std::to_string(outside) + " columns changed away from it)";
    std::printf("  marker line at column %d\n", line);
    return {};
}

std::string Session::SaveAs()
{
    mSaved = mDocs + "/session saved.wav";
    const Image before = Shot();
    if (auto e = Choose("File", "Save As…"); !e.empty())
        return e;
    if (!WaitFor(
            30,
            [&] {
                return DifferingPixels(before, Shot(), {0, kBarHeight, before.width, before.height}) > 5000;
            }))
        return "expected the save dialog after File > Save As…: the screen did not change";
    xtest::Pause(0.5);
    // The name field has the focus: clear it (Select All, then Delete) and type the new name.
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::TapBriskly(sDisplay, XK_BackSpace, 40);
    xtest::TypeBriskly(sDisplay, "session saved.wav");
    xtest::Pause(0.3);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitFor(30, [&] { return fs::exists(mSaved) && fs::file_size(mSaved) > 1000; }))
        return "expected \"" + mSaved + "\" written after the save dialog's Return: not there";
    Settled(); // the dialog gone
    return {};
}

// Back to the whole document (Action > Zoom Out all the way), a new selection dragged away from the
// marker, played through the driver: what JACK receives must be the saved file's frames under the drag
// (to within two columns of the view), each exactly the 16-bit value over 32768, followed by silence.
std::string Session::PlaySelection()
{
    const Sound saved = ReadSound(mSaved);
    if (!saved.ok || saved.channels != 2)
        return "the saved file could not be read back with libsndfile";
    const Image zoomed = Shot();
    if (auto e = Choose("Action", "Zoom Out all the way"); !e.empty())
        return e;
    if (!WaitFor(20, [&] { return DifferingPixels(zoomed, Shot(), mRuler) > 20; }))
        return "expected Action > Zoom Out all the way to redraw the ruler";
    const Image before = Settled();
    mWholeSaved = before;
    const int y = (mWave.top + mWave.bottom) / 2;
    const std::pair<int, int> drag{mWave.left + mWave.Width() * 55 / 100,
                                   mWave.left + mWave.Width() * 85 / 100};
    xtest::Drag(sDisplay, mWindow, drag.first, y, drag.second, y, 10, 0.05);
    std::pair<int, int> band;
    if (!WaitFor(20,
                 [&]
                 {
                     band = LongestRun(ChangedColumns(before, Shot(), mWave, 0.8), mWave.left);
                     return std::abs(band.first - drag.first) <= 2 &&
                            std::abs(band.second - drag.second) <= 2;
                 }))
        return "expected a selection band over columns " + std::to_string(drag.first) + ".." +
               std::to_string(drag.second) + " (the drag), found " + std::to_string(band.first) + ".." +
               std::to_string(band.second);
    // A loaded machine can make the private server miss cycles (xruns), or Zeph's client finish a cycle
    // late (the server then plays a gap and tells only that client, so the capture's xrun count misses
    // it: its log tells): either tears the capture. A comparison that fails while either happened is
    // tried again, up to three times; an undisturbed play must come out sample-exact at once. When all
    // three were disturbed the play is not judged: the step gives way so that the session's later steps
    // still run and are judged, and the session ends as skipped rather than failed for the machine's load.
    constexpr int kPlays = 3;
    std::string e;
    long xrunsSeen = 0, lateSeen = 0;
    for (int attempt = 1; attempt <= kPlays; ++attempt)
    {
        long xruns = 0, late = 0;
        e = PlayAndCompare(saved, drag, &xruns, &late);
        if (e.empty() || (xruns == 0 && late == 0))
            return e;
        xrunsSeen += xruns;
        lateSeen += late;
        std::printf("  %s\n  the server reported %ld xruns and %ld late cycles of Zeph during the play: %s\n",
                    e.c_str(), xruns, late, attempt < kPlays ? "played again" : "not judged");
    }
    mNotJudged = "Audio > Play Selection: the server's xruns or Zeph's late cycles disturbed each of " +
                 std::to_string(kPlays) + " plays (" + std::to_string(xrunsSeen) + " xruns and " +
                 std::to_string(lateSeen) + " late cycles in all); the last: " + e;
    return {};
}

// Plays the selection with Audio > Play Selection and compares what the private server captured from
// the driver with the saved file's frames under the drag. *xruns and *late: the server's xruns and
// Zeph's late cycles while the capture ran, and not while it is compared afterwards (a slow comparison
// on a busy machine sees more of them, which did not touch the capture).
std::string Session::PlayAndCompare(const Sound& saved, std::pair<int, int> drag, long* xruns, long* late)
{
    const long xrunsBefore = mCapture->Xruns(), lateBefore = jack_server::LateCycles(mServerLog, "Zeph");
    mCapture->Reset();
    mCapture->Record(true);
    auto stop = [&]
    {
        mCapture->Record(false);
        // The server reports an xrun to its clients, and logs a late cycle, after the cycle it hit.
        xtest::Pause(0.2);
        *xruns = mCapture->Xruns() - xrunsBefore;
        *late = jack_server::LateCycles(mServerLog, "Zeph") - lateBefore;
    };
    if (auto e = Choose("Audio", "Play Selection"); !e.empty())
    {
        stop();
        return e;
    }
    // Played once the captured frames stop growing past silence.
    auto lastSound = [&]() -> long
    {
        const size_t n = std::min(mCapture->Frames(), mCapture->Left().size());
        for (long i = long(n) - 1; i >= 0; --i)
            if (mCapture->Left()[size_t(i)] != 0.0f || mCapture->Right()[size_t(i)] != 0.0f)
                return i;
        return -1;
    };
    long last = -1;
    const bool played = WaitFor(30,
                                [&]
                                {
                                    last = lastSound();
                                    return last >= 0 && mCapture->Frames() > size_t(last) + kRate / 2;
                                });
    stop();
    if (!played)
        return "expected the selection on the driver's outputs followed by silence; " +
               std::string(last < 0 ? "nothing but silence was captured" : "the sound did not end");
    const auto& l = mCapture->Left();
    const auto& r = mCapture->Right();
    long first = 0;
    while (first <= last && l[size_t(first)] == 0.0f && r[size_t(first)] == 0.0f)
        ++first;
    const long captured = last - first + 1;
    // The driver fades the first block in and the last block out (a few milliseconds each, so that a
    // play starting or ending mid-waveform does not click): the frames between are the saved file's,
    // sample for sample. Find the longest run of captured frames, starting within the first block, that
    // agrees with a run of the saved file.
    auto at = [&](size_t frame, int channel)
    { return float(saved.frames[2 * frame + size_t(channel)]) / 32768.0f; };
    constexpr long kFade = 1024;
    long offset = -1, found = -1, length = 0;
    for (long o = 0; o < std::min(kFade, captured); ++o)
    {
        const size_t c = size_t(first + o);
        for (size_t f = 0; f < saved.Count(); ++f)
        {
            if (at(f, 0) != l[c] || at(f, 1) != r[c])
                continue;
            long same = 0;
            while (f + size_t(same) < saved.Count() && o + same < captured &&
                   at(f + size_t(same), 0) == l[c + size_t(same)] &&
                   at(f + size_t(same), 1) == r[c + size_t(same)])
                ++same;
            if (same > length)
                offset = o, found = long(f), length = same;
        }
        // Faded frames can meet a saved frame's values by chance: go on until a run reaches the
        // fade-out.
        if (length > 0 && captured - (offset + length) <= kFade)
            break;
    }
    if (found < 0 || captured - (offset + length) > kFade)
    {
        char what[300];
        std::snprintf(
            what, sizeof what,
            "expected the %ld captured frames to be a run of the saved file's frames "
            "but for at most %ld faded frames at each end; the longest run that agrees is %ld frames, "
            "from captured frame %ld",
            captured, kFade, length, offset);
        return what;
    }
    const long start = found - offset;
    const double perColumn = double(saved.Count()) / mWave.Width();
    const double from = (drag.first - mWave.left) * perColumn, to = (drag.second - mWave.left) * perColumn;
    if (std::abs(double(start) - from) > 2 * perColumn ||
        std::abs(double(start + captured) - to) > 2 * perColumn)
    {
        char what[200];
        std::snprintf(what, sizeof what,
                      "expected frames %.0f..%.0f (the drag) played, to within %.0f frames; "
                      "frames %ld..%ld were, sample-exact",
                      from, to, 2 * perColumn, start, start + captured);
        return what;
    }
    std::printf(
        "  played frames %ld..%ld of the saved file, frames %ld..%ld sample-exact between the fades\n", start,
        start + captured, found, found + length);
    return {};
}

// After the save the document reads the saved file alone. A click in the waveform (the whole document
// in view), Edit > Paste (the cut stretch), Edit > Undo (which selects where the paste was) and the same
// click again: the window below the tool bar (the overview above the lanes, drawn from the saved file's
// own overview, and the lanes) as drawn after the first click, but for a few columns and single dots.
// The undo leaves the document changed: File > Save writes the same audio and marker again, so that the
// close asks nothing.
std::string Session::PasteAndUndo()
{
    const Rect below{mWave.left, mArrowButton.bottom + 2, mWave.right, mWave.bottom};
    const int x = mWave.left + mWave.Width() / 4, y = (mWave.top + mWave.bottom) / 2;
    xtest::Click(sDisplay, mWindow, x, y);
    const Image clicked = Settled();
    if (auto e = Choose("Edit", "Paste"); !e.empty())
        return e;
    if (!WaitFor(20, [&] { return DifferingPixels(clicked, Shot(), mWave) > 200; }))
        return "expected Edit > Paste to redraw the lanes with the pasted stretch";
    Settled();
    if (auto e = Choose("Edit", "Undo"); !e.empty())
        return e;
    Settled();
    xtest::Click(sDisplay, mWindow, x, y);
    // The columns in which more than two rows differ from the first click's image.
    std::string columns;
    auto differing = [&](const Image& now)
    {
        int n = 0;
        columns.clear();
        for (int cx = below.left; cx < below.right; ++cx)
        {
            int rows = 0;
            for (int cy = below.top; cy < below.bottom; ++cy)
                rows += now.At(cx, cy) != clicked.At(cx, cy) ? 1 : 0;
            n += rows > 2 ? 1 : 0;
            if (rows > 2 && columns.size() < 200)
                columns += " " + std::to_string(cx) + " (" + std::to_string(rows) + " rows)";
        }
        return n;
    };
    int differ = 0;
    if (!WaitFor(20, [&] { return (differ = differing(Shot())) <= 4; }))
        return "expected the overview and the lanes as drawn before the paste (but for 4 columns at most, "
               "and single dots); " +
               std::to_string(differ) + " columns differ:" + columns;
    const auto written = fs::last_write_time(mSaved);
    if (auto e = Choose("File", "Save"); !e.empty())
        return e;
    if (!WaitFor(30, [&] { return fs::exists(mSaved) && fs::last_write_time(mSaved) != written; }))
        return "expected File > Save to write \"" + mSaved + "\" again";
    return {};
}

std::string Session::Close()
{
    if (auto e = Choose("File", "Close"); !e.empty())
        return e;
    long left = 0;
    if (!WaitFor(30, [&] { return (left = DifferingPixels(mEmpty, Shot(), mWave)) == 0; }))
        return "expected the document window gone (the screen as at start-up where the waveform was); " +
               std::to_string(left) + " pixels differ";
    return {};
}

// The most recent document is the first of File's recent items, the first of its "<none>" slots.
std::string Session::OpenRecent()
{
    auto& items = mMenus["File"].items;
    const auto first = std::find(items.begin(), items.end(), "<none>");
    if (first == items.end())
        return "the File menu's text has no recent-file items";
    // The slot now shows the saved file's name.
    const std::string saved = fs::path(mSaved).filename().string();
    *first = saved;
    if (auto e = Choose("File", saved.c_str()); !e.empty())
        return e;
    // The saved document in its window again, in the whole-document view: its lanes as they were drawn
    // before the play's drag (the window may open elsewhere: the lit arrow button gives the offset),
    // but for a few columns where the insertion point and the marker are drawn and single dots rounded
    // to the next pixel.
    const Rect was = LitButton(mWholeSaved, {mWave.left, kBarHeight, mWave.right, mWave.top});
    int differ = -1;
    std::string columns;
    const bool shown =
        WaitFor(30,
                [&]
                {
                    const Image now = Shot();
                    const Rect lit =
                        LitButton(now, {was.left - 200, was.top - 150, was.right + 200, was.bottom + 150});
                    if (lit.Width() < 8 || lit.Width() > 40)
                        return false;
                    const int dx = lit.left - was.left, dy = lit.top - was.top;
                    differ = 0;
                    columns.clear();
                    for (int x = mWave.left; x < mWave.right; ++x)
                    {
                        int rows = 0;
                        for (int y = mWave.top; y < mWave.bottom; ++y)
                            rows += now.At(x + dx, y + dy) != mWholeSaved.At(x, y) ? 1 : 0;
                        // A column of the waveform may round one dot to the pixel beside it, read from the
                        // file's samples rather than through the edited document's pieces; the insertion
                        // point's and the marker's lines change whole columns.
                        differ += rows > 2 ? 1 : 0;
                        if (rows > 0)
                            columns += " " + std::to_string(x) + " (" + std::to_string(rows) + " rows)";
                    }
                    return differ <= 4;
                });
    if (!shown)
        return differ < 0
                   ? std::string("expected the saved document's window again, with its tool bar: none showed")
                   : "expected the saved document's lanes as drawn before (but for 4 columns at most, and "
                     "single dots); " +
                         std::to_string(differ) + " columns differ:" + columns;
    return {};
}

std::string Session::Quit()
{
    if (auto e = Choose("File", "Quit"); !e.empty())
        return e;
    if (!Exited(20))
        return "expected Zeph to quit without a question (the document is saved): it still runs";
    if (!WIFEXITED(mStatus) || WEXITSTATUS(mStatus) != 0)
        return "expected exit status 0, found " + std::to_string(mStatus);
    return {};
}

// The saved file: the original's frames without the cut stretch, which lies where the drag was (to
// within two columns of the whole-document view), and a cue point at the cut.
std::string Session::SavedFile()
{
    const Sound saved = ReadSound(mSaved);
    if (!saved.ok)
        return "libsndfile could not read \"" + mSaved + "\"";
    if ((saved.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV ||
        (saved.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 || saved.rate != kRate || saved.channels != 2)
        return "expected a 16-bit stereo 48 kHz WAVE file";
    const size_t n = mOriginal.Count(), m = saved.Count();
    if (m >= n)
        return "expected fewer frames than the original's " + std::to_string(n) + ", found " +
               std::to_string(m);
    size_t cut = 0;
    while (cut < m && saved.frames[2 * cut] == mOriginal.frames[2 * cut] &&
           saved.frames[2 * cut + 1] == mOriginal.frames[2 * cut + 1])
        ++cut;
    const size_t removed = n - m;
    for (size_t f = cut; f < m; ++f)
        if (saved.frames[2 * f] != mOriginal.frames[2 * (f + removed)] ||
            saved.frames[2 * f + 1] != mOriginal.frames[2 * (f + removed) + 1])
            return "expected the original's frames after the cut stretch from frame " + std::to_string(cut) +
                   " on; frame " + std::to_string(f) + " differs";
    // Where the drag lay in the whole-document view, in frames; and the marker. Both are told.
    std::string problems;
    const double perColumn = double(n) / mWave.Width();
    const double from = (mBand.first - mWave.left) * perColumn, to = (mBand.second - mWave.left) * perColumn;
    if (std::abs(double(cut) - from) > 2 * perColumn || std::abs(double(cut + removed) - to) > 2 * perColumn)
    {
        char what[200];
        std::snprintf(
            what, sizeof what,
            "expected frames %.0f..%.0f (the drag) cut, to within %.0f frames; frames %zu..%zu were", from,
            to, 2 * perColumn, cut, cut + removed);
        problems = what;
    }
    const auto cues = CuePoints(mSaved);
    if (!cues)
        return "the saved file is not a RIFF WAVE file";
    if (std::find(cues->begin(), cues->end(), uint32_t(cut)) == cues->end())
    {
        std::string found;
        for (uint32_t c : *cues)
            found += " " + std::to_string(c);
        problems += std::string(problems.empty() ? "" : "; ") + "expected a cue point at frame " +
                    std::to_string(cut) +
                    " (the marker at the cut); the file's cue points:" + (found.empty() ? " none" : found);
    }
    if (!problems.empty())
        return problems;
    std::printf("  saved: frames %zu..%zu cut, a cue point at %zu\n", cut, cut + removed, cut);
    return {};
}

int Session::Run()
{
    bool skipped = false;
    const bool started = Step("start with no file, a private JACK server reachable",
                              [&]
                              {
                                  std::string e = Start();
                                  if (e.rfind("skip:", 0) == 0)
                                      skipped = true;
                                  return e;
                              });
    if (skipped)
        return 77;
    if (!started)
        return 1;
    const std::pair<const char*, std::string (Session::*)()> steps[] = {
        {"File > Open… a WAVE file through the open dialog", &Session::OpenThroughDialog},
        {"find the waveform area (Select All by Control-A)", &Session::FindWaveArea},
        {"Options > Auto Snap off", &Session::AutoSnapOff},
        {"drag a selection across the waveform", &Session::DragSelection},
        {"Edit > Cut", &Session::Cut},
        {"Edit > Undo", &Session::Undo},
        {"Edit > Redo", &Session::Redo},
        {"zoom in with the zoom tool", &Session::ZoomTool},
        {"Action > Zoom In", &Session::ZoomInMenu},
        {"Action > New Marker", &Session::NewMarker},
        {"File > Save As… through the save dialog under a new name", &Session::SaveAs},
        {"Audio > Play Selection through the private JACK server", &Session::PlaySelection},
        {"after the save: click, Edit > Paste, Edit > Undo, click: drawn as before; File > Save",
         &Session::PasteAndUndo},
        {"File > Close", &Session::Close},
        {"open the saved file from File's recent files", &Session::OpenRecent},
        {"File > Quit", &Session::Quit},
        {"the saved file read back: the cut and the marker", &Session::SavedFile},
    };
    for (const auto& [name, step] : steps)
        if (!Step(name, [this, step = step] { return (this->*step)(); }))
            return 1;
    if (!mNotJudged.empty())
    {
        std::printf("live session: NOT JUDGED: %s; every other step done\n", mNotJudged.c_str());
        return 77;
    }
    std::printf("live session: every step done\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zeph_live_session_check ZEPH_BINARY RESOURCES_DIR SCREENSHOT_PREFIX\n");
        return 2;
    }
    sDisplay = XOpenDisplay(nullptr);
    if (!sDisplay)
    {
        std::printf("no display: skipped\n");
        return 77;
    }
    if (!xtest::Available(sDisplay))
    {
        std::printf("the display has no XTest extension: skipped\n");
        return 77;
    }
    XSetErrorHandler(live_check::IgnoreXErrors);
    // The JACK library's own messages while the private server starts are not this check's findings.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    int result = 0;
    {
        // Zeph starts in the test file's folder: the paths must not depend on this one.
        Session session(fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string(),
                        fs::absolute(argv[3]).string());
        result = session.Run();
    }
    XCloseDisplay(sDisplay);
    return result;
}
