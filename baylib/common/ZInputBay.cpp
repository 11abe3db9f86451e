/*
 * Carries audio between a driving thread and a graph of bays through one FIFO per channel, with a
 * source bay at one end and a sink bay at the other. A source pass fills the audio exports'
 * buffers from the FIFOs; a sink pass appends what its audio imports present to its own. Either
 * copy is skipped by lending: an export's own buffer is pointed at the caller's samples, or at
 * free storage inside a sink FIFO, and the pass leaves those samples in place.
 * InitializeFifoBuffers has to run before samples can move through FIFOs. The sink ends a lending
 * itself after its pass; the source waits for EndLending.
 */
#include "baylib/common/ZInputBay.h"

#include "tessel/elements/ZElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>

namespace orvel
{

// ---------------------------------------------------------------------------------------------------
// Input bay

ZInputBay::ZInputBay(const char* name, long channels)
    : ZSignalBay(name), mChannels(channels), mLentTo(size_t(channels > 0 ? channels : 0), nullptr)
{
    // A count of zero or less adds no export and, through the clamp in the initializer, gives an
    // empty lending table.
    for (long i = 0; i < channels; i++)
        AddExport(new ZSignalPort("out", kAudioPort));
}

// The copy takes over the size of the lending table but not its pointers, which name the other
// bay's buffers. It has no FIFOs until InitializeFifoBuffers runs on it.
ZInputBay::ZInputBay(const ZInputBay& other)
    : ZSignalBay(other), mChannels(other.mChannels), mLentTo(other.mLentTo.size(), nullptr)
{
}

ZInputBay::~ZInputBay()
{
    DeleteFifos();
}

ZBay* ZInputBay::CloneBay() const
{
    return new ZInputBay(*this);
}

void ZInputBay::DeleteFifos()
{
    mFifos.clear();
}

void ZInputBay::InitializeFifoBuffers(long frames)
{
    // Frames still queued are dropped with the old FIFOs. The new ones are added in channel order,
    // because Fifo() uses the channel number as the index.
    DeleteFifos();
    for (long i = 0; i < mChannels; i++)
        mFifos.push_back(std::make_unique<ZFifoBuffer>(static_cast<unsigned long>(frames)));
}

bool ZInputBay::Initialize()
{
    return ZSignalBay::Initialize();
}

void ZInputBay::Process(long long, unsigned long frames, long, long)
{
    const long count = CountAudioExports();
    // A pass whose every channel is lent moves no sample: a few comparisons, too brief for the clock.
    bool allLent = count > 0;
    for (long i = 0; i < count; i++)
    {
        const ZBuffer* buffer = GetAudioExport(i)->Buffer();
        allLent = allLent && buffer && buffer->IsLent() && Fifo(i);
    }
    // Makes EndPass reuse the latest clock reading as the end of this pass. It is set in both
    // directions, so that a lent pass does not leave the flag standing for a copying one.
    SetBriefPass(allLent);
    for (long i = 0; i < count; i++)
    {
        ZSignalPort* out = GetAudioExport(i);
        ZBuffer* buffer = out->Buffer();
        ZFifoBuffer* fifo = Fifo(i);
        // The port still reports the whole pass, so that this channel does not shorten the
        // consumer's pass, which runs for the smallest count among its audio imports.
        if (!fifo || !buffer)
        {
            out->SetReceivedFrames(frames);
            continue;
        }
        float* samples = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        const unsigned long room = buffer->Count();
        // The buffer may be shorter than the pass: with 512 frames asked and a buffer of 256, 256
        // samples are read or cleared.
        const unsigned long wanted = frames < room ? frames : room;
        // Lent samples are the frames of the pass where they lie.
        if (!buffer->IsLent())
        {
            // All or nothing: with 100 frames queued and 128 wanted, 128 zeros go out and the 100
            // stay queued.
            if (fifo->FramesReadable() >= wanted)
                fifo->Read(samples, wanted);
            else
                std::fill(samples, samples + wanted, 0.0f);
        }
        out->SetReceivedFrames(frames);
    }
}

void ZInputBay::Lend(long channel, float* samples, unsigned long frames)
{
    // The table is sized at construction while the export list is kept by the base class, so the
    // index is checked against both.
    if (channel < 0 || size_t(channel) >= mLentTo.size() || channel >= CountAudioExports())
        return;
    ZBuffer* own = GetAudioExport(channel)->OwnBuffer();
    if (!own)
        return;
    own->Lend(samples, frames);
    mLentTo[size_t(channel)] = own;
}

void ZInputBay::EndLending()
{
    // Taken by reference so that the entry itself is cleared; a second call finds nulls and does
    // nothing.
    for (ZBuffer*& lent : mLentTo)
        if (lent)
        {
            lent->Unlend();
            lent = nullptr;
        }
}

// ---------------------------------------------------------------------------------------------------
// Output bay

ZOutputBay::ZOutputBay(const char* name, long channels)
    : ZSignalBay(name), mChannels(channels), mLentRegions(size_t(channels > 0 ? channels : 0), nullptr),
      mLentTo(size_t(channels > 0 ? channels : 0), nullptr)
{
    for (long i = 0; i < channels; i++)
        AddImport(new ZSignalPort(name, kAudioPort));
    CreateElements();
}

// Like the input bay's copy, this one starts without FIFOs and with empty lending tables of the
// same size.
ZOutputBay::ZOutputBay(const ZOutputBay& other)
    : ZSignalBay(other), mChannels(other.mChannels), mLentRegions(other.mLentRegions.size(), nullptr),
      mLentTo(other.mLentTo.size(), nullptr)
{
}

ZOutputBay::~ZOutputBay()
{
    DeleteFifos();
    mOutputPower.reset();
}

ZBay* ZOutputBay::CloneBay() const
{
    return new ZOutputBay(*this);
}

void ZOutputBay::CreateElements()
{
    mOutputPower.reset(new ZElement("OutputPower", ZFLOAT, Looper()));
    mOutputPower->SetRange(0.0f, 1.0f, false);
    mOutputPower->SetZFloat(1.0f, true, nullptr);
    mOutputPower->SetArchivable(false);
    AddChildElement(mOutputPower);
}

void ZOutputBay::DeleteFifos()
{
    mFifos.clear();
}

void ZOutputBay::InitializeFifoBuffers(unsigned long frames)
{
    DeleteFifos();
    for (long i = 0; i < mChannels; i++)
        mFifos.push_back(std::make_unique<ZFifoBuffer>(frames));
}

bool ZOutputBay::Initialize()
{
    // Activate counts this bay as a consumer of the bays feeding it; a bay that is not active
    // refuses requests in TakeRequest. Activate returns at once when already active, so a repeated
    // Initialize does not count twice.
    SetRoot(true);
    Activate();
    return ZSignalBay::Initialize();
}

void ZOutputBay::Reset()
{
    for (auto& fifo : mFifos)
        fifo->Flush();
    ZSignalBay::Reset();
}

// The frame count passed in is not used: the number of frames taken from a channel comes from its
// import's ReceivedFrames.
void ZOutputBay::Process(long long, unsigned long, long, long)
{
    mReceived = 0;
    const long count = CountAudioImports();
    unsigned long written = 0;
    // A pass whose every channel arrives in the FIFOs' lent storage only counts the frames as written:
    // a few comparisons, too brief for the clock.
    bool allLent = mLending && count > 0;
    // An import presents the buffer of the export feeding it, handed over when that export's bay
    // ended its pass. If its address is the lent region, the samples were produced inside the
    // FIFO; if the export presents some other buffer, the addresses differ and the channel is
    // copied below.
    for (long i = 0; allLent && i < count; i++)
    {
        const ZBuffer* buffer = GetAudioImport(i)->Buffer();
        const float* lent = size_t(i) < mLentRegions.size() ? mLentRegions[size_t(i)] : nullptr;
        allLent = lent && buffer && Fifo(i) && buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() == lent;
    }
    SetBriefPass(allLent);
    for (long i = 0; i < count; i++)
    {
        ZSignalPort* in = GetAudioImport(i);
        ZFifoBuffer* fifo = Fifo(i);
        written = 0;
        ZBuffer* buffer = in->Buffer();
        if (!fifo || !buffer)
            continue;
        unsigned long n = in->ReceivedFrames() < buffer->Count() ? in->ReceivedFrames() : buffer->Count();
        // Frames written straight into the FIFO's lent storage are already in place (the storage was
        // free when lent, and only this side adds frames, so they all fit).
        const float* lent = size_t(i) < mLentRegions.size() ? mLentRegions[size_t(i)] : nullptr;
        if (lent && buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() == lent)
        {
            fifo->Commit(n);
            written = n;
            continue;
        }
        // What does not fit is not queued: with 128 frames arriving and room for 100, 100 are
        // written.
        const unsigned long room = fifo->FramesWriteable();
        if (n > room)
            n = room;
        written = fifo->Write(buffer, n);
    }
    // The count starts again at 0 for each channel, so the figure kept is the last channel's, and
    // 0 if that one had no FIFO or buffer.
    mReceived = written;
    // The lent storage now holds frames for the reader: the lending ends with this pass, so that a
    // further pass cannot write over them (after every channel, since one export may feed several).
    EndLending();
}

void ZOutputBay::LendFifos(unsigned long frames)
{
    const long count = CountAudioImports();
    for (long i = 0; i < count && size_t(i) < mLentRegions.size(); i++)
    {
        ZFifoBuffer* fifo = Fifo(i);
        auto* far = static_cast<ZSignalPort*>(GetAudioImport(i)->FirstRoutePort());
        ZBuffer* own = far ? far->OwnBuffer() : nullptr;
        // When one export feeds channels 0 and 1, channel 0 takes the lending and channel 1 finds
        // the buffer already lent and records no region. Process then commits the frames of
        // channel 0 and copies the same samples into the FIFO of channel 1.
        if (!fifo || !own || own->IsLent())
            continue;
        float* region = fifo->WritableRegion(frames);
        if (!region)
            continue;
        own->Lend(region, frames);
        mLentRegions[size_t(i)] = region;
        mLentTo[size_t(i)] = own;
        mLending = true;
    }
}

void ZOutputBay::EndLending()
{
    // Process calls this after every pass, so a pass without lending is spared the walk over the
    // tables.
    if (!mLending)
        return;
    mLending = false;
    for (size_t i = 0; i < mLentTo.size(); i++)
    {
        if (mLentTo[i])
            mLentTo[i]->Unlend();
        mLentTo[i] = nullptr;
        mLentRegions[i] = nullptr;
    }
}

} // namespace orvel
