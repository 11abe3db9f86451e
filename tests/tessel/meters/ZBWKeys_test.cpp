// The piano keyboard view: its layout against the worked example (white keys 20 x 100, black keys
// 12 x 60, so hb = 6), its hit test, its XML, and, in a headless window with small one-colour key
// images (white 8 x 40, black 6 x 24, hb = 3), the keys drawn and played with the mouse.

#include "tests/tessel/meters/keys_test_support.h"

#include "tessel/drawing/ZBitmap.h"
#include "tessel/meters/ZBWKeys.h"

#include <vector>

using namespace orvel;
using namespace keys_test;

namespace
{

std::string Layout20(const char* black)
{
    return std::string("<view class=\"ZBWKeysClass\" name=\"keys\">"
                       "<bitmap type=\"w1\" id=\"White20.png\"/><bitmap type=\"w4\" id=\"") +
           black + "\"/></view>";
}

class BWKeysAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadKeysBundle();
        ZApp::sIdentifier.AssignFrom(kKeysBundle);
        app.reset(new KeysApp);
    }
    std::unique_ptr<ZBWKeys> Laid(const char* black)
    {
        std::unique_ptr<ZBWKeys> keys(new ZBWKeys(ReadXML(Layout20(black)), app.get()));
        keys->InitializeMIDIRects();
        return keys;
    }
    std::unique_ptr<KeysApp> app;
};

std::string R(const ZRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

struct LayoutCase
{
    long note;
    const char* upper;
    const char* lower;
    int originX;
};

// Expected areas worked out by hand from W = 20, H = 100, BW = 12, BH = 60, hb = 6.
TEST_F(BWKeysAlone, LaysTheKeysOutAsTheWorkedExample)
{
    auto keys = Laid("Black12.png");
    const LayoutCase cases[] = {
        {48, "0,0,14,60", "0,60,20,100", 0},          {49, "14,0,26,60", "0,0,0,0", 14},
        {50, "26,0,34,60", "20,60,40,100", 20},       {52, "46,0,60,60", "40,60,60,100", 40},
        {53, "60,0,74,60", "60,60,80,100", 60},       {54, "74,0,86,60", "0,0,0,0", 74},
        {60, "140,0,154,60", "140,60,160,100", 140},  {106, "674,0,686,60", "0,0,0,0", 674},
        {108, "700,0,714,60", "700,60,720,100", 700},
    };
    for (const LayoutCase& c : cases)
    {
        EXPECT_EQ(R(keys->UpperRect(c.note)), c.upper) << c.note;
        EXPECT_EQ(R(keys->LowerRect(c.note)), c.lower) << c.note;
        EXPECT_EQ(keys->KeyOrigin(c.note), (ZPoint{c.originX, 0})) << c.note;
    }
    // Nothing outside 48..108 is placed.
    EXPECT_EQ(R(keys->UpperRect(47)), "0,0,0,0");
    EXPECT_EQ(R(keys->UpperRect(109)), "0,0,0,0");
}

struct HitCase
{
    int x, y;
    long key;
    const char* area;
};

TEST_F(BWKeysAlone, HitTestGivesTiesToTheHigherNoteAndTheLowerArea)
{
    auto keys = Laid("Black12.png");
    const HitCase cases[] = {
        {14, 10, 49, "14,0,26,60"},  // the C / C sharp edge
        {20, 70, 50, "20,60,40,100"}, // the C / D edge, below the black keys
        {10, 60, 48, "0,60,20,100"},  // the row y = BH: the lower area
        {0, 0, 48, "0,0,14,60"},      {719, 99, 108, "700,60,720,100"},
        {716, 10, -1, ""},            // the top C's notch
        {10, 101, -1, ""},            // below the keys
        {-1, 10, -1, ""},
    };
    for (const HitCase& c : cases)
    {
        ZRect area;
        EXPECT_EQ(keys->KeyAt(ZPoint{c.x, c.y}, &area), c.key) << c.x << "," << c.y;
        if (c.key >= 0)
        {
            EXPECT_EQ(R(area), c.area) << c.x << "," << c.y;
        }
    }
}

TEST_F(BWKeysAlone, AnOddBlackWidthHandsItsLastColumnsToTheNextWhiteKey)
{
    auto keys = Laid("Black13.png");
    EXPECT_EQ(R(keys->UpperRect(49)), "14,0,27,60");
    EXPECT_EQ(keys->KeyAt(ZPoint{25, 10}, nullptr), 49);
    EXPECT_EQ(keys->KeyAt(ZPoint{26, 10}, nullptr), 50);
    EXPECT_EQ(keys->KeyAt(ZPoint{27, 10}, nullptr), 50);
}

TEST_F(BWKeysAlone, NoKeyCanBeHitBeforeTheFirstLayout)
{
    ZBWKeys keys(ReadXML(Layout20("Black12.png")), app.get());
    EXPECT_EQ(keys.KeyAt(ZPoint{0, 0}, nullptr), -1);
    EXPECT_EQ(keys.KeyAt(ZPoint{10, 70}, nullptr), -1);
}

// The tables hold notes 0..127: a larger number must not reach another note's entry (200 would land
// on 72 if it wrapped) or memory past the table.
TEST_F(BWKeysAlone, NoteKeepsItsStateAndIgnoresNumbersAbove127)
{
    auto keys = Laid("Black12.png");
    keys->Note(true, 30, 0, 100);
    EXPECT_TRUE(keys->NoteOn(30));
    keys->Note(true, 200, 0, 100);
    keys->Note(true, 128, 0, 100);
    for (long note = 0; note < 128; note++)
    {
        EXPECT_EQ(keys->NoteOn(note), note == 30) << note;
    }
    keys->Note(false, 30, 0, 0);
    EXPECT_FALSE(keys->NoteOn(30));
}

TEST_F(BWKeysAlone, ReadsItsImagesAndRefusesADescriptionItCannotLayOut)
{
    ZBWKeys keys(ReadXML("<view name=\"k\"><bitmap type=\"w1\" id=\"White20.png\"/><bitmap type=\"w4\" "
                         "id=\"Black12.png\"/><bitmap type=\"w2\" id=\"W2.png\"/><bitmap type=\"w2\" "
                         "id=\"White20.png\"/><bitmap type=\"W3\" id=\"W3.png\"/><bitmap type=\"x9\"/></view>"),
                 app.get());
    ASSERT_TRUE(keys.KeyBitmap("w2"));
    EXPECT_EQ(keys.KeyBitmap("w2")->Width(), 20); // the later child of a type wins
    EXPECT_FALSE(keys.KeyBitmap("w3"));           // "W3" is no type: case counts
    EXPECT_FALSE(keys.KeyBitmap("l1"));
    EXPECT_EQ(Thrown([&] { ZBWKeys k(ReadXML("<view name=\"k\"><bitmap type=\"w4\" id=\"W4.png\"/></view>"),
                                     app.get()); }),
              "-1 ZBWKeys: no bitmap of type \"w1\" is given");
    EXPECT_EQ(Thrown([&] { ZBWKeys k(ReadXML("<view name=\"k\"><bitmap type=\"w1\" id=\"W1.png\"/></view>"),
                                     app.get()); }),
              "-1 ZBWKeys: no bitmap of type \"w4\" is given");
    EXPECT_EQ(Thrown([&] { ZBWKeys k(ReadXML("<view name=\"k\"><bitmap type=\"w1\" id=\"W1.png\"/>"
                                             "<bitmap type=\"l2\"/><bitmap type=\"w4\" id=\"W4.png\"/></view>"),
                                     app.get()); }),
              "-1 ZBWKeys: the bitmap of type \"l2\" names no image (\"id\" is missing)");
}

TEST_F(BWKeysAlone, IsBuiltByTheRegistryAndWritesItselfBackUnderTheSameName)
{
    boost::shared_ptr<ZObject> made =
        app->ClassRegistry()->ClassInstance("ZBWKeysClass", ReadXML(std::string("<view class=\"ZBWKeysClass\" name=\"k\">") +
                                                    kSmallKeyBitmaps + "</view>"));
    ZBWKeys* keys = dynamic_cast<ZBWKeys*>(made.get());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->Looper(), app.get());
    const std::string written = Written(*keys);
    EXPECT_NE(written.find("class=\"ZBWKeysClass\""), std::string::npos) << written;
    EXPECT_EQ(written.find("<bitmap"), std::string::npos) << written;
}

// ---- In a window ----

// Records every Note call, as a subclass of the keyboard does.
class RecordingKeys : public ZBWKeys
{
public:
    RecordingKeys(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZBWKeys(element, looper) {}
    void Note(bool on, unsigned char note, unsigned char channel, unsigned char velocity) override
    {
        ZBWKeys::Note(on, note, channel, velocity);
        calls.push_back(std::string(on ? "on " : "off ") + std::to_string(note) + " " + std::to_string(channel) +
                        " " + std::to_string(velocity));
    }
    std::vector<std::string> calls;
};

class RecordingKeysApp : public KeysApp
{
public:
    RecordingKeysApp()
    {
        ClassRegistry()->AddClassWithCreator("RecordingKeysClass", new ZStandardCreator<RecordingKeys>(this));
    }
};

using KeysWindow = KeysWindowT<RecordingKeysApp>;

// Small keys, hb = 3: C 60 is the white key at x 56..64 (its lower part y 24..40), C sharp 61 the
// black key at x 61..67 (y 0..24), D 62 the white key at x 64..72.
TEST_F(KeysWindow, DrawsEveryKeyFromItsImageWithTheBlackKeysOnTop)
{
    Open(KeyboardView("ZBWKeysClass"));
    EXPECT_EQ(KeyColour(1, 30), "240,240,240");  // C 48: w1
    EXPECT_EQ(KeyColour(9, 30), "230,230,230");  // D 50: w2
    EXPECT_EQ(KeyColour(17, 30), "220,220,220"); // E 52: w3
    EXPECT_EQ(KeyColour(7, 10), "20,20,20");     // C sharp 49 over C and D: w4
    EXPECT_EQ(KeyColour(283, 30), "240,240,240"); // the top C 108
    EXPECT_EQ(KeyColour(289, 30), "255,255,255"); // past the keyboard: the backdrop
}

TEST_F(KeysWindow, AClickLatchesTheNoteAndTheKeyShowsHeldThenOnThenIdle)
{
    Open(KeyboardView("RecordingKeysClass"));
    RecordingKeys* keys = View<RecordingKeys>("keys");
    PressKey(58, 35);
    EXPECT_EQ(KeyColour(58, 35), "0,0,255"); // d1 while held
    EXPECT_TRUE(keys->NoteHeld(60));
    ReleaseKey(58, 35);
    EXPECT_EQ(KeyColour(58, 35), "255,0,0"); // l1
    EXPECT_TRUE(keys->NoteOn(60));
    EXPECT_EQ(keys->ClickKey(), -1);
    ClickKey(58, 35);
    EXPECT_EQ(KeyColour(58, 35), "240,240,240"); // w1
    EXPECT_EQ(keys->calls, (std::vector<std::string>{"on 60 0 64", "off 60 0 64"}));

    ClickKey(63, 10); // the black key over C and D
    EXPECT_EQ(KeyColour(63, 10), "100,0,0"); // l4
    EXPECT_EQ(keys->calls.back(), "on 61 0 64");
}

TEST_F(KeysWindow, ADragKeepsTheClickedKeyAndPlaysNoOther)
{
    Open(KeyboardView("RecordingKeysClass"));
    RecordingKeys* keys = View<RecordingKeys>("keys");
    PressKey(58, 35);
    input::MouseMove(AtKey(68, 35)); // onto D 62
    Settle();
    EXPECT_FALSE(keys->NoteHeld(60));
    EXPECT_EQ(KeyColour(58, 35), "255,0,0"); // on, no longer pressed
    EXPECT_EQ(KeyColour(68, 35), "230,230,230");
    ReleaseKey(68, 35);
    EXPECT_EQ(keys->calls, (std::vector<std::string>{"on 60 0 64"}));
    EXPECT_FALSE(keys->NoteOn(62));
    EXPECT_EQ(keys->ClickKey(), 60); // a release outside leaves the key recorded
    // A click outside every key plays nothing.
    ClickKey(289, 30);
    EXPECT_EQ(keys->calls.size(), 1u);
    EXPECT_EQ(keys->ClickKey(), -1);
}

TEST_F(KeysWindow, ANoteSetInCodeLightsItsKey)
{
    Open(KeyboardView("ZBWKeysClass"));
    ZBWKeys* keys = View<ZBWKeys>("keys");
    keys->Note(true, 62, 0, 100);
    Settle();
    EXPECT_EQ(KeyColour(68, 35), "200,0,0"); // l2
    keys->Note(false, 62, 0, 0);
    Settle();
    EXPECT_EQ(KeyColour(68, 35), "230,230,230");
}

} // namespace
