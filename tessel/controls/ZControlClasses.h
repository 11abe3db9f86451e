#pragma once
// The value controls, labels and displays in the class registry: each under its class name followed
// by "Class", made from XML by the standard creator with the application as looper.

namespace orvel
{

class ZClassRegistry;

// Adds the control classes to the registry; names already there keep their first creator.
void RegisterControlClasses(ZClassRegistry* registry);

} // namespace orvel
