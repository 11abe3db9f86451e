// The graph view: its XML, value positions, the grid (ticks, dots) and the data, read back from a
// white port after drawing the view directly (no window). One pass leaves unpainted pixels at the
// veil's 255 * (1 - 100 / 255) = 155 and the black axis colour at 0.

#include "tessel/views/ZGraphView.h"

#include "tests/tessel/drawing/drawing_test_support.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orvel;
using orvel::testing::Canvas;

namespace
{

boost::shared_ptr<ZXMLElement> ReadXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

// A 104 x 54 graph view: once attached its plot rectangle is (4, 4, 104, 54).
std::string GraphXML(const std::string& attrs, const std::string& xaxis, const std::string& yaxis)
{
    return "<view class=\"ZGraphTest\" name=\"graph\" " + attrs +
           "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"104\" height=\"54\"/>"
           "<Xaxis " + xaxis + "/><Yaxis " + yaxis + "/>"
           "<plotcolor red=\"255\" green=\"0\" blue=\"0\"/><fillcolor red=\"0\" green=\"0\" blue=\"255\"/></view>";
}

struct Graph
{
    explicit Graph(const std::string& xml, int16_t width = 110, int16_t height = 60) : canvas(width, height)
    {
        view.reset(new ZGraphView(ReadXML(xml), nullptr));
        view->SetDrawingContext(canvas.dc);
        view->AttachedToWindow();
    }
    // A drawing pass: the window's content is painted white first, as the view's background would be.
    void Pass()
    {
        canvas.Begin();
        canvas.dc->SetBrushColor(ZColor{255, 255, 255, 255});
        canvas.dc->FillRect(canvas.dc->Bounds());
        view->Draw(ZRect());
        canvas.End();
    }
    int Level(int x, int y) const { return canvas.At(x, y).r; }
    bool Dark(int x, int y) const { return canvas.At(x, y).r < 60 && canvas.At(x, y).g < 60; }

    Canvas canvas;
    boost::shared_ptr<ZGraphView> view;
};

TEST(ZGraphView, ReadsItsVocabulary)
{
    Graph g(GraphXML("ticklength=\"3\" plottype=\"1\"", "min=\"0\" max=\"10\" divs=\"5.7\" grid=\"true\"",
                     "min=\"10\" max=\"1000\" log=\"true\""));
    EXPECT_EQ(g.view->TickLength(), 3);
    EXPECT_EQ(g.view->PlotType(), 1);
    EXPECT_EQ(g.view->HorizontalAxis().mMaximum, 10.0f);
    EXPECT_EQ(g.view->HorizontalAxis().mDivisions, 5);
    EXPECT_TRUE(g.view->HorizontalAxis().mGrid);
    EXPECT_FALSE(g.view->HorizontalAxis().mLogarithmic);
    EXPECT_TRUE(g.view->VerticalAxis().mLogarithmic);
    EXPECT_EQ(g.view->PlotColor(), (ZColor{255, 0, 0, 255}));
    EXPECT_EQ(g.view->FillColor(), (ZColor{0, 0, 255, 255}));
    EXPECT_EQ(g.view->PlotRect(), ZRect(4, 4, 104, 54));

    Graph plain(GraphXML("", "", ""));
    EXPECT_EQ(plain.view->TickLength(), -1);
    EXPECT_EQ(plain.view->PlotType(), -1);
    EXPECT_EQ(plain.view->HorizontalAxis().mDivisions, 0);

    for (const char* missing : {"Xaxis", "Yaxis", "plotcolor", "fillcolor"})
    {
        std::string xml = GraphXML("", "", "");
        const size_t at = xml.find("<" + std::string(missing));
        xml.erase(at, xml.find("/>", at) + 2 - at);
        EXPECT_THROW(ZGraphView(ReadXML(xml), nullptr), ZException) << missing;
    }
}

// Linear 0..10 across 4..104: 5 is at 54. Logarithmic 10..1000 over top 4, bottom 304: 100 is at
// 4 + 300 * (1 - log10(10) / log10(100)) = 154.
TEST(ZGraphView, ValuePositions)
{
    Graph g(GraphXML("", "min=\"0\" max=\"10\"", "min=\"10\" max=\"1000\" log=\"true\""));
    g.view->SetInsetRect(ZRect(4, 4, 104, 304));
    float x = 0;
    double y = 0;
    ASSERT_TRUE(g.view->HorizontalPosition(5, &x));
    EXPECT_FLOAT_EQ(x, 54);
    ASSERT_TRUE(g.view->VerticalPosition(100, &y));
    EXPECT_NEAR(y, 154, 1e-3);

    // A logarithmic axis from 0 is placed linearly: 50 of 0..100 over 4..304 is at 154. A linear
    // axis with no extent places nothing.
    g.view->SetAxes(ZGraphAxis(5, 5, 0, false, false), ZGraphAxis(0, 100, 0, false, true), kPlotLine);
    ASSERT_TRUE(g.view->VerticalPosition(50, &y));
    EXPECT_NEAR(y, 154, 1e-3);
    EXPECT_FALSE(g.view->HorizontalPosition(5, &x));
}

// Tick length 3, both axes linear with 5 divisions: vertical ticks at y = 54, 44, ... 4 from x = 4
// to 7 (width 2: rows y - 1 and y, columns 4..6); horizontal ticks at x = 4, 24, ... 104 from y = 54
// up to 51. With the vertical axis's grid, the dashes of row 44 are at x = 10, 13, 16, ...
TEST(ZGraphView, TicksAndGridDots)
{
    Graph g(GraphXML("ticklength=\"3\"", "min=\"0\" max=\"10\" divs=\"5\"",
                     "min=\"0\" max=\"10\" divs=\"5\" grid=\"true\""));
    g.Pass();
    EXPECT_TRUE(g.view->GridDrawn());
    for (int y : {44, 34, 24, 14})
    {
        EXPECT_TRUE(g.Dark(6, y - 1)) << y;
        EXPECT_TRUE(g.Dark(6, y)) << y;
        EXPECT_FALSE(g.Dark(6, y - 3)) << y;
        EXPECT_FALSE(g.Dark(8, y - 1)) << y;
    }
    for (int x : {24, 44, 64, 84})
    {
        EXPECT_TRUE(g.Dark(x, 52)) << x;
        EXPECT_FALSE(g.Dark(x, 49)) << x;
    }
    for (int x = 10; x < 100; x += 3)
    {
        EXPECT_TRUE(g.Dark(x, 44)) << x;
        EXPECT_FALSE(g.Dark(x + 1, 44)) << x;
    }
    EXPECT_FALSE(g.Dark(9, 44));
    EXPECT_EQ(g.Level(50, 20), 155); // the veil over white
}

// A tick length of 0 or -1 with grids on would loop forever over the dots: the ticks are drawn and
// the dots left out.
TEST(ZGraphView, NonPositiveTickLengthDrawsNoDots)
{
    for (const char* tick : {"0", "-1"})
    {
        Graph g(GraphXML(std::string("ticklength=\"") + tick + "\"",
                         "min=\"0\" max=\"10\" divs=\"5\" grid=\"true\"",
                         "min=\"0\" max=\"10\" divs=\"5\" grid=\"true\""));
        g.Pass();
        EXPECT_TRUE(g.view->GridDrawn()) << tick;
        EXPECT_TRUE(g.Dark(3, 30)) << tick; // the vertical axis line
        EXPECT_FALSE(g.Dark(40, 44)) << tick;
    }
}

// Without "divs" a linear axis has one mark, at its start, instead of a division by zero.
TEST(ZGraphView, NoDivisionsMarksOnlyTheStart)
{
    Graph g(GraphXML("ticklength=\"3\"", "min=\"0\" max=\"10\"", "min=\"0\" max=\"10\" grid=\"true\""));
    g.Pass();
    EXPECT_TRUE(g.Dark(6, 53));                       // the tick at the bottom
    for (int y = 5; y < 50; ++y)
        EXPECT_FALSE(g.Dark(20, y)) << y;             // no dotted row above it
}

// A logarithmic axis from 20 to 500 marks 20 .. 90, 100 .. 500; from 1 to 10 only 10. Over 4..104,
// 20..500 puts 100 at 4 + 100 * log10(5) / log10(25) = 54 and 1..10 puts 10 at 104.
TEST(ZGraphView, LogarithmicMarks)
{
    Graph g(GraphXML("ticklength=\"3\"", "min=\"20\" max=\"500\" log=\"true\"", "min=\"1\" max=\"10\" log=\"true\""));
    g.Pass();
    EXPECT_TRUE(g.Dark(53, 52) || g.Dark(54, 52)); // 100
    EXPECT_TRUE(g.Dark(24, 52) || g.Dark(25, 52)); // 40 at 4 + 100 * log10(2) / log10(25) = 25.5
    EXPECT_FALSE(g.Dark(45, 52));
    EXPECT_TRUE(g.Dark(6, 4)); // 10 at the top of the vertical axis
    EXPECT_FALSE(g.Dark(6, 30));
}

// The grid bitmap made at a second attach is empty: the grid must be painted again.
TEST(ZGraphView, GridSurvivesDetachAndReattach)
{
    Graph g(GraphXML("ticklength=\"3\"", "min=\"0\" max=\"10\" divs=\"5\"", "min=\"0\" max=\"10\" divs=\"5\""));
    g.Pass();
    ASSERT_TRUE(g.Dark(6, 43));
    g.view->AttachedToWindow();
    EXPECT_FALSE(g.view->GridDrawn());
    g.Pass();
    EXPECT_TRUE(g.Dark(6, 43));
}

// Points at y = 5 on linear 0..10 axes: a red line along y = 4 + 50 * 0.5 = 29, width 1, half over
// rows 28 and 29: the veil's premultiplied (0, 0, 0, 100) under half red gives (127, 0, 0, 177),
// over white r = 127 + 78 = 205, g = 78. New points at y = 2.5 (4 + 50 * 0.75 = 41.5, rounded down to 41) and a second pass put one more
// veil over the old line: (77, 0, 0, 208), over white r = 124, g = 47, still red but dimmer. The new
// line lies over two veils (alpha 161): half red gives (127, 0, 0, 208), over white r = 175.
TEST(ZGraphView, LinePlotFadesUnderLaterVeils)
{
    Graph g(GraphXML("plottype=\"0\"", "min=\"0\" max=\"10\"", "min=\"0\" max=\"10\""));
    const float x[] = {0, 10}, y[] = {5, 5};
    EXPECT_EQ(g.view->Plot(x, y, 2), 0);
    g.Pass();
    auto first = g.canvas.At(54, 29);
    EXPECT_TRUE(orvel::testing::Near(first.r, 205, 3) && orvel::testing::Near(first.g, 78, 3))
        << int(first.r) << "," << int(first.g);
    const float lowY[] = {2.5f, 2.5f};
    g.view->Plot(x, lowY, 2);
    g.Pass();
    auto faded = g.canvas.At(54, 29);
    auto fresh = g.canvas.At(54, 41);
    EXPECT_TRUE(orvel::testing::Near(faded.r, 124, 4) && orvel::testing::Near(faded.g, 47, 4))
        << int(faded.r) << "," << int(faded.g);
    EXPECT_TRUE(orvel::testing::Near(fresh.r, 175, 4) && orvel::testing::Near(fresh.g, 47, 4))
        << int(fresh.r) << "," << int(fresh.g);
}

// Vertical axis -1 .. 1: the zero line lies halfway, at 4 + 50 / 2 = 29; the area between it and the
// points at 1 is filled blue.
TEST(ZGraphView, FilledPlotOverTheZeroLine)
{
    Graph g(GraphXML("plottype=\"1\"", "min=\"0\" max=\"10\"", "min=\"-1\" max=\"1\""));
    const float x[] = {0, 10}, y[] = {1, 1};
    g.view->Plot(x, y, 2);
    g.Pass();
    auto zero = g.canvas.At(80, 29); // the black zero line, half under the red outline
    EXPECT_LT(zero.g, 30);
    EXPECT_LT(zero.b, 30);
    auto inside = g.canvas.At(50, 15);
    EXPECT_LT(inside.r, 60);
    EXPECT_GT(inside.b, 200);
    EXPECT_EQ(g.Level(50, 40), 155); // below the zero line: nothing
}

TEST(ZGraphView, PlotArraysGrowAndAreReused)
{
    Graph g(GraphXML("", "min=\"0\" max=\"10\"", "min=\"0\" max=\"10\""));
    std::vector<float> values(200, 1.0f);
    g.view->Plot(values.data(), values.data(), 200);
    EXPECT_EQ(g.view->PointCapacity(), 200u);
    g.view->Plot(values.data(), values.data(), 129);
    EXPECT_EQ(g.view->PointCapacity(), 200u);
    EXPECT_EQ(g.view->PointCount(), 129u);
    g.view->Plot(nullptr, nullptr, 0);
    EXPECT_EQ(g.view->PointCount(), 0u);
    EXPECT_EQ(g.view->PointCapacity(), 200u);
}

// Without a plot type only the veil and the grid are drawn; before attaching nothing is drawn.
TEST(ZGraphView, NoPlotTypeAndNotAttached)
{
    Graph g(GraphXML("", "min=\"0\" max=\"10\"", "min=\"0\" max=\"10\""));
    const float x[] = {0, 10}, y[] = {0, 10};
    g.view->Plot(x, y, 2);
    g.Pass();
    EXPECT_EQ(g.Level(54, 29), 155);

    Canvas c;
    ZGraphView detached(ReadXML(GraphXML("", "", "")), nullptr);
    detached.SetDrawingContext(c.dc);
    c.Begin();
    detached.Draw(ZRect());
    c.End();
    EXPECT_TRUE(c.IsWhite(50, 50));
}

} // namespace
