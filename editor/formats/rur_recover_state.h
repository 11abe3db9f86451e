#pragma once
// The state of rur_recover, a part of the one FileFormats object (file_formats.h), apart from rur_recover.h
// so that the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"

// The layout dialog: shows the layout, and on OK stores the user's values in it; false on Cancel.
// The display installs it; without one the last layout is taken as it stands.
typedef Boolean (*RURRecoverDialogProc)();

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
