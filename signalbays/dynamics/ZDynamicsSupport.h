#pragma once
// What the dynamics, matching and analysis bays share over the bays' own support: the defaults of their
// element forms (archivable, no target or labels) and their reading of the "On" switch.
// Thread: element making on the building thread; the switch on the processing thread, allocation-free.

#include "signalbays/support/ZBaySupport.h"

#include <boost/shared_ptr.hpp>
#include <initializer_list>

namespace orvel
{

class ZBay;
class ZElement;
class ZSignalPort;

// Archivable elements with a default and no target or labels.
inline boost::shared_ptr<ZElement> MakeChoiceElement(ZBay* bay, const char* name,
                                                     std::initializer_list<const char*> choices, long value,
                                                     bool exposed = true)
{
    return MakeDiscreteElement(bay, name, choices, value, true, nullptr, true, exposed);
}
inline boost::shared_ptr<ZElement> MakeFloatElement(ZBay* bay, const char* name, float min, float max, float value,
                                                    bool exposed = true)
{
    return MakeFloatElement(bay, name, min, max, value, nullptr, true, exposed);
}
// An "On" import switches its bay off only when it is routed and holds less than 0.5 (NaN too).
inline bool IsSwitchedOn(ZSignalPort* port)
{
    return !OnSwitchIsOff(port, true);
}

} // namespace orvel
