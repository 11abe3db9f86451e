// The live MIDI backend over the ALSA sequencer. Each client is a sequencer client of its own with
// one sequencer port per MIDI port: an input port is writable by subscribers, an output port
// readable. Sources are the readable MIDI ports of the other clients, destinations the writable
// ones (the system client and the clients of this layer are left out: their ports are not
// endpoints). Connecting a source subscribes the input port to it; sending addresses the destination
// directly. Events are turned into MIDI bytes and back with the sequencer's own MIDI byte coder.

#include "platform/midi/HostTime.h"
#include "platform/midi/midi_backend.h"

#include <alsa/asoundlib.h>

#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace platform::midi
{

namespace
{

// Bytes the coders hold for one event: room for a long system-exclusive message.
constexpr long kCoderBytes = 4096;

uint64_t KeyOf(int client, int port)
{
    return (uint64_t(uint32_t(client)) << 16) | uint32_t(port & 0xFFFF);
}

class Sequencer : public Backend
{
public:
    explicit Sequencer(snd_seq_t* lister) : mLister(lister) {}

    ItemCount DeviceCount() override
    {
        std::set<int> clients;
        for (const Port& port : Ports())
            clients.insert(port.client);
        return clients.size();
    }
    std::vector<EndpointInfo> Sources() override { return List(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ); }
    std::vector<EndpointInfo> Destinations() override
    {
        return List(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    }
    std::unique_ptr<Session> Open(const std::string& clientName, DeliverFn deliver) override;

    void Own(int client, bool own)
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (own)
            mOwnClients.insert(client);
        else
            mOwnClients.erase(client);
    }

private:
    struct Port
    {
        int client;
        int port;
        unsigned int caps;
        std::string clientName;
        std::string portName;
    };

    std::vector<Port> Ports()
    {
        std::lock_guard<std::mutex> hold(mLock);
        std::vector<Port> out;
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_malloc(&clientInfo);
        snd_seq_port_info_malloc(&portInfo);
        if (!clientInfo || !portInfo)
        {
            snd_seq_client_info_free(clientInfo);
            snd_seq_port_info_free(portInfo);
            return out;
        }
        const int self = snd_seq_client_id(mLister);
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(mLister, clientInfo) >= 0)
        {
            const int client = snd_seq_client_info_get_client(clientInfo);
            if (client == SND_SEQ_CLIENT_SYSTEM || client == self || mOwnClients.count(client))
                continue;
            snd_seq_port_info_set_client(portInfo, client);
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(mLister, portInfo) >= 0)
            {
                const unsigned int caps = snd_seq_port_info_get_capability(portInfo);
                const unsigned int type = snd_seq_port_info_get_type(portInfo);
                if ((caps & SND_SEQ_PORT_CAP_NO_EXPORT) || !(type & SND_SEQ_PORT_TYPE_MIDI_GENERIC))
                    continue;
                const char* clientName = snd_seq_client_info_get_name(clientInfo);
                const char* portName = snd_seq_port_info_get_name(portInfo);
                out.push_back(Port{client, snd_seq_port_info_get_port(portInfo), caps, clientName ? clientName : "",
                                   portName ? portName : ""});
            }
        }
        snd_seq_client_info_free(clientInfo);
        snd_seq_port_info_free(portInfo);
        return out;
    }

    std::vector<EndpointInfo> List(unsigned int caps)
    {
        std::vector<EndpointInfo> out;
        for (const Port& port : Ports())
            if ((port.caps & caps) == caps)
            {
                EndpointInfo info;
                info.key = KeyOf(port.client, port.port);
                info.name = port.portName;
                // The sequencer knows no maker; the client (a card, a program) stands for the model.
                info.model = port.clientName;
                out.push_back(info);
            }
        return out;
    }

    std::mutex mLock;
    snd_seq_t* mLister;
    std::set<int> mOwnClients;
};

Sequencer* TheSequencer();

class SequencerSession : public Session
{
public:
    SequencerSession(snd_seq_t* seq, DeliverFn deliver) : mSeq(seq), mDeliver(std::move(deliver))
    {
        snd_midi_event_new(kCoderBytes, &mEncoder);
        snd_midi_event_new(kCoderBytes, &mDecoder);
        if (mDecoder)
            snd_midi_event_no_status(mDecoder, 1); // every decoded message carries its status byte
        snd_seq_nonblock(mSeq, 1);
        mStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        mClient = snd_seq_client_id(mSeq);
        TheSequencer()->Own(mClient, true);
        mThread = std::thread([this] { Run(); });
    }
    ~SequencerSession() override
    {
        const uint64_t one = 1;
        if (mStop >= 0)
        {
            ssize_t written = write(mStop, &one, sizeof one);
            (void)written;
        }
        if (mThread.joinable())
            mThread.join();
        if (mStop >= 0)
            close(mStop);
        snd_seq_close(mSeq); // ends the client's subscriptions and ports
        TheSequencer()->Own(mClient, false);
        if (mEncoder)
            snd_midi_event_free(mEncoder);
        if (mDecoder)
            snd_midi_event_free(mDecoder);
    }

    bool AddInputPort(uint32_t port, const std::string& name) override
    {
        return AddPort(port, name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    }
    bool AddOutputPort(uint32_t port, const std::string& name) override
    {
        return AddPort(port, name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    }
    OSStatus Connect(uint32_t inputPort, uint64_t sourceKey) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto port = mSeqPorts.find(inputPort);
        if (port == mSeqPorts.end())
            return kMIDIInvalidPort;
        return snd_seq_connect_from(mSeq, port->second, int(sourceKey >> 16), int(sourceKey & 0xFFFF)) < 0
                   ? kMIDIUnknownEndpoint
                   : noErr;
    }
    OSStatus Disconnect(uint32_t inputPort, uint64_t sourceKey) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto port = mSeqPorts.find(inputPort);
        if (port == mSeqPorts.end())
            return kMIDIInvalidPort;
        return snd_seq_disconnect_from(mSeq, port->second, int(sourceKey >> 16), int(sourceKey & 0xFFFF)) < 0
                   ? kMIDINoConnection
                   : noErr;
    }
    OSStatus Send(uint32_t outputPort, uint64_t destinationKey, const MIDIPacketList* list) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto port = mSeqPorts.find(outputPort);
        if (port == mSeqPorts.end() || !mEncoder)
            return kMIDIInvalidPort;
        OSStatus status = noErr;
        for (const PacketBytes& packet : PacketsOf(list))
        {
            // Running status is kept within a packet, not carried from one packet to the next.
            snd_midi_event_reset_encode(mEncoder);
            const uint8_t* bytes = packet.bytes.data();
            long left = long(packet.bytes.size());
            while (left > 0)
            {
                snd_seq_event_t event;
                snd_seq_ev_clear(&event);
                const long used = snd_midi_event_encode(mEncoder, bytes, left, &event);
                if (used <= 0)
                    break;
                bytes += used;
                left -= used;
                if (event.type == SND_SEQ_EVENT_NONE)
                    continue; // a message not finished yet
                snd_seq_ev_set_source(&event, port->second);
                snd_seq_ev_set_dest(&event, int(destinationKey >> 16), int(destinationKey & 0xFFFF));
                snd_seq_ev_set_direct(&event);
                if (snd_seq_event_output_direct(mSeq, &event) < 0)
                    status = kMIDIMessageSendErr;
            }
        }
        return status;
    }

private:
    bool AddPort(uint32_t port, const std::string& name, unsigned int caps)
    {
        std::lock_guard<std::mutex> hold(mLock);
        const int seqPort = snd_seq_create_simple_port(mSeq, name.c_str(), caps,
                                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (seqPort < 0)
            return false;
        mSeqPorts[port] = seqPort;
        return true;
    }

    // The MIDI thread: waits on the sequencer and the stop signal, turns each event into one packet
    // and hands it over with no lock held.
    void Run()
    {
        const int count = snd_seq_poll_descriptors_count(mSeq, POLLIN);
        std::vector<pollfd> fds(size_t(count > 0 ? count : 0) + 1);
        if (count > 0)
            snd_seq_poll_descriptors(mSeq, fds.data(), unsigned(count), POLLIN);
        fds.back() = pollfd{mStop, POLLIN, 0};
        std::vector<uint8_t> bytes(kCoderBytes);
        for (;;)
        {
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds.back().revents)
                return;
            for (;;)
            {
                uint32_t port = 0;
                uint64_t source = 0;
                long length = 0;
                {
                    std::lock_guard<std::mutex> hold(mLock);
                    snd_seq_event_t* event = nullptr;
                    const int got = snd_seq_event_input(mSeq, &event);
                    if (got < 0 || !event)
                        break;
                    bool known = false;
                    for (const auto& [ref, seqPort] : mSeqPorts)
                        if (seqPort == event->dest.port)
                        {
                            port = ref;
                            known = true;
                        }
                    if (!known || !mDecoder)
                        continue;
                    snd_midi_event_reset_decode(mDecoder);
                    length = snd_midi_event_decode(mDecoder, bytes.data(), long(bytes.size()), event);
                    source = KeyOf(event->source.client, event->source.port);
                }
                // Events with no MIDI form (subscriptions, sequencer notices) decode to nothing.
                if (length <= 0)
                    continue;
                const std::vector<uint8_t> list = MakePacketList(
                    {PacketBytes{AudioGetCurrentHostTime(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)}});
                mDeliver(port, source, reinterpret_cast<const MIDIPacketList*>(list.data()));
            }
        }
    }

    std::mutex mLock; // the sequencer handle and the coders are used by one thread at a time
    snd_seq_t* mSeq;
    DeliverFn mDeliver;
    snd_midi_event_t* mEncoder = nullptr;
    snd_midi_event_t* mDecoder = nullptr;
    std::map<uint32_t, int> mSeqPorts; // our port -> sequencer port
    int mStop = -1;
    int mClient = -1;
    std::thread mThread;
};

std::unique_ptr<Session> Sequencer::Open(const std::string& clientName, DeliverFn deliver)
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        return nullptr;
    snd_seq_set_client_name(seq, clientName.empty() ? "MIDI client" : clientName.c_str());
    return std::make_unique<SequencerSession>(seq, std::move(deliver));
}

Sequencer* TheSequencer()
{
    static Sequencer* sequencer = []() -> Sequencer*
    {
        // Asked first, so a system without a sequencer is not reported by the library on stderr.
        const int device = open("/dev/snd/seq", O_RDWR | O_CLOEXEC);
        if (device < 0)
            return nullptr;
        close(device);
        snd_seq_t* lister = nullptr;
        if (snd_seq_open(&lister, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            return nullptr;
        snd_seq_set_client_name(lister, "MIDI endpoint list");
        return new Sequencer(lister);
    }();
    return sequencer;
}

} // namespace

Backend* SequencerBackend()
{
    return TheSequencer();
}

} // namespace platform::midi
