/*
 * Ties each bay's class name, as it stands in XML, to a creator for that bay type, all of them
 * built on the registry's one application object.
 */
#include "signalbays/restoration/ZRestorationBayClasses.h"

#include "signalbays/restoration/ZBroadBandReductionBay.h"
#include "signalbays/restoration/ZClickAndCrackleBay.h"
#include "signalbays/restoration/ZClickRemovalBay.h"
#include "signalbays/restoration/ZHumReductionBay.h"
#include "signalbays/restoration/ZHumReductionBayLinPh.h"
#include "signalbays/restoration/ZNoiseGateBay.h"
#include "signalbays/restoration/ZNoiseGateBayAdv.h"
#include "tessel/app/ZClassRegistry.h"

namespace orvel
{

// Each creator is allocated here and handed over as a raw pointer; nothing in this function keeps
// or deletes it.
void RegisterRestorationBayClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZClickRemovalBayClass", new ZStandardCreator<ZClickRemovalBay>(app));
    registry->AddClassWithCreator("ZClickAndCrackleBayClass", new ZStandardCreator<ZClickAndCrackleBay>(app));
    registry->AddClassWithCreator("ZHumReductionBayClass", new ZStandardCreator<ZHumReductionBay>(app));
    registry->AddClassWithCreator("ZHumReductionBayLinPhClass", new ZStandardCreator<ZHumReductionBayLinPh>(app));
    registry->AddClassWithCreator("ZBroadBandReductionBayClass",
                                  new ZStandardCreator<ZBroadBandReductionBay>(app));
    registry->AddClassWithCreator("ZNoiseGateBayClass", new ZStandardCreator<ZNoiseGateBay>(app));
    // The same string is written as the "class" attribute by ZNoiseGateBayAdv::ExtractHeader, so
    // the two have to change together.
    registry->AddClassWithCreator("ZNoiseGateBayAdvClass", new ZStandardCreator<ZNoiseGateBayAdv>(app));
}

} // namespace orvel
