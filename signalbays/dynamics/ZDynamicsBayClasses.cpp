/*
 * Pairs three class-name strings with creators for their bay types, each creator built on the
 * registry's own application, so registry must not be null.
 */
#include "signalbays/dynamics/ZDynamicsBayClasses.h"

#include "signalbays/dynamics/ZAnalysisBay.h"
#include "signalbays/dynamics/ZEQMatchBay.h"
#include "signalbays/dynamics/ZLinPhMBCompressorBay.h"
#include "tessel/app/ZClassRegistry.h"

namespace orvel
{

void RegisterDynamicsBayClasses(ZClassRegistry* registry)
{
    // ZEQMatchBay::ExtractHeader writes this same string as its "class" attribute; change both
    // together, or extracted XML names a class not registered here.
    registry->AddClassWithCreator("ZEQMatchBayClass", new ZStandardCreator<ZEQMatchBay>(registry->App()));
    registry->AddClassWithCreator("ZAnalysisBayClass", new ZStandardCreator<ZAnalysisBay>(registry->App()));
    registry->AddClassWithCreator("ZLinPhMBCompressorBayClass",
                                  new ZStandardCreator<ZLinPhMBCompressorBay>(registry->App()));
}

} // namespace orvel
