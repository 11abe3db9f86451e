#include "editor/rur_playreport.h"

// Weak: the engines' own definitions take precedence when they are linked (see the header).
[[gnu::weak]] std::atomic<int32_t> dbIncSize{0};
[[gnu::weak]] std::atomic<int32_t> SamplesPlayed{0};
[[gnu::weak]] std::atomic<uint8_t> gTimeToStop{0};
[[gnu::weak]] std::atomic<int32_t> gLastIndex{0};
[[gnu::weak]] std::atomic<uint32_t> lastBufferTick{0};
[[gnu::weak]] float gPlayRate = 1.0f;
[[gnu::weak]] std::atomic<int32_t> gASIOPlaybarOffset{0};
[[gnu::weak]] ASIOMeters gASIOMeters;
