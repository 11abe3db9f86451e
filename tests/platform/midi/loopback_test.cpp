// The MIDI service over the loopback backend (the tests run headless): endpoints listed with their
// properties, packet lists fed into a source reaching the connected input ports on the client's MIDI
// thread, sends recorded at a destination, and the packet-list layout.

#include "platform/cf/CFBase.h"
#include "platform/midi/CoreMIDI.h"
#include "platform/midi/HostTime.h"
#include "platform/midi/headless/test_midi.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace test = platform::midi::test;

// Gives "(none)" when the service hands back no string, so a missing property can be checked with
// the same comparison as a real one. Pass `status` to learn why it is missing.
std::string Property(MIDIEndpointRef endpoint, CFStringRef property, OSStatus* status = nullptr)
{
    CFStringRef text = nullptr;
    const OSStatus s = MIDIObjectGetStringProperty(endpoint, property, &text);
    if (status)
        *status = s;
    if (!text)
        return "(none)";
    char buffer[256] = {};
    CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    // The string returned by the property call is the caller's to release; its text is already
    // copied into the buffer.
    CFRelease(text);
    return buffer;
}

// What a read procedure saw: each packet's bytes and time, the reference constants, the thread.
struct Received
{
    // Read fills the fields on the client's MIDI thread while the test body runs on another, so
    // both sides take this lock around them.
    std::mutex lock;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<MIDITimeStamp> times;
    std::vector<void*> connRefCons;
    std::thread::id thread;

    // Static because the port takes a plain function pointer. The object comes back as refCon,
    // given when the port was created; connRefCon is the one given when the source was connected.
    static void Read(const MIDIPacketList* list, void* refCon, void* connRefCon)
    {
        auto* self = static_cast<Received*>(refCon);
        std::lock_guard<std::mutex> hold(self->lock);
        self->thread = std::this_thread::get_id();
        const MIDIPacket* packet = &list->packet[0];
        for (uint32_t i = 0; i < list->numPackets; i++)
        {
            // The bytes are reached by offset from the packet's start, not through the declared
            // 256-byte array, because a packet's length may exceed it, as with the 1500-byte
            // message below.
            const Byte* data = reinterpret_cast<const Byte*>(packet) + offsetof(MIDIPacket, data);
            self->packets.emplace_back(data, data + packet->length);
            const MIDITimeStamp time = packet->timeStamp; // a copy: the field is packed
            self->times.push_back(time);
            self->connRefCons.push_back(connRefCon);
            // Packets vary in length, so the next one is found from the current one's length;
            // indexing list->packet would land in the wrong place.
            packet = MIDIPacketNext(packet);
        }
    }
};

// Gives each test an empty set of endpoints and a client with one input port, whose packets go to
// `received`, and one output port.
class Loopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::Reset();
        ASSERT_EQ(MIDIClientCreate(CFSTR("test client"), nullptr, nullptr, &client), noErr);
        ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("in"), Received::Read, &received, &in), noErr);
        ASSERT_EQ(MIDIOutputPortCreate(client, CFSTR("out"), &out), noErr);
    }
    void TearDown() override
    {
        // A test that disposes of the client itself must set it to 0, or it would be disposed of a
        // second time here. Disposal comes before `received` is destroyed, since the read
        // procedure writes into it.
        if (client)
            MIDIClientDispose(client);
        test::Reset();
    }
    MIDIClientRef client = 0;
    MIDIPortRef in = 0;
    MIDIPortRef out = 0;
    Received received;
};

TEST_F(Loopback, ListsItsEndpointsInOrderWithTheirProperties)
{
    EXPECT_EQ(MIDIGetNumberOfSources(), 0u);
    // An index past the end gives 0 and not an endpoint, here with no sources and below with index
    // 2 of two.
    EXPECT_EQ(MIDIGetSource(0), 0u);
    const MIDIEndpointRef keys = test::AddSource("Keys", "Maker", "K-61");
    // Pads has no maker or model, and Synth gets a null maker; both ways of leaving a property out
    // read back as unknown.
    const MIDIEndpointRef pads = test::AddSource("Pads");
    const MIDIEndpointRef synth = test::AddDestination("Synth", nullptr, "S1");
    ASSERT_EQ(MIDIGetNumberOfSources(), 2u);
    ASSERT_EQ(MIDIGetNumberOfDestinations(), 1u);
    EXPECT_EQ(MIDIGetSource(0), keys);
    EXPECT_EQ(MIDIGetSource(1), pads);
    EXPECT_EQ(MIDIGetSource(2), 0u);
    EXPECT_EQ(MIDIGetDestination(0), synth);
    // Each endpoint counts as a device of its own: two sources and one destination make 3.
    EXPECT_EQ(MIDIGetNumberOfDevices(), 3u);
    EXPECT_EQ(Property(keys, kMIDIPropertyName), "Keys");
    EXPECT_EQ(Property(keys, kMIDIPropertyManufacturer), "Maker");
    EXPECT_EQ(Property(keys, kMIDIPropertyModel), "K-61");
    OSStatus status = noErr;
    EXPECT_EQ(Property(pads, kMIDIPropertyModel, &status), "(none)");
    EXPECT_EQ(status, kMIDIUnknownProperty);
    EXPECT_EQ(Property(synth, kMIDIPropertyManufacturer, &status), "(none)");
    EXPECT_EQ(Property(12345, kMIDIPropertyName, &status), "(none)");
    EXPECT_EQ(status, kMIDIUnknownEndpoint);
}

TEST_F(Loopback, FedListsReachTheConnectedPortOnTheClientsOwnThreadInOrder)
{
    const MIDIEndpointRef keys = test::AddSource("Keys");
    const MIDIEndpointRef other = test::AddSource("Other");
    // Only the address matters: it must come back as the connection's reference constant with each
    // packet.
    int marker = 0;
    ASSERT_EQ(MIDIPortConnectSource(in, keys, &marker), noErr);
    test::FeedBytes(keys, {0x90, 60, 100}, 1500000000);
    test::FeedBytes(other, {0x90, 61, 100}); // not connected
    // Two note-offs fed together arrive as one packet of six bytes, and with no time given the
    // packet carries time 0.
    test::FeedBytes(keys, {0x80, 60, 0, 0x80, 62, 0});
    ASSERT_TRUE(test::WaitUntilDelivered());
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_EQ(received.packets, (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}, {0x80, 60, 0, 0x80, 62, 0}}));
    EXPECT_EQ(received.times, (std::vector<MIDITimeStamp>{1500000000, 0}));
    EXPECT_EQ(received.connRefCons, (std::vector<void*>{&marker, &marker}));
    EXPECT_NE(received.thread, std::this_thread::get_id());
}

TEST_F(Loopback, DisconnectingAndDisposingStopDelivery)
{
    const MIDIEndpointRef keys = test::AddSource("Keys");
    ASSERT_EQ(MIDIPortConnectSource(in, keys, nullptr), noErr);
    ASSERT_EQ(MIDIPortDisconnectSource(in, keys), noErr);
    EXPECT_EQ(MIDIPortDisconnectSource(in, keys), kMIDINoConnection);
    test::FeedBytes(keys, {0x90, 60, 100});
    ASSERT_TRUE(test::WaitUntilDelivered());
    // Connected again, so that for the second feed only the disposal of the client can be what
    // stops delivery.
    ASSERT_EQ(MIDIPortConnectSource(in, keys, nullptr), noErr);
    ASSERT_EQ(MIDIClientDispose(client), noErr);
    client = 0;
    test::FeedBytes(keys, {0x90, 61, 100});
    ASSERT_TRUE(test::WaitUntilDelivered());
    std::lock_guard<std::mutex> hold(received.lock);
    // Covers both feeds: the one after disconnecting and the one after disposing.
    EXPECT_TRUE(received.packets.empty());
    // The input port went with its client, so its old reference is now invalid.
    EXPECT_EQ(MIDIPortConnectSource(in, keys, nullptr), kMIDIInvalidPort);
}

TEST_F(Loopback, RefusesWrongPortsAndEndpoints)
{
    const MIDIEndpointRef keys = test::AddSource("Keys");
    const MIDIEndpointRef synth = test::AddDestination("Synth");
    std::vector<uint8_t> bytes = {0x90, 60, 1};
    MIDIPacketList list{};
    // One three-byte packet fits in a plain MIDIPacketList, so the sends below are refused for
    // their port or endpoint and not for a malformed list.
    MIDIPacketListAdd(&list, sizeof list, MIDIPacketListInit(&list), 0, bytes.size(), bytes.data());
    EXPECT_EQ(MIDIPortConnectSource(in, synth, nullptr), kMIDIUnknownEndpoint); // a destination
    EXPECT_EQ(MIDIPortConnectSource(out, keys, nullptr), kMIDIInvalidPort);     // an output port
    EXPECT_EQ(MIDISend(out, keys, &list), kMIDIUnknownEndpoint);                 // a source
    EXPECT_EQ(MIDISend(in, synth, &list), kMIDIInvalidPort);
    MIDIPortRef port = 0;
    EXPECT_EQ(MIDIInputPortCreate(999999, CFSTR("x"), nullptr, nullptr, &port), kMIDIInvalidClient);
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(MIDIClientDispose(999999), kMIDIInvalidClient);
    EXPECT_TRUE(test::Sent(synth).empty());
}

TEST_F(Loopback, SentPacketsAreRecordedAtTheDestination)
{
    const MIDIEndpointRef synth = test::AddDestination("Synth");
    const MIDIEndpointRef other = test::AddDestination("Other");
    alignas(8) uint8_t buffer[1024];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    const Byte a[] = {0xC5, 10};
    const Byte b[] = {0xB3, 0x7B, 0};
    MIDIPacket* packet = MIDIPacketListInit(list);
    // Each add takes the packet the previous one returned. The times 0 and 5 differ, which keeps
    // the two messages apart; with equal times they would be joined into one packet.
    packet = MIDIPacketListAdd(list, sizeof buffer, packet, 0, sizeof a, a);
    packet = MIDIPacketListAdd(list, sizeof buffer, packet, 5, sizeof b, b);
    ASSERT_NE(packet, nullptr);
    ASSERT_EQ(MIDISend(out, synth, list), noErr);
    EXPECT_EQ(test::Sent(synth), (std::vector<std::vector<uint8_t>>{{0xC5, 10}, {0xB3, 0x7B, 0}}));
    EXPECT_TRUE(test::Sent(other).empty());
}

// A packet list of one 256-byte packet record: what fits and what does not.
TEST(MIDIPacketList, AddJoinsBytesOfOneTimeAndRefusesWhatDoesNotFit)
{
    // 36 bytes: 4 for the packet count, then 10 of time and length plus 6 data bytes, then 10 plus
    // 3 for the second packet, and 3 of padding up to the next 4-byte boundary.
    alignas(8) uint8_t buffer[4 + 10 + 6 + 10 + 3 + 3];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    const Byte note[] = {0x90, 60, 100};
    MIDIPacket* first = MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 7, 3, note);
    ASSERT_NE(first, nullptr);
    // The time is again 7, so the bytes are appended to the first packet: its length goes from 3
    // to 6 and the packet count stays 1.
    MIDIPacket* same = MIDIPacketListAdd(list, sizeof buffer, first, 7, 3, note);
    EXPECT_EQ(same, first);
    EXPECT_EQ(first->length, 6);
    EXPECT_EQ(list->numPackets, 1u);
    // A new time starts a packet right after the first one's bytes (4 + 10 + 6 = 20, on a 4-byte
    // boundary); the one after the second would start at 36, past the buffer.
    MIDIPacket* second = MIDIPacketListAdd(list, sizeof buffer, first, 8, 3, note);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(second) - buffer, 20);
    EXPECT_EQ(MIDIPacketListAdd(list, sizeof buffer, second, 9, 3, note), nullptr);
    // The refused add leaves the list as it was, with two packets.
    EXPECT_EQ(list->numPackets, 2u);
}

TEST_F(Loopback, APacketLongerThanItsRecordTravelsWhole)
{
    const MIDIEndpointRef keys = test::AddSource("Keys");
    ASSERT_EQ(MIDIPortConnectSource(in, keys, nullptr), noErr);
    // 1500 bytes, far beyond the 256 a packet record declares, framed by the system-exclusive
    // start and end bytes.
    std::vector<uint8_t> sysex(1500, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    test::FeedBytes(keys, sysex);
    ASSERT_TRUE(test::WaitUntilDelivered());
    std::lock_guard<std::mutex> hold(received.lock);
    ASSERT_EQ(received.packets.size(), 1u);
    EXPECT_EQ(received.packets[0], sysex);
}

TEST(HostTime, CountsNanosecondsOfTheMonotonicClock)
{
    EXPECT_EQ(AudioGetHostClockFrequency(), 1e9);
    // At 1e9 ticks a second one tick is one nanosecond, so the conversion returns its input
    // unchanged.
    EXPECT_EQ(AudioConvertHostTimeToNanos(1999999), 1999999u);
    const uint64_t before = AudioGetCurrentHostTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t after = AudioGetCurrentHostTime();
    // Only a lower bound of 20 ms is checked, since a sleep may overrun by an unknown amount on a
    // busy machine.
    EXPECT_GE(after - before, 20000000u);
}

} // namespace
