#pragma once
// The porting boundary of the MIDI service: what a backend (the ALSA sequencer, the loopback) gives
// the portable layer in midi.cpp. Endpoints are named by a backend key that stays the same while the
// endpoint exists; clients are sessions, ports are numbered by the portable layer.
// Thread: every operation may be called from any thread; a session delivers on its own MIDI thread.

#include "platform/midi/CoreMIDI.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi
{

struct EndpointInfo
{
    uint64_t key = 0;
    std::string name;         // empty when the endpoint has none
    std::string manufacturer; // likewise
    std::string model;        // likewise
};

// Hands one packet list that reached input port `port` from the source `sourceKey` to the portable
// layer. Called on the session's MIDI thread only.
using DeliverFn = std::function<void(uint32_t port, uint64_t sourceKey, const MIDIPacketList* list)>;

// One client of the backend. Destroying it closes its ports and connections and stops its MIDI
// thread: no delivery runs after the destructor returns.
class Session
{
public:
    virtual ~Session() = default;
    virtual bool AddInputPort(uint32_t port, const std::string& name) = 0;
    virtual bool AddOutputPort(uint32_t port, const std::string& name) = 0;
    virtual OSStatus Connect(uint32_t inputPort, uint64_t sourceKey) = 0;
    virtual OSStatus Disconnect(uint32_t inputPort, uint64_t sourceKey) = 0;
    virtual OSStatus Send(uint32_t outputPort, uint64_t destinationKey, const MIDIPacketList* list) = 0;
};

class Backend
{
public:
    virtual ~Backend() = default;
    virtual ItemCount DeviceCount() = 0;
    virtual std::vector<EndpointInfo> Sources() = 0;
    virtual std::vector<EndpointInfo> Destinations() = 0;
    // A new session, or null when the backend has no MIDI to offer.
    virtual std::unique_ptr<Session> Open(const std::string& clientName, DeliverFn deliver) = 0;
};

// The loopback backend (headless/loopback.cpp), one per process.
Backend& LoopbackBackend();
// The ALSA sequencer backend (live/sequencer.cpp), one per process; null when the sequencer cannot
// be opened.
Backend* SequencerBackend();
// The backend this process uses, chosen once (CoreMIDI.h).
Backend& ChosenMidiBackend();

// The endpoint reference the portable layer gives an endpoint of the chosen backend (made on first
// use), and the backend key of a reference (false for an unknown one or one of the other kind).
MIDIEndpointRef EndpointRef(bool source, const EndpointInfo& info);
bool EndpointKey(MIDIEndpointRef endpoint, bool source, uint64_t* key);

// The bytes of a packet list, packet by packet, with each packet's time.
struct PacketBytes
{
    MIDITimeStamp time;
    std::vector<uint8_t> bytes;
};
std::vector<PacketBytes> PacketsOf(const MIDIPacketList* list);
// A packet list holding the packets given, in a buffer the caller keeps.
std::vector<uint8_t> MakePacketList(const std::vector<PacketBytes>& packets);

} // namespace platform::midi
