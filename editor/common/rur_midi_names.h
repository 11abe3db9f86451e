#pragma once
// MIDI note numbers as note names and back: "C5" is note 60, "C0" note 0, "G10" note 127.

#include <cstdint>

// Writes the note's name ("%s%ld": pitch class, then the octave note / 12) into text (at least 16 bytes).
void MIDINoteToKey(int16_t note, char* text);
// The note a name gives, at most 127: the text is upper-cased in place; the octave is the number at
// the first digit (no digit gives 0), the pitch class the text before it, sharps and flats accepted,
// anything else counting as C.
int16_t RUR_MIDINoteToNumber(char* text);
