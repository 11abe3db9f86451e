#pragma once
// A signal bay that a signal looper runs in place of its output bay, once per call with the frames
// asked for. Such a bay provides its own Process.
// Thread: as any signal bay.

#include "baylib/common/ZSignalBay.h"

namespace orvel
{

class ZDestinationBay : public ZSignalBay
{
public:
    using ZSignalBay::ZSignalBay;
};

} // namespace orvel
