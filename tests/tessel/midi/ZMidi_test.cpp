// The MIDI client over loopback endpoints: the snapshot of sources and destinations and what its
// tables hold, connecting sources and destinations, short messages on the wire, and packets handed
// to the listener with their times in milliseconds.

#include "tests/tessel/midi/midi_test_support.h"

#include "platform/midi/headless/test_midi.h"
#include "tessel/midi/ZMidi.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace orvel;
using namespace midi_test;
namespace test = platform::midi::test;

namespace
{

std::string Text(const ZString& s)
{
    Zboost_char_array bytes(s);
    return bytes.get() ? bytes.get() : "(none)";
}

// Keeps what reaches its listener.
class RecordingMidi : public ZMidi
{
public:
    ~RecordingMidi() override { Close(); }
    void ZMListener(midiData packet) override
    {
        std::lock_guard<std::mutex> hold(lock);
        packets.push_back(packet);
    }
    std::vector<midiData> Packets()
    {
        std::lock_guard<std::mutex> hold(lock);
        return packets;
    }
    std::mutex lock;
    std::vector<midiData> packets;
};

class MidiClient : public ::testing::Test
{
protected:
    void SetUp() override { test::Reset(); }
    void TearDown() override { test::Reset(); }
};

TEST_F(MidiClient, TakesASnapshotOfTheEndpointsWithUnknownForMissingProperties)
{
    test::AddSource("Keys", "Maker", "K-61");
    test::AddDestination("Synth");
    RecordingMidi midi;
    test::AddSource("Late"); // made after the snapshot
    ASSERT_EQ(midi.NumSources(), 1u);
    ASSERT_EQ(midi.NumDestinations(), 1u);
    devicePortInfo info;
    ASSERT_TRUE(midi.ZMGetSourceInfo(0, info));
    EXPECT_EQ(Text(info.name) + "/" + Text(info.manufacturer) + "/" + Text(info.model), "Keys/Maker/K-61");
    EXPECT_EQ(info.index, 0);
    EXPECT_EQ(info.isSource, 1);
    EXPECT_EQ(info.isDestination, 0);
    ASSERT_TRUE(midi.ZMGetDestinationInfo(0, info));
    EXPECT_EQ(Text(info.name) + "/" + Text(info.manufacturer) + "/" + Text(info.model), "Synth/Unknown/Unknown");
    EXPECT_EQ(info.isSource, 0);
    EXPECT_EQ(info.isDestination, 1);
    // Past the end: false, and the record keeps what it held.
    EXPECT_FALSE(midi.ZMGetSourceInfo(1, info));
    EXPECT_FALSE(midi.ZMGetDestinationInfo(1, info));
    EXPECT_EQ(Text(info.name), "Synth");
}

// More endpoints than the tables hold: only as many as fit are listed, and nothing is written past
// the tables (AddressSanitizer watches the object's memory).
TEST_F(MidiClient, ListsOnlyAsManyEndpointsAsItsTablesHold)
{
    for (int i = 0; i < 40; i++)
    {
        test::AddSource(("in " + std::to_string(i)).c_str());
        test::AddDestination(("out " + std::to_string(i)).c_str());
    }
    auto midi = std::make_unique<RecordingMidi>();
    EXPECT_EQ(midi->NumSources(), 32u);
    EXPECT_EQ(midi->NumDestinations(), 32u);
    devicePortInfo info;
    ASSERT_TRUE(midi->ZMGetSourceInfo(31, info));
    EXPECT_EQ(Text(info.name), "in 31");
    EXPECT_FALSE(midi->ZMGetSourceInfo(32, info));
}

TEST_F(MidiClient, WithoutEndpointsItListsNothingAndSendsNothing)
{
    RecordingMidi midi;
    EXPECT_TRUE(midi.HasClient());
    EXPECT_EQ(midi.NumSources(), 0u);
    EXPECT_EQ(midi.NumDestinations(), 0u);
    devicePortInfo info;
    EXPECT_FALSE(midi.ZMGetSourceInfo(0, info));
    midi.ZMConnectDestination(0); // there is none: refused
    EXPECT_EQ(midi.NumConnectedDestinations(), 0);
    EXPECT_EQ(midi.ZMOutShortMessage(0x643C90), 0);
}

// Where no client can be made the object stays empty: no tables, no connections, nothing sent.
TEST_F(MidiClient, WithoutMidiTheClientStaysEmpty)
{
    test::AddSource("Keys");
    test::AddDestination("Synth");
    test::SetClientsRefused(true);
    RecordingMidi midi;
    test::SetClientsRefused(false);
    EXPECT_FALSE(midi.HasClient());
    EXPECT_EQ(midi.NumSources(), 0u);
    EXPECT_EQ(midi.NumDestinations(), 0u);
    devicePortInfo info;
    EXPECT_FALSE(midi.ZMGetSourceInfo(0, info));
    midi.ZMConnectSource(0);
    midi.ZMConnectDestination(0);
    EXPECT_EQ(midi.NumConnectedDestinations(), 0);
    EXPECT_EQ(midi.ZMOutShortMessage(0x403C90), 0);
    test::FeedBytes(MIDIGetSource(0), {0x90, 60, 100});
    ASSERT_TRUE(test::WaitUntilDelivered());
    EXPECT_TRUE(midi.Packets().empty());
    EXPECT_TRUE(test::Sent(MIDIGetDestination(0)).empty());
}

TEST_F(MidiClient, SendsTheBytesTheStatusNamesToEveryConnectedDestination)
{
    const MIDIEndpointRef a = test::AddDestination("A");
    const MIDIEndpointRef b = test::AddDestination("B");
    RecordingMidi midi;
    EXPECT_EQ(midi.ZMOutShortMessage(0x643C90), 0); // nothing connected yet
    midi.ZMConnectDestination(0);
    midi.ZMConnectDestination(1);
    EXPECT_EQ(midi.ZMOutShortMessage(0x643C90), 0); // note on, channel 1, note 60, velocity 100
    EXPECT_EQ(midi.ZMOutShortMessage(0x55000AC5), 0); // program change 10 on channel 6: two bytes
    EXPECT_EQ(midi.ZMOutShortMessage(0x007BB3), 0);   // all notes off on channel 4
    EXPECT_EQ(midi.ZMOutShortMessage(0x3F40D2), 0);   // channel pressure: two bytes
    EXPECT_EQ(midi.ZMOutShortMessage(0x000040), paramErr); // no status byte: nothing sent
    const std::vector<std::string> expected = {"90 3C 64", "C5 0A", "B3 7B 00", "D2 40"};
    EXPECT_EQ(SentHex(a), expected);
    EXPECT_EQ(SentHex(b), expected);
}

// The connected list holds ten destinations: an eleventh is refused rather than written past it,
// and a destination index the system does not have is refused.
TEST_F(MidiClient, RefusesConnectionsPastItsListAndUnknownDestinations)
{
    for (int i = 0; i < 12; i++)
        test::AddDestination(("out " + std::to_string(i)).c_str());
    RecordingMidi midi;
    midi.ZMConnectDestination(12);
    midi.ZMConnectDestination(1000);
    EXPECT_EQ(midi.NumConnectedDestinations(), 0);
    for (unsigned long i = 0; i < 12; i++)
        midi.ZMConnectDestination(i);
    EXPECT_EQ(midi.NumConnectedDestinations(), 10);
    midi.ZMOutShortMessage(0x7F07B0);
    for (unsigned long i = 0; i < 12; i++)
    {
        EXPECT_EQ(test::Sent(MIDIGetDestination(i)).size(), i < 10 ? 1u : 0u) << i;
    }
}

TEST_F(MidiClient, DisconnectingByPositionAlwaysEmptiesTheList)
{
    for (int i = 0; i < 4; i++)
        test::AddDestination(("out " + std::to_string(i)).c_str());
    RecordingMidi midi;
    midi.ZMConnectDestination(1);
    midi.ZMConnectDestination(3);
    midi.ZMDisconnectDestination(1); // the second entry (destination 3)
    EXPECT_EQ(midi.NumConnectedDestinations(), 1);
    midi.ZMOutShortMessage(0x7F07B0);
    EXPECT_EQ(test::Sent(MIDIGetDestination(1)).size(), 1u);
    EXPECT_EQ(test::Sent(MIDIGetDestination(3)).size(), 0u);
    midi.ZMDisconnectDestination(3); // past the end: the last entry
    EXPECT_EQ(midi.NumConnectedDestinations(), 0);
    midi.ZMDisconnectDestination(0); // empty: nothing happens
    EXPECT_EQ(midi.NumConnectedDestinations(), 0);
}

TEST_F(MidiClient, HandsEveryPacketToTheListenerWithItsTimeInMilliseconds)
{
    const MIDIEndpointRef keys = test::AddSource("Keys");
    const MIDIEndpointRef other = test::AddSource("Other");
    RecordingMidi midi;
    midi.ZMConnectSource(0);
    // Three packets of 3, 2 and 3 bytes in one list.
    alignas(8) uint8_t buffer[256];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    const Byte on[] = {0x90, 60, 100}, program[] = {0xC0, 5}, off[] = {0x80, 60, 0};
    MIDIPacket* p = MIDIPacketListInit(list);
    p = MIDIPacketListAdd(list, sizeof buffer, p, 1500000000, 3, on);
    p = MIDIPacketListAdd(list, sizeof buffer, p, 1999999, 2, program);
    p = MIDIPacketListAdd(list, sizeof buffer, p, 0, 3, off);
    ASSERT_NE(p, nullptr);
    test::Feed(keys, list);
    test::FeedBytes(other, {0x90, 1, 1}); // not connected
    test::FeedBytes(keys, {0xF8});        // a clock tick
    ASSERT_TRUE(test::WaitUntilDelivered());
    const std::vector<midiData> got = midi.Packets();
    ASSERT_EQ(got.size(), 4u);
    const int32_t lengths[] = {3, 2, 3, 1};
    const uint64_t times[] = {1500, 1, 0, 0};
    for (size_t i = 0; i < 4; i++)
    {
        EXPECT_EQ(got[i].length, lengths[i]) << i;
        EXPECT_EQ(got[i].timeStamp, times[i]) << i;
    }
    EXPECT_EQ(Hex({got[1].data, got[1].data + 4}), "C0 05 00 00");
    EXPECT_EQ(Hex({got[3].data, got[3].data + 4}), "F8 00 00 00");

    midi.ZMDisconnectSource(0);
    test::FeedBytes(keys, {0x90, 2, 2});
    ASSERT_TRUE(test::WaitUntilDelivered());
    EXPECT_EQ(midi.Packets().size(), 4u);
}

// A system-exclusive packet longer than the record: cut to its 1024 bytes, never copied past it.
TEST_F(MidiClient, CutsAPacketLongerThanTheRecord)
{
    const MIDIEndpointRef keys = test::AddSource("Keys");
    RecordingMidi midi;
    midi.ZMConnectSource(0);
    std::vector<uint8_t> sysex(3000, 0x22);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    test::FeedBytes(keys, sysex);
    ASSERT_TRUE(test::WaitUntilDelivered());
    const std::vector<midiData> got = midi.Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].length, 1024);
    EXPECT_EQ(got[0].data[0], 0xF0);
    EXPECT_EQ(got[0].data[1023], 0x22);
}

} // namespace
