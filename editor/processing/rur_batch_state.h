#pragma once
// The batch script and run's state, a part of the one Processing object (processing.h), apart from
// rur_batch.h so that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

constexpr int kMaxBatchProcesses = 20;
constexpr int kBatchNameBytes = 66;

struct BatchProcess
{
    char name[kBatchNameBytes]; // zero-terminated; a registry name
    Handle settings;            // the saved settings bytes, null for none
};

// What the batch run needs of the shell above it, installed as the program starts.
struct RURBatchHooks
{
    // Opens the file as a hidden document without computing its overview (the open entry with its
    // batch flag) and makes it current; false, after a message, when it could not be opened (a
    // script, a playlist, a file already open, a damaged file).
    Boolean (*openDocument)(const FSSpec& file);
    // Brings the menus' marks and enabled states up to date (the Batch Processor check mark).
    void (*maintainMenus)();
};

// The batch script and run's state, held by Processing (processing.h): TheProcessing().batch.
struct BatchState
{
    BatchProcess batchProcesses[kMaxBatchProcesses] = {};
    int16_t numBatchProcesses = 0;
    int16_t batchCompressionSetting = 1; // 1 none, k + 3 the compressor list's entry k
    Boolean batchUseBlending = 0;
    StandardFileReply gBatchOutputSFR{}; // the output folder; its good flag is cleared by every load
    Str255 gBFPSuffix = {0};
    Boolean logFile = 0;        // errors of a batch run go to the log file (logSFR)
    StandardFileReply logSFR{}; // its file names the log file
    // Non-zero while a batch run is under way: the File menu's Batch Processor item carries a check
    // mark.
    int16_t batchMode = 0;
    RURBatchHooks sHooks{};
    // The output format the last script named. The loader also sets the save dialog's choices, as the
    // script's format is the one to save with, but a Save As in between may change those.
    bool sConfigured = false;
    int16_t sScriptFileType = 0, sScriptDepth = 2;
};
