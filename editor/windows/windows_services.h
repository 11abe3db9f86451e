#pragma once
// The wiring of the document and playlist windows: InstallWindowServices installs every hook through which a
// lower layer (or the platform) reaches this one. The program's start-up calls it once, after the layers
// below have installed theirs (InstallZephServices), before anything can call those hooks.

void InstallWindowServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallWindowServices only.
void RUR_InstallWinOpenHooks();           // rur_win_open.cpp: RUR_SetSavedFileHook
void RUR_InstallMovieWindowHooks();       // rur_movie_window.cpp: RUR_SetMovieWindowHooks
void RUR_InstallWinViewHooks();           // rur_win_view.cpp: RUR_SetViewHooks
void RUR_InstallTrackChooser();           // rur_movie_tracks.cpp: RUR_SetTrackChooser
void RUR_InstallContentsListHooks();      // rur_contents_list.cpp: APS_SetDrawerEditingQuery
void APS_InstallPlaylistWindowRoutines(); // aps_plwindow.cpp: APS_SetWindowRoutines, APS_SetPlaybackDrawing
void APM_InstallPasteQuestion();          // apm_poll.cpp: CCP_SetPanQuestion
