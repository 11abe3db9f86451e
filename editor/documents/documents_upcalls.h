#pragma once
// The documents layer's calls into the layers above it, one struct per layer that serves it: the
// formats forget a closing file's decoder state, playback reports the play queue and disposes of its
// output, the windows redraw what a change touches and ask the pan of a paste that changes the channels. Each serving layer's wiring installs its struct
// once, whole, as the program starts (InstallFormatServices, InstallPlaybackServices,
// InstallWindowServices); an install with a member unset fails and names it (rur_upcalls.h). Until a
// struct is installed its calls do nothing, as in a test that links only the layers below it.
// Thread: installed on the main thread before anything calls them; read from any thread after.

#include "editor/documents/rur.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_queued.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_view_hooks.h"

// Asks the user for the pan of a channel conversion, after stopping whatever is queued to play; the
// arguments and result are those of the one-value dialog APM_PollUser (0 with *value set on OK). Without
// it the centred mix is taken (ccp.h).
using CCPPanQuestion = int16_t (*)(const char* title, const char* prompt, const char* units,
                                   const char* description, const char* leftCaption,
                                   const char* middleCaption, const char* rightCaption, int32_t minimum,
                                   int32_t maximum, int32_t initial, int32_t* value);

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
        RURViewHooks view;         // the RUR_View... requests
        CCPPanQuestion askPastePan; // APM_ConvertChannels and CCP_AskPanAhead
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
