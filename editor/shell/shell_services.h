#pragma once
// The wiring of the shell: InstallShellServices installs every interface and hook through which a lower
// layer (or the platform) reaches this one: the common layer's, the file dialogs', the playlist's, the
// processing's, the dialogs' and the event handlers' interfaces (CommonUpcalls::Shell,
// NavigationUpcalls::Shell, PlaylistUpcalls::Shell, ProcessingUpcalls::Shell, DialogsUpcalls::Shell,
// EventsUpcalls::Shell) whole. The program's start-up calls it once, after the layers below have installed
// theirs (InstallZephServices), before anything can call them; an interface left incomplete stops the
// program there (RUR_RefuseToStart).

#include "editor/common/common_upcalls.h"
#include "editor/dialogs/dialogs_upcalls.h"
#include "editor/events/events_upcalls.h"
#include "editor/processing/processing_upcalls.h"

void InstallShellServices();

// Each file's share of it: fills in the members of the interfaces that file provides, or installs the
// interfaces it provides whole. Called by InstallShellServices only (RUR_InstallOpenHooks by tests too).
// apm_toolbar.cpp: ticeDialog, run, contextualMenu
void APM_InstallToolbarHooks(ProcessingUpcalls::Shell& processing, EventsUpcalls::Shell& events);
void RUR_InstallMenuHooks(CommonUpcalls::Shell& common); // rur_menus.cpp: menus
void RUR_InstallPrefsFileHooks(DialogsUpcalls::Shell& dialogs); // rur_prefsfile.cpp: savePreferences
// rur_dispatch.cpp: progress; routeMouseDown, placards, importFile
void RUR_InstallDispatchHooks(CommonUpcalls::Shell& common, EventsUpcalls::Shell& events);
void RUR_InstallOpenHooks();    // rur_open.cpp: the playlist's and the file dialogs' interfaces
                                // (PlaylistUpcalls::Shell, NavigationUpcalls::Shell)
// rur_open.cpp: batch, openRecording
void RUR_InstallOpenUpcalls(ProcessingUpcalls::Shell& processing, DialogsUpcalls::Shell& dialogs);
void RUR_InstallHandlerHooks(EventsUpcalls::Shell& events); // rur_handlers.cpp: bounce

// Every layer's hooks, lowest layer first: what the program does first as it starts, and what a test
// of the whole editor does before its first test.
void InstallZephServices();
