#pragma once
// The table of open audio files: opening a file into a record with the detection of its format,
// closing a record, and the sweep that removes leftover temporary audio files.

#include "editor/common/rur_types.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/MacWindows.h"

#include <vector>

// A format's header reader: fills the record's data offset, frame count, bits, channels, rate and
// compression (and, with a window, its keys, markers and regions); false refuses the file.
typedef Boolean (*RURHeaderReader)(RURFile* file, RURWin* window);
// A format's sample reader, with the contract of RUR_Retrieve: count in frames, in and out.
typedef Boolean (*RURSampleReader)(RURFile* file, int32_t start, int32_t* count, int16_t channelMode,
                                   Ptr buffer, Boolean async);

// Each format module installs its readers here at start-up; a format without a header reader
// cannot be opened, one without a sample reader cannot be read.
void RUR_InstallFormat(int16_t format, RURHeaderReader header, RURSampleReader samples);
RURHeaderReader RUR_HeaderReader(int16_t format);
RURSampleReader RUR_SampleReader(int16_t format);

// The format code (RURFileType) the opening would give the file, by the same detection as RUR_New,
// without opening a record.
int16_t DetermineFileType(const FSSpec& spec);
// Opens the reply's file into the first free record; the slot index, or -1 with the reason shown.
int16_t RUR_New(StandardFileReply* reply, RURWin* window);
// A cleared free record in availRUR, or null (after telling the user) when all are in use.
RURFile* RUR_TakeFreeRecord();
void RUR_Kill(RURFile* file, Boolean close);
// The compressed-file decoder keeps state for the file it last read; RUR_Kill has it forget a record
// that closes. The formats install their decoder's routine as the program starts (documents_upcalls.h).
using RURFileForgetter = void (*)(const RURFile* file);
OSType ResolveExtensionSuffix(const StandardFileReply* reply);
Boolean IsAIFF(const StandardFileReply* reply);
int16_t RUR_LookInsideFile(const StandardFileReply* reply);
// Deletes this program's leftover temporary audio files from a folder; the result of the final
// volume flush.
OSErr RUR_FastRemoveTemps(int16_t vRefNum, int32_t dirID);
// A plain file of a folder (no folder, no alias) as the catalog lists it: its name and Finder info.
struct RURFolderFile
{
    Str63 name;
    FInfo info;
};
std::vector<RURFolderFile> RUR_PlainFilesIn(int16_t vRefNum, int32_t dirID);
// The slot index of a record, or -1.
int16_t APM_FindRURNum(const RURFile* file);
