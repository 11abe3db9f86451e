#include "editor/rur_playreport.h"

std::atomic<int32_t> SamplesPlayed{0};
std::atomic<int32_t> dbIncSize{0};
std::atomic<uint8_t> gTimeToStop{0};
std::atomic<uint32_t> lastBufferTick{0};
std::atomic<int32_t> gASIOPlaybarOffset{0};
ASIOMeterLevels gASIOMeters;
