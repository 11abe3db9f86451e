/*
 * Builds and configures the elements of signal bays, finds their ports, and reads or copies port
 * data in a form the processing can rely on. The float and discrete makers set up the value first
 * and then share Finish, which connects the target and adds the element to the bay. The reading
 * functions treat an absent port, route or buffer as an ordinary case with a defined result, so
 * callers need no checks of their own for it.
 */
#include "signalbays/support/ZBaySupport.h"

#include "baylib/common/ZSignalBay.h"
#include "baylib/common/ZSignalPort.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZString.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <cstring>

namespace orvel
{

namespace
{

void Finish(ZBay* bay, const boost::shared_ptr<ZElement>& element, ZHandler* target, bool archivable,
            bool exposed, const ZElementLabels& labels)
{
    // The makers set the initial value before this point, so that value is not sent to the target.
    // A bay that caches settings has to read them once itself, as ZNoiseGateBayAdv does in
    // Initialize.
    if (target)
        element->AddTarget(target);
    element->SetArchivable(archivable);
    if (labels.full)
        element->AddLabel(ZString(labels.full), zelementlabellentype(0));
    if (labels.medium)
        element->AddLabel(ZString(labels.medium), zelementlabellentype(1));
    if (labels.brief)
        element->AddLabel(ZString(labels.brief), zelementlabellentype(2));
    element->SetExposed(exposed);
    bay->AddChildElement(element);
}

} // namespace

boost::shared_ptr<ZElement> MakeFloatElement(ZBay* bay, const char* name, float min, float max, float value,
                                             ZHandler* target, bool archivable, bool exposed,
                                             const ZElementLabels& labels)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZFLOAT, bay->Looper()));
    element->SetRange(min, max, false);
    element->SetZFloat(value, false, nullptr);
    element->SetZFloatDefault(value);
    Finish(bay, element, target, archivable, exposed, labels);
    return element;
}

boost::shared_ptr<ZElement> MakeDiscreteElement(ZBay* bay, const char* name,
                                                std::initializer_list<const char*> choices, long value,
                                                bool setDefault, ZHandler* target, bool archivable,
                                                bool exposed, const ZElementLabels& labels)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZDISCRETE, bay->Looper()));
    // The choices go in before the value is set, so the index refers to an entry that exists.
    for (const char* text : choices)
        element->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString(text)));
    element->SetDiscrete(value, false, nullptr);
    if (setDefault)
        element->SetDiscreteDefault(value);
    Finish(bay, element, target, archivable, exposed, labels);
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
    // The samples were written straight into the element's own buffer; setting that same buffer
    // again is what announces them.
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
    // Fetched only after the resize, which may move the samples. Nothing is announced here;
    // AnnounceBuffer does that once the contents are ready.
    float* data = own->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < own->Count(); i++)
        data[i] = fill;
}

void AnnounceBuffer(const boost::shared_ptr<ZElement>& element)
{
    element->SetZBuffer(element->GetZBuffer(), false, nullptr);
}

ZSignalPort* FindImport(const ZSignalBay* bay, const char* name, long nth)
{
    for (long i = 0; i < bay->CountImports(); i++)
    {
        ZSignalPort* port = bay->GetSignalImport(i);
        // The count drops only on a name match, because && stops at the first false test. With nth
        // = 1 and two ports of that name, the first match lowers it to 0 and the second is
        // returned.
        if (port && port->Name() && std::strcmp(port->Name(), name) == 0 && nth-- == 0)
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
    // For a range of 0 to 10, a value of 12 gives 10 and -3 gives 0.
    value = v < min ? min : (v > max ? max : v);
    return true;
}

bool OnSwitchIsOff(const ZSignalPort* on, bool notANumberIsOff)
{
    // A switch that nothing feeds leaves the bay on.
    if (!on || on->CountRoutes() <= 0 || !on->Buffer() || on->Buffer()->Count() == 0)
        return false;
    const float value = on->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
    // Needs its own test: a NaN compared with 0.5 is false and would always read as on.
    if (std::isnan(value))
        return notANumberIsOff;
    return value < 0.5f;
}

bool CopyFinite(const ZBuffer* in, ZBuffer* out, unsigned long frames, float limit, bool clearRest)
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
        // Only values that are not finite count as replaced; a sample merely held at the limit
        // does not.
        replaced = replaced || !finite;
        o[k] = finite ? (x > limit ? limit : (x < -limit ? -limit : x)) : 0.0f;
    }
    // With 100 input samples, 256 frames and an output of 512, samples 100 to 255 become 0, and
    // with `clearRest` 100 to 511.
    const unsigned long end = clearRest ? count : frames;
    for (unsigned long k = available; k < end; k++)
        o[k] = 0.0f;
    return replaced;
}

unsigned long NextPowerOfTwo(unsigned long n, unsigned long least)
{
    // Doubling from `least` gives 8 for n = 5 and 2 for n = 0 when `least` is 2. `least` has to be
    // a power of two itself; from 0 the loop would never end.
    unsigned long p = least;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace orvel
