#pragma once
// The state of rur_dualmono, a part of the one FileFormats object (file_formats.h): the windows' part
// in joining a pair, apart from rur_dualmono.h so that the files that hold the object need not take in
// the routines.

#include "editor/common/rur_types.h"

// Makes a new document window set up as an empty document (in the Window menu, to be shown unless
// batching) and makes it current; its index, or -1 after the window layer's own message.
typedef int16_t (*RURDocumentWindowMaker)(Boolean batching);
// Shows a joined document: names its window and its Window menu item after the document's file (the
// left one of the pair), sizes its window and draws its view.
typedef void (*RURJoinedDocumentShower)(int16_t index);
// Closes a document and its window without asking about changes.
typedef void (*RURDocumentWindowCloser)(int16_t index);

// Dual mono's state, held by FileFormats (file_formats.h): TheFileFormats().dualMono. Installed by the
// windows as the program starts; without them (a test that links only the layers below) the joined
// document is a bare record of the table.
struct DualMonoState
{
    RURDocumentWindowMaker sNewWindow = nullptr;
    RURJoinedDocumentShower sShowJoined = nullptr;
    RURDocumentWindowCloser sCloseWindow = nullptr;
};
