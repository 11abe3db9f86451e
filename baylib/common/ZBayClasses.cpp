/*
 * Gives the registry one creator per class name, each tied to the registry's application;
 * "ZBayClass" must match what ZBay::ExtractHeader writes, or saved bays cannot be rebuilt.
 */
#include "baylib/common/ZBayClasses.h"

#include "baylib/common/ZSignalBay.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"

namespace orvel
{

void RegisterBayClasses(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZElementClass", new ZStandardCreator<ZElement>(registry->App()));
    registry->AddClassWithCreator("ZBayClass", new ZStandardCreator<ZBay>(registry->App()));
    registry->AddClassWithCreator("ZSignalBayClass", new ZStandardCreator<ZSignalBay>(registry->App()));
}

} // namespace orvel
