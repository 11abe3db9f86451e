#include "signalbays/common/ZSignalBayClasses.h"

#include "baylib/common/ZBayClasses.h"
#include "signalbays/common/ZDiffBay.h"
#include "signalbays/common/ZElementBay.h"
#include "signalbays/common/ZMeterBay.h"
#include "signalbays/common/ZRegionBay.h"
#include "signalbays/common/ZThruBay.h"
#include "signalbays/common/ZTransportBay.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterSignalBayClasses(ZClassRegistry* registry)
{
    RegisterBayClasses(registry);
    registry->AddClassWithCreator("ZElementBayClass", new ZStandardCreator<ZElementBay>(registry->App()));
    registry->AddClassWithCreator("ZRegionBayClass", new ZStandardCreator<ZRegionBay>(registry->App()));
    registry->AddClassWithCreator("ZTransportBayClass", new ZStandardCreator<ZTransportBay>(registry->App()));
    registry->AddClassWithCreator("ZDiffBayClass", new ZStandardCreator<ZDiffBay>(registry->App()));
    registry->AddClassWithCreator("ZThruBayClass", new ZStandardCreator<ZThruBay>(registry->App()));
    registry->AddClassWithCreator("ZMeterBayClass", new ZStandardCreator<ZMeterBay>(registry->App()));
}

} // namespace orvel
