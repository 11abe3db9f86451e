#pragma once
// The orderly quit: playback stopped, every document closed (a cancel keeps the editor running), then
// every subsystem taken down in a fixed order with the preferences saved.

#include <cstdint>
#include <string>
#include <vector>

// -1 when a save prompt was cancelled (the editor keeps running); 0 once everything is taken down (the
// caller then ends the process).
int16_t RUR_QuitZeph();
// The shut-down steps the last RUR_QuitZeph ran, in order, by name (for tests and diagnostics).
const std::vector<std::string>& RUR_QuitSteps();
// Whether the last quit found the plug-in lock free within its second and released it again.
extern bool gQuitLockTaken;
