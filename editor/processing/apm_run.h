#pragma once
// The one path every registered entry runs through, whatever starts it (the processing menu, the main
// toolbar, the contextual menu, a shortcut, the command dispatcher, a batch run): the entry is found
// by identifier or name, a DSP process gets the whole document when nothing is selected, a menu
// command goes to the shell's dispatcher, and everything else runs as Settings, then Execute, on the
// main thread. Also the work loop every DSP operation shares: its selection read block by block
// through the operation's sample kernel into a workspace, spliced in with one undo step, or nothing
// changed when it was cancelled or failed. Thread: main thread only.

#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/apm_run_state.h"

void APM_SetRunHooks(const APMRunHooks& hooks);
// Processes that always work on the whole document, and those that keep an insertion point.
constexpr int32_t kWholeDocumentIDs[] = {0x53524154}; // 'SRAT'
constexpr int32_t kKeepInsertionPointIDs[] = {0x4D495852}; // 'MIXR'

// Runs the entry found by ID (when not 0) or by name; flag has no effect. Nothing when none matches.
void APM_Do(int32_t ID, const char* name, int16_t flag);
// -1 when no entry matches, 0 when it has no Settings function, else that function's result (0 go
// on, -1 cancelled).
int16_t APM_DoSettings(int32_t ID, const char* name);
// -1 when no entry matches or it has no Execute function; a menu command's dispatcher result; else
// the Execute function's, with the entry's toolbar button shown pressed meanwhile.
int16_t APM_DoExecute(int32_t ID, const char* name, int16_t flag);

// One block of a DSP operation: frames frames of interleaved samples (two a frame when stereo) from
// source into work, at position frames into the selection of length frames; samples are 16-bit words
// up to 16 bits per sample, else 32-bit words, and the results stay within the sample width's range
// (the workspace's overview is taken from them as they are written). context is the operation's own.
using APMSampleKernel = void (*)(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t position,
                                 int32_t length, int16_t bits, void* context);

struct APMWorkLoop
{
    // The operation's menu name: the undo step's name, and its messages' unless given below.
    const char* name;
    APMSampleKernel kernel;
    void* context;
    // The selection is read forwards; when set each block lands where it makes the whole selection
    // run backwards: the block of frames [done, done + n) is written at frame length - done - n.
    bool backwards = false;
    // When set the workspace replaces the selection without edge blending (an operation that shapes
    // its own edges, such as a fade).
    bool noBlend = false;
    // The progress text (the name when null).
    const char* progressTitle = nullptr;
    // When there is no workspace ("Unable to perform <name>.  All scratch disks may be full, or the
    // process may have been canceled." when null) and when the splice fails ("<name> could not
    // complete because Zeph™ ran out of memory."). UTF-8.
    const char* noWorkspaceMessage = nullptr;
    const char* spliceFailedMessage = nullptr;
};

// The work buffer: 524,288 bytes, halved after each failure down to a last try of 512; null when
// even that fails.
Ptr APM_NewWorkBuffer(Size* bytes);
// Runs the operation over the current document's selection: reads it block by block, runs the
// kernel into a workspace, splices it in place of the selection with edge blending and records one
// undo step. 0 when done (also with no document open, which does nothing); -1 after the operation's
// message when it failed, or when cancelled: then the document and its undo chain are unchanged.
int16_t APM_RunWorkLoop(const APMWorkLoop& loop);

// How a processed workspace goes into its document.
struct APMSplice
{
    Boolean noBlend;   // replace without edge blending
    int16_t mode;      // 1 lays the workspace over the selection, 0 replaces it
    int32_t start;     // the document frames the workspace stands for
    int32_t end;
    const char* undoName;   // the undo step's name
    int32_t undoFrames;     // the frames from start the undo step covers
    const char* failedMessage; // said when the splice fails (UTF-8)
    bool keepRegions = false;  // markers and regions stay where they are rather than following the splice
};
// Puts the workspace into the document and records one undo step. A splice that fails after it
// changed the document still gets its undo step, so the change can be taken back; one that fails
// before leaves the document as it was and deletes the workspace. Either way the workspace is the
// document's or gone on return. 0 when accepted, -1 after failedMessage.
int16_t APM_SpliceWithUndo(RURWin* w, RURFile* workspace, const APMSplice& splice);
