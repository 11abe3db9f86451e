// The waveform view and the overview strip in a window on the headless display, over an audio
// document of a ten-minute stereo tone: every drawn pixel column is checked against a min/max scan of
// the tone's samples at the zoom in effect, after the wheel zooms in, after a drag of the strip's
// thumb scrolls, and the mouse selects exactly past frame 2^24 and never outside the document. Also:
// progress while an overview builds (redrawn by a timer, not a spin), an overview that fails, an
// empty edit list, and the scroll remainder kept per view.

#include "platform/toolbox/CarbonEvents.h"
#include "tessel/audioviews/ZTimelineView.h"
#include "tessel/audioviews/ZZoomScrollBar.h"
#include "tessel/documents/ZAudioFormatElement.h"
#include "tests/tessel/audioviews/waveform_test_support.h"

#include <limits>

using namespace orvel;
using namespace waveform_test;

namespace
{

const std::string kWaveformXML =
    "<view class=\"ZAudioWaveformViewClass\" name=\"wave\">"
    "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"1200\" height=\"200\"/>"
    "<bgcolor red=\"255\" green=\"255\" blue=\"255\"/>"
    "<selectioncolor red=\"255\" green=\"160\" blue=\"0\" alpha=\"80\"/></view>";
const std::string kStripXML = "<view class=\"ZAudioOverviewClass\" name=\"strip\">"
                              "<rect name=\"bounds\" left=\"0\" top=\"210\" width=\"1200\" height=\"50\"/>"
                              "<bgcolor red=\"255\" green=\"255\" blue=\"255\"/></view>";
const std::string kRulerAndBarXML =
    "<view class=\"ZTimelineViewClass\" name=\"ruler\">"
    "<rect name=\"bounds\" left=\"0\" top=\"265\" width=\"1200\" height=\"20\"/>"
    "<element name=\"PlayInfoPosition\" target=\"playpos\"/><element name=\"ViewInfoBegin\" target=\"viewstart\"/>"
    "<element name=\"ViewInfoEnd\" target=\"viewend\"/></view>"
    "<view class=\"ZZoomScrollBarClass\" name=\"zoom\" orientation=\"horizontal\">"
    "<rect name=\"bounds\" left=\"0\" top=\"290\" width=\"1200\" height=\"16\"/></view>";

struct Extremes
{
    float lo = std::numeric_limits<float>::max();
    float hi = -std::numeric_limits<float>::max();
    bool any() const { return hi >= lo; }
};

// The lowest and highest sample of channel c over frames [from, to) of the document, read straight
// from the tone.
Extremes Scan(int64_t from, int64_t to, long c, int64_t total)
{
    Extremes e;
    for (int64_t f = std::max<int64_t>(from, 0); f < std::min(to, total); f++)
    {
        const float v = ToneData::Value(f, c);
        e.lo = std::min(e.lo, v);
        e.hi = std::max(e.hi, v);
    }
    return e;
}

class WaveformWindow : public AudioViewWindow
{
protected:
    void OpenTenMinutes()
    {
        tone.reset(new ToneData(kTenMinutes, 2));
        document = MakeAudioDocument(app.get(), tone);
        auto format = Message(0);
        format->AddObject("Framerate", long(kRate));
        format->AddObject("Numchannels", long(2));
        format->AddObject("Framecount", long(kTenMinutes));
        document->AudioFormat()->SetValue(format);
        ASSERT_NO_FATAL_FAILURE(Open(kWaveformXML + kStripXML + kRulerAndBarXML, 1200, 310));
        ASSERT_NO_FATAL_FAILURE(SettleUntilOverviewsComplete());
        wave = View<ZAudioWaveformView>("wave");
        strip = View<ZAudioOverview>("strip");
    }

    // Checks every pixel column of the waveform view in the snapshot against the samples: in each
    // lane the first and last non-white rows must be where the lane's centre line and scale (centre
    // trunc((200 - 5) / 2 * (c + 0.5)), 50 pixels to full scale) put the column's highest and lowest
    // sample. A column's frames are those that map into it, f with trunc(ppf * (f - start)) = x;
    // `frameSlack` widens them for an overview that keeps one point per 256 frames, `columnSlack`
    // takes in neighbouring columns for an image shifted by whole pixels.
    void ExpectColumnsMatchSamples(int64_t frameSlack, long columnSlack)
    {
        Snapshot shot;
        const ZPoint origin = Origin();
        const int64_t start = wave->GetViewStartFrame();
        const int64_t end = wave->GetViewEndFrame();
        const long cursor = wave->FrameToX(Find(document, "PlayInfoPosition")->GetZPos());
        // Per column the frames that map into it.
        std::vector<int64_t> firstFrame(1201);
        for (long x = 0; x <= 1200; x++)
            firstFrame[size_t(x)] = start + (x * (end - start) + 1199) / 1200; // ceil(x * span / 1200)
        long failures = 0;
        for (long c = 0; c < 2 && failures < 10; c++)
        {
            const long centre = long((200.0 - 5.0) / 2.0 * (double(c) + 0.5));
            // The lane lines fall on rows 0 (or 1), 99 (or 100) and 199: the rows between are the lane's.
            const long laneTop = c == 0 ? 2 : 102, laneBottom = c == 0 ? 98 : 198;
            std::vector<Extremes> tight(1200), wide(1200);
            for (long x = 0; x < 1200; x++)
            {
                tight[size_t(x)] = Scan(firstFrame[size_t(x)], firstFrame[size_t(x) + 1], c, kTenMinutes);
                wide[size_t(x)] = Scan(firstFrame[size_t(x)] - frameSlack, firstFrame[size_t(x) + 1] + frameSlack, c,
                                       kTenMinutes);
            }
            for (long x = 0; x < 1200 && failures < 10; x++)
            {
                if (std::abs(x - cursor) <= 1)
                    continue;
                long top = -1, bottom = -1;
                for (long y = laneTop; y <= laneBottom; y++)
                    if (!shot.Is(origin.x + int(x), origin.y + int(y), 255, 255, 255))
                    {
                        if (top < 0)
                            top = y;
                        bottom = y;
                    }
                // The rows the drawing may give this column.
                long topLow = 1000, topHigh = -1, bottomLow = 1000, bottomHigh = -1;
                bool any = false;
                for (long k = std::max(0L, x - columnSlack); k <= std::min(1199L, x + columnSlack); k++)
                {
                    if (!tight[size_t(k)].any())
                        continue;
                    any = true;
                    // A loud column reaches past its lane (2.5 pixels at full scale): only the lane's
                    // rows are read.
                    auto row = [&](float v) {
                        return std::clamp(long(std::floor(centre - v * 50.0)), laneTop, laneBottom);
                    };
                    topLow = std::min(topLow, row(wide[size_t(k)].hi));
                    topHigh = std::max(topHigh, row(tight[size_t(k)].hi));
                    bottomLow = std::min(bottomLow, row(tight[size_t(k)].lo));
                    bottomHigh = std::max(bottomHigh, row(wide[size_t(k)].lo));
                }
                const bool ok = any ? (top >= topLow && top <= topHigh && bottom >= bottomLow && bottom <= bottomHigh)
                                    : top < 0;
                if (!ok)
                {
                    failures++;
                    ADD_FAILURE() << "channel " << c << " column " << x << ": drawn rows " << top << ".." << bottom
                                  << ", expected top " << topLow << ".." << topHigh << " and bottom " << bottomLow
                                  << ".." << bottomHigh << " (view " << start << ".." << end << ")";
                }
            }
        }
    }

    void SetViewRange(int64_t begin, int64_t end)
    {
        Find(document, "ViewInfoBegin")->SetZPos(begin);
        Find(document, "ViewInfoEnd")->SetZPos(end);
        Settle();
    }
    int64_t Get(const char* name) { return Find(document, name)->GetZPos(); }

    ZAudioWaveformView* wave = nullptr;
    ZAudioOverview* strip = nullptr;
};

TEST_F(WaveformWindow, TenMinutesOfStereoZoomScrollAndSelectPastTwoToThe24)
{
    ASSERT_NO_FATAL_FAILURE(OpenTenMinutes());
    EXPECT_FALSE(wave->ProgressTimerRunning());

    // The whole document: 22,050 frames a column, each column the extremes of its overview points.
    EXPECT_EQ(wave->GetViewEndFrame(), kTenMinutes);
    ExpectColumnsMatchSamples(256, 0);

    // The wheel, 20 steps away from the user at x 600 (frame 13,230,000): the span becomes
    // round(26,460,000 / 86.736) = 305,063 frames and frame 13,230,000 stays under the pointer:
    // start = 13,230,000 - round(13,230,000 * 305,063 / 26,460,000 = 152,531.5) = 13,077,468. About
    // 254 frames a column: the view draws the samples.
    input::Wheel(At(600, 50), 20);
    Settle();
    ASSERT_EQ(Get("ViewInfoBegin"), 13077468);
    ASSERT_EQ(Get("ViewInfoEnd"), 13077468 + 305063);
    ExpectColumnsMatchSamples(0, 0);

    // The strip's thumb spans x 593.08 .. 606.9 (1200 / 26,460,000 pixels a frame): its box, 598 ..
    // 601, dragged 3 pixels right moves the range by 3 * 22,050 frames; the waveform image shifts
    // by whole pixels and draws the uncovered strip.
    const long renders = wave->FullRenders();
    input::Drag(At(599, 235), At(602, 235), 3);
    Settle();
    EXPECT_EQ(Get("ViewInfoBegin"), 13077468 + 66150);
    EXPECT_EQ(Get("ViewInfoEnd"), 13077468 + 66150 + 305063);
    EXPECT_GT(wave->ShiftRenders(), 0);
    EXPECT_EQ(wave->FullRenders(), renders);
    ExpectColumnsMatchSamples(0, 1);

    // 37 frames a pixel from the odd frame 16,777,217: a drag from x 100 to x 700 in the top lane
    // selects [16,777,217 + 3,700, 16,777,217 + 25,900] on channel 0, exactly.
    const int64_t b = 16777217;
    SetViewRange(b, b + 1200 * 37);
    input::Drag(At(100, 20), At(700, 20), 6);
    Settle();
    EXPECT_EQ(Get("SelectionInfoBegin"), b + 3700);
    EXPECT_EQ(Get("SelectionInfoEnd"), b + 25900);
    EXPECT_EQ(Get("PlayInfoPosition"), b + 25900);
    EXPECT_EQ(Flags(Find(document, "SelectionInfoChannels")), (std::vector<bool>{true, false}));
    {
        // The overlay tints the top lane between the two ends, above the waveform (row 2).
        Snapshot shot;
        EXPECT_FALSE(shot.Is(Origin().x + 400, Origin().y + 2, 255, 255, 255));
        EXPECT_TRUE(shot.Is(Origin().x + 900, Origin().y + 2, 255, 255, 255));
        EXPECT_TRUE(shot.Is(Origin().x + 400, Origin().y + 104, 255, 255, 255));
    }

    // At the document's end a drag out of the window stops at the last frame; at its start, at 0.
    SetViewRange(kTenMinutes - 1200 * 37, kTenMinutes);
    input::Drag(At(600, 20), At(1290, 20), 6);
    Settle();
    EXPECT_EQ(Get("SelectionInfoBegin"), kTenMinutes - 600 * 37);
    EXPECT_EQ(Get("SelectionInfoEnd"), kTenMinutes);
    SetViewRange(0, 1200 * 37);
    input::Drag(At(600, 20), At(-50, 20), 6);
    Settle();
    EXPECT_EQ(Get("SelectionInfoBegin"), 0);
    EXPECT_EQ(Get("SelectionInfoEnd"), 600 * 37);
    // One undoable step per gesture.
    auto transactions = document->GetTransactionManager();
    transactions->Undo();
    EXPECT_EQ(Get("SelectionInfoBegin"), kTenMinutes - 600 * 37);

    // The zoom scroll bar aimed at the waveform: a thumb a quarter of the track (scale 4) shows a
    // quarter of the document from the thumb's place, x pixels into the track: x * 22,050 frames.
    SetViewRange(0, kTenMinutes);
    auto* bar = View<ZZoomScrollBar>("zoom");
    auto* ruler = View<ZTimelineView>("ruler");
    bar->SetTargetView(wave);
    bar->SetProportion(0.25f);
    Settle();
    const long x = bar->CalculateThumbRect().left - bar->GetPartWidth(ZScrollBar::kArrow1);
    EXPECT_EQ(Get("ViewInfoBegin"), x * 22050);
    EXPECT_EQ(Get("ViewInfoEnd"), x * 22050 + kTenMinutes / 4);
    // The ruler shows the same range in seconds.
    EXPECT_NEAR(ruler->StartTime(), double(x * 22050) / 44100.0, 0.01);
    EXPECT_NEAR(ruler->EndTime(), double(x * 22050 + kTenMinutes / 4) / 44100.0, 0.01);
    // Dragging the thumb 60 pixels right scrolls later, the span kept.
    const ZRect thumb = bar->CalculateThumbRect();
    const int middle = (thumb.left + thumb.right) / 2;
    input::Drag(At(middle, 298), At(middle + 60, 298), 4);
    Settle();
    EXPECT_GT(Get("ViewInfoBegin"), x * 22050);
    EXPECT_EQ(Get("ViewInfoEnd") - Get("ViewInfoBegin"), kTenMinutes / 4);
    EXPECT_NEAR(ruler->StartTime(), double(Get("ViewInfoBegin")) / 44100.0, 0.01);
    ExpectColumnsMatchSamples(256, 1);
}

TEST_F(WaveformWindow, ProgressIsRedrawnByATimerUntilTheOverviewCompletes)
{
    tone.reset(new ToneData(2 * kSegment, 2));
    tone->Hold(); // the overview's reads wait
    document = MakeAudioDocument(app.get(), tone);
    ASSERT_NO_FATAL_FAILURE(Open(kWaveformXML, 1200, 210));
    wave = View<ZAudioWaveformView>("wave");
    EXPECT_TRUE(wave->ProgressTimerRunning());
    EXPECT_FALSE(wave->HasWaveformImage());
    {
        // The grey bar is empty at 0 %; the text is drawn in translucent black from the left.
        Snapshot shot;
        bool text = false;
        for (int x = 0; x < 150 && !text; x++)
            for (int y = 0; y < 20 && !text; y++)
                text = !shot.Is(Origin().x + x, Origin().y + y, 255, 255, 255);
        EXPECT_TRUE(text);
    }
    // Half a second of waiting redraws the progress a few times, about ten a second: no spin.
    const long before = wave->ProgressDraws();
    RunFor(0.5);
    const long drawn = wave->ProgressDraws() - before;
    EXPECT_GE(drawn, 2);
    EXPECT_LE(drawn, 8);

    tone->Release();
    ASSERT_NO_FATAL_FAILURE(SettleUntilOverviewsComplete());
    EXPECT_FALSE(wave->ProgressTimerRunning());
    EXPECT_TRUE(wave->HasWaveformImage());
}

// An overview found complete by a pass of the window that draws only another view's part (as the
// strip's progress timer has the window draw) still replaces the progress over the whole of each view.
TEST_F(WaveformWindow, AnOverviewFoundCompleteByAnotherViewsRedrawReplacesAllOfTheProgress)
{
    tone.reset(new ToneData(kTenMinutes, 2));
    tone->Hold();
    document = MakeAudioDocument(app.get(), tone);
    auto format = Message(0);
    format->AddObject("Framerate", long(kRate));
    format->AddObject("Numchannels", long(2));
    format->AddObject("Framecount", long(kTenMinutes));
    document->AudioFormat()->SetValue(format);
    ASSERT_NO_FATAL_FAILURE(Open(kWaveformXML + kStripXML, 1200, 270));
    wave = View<ZAudioWaveformView>("wave");
    strip = View<ZAudioOverview>("strip");
    ASSERT_TRUE(wave->ProgressTimerRunning());
    ASSERT_TRUE(strip->ProgressTimerRunning());
    // The overview completes while the event loop does not run: no timer fires meanwhile.
    tone->Release();
    auto edl = document->GetAudioEDL();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (edl->GetReduxPercentDone() < 1.0f && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(edl->GetReduxPercentDone(), 1.0f);
    // The window's update for the strip's part alone.
    strip->Invalidate();
    WindowRef sys = window->SysWindow();
    EventRef update = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassWindow, kEventWindowUpdate, GetCurrentEventTime(), 0, &update),
              noErr);
    SetEventParameter(update, kEventParamDirectObject, typeWindowRef, sizeof sys, &sys);
    SendEventToEventTarget(update, GetWindowEventTarget(sys));
    ReleaseEvent(update);
    EXPECT_FALSE(wave->ProgressTimerRunning());
    Settle();
    ExpectColumnsMatchSamples(256, 0);
}

TEST_F(WaveformWindow, AnOverviewThatFailsEndsTheProgress)
{
    tone.reset(new ToneData(2 * kSegment, 2));
    tone->Fail();
    document = MakeAudioDocument(app.get(), tone);
    ASSERT_NO_FATAL_FAILURE(Open(kWaveformXML, 1200, 210));
    wave = View<ZAudioWaveformView>("wave");
    for (int i = 0; i < 50 && !wave->HasWaveformImage(); i++)
        RunFor(0.1);
    Settle();
    EXPECT_TRUE(wave->HasWaveformImage());
    EXPECT_FALSE(wave->ProgressTimerRunning());
    EXPECT_LT(document->GetAudioEDL()->GetReduxPercentDone(), 1.0f);
    // Drawn once; no more progress after that.
    const long progress = wave->ProgressDraws();
    RunFor(0.3);
    EXPECT_EQ(wave->ProgressDraws(), progress);
}

TEST_F(WaveformWindow, AnEmptyEditListDrawsAtOnce)
{
    document = MakeAudioDocument(app.get(), nullptr);
    document->SetAudioEDL(boost::shared_ptr<ZAudioEDL>(new ZAudioEDL));
    ASSERT_NO_FATAL_FAILURE(Open(kWaveformXML + kStripXML, 1200, 270));
    wave = View<ZAudioWaveformView>("wave");
    EXPECT_TRUE(wave->HasWaveformImage());
    EXPECT_FALSE(wave->ProgressTimerRunning());
    EXPECT_FALSE(View<ZAudioOverview>("strip")->ProgressTimerRunning());
    EXPECT_EQ(wave->ProgressDraws(), 0);
}

TEST_F(WaveformWindow, EachViewKeepsItsOwnScrollRemainder)
{
    // Two views 512 pixels wide over a span of 1024 frames, moved 3 frames later per step: a shift of
    // -1.5 pixels, so each image moves left by 1, 1, 2, 1 pixels with the remainders -0.5, -1.0, -0.5,
    // -1.0, in each view alone. Run through one shared remainder, the second view of each step would
    // carry on from the first.
    tone.reset(new ToneData(100000, 2));
    document = MakeAudioDocument(app.get(), tone);
    const std::string two =
        "<view class=\"ZAudioWaveformViewClass\" name=\"a\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
        "width=\"512\" height=\"60\"/><bgcolor red=\"255\" green=\"255\" blue=\"255\"/></view>"
        "<view class=\"ZAudioWaveformViewClass\" name=\"b\"><rect name=\"bounds\" left=\"0\" top=\"70\" "
        "width=\"512\" height=\"60\"/><bgcolor red=\"255\" green=\"255\" blue=\"255\"/></view>";
    ASSERT_NO_FATAL_FAILURE(Open(two, 512, 140));
    SetViewRange(10000, 11024);
    ASSERT_NO_FATAL_FAILURE(SettleUntilOverviewsComplete());
    auto* a = View<ZAudioWaveformView>("a");
    auto* b = View<ZAudioWaveformView>("b");
    const double remainders[] = {-0.5, -1.0, -0.5, -1.0};
    for (int step = 0; step < 4; step++)
    {
        SetViewRange(10000 + 3 * (step + 1), 11024 + 3 * (step + 1));
        EXPECT_DOUBLE_EQ(a->ScrollRemainder(), remainders[step]) << "step " << step;
        EXPECT_DOUBLE_EQ(b->ScrollRemainder(), remainders[step]) << "step " << step;
    }
    EXPECT_EQ(a->ShiftRenders(), 4);
    EXPECT_EQ(b->ShiftRenders(), 4);
}

} // namespace
