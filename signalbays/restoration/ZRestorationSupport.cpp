/*
 * Helpers the restoration bays call while they are built and while they process. The building
 * helpers check the channel count and set up elements and ports, passing each new one to the bay
 * and also returning it for the bay to keep. The others turn port buffers and element messages
 * into plain values, falling back to a defined result when a buffer is missing or a number is
 * unusable.
 */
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
    // The lower bound is tested first, so the cast only ever sees a positive count.
    if (channels < 1 || static_cast<unsigned long>(channels) > maxChannels)
        ZTHROW(-1, message);
    return static_cast<unsigned long>(channels);
}

unsigned long ReadRestorationChannels(const boost::shared_ptr<ZXMLElement>& xml, unsigned long maxChannels,
                                      const char* message)
{
    // A null XML element and a missing attribute both become -1, which the check below rejects.
    const long channels = xml && xml->HasAttr("numchannels") ? long(xml->GetInt32("numchannels")) : -1;
    return CheckRestorationChannels(channels, maxChannels, message);
}

boost::shared_ptr<ZElement> MakeMonitorElement(ZBay* bay, const char* format, long slot, float min, float max)
{
    char name[64];
    // The format needs a single %d, hence the cast to int: "NoiseGateMaxMonitor%d" with slot 1
    // gives "NoiseGateMaxMonitor1". Names beyond 63 characters are cut.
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

float ControlValue(const ZSignalPort* port)
{
    const float min = port->RangeMin();
    const float max = port->RangeMax();
    const ZBuffer* buffer = port->Buffer();
    // Without samples the port reads as its lower end, so a threshold port ranging from -60 to 0
    // gives -60.
    if (!buffer || buffer->Count() == 0)
        return min;
    const float value = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
    if (!(value >= min)) // below the range, or not a number
        return min;
    return value > max ? max : value;
}

// The caller must keep `frames` within the buffer, since its length is not checked here. Zero
// frames count as finite.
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
    // The message must not be null, and `id` is only meaningful when this returns true.
    return message->what == ZELEMENTCHANGED && message->FindObject("elementid", id);
}

bool IsElement(long id, const boost::shared_ptr<ZElement>& element)
{
    return element && element->ElementID() == id;
}


} // namespace orvel
