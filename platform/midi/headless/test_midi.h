#pragma once
// What tests do with the loopback MIDI backend (ZEPH_BACKEND=headless): make sources and
// destinations, feed packet lists into a source as a device would, wait until they have been handed
// to the read procedures, and read back what was sent to a destination. Under another backend these
// calls make nothing and answer 0 or nothing.
// Thread: any.

#include "platform/midi/CoreMIDI.h"

#include <cstdint>
#include <vector>

namespace platform::midi::test
{

// A new loopback endpoint, listed after those made before it; a null text leaves that property
// missing.
MIDIEndpointRef AddSource(const char* name, const char* manufacturer = nullptr, const char* model = nullptr);
MIDIEndpointRef AddDestination(const char* name, const char* manufacturer = nullptr, const char* model = nullptr);

// Hands a copy of the list to every input port connected to the source, each on its client's MIDI
// thread, and returns at once.
void Feed(MIDIEndpointRef source, const MIDIPacketList* list);
// The same for a list of one packet holding `bytes` (any length) stamped `time`.
void FeedBytes(MIDIEndpointRef source, const std::vector<uint8_t>& bytes, MIDITimeStamp time = 0);
// Blocks until every list fed so far has been delivered (or dropped with its client); false when
// that takes longer than maxSeconds.
bool WaitUntilDelivered(double maxSeconds = 5.0);

// The packets sent to a loopback destination so far, one byte vector per packet, in order.
std::vector<std::vector<uint8_t>> Sent(MIDIEndpointRef destination);
// While set, new clients are refused (kMIDIServerStartErr), as where the system has no MIDI.
void SetClientsRefused(bool refused);
// Forgets every loopback endpoint and what was sent to them and admits clients again; open
// clients stay open.
void Reset();

} // namespace platform::midi::test
