#pragma once
// The state of rur_prefsdialogs, a part of the one Dialogs object (dialog_state.h), apart from
// rur_prefsdialogs.h so that the files that hold the object need not take in the routines.

#include "platform/toolbox/Dialogs.h"

#include <cstdint>

// Writes the preferences file for Save & Close; the shell, which keeps that file, installs it as the
// program starts. Without one, Save & Close only closes.
using RURPreferencesSaver = OSErr (*)();

// The preferences dialogs' state, held by Dialogs (dialog_state.h): TheDialogs().prefs.
struct PrefsDialogsState
{
    // Set whenever the playback dialog opens: the space bar plays from the insertion point.
    uint8_t spaceBarFromInsertion = 0;
    RURPreferencesSaver sPreferencesSaver = nullptr; // the shell's, for Save & Close
    // The playback dialog's volume slider, made over its user item: the filter tracks clicks on it.
    ControlRef sVolumeSlider = nullptr;
};
