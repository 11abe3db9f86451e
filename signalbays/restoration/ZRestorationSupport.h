#pragma once
// What the restoration bays share: checked channel counts, the set-up of their elements and control
// imports, control values held inside their port ranges, the "On" switch, input cleaning, and the
// denormal guard of their processing pass.
// Thread: the element and port helpers run where the bays are built; the value helpers and the guard
// on the processing thread, where they allocate nothing and take no lock.

#include "signalbays/support/ZBaySupport.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <initializer_list>

namespace orvel
{

class ZBay;
class ZBuffer;
class ZElement;
class ZHandler;
class ZMessage;
class ZSignalBay;
class ZSignalPort;
class ZXMLElement;

// The channel count of a bay: at least 1 and at most `maxChannels`. A count outside that (an absent
// "numchannels" reads -1) throws ZException -1 with `message`, before any port is made.
unsigned long CheckRestorationChannels(long channels, unsigned long maxChannels, const char* message);
unsigned long ReadRestorationChannels(const boost::shared_ptr<ZXMLElement>& xml, unsigned long maxChannels,
                                      const char* message);

// A monitor: a float element with a range and value 0, neither archivable nor exposed, no target.
boost::shared_ptr<ZElement> MakeMonitorElement(ZBay* bay, const char* format, long slot, float min, float max);

// The element of that name in the element tree of the bay's container; empty without a container or
// without such an element.
boost::shared_ptr<ZElement> FindContainerElement(ZBay* bay, const char* name);
// Value (with notification) and default of a float element; nothing for an empty pointer.
void SetFloatAndDefault(const boost::shared_ptr<ZElement>& element, float value);
void SetDiscreteAndDefault(const boost::shared_ptr<ZElement>& element, long index);

// A control import with its range, added to the bay.
ZSignalPort* AddControlImport(ZSignalBay* bay, const char* name, float min, float max);

// The port's value for the block (its first sample) held inside the port's range; a value that is
// not a number reads as the range's lower end.
float ControlValue(const ZSignalPort* port);
// True when the "On" import has a route and its value is below 0.5.
inline bool SwitchedOff(const ZSignalPort* on)
{
    return OnSwitchIsOff(on, false);
}

// Copies `frames` samples of `in` into `out`, replacing every value that is not finite by 0 and
// holding the rest within +-1e9, so no recursion of a bay is ever fed a NaN or an infinity.
inline void CleanInput(const ZBuffer* in, ZBuffer* out, unsigned long frames)
{
    CopyFinite(in, out, frames, 1e9f, false);
}
// True when the first `frames` samples are all finite.
bool AllFinite(const ZBuffer* buffer, unsigned long frames);

// The "elementid" of a ZELEMENTCHANGED message; false when absent.
bool ChangedElementId(const boost::shared_ptr<ZMessage>& message, long& id);
bool IsElement(long id, const boost::shared_ptr<ZElement>& element);


} // namespace orvel
