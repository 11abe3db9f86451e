#include "signalbays/restoration/ZRestorationSupport.h"

#include "baylib/common/ZSignalBay.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <cstdio>

namespace orvel
{

unsigned long CheckRestorationChannels(long channels, unsigned long maxChannels, const char* message)
{
    if (channels < 1 || static_cast<unsigned long>(channels) > maxChannels)
        ZTHROW(-1, message);
    return static_cast<unsigned long>(channels);
}

unsigned long ReadRestorationChannels(const boost::shared_ptr<ZXMLElement>& xml, unsigned long maxChannels,
                                      const char* message)
{
    const long channels = xml && xml->HasAttr("numchannels") ? long(xml->GetInt32("numchannels")) : -1;
    return CheckRestorationChannels(channels, maxChannels, message);
}

namespace
{

void Finish(ZBay* bay, const boost::shared_ptr<ZElement>& element, ZHandler* target, bool archivable,
            bool exposed, const ZElementLabels& labels)
{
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
    for (const char* text : choices)
        element->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString(text)));
    element->SetDiscrete(value, false, nullptr);
    if (setDefault)
        element->SetDiscreteDefault(value);
    Finish(bay, element, target, archivable, exposed, labels);
    return element;
}

boost::shared_ptr<ZElement> MakeMonitorElement(ZBay* bay, const char* format, long slot, float min, float max)
{
    char name[64];
    std::snprintf(name, sizeof name, format, int(slot));
    boost::shared_ptr<ZElement> element(new ZElement(name, ZFLOAT, bay->Looper()));
    element->SetRange(min, max, false);
    element->SetZFloat(0.0f, false, nullptr);
    element->SetArchivable(false);
    element->SetExposed(false);
    bay->AddChildElement(element);
    return element;
}

boost::shared_ptr<ZElement> FindContainerElement(ZBay* bay, const char* name)
{
    boost::shared_ptr<ZElement> found;
    ZBay* container = bay->Container();
    if (!container)
        return found;
    boost::shared_ptr<ZElement> group = container->Element();
    if (group)
        group->GetElement(ZString(name), found);
    return found;
}

void SetFloatAndDefault(const boost::shared_ptr<ZElement>& element, float value)
{
    if (!element)
        return;
    element->SetZFloat(value, false, nullptr);
    element->SetZFloatDefault(value);
}

void SetDiscreteAndDefault(const boost::shared_ptr<ZElement>& element, long index)
{
    if (!element)
        return;
    element->SetDiscrete(index, false, nullptr);
    element->SetDiscreteDefault(index);
}

ZSignalPort* AddControlImport(ZSignalBay* bay, const char* name, float min, float max)
{
    ZSignalPort* port = new ZSignalPort(name, kControlPort);
    port->SetRange(min, max);
    bay->AddImport(port);
    return port;
}

ZSignalPort* FindImport(const ZSignalBay* bay, const char* name, long nth)
{
    for (long i = 0; i < bay->CountImports(); i++)
    {
        ZSignalPort* port = bay->GetSignalImport(i);
        if (port && port->Name() && ZString(port->Name()).IsEqual(name) && nth-- == 0)
            return port;
    }
    return nullptr;
}

float ControlValue(const ZSignalPort* port)
{
    const float min = port->RangeMin();
    const float max = port->RangeMax();
    const ZBuffer* buffer = port->Buffer();
    if (!buffer || buffer->Count() == 0)
        return min;
    const float value = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
    if (!(value >= min)) // below the range, or not a number
        return min;
    return value > max ? max : value;
}

bool SwitchedOff(const ZSignalPort* on)
{
    if (!on || on->CountRoutes() <= 0 || !on->Buffer() || on->Buffer()->Count() == 0)
        return false;
    return on->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] < 0.5f;
}

void CleanInput(const ZBuffer* in, ZBuffer* out, unsigned long frames)
{
    const float* x = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* y = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float limit = 1e9f;
    for (unsigned long i = 0; i < frames; i++)
    {
        const float v = x[i];
        y[i] = std::isfinite(v) ? (v > limit ? limit : (v < -limit ? -limit : v)) : 0.0f;
    }
}

bool AllFinite(const ZBuffer* buffer, unsigned long frames)
{
    const float* x = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < frames; i++)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

bool ChangedElementId(const boost::shared_ptr<ZMessage>& message, long& id)
{
    return message->what == ZELEMENTCHANGED && message->FindObject("elementid", id);
}

bool IsElement(long id, const boost::shared_ptr<ZElement>& element)
{
    return element && element->ElementID() == id;
}


} // namespace orvel
