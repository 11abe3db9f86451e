#pragma once
// Batch scripts (documents of type 'Bscr'): the reader that fills the batch process list and the
// output settings, the batch run that applies the script to a list of files (each opened without
// drawing, processed as a whole by every script entry with the entry's saved settings, saved into
// the output folder under its name and the script's suffix, closed), and the batch log.
// Thread: main thread only.

#include "editor/common/rur_types.h"
#include "editor/processing/rur_batch_state.h"

#include <string>
#include <vector>


// Reads the script (asking for one first when haveSpec is false) into the batch process list; 1 when
// it was read to its end and closed, else 0 after a message. A damaged script (a name without its
// terminating zero, a settings size that is negative or larger than the rest of the file, a negative
// process count) is refused with a message naming the damage; entries read before stay in the list.
// More than kMaxBatchProcesses installed processes: the rest are dropped, with one message.
Boolean LoadBatchFile(Boolean haveSpec, FSSpec spec);
// True once a script has been read to its end (and until the next load starts): a batch run, or
// Export Regions' batch option, has a script to apply.
Boolean RUR_BatchConfigured();
// Runs the script last loaded: asks for the files to process (the open dialog, several at once) and,
// unless it is already known, for the output folder, then runs RUR_BatchRun. Nothing when no script
// is loaded or either dialog is cancelled.
void DoBatchProcessor();
// Processes each file in turn: opened hidden, processed and saved (DoBatchOnThisFile), closed without
// asking. A file that fails is reported (to the batch log while logging is on) and the run goes on
// with the next; Command-period between files asks whether to end the run. gBatching and batchMode
// are set meanwhile. The number of files saved.
int32_t RUR_BatchRun(const std::vector<FSSpec>& files, const FSSpec& outputFolder);
// Applies the script to the open document at index: the whole document is selected before each entry,
// the entry's saved settings are placed in its registry entry's settings handle for the run (the
// handle is restored afterwards; an entry without saved settings runs with the process's own), edges
// are blended as the script says, and the result is saved into the folder (volume, folder number)
// under name followed by the script's suffix, with the extension, file type, bit depth and compressor
// of the script. The name is made safe first ('/' and ':' become '-', no "." or ".."), and the file
// is new: an existing file of that name is never written over (".1", ".2" ... are added). The document
// stays open. noErr when the file was saved; otherwise an error after its message.
OSErr DoBatchOnThisFile(int16_t document, int16_t vRefNum, int32_t outputDirID, const char* name);
// The output file name for a document name: its ".xyz" or ".wxyz" ending removed, the script's suffix
// and then the ending of the script's file type appended, '/' and ':' made '-', a name of dots only
// made dashes, cut (whole characters) to 63 bytes.
std::string RUR_BatchOutputName(const char* name);
// Appends the text to the log file while logging is on; the open's error or the close's result.
OSErr AddToLog(const char* text);
