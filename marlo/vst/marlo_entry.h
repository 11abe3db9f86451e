#pragma once
// Making one Marlo effect instance for a host: what the bundle's entry points do.
// Thread: the host's thread that will keep calling the plug-in; its run-loop timers drain the new
// application's queue from then on.

#include "platform/vst/vst2.h"

namespace orvel
{

// A new, independent instance built from "numarlo_vst.xml": its effect record, or null when the host
// answers 0 to the version query or the build fails (the failure is shown in a stop alert).
AEffect* CreateMarloEffect(audioMasterCallback host);

} // namespace orvel
