#pragma once
// The envelope editor: one modal dialog in which any envelope is edited as a curve of points over a
// box; points are dragged, added by a click on empty space, deleted with the Delete key, mirrored in
// time and reset to the envelope's own default shape. A readout under the box gives the time and level
// under the pointer. The dialog edits a working copy that OK copies back.
// Thread: main thread only.

#include "editor/common/apm_envelope.h"
#include "editor/processing/apm_envfiles.h"
#include "editor/processing/rur_envdialog_state.h"
#include "platform/toolbox/Dialogs.h"

#include <utility>
#include <vector>

// Item numbers the envelope filter hands the dialog loop.
constexpr DialogItemIndex kEnvelopeChangedItem = 200;

// Edits the envelope under the title. auditionName (null for none) titles the audition button;
// millisecondsScale is the time position 1 stands for (0 where time means nothing); complement also
// draws the curve mirrored in time; checkBox (null hides it) is shown as item 10 and stored on OK.
// 0 after OK (the envelope holds the edited points), 1 after Cancel (unchanged), -1 when the dialog
// cannot be made. The waveform flags ask for the front document's selection behind the box.
int16_t DoEnvelopeDialog(Envelope* envelope, const char* title, const char* auditionName,
                         int32_t millisecondsScale, Boolean complement, Boolean showWaveform,
                         Boolean shapeWaveform, int16_t scaleKind, Boolean* checkBox);
// The box geometry: a point's pixel in dialog coordinates, and a pixel's point (clamped to 0..1).
void GetSegmentPixels(const Rect& box, float position, float level, int16_t* h, int16_t* v);
void TrackEnvelopeClick(const Rect& box, Point where, float* position, float* level);
// The index of the point whose 12-pixel square holds the pixel, or -1.
int16_t DetermineEnvelopeClick(const Rect& box, const Envelope& envelope, Point where);
// The readout text for a point of the curve under the scale kind and time scale: the time, the level as
// the scale labels it, and the decibels of the gain applied there ("-∞dB" for none).
void EnvelopeReadoutText(float position, float level, int16_t scaleKind, int32_t millisecondsScale, char* out,
                         size_t size);
// Edits a crossfade of the playlist window's event list: the dialog without audition, waveform or check
// box, millisecondsScale the time the whole envelope stands for. 0 after OK, else unchanged.
int16_t EditPlaylistFade(Envelope* envelope, const char* title, int32_t millisecondsScale);
// Draws an envelope into a rectangle of the current port (filled black first when fill is set) in
// the colour table's entry.
void DrawEnvelopeBox(const Envelope* envelope, Rect box, Boolean fill, int16_t colorIndex);
