// An Audio Unit's own interface in its window in the real Zeph binary, under real X input (XTest), with
// the audio driver on a private JACK server (jackd -d dummy, 44100 Hz) as the output. The plug-in path
// holds one installed unit with an X11 interface that draws without OpenGL: LSP's "Delay Compensator
// Mono" (a bundle of this check's own whose manifest lists only it, over the installed files). Its
// interface starts with Dry off, Wet at 0 dB and no delay: the output is the input. A stereo 16-bit
// file whose left channel is a 441 Hz sine of peak 16000 is opened.
// 1. Plug-ins > Insert 1 > Audio Unit > its maker > the unit: the window at (100, 100) holds the
//    interface, an X11 window inside a child of Zeph's window at the content's corner (XQueryTree),
//    drawn (many colours where the generic view has a few greys).
// 2. The interface's Wet knob is dragged down by real X input: the knob's picture changes.
// 3. Space plays the file through the driver, recorded by a JACK client of this check.
// 4. The toolbar's Save button saves the unit's preset (its parameters as the unit holds them); the
//    same file through lv2apply with those parameters peaks where the played left channel does, and
//    both well below the untouched 16000 / 32767.
// 5. That preset, with Wet set back to 0 dB in the file, is loaded with the toolbar's Load button: the
//    interface hears of the restored parameters, and the knob shows its first picture again.
// Exits 77 (skipped) without a display, XTest, jackd, lv2apply or the LSP plug-ins.
//   zeph_live_auview_check ZEPH_BINARY LV2_FOLDERS OUTPUT_PNG

#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_server.h"
#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/live_plugin_menus.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace live_check;

constexpr const char* kPlugin = "http://lsp-plug.in/plugins/lv2/comp_delay_mono";
constexpr const char* kInterface = "http://lsp-plug.in/ui/lv2/comp_delay_mono";

// The unit window's content corner, and the interface's Wet knob in it (the interface is 812 x 210).
constexpr int kLeft = 100, kTop = 100;
constexpr int kWetX = kLeft + 108, kWetY = kTop + 112;

// The interface embedded: a descendant of Zeph's window at the content's corner that holds a window of
// its own (the interface's) at least 400 x 100. Its size, or 0 x 0.
std::pair<int, int> EmbeddedInterface(Window w)
{
    std::vector<Window> pending{w};
    while (!pending.empty())
    {
        const Window at = pending.back();
        pending.pop_back();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(sDisplay, at, &root, &parent, &children, &count))
            continue;
        for (unsigned i = 0; i < count; ++i)
        {
            pending.push_back(children[i]);
            if (at == w)
                continue;
            int x = 0, y = 0;
            Window ignored = 0;
            XTranslateCoordinates(sDisplay, at, w, 0, 0, &x, &y, &ignored);
            XWindowAttributes a{};
            if (x == kLeft && y == kTop && XGetWindowAttributes(sDisplay, children[i], &a) &&
                a.width >= 400 && a.height >= 100 && a.map_state == IsViewable)
            {
                XFree(children);
                return {a.width, a.height};
            }
        }
        if (children)
            XFree(children);
    }
    return {0, 0};
}

// How many colours the rectangle shows.
size_t Colours(const xtest::Image& image, int x0, int y0, int x1, int y1)
{
    std::set<uint32_t> seen;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            seen.insert(image.At(x, y));
    return seen.size();
}

float Peak(const jack_capture::Capture& capture, size_t from, size_t to)
{
    float peak = 0;
    for (size_t i = from; i < std::min(to, capture.Left().size()); ++i)
        peak = std::max(peak, std::fabs(capture.Left()[i]));
    return peak;
}

// The installed LSP bundle's folder and its two binaries (plug-in, interface), from the search path.
bool FindLsp(const std::string& folders, std::string* bundle, std::string* binary, std::string* uiBinary)
{
    std::stringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':'))
    {
        const std::filesystem::path b = std::filesystem::path(folder) / "lsp-plugins.lv2";
        std::error_code e;
        if (!std::filesystem::exists(b / "comp_delay_mono.ttl", e))
            continue;
        for (const auto& f : std::filesystem::directory_iterator(b, e))
        {
            const std::string name = f.path().filename().string();
            if (name.rfind("lsp-plugins-lv2ui-", 0) == 0 && name.size() > 3 &&
                name.substr(name.size() - 3) == ".so")
                *uiBinary = name;
            else if (name.rfind("lsp-plugins-lv2-", 0) == 0 && name.size() > 3 &&
                     name.substr(name.size() - 3) == ".so")
                *binary = name;
        }
        *bundle = b.string();
        return !binary->empty() && !uiBinary->empty();
    }
    return false;
}

// A bundle in folder/lv2 that lists only the delay compensator and its interface, over the installed
// files (linked).
std::string MakeBundle(const std::string& folder, const std::string& lsp, const std::string& binary,
                       const std::string& uiBinary)
{
    const std::string lv2 = folder + "/lv2", bundle = lv2 + "/lsp-delay.lv2";
    std::filesystem::create_directories(bundle);
    for (const std::string& name : {std::string("comp_delay_mono.ttl"), binary, uiBinary})
        std::filesystem::create_symlink(lsp + "/" + name, bundle + "/" + name);
    std::ofstream(bundle + "/manifest.ttl") << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                               "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                                            << "<" << kPlugin << "> a lv2:Plugin ; lv2:binary <" << binary
                                            << "> ; rdfs:seeAlso <comp_delay_mono.ttl> .\n"
                                            << "<" << kInterface << "> a ui:X11UI ; lv2:binary <" << uiBinary
                                            << "> ; rdfs:seeAlso <comp_delay_mono.ttl> .\n";
    return lv2;
}

// The "parameters" of a saved preset (an XML property list): symbol and value.
std::map<std::string, double> PresetParameters(const std::string& path)
{
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, double> values;
    const size_t start = text.find("<key>parameters</key>");
    if (start == std::string::npos)
        return values;
    const size_t end = text.find("</dict>", start);
    size_t at = start + 1;
    for (;;)
    {
        const size_t key = text.find("<key>", at);
        if (key == std::string::npos || key > end)
            break;
        const size_t keyEnd = text.find("</key>", key);
        const size_t open = text.find('>', keyEnd + 6);
        const size_t close = text.find('<', open);
        if (keyEnd == std::string::npos || open == std::string::npos || close == std::string::npos)
            break;
        values[text.substr(key + 5, keyEnd - key - 5)] =
            std::atof(text.substr(open + 1, close - open - 1).c_str());
        at = close;
    }
    return values;
}

// Rewrites one of the preset's "parameters" in place (the file and its type stay); false when the
// preset does not hold it.
bool SetPresetParameter(const std::string& path, const std::string& symbol, double value)
{
    std::string text;
    {
        std::ifstream in(path);
        text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const size_t start = text.find("<key>parameters</key>");
    const size_t key = start == std::string::npos ? start : text.find("<key>" + symbol + "</key>", start);
    if (key == std::string::npos)
        return false;
    const size_t open = text.find('>', key + symbol.size() + 11);
    const size_t close = open == std::string::npos ? open : text.find('<', open);
    if (close == std::string::npos)
        return false;
    char number[64];
    std::snprintf(number, sizeof number, "%.9g", value);
    text.replace(open + 1, close - open - 1, number);
    std::fstream out(path, std::ios::in | std::ios::out);
    out << text;
    out.close();
    std::filesystem::resize_file(path, text.size());
    return PresetParameters(path).count(symbol) && PresetParameters(path).at(symbol) == value;
}

// lv2apply over the mono tone with the parameters; the output's peak (of 1.0), or -1.
double Lv2applyPeak(const std::string& lv2, const std::string& in, const std::string& out,
                    const std::map<std::string, double>& parameters)
{
    std::string command = "LV2_PATH='" + lv2 + "' lv2apply -i '" + in + "' -o '" + out + "'";
    for (const auto& [symbol, value] : parameters)
    {
        char number[64];
        std::snprintf(number, sizeof number, "%.9g", value);
        command += " -c " + symbol + " " + number;
    }
    command += std::string(" ") + kPlugin + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return -1;
    const std::vector<int16_t> samples = WaveSamples(out);
    if (samples.empty())
        return -1;
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak / 32767.0;
}

int Check(const char* binary, const char* lv2Folders, const char* png, const std::string& folder)
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed: the check is skipped\n");
        return 77;
    }
    if (std::system("command -v lv2apply >/dev/null 2>&1") != 0)
    {
        std::printf("lv2apply is not installed: the check is skipped\n");
        return 77;
    }
    std::string lsp, lspBinary, lspUi;
    if (!FindLsp(lv2Folders, &lsp, &lspBinary, &lspUi))
    {
        std::printf("the LSP plug-ins are not installed: the check is skipped\n");
        return 77;
    }
    if (!OpenXTestDisplay())
        return 77;
    const std::string lv2 = MakeBundle(folder, lsp, lspBinary, lspUi);
    // The plug-ins greet a first run of each version in a window of their own over everything: this
    // home has seen the installed one.
    const std::string version = lspBinary.substr(16, lspBinary.size() - 16 - 3);
    std::filesystem::create_directories(folder + "/.config/lsp-plugins");
    std::ofstream(folder + "/.config/lsp-plugins/lsp-plugins.cfg")
        << "lsp_plugins_version = \"" << version << "\"\n";
    const std::string config = folder + "/config", runtime = folder + "/runtime";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("LV2_PATH", lv2.c_str(), 1);
    setenv("VST_PATH", (folder + "/no-vst").c_str(), 1);
    jack_server::Server server(jackd, 44100, 256);
    if (!server.Ready())
        return Fail(-1, "the private JACK server did not come up");
    const std::string wave = folder + "/tone.wav", mono = folder + "/mono.wav";
    WriteSineWave(wave, 2, 3 * 44100, 16000);
    WriteSineWave(mono, 1, 3 * 44100, 16000);

    // The save dialog opens in the working folder: this check's own.
    const std::string program = std::filesystem::absolute(binary).string();
    if (chdir(folder.c_str()) != 0)
        return Fail(-1, "cannot enter the check's folder");
    pid_t child = StartZeph(program.c_str(), config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    jack_capture::Capture capture(30 * 44100);
    if (!capture.Ok() || !WaitUntil(40, [&] { return capture.Connect("Zeph"); }))
        return Fail(child, "the audio driver's ports (\"Zeph:out_1\") did not come up on the server");

    // 1. The unit, its interface embedded and drawn.
    std::pair<int, int> size{0, 0};
    for (int attempt = 0; attempt < 4 && size.first == 0; ++attempt)
    {
        if (!ChooseOnceOffered([&] { return ChooseFirstAudioUnit(w, 0.1); }))
            break;
        WaitUntil(20, [&] { return (size = EmbeddedInterface(w)).first > 0; });
    }
    if (size.first == 0)
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "no interface window was embedded at the unit window's content corner");
    }
    const auto drawn = [&]
    { return Colours(xtest::Grab(sDisplay, w), kLeft, kTop, kLeft + size.first, kTop + size.second) > 40; };
    if (!WaitUntil(20, drawn))
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the embedded interface drew nothing");
    }

    // 2. The Wet knob dragged 16 pixels down; the drag counts once the knob's picture has changed.
    auto knob = [&]
    {
        const xtest::Image now = xtest::Grab(sDisplay, w);
        std::vector<uint32_t> pixels;
        for (int y = kWetY - 20; y < kWetY + 20; ++y)
            for (int x = kWetX - 20; x < kWetX + 20; ++x)
                pixels.push_back(now.At(x, y));
        return pixels;
    };
    const std::vector<uint32_t> before = knob();
    bool moved = false;
    for (int attempt = 0; attempt < 3 && !moved; ++attempt)
    {
        xtest::Move(sDisplay, w, kWetX, kWetY);
        Sleep(0.3);
        xtest::Button(sDisplay, true);
        Sleep(0.3);
        for (int dy = 2; dy <= 16; dy += 2)
        {
            xtest::Move(sDisplay, w, kWetX, kWetY + dy);
            Sleep(0.05);
        }
        Sleep(0.3);
        xtest::Button(sDisplay, false);
        moved = WaitUntil(5, [&] { return knob() != before; });
    }
    if (!moved)
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the interface's Wet knob did not follow the drag");
    }

    // 3. Played through the driver and recorded from its outputs. The interface took the keyboard's
    // focus for its own window when clicked; a click on Zeph's window gives it back (what a window
    // manager's click-to-focus does, which the bare X server lacks).
    xtest::Click(sDisplay, w, 700, 600);
    XSetInputFocus(sDisplay, w, RevertToParent, CurrentTime);
    XSync(sDisplay, False);
    Sleep(0.3);
    capture.Record(true);
    xtest::Key(sDisplay, XK_space);
    size_t heard = 0;
    if (!WaitUntil(40,
                   [&]
                   {
                       const size_t n = capture.Frames();
                       for (size_t i = heard; i < std::min(n, capture.Left().size()); ++i)
                           if (std::fabs(capture.Left()[i]) > 0.02f)
                               return heard = i, true;
                       heard = std::min(n, capture.Left().size());
                       return false;
                   }))
        return Fail(child, "Space played nothing through the driver");
    if (!WaitUntil(40, [&] { return capture.Frames() > heard + 2 * 44100; }))
        return Fail(child, "the driver stopped sending");
    const float played = Peak(capture, heard + 4410, heard + 2 * 44100);

    // 4. The toolbar's Save button (the third item, under the interface) and the save dialog's default
    // name: the preset holds the unit's parameters.
    const int toolbarY = kTop + size.second + 2 + 12;
    xtest::Image image;
    bool dialog = false;
    for (int attempt = 0; attempt < 3 && !dialog; ++attempt)
    {
        xtest::Click(sDisplay, w, kLeft + 4 + 2 * 24 + 12, toolbarY);
        dialog = WaitFor(w, 20, FileDialogShown, &image);
    }
    if (!dialog)
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the toolbar's Save button showed no save dialog");
    }
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    std::string preset;
    const auto saved = [&]
    {
        std::error_code e;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, e);
             !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e))
            if (it->path().extension() == ".aupreset" && PresetParameters(it->path().string()).count("wet"))
                return preset = it->path().string(), true;
        return false;
    };
    if (!WaitUntil(20, saved))
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "no preset with the unit's parameters was saved");
    }
    xtest::Grab(sDisplay, w).SavePng(png);
    const std::map<std::string, double> parameters = PresetParameters(preset);
    const double expected = Lv2applyPeak(lv2, mono, folder + "/applied.wav", parameters);
    const double untouched = 16000.0 / 32767.0;
    std::printf("wet %.4f: played left peak %.4f, lv2apply %.4f, untouched %.4f\n", parameters.at("wet"),
                played, expected, untouched);
    if (expected < 0)
        return Fail(child, "lv2apply did not run the delay compensator over the tone");
    if (expected > untouched * 0.9)
        return Fail(child, "the dragged Wet knob did not lower the unit's wet gain");
    if (std::fabs(played - expected) > 0.01 + 0.02 * expected)
        return Fail(child, "what was played differs from lv2apply with the unit's parameters");

    // 5. The preset rewritten with Wet back at its first value (the file keeps its type) and renamed so
    // that it is the first row where the open dialog starts (the folder it was saved in, whose other
    // rows are the folders "cache", "config", "lv2" and "runtime"), then loaded with the toolbar's Load
    // button (the fourth item) and the dialog's Open button: the interface hears of the restored
    // parameters, so the knob shows its first picture again.
    if (!SetPresetParameter(preset, "wet", 1.0))
        return Fail(child, "the saved preset has no Wet value to rewrite");
    std::error_code renamed;
    std::filesystem::rename(
        preset, std::filesystem::path(preset).parent_path() / "Back to the first Wet.aupreset", renamed);
    if (renamed)
        return Fail(child, "the saved preset could not be renamed");
    dialog = false;
    for (int attempt = 0; attempt < 3 && !dialog; ++attempt)
    {
        xtest::Click(sDisplay, w, kLeft + 4 + 3 * 24 + 12, toolbarY);
        dialog = WaitFor(w, 20, FileDialogShown, &image);
    }
    if (!dialog)
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the toolbar's Load button showed no open dialog");
    }
    // The preset, the folder's only file of its type, is the list's first row.
    sFirstRowY = ListTop(image) + 10;
    if (!ClickUntil(
            w, kRowX, sFirstRowY, false, [&](const xtest::Image& i) { return RowChosen(i, 0); }, &image))
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the open dialog's row of the preset did not show chosen");
    }
    const auto [openX, openY] = DefaultButton(image);
    xtest::Click(sDisplay, w, openX, openY);
    if (!WaitUntil(20, [&] { return !FileDialogShown(xtest::Grab(sDisplay, w)); }))
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the open dialog did not close on its Open button");
    }
    if (!WaitUntil(10, [&] { return knob() == before; }))
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the interface's Wet knob did not show the loaded preset");
    }
    return QuitByCommandQ(child);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zeph_live_auview_check ZEPH_BINARY LV2_FOLDERS OUTPUT_PNG\n");
        return 2;
    }
    char pattern[] = "/tmp/zeph-live-auview-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const int result = Check(argv[1], argv[2], argv[3], pattern);
    std::filesystem::remove_all(pattern);
    if (sDisplay)
        XCloseDisplay(sDisplay);
    return result;
}
