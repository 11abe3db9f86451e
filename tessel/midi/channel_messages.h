#pragma once
// Decoding MIDI channel messages (status bytes 0x80 to 0xEF) into the framework's MIDI messages: the
// one decoder behind both the MIDI manager's input and a plug-in host's MIDI events.
// Thread: any. Allocates the message it returns.

#include "tessel/core/ZMessage.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

// The message of one channel message: ZMIDINOTEOFF, ZMIDINOTEON, ZMIDIPOLYPRESSURE, ZMIDICONTROLLER,
// ZMIDIPROGRAMCHANGE, ZMIDICHANNELPRESSURE or ZMIDIPITCHBEND, with "Channel" (0 to 15), "Which" (the
// first data byte), "Amount" (the second; 0 for program change and channel pressure) and "BigAmount"
// (pitch bend's 14-bit value from the low seven bits of both data bytes; 0 for the others). A note-on
// of velocity 0 is a note-off. Empty for a status byte that begins no channel message.
boost::shared_ptr<ZMessage> MidiChannelMessage(unsigned char status, unsigned char data1, unsigned char data2);

// Data bytes a channel status takes: one for program change and channel pressure, two otherwise.
int MidiDataBytes(unsigned char status);

} // namespace orvel
