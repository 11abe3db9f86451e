#pragma once
// Guess Tempo (the Action menu): the threshold detection marks the onsets in the selection, the
// spacings between them (strays more than 20 % from their mean left out) give a tempo folded into 70 to
// 150 beats per minute (RUR_TempoFromSpacings), shown in an alert; the detection's markers are undone again,
// and so is the clearing of the markers the document had. Main thread only.

// The Action menu's Guess Tempo on the current document.
void DoGuessTempo();
