#pragma once
// The wiring of the dialogs: InstallDialogServices installs every hook through which a lower layer (or the
// platform) reaches this one. The program's start-up calls it once, after the layers below have
// installed theirs (InstallZephServices), before anything can call those hooks.

void InstallDialogServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallDialogServices only.
void RUR_InstallMP3SettingsHooks();   // rur_mp3settings.cpp: RUR_SetMP3SettingsDialog
void RUR_InstallDebugHooks();         // rur_debug.cpp: RUR_SetPlugInReportShow
void RUR_InstallPitchDialogHooks();   // rur_pitch_dialog.cpp: APM_SetPitchDialog
void RUR_InstallScratchDialogHooks(); // rur_scratch_dialog.cpp: RUR_SetScratchDiskChooser
void RUR_InstallCDTextHooks();        // rur_cdtext.cpp: RUR_SetCDTextEditor
