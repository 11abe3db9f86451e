#pragma once
// The state of rur_quicktime, a part of the one FileFormats object (file_formats.h), apart from
// rur_quicktime.h so that the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/quicktime/Movies.h"

#include <vector>

// The movie window lives above this layer: it installs (formats_upcalls.h) what shows a document's movie
// (1 when shown) and what lets the movie go before its file is replaced.
typedef int16_t (*RURMovieWindowOpener)(RURWin* window, const FSSpec* movie);

typedef void (*RURMovieWindowCloser)();

// The track chooser for a movie with several sound tracks, installed by the display: the chosen track,
// or null when cancelled. Without one the first enabled sound track is taken.
typedef Track (*RURTrackChooser)(Movie movie);

// The movie layer's state, held by FileFormats (file_formats.h): TheFileFormats().quickTime.
struct QuickTimeState
{
    // Set: after an import every other sound track of the shown movie is disabled.
    Boolean gMuteOtherQTAudioTracks = true;
    RURMovieWindowOpener sOpenMovieWindow = nullptr;
    RURMovieWindowCloser sCloseMovieWindow = nullptr;
    RURTrackChooser sChooseTrack = nullptr;
    bool sQuiet = false;
    bool sEntered = false;
};
