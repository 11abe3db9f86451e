#pragma once
// The wiring of the document and playlist windows: InstallWindowServices installs every interface and hook
// through which a lower layer (or the platform) reaches this one: the documents' and the formats'
// interfaces (DocumentsUpcalls::Windows, FormatsUpcalls::Windows) whole, the rest hook by hook. The
// program's start-up calls it once, after the layers below have installed theirs (InstallZephServices),
// before anything can call them; an interface left incomplete stops the program there (RUR_RefuseToStart).

#include "editor/documents/documents_upcalls.h"
#include "editor/formats/formats_upcalls.h"

void InstallWindowServices();

// Each file's share of it: fills in the members of the interfaces that file provides and installs its
// hooks. Called by InstallWindowServices only.
void RUR_InstallWinOpenHooks(FormatsUpcalls::Windows& formats);     // rur_win_open.cpp: savedFile
// rur_movie_window.cpp: openMovieWindow, closeMovieWindow
void RUR_InstallMovieWindowHooks(FormatsUpcalls::Windows& formats);
void RUR_InstallWinViewHooks(DocumentsUpcalls::Windows& documents); // rur_win_view.cpp: view
void RUR_InstallTrackChooser(FormatsUpcalls::Windows& formats);     // rur_movie_tracks.cpp: chooseTrack
void RUR_InstallContentsListHooks();      // rur_contents_list.cpp: APS_SetDrawerEditingQuery
void APS_InstallPlaylistWindowRoutines(); // aps_plwindow.cpp: APS_SetWindowRoutines, APS_SetPlaybackDrawing
void APM_InstallPasteQuestion();          // apm_poll.cpp: CCP_SetPanQuestion
