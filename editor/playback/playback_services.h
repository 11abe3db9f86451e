#pragma once
// The wiring of the playback layer: InstallPlaybackServices installs every interface and hook through which a
// lower layer (or the platform) reaches this one: the common layer's, the driver's, the documents' and the
// playlist's interfaces (CommonUpcalls::Playback, DriverUpcalls::Playback, DocumentsUpcalls::Playback,
// PlaylistUpcalls::Playback) whole. The program's start-up calls it once, after the layers below have installed theirs
// (InstallZephServices), before anything can call them; an interface left incomplete stops the program there
// (RUR_RefuseToStart).

#include "editor/common/common_upcalls.h"
#include "editor/documents/documents_upcalls.h"
#include "editor/playlist/playlist_upcalls.h"

void InstallPlaybackServices();

// Each file's share of it: fills in the members of the interfaces that file provides and installs its
// hooks. Called by InstallPlaybackServices only.
void RUR_InstallDriverEngine();     // rur_driver_link.cpp: DriverUpcalls::Playback
void RUR_InstallSoundOutputHooks(DocumentsUpcalls::Playback& documents); // rur_smout.cpp: disposeOutput
void RUR_InstallSchedulerHooks(CommonUpcalls::Playback& common); // rur_scheduler.cpp: idleWork
// rur_playqueue.cpp: playingDocument, queuedCount, forgetQueued; removeQueueEntry
void RUR_InstallPlayQueueHooks(DocumentsUpcalls::Playback& documents, PlaylistUpcalls::Playback& playlist);
void APS_InstallRendererHooks(PlaylistUpcalls::Playback& playlist); // aps_plrender.cpp: playTime, setPlayTime
