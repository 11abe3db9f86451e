#include "signalbays/common/ZTransportBay.h"

#include "signalbays/common/ZThruBay.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvel
{

namespace
{

// The document element of that name and type, or none: an element of another type stays unbound, as
// a missing one does, rather than throwing from a later read on the processing thread.
boost::shared_ptr<ZElement> Lookup(ZElement* root, const char* name, int type)
{
    boost::shared_ptr<ZElement> found;
    if (!root || !root->GetElement(ZString(name), found))
        return {};
    if (type >= 0 && found->Type() != zelementtype(type))
        return {};
    return found;
}

// Takes the port out of its bay's routes, then out of the bay, and deletes it.
void DeletePort(ZBay* bay, ZPort* port)
{
    if (port->Direction() == kImportDirection)
    {
        while (port->CountRoutes() > 0)
            bay->Unroute(port->Index(), port->RouteBay(0), port->RoutePort(0)->Index());
        for (long i = 0; i < bay->CountImports(); i++)
            if (bay->GetImport(i) == port)
                bay->RemoveImport(i);
    }
    else
    {
        while (port->CountRoutes() > 0)
            port->RouteBay(0)->Unroute(port->RoutePort(0)->Index(), bay, port->Index());
        for (long e = 0; e < bay->CountExports(); e++)
            if (bay->GetExport(e) == port)
                bay->RemoveExport(e);
    }
    delete port;
}

} // namespace

ZTransportBay::ZTransportBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSignalBay(xml, looper)
{
    long channels = xml->HasAttr("numchannels") ? long(xml->GetInt32("numchannels")) : -1;
    // "numchannels" is outside input: a count other than 1 or 2 throws ZException -1, so no bay is
    // made with it.
    if (channels > 0)
        channels = long(CheckedChannelCount(channels));
    SetChannelCount(channels);
}

ZTransportBay::ZTransportBay(const char* name) : ZSignalBay(name) {}

ZTransportBay::ZTransportBay(const ZTransportBay& other)
    : ZSignalBay(other), mState(other.mState), mPreRollCount(other.mPreRollCount),
      mRunOutCount(other.mRunOutCount), mLeadInCount(other.mLeadInCount)
{
    SetPosition(0, false);
}

ZTransportBay::~ZTransportBay()
{
    Unbind();
}

ZBay* ZTransportBay::CloneBay() const
{
    return new ZTransportBay(*this);
}

boost::shared_ptr<ZXMLElement> ZTransportBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZTransportBayClass");
    return element;
}

boost::shared_ptr<ZElement> ZTransportBay::Element()
{
    return mPlayGroup;
}

void ZTransportBay::SetChannelCount(long channels)
{
    // A negative count (an absent "numchannels" reads as -1) leaves no ports.
    if (channels < 0)
        channels = 0;
    while (CountAudioExports() > channels)
        DeletePort(this, GetAudioExport(CountAudioExports() - 1));
    while (CountAudioExports() < channels)
        AddExport(new ZSignalPort("out", kAudioPort));
    while (CountAudioImports() > channels)
        DeletePort(this, GetAudioImport(CountAudioImports() - 1));
    while (CountAudioImports() < channels)
        AddImport(new ZSignalPort("in", kAudioPort));
}

// ---------------------------------------------------------------------------------------------------
// The document's elements

void ZTransportBay::Unbind()
{
    for (boost::shared_ptr<ZElement>* bound : {&mSelectionBegin, &mSelectionEnd, &mLoopState, &mPlayState,
                                               &mPlayPosition, &mPlayGroup, &mEndPositionElement})
    {
        if (*bound)
            (*bound)->RemoveTarget(this);
        bound->reset();
    }
}

void ZTransportBay::DocumentSet()
{
    // A bay given another document leaves the elements of the previous one first.
    Unbind();
    ZElement* root = DocumentAsElement(Document());
    mSelectionBegin = Lookup(root, "SelectionInfoBegin", ZPOS);
    mSelectionEnd = Lookup(root, "SelectionInfoEnd", ZPOS);
    mPlayGroup = Lookup(root, "PlayInfoGroup", -1);
    mPlayPosition = Lookup(root, "PlayInfoPosition", ZPOS);
    mPlayState = Lookup(root, "PlayInfoState", ZDISCRETE);
    mLoopState = Lookup(root, "LoopState", ZDISCRETE);
    mEndPositionElement = Lookup(root, "PlayInfoEndPosition", ZPOS);
    // Values come only from later changes; nothing is read now.
    for (boost::shared_ptr<ZElement>* bound : {&mSelectionBegin, &mSelectionEnd, &mLoopState, &mPlayState,
                                               &mPlayPosition, &mPlayGroup, &mEndPositionElement})
        if (*bound)
            (*bound)->AddTarget(this);
    if (!mNotifier)
        mNotifier.reset(new ZElementNotifier);
    mPlayStateSlot = mPlayPositionSlot = nullptr;
    mNotifier->Clear();
    mPlayStateSlot = mNotifier->Watch(mPlayState);
    mPlayPositionSlot = mNotifier->Watch(mPlayPosition);
    SetPosition(0, false);
}

void ZTransportBay::PublishPosition(long long position)
{
    if (!mPlayPosition)
        return;
    mPlayPosition->SetZPos(position, true);
    if (mPlayPositionSlot)
        mPlayPositionSlot->Mark();
}

void ZTransportBay::StartPlay()
{
    // Runs on the processing thread: the walk over the bays upstream allocates nothing, and only a
    // graph too big for its room falls back to the list-building sum.
    unsigned long latency = 0;
    if (!UpstreamLatencyInPlace(latency))
        latency = MaxUpstreamLatency();
    mPreRollCount = mLeadInCount = (long long)latency;
    mStartPosition = Position();
    mState = kPreRoll;
}

void ZTransportBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    long id = 0;
    if (message->what == ZELEMENTCHANGED && message->FindObject("elementid", id))
    {
        auto is = [id](const boost::shared_ptr<ZElement>& element)
        { return element && element->ElementID() == id; };
        if (is(mPlayState))
        {
            if (mPlayState->GetDiscrete() == 1)
                StartPlay();
            else
                mState = kStopped;
        }
        else if ((is(mSelectionBegin) || is(mSelectionEnd)) && mSelectionBegin && mSelectionEnd)
        {
            mLoopStart = mSelectionBegin->GetZPos();
            mLoopEnd = mSelectionEnd->GetZPos();
        }
        else if (is(mLoopState))
            mLoop = mLoopState->GetDiscrete() != 0;
        else if (is(mPlayPosition))
        {
            const long long p = mPlayPosition->GetZPos();
            // The transport's own writes come back here carrying a recent signal position; only a
            // change farther away than the threshold is a seek.
            if (std::fabs(float(p - Position())) > float(mSeekThreshold))
                mPlayPositionFrames = p;
            if (mState == kStopped)
            {
                mPlayPositionFrames = p;
                SetPosition(p, false);
            }
        }
        else if (is(mEndPositionElement))
            mEndPosition = mEndPositionElement->GetZPos();
    }
    ZSignalBay::HandleZMessage(message);
}

// ---------------------------------------------------------------------------------------------------
// The pass

unsigned long ZTransportBay::MaxUpstreamLatency()
{
    std::unique_ptr<ZList<ZBay*>> above(AboveList(true, true));
    unsigned long sum = 0;
    for (long k = 0; k < above->CountItems(); k++)
        sum += static_cast<ZSignalBay*>(above->ItemAt(k))->Latency();
    return sum;
}

bool ZTransportBay::UpstreamLatencyInPlace(unsigned long& sum)
{
    // Breadth first over the routes of the imports; the scratch list is both the bays seen and the
    // bays still to visit.
    long count = 0;
    auto visit = [this, &count](ZBay* bay)
    {
        for (long i = 0; i < bay->CountImports(); i++)
        {
            ZPort* port = bay->GetImport(i);
            for (long r = 0; r < port->CountRoutes(); r++)
            {
                ZBay* far = port->RouteBay(r);
                if (!far || std::find(mUpstreamScratch, mUpstreamScratch + count, far) != mUpstreamScratch + count)
                    continue;
                if (count == kMaxUpstreamBays)
                    return false;
                mUpstreamScratch[count++] = far;
            }
        }
        return true;
    };
    if (!visit(this))
        return false;
    for (long next = 0; next < count; next++)
        if (!visit(mUpstreamScratch[next]))
            return false;
    sum = 0;
    for (long k = 0; k < count; k++)
        sum += static_cast<ZSignalBay*>(mUpstreamScratch[k])->Latency();
    return true;
}

long long ZTransportBay::FirstImportChainLatency() const
{
    long long sum = 0;
    ZSignalPort* port = CountAudioImports() > 0 ? GetAudioImport(0) : nullptr;
    while (port)
    {
        ZPort* far = port->RoutePort(0);
        if (!far || !far->HomeBay())
            break;
        auto* up = static_cast<ZSignalBay*>(far->HomeBay());
        sum += (long long)up->Latency();
        port = up->CountAudioImports() > 0 ? up->GetAudioImport(0) : nullptr;
    }
    return sum;
}

void ZTransportBay::RequestAt(long long position)
{
    SetPosition(position, false);
}

void ZTransportBay::Advance()
{
    mPlayPositionFrames += (long long)MaxBuffer();
    if (mPlayPositionFrames > mEndPosition)
        mPlayPositionFrames = mEndPosition;
}

void ZTransportBay::MakeRequests()
{
    const long long buffer = (long long)MaxBuffer();
    switch (mState)
    {
    case kPreRoll:
        if (mPreRollCount != 0)
        {
            // Silently, ending at the start position: the play position stays.
            RequestAt(mPlayPositionFrames - mPreRollCount);
            if (mPreRollCount > buffer)
                mPreRollCount -= buffer;
            else if (mPreRollCount > 0)
            {
                SetFrameCount((unsigned long)mPreRollCount);
                mPreRollCount = 0;
            }
            break;
        }
        mState = kLeadIn;
        [[fallthrough]];
    case kLeadIn:
        if (mLeadInCount != 0)
        {
            // Silently, from the start position on.
            RequestAt(mPlayPositionFrames);
            if (mPlayPositionFrames > mEndPosition)
                mPlayPositionFrames = mEndPosition;
            if (mLeadInCount > buffer)
            {
                mLeadInCount -= buffer;
                mPlayPositionFrames += buffer;
            }
            else if (mLeadInCount > 0)
            {
                SetFrameCount((unsigned long)mLeadInCount);
                mPlayPositionFrames += mLeadInCount;
                mLeadInCount = 0;
            }
            break;
        }
        mState = kPlaying;
        [[fallthrough]];
    case kPlaying:
        // Both tests look at where the next request starts, so they act a buffer at a time.
        if (mLoop && mPlayPositionFrames >= mLoopEnd && mLoopStart != mLoopEnd)
            mPlayPositionFrames = mLoopStart;
        if (mPlayPositionFrames >= mEndPosition)
        {
            mState = kRunOut;
            mRunOutCount = FirstImportChainLatency();
        }
        RequestAt(mPlayPositionFrames);
        Advance();
        break;
    case kRunOut:
        RequestAt(mPlayPositionFrames);
        Advance();
        if (mRunOutCount > buffer)
            mRunOutCount -= buffer;
        else if (mRunOutCount != 0)
        {
            SetFrameCount((unsigned long)mRunOutCount);
            mRunOutCount = 0;
        }
        else
        {
            mState = kStopped;
            if (mPlayState)
            {
                mPlayState->SetDiscrete(0, true, nullptr);
                if (mPlayStateSlot)
                    mPlayStateSlot->Mark();
            }
            PublishPosition(mStartPosition);
        }
        break;
    default:
        break;
    }
    // Stopped (or a state outside the five): the graph upstream is not run.
    if (mState != kStopped && mState <= kLeadIn)
        ZSignalBay::MakeRequests();
}

void ZTransportBay::Process(long long, unsigned long, long, long)
{
    const long channels = std::min(CountAudioImports(), CountAudioExports());
    for (long c = 0; c < channels; c++)
    {
        ZSignalPort* in = GetAudioImport(c);
        ZSignalPort* out = GetAudioExport(c);
        switch (mState)
        {
        case kPlaying:
        case kRunOut:
            out->SetBuffer(in->Buffer());
            out->SetReceivedFrames(in->ReceivedFrames());
            break;
        case kPreRoll:
        case kLeadIn:
            in->Buffer()->Zero();
            out->SetBuffer(in->Buffer());
            out->SetReceivedFrames(0);
            break;
        case kStopped:
            out->Buffer()->Zero();
            out->SetReceivedFrames(0);
            break;
        default:
            break;
        }
    }
    if (mState == kStopped)
        return;
    // The document's play position is written every third cycle while the transport runs.
    if (++mUpdateCounter > mUpdateInterval)
    {
        mUpdateCounter = 0;
        PublishPosition(Position());
    }
}

} // namespace orvel
