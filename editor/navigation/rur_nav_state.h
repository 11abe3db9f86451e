#pragma once
// The state of rur_nav, a part of the one Navigation object (navigation.h), apart from rur_nav.h so that
// the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Navigation.h"

// Opens one file chosen in the open dialog (an audio document, a playlist, a batch script); false when
// it did not open, the opener having told the person why. Opening goes through layers above this one:
// the shell installs the opener as the program starts.
typedef Boolean (*RURChosenFileOpener)(const StandardFileReply& reply);

// The file dialogs' state, held by Navigation (navigation.h): TheNavigation().dialogs.
struct FileDialogsState
{
    // Save choices beyond those of rur_save.h.
    uint8_t gPOWRAvailable = 0;          // dithering may be offered; start-up leaves it off
    uint8_t gAutoFileTypeExtensions = 1; // choosing a file type puts its extension on the name
    uint8_t gNoAutoTypeOption = 0;       // set while an export runs the save: no automatic extension
    uint8_t gBatchSaveAsSettings = 0;    // the save dialog only collects settings for a batch list

    // The running put-file dialog, and the folder a generic put-file dialog starts in.
    NavDialogRef gNavSaveDialog = nullptr;
    FSSpec gDefaultLocationSpec{};
    // The file selected in the open dialog.
    FSSpec gOpenFSSpec{};

    // The depth the save is meant to keep: the document's own as the dialog opens, or the one chosen
    // in its pop-up. A type that cannot hold it lowers the depth only while that type is chosen.
    int16_t sWantedDepth = 2;
    // The running save dialog's name and its progress through the set-up.
    CFMutableStringRef gNavSaveName = nullptr;
    bool gCustomized = false;
    bool gNavStarted = false;
    bool gNavSetupDefaultsPlease = false;
    bool gInitExtensionsHidden = false;
    uint32_t gLastPOWRTime = 0;
    uint32_t gLastAFTTime = 0;

    // The folder of the last file a save dialog answered (RUR_UserSaveFolder).
    bool sSavedFolderKnown = false;
    int16_t sSavedFolderVol = 0;
    int32_t sSavedFolderDir = 0;

    RURChosenFileOpener sChosenFileOpener = nullptr;
    // The one type the generic open dialog shows.
    OSType sGenericType = 0;
};
