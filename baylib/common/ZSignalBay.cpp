/*
 * Pulls audio through a graph of bays. Starting from the bay that drives the pass, requests travel
 * upstream through MakeRequests; a bay gathers those of its consumers and asks its own sources
 * once as many have come in as it has active routes. Pass then runs sources first, so that a bay
 * processes after what feeds it, and EndPass hands its buffers to the consumers that asked.
 * Activation keeps the route counts this gathering relies on, and Route and Unroute hold the
 * root's processing lock while they change the graph. Around this sit the format messages, port
 * lists, route fades, timing figures and presets.
 */
#include "baylib/common/ZSignalBay.h"

#include "baylib/common/ZCounterClock.h"

#include "tessel/core/ZDebug.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZLocker.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZSemaphore.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"

#include <atomic>
#include <chrono>
#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif
#include <cstring>

namespace orvel
{

namespace
{

unsigned long long SteadyMicroseconds()
{
    using namespace std::chrono;
    return (unsigned long long)duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

#if defined(__x86_64__)
// Every bay reads the clock at the start and the end of each pass, and on a virtual machine the steady
// clock costs tens of nanoseconds a read. Where the processor's time-stamp counter runs at a constant
// rate in every power state, the counter is read instead, scaled by a rate measured against the steady
// clock over the first tenth of a second after loading (until then the steady clock answers). Both ends
// of the measure are readings with a tight bracket (ZCounterClock.h), so that a thread preempted while
// it reads does not put the rate off.
bool HasInvariantCounter()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The first query returns the highest extended leaf, since 0x80000007 may be read only where
    // it exists. Bit 8 of that leaf's edx reports a counter with a constant rate.
    if (!__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) || eax < 0x80000007u)
        return false;
    __get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx);
    return (edx & (1u << 8)) != 0;
}

ZCounterReading ReadCounter()
{
    // The ticks are read between two clock readings, so the gap between these bounds how far the
    // tick count and its time can be apart.
    ZCounterReading r;
    r.before = SteadyMicroseconds();
    r.ticks = __rdtsc();
    r.after = SteadyMicroseconds();
    return r;
}

// The first tight reading of a few tries; a loose one if none was (the counter is then not used).
ZCounterReading FirstTightReading()
{
    ZCounterReading r = ReadCounter();
    for (int i = 0; i < 1000 && !ZCounterReadingIsTight(r); ++i)
        r = ReadCounter();
    return r;
}

// The order of the members matters: they are initialized as declared, and usable looks at start.
struct CounterClock
{
    const ZCounterReading start = FirstTightReading();
    const bool usable = HasInvariantCounter() && ZCounterReadingIsTight(start);
    std::atomic<double> microsecondsPerTick{0.0};

    unsigned long long Now()
    {
        // With a rate of 1/3000 microsecond per tick, 3,000,000 ticks since the start give 1000
        // microseconds after it. Relaxed order is enough, because the rate is a single value and
        // start does not change after construction.
        const double rate = microsecondsPerTick.load(std::memory_order_relaxed);
        if (rate > 0.0)
            return ZCounterReadingTime(start) + (unsigned long long)(double(__rdtsc() - start.ticks) * rate);
        if (!usable)
            return SteadyMicroseconds();
        const ZCounterReading now = ReadCounter();
        // Without a positive rate nothing is stored and the next call measures again. Threads
        // measuring at the same time each store a rate of their own, and either will do.
        if (const double measured = ZCounterRate(start, now, 100000); measured > 0.0)
            microsecondsPerTick.store(measured, std::memory_order_relaxed);
        return now.after;
    }
};

CounterClock sCounterClock;
#endif

} // namespace

unsigned long long ZSignalBay::Microseconds()
{
#if defined(__x86_64__)
    return sCounterClock.Now();
#else
    return SteadyMicroseconds();
#endif
}

ZSignalBay::ZSignalBay(const char* name) : ZBay(name), mGain(ZGain::Create(false)) {}

ZSignalBay::ZSignalBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZBay(xml, looper), mGain(ZGain::Create(false))
{
    // The published bays are looked up among the contained ones, so this has to follow the
    // construction of the ZBay part.
    ReadPublish(xml);
}

ZSignalBay::ZSignalBay(const ZSignalBay& other)
    : ZBay(other), mGain(ZGain::Create(false)), mSampleRate(other.mSampleRate), mMaxBuffer(other.mMaxBuffer)
{
    // While the ZBay part is being constructed, virtual calls do not reach this class's
    // ImportAdded and ExportAdded, and its port lists do not exist yet. The ports the base now
    // holds are therefore filed here.
    FilePorts();
}

ZSignalBay::~ZSignalBay()
{
    // Has to come before the routes go: it finds the upstream bays through them and gives back the
    // counts taken in Activate. RouteRemoved then sees an inactive consumer and does not lower
    // those counts a second time.
    Deactivate();
    // Routes go while this bay is still whole: the far bays' Unroute looks for their root through
    // this bay.
    ClearAllRoutes();
    // Released after the routes, because an Unroute that finds this bay as its root takes this
    // lock.
    mProcessingLock.reset();
    mGain.reset();
    mAudioImports.RemoveAll();
    mAudioExports.RemoveAll();
    mControlImports.RemoveAll();
    mControlExports.RemoveAll();
    mPresets.RemoveAll();
}

ZBay* ZSignalBay::CloneBay() const
{
    return new ZSignalBay(*this);
}

// Makes ports of contained bays ports of this one: a publish entry names a child and a position
// among its imports or exports. The child's own port is added, not a copy. A non-negative import
// position decides the case alone: if the child has no such import, an export position in the same
// entry is not tried.
void ZSignalBay::ReadPublish(boost::shared_ptr<ZXMLElement> xml)
{
    for (long p = 0, n = xml->NumChildElements("publish"); p < n; p++)
    {
        auto publish = xml->GetChildElement("publish", int(p));
        const char* name = publish->GetValue("bay");
        ZBay* child = nullptr;
        // The search runs on after a match, so of several children with the same name the last one
        // is taken.
        for (long i = 0; name && i < CountBays(); i++)
            if (GetBay(i)->mName && std::strcmp(GetBay(i)->mName, name) == 0)
                child = GetBay(i).get();
        if (!child)
            continue;
        const long import = publish->HasAttr("import") ? publish->GetInt32("import") : -1;
        const long exportIndex = publish->HasAttr("export") ? publish->GetInt32("export") : -1;
        // Outside input: a position the child does not have publishes nothing.
        if (import >= 0)
        {
            if (import < child->CountImports())
                AddImport(child->GetImport(import));
        }
        else if (exportIndex >= 0 && exportIndex < child->CountExports())
            AddExport(child->GetExport(exportIndex));
    }
}

void ZSignalBay::FilePorts()
{
    for (long i = 0; i < CountImports(); i++)
        ImportAdded(GetImport(i));
    for (long e = 0; e < CountExports(); e++)
        ExportAdded(GetExport(e));
}

// The port type picks the list. mUnfiled stands for no list: ImportAdded and ExportAdded compare
// the address with it and add nothing, so the cast to ZSignalPort there is made for audio and
// control ports alone.
ZList<ZSignalPort*>& ZSignalBay::ListFor(ZPort* port, bool import)
{
    if (port->PortType() == kAudioPort)
        return import ? mAudioImports : mAudioExports;
    if (port->PortType() == kControlPort)
        return import ? mControlImports : mControlExports;
    return mUnfiled;
}

void ZSignalBay::ImportAdded(ZPort* port)
{
    ZList<ZSignalPort*>& list = ListFor(port, true);
    if (&list != &mUnfiled)
        list.AddItem(static_cast<ZSignalPort*>(port));
    // Whether the bay is a plain leaf depends on its having no imports, so this is worked out
    // again whenever one comes or goes.
    UpdateLeaf();
}

void ZSignalBay::ExportAdded(ZPort* port)
{
    ZList<ZSignalPort*>& list = ListFor(port, false);
    if (&list != &mUnfiled)
        list.AddItem(static_cast<ZSignalPort*>(port));
}

void ZSignalBay::ImportRemoved(ZPort* port)
{
    ListFor(port, true).RemoveItem(static_cast<ZSignalPort*>(port));
    UpdateLeaf();
}

void ZSignalBay::SetPlainRequests(bool plain)
{
    // Feeds the plain leaf decision, under which consumers call TakeRequest and LeafPass directly
    // instead of AddRequest and Pass.
    mPlainRequests = plain;
    UpdateLeaf();
}

void ZSignalBay::ExportRemoved(ZPort* port)
{
    ListFor(port, false).RemoveItem(static_cast<ZSignalPort*>(port));
}

boost::shared_ptr<ZXMLElement> ZSignalBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZSignalBayClass");
    return element;
}

void ZSignalBay::PrintToStream() const
{
    ZPRINT("%ld active routes\n", mActiveRoutes);
    for (long i = 0; i < CountBays(); i++)
        ZPRINT("%s contained\n", GetBay(i)->mName ? GetBay(i)->mName : "");
}

// ---------------------------------------------------------------------------------------------------
// Messages and format

void ZSignalBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZSAMPLERATECHANGED:
    {
        float rate = 0.0f;
        if (message->FindObject("rate", rate))
        {
            mSampleRate = rate;
            SampleRateAdjusted();
        }
        // The children set their own rate from the same message, which is passed on even if no
        // rate was found in it.
        SendMessageToChildren(message);
        break;
    }
    case ZMAXBUFFERCHANGED:
    {
        unsigned long frames = 0;
        if (message->FindObject("maxbuf", frames))
        {
            // SetMaxBuffer reaches the children itself, so this message is not passed on.
            // Initialize follows it so that the port buffers are set up with the new size already
            // in place.
            SetMaxBuffer(frames);
            Initialize();
        }
        break;
    }
    case ZSETDEFAULTS:
        SetDefaults();
        break;
    case ZRESET:
        Reset();
        break;
    default:
        ZBay::HandleZMessage(message);
    }
}

void ZSignalBay::SendMessageToChildren(boost::shared_ptr<ZMessage> message)
{
    for (long i = 0; i < CountBays(); i++)
        GetBay(i)->HandleZMessage(message);
}

void ZSignalBay::SetChannelCount(long)
{
    ZTHROW(-1, "SetChannelCount not implemented in ZSignalBay, should be overridden!");
}

long ZSignalBay::ChannelCount() const
{
    // A bay that contains others answers with its audio imports; one without children has to
    // override this or the call throws.
    if (CountBays() == 0)
        ZTHROW(-1, "ChannelCount not implemented in ZSignalBay, should be overridden!");
    return CountAudioImports();
}

void ZSignalBay::SampleRateAdjusted() {}
void ZSignalBay::MaxBufferAdjusted() {}

// Changes this bay alone; contained bays get a new rate through the ZSAMPLERATECHANGED message.
void ZSignalBay::SetSampleRate(float rate)
{
    mSampleRate = rate;
    SampleRateAdjusted();
}

void ZSignalBay::SetMaxBuffer(unsigned long frames)
{
    mMaxBuffer = frames;
    // The children come first, so that MaxBufferAdjusted finds them at the new size.
    for (long i = 0; i < CountBays(); i++)
        GetSignalBay(i)->SetMaxBuffer(frames);
    MaxBufferAdjusted();
}

unsigned long ZSignalBay::Latency() const
{
    if (CountBays() == 0)
        return mLatency;
    // The children are counted as if they ran one after another: latencies of 64 and 128 give 192.
    // A container's own mLatency is not part of the sum.
    unsigned long sum = 0;
    for (long i = 0; i < CountBays(); i++)
        sum += GetSignalBay(i)->Latency();
    return sum;
}

void ZSignalBay::SetDefaults()
{
    for (long i = 0; i < CountBays(); i++)
        GetSignalBay(i)->SetDefaults();
}

bool ZSignalBay::Initialize()
{
    // Made on the first call and kept by later ones. Until then Lock returns false and routing
    // goes ahead without it.
    if (!mProcessingLock)
        mProcessingLock.reset(new ZLocker("processing lock"));
    for (long i = 0; i < CountBays(); i++)
        GetSignalBay(i)->Initialize();
    return AllocatePortBuffers();
}

bool ZSignalBay::AllocatePortBuffers()
{
    // A container sets up no buffers for its own port list and leaves that to its children, whose
    // ports they are.
    if (CountBays() > 0)
    {
        for (long i = 0; i < CountBays(); i++)
            GetSignalBay(i)->AllocatePortBuffers();
        return true;
    }
    for (long i = 0; i < CountImports(); i++)
        GetSignalImport(i)->Initialize();
    for (long e = 0; e < CountExports(); e++)
        GetSignalExport(e)->Initialize();
    return true;
}

void ZSignalBay::Reset()
{
    for (long i = 0; i < CountBays(); i++)
        GetSignalBay(i)->Reset();
}

boost::shared_ptr<ZSignalBay> ZSignalBay::GetSignalBay(long i) const
{
    return boost::static_pointer_cast<ZSignalBay>(GetBay(i));
}

ZSignalBay* ZSignalBay::PrevSignalBay(long i) const
{
    ZPort* far = GetImport(i)->RoutePort(0);
    return far ? static_cast<ZSignalBay*>(far->HomeBay()) : nullptr;
}

void ZSignalBay::RemoveTarget(boost::shared_ptr<ZElement>& element)
{
    if (!element)
        return;
    // The element stops naming this bay before the reference is dropped, since others may keep the
    // element alive. The caller's pointer is cleared, so a second call does nothing.
    element->RemoveTarget(this);
    element.reset();
}

// ---------------------------------------------------------------------------------------------------
// Activation

void ZSignalBay::CollectUpstream(ZList<ZSignalBay*>& list) const
{
    // An import is fed by its first route, so further routes do not count as upstream.
    for (long i = 0; i < CountImports(); i++)
    {
        ZPort* far = GetImport(i)->RoutePort(0);
        if (far && far->HomeBay())
            list.InsertInOrder(static_cast<ZSignalBay*>(far->HomeBay()), false);
    }
}

void ZSignalBay::Activate()
{
    if (mActive)
        return;
    ZList<ZSignalBay*> upstream("upstream");
    CollectUpstream(upstream);
    // Set before the walk, so that a loop of routes comes back to an active bay and ends there.
    mActive = true;
    for (long k = 0; k < upstream.CountItems(); k++)
    {
        ZSignalBay* bay = upstream.ItemAt(k);
        // The first active consumer activates the bay and later ones are merely counted. Two
        // consumers leave mActiveRoutes at 2, which is the number of requests AddRequest waits for
        // in a pass.
        if (bay->mActiveRoutes == 0)
            bay->Activate();
        bay->mActiveRoutes++;
    }
}

void ZSignalBay::Deactivate()
{
    if (!mActive)
        return;
    ZList<ZSignalBay*> upstream("upstream");
    // Reads the routes again, so they have to match the counts taken so far; RouteAdded and
    // RouteRemoved keep the two in step while the bay is active.
    CollectUpstream(upstream);
    mActive = false;
    for (long k = 0; k < upstream.CountItems(); k++)
    {
        ZSignalBay* bay = upstream.ItemAt(k);
        // A bay stays active while another consumer is left: from 2 the count falls to 1 and
        // nothing else happens, from 1 it falls to 0 and the bay lets go of its own sources in
        // turn.
        if (--bay->mActiveRoutes == 0)
            bay->Deactivate();
    }
}

void ZSignalBay::AddActiveRoute()
{
    if (mActiveRoutes++ == 0)
        Activate();
}

void ZSignalBay::RemoveActiveRoute()
{
    if (--mActiveRoutes == 0)
        Deactivate();
}

void ZSignalBay::RouteAdded(long import, ZBay* bay, long exportIndex)
{
    // The counts are kept on the home bays of the two ports, not on the bays passed in.
    auto* down = static_cast<ZSignalBay*>(GetImport(import)->HomeBay());
    auto* up = static_cast<ZSignalBay*>(bay->GetExport(exportIndex)->HomeBay());
    // A consumer that is not active adds nothing now; Activate will count this route when it runs.
    if (!down || !up || !down->mActive)
        return;
    if (up->mActiveRoutes == 0)
        up->Activate();
    up->mActiveRoutes++;
}

void ZSignalBay::RouteRemoved(long import, ZBay* bay, long exportIndex)
{
    auto* down = static_cast<ZSignalBay*>(GetImport(import)->HomeBay());
    auto* up = static_cast<ZSignalBay*>(bay->GetExport(exportIndex)->HomeBay());
    // A consumer that is no longer active gave its counts back in Deactivate, so taking one here
    // would count it twice.
    if (!down || !up || !down->mActive)
        return;
    if (--up->mActiveRoutes == 0)
        up->Deactivate();
}

ZSignalBay* ZSignalBay::Root()
{
    // Null means that no active root was found, in which case Route and Unroute work without a
    // lock.
    if (!mActive)
        return nullptr;
    if (mRoot)
        return this;
    // The list is made for this call and owned here.
    std::unique_ptr<ZList<ZBay*>> below(BelowList(true, true));
    for (long k = 0; k < below->CountItems(); k++)
    {
        auto* bay = static_cast<ZSignalBay*>(below->ItemAt(k));
        if (bay->mRoot)
            return bay;
    }
    return nullptr;
}

// Unlock may follow only when this returned true: releasing a semaphore that was not acquired
// would let two holders in later.
bool ZSignalBay::Lock()
{
    if (!mProcessingLock)
        return false;
    mProcessingLock->Semaphore()->Acquire();
    return true;
}

void ZSignalBay::Unlock()
{
    if (mProcessingLock)
        mProcessingLock->Semaphore()->Release();
}

void ZSignalBay::Route(long import, ZBay* bay, long exportIndex)
{
    // The request list of a pass has room for kMaxRequests consumers: refuse more here, while
    // routing, rather than losing requests during a pass.
    ZPort* out = bay->GetExport(exportIndex);
    auto* up = out->HomeBay() ? static_cast<ZSignalBay*>(out->HomeBay()) : nullptr;
    if (up && up->CountBelow() >= kMaxRequests)
        ZTHROW(-1, "The bay already feeds the most consumers a pass can serve.");
    // Looked up once and kept, so that the bay unlocked is the one that was locked, whatever the
    // new route changes below this bay.
    ZSignalBay* root = Root();
    const bool locked = root && root->Lock();
    try
    {
        ZBay::Route(import, bay, exportIndex);
    }
    catch (...)
    {
        // Without this release an exception would leave the lock held, and the next Acquire would
        // wait for good.
        if (locked)
            root->Unlock();
        throw;
    }
    if (locked)
        root->Unlock();
}

void ZSignalBay::Unroute(long import, ZBay* bay, long exportIndex)
{
    // Taken before the route goes, since removing it may cut the way by which the root is found.
    ZSignalBay* root = Root();
    const bool locked = root && root->Lock();
    ZBay::Unroute(import, bay, exportIndex);
    if (locked)
        root->Unlock();
}

// ---------------------------------------------------------------------------------------------------
// The pass

void ZSignalBay::FilterFrameRequests(long, const long long&, const unsigned long&) {}

// Records one consumer's request and merges it into the position and frame count of the coming
// pass. On false nothing has been recorded, and AddRequest then asks no further upstream.
inline bool ZSignalBay::TakeRequest(ZSignalPort* import)
{
    // Routing keeps the consumers within the list; the test guards the list all the same.
    if (!mActive || mRequestCount >= kMaxRequests)
        return false;
    mRequests[mRequestCount] = import;
    // The first request after SetPosition ties the consumer's time to this bay's. With a base of
    // 1000 and a request at 5000 the offset becomes 4000, so a later request at 5512 gives
    // position 1512.
    if (mOffsetPending)
    {
        mOffset = import->RequestPosition() - mBasePosition;
        mOffsetPending = false;
    }
    mPosition = import->RequestPosition() - mOffset;
    // The largest request counts: 128 and 512 give a pass of 512. EndPass sets the count back to 0
    // for the next round.
    if (import->RequestFrames() > mFrameCount)
        mFrameCount = import->RequestFrames();
    ++mRequestCount;
    return true;
}

void ZSignalBay::MakeRequests()
{
    // Sends this bay's position and frame count to whatever feeds its imports. A routed import is
    // marked as waiting, which tells Pass to pull its source; an unrouted one is marked as served,
    // since nothing will come.
    for (long i = 0; i < CountImports(); i++)
    {
        ZSignalPort* import = GetSignalImport(i);
        import->SetFrameRequest(mPosition, mFrameCount);
        ZPort* far = import->FirstRoutePort();
        if (far)
        {
            import->SetNewData(false);
            import->SetReceivedFrames(0);
            auto* up = static_cast<ZSignalBay*>(far->HomeBay());
            // A plain leaf's own MakeRequests, once all its consumers asked, would find no import to
            // ask: its request is recorded here without the two calls.
            if (up->mPlainLeaf)
                up->TakeRequest(import);
            else
                up->AddRequest(import);
        }
        else
            import->SetNewData(true);
    }
}

void ZSignalBay::AddRequest(ZSignalPort* import)
{
    // The sources are asked when the last active consumer has asked, because the largest frame
    // count is not known earlier. With three active routes the first two calls only record.
    if (TakeRequest(import) && mRequestCount == mActiveRoutes)
        MakeRequests();
}

void ZSignalBay::ProcessRequests()
{
    // The one reading taken before the pull begins. It travels by reference through the bays, and
    // EndPass moves it on.
    unsigned long long latest = Microseconds();
    if (mPlainLeaf)
        LeafPass(latest);
    else
        Pass(latest);
}

// Tells whether a port still presents its own buffer as recorded, filled with the given value.
// Bits are compared instead of floats, so that 0.0 and -0.0 differ and a NaN matches itself.
inline bool ZSignalBay::HoldsBits(const HeldValue& held, uint32_t bits)
{
    const ZSignalPort* port = held.port;
    if (!port)
        return false;
    // Every address below comes from the record, not from the object read before it: once the port
    // shows the recorded buffer, that buffer and its samples are the recorded ones, and the processor
    // may fetch all of them at once instead of one after the other.
    const ZBuffer* buffer = held.buffer;
    if (!buffer || port->Buffer() != buffer || port->OwnBuffer() != buffer ||
        held.generation != port->OwnBufferGeneration() || held.bits != bits)
        return false;
    const unsigned long count = held.count;
    // A count of zero is refused here because count - 1 below would wrap round to a huge index.
    if (buffer->Count() != count || count == 0 || buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() != held.samples)
        return false;
    // The two end samples are read from memory; that those between them hold the value as well
    // rests on the record and its generation.
    uint32_t first, last;
    std::memcpy(&first, &held.samples[0], sizeof first);
    std::memcpy(&last, &held.samples[count - 1], sizeof last);
    return first == bits && last == bits;
}

void ZSignalBay::SetHeldValue(const HeldValue& held)
{
    mHeld = held;
    // The address is taken from the buffer at the moment of recording, replacing whatever the
    // caller had put there. HoldsBits later compares with it, and refuses a record without a
    // buffer.
    mHeld.samples = held.buffer ? held.buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() : nullptr;
}

bool ZSignalBay::BufferHolds(const HeldValue& held, uint32_t bits)
{
    return HoldsBits(held, bits);
}

// True when the element's present value already lies in the export's buffer, so that LeafPass can
// leave out Process. A bay without a recorded element gets false and is processed in full.
inline bool ZSignalBay::HeldStill() const
{
    if (!mHeld.element)
        return false;
    const float value = mHeld.element->ZFloatValue();
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return mHeld.port->ReceivedFrames() == 1 && HoldsBits(mHeld, bits);
}

inline void ZSignalBay::EndPass(unsigned long long& latest)
{
    // Cleared so that TakeRequest finds the largest request of the next round from zero. The count
    // has been used for Process by now.
    mFrameCount = 0;
    // The consumers are given the export's buffer itself, so all of them read the same samples.
    // Setting the new data flag keeps a second consumer from pulling this bay again in the same
    // round.
    for (long r = 0; r < mRequestCount; r++)
    {
        ZSignalPort* consumer = mRequests[r];
        auto* far = static_cast<ZSignalPort*>(consumer->FirstRoutePort());
        if (far)
            consumer->SetBuffer(far->Buffer());
        consumer->SetNewData(true);
    }
    // A brief pass takes no time by this reckoning: latest stays as it was, and the next bay
    // starts at the same reading.
    if (mBriefPass)
        mPassEnd = latest;
    else
        mPassEnd = latest = Microseconds();
    // Reopens the list for the next round; AddRequest compares this count with the active routes.
    mRequestCount = 0;
}

inline void ZSignalBay::LeafPass(unsigned long long& latest)
{
    mPassStart = latest;
    // A leaf has no imports to pull. When its buffer still holds the value, Process is left out,
    // but EndPass has to run all the same to serve the waiting consumers.
    if (!HeldStill())
        Process(mPosition, mFrameCount, 0, CountExports());
    EndPass(latest);
}

void ZSignalBay::Pass(unsigned long long& latest)
{
    // One clock read per bay and pass: a bay's pass starts at the latest reading of the pass that asked
    // it (its consumer's start or the end of the bay pulled before it), which precedes it by no more
    // than the bookkeeping of the requests in between.
    unsigned long frames = mFrameCount;
    mPassStart = latest;
    for (long i = 0; i < CountImports(); i++)
    {
        ZSignalPort* import = GetSignalImport(i);
        ZPort* far = import->FirstRoutePort();
        if (far)
        {
            auto* up = static_cast<ZSignalBay*>(far->HomeBay());
            // Where a bay feeds two consumers, the first to get here runs it and its EndPass marks
            // the imports of both, so the second skips the pull and merely takes over the frame
            // count.
            if (!import->NewData())
            {
                if (up->mPlainLeaf)
                    up->LeafPass(latest);
                else
                    up->Pass(latest);
            }
            import->SetReceivedFrames(static_cast<ZSignalPort*>(far)->ReceivedFrames());
        }
        else
            import->SetReceivedFrames(0);
        // The shortest audio import sets the length: 512 frames asked, with 512 and 300 received,
        // gives a Process of 300. Control imports do not shorten it.
        if (import->PortType() == kAudioPort && import->ReceivedFrames() < frames)
            frames = import->ReceivedFrames();
    }
    // Process alone is not timed: two clock reads per bay and pass cost more than the small bays'
    // own work, and nothing reads that figure. The pass's own start and end are kept.
    Process(mPosition, frames, 0, CountExports());
    EndPass(latest);
}

void ZSignalBay::Process(long long, unsigned long, long, long) {}

// Drives passes from start towards end in steps of mMaxBuffer. The last step is not cut short:
// from 0 to 1000 in steps of 512, passes run at 0 and 512 and the position ends at 1024.
void ZSignalBay::Run(long long start, long long end)
{
    mFrameCount = mMaxBuffer;
    long long position = start;
    mPosition = start;
    while (position < end)
    {
        const unsigned long frames = mMaxBuffer;
        mPosition = position;
        mFrameCount = frames;
        MakeRequests();
        ProcessRequests();
        unsigned long received = frames;
        // Progress follows the frames the last import received; a bay without imports moves on by
        // the full step.
        if (CountImports() > 0)
            received = GetSignalImport(CountImports() - 1)->ReceivedFrames();
        // Without this a graph that delivers nothing would keep the position where it is and the
        // loop would not end.
        if (received == 0)
            break;
        position += (long long)received;
    }
}

void ZSignalBay::Stop() {}

void ZSignalBay::SetPosition(long long position, bool all)
{
    mOffset = 0;
    // The offset cannot be worked out yet, because it depends on the position of the next request;
    // TakeRequest settles it then.
    mOffsetPending = true;
    mPosition = mBasePosition = position;
    if (all)
    {
        std::unique_ptr<ZList<ZBay*>> above(AboveList(true, true));
        // The list already covers the bays above, so false keeps them from walking lists of their
        // own.
        for (long k = 0; k < above->CountItems(); k++)
            static_cast<ZSignalBay*>(above->ItemAt(k))->ClearOffset(false);
    }
}

void ZSignalBay::ClearOffset(bool all)
{
    // With an offset of 0, TakeRequest uses the consumer's position as it is. A pending offset
    // stays pending.
    mOffset = 0;
    if (all)
    {
        std::unique_ptr<ZList<ZBay*>> above(AboveList(true, true));
        for (long k = 0; k < above->CountItems(); k++)
            static_cast<ZSignalBay*>(above->ItemAt(k))->ClearOffset(false);
    }
}

// ---------------------------------------------------------------------------------------------------
// Route cross-fade

void ZSignalBay::RoutePort(ZSignalPort* import)
{
    // A route that already exists is kept and just faded in. ZBay::Route is called directly, so
    // the root's lock is not taken here. The request is cleared afterwards, so that ProcessRoutes
    // does not serve it twice.
    if (!HasRoute(import->Index(), import->RouteBayRequest(), import->RoutePortRequest()))
        ZBay::Route(import->Index(), import->RouteBayRequest(), import->RoutePortRequest());
    import->SetState(kRouteFadingIn);
    import->SetRouteBayRequest(nullptr);
    import->SetRoutePortRequest(-1);
}

void ZSignalBay::UnroutePort(ZSignalPort* import)
{
    // Index 0 is read afresh each time because a removal moves the others up. If HasRoute does not
    // know the route the loop has to stop, as the count would no longer fall.
    while (import->CountRoutes() > 0)
    {
        ZBay* up = import->RouteBay(0);
        const long e = import->RoutePort(0)->Index();
        if (!HasRoute(import->Index(), up, e))
            break;
        ZBay::Unroute(import->Index(), up, e);
    }
    import->SetState(kRouteDefault);
}

void ZSignalBay::RampBufferIn(ZSignalPort* import)
{
    // The ramp goes into the import's own buffer, which is then presented. The incoming buffer
    // belongs to the export and may feed other consumers, so it is not altered. If either buffer
    // is missing no samples are scaled, but the fade still counts as complete.
    if (import->Buffer() && import->OwnBuffer())
        mGain->GainCopy(import->Buffer(), 0.0f, 1.0f, import->OwnBuffer());
    import->SetBuffer(import->OwnBuffer());
    // One ramp over a whole buffer completes the fade.
    import->SetRampLevel(1.0f);
}

// The reverse of RampBufferIn, also finished in one buffer. The level of 0 it leaves tells
// ProcessRoutes to switch routes at its next step.
void ZSignalBay::RampBufferOut(ZSignalPort* import)
{
    if (import->Buffer() && import->OwnBuffer())
        mGain->GainCopy(import->Buffer(), 1.0f, 0.0f, import->OwnBuffer());
    import->SetBuffer(import->OwnBuffer());
    import->SetRampLevel(0.0f);
}

// Takes one step of an import's fade per call. Replacing a route takes three: the first, in
// kRouteFadingOut, ramps the old signal down; the second unroutes it and makes the requested
// route; the third ramps the new signal up and leaves the import in kRouteSteady.
void ZSignalBay::ProcessRoutes(ZSignalPort* import)
{
    switch (import->State())
    {
    case kRouteFadingIn:
        // A request found while fading in replaces the present routes at once, with no fade-out
        // before it.
        if (import->RouteBayRequest())
        {
            while (import->CountRoutes() > 0)
                ZBay::Unroute(import->Index(), import->RouteBay(0), import->RoutePort(0)->Index());
            RoutePort(import);
        }
        RampBufferIn(import);
        if (import->RampLevel() >= 1.0f)
            import->SetState(kRouteSteady);
        break;
    case kRouteFadingOut:
        // One buffer carries the fade-out; the step after it switches, so the faded samples are
        // heard before the unroute gives the import its silent buffer.
        if (import->RampLevel() > 0.0f)
        {
            RampBufferOut(import);
            break;
        }
        UnroutePort(import);
        // With a request waiting the import goes on to fade in the new route; otherwise it stays
        // unrouted and returns to its default.
        if (import->RouteBayRequest())
        {
            RoutePort(import);
            import->SetState(kRouteFadingIn);
        }
        else
        {
            import->SetDefault();
            import->SetState(kRouteDefault);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Timing

long ZSignalBay::Duration(unsigned long frames) const
{
    // Length of the frames in microseconds: 512 at 48000 per second gives 10666, the fraction
    // being cut off. The sample rate has to be nonzero, and the result has to stay below 2^31,
    // about 35 minutes.
    return long(int32_t(float(frames) / mSampleRate * 1000000.0f));
}

unsigned long ZSignalBay::TotalDuration() const
{
    // Subtracting in 32 bits gives the right length even when the low half of the clock wraps
    // during the pass: a start of 0xFFFFFFF0 and an end of 0x10 give 32. This holds for passes
    // shorter than 2^32 microseconds, about 71 minutes.
    return uint32_t(uint32_t(mPassEnd) - uint32_t(mPassStart));
}

unsigned long ZSignalBay::ProcessDuration() const
{
    return uint32_t(uint32_t(mProcessEnd) - uint32_t(mProcessStart));
}

float ZSignalBay::TotalCPUPercent() const
{
    return float(long(TotalDuration())) / float(Duration(mFrameCount));
}

float ZSignalBay::CurrentCPUPercent() const
{
    return float(long(ProcessDuration())) / float(Duration(mFrameCount));
}

// ---------------------------------------------------------------------------------------------------
// Presets

void ZSignalBay::LoadPresets(boost::shared_ptr<ZXMLElement> presets)
{
    if (!presets)
        return;
    for (long i = 0, n = presets->NumChildElements("preset"); i < n; i++)
    {
        auto preset = presets->GetChildElement("preset", int(i));
        // The entry named "current" is applied at once and does not join the list, so it has no
        // index for SelectPreset.
        if (preset->IsValue("name", "current"))
            SetPreset(preset);
        else
            AddPreset(preset);
    }
    PresetsLoaded(presets);
}

void ZSignalBay::AddPreset(boost::shared_ptr<ZXMLElement> preset)
{
    mPresets.AddItem(preset);
}

void ZSignalBay::SetPreset(boost::shared_ptr<ZXMLElement> preset)
{
    // The choice is not recorded here; acting on it is left to an override of PresetSet, which
    // does nothing in this class.
    PresetSet(preset);
}

void ZSignalBay::SelectPreset(long i)
{
    SetPreset(GetPreset(i));
}

boost::shared_ptr<ZXMLElement> ZSignalBay::GetPreset(long i) const
{
    // SelectPreset relies on this test for its own index, so a position outside the list throws
    // before any preset is applied.
    if (i < 0 || i >= CountPresets())
        ZTHROW(-1, "Failed to find preset in list");
    return mPresets.ItemAt(i);
}

boost::shared_ptr<ZXMLElement> ZSignalBay::SavePreset(const char* name)
{
    // Makes an element with just the name, an empty one for null. It is not added to the list: a
    // caller who wants it there passes it to AddPreset.
    boost::shared_ptr<ZXMLElement> preset(new ZXMLElement("preset"));
    preset->AddAttr("name", name ? name : "");
    return preset;
}

void ZSignalBay::PresetsLoaded(boost::shared_ptr<ZXMLElement>) {}
void ZSignalBay::PresetSet(boost::shared_ptr<ZXMLElement>) {}

} // namespace orvel
