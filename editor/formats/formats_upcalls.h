#pragma once
// The formats layer's calls into the layers above it: the windows open and close a document's movie
// window around a movie's save, choose the sound track of a movie with several, and show a document as
// saved. The windows' wiring installs the struct once, whole, as the program starts
// (InstallWindowServices); an install with a member unset fails and names it (rur_upcalls.h). Until it is
// installed its calls do nothing (rur_quicktime.h and rur_save.h say what each does then), as in a test
// that links only the layers below; what is installed is held by FileFormats (file_formats.h).
// Thread: main thread.

#include "editor/formats/rur_quicktime_state.h"
#include "editor/formats/rur_save_state.h"

struct FormatsUpcalls
{
    struct Windows
    {
        RURMovieWindowOpener openMovieWindow;   // RUR_MovieWindowHooksOpen
        RURMovieWindowCloser closeMovieWindow;  // RUR_MovieWindowHooksClose
        RURTrackChooser chooseTrack;            // a movie's sound track, when it has several
        RURSavedFileHook savedFile;             // a saved document's window and menus
    };
};

// Installs the windows' struct; false (and nothing installed) when a member is unset.
bool InstallFormatsUpcalls(const FormatsUpcalls::Windows& windows);
