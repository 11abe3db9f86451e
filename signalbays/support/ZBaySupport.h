#pragma once
// What every family of signal bays shares: making their elements in one order, buffer elements,
// finding an import by name, reading a control import, the "On" switch, copying input with its
// non-finite samples replaced, and block sizes.
// Thread: element making and import finding where the bays are built; the control and switch reading
// and the copy on the processing thread, where they allocate nothing and take no lock.

#include "zdsp/common/ZFlushDenormals.h"

#include <boost/shared_ptr.hpp>

#include <initializer_list>
#include <limits>

namespace orvel
{

class ZBay;
class ZBuffer;
class ZElement;
class ZHandler;
class ZSignalBay;
class ZSignalPort;

// Full, medium and short label of an element; null entries are left out.
struct ZElementLabels
{
    const char* full = nullptr;
    const char* medium = nullptr;
    const char* brief = nullptr;
};

// A float element made on the bay's looper: range, value, default, the target (when given), the
// archivable flag, labels, the exposed flag, then the bay's element group.
boost::shared_ptr<ZElement> MakeFloatElement(ZBay* bay, const char* name, float min, float max, float value,
                                             ZHandler* target, bool archivable, bool exposed,
                                             const ZElementLabels& labels = {});
// A discrete element in the same order, with its choices; `setDefault` false leaves the default alone.
boost::shared_ptr<ZElement> MakeDiscreteElement(ZBay* bay, const char* name,
                                                std::initializer_list<const char*> choices, long value,
                                                bool setDefault, ZHandler* target, bool archivable,
                                                bool exposed, const ZElementLabels& labels = {});

// A buffer element of `length` samples, every one `fill`, announced once; not archivable.
boost::shared_ptr<ZElement> MakeBufferElement(ZBay* bay, const char* name, unsigned long length, float min,
                                              float max, float fill);
// Gives a buffer element's own buffer a new length, every sample `fill`.
void ResizeBufferElement(const boost::shared_ptr<ZElement>& element, unsigned long length, float fill);
// Announces a buffer element's own buffer after it was written in place.
void AnnounceBuffer(const boost::shared_ptr<ZElement>& element);

// The nth import of that name (of any port type), null when there is none: a copied bay finds its
// own copies of the ports this way. Allocates nothing.
ZSignalPort* FindImport(const ZSignalBay* bay, const char* name, long nth = 0);

// A control import's value clamped to [min, max]: false, leaving `value` alone, when nothing feeds the
// import or its value is not finite.
bool ReadControl(ZSignalPort* port, float min, float max, float& value);

// True when the "On" import has a route and its value is below 0.5. A value that is not a number
// switches the bay off when `notANumberIsOff`, and leaves it on otherwise.
bool OnSwitchIsOff(const ZSignalPort* on, bool notANumberIsOff);

// Copies the first `frames` samples of `in` (no more than `out` holds) into `out`, every value that is
// not finite becoming 0 and the rest held within +-`limit`; samples `in` lacks become 0, and with
// `clearRest` so does the rest of `out`. A null `in` reads as silence. Returns true when a non-finite
// sample was replaced.
bool CopyFinite(const ZBuffer* in, ZBuffer* out, unsigned long frames,
                float limit = std::numeric_limits<float>::infinity(), bool clearRest = true);

// The smallest power of two at or above n (at least `least`).
unsigned long NextPowerOfTwo(unsigned long n, unsigned long least = 2);

} // namespace orvel
