#pragma once
// Recover Audio: reads the raw samples of any file, damaged or of a format the editor does not read,
// into a new untitled document, with the layout the user states (channels, sample format, byte
// order, rate, and where the samples start). The layout last used stays in the globals below, which
// the layout dialog starts from and sets.

#include "editor/common/rur_types.h"

extern int16_t gRAFChannels;     // 1 mono, 2 stereo (interleaved)
extern int16_t gRAFBitDepth;     // 1 16-bit, 2 24-bit, 3 32-bit integer, 4 32-bit float
extern int16_t gRAFDataLocation; // 1 AIFF sound data chunk, 2 WAVE data chunk, 3 file start, 4 gRAFPosition
extern int16_t gRAFByteOrdering; // 1 big-endian, 2 little-endian
extern int32_t gRAFSampleRate;   // Hz, at least 1000
extern int32_t gRAFPosition;     // byte position of the first sample for location 4

// The layout dialog: shows the globals, and on OK stores the user's values in them; false on Cancel.
// The display installs it; without one the last layout is taken as it stands.
typedef Boolean (*RURRecoverDialogProc)();
void RUR_SetRecoverDialog(RURRecoverDialogProc dialog);

// Whether the layout dialog may close with this rate; false after telling the user.
Boolean RUR_RecoverRateAcceptable(int32_t rate);

// The whole command: the file, then the layout, then the recovery. The open dialog's error (-128 when
// cancelled), 2 when the layout dialog was cancelled, else 0 (the new document is then open, unless a
// message said why not).
int16_t DoRecoverAudio();
// Reads the file with the layout of the globals into a new document; its index, or -1 after a
// message.
int16_t RUR_RecoverAudio(const FSSpec* file);
