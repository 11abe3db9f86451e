// The portable half of the MIDI service: the references of clients, ports and endpoints, packet
// lists, and the hand-over of received lists to the read procedures. The backends do the rest.

#include "platform/base/backend_choice.h"
#include "platform/cf/CFBase.h"
#include "platform/midi/midi_backend.h"

#include <cstring>
#include <map>
#include <mutex>

const CFStringRef kMIDIPropertyName = CFSTR("name");
const CFStringRef kMIDIPropertyManufacturer = CFSTR("manufacturer");
const CFStringRef kMIDIPropertyModel = CFSTR("model");

namespace platform::midi
{

namespace
{

constexpr size_t kPacketHeader = offsetof(MIDIPacket, data);
constexpr size_t kListHeader = offsetof(MIDIPacketList, packet);

// Rounds up to a multiple of 4: 13 gives 16, 12 stays 12. It must agree with the step
// MIDIPacketNext takes, or readers would miss the packets MakePacketList writes.
size_t Align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// A backend without MIDI: what ZEPH_BACKEND=live gives where the sequencer cannot be opened.
class NoMidi : public Backend
{
public:
    ItemCount DeviceCount() override { return 0; }
    std::vector<EndpointInfo> Sources() override { return {}; }
    std::vector<EndpointInfo> Destinations() override { return {}; }
    std::unique_ptr<Session> Open(const std::string&, DeliverFn) override { return nullptr; }
};

struct PortRecord
{
    MIDIClientRef client = 0;
    bool input = false;
    MIDIReadProc readProc = nullptr;
    void* refCon = nullptr;
    std::map<uint64_t, void*> connections; // source key -> connection reference constant
};

struct ClientRecord
{
    std::unique_ptr<Session> session;
};

struct EndpointRecord
{
    bool source = false;
    EndpointInfo info;
};

// Every reference of the process, under one lock that is never held while a backend delivers or
// a session is destroyed.
struct Registry
{
    // Port, connection and send calls go to the session with this held, so a backend must hold no
    // lock of its own while it calls Deliver, which takes this one; otherwise the two threads
    // could block each other.
    std::mutex lock;
    // One counter serves clients, ports and endpoints, so a reference of one kind is not mistaken
    // for another. It starts above 0, the value the calls give back for no object.
    uint32_t nextRef = 0x1000;
    std::map<MIDIClientRef, ClientRecord> clients;
    std::map<MIDIPortRef, PortRecord> ports;
    std::map<MIDIEndpointRef, EndpointRecord> endpoints;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry; // never destroyed: MIDI threads may outlive exit
    return *registry;
}

// Null text and text that cannot be converted both become an empty string.
std::string Utf8(CFStringRef text)
{
    if (!text)
        return std::string();
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
    std::string out(size_t(size), '\0');
    if (!CFStringGetCString(text, out.data(), size, kCFStringEncodingUTF8))
        return std::string();
    out.resize(std::strlen(out.c_str()));
    return out;
}

// A session calls this on its own MIDI thread. The procedure and its constants are copied out
// under the lock and called after it is released, because the read procedure may call MIDISend or
// another function that takes this same lock.
void Deliver(uint32_t port, uint64_t sourceKey, const MIDIPacketList* list)
{
    MIDIReadProc proc = nullptr;
    void* refCon = nullptr;
    void* connRefCon = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto found = r.ports.find(port);
        if (found == r.ports.end() || !found->second.input)
            return;
        auto connection = found->second.connections.find(sourceKey);
        if (connection == found->second.connections.end())
            return; // disconnected while the list was on its way
        proc = found->second.readProc;
        refCon = found->second.refCon;
        connRefCon = connection->second;
    }
    if (proc)
        proc(list, refCon, connRefCon);
}

// The caller must hold r.lock for as long as it uses the session and the record, since both live
// in the registry's maps. A port of the wrong direction counts as unknown, so sending through an
// input port gives kMIDIInvalidPort.
Session* SessionOf(Registry& r, MIDIPortRef port, bool input, PortRecord** record)
{
    auto found = r.ports.find(port);
    if (found == r.ports.end() || found->second.input != input)
        return nullptr;
    auto client = r.clients.find(found->second.client);
    if (client == r.clients.end())
        return nullptr;
    *record = &found->second;
    return client->second.session.get();
}

OSStatus CreatePort(MIDIClientRef client, CFStringRef portName, bool input, MIDIReadProc readProc, void* refCon,
                    MIDIPortRef* outPort)
{
    if (!outPort)
        return paramErr;
    *outPort = 0;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.clients.find(client);
    if (found == r.clients.end())
        return kMIDIInvalidClient;
    // Taken before the session makes the port, since this number is what the session later passes
    // to Deliver. A failed attempt uses the number up.
    const uint32_t ref = r.nextRef++;
    Session& session = *found->second.session;
    const bool made = input ? session.AddInputPort(ref, Utf8(portName)) : session.AddOutputPort(ref, Utf8(portName));
    if (!made)
        return kMIDIInvalidPort;
    PortRecord& record = r.ports[ref];
    record.client = client;
    record.input = input;
    record.readProc = readProc;
    record.refCon = refCon;
    *outPort = ref;
    return noErr;
}

} // namespace

Backend& ChosenMidiBackend()
{
    static Backend* chosen = []() -> Backend*
    {
        switch (platform::ChosenBackend())
        {
        case BackendChoice::Headless:
            return &LoopbackBackend();
        case BackendChoice::Live:
            // The live choice does not fall back to the loopback: without a sequencer there are no
            // endpoints and clients are refused.
            if (Backend* sequencer = SequencerBackend())
                return sequencer;
            return new NoMidi;
        case BackendChoice::Automatic:
            break;
        }
        if (Backend* sequencer = SequencerBackend())
            return sequencer;
        return &LoopbackBackend();
    }();
    return *chosen;
}

// Gives one endpoint the same reference each time, found by kind and key, and refreshes its texts,
// so a renamed endpoint keeps its reference. The kind has to match too: a sequencer port that can
// be both read and written is listed as source and as destination under one key, such as 1310720
// for client 20, port 0, and needs two references.
MIDIEndpointRef EndpointRef(bool source, const EndpointInfo& info)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto& [ref, record] : r.endpoints)
        if (record.source == source && record.info.key == info.key)
        {
            record.info = info;
            return ref;
        }
    const uint32_t ref = r.nextRef++;
    r.endpoints[ref] = EndpointRecord{source, info};
    return ref;
}

bool EndpointKey(MIDIEndpointRef endpoint, bool source, uint64_t* key)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.endpoints.find(endpoint);
    if (found == r.endpoints.end() || found->second.source != source)
        return false;
    *key = found->second.info.key;
    return true;
}

std::vector<PacketBytes> PacketsOf(const MIDIPacketList* list)
{
    std::vector<PacketBytes> out;
    if (!list)
        return out;
    const MIDIPacket* packet = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; i++)
    {
        // Counted from the start of the packet, because a packet may be longer than the array
        // MIDIPacket declares.
        const Byte* data = reinterpret_cast<const Byte*>(packet) + kPacketHeader;
        out.push_back(PacketBytes{packet->timeStamp, std::vector<uint8_t>(data, data + packet->length)});
        packet = MIDIPacketNext(packet);
    }
    return out;
}

std::vector<uint8_t> MakePacketList(const std::vector<PacketBytes>& packets)
{
    size_t size = kListHeader;
    // Added up with the same rounding as the writing loop below, so the last packet ends within
    // the buffer. Two packets whose header and bytes make 13 and 12 take 16 + 12 = 28 after the
    // list header.
    for (const PacketBytes& p : packets)
        size += Align4(kPacketHeader + p.bytes.size());
    // At least the size of the declared record, so every field a reader may touch is inside it.
    std::vector<uint8_t> buffer(std::max(size, sizeof(MIDIPacketList)), 0);
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer.data());
    list->numPackets = uint32_t(packets.size());
    uint8_t* at = buffer.data() + kListHeader;
    for (const PacketBytes& p : packets)
    {
        auto* packet = reinterpret_cast<MIDIPacket*>(at);
        packet->timeStamp = p.time;
        packet->length = uint16_t(p.bytes.size());
        if (!p.bytes.empty())
            std::memcpy(at + kPacketHeader, p.bytes.data(), p.bytes.size());
        at += Align4(kPacketHeader + p.bytes.size());
    }
    return buffer;
}

} // namespace platform::midi

using namespace platform::midi;

// The next packet starts at the first 4-byte boundary at or after the end of the data: an end at
// 0x1005 gives 0x1008, an end at 0x1008 stays. Whether another packet follows is for the caller to
// know from numPackets.
MIDIPacket* MIDIPacketNext(const MIDIPacket* packet)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(packet) + kPacketHeader + packet->length;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(at) + 3) & ~uintptr_t(3);
    return reinterpret_cast<MIDIPacket*>(aligned);
}

MIDIPacket* MIDIPacketListInit(MIDIPacketList* list)
{
    list->numPackets = 0;
    return &list->packet[0];
}

// While the list has packets, current must be the one last returned for it. Bytes with the same
// time stamp join it: 3 bytes added to a packet of 3 make its length 6, and numPackets stays.
// Another time stamp, or a total above 65535, starts a new packet.
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* list, size_t listSize, MIDIPacket* current, MIDITimeStamp time,
                              size_t length, const Byte* data)
{
    uint8_t* const start = reinterpret_cast<uint8_t*>(list);
    uint8_t* const end = start + listSize;
    if (list->numPackets > 0 && current->timeStamp == time && current->length + length <= 0xFFFF)
    {
        uint8_t* tail = reinterpret_cast<uint8_t*>(current) + kPacketHeader + current->length;
        if (tail + length <= end)
        {
            std::memcpy(tail, data, length);
            current->length = uint16_t(current->length + length);
            return current;
        }
    }
    MIDIPacket* packet = list->numPackets == 0 ? &list->packet[0] : MIDIPacketNext(current);
    uint8_t* at = reinterpret_cast<uint8_t*>(packet);
    // Checked before anything is written, so a null return leaves the list as it was. A same-time
    // addition that ran past the buffer above fails here too, since a new packet needs still more
    // room.
    if (length > 0xFFFF || at + kPacketHeader + length > end)
        return nullptr;
    packet->timeStamp = time;
    packet->length = uint16_t(length);
    if (length)
        std::memcpy(at + kPacketHeader, data, length);
    list->numPackets++;
    return packet;
}

OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc, void*, MIDIClientRef* outClient)
{
    if (!outClient)
        return paramErr;
    *outClient = 0;
    std::unique_ptr<Session> session = ChosenMidiBackend().Open(Utf8(name), Deliver);
    if (!session)
        return kMIDIServerStartErr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    const uint32_t ref = r.nextRef++;
    r.clients[ref].session = std::move(session);
    *outClient = ref;
    return noErr;
}

OSStatus MIDIClientDispose(MIDIClientRef client)
{
    std::unique_ptr<Session> session;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto found = r.clients.find(client);
        if (found == r.clients.end())
            return kMIDIInvalidClient;
        session = std::move(found->second.session);
        r.clients.erase(found);
        // The ports go in the same locked step as the client, so a list already on its way finds
        // no port in Deliver and is dropped. Once the session has been destroyed below, no read
        // procedure of this client runs any more.
        for (auto port = r.ports.begin(); port != r.ports.end();)
            port = port->second.client == client ? r.ports.erase(port) : std::next(port);
    }
    // Outside the lock: the session's MIDI thread may be waiting for it to deliver, and is joined here.
    session.reset();
    return noErr;
}

OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort)
{
    return CreatePort(client, portName, true, readProc, refCon, outPort);
}

OSStatus MIDIOutputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort)
{
    return CreatePort(client, portName, false, nullptr, nullptr, outPort);
}

ItemCount MIDIGetNumberOfDevices()
{
    return ChosenMidiBackend().DeviceCount();
}

ItemCount MIDIGetNumberOfSources()
{
    return ChosenMidiBackend().Sources().size();
}

// The backend lists its endpoints anew on each call, so an index only fits the list of that
// moment; the reference stays the same while the endpoint's key does. An index past the end gives
// 0.
MIDIEndpointRef MIDIGetSource(ItemCount index)
{
    const std::vector<EndpointInfo> sources = ChosenMidiBackend().Sources();
    return index < sources.size() ? EndpointRef(true, sources[index]) : 0;
}

ItemCount MIDIGetNumberOfDestinations()
{
    return ChosenMidiBackend().Destinations().size();
}

MIDIEndpointRef MIDIGetDestination(ItemCount index)
{
    const std::vector<EndpointInfo> destinations = ChosenMidiBackend().Destinations();
    return index < destinations.size() ? EndpointRef(false, destinations[index]) : 0;
}

// Answers from the texts stored when the endpoint's reference was last looked up, without asking
// the backend. An empty text is reported like an unknown property, as for the manufacturer of a
// sequencer endpoint.
OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, CFStringRef property, CFStringRef* outString)
{
    if (!outString)
        return paramErr;
    *outString = nullptr;
    std::string value;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto found = r.endpoints.find(object);
        if (found == r.endpoints.end())
            return kMIDIUnknownEndpoint;
        const EndpointInfo& info = found->second.info;
        if (property && CFEqual(property, kMIDIPropertyName))
            value = info.name;
        else if (property && CFEqual(property, kMIDIPropertyManufacturer))
            value = info.manufacturer;
        else if (property && CFEqual(property, kMIDIPropertyModel))
            value = info.model;
    }
    if (value.empty())
        return kMIDIUnknownProperty;
    *outString = CFStringCreateWithCString(nullptr, value.c_str(), kCFStringEncodingUTF8);
    return *outString ? noErr : kMIDIUnknownProperty;
}

OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon)
{
    uint64_t key = 0;
    // Done before the lock below, because EndpointKey takes it too and the mutex is not recursive.
    if (!EndpointKey(source, true, &key))
        return kMIDIUnknownEndpoint;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    PortRecord* record = nullptr;
    Session* session = SessionOf(r, port, true, &record);
    if (!session)
        return kMIDIInvalidPort;
    // The connection is recorded first: the first packets may arrive before Connect returns.
    const bool had = record->connections.count(key) > 0;
    record->connections[key] = connRefCon;
    // Connecting again only replaces the constant that later lists carry; the session already has
    // the connection and is not asked twice.
    if (had)
        return noErr;
    const OSStatus status = session->Connect(port, key);
    // Taken back, so a later attempt asks the backend again instead of passing as connected.
    if (status != noErr)
        record->connections.erase(key);
    return status;
}

OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source)
{
    uint64_t key = 0;
    if (!EndpointKey(source, true, &key))
        return kMIDIUnknownEndpoint;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    PortRecord* record = nullptr;
    Session* session = SessionOf(r, port, true, &record);
    if (!session)
        return kMIDIInvalidPort;
    // The record stays gone even if the backend then reports an error, so Deliver drops lists
    // still queued from this source.
    if (record->connections.erase(key) == 0)
        return kMIDINoConnection;
    return session->Disconnect(port, key);
}

OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList* list)
{
    if (!list)
        return paramErr;
    uint64_t key = 0;
    if (!EndpointKey(destination, false, &key))
        return kMIDIUnknownEndpoint;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    PortRecord* record = nullptr;
    Session* session = SessionOf(r, port, false, &record);
    if (!session)
        return kMIDIInvalidPort;
    // Sent under the registry lock, so MIDIClientDispose cannot destroy the session midway.
    return session->Send(port, key, list);
}
