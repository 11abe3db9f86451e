#pragma once
// The state of rur_record_dialog, a part of the one Dialogs object (dialog_state.h), apart from
// rur_record_dialog.h so that the files that hold the object need not take in the routines.

#include "editor/common/rur_time.h"
#include "editor/common/rur_types.h"
#include "platform/toolbox/Dialogs.h"

#include <cstdint>
#include <string>

// Opens a saved take as a document: the shell installs its file opening here as the program starts.
using RURRecordOpener = void (*)(const FSSpec& file);

// What one run of the Record dialog keeps.
struct RecordRun
{
    bool recording = false;
    bool paused = false;
    int16_t diskIndex = 0;  // the record disk's entry in the scratch-disk table
    uint64_t freeBytes = 0; // its free space as measured when the dialog opened
};

// The Record dialog's state, held by Dialogs (dialog_state.h): TheDialogs().record.
struct RecordDialogState
{
    uint8_t gRecordDialogUp = 0;
    uint8_t gMadeRecording = 0;
    int64_t gLastRecordDurationLeft = -1;
    int16_t gLargestRecDisk = 0;
    RURRecordOpener sOpener = nullptr; // the shell's file opening
    RecordRun sRun;
};
