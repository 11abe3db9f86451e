#pragma once
// The state of rur_save, a part of the one FileFormats object (file_formats.h), apart from rur_save.h so that
// the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"

#include <string>
#include <vector>

// The save dialog: fills the reply (file, and through SaveState below the format, depth and
// compressor) and answers whether the user chose to save. The display installs the real dialog;
// without one, Save As has nothing to save to.
typedef Boolean (*RURSaveDialogProc)(CFStringRef name, StandardFileReply* reply);

// What the windows do once a real save (not a copy, not batch output) has reopened the document from
// the file written: the document's record already names that file (its title, file specification and
// display name); the hook names the window and its Window menu item after it and records the file
// among the recent documents, as opening a file does. Installed by the windows as the program starts;
// without it only the record follows the file.
typedef void (*RURSavedFileHook)(RURWin* document);

// Saving's state, held by FileFormats (file_formats.h): TheFileFormats().save.
// A save's temporary file kept after it could not take its target's place (the user was told it holds
// the new audio), with the target and the document whose save it was.
struct KeptTemporary
{
    FSSpec target;
    FSSpec temp;
    uint32_t document;
};

struct SaveState
{
    // The save choices, set by the save dialog (or a caller that exports) and read by every writer.
    int16_t gFileType = kRURFileAIFF; // the RURFileType to save as
    int16_t gBitDepthSetting = 2;     // bytes per sample of the output, 1 to 4
    int16_t gCompressor = 1;          // the Compression pop-up item: 1 none
    uint8_t gUsePOWR = 0;             // dither when the word length shrinks
    uint8_t gShowExtensions = 0;
    int16_t gBatchFileOrigDepth = 0; // non-zero while a caller has set gBitDepthSetting itself
    uint8_t gBatching = 0;
    int16_t gNumExportParms = 0;
    // The document being saved, for the duration of RUR_SaveFile.
    RURWin* gWin = nullptr;
    RURSaveDialogProc sSaveDialog = nullptr;
    RURSavedFileHook sSavedFileHook = nullptr;
    bool sWritingCopy = false; // set while Save A Copy As has a writer of its own (a movie) write the file
    std::vector<KeptTemporary> sKept; // the temporaries kept by failed saves of this run
};
