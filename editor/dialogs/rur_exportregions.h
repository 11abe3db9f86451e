#pragma once
// Export Regions: cuts pieces out of a document, either every region inside the selection or the
// stretches between the markers inside it, and makes each a document of its own: pasted into a new
// document, converted to another sample rate when asked, named after the base name and the piece,
// marked, and then left open as a new window or saved as a file in a chosen format, resolution and
// folder, or handed to the batch script last loaded, which processes it and saves it in the script's
// format into the folder. File names go through RUR_ExportFileName (or the batch script's output
// name) and files are claimed exclusively, as for regions dragged out of the list, so no name leaves
// the folder and no file is written over.
// Thread: main thread only.

#include "editor/common/rur_types.h"
#include "editor/dialogs/rur_exportregions_state.h"
#include "platform/toolbox/Dialogs.h"

#include <string>

struct ExportRegionsChoices
{
    int16_t pieceMode = 0;     // 0 regions inside the selection, 1 every marker, 2 markers filtered by name
    std::string filter;        // the filter text
    bool containing = true;    // the filter's sense
    bool toFiles = false;      // false: new windows
    int16_t fileType = 0;      // an RURFileType, 0 to 9
    int16_t resolution = 2;    // 1 to 4 for 8, 16, 24 and 32 bits
    int16_t channels = 1;      // 1 or 2
    double rate = 44100;       // the target sample rate
    std::string baseName;      // up to 255 bytes
    bool chosenFolder = false; // false: the source document's folder
    FSSpec folder{};           // the chosen folder (the folder itself, as the folder dialog gives it)
    int16_t marking = 0;       // 0 a region over the piece, 1 a marker at 0, 2 and 3 keep what was copied
    bool batch = false;        // each piece goes through the loaded batch script into the folder (files only)
};

// Runs the dialog and the export on the document.
void RUR_ExportRegions(RURWin* document);
// The export without the dialog: the pieces of the document's selection as the choices say. The number
// of pieces exported (saved or opened); the source's selection is restored.
int32_t RUR_ExportRegionsRun(RURWin* document, const ExportRegionsChoices& choices);
// Keeps the resolution pop-up (dialog item 9) consistent with the file type: QuickTime, System 7
// Sound and .au offer 8 and 16 bits, E-mu PARIS up to 24; a resolution they do not offer falls back
// to 8-bit. Returns the resolution item now chosen.
int16_t RUR_ERMaintainPopups(DialogRef dialog, int16_t fileType, int16_t resolution);
// The resolution item (1 to 4) that the file type allows for the chosen one.
int16_t RUR_ERAllowedResolution(int16_t fileType, int16_t resolution);
