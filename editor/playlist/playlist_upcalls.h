#pragma once
// The playlist's calls into the layers above it, one struct per layer that serves it: playback removes a
// queue entry and keeps the playlist position, the windows make, draw and dispose of the playlist window
// and say whether a drawer's list is being edited, the processing loads crossfade presets, the dialogs
// edit a CD-Text block, the shell opens an audio file as a document. Each serving layer's wiring installs
// its struct once, whole, as the program starts (InstallPlaybackServices, InstallWindowServices,
// InstallProcessingServices, InstallDialogServices, InstallShellServices); an install with a member
// unset fails and names it (rur_upcalls.h). Until a struct is installed its calls do nothing
// (aps_display.h, aps_edit.h, aps_file.h and aps_cdtext.h say what each does then), as in a test that
// links only the layers below.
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
// Loads the named envelope preset (the processing's LoadEnvelopePreset): 0 when loaded (aps_edit.h).
using APSEnvelopePresetLoader = int16_t (*)(Envelope* envelope, const char* name);
// True while text is being edited in a document drawer's list (the data browser): no event is added
// then (aps_edit.h).
using APSDrawerEditingQuery = Boolean (*)();

// The playlist window's routines (aps_display.h says what each of its callers does without them).
struct APSWindowRoutines
{
    // Makes the window and its controls for a new record; false when it cannot (nothing is kept).
    Boolean (*create)(PlaylistRecord* playlist);
    // Disposes of the window, its controls, toolbars and pane (the record itself stays).
    void (*dispose)(PlaylistRecord* playlist);
    void (*draw)(PlaylistRecord* playlist);
    void (*redrawDoors)(PlaylistRecord* playlist);
    void (*rebuildList)(PlaylistRecord* playlist);
    void (*syncListToDoors)(PlaylistRecord* playlist);
    void (*updateControls)(PlaylistRecord* playlist);
    void (*resize)(PlaylistRecord* playlist, const Rect* rect);
    void (*updateSlider)(SDControl* control, double viewStart);
};

struct PlaylistUpcalls
{
    struct Playback
    {
        APSQueueEntryRemover removeQueueEntry; // closing a playlist: RUR_AQStop, then RUR_AQDelete
        APSPlayTimeGetter playTime;            // the playlist position a saved file keeps
        APSPlayTimeSetter setPlayTime;         // the position an opened file restores
    };
    struct Windows
    {
        APSWindowRoutines window;             // the playlist window: APS_CreatePlaylistWindow ...
        APSDrawerEditingQuery drawerEditing;  // APS_AddEventToPlaylist refuses while it answers true
    };
    struct Processing
    {
        APSEnvelopePresetLoader loadEnvelopePreset; // the crossfade presets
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
    Windows windows;
    Processing processing;
    Dialogs dialogs;
    Shell shell;
};

// Install one serving layer's struct; false (and nothing installed) when a member is unset.
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Playback& playback);
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Windows& windows);
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Processing& processing);
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Dialogs& dialogs);
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Shell& shell);

// What is installed: each member null until its layer installs it.
const PlaylistUpcalls& ThePlaylistUpcalls();
