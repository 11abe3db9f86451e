#pragma once
// Markers, loops and regions of a document: named frame positions, the loop between two markers
// that playback repeats, and named spans between two markers with the data a CD track needs. Loops
// and regions name their markers by ID, so moving a marker moves them.

#include "editor/common/rur_types.h"

int16_t RUR_NewMarker(RURWin* doc, int32_t position, const char* name, Boolean clampToDocument,
                      Boolean sortAfter);
void RUR_DeleteMarker(RURWin* doc, int16_t index);
void RUR_ShoveMarkers(RURWin* doc, int32_t fromFrame, int32_t delta);
void RUR_SortMarkers(RURWin* doc);
void RUR_CopyMarker(RURMarker* destination, RURMarker source);
Boolean RUR_MarkerIDUsed(RURWin* doc, int16_t markerID);
int16_t FindMarker(RURWin* doc, int16_t markerID);
Boolean AWM_MarkerIsMarker(RURWin* doc, int16_t markerID);
int16_t RUR_IsMarkerInRegion(RURWin* doc, int16_t markerID);
Boolean RUR_IsMarkerLoopMarker(RURWin* doc, int16_t markerID);
// Makes nothing when the document's loop table (four loops) is full.
void RUR_MakeLoop(RURWin* doc, int32_t start, int32_t end);
// Thread: any; reads the tables only and allocates nothing (the buffer routines call it).
int16_t GetLoopStartEnd(RURWin* doc, int16_t loopIndex, int32_t* start, int32_t* end);
int16_t RUR_NewRegion(RURWin* doc, int32_t start, int32_t end, int32_t stamp1, int32_t stamp2,
                      const char* name, Boolean clampToDocument, Boolean sortAfter);
void RUR_CopyRegion(RURRegion* destination, RURRegion source);
void RUR_SortRegions(RURWin* doc);
int16_t RUR_FindRegion(RURWin* doc, int16_t regionID);
int16_t RUR_GetNewRegionID(RURWin* doc);
int16_t BinaryMarkerSearch(RURWin* doc, int32_t frame);
void RUR_FastFindMarkersInView(RURWin* doc, int32_t fromFrame, int32_t toFrame, int16_t* first,
                               int16_t* last);
void RUR_BoundsCheck(int32_t* value, int32_t low, int32_t high);
// Removes the region at index (later regions move down); its markers stay.
void RUR_DeleteRegion(RURWin* doc, int16_t index);
// Frees every marker and region name and empties the three tables.
void RUR_ClearMarkerTables(RURWin* doc);
