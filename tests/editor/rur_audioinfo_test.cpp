// The Audio Info dialog opened from the Options menu on a real document: the key range set by clicks
// on its keyboard (live) and put back by Cancel, typed values stored by OK with a longer length
// extending the document, the size estimate, note names, and the note-name preference kept.

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_midi_names.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_audioinfo.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_prefsfile.h"
#include "modal_script.h"
#include "platform/alert/alert.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"
#include "shell_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

class AudioInfoTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        TheDialogs().audioInfo.gNoteDisplayPref = 0;
        ThePreferences().mousePosMode = 1; // samples
        TheDialogs().audioInfo.AIlowerLimit = 24;
        const std::string path = mPath + "/take.aif";
        OpenMonoAIFF(path, 44100);
        ASSERT_EQ(numRURWin, 1);
        w = &gafmWin[0];
    }
    void RunDialog(const std::vector<ModalStep>& steps)
    {
        EXPECT_EQ(PlayModal("Audio Info", steps, [] { DoCommand(int32_t(kOptionsMenuID) << 16 | 15); }),
                  steps.size());
    }
    // A point on the lower (white) part of a key, local to the dialog: the keyboard starts at h = 7,
    // 98 pixels above the content's bottom (330), with the base at note 24. An octave is 56 pixels wide
    // (C 6, C# 2, D 6, D# 2, E 8, F 6, F# 2, G 6, G# 2, A 6, A# 2, B 8), so C5 (60), three octaves up,
    // starts at 7 + 168 = 175, E5 (64) at 175 + 6 + 2 + 6 + 2 = 191 and C6 (72) at 231.
    static Point KeyPoint(DialogRef d, int h)
    {
        Rect content;
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        return Point{int16_t(content.top + 232 + 22), int16_t(content.left + h)};
    }
    RURWin* w = nullptr;
};

TEST_F(AudioInfoTest, KeyboardClicksSetTheKeyRangeAtOnceAndCancelPutsItBack)
{
    const int16_t root = w->editList->rootKey, low = w->editList->lowKey, high = w->editList->highKey;
    int16_t seenLow = -1, seenHigh = -1, seenRoot = -1;
    std::string lowText, highText, rootText;
    platform::graphics::Pixel rootPixel{}, rangePixel{}, outPixel{};
    RunDialog({[&](DialogRef d)
               {
                   test::Click(KeyPoint(d, 178));            // C5, plain: low key
                   test::Click(KeyPoint(d, 234), shiftKey);  // C6, Shift: high key
                   test::Click(KeyPoint(d, 194), optionKey); // E5, Option: root
                   return true;
               },
               [&](DialogRef d)
               {
                   // The last click has been taken once the root moved, and drawn once its key is red;
                   // a loaded machine may need several firings for both. On the last try the values are
                   // read as they stand (and the expectations below say what is missing).
                   const bool lastTry = ModalLastTry();
                   if (!lastTry && (w->editList->rootKey == root || FieldText(d, 9) != "64" ||
                                    test::ScreenPixel(KeyPoint(d, 194)).r != 0xFF))
                       return false;
                   seenLow = w->editList->lowKey;
                   seenHigh = w->editList->highKey;
                   seenRoot = w->editList->rootKey;
                   lowText = FieldText(d, 10);
                   highText = FieldText(d, 11);
                   rootText = FieldText(d, 9);
                   rootPixel = test::ScreenPixel(KeyPoint(d, 194));   // E5: the root, red
                   rangePixel = test::ScreenPixel(KeyPoint(d, 234)); // C6: in the range, light blue
                   outPixel = test::ScreenPixel(KeyPoint(d, 234 + 56)); // C7: outside it, light grey
                   test::Click(ItemCentre(d, 2));
                   return true;
               }});
    EXPECT_EQ(rootPixel.r, 0xFF);
    EXPECT_EQ(rootPixel.g, 0);
    EXPECT_EQ(rangePixel.r, 0x33);
    EXPECT_EQ(rangePixel.g, 0xCC);
    EXPECT_EQ(rangePixel.b, 0xFF);
    EXPECT_EQ(outPixel.r, 0xEE);
    EXPECT_EQ(outPixel.b, 0xEE);
    EXPECT_EQ(seenLow, 60);
    EXPECT_EQ(seenHigh, 72);
    EXPECT_EQ(seenRoot, 64);
    EXPECT_EQ(lowText, "60");
    EXPECT_EQ(highText, "72");
    EXPECT_EQ(rootText, "64");
    EXPECT_EQ(w->editList->rootKey, root);
    EXPECT_EQ(w->editList->lowKey, low);
    EXPECT_EQ(w->editList->highKey, high);
}

TEST_F(AudioInfoTest, OKStoresTheTypedValuesAndALongerLengthExtendsTheDocument)
{
    std::string rateText;
    RunDialog({[&](DialogRef d)
               {
                   rateText = FieldText(d, 3);
                   RetypeField(d, 5, "120");
                   RetypeField(d, 7, "3");
                   RetypeField(d, 8, "4");
                   RetypeField(d, 11, "100");
                   RetypeField(d, 4, "88200");
                   test::Click(ItemCentre(d, 1));
                   return true;
               }});
    EXPECT_EQ(rateText, "44100.0000");
    EXPECT_FLOAT_EQ(w->tempo, 120.0f);
    EXPECT_EQ(w->beatsPerBar, 3);
    EXPECT_EQ(w->beatUnit, 4);
    EXPECT_EQ(w->editList->highKey, 100);
    EXPECT_EQ(w->editList->length, 88200);
    EXPECT_DOUBLE_EQ(w->editList->rate, 44100.0);
}

// A value outside its field's range is refused on OK with an alert that gives the range, and the
// dialog stays up with what was typed; Cancel then leaves the document as it was. The rates are those a
// sound file may declare (as Convert Sample Rate asks), the keys MIDI notes, the beat unit a power of
// two up to a 64th note.
TEST_F(AudioInfoTest, OKRefusesAValueOutsideItsRangeAndTheDialogStaysUp)
{
    const struct
    {
        DialogItemIndex item;
        const char* typed;
        const char* alert;
    } cases[] = {
        {3, "9999999", "The sample rate must be between 1000 and 768000 Hz: 9999999 Hz cannot be used."},
        {3, "0", "The sample rate must be between 1000 and 768000 Hz: 0 Hz cannot be used."},
        {7, "99", "The beats per bar must be between 1 and 64: 99 cannot be used."},
        {8, "3", "The beat unit must be 1, 2, 4, 8, 16, 32 or 64: 3 cannot be used."},
        {9, "200", "The root key must be between 0 and 127: 200 cannot be used."},
        {11, "300", "The high key must be between 0 and 127: 300 cannot be used."},
        {10, "x", "The low key must be a number between 0 and 127: \"x\" cannot be used."},
    };
    const double rate = w->editList->rate;
    const int16_t beats = w->beatsPerBar, unit = w->beatUnit;
    const int16_t root = w->editList->rootKey, low = w->editList->lowKey, high = w->editList->highKey;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        platform::alert::ClearRecordedAlerts();
        size_t alerts = 0;
        std::string alert, kept;
        RunDialog({[&](DialogRef d)
                   {
                       RetypeField(d, c.item, c.typed);
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       if (FieldText(d, c.item) != c.typed && !ModalLastTry())
                           return false;
                       test::Click(ItemCentre(d, 1));
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       if (platform::alert::RecordedAlerts().empty() && !ModalLastTry())
                           return false;
                       alerts = platform::alert::RecordedAlerts().size();
                       if (alerts > 0)
                           alert = platform::alert::RecordedAlerts()[0].title;
                       kept = FieldText(d, c.item);
                       test::Click(ItemCentre(d, 2));
                       return true;
                   }});
        EXPECT_EQ(alerts, 1u);
        EXPECT_EQ(alert, c.alert);
        EXPECT_EQ(kept, c.typed) << "the dialog stayed up with the typed value";
        EXPECT_DOUBLE_EQ(w->editList->rate, rate);
        EXPECT_EQ(w->beatsPerBar, beats);
        EXPECT_EQ(w->beatUnit, unit);
        EXPECT_EQ(w->editList->rootKey, root);
        EXPECT_EQ(w->editList->lowKey, low);
        EXPECT_EQ(w->editList->highKey, high);
    }
}

// The document's name is drawn as its file's UTF-8 name reads (not its bytes read as Mac Roman, which
// draws "Ã‡a" for "Ça", wider), on the one line above the rule: its ink ends where the name's own width
// in the small system font ends, and nothing of it reaches the rows between the rule (row 16) and the
// format line below.
TEST_F(AudioInfoTest, TheNameIsDrawnAsItReadsOnItsOwnLine)
{
    const std::string name = "Ça et là — été très ünïcödé.aif";
    OpenMonoAIFF(mPath + "/" + name, 4410);
    ASSERT_EQ(numRURWin, 2);
    currRURWin = 1;
    CFStringRef text = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    Point size{0, 0};
    int16_t baseline = 0;
    GetThemeTextDimensions(text, kThemeSmallSystemFont, kThemeStateActive, false, &size, &baseline);
    CFRelease(text);
    int between = -1, inkEnd = -1;
    RunDialog({[&](DialogRef d)
               {
                   Rect content;
                   GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
                   const int16_t right = int16_t(content.right - content.left);
                   for (int16_t h = 10; h < right; ++h)
                       if (DarkPixels(d, Rect{2, h, 15, int16_t(h + 1)}) > 0)
                           inkEnd = h + 1;
                   between = DarkPixels(d, Rect{17, 10, 19, right});
                   test::Click(ItemCentre(d, 2));
                   return true;
               }});
    EXPECT_GT(size.h, 100);
    EXPECT_NEAR(inkEnd, 10 + size.h, 4) << "the name's ink ends where the name's width does";
    EXPECT_EQ(between, 0) << "no second line of the name under the rule";
}

// A name with a character that hangs below the baseline ("_") is drawn whole above the rule: its ink
// there is the ink the same text leaves when drawn in the same font into a box with room to spare (the
// underscore was cut off by the box that stopped short of the rule).
TEST_F(AudioInfoTest, TheNameIsDrawnWholeAboveTheRule)
{
    const std::string name = "mono48_5155.aif";
    OpenMonoAIFF(mPath + "/" + name, 4410);
    ASSERT_EQ(numRURWin, 2);
    currRURWin = 1;
    CFStringRef text = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    Rect bounds{0, 0, 60, 400};
    GWorldPtr image = nullptr;
    ASSERT_EQ(NewGWorld(&image, 0, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    SetGWorld(image, nullptr);
    ForeColor(blackColor);
    BackColor(whiteColor);
    EraseRect(&bounds);
    const Rect roomy{10, 10, 50, 390};
    DrawThemeTextBox(text, kThemeSmallSystemFont, kThemeStateActive, false, &roomy, teFlushLeft, nullptr);
    int reference = 0;
    for (int16_t v = 0; v < 60; ++v)
        for (int16_t h = 0; h < 400; ++h)
        {
            RGBColor c{};
            GetCPixel(h, v, &c);
            reference += c.red < 0x6000 && c.green < 0x6000 && c.blue < 0x6000;
        }
    SetGWorld(port, device);
    DisposeGWorld(image);
    CFRelease(text);
    int drawn = -1;
    RunDialog({[&](DialogRef d)
               {
                   drawn = DarkPixels(d, Rect{0, 0, 16, 300});
                   test::Click(ItemCentre(d, 2));
                   return true;
               }});
    EXPECT_GT(reference, 50);
    EXPECT_EQ(drawn, reference);
}

TEST(AudioInfoContents, EachCountTakesTheSingularForOne)
{
    EXPECT_EQ(AudioInfoContentsLine(1, 0, 2), "Contains 1 marker, 0 loops, and 2 regions.");
    EXPECT_EQ(AudioInfoContentsLine(3, 1, 1), "Contains 3 markers, 1 loop, and 1 region.");
}

TEST_F(AudioInfoTest, NoteNamesAreShownWhenChosenAndTheChoiceIsKept)
{
    std::string rootText;
    RunDialog({[](DialogRef d)
               {
                   test::Click(ItemCentre(d, 15));
                   return true;
               },
               [&](DialogRef d)
               {
                   if (TheDialogs().audioInfo.gNoteDisplayPref != 1)
                       return false;
                   rootText = FieldText(d, 9);
                   test::Click(ItemCentre(d, 2));
                   return true;
               }});
    EXPECT_EQ(TheDialogs().audioInfo.gNoteDisplayPref, 1);
    char expected[16];
    MIDINoteToKey(w->editList->rootKey, expected);
    EXPECT_EQ(rootText, expected);
    const std::vector<uint8_t> image = RUR_PreferencesImage();
    TheDialogs().audioInfo.gNoteDisplayPref = 0;
    std::string problem;
    ASSERT_TRUE(RUR_ApplyPreferencesImage(image, &problem)) << problem;
    EXPECT_EQ(TheDialogs().audioInfo.gNoteDisplayPref, 1);
}

TEST(AudioInfoSize, KilobytesCountEachSampleAtItsStoredWidth)
{
    struct Case
    {
        int32_t frames;
        int16_t channels, bits;
        double ratio, kilobytes;
    };
    const Case kCases[] = {
        {512, 2, 8, 1.0, 3},          // 1,024 bytes: 1 + 2
        {10000, 2, 24, 1.0, 60},      // 60,000 bytes: 58 + 2 (not 39 + 2 as 2-byte samples would give)
        {10000, 2, 32, 1.0, 80},      // 80,000 bytes: 78 + 2
        {1, 1, 16, 1.0, 2},           // 2 bytes: 0 + 2
        {44100, 2, 16, 0.25, 45},     // 176,400 bytes: 172 x 0.25 + 2
    };
    for (const Case& c : kCases)
        EXPECT_DOUBLE_EQ(AudioInfoKilobytes(c.frames, c.channels, c.bits, c.ratio), c.kilobytes) << c.bits;
}

TEST(AudioInfoKeys, NotesNameAndParseBothWaysAndKeysHaveTheirShapes)
{
    const std::pair<int16_t, const char*> kNames[] = {{60, "C5"}, {0, "C0"}, {127, "G10"}, {61, "C#5"}, {70, "Bb5"}};
    for (const auto& [note, name] : kNames)
    {
        char text[16];
        MIDINoteToKey(note, text);
        EXPECT_STREQ(text, name);
    }
    const std::pair<const char*, int16_t> kParsed[] = {
        {"c#4", 49}, {"Db4", 49}, {"x3", 36}, {"G10", 127}, {"B10", 127}, {"E", 0}, {"a0", 9}};
    for (const auto& [name, note] : kParsed)
    {
        char text[16];
        std::strcpy(text, name);
        EXPECT_EQ(RUR_MIDINoteToNumber(text), note) << name;
    }
    const std::pair<int16_t, int16_t> kShapes[] = {{60, 1}, {61, 3}, {62, 2}, {64, 0}, {65, 1}, {71, 0}, {-3, -3}};
    for (const auto& [note, shape] : kShapes)
        EXPECT_EQ(WhichKeyShape(note), shape) << note;
}

} // namespace
