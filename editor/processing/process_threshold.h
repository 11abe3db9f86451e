#pragma once
// Threshold detection: finds where sound resumes after quiet stretches in the selection and marks each
// onset with a marker ("Region 01", "Region 02", ...), choosing the threshold level by itself: it tries
// levels from 0.25 to 4.95 times a base level a little under a fifth of full scale and keeps the one
// whose markers fall at the most regular intervals. It reads the document's overview (the smallest and
// largest sample of every 256 frames), never the audio. Guess Tempo runs it and reads the markers.
// Main thread only.

#include "editor/common/rur_types.h"
#include "editor/processing/process_threshold_state.h"

// Runs the detection on the window's selection and leaves the onset markers, appended after the
// markers the document had, as one undo step "Threshold". The detection has no dialog: showDialog is
// not used (its caller passes 0).
void RUR_ThresholdDialog(RURWin* win, Boolean showDialog);
// Removes the markers of the previous pass (those from index gLastMarkerInsert up) and places one
// marker, named "<name> NN", at each onset in [start, end): the start of the last quiet block before a
// block whose level reaches threshold, after at least minQuiet seconds of quiet (quiet at the very
// start of the range counts as long enough). Stops when the marker table is full. With redraw set the
// window is redrawn.
void RUR_MakeThresholdMarkersBelow(RURWin* win, int32_t start, int32_t end, float minQuiet, int32_t threshold,
                                   const char* name, Boolean redraw);
// How regular the intervals between the markers inside the selection are: the percentage of intervals
// within 20 % of their mean, or 0 with fewer than four such intervals.
int16_t GradeThisThreshold(RURWin* win);
// The grade of a list of intervals, as GradeThisThreshold takes it.
int16_t RUR_GradeIntervals(const int32_t* intervals, int32_t count);
