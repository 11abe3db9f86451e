#pragma once
// The formats layer's calls into the layers above it, one struct per layer that serves it: the windows
// open and close a document's movie window around a movie's save, choose the sound track of a movie with
// several, show a document as saved, and make, show and close the window of a document joined from a
// dual mono pair; the dialogs show the MP3 Settings. Each serving layer's wiring
// installs its struct once, whole, as the program starts (InstallWindowServices, InstallDialogServices);
// an install with a member unset fails and names it (rur_upcalls.h). Until a struct is installed its
// calls do nothing (rur_quicktime.h, rur_save.h and rur_mp3.h say what each does then), as in a test that
// links only the layers below; what is installed is held by FileFormats (file_formats.h).
// Thread: main thread.

#include "editor/formats/rur_dualmono_state.h"
#include "editor/formats/rur_mp3_state.h"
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
        RURDocumentWindowMaker newDocumentWindow;    // the window of a document joined from a pair
        RURJoinedDocumentShower showJoinedDocument;  // its name, size and view once joined
        RURDocumentWindowCloser closeDocumentWindow; // closing it when the joining failed
    };
    struct Dialogs
    {
        RURMP3SettingsDialog mp3Settings; // RUR_DoMPEG3Settings
    };
};

// Install one serving layer's struct; false (and nothing installed) when a member is unset.
bool InstallFormatsUpcalls(const FormatsUpcalls::Windows& windows);
bool InstallFormatsUpcalls(const FormatsUpcalls::Dialogs& dialogs);
