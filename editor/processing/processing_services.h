#pragma once
// The wiring of the processing layer: InstallProcessingServices installs every interface through which a
// lower layer (or the platform) reaches this one: the windows', the common layer's and the playlist's
// (WindowsUpcalls::Processing, CommonUpcalls::Processing, PlaylistUpcalls::Processing) whole. The program's
// start-up calls it once, after the layers below have installed theirs (InstallZephServices), before
// anything can call them; an interface left incomplete stops the program there (RUR_RefuseToStart).

#include "editor/playlist/playlist_upcalls.h"

void InstallProcessingServices();

// Each file's share of it: installs the interfaces that file provides, or fills in its members. Called by
// InstallProcessingServices only.
void APM_InstallPollHooks();           // apm_poll_hooks.cpp: WindowsUpcalls::Processing
void RUR_InstallBatchLogHooks();       // rur_batch.cpp: CommonUpcalls::Processing
void APM_InstallEnvelopeFileHooks(PlaylistUpcalls::Processing& playlist); // apm_envfiles.cpp: loadEnvelopePreset
