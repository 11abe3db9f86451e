#pragma once
// The movie window: one window for the whole application that shows the picture of the current movie
// document, kept at the document's play position while it plays and at its selection while it does
// not. Window menu "Movie" shows and hides it; the movie menu (Options > Movie) lists the movie's
// sound tracks and sizes the picture.
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "platform/quicktime/Movies.h"

extern Movie gMovie;           // the movie shown, null when none
extern WindowRef gMovieWindow; // created on first use, then hidden and reused
extern Rect gMovieRect;        // the movie's natural box at the origin

// Shows the movie of the document's file in the movie window: 1 when shown, else 0.
int16_t OpenZephMovieFile(RURWin* window, const FSSpec* movie);
// Lets the shown movie go and hides the window (a document that showed it closes, or its file is
// about to be replaced).
void RUR_CloseMovieWindow();
// Lets the movie go and disposes of the window itself (the screen it lives on is going).
void RUR_DisposeMovieWindow();
// Movie menu item 2 half, 3 natural and 4 double size.
void ResizeMovieWindow(int16_t item);
// The movie window's zoom box: with Option half size; without, from half or double size back to the
// natural size, and from the natural size to double.
void RUR_MovieZoomBox(bool option);
// The movie menu: 1 the sound tracks, 2 to 4 the sizes; nothing without a movie window.
void DoMovieMenu(int16_t item);
// The sound-track list of the shown movie: 0 after OK or without a movie, -1 after Cancel.
int16_t DoQTMovieSoundTracks();
// Moves the picture to where the movie's document plays, or to its selection while nothing plays,
// and draws it when it changed. Runs from a timer while a movie is shown.
void RUR_MovieFollow();
// The time in the movie (1/600 s) that the picture shows now.
TimeValue RUR_MovieShownTime();
