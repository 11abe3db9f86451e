#pragma once
// One MIDI client of the program: made with an input port and an output port, it takes a snapshot of
// the system's sources and destinations with their names, connects chosen sources to its input port,
// keeps a list of chosen destinations, sends short messages to all of them, and hands every received
// packet, with its time in milliseconds, to the virtual ZMListener. It makes no framework messages:
// subclasses override the listener (the MIDI manager turns packets into messages).
//
// The tables hold what fits: 32 sources, 32 destinations, 10 connected destinations; packets longer
// than a midiData holds are cut to its 1024 bytes.
// Thread: ZMListener runs on the client's MIDI thread, once per packet, and must not block. Sending,
// connecting and disconnecting destinations may be called from any thread (they are serialised here).

#include "platform/midi/CoreMIDI.h"
#include "tessel/core/ZString.h"

#include <cstdint>
#include <mutex>

namespace orvel
{

// One endpoint of the snapshot.
struct devicePortInfo
{
    devicePortInfo() : name(""), manufacturer(""), model("") {}

    ZString name;         // the endpoint's name, or "Unknown"
    ZString manufacturer; // likewise
    ZString model;        // likewise
    int32_t index = 0;    // the position in the system's list when the snapshot was taken
    int32_t isSource = 0;
    int32_t isDestination = 0;
};

// One received packet.
struct midiData
{
    static constexpr long kBytes = 1024;
    int32_t length = 0;             // the bytes held (a longer packet is cut to kBytes)
    unsigned char data[kBytes] = {}; // the packet's bytes; those past length read as 0
    uint64_t timeStamp = 0;         // host time in milliseconds, 0 for a packet stamped "now"
};

class ZMidi
{
public:
    static constexpr unsigned long kMaxSources = 32;
    static constexpr unsigned long kMaxDestinations = 32;
    static constexpr long kMaxConnectedDestinations = 10;

    // Opens the client (MacZMInitialize). Without MIDI the object beeps once and stays empty.
    ZMidi();
    // Disposes the client, which ends its ports and connections.
    virtual ~ZMidi();
    ZMidi(const ZMidi&) = delete;
    ZMidi& operator=(const ZMidi&) = delete;

    // Sends the status byte (bits 0-7) and the data bytes (bits 8-15, 16-23) that the status needs to
    // every connected destination. The status of the last send; 0 when no destination is connected;
    // paramErr, sending nothing, for a word whose low byte is no status byte.
    virtual long ZMOutShortMessage(unsigned long message);
    // Connects every listed source whose index is `index` to the input port.
    virtual void ZMConnectSource(unsigned long index);
    virtual void ZMDisconnectSource(unsigned long index);
    // Appends the system's destination `index`. Refused (nothing changes) when no such destination
    // exists or the list already holds kMaxConnectedDestinations.
    virtual void ZMConnectDestination(unsigned long index);
    // Removes the entry at `position` of the connected list, or the last one for a position past the
    // end; nothing when the list is empty.
    virtual void ZMDisconnectDestination(unsigned long position);
    // Called once per received packet on the MIDI thread. The base sounds the system beep.
    virtual void ZMListener(midiData packet);

    // Takes the snapshot; called by the constructor.
    void MacZMInitialize();
    // Copies entry i of the snapshot; false (info untouched) past the end.
    bool ZMGetSourceInfo(unsigned long i, devicePortInfo& info);
    bool ZMGetDestinationInfo(unsigned long i, devicePortInfo& info);

    // The read procedure: `refCon` is the ZMidi.
    static void ZMSysReadProc(const MIDIPacketList* list, void* refCon, void* connRefCon);
    // Hands each packet of the list to ZMListener, in order.
    void ZMReadProc(const MIDIPacketList* list, void* refCon, void* connRefCon);

    unsigned long NumSources() const { return mNumSources; }
    unsigned long NumDestinations() const { return mNumDestinations; }
    long NumConnectedDestinations();
    bool HasClient() const { return mClient != 0; }

protected:
    // Disposes the client now: no packet reaches ZMListener after it returns. A subclass whose
    // listener uses its own members calls it first in its destructor. Safe to call twice.
    void Close();

    MIDIClientRef mClient = 0;
    MIDIPortRef mInputPort = 0;
    MIDIPortRef mOutputPort = 0;
    MIDIEndpointRef mConnectedDestinations[kMaxConnectedDestinations] = {};
    int32_t mNumConnectedDestinations = 0;
    alignas(8) unsigned char mPacketList[sizeof(MIDIPacketList) + 16] = {}; // one packet of up to 256 bytes
    uint64_t mHostTicksPerSecond = 0;
    uint32_t mNumDevices = 0;
    uint32_t mNumSources = 0;
    uint32_t mNumDestinations = 0;
    devicePortInfo mSourceInfo[kMaxSources];
    devicePortInfo mDestinationInfo[kMaxDestinations];

private:
    // The packet buffer and the connected list change under it.
    std::mutex mSendLock;
};

} // namespace orvel
