#pragma once
// The blending settings used where edits join, and the cross-fade of two blocks.

#include "editor/common/rur_types.h"

extern int16_t gBlendInMilliseconds; // default 100
extern uint8_t gBlendIsLinear;

// The blend level at x (0 to 1) of the blend shape: 0 is all the first signal, 1 all the second.
double BlendLevel(double x);
// Mixes the first block fading out with the second fading in over frames, for one channel of
// interleaved samples (16-bit words up to 16 bits, else 32-bit words), clipped to the bit depth.
// Linear blends weight by the level; others keep the power constant.
void CrossFade(const Ptr first, const Ptr second, Ptr output, int32_t frames, int16_t channels,
               int16_t channel, int16_t bits, Boolean linear);
