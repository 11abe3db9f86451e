#pragma once
// The Sound Manager's version as start-up (RUR_AQInit, rur_aq.h) reads it.

#include <cstdint>

// The major version, then the minor version in the high nibble and the bug-fix level in the low one.
// Compression needs 3.2 or later.
struct SoundManagerVersion
{
    uint8_t majorRev;
    uint8_t minorAndBugRev;
};
extern SoundManagerVersion SMVersion;
