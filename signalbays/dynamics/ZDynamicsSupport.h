#pragma once
// Small pieces the dynamics, matching and analysis bays share over the bays' own support: their element
// forms, buffer elements, reading a control import safely, the "On" switch and block sizes.
// Thread: element making on the building thread; the rest on the processing thread, allocation-free.

#include "signalbays/support/ZBaySupport.h"

#include <boost/shared_ptr.hpp>
#include <initializer_list>

namespace orvel
{

class ZBay;
class ZBuffer;
class ZElement;
class ZLooper;
class ZSignalBay;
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
// A buffer element of `length` samples, every one `fill`, announced once; not archivable.
boost::shared_ptr<ZElement> MakeBufferElement(ZBay* bay, const char* name, unsigned long length, float min,
                                              float max, float fill);
// Gives a buffer element's own buffer a new length, every sample `fill`.
void ResizeBufferElement(const boost::shared_ptr<ZElement>& element, unsigned long length, float fill);
// Announces a buffer element's own buffer after it was written in place.
void AnnounceBuffer(const boost::shared_ptr<ZElement>& element);

// A control import's value, or `fallback` when nothing feeds it or the value is not finite; clamped
// to [min, max].
bool ReadControl(ZSignalPort* port, float min, float max, float& value);
// An "On" import switches its bay off only when it is routed and holds less than 0.5 (NaN too).
inline bool IsSwitchedOn(ZSignalPort* port)
{
    return !OnSwitchIsOff(port, true);
}

// The smallest power of two at or above n (at least `least`).
unsigned long NextPowerOfTwo(unsigned long n, unsigned long least = 2);

} // namespace orvel
