#pragma once
// Batch scripts (documents of type 'Bscr'): the reader that fills the batch process list and the
// output settings, and the batch log. The batch processor itself runs no files.

#include "editor/common/rur_types.h"

constexpr int kMaxBatchProcesses = 20;
constexpr int kBatchNameBytes = 66;

struct BatchProcess
{
    char name[kBatchNameBytes]; // zero-terminated; a registry name
    Handle settings;            // the saved settings bytes, null for none
};

extern BatchProcess batchProcesses[kMaxBatchProcesses];
extern int16_t numBatchProcesses;
extern int16_t batchCompressionSetting; // 1 none, k + 3 the compressor list's entry k
extern Boolean batchUseBlending;
extern StandardFileReply gBatchOutputSFR;
extern Str255 gBFPSuffix;
extern Boolean logFile;
extern StandardFileReply logSFR;

// Reads the script (asking for one first when haveSpec is false) into the batch process list; 1 when
// it was read to its end and closed, else 0 after a message. A damaged script (a name without its
// terminating zero, a settings size that is negative or larger than the rest of the file, a negative
// process count) is refused with a message naming the damage; entries read before stay in the list.
// More than kMaxBatchProcesses installed processes: the rest are dropped, with one message.
Boolean LoadBatchFile(Boolean haveSpec, FSSpec spec);
// The batch processor: this version runs no files. Does nothing.
void DoBatchProcessor();
// Does nothing; returns count.
long DoBatchOnThisFile(long outputDirID, long count);
// Appends the text to the log file while logging is on; the open's error or the close's result.
OSErr AddToLog(const char* text);
