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
// A paste between a mono clipping and a stereo document (or the reverse) makes a converted copy of
// the clipboard's workspace into *index (APM_CopyWorkspace): with the weights f = 1 - (level + 100) /
// 200 and g = 1 - f, a stereo clipping mixed to mono as f x left + g x right, a mono clipping spread
// as sqrt(f) and sqrt(g) of it (level 0: both channels at full level). Unless autoCenter is set, the
// level (-100 left to +100 right) is asked through the pan question, which the windows install as the
// program starts (DocumentsUpcalls::Windows); without it the centred mix is taken. The new slot, -1 when
// no copy could be made, -2 when the user cancelled.
int16_t APM_ConvertChannels(RURWin* window, int16_t* index);
// Asks the pan question of the next paste into window before that paste changes the document (an
// edit that first deletes the selection or opens a gap asks here, so a Cancel leaves everything as it
// was). 0 when the paste may go on: the answer (none when no question is needed) is used by the next
// channel conversion; -2 when the user cancelled.
int16_t CCP_AskPanAhead(RURWin* window);
// Frees the clipboard's workspace and copied names (at quit).
void CCP_Clear();
