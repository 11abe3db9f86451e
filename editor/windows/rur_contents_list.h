#pragma once
// What the windows share with the lists of regions, markers and loops (the floating "Contents" window and
// each document's drawer): the Contents window and its state, whether a drawer's cell is being edited,
// the lists' item IDs and their columns. Main thread only.

#include "editor/common/rur_types.h"
#include "editor/windows/HIContentsList.h"

struct KTBToolbar;

extern WindowRef gRML;          // the "Contents" window
extern ControlRef gRMLBrowser;  // its list
extern KTBToolbar* gRMLTB;      // its tool bar
extern int16_t gRMLMode;        // what it lists: 0 regions, 1 markers, 2 loops
extern uint8_t gRMLInited;      // a list control has been made
extern Rect gRMLLastBoundsRect; // the window's port rectangle when its list was last sized
extern uint8_t gEditingTextInDrawer;

// Item IDs: ((document << 16) | (index + 1)) + 2000, index -1 for a document's own row.
uint32_t CreateID(int16_t document, int16_t index);
// Always 0.
OSErr DecodeID(uint32_t item, int16_t* document, int16_t* index);

// Rebuilds a list's rows (the Contents window's, isContentsWindow, or a drawer's, bottomInset pixels
// short of its window's bottom), making the list first when *list is null, and draws it: the list's
// handlers do it (RURWindowEvents::updateContentsList); nothing before they are installed.
void RUR_RebuildContentsList(WindowRef window, ControlRef* list, Boolean isContentsWindow, int16_t bottomInset);

// Fills a column description; returns its title string (not released).
CFStringRef SetupColumn(DataBrowserListViewColumnDesc* column, ConstStr255Param title, uint32_t property,
                        uint16_t minWidth, uint16_t maxWidth);
