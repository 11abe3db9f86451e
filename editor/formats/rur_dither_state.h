#pragma once
// The state of rur_dither, a part of the one FileFormats object (file_formats.h), apart from rur_dither.h so
// that the files that hold the object need not take in the routines.

#include <cstdint>

// The random source: values 0 to 32767. By default a fixed sequence that starts from seed 1, so a
// given seed always gives the same dither; RUR_SeedDither restarts it. A caller may install another
// source (null restores the built-in one).
typedef int (*RURDitherRandom)();

// Dither's state, held by FileFormats (file_formats.h): TheFileFormats().dither.
struct DitherState
{
    // The dither kind (a preference), 4 unless the user chose another; any value outside 0 to 5
    // gives 0.
    int16_t gWhichPOWR = 4;
    // The output range of the running driver, set before each kernel call.
    double gPOWRMIN = 0.0;
    double gPOWRMAX = 0.0;
    // Filter memory of kind 3 (s0, s1 and the shaped feedback s2) and of kinds 4 and 5 (the last
    // eight errors, newest first, and the feedback value), one per channel.
    double POWr1_StateL[3] = {};
    double POWr1_StateR[3] = {};
    double POWr2_3_StateL[9] = {};
    double POWr2_3_StateR[9] = {};
    // The sequence of the C library's portable example generator: the same values on every host.
    uint32_t sNext = 1;
    RURDitherRandom sSource = nullptr;
};
