// The progress bar, the buffer plot, the bevel box, the divider and the two area backgrounds, built
// from XML and drawn into an offscreen canvas whose pixels are read back. On this drawing layer a
// one-pixel line along y = k (or x = k) covers pixel row (column) k - 1; expected colours are worked
// out by hand beside each case.

#include "tests/tessel/meters/level_meter_test_support.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/meters/ZAreaBackgrounds.h"
#include "tessel/meters/ZBevelView.h"
#include "tessel/meters/ZBufferView.h"
#include "tessel/meters/ZProgressBar.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace orvel;
using namespace level_meter_test;

namespace
{

std::string Bounds(int width, int height)
{
    return "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\"/>";
}

class Decoration : public ::testing::Test
{
protected:
    template <typename T> boost::shared_ptr<T> Make(const std::string& xml)
    {
        return boost::shared_ptr<T>(new T(ReadXML(xml), &app));
    }
    MeterApp app;
};

// ---- Progress bar ----

// sideoffset 4, offset 2, height 6 in a 100-pixel view: the bar spans x 4..96, y 2..8, the range is
// 92, and at 0.5 of 0..1 the done part ends at 4 + 92 * 0.5 = 50.
TEST_F(Decoration, ProgressBarShowsTheValueInItsRange)
{
    auto bar = Make<ZProgressBar>("<view class=\"ZProgressBarClass\" name=\"p\" sideoffset=\"4\" offset=\"2\" "
                                  "height=\"6\">" + Bounds(100, 20) +
                                  "<color type=\"done\" red=\"255\" green=\"0\" blue=\"0\"/>"
                                  "<color type=\"todo\" red=\"0\" green=\"0\" blue=\"255\"/>"
                                  "<color type=\"other\" red=\"1\" green=\"1\" blue=\"1\"/></view>");
    EXPECT_EQ(bar->ProgressRange(), 92);
    auto value = FloatElement("value", 0, 1, 0.5f, &app);
    bar->SetTarget(value);
    EXPECT_EQ(bar->DoneEdge(), 50);
    Drawn d(bar, 120, 30);
    d.Pass();
    EXPECT_TRUE(d.Is(4, 2, 255, 0, 0)) << d.Describe(4, 2);
    EXPECT_TRUE(d.Is(49, 7, 255, 0, 0)) << d.Describe(49, 7);
    EXPECT_TRUE(d.Is(50, 5, 0, 0, 255)) << d.Describe(50, 5);
    EXPECT_TRUE(d.Is(95, 5, 0, 0, 255)) << d.Describe(95, 5);
    EXPECT_TRUE(d.Is(30, 1, 255, 255, 255)) << d.Describe(30, 1);
    EXPECT_TRUE(d.Is(3, 5, 255, 255, 255)) << d.Describe(3, 5);
    // The shadow, 3 wide along y = 8 from x = 6 to 98, shows below the bar and right of its end.
    EXPECT_LT(d.At(97, 8).r, 250) << d.Describe(97, 8);
    EXPECT_LT(d.At(50, 8).r, 250) << d.Describe(50, 8);
    EXPECT_TRUE(d.Is(3, 8, 255, 255, 255)) << d.Describe(3, 8);

    // At the maximum the done part ends at r = 96; above it runs past the bar: 4 + 92 * 1.5 = 142.
    value->SetZFloat(1.0f, true, nullptr);
    EXPECT_EQ(bar->DoneEdge(), 96);
    value->SetZFloat(1.5f, true, nullptr);
    EXPECT_EQ(bar->DoneEdge(), 142);
    EXPECT_FLOAT_EQ(bar->NormalValue(), 1.5f);

    // A change of any element re-reads the target's range; a resize the bar's length.
    value->SetRange(0.0f, 3.0f, true);
    auto other = Message(ZELEMENTCHANGED);
    other->AddObject("elementid", long(12345));
    bar->HandleZMessage(other);
    EXPECT_EQ(bar->RangeMax(), 3.0f);
    bar->Resize(200, 20);
    EXPECT_EQ(bar->ProgressRange(), 192);
}

TEST_F(Decoration, ProgressBarDefaultsColoursAndEmptyRange)
{
    auto plain = Make<ZProgressBar>("<view class=\"ZProgressBarClass\" name=\"p\">" + Bounds(100, 20) +
                                    "<color type=\"done\" red=\"255\"/></view>");
    EXPECT_EQ(plain->SideOffset(), -1);
    EXPECT_EQ(plain->ProgressRange(), 102) << "100 - 2 * -1: two pixels longer than the view";
    EXPECT_EQ(plain->BarHeight(), 0);
    EXPECT_EQ(plain->DoneColor(), (ZColor{255, 255, 255, 255}));
    EXPECT_EQ(plain->TodoColor(), (ZColor{0, 255, 0, 255}));
    EXPECT_FALSE(plain->Message());
    EXPECT_EQ(Thrown([&] { plain->Extract(); }), "-2 Implement ExtractHeader\n");

    // Without a target: range 0..1, value 0, no done part.
    EXPECT_EQ(plain->DoneEdge(), -1);

    // An element whose range is empty shows nothing done (the edge stays at the bar's start).
    auto bar = Make<ZProgressBar>("<view class=\"ZProgressBarClass\" name=\"p\" sideoffset=\"4\" height=\"6\">" +
                                  Bounds(100, 20) + "</view>");
    bar->SetTarget(FloatElement("flat", 3, 3, 3, &app));
    EXPECT_EQ(bar->ValueRange(), 0.0f);
    EXPECT_EQ(bar->NormalValue(), 0.0f);
    EXPECT_EQ(bar->DoneEdge(), 4);
    Drawn d(bar, 120, 30);
    d.Pass();
    EXPECT_TRUE(d.Is(50, 3, 0, 255, 0)) << "all todo: " << d.Describe(50, 3);

    ZProgressBar named("n", ZRect(0, 0, 80, 10), true, &app);
    ASSERT_TRUE(named.Message());
    EXPECT_EQ(named.Message()->what, ZSLIDER);
    EXPECT_EQ(named.SideOffset(), 0);
    EXPECT_EQ(named.BarHeight(), 0);
}

// ---- Buffer plot ----

const char* const kGraphParts = "<Xaxis min=\"0\" max=\"22050\"/><Yaxis min=\"-1\" max=\"1\"/>"
                                "<plotcolor red=\"255\" green=\"0\" blue=\"0\"/><fillcolor red=\"0\" green=\"0\" blue=\"255\"/>";

// An element that answers its value with a message carrying a buffer under "ZBuffer".
class BufferValueElement : public ZElement
{
public:
    BufferValueElement(ZLooper* looper, ZBuffer* buffer) : ZElement("offered", ZFLOAT, looper), mBuffer(buffer) {}
    boost::shared_ptr<ZMessage> GetValue() override
    {
        auto value = Message(ZELEMENTCHANGED);
        value->AddObject("ZBuffer", mBuffer);
        return value;
    }
    ZBuffer* mBuffer;
};

boost::shared_ptr<ZElement> BufferElement(ZLooper* looper, unsigned long length, float scale)
{
    boost::shared_ptr<ZElement> e(new ZElement("samples", ZBUFFER, looper, length));
    std::vector<float> samples(length);
    for (unsigned long i = 0; i < length; i++)
        samples[i] = float(i) * scale;
    e->GetZBuffer()->CopyFromZfloat(samples.data(), length);
    return e;
}

TEST_F(Decoration, BufferViewPlotsTheFirst129SamplesOfItsTarget)
{
    auto view = Make<ZBufferView>("<view class=\"ZBufferViewClass\" name=\"b\">" + Bounds(200, 100) +
                                  kGraphParts + "</view>");
    EXPECT_EQ(view->PointCount(), 0ul) << "nothing plotted before a buffer is found";

    // A buffer element of 512 samples i / 1000: points 0..128 only.
    auto samples = BufferElement(&app, 512, 0.001f);
    view->SetTarget(samples);
    EXPECT_EQ(view->PointCount(), 129ul);
    EXPECT_FLOAT_EQ(view->YValues()[100], 0.1f);
    EXPECT_FLOAT_EQ(view->YValues()[128], 0.128f);
    EXPECT_FLOAT_EQ(view->XValues()[1], 170.93024f);
    EXPECT_NEAR(view->XValues()[128], 21879.07f, 0.01f);

    // A change replots from the buffer's current samples.
    float loud[129];
    for (float& s : loud)
        s = 0.5f;
    samples->GetZBuffer()->CopyFromZfloat(loud, 129);
    auto changed = Message(ZELEMENTCHANGED);
    changed->AddObject("elementid", samples->ElementID());
    view->HandleZMessage(changed);
    EXPECT_EQ(view->YValues()[7], 0.5f);

    // A null buffer changes nothing.
    view->SetBuffer(nullptr);
    EXPECT_EQ(view->YValues()[7], 0.5f);

    // Attaching sets the plot area in from the bounds: (2, 2, 194, 94).
    Drawn d(view, 210, 110);
    view->AttachedToWindow();
    EXPECT_EQ(view->PlotRect(), ZRect(2, 2, 194, 94));
    view->MouseDown(ZPoint{10, 10}, 0);
    EXPECT_TRUE(view->MouseTracking());
    view->MouseUp(ZPoint{10, 10}, 0);
    EXPECT_FALSE(view->MouseTracking());
}

TEST_F(Decoration, BufferViewTakesAnOfferedBufferAndRefusesShortOnes)
{
    auto view = Make<ZBufferView>("<view class=\"ZBufferViewClass\" name=\"b\">" + Bounds(200, 100) +
                                  kGraphParts + "</view>");
    ZBuffer offered(300, "offered");
    std::vector<float> data(300, -0.25f);
    offered.CopyFromZfloat(data.data(), 300);
    view->SetTarget(boost::shared_ptr<ZElement>(new BufferValueElement(&app, &offered)));
    EXPECT_EQ(view->YValues()[50], -0.25f);

    // 128 samples are too few: the copy throws and the fresh ramp i / 129 stays.
    auto shortView = Make<ZBufferView>("<view class=\"ZBufferViewClass\" name=\"s\">" + Bounds(200, 100) +
                                       kGraphParts + "</view>");
    EXPECT_EQ(Thrown([&] { shortView->SetTarget(BufferElement(&app, 128, 1.0f)); }),
              "-1 Trying to load a float buffer with too much data.");
    EXPECT_FLOAT_EQ(shortView->YValues()[64], 64.0f / 129.0f);
    EXPECT_EQ(shortView->PointCount(), 0ul);

    // An element that has no buffer to give says so.
    auto floatView = Make<ZBufferView>("<view class=\"ZBufferViewClass\" name=\"f\">" + Bounds(200, 100) +
                                       kGraphParts + "</view>");
    EXPECT_EQ(Thrown([&] { floatView->SetTarget(FloatElement("f", 0, 1, 0, &app)); }),
              "-1 This element doesn't have GetValue()");
}

// ---- Bevel box and divider ----

// Bevel size 4, base 100, highlight 255, lowlight 20: up = 155 / 4 = 38, down = 80 / 4 = 20. From the
// outside in, the top and left lines are 252, 214, 176, 138, the bottom and right 20, 40, 60, 80.
// The 60 x 40 view is drawn at (10, 10) by a context with anti-aliasing off, which the square style
// keeps.
TEST_F(Decoration, SquareBevelGradesTowardsTheBase)
{
    auto bevel = Make<ZBevelView>("<view class=\"ZBevelViewClass\" name=\"b\" bevelsize=\"4\">" + Bounds(60, 40) +
                                  "<color name=\"bevelbase\" red=\"100\" green=\"100\" blue=\"100\"/>"
                                  "<color name=\"bevelhighlight\" red=\"255\" green=\"255\" blue=\"255\"/>"
                                  "<color name=\"bevellowlight\" red=\"20\" green=\"20\" blue=\"20\"/></view>");
    Drawn d(bevel, 90, 70);
    d.offset = ZPoint{10, 10};
    d.paper = ZColor{0, 0, 0, 255};
    d.antialiased = false;
    d.Pass();
    const int top[4] = {252, 214, 176, 138}, bottom[4] = {20, 40, 60, 80};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_TRUE(d.Is(40, 9 + i, top[i], top[i], top[i])) << d.Describe(40, 9 + i);
        EXPECT_TRUE(d.Is(9 + i, 30, top[i], top[i], top[i])) << d.Describe(9 + i, 30);
        EXPECT_TRUE(d.Is(40, 49 - i, bottom[i], bottom[i], bottom[i])) << d.Describe(40, 49 - i);
        EXPECT_TRUE(d.Is(69 - i, 30, bottom[i], bottom[i], bottom[i])) << d.Describe(69 - i, 30);
    }
    EXPECT_TRUE(d.Is(40, 30, 0, 0, 0)) << "the inside is not filled: " << d.Describe(40, 30);
    EXPECT_EQ(Thrown([&] { bevel->Extract(); }), "-2 Implement ExtractHeader\n");

    auto plain = Make<ZBevelView>("<view class=\"ZBevelViewClass\" name=\"p\">" + Bounds(60, 40) + "</view>");
    EXPECT_EQ(plain->BevelSize(), 0);
    EXPECT_EQ(plain->BaseColor(), (ZColor{0, 255, 0, 255}));
}

TEST_F(Decoration, RoundedBevelRadiusAndOutline)
{
    struct Case
    {
        int width, height;
        long radius;
    };
    // 5; half the height below 10 high; then half the width when narrower than 2r.
    for (const Case& c : {Case{40, 20, 5}, Case{40, 6, 3}, Case{6, 30, 3}, Case{8, 8, 4}})
    {
        auto bevel = Make<ZBevelView>("<view class=\"ZBevelViewClass\" name=\"r\" radius=\"3\">" +
                                      Bounds(c.width, c.height) + "</view>");
        EXPECT_EQ(bevel->CornerRadius(), c.radius) << c.width << " x " << c.height;
    }
    // The rounded style darkens the top edge (anti-aliased alpha 64 black along y = T + 1 and T + 2,
    // sharing view row 1) and leaves the middle alone, whatever the bevel size.
    auto bevel = Make<ZBevelView>("<view class=\"ZBevelViewClass\" name=\"r\" radius=\"1\" bevelsize=\"9\">" +
                                  Bounds(40, 20) + "</view>");
    Drawn d(bevel, 60, 40);
    d.offset = ZPoint{5, 5};
    d.Pass();
    EXPECT_LT(d.At(25, 6).r, 215) << d.Describe(25, 6);
    EXPECT_TRUE(d.Is(25, 15, 255, 255, 255)) << d.Describe(25, 15);
}

// Over grey 100: the dark line (alpha 15 black) gives 100 * 240 / 255 = 94, the light one (alpha 77
// white) 100 + 155 * 77 / 255 = 146.8. A 30 x 4 divider: dark along y = 2, light along y = 3; a
// 4 x 30 one: dark along x = 1, light along x = 2.
TEST_F(Decoration, DividerGroove)
{
    struct Case
    {
        int width, height;
        int darkX, darkY, lightX, lightY;
    };
    for (const Case& c : {Case{30, 4, 15, 1, 15, 2}, Case{4, 30, 0, 15, 1, 15}, Case{10, 10, 5, 4, 5, 5}})
    {
        auto divider = Make<ZMetalDividerView>("<view class=\"ZMetalDividerViewClass\" name=\"d\">" +
                                               Bounds(c.width, c.height) + "</view>");
        Drawn d(divider, 40, 40);
        d.paper = ZColor{100, 100, 100, 255};
        d.Pass();
        EXPECT_NEAR(d.At(c.darkX, c.darkY).r, 94, 1) << c.width << " x " << c.height << " " << d.Describe(c.darkX, c.darkY);
        EXPECT_NEAR(d.At(c.lightX, c.lightY).r, 147, 1) << c.width << " x " << c.height << " "
                                                        << d.Describe(c.lightX, c.lightY);
    }
    auto divider = Make<ZMetalDividerView>("<view class=\"ZMetalDividerViewClass\" name=\"d\">" + Bounds(10, 10) + "</view>");
    EXPECT_EQ(Text(divider->classNameString()), "ZMetalDividerViewClass");
}

// ---- Area backgrounds ----

// A 100 x 50 panel over a 32 x 32 blue tile: copies at x = 0, 32, 64, 96 and y = 0, 32, cut by the
// bitmap's edge, inside corners of radius 5.
TEST_F(Decoration, WorkAreaTilesItsPictureOnce)
{
    auto work = Make<ZWorkAreaBackground>("<view class=\"ZWorkAreaBackgroundClass\" name=\"w\">" + Bounds(100, 50) +
                                          "<bgbitmap resource=\"Tile32.png\" style=\"tile\"/>"
                                          "<rect name=\"titleframe\" left=\"1\" top=\"2\" width=\"30\" height=\"12\"/></view>");
    EXPECT_EQ(work->TitleFrame(), ZRect(1, 2, 30, 12));
    Drawn d(work, 120, 70);
    d.Pass(true);
    for (auto [x, y] : {std::pair{50, 25}, std::pair{98, 40}, std::pair{2, 47}, std::pair{5, 0}})
        EXPECT_TRUE(d.Is(x, y, 0, 0, 255)) << d.Describe(x, y);
    EXPECT_TRUE(d.Is(0, 0, 255, 255, 255)) << "the corner is cut: " << d.Describe(0, 0);
    EXPECT_TRUE(d.Is(99, 49, 255, 255, 255)) << d.Describe(99, 49);
    auto cached = work->CachedBitmap();
    ASSERT_TRUE(cached);
    d.Pass(true);
    EXPECT_EQ(work->CachedBitmap(), cached);

    const ZGraphicRegion opaque = work->OpaqueRegion();
    EXPECT_TRUE(opaque.Contains(ZPoint{2, 2}));
    EXPECT_TRUE(opaque.Contains(ZPoint{97, 47}));
    EXPECT_FALSE(opaque.Contains(ZPoint{1, 20}));
    EXPECT_FALSE(opaque.Contains(ZPoint{98, 20}));

    // A picture that did not load has no pixels to repeat: the panel stays clear.
    auto missing = Make<ZWorkAreaBackground>("<view class=\"ZWorkAreaBackgroundClass\" name=\"m\">" + Bounds(100, 50) +
                                             "<bgbitmap resource=\"Nowhere.png\"/></view>");
    Drawn m(missing, 120, 70);
    m.Pass(true);
    EXPECT_TRUE(m.Is(50, 25, 255, 255, 255)) << m.Describe(50, 25);
}

// Title frame left 0, top 0, width 200, height 20: rules along y = 20 (grey 131) and y = 19 (grey
// 152), on rows 19 and 18; the panel is grey 175.
TEST_F(Decoration, GraphAreaPanelTitleAndRules)
{
    auto graph = Make<ZGraphAreaBackground>("<view class=\"ZGraphAreaBackgroundClass\" name=\"g\">" + Bounds(220, 100) +
                                            "<rect name=\"titleframe\" left=\"0\" top=\"0\" width=\"200\" height=\"20\"/>"
                                            "<label text=\"Level\" align=\"center\"/><label text=\"Second\"/></view>");
    EXPECT_EQ(Text(graph->Label()), "Level");
    EXPECT_EQ(graph->LabelAlign(), 0);
    EXPECT_TRUE(graph->IsDrawBackground());
    Drawn d(graph, 240, 120);
    d.Pass(true);
    EXPECT_TRUE(d.Is(100, 60, 175, 175, 175)) << d.Describe(100, 60);
    EXPECT_TRUE(d.Is(100, 19, 131, 131, 131)) << d.Describe(100, 19);
    EXPECT_TRUE(d.Is(100, 18, 152, 152, 152)) << d.Describe(100, 18);
    EXPECT_TRUE(d.Is(210, 19, 175, 175, 175)) << "the rules end at the frame's width: " << d.Describe(210, 19);
    int dark = 0;
    for (int y = 2; y < 18; y++)
        for (int x = 90; x < 130; x++)
            dark += d.At(x, y).r < 100;
    EXPECT_GT(dark, 5) << "the title's ink, centred in 10..210";

    struct Case
    {
        const char* label;
        std::string text;
        ZStringAlign align;
    };
    for (const Case& c : {Case{"<label text=\"A\" align=\"right\"/>", "A", 2},
                          Case{"<label text=\"A\" align=\"Center\"/>", "A", 1},
                          Case{"<label text=\"A\" key=\"12\"/>", "Spectrum", 1},
                          Case{"<label text=\"A\" key=\"99\"/>", "A", 1}, Case{"<label/>", "", 1}})
    {
        auto g = Make<ZGraphAreaBackground>("<view class=\"ZGraphAreaBackgroundClass\" name=\"g\">" + Bounds(100, 50) +
                                            c.label + "</view>");
        EXPECT_EQ(Text(g->Label()), c.text) << c.label;
        EXPECT_EQ(g->LabelAlign(), c.align) << c.label;
    }

    // Without a title frame: no label and rules of no length.
    auto bare = Make<ZGraphAreaBackground>("<view class=\"ZGraphAreaBackgroundClass\" name=\"g\">" + Bounds(220, 100) +
                                           "<label text=\"Hidden\"/></view>");
    Drawn b(bare, 240, 120);
    b.Pass(true);
    EXPECT_TRUE(b.Is(100, 19, 175, 175, 175)) << b.Describe(100, 19);
    EXPECT_TRUE(bare->OpaqueRegion().Contains(ZPoint{217, 97}));
    EXPECT_FALSE(bare->OpaqueRegion().Contains(ZPoint{218, 97}));
}

} // namespace
