#pragma once
// The wiring of the document and playlist windows: InstallWindowServices installs every interface through
// which a lower layer (or the platform) reaches this one: the documents', the formats', the playlist's and
// playback's interfaces (DocumentsUpcalls::Windows, FormatsUpcalls::Windows, PlaylistUpcalls::Windows,
// PlaybackUpcalls::Windows) whole. The program's start-up calls it once, after the layers below have
// installed theirs (InstallZephServices), before anything can call them; an interface left incomplete
// stops the program there (RUR_RefuseToStart).

#include "editor/documents/documents_upcalls.h"
#include "editor/formats/formats_upcalls.h"
#include "editor/playback/playback_upcalls.h"
#include "editor/playlist/playlist_upcalls.h"

void InstallWindowServices();

// Each file's share of it: fills in the members of the interfaces that file provides. Called by
// InstallWindowServices only.
// rur_win_open.cpp: savedFile, newDocumentWindow, showJoinedDocument, closeDocumentWindow
void RUR_InstallWinOpenHooks(FormatsUpcalls::Windows& formats);
// rur_movie_window.cpp: openMovieWindow, closeMovieWindow
void RUR_InstallMovieWindowHooks(FormatsUpcalls::Windows& formats);
void RUR_InstallWinViewHooks(DocumentsUpcalls::Windows& documents); // rur_win_view.cpp: view
void RUR_InstallTrackChooser(FormatsUpcalls::Windows& formats);     // rur_movie_tracks.cpp: chooseTrack
void RUR_InstallContentsListHooks(PlaylistUpcalls::Windows& playlist); // rur_contents_list.cpp: drawerEditing
// aps_plwindow.cpp: the playlist's window, playback's drawing
void APS_InstallPlaylistWindowRoutines(PlaylistUpcalls::Windows& playlist, PlaybackUpcalls::Windows& playback);
void APM_InstallPasteQuestion(DocumentsUpcalls::Windows& documents); // apm_poll.cpp: askPastePan
