#pragma once
// The playlist's calls into the layers above it, one struct per layer that serves it: playback removes a
// queue entry and keeps the playlist position, the dialogs edit a CD-Text block, the shell opens an audio
// file as a document. Each serving layer's wiring installs its struct once, whole, as the program starts
// (InstallPlaybackServices, InstallDialogServices, InstallShellServices); an install with a member unset
// fails and names it (rur_upcalls.h). Until a struct is installed its calls do nothing (aps_edit.h,
// aps_file.h and aps_cdtext.h say what each does then), as in a test that links only the layers below.
// Thread: main thread.

#include "editor/playlist/aps_playlist.h"

#include <cstdint>

// What each call is, declared here so that this header takes in none of the playlist's units that
// call through it. Closing a playlist stops and removes a queue entry (aps_edit.h).
using APSQueueEntryRemover = void (*)(int16_t index);
// Opens an audio file as a document (the shell's OpenAudio); true when a document was opened, which
// is then the current document (aps_file.h).
using APSDocumentOpener = Boolean (*)(const FSSpec& file);
// The playlist position in seconds that playback keeps (written to and read from the file).
using APSPlayTimeGetter = float (*)();
using APSPlayTimeSetter = void (*)(float seconds);
// Edits a CD-Text block in the modal CD-Text dialog (aps_cdtext.h: RUR_DoCDTextSettings).
using RURCDTextEditor = bool (*)(CDTextBlock* block, int32_t trackNumber);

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
