#pragma once
// Gain Envelope's state, a part of the one Processing object (processing.h), apart from process_ampenv.h so
// that the files that hold the object need not take in the concern's routines.

struct Envelope;

struct AmpEnvelopeState
{
    // The operation's envelope: null until its settings first run, then (0, 0.5), (1, 0.5) as made.
    Envelope* ampEnvelope = nullptr;
};
