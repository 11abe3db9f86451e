// The MIDI manager: packets fed into a loopback source become ZMIDI* messages posted to its targets
// through their looper, every message of a packet with running status; targets come and go while
// the MIDI thread posts; notes, controllers, program changes and pitch bends reach the destinations.

#include "tests/tessel/midi/midi_test_support.h"

#include "tessel/core/ZMessageCodes.h"
#include "tessel/midi/ZMidiManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace orvel;
using namespace midi_test;
namespace test = platform::midi::test;

namespace
{

class MidiManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::Reset();
        keys = test::AddSource("Keys");
        synth = test::AddDestination("Synth");
        manager = std::make_unique<ZMidiManager>();
        manager->ZMConnectSource(0);
        manager->ZMConnectDestination(0);
    }
    void TearDown() override
    {
        manager.reset();
        test::Reset();
    }
    // Feeds one packet, waits for the MIDI thread, then lets the looper hand out what was posted.
    void Feed(const std::vector<uint8_t>& bytes, MIDITimeStamp time = 0)
    {
        test::FeedBytes(keys, bytes, time);
        ASSERT_TRUE(test::WaitUntilDelivered());
        looper.ProcessAllMessages();
    }

    MIDIEndpointRef keys = 0;
    MIDIEndpointRef synth = 0;
    ZLooper looper{"midi test looper", nullptr};
    std::unique_ptr<ZMidiManager> manager;
};

struct PacketCase
{
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> messages; // code, channel, which, amount, big amount, time (ms)
};

class ManagerPackets : public MidiManager, public ::testing::WithParamInterface<PacketCase>
{
};

// Codes: 145 note on, 146 note off, 147 poly pressure, 148 controller, 149 program change,
// 150 channel pressure, 151 pitch bend. Expected values worked out from the bytes by hand.
TEST_P(ManagerPackets, EveryCompleteChannelMessageBecomesOneMessage)
{
    RecordingHandler target(&looper);
    manager->AddTarget(&target);
    Feed(GetParam().bytes, 2500000000);
    EXPECT_EQ(target.seen, GetParam().messages) << GetParam().what;
    manager->RemoveTarget(&target);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManagerPackets,
    ::testing::Values(
        PacketCase{"note on", {0x92, 60, 100}, {"145 ch2 w60 a100 b0 t2500"}},
        PacketCase{"note on at velocity 0", {0x93, 60, 0}, {"146 ch3 w60 a0 b0 t2500"}},
        PacketCase{"note off", {0x85, 64, 40}, {"146 ch5 w64 a40 b0 t2500"}},
        PacketCase{"poly pressure", {0xA1, 61, 33}, {"147 ch1 w61 a33 b0 t2500"}},
        PacketCase{"controller", {0xB1, 7, 90}, {"148 ch1 w7 a90 b0 t2500"}},
        PacketCase{"program change", {0xC2, 7}, {"149 ch2 w7 a0 b0 t2500"}},
        PacketCase{"channel pressure", {0xD0, 0x50}, {"150 ch0 w80 a0 b0 t2500"}},
        PacketCase{"pitch bend centre", {0xE1, 0x00, 0x40}, {"151 ch1 w0 a64 b8192 t2500"}},
        PacketCase{"pitch bend top", {0xE1, 0x7F, 0x7F}, {"151 ch1 w127 a127 b16383 t2500"}},
        PacketCase{"two note ons", {0x90, 60, 100, 0x90, 64, 90}, {"145 ch0 w60 a100 b0 t2500", "145 ch0 w64 a90 b0 t2500"}},
        PacketCase{"running status, off by velocity 0",
                   {0x90, 60, 100, 64, 90, 60, 0},
                   {"145 ch0 w60 a100 b0 t2500", "145 ch0 w64 a90 b0 t2500", "146 ch0 w60 a0 b0 t2500"}},
        PacketCase{"running program changes", {0xC3, 1, 2}, {"149 ch3 w1 a0 b0 t2500", "149 ch3 w2 a0 b0 t2500"}},
        PacketCase{"clock between data bytes keeps running status",
                   {0x90, 60, 0xF8, 100, 0xF8, 62, 101},
                   {"145 ch0 w60 a100 b0 t2500", "145 ch0 w62 a101 b0 t2500"}},
        PacketCase{"exclusive then a note", {0xF0, 0x7E, 1, 2, 0xF7, 0x80, 60, 0}, {"146 ch0 w60 a0 b0 t2500"}},
        PacketCase{"system message ends running status", {0x90, 60, 100, 0xF2, 1, 2, 61, 100}, {"145 ch0 w60 a100 b0 t2500"}},
        PacketCase{"note on without its velocity", {0x90, 60}, {}},
        PacketCase{"a status cuts the message before it", {0x90, 60, 0x80, 61, 0}, {"146 ch0 w61 a0 b0 t2500"}},
        PacketCase{"clock alone", {0xF8}, {}},
        PacketCase{"data without status", {60, 100}, {}}));

TEST_F(MidiManager, TargetsReceiveTheOneMessageAsOftenAsTheyStandInTheList)
{
    RecordingHandler a(&looper), b(&looper);
    manager->AddTarget(&a);
    manager->AddTarget(nullptr);
    manager->AddTarget(&a);
    manager->AddTarget(&b);
    EXPECT_EQ(manager->CountTargets(), 4);
    EXPECT_EQ(manager->Target(0), &a);
    EXPECT_EQ(manager->Target(1), nullptr);
    EXPECT_EQ(manager->Target(4), nullptr);
    EXPECT_EQ(manager->Target(-1), nullptr);
    Feed({0x90, 60, 100});
    ASSERT_EQ(a.objects.size(), 2u);
    ASSERT_EQ(b.objects.size(), 1u);
    EXPECT_EQ(a.objects[0], b.objects[0]); // the very same message
    manager->RemoveTarget(&a);
    EXPECT_EQ(manager->CountTargets(), 2);
    Feed({0x80, 60, 0});
    EXPECT_EQ(a.seen.size(), 2u);
    EXPECT_EQ(b.seen.size(), 2u);
    manager->RemoveAllTargets();
    Feed({0x90, 61, 1});
    EXPECT_EQ(b.seen.size(), 2u);
}

TEST_F(MidiManager, SendsChannelMessagesToTheConnectedDestinations)
{
    EXPECT_EQ(manager->PlayNote(false, 60, 0, 100), 0);
    manager->PlayNote(true, 60, 9, 100);
    manager->Controller(7, 0, 127);
    manager->ProgramChange(5, 1, 0x33);
    manager->PitchBend(0, 1, 8192);
    manager->PitchBend(0, 2, 16383);
    EXPECT_EQ(SentHex(synth), (std::vector<std::string>{"80 3C 00", "99 3C 64", "B0 07 7F", "C1 05", "E1 00 40",
                                                        "E2 7F 7F"}));
}

// Targets leave and are destroyed while the MIDI thread is posting to them. Once RemoveTarget has
// returned the manager must not touch the handler (AddressSanitizer and ThreadSanitizer watch).
TEST_F(MidiManager, ATargetTakenOffTheListIsNeverPostedToAgain)
{
    std::atomic<bool> feeding{true};
    std::thread feeder(
        [&]
        {
            for (int fed = 0; feeding.load() && fed < 5000; fed++)
            {
                test::FeedBytes(keys, {0x90, 60, 100, 61, 100, 62, 100, 63, 100});
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    for (int round = 0; round < 200; round++)
    {
        auto target = std::make_unique<RecordingHandler>(&looper);
        manager->AddTarget(target.get());
        std::this_thread::yield();
        manager->RemoveTarget(target.get());
        target.reset(); // its queued messages leave the looper with it
    }
    feeding.store(false);
    feeder.join();
    ASSERT_TRUE(test::WaitUntilDelivered());
    EXPECT_EQ(manager->CountTargets(), 0);
    RecordingHandler last(&looper);
    manager->AddTarget(&last);
    Feed({0x80, 60, 0});
    EXPECT_EQ(last.seen, (std::vector<std::string>{"146 ch0 w60 a0 b0 t0"}));
    manager->RemoveTarget(&last);
}

} // namespace
