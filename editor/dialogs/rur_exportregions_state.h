#pragma once
// The state of rur_exportregions, a part of the one Dialogs object (dialog_state.h), apart from
// rur_exportregions.h so that the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Dialogs.h"

#include <string>

// Export Regions' state, held by Dialogs (dialog_state.h): TheDialogs().exportRegions.
struct ExportRegionsState
{
    // Hand each piece to the batch processor instead of saving it (zero at launch, not saved).
    uint8_t gExportRegionsThroughBFP = 0;
};
