#pragma once
// Small pieces the dynamics, matching and analysis bays share: making their elements, reading a
// control import safely, the "On" switch, scrubbing non-finite input and keeping denormals off the
// audio thread.
// Thread: element making on the building thread; the rest on the processing thread, allocation-free.

#include "zdsp/common/ZFlushDenormals.h"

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

// Elements made in the bays' order: type and looper; choices or range; value and default (not quiet,
// no source); flags; last, the element joins the bay's element group.
boost::shared_ptr<ZElement> MakeChoiceElement(ZBay* bay, const char* name, std::initializer_list<const char*> choices,
                                              long value, bool exposed = true);
boost::shared_ptr<ZElement> MakeFloatElement(ZBay* bay, const char* name, float min, float max, float value,
                                             bool exposed = true);
// A buffer element of `length` samples, every one `fill`, announced once; not archivable.
boost::shared_ptr<ZElement> MakeBufferElement(ZBay* bay, const char* name, unsigned long length, float min,
                                              float max, float fill);
// Gives a buffer element's own buffer a new length, every sample `fill`.
void ResizeBufferElement(const boost::shared_ptr<ZElement>& element, unsigned long length, float fill);
// Announces a buffer element's own buffer after it was written in place.
void AnnounceBuffer(const boost::shared_ptr<ZElement>& element);

// The import of that name, or null.
ZSignalPort* FindImport(ZSignalBay* bay, const char* name);

// A control import's value, or `fallback` when nothing feeds it or the value is not finite; clamped
// to [min, max].
bool ReadControl(ZSignalPort* port, float min, float max, float& value);
// An "On" import switches its bay off only when it is routed and holds less than 0.5 (NaN too).
bool IsSwitchedOn(ZSignalPort* port);

// Copies the first `frames` samples of `in` into `out`, non-finite samples becoming 0, and zeroes the
// rest of `out`. Returns true when something was replaced.
bool CopyFinite(const ZBuffer* in, ZBuffer* out, unsigned long frames);

// The smallest power of two at or above n (at least `least`).
unsigned long NextPowerOfTwo(unsigned long n, unsigned long least = 2);

} // namespace orvel
