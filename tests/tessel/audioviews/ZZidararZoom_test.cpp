// The Zidarar zoom scroll bar and view: the bar's parts, scale and range measured against its target,
// and the view in a headless window, laid out with its bars and driven by injected drags on its scale
// arrows and on a bar's thumb, the zoom and the scroll read back from the bars and the target.

#include "tests/tessel/audioviews/graph_spectrogram_test_support.h"

#include "tessel/audioviews/ZZidararZoomScrollBar.h"
#include "tessel/audioviews/ZZidararZoomScrollView.h"
#include "tessel/drawing/ZBitmap.h"

#include <functional>

using namespace orvel;
using namespace graph_spectrogram_test;

namespace
{

class ZidararBar : public ::testing::Test
{
protected:
    void SetUp() override { app.reset(new ControlsApp); }
    // A bar placed as at attachment, with its target view and proportion.
    boost::shared_ptr<ZZidararZoomScrollBar> Bar(ZScrollBar::orientation o, long w, long h, long targetW, long targetH,
                                                 float proportion, bool withTarget = true)
    {
        targets.emplace_back(new ZView("target", ZRect(0, 0, int32_t(targetW), int32_t(targetH)), app.get(), 0));
        target = targets.back();
        boost::shared_ptr<ZZidararZoomScrollBar> bar(new ZZidararZoomScrollBar(
            "bar", ZRect(0, 0, int32_t(w), int32_t(h)), o, boost::shared_ptr<ZMessage>(new ZMessage(0)), app.get()));
        bar->InitializeBitmaps();
        if (withTarget)
            bar->SetTargetView(target.get());
        bar->SetProportion(proportion);
        return bar;
    }
    std::unique_ptr<ControlsApp> app;
    // Every target made, kept while the bars that point at them live.
    std::vector<boost::shared_ptr<ZView>> targets;
    boost::shared_ptr<ZView> target;
};

TEST_F(ZidararBar, ScaleAndRangeFollowTheTarget)
{
    struct Case
    {
        const char* what;
        ZScrollBar::orientation o;
        long w, h, targetW, targetH;
        float proportion;
        bool withTarget;
        float scale;
        long max;
    } cases[] = {
        // 1 / (0.5 x (231 - 31) / 200) = 2; max 2 x 200 - 200.
        {"horizontal, half", ZScrollBar::horizontal, 200, 14, 231, 50, 0.5f, true, 2.0f, 200},
        // 1 / (0.25 x 100 / 100) = 4; max 4 x (100 - 14) - 100 = 244.
        {"vertical, quarter", ZScrollBar::vertical, 14, 100, 50, 100, 0.25f, true, 4.0f, 244},
        {"horizontal, whole", ZScrollBar::horizontal, 200, 14, 231, 50, 1.0f, true, 1.0f, 0},
        // Nothing to measure: no zoom, the stored range (0 .. 100 less nothing, never set).
        {"no target", ZScrollBar::horizontal, 200, 14, 231, 50, 0.5f, false, 1.0f, 100},
        // A target no wider than the corner leaves no share: no zoom rather than an infinite one.
        {"target as narrow as the corner", ZScrollBar::horizontal, 200, 14, 31, 50, 0.5f, true, 1.0f, -200},
        {"proportion 0", ZScrollBar::vertical, 14, 100, 50, 100, 0.0f, true, 1.0f, -14},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        boost::shared_ptr<ZZidararZoomScrollBar> bar = Bar(c.o, c.w, c.h, c.targetW, c.targetH, c.proportion, c.withTarget);
        EXPECT_FLOAT_EQ(bar->CalculateScale(), c.scale);
        long min = -1, max = -1;
        bar->GetRange(&min, &max);
        EXPECT_EQ(min, 0);
        EXPECT_EQ(max, c.max);
        bar->GetRange(nullptr, nullptr);
        if (c.withTarget)
        {
            // The target was told its new scale along the bar.
            const float told = c.o == ZScrollBar::horizontal ? target->HorizontalScale() : target->VerticalScale();
            EXPECT_FLOAT_EQ(told, c.scale);
        }
    }
}

TEST_F(ZidararBar, FindsTheFiveOrdinaryParts)
{
    // Horizontal 200 x 14: track 200 - 28 = 172, thumb 0.5 x 172 = 86 long, shrunk about its centre
    // from the whole track: start 14 + (172 - 86) / 2 = 57: (57, 0, 143, 14).
    boost::shared_ptr<ZZidararZoomScrollBar> h = Bar(ZScrollBar::horizontal, 200, 14, 231, 50, 0.5f);
    EXPECT_EQ(h->CalculateThumbRect(), ZRect(57, 0, 143, 14));
    // Vertical 14 x 100, quarter: thumb 18 long; value 122 of 244 puts it at 14 + 122/244 x (72 - 18).
    boost::shared_ptr<ZZidararZoomScrollBar> v = Bar(ZScrollBar::vertical, 14, 100, 50, 100, 0.25f);
    v->SetValue(122.0f);
    EXPECT_EQ(v->CalculateThumbRect(), ZRect(0, 41, 14, 59));
    struct Case
    {
        ZZidararZoomScrollBar* bar;
        ZPoint p;
        long part;
    } cases[] = {
        {h.get(), {0, 0}, 3},     // not the arrow, which starts at row 1
        {h.get(), {0, 1}, 1},     {h.get(), {14, 15}, 1},   {h.get(), {186, 0}, 2},   {h.get(), {200, 14}, 2},
        {h.get(), {185, 5}, 4},   {h.get(), {14, 5}, 1},    // the first arrow reaches over the track's start
        {h.get(), {57, 5}, 3},    // the thumb's leading edge is page area
        {h.get(), {143, 5}, 4},   // its trailing edge too
        {h.get(), {100, 5}, 5},   {h.get(), {100, 20}, 0},   {v.get(), {7, 95}, 2},    {v.get(), {7, 41}, 3},
        {v.get(), {7, 59}, 4},    {v.get(), {7, 50}, 5},    {v.get(), {30, 50}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bar->FindPart(c.p), c.part) << c.p.x << ", " << c.p.y;
    for (long part : {0L, 3L, 4L, 5L})
        EXPECT_EQ(h->GetPartWidth(part) + h->GetPartHeight(part), 0);
    EXPECT_EQ(h->GetPartWidth(1), 14);
    EXPECT_EQ(v->GetPartHeight(2), 14);
    EXPECT_EQ(Thrown([&] { h->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { h->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
}

// A 300 x 200 Zidarar view over the window, its target 286 x 186: exactly the room the bars leave, so
// that both proportions and scales start at 1: (286 - 31) / 255 across and 186 / 186 down.
const char* const kZoomView =
    "<view class=\"ZZidararZoomScrollViewClass\" name=\"zoom\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
    "width=\"300\" height=\"200\"/><targetview><view class=\"ZViewClass\" name=\"content\"><rect name=\"bounds\" "
    "left=\"0\" top=\"0\" width=\"286\" height=\"186\"/></view></targetview><bitmap type=\"other\" id=\"Red10.png\"/>"
    "<bitmap type=\"scalearrows\" id=\"Blue10.png\"/></view>";

class ZidararView : public AudioViewWindow
{
protected:
    void SetUp() override
    {
        AudioViewWindow::SetUp();
        Open(kZoomView);
        zoom = View<ZZidararZoomScrollView>("zoom");
        ASSERT_NE(zoom, nullptr);
        content = zoom->TargetView();
        ASSERT_TRUE(content);
        horizontal = dynamic_cast<ZZidararZoomScrollBar*>(zoom->HorizontalBar().get());
        vertical = dynamic_cast<ZZidararZoomScrollBar*>(zoom->VerticalBar().get());
        ASSERT_NE(horizontal, nullptr);
        ASSERT_NE(vertical, nullptr);
    }
    void TearDown() override
    {
        content.reset();
        AudioViewWindow::TearDown();
    }
    long RangeMax(ZScrollBar* bar) const
    {
        long min = -1, max = -1;
        bar->GetRange(&min, &max);
        EXPECT_EQ(min, 0);
        return max;
    }

    ZZidararZoomScrollView* zoom = nullptr;
    boost::shared_ptr<ZView> content;
    ZZidararZoomScrollBar* horizontal = nullptr;
    ZZidararZoomScrollBar* vertical = nullptr;
};

TEST_F(ZidararView, LaysOutTwoBarsBesideTheScaleArrows)
{
    EXPECT_EQ(horizontal->Frame(), ZRect(31, 186, 286, 200));
    EXPECT_EQ(vertical->Frame(), ZRect(286, 0, 300, 186));
    long line = 0, page = 0;
    horizontal->GetSteps(&line, &page);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(page, 255 - 28);
    vertical->GetSteps(&line, &page);
    EXPECT_EQ(page, 186 - 28);
    EXPECT_FLOAT_EQ(horizontal->Proportion(), 1.0f);
    EXPECT_FLOAT_EQ(vertical->Proportion(), 1.0f);
    EXPECT_FLOAT_EQ(content->HorizontalScale(), 1.0f);
    EXPECT_FLOAT_EQ(content->VerticalScale(), 1.0f);
    EXPECT_FLOAT_EQ(horizontal->Value(), 0.0f);
    EXPECT_EQ(zoom->CalculateScaleArrowsRect(), ZRect(1, 172, 32, 197));
    // Requests to hide a bar change nothing.
    zoom->HideScrollBar(ZSysScrollBar::horizontal);
    EXPECT_TRUE(horizontal->IsShowing());
    // Drawn: the 10 x 10 blue scale arrows centred in the corner at (1 + 15 - 5, 172 + 12 - 5); the
    // bar's first arrow button filled with grey 141 inside its bevel (bar point (3, 12)).
    EXPECT_TRUE(Is(Pixel(11, 179), 0, 0, 255));
    EXPECT_TRUE(Is(Pixel(20, 188), 0, 0, 255));
    EXPECT_TRUE(Is(Pixel(31 + 3, 186 + 12), 141, 141, 141));
    boost::shared_ptr<ZBitmap> track = horizontal->TrackBitmap();
    ASSERT_TRUE(track);
    horizontal->Invalidate();
    Settle();
    EXPECT_EQ(horizontal->TrackBitmap(), track) << "rendered once";
    EXPECT_EQ(Thrown([&] { zoom->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { zoom->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
}

TEST_F(ZidararView, DraggingTheScaleArrowsZooms)
{
    struct Step
    {
        const char* what;
        std::function<void()> gesture;
        float hZoom, vZoom;
    } steps[] = {
        // 100 pixels right: 1 + 100 / 200.
        {"right", [&] { Press(10, 185); MoveTo(110, 185); }, 1.5f, 1.0f},
        // Then 100 up: the vertical zoom grows the same way.
        {"up", [&] { MoveTo(110, 85); }, 1.5f, 1.5f},
        // Right 50 and down 50 together: one up, one down.
        {"diagonal", [&] { MoveTo(160, 135); }, 1.75f, 1.25f},
        {"released", [&] { Release(160, 135); }, 1.75f, 1.25f},
        // Moves without a press on the arrows change nothing.
        {"hover", [&] { MoveTo(20, 50); MoveTo(200, 40); }, 1.75f, 1.25f},
        // Left and down past the start: held at 1.
        // Reset with Option, then left and down from zoom 1: held at 1.
        {"left and down",
         [&] {
             Press(30, 175);
             MoveTo(0, 199);
             Release(0, 199, optionKey);
             Press(30, 175);
             MoveTo(0, 199);
             Release(0, 199);
         },
         1.0f, 1.0f},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.gesture();
        EXPECT_FLOAT_EQ(zoom->HorizontalZoom(), s.hZoom);
        EXPECT_FLOAT_EQ(zoom->VerticalZoom(), s.vZoom);
        EXPECT_FLOAT_EQ(horizontal->Proportion(), 1.0f / s.hZoom);
        EXPECT_FLOAT_EQ(vertical->Proportion(), 1.0f / s.vZoom);
        // The bars' scale, at whole visible shares, is the zoom, and the target was told it.
        EXPECT_FLOAT_EQ(content->HorizontalScale(), s.hZoom);
        EXPECT_FLOAT_EQ(content->VerticalScale(), s.vZoom);
    }
    EXPECT_FALSE(zoom->Dragging());
}

TEST_F(ZidararView, ZoomThenScrollWithTheThumbAndResetWithOption)
{
    // 200 pixels right: zoom 2, range max 2 x 255 - 255. The thumb, 0.5 x (255 - 28) = 113 long, shrinks
    // about its centre from the whole track: start 14 + trunc((227 - 113.5) / 2) = 70; the target
    // scrolls to the thumb's start, 70 - 14, while the value stays 0.
    Press(5, 185);
    MoveTo(205, 185);
    Release(205, 185);
    EXPECT_FLOAT_EQ(zoom->HorizontalZoom(), 2.0f);
    EXPECT_EQ(horizontal->CalculateThumbRect(), ZRect(70, 0, 183, 14));
    EXPECT_EQ(content->ScrollOffset().x, 56);
    EXPECT_FLOAT_EQ(horizontal->Value(), 0.0f);
    EXPECT_EQ(RangeMax(horizontal), 255);
    EXPECT_EQ(RangeMax(vertical), 186 - 14 - 186) << "unzoomed: 1 x (186 - 14) - 186";
    // Grab the thumb 36 pixels in (bar x 106) and drag it 1 to the right: its start, 71, is 57 of the
    // 114 pixels it can travel, half of 255 = 127.5; the target scrolls to 127.5 / 2 = 63.75,
    // truncated, and the thumb sits at 14 + 127.5 / 255 x 114.
    DragFrom(31 + 106, 193, 31 + 107, 193);
    EXPECT_FLOAT_EQ(horizontal->Value(), 127.5f);
    EXPECT_EQ(content->ScrollOffset().x, 63);
    EXPECT_EQ(horizontal->CalculateThumbRect(), ZRect(71, 0, 184, 14));
    EXPECT_FALSE(zoom->Dragging()) << "a bar's drag is not a scale drag";

    // A drag far beyond the window stops at 10.
    zoom->MouseDown(ZPoint{10, 180}, 1);
    zoom->MouseMoved(ZPoint{2010, 180}, 1);
    EXPECT_FLOAT_EQ(zoom->HorizontalZoom(), 10.0f);
    EXPECT_FLOAT_EQ(horizontal->Proportion(), 0.1f);
    zoom->MouseUp(ZPoint{2010, 180}, 1);

    // Released with Option: zoom 1, proportion 1 and value 0 on both bars, the target back at 0.
    Press(10, 185);
    MoveTo(60, 135);
    Release(60, 135, optionKey);
    EXPECT_FLOAT_EQ(zoom->HorizontalZoom(), 1.0f);
    EXPECT_FLOAT_EQ(zoom->VerticalZoom(), 1.0f);
    for (ZZidararZoomScrollBar* bar : {horizontal, vertical})
    {
        EXPECT_FLOAT_EQ(bar->Proportion(), 1.0f);
        EXPECT_FLOAT_EQ(bar->Value(), 0.0f);
    }
    EXPECT_FLOAT_EQ(content->HorizontalScale(), 1.0f);
    EXPECT_EQ(content->ScrollOffset().x, 0);
}

TEST_F(ZidararView, TheScaleArrowsTakePressesFirst)
{
    struct Case
    {
        int x, y;
        bool drags;
    } cases[] = {
        {1, 172, true}, {32, 197, true},
        {31, 190, true}, // over the horizontal bar, which starts at 31
        {0, 180, false}, {20, 198, false}, {100, 100, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Press(c.x, c.y);
        EXPECT_EQ(zoom->Dragging(), c.drags);
        EXPECT_EQ(horizontal->TrackedPart(), 0) << "the bar heard nothing";
        Release(c.x, c.y);
        EXPECT_FALSE(zoom->Dragging());
    }
    // A release that ends no drag, over no child, with Option: the view's own release resets the zoom.
    zoom->MouseDown(ZPoint{10, 180}, 1);
    zoom->MouseMoved(ZPoint{110, 180}, 1);
    zoom->MouseUp(ZPoint{110, 180}, 1);
    ASSERT_FLOAT_EQ(zoom->HorizontalZoom(), 1.5f);
    auto up = Message(ZMOUSEUP);
    up->AddObject("UpPoint", ZPoint{20, 198});
    up->AddObject("MouseMods", (unsigned long)(1 | 8));
    zoom->HandleZMessage(up);
    EXPECT_FLOAT_EQ(zoom->HorizontalZoom(), 1.0f);
    // Mouse messages without their items.
    EXPECT_EQ(Thrown([&] { zoom->HandleZMessage(Message(ZMOUSEDOWN)); }), "-1 Couldn't find ClickPoint in Message");
    auto noMods = Message(ZMOUSEUP);
    noMods->AddObject("UpPoint", ZPoint{20, 198});
    EXPECT_EQ(Thrown([&] { zoom->HandleZMessage(noMods); }), "-1 Couldn't find MouseMods in Message");
}

TEST_F(ZidararView, BuiltByClassName)
{
    boost::shared_ptr<ZObject> bar = app->ClassRegistry()->ClassInstance(
        "ZZidararZoomScrollBarClass", ReadXML("<view name=\"b\" orientation=\"vertical\"/>"));
    auto* made = dynamic_cast<ZZidararZoomScrollBar*>(bar.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Orientation(), ZScrollBar::vertical);
    EXPECT_EQ(Thrown([&] { Written(*made); }), "-2 Implement ExtractHeader\n");
    EXPECT_TRUE(zoom->ScaleArrowsBitmap()) << "the scalearrows bitmap, not the other one";
    EXPECT_EQ(zoom->ScaleArrowsBitmap()->Width(), 10);
}

} // namespace
