#pragma once
// The clipboard and splicing: copied audio is a workspace with the markers, loop and regions that
// lay inside the copied range; pasting, inserting and deleting change only the edit list.

#include "editor/common/rur_types.h"

struct CCPClipboard
{
    RURFile* file; // the workspace holding the copied frames; null when empty
    int32_t length;
    RURLoop loops[kMaxLoops];
    RURMarker markers[kMaxMarkers];
    RURRegion regions[kMaxRegions];
    int16_t markerCount;
    int16_t loopCount;
    int16_t regionCount;
    double rate;
};

extern CCPClipboard CCP;
// Set around deletes that must leave markers, loops and regions alone.
extern uint8_t gCCPDontDeleteRML;
// Channel conversion of a paste takes the centred mix without asking.
extern uint8_t autoCenter;

int16_t CCP_Copy(RURWin* window);
int16_t CCP_Paste(RURWin* window, int16_t mode, int16_t edge1, int16_t edge2);
int16_t CCP_Insert(RURWin* window, int16_t mode, int16_t edge1, int16_t edge2);
int16_t CCP_InsertRUR(RURWin* window, RURFile* file);
void RUR_Insertion(RURWin* window, int32_t position, int32_t length);
int16_t CCP_Delete(RURWin* window, Boolean deleteMarks, Boolean blend);
void CCP_PasteRML(RURWin* window);
int16_t APM_ConvertChannels(RURWin* window, int16_t* index);
// Frees the clipboard's workspace and copied names (at quit).
void CCP_Clear();
