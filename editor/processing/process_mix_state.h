#pragma once
// Mix's state, a part of the one Processing object (processing.h), apart from process_mix.h so that
// the files that hold the object need not take in the concern's routines.

#include <cstdint>

struct Envelope;

struct MixState
{
    // The last amount (0..100 %) entered in the Mixer dialog, 50 at start; Reverse Boomerang shares it.
    int32_t lastMixLevel = 50;
    // The envelope Mix uses, made on first use flat at 0.5; null until then. It lives for the rest of
    // the run, and the entry's settings handle holds its address.
    Envelope* mixEnvelope = nullptr;
};
