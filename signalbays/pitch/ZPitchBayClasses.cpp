/*
 * Ties a bay's class name in XML to a creator that makes ZPsolaBay objects for the application.
 */
#include "signalbays/pitch/ZPitchBayClasses.h"

#include "signalbays/pitch/ZPsolaBay.h"
#include "tessel/app/ZClassRegistry.h"

namespace orvel
{

void RegisterPitchBayClasses(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZPsolaBayClass", new ZStandardCreator<ZPsolaBay>(registry->App()));
}

} // namespace orvel
