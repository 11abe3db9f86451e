/*
 * Stores the functions that plugins, dialogs and the shell supply in the one Processing object,
 * where the processing code finds them. Each overload checks its required entries before it stores
 * anything, so a false return leaves the earlier hooks as they were.
 */
#include "editor/processing/processing_upcalls.h"

#include "editor/common/rur_upcalls.h"
#include "editor/processing/processing.h"

bool InstallProcessingUpcalls(const ProcessingUpcalls::Plugins& plugins)
{
    const APSBounceInserts& inserts = plugins.bounceInserts;
    if (!UpcallCheck("processing's upcalls from plugins")
             .Need(inserts.blockSize, "bounceInserts.blockSize")
             .Need(inserts.prepare, "bounceInserts.prepare")
             .Need(inserts.process, "bounceInserts.process")
             .Passed())
        return false;
    TheProcessing().bounce.sInserts = plugins.bounceInserts;
    return true;
}

bool InstallProcessingUpcalls(const ProcessingUpcalls::Dialogs& dialogs)
{
    if (!UpcallCheck("processing's upcalls from dialogs").Need(dialogs.pitchDialog, "pitchDialog").Passed())
        return false;
    TheProcessing().pitch.sPitchDialog = dialogs.pitchDialog;
    return true;
}

bool InstallProcessingUpcalls(const ProcessingUpcalls::Shell& shell)
{
    // The three groups go in together or not at all: a failed check on batch also keeps run and
    // ticeDialog from being stored.
    if (!UpcallCheck("processing's upcalls from the shell")
             .Need(shell.run.doCommand, "run.doCommand")
             .Need(shell.run.activateToolbarItem, "run.activateToolbarItem")
             .Need(shell.ticeDialog, "ticeDialog")
             .Need(shell.batch.openDocument, "batch.openDocument")
             .Need(shell.batch.maintainMenus, "batch.maintainMenus")
             .Passed())
        return false;
    TheProcessing().run.sHooks = shell.run;
    // Until this is set, TimeMachineDoSettings finds a null dialog and returns -1.
    TheProcessing().timeMachine.sTICEDialog = shell.ticeDialog;
    TheProcessing().batch.sHooks = shell.batch;
    return true;
}
