#pragma once
// The host clock MIDI time stamps count in: nanoseconds of the monotonic clock since the system
// started, so its frequency is 1e9 and its conversion to nanoseconds is the identity.
// Thread: any.

#include <cstdint>

uint64_t AudioGetCurrentHostTime();
double AudioGetHostClockFrequency();
uint64_t AudioConvertHostTimeToNanos(uint64_t hostTime);
