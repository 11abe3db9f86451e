// The MIDI keyboard view in a headless window of a plug-in application, over loopback MIDI: packets
// fed into the source reach it through the application's MIDI manager and light its keys, what it
// receives and what is played on it goes out to the destination, and it leaves the manager's targets
// when it is destroyed. Small key images as in the piano keyboard tests: C 60 is at x 56..64.

#include "tests/tessel/meters/keys_test_support.h"
#include "tests/tessel/midi/midi_test_support.h"

#include "platform/midi/headless/test_midi.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/meters/ZMidiBWKeysView.h"
#include "tessel/midi/ZMidiManager.h"

using namespace orvel;
using namespace keys_test;
using midi_test::RecordingHandler;
using midi_test::SentHex;
namespace midi = platform::midi::test;

namespace
{

class MidiKeysWindow : public KeysWindowT<KeysApp>
{
protected:
    void SetUp() override
    {
        midi::Reset();
        // Made before the manager, whose snapshot the first keyboard view's construction takes.
        keys = midi::AddSource("Keys");
        synth = midi::AddDestination("Synth");
        KeysWindowT<KeysApp>::SetUp();
    }
    void TearDown() override
    {
        KeysWindowT<KeysApp>::TearDown();
        midi::Reset();
    }
    void OpenKeyboard(const std::string& extra = "")
    {
        Open(KeyboardView("ZMidiBWKeysView") + extra);
        manager = app->GetMidiManager();
        manager->ZMConnectSource(0);
        manager->ZMConnectDestination(0);
    }
    void Feed(const std::vector<uint8_t>& bytes)
    {
        midi::FeedBytes(keys, bytes);
        ASSERT_TRUE(midi::WaitUntilDelivered());
        Settle();
    }
    boost::shared_ptr<ZMessage> Hand(long what, bool withAmount, bool withChannel, bool withTime)
    {
        boost::shared_ptr<ZMessage> m = Message(what);
        if (withAmount)
            m->AddObject("Amount", static_cast<unsigned char>(100));
        if (withChannel)
            m->AddObject("Channel", static_cast<unsigned char>(0));
        m->AddObject("Which", static_cast<unsigned char>(60));
        m->AddObject("BigAmount", static_cast<unsigned short>(0));
        if (withTime)
            m->AddObject("Timestamp", static_cast<unsigned long long>(0));
        return m;
    }

    MIDIEndpointRef keys = 0;
    MIDIEndpointRef synth = 0;
    boost::shared_ptr<ZMidiManager> manager;
};

// Three note ons and a note off in one packet, the last three by running status (the note off as a
// note on at velocity 0): every one lights or clears its key, reaches every target and goes out.
TEST_F(MidiKeysWindow, APacketWithRunningStatusPlaysEveryNote)
{
    OpenKeyboard();
    ZMidiBWKeysView* view = View<ZMidiBWKeysView>("keys");
    RecordingHandler other(app.get());
    manager->AddTarget(&other);
    Feed({0x90, 60, 100, 64, 90, 67, 80, 64, 0});
    EXPECT_TRUE(view->NoteOn(60));
    EXPECT_FALSE(view->NoteOn(64));
    EXPECT_TRUE(view->NoteOn(67));
    EXPECT_EQ(KeyColour(58, 35), "255,0,0"); // C 60 shows l1
    EXPECT_EQ(other.seen, (std::vector<std::string>{"145 ch0 w60 a100 b0 t0", "145 ch0 w64 a90 b0 t0",
                                                    "145 ch0 w67 a80 b0 t0", "146 ch0 w64 a0 b0 t0"}));
    EXPECT_EQ(SentHex(synth), (std::vector<std::string>{"90 3C 64", "90 40 5A", "90 43 50", "80 40 00"}));
    manager->RemoveTarget(&other);
}

TEST_F(MidiKeysWindow, OtherChannelMessagesAreResentAndLeaveTheKeys)
{
    OpenKeyboard();
    ZMidiBWKeysView* view = View<ZMidiBWKeysView>("keys");
    Feed({0xB1, 7, 90, 0xC2, 5, 0xE1, 0, 64, 0xA0, 60, 10, 0xD0, 50, 0x92, 61, 0});
    for (long note = 0; note < 128; note++)
    {
        EXPECT_FALSE(view->NoteOn(note)) << note;
    }
    // Pressures are not re-sent; a note off for a dark key still is.
    EXPECT_EQ(SentHex(synth), (std::vector<std::string>{"B1 07 5A", "C2 05", "E1 00 40", "82 3D 00"}));
}

TEST_F(MidiKeysWindow, AMessageWithoutAnItemIsRefusedBeforeAnythingChanges)
{
    OpenKeyboard();
    ZMidiBWKeysView* view = View<ZMidiBWKeysView>("keys");
    EXPECT_EQ(Thrown([&] { view->HandleZMessage(Hand(ZMIDINOTEON, true, true, false)); }),
              "-1 Couldn't find timestamp in Message");
    EXPECT_EQ(Thrown([&] { view->HandleZMessage(Hand(ZMIDINOTEON, false, false, true)); }),
              "-1 Couldn't find amount in Message");
    EXPECT_FALSE(view->NoteOn(60));
    EXPECT_TRUE(midi::Sent(synth).empty());
    view->HandleZMessage(Hand(ZMIDINOTEON, true, true, true));
    EXPECT_TRUE(view->NoteOn(60));
}

TEST_F(MidiKeysWindow, MouseClicksAreSentAsNotes)
{
    OpenKeyboard();
    ClickKey(58, 35);
    ClickKey(58, 35);
    EXPECT_EQ(SentHex(synth), (std::vector<std::string>{"90 3C 40", "80 3C 00"}));
    // A note number past the MIDI range is no key: nothing changes and nothing is sent.
    View<ZMidiBWKeysView>("keys")->Note(true, 200, 0, 100);
    EXPECT_FALSE(View<ZMidiBWKeysView>("keys")->NoteOn(72));
    EXPECT_EQ(SentHex(synth).size(), 2u);
}

TEST_F(MidiKeysWindow, TwoKeyboardsEachResendTheNote)
{
    OpenKeyboard("<view class=\"ZMidiBWKeysView\" name=\"twin\">"
                 "<rect name=\"bounds\" left=\"4\" top=\"100\" width=\"290\" height=\"40\"/>" +
                 std::string(kSmallKeyBitmaps) + "</view>");
    EXPECT_EQ(manager->CountTargets(), 2);
    Feed({0x90, 62, 70});
    EXPECT_TRUE(View<ZMidiBWKeysView>("twin")->NoteOn(62));
    EXPECT_EQ(SentHex(synth), (std::vector<std::string>{"90 3E 46", "90 3E 46"}));
}

// The manager holds its targets by plain pointer: a view that is gone must have left the list before
// the MIDI thread posts again (AddressSanitizer watches the post).
TEST_F(MidiKeysWindow, AClosedKeyboardLeavesTheManagersTargets)
{
    OpenKeyboard();
    EXPECT_EQ(manager->CountTargets(), 1);
    auto closed = Message(ZDOCUMENTCLOSED);
    closed->AddObject("CloseDocument", document);
    app->WindowManager()->HandleZMessage(closed);
    window.reset();
    Settle();
    EXPECT_EQ(manager->CountTargets(), 0);
    Feed({0x90, 60, 100});
    EXPECT_TRUE(midi::Sent(synth).empty());
}

TEST_F(MidiKeysWindow, IsBuiltByItsBareNameAndWritesThatNameBack)
{
    OpenKeyboard();
    const std::string written = Written(*View<ZMidiBWKeysView>("keys"));
    EXPECT_NE(written.find("class=\"ZMidiBWKeysView\""), std::string::npos) << written;
}

// An application without a MIDI manager.
class PlainApp : public ZApp
{
public:
    void AddAudioManager(boost::shared_ptr<ZXMLElement>) override {}
};

TEST(ZMidiBWKeysView, CannotBeBuiltWhereTheApplicationHasNoMidiManager)
{
    LoadKeysBundle();
    ZApp::sIdentifier.AssignFrom(kKeysBundle);
    PlainApp app;
    EXPECT_EQ(Thrown([&] { ZMidiBWKeysView view(ReadXML(KeyboardView("ZMidiBWKeysView")), &app); }),
              "-1 Unable to return ZMidiManager because it doesn't exist.");
}

} // namespace
