#pragma once
// MIDI in Mac terms: a client with input and output ports, the system's sources and destinations as
// endpoints with name, manufacturer and model, connections from sources to an input port, and
// packet lists sent to destinations and handed to an input port's read procedure.
//
// Two backends serve it (ZEPH_BACKEND, platform/base/backend_choice.h): the live one runs over the
// ALSA sequencer (each client is a sequencer client; sources are the readable ports of the other
// clients, destinations the writable ones; a source connection is a subscription); the headless one
// over loopback endpoints that tests make and feed (platform/midi/headless/test_midi.h). Without a
// choice the sequencer is used when /dev/snd/seq can be opened, the loopback otherwise.
//
// Threads: every call may be made from any thread. Each client has one MIDI thread of its own, on
// which its input ports' read procedures run, one packet list at a time in arrival order; a read
// procedure must not block and must not dispose of its own client. MIDIClientDispose waits for a
// read procedure under way to return, and none runs after it.

#include "platform/base/MacTypes.h"
#include "platform/cf/CFString.h"

#include <cstdint>

typedef uint32_t MIDIObjectRef;
typedef MIDIObjectRef MIDIClientRef;
typedef MIDIObjectRef MIDIPortRef;
typedef MIDIObjectRef MIDIEndpointRef;
typedef uint64_t MIDITimeStamp; // host time (AudioGetCurrentHostTime); 0 means now
typedef unsigned long ItemCount;
typedef uint8_t Byte;

constexpr OSStatus kMIDIInvalidClient = -10830;
constexpr OSStatus kMIDIInvalidPort = -10831;
constexpr OSStatus kMIDIWrongEndpointType = -10832;
constexpr OSStatus kMIDINoConnection = -10833;
constexpr OSStatus kMIDIUnknownEndpoint = -10834;
constexpr OSStatus kMIDIUnknownProperty = -10835;
constexpr OSStatus kMIDIMessageSendErr = -10838;
constexpr OSStatus kMIDIServerStartErr = -10839;

// A packet: its time, its byte count and its bytes (one or more whole MIDI messages, or part of a
// system-exclusive message). In a list a packet may hold more than 256 bytes: each packet is followed
// by the next one, found with MIDIPacketNext.
#pragma pack(push, 4)
struct MIDIPacket
{
    MIDITimeStamp timeStamp;
    uint16_t length;
    Byte data[256];
};
struct MIDIPacketList
{
    uint32_t numPackets;
    MIDIPacket packet[1];
};
#pragma pack(pop)

// The packet after `packet` in its list: right after its bytes, at the next 4-byte boundary.
MIDIPacket* MIDIPacketNext(const MIDIPacket* packet);
// Empties the list and answers where its first packet goes.
MIDIPacket* MIDIPacketListInit(MIDIPacketList* list);
// Appends `length` bytes stamped `time` to a list of `listSize` bytes, after `current` (the answer of
// the previous call): into `current` itself when it has the same time and the bytes fit, else as a
// new packet. Answers the packet written, or null when the list has no room (then unchanged).
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* list, size_t listSize, MIDIPacket* current, MIDITimeStamp time,
                              size_t length, const Byte* data);

typedef void (*MIDINotifyProc)(const void* message, void* refCon);
// Called on the client's MIDI thread for each packet list that reaches an input port: the port's
// reference constant and the one given when the source was connected.
typedef void (*MIDIReadProc)(const MIDIPacketList* list, void* readProcRefCon, void* srcConnRefCon);

// The string properties an endpoint answers.
extern const CFStringRef kMIDIPropertyName;
extern const CFStringRef kMIDIPropertyManufacturer;
extern const CFStringRef kMIDIPropertyModel;

// Opens a client; kMIDIServerStartErr when the chosen backend has no MIDI (no sequencer). The
// notification procedure is accepted and never called: the setup is not watched.
OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient);
// Closes the client with its ports and connections; waits for its MIDI thread.
OSStatus MIDIClientDispose(MIDIClientRef client);
OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort);
OSStatus MIDIOutputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort);

// The devices, sources and destinations as the system lists them now; an index past the end
// answers 0. A client never lists its own ports.
ItemCount MIDIGetNumberOfDevices();
ItemCount MIDIGetNumberOfSources();
MIDIEndpointRef MIDIGetSource(ItemCount index);
ItemCount MIDIGetNumberOfDestinations();
MIDIEndpointRef MIDIGetDestination(ItemCount index);

// A new string (the caller releases it) for one of the properties above; kMIDIUnknownProperty,
// with *outString null, when the endpoint has none or is unknown.
OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, CFStringRef property, CFStringRef* outString);

// Packets from the source reach the input port's read procedure with connRefCon until disconnected.
OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source);
// Sends every packet of the list through the output port to the destination, now.
OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList* list);
