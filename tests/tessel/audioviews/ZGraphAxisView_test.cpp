// The graph with axes in a headless window: the graph frame, colours and axis styles read from XML,
// tick positions and label texts of linear, minutes and logarithmic axes against hand-computed
// values, the cached background and axis bitmaps, and ranges that would divide by zero.
// Labels are measured by the test graph at 6 pixels a character and 10 pixels high.

#include "tests/tessel/audioviews/graph_spectrogram_test_support.h"

#include "tessel/drawing/ZBitmap.h"

#include <functional>

using namespace orvel;
using namespace graph_spectrogram_test;

namespace
{

// A 300 x 200 graph over the window with the given attributes and children.
std::string GraphXML(const std::string& attributes, const std::string& children)
{
    return "<view class=\"TestGraphClass\" name=\"graph\" " + attributes +
           "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"300\" height=\"200\"/>" + children + "</view>";
}

// The frame of most cases: L 40, T 10, R 290, B 160.
const char* const kFrame = "<rect name=\"graphframe\" left=\"40\" top=\"10\" width=\"250\" height=\"150\"/>";

class GraphWindow : public AudioViewWindow
{
protected:
    void OpenGraph(const std::string& attributes, const std::string& children)
    {
        Open(GraphXML(attributes, children));
        graph = View<TestGraph>("graph");
        ASSERT_NE(graph, nullptr);
    }
    // The labels of a fresh drawing of the axes.
    void Redraw()
    {
        graph->Reset();
        Settle();
    }
    static std::vector<std::string> Texts(const std::vector<Label>& labels)
    {
        std::vector<std::string> out;
        for (const Label& l : labels)
            out.push_back(l.text);
        return out;
    }
    static std::vector<long> Positions(const std::vector<Label>& labels)
    {
        std::vector<long> out;
        for (const Label& l : labels)
            out.push_back(l.position);
        return out;
    }
    TestGraph* graph = nullptr;
};

TEST_F(GraphWindow, ReadsItsFrameColoursAndStylesFromXML)
{
    // Two graph frames: the second wins. A style that differs from "logarithmic" only in case is linear.
    OpenGraph("xaxisstyle=\"Logarithmic\" yaxisstyle=\"minutes\" xaxisnumticks=\"7\" yaxisdecimalplaces=\"3\"",
              "<rect name=\"graphframe\" left=\"1\" top=\"2\" width=\"3\" height=\"4\"/>"
              "<rect name=\"graphframe\" left=\"30\" top=\"5\" width=\"200\" height=\"120\"/>"
              "<color name=\"gradstartcolor\" red=\"10\" green=\"20\" blue=\"30\"/>"
              "<color name=\"gradendcolor\" red=\"40\" alpha=\"50\"/>");
    EXPECT_EQ(graph->GetGraphRect(), ZRect(30, 5, 230, 125));
    EXPECT_FALSE(graph->XAxisLogarithmic());
    EXPECT_FALSE(graph->XAxisMinutes());
    EXPECT_TRUE(graph->YAxisMinutes());
    EXPECT_FALSE(graph->YAxisLogarithmic());
    EXPECT_EQ(graph->XAxisNumTicks(), 7);
    EXPECT_EQ(graph->YAxisNumTicks(), 5) << "absent: the default";
    EXPECT_EQ(graph->XAxisDecimalPlaces(), 2);
    EXPECT_EQ(graph->YAxisDecimalPlaces(), 3);
    EXPECT_EQ(graph->GradientStartColor(), ZColor(10, 20, 30, 255));
    EXPECT_EQ(graph->GradientEndColor(), ZColor(40, 255, 255, 50)) << "absent channels read 255";
    // The starting ranges, and the scroll offset before any ScrollTo whatever the bounds.
    EXPECT_FLOAT_EQ(graph->XAxisRange(), -10.0f);
    EXPECT_FLOAT_EQ(graph->YAxisRange(), 1.0f);
    EXPECT_EQ(graph->ScrollOffset(), (ZPoint{0, 0}));
    EXPECT_EQ(Thrown([&] { graph->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { graph->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
}

TEST_F(GraphWindow, LinearAndMinutesAxesPlaceTicksAndLabels)
{
    OpenGraph("", kFrame);
    // Frame 250 x 150. x: 4 ticks, step 250 / 5 = 50, at 40 + 50k. y: 5 ticks, step 150 / 6 = 25,
    // at 10 + 25k.
    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::vector<long> xPositions;
        std::vector<std::string> xTexts;
        std::vector<long> yPositions;
        std::vector<std::string> yTexts;
    } cases[] = {
        // The defaults: x from 0 - 10 at the left to 0 at the right, tick i showing -10 (4 - i) / 5.
        {"defaults, y -24 .. 24",
         [&] {
             graph->SetYAxisMin(-24);
             graph->SetYAxisRange(48);
         },
         {90, 140, 190, 240},
         {"-8.00", "-6.00", "-4.00", "-2.00"},
         {35, 60, 85, 110, 135},
         // -24 + 48 (5 - i) / 6, no decimals.
         {"16", "8", "0", "-8", "-16"}},
        // A negative y range keeps the larger values at the top: 24 + (-48 - (-48)(5 - i)/6).
        {"negative y range",
         [&] {
             graph->SetYAxisMin(24);
             graph->SetYAxisRange(-48);
         },
         {90, 140, 190, 240},
         {"-8.00", "-6.00", "-4.00", "-2.00"},
         {35, 60, 85, 110, 135},
         {"16", "8", "0", "-8", "-16"}},
        // x from 100 to 600: 100 + 500 (4 - i) / 5.
        {"x 100 .. 600",
         [&] {
             graph->SetXAxisMin(100);
             graph->SetXAxisRange(500);
         },
         {90, 140, 190, 240},
         {"500.00", "400.00", "300.00", "200.00"},
         {35, 60, 85, 110, 135},
         {"16", "8", "0", "-8", "-16"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.set();
        Redraw();
        EXPECT_EQ(Positions(graph->xLabels), c.xPositions);
        EXPECT_EQ(Texts(graph->xLabels), c.xTexts);
        EXPECT_EQ(Positions(graph->yLabels), c.yPositions);
        EXPECT_EQ(Texts(graph->yLabels), c.yTexts);
    }
    // Label boxes: an x label of w = 6 x 6 + 4 = 40 centred below its tick from B; a y label ending at
    // the tick's left end (L - 5) with its bottom on the tick.
    ASSERT_EQ(graph->xLabels.size(), 4u);
    EXPECT_EQ(graph->xLabels[0].rect, ZRect(70, 160, 110, 170));
    EXPECT_EQ(graph->yLabels[0].rect, ZRect(0, 25, 35, 35));
}

TEST_F(GraphWindow, MinutesAxesReadMinutesAndSeconds)
{
    OpenGraph("xaxisstyle=\"minutes\" yaxisstyle=\"minutes\"", kFrame);
    graph->SetXAxisMin(0);
    graph->SetXAxisRange(600);
    graph->SetYAxisMin(0);
    graph->SetYAxisRange(12);
    Redraw();
    // x: 600 (4 - i) / 5 seconds as minutes and zero-padded seconds.
    EXPECT_EQ(Texts(graph->xLabels), (std::vector<std::string>{"8:00", "6:00", "4:00", "2:00"}));
    // y: 12 (5 - i) / 6 minutes, the seconds not padded.
    EXPECT_EQ(Texts(graph->yLabels), (std::vector<std::string>{"10:0", "8:0", "6:0", "4:0", "2:0"}));

    // At vertical scale 2 ten ticks are placed (step 150 / 11 = 13, at 10 + 26k) but valued with the
    // unscaled count of 5.
    graph->SetYAxisRange(15);
    graph->SetVerticalScale(2.0f);
    Redraw();
    ASSERT_EQ(graph->yLabels.size(), 10u);
    EXPECT_EQ(graph->yLabels[1].position, 10 + 52);
    // 15 x 5 / 6 = 12.5 minutes, then 10.0.
    EXPECT_EQ(graph->yLabels[0].text, "12:30");
    EXPECT_EQ(graph->yLabels[1].text, "10:0");
}

TEST_F(GraphWindow, ScaleAndScrollMoveTheXTicks)
{
    OpenGraph("", kFrame);
    // Scale 2: 8 ticks, step 250 / 9 = 27, at 40 + trunc(2 x 27 x k) = 40 + 54k; those right of 290
    // go with their labels. Labels use n = 8: -10 (8 - i) / 9.
    graph->SetHorizontalScale(2.0f);
    Redraw();
    EXPECT_EQ(Positions(graph->xLabels), (std::vector<long>{94, 148, 202, 256}));
    EXPECT_EQ(Texts(graph->xLabels), (std::vector<std::string>{"-8.89", "-7.78", "-6.67", "-5.56"}));
    // Scrolled by 30: everything 60 to the left; 34 falls left of L.
    graph->ScrollTo(30, 0);
    EXPECT_EQ(graph->ScrollOffset(), (ZPoint{30, 0}));
    Redraw();
    EXPECT_EQ(Positions(graph->xLabels), (std::vector<long>{88, 142, 196, 250}));
    EXPECT_EQ(graph->xLabels[0].text, "-7.78");
}

TEST_F(GraphWindow, LogarithmicXAxisFrom20To20000)
{
    // 300 pixels over 3 decades: 100 pixels a decade, a tick at trunc(100 log10(f / 20)) from L.
    OpenGraph("xaxisstyle=\"logarithmic\"",
              "<rect name=\"graphframe\" left=\"0\" top=\"10\" width=\"300\" height=\"150\"/>");
    graph->SetXAxisMin(20);
    graph->SetXAxisRange(19980);
    Redraw();
    // A label is tried when its start is right of the last label box's right edge (start + 6 per
    // character + 10): 20 at 0 (its label moved to 2, box to 24), 30 at 17 and 50..60 skipped, 70 at 54
    // (box to 76), 100 at 69 skipped, 200 at 100 (to 128), 400 at 130 (to 158), 800 at 160 (to 188),
    // 1K at 169 skipped, 2K at 200 (to 222), 4K at 230 (to 252), 7K at 254 (to 276), 20K at 300.
    EXPECT_EQ(Positions(graph->xLabels), (std::vector<long>{2, 30, 54, 100, 130, 160, 200, 230, 254, 300}));
    EXPECT_EQ(Texts(graph->xLabels),
              (std::vector<std::string>{"20", "40", "70", "200", "400", "800", "2K", "4K", "7K", "20K"}));
    // The 20K box would end at 300 + 18 + 10 = 328, right of R: returned, not drawn.
    EXPECT_EQ(graph->xLabels.back().rect, ZRect(300, 163, 328, 173));
    EXPECT_EQ(graph->xLabels[0].rect, ZRect(2, 163, 24, 173));
}

TEST_F(GraphWindow, LogarithmicYAxisLabelsOnlyDecadesBelow200Pixels)
{
    OpenGraph("yaxisstyle=\"logarithmic\"",
              "<rect name=\"graphframe\" left=\"40\" top=\"0\" width=\"250\" height=\"199\"/>");
    graph->SetYAxisMin(20);
    graph->SetYAxisRange(19980);
    Redraw();
    std::vector<Label> shown;
    for (const Label& l : graph->yLabels)
        if (!l.text.empty())
            shown.push_back(l);
    // Distances above B: trunc(log10(f / 20) / 3 x 199): 100 -> 46, 1000 -> 112, 10000 -> 179.
    EXPECT_EQ(Texts(shown), (std::vector<std::string>{"100", "1K", "10K"}));
    EXPECT_EQ(Positions(shown), (std::vector<long>{46, 112, 179}));
    // The label hangs below its line and ends 3 pixels left of L: w = 3 x 6 + 10 = 28.
    EXPECT_EQ(shown[0].rect, ZRect(40 - 28 + 7, 199 - 46, 47, 199 - 46 + 10));
    // Labels are asked for mantissas 1 to 5 only; the one at the minimum (20) is empty.
    ASSERT_FALSE(graph->yLabels.empty());
    EXPECT_EQ(graph->yLabels[0].position, 0);
    EXPECT_EQ(graph->yLabels[0].text, "");
    EXPECT_EQ(graph->yLabels.size(), 4u + 5u + 5u + 2u) << "20..50, 100..500, 1K..5K, 10K and 20K";
}

TEST_F(GraphWindow, RangesThatWouldDivideByZeroDrawNoTicks)
{
    // Empty and negative ranges, a minimum of 0 on logarithmic axes, no ticks at all, a single tick
    // and a frame of no size: no tick that cannot be placed is drawn, and nothing divides by zero.
    struct Case
    {
        const char* xml;
        const char* frame;
        float xMin, xRange, yMin, yRange;
        size_t xLabels, yLabels;
    } cases[] = {
        {"xaxisstyle=\"logarithmic\" yaxisstyle=\"logarithmic\"", kFrame, 0, 1000, 0, 1000, 0, 0},
        {"xaxisstyle=\"logarithmic\" yaxisstyle=\"logarithmic\"", kFrame, 20, 0, 20, -5, 0, 0},
        {"xaxisnumticks=\"0\" yaxisnumticks=\"-1\"", kFrame, 0, 0, 0, 0, 0, 0},
        // One tick each: step (R - L) / 2; the empty range labels every tick with the minimum.
        {"xaxisnumticks=\"1\" yaxisnumticks=\"1\"", kFrame, 5, 0, 5, 0, 1, 1},
        // Every tick of an empty frame falls on its one column and row.
        {"", "<rect name=\"graphframe\" left=\"40\" top=\"10\" width=\"0\" height=\"0\"/>", 0, 1, 0, 1, 4, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        TearDown();
        SetUp();
        OpenGraph(c.xml, c.frame);
        graph->SetXAxisMin(c.xMin);
        graph->SetXAxisRange(c.xRange);
        graph->SetYAxisMin(c.yMin);
        graph->SetYAxisRange(c.yRange);
        Redraw();
        EXPECT_GT(graph->draws, 0);
        EXPECT_EQ(graph->xLabels.size(), c.xLabels);
        EXPECT_EQ(graph->yLabels.size(), c.yLabels);
        EXPECT_TRUE(graph->AxisBitmap());
    }
    EXPECT_FALSE(graph->BackgroundBitmap()) << "an empty frame has no background";
}

TEST_F(GraphWindow, OneTickSitsHalfWay)
{
    OpenGraph("xaxisnumticks=\"1\" yaxisnumticks=\"1\"", kFrame);
    graph->SetXAxisMin(5);
    graph->SetXAxisRange(0);
    Redraw();
    // x: 40 + 250 / 2 = 165, labelled 5 + 0; y: 10 + 150 / 2 = 85.
    ASSERT_EQ(graph->xLabels.size(), 1u);
    EXPECT_EQ(graph->xLabels[0].position, 165);
    EXPECT_EQ(graph->xLabels[0].text, "5.00");
    ASSERT_EQ(graph->yLabels.size(), 1u);
    EXPECT_EQ(graph->yLabels[0].position, 85);
}

TEST_F(GraphWindow, BackgroundIsRenderedOnceAndShowsItsColours)
{
    // Opaque black by default: a plain black frame, no sheen or highlight.
    OpenGraph("", kFrame);
    EXPECT_TRUE(Is(Pixel(165, 100), 0, 0, 0));
    EXPECT_TRUE(Is(Pixel(41 + 3, 14), 0, 0, 0)) << "no highlight near the top";
    boost::shared_ptr<ZBitmap> background = graph->BackgroundBitmap();
    boost::shared_ptr<ZBitmap> axes = graph->AxisBitmap();
    ASSERT_TRUE(background);
    ASSERT_TRUE(axes);
    EXPECT_EQ(background->Width(), 250);
    EXPECT_EQ(background->Height(), 150);
    EXPECT_EQ(axes->Width(), 300);
    // A new minimum drops only the axis bitmap; redrawing keeps the background.
    graph->SetXAxisMin(3);
    EXPECT_FALSE(graph->AxisBitmap());
    Settle();
    EXPECT_EQ(graph->BackgroundBitmap(), background);
    EXPECT_TRUE(graph->AxisBitmap());
    EXPECT_NE(graph->AxisBitmap(), axes);
    // The y tick marks left of the frame: a row of grey 141 at the first tick (35; the drawing layer may
    // put a line on integer coordinates into the row above), 190 one row lower.
    const int row = Is(Pixel(37, 35), 141, 141, 141) ? 35 : 34;
    EXPECT_TRUE(Is(Pixel(37, row), 141, 141, 141));
    EXPECT_TRUE(Is(Pixel(37, row + 1), 190, 190, 190));
}

TEST_F(GraphWindow, GradientRunsFromStartColourAtTheBottomToEndColourAtTheTop)
{
    OpenGraph("", std::string(kFrame) + "<color name=\"gradstartcolor\" red=\"0\" green=\"0\" blue=\"255\"/>"
                                        "<color name=\"gradendcolor\" red=\"255\" green=\"0\" blue=\"0\"/>");
    // Near the bottom (row 158 of 10..160) blue dominates, near the top (below the highlight, row 40)
    // red does; the sheen only adds a little white.
    const platform::graphics::Pixel bottom = Pixel(280, 158);
    const platform::graphics::Pixel top = Pixel(280, 40);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 60);
    EXPECT_GT(top.r, 150);
    EXPECT_LT(top.b, 120);
}

} // namespace
