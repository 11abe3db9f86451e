#pragma once
// The meter, tree and decoration views in the class registry: level and bevelled meters, the tree
// view, the MIDI and piano keyboards, the progress bar, the buffer plot, the simple HTML view, bevel
// boxes, dividers and backgrounds.
// Thread: the thread that builds the application's registry.

namespace orvel
{

class ZClassRegistry;

// Registers the meter, tree and decoration views, each under its class name followed by "Class". The
// window layer's classes (RegisterViewClasses) are registered by the caller.
void RegisterMeterViewClasses(ZClassRegistry* registry);

} // namespace orvel
