#include "editor/common/rur_time.h"
#include "editor_fixture.h"

class TimeStrings : public EditorTest
{
};

TEST_F(TimeStrings, EveryUnitGivesItsText)
{
    RURWin* doc = MakeDocument(nullptr); // bars and beats read the current document's tempo and metre
    doc->tempo = 120;
    doc->beatsPerBar = 4;
    doc->beatUnit = 4;
    struct Case
    {
        int16_t unit;
        int32_t frames;
        bool fixed;
        const char* text;
    };
    const Case cases[] = {
        {kUnitHMS, 44100, false, "1.0"},
        {kUnitHMS, 66150, false, "00:01.50000"},
        {kUnitHMS, 3969000, false, "01:30.00000"},
        {kUnitHMS, 158760000, false, "01:00:00"},
        {kUnitHMS, 158760000 + 22050, false, "01:00:00.50000"},
        {kUnitHMS, 44100, true, "00:00:01.00000"},
        {kUnitHMS, 1, false, "00:00.00003"},
        // Counts that are a whole number of 10 us units are that many, not one more: 3087 frames are
        // 0.07 s exactly (7 x 441), 24255 are 0.55 s; one frame past the first rounds up.
        {kUnitHMS, 3087, false, "00:00.07000"},
        {kUnitHMS, 24255, false, "00:00.55000"},
        {kUnitHMS, 3088, false, "00:00.07003"},
        {kUnitSamples, 44100, true, "0000044100"},
        {kUnitSamples, 44100, false, "44100"},
        {kUnitSMPTE30, 22050, false, "00:00:00:15"},
        {kUnitSMPTE2997, 22050, false, "00:00:00:14"},
        {kUnitSMPTE25, 22050, false, "00:00:00:12"},
        {kUnitSMPTE24, 22050, false, "00:00:00:12"},
        {kUnitSMPTE5997, 22050, false, "00:00:00:29"},
        {kUnitSMPTE60, 22050, false, "00:00:00:30"},
        {kUnitCDFrames, 44100, false, "75"},
        {kUnitCDFrames, 44100, true, "0000000075"},
        {kUnitBars, 88200, false, "2/1.0"},
        {kUnitBars, 22050, false, "1/2.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.frames));
        char text[64] = "untouched";
        RUR_MakeTimeString(nullptr, 44100.0, c.frames, false, c.unit, text, c.fixed);
        EXPECT_STREQ(text, c.text);
    }
    char text[64] = "untouched";
    RUR_MakeTimeString(nullptr, 44100.0, 1, false, 11, text, false);
    EXPECT_STREQ(text, "untouched");
}

// The 64-bit form in whole milliseconds, rounded up: 177723 frames are 4.03 s exactly (403 x 441), 96336
// at 48 kHz 2.007 s; one frame more is part of the next millisecond.
TEST_F(TimeStrings, TheLongFormCountsWholeMillisecondsAsThemselves)
{
    struct Case
    {
        double rate;
        int64_t frames;
        const char* text;
    };
    for (const Case& c : {Case{44100.0, 177723, "00:00:04.030"}, Case{44100.0, 177724, "00:00:04.031"},
                          Case{48000.0, 96336, "00:00:02.007"}, Case{48000.0, 96337, "00:00:02.008"}})
    {
        SCOPED_TRACE(c.frames);
        char text[64] = "untouched";
        RUR_MakeTimeStringL(nullptr, c.rate, c.frames, false, 2, text, true);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(TimeStrings, BarsNeedAnOpenDocument)
{
    char text[64] = "untouched";
    RUR_MakeTimeString(nullptr, 44100.0, 88200, false, kUnitBars, text, false);
    EXPECT_STREQ(text, "untouched");
}
