/*
 * Hands the shell's two functions to the dialogs' state, where the preferences and recording
 * dialogs keep them.
 */
#include "editor/dialogs/dialogs_upcalls.h"

#include "editor/common/rur_upcalls.h"
#include "editor/dialogs/dialog_state.h"

bool InstallDialogsUpcalls(const DialogsUpcalls::Shell& shell)
{
    // Checked before either is stored, so a failure leaves both earlier values.
    if (!UpcallCheck("the dialogs' upcalls from the shell")
             .Need(shell.savePreferences, "savePreferences")
             .Need(shell.openRecording, "openRecording")
             .Passed())
        return false;
    TheDialogs().prefs.sPreferencesSaver = shell.savePreferences;
    TheDialogs().record.sOpener = shell.openRecording;
    return true;
}
