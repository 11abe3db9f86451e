/*
 * Turns one channel message's bytes into a ZMessage: the status's high four bits choose the code,
 * its low four give the channel, and the data bytes fill the remaining items.
 */
#include "tessel/midi/channel_messages.h"

#include "tessel/core/ZMessageCodes.h"

#include <cstdint>

namespace orvel
{

boost::shared_ptr<ZMessage> MidiChannelMessage(unsigned char status, unsigned char data1, unsigned char data2)
{
    unsigned char kind = status & 0xF0;
    // Only kind changes, so 0x93 with velocity 0 becomes a note-off still on channel 3.
    if (kind == 0x90 && data2 == 0)
        kind = 0x80;
    long code;
    switch (kind)
    {
    case 0x80:
        code = ZMIDINOTEOFF;
        break;
    case 0x90:
        code = ZMIDINOTEON;
        break;
    case 0xA0:
        code = ZMIDIPOLYPRESSURE;
        break;
    case 0xB0:
        code = ZMIDICONTROLLER;
        break;
    case 0xC0:
        code = ZMIDIPROGRAMCHANGE;
        break;
    case 0xD0:
        code = ZMIDICHANNELPRESSURE;
        break;
    case 0xE0:
        code = ZMIDIPITCHBEND;
        break;
    default:
        return boost::shared_ptr<ZMessage>();
    }
    const uint8_t channel = status & 0x0F;
    const uint8_t amount = MidiDataBytes(status) == 1 ? 0 : data2;
    // The second data byte is the high half: 0x00 and 0x40 give 64 << 7 = 8192, reversing the
    // split in PitchBend.
    const uint16_t bigAmount = kind == 0xE0 ? uint16_t((uint16_t(data2 & 0x7F) << 7) | (data1 & 0x7F)) : 0;
    boost::shared_ptr<ZMessage> message(new ZMessage(code));
    message->AddObject("Channel", channel);
    message->AddObject("Which", uint8_t(data1));
    message->AddObject("Amount", amount);
    message->AddObject("BigAmount", bigAmount);
    return message;
}

// Meant for 0x80 to 0xEF; ZMListener filters out system bytes before asking.
int MidiDataBytes(unsigned char status)
{
    const unsigned char kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

} // namespace orvel
