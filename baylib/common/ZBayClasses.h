#pragma once
// Registers the element and bay classes of the signal graph with an application's class registry,
// each under its registry name, so networks and elements can be built from XML by class name.
// Thread: the thread that builds the application, before any XML is read.

namespace orvel
{

class ZClassRegistry;

// "ZElementClass", "ZBayClass", "ZSignalBayClass".
void RegisterBayClasses(ZClassRegistry* registry);

} // namespace orvel
