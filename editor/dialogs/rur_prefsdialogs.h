#pragma once
// The preferences hub and the settings dialogs it opens: playback (volume and buffer sizes),
// blending, floating windows, auditioning (pre-roll and post-roll), dither and appearance. Each edits
// preference globals (rur_prefs.h) that the hub's Save & Close writes to the preferences file.
// Thread: main thread only.

#include "editor/dialogs/rur_prefsdialogs_state.h"
#include "platform/toolbox/Dialogs.h"

#include <cstdint>

// The hub: each button opens a settings dialog; Done closes it, Save & Close also writes the
// preferences file. The info overlay is hidden while it is up.
void RUR_DoPreferences();

// Volume and the playback and document buffer sizes; a changed size says it takes effect at the
// next launch.
void DoPlaybackPreferencesDialog();
// Pop-up item for a size (item 1 for a size not in the table) and size for an item (the default,
// 32768 or 131072, for an item not in the table).
int16_t GetPlaybackBufferSize(int32_t bytes);
int32_t GetPlaybackBufferSizeFromMenuItem(int16_t item);
int16_t GetDocumentBufferSize(int32_t bytes);
int32_t GetDocumentBufferSizeFromMenuItem(int16_t item);
// Blend time, linear blending and the blend envelope; OK redraws every document.
void DoBlendingSettings();
// Which windows float (from the next launch) and live resizing of document windows (at once).
void RUR_DoFloatersDialog();
// Pre-roll and post-roll, shown and typed in seconds, kept in milliseconds.
void DoAuditioningDialog();
// The MIDI sources and destinations to connect: every connection is dropped while the dialog is up,
// and OK connects those checked; the choices are kept in gMIDIInputPrefs and gMIDIOutputPrefs either
// way. Nothing without the MIDI object.
void DoMIDISettings();
// The dither kind's pop-up: its value (1 to 6) after OK, 0 after Cancel, -1 when the dialog cannot be
// made. The caller stores the kind.
int16_t RUR_DoPOWRSettings();
// The meters' appearance, and a refresh of every window.
void DoAppearanceDialog();
// Redraws every document window from its samples (its cached drawing dropped first).
void RUR_UpdateAppearance();
// Shows the dialog until item 1 or 2 and returns it; -1 when the dialog cannot be made.
int16_t DisplayGenericDialog(int16_t resourceID);
