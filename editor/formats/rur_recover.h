#pragma once
// Recover Audio: reads the raw samples of any file, damaged or of a format the editor does not read,
// into a new untitled document, with the layout the user states (channels, sample format, byte
// order, rate, and where the samples start). The layout last used stays in RecoverState below, which
// the layout dialog starts from and sets.

#include "editor/common/rur_types.h"

// The layout dialog: shows the layout, and on OK stores the user's values in it; false on Cancel.
// The display installs it; without one the last layout is taken as it stands.
typedef Boolean (*RURRecoverDialogProc)();
void RUR_SetRecoverDialog(RURRecoverDialogProc dialog);

// The layout last used and the installed dialog, held by FileFormats (file_formats.h):
// TheFileFormats().recover.
struct RecoverState
{
    int16_t gRAFChannels = 2;     // 1 mono, 2 stereo (interleaved)
    int16_t gRAFBitDepth = 1;     // 1 16-bit, 2 24-bit, 3 32-bit integer, 4 32-bit float
    int16_t gRAFDataLocation = 3; // 1 AIFF sound data chunk, 2 WAVE data chunk, 3 file start, 4 gRAFPosition
    int16_t gRAFByteOrdering = 1; // 1 big-endian, 2 little-endian
    int32_t gRAFSampleRate = 44100; // Hz, at least 1000
    int32_t gRAFPosition = 0;       // byte position of the first sample for location 4
    RURRecoverDialogProc sDialog = nullptr;
};

// Whether the layout dialog may close with this rate; false after telling the user.
Boolean RUR_RecoverRateAcceptable(int32_t rate);

// The whole command: the file, then the layout, then the recovery. The open dialog's error (-128 when
// cancelled), 2 when the layout dialog was cancelled, else 0 (the new document is then open, unless a
// message said why not).
int16_t DoRecoverAudio();
// Reads the file with the layout of RecoverState into a new document; its index, or -1 after a
// message.
int16_t RUR_RecoverAudio(const FSSpec* file);
