#pragma once
// Piano-key and lane-frame greys shared by the keyboard drawings, the waveform's lanes and the
// envelope editor, besides the keys' colours of rur_audioinfo.h. RUR_AQInit (rur_aq.h) sets them at
// start-up; L1 and L2 hold their values from the start.

#include "platform/graphics/QuickDraw.h"

extern RGBColor whiteKeyColorD, KeyFrameColorL3;
// The two greys of the lane frames (and of the keys' edges), with their values from the start.
extern RGBColor KeyFrameColorL1; // 0x8888 in each component
extern RGBColor KeyFrameColorL2; // 0xAAAA in each component
