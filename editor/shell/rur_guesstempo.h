#pragma once
// Guess Tempo (the Action menu): the threshold detection marks the onsets in the selection, the
// spacings between them (strays more than 20 % from their mean left out) give a tempo folded into 70 to
// 150 beats per minute (RUR_TempoFromSpacings), shown in an alert; the detection's markers are undone again,
// and so is the clearing of the markers the document had. Main thread only.

#include "editor/common/rur_types.h"

#include <cstdint>
#include <vector>

// The Action menu's Guess Tempo on the current document.
void DoGuessTempo();
// The tempo from the spacings (frames) between transients inside the selection, folded into 70-150
// beats per minute; false when it cannot be told (fewer than 2 usable spacings, or none left within
// 20 % of their mean). Spacings of 0, from transients at one position, carry no tempo and are left out.
bool RUR_TempoFromSpacings(std::vector<int32_t> spacings, double rate, float* tempo);
// The spacings of the plain markers of the document whose position lies inside the selection, each to
// the next marker, in position order.
std::vector<int32_t> RUR_TempoSpacings(RURWin* window);
