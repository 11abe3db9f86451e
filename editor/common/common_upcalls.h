#pragma once
// The shared ground's calls into the layers above it, one struct per layer that serves it: playback does
// the deferred work of the main thread on each idle pass, the processing layer's batch log takes the
// error messages while a batch runs, the Scratch Disks dialog offers another
// location when one is refused, the plug-in host hides and shows its floating windows around a file
// dialog or sheet, the shell keeps the menus and serves the progress display. Each serving layer's wiring installs its struct once, whole,
// as the program starts (InstallPlaybackServices, InstallProcessingServices, InstallDialogServices,
// InstallPluginServices, InstallShellServices); an install with a member unset fails and names it (rur_upcalls.h). Until a struct
// is installed its calls do nothing (rur_task.h, rur_errors.h, rur_plug_windows.h and rur_menubar.h say
// what each does then), as in a test that links only the layers below.
// Thread: main thread.

#include "editor/common/common_upcall_types.h"

struct CommonUpcalls
{
    struct Playback
    {
        RURIdleWork idleWork; // RUR_TaskManager
    };
    struct Processing
    {
        RURBatchLogHooks batchLog; // ErrMess and FileError while a batch run logs
    };
    struct Dialogs
    {
        RURScratchDiskChooser chooseScratchDisk; // FileError after access was refused
    };
    struct Plugins
    {
        RURPlugWindowsRoutine hidePlugWindows; // RUR_HidePlugs
        RURPlugWindowsRoutine showPlugWindows; // RUR_ShowPlugs
    };
    struct Shell
    {
        RURMenuHooks menus;        // RUR_MaintainMenus and the menu handlers
        APMProgressHooks progress; // the progress display's Transport, read-out and events
    };

    Playback playback;
    Processing processing;
    Dialogs dialogs;
    Plugins plugins;
    Shell shell;
};

// Install one serving layer's struct; false (and nothing installed) when a member is unset.
bool InstallCommonUpcalls(const CommonUpcalls::Playback& playback);
bool InstallCommonUpcalls(const CommonUpcalls::Processing& processing);
bool InstallCommonUpcalls(const CommonUpcalls::Dialogs& dialogs);
bool InstallCommonUpcalls(const CommonUpcalls::Plugins& plugins);
bool InstallCommonUpcalls(const CommonUpcalls::Shell& shell);

// What is installed: each member null until its layer installs it.
const CommonUpcalls& TheCommonUpcalls();
