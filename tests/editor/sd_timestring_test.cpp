// The playlist's time strings in all ten units. Every expected text is worked out by hand beside it.

#include "editor/common/sd_timestring.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace
{

struct Case
{
    double rate;
    long frames;
    int16_t units;
    bool padded;
    int16_t beatUnit, beatsPerBar;
    double tempo;
    const char* text;
};

std::string Make(const Case& c)
{
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[63] = 0;
    SD_MakeTimeString(c.rate, c.frames, c.units, buffer, c.padded, c.beatUnit, c.beatsPerBar, c.tempo);
    return buffer;
}

} // namespace

TEST(TimeStrings, EveryUnitWrittenAsWorkedOutByHand)
{
    const double r = 44100.0;
    const Case kCases[] = {
        // Unit 2: ms = ceil(frames / rate * 1000).
        {r, 0, 2, false, 4, 4, 120, "0.0"},
        {r, 220500, 2, false, 4, 4, 120, "5.0"},            // 5 s
        {r, 2877525, 2, false, 4, 4, 120, "00:01:05.250"},  // 65.25 s
        {r, 2866500, 2, false, 4, 4, 120, "00:01:05"},      // 65 s: no milliseconds
        {r, -220500, 2, false, 4, 4, 120, "-5.0"},
        {r, 220500, 2, true, 4, 4, 120, "00:00:05.000"},
        {r, 1, 2, true, 4, 4, 120, "00:00:00.001"},         // 0.0227 ms rounds up to 1 ms
        {r, 164206350, 2, true, 4, 4, 120, "01:02:03.500"}, // 3723.5 s
        // A count that is a whole number of milliseconds is that many, not one more: 177723 frames are
        // 4.03 s exactly (177723 = 403 x 441), 355005 are 8.05 s, 96336 at 48 kHz are 2.007 s; and one
        // frame past each is a part of the next millisecond, which rounds up to it.
        {r, 177723, 2, true, 4, 4, 120, "00:00:04.030"},
        {r, 177724, 2, true, 4, 4, 120, "00:00:04.031"},
        {r, 355005, 2, false, 4, 4, 120, "00:00:08.050"},
        {r, -177723, 2, true, 4, 4, 120, "-00:00:04.030"},
        {48000, 96336, 2, true, 4, 4, 120, "00:00:02.007"},
        {48000, 96337, 2, true, 4, 4, 120, "00:00:02.008"},
        {96000, 192672, 2, true, 4, 4, 120, "00:00:02.007"},
        // Unit 1: the frame count.
        {r, 441, 1, false, 4, 4, 120, "441"},
        {r, 441, 1, true, 4, 4, 120, "000000441"},
        {r, -441, 1, false, 4, 4, 120, "-441"},
        // Unit 10: CD frames of 588 frames at 44.1 kHz.
        {r, 441, 10, false, 4, 4, 120, "0"},
        {r, 588, 10, false, 4, 4, 120, "1"},
        {r, 44100, 10, true, 4, 4, 120, "000000075"},
        // Units 3..8 at 1.5 s: ff = trunc(0.5 s * fps).
        {r, 66150, 3, false, 4, 4, 120, "00:00:01:15"},  // 30 fps: 15
        {r, 66150, 4, false, 4, 4, 120, "00:00:01:14"},  // 29.97: 14.985
        {r, 66150, 5, false, 4, 4, 120, "00:00:01:12"},  // 25: 12.5
        {r, 66150, 6, false, 4, 4, 120, "00:00:01:12"},  // 24: 12
        {r, 66150, 7, false, 4, 4, 120, "00:00:01:29"},  // 59.97: 29.985
        {r, 66150, 8, false, 4, 4, 120, "00:00:01:30"},  // 60: 30
        {r, -66150, 3, false, 4, 4, 120, "-00:00:01:15"},
        // Unit 9: beats = trunc(beatsPerBar * beatUnit/4 * seconds / (240 / tempo)).
        {r, 66150, 9, false, 4, 4, 120, "1/4"},  // 4 * 1 * 1.5 / 2 = 3: bar 1, beat 4
        {r, 441000, 9, false, 4, 4, 120, "6/1"}, // 10 s: 20 beats: bar 6, beat 1
        {r, 66150, 9, false, 8, 4, 120, "2/3"},  // 4 * 2 * 1.5 / 2 = 6: bar 2, beat 3
        {r, 66150, 9, false, 4, 4, 60, "1/2"},   // 4 * 1 * 1.5 / 4 = 1.5: beat 2
        {r, 66150, 9, false, 4, 3, 120, "1/3"},  // 3 * 1 * 1.5 / 2 = 2.25: beat 3
        // Another rate: 48 kHz, 1 s, CD frames 640 frames each.
        {48000, 48000, 10, false, 4, 4, 120, "75"},
        {48000, 72000, 3, false, 4, 4, 120, "00:00:01:15"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.frames) + " in unit " + std::to_string(c.units));
        EXPECT_EQ(Make(c), c.text);
    }
}

TEST(TimeStrings, UnknownUnitsLeaveTheBufferAlone)
{
    for (int16_t units : {int16_t(0), int16_t(11), int16_t(-1)})
    {
        char buffer[16] = "unchanged";
        SD_MakeTimeString(44100.0, 441, units, buffer, true, 4, 4, 120.0);
        EXPECT_STREQ(buffer, "unchanged");
    }
}

TEST(TimeStrings, NoRateNoTempoAndNoBeatsGiveTimesOfZero)
{
    // A rate of 0 would divide by zero: times count as 0 (frames are still frames).
    const Case kCases[] = {
        {0.0, 441, 2, false, 4, 4, 120, "0.0"},
        {0.0, 441, 10, false, 4, 4, 120, "0"},
        {0.0, 441, 3, false, 4, 4, 120, "00:00:00:00"},
        {0.0, 441, 1, false, 4, 4, 120, "441"},
        {44100.0, 441000, 9, false, 4, 0, 120, "1/1"},
        {44100.0, 441000, 9, false, 4, 4, 0, "1/1"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.units));
        EXPECT_EQ(Make(c), c.text);
    }
}
