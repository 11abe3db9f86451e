#pragma once
// Registers the seven restoration bays with an application's class registry under their registry
// names, so networks described in XML can build them.
// Thread: the thread that builds the application, before any XML is read.

namespace orvel
{

class ZClassRegistry;

// In the framework's order: "ZClickRemovalBayClass", "ZClickAndCrackleBayClass",
// "ZHumReductionBayClass", "ZHumReductionBayLinPhClass", "ZBroadBandReductionBayClass",
// "ZNoiseGateBayClass", "ZNoiseGateBayAdvClass".
void RegisterRestorationBayClasses(ZClassRegistry* registry);

} // namespace orvel
