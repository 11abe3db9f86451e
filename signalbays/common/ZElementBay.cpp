#include "signalbays/common/ZElementBay.h"

#include "tessel/elements/ZElement.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace orvel
{

namespace
{

zporttype PortTypeFor(zelementtype type)
{
    switch (type)
    {
    case ZDISCRETE:
        return kDiscretePort;
    case ZBUFFER:
        return kBufferPort;
    default:
        return kControlPort;
    }
}

uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

ZElementBay::ZElementBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSignalBay(xml, looper)
{
    auto description = xml->GetChildElement("element", 0);
    if (!description)
        ZTHROW(-1, "No Element XML chunk found in Element Bay.");
    mElement.reset(new ZElement(description, looper));
    mMadeElement = mElement.get();

    auto* out = new ZSignalPort("Element Bay", PortTypeFor(mElement->Type()));
    AddExport(out);
    if (mElement->Type() == ZBUFFER)
    {
        mOwnBuffer.reset(new ZBuffer(mElement->GetZBuffer()->Count(), "SpectralBuffer"));
        out->SetBuffer(mOwnBuffer.get());
    }
    SetInterpMethod(zinterpmethod(xml->GetInt32("interpolation")));
    SetPlainRequests(true);
    mElement->AddTarget(this);
}

ZElementBay::~ZElementBay()
{
    // No change of the element may be posted to this bay once it is gone.
    if (mElement)
        mElement->RemoveTarget(this);
    if (GetSignalExport(0)->Buffer() == mOwnBuffer.get())
        GetSignalExport(0)->SetBuffer(nullptr);
    mOwnBuffer.reset();
    mElement.reset();
}

boost::shared_ptr<ZXMLElement> ZElementBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZElementBayClass");
    element->AddInt32("interpolation", int32_t(mInterpMethod));
    return element;
}

void ZElementBay::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    element->AddChildElement(mElement->Extract(), 0);
}

void ZElementBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    ZSignalBay::HandleZMessage(message);
}

boost::shared_ptr<ZElement> ZElementBay::Element()
{
    return mElement;
}

void ZElementBay::PortRangeChanged(ZPort* port)
{
    if (mElement)
        mElement->SetRange(port->RangeMin(), port->RangeMax(), false);
}

void ZElementBay::MaxBufferAdjusted()
{
    ZSignalBay::MaxBufferAdjusted();
}

bool ZElementBay::Initialize()
{
    ClearHeldValue();
    if (!ZSignalBay::Initialize())
        return false;
    // The signal bay has just given the export a fresh buffer of its own; a buffer element's samples
    // travel in the bay's buffer instead.
    if (mOwnBuffer)
        Output()->SetBuffer(mOwnBuffer.get());
    return true;
}

void ZElementBay::SetInterpMethod(zinterpmethod method)
{
    mInterpMethod = method;
    ClearHeldValue();
    // A held float or a discrete value passes in a few comparisons (a fill of the buffer when the
    // value changes): too brief for the pass's clock. A ramp or a buffer element is timed.
    const zelementtype type = mElement->Type();
    SetBriefPass(!mTimeEveryPass && (type == ZDISCRETE || (type == ZFLOAT && method != kInterpLinear)));
}

void ZElementBay::TimeEveryPass()
{
    mTimeEveryPass = true;
    SetBriefPass(false);
}

void ZElementBay::MakeRequests()
{
    ZSignalBay::MakeRequests();
}

void ZElementBay::AddRequest(ZSignalPort* import)
{
    ZSignalBay::AddRequest(import);
}

void ZElementBay::Process(long long, unsigned long frames, long, long)
{
    ZSignalPort* out = Output();
    ZElement* element = mElement.get();
    switch (element->Type())
    {
    case ZFLOAT:
    {
        const float value = element == mMadeElement ? element->ZFloatValue() : element->GetZFloat();
        ZBuffer* buffer = out->Buffer();
        float* samples = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        if (mInterpMethod == kInterpLinear)
        {
            // Never past the buffer, whatever a consumer asked for.
            frames = std::min(frames, buffer->Count());
            if (frames > 0)
            {
                ClearHeldValue();
                const float step = (value - mLastValue) / float(frames);
                for (unsigned long i = 0; i < frames; i++)
                {
                    mLastValue += step;
                    samples[i] = mLastValue;
                }
            }
            out->SetReceivedFrames(frames);
        }
        else
        {
            // A held value that has not changed is already in every sample of the buffer: making the
            // buffer anew or silencing it moves its generation on, and a consumer that wrote over the
            // buffer it was lent (silencing it, say) shows at its ends.
            const uint32_t bits = BitsOf(value);
            if (GetHeldValue().port != out || !BufferHolds(GetHeldValue(), bits))
            {
                const unsigned long count = buffer->Count();
                std::fill(samples, samples + count, value);
                if (mRecordHeld < 0)
                    mRecordHeld = typeid(*this) == typeid(ZElementBay);
                // The pass reads the value itself only from an element it knows to be of the plain
                // class; the record also stands for the buffer check above.
                const ZElement* source = mRecordHeld && element == mMadeElement ? element : nullptr;
                SetHeldValue(HeldValue{source, out, buffer, count, out->OwnBufferGeneration(), bits});
            }
            out->SetReceivedFrames(1);
        }
        // Exactly the value, so no rounding of the ramp carries into the next cycle.
        mLastValue = value;
        break;
    }
    case ZBUFFER:
        mOwnBuffer->Copy(mElement->GetZBuffer());
        out->SetBuffer(mOwnBuffer.get());
        out->SetReceivedFrames(mOwnBuffer->Count());
        break;
    case ZDISCRETE:
        out->SetReceivedFrames(0);
        break;
    default:
        break;
    }
}

} // namespace orvel
