#pragma once
// The state of rur_open_dialog, a part of the one Navigation object (navigation.h), apart from
// rur_open_dialog.h so that the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Navigation.h"

// What the Play button plays through. Playing goes through the play queue and opens documents, both
// of layers above this one: the shell installs the player as the program starts; without one Play
// stays dimmed.
struct RURPreviewPlayer
{
    // Queues the whole file for playback from its start at rate 1.0: the open document of that file
    // when there is one, else the file opened as a hidden document. True when it was queued.
    bool (*start)(const FSSpec& file);
    // Whether the preview's queue entry is still there.
    bool (*playing)();
    // Stops the preview, empties the queue and closes the hidden document that start opened.
    void (*stop)();
};

// The preview's state, held by Navigation (navigation.h): TheNavigation().preview.
struct OpenPreviewState
{
    const RURPreviewPlayer* sPlayer = nullptr;
    bool sPlaying = false; // a preview was started and not yet ended
};
