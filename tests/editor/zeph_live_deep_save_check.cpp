// 24-bit compressed files saved by Save As with only the file type changed, in the real Zeph
// application under the live backend, by real pointer and key input through the XTest extension: a
// 24-bit ALAC movie (.m4a, 48 kHz), a 24-bit ALAC in a Core Audio file (.caf, 44.1 kHz) and a 24-bit
// FLAC (96 kHz), made by ffmpeg from white noise (every low bit in use). Each is opened from the command
// line in a Zeph of its own; File > Save As… must propose 24 bits; the File Type pop-up is set to WAVE
// or AIFF and Return pressed, the name left as proposed (its extension follows the type). The saved
// file must be 24-bit PCM whose samples equal ffmpeg's 24-bit decoding of the source exactly. Then
// Command-Q (Control-Q) must quit with 0.
// The save dialog's items and the pop-up's menu are found in the program's record of its dialogs and
// menus (ZEPH_DIALOG_LAYOUT); every wait polls that record, the screen or the file. On a failure the
// screen is saved as deep-save-failed.png in the check's temporary folder, which is then kept.
// Exits 77 (skipped) when no display can be opened, it has no XTest, or ffmpeg is missing.
//   zeph_live_deep_save_check ZEPH_BINARY

#include "tests/editor/live_check.h"
#include "tests/editor/live_records.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

// The File menu: its title near x = 81, "Save As…" its seventh row.
constexpr int kFileTitleX = 81, kSaveAsRow = 133;
const char* const kFileTypes[] = {"AIFF",       "Sound Designer II",
                                  "WAVE",       "QuickTime Movie",
                                  "Raw Audio",  "System 7 Sound",
                                  "Sonic AIFF", "PARIS",
                                  "JAM Image",  ".au",
                                  "MP3"};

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

// What ffmpeg decodes from a file as 32-bit samples (a 24-bit sample in the top three bytes).
std::vector<int32_t> Decoded(const std::string& path)
{
    const std::string raw = Output("ffmpeg -nostdin -v error -i '" + path + "' -f s32le -acodec pcm_s32le -");
    std::vector<int32_t> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

// The size of a file once it has stayed the same for a second, or -1 when none came within `seconds`.
long SteadySize(const std::string& path, double seconds)
{
    long last = -1;
    for (double waited = 0; waited < seconds; waited += 1)
    {
        std::error_code e;
        const long size = long(fs::file_size(path, e));
        if (!e && size > 0 && size == last)
            return size;
        last = e ? -1 : size;
        Sleep(1);
    }
    return -1;
}

bool IsFileType(const std::string& text)
{
    for (const char* t : kFileTypes)
        if (text == t)
            return true;
    return false;
}

struct Case
{
    const char* source; // made by `make` in the check's folder
    const char* make;
    const char* type;  // chosen in the File Type pop-up
    const char* saved; // the name the save then takes
    const char* codec; // what ffprobe calls the saved samples
};

class DeepSave
{
public:
    DeepSave(const char* binary, std::string folder, const Case& c)
        : mBinary(binary), mFolder(std::move(folder)), mCase(c),
          mLayout(mFolder + "/layout-" + c.source + ".txt")
    {
    }
    std::string Run();
    pid_t Child() const { return mChild; }
    Window Shown() const { return mWindow; }

private:
    std::string ChooseType(const Record& dialog);

    const char* mBinary;
    std::string mFolder;
    Case mCase;
    std::string mLayout;
    pid_t mChild = -1;
    Window mWindow = 0;
};

// Presses on the File Type pop-up, finds its open menu in the record, moves onto the type's row and
// releases there, until the pop-up's menu has opened once and the row was reached.
std::string DeepSave::ChooseType(const Record& dialog)
{
    const RecordedItem* popup = nullptr;
    for (const RecordedItem& i : dialog.items)
        if (i.kind == "popup" && IsFileType(i.text))
            popup = &i;
    if (!popup)
        return "the save dialog shows no File Type pop-up";
    const int px = dialog.left + (popup->left + popup->right) / 2,
              py = dialog.top + (popup->top + popup->bottom) / 2;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const size_t seen = ReadRecords(mLayout).size();
        xtest::Move(sDisplay, mWindow, px, py);
        Sleep(0.1);
        xtest::Button(sDisplay, true);
        Record menu;
        const bool open =
            WaitUntil(20,
                      [&]
                      {
                          const std::vector<Record> records = ReadRecords(mLayout);
                          for (size_t i = records.size(); i > seen; --i)
                              if (records[i - 1].kind == "menu" && records[i - 1].ItemReading(mCase.type))
                              {
                                  menu = records[i - 1];
                                  return true;
                              }
                          return false;
                      });
        if (!open)
        {
            xtest::Button(sDisplay, false);
            Sleep(0.5);
            continue;
        }
        const RecordedItem* row = menu.ItemReading(mCase.type);
        const int x = menu.left + 40, y = menu.top + (row->top + row->bottom) / 2;
        if (!WaitForMenuRow(mWindow, menu.left + 10, menu.left + 60, y))
        {
            xtest::Button(sDisplay, false);
            return "the File Type pop-up's menu was recorded open but never drawn";
        }
        for (int i = 1; i <= 8; ++i)
        {
            xtest::Move(sDisplay, mWindow, px + (x - px) * i / 8, py + (y - py) * i / 8);
            Sleep(0.05);
        }
        const bool lit = WaitForItemHighlighted(mWindow, menu.left + 10, menu.left + 60, y, 20);
        xtest::Button(sDisplay, false);
        if (!lit)
            return std::string("the File Type pop-up's row \"") + mCase.type + "\" did not show chosen";
        WaitUntil(
            10,
            [&] { return !MenuRowShown(GrabMenuRow(mWindow, y), menu.left + 10, menu.left + 60, y); });
        return {};
    }
    return "the File Type pop-up's menu did not open";
}

std::string DeepSave::Run()
{
    const std::string source = mFolder + "/" + mCase.source;
    if (std::system(("cd '" + mFolder + "' && " + mCase.make + " 2>/dev/null").c_str()) != 0)
        return std::string("ffmpeg could not make ") + mCase.source;
    const std::string probe =
        Output("ffprobe -v error -show_entries stream=bits_per_raw_sample -of default=nw=1 '" + source + "'");
    if (probe.find("bits_per_raw_sample=24") == std::string::npos)
        return std::string(mCase.source) + " is not 24-bit: " + probe;
    setenv("ZEPH_DIALOG_LAYOUT", mLayout.c_str(), 1);
    mChild = StartZeph(mBinary, mFolder + "/config", source.c_str());
    if (!(mWindow = WaitForZephWindow()))
        return "Zeph's window did not appear";
    if (!WaitForDocumentShown(&mWindow))
        return "the document window did not show";
    Record dialog;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt)
    {
        const size_t seen = ReadRecords(mLayout).size();
        ChooseMenuItem(mWindow, kFileTitleX, kSaveAsRow);
        shown = WaitUntil(30,
                          [&]
                          {
                              const std::vector<Record> records = ReadRecords(mLayout);
                              for (size_t i = records.size(); i > seen; --i)
                                  if (records[i - 1].kind == "dialog" && records[i - 1].ItemOfKind("edit"))
                                  {
                                      dialog = records[i - 1];
                                      return true;
                                  }
                              return false;
                          });
    }
    if (!shown)
        return "File > Save As… showed no save dialog";
    // The depth proposed: the bit depth pop-up shows 24.
    bool deep = false;
    std::string popups;
    for (const RecordedItem& i : dialog.items)
        if (i.kind == "popup")
        {
            popups += " \"" + i.text + "\"";
            deep = deep || i.text == "24";
        }
    if (!deep)
        return "Save As does not propose 24 bits; its pop-ups read" + popups;
    std::printf("%s: Save As proposes%s\n", mCase.source, popups.c_str());
    if (auto e = ChooseType(dialog); !e.empty())
        return e;
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    const std::string saved = mFolder + "/" + mCase.saved;
    if (SteadySize(saved, 120) < 1000)
        return std::string("Save As did not write ") + mCase.saved;
    const std::string codec =
        Output("ffprobe -v error -show_entries stream=codec_name -of default=nw=1 '" + saved + "'");
    if (codec.find(std::string("codec_name=") + mCase.codec) == std::string::npos)
        return std::string(mCase.saved) + " is not " + mCase.codec + ": " + codec;
    const std::vector<int32_t> want = Decoded(source), got = Decoded(saved);
    if (want.empty() || want.size() != got.size())
        return std::string(mCase.saved) + " holds " + std::to_string(got.size()) + " samples, " +
               mCase.source + " " + std::to_string(want.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && differ++ == 0)
            first = i;
    if (differ)
        return std::string(mCase.saved) + " differs from ffmpeg's 24-bit decoding of " + mCase.source +
               " in " + std::to_string(differ) + " samples, first at " + std::to_string(first) + ": " +
               std::to_string(got[first] >> 8) + " for " + std::to_string(want[first] >> 8);
    std::printf("%s saved as %s: %zu 24-bit samples as ffmpeg decodes the source\n", mCase.source,
                mCase.saved, want.size());
    const int quit = QuitByCommandQ(mChild);
    mChild = -1;
    return quit == 0 ? std::string() : "Zeph did not quit with 0 after the save";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_live_deep_save_check ZEPH_BINARY\n");
        return 2;
    }
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0 ||
        std::system("ffprobe -version >/dev/null 2>&1") != 0)
        return std::fprintf(stderr, "no ffmpeg: skipped\n"), 77;
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-deep-save-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    fs::create_directories(std::string(pattern) + "/config");
    // No plug-ins to scan: a scan that runs out of time on a busy machine reports it in an alert, which
    // would take the keys meant for the save dialog.
    fs::create_directories(std::string(pattern) + "/no-plug-ins");
    setenv("VST_PATH", (std::string(pattern) + "/no-plug-ins").c_str(), 1);
    setenv("LV2_PATH", (std::string(pattern) + "/no-plug-ins").c_str(), 1);
    const Case cases[] = {
        {"alac24.m4a",
         "ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=a=0.5:r=48000:d=1.5:s=7 -ac 2 -c:a alac "
         "-sample_fmt s32p "
         "alac24.m4a",
         "WAVE", "alac24.wav", "pcm_s24le"},
        {"alac24.caf",
         "ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=a=0.5:r=44100:d=1.5:s=8 -ac 2 -c:a alac "
         "-sample_fmt s32p "
         "alac24.caf",
         "AIFF", "alac24.aif", "pcm_s24be"},
        {"flac24.flac",
         "ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=a=0.5:r=96000:d=1.5:s=9 -ac 2 -c:a flac "
         "-sample_fmt s32 "
         "flac24.flac",
         "WAVE", "flac24.wav", "pcm_s24le"},
    };
    for (const Case& c : cases)
    {
        DeepSave save(argv[1], pattern, c);
        const std::string wrong = save.Run();
        if (!wrong.empty())
        {
            if (save.Shown())
                xtest::Grab(sDisplay, save.Shown()).SavePng(std::string(pattern) + "/deep-save-failed.png");
            std::fprintf(stderr, "%s: %s\nthe screen is in %s/deep-save-failed.png\n", c.source,
                         wrong.c_str(), pattern);
            return Fail(save.Child(), "a 24-bit compressed file was not saved with its 24-bit samples");
        }
    }
    fs::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
