#pragma once
// The wiring of the shell: InstallShellServices installs every interface and hook through which a lower layer
// (or the platform) reaches this one: the common layer's, the file dialogs', the playlist's, the
// processing's and the dialogs' interfaces (CommonUpcalls::Shell, NavigationUpcalls::Shell,
// PlaylistUpcalls::Shell, ProcessingUpcalls::Shell, DialogsUpcalls::Shell) whole, the rest hook by hook. The program's start-up
// calls it once, after the layers below have installed theirs (InstallZephServices), before anything can
// call them; an interface left incomplete stops the program there (RUR_RefuseToStart).

#include "editor/dialogs/dialogs_upcalls.h"
#include "editor/processing/processing_upcalls.h"

void InstallShellServices();

// Each file's share of it: fills in the members of the interfaces that file provides and installs its
// hooks. Called by InstallShellServices only (RUR_InstallOpenHooks by tests too).
void APM_InstallToolbarHooks(ProcessingUpcalls::Shell& processing); // apm_toolbar.cpp: ticeDialog, run;
                                                                     // RUR_SetContextualMenu
void RUR_InstallMenuHooks();    // rur_menus.cpp: CommonUpcalls::Shell
void RUR_InstallPrefsFileHooks(DialogsUpcalls::Shell& dialogs); // rur_prefsfile.cpp: savePreferences
void RUR_InstallDispatchHooks();  // rur_dispatch.cpp: RUR_SetMouseDownRouter, APS_SetFileImporter,
                                  // APM_SetProgressHooks
void RUR_InstallOpenHooks();    // rur_open.cpp: the playlist's and the file dialogs' interfaces
                                // (PlaylistUpcalls::Shell, NavigationUpcalls::Shell)
// rur_open.cpp: batch, openRecording
void RUR_InstallOpenUpcalls(ProcessingUpcalls::Shell& processing, DialogsUpcalls::Shell& dialogs);
void RUR_InstallHandlerHooks(); // rur_handlers.cpp: APS_SetBouncer

// Every layer's hooks, lowest layer first: what the program does first as it starts, and what a test
// of the whole editor does before its first test.
void InstallZephServices();
