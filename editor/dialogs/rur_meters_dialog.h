#pragma once
// The Meters dialog (rur_meters_dialog.cpp). Thread: main thread only.

#include "editor/dialogs/rur_meters_dialog_state.h"
#include "platform/toolbox/Dialogs.h"

// The Meters dialog (Audio menu "Meters…", dialog 515): peak hold and clip lamp times and the
// interrupt-time meters take effect at once and stay on Cancel; OK also keeps the typed note numbers
// and threshold.
void DoMIDIMetersDialog();
