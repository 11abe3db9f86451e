#pragma once
// The buttons and pop-up controls in the class registry: each under its class name followed by
// "Class", made from XML by the standard creator with the application as looper. The radio button is
// made only by its group and is not registered.

namespace orvel
{

class ZClassRegistry;

// Adds the button classes to the registry; names already there keep their first creator.
void RegisterButtonClasses(ZClassRegistry* registry);

} // namespace orvel
