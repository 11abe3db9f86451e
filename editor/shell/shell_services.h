#pragma once
// The wiring of the shell: InstallShellServices installs every hook through which a lower layer (or the
// platform) reaches this one. The program's start-up calls it once, after the layers below have
// installed theirs (InstallZephServices), before anything can call those hooks.

void InstallShellServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallShellServices only.
void APM_InstallToolbarHooks(); // apm_toolbar.cpp: APM_SetTICEDialog, APM_SetRunHooks, RUR_SetContextualMenu
void RUR_InstallMenuHooks();    // rur_menus.cpp: RUR_SetMenuHooks
void RUR_InstallPrefsFileHooks(); // rur_prefsfile.cpp: RUR_SetPreferencesSaver
void RUR_InstallDispatchHooks();  // rur_dispatch.cpp: RUR_SetMouseDownRouter, APS_SetFileImporter,
                                  // APM_SetProgressHooks
void RUR_InstallOpenHooks();    // rur_open.cpp: APS_SetDocumentOpener, RUR_SetRecordOpener, RUR_SetBatchHooks
void RUR_InstallHandlerHooks(); // rur_handlers.cpp: APS_SetBouncer

// Every layer's hooks, lowest layer first: what the program does first as it starts, and what a test
// of the whole editor does before its first test.
void InstallZephServices();
