#pragma once
// Small modal dialogs that serve commands of the menus: placing bar or beat markers from a tempo
// (Action menu), typing the custom snap expression (Snap menu), typing the selection (Edit menu), the
// options of the Change Duration process and the options for bouncing the playlist to a new document.
// Each is laid out from its own dialog resource and runs the shared modal filter until OK or Cancel.
// Thread: main thread only.

#include "editor/common/rur_types.h"
#include "editor/dialogs/rur_tempo_state.h"
#include "platform/toolbox/Dialogs.h"

// The frames between two markers at the tempo and meter: a beat is rate x 60 / tempo frames for a
// quarter-note beat unit, scaled by 4 / unit (a half-note beat is twice as long), and with everyBar
// a bar holds beatsPerBar beats. 0 when the values give no finite positive length (tempo or unit not
// above 0, or a length below one frame).
double RUR_TempoMarkerLength(double rate, float tempo, int16_t beatsPerBar, int16_t beatUnit, bool everyBar);
// The positions of the markers from start to end (inclusive) `length` frames apart, each position
// truncated to a whole frame; at least one (at start), at most `limit`.
void RUR_TempoMarkerPositions(int32_t start, int32_t end, double length, int32_t limit, int32_t* positions,
                              int32_t* count);

// Dialog 582 on the current document: places "Bar N" or "Beat N" markers from the selection start
// over the selection or a custom length and records the undo step "Markers from Tempo".
void RUR_DoMarkersFromTempo();
// Dialog 602: shows gCustomSnapExpression, focused and selected; OK stores the text as typed.
void DoCustomSnap();
// Dialog 554 on the current document: the selection's start, end and length in preferredUnits; a
// typed length moves the end (or the start) live; OK takes the typed start and end, Cancel restores
// the selection. Returns 0.
int16_t DoSetSelectionDialog();

// The settings record of the Change Duration process as this dialog uses it.
struct ChangeDurationSettings
{
    int16_t mode = 3;        // 3 new duration, 4 percentage, 5 tempo and length
    int16_t steps = 20;      // the stretch envelope's step count
    double ratio = 0;        // the result
    double duration = 0;     // the target duration in seconds; 0 for none
    int16_t percentage = 100;
    int16_t sourceBeats = 0, sourceBars = 1, newBeats = 0, newBars = 1;
    float sourceTempo = 120, newTempo = 120;
    uint8_t flag = 0; // the check box
};
// Dialog 301 "Change Duration" over the current document's selection: 0 for OK with the ratio in
// *ratio (and the settings stored), -1 for Cancel, no dialog, or values that give no ratio (a
// message says which).
int16_t DoTICEDialog(double* ratio, ChangeDurationSettings* settings);
// Sets radios 3 to 6: item i on exactly when i = mode.
void UpdateArea(DialogRef dialog, int16_t mode);

// Dialog 521: the options of a playlist bounce. *bits and *rate are the starting values; on closing
// (either button) the format (0 AIFF, 1 Sound Designer II, 8 JAM Image, 11 DDP), the channel mode (1
// to 3), the bits, the rate and the flag are written. 1 for OK, 0 otherwise.
int16_t DoBouncePlaylistDialog(int16_t* format, int16_t* channelMode, int16_t* bits, double* rate,
                               int16_t* flag);
// The sample rates of the bounce dialog's rate menu (menu 3285), in menu order.
constexpr int kBounceRateCount = 13;
extern const double kBounceRates[kBounceRateCount];

// The loop-search action of the Action and Links menus: it does nothing.
void LoopVeskDoWork();
