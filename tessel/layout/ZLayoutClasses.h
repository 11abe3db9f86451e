#pragma once
// The layout classes in the class registry: the box, the splitter, the two tab views and the faces of
// the enhanced tabs.
// Thread: the thread that builds the application's registry.

namespace orvel
{

class ZClassRegistry;

// Registers the layout classes, each under its class name followed by "Class". The window layer's
// classes (RegisterViewClasses) are registered by the caller, as for the other view libraries.
void RegisterLayoutClasses(ZClassRegistry* registry);

} // namespace orvel
