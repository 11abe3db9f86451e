#pragma once
// What each open file record's file was when the record opened it: its device and node, length and
// time of last change. A save checks the files a document reads against it (another program may have
// changed one in place, or saved a new file in its name's place); records the editor makes for its own
// files (workspaces, recordings) have none, since no other program writes them.

#include "editor/common/rur_types.h"
#include "platform/files/file_stamps.h"

// Notes the stamp of the file the record has open now (none for a temporary record or one whose file
// cannot be asked), or forgets the record's stamp.
void RUR_NoteOpenedStamp(const RURFile* file);
void RUR_ForgetOpenedStamp(const RURFile* file);
// The record's stamp; all zero (node 0) when it has none.
FSFileStamp RUR_OpenedStamp(const RURFile* file);
