#pragma once
// The playlist's calls into the layers above it, one struct per layer that serves it: playback removes a
// queue entry and keeps the playlist position, the dialogs edit a CD-Text block, the shell opens an audio
// file as a document. Each serving layer's wiring installs its struct once, whole, as the program starts
// (InstallPlaybackServices, InstallDialogServices, InstallShellServices); an install with a member unset
// fails and names it (rur_upcalls.h). Until a struct is installed its calls do nothing (aps_edit.h,
// aps_file.h and aps_cdtext.h say what each does then), as in a test that links only the layers below.
// Thread: main thread.

#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"

struct PlaylistUpcalls
{
    struct Playback
    {
        APSQueueEntryRemover removeQueueEntry; // closing a playlist: RUR_AQStop, then RUR_AQDelete
        APSPlayTimeGetter playTime;            // the playlist position a saved file keeps
        APSPlayTimeSetter setPlayTime;         // the position an opened file restores
    };
    struct Dialogs
    {
        RURCDTextEditor editCDText; // RUR_DoCDTextSettings
    };
    struct Shell
    {
        APSDocumentOpener openDocument; // an event's audio file opens as a document
    };

    Playback playback;
    Dialogs dialogs;
    Shell shell;
};

// Install one serving layer's struct; false (and nothing installed) when a member is unset.
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Playback& playback);
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Dialogs& dialogs);
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Shell& shell);

// What is installed: each member null until its layer installs it.
const PlaylistUpcalls& ThePlaylistUpcalls();
