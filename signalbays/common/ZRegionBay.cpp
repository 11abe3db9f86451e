#include "signalbays/common/ZRegionBay.h"

#include "tessel/elements/ZElement.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>

namespace orvel
{

ZRegionBay::ZRegionBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZElementBay(xml, looper)
{
    // The gate is made frame by frame.
    TimeEveryPass();
    // The bay only reads the points; it does not follow them as a target.
    if (!mElement->GetElement(ZString("SelectionInfoBegin"), mInPoint))
        ZTHROW(-1, "inpoint Element Not Found.");
    if (!mElement->GetElement(ZString("SelectionInfoEnd"), mOutPoint))
        ZTHROW(-1, "outpoint Element Not Found.");
    // The description is outside input: points of another type are refused here rather than
    // throwing from Process on the audio thread.
    if (mInPoint->Type() != ZPOS)
        ZTHROW(-1, "inpoint Element is not a position element.");
    if (mOutPoint->Type() != ZPOS)
        ZTHROW(-1, "outpoint Element is not a position element.");
}

ZRegionBay::~ZRegionBay()
{
    mInPoint.reset();
    mOutPoint.reset();
}

boost::shared_ptr<ZXMLElement> ZRegionBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZRegionBayClass");
    return element;
}

void ZRegionBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    ZElementBay::HandleZMessage(message);
}

void ZRegionBay::PortRangeChanged(ZPort*) {}

void ZRegionBay::Process(long long position, unsigned long frames, long, long)
{
    const long long in = mInPoint->GetZPos();
    const long long out = mOutPoint->GetZPos();
    ZBuffer* buffer = Output()->Buffer();
    float* samples = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    // Never past the buffer, whatever a consumer asked for.
    frames = std::min(frames, buffer->Count());
    for (unsigned long i = 0; i < frames; i++)
    {
        const long long p = position + (long long)i;
        samples[i] = in <= p && p <= out ? 1.0f : 0.0f;
    }
    Output()->SetReceivedFrames(frames);
}

} // namespace orvel
