#pragma once
// The settings dialog of Auto Define Tracks: the shortest gap, the shortest track and the silence
// threshold, with a live preview of the tracks in the document while it is up, and a search for the
// threshold that gives a typed number of tracks. Main thread only.

#include "editor/dialogs/rur_songsep_state.h"
#include "editor/processing/apm_registry.h"
#include "platform/toolbox/Controls.h"

// The settings entry: 0 for OK (the settings kept in the entry's settings block), -1 for Cancel or
// without an open document (after saying so). The document is left as it was either way: the preview
// is undone.
int16_t SongSeparatorSettings(ProcessDescriptor* descriptor);
