#pragma once
// The file formats' state as one object: the installed compressors and the compressed-file decoder,
// dither's kind, ranges, shaping memory and random sequence, the writer's last failure, the MP3
// encoder's settings and bound entry points, the movie layer's hooks, Recover Audio's layout and the
// save choices are the members of one FileFormats, grouped by concern; each concern's state is
// declared in a header of its own beside its routines (rur_save_state.h beside rur_save.h, and so on),
// which is all this header takes in. The editor reaches the object through TheFileFormats().
// Thread: the main thread, but for the compressed-file decoder (TheFileFormats().compression.sDecode),
// which a document's read uses on the thread that reads, one read at a time, as before.

#include "editor/formats/rur_compression_state.h"
#include "editor/formats/rur_dither_state.h"
#include "editor/formats/rur_dualmono_state.h"
#include "editor/formats/rur_encode_state.h"
#include "editor/formats/rur_mp3_state.h"
#include "editor/formats/rur_quicktime_state.h"
#include "editor/formats/rur_recover_state.h"
#include "editor/formats/rur_save_state.h"

struct FileFormats
{
    CompressionState compression;
    DitherState dither;
    DualMonoState dualMono;
    EncodeState encode;
    MP3State mp3;
    QuickTimeState quickTime;
    RecoverState recover;
    SaveState save;
};

// The one FileFormats, made before main and living until the program ends: constant-initialised, so
// no thread can reach it unmade and nothing in it allocates.
FileFormats& TheFileFormats();
