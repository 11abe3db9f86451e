#pragma once
// The G.711 companding laws sample by sample: 16-bit linear samples to and from 8-bit codes.
// Thread: any.

#include <cstdint>

namespace platform::sound
{

int16_t ULawToLinear(uint8_t code);
uint8_t LinearToULaw(int16_t sample);
int16_t ALawToLinear(uint8_t code);
uint8_t LinearToALaw(int16_t sample);

} // namespace platform::sound
