#pragma once
// Registers the multiband compressor, EQ match and spectrum analysis bays with an application's class
// registry under "ZLinPhMBCompressorBayClass", "ZEQMatchBayClass" and "ZAnalysisBayClass".
// Thread: the thread that builds the application, before any XML is read.

namespace orvel
{

class ZClassRegistry;

void RegisterDynamicsBayClasses(ZClassRegistry* registry);

} // namespace orvel
