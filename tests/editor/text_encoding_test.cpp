// Every text of Zeph's resources reaches the screen as it was written: the resource files are UTF-8,
// and a Pascal string read back from a dialog holds the same characters in Mac Roman. The Transport's
// meter scale draws its "-∞" label as the same characters drawn from a known Mac Roman string.

#include "editor/common/dialog_helpers.h"
#include "editor/documents/rur_sm.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_transport_window.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/graphics/port.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"
#include "shell_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// One quoted text of a resource line: the line's first word and the text between its first two quotes.
struct Quoted
{
    std::string kind, text;
};

std::vector<Quoted> QuotedLines(const std::string& file)
{
    std::vector<Quoted> out;
    size_t at = 0;
    while (at < file.size())
    {
        size_t end = file.find('\n', at);
        if (end == std::string::npos)
            end = file.size();
        const std::string line = file.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t open = line.find('"'), close = line.find('"', open + 1);
        const std::string kind = line.substr(0, line.find(' '));
        out.push_back({kind, open == std::string::npos || close == std::string::npos
                                 ? std::string()
                                 : line.substr(open + 1, close - open - 1)});
    }
    return out;
}

bool NonASCII(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return true;
    return false;
}

std::string UTF8Of(CFStringRef s)
{
    if (!s)
        return "(none)";
    std::string text = platform::cf::ToUTF8(s);
    CFRelease(s);
    return text;
}

std::string ItemText(DialogRef d, DialogItemIndex item, const std::string& kind)
{
    ControlRef c = nullptr;
    if (GetDialogItemAsControl(d, item, &c) != noErr || !c)
        return "(no control)";
    CFStringRef s = nullptr;
    if (kind == "static" || kind == "edit")
    {
        if (GetControlData(c, 0, kControlStaticTextCFStringTag, sizeof s, &s, nullptr) != noErr)
            return "(no text)";
    }
    else if (CopyControlTitleAsCFString(c, &s) != noErr)
        return "(no title)";
    return UTF8Of(s);
}

class TextEncodingTest : public DialogFixture
{
};

// Every dialog's title and the texts of its items, read back from the dialog the Dialog Manager made
// from the resources, equal the resource files' own UTF-8 text ("Calibration…" stays "Calibration…",
// not "Calibration,Ä¶"). Texts with ParamText markers are filled in by the caller and skipped.
TEST_F(TextEncodingTest, DialogTitlesAndItemsReadBackAsWritten)
{
    int nonASCII = 0;
    for (const auto& file : std::filesystem::directory_iterator(std::string(ZEPH_RESOURCES_DIR) + "/DLOG"))
    {
        const int16_t id = int16_t(std::stoi(file.path().stem().string()));
        const std::string dlog = Slurp(file.path());
        const std::vector<Quoted> header = QuotedLines(dlog);
        // The template names its item list ("items N").
        const size_t itemsAt = dlog.find("\nitems ");
        ASSERT_NE(itemsAt, std::string::npos) << file.path();
        const int16_t ditl = int16_t(std::stoi(dlog.substr(itemsAt + 7)));
        const std::vector<Quoted> lines =
            QuotedLines(Slurp(std::string(ZEPH_RESOURCES_DIR) + "/DITL/" + std::to_string(ditl) + ".txt"));
        DialogRef d = GetNewDialog(id, nullptr, WindowRef(-1));
        ASSERT_NE(d, nullptr) << "dialog " << id;
        for (const Quoted& q : header)
            if (q.kind == "title")
            {
                CFStringRef t = nullptr;
                CopyWindowTitleAsCFString(GetDialogWindow(d), &t);
                EXPECT_EQ(UTF8Of(t), q.text) << "title of dialog " << id;
                nonASCII += NonASCII(q.text);
            }
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const Quoted& q = lines[i];
            if (q.kind == "user" || q.kind == "list" || q.kind == "popup" ||
                q.text.find('^') != std::string::npos)
                continue;
            EXPECT_EQ(ItemText(d, DialogItemIndex(i + 1), q.kind), q.text)
                << "dialog " << id << " item " << i + 1;
            nonASCII += NonASCII(q.text);
        }
        DisposeDialog(d);
    }
    // The resources hold such texts ("Choose…", "Calibration…", "Exporting regions…"): the loop saw them.
    EXPECT_GE(nonASCII, 3);
}

// The batch run's progress window (dialog 562) names the file it processes in item 3, a line 332
// pixels wide (14 to 346) in the system font: a long UTF-8 name, with characters that have no Mac Roman
// form, shows whole when it fits, else shortened in its middle with one ellipsis, its start and its end
// (the take, the extension and the run's count) kept.
TEST_F(TextEncodingTest, TheProgressWindowShowsAFileNameWholeOrShortenedInItsMiddle)
{
    std::string name = "録音";
    for (int i = 0; i < 10; ++i)
        name += " Größenänderung 録音";
    name += " take 2.aif (1 of 3)";
    ASSERT_GT(name.size(), 200u);
    for (const std::string& given : {std::string("録音 take 1.aif (2 of 3)"), name})
    {
        SCOPED_TRACE(given);
        StatusDialog progress(562);
        progress.Show(given.c_str());
        DialogRef d = GetDialogFromWindow(FrontWindow());
        ASSERT_NE(d, nullptr);
        const std::string shown = ItemText(d, 3, "static");
        CFStringRef text = platform::cf::MakeStringFromUTF8(shown);
        Point size{0, 0};
        int16_t baseline = 0;
        GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &size, &baseline);
        CFRelease(text);
        EXPECT_LE(size.h, 332) << shown;
        if (given.size() < 40)
        {
            EXPECT_EQ(shown, given);
            continue;
        }
        EXPECT_EQ(shown.rfind("録音 Größen", 0), 0u) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 19), "take 2.aif (1 of 3)") << shown;
        const size_t ellipsis = shown.find("…");
        ASSERT_NE(ellipsis, std::string::npos) << shown;
        EXPECT_EQ(shown.find("…", ellipsis + 1), std::string::npos) << shown;
    }
}

// A Pascal string read from a dialog item is Mac Roman: "…" is the single byte 0xC9 of the Mac Roman
// table, whether the text came from the resource or from ParamText's own Mac Roman bytes.
TEST_F(TextEncodingTest, PascalStringsOfDialogItemsAreMacRoman)
{
    // Export Regions' progress window (dialog 560): item 1 is "Exporting regions…".
    DialogRef d = GetNewDialog(560, nullptr, WindowRef(-1));
    ASSERT_NE(d, nullptr);
    Handle h = nullptr;
    GetDialogItem(d, 1, nullptr, &h, nullptr);
    Str255 text;
    GetDialogItemText(h, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Exporting regions\xC9");
    DisposeDialog(d);

    // The one-value dialog (536) shows ParamText's ^1 as its prompt: Mac Roman "Sample rate \xB1 5%"
    // (0xB1 is "±") shows as UTF-8 "±".
    const unsigned char prompt[] = "\x10"
                                   "Sample rate \xB1 5%";
    ParamText(nullptr, prompt, nullptr, nullptr);
    d = GetNewDialog(536, nullptr, WindowRef(-1));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ItemText(d, 3, "static"), "Sample rate \xC2\xB1 5%");
    GetDialogItem(d, 3, nullptr, &h, nullptr);
    GetDialogItemText(h, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Sample rate \xB1 5%");
    DisposeDialog(d);
    ParamText(nullptr, nullptr, nullptr, nullptr);
}

// Every menu's items read back as the menu resource writes them.
TEST_F(TextEncodingTest, MenuItemsReadBackAsWritten)
{
    int nonASCII = 0;
    for (const auto& file : std::filesystem::directory_iterator(std::string(ZEPH_RESOURCES_DIR) + "/MENU"))
    {
        const int16_t id = int16_t(std::stoi(file.path().stem().string()));
        MenuRef menu = GetMenu(id);
        ASSERT_NE(menu, nullptr) << "menu " << id;
        MenuItemIndex item = 0;
        for (const Quoted& q : QuotedLines(Slurp(file.path())))
        {
            if (q.kind == "separator")
                ++item;
            if (q.kind != "item")
                continue;
            CFStringRef s = nullptr;
            CopyMenuItemTextAsCFString(menu, ++item, &s);
            EXPECT_EQ(UTF8Of(s), q.text) << "menu " << id << " item " << item;
            nonASCII += NonASCII(q.text);
        }
    }
    EXPECT_GE(nonASCII, 10);
}

class MeterScaleTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ThePreferences().gShowTransport = 1;
        ThePreferences().gTransportLength = 600;
        ThePreferences().gTransportPosition = Point{300, 20};
        ThePreferences().gAppMetersPref = 0;
        ASSERT_TRUE(WT_Initialize(false));
        ShowWindow(ThePlayback().transport.gTransport);
    }
    void TearDown() override
    {
        WT_Kill();
        if (ThePlayback().transport.gTransport)
            DisposeWindow(ThePlayback().transport.gTransport);
        ThePlayback().transport.gTransport = nullptr;
        ShellFixture::TearDown();
    }
    // The pixels of the rectangle in the Transport's port.
    static std::vector<uint32_t> Pixels(const Rect& r)
    {
        std::vector<uint32_t> out;
        cairo_surface_t* surface =
            platform::graphics::PortSurface(GetWindowPort(ThePlayback().transport.gTransport));
        cairo_surface_flush(surface);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
            {
                const auto p = platform::graphics::ReadPixel(surface, x, y);
                out.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            }
        return out;
    }
    static void Erase(const Rect& r)
    {
        SetPort(GetWindowPort(ThePlayback().transport.gTransport));
        BackColor(whiteColor);
        EraseRect(&r);
    }
};

// The label at the scale's left end is "-∞": the hyphen and the infinity sign, 0xB0 in the Mac Roman
// table, in the scale's grey (4369 in the default meter style) and small application font. Drawn from
// a UTF-8 literal read as Mac Roman it came out as "-,àû".
TEST_F(MeterScaleTest, TheLowestLabelIsMinusInfinity)
{
    const int16_t L = ThePlayback().meters.meterDestinationR.left,
                  y = int16_t(ThePlayback().meters.meterDestinationR.top - 7);
    // The label's place: from its pen position to past where two glyphs end, above and below the baseline.
    const Rect box{int16_t(std::max(0, y - 11)), int16_t(L - 8), int16_t(y + 4), int16_t(L + 14)};
    Erase(box);
    WT_DrawCalibration();
    const std::vector<uint32_t> drawn = Pixels(box);

    Erase(box);
    SetPort(GetWindowPort(ThePlayback().transport.gTransport));
    const RGBColor grey{4369, 4369, 4369};
    RGBForeColor(&grey);
    TextFont(applFont);
    TextSize(9);
    MoveTo(int16_t(L - 7), y);
    DrawString(reinterpret_cast<const unsigned char*>("\x02-\xB0"));
    ForeColor(blackColor);
    const std::vector<uint32_t> expected = Pixels(box);

    EXPECT_NE(std::count(expected.begin(), expected.end(), 0xFFFFFFu), long(expected.size()))
        << "the reference drew nothing inside the box";
    EXPECT_EQ(drawn, expected);
}

// The scale drawn for the Sound Manager (as at start-up, before the driver is chosen) and then again
// for the driver shows "-4" at 0.4 of the scale alone, as a "-4" drawn by hand on an erased place: the
// earlier drawing does not show under it.
TEST_F(MeterScaleTest, TheScaleDrawnAgainForAnotherOutputShowsOnlyItsOwnLabels)
{
    const int16_t W =
        int16_t(ThePlayback().meters.meterDestinationR.right - ThePlayback().meters.meterDestinationR.left);
    const int16_t x = int16_t(ThePlayback().meters.meterDestinationR.right - 10 - 0.4 * W),
                  y = int16_t(ThePlayback().meters.meterDestinationR.top - 7);
    const Rect box{int16_t(std::max(0, y - 11)), int16_t(x - 2), int16_t(y + 3), int16_t(x + 16)};
    const int32_t savedDevice = gSoundOutputDevice;
    gSoundOutputDevice = 0;
    WT_DrawCalibration();
    gSoundOutputDevice = kOutputDeviceDriver;
    WT_DrawCalibration();
    const std::vector<uint32_t> drawn = Pixels(box);
    gSoundOutputDevice = savedDevice;

    Erase(box);
    SetPort(GetWindowPort(ThePlayback().transport.gTransport));
    const RGBColor grey{4369, 4369, 4369};
    RGBForeColor(&grey);
    TextFont(applFont);
    TextSize(9);
    MoveTo(x, y);
    DrawString(reinterpret_cast<const unsigned char*>("\x02-4"));
    ForeColor(blackColor);
    const std::vector<uint32_t> expected = Pixels(box);

    EXPECT_NE(std::count(expected.begin(), expected.end(), 0xFFFFFFu), long(expected.size()))
        << "the reference drew nothing inside the box";
    EXPECT_EQ(drawn, expected);
}

// Both outputs light the bars in proportion to the peak amplitude, so each label names the level where
// it stands, k of the width left of 0 dB: 20 log10(1 - k) is -1.94, -4.44, -7.96 and -13.98 dB for
// k = 0.2, 0.4, 0.6, 0.8 (a -6.02 dB sine lights half the bar, just short of the "-4"). The Sound
// Manager's scale read "-5" at 0.4 while the driver's read "-4". Each label is compared with the same
// text drawn by hand on an erased place.
TEST_F(MeterScaleTest, EitherOutputLabelsTheScaleByTheLevelsItShows)
{
    const int16_t W =
        int16_t(ThePlayback().meters.meterDestinationR.right - ThePlayback().meters.meterDestinationR.left);
    const int16_t y = int16_t(ThePlayback().meters.meterDestinationR.top - 7);
    const struct
    {
        double k;
        const char* text; // length-prefixed
    } labels[] = {{0.2, "\x02-2"}, {0.4, "\x02-4"}, {0.6, "\x02-8"}, {0.8, "\x03-14"}};
    const int32_t savedDevice = gSoundOutputDevice;
    for (const int32_t device : {int32_t(0), int32_t(kOutputDeviceDriver)})
        for (const auto& l : labels)
        {
            SCOPED_TRACE(std::string(device == 0 ? "Sound Manager " : "driver ") + (l.text + 1));
            const int16_t x = int16_t(ThePlayback().meters.meterDestinationR.right - 10 - l.k * W);
            const Rect box{int16_t(std::max(0, y - 11)), int16_t(x - 2), int16_t(y + 3), int16_t(x + 16)};
            Erase(box);
            gSoundOutputDevice = device;
            WT_DrawCalibration();
            const std::vector<uint32_t> drawn = Pixels(box);

            Erase(box);
            SetPort(GetWindowPort(ThePlayback().transport.gTransport));
            const RGBColor grey{4369, 4369, 4369};
            RGBForeColor(&grey);
            TextFont(applFont);
            TextSize(9);
            MoveTo(x, y);
            DrawString(reinterpret_cast<const unsigned char*>(l.text));
            ForeColor(blackColor);
            EXPECT_EQ(drawn, Pixels(box));
        }
    gSoundOutputDevice = savedDevice;
}

} // namespace
