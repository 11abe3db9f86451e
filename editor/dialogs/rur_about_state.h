#pragma once
// The state of rur_about, a part of the one Dialogs object (dialog_state.h), apart from rur_about.h so that
// the files that hold the object need not take in the routines.

#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Dialogs.h"

// The About box's state, held by Dialogs (dialog_state.h): TheDialogs().about.
struct AboutDialogState
{
    // Passes of the scrolling loop the last About box ran (tests read it).
    int32_t gAboutPasses = 0;
    // Called after each pass of the scrolling loop with the dialog and the source window's top row
    // (tests install it); null by default.
    void (*gAboutPassObserver)(DialogRef dialog, int16_t top) = nullptr;
};
