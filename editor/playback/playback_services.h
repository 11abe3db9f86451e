#pragma once
// The wiring of the playback layer: InstallPlaybackServices installs every hook through which a lower layer
// (or the platform) reaches this one. The program's start-up calls it once, after the layers below have
// installed theirs (InstallZephServices), before anything can call those hooks.

void InstallPlaybackServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallPlaybackServices only.
void RUR_InstallDriverEngine();     // rur_driver_link.cpp: RUR_SetDriverEngine
void RUR_InstallSoundOutputHooks(); // rur_smout.cpp: RUR_SetOutputDisposer
void RUR_InstallSchedulerHooks();   // rur_scheduler.cpp: RUR_SetIdleWork
void RUR_InstallPlayQueueHooks();   // rur_playqueue.cpp: RUR_SetPlayingDocument, APS_SetQueueEntryRemover,
                                    // RUR_SetQueuedCountHooks
void APS_InstallRendererHooks();    // aps_plrender.cpp: APS_SetPlayTimeAccess
