#pragma once
// The wiring of the dialogs: InstallDialogServices installs every interface through which a lower layer
// (or the platform) reaches this one: the common layer's, the formats', the playlist's, the processing's
// and the plug-in hosts' interfaces (CommonUpcalls::Dialogs, FormatsUpcalls::Dialogs,
// PlaylistUpcalls::Dialogs, ProcessingUpcalls::Dialogs, PluginsUpcalls::Dialogs) whole. The program's
// start-up calls it once, after the layers below have installed theirs (InstallZephServices), before
// anything can call them; an interface left incomplete stops the program there (RUR_RefuseToStart).

#include "editor/formats/formats_upcalls.h"
#include "editor/plugins/plugins_upcalls.h"

void InstallDialogServices();

// Each file's share of it: installs the interfaces that file provides, or fills in their members. Called
// by InstallDialogServices only.
void RUR_InstallMP3SettingsHooks(FormatsUpcalls::Dialogs& formats); // rur_mp3settings.cpp: mp3Settings
void RUR_InstallDebugHooks(PluginsUpcalls::Dialogs& plugins);       // rur_debug.cpp: showReport
void RUR_InstallPitchDialogHooks();   // rur_pitch_dialog.cpp: ProcessingUpcalls::Dialogs
void RUR_InstallScratchDialogHooks(); // rur_scratch_dialog.cpp: CommonUpcalls::Dialogs
