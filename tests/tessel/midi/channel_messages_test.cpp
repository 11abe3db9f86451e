// The channel-message decoder the MIDI manager and the VST wrapper share: each status family's
// message code and items, the note-on of velocity 0, pitch bend's 14-bit value, and the status bytes
// that begin no channel message.

#include "tests/tessel/midi/midi_test_support.h"

#include "tessel/core/ZMessageCodes.h"
#include "tessel/midi/channel_messages.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace
{

struct Case
{
    unsigned char status, data1, data2;
    const char* expected; // midi_test::Describe of the message; null for none
};

// Codes: 145 note on, 146 note off, 147 polyphonic pressure, 148 controller, 149 program change,
// 150 channel pressure, 151 pitch bend.
const Case kCases[] = {
    {0x93, 60, 100, "145 ch3 w60 a100 b0 t-"},
    {0x90, 60, 0, "146 ch0 w60 a0 b0 t-"},     // a note-on without velocity ends the note
    {0x8F, 61, 64, "146 ch15 w61 a64 b0 t-"},
    {0xA2, 62, 33, "147 ch2 w62 a33 b0 t-"},
    {0xB1, 7, 127, "148 ch1 w7 a127 b0 t-"},
    {0xC4, 12, 99, "149 ch4 w12 a0 b0 t-"},     // one data byte: the second is no amount
    {0xD5, 90, 99, "150 ch5 w90 a0 b0 t-"},
    {0xE0, 0x00, 0x40, "151 ch0 w0 a64 b8192 t-"}, // the centre, LSB first
    {0xE7, 0x7F, 0x7F, "151 ch7 w127 a127 b16383 t-"},
    {0xE0, 0xFF, 0xC0, "151 ch0 w255 a192 b8319 t-"}, // only the low seven bits of each count
    {0x7F, 1, 2, nullptr},                              // a data byte, no status
    {0xF0, 1, 2, nullptr},                              // system messages are not channel messages
    {0xF8, 0, 0, nullptr},
};

TEST(MidiChannelMessage, DecodesEveryStatusFamily)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(int(c.status));
        boost::shared_ptr<ZMessage> message = MidiChannelMessage(c.status, c.data1, c.data2);
        if (!c.expected)
        {
            EXPECT_FALSE(message);
            continue;
        }
        ASSERT_TRUE(message);
        EXPECT_EQ(midi_test::Describe(*message), c.expected);
    }
}

TEST(MidiChannelMessage, ProgramChangeAndChannelPressureTakeOneDataByte)
{
    for (int kind = 0x80; kind <= 0xE0; kind += 0x10)
        for (int channel : {0, 9, 15})
        {
            const auto status = static_cast<unsigned char>(kind + channel);
            EXPECT_EQ(MidiDataBytes(status), (kind == 0xC0 || kind == 0xD0) ? 1 : 2) << kind;
        }
}

} // namespace
