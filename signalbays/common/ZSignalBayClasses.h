#pragma once
// Registers the simple bays (element, region, transport, difference, thru and meter) with an
// application's class registry under their registry names, together with the graph's own element and
// bay classes.
// Thread: the thread that builds the application, before any XML is read.

namespace orvel
{

class ZClassRegistry;

// In the framework's order: "ZElementClass", "ZBayClass", "ZSignalBayClass", "ZElementBayClass",
// "ZRegionBayClass", "ZTransportBayClass", the restoration bays, "ZDiffBayClass", "ZThruBayClass",
// "ZMeterBayClass", then the dynamics bays' "ZEQMatchBayClass", "ZAnalysisBayClass",
// "ZLinPhMBCompressorBayClass" and the pitch correction bay's "ZPsolaBayClass".
void RegisterSignalBayClasses(ZClassRegistry* registry);

} // namespace orvel
