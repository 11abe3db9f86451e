// Envelope files and the envelope editor's use of them: files written and read back by the format's
// rules, damaged files refused without touching the envelope, the presets folder's listing, a preset
// chosen from the editor's pop-up, and the editor's selection starting empty at every opening.

#include "editor/common/dialog_helpers.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_envfiles.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_envdialog.h"
#include "editor/shell/rur_ae.h"
#include "modal_script.h"
#include "platform/cf/CFString.h"
#include "platform/files/files.h"
#include "platform/graphics/port.h"
#include "platform/toolbox/Controls.h"
#include "shell_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

using Points = std::vector<std::pair<float, float>>;

Points PointsOf(const Envelope& e)
{
    Points out;
    for (const EnvelopeSegment& s : e.points)
        out.push_back({s.position, s.level});
    return out;
}

Envelope Shape(const Points& points)
{
    Envelope e;
    for (auto [position, level] : points)
        e.points.push_back(EnvelopeSegment{position, level});
    return e;
}

class EnvelopeFiles : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        std::filesystem::create_directories(mConfig + "/Zeph Envelopes");
        ASSERT_TRUE(FindEnvelopesFolder(&mVRef, &mDir));
    }
    std::string FolderPath() const { return mConfig + "/Zeph Envelopes"; }
    FSSpec Spec(const std::string& name) const
    {
        Str255 p{};
        p[0] = uint8_t(name.size());
        std::memcpy(p + 1, name.data(), name.size());
        FSSpec spec{};
        FSMakeFSSpec(mVRef, mDir, p, &spec);
        return spec;
    }
    // A file of the type holding exactly these bytes.
    void WriteBytes(const std::string& name, OSType type, const std::vector<uint8_t>& bytes) const
    {
        const FSSpec spec = Spec(name);
        ASSERT_EQ(FSpCreate(&spec, kEnvelopeCreator, type, 0), noErr);
        int16_t ref = 0;
        ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
        int32_t count = int32_t(bytes.size());
        ASSERT_EQ(FSWrite(ref, &count, bytes.data()), noErr);
        FSClose(ref);
    }
    std::vector<uint8_t> ReadBytes(const std::string& name) const
    {
        std::ifstream in(FolderPath() + "/" + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    int16_t Load(Envelope* e, const std::string& name, OSType type) const
    {
        StandardFileReply reply{};
        reply.sfGood = true;
        reply.sfType = type;
        reply.sfFile = Spec(name);
        return LoadEnvelope(e, reply);
    }
    int16_t mVRef = 0;
    int32_t mDir = 0;
};

// Big-endian 32-bit words of a file, built by hand.
void Put32(std::vector<uint8_t>& bytes, uint32_t v)
{
    for (int shift : {24, 16, 8, 0})
        bytes.push_back(uint8_t(v >> shift));
}
std::vector<uint8_t> Scaled(int16_t count, const std::vector<int32_t>& words)
{
    std::vector<uint8_t> bytes{uint8_t(uint16_t(count) >> 8), uint8_t(count)};
    for (int32_t w : words)
        Put32(bytes, uint32_t(w));
    return bytes;
}
std::vector<uint8_t> Floats(int16_t count, const std::vector<float>& values)
{
    std::vector<uint8_t> bytes{uint8_t(uint16_t(count) >> 8), uint8_t(count)};
    for (float v : values)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        Put32(bytes, w);
    }
    return bytes;
}

// A written file holds the count and each value times 100000 truncated (0.333333 -> 33333 = 0x8235,
// 0.5 -> 50000 = 0xC350, 1 -> 100000 = 0x186A0), and reads back as 0.33333. Writing over an existing
// file replaces it and leaves no other file in the folder.
TEST_F(EnvelopeFiles, WrittenFilesHoldTheScaledPointsAndReadBack)
{
    WriteBytes("Ramp", kEnvelopeFileType, Scaled(2, {0, 0, 100000, 100000}));
    const Envelope shape = Shape({{0, 0}, {0.333333f, 0.5f}, {1, 1}});
    ASSERT_EQ(WriteEnvelopeToFile(shape, Spec("Ramp")), noErr);
    EXPECT_EQ(ReadBytes("Ramp"),
              (std::vector<uint8_t>{0,    3, 0, 0,    0,    0, 0, 0,    0,    0, 0, 0,    0x82,
                                    0x35, 0, 0, 0xC3, 0x50, 0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0}));
    std::vector<std::string> names; // the file alone: its Finder information is kept without a sidecar
    for (const auto& entry : std::filesystem::directory_iterator(FolderPath()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ramp"}));
    Envelope e;
    ASSERT_EQ(Load(&e, "Ramp", kEnvelopeFileType), 0);
    EXPECT_EQ(PointsOf(e), (Points{{0, 0}, {0.33333f, 0.5f}, {1, 1}}));
    // The older form holds raw floats: 0.333333 comes back exactly.
    WriteBytes("Old", kOldEnvelopeFileType, Floats(3, {0, 1, 0.333333f, 0.25f, 1, 0}));
    ASSERT_EQ(Load(&e, "Old", kOldEnvelopeFileType), 0);
    EXPECT_EQ(PointsOf(e), (Points{{0, 1}, {0.333333f, 0.25f}, {1, 0}}));
    EXPECT_TRUE(AlertTitles().empty());
}

// Files that are no envelope: each load answers 1, says why, and the envelope keeps its points (a
// short file once left its count in the envelope with points unread).
TEST_F(EnvelopeFiles, DamagedFilesLeaveTheEnvelopeAsItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        OSType type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"count beyond the points", kEnvelopeFileType, Scaled(5, {0, 0, 100000, 100000})},
        {"no count", kEnvelopeFileType, {0}},
        {"negative count", kEnvelopeFileType, Scaled(-2, {0, 0, 100000, 100000})},
        {"one point", kEnvelopeFileType, Scaled(1, {0, 50000})},
        {"first not at 0", kEnvelopeFileType, Scaled(2, {10000, 0, 100000, 100000})},
        {"last not at 1", kEnvelopeFileType, Scaled(2, {0, 0, 90000, 100000})},
        {"out of order", kEnvelopeFileType, Scaled(4, {0, 0, 60000, 0, 40000, 0, 100000, 0})},
        {"level above 1", kEnvelopeFileType, Scaled(2, {0, 150000, 100000, 0})},
        {"negative level", kEnvelopeFileType, Scaled(2, {0, -1, 100000, 0})},
        {"not a number", kOldEnvelopeFileType, Floats(2, {0, nan, 1, 1})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        platform::alert::ClearRecordedAlerts();
        std::filesystem::remove(FolderPath() + "/Bad");
        WriteBytes("Bad", c.type, c.bytes);
        Envelope e = Shape({{0, 0.5f}, {1, 0.5f}});
        EXPECT_EQ(Load(&e, "Bad", c.type), 1);
        EXPECT_EQ(PointsOf(e), (Points{{0, 0.5f}, {1, 0.5f}}));
        EXPECT_EQ(AlertTitles().size(), 1u);
    }
}

// The presets are the 'env2' and 'envE' files directly in the envelopes folder: not other files, not
// files in a folder inside it.
TEST_F(EnvelopeFiles, PresetsAreTheEnvelopeFilesOfTheFolder)
{
    WriteBytes("Slow", kEnvelopeFileType, Scaled(2, {0, 0, 100000, 100000}));
    WriteBytes("Old one", kOldEnvelopeFileType, Floats(2, {0, 0, 1, 1}));
    WriteBytes("Notes", 0x54455854 /* 'TEXT' */, {1, 2, 3});
    std::filesystem::create_directories(FolderPath() + "/Zeph Envelopes");
    std::ofstream(FolderPath() + "/Zeph Envelopes/Inner") << "x";
    std::vector<std::pair<std::string, OSType>> found;
    for (const EnvelopePreset& p : FindEnvelopePresets())
        found.push_back({p.name, p.type});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::pair<std::string, OSType>>{{"Old one", kOldEnvelopeFileType},
                                                                  {"Slow", kEnvelopeFileType}}));
}

// The shipped presets, as the crossfade presets name them, with their points written out by hand:
// the block silent to the middle and full from there, the linear shapes a straight line, "Fast"
// 1 - (1 - x)^2 and "Slow" x^2 at every tenth (0.19 = 1 - 0.81 at 0.1, 0.01 = 0.1^2, ...).
const std::vector<std::pair<std::string, Points>>& ShippedPresets()
{
    static const std::vector<std::pair<std::string, Points>> presets = {
        {"XFade - Block", {{0, 0}, {0.5f, 0}, {0.5f, 1}, {1, 1}}},
        {"XFade - Linear Blend", {{0, 0}, {1, 1}}},
        {"Fade In - Linear", {{0, 0}, {1, 1}}},
        {"Fade In - Fast",
         {{0, 0},
          {0.1f, 0.19f},
          {0.2f, 0.36f},
          {0.3f, 0.51f},
          {0.4f, 0.64f},
          {0.5f, 0.75f},
          {0.6f, 0.84f},
          {0.7f, 0.91f},
          {0.8f, 0.96f},
          {0.9f, 0.99f},
          {1, 1}}},
        {"Fade In - Slow",
         {{0, 0},
          {0.1f, 0.01f},
          {0.2f, 0.04f},
          {0.3f, 0.09f},
          {0.4f, 0.16f},
          {0.5f, 0.25f},
          {0.6f, 0.36f},
          {0.7f, 0.49f},
          {0.8f, 0.64f},
          {0.9f, 0.81f},
          {1, 1}}},
    };
    return presets;
}

std::string ShippedFolder()
{
    return std::string(ZEPH_RESOURCES_DIR) + "/Zeph Envelopes";
}

// A first start (no envelopes folder yet) makes the folder and installs the five shipped shapes as
// 'env2' files that load with their points, so the editor's pop-up lists them; a second start
// installs nothing more.
TEST_F(EnvelopeFiles, TheShippedPresetsAreInstalledIntoANewFolder)
{
    std::filesystem::remove_all(FolderPath());
    EXPECT_EQ(APM_InstallEnvelopePresets(ShippedFolder().c_str()), 5);
    ASSERT_TRUE(std::filesystem::is_directory(FolderPath()));
    std::vector<std::pair<std::string, OSType>> listed;
    for (const EnvelopePreset& p : FindEnvelopePresets())
        listed.push_back({p.name, p.type});
    std::sort(listed.begin(), listed.end());
    std::vector<std::pair<std::string, OSType>> expected;
    for (const auto& [name, points] : ShippedPresets())
        expected.push_back({name, kEnvelopeFileType});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    for (const auto& [name, points] : ShippedPresets())
    {
        SCOPED_TRACE(name);
        Envelope e;
        ASSERT_EQ(LoadEnvelopePreset(&e, name.c_str()), 0);
        EXPECT_EQ(PointsOf(e), points);
    }
    EXPECT_EQ(APM_InstallEnvelopePresets(ShippedFolder().c_str()), 0);
    EXPECT_TRUE(AlertTitles().empty());
}

// A file the user keeps under a preset's name stays as it is, whatever it holds; only the missing
// names are installed.
TEST_F(EnvelopeFiles, InstallingNeverReplacesAUsersFile)
{
    const std::vector<uint8_t> mine = Scaled(3, {0, 0, 50000, 100000, 100000, 100000});
    WriteBytes("Fade In - Fast", kEnvelopeFileType, mine);
    WriteBytes("XFade - Block", 0x54455854 /* 'TEXT' */, {1, 2, 3});
    EXPECT_EQ(APM_InstallEnvelopePresets(ShippedFolder().c_str()), 3);
    EXPECT_EQ(ReadBytes("Fade In - Fast"), mine);
    EXPECT_EQ(ReadBytes("XFade - Block"), (std::vector<uint8_t>{1, 2, 3}));
    Envelope e;
    ASSERT_EQ(LoadEnvelopePreset(&e, "Fade In - Slow"), 0);
    EXPECT_EQ(PointsOf(e), ShippedPresets()[4].second);
}

// What cannot be installed is skipped without a word: a shipped file that is no envelope, a hidden
// file, and everything when a file holds the envelopes folder's name.
TEST_F(EnvelopeFiles, WhatCannotBeInstalledIsSkippedSilently)
{
    const std::string shipped = mPath + "/shipped";
    std::filesystem::create_directories(shipped);
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(shipped + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    put("Short", Scaled(5, {0, 0, 100000, 100000}));
    put("Backwards", Scaled(2, {100000, 0, 0, 100000}));
    put("._Ramp", {0, 0, 0, 0});
    put("Ramp", Scaled(2, {0, 0, 100000, 100000}));
    EXPECT_EQ(APM_InstallEnvelopePresets(shipped.c_str()), 1);
    std::vector<std::string> names;
    for (const EnvelopePreset& p : FindEnvelopePresets())
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Ramp"}));

    std::filesystem::remove_all(FolderPath());
    std::ofstream(FolderPath()) << "not a folder";
    EXPECT_EQ(APM_InstallEnvelopePresets(ShippedFolder().c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(FolderPath()));
    EXPECT_TRUE(AlertTitles().empty());
}

// A preset picked from the pop-up replaces the working shape and names the title, and OK keeps it.
TEST_F(EnvelopeFiles, APresetFromThePopupReplacesTheShape)
{
    WriteBytes("Dip", kEnvelopeFileType, Scaled(3, {0, 100000, 50000, 20000, 100000, 100000}));
    Envelope e = Shape({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    const size_t ran = PlayModal(
        {{"Shape",
          [](DialogRef d)
          {
              // Down past "Current Envelope" and the separator to the one file.
              const Rect box = GlobalItemBox(d, 9);
              const Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 10)};
              test::Drag(at, Point{int16_t(at.v + 18 + 8), at.h});
              return true;
          }},
         {"Shape:Dip",
          [&](DialogRef d)
          {
              test::Click(ItemCentre(d, 1));
              return true;
          }}},
        [&] { EXPECT_EQ(DoEnvelopeDialog(&e, "Shape", nullptr, 1000, false, false, false, 1, nullptr), 0); });
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(PointsOf(e), (Points{{0, 1}, {0.5f, 0.2f}, {1, 1}}));
}

// A preset whose file is named in any script shows that name in the pop-up (its third item, after
// "Current Envelope" and the separator) and titles the dialog with it: "Fondu é 日本" gives
// "Shape:Fondu é 日本". Both are read as the menu and the window keep their texts (UTF-8).
TEST_F(EnvelopeFiles, APresetsNameTitlesTheDialogWithItsOwnCharacters)
{
    const std::string name = "Fondu \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";
    WriteBytes(name, kEnvelopeFileType, Scaled(3, {0, 100000, 50000, 20000, 100000, 100000}));
    Envelope e = Shape({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    // Picks the one file from the pop-up while the dialog is titled "Shape", then reads the new title
    // and clicks OK.
    static std::string seen, item;
    static bool picked;
    seen.clear();
    item.clear();
    picked = false;
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(
        GetMainEventLoop(), 0.05, 0.05,
        [](EventLoopTimerRef, void*)
        {
            WindowRef front = FrontWindow();
            CFStringRef title = nullptr;
            if (!seen.empty() || !front || CopyWindowTitleAsCFString(front, &title) != noErr || !title)
                return;
            const std::string text = platform::cf::ToUTF8(title);
            CFRelease(title);
            DialogRef d = GetDialogFromWindow(front);
            if (text == "Shape" && !picked)
            {
                CFStringRef third = nullptr;
                if (CopyMenuItemTextAsCFString(GetMenuHandle(7799), 3, &third) == noErr && third)
                {
                    item = platform::cf::ToUTF8(third);
                    CFRelease(third);
                }
                const Rect box = GlobalItemBox(d, 9);
                const Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 10)};
                test::Drag(at, Point{int16_t(at.v + 18 + 8), at.h});
                picked = true;
            }
            else if (text.rfind("Shape:", 0) == 0)
            {
                seen = text;
                test::Click(ItemCentre(d, 1));
            }
        },
        nullptr, &timer);
    EXPECT_EQ(DoEnvelopeDialog(&e, "Shape", nullptr, 1000, false, false, false, 1, nullptr), 0);
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(item, name);
    EXPECT_EQ(seen, "Shape:" + name);
    EXPECT_EQ(PointsOf(e), (Points{{0, 1}, {0.5f, 0.2f}, {1, 1}}));
}

// The editor opens with no point selected, whatever was selected when it last closed: Delete then
// removes nothing, and OK keeps the middle point.
TEST_F(EnvelopeFiles, TheEditorOpensWithoutASelection)
{
    Envelope e = Shape({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    TheProcessing().envDialog.lastSegment = 1; // left from an earlier opening
    const size_t ran =
        PlayModal({{"Shape",
                    [](DialogRef d)
                    {
                        test::Type(0x33, 8);
                        test::Click(ItemCentre(d, 1));
                        return true;
                    }}},
                  [&] { DoEnvelopeDialog(&e, "Shape", nullptr, 1000, false, false, false, 1, nullptr); });
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(TheProcessing().envDialog.lastSegment, -10);
    EXPECT_EQ(PointsOf(e), (Points{{0, 0}, {0.5f, 0.5f}, {1, 1}}));
}

} // namespace

namespace
{

// The -100 % to +100 % scale (the meter calibration's): the scale strip runs from 4 to 36 pixels right
// of the box's (item 3's) left edge b, its axis at b + 35 and its ticks from b + 31; the two columns
// before the ticks (b + 29, b + 30) keep the strip's colour (the first table colour with no document
// open) on every row, so no label runs into a tick or the axis. The top label ("+100%", the widest,
// its baseline 10 rows below the strip's top at b.top + 4) and the bottom one ("-100%", its baseline
// 5 rows above the strip's bottom) are still drawn left of them.
TEST_F(EnvelopeFiles, TheScaleLabelsStandClearOfTheAxis)
{
    Envelope e = Shape({{0, 0.5f}, {1, 0.5f}});
    const RGBColor& strip = waveColor[0];
    const RGBColor& back = waveColor[ThePreferences().lastBackColor];
    const auto is = [](const platform::graphics::Pixel& p, const RGBColor& c)
    { return p.r == c.red >> 8 && p.g == c.green >> 8 && p.b == c.blue >> 8; };
    int gapInked = -1, topInk = 0, bottomInk = 0;
    PlayModal(
        {{"Meter Calibration",
          [&](DialogRef d)
          {
              // The dialog's own pixels, in its local coordinates, as the item's box is given.
              Rect b;
              GetDialogItem(d, 3, nullptr, nullptr, &b);
              cairo_surface_t* port = platform::graphics::PortSurface(GetWindowPort(GetDialogWindow(d)));
              const auto at = [&](int h, int v) { return platform::graphics::ReadPixel(port, h, v); };
              const int top = b.top + 4, bottom = b.bottom - 4;
              gapInked = 0;
              for (int v = top; v < bottom; ++v)
                  for (int h : {b.left + 29, b.left + 30})
                      gapInked += !is(at(h, v), strip);
              auto ink = [&](int baseline)
              {
                  int n = 0;
                  for (int v = baseline - 8; v <= baseline; ++v)
                      for (int h = b.left + 1; h < b.left + 29; ++h)
                          n += !is(at(h, v), strip) && !is(at(h, v), back);
                  return n;
              };
              topInk = ink(top + 10);
              bottomInk = ink(bottom - 5);
              test::Click(ItemCentre(d, 2));
              return true;
          }}},
        [&] { DoEnvelopeDialog(&e, "Meter Calibration", nullptr, 1000, false, false, false, 2, nullptr); });
    EXPECT_EQ(gapInked, 0);
    EXPECT_GT(topInk, 20);
    EXPECT_GT(bottomInk, 20);
}

// With the waveform asked for, the front document's selection is drawn behind the curve, each column
// from its lowest to its highest sample around the box's middle (v = 134, 116 pixels to full scale).
// The column at h = 250 (x = 200 of 392) covers frames 20408 to 20510 of 40000, whose samples (i x 7,
// wrapped to 16 bits) run from 11784 to about 12435 (0.36 to 0.38 of full scale): drawn from v = 89
// to 92. Shaped by an envelope at level 0 the waveform flattens to the middle line, and not asked for
// it is not drawn: v = 91 then shows the box's background colour.
TEST_F(EnvelopeFiles, TheSelectionIsDrawnBehindTheCurveWhenAskedFor)
{
    DialogHelpersInit();
    InstallAEHandlers();
    OpenMonoAIFF(mPath + "/saw.aif", 40000); // sample i is i x 7, wrapping through full scale
    ASSERT_EQ(numRURWin, 1);
    struct Case
    {
        Boolean show, shape;
        bool waveShown;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "show " << int(c.show) << ", shape " << int(c.shape));
        Envelope e = Shape({{0, 0}, {1, 0}});
        platform::graphics::Pixel pixel{};
        PlayModal(
            {{"Shape",
              [&](DialogRef d)
              {
                  Rect content;
                  GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
                  pixel = test::ScreenPixel(Point{int16_t(content.top + 91), int16_t(content.left + 250)});
                  test::Click(ItemCentre(d, 2));
                  return true;
              }}},
            [&] { DoEnvelopeDialog(&e, "Shape", nullptr, 1000, false, c.show, c.shape, 1, nullptr); });
        const RGBColor expected =
            waveColor[c.waveShown ? ThePreferences().lastWaveColor : ThePreferences().lastBackColor];
        EXPECT_EQ(pixel.r, expected.red >> 8);
        EXPECT_EQ(pixel.g, expected.green >> 8);
        EXPECT_EQ(pixel.b, expected.blue >> 8);
    }
}

} // namespace
