/*
 * Pairs bay class names with creators for the matching C++ types, adding some entries directly and
 * leaving the restoration, dynamics and pitch groups to their own functions.
 */
#include "signalbays/common/ZSignalBayClasses.h"

#include "baylib/common/ZBayClasses.h"
#include "signalbays/common/ZDiffBay.h"
#include "signalbays/common/ZElementBay.h"
#include "signalbays/common/ZMeterBay.h"
#include "signalbays/common/ZRegionBay.h"
#include "signalbays/common/ZThruBay.h"
#include "signalbays/common/ZTransportBay.h"
#include "signalbays/dynamics/ZDynamicsBayClasses.h"
#include "signalbays/pitch/ZPitchBayClasses.h"
#include "signalbays/restoration/ZRestorationBayClasses.h"
#include "tessel/app/ZClassRegistry.h"

namespace orvel
{

void RegisterSignalBayClasses(ZClassRegistry* registry)
{
    RegisterBayClasses(registry);
    // Each creator gets the registry's application and is passed on as a raw pointer; this
    // function neither keeps nor deletes it.
    registry->AddClassWithCreator("ZElementBayClass", new ZStandardCreator<ZElementBay>(registry->App()));
    // ZRegionBay::ExtractHeader writes this same string as its "class" attribute, as ZTransportBay
    // does with the name below, so a name changed in one place must change in the other.
    registry->AddClassWithCreator("ZRegionBayClass", new ZStandardCreator<ZRegionBay>(registry->App()));
    registry->AddClassWithCreator("ZTransportBayClass", new ZStandardCreator<ZTransportBay>(registry->App()));
    RegisterRestorationBayClasses(registry);
    registry->AddClassWithCreator("ZDiffBayClass", new ZStandardCreator<ZDiffBay>(registry->App()));
    registry->AddClassWithCreator("ZThruBayClass", new ZStandardCreator<ZThruBay>(registry->App()));
    registry->AddClassWithCreator("ZMeterBayClass", new ZStandardCreator<ZMeterBay>(registry->App()));
    RegisterDynamicsBayClasses(registry);
    RegisterPitchBayClasses(registry);
}

} // namespace orvel
