#pragma once
// The wiring of the dialogs: InstallDialogServices installs every interface and hook through which a lower
// layer (or the platform) reaches this one: the playlist's interface (PlaylistUpcalls::Dialogs) whole, the
// rest hook by hook. The program's start-up calls it once, after the layers below have installed theirs
// (InstallZephServices), before anything can call them; an interface left incomplete stops the program there
// (RUR_RefuseToStart).

void InstallDialogServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallDialogServices only.
void RUR_InstallMP3SettingsHooks();   // rur_mp3settings.cpp: RUR_SetMP3SettingsDialog
void RUR_InstallDebugHooks();         // rur_debug.cpp: RUR_SetPlugInReportShow
void RUR_InstallPitchDialogHooks();   // rur_pitch_dialog.cpp: ProcessingUpcalls::Dialogs
void RUR_InstallScratchDialogHooks(); // rur_scratch_dialog.cpp: CommonUpcalls::Dialogs
