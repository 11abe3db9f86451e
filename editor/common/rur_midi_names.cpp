/*
 * Splits a note number into octave and pitch class to spell it, and puts a spelled name back
 * together as a number.
 */
#include "editor/common/rur_midi_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void MIDINoteToKey(int16_t note, char* text)
{
    static const char* const kNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    // Negative notes name their class from below, so that the octave and class stay consistent.
    const long octave = note >= 0 ? note / 12 : -((11 - note) / 12);
    // The division rounds down, so pitch stays within 0 to 11 for negative notes too: -1 gives
    // octave -1 and pitch 11, "B-1".
    const int pitch = int(note - octave * 12);
    std::snprintf(text, 16, "%s%ld", kNames[pitch], octave);
}

int16_t RUR_MIDINoteToNumber(char* text)
{
    for (char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 128)
            *c = char(std::toupper(static_cast<unsigned char>(*c)));
    const char* digit = text;
    while (*digit && !std::isdigit(static_cast<unsigned char>(*digit)))
        ++digit;
    if (!*digit)
        return 0;
    const long octave = std::strtol(digit, nullptr, 10);
    const std::string name(text, size_t(digit - text));
    static const std::pair<const char*, int> kClasses[] = {
        {"C", 0},  {"C#", 1}, {"DB", 1}, {"D", 2},  {"D#", 3},  {"EB", 3},  {"E", 4},   {"F", 5},  {"F#", 6},
        {"GB", 6}, {"G", 7},  {"G#", 8}, {"AB", 8}, {"A", 9},   {"A#", 10}, {"BB", 10}, {"B", 11}};
    int pitch = 0;
    for (const auto& [label, value] : kClasses)
        if (name == label)
            pitch = value;
    // The octave is held to 11 before it is multiplied, so a huge number cannot overflow; 12 * 11
    // is already past 127. "Bb4" gives 10 + 48 = 58.
    return int16_t(std::min<long>(pitch + 12 * std::min<long>(octave, 11), 127));
}
