#pragma once
// The dialogs' calls into the layer above them: the shell writes the preferences file (the preferences
// hub's Save & Close) and opens a recording once it is saved. The shell's wiring installs the struct
// once, whole, as the program starts (InstallShellServices); an install with a member unset fails and
// names it (rur_upcalls.h). Until it is installed neither happens, as in a test that links only the
// layers below; what is installed is held by Dialogs (dialog_state.h).
// Thread: main thread.

#include "editor/dialogs/rur_prefsdialogs_state.h"
#include "editor/dialogs/rur_record_dialog_state.h"

struct DialogsUpcalls
{
    struct Shell
    {
        RURPreferencesSaver savePreferences; // the preferences hub's Save & Close
        RURRecordOpener openRecording;       // a saved recording, when the preference asks for it
    };
};

// Installs the shell's struct; false (and nothing installed) when a member is unset.
bool InstallDialogsUpcalls(const DialogsUpcalls::Shell& shell);
