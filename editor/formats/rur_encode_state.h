#pragma once
// The state of rur_encode, a part of the one FileFormats object (file_formats.h), apart from rur_encode.h so
// that the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"

// What made the last RUR_WriteSamples fail: the document's audio could not be read (its file is
// shorter than its edits: changed or cut by another program), or a write failed with the File
// Manager's code and the system's error number behind it. All clear after a success.
struct RURWriteFailure
{
    bool sourceUnreadable = false;
    OSErr writeError = 0;
    int posixError = 0;
};

// The writer's state, held by FileFormats (file_formats.h): TheFileFormats().encode. Main thread
// only, as saving is.
struct EncodeState
{
    RURWriteFailure sFailure;
};
