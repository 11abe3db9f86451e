#pragma once
// The playlist bounce's state, a part of the one Processing object (processing.h), apart from aps_bounce.h so
// that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

// The insert plug-ins as the bounce runs them. The plug-in host installs them as the program starts;
// without it (or with a member null) the bounce runs no inserts.
struct APSBounceInserts
{
    // The block size the inserts were last told, in frames; 0 while none was.
    int32_t (*blockSize)();
    // Prepares every active insert for a run at the rate: rate and block size told, switched off and on.
    void (*prepare)(double sampleRate);
    // Runs the insert chain in place over frames frames of data (interleaved, channels 1 or 2, bits 16,
    // 24 or 32, this processor's byte order) while holding the plug-in lock; false when the lock could
    // not be had within a second.
    bool (*process)(Ptr data, int16_t channels, int32_t frames, int16_t bits);
};

// The chosen file of a bounce, asked for by the save dialog unless a test or a caller installs a
// chooser: true with the file, false when cancelled.
using APSBounceFileChooser = Boolean (*)(const char* defaultName, OSType type, OSType creator, FSSpec* file);

// The bounce's installed parts, held by Processing (processing.h): TheProcessing().bounce.
struct BounceState
{
    APSBounceFileChooser sChooseFile = nullptr;
    APSBounceInserts sInserts{};
};
