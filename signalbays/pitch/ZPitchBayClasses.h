#pragma once
// Registers the pitch correction bay with an application's class registry under "ZPsolaBayClass".
// Thread: the thread that builds the application, before any XML is read.
namespace orvel
{
class ZClassRegistry;
void RegisterPitchBayClasses(ZClassRegistry* registry);
} // namespace orvel
