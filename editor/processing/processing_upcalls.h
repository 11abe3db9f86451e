#pragma once
// The processing layer's calls into the layers above it, one struct per layer that serves it: the plug-in
// host runs the inserts of a playlist's bounce, the dialogs ask Change Pitch's settings, the shell runs
// menu commands, shows the toolbar's buttons, asks the time-and-pitch kit's settings and opens a batch's
// files. Each serving layer's wiring installs its struct once, whole, as the program starts
// (InstallPluginServices, InstallDialogServices, InstallShellServices); an install with a member unset
// fails and names it (rur_upcalls.h). Until a struct is installed its calls do nothing, as in a test that
// links only the layers below; what is installed is held by Processing (processing.h).
// Thread: main thread.

#include "editor/processing/apm_run_state.h"
#include "editor/processing/aps_bounce_state.h"
#include "editor/processing/process_pitch_state.h"
#include "editor/processing/process_timemachine_state.h"
#include "editor/processing/rur_batch_state.h"

struct ProcessingUpcalls
{
    struct Plugins
    {
        APSBounceInserts bounceInserts; // the bounce's insert chain
    };
    struct Dialogs
    {
        PitchDialogHook pitchDialog; // Change Pitch's settings
    };
    struct Shell
    {
        APMRunHooks run;            // the run path's menu commands and toolbar buttons
        TICEDialogHook ticeDialog;  // Change Duration's settings
        RURBatchHooks batch;        // a batch run's documents and menus
    };
};

// Install one serving layer's struct; false (and nothing installed) when a member is unset.
bool InstallProcessingUpcalls(const ProcessingUpcalls::Plugins& plugins);
bool InstallProcessingUpcalls(const ProcessingUpcalls::Dialogs& dialogs);
bool InstallProcessingUpcalls(const ProcessingUpcalls::Shell& shell);
