#include "signalbays/dynamics/ZBaySupport.h"

#include "baylib/common/ZSignalBay.h"
#include "baylib/common/ZSignalPort.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZString.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <cstring>

namespace orvel
{

boost::shared_ptr<ZElement> MakeChoiceElement(ZBay* bay, const char* name, std::initializer_list<const char*> choices,
                                              long value, bool exposed)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZDISCRETE, bay->Looper()));
    for (const char* text : choices)
    {
        ZString label(text);
        element->AddDiscreteValue(&label);
    }
    element->SetDiscrete(value, false, nullptr);
    element->SetDiscreteDefault(value);
    element->SetArchivable(true);
    element->SetExposed(exposed);
    bay->AddChildElement(element);
    return element;
}

boost::shared_ptr<ZElement> MakeFloatElement(ZBay* bay, const char* name, float min, float max, float value,
                                             bool exposed)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZFLOAT, bay->Looper()));
    element->SetRange(min, max, false);
    element->SetZFloat(value, false, nullptr);
    element->SetZFloatDefault(value);
    element->SetArchivable(true);
    element->SetExposed(exposed);
    bay->AddChildElement(element);
    return element;
}

boost::shared_ptr<ZElement> MakeBufferElement(ZBay* bay, const char* name, unsigned long length, float min,
                                              float max, float fill)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZBUFFER, bay->Looper(), length));
    element->SetZBufferRange(min, max);
    ZBuffer* own = element->GetZBuffer();
    float* data = own->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < own->Count(); i++)
        data[i] = fill;
    element->SetZBuffer(own, false, nullptr);
    element->SetArchivable(false);
    bay->AddChildElement(element);
    return element;
}

void ResizeBufferElement(const boost::shared_ptr<ZElement>& element, unsigned long length, float fill)
{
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

ZSignalPort* FindImport(ZSignalBay* bay, const char* name)
{
    for (long i = 0; i < bay->CountImports(); i++)
    {
        ZSignalPort* port = bay->GetSignalImport(i);
        if (port && port->Name() && std::strcmp(port->Name(), name) == 0)
            return port;
    }
    return nullptr;
}

bool ReadControl(ZSignalPort* port, float min, float max, float& value)
{
    if (!port || port->CountRoutes() == 0 || !port->Buffer())
        return false;
    const float v = port->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
    if (!std::isfinite(v))
        return false;
    value = v < min ? min : (v > max ? max : v);
    return true;
}

bool IsSwitchedOn(ZSignalPort* port)
{
    if (!port || port->CountRoutes() == 0 || !port->Buffer())
        return true;
    return port->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] >= 0.5f;
}

bool CopyFinite(const ZBuffer* in, ZBuffer* out, unsigned long frames)
{
    float* o = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const unsigned long count = out->Count();
    if (frames > count)
        frames = count;
    unsigned long available = in ? in->Count() : 0;
    if (available > frames)
        available = frames;
    bool replaced = false;
    const float* i = in ? in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() : nullptr;
    for (unsigned long k = 0; k < available; k++)
    {
        const float x = i[k];
        const bool finite = std::isfinite(x);
        replaced = replaced || !finite;
        o[k] = finite ? x : 0.0f;
    }
    for (unsigned long k = available; k < count; k++)
        o[k] = 0.0f;
    return replaced;
}

unsigned long NextPowerOfTwo(unsigned long n, unsigned long least)
{
    unsigned long p = least;
    while (p < n)
        p <<= 1;
    return p;
}


} // namespace orvel
