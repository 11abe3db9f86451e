// The loopback MIDI backend: sources and destinations that live in this process. Tests feed packet
// lists into a source (test_midi.h); each client that has connected an input port to it gets a copy
// on its own MIDI thread, as it would from a device. What is sent to a destination is kept for the
// test to read back.

#include "platform/midi/headless/test_midi.h"
#include "platform/midi/midi_backend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace platform::midi
{

namespace
{

// Lists fed but not yet handed over, across every session: what WaitUntilDelivered waits for.
struct Pending
{
    // Enqueue takes this while holding its session's lock and the backend's, so neither of those
    // may be taken by code that holds this one.
    std::mutex lock;
    std::condition_variable done;
    long count = 0;

    void Add(long n)
    {
        std::lock_guard<std::mutex> hold(lock);
        count += n;
    }
    void Remove(long n)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            count -= n;
        }
        done.notify_all();
    }
};

// Never destroyed, so a MIDI thread still running while the process exits can count down on it.
Pending& ThePending()
{
    static Pending* pending = new Pending;
    return *pending;
}

class LoopbackSession;

struct LoopEndpoint
{
    bool source = false;
    EndpointInfo info;
    std::vector<std::vector<uint8_t>> sent;
};

class Loopback : public Backend
{
public:
    ItemCount DeviceCount() override
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mEndpoints.size();
    }
    std::vector<EndpointInfo> Sources() override { return List(true); }
    std::vector<EndpointInfo> Destinations() override { return List(false); }
    std::unique_ptr<Session> Open(const std::string& clientName, DeliverFn deliver) override;

    // A null text is stored as an empty string, which MIDIObjectGetStringProperty answers as an
    // unknown property.
    uint64_t Add(bool source, const char* name, const char* manufacturer, const char* model)
    {
        std::lock_guard<std::mutex> hold(mLock);
        LoopEndpoint endpoint;
        endpoint.source = source;
        endpoint.info.key = mNextKey++;
        endpoint.info.name = name ? name : "";
        endpoint.info.manufacturer = manufacturer ? manufacturer : "";
        endpoint.info.model = model ? model : "";
        mEndpoints[endpoint.info.key] = endpoint;
        return endpoint.info.key;
    }
    EndpointInfo Info(uint64_t key)
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mEndpoints[key].info;
    }
    bool IsEndpoint(uint64_t key, bool source)
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto found = mEndpoints.find(key);
        return found != mEndpoints.end() && found->second.source == source;
    }
    void Feed(uint64_t sourceKey, const MIDIPacketList* list);
    // The packets are unpacked into copies, so the caller's list is not needed afterwards. A key
    // that names a source is refused just like an unknown one.
    OSStatus Record(uint64_t destinationKey, const MIDIPacketList* list)
    {
        const std::vector<PacketBytes> packets = PacketsOf(list);
        std::lock_guard<std::mutex> hold(mLock);
        auto found = mEndpoints.find(destinationKey);
        if (found == mEndpoints.end() || found->second.source)
            return kMIDIUnknownEndpoint;
        for (const PacketBytes& p : packets)
            found->second.sent.push_back(p.bytes);
        return noErr;
    }
    std::vector<std::vector<uint8_t>> Sent(uint64_t destinationKey)
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto found = mEndpoints.find(destinationKey);
        return found == mEndpoints.end() ? std::vector<std::vector<uint8_t>>() : found->second.sent;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> hold(mLock);
        // Sessions keep their connections and the registry its references, but both now hold keys
        // with no endpoint: feeding one does nothing, and sending to one gives
        // kMIDIUnknownEndpoint.
        mEndpoints.clear();
        mRefuseClients = false;
    }
    void RefuseClients(bool refuse)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mRefuseClients = refuse;
    }
    // Waits for a Feed in progress, which holds the same lock while it walks mSessions. Once this
    // returns, no Enqueue can reach the session, so it may be torn down.
    void Leave(LoopbackSession* session)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mSessions.erase(session);
    }

private:
    // The map runs in key order and keys only grow, so endpoints come out in the order they were
    // made.
    std::vector<EndpointInfo> List(bool source)
    {
        std::lock_guard<std::mutex> hold(mLock);
        std::vector<EndpointInfo> out;
        for (const auto& [key, endpoint] : mEndpoints)
            if (endpoint.source == source)
                out.push_back(endpoint.info);
        return out;
    }

    // Guards the members below. Feed takes a session's own lock while holding this one, so a
    // session must not call in here with its lock held.
    std::mutex mLock;
    uint64_t mNextKey = 1; // never reused, so a key outlives Reset without naming a new endpoint
    std::map<uint64_t, LoopEndpoint> mEndpoints;
    std::set<LoopbackSession*> mSessions;
    bool mRefuseClients = false;
};

Loopback& TheLoopback()
{
    static Loopback* loopback = new Loopback;
    return *loopback;
}

class LoopbackSession : public Session
{
public:
    explicit LoopbackSession(DeliverFn deliver) : mDeliver(std::move(deliver))
    {
        mThread = std::thread([this] { Run(); });
    }
    // The order matters. Leave comes first, so that no new lists arrive; then the queue is emptied
    // and the thread told to stop. The join lets a delivery under way finish, and Run counts that
    // one down itself: with three lists waiting and one being delivered, dropped is 3 and the
    // fourth leaves the count through Run. The join needs a caller on another thread than the
    // session's.
    ~LoopbackSession() override
    {
        TheLoopback().Leave(this);
        long dropped = 0;
        {
            std::lock_guard<std::mutex> hold(mLock);
            mStopping = true;
            dropped = long(mQueue.size());
            mQueue.clear();
        }
        mWake.notify_all();
        mThread.join();
        if (dropped)
            ThePending().Remove(dropped);
    }

    bool AddInputPort(uint32_t, const std::string&) override { return true; }
    bool AddOutputPort(uint32_t, const std::string&) override { return true; }
    OSStatus Connect(uint32_t port, uint64_t sourceKey) override
    {
        // Asked before mLock is taken: Feed locks the backend first and then the session, and
        // holding both here in the reverse order could deadlock.
        if (!TheLoopback().IsEndpoint(sourceKey, true))
            return kMIDIUnknownEndpoint;
        std::lock_guard<std::mutex> hold(mLock);
        mConnections.insert({sourceKey, port});
        return noErr;
    }
    // Lists already queued for the port stay in the queue and still count as pending; Deliver
    // drops them when it finds no connection.
    OSStatus Disconnect(uint32_t port, uint64_t sourceKey) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mConnections.erase({sourceKey, port}) ? noErr : kMIDINoConnection;
    }
    OSStatus Send(uint32_t, uint64_t destinationKey, const MIDIPacketList* list) override
    {
        return TheLoopback().Record(destinationKey, list);
    }

    // Queues one copy of the list for every port connected to the source.
    void Enqueue(uint64_t sourceKey, const std::vector<uint8_t>& list)
    {
        long queued = 0;
        {
            std::lock_guard<std::mutex> hold(mLock);
            if (mStopping)
                return;
            // A session with two ports on this source adds 2 to the count and queues two items;
            // with none it adds 0 and the thread is left asleep.
            for (const auto& [source, port] : mConnections)
                if (source == sourceKey)
                    queued++;
            // Counted before the thread can deliver any of them, so the count never reaches zero early.
            ThePending().Add(queued);
            for (const auto& [source, port] : mConnections)
                if (source == sourceKey)
                    mQueue.push_back(Item{port, sourceKey, list});
        }
        if (queued)
            mWake.notify_all();
    }

private:
    struct Item
    {
        uint32_t port;
        uint64_t sourceKey;
        std::vector<uint8_t> list;
    };

    void Run()
    {
        for (;;)
        {
            Item item;
            {
                std::unique_lock<std::mutex> hold(mLock);
                mWake.wait(hold, [this] { return mStopping || !mQueue.empty(); });
                if (mStopping)
                    return;
                item = std::move(mQueue.front());
                mQueue.pop_front();
            }
            // Runs the read procedure with no lock held, so it may itself feed, send or connect.
            mDeliver(item.port, item.sourceKey, reinterpret_cast<const MIDIPacketList*>(item.list.data()));
            // Counted down only after the read procedure has returned, so WaitUntilDelivered also
            // waits for what that procedure does.
            ThePending().Remove(1);
        }
    }

    DeliverFn mDeliver;
    std::mutex mLock;
    std::condition_variable mWake;
    bool mStopping = false;
    std::deque<Item> mQueue;
    std::set<std::pair<uint64_t, uint32_t>> mConnections; // (source key, input port)
    std::thread mThread;
};

std::unique_ptr<Session> Loopback::Open(const std::string&, DeliverFn deliver)
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mRefuseClients)
            return nullptr;
    }
    auto session = std::make_unique<LoopbackSession>(std::move(deliver));
    std::lock_guard<std::mutex> hold(mLock);
    mSessions.insert(session.get());
    return session;
}

void Loopback::Feed(uint64_t sourceKey, const MIDIPacketList* list)
{
    if (!list)
        return;
    // A copy in a buffer of our own, laid out as the list itself.
    const std::vector<uint8_t> copy = MakePacketList(PacketsOf(list));
    std::lock_guard<std::mutex> hold(mLock);
    auto found = mEndpoints.find(sourceKey);
    if (found == mEndpoints.end() || !found->second.source)
        return;
    // The lock stays held through the loop: a session being destroyed waits in Leave, so the
    // pointers stay good.
    for (LoopbackSession* session : mSessions)
        session->Enqueue(sourceKey, copy);
}

} // namespace

Backend& LoopbackBackend()
{
    return TheLoopback();
}

} // namespace platform::midi

namespace platform::midi::test
{

namespace
{

// Asking also settles the backend for the process, since ChosenMidiBackend chooses on its first
// call.
bool LoopbackChosen()
{
    return &ChosenMidiBackend() == &LoopbackBackend();
}

// The reference is registered under the same kind and key that MIDIGetSource or MIDIGetDestination
// look up later, so they return this same reference.
MIDIEndpointRef Add(bool source, const char* name, const char* manufacturer, const char* model)
{
    if (!LoopbackChosen())
        return 0;
    const uint64_t key = TheLoopback().Add(source, name, manufacturer, model);
    return EndpointRef(source, TheLoopback().Info(key));
}

} // namespace

MIDIEndpointRef AddSource(const char* name, const char* manufacturer, const char* model)
{
    return Add(true, name, manufacturer, model);
}

MIDIEndpointRef AddDestination(const char* name, const char* manufacturer, const char* model)
{
    return Add(false, name, manufacturer, model);
}

void Feed(MIDIEndpointRef source, const MIDIPacketList* list)
{
    uint64_t key = 0;
    if (LoopbackChosen() && EndpointKey(source, true, &key))
        TheLoopback().Feed(key, list);
}

void FeedBytes(MIDIEndpointRef source, const std::vector<uint8_t>& bytes, MIDITimeStamp time)
{
    const std::vector<uint8_t> list = MakePacketList({PacketBytes{time, bytes}});
    // Feed has copied the list when it returns, so the local buffer can go.
    Feed(source, reinterpret_cast<const MIDIPacketList*>(list.data()));
}

// With nothing pending it returns true at once, even for a limit of 0. Called from a read
// procedure it cannot succeed, because the list being handed over still counts.
bool WaitUntilDelivered(double maxSeconds)
{
    Pending& pending = ThePending();
    std::unique_lock<std::mutex> hold(pending.lock);
    return pending.done.wait_for(hold, std::chrono::duration<double>(maxSeconds),
                                 [&] { return pending.count == 0; });
}

std::vector<std::vector<uint8_t>> Sent(MIDIEndpointRef destination)
{
    uint64_t key = 0;
    if (!LoopbackChosen() || !EndpointKey(destination, false, &key))
        return {};
    return TheLoopback().Sent(key);
}

void SetClientsRefused(bool refused)
{
    if (LoopbackChosen())
        TheLoopback().RefuseClients(refused);
}

void Reset()
{
    if (LoopbackChosen())
        TheLoopback().Reset();
}

} // namespace platform::midi::test
