// The preferences hub, opened from the application menu, and the settings dialogs it opens, driven
// by clicks, drags on pop-ups and typing: each shows the current settings, takes the changes, and
// Save & Close writes them to the preferences file, which reads back equal.

#include "shell_fixture.h"

#include "editor/apm_blend.h"
#include "editor/dialog_helpers.h"
#include "editor/dialog_utils.h"
#include "editor/rur_ae.h"
#include "editor/rur_dispatch.h"
#include "editor/rur_dither.h"
#include "editor/rur_envdialog.h"
#include "editor/rur_prefsdialogs.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Events.h"

#include <functional>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

// A script: each step runs on a timer firing once the window in front has the step's title. A step
// that reads results returns false until the modal loop has taken its input (tried again at the next
// firing, at most 100 times).
struct Step
{
    std::string title;
    std::function<bool(DialogRef)> run;
};
std::vector<Step> sSteps;
size_t sNextStep = 0;
int sTries = 0;

std::string WindowTitle(WindowRef window)
{
    Str255 title{};
    if (window)
        GetWTitle(window, title);
    return std::string(reinterpret_cast<char*>(title + 1), title[0]);
}

void RunStep(EventLoopTimerRef timer, void*)
{
    WindowRef front = FrontWindow();
    if (!front || sNextStep >= sSteps.size() || WindowTitle(front) != sSteps[sNextStep].title)
        return;
    if (sSteps[sNextStep].run(GetDialogFromWindow(front)) || ++sTries >= 100)
    {
        ++sNextStep;
        sTries = 0;
    }
    if (sNextStep >= sSteps.size())
        RemoveEventLoopTimer(timer);
}

constexpr uint8_t kBackspace = 51;
constexpr int kRow = 18; // a pop-up menu's row

class PrefsDialogsTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
    }
    // Opens the hub from the application menu and runs the script on it and the dialogs it opens.
    void RunFromMenu(std::vector<Step> steps)
    {
        sSteps = std::move(steps);
        sNextStep = 0;
        sTries = 0;
        InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, RunStep, nullptr, nullptr);
        DoCommand(int32_t(kAppleMenuID) << 16 | 3);
        EXPECT_EQ(sNextStep, sSteps.size()) << "stopped before step " << sNextStep;
    }
    // The hub's steps around a settings dialog: open it with its button, and Save & Close at the end.
    static Step Hub(DialogItemIndex button)
    {
        return {"Preferences", [button](DialogRef d)
                {
                    test::Click(ItemCentre(d, button));
                    return true;
                }};
    }
    static Step SaveAndClose()
    {
        return Hub(2);
    }
    static Step Click(const std::string& title, DialogItemIndex item)
    {
        return {title, [item](DialogRef d)
                {
                    test::Click(ItemCentre(d, item));
                    return true;
                }};
    }
    static std::string Text(DialogRef d, DialogItemIndex item)
    {
        char text[256];
        GetETToString(d, item, text);
        return text;
    }
    // Replaces a field's text as a person would: click at its end, erase, type.
    static void Retype(DialogRef d, DialogItemIndex item, const std::string& text)
    {
        Rect box, content;
        GetDialogItem(d, item, nullptr, nullptr, &box);
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        test::Click(Point{int16_t(content.top + (box.top + box.bottom) / 2), int16_t(content.left + box.right - 2)});
        for (size_t i = 0; i < Text(d, item).size() + 2; ++i)
            test::Type(kBackspace, 8);
        for (char c : text)
            test::Type(0, c);
    }
    // Picks the pop-up's item `rows` below the one shown by dragging from it.
    static void ChoosePopup(DialogRef d, DialogItemIndex item, int rows)
    {
        Rect box, content;
        GetDialogItem(d, item, nullptr, nullptr, &box);
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        const Point at{int16_t(content.top + (box.top + box.bottom) / 2), int16_t(content.left + box.left + 10)};
        test::Drag(at, Point{int16_t(at.v + rows * kRow), at.h});
    }
    // The item's pixels on the screen, to tell whether what it shows changed.
    static std::vector<uint32_t> ItemPixels(DialogRef d, DialogItemIndex item)
    {
        Rect box, content;
        GetDialogItem(d, item, nullptr, nullptr, &box);
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        std::vector<uint32_t> pixels;
        for (int v = box.top; v < box.bottom; ++v)
            for (int h = box.left; h < box.right; ++h)
            {
                const auto p = test::ScreenPixel(Point{int16_t(content.top + v), int16_t(content.left + h)});
                pixels.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            }
        return pixels;
    }
    static int16_t Value(DialogRef d, DialogItemIndex item)
    {
        return GetDialogItemControlValue(d, item);
    }
    // The preferences file read back over changed globals.
    static void ReadBack()
    {
        ASSERT_TRUE(std::filesystem::exists(RUR_PreferencesPath(false)));
        RUR_DefaultPreferences();
        ReadPreferences();
    }
};

TEST(PrefsBufferSizes, PopupItemsAndSizesMapBothWays)
{
    // The tables: a size not in them shows as item 1; an item not in them gives the default.
    const std::pair<int32_t, int16_t> kPlayback[] = {{8192, 1},   {16384, 2},  {32768, 3}, {65536, 4},
                                                     {131072, 5}, {262144, 6}, {12345, 1}, {0, 1}};
    for (const auto& [bytes, item] : kPlayback)
        EXPECT_EQ(GetPlaybackBufferSize(bytes), item) << bytes;
    const std::pair<int32_t, int16_t> kDocument[] = {
        {131072, 1}, {262144, 2}, {524288, 3}, {1048576, 4}, {65536, 1}, {2097152, 1}};
    for (const auto& [bytes, item] : kDocument)
        EXPECT_EQ(GetDocumentBufferSize(bytes), item) << bytes;
    const std::pair<int16_t, int32_t> kPlaybackItems[] = {{1, 8192}, {6, 262144}, {0, 32768}, {7, 32768}};
    for (const auto& [item, bytes] : kPlaybackItems)
        EXPECT_EQ(GetPlaybackBufferSizeFromMenuItem(item), bytes) << item;
    const std::pair<int16_t, int32_t> kDocumentItems[] = {{1, 131072}, {4, 1048576}, {5, 131072}, {-1, 131072}};
    for (const auto& [item, bytes] : kDocumentItems)
        EXPECT_EQ(GetDocumentBufferSizeFromMenuItem(item), bytes) << item;
}

TEST_F(PrefsDialogsTest, PlaybackShowsTheSizesAndAChangedSizeIsKeptWithTheRestartMessage)
{
    OurVolume = 5;
    gBufferSizePref = 12345; // not in the table: shown as the first item
    gDocBufferSizePref = 131072;
    spaceBarFromInsertion = 0;
    int16_t shownPlayback = -1, shownDocument = -1;
    std::vector<uint32_t> before, after;
    RunFromMenu({Hub(12),
                 {"Playback",
                  [&](DialogRef d)
                  {
                      shownPlayback = Value(d, 8);
                      shownDocument = Value(d, 11);
                      // The volume slider's thumb dragged to its left end: volume 0.
                      Rect box, content;
                      GetDialogItem(d, 3, nullptr, nullptr, &box);
                      GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
                      const int16_t v = int16_t(content.top + (box.top + box.bottom) / 2);
                      const int16_t thumb = int16_t(content.left + box.left + (box.right - box.left) * 5 / 7);
                      test::Drag(Point{v, thumb}, Point{v, int16_t(content.left + box.left - 20)});
                      before = ItemPixels(d, 11);
                      ChoosePopup(d, 11, 2); // 131072 -> 524288
                      return true;
                  }},
                 {"Playback",
                  [&](DialogRef d)
                  {
                      if (Value(d, 11) != 3)
                          return false;
                      after = ItemPixels(d, 11);
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 SaveAndClose()});
    EXPECT_EQ(shownPlayback, 1);
    EXPECT_EQ(shownDocument, 1);
    EXPECT_EQ(spaceBarFromInsertion, 1);
    // Only the document size changed: both are stored (the unknown playback size as the first item's).
    EXPECT_EQ(gDocBufferSizePref, 524288);
    EXPECT_EQ(gBufferSizePref, 8192);
    EXPECT_EQ(OurVolume, 0);
    // The pop-up shows the new size.
    ASSERT_EQ(before.size(), after.size());
    EXPECT_NE(before, after);
    const auto titles = AlertTitles();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Buffer size changes will not take effect until the next time you launch Zeph™.");
    ReadBack();
    EXPECT_EQ(gDocBufferSizePref, 524288);
    EXPECT_EQ(gBufferSizePref, 8192);
    EXPECT_EQ(OurVolume, 0);
}
} // namespace
