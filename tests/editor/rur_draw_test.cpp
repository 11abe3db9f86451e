// Drawing a document window on the headless screen: the waveform's columns against a min/max scan of
// the test signal worked out here from the signal's formula, scrolling by whole columns, and the
// selection, marker, loop, region and edit overlays at the pixels their arithmetic gives; the overview
// and the drawing of a document that a save reopened.

#include "draw_fixture.h"
#include "format_fixture.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_time.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/rur_save.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_view.h"
#include "platform/toolbox/Appearance.h"

#include <cmath>
#include <numeric>

namespace
{

// The layout of a document window with a port of width x height (origin 0, 0), two lanes, no
// overview strip: the drawing rectangle is the port inset 16 left and right, 30 at the top and
// 16 + 32 at the bottom (the ruler's band and the placards); the waveform's 576 columns of a 640-pixel
// window start at x = 48.
struct Layout
{
    int top, left, bottom, right;
    int laneTop[2], laneBottom[2], centre[2];
    int columns;
    double scale; // rows per sample unit of a 16-bit document

    Layout(int width, int height, int lanes)
    {
        top = 30;
        left = 16;
        right = width - 16;
        bottom = height - 16 - 32;
        const int h = bottom - top;
        if (lanes == 2)
        {
            laneTop[0] = top;
            laneBottom[0] = bottom - h / 2;
            const int lh = laneBottom[0] - laneTop[0];
            laneTop[1] = laneBottom[0];
            laneBottom[1] = laneBottom[0] + lh;
            centre[0] = top + (h / 2) / 2;
            centre[1] = centre[0] + h / 2;
            scale = double(lh) / 65536.0;
        }
        else
        {
            laneTop[0] = laneTop[1] = top;
            laneBottom[0] = laneBottom[1] = bottom + 16;
            centre[0] = top + (h + 16) / 2;
            centre[1] = centre[0] + h + 16;
            scale = double(h) / 65536.0;
        }
        columns = right - (left + 32);
    }
    int Row(int lane, double v) const
    {
        const int y = centre[lane] - int(std::trunc(v * scale));
        return std::clamp(y, laneTop[lane], laneBottom[lane]);
    }
};

// The test signal's samples (EditorTest::Value).
struct Signal : EditorTest
{
    using EditorTest::Value;
};

struct Scan
{
    int32_t min, max;
};

// The smallest and largest sample of channel c over frames [from, to) of the signal, or of a document
// whose frame f is the signal's frame order[f].
Scan ScanFrames(int64_t from, int64_t to, int c, const std::vector<int32_t>* order = nullptr)
{
    Scan s{INT32_MAX, INT32_MIN};
    for (int64_t f = from; f < to; ++f)
    {
        const int32_t v = Signal::Value(order ? (*order)[size_t(f)] : int32_t(f), c, 16);
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
    }
    if (s.min > s.max)
        s = Scan{0, 0};
    return s;
}

// What column c of a view from start with F frames per column shows for channel c: all the frames of
// the column below 256 per column, the whole 256-frame blocks the column covers from there on (the
// stored overview holds one minimum and maximum per block).
Scan ExpectedColumn(int64_t start, double F, int col, int channel, int64_t length,
                    const std::vector<int32_t>* order = nullptr)
{
    const int64_t f0 = std::min<int64_t>(start + int64_t(std::trunc(col * F)), length - 1);
    if (F < 256)
    {
        const int64_t f1 = std::min<int64_t>(start + int64_t(std::trunc((col + 1) * F)), length);
        Scan s = ScanFrames(f0, std::max(f1, f0 + 1), channel, order);
        if (F < 8)
        {
            if (std::abs(int64_t(s.min)) > std::abs(int64_t(s.max)))
                s.max = 0;
            else
                s.min = 0;
        }
        return s;
    }
    const int64_t firstBlock = f0 / 256;
    const int64_t endBlock = std::min<int64_t>((f0 + int64_t(F)) / 256, (length + 255) / 256);
    if (endBlock <= firstBlock)
        return Scan{0, 0};
    return ScanFrames(firstBlock * 256, std::min<int64_t>(endBlock * 256, length), channel, order);
}

} // namespace

class WaveformDrawing : public DrawTest
{
protected:
    // Counts the rows of every column and lane whose painting differs from the expected bar (the
    // lane's frame rows and its dashed centre row left out).
    int Mismatches(RURWin* w, const Layout& g, int64_t start, double F,
                   const std::vector<int32_t>* order = nullptr)
    {
        int wrong = 0;
        const int64_t length = w->editList->length;
        for (int col = 0; col < g.columns; ++col)
            for (int lane = 0; lane < 2; ++lane)
            {
                const Scan s = ExpectedColumn(start, F, col, lane, length, order);
                const int a = g.Row(lane, s.max), b = g.Row(lane, s.min);
                const int top = std::min(a, b), bottom = std::max(a, b);
                for (int y = g.laneTop[lane] + 1; y < g.laneBottom[lane]; ++y)
                {
                    if (y == g.centre[lane])
                        continue;
                    const bool expected = top <= y && y < bottom;
                    if (Painted(At(w, 48 + col, y)) != expected)
                    {
                        if (wrong < 5)
                            ADD_FAILURE() << "column " << col << " lane " << lane << " row " << y << " expected "
                                          << expected << " bar " << top << ".." << bottom;
                        ++wrong;
                    }
                }
            }
        return wrong;
    }
};

TEST_F(WaveformDrawing, ColumnsMatchAMinMaxScanAtEveryZoom)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 700000));
    const Layout g(640, 400, 2);
    ASSERT_EQ(g.columns, 576);
    // Frames per column: bars of the larger excursion (2), full bars (8, 100, 255) read from the
    // samples, and from the overview (256, a view start off the block grid, and 1000).
    const struct
    {
        double F;
        int64_t start;
    } kZooms[] = {{2, 1000}, {8, 37}, {100, 5000}, {255, 12345}, {256, 2560}, {256, 300}, {1000, 1000}};
    for (const auto& z : kZooms)
    {
        SCOPED_TRACE(z.F);
        w->redrawMode = -1;
        w->drawnStart = w->drawnEnd = -1;
        const int64_t end = z.start + int64_t(z.F * g.columns);
        Draw(w, z.start, end);
        EXPECT_EQ(w->viewStart, z.start);
        EXPECT_EQ(w->viewEnd, end);
        EXPECT_EQ(Mismatches(w, g, z.start, z.F), 0);
    }
}

TEST_F(WaveformDrawing, FarZoomedOutColumnsMatchTheScanToo)
{
    // 40,000 frames per column in a window 100 pixels wide (36 columns): each column covers about 156
    // overview blocks, most of them through whole groups of 64 blocks.
    RURWin* w = OpenWindow(MakeSignal(16, 2, 1500000), 100, 400);
    const Layout g(100, 400, 2);
    ASSERT_EQ(g.columns, 36);
    for (int64_t start : {0, 12345, 16384 * 3})
    {
        SCOPED_TRACE(start);
        w->redrawMode = -1;
        w->drawnStart = w->drawnEnd = -1;
        Draw(w, start, start + 40000 * 36);
        EXPECT_EQ(Mismatches(w, g, start, 40000), 0);
    }
}

// A document that a save reopens from the file written, in a window 100 pixels wide (36 columns).
class SavedDocumentDrawing : public WaveformDrawing
{
protected:
    void SetUp() override
    {
        WaveformDrawing::SetUp();
        format_fixture::InstallFormats();
    }
    void TearDown() override
    {
        format_fixture::RemoveFormats();
        WaveformDrawing::TearDown();
    }
};

// Cut, paste, Save As, paste again, undo that paste: from the save on the document reads the saved
// file, and its overview and the zoomed-out drawing must follow that file's samples (the saved file's
// overview once stayed empty, so after the next edit every block outside the pasted one read as
// silence). Every edit falls on the 256-frame block grid, so each overview block holds the frames of
// one source block and equals a scan of the document frames it covers.
TEST_F(SavedDocumentDrawing, OverviewAndDrawingFollowTheSamplesAfterTheSave)
{
    constexpr int32_t kBlock = 256;
    RURWin* w = OpenWindow(MakeSignal(16, 2, 80 * kBlock), 100, 400);
    const Layout g(100, 400, 2);
    ASSERT_EQ(g.columns, 36);
    // The document's frames as frames of the signal, edited alongside the document by hand.
    std::vector<int32_t> order(80 * kBlock);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int32_t> clip;
    auto cut = [&](int32_t from, int32_t to)
    {
        w->selStart = from;
        w->selEnd = to;
        w->selChannel = 2;
        ASSERT_EQ(CCP_Copy(w), 0);
        ASSERT_TRUE(CCP_Delete(w, true, false));
        RUR_WinMakeUndoable(w, "Cut", from, to - from, true);
        clip.assign(order.begin() + from, order.begin() + to);
        order.erase(order.begin() + from, order.begin() + to);
    };
    auto paste = [&](int32_t at)
    {
        w->selStart = w->selEnd = at;
        ASSERT_EQ(CCP_Insert(w, 1, -1, -1), 0);
        RUR_WinMakeUndoable(w, "Paste Audio", at, CCP.length, true);
        order.insert(order.begin() + at, clip.begin(), clip.end());
    };
    // Every overview block against a scan of its frames, and the first 72 blocks drawn at 512 frames
    // per column (two whole blocks each, read from the overview) against the same scan.
    auto check = [&](const char* stage)
    {
        SCOPED_TRACE(stage);
        const int32_t length = w->editList->length;
        ASSERT_EQ(length, int32_t(order.size()));
        int wrong = 0;
        for (int32_t b = 0; b * kBlock < length; ++b)
            for (int16_t c = 0; c < 2; ++c)
            {
                int32_t lo = 0, hi = 0;
                RUR_GetReduxPointRanged(w, b * kBlock, kBlock, c, &lo, &hi);
                const Scan s = ScanFrames(b * kBlock, std::min(length, (b + 1) * kBlock), c, &order);
                if ((lo != s.min || hi != s.max) && wrong++ < 3)
                    ADD_FAILURE() << "block " << b << " channel " << c << ": " << lo << ".." << hi
                                  << ", samples " << s.min << ".." << s.max;
            }
        EXPECT_EQ(wrong, 0);
        w->redrawMode = -1;
        w->drawnStart = w->drawnEnd = -1;
        w->wholeShown = 0;                // the view is the test's, not the grown document's
        w->selStart = w->selEnd = length; // no selection in view
        Draw(w, 0, 512 * g.columns);
        ASSERT_EQ(w->viewEnd, 512 * g.columns);
        EXPECT_EQ(Mismatches(w, g, 0, 512, &order), 0);
    };
    cut(8 * kBlock, 16 * kBlock);
    paste(24 * kBlock);
    ASSERT_TRUE(RUR_SaveFile(w, 1, kRURFileAIFF, nullptr, Spec("tone.aif"), false))
        << ::testing::PrintToString(AlertTexts());
    ASSERT_EQ(w->editList->editCount, 1);
    const unsigned char* name = AAM_Edits(w->editList)[0].file->spec.name;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "tone.aif")
        << "the document reads the saved file";
    check("saved");
    // The second paste goes at the end: a block that starts where a pasted edit ends is looked up in
    // whichever of the two edits the list holds later, which is not what this test is about.
    const std::vector<int32_t> saved = order;
    paste(80 * kBlock);
    check("pasted after the save");
    ASSERT_EQ(RUR_WinUndo(w), 0);
    order = saved;
    check("paste undone");
}

TEST_F(WaveformDrawing, OneFramePerColumnDrawsLinesThroughEverySample)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 20000));
    const Layout g(640, 400, 2);
    Draw(w, 500, 500 + g.columns);
    int missing = 0;
    for (int col = 0; col < g.columns; ++col)
        for (int lane = 0; lane < 2; ++lane)
            if (!Painted(At(w, 48 + col, g.Row(lane, Value(500 + col, lane, 16)))))
                ++missing;
    EXPECT_EQ(missing, 0);
}

TEST_F(WaveformDrawing, MonoDocumentHasOneTallerLane)
{
    RURWin* w = OpenWindow(MakeSignal(16, 1, 100000));
    const Layout g(640, 400, 1);
    Draw(w, 0, 8 * g.columns);
    int wrong = 0;
    for (int col = 0; col < g.columns; ++col)
    {
        const Scan s = ExpectedColumn(0, 8, col, 0, 100000);
        const int top = g.Row(0, s.max), bottom = g.Row(0, s.min);
        for (int y = g.laneTop[0] + 1; y < g.bottom; ++y)
            if (y != g.centre[0] && Painted(At(w, 48 + col, y)) != (top <= y && y < bottom))
                ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(WaveformDrawing, ALastFramePeakShowsInItsColumn)
{
    // A column of 100 frames whose only loud sample is its last frame: the column's bar reaches it.
    const int16_t slot = RUR_CreateTempFile(int64_t(100000) * 2);
    RURFile* f = &availRUR[slot];
    f->frames = 100000;
    f->channels = 1;
    f->bits = 16;
    f->rate = 44100;
    std::vector<int16_t> samples(100000, 0);
    samples[99] = 30000; // the last frame of column 0 at 100 frames per column
    ASSERT_TRUE(RUR_WriteRURSamps(f, 0, 100000, reinterpret_cast<Ptr>(samples.data())));
    RURWin* w = OpenWindow(f);
    const Layout g(640, 400, 1);
    Draw(w, 0, 100 * g.columns);
    EXPECT_TRUE(Painted(At(w, 48, g.Row(0, 30000))));
    EXPECT_TRUE(Painted(At(w, 48, g.centre[0] - 10)));
    EXPECT_FALSE(Painted(At(w, 49, g.centre[0] - 10))); // column 1 is silent
}

TEST_F(WaveformDrawing, ScrollingForwardShiftsTheImageAndDrawsTheExposedColumns)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 200000));
    const Layout g(640, 400, 2);
    const double F = 8;
    const int64_t span = int64_t(F) * g.columns;
    Draw(w, 8000, 8000 + span);

    // A mark in the bare image where no scroll paints: at column 300 on the lane's top row (its frame
    // line). A shifted image carries it left by the scroll.
    SetGWorld(w->offscreen, nullptr);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    MoveTo(48 + 300, 30);
    LineTo(48 + 300, 30);
    ForeColor(blackColor);

    const int p = 40;
    Draw(w, 8000 + int64_t(p * F), 8000 + int64_t(p * F) + span);
    EXPECT_EQ(w->viewStart, 8000 + p * 8);
    EXPECT_EQ(w->drawnStart, w->viewStart);
    EXPECT_EQ(w->drawnEnd, w->viewEnd);
    EXPECT_EQ(At(w, 48 + 300 - p, 30).r, 255); // moved with the image
    EXPECT_EQ(At(w, 48 + 300 - p, 30).g, 0);
    EXPECT_EQ(Mismatches(w, g, 8000 + p * 8, F), 0);

    // A scroll backwards repaints everything: the mark is gone.
    Draw(w, 8000, 8000 + span);
    EXPECT_NE(At(w, 48 + 300 - p, 30).r, 255);
    EXPECT_EQ(Mismatches(w, g, 8000, F), 0);
}

TEST_F(WaveformDrawing, SpansAreClampedToTheDocument)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 50000));
    const struct
    {
        int64_t start, end;
        int32_t viewStart, viewEnd;
    } kCases[] = {
        {45000, 55000, 40000, 50000},                // past the end: same length, ends at the end
        {-5000, 5000, 0, 5000},                      // a negative start moves to 0
        {1000, -1, 1000, 50000},                     // a negative end means the end
        {INT32_MIN + 1, INT32_MAX, 0, 50000},        // a span wider than 32 bits: the whole document
        {-3000000000LL, 3000000000LL, 0, 50000},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.start);
        w->wholeShown = 0;
        w->drawnStart = w->drawnEnd = -1;
        Draw(w, c.start, c.end);
        EXPECT_EQ(w->viewStart, c.viewStart);
        EXPECT_EQ(w->viewEnd, c.viewEnd);
    }
}

TEST_F(WaveformDrawing, WholeShownKeepsAGrowingDocumentInView)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 50000));
    Draw(w, 0, 50000);
    EXPECT_TRUE(w->wholeShown);
    w->editList->length = 60000; // the document grew
    Draw(w, 0, 50000);
    EXPECT_EQ(w->viewEnd, 60000);
}

TEST_F(WaveformDrawing, NothingIsDrawnForHiddenOrDisplaylessWindows)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 50000));
    const auto before = At(w, 100, 110);
    w->hidden = 1;
    Draw(w, 100, 6000);
    w->hidden = 0;
    w->noDisplay = 1;
    Draw(w, 100, 6000);
    EXPECT_EQ(w->viewStart, 0);
    EXPECT_EQ(w->drawnStart, -1);
    const auto after = At(w, 100, 110);
    EXPECT_EQ(std::tie(before.r, before.g, before.b), std::tie(after.r, after.g, after.b));
}

// ---- Overlays ----

class Overlays : public DrawTest
{
protected:
    // A silent stereo document of 100,000 frames, the whole of it in view: 576 columns, 173.6 frames
    // per pixel. Silence leaves the background black, so every overlay shows against it.
    RURWin* Silent(int16_t channels = 2)
    {
        const int16_t slot = RUR_CreateTempFile(int64_t(100000) * channels * 2);
        RURFile* f = &availRUR[slot];
        f->frames = 100000;
        f->channels = channels;
        f->bits = 16;
        f->rate = 44100;
        std::vector<int16_t> zeros(size_t(100000) * channels, 0);
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, 100000, reinterpret_cast<Ptr>(zeros.data())));
        ThePreferences().gShadeAmount = 0;
        ThePreferences().showEdits = 0;
        ThePreferences().gShowMarkerTimes = 0;
        return OpenWindow(f);
    }
    static int X(int64_t frame) { return 48 + int(std::trunc(576.0 / 100000.0 * double(frame))); }
    static int MarkerX(int64_t frame) { return int(std::trunc(48 + double(frame) / (100000.0 / 576.0))); }
    // The highlight colour: the wave colour (41984 grey) at half strength.
    static bool Highlighted(const platform::graphics::Pixel& p) { return p.r == 82 && p.g == 82 && p.b == 82; }
};

TEST_F(Overlays, SelectionHighlightCoversItsColumnsAndChannel)
{
    RURWin* w = Silent();
    // Rows 30 to the composed area's bottom (368) - 14; in a stereo document channel 0 the upper half
    // and channel 1 the lower half of them.
    const struct
    {
        int32_t selStart, selEnd;
        int16_t channel;
        int top, bottom;
    } kCases[] = {
        {20000, 60000, 2, 30, 354},
        {20000, 60000, 0, 30, 30 + 162},
        {20000, 60000, 1, 30 + 162, 354},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.channel);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        w->selChannel = c.channel;
        w->redrawMode = -1;
        w->drawnStart = -1;
        Draw(w, 0, 100000);
        const int left = X(c.selStart), right = X(c.selEnd);
        EXPECT_EQ(w->lastSelPixels[0], left);
        EXPECT_EQ(w->lastSelPixels[1], right);
        EXPECT_TRUE(Highlighted(At(w, left, c.top + 3)));
        EXPECT_TRUE(Highlighted(At(w, right - 1, c.bottom - 2))); // (the row above is the lanes' frame)
        EXPECT_FALSE(Highlighted(At(w, left - 1, c.top + 3)));
        EXPECT_FALSE(Highlighted(At(w, right, c.top + 3)));
        EXPECT_FALSE(Highlighted(At(w, left + 5, c.top - 1)));
        EXPECT_FALSE(Highlighted(At(w, left + 5, c.bottom)));
    }
}

TEST_F(Overlays, SelectionsAgainstTheViewEdges)
{
    RURWin* w = Silent();
    Draw(w, 20000, 70000); // 50,000 frames over 576 columns
    const double P = 576.0 / 50000.0;
    const struct
    {
        int32_t selStart, selEnd;
        int left, right;
    } kCases[] = {
        {10000, 30000, 48, 48 + int(std::trunc(P * 10000))},  // starts before, ends inside
        {60000, 90000, 48 + int(std::trunc(P * 40000)), 624}, // starts inside, ends after
        {0, 100000, 48, 624},                                 // covers the view
        {80000, 90000, 0, 0},                                 // outside: nothing
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.selStart);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        UpdateWindow(0, false);
        EXPECT_EQ(w->lastSelPixels[0], c.left);
        EXPECT_EQ(w->lastSelPixels[1], c.right);
        if (c.right > c.left)
        {
            EXPECT_TRUE(Highlighted(At(w, c.left, 60)));
            EXPECT_TRUE(Highlighted(At(w, c.right - 1, 60)));
        }
    }
}

TEST_F(Overlays, AnEmptySelectionInViewDrawsADashedCaret)
{
    RURWin* w = Silent();
    w->selStart = w->selEnd = 50000;
    Draw(w, 0, 100000);
    const int x = X(50000);
    EXPECT_EQ(w->lastSelPixels[0], -1);
    EXPECT_EQ(w->lastSelPixels[1], -1);
    // Dashes of rows y to y + 3 every 5 rows from row 30, in the wave colour.
    EXPECT_EQ(At(w, x, 31).r, 164);
    EXPECT_EQ(At(w, x, 36).r, 164);
    EXPECT_EQ(At(w, x, 34).r, 0);
    EXPECT_EQ(At(w, x + 1, 31).r, 0);
    // At the very end of the view no caret is drawn.
    w->selStart = w->selEnd = 100000;
    UpdateWindow(0, false);
    EXPECT_EQ(At(w, 623, 31).r, 0);
}

TEST_F(Overlays, MarkersLoopsAndRegionsAtTheirColumns)
{
    RURWin* w = Silent();
    RUR_NewMarker(w, 10000, "Alpha", true, true);
    RUR_MakeLoop(w, 30000, 40000);
    RUR_NewRegion(w, 60000, 80000, 0, 0, "Verse", true, true);
    Draw(w, 0, 100000);
    // The flags' top row g is the composed area's bottom (368) - 24; marker lines run from row 30 to g.
    const int g = 368 - 24;
    const auto green = [](const platform::graphics::Pixel& p) { return p.r == 0 && p.g == 226 && p.b == 0; };
    const auto pink = [](const platform::graphics::Pixel& p) { return p.r == 255 && p.g == 0 && p.b == 154; };
    const auto white = [](const platform::graphics::Pixel& p) { return p.r == 255 && p.g == 255 && p.b == 255; };

    const int m = MarkerX(10000);
    EXPECT_TRUE(green(At(w, m, 100)));
    EXPECT_FALSE(green(At(w, m - 1, 100)));
    EXPECT_FALSE(green(At(w, m + 1, 100)));
    EXPECT_TRUE(green(At(w, m, g + 2))); // the pennant under the line
    EXPECT_TRUE(green(At(w, m - 3, g + 1)));

    const int ls = MarkerX(30000), le = MarkerX(40000);
    EXPECT_TRUE(pink(At(w, ls, 100)));
    EXPECT_TRUE(pink(At(w, le, 100)));
    EXPECT_TRUE(pink(At(w, ls + 3, g + 4))); // start flag points right
    EXPECT_TRUE(pink(At(w, le - 3, g + 4))); // end flag points left
    EXPECT_FALSE(pink(At(w, ls - 3, g + 4)));

    const int rs = MarkerX(60000), re = MarkerX(80000);
    EXPECT_TRUE(white(At(w, rs, 100)));
    EXPECT_TRUE(white(At(w, re, 100)));
    EXPECT_TRUE(white(At(w, rs + 3, g + 4)));
    EXPECT_TRUE(white(At(w, re - 3, g + 4)));
}

// A region's label is drawn from its name's characters (names are UTF-8): "Beijing_é 北京" reads so,
// not as the Mac Roman reading of its bytes ("Beijing_√© Âåó‰∫¨"), and a long name is cut after 30
// characters of the label (the leading space counted), never inside a character. The expected label
// is drawn here from its UTF-8 text in the small system font, in the region colour on black, with its
// left end at the start marker + 4 and its baseline on the flags' row g - 8 (the first label in view).
TEST_F(Overlays, RegionLabelsAreDrawnFromTheirUTF8Characters)
{
    const struct
    {
        const char* name;
        const char* label;
    } kCases[] = {
        {"Beijing_\xC3\xA9 \xE5\x8C\x97\xE4\xBA\xAC", " Beijing_\xC3\xA9 \xE5\x8C\x97\xE4\xBA\xAC"},
        // 28 letters, then two CJK characters: the label's 30th character is the first of them.
        {"abcdefghijklmnopqrstuvwxyzab\xE5\x8C\x97\xE4\xBA\xAC",
         " abcdefghijklmnopqrstuvwxyzab\xE5\x8C\x97..."},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.label);
        RURWin* w = Silent();
        ASSERT_GE(RUR_NewRegion(w, 10000, 90000, 0, 0, c.name, true, true), 0);
        Draw(w, 0, 100000);
        const int h = MarkerX(10000) + 4, v = 368 - 24 - 8;

        CFStringRef s = CFStringCreateWithCString(nullptr, c.label, kCFStringEncodingUTF8);
        ASSERT_NE(s, nullptr);
        Point size{0, 0};
        int16_t baseline = 0;
        GetThemeTextDimensions(s, kThemeSmallSystemFont, kThemeStateActive, false, &size, &baseline);
        ASSERT_LT(h + size.h, MarkerX(90000) - 2); // the label ends before the end marker's line
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        GWorldPtr scratch = nullptr;
        ASSERT_EQ(NewGWorld(&scratch, 32, &port, nullptr, nullptr, 0), noErr);
        CGrafPtr saved = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&saved, &device);
        SetGWorld(scratch, nullptr);
        ForeColor(blackColor);
        PaintRect(&port);
        RGBForeColor(&waveColor[w->regionColorIndex]);
        const Rect box{int16_t(v - 10), int16_t(h), int16_t(v + 10), int16_t(h + 440)};
        DrawThemeTextBox(s, kThemeSmallSystemFont, kThemeStateActive, false, &box, teFlushLeft, nullptr);
        ForeColor(blackColor);
        SetGWorld(saved, device);
        CFRelease(s);

        // Every pixel of the label's rows right of the marker line, up to the end marker's line, is as
        // the expected label has it: a different text (or the same one wider) inks other pixels.
        int inked = 0, differ = 0;
        for (int y = v - 9; y < v + 4; ++y)
            for (int x = h - 3; x < MarkerX(90000) - 1; ++x)
            {
                const auto e = OffscreenAt(scratch, x, y), a = At(w, x, y);
                inked += Painted(e);
                differ += e.r != a.r || e.g != a.g || e.b != a.b;
            }
        DisposeGWorld(scratch);
        EXPECT_GT(inked, 40);
        EXPECT_EQ(differ, 0);
        TearDown();
        SetUp();
    }
}

// A region narrower than its name: the end marker's label, in the upper rows, would end at the end
// marker's line and so start far left of the region; it starts where the start marker's label does
// instead, so nothing of it lies left of the region's start. Found by comparing the drawing before
// and after the region was made.
TEST_F(Overlays, ARegionsLabelsNeverStartLeftOfTheRegion)
{
    RURWin* w = Silent();
    // With the overview shown the end marker's label lies in the upper channel, under the overview.
    w->showOverview = 1;
    Draw(w, 0, 100000);
    const int g = 368 - 24, rs = MarkerX(45000), re = MarkerX(50000);
    std::vector<platform::graphics::Pixel> before;
    for (int y = 0; y < g - 24; ++y)
        for (int x = 49; x < re + 200; ++x)
            before.push_back(At(w, x, y));
    ASSERT_GE(RUR_NewRegion(w, 45000, 50000, 0, 0, "Introduction and Theme", true, true), 0);
    Draw(w, 0, 100000);
    int leftOfRegion = 0, insideRegion = 0;
    size_t i = 0;
    for (int y = 0; y < g - 24; ++y)
        for (int x = 49; x < re + 200; ++x, ++i)
        {
            const auto a = At(w, x, y), b = before[i];
            const bool changed = a.r != b.r || a.g != b.g || a.b != b.b;
            leftOfRegion += changed && x < rs;
            insideRegion += changed && x > rs + 1 && x < re - 1;
        }
    EXPECT_EQ(leftOfRegion, 0);
    EXPECT_GT(insideRegion, 20); // the upper label is drawn
}

TEST_F(Overlays, EditBoundariesWhileShowEditsIsOn)
{
    RURWin* w = Silent();
    // Two edits over the same file: frames 0 to 40,000 and 40,000 to 100,000.
    AAMEdit* e = AAM_Edits(w->editList);
    AAMEdit second = e[0];
    e[0].docEnd = e[0].srcEnd = 40000;
    second.docStart = second.srcStart = 40000;
    ASSERT_EQ(AAM_AddEdit(w->editList, &second, 0), 1);
    ThePreferences().showEdits = 1;
    Draw(w, 0, 100000);
    // Edit 2 starts at column 48 + trunc(40000 / E); its bar's yellow stripe begins at (xs, 36), the
    // rows running from the area's top + 6 to its bottom - 14.
    const float E = 100000.0f / 576.0f;
    const int xs = 48 + int(std::trunc(40000 / E));
    const auto yellow = [](const platform::graphics::Pixel& p) { return p.r == 255 && p.g == 255 && p.b == 0; };
    EXPECT_TRUE(yellow(At(w, xs, 36)));
    EXPECT_TRUE(yellow(At(w, xs + 1, 37)));
    EXPECT_FALSE(yellow(At(w, xs - 1, 36)));
    // Its end, at the document's end, gets the bar left of column 48 + 576.
    EXPECT_TRUE(yellow(At(w, 624 - 2, 36)));
    // The first edit gets no marks: nothing at its start.
    EXPECT_FALSE(yellow(At(w, 48, 36)));
    ThePreferences().showEdits = 0;
    UpdateWindow(0, false);
    EXPECT_FALSE(yellow(At(w, xs, 36)));
}

TEST_F(Overlays, DragStepsMoveOneEdgeAtATime)
{
    RURWin* w = Silent();
    w->selStart = w->selEnd = 20000;
    Draw(w, 0, 100000);
    Rect area{30, 16, 368, 624};
    RUR_ImageToScrap(w, &area); // the composed image without a highlight
    w->selEnd = 50000;
    RUR_DrawSelection2(w, &area);
    // From a caret (-1, -1): the right edge starts at the new right itself, nothing visible yet.
    EXPECT_EQ(w->lastSelPixels[1], X(50000));
    EXPECT_EQ(w->lastSelPixels[0], X(50000));
    w->selStart = 10000;
    RUR_DrawSelection2(w, &area); // the left edge grows to 10,000
    EXPECT_EQ(w->lastSelPixels[0], X(10000));
    EXPECT_TRUE(Highlighted(At(w, X(10000), 60)));
    EXPECT_TRUE(Highlighted(At(w, X(50000) - 1, 60))); // the band from the new left to the recorded one
    w->selEnd = 70000;
    RUR_DrawSelection2(w, &area);
    EXPECT_EQ(w->lastSelPixels[1], X(70000));
    EXPECT_TRUE(Highlighted(At(w, X(60000), 60)));
    w->selEnd = 30000;
    RUR_DrawSelection2(w, &area); // shrinking gives the plain image back
    EXPECT_EQ(w->lastSelPixels[1], X(30000));
    EXPECT_FALSE(Highlighted(At(w, X(60000), 60)));
    EXPECT_TRUE(Highlighted(At(w, X(20000), 60)));
}

// ---- Scales, centre line and ruler ----

class Furniture : public DrawTest
{
protected:
    // Draws the text as the drawing does (the small application font, in the wave colour, left end
    // and baseline at h, v) into an image of its own on black, and compares every inked pixel of it
    // in rows from minRow and columns below maxX with the window. The count of inked pixels compared
    // and of those that differ.
    std::pair<int, int> CompareText(RURWin* w, const char* text, int h, int v, int minRow, int maxX)
    {
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        GWorldPtr scratch = nullptr;
        NewGWorld(&scratch, 32, &port, nullptr, nullptr, 0);
        CGrafPtr saved = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&saved, &device);
        SetGWorld(scratch, nullptr);
        ForeColor(blackColor);
        PaintRect(&port);
        RGBForeColor(&waveColor[6]);
        Str255 p;
        p[0] = uint8_t(std::strlen(text));
        std::memcpy(p + 1, text, p[0]);
        CA_DrawSmallAppTextL(p, int16_t(h), int16_t(v), false);
        ForeColor(blackColor);
        SetGWorld(saved, device);
        int inked = 0, differ = 0;
        for (int y = std::max(minRow, v - 12); y < v + 6; ++y)
            for (int x = std::max(0, h - 4); x < maxX; ++x)
            {
                const auto s = OffscreenAt(scratch, x, y);
                if (!Painted(s))
                    continue;
                ++inked;
                const auto t = At(w, x, y);
                if (s.r != t.r || s.g != t.g || s.b != t.b)
                    ++differ;
            }
        DisposeGWorld(scratch);
        return {inked, differ};
    }
    RURFile* SilentFile()
    {
        const int16_t slot = RUR_CreateTempFile(int64_t(100000) * 4);
        RURFile* f = &availRUR[slot];
        f->frames = 100000;
        f->channels = 2;
        f->bits = 16;
        f->rate = 44100;
        std::vector<int16_t> zeros(size_t(200000), 0);
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, 100000, reinterpret_cast<Ptr>(zeros.data())));
        return f;
    }
    int Width(const char* text)
    {
        Str255 p;
        p[0] = uint8_t(std::strlen(text));
        std::memcpy(p + 1, text, p[0]);
        return CA_SmallAppTextWidth(p);
    }
};

TEST_F(Furniture, AmplitudeScaleLabelsFollowTheVerticalZoom)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 100000));
    // Lane 1's scale strip: rows 30 to 191 (161 rows, so the quarter labels are drawn), labels
    // right-aligned to x = 16 + 25: the top label at baseline 39, the quarter at 30 + 40 + 4 and
    // zero at 30 + 80 + 4.
    const struct
    {
        float zoom;
        const char *top, *quarter, *wrong;
    } kCases[] = {{1.0f, "100 ", "50 ", "200 "}, {2.0f, "50 ", "25 ", "100 "}, {0.5f, "200 ", "100 ", "50 "}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.zoom);
        w->verticalZoom = c.zoom;
        w->redrawMode = -1;
        w->drawnStart = -1;
        Draw(w, 0, 100000);
        const int right = 16 + 25;
        auto top = CompareText(w, c.top, right - Width(c.top), 39, 31, 16 + 24);
        EXPECT_GT(top.first, 10);
        EXPECT_EQ(top.second, 0);
        auto quarter = CompareText(w, c.quarter, right - Width(c.quarter), 74, 51, 16 + 24);
        EXPECT_GT(quarter.first, 10);
        EXPECT_EQ(quarter.second, 0);
        auto zero = CompareText(w, "0 ", right - Width("0 "), 114, 91, 16 + 24);
        EXPECT_GT(zero.first, 5);
        EXPECT_EQ(zero.second, 0);
        // Another label at the top's place would not match.
        EXPECT_GT(CompareText(w, c.wrong, right - Width(c.wrong), 39, 31, 16 + 24).second, 0);
    }
}

// In a short lane (the smallest stereo window, 276 by 150, with the overview shown: lanes some 13 rows
// high) the scale's labels do not overprint one another: each lane's "100 " reads as drawn alone, where
// "0 " and "-100 " a row or two below it used to be drawn over it.
TEST_F(Furniture, AShortLanesScaleLabelsDoNotOverprint)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 100000), 276, 150);
    w->showOverview = 1;
    w->redrawMode = -1;
    w->drawnStart = -1;
    Draw(w, 0, 100000);
    const int right = 16 + 25;
    // Every baseline where "100 " reads clean (all its ink there and nothing else over it).
    std::vector<int> clean;
    for (int v = 40; v < 150; ++v)
    {
        const auto top = CompareText(w, "100 ", right - Width("100 "), v, v - 9, 16 + 24);
        if (top.first > 10 && top.second == 0)
            clean.push_back(v);
    }
    EXPECT_EQ(clean.size(), 2u) << ::testing::PrintToString(clean); // one a lane
}

// Below the centre line the levels are negative: the lower labels carry a minus sign. Lane 1's strip
// ends at row 191 (161 rows): the bottom label at baseline 191 - 4, the lower quarter at
// 191 - 40 + 4; both right-aligned to x = 16 + 25, but never starting left of the strip's second
// column (x = 17), where the window's margin would cut off the sign: "-100 " is 28 pixels wide.
TEST_F(Furniture, TheLowerScaleLabelsAreNegative)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 100000));
    const struct
    {
        float zoom;
        const char *bottom, *quarter;
    } kCases[] = {{1.0f, "-100 ", "-50 "}, {2.0f, "-50 ", "-25 "}, {0.5f, "-200 ", "-100 "}};
    const int right = 16 + 25;
    auto left = [&](const char* text) { return std::max(17, right - Width(text)); };
    ASSERT_EQ(Width("-100 "), 28);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.zoom);
        w->verticalZoom = c.zoom;
        w->redrawMode = -1;
        w->drawnStart = -1;
        Draw(w, 0, 100000);
        auto bottom = CompareText(w, c.bottom, left(c.bottom), 187, 176, 16 + 24);
        EXPECT_GT(bottom.first, 10);
        EXPECT_EQ(bottom.second, 0);
        auto quarter = CompareText(w, c.quarter, left(c.quarter), 155, 144, 16 + 24);
        EXPECT_GT(quarter.first, 10);
        EXPECT_EQ(quarter.second, 0);
        // The sign itself: ink left of the digits, at the minus's height (the digits alone would
        // leave those columns bare).
        int sign = 0;
        for (int x = left(c.bottom); x < left(c.bottom) + 4; ++x)
            for (int y = 180; y < 188; ++y)
                sign += Painted(At(w, x, y)) ? 1 : 0;
        EXPECT_GT(sign, 0);
    }
}

// A ruler's labels in hours, minutes and seconds leave out the fraction's trailing zeros, one digit
// kept: at 44,100 Hz eighteen minutes are 47,628,000 frames and read "18:00.0", not "18:00.00000".
// Other units are as the time text gives them.
TEST_F(Furniture, RulerLabelsLeaveOutTrailingZeros)
{
    RURWin* w = OpenWindow(MakeSignal(16, 1, 1000));
    const struct
    {
        int16_t unit;
        int32_t frame;
        const char* label;
    } kCases[] = {
        {kUnitHMS, 47628000, "18:00.0"},    // 1,080 s
        {kUnitHMS, 396900, "9.0"},          // 9 s
        {kUnitHMS, 22050, "00:00.5"},       // 0.5 s
        {kUnitHMS, 2690100, "01:01.0"},     // 61 s
        {kUnitHMS, 2668050, "01:00.5"},     // 60.5 s
        {kUnitHMS, 158760000, "01:00:00"},  // one hour: no fraction at all
        {kUnitHMS, 174658050, "01:06:00.5"}, // 3,960.5 s
        {kUnitSamples, 441000, "441000"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.label);
        ThePreferences().mousePosMode = c.unit;
        char text[64] = "?";
        RUR_RulerLabel(w, 44100, c.frame, text, sizeof text);
        EXPECT_STREQ(text, c.label);
    }
    char small[4] = "";
    ThePreferences().mousePosMode = kUnitHMS;
    RUR_RulerLabel(w, 44100, 47628000, small, sizeof small);
    EXPECT_STREQ(small, "18:");
    ThePreferences().mousePosMode = 0;
}

TEST_F(Furniture, CentreLineIsDashedEveryEightPixels)
{
    RURWin* w = OpenWindow(SilentFile());
    Draw(w, 0, 100000);
    // Lane 1's centre row 110: dashes of 4 pixels from x = 16 + 23 every 8 pixels.
    for (int x = 39 + 8 * 2; x < 600; x += 8)
    {
        EXPECT_TRUE(Painted(At(w, x, 110))) << x;
        EXPECT_TRUE(Painted(At(w, x + 3, 110))) << x;
        EXPECT_FALSE(Painted(At(w, x + 4, 110))) << x;
        EXPECT_FALSE(Painted(At(w, x + 7, 110))) << x;
    }
}

TEST_F(Furniture, TimeRulerTicksAndLabels)
{
    RURWin* w = OpenWindow(MakeSignal(16, 2, 441000));
    ThePreferences().mousePosMode = 1; // samples
    Draw(w, 0, 441000);
    // Ten seconds in view: a tick every second, at x = 48 + trunc(t x 576 / 10); the ruler is the
    // bottom 16 rows of lane 2 (rows 352 to 368): base line at 356, short ticks from 354, long ticks
    // from 352 under the labels, which stand at baseline 366 and keep three half-widths apart.
    int last = -150, labelled = 0;
    for (int t = 0; t < 10; ++t)
    {
        SCOPED_TRACE(t);
        const int x = 48 + int(std::trunc(t * 576.0 / 10.0));
        const std::string label = std::to_string(t * 44100);
        const bool shown = x > last + 3 * (Width(label.c_str()) / 2);
        EXPECT_TRUE(Painted(At(w, x, 355)));
        EXPECT_FALSE(Painted(At(w, x - 2, 355)));
        EXPECT_EQ(Painted(At(w, x, 353)), shown);
        auto text = CompareText(w, label.c_str(), x, 366, 358, 624);
        if (shown)
        {
            last = x;
            ++labelled;
            EXPECT_GT(text.first, 5);
            EXPECT_EQ(text.second, 0);
        }
        else
            EXPECT_GT(text.second, 0);
    }
    EXPECT_GE(labelled, 5);
    EXPECT_TRUE(Painted(At(w, 300, 356))); // the base line
    ThePreferences().mousePosMode = 0;
}
