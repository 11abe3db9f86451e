// The response graph: handle placement and hit-testing against hand-computed pixels, the handle drag
// and the wheel on the band elements (and the host's edit brackets), the curve against the bands'
// analog prototypes worked out here in double precision, the curve as drawn in a headless window,
// and the graph's element bindings across rebinding and destruction.

#include "tests/marlo/editor/editor_views_test_support.h"

#include "marlo/editor/ZFreqGraph.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/drawing/ZBitmap.h"

#include <cmath>

using namespace orvel;
using namespace marlo_editor_test;

namespace
{

// Graph rectangle (10, 20, 410, 220), the handle strip 150 x 15 (handles 15 x 15).
const char* const kWideGraph = "<view class=\"ZFreqGraphClass\" name=\"graph\">"
                               "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"420\" height=\"240\"/>"
                               "<rect name=\"graphframe\" left=\"10\" top=\"20\" width=\"400\" height=\"200\"/>"
                               "<bitmap type=\"graphmarkerson\" id=\"Markers150x15.png\"/></view>";

// The window's graph: the whole 300 x 200 window, graph rectangle (20, 10, 280, 190), a black
// background, a red outline and a blue fill; `extra` adds children.
std::string WindowGraph(const std::string& extra)
{
    return "<view class=\"ZFreqGraphClass\" name=\"graph\">"
           "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"300\" height=\"200\"/>"
           "<rect name=\"graphframe\" left=\"20\" top=\"10\" width=\"260\" height=\"180\"/>"
           "<color name=\"gradstartcolor\" red=\"0\" green=\"0\" blue=\"0\" alpha=\"255\"/>"
           "<color name=\"gradendcolor\" red=\"0\" green=\"0\" blue=\"0\" alpha=\"255\"/>"
           "<plotlinecolor red=\"255\" green=\"0\" blue=\"0\" alpha=\"255\"/>"
           "<plotfillcolor red=\"0\" green=\"0\" blue=\"255\" alpha=\"255\"/>" +
           extra + "</view>";
}

class GraphTest : public EditorWindow
{
protected:
    // A graph made from XML outside any window and bound to the fixture's document.
    boost::shared_ptr<ZFreqGraph> Bound(const std::string& xml)
    {
        boost::shared_ptr<ZFreqGraph> graph(new ZFreqGraph(ReadXML(xml), app.get()));
        graph->SetDocument(document.get());
        graph->DocumentSet();
        return graph;
    }
    static long TargetEntries(const boost::shared_ptr<ZElement>& element, const void* handler)
    {
        long n = 0;
        for (long i = 0; i < element->CountTargets(); i++)
            if (element->Target(i) == handler)
                n++;
        return n;
    }
};

std::string Describe(const ZRect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// x = trunc(log10(f / 20) / 3 * 400), y = trunc((24 - G) / 48 * 200); the handle is the 15 x 15
// square whose top-left corner is (10 + x - 7, 20 + y - 7).
TEST_F(GraphTest, HandlesSitAtTheirBandsFrequencyAndGain)
{
    struct Case
    {
        float freq, gain;
        ZRect handle;
    } cases[] = {
        {2000, 6, ZRect(269, 88, 284, 103)},   // x = trunc(266.67) = 266, y = 75
        {20, -24, ZRect(3, 213, 18, 228)},     // x = 0, y = 200
        {20000, 24, ZRect(403, 13, 418, 28)},  // x = 400, y = 0
        {200, 0, ZRect(136, 113, 151, 128)},   // x = trunc(133.33) = 133, y = 100
    };
    for (const Case& c : cases)
    {
        document.reset(new ZDocument(ReadXML("<doctype name=\"doc\"/>"), app.get()));
        AddBand(0, c.freq, c.gain, 2, 1);
        auto graph = Bound(kWideGraph);
        EXPECT_EQ(Describe(graph->CalculateMarkerRect(0)), Describe(c.handle)) << c.freq << " Hz " << c.gain << " dB";
    }
}

// The axes' steps and texts. A gain row every GainStep dB: the smallest of 1, 2, 3, 6, 12, 24 dB whose
// rows lie at least 14 pixels apart over -24 to +24 dB: a 48-pixel frame (1 pixel a dB) gives 24, 96
// gives 12, 144 (3 a dB) and 200 (4.17) give 6, 480 (10 a dB) gives 2, 700 (14.6 a dB) gives 1.
// Frequency labels at 1, 2 and 5 x 10^n Hz inside the range and at both of its ends.
TEST_F(GraphTest, TheAxesStepAndNameTheirRanges)
{
    AddBand(0, 1000, 0, 2, 1);
    const std::pair<int, float> steps[] = {{48, 24}, {96, 12}, {144, 6}, {200, 6}, {480, 2}, {700, 1}};
    for (auto [height, step] : steps)
    {
        const std::string xml = "<view class=\"ZFreqGraphClass\" name=\"graph\">"
                                "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"420\" height=\"800\"/>"
                                "<rect name=\"graphframe\" left=\"10\" top=\"20\" width=\"400\" height=\"" +
                                std::to_string(height) + "\"/></view>";
        auto graph = Bound(xml);
        EXPECT_EQ(graph->GainStep(), step) << height;
        // Rows as the curve's points: +24 dB on the frame's top, -24 on its bottom, 0 half way.
        EXPECT_EQ(graph->GainRow(24), 20) << height;
        EXPECT_EQ(graph->GainRow(-24), 20 + height) << height;
        EXPECT_EQ(graph->GainRow(0), 20 + height / 2) << height;
    }
    auto graph = Bound(kWideGraph);
    EXPECT_EQ(graph->LabelledFrequencies(),
              (std::vector<float>{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}));
    // Columns: 10 + trunc(400 log10(f / 20) / 3).
    EXPECT_EQ(graph->FrequencyColumn(20), 10);
    EXPECT_EQ(graph->FrequencyColumn(200), 143);
    EXPECT_EQ(graph->FrequencyColumn(20000), 410);
    const std::pair<float, const char*> hertz[] = {
        {20, "20"}, {500, "500"}, {1000, "1K"}, {1500, "1.5K"}, {8000, "8K"}, {20000, "20K"}};
    for (auto [f, text] : hertz)
        EXPECT_EQ(ZFreqGraph::FrequencyLabel(f), text) << f;
    const std::pair<float, const char*> decibels[] = {{24, "+24"}, {6, "+6"}, {0, "0"}, {-12, "-12"}, {1.5f, "+1.5"}};
    for (auto [g, text] : decibels)
        EXPECT_EQ(ZFreqGraph::GainLabel(g), text) << g;
}

TEST_F(GraphTest, PressesFindTheLowestBandWhoseHandleHoldsThemEdgesIncluded)
{
    AddBand(0, 2000, 6, 2, 1);
    AddBand(1, 2000, 6, 2, 1); // the same place: band 0 wins
    AddBand(2, 20, -24, 2, 1);
    auto graph = Bound(kWideGraph);
    EXPECT_EQ(graph->NumBands(), 4);
    EXPECT_EQ(graph->FindBand(ZPoint{269, 88}), 0);
    EXPECT_EQ(graph->FindBand(ZPoint{284, 103}), 0);
    EXPECT_EQ(graph->FindBand(ZPoint{268, 95}), -1);
    EXPECT_EQ(graph->FindBand(ZPoint{276, 104}), -1);
    EXPECT_EQ(graph->FindBand(ZPoint{10, 220}), 2);
    // Band 3 has no elements: its handle sits at the view's corner.
    EXPECT_EQ(Describe(graph->CalculateMarkerRect(3)), Describe(ZRect(0, 0, 15, 15)));
}

TEST_F(GraphTest, BandCountAndPlotFrequenciesComeFromXMLAndBandZero)
{
    AddBand(0, 1000, 0, 2, 1);
    auto four = Bound(kWideGraph);
    EXPECT_EQ(four->NumBands(), 4);
    ASSERT_EQ(four->NumPoints(), 240);
    // step = log10(1000) / 239 = 0.0125523 decade: 20, 20 * 10^0.0125523, 20 * 10^0.0251046.
    EXPECT_NEAR(four->PlotFrequencies()[0], 20.0f, 1e-4);
    EXPECT_NEAR(four->PlotFrequencies()[1], 20.5865f, 1e-3);
    EXPECT_NEAR(four->PlotFrequencies()[2], 21.1902f, 1e-3);
    EXPECT_NEAR(four->PlotFrequencies()[239], 20000.0f, 0.5);
    EXPECT_TRUE(four->XAxisLogarithmic());
    EXPECT_FLOAT_EQ(four->XAxisMin(), 20.0f);
    EXPECT_FLOAT_EQ(four->XAxisRange(), 19980.0f);
    EXPECT_FLOAT_EQ(four->YAxisMin(), -24.0f);
    EXPECT_FLOAT_EQ(four->YAxisRange(), 48.0f);

    std::string many = kWideGraph;
    many.replace(many.find(" name=\"graph\""), 0, " numberbands=\"12\"");
    auto ten = Bound(many);
    EXPECT_EQ(ten->NumBands(), 10);
    EXPECT_EQ(ten->NumPoints(), 600);
    EXPECT_EQ(ten->MarkerBitmap()->Width(), 150);
}

// Pressing the 2000 Hz, +6 dB handle at its centre (276, 95): t = (276 - 10) / 400 = 0.665, so
// f = 20 * 10^(0.665 * 3) = 1977.1 Hz, and t = (95 - 20) / 200 = 0.375, so G = 24 - 48 * 0.375 = 6 dB.
TEST_F(GraphTest, APressWritesTheHandleCentreAndADragIsHeldInTheRanges)
{
    Band band = AddBand(0, 2000, 6, 2, 1);
    auto graph = Bound(kWideGraph);
    graph->MouseDown(ZPoint{276, 95}, 1);
    EXPECT_EQ(graph->DragBand(), 0);
    EXPECT_FLOAT_EQ(band.gain->GetZFloat(), 6.0f);
    EXPECT_NEAR(band.freq->GetZFloat(), 1977.1f, 0.1);
    // Far outside the graph: the ranges' ends.
    graph->MouseMoved(ZPoint{900, -300}, 1);
    EXPECT_FLOAT_EQ(band.freq->GetZFloat(), 20000.0f);
    EXPECT_FLOAT_EQ(band.gain->GetZFloat(), 24.0f);
    graph->MouseUp(ZPoint{-900, 900}, 1);
    EXPECT_FLOAT_EQ(band.freq->GetZFloat(), 20.0f);
    EXPECT_FLOAT_EQ(band.gain->GetZFloat(), -24.0f);
    EXPECT_EQ(graph->DragBand(), -1);
    // Moves after the release change nothing; nor does a press beside every handle.
    graph->MouseMoved(ZPoint{200, 100}, 1);
    graph->MouseDown(ZPoint{200, 100}, 1);
    EXPECT_FLOAT_EQ(band.freq->GetZFloat(), 20.0f);
    EXPECT_EQ(graph->DragBand(), -1);
    EXPECT_FLOAT_EQ(band.q->GetZFloat(), 2.0f);
}

TEST_F(GraphTest, ADisabledBandFrequencyStartsNoDrag)
{
    Band band = AddBand(0, 2000, 6, 2, 1);
    auto graph = Bound(kWideGraph);
    band.freq->UIDisable(false);
    graph->MouseDown(ZPoint{270, 90}, 1);
    graph->MouseMoved(ZPoint{100, 100}, 1);
    graph->MouseUp(ZPoint{100, 100}, 1);
    EXPECT_FLOAT_EQ(band.freq->GetZFloat(), 2000.0f);
    EXPECT_FLOAT_EQ(band.gain->GetZFloat(), 6.0f);
}

// The curve at every plot point against the sum of the bands' prototypes. The low shelf at +24 dB
// with Q 2 has no real slope term ((A^2 + 1) / Q = 8.4 < (A - 1)^2 = 14.0 for A = 15.85): it is held
// at 0 as in the band filter, so the curve stays a number everywhere; at its own frequency a shelf
// gives half its gain whatever the slope, here 12 dB.
TEST_F(GraphTest, TheCurveSumsTheUnbypassedBandsPrototypes)
{
    struct BandSetting
    {
        float freq, gain, q;
        long type, bypass;
    };
    struct Case
    {
        const char* what;
        std::vector<BandSetting> bands;
    } cases[] = {
        {"peak +12 dB", {{632.456f, 12, 2, 1, 0}}},
        {"two peaks at one frequency", {{1000, 12, 1, 1, 0}, {1000, 12, 1, 1, 0}}},
        {"steep low shelf at +24 dB", {{500, 24, 2, 2, 0}}},
        {"steep high shelf at -24 dB", {{500, -24, 2, 3, 0}}},
        {"gentle shelves", {{150, 4, 0.8f, 2, 0}, {9000, -3, 0.8f, 3, 0}}},
        {"low and high pass", {{3200, 0, 0.9f, 4, 0}, {40, 0, 0.7f, 5, 0}}},
        {"thru, bypassed and out-of-range types add nothing", {{1000, 12, 2, 0, 0}, {1000, 12, 2, 1, 1}, {1000, 12, 2, 7, 0}}},
    };
    for (const Case& c : cases)
    {
        document.reset(new ZDocument(ReadXML("<doctype name=\"doc\"/>"), app.get()));
        for (size_t i = 0; i < c.bands.size(); i++)
        {
            const BandSetting& b = c.bands[i];
            Band added = AddBand(int(i), b.freq, b.gain, b.q, b.type > 5 ? 1 : b.type, b.bypass);
            if (b.type > 5)
            {
                added.type->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString("six")));
                added.type->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString("seven")));
                added.type->SetDiscrete(b.type, true, nullptr);
            }
        }
        auto graph = Bound(kWideGraph);
        const auto& f = graph->PlotFrequencies();
        const auto& v = graph->PlotValues();
        double worst = 0;
        for (size_t j = 0; j < f.size(); j++)
        {
            double expected = 0;
            for (const BandSetting& b : c.bands)
                if (b.bypass == 0 && b.type >= 1 && b.type <= 5)
                    expected += PrototypeDb(b.type, b.freq, b.gain, b.q, f[j]);
            ASSERT_TRUE(std::isfinite(v[j])) << c.what << " at " << f[j] << " Hz";
            worst = std::max(worst, std::fabs(v[j] - expected));
        }
        EXPECT_LT(worst, 0.05) << c.what;
    }
    // The closed forms at a band's own frequency: a peak gives its gain, a shelf half of it, a low
    // pass 20 log10(Q) (6.02 dB for Q 2).
    EXPECT_NEAR(PrototypeDb(1, 1000, 12, 2, 1000), 12.0, 1e-9);
    EXPECT_NEAR(PrototypeDb(2, 500, 24, 2, 500), 12.0, 1e-9);
    EXPECT_NEAR(PrototypeDb(4, 500, 9, 2, 500), 6.0206, 1e-4);
}

TEST_F(GraphTest, AllBandsBypassedLeaveTheCurveAtZero)
{
    for (int i = 0; i < 4; i++)
        AddBand(i, 100.0f * float(i + 1), 12, 2, 1, 1);
    auto graph = Bound(kWideGraph);
    for (float value : graph->PlotValues())
        ASSERT_EQ(value, 0.0f);
}

// Rebinding (a new or the same document) leaves the view a target of each band element once, and a
// destroyed graph is a target of none: a later change of a band then reaches no freed view.
TEST_F(GraphTest, TheGraphIsATargetOfEachBandElementOnceAndOfNoneOnceDestroyed)
{
    Band band = AddBand(0, 1000, 0, 2, 1);
    Open(WindowGraph(""));
    ZFreqGraph* graph = View<ZFreqGraph>("graph");
    ASSERT_NE(graph, nullptr);
    for (int again = 0; again < 3; again++)
    {
        auto changed = Message(ZDOCUMENTCHANGED);
        changed->AddObject("NewDocument", document);
        graph->HandleZMessage(changed);
        Settle();
    }
    for (const auto& e : {band.freq, band.gain, band.q, band.type, band.bypass})
        EXPECT_EQ(TargetEntries(e, graph), 1) << e->mName;
    EXPECT_EQ(graph->BoundElementCount(), 5);

    ASSERT_NO_FATAL_FAILURE(Destroy("graph"));
    for (const auto& e : {band.freq, band.gain, band.q, band.type, band.bypass})
        EXPECT_EQ(TargetEntries(e, graph), 0) << e->mName;
    band.gain->SetZFloat(6, false, nullptr);
    Settle();
}

// In the window: band 0 at 200 Hz and 0 dB sits at x = trunc(log10(10) / 3 * 260) = 86, y = 90 in the
// graph rectangle (20, 10, 280, 190), centre (106, 100). Dragging it to (150, 55): t = 130 / 260 = 0.5,
// f = 20 * 10^1.5 = 632.46 Hz; t = 45 / 180 = 0.25, G = 24 - 12 = 12 dB. The host hears one edit of
// the gain (parameter 1) and of the frequency (parameter 0) around the whole drag, the value written
// at the release included.
TEST_F(GraphTest, ADragInTheWindowIsOneEditOfFrequencyAndGainForTheHost)
{
    Band band = AddBand(0, 200, 0, 2, 1);
    Open(WindowGraph("<bitmap type=\"graphmarkerson\" id=\"Markers150x15.png\"/>"));
    Press(106, 100);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 1", "begin 0"}));
    MoveTo(130, 70);
    MoveTo(150, 55);
    Release(150, 55);
    EXPECT_FLOAT_EQ(band.gain->GetZFloat(), 12.0f);
    EXPECT_NEAR(band.freq->GetZFloat(), 632.46f, 0.05);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 1", "begin 0", "end 1", "end 0"}));
    const auto values = host->Calls("value");
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), "value 0 632.456");
    EXPECT_NE(std::find(values.begin(), values.end(), "value 1 12"), values.end());
    // Every value, the one written at the release included, reaches the host inside the edits.
    ASSERT_GE(host->mCalls.size(), 2u);
    EXPECT_EQ(host->mCalls[host->mCalls.size() - 2], "end 1");
    EXPECT_EQ(host->mCalls.back(), "end 0");

    // The wheel over the handle, now centred at (150, 55): 8 steps double Q, as one edit of parameter 2.
    host->Clear();
    WheelAt(150, 55, 8);
    EXPECT_NEAR(band.q->GetZFloat(), 4.0f, 1e-5);
    EXPECT_EQ(host->mCalls, (std::vector<std::string>{"begin 2", "value 2 4", "end 2"}));
    // Beside every handle the wheel changes nothing.
    WheelAt(250, 170, 8);
    EXPECT_NEAR(band.q->GetZFloat(), 4.0f, 1e-5);
}


class GraphPicture : public GraphTest
{
protected:
    // The first row from the top (or from the bottom) in column x, inside the graph rectangle, whose
    // pixel is the red outline; -1 when there is none.
    long RedRow(int x, bool fromTop)
    {
        for (int k = 0; k <= 180; k++)
        {
            const int y = fromTop ? 10 + k : 189 - k;
            const auto p = Pixel(x, y);
            if (p.r > 150 && p.g < 100 && p.b < 100)
                return y;
        }
        return -1;
    }
};

// A +12 dB peak at 632.46 Hz, the middle of the 260-pixel log axis: x = 20 + 130 = 150, and the curve
// reaches its gain there, at y = trunc(180 * (1 - 36 / 48) + 10) = 55. Set to -12 dB from the host,
// the curve dips to y = trunc(180 * (1 - 12 / 48) + 10) = 145 and is redrawn without any input.
TEST_F(GraphPicture, TheDrawnCurvePassesThroughTheBandGainAtItsFrequency)
{
    Band band = AddBand(0, 632.456f, 12, 2, 1);
    Open(WindowGraph(""));
    EXPECT_NEAR(RedRow(150, true), 55, 2);
    // Far from the band the curve lies on the 0 dB row, y0 = trunc(180 * 0.5 + 10) = 100.
    EXPECT_NEAR(RedRow(25, true), 100, 2);

    band.gain->SetZFloat(-12, false, app.get());
    Settle();
    EXPECT_NEAR(RedRow(150, false), 145, 2);
    EXPECT_NEAR(RedRow(25, true), 100, 2);
}

} // namespace
