// Auto Define Tracks and threshold detection on documents whose sound and silences are known: five
// tones that sox writes with known silences between them, and documents of constant levels built here
// block by block, where every track start and onset can be worked out by hand.

#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_songsep.h"
#include "editor/processing/process_threshold.h"
#include "editor/processing/processing.h"
#include "editor/shell/rur_guesstempo.h"
#include "editor_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kAutoDefineTracksID = 0x41554454; // 'AUDT'
constexpr int32_t kBlock = 256;

// sox writes five 440 Hz tones at half of full scale, each 1 s long after 2.5 s of digital silence and
// followed by 3 s of it: the tones begin at 2.5 + 6.5 k seconds, frame 110250 + 286650 k at 44100 Hz.
constexpr int32_t kFirstOnset = 110250, kOnsetStep = 286650, kToneFrames = 5 * kOnsetStep;

bool HaveSox()
{
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

class Detection : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        APM_DisposeRegistry();
        APM_RegisterFunction("Auto Define Tracks...", 1, kAutoDefineTracksID, kRegistryDSP, 0, 0, 1, 0,
                             nullptr, &SongSeparatorExecute);
    }
    void TearDown() override
    {
        for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
            if (d.settings)
                DisposeHandle(d.settings);
        APM_DisposeRegistry();
        EditorTest::TearDown();
    }

    // A document of the interleaved samples (in the depth's own scale) with its overview made.
    RURWin* Document(int16_t bits, int16_t channels, const std::vector<int32_t>& samples, double rate = 44100)
    {
        const int32_t frames = int32_t(samples.size() / size_t(channels));
        const int width = bits <= 16 ? 2 : 4;
        RURFile* f = NewWorkspaceRecord(bits, channels, frames, rate, width);
        std::vector<char> buf(samples.size() * size_t(width));
        for (size_t i = 0; i < samples.size(); ++i)
            Put(buf.data() + i * size_t(width), width, samples[i]);
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
        // Room for the overview, as opening a file makes it.
        f->overviewHolder = reinterpret_cast<RUROverviewHolder*>(ZephNewPtrClear(sizeof(RUROverviewHolder)));
        f->overviewHolder->overview =
            ZephNewPtrClear(Size((int64_t(frames) * channels + 255) / 256 * (bits > 16 ? 16 : 8) + 256));
        RURWin* w = MakeDocument(f);
        EXPECT_EQ(RUR_RecalculateRedux(w, f, true), 1);
        w->selStart = 0;
        w->selEnd = frames;
        w->selChannel = 2;
        currRURWin = int16_t(w - gafmWin);
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
        return w;
    }

    // A one-channel 16-bit document of constant stretches: {frames, value} in order.
    RURWin* Levels(const std::vector<std::pair<int32_t, int32_t>>& stretches)
    {
        std::vector<int32_t> samples;
        for (const auto& [frames, value] : stretches)
            samples.insert(samples.end(), size_t(frames), value);
        return Document(16, 1, samples);
    }

    // The five tones from sox in the depth's scale; `rightOnly` leaves the left channel silent.
    std::vector<int32_t> Tones(int16_t bits, int16_t channels, bool rightOnly)
    {
        const std::string raw = PathOf("tones.raw");
        std::string command = "sox -n -r 44100 -e signed-integer -b 32 -c " + std::to_string(channels) +
                              " -t raw \"" + raw + "\" synth 1 sine 440 vol 0.5 pad 2.5 3 repeat 4";
        if (channels == 2)
            command += rightOnly ? " remix 0 1" : " remix 1 1";
        EXPECT_EQ(std::system((command + " 2>/dev/null").c_str()), 0);
        const std::string bytes = ScratchFolder::ReadPath(raw);
        std::vector<int32_t> samples(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
        for (int32_t& v : samples)
            v >>= 32 - bits; // sox's 32-bit values carry the depth's value in their top bits
        return samples;
    }

    static void Settings(double gap, double minimumTrack, double threshold)
    {
        ProcessDescriptor& d =
            TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(kAutoDefineTracksID))];
        if (!d.settings)
            d.settings = NewHandleClear(sizeof(SongSeparatorSettingsBlock));
        const SongSeparatorSettingsBlock block{gap, minimumTrack, threshold};
        std::memcpy(*d.settings, &block, sizeof block);
    }

    struct Span
    {
        int32_t start, end;
        std::string name;
        bool operator==(const Span&) const = default;
    };
    static std::vector<Span> Regions(RURWin* w)
    {
        std::vector<Span> out;
        for (int16_t k = 0; k < w->regionCount; ++k)
        {
            const RURRegion& r = w->regions[k];
            out.push_back({w->markers[FindMarker(w, r.startMarkerID)].position,
                           w->markers[FindMarker(w, r.endMarkerID)].position, r.name});
        }
        return out;
    }
    static std::vector<int32_t> MarkerFrames(RURWin* w, int16_t from)
    {
        std::vector<int32_t> out;
        for (int16_t k = from; k < w->markerCount; ++k)
            out.push_back(w->markers[k].position);
        return out;
    }
};

// The block before the one holding frame `onset` begins at this frame, by hand: the track start and the
// onset marker fall one overview block before the first loud block (to within a frame: the position is
// formed from seconds in single precision).
int32_t BlockBefore(int32_t onset)
{
    return (onset / kBlock - 1) * kBlock;
}

// Five tones at every depth, mono and stereo (and stereo with sound on the right only, which the level
// averages with the silent left: half the tone's amplitude, still above 5 %): one region per tone, each
// from the block before its onset to the next region's start, the last to the end of the selection.
TEST_F(Detection, AutoDefineTracksFindsTheFiveTonesOfASoxFile)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    struct Case
    {
        int16_t bits, channels;
        bool rightOnly;
    } cases[] = {{16, 1, false}, {16, 2, true},  {24, 2, false},
                 {24, 1, false}, {32, 2, false}, {32, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels"
                                        << (c.rightOnly ? ", right only" : ""));
        RURWin* w = Document(c.bits, c.channels, Tones(c.bits, c.channels, c.rightOnly));
        ASSERT_EQ(w->editList->length, kToneFrames);
        Settings(2.0, 1.0, 0.05);
        const int32_t steps = RUR_UndoChainLength(w);
        ASSERT_EQ(APM_DoExecute(kAutoDefineTracksID, nullptr, 1), 0);
        const std::vector<Span> got = Regions(w);
        ASSERT_EQ(got.size(), 5u);
        for (int k = 0; k < 5; ++k)
        {
            const int32_t expected = BlockBefore(kFirstOnset + k * kOnsetStep);
            EXPECT_NEAR(got[size_t(k)].start, expected, 1) << k;
            char name[32];
            std::snprintf(name, sizeof name, "Track %02d", k + 1);
            EXPECT_EQ(got[size_t(k)].name, name);
            EXPECT_EQ(got[size_t(k)].end, k < 4 ? got[size_t(k) + 1].start : kToneFrames) << k;
        }
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(w->regionCount, 0) << "one undo takes the tracks away";
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// The same file through threshold detection: the search keeps the level whose markers are the most
// regular, and every level that finds the five onsets finds them at the same blocks.
TEST_F(Detection, ThresholdDetectionMarksTheFiveOnsetsOfASoxFile)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    struct Case
    {
        int16_t bits, channels;
    } cases[] = {{16, 1}, {24, 2}, {32, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        RURWin* w = Document(c.bits, c.channels, Tones(c.bits, c.channels, false));
        // A marker of its own before the run stays, and the run's markers come after it.
        ASSERT_GE(RUR_NewMarker(w, 5, "mine", 1, 0), 0);
        ASSERT_EQ(RUR_WinMakeUndoable(w, "New Marker", 5, 0, false), 0);
        const int32_t steps = RUR_UndoChainLength(w);
        RUR_ThresholdDialog(w, 0);
        const std::vector<int32_t> got = MarkerFrames(w, 1);
        ASSERT_EQ(got.size(), 5u);
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_NEAR(got[size_t(k)], BlockBefore(kFirstOnset + k * kOnsetStep), 1) << k;
            char name[32];
            std::snprintf(name, sizeof name, "Region %02d", k + 1);
            EXPECT_STREQ(w->markers[k + 1].name, name);
        }
        EXPECT_EQ(w->markers[0].position, 5);
        EXPECT_EQ(w->selStart, 0);
        EXPECT_EQ(w->selEnd, kToneFrames);
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(w->markerCount, 1) << "one undo takes the onsets away";
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// The scan's rules on one-channel 16-bit documents of constant levels. Full scale is 32767 and the
// threshold 5 % of it, 1638; a one-channel document's level is half its sample value, so 3000 (9 %)
// is silent and 4000 (12 %) loud. A block is 256 frames, 5.805 ms at 44100 Hz.
TEST_F(Detection, AutoDefineTracksFollowsItsRulesOnConstantLevels)
{
    constexpr int32_t kLoud = 4000, kQuiet = 0, kSecond = 44100;
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> stretches;
        double gap, minimumTrack;
        int32_t selStart, selEnd; // -1: the whole document
        std::vector<int32_t> starts;
    } cases[] = {
        {"starting loud, the first track is at the range start",
         {{3 * kSecond, kLoud}, {3 * kSecond, kQuiet}, {kSecond, kLoud}},
         2,
         1,
         0,
         -1,
         {0, BlockBefore(6 * kSecond)}},
        {"a silence shorter than the gap does not split",
         {{kSecond, kLoud}, {kSecond, kQuiet}, {kSecond, kLoud}},
         2,
         0,
         0,
         -1,
         {0}},
        {"a track closer than the minimum length to the last is dropped",
         {{kSecond, kLoud}, {3 * kSecond, kQuiet}, {kSecond, kLoud}, {3 * kSecond, kQuiet}, {kSecond, kLoud}},
         2,
         6,
         0,
         -1,
         {0, BlockBefore(8 * kSecond)}},
        {"8 % of full scale in one channel counts as silence",
         {{kSecond, 2 * 1311}, {kSecond, kLoud}},
         0.5,
         0,
         0,
         -1,
         {BlockBefore(kSecond)}},
        {"10 % of full scale is half that: 1638, not below the threshold",
         {{kSecond, 3277}, {kSecond, kLoud}},
         0.5,
         0,
         0,
         -1,
         {0}},
        {"a selection inside the document gives regions inside it",
         {{kSecond, kLoud}, {3 * kSecond, kQuiet}, {kSecond, kLoud}, {kSecond, kQuiet}},
         2,
         0,
         10000,
         5 * kSecond,
         {10000, 10000 + BlockBefore(4 * kSecond - 10000)}},
        {"a selection shorter than a block finds nothing", {{kSecond, kLoud}}, 2, 0, 100, 355, {}},
        {"a selection made leftwards gives the same regions",
         {{kSecond, kLoud}, {3 * kSecond, kQuiet}, {kSecond, kLoud}, {kSecond, kQuiet}},
         2,
         0,
         5 * kSecond,
         10000,
         {10000, 10000 + BlockBefore(4 * kSecond - 10000)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RURWin* w = Levels(c.stretches);
        if (c.selEnd >= 0)
        {
            w->selStart = c.selStart;
            w->selEnd = c.selEnd;
        }
        Settings(c.gap, c.minimumTrack, 0.05);
        ASSERT_EQ(APM_DoExecute(kAutoDefineTracksID, nullptr, 1), 0);
        const std::vector<Span> got = Regions(w);
        ASSERT_EQ(got.size(), c.starts.size());
        for (size_t k = 0; k < got.size(); ++k)
        {
            EXPECT_NEAR(got[k].start, c.starts[k], 1) << k;
            EXPECT_GE(got[k].start, std::min(w->selStart, w->selEnd));
            EXPECT_LE(got[k].end, std::max(w->selStart, w->selEnd));
        }
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

// More tracks than the scan's table of 1,000 starts holds: alternate loud and silent blocks with a gap
// of one block and no minimum length start a track at every loud block. The scan stops at 1,000 and the
// document takes as many regions as its table holds (999), each a complete region.
TEST_F(Detection, AutoDefineTracksStopsAtItsTableOfAThousandTracks)
{
    std::vector<std::pair<int32_t, int32_t>> stretches;
    for (int k = 0; k < 1200; ++k)
    {
        stretches.push_back({kBlock, 0});
        stretches.push_back({kBlock, 4000});
    }
    RURWin* w = Levels(stretches);
    // A gap of half a block: one silent block is enough.
    const SongSeparatorSettingsBlock settings{0.5 * kBlock / 44100.0, 0, 0.05};
    std::vector<int32_t> starts(kMaxSongSeparatorTracks);
    EXPECT_EQ(SongSeparator(&settings, 0, currRURWin, 0, w->selEnd, starts.data()), 1000);
    // Loud block 2k + 1 starts a track at the block before it, frame 512 k.
    for (int k : {0, 1, 500, 999})
        EXPECT_NEAR(starts[size_t(k)], 512 * k, 1) << k;
    EXPECT_EQ(w->regionCount, 0) << "without makeRegions no regions";
    EXPECT_EQ(SongSeparator(&settings, 1, currRURWin, 0, w->selEnd), 1000);
    EXPECT_EQ(w->regionCount, 999);
    EXPECT_EQ(w->markerCount, 2 * 999);
}

// A pass's markers: onsets after enough quiet, the quiet opening of the range counting as enough, a
// loud opening getting none; the level of a stereo block averages the two channels' magnitudes.
TEST_F(Detection, TheMarkerPassPlacesOnsetsByItsRules)
{
    // The minimum quiet is 0.04 s: 7 blocks (40.6 ms).
    struct Case
    {
        const char* what;
        int16_t channels;
        std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> stretches; // frames, {left, right}
        int32_t threshold;
        std::vector<int32_t> markers;
    } cases[] = {
        {"a quiet opening shorter than the minimum quiet still counts",
         1,
         {{kBlock, {0, 0}}, {10 * kBlock, {5000, 0}}},
         2000,
         {0}},
        {"a loud opening gets no marker; 2 quiet blocks are too few, 9 enough",
         1,
         {{4 * kBlock, {5000, 0}},
          {2 * kBlock, {0, 0}},
          {4 * kBlock, {5000, 0}},
          {9 * kBlock, {0, 0}},
          {4 * kBlock, {5000, 0}}},
         2000,
         {18 * kBlock}},
        {"stereo: (1000 + 5000) / 2 = 3000 reaches 3000",
         2,
         {{8 * kBlock, {0, 0}}, {4 * kBlock, {1000, 5000}}},
         3000,
         {7 * kBlock}},
        {"stereo: (1000 + 4998) / 2 = 2999 stays below 3000",
         2,
         {{8 * kBlock, {0, 0}}, {4 * kBlock, {1000, 4998}}},
         3000,
         {}},
        {"a selection shorter than a block has no blocks", 1, {{kBlock - 1, {5000, 0}}}, 2000, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> samples;
        for (const auto& [frames, values] : c.stretches)
            for (int32_t f = 0; f < frames; ++f)
            {
                samples.push_back(values.first);
                if (c.channels == 2)
                    samples.push_back(values.second);
            }
        RURWin* w = Document(16, c.channels, samples);
        TheProcessing().threshold.gLastMarkerInsert = 0;
        // A second pass replaces the first one's markers.
        for (int pass = 0; pass < 2; ++pass)
        {
            RUR_MakeThresholdMarkersBelow(w, 0, w->selEnd, 0.04f, c.threshold, "Region", 0);
            const std::vector<int32_t> got = MarkerFrames(w, 0);
            ASSERT_EQ(got.size(), c.markers.size()) << pass;
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_NEAR(got[k], c.markers[k], 1) << k;
        }
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

TEST(ThresholdGrade, TheShareOfIntervalsNearTheirMean)
{
    struct Case
    {
        std::vector<int32_t> intervals;
        int16_t grade;
    } cases[] = {
        // The mean 110: 150 differs by 36 % and goes, 100 by 9 % stays: 4 of 5.
        {{100, 150, 100, 100, 100}, 80},
        {{100, 100, 100, 100}, 100},
        // Three intervals, all regular, are too few.
        {{100, 100, 100}, 0},
        // The mean 2000: both differ by 50 %.
        {{1000, 3000}, 0},
        {{500}, 0},
        {{}, 0},
        // The mean 1250 is kept while strays go: 1000 is exactly 20 % off and stays, 2000 goes; 4 of 5.
        {{1000, 1000, 1000, 1000, 2250}, 80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RUR_GradeIntervals(c.intervals.data(), int32_t(c.intervals.size())), c.grade)
            << testing::PrintToString(c.intervals);
}

// Guess Tempo on clicks every 25,600 frames at 51,200 Hz (120 beats per minute, and a whole number of
// overview blocks apart, so the onsets are exactly that far apart): the alert names 120.00, and the
// document's own marker is all that is left afterwards. A single click gives too few spacings.
TEST_F(Detection, GuessTempoFindsTheTempoOfClicksAndLeavesTheMarkersAsTheyWere)
{
    struct Case
    {
        int clicks;
        const char* alert;
    } cases[] = {
        {8, "The tempo is 120.00 beats per minute."},
        {1, "Zeph™ was unable to determine the tempo of this selection.  Try selecting more audio (at least "
            "one bar), or a portion of the audio where the beat is more obvious."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clicks);
        std::vector<int32_t> samples(size_t(25600) * size_t(c.clicks + 1), 0);
        for (int k = 0; k < c.clicks; ++k)
            std::fill_n(samples.begin() + 1000 + 25600 * k, 3000, 16000);
        RURWin* w = Document(16, 1, samples, 51200);
        ASSERT_GE(RUR_NewMarker(w, 5, "mine", 1, 0), 0);
        ASSERT_EQ(RUR_WinMakeUndoable(w, "New Marker", 5, 0, false), 0);
        platform::alert::ClearRecordedAlerts();
        DoGuessTempo();
        const std::vector<std::string> alerts = AlertTexts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
        ASSERT_EQ(w->markerCount, 1);
        EXPECT_EQ(w->markers[0].position, 5);
        EXPECT_STREQ(w->markers[0].name, "mine");
        RUR_WinKillRecord(int16_t(w - gafmWin));
    }
}

} // namespace
