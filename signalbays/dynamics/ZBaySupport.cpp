/*
 * Makes and refills buffer elements by writing into the buffer each element owns, reads the first
 * sample of a routed control import within bounds, and rounds sizes up by doubling.
 */
#include "signalbays/dynamics/ZBaySupport.h"

#include "baylib/common/ZSignalBay.h"
#include "baylib/common/ZSignalPort.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZString.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>

namespace orvel
{

boost::shared_ptr<ZElement> MakeBufferElement(ZBay* bay, const char* name, unsigned long length, float min,
                                              float max, float fill)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZBUFFER, bay->Looper(), length));
    element->SetZBufferRange(min, max);
    ZBuffer* own = element->GetZBuffer();
    float* data = own->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < own->Count(); i++)
        data[i] = fill;
    // Handing the element its own buffer back announces the fill, which the direct writes above do
    // not.
    element->SetZBuffer(own, false, nullptr);
    element->SetArchivable(false);
    bay->AddChildElement(element);
    return element;
}

void ResizeBufferElement(const boost::shared_ptr<ZElement>& element, unsigned long length, float fill)
{
    // Nothing is announced here; that is left to the caller.
    ZBuffer* own = element->GetZBuffer();
    if (own->Count() != length)
        own->Resize(length);
    float* data = own->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < own->Count(); i++)
        data[i] = fill;
}

void AnnounceBuffer(const boost::shared_ptr<ZElement>& element)
{
    element->SetZBuffer(element->GetZBuffer(), false, nullptr);
}

bool ReadControl(ZSignalPort* port, float min, float max, float& value)
{
    // On every false return value is left untouched, so the caller's preset acts as the fallback.
    // NaN must be refused before the clamp, whose comparisons would let it through.
    if (!port || port->CountRoutes() == 0 || !port->Buffer())
        return false;
    const float v = port->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
    if (!std::isfinite(v))
        return false;
    value = v < min ? min : (v > max ? max : v);
    return true;
}

unsigned long NextPowerOfTwo(unsigned long n, unsigned long least)
{
    // Doubling from 2, 2205 ends at 4096. least must itself be a power of two, since 3 would lead
    // to 6 and 12, and 0 would never grow.
    unsigned long p = least;
    while (p < n)
        p <<= 1;
    return p;
}


} // namespace orvel
