#pragma once
// The colour settings of the document windows: the five colour indexes into waveColor (background,
// waveform, markers, loops, regions), the ready-made themes of them, the six colours the user picks
// (waveColor 16 to 21, kept in the preferences as gUserColors) and the waveform shading.
// Thread: main thread only.

#include "editor/common/rur_types.h"

// A theme's colour indexes.
struct ColorTheme
{
    int16_t back, wave, marker, loop, region;
};

// The theme of a pop-up value (1 to 19, not 5); false for values that are no theme (0, 5, 20 and on).
bool RUR_ColorTheme(int16_t theme, ColorTheme* out);
// Copies the picked colours of the preferences into waveColor 16 to 21 (at start-up, after the
// preferences are read and the colour table is made).
void RUR_ApplyUserColors();
// The colour dialog on the current document: 1 after OK, 0 after Cancel, Apply to All, or when no
// document is open (after saying so). Changes show on the current document while it is up.
int16_t DoColorDialog();
