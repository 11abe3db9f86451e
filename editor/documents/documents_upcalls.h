#pragma once
// The documents layer's calls into the layers above it, one struct per layer that serves it: the
// formats forget a closing file's decoder state, playback reports the play queue and disposes of its
// output, the windows redraw what a change touches. Each serving layer's wiring installs its struct
// once, whole, as the program starts (InstallFormatServices, InstallPlaybackServices,
// InstallWindowServices); an install with a member unset fails and names it (rur_upcalls.h). Until a
// struct is installed its calls do nothing, as in a test that links only the layers below it.
// Thread: installed on the main thread before anything calls them; read from any thread after.

#include "editor/documents/rur.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_queued.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_view_hooks.h"

struct DocumentsUpcalls
{
    struct Formats
    {
        RURFileForgetter forgetCompressed; // RUR_Kill: the compressed decoder forgets the file
    };
    struct Playback
    {
        RURPlayingDocument playingDocument; // the read completion: the document whose entry plays
        RURQueuedCountHook queuedCount;     // RUR_QueuedCount
        RURQueueForgetHook forgetQueued;    // RUR_ForgetQueued
        RUROutputDisposer disposeOutput;    // RUR_SMKill: the sound channel goes
    };
    struct Windows
    {
        RURViewHooks view; // the RUR_View... requests
    };

    Formats formats;
    Playback playback;
    Windows windows;
};

// Install one serving layer's struct; false (and nothing installed) when a member is unset.
bool InstallDocumentsUpcalls(const DocumentsUpcalls::Formats& formats);
bool InstallDocumentsUpcalls(const DocumentsUpcalls::Playback& playback);
bool InstallDocumentsUpcalls(const DocumentsUpcalls::Windows& windows);

// What is installed: each member null until its layer installs it.
const DocumentsUpcalls& TheDocumentsUpcalls();
