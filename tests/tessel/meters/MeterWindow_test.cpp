// One window built from XML on the headless display, for an audio document whose output network
// holds a two-channel meter bay "Out": a stereo level meter and a progress bar on the bay's channel
// levels, a tree of the document's elements and a piano keyboard. Blocks of samples run through the
// bay; the meter moves on a fixed clock, frame by frame, and a click on its clip area resets the
// bay's clip counts. Levels are worked out by hand from the rise and fall rules beside each step.

#include "tests/tessel/meters/keys_test_support.h"
#include "tests/tessel/meters/level_meter_test_support.h"
#include "tests/tessel/meters/tree_test_support.h"

#include "baylib/common/ZSignalPort.h"
#include "signalbays/common/ZMeterBay.h"
#include "tessel/documents/ZAudioDocument.h"
#include "tessel/meters/ZBWKeys.h"
#include "tessel/meters/ZMeter.h"
#include "tessel/meters/ZProgressBar.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace controls_test;

namespace
{

const char* const kAudioDocument =
    "<doctype name=\"Main\" class=\"ZAudioDocumentClass\"><networks><network type=\"output\">"
    "<bay name=\"out\" class=\"ZSignalBayClass\"><bays><bay name=\"Out\" class=\"ZMeterBayClass\" numchannels=\"2\">"
    "</bay></bays></bay></network></networks></doctype>";

// The meter at (4, 4), 40 x 120, its meter rectangle the whole view: segments 5 wide, 2 high (pitch
// 3), strips 120 - 25 = 95 high from y = 22, columns at x = 10 and 25 ((40 - 10) / 3 = 10 apart).
// Lit segments are red, unlit ones blue.
const char* const kMeter =
    "<view class=\"ZMeterClass\" name=\"Out\" numchannels=\"2\"><rect name=\"bounds\" left=\"4\" top=\"4\" "
    "width=\"40\" height=\"120\"/><rect name=\"meter\" left=\"0\" top=\"0\" width=\"40\" height=\"120\"/>"
    "<element target=\"OutChannel\" ClipCount=\"OutClipCountChannel\"/>"
    "<color name=\"unlit\" red=\"0\" green=\"0\" blue=\"255\"/><color name=\"stage1\" red=\"255\" green=\"0\" blue=\"0\"/>"
    "<color name=\"stage2\" red=\"255\" green=\"0\" blue=\"0\"/><color name=\"stage3\" red=\"255\" green=\"0\" blue=\"0\"/>"
    "</view>";

// The bar at (60, 4), 120 wide, on channel 0's linear level: rows 6..11 of the window, done red.
const char* const kProgress =
    "<view class=\"ZProgressBarClass\" name=\"progress\" sideoffset=\"0\" offset=\"2\" height=\"6\">"
    "<rect name=\"bounds\" left=\"60\" top=\"4\" width=\"120\" height=\"12\"/><element target=\"OutChannel0\"/>"
    "<color type=\"done\" red=\"255\" green=\"0\" blue=\"0\"/><color type=\"todo\" red=\"0\" green=\"0\" blue=\"255\"/>"
    "</view>";

const char* const kTree =
    "<view class=\"ZTreeClass\" name=\"tree\"><rect name=\"bounds\" left=\"50\" top=\"20\" width=\"246\" "
    "height=\"125\"/><treecols><treecol name=\"names\" label=\"Name\" width=\"96\" minwidth=\"96\" maxwidth=\"96\"/>"
    "<treecol name=\"controls\" label=\"Control\" width=\"90\" minwidth=\"90\" maxwidth=\"90\"/>"
    "<treecol name=\"values\" label=\"Value\" width=\"60\" minwidth=\"60\" maxwidth=\"60\"/></treecols>"
    "<treechildren><treedata class=\"ZElementTreeDataClass\" element=\"Mixer\"/></treechildren></view>";

// The keyboard at (4, 150), 290 x 40, with the small one-colour key images.
std::string Keyboard()
{
    return std::string("<view class=\"ZBWKeysClass\" name=\"keys\"><rect name=\"bounds\" left=\"4\" top=\"150\" "
                       "width=\"290\" height=\"40\"/>") +
           keys_test::kSmallKeyBitmaps + "</view>";
}

class MeterWindow : public tree_test::TreeWindow
{
protected:
    void SetUp() override
    {
        tree_test::TreeWindow::SetUp();
        keys_test::LoadKeysBundle();
        ZApp::sIdentifier.AssignFrom(keys_test::kKeysBundle);
        document.reset(new ZAudioDocument(ReadXML(kAudioDocument), app.get()));
        boost::shared_ptr<ZElement> mixer(new ZElement("Mixer", ZGROUP, app.get()));
        mixer->AddChildElement(FloatElement("Gain", 0, 1, 0.5f, app.get()));
        Add(mixer);
        auto* audio = dynamic_cast<ZAudioDocument*>(document.get());
        ASSERT_NE(audio, nullptr);
        bay = boost::dynamic_pointer_cast<ZMeterBay>(audio->GetOutputSignalBay()->FindBay("Out"));
        ASSERT_TRUE(bay);
        bay->SetLooper(&signalLooper);
        bay->Initialize();
        signalLooper.ProcessAllMessages();
    }
    void TearDown() override
    {
        if (bay)
            bay->SetLooper(nullptr);
        bay.reset();
        tree_test::TreeWindow::TearDown();
    }

    // All four views from one setup. The window's own animation timer is stopped: the test runs
    // each frame itself at the clock's time.
    void OpenAll()
    {
        const std::string setup = tessel_test::OneWindowSetup(
            "<app title=\"Meter Test\" identifier=\"com.example.keystest\">", "",
            std::string(kMeter) + kProgress + kTree + Keyboard());
        ASSERT_NO_FATAL_FAILURE(tessel_test::BuildAndOpenWindow(*app, "meter_window.xml", setup, document, host, window));
        window->SetAnimationFrameRate(0);
        Settle();
        meter = View<ZMeter>("Out");
    }

    // One block through the meter bay: every sample of channel c at amplitude[c]; the bay's changes
    // are announced at once.
    void Block(float left, float right)
    {
        const float amplitude[2] = {left, right};
        for (long c = 0; c < 2; c++)
        {
            ZBuffer* in = bay->GetSignalImport(c)->Buffer();
            in->Zero();
            float* samples = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (int i = 0; i < 256; i++)
                samples[i] = amplitude[c];
        }
        bay->Process(0, 256, 0, 1);
        bay->Notifier()->Deliver();
    }

    // One animation frame at the clock's time, without drawing.
    void Frame() { window->PerformAnimation(); }

    // Whether channel c's strip shows its lit colour at strip row r (a segment row: r = 3k or 3k + 1).
    std::string Strip(long c, int r) { return Describe(4 + 10 + int(c) * 15 + 2, 4 + 22 + r); }
    std::string Describe(int x, int y)
    {
        const auto p = Pixel(x, y);
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
    }

    level_meter_test::FixedClock clock{1000000};
    ZLooper signalLooper{"signal", nullptr};
    boost::shared_ptr<ZMeterBay> bay;
    ZMeter* meter = nullptr;
};

TEST_F(MeterWindow, TheMeterFollowsTheBayOnAFixedClockAndAClickResetsTheClips)
{
    ASSERT_NO_FATAL_FAILURE(OpenAll());
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->MeterBay(), bay) << "the bay of the output network carrying the meter's name";
    ASSERT_TRUE(meter->LevelElement(1));
    EXPECT_STREQ(meter->LevelElement(1)->mName, "OutChannel1");
    ASSERT_TRUE(meter->ClipElement(1));
    const unsigned long long t0 = clock.Now();

    // Frame 1 at t0: left 0.5, right 1.5 (over full scale: one clip). Both rise at once: 0.5 and 1.0
    // with channel 1's clip latched.
    Block(0.5f, 1.5f);
    Frame();
    EXPECT_FLOAT_EQ(meter->Level(0), 0.5f);
    EXPECT_EQ(meter->Level(1), 1.0f);
    EXPECT_TRUE(meter->IsClipped(1));
    EXPECT_FALSE(meter->IsClipped(0));
    EXPECT_EQ(meter->LastRiseTime(), t0);
    Settle();
    // The redraw updates once more at the same time: rises hold. Channel 0 lights L = 0.5 * 95 = 47
    // rows from the bottom (strip rows 48..94): row 78 = 3 * 26 lit, row 45 = 3 * 15 unlit.
    EXPECT_FLOAT_EQ(meter->Level(0), 0.5f);
    EXPECT_EQ(Strip(0, 78), "255,0,0");
    EXPECT_EQ(Strip(0, 45), "0,0,255");
    EXPECT_EQ(Strip(1, 3), "255,0,0") << "channel 1 full";
    // The clip count of channel 1 is 1: the red band across the meter's top (meter row 11).
    EXPECT_EQ(bay->Channels(), 2ul);
    EXPECT_EQ(meter->ClipElement(1)->GetZFloat(), 1.0f);
    EXPECT_EQ(Describe(4 + 20, 4 + 11), "255,0,0");
    // The progress bar shows channel 0's 0.5 of 0..1: done up to x = 60 + 120 * 0.5 = 120.
    EXPECT_EQ(Describe(119, 8), "255,0,0");
    EXPECT_EQ(Describe(121, 8), "0,0,255");

    // Frame 2 at t0 + 0.5 s: left silent, right 0.25. f = 0.5 / 2 = 0.25 of the way down:
    // channel 0: 0.5 - 0.25 * 0.5 = 0.375; channel 1: 1.5 - 0.25 * (1.5 - 0.25) = 1.1875, shown 1.0.
    Block(0.0f, 0.25f);
    clock.Advance(0.5);
    Frame();
    EXPECT_FLOAT_EQ(meter->Level(0), 0.375f);
    EXPECT_FLOAT_EQ(meter->HeldLevel(1), 1.1875f);
    EXPECT_EQ(meter->Level(1), 1.0f);
    // The redraw's update at the same time falls again from there: 0.375 * 0.75 = 0.28125 and
    // 1.1875 - 0.25 * 0.9375 = 0.953125. Channel 0 lights int(0.28125 * 95) = 26 rows (69..94).
    Settle();
    EXPECT_FLOAT_EQ(meter->Level(0), 0.28125f);
    EXPECT_FLOAT_EQ(meter->Level(1), 0.953125f);
    EXPECT_EQ(Strip(0, 69), "255,0,0");
    EXPECT_EQ(Strip(0, 66), "0,0,255");
    EXPECT_EQ(Describe(61, 8), "0,0,255") << "the bar follows channel 0 to 0";

    // Frame 3 at t0 + 2.5 s: f = 2.5 / 2 = 1.25 carries channel 0 below its level 0:
    // 0.28125 - 1.25 * 0.28125 = -0.0703125, an empty strip; channel 1 lands at
    // 0.953125 - 1.25 * (0.953125 - 0.25) = 0.07421875.
    clock.Advance(2.0);
    Frame();
    EXPECT_FLOAT_EQ(meter->Level(0), -0.0703125f);
    EXPECT_FLOAT_EQ(meter->Level(1), 0.07421875f);
    EXPECT_EQ(meter->LastRiseTime(), t0);
    // Having passed their levels, both channels find them at or above what they hold on the redraw's
    // update: rises, to 0 and to 0.25, which restart the clock.
    Settle();
    EXPECT_EQ(meter->Level(0), 0.0f);
    EXPECT_EQ(meter->LastRiseTime(), t0 + 2500000);
    EXPECT_FLOAT_EQ(meter->Level(1), 0.25f);
    EXPECT_EQ(Strip(0, 93), "0,0,255");
    EXPECT_TRUE(meter->IsClipped(1)) << "the latch stays until a click";

    // A click below the clip area (meter row 11) clears the latch but keeps the count.
    ClickAt(4 + 20, 4 + 11);
    EXPECT_FALSE(meter->IsClipped(1));
    EXPECT_EQ(meter->ClipElement(1)->GetZFloat(), 1.0f);
    // A click in it (row 5) resets the counts through the bay; the band goes at the next frame.
    ClickAt(4 + 20, 4 + 5);
    EXPECT_EQ(meter->ClipElement(1)->GetZFloat(), 0.0f);
    Frame();
    Settle();
    EXPECT_EQ(Describe(4 + 20, 4 + 11), "0,0,0") << "the meter's black background";
    // The bay's own counter was reset too: a quiet block keeps the count at 0.
    Block(0.1f, 0.1f);
    EXPECT_EQ(meter->ClipElement(1)->GetZFloat(), 0.0f);
}

TEST_F(MeterWindow, TheTreeAndTheKeyboardShareTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenAll());
    // The tree lays the Mixer group as its first row, below the heading.
    const auto items = tree_test::Items(Tree());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), "Mixer@3,22");
    // A click on C 60 (keyboard x 58, y 35) latches the note: its key shows the lit image (red).
    ZBWKeys* keys = View<ZBWKeys>("keys");
    ASSERT_NE(keys, nullptr);
    ClickAt(4 + 58, 150 + 35);
    EXPECT_TRUE(keys->NoteOn(60));
    EXPECT_EQ(Describe(4 + 58, 150 + 35), "255,0,0");
    // Meanwhile the meter keeps animating its bay's levels.
    Block(0.5f, 0.5f);
    Frame();
    EXPECT_FLOAT_EQ(meter->Level(1), 0.5f);
}

} // namespace
