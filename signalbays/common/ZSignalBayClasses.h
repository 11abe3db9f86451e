#pragma once
// Registers the simple bays with an application's class registry under their registry names,
// together with the graph's own element and bay classes.
// Thread: the thread that builds the application, before any XML is read.

namespace orvel
{

class ZClassRegistry;

// "ZElementClass", "ZBayClass", "ZSignalBayClass", "ZThruBayClass", "ZDiffBayClass", "ZMeterBayClass".
void RegisterSignalBayClasses(ZClassRegistry* registry);

} // namespace orvel
