#pragma once
// The open dialog as the commands that ask for a file see it. The dialogs install the real dialog as
// the program sets up; without one every request answers as a cancel.

#include "editor/common/rur_types.h"

// Fills the reply with the chosen file; false when the user cancelled.
typedef Boolean (*RUROpenDialogProc)(StandardFileReply* reply);
void RUR_SetOpenDialog(RUROpenDialogProc dialog);

// Asks for an audio file into the reply (its good flag says whether one was chosen); 0, or -128
// (userCanceledErr) when no file was chosen.
OSErr RUR_AskForFileToOpen(StandardFileReply* reply);

// File > Open: the open dialog taking several files, each one chosen opened in turn. The dialogs
// install it with the open dialog above; RUR_OpenDocumentsDialog answers false when none is installed
// (File > Open then asks for one file through RUR_AskForFileToOpen).
typedef void (*RUROpenDocumentsProc)();
void RUR_SetOpenDocumentsDialog(RUROpenDocumentsProc dialog);
Boolean RUR_OpenDocumentsDialog();
