// The time ruler: where its three scales put their ticks and labels for a table of ranges and widths
// (positions worked out by hand beside each case), its binding to a document's elements by name and
// what happens when a binding fails or the document changes or closes, the zoom and its write-back
// exact past 2^24 frames, its XML, and its ticks and current-time marker on the headless screen.

#include "tests/tessel/audioviews/ruler_test_support.h"

#include "tessel/audioviews/ZTimelineView.h"

#include <algorithm>

using namespace orvel;
using namespace ruler_test;

namespace
{

using Marks = std::vector<ZTimelineMark>;

std::vector<long> LineXs(const Marks& marks, const ZColor& color, long y2)
{
    std::vector<long> xs;
    for (const auto& m : marks)
        if (m.kind == ZTimelineMark::kLine && m.color == color && m.y2 == y2)
            xs.push_back(m.x1);
    return xs;
}

std::vector<std::string> Texts(const Marks& marks)
{
    std::vector<std::string> texts;
    for (const auto& m : marks)
        if (m.kind == ZTimelineMark::kLabel)
            texts.push_back(m.text);
    return texts;
}

const ZTimelineMark* FindLabel(const Marks& marks, const std::string& text)
{
    for (const auto& m : marks)
        if (m.kind == ZTimelineMark::kLabel && m.text == text)
            return &m;
    return nullptr;
}

constexpr ZColor kGreen{0, 255, 0, 255};

class Ruler : public AudioViewWindow
{
protected:
    void TearDown() override
    {
        ruler.reset();
        AudioViewWindow::TearDown();
    }
    void SetRate(long rate)
    {
        auto value = Message(0);
        value->AddObject("Framerate", rate);
        value->AddObject("Numchannels", long(2));
        value->AddObject("Framecount", long(0));
        format->SetValue(value);
    }
    // A ruler built in code (all colours opaque green), `width` pixels wide, bound to the document.
    void Make(long width)
    {
        ruler.reset(new ZTimelineView("ruler", ZRect(0, 0, int32_t(width), 30), app.get()));
        auto names = [](const char* n) { return boost::shared_ptr<ZString>(new ZString(n)); };
        auto p = names("PlayInfoPosition"), s = names("ViewInfoBegin"), e = names("ViewInfoEnd");
        ruler->SetPlayPositionElementName(p);
        ruler->SetViewStartElementName(s);
        ruler->SetViewEndElementName(e);
        Bind(document.get());
    }
    void Bind(ZDocument* doc)
    {
        auto m = Message(ZDOCUMENTNEW);
        m->AddObject("Document", doc);
        ruler->HandleZMessage(m);
    }
    void Changed()
    {
        auto m = Message(ZELEMENTCHANGED);
        m->AddObject("elementid", viewBegin->ElementID());
        ruler->HandleZMessage(m);
    }
    // The visible range in frames at the document's rate, then the element change that reads it.
    void Show(int64_t start, int64_t end, int64_t playAt = 0)
    {
        viewBegin->SetZPos(start, true);
        viewEnd->SetZPos(end, true);
        play->SetZPos(playAt, true);
        Changed();
    }

    boost::shared_ptr<ZTimelineView> ruler;
};

TEST_F(Ruler, FramesScalePlacesSecondsAndFramesByTheStepTable)
{
    // Rate 1000 frames per second, so the ranges below are exact in seconds.
    SetRate(1000);
    struct Case
    {
        const char* what;
        long width;
        int64_t start, end; // frames
        double fps;
        std::vector<long> secondXs;          // ticks (x, 1)-(x, 20)
        std::vector<std::string> someLabels; // labels that must be there
        size_t frameTicks;                   // ticks (x, 1)-(x, 6)
    } cases[] = {
        // 800 px for 10 s: 80 px a second. 2 s spans 160 > 80 and 1 s spans 80 <= 160, so 2 s
        // qualifies; 1 s does not (80 is not above 80). Marks 0, 2, ... 10 at 160 px apart; no frames
        // as the step is not below 2.
        {"2 s step", 800, 0, 10000, 25.0, {0, 160, 320, 480, 640, 800}, {"00:00:00:00", "00:00:10:00"}, 0},
        // 800 px for 8 s: 100 px a second; the step is 1 s; at 24 fps 100 is not above 9 x 24 = 216.
        {"1 s step, no frames", 800, 0, 8000, 24.0, {0, 100, 200, 300, 400, 500, 600, 700, 800}, {"00:00:01:00"}, 0},
        // 800 px for 2 s: 400 px a second at 25 fps: above 225, so 25 frame ticks 16 px apart in each
        // of the three seconds walked (0, 1, 2).
        {"frames at 25 fps", 800, 0, 2000, 25.0, {0, 400, 800}, {"00:00:02:00", "00", "24"}, 75},
        // 1000 px for 10 s from 3723 s: step 1 s at x 0, 100, ...; 3723 s is 1 h 2 min 3 s.
        {"hours", 1000, 3723000, 3733000, 25.0, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000},
         {"01:02:03:00", "01:02:13:00"}, 0},
        // 800 px for 10 h: 3600 s spans exactly 80, not above 80: no step, only the top line.
        {"no step", 800, 0, 36000000, 25.0, {}, {}, 0},
        // Start inside a step: 800 px for 10 s from 1 s: marks from trunc(1 / 2) x 2 = 0 s (x -80)
        // to trunc(11 / 2) x 2 = 10 s (x 720).
        {"first mark before the view", 800, 1000, 11000, 25.0, {-80, 80, 240, 400, 560, 720}, {"00:00:00:00"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Make(c.width);
        Show(c.start, c.end);
        const Marks marks = ruler->FramesMarks(c.fps);
        ASSERT_FALSE(marks.empty());
        EXPECT_EQ(marks.front().x1, 0) << "the top line comes first";
        EXPECT_EQ(marks.front().x2, c.width);
        EXPECT_EQ(marks.front().y2, 0);
        EXPECT_EQ(LineXs(marks, kGreen, 20), c.secondXs);
        for (const std::string& text : c.someLabels)
            EXPECT_NE(FindLabel(marks, text), nullptr) << text;
        EXPECT_EQ(LineXs(marks, kGreen, 6).size(), c.frameTicks);
    }
}

TEST_F(Ruler, FramesScaleGeometryOfLabelsAndFrameTicks)
{
    SetRate(1000);
    Make(800);
    Show(0, 2000); // 400 px a second, 25 fps: frame ticks every 16 px and frame numbers
    const Marks marks = ruler->FramesMarks(25.0);
    const ZTimelineMark* second = FindLabel(marks, "00:00:01:00");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ((std::vector<long>{second->x1, second->y1, second->x2, second->y2}),
              (std::vector<long>{400, 7, 900, 50}));
    EXPECT_EQ(second->fontHeight, 10);
    const std::vector<long> frames = LineXs(marks, kGreen, 6);
    ASSERT_EQ(frames.size(), 75u);
    // Second 1 starts at 400; frame f lies at 400 + trunc(400 x f / 25) = 400 + 16 f.
    EXPECT_EQ(frames[25], 400);
    EXPECT_EQ(frames[26], 416);
    EXPECT_EQ(frames[49], 784);
    // Frame numbers: "%02d" in (xf + 1, 0, xf + 100, 50) at height 8; 400 is not above 100 x 25, so
    // no tenths.
    size_t numbers = 0;
    for (const auto& m : marks)
        if (m.kind == ZTimelineMark::kLabel && m.fontHeight == 8)
            numbers++;
    EXPECT_EQ(numbers, 75u);
    EXPECT_TRUE(LineXs(marks, kGreen, 3).empty());
}

TEST_F(Ruler, FractionalScaleStepsDecimalsAndTheFallback)
{
    SetRate(1000);
    // 800 px for 10 s from 0: step 2 s (160 > 100, next 80 <= 160); marks after the start only, at 2,
    // 4, 6, 8 s (10 is the end, not below it), x = 80 t; one decimal.
    Make(800);
    Show(0, 10000);
    Marks marks = ruler->FractMarks(5);
    EXPECT_EQ(LineXs(marks, kGreen, 13), (std::vector<long>{160, 320, 480, 640})) << "ticks from top 5 to 13";
    EXPECT_EQ(Texts(marks), (std::vector<std::string>{"0m2.0s", "0m4.0s", "0m6.0s", "0m8.0s"}));
    const ZTimelineMark* label = FindLabel(marks, "0m2.0s");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ((std::vector<long>{label->x1, label->y1, label->x2, label->y2}), (std::vector<long>{160, 5, 660, 85}));

    // 750 px for 0.05 s (15000 px a second): 0.01 s spans 150 > 100 and 0.005 s 75 <= 160, and no finer
    // step qualifies: labels with three decimals, not two.
    Make(750);
    Show(0, 50);
    marks = ruler->FractMarks(0);
    ASSERT_GE(Texts(marks).size(), 4u);
    EXPECT_EQ(Texts(marks)[0], "0m0.010s");
    EXPECT_EQ(Texts(marks)[1], "0m0.020s");

    // 100 px for 3601 s: 3600 s spans 99.97, not above 100; no step qualifies and the step is 1 s:
    // a mark at every second from 1 to 3600.
    Make(100);
    Show(0, 3601000);
    marks = ruler->FractMarks(0);
    EXPECT_EQ(LineXs(marks, kGreen, 8).size(), 3600u);
    EXPECT_EQ(Texts(marks).front(), "0m1.0s");
    EXPECT_EQ(Texts(marks).back(), "1hr0m0.0s");
}

TEST_F(Ruler, DropFrameScaleClassesAndMinuteLabels)
{
    SetRate(1000);
    // 600 px for 10 s: q = 600 / 300 = 2 pixels a frame; the first frame edge lies at k = 0, frame n
    // at x = 2n. Second marks at even seconds (not 0); second s starts at frame 30 s: x = 60 s. The
    // start's minute begins at the start: a minute mark 00:00:00;00 at 0. No frame ticks (q <= 5).
    Make(600);
    Show(0, 10000);
    Marks marks = ruler->DropframeMarks();
    EXPECT_EQ(LineXs(marks, kGreen, 20), (std::vector<long>{0, 120, 240, 360, 480, 600}));
    EXPECT_EQ(Texts(marks), (std::vector<std::string>{"00:00:00;00", "00:00:02;00", "00:00:04;00", "00:00:06;00",
                                                      "00:00:08;00", "00:00:10;00"}));
    EXPECT_TRUE(LineXs(marks, kGreen, 5).empty());

    // 900 px for 10 s from 55 s: q = 3 (every second, 0 included). The start is frame trunc(55 x 29.97)
    // = 1648, timecode 00:00:54;28; o = 55 - 1648 / 29.97 = 0.011678, k = trunc(3 x (o - 1/30000) x 30)
    // = 1. Frames 28 and 29 (n = 0, 1), then five seconds of 30: minute 1 begins at n = 152, x = 455.
    // Its minute mark reads ;00 and the second mark over it ;02 (frames 0 and 1 are dropped).
    Make(900);
    Show(55000, 65000);
    marks = ruler->DropframeMarks();
    const ZTimelineMark* minute = FindLabel(marks, "00:01:00;00");
    const ZTimelineMark* second = FindLabel(marks, "00:01:00;02");
    ASSERT_NE(minute, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(minute->x1, 455);
    EXPECT_EQ(second->x1, 455);
    EXPECT_EQ(FindLabel(marks, "00:00:54;00"), nullptr) << "the start's partial second has no mark";
    const ZTimelineMark* s55 = FindLabel(marks, "00:00:55;00");
    ASSERT_NE(s55, nullptr);
    EXPECT_EQ(s55->x1, 3 * 2 - 1);

    // Crossing the tenth minute (595 s is 00:09:55;00) nothing is dropped: both marks read ;00.
    Show(595000, 605000);
    marks = ruler->DropframeMarks();
    const Marks::difference_type tenth =
        std::count_if(marks.begin(), marks.end(),
                      [](const ZTimelineMark& m) { return m.kind == ZTimelineMark::kLabel && m.text == "00:10:00;00"; });
    EXPECT_EQ(tenth, 2);

    // Frame ticks above q = 5, numbers above 15: 600 px for 1 s, q = 20; second 0 begins at frame 0,
    // the start's own frame, which is the partial second's and so ticked: 30 ticks at 20 px (n 0 ... 29,
    // and n = 30 is second 1's first frame, which gets the second mark instead).
    Make(600);
    Show(0, 1000);
    marks = ruler->DropframeMarks();
    const std::vector<long> ticks = LineXs(marks, kGreen, 5);
    ASSERT_EQ(ticks.size(), 30u);
    EXPECT_EQ(ticks[1], 20);
    EXPECT_NE(FindLabel(marks, "29"), nullptr);

    // Beyond 24 hours nothing is drawn.
    Make(600);
    Show(86500000, 86510000);
    EXPECT_TRUE(ruler->DropframeMarks().empty());
}

TEST_F(Ruler, AnEmptyRangeOrNoWidthDrawsNoMarks)
{
    SetRate(1000);
    Make(800);
    Show(5000, 5000);
    EXPECT_TRUE(ruler->FractMarks(0).empty());
    EXPECT_TRUE(ruler->DropframeMarks().empty());
    EXPECT_EQ(ruler->FramesMarks(25.0).size(), 1u) << "only the top line";
    Make(0);
    Show(0, 10000);
    EXPECT_TRUE(ruler->FractMarks(0).empty());
}

TEST_F(Ruler, BindsByNameAndReadsTheRangeOnTheFirstChange)
{
    Make(400);
    EXPECT_EQ(ruler->ViewStartElement(), viewBegin);
    EXPECT_EQ(ruler->ViewEndElement(), viewEnd);
    EXPECT_EQ(ruler->PlayPositionElement(), play);
    EXPECT_EQ(ruler->AudioFormatElement(), boost::shared_ptr<ZElement>(format));
    EXPECT_FLOAT_EQ(ruler->EndTime(), 0.0f) << "binding alone reads nothing";
    // 10 x 44100 to 20 x 44100 at 44100 frames per second: 10 s to 20 s.
    Show(441000, 882000, 661500);
    EXPECT_FLOAT_EQ(ruler->StartTime(), 10.0f);
    EXPECT_FLOAT_EQ(ruler->EndTime(), 20.0f);
    EXPECT_FLOAT_EQ(ruler->CurrentTime(), 15.0f);
    EXPECT_EQ(ruler->FrameRate(), 44100);

    // A ZDOCUMENTNEW without a document changes nothing.
    ruler->HandleZMessage(Message(ZDOCUMENTNEW));
    EXPECT_EQ(ruler->ViewStartElement(), viewBegin);

    // The same document again: registered once with it and each element.
    Bind(document.get());
    auto count = [&](const boost::shared_ptr<ZElement>& e)
    {
        long n = 0;
        for (long i = 0; i < e->CountTargets(); i++)
            n += e->Target(i) == ruler.get();
        return n;
    };
    EXPECT_EQ(count(viewBegin), 1);
    EXPECT_EQ(count(play), 1);
    EXPECT_EQ(count(boost::shared_ptr<ZElement>(document)), 1);

    // Another document: the ruler leaves the first and its elements.
    boost::shared_ptr<ZDocument> other(new ZDocument(ReadXML("<doctype name=\"other\"/>"), app.get()));
    auto otherBegin = PositionElement("ViewInfoBegin", 5, app.get());
    auto otherEnd = PositionElement("ViewInfoEnd", 50, app.get());
    other->AddChildElement(otherBegin);
    other->AddChildElement(otherEnd);
    Bind(other.get());
    EXPECT_EQ(count(viewBegin), 0);
    EXPECT_EQ(count(play), 0);
    EXPECT_EQ(count(boost::shared_ptr<ZElement>(document)), 0);
    EXPECT_EQ(count(otherBegin), 1);
    EXPECT_FALSE(ruler->PlayPositionElement());
    EXPECT_FALSE(ruler->AudioFormatElement());
    ruler.reset();
    EXPECT_EQ(count(otherBegin), 0) << "the ruler leaves the target lists as it goes";
}

TEST_F(Ruler, AFailedBindingOrABadElementLeavesTheRulerUnboundWithoutThrowing)
{
    // A document without the view-end element: the binding fails inside the handler, which keeps the
    // error and lets go of everything bound before it.
    boost::shared_ptr<ZDocument> partial(new ZDocument(ReadXML("<doctype name=\"partial\"/>"), app.get()));
    partial->AddChildElement(FormatElement(44100, app.get()));
    partial->AddChildElement(PositionElement("ViewInfoBegin", 5, app.get()));
    Make(400);
    EXPECT_NO_THROW(Bind(partial.get()));
    EXPECT_FALSE(ruler->AudioFormatElement());
    EXPECT_FALSE(ruler->ViewStartElement());
    EXPECT_FALSE(ruler->ViewEndElement());
    EXPECT_EQ(ruler->Document(), nullptr);
    EXPECT_EQ(partial->CountTargets(), 0);
    // A later change reaches a ruler that holds nothing: it stays unbound.
    Changed();
    EXPECT_EQ(ruler->Document(), nullptr);
    EXPECT_FALSE(ruler->ViewStartElement());

    // A view-start name that finds a float element: reading it as a position throws in the element;
    // the ruler lets go instead of passing the error to the dispatch.
    boost::shared_ptr<ZDocument> odd(new ZDocument(ReadXML("<doctype name=\"odd\"/>"), app.get()));
    odd->AddChildElement(FormatElement(44100, app.get()));
    odd->AddChildElement(FloatElement("ViewInfoBegin", 0, 1, 0.5f, app.get()));
    odd->AddChildElement(PositionElement("ViewInfoEnd", 50, app.get()));
    Bind(odd.get());
    ASSERT_TRUE(ruler->ViewStartElement());
    EXPECT_NO_THROW(Changed());
    EXPECT_FALSE(ruler->ViewStartElement());
    EXPECT_FALSE(ruler->ViewEndElement());
    EXPECT_EQ(ruler->Document(), nullptr);

    // The same failure through a changed document, which the view layer binds.
    Make(400);
    auto changed = Message(ZDOCUMENTCHANGED);
    changed->AddObject("NewDocument", partial);
    EXPECT_NO_THROW(ruler->HandleZMessage(changed));
    EXPECT_FALSE(ruler->ViewStartElement());
    EXPECT_EQ(ruler->Document(), nullptr);
    EXPECT_EQ(partial->CountTargets(), 0);
}

TEST_F(Ruler, ADocumentChangedOrClosedRebindsOrReleasesTheElements)
{
    Make(400);
    Show(441000, 882000);
    // ZDOCUMENTCHANGED to another document binds that one's elements (the view layer's item).
    boost::shared_ptr<ZDocument> other(new ZDocument(ReadXML("<doctype name=\"other\"/>"), app.get()));
    auto otherBegin = PositionElement("ViewInfoBegin", 0, app.get());
    other->AddChildElement(FormatElement(1000, app.get()));
    other->AddChildElement(otherBegin);
    other->AddChildElement(PositionElement("ViewInfoEnd", 4000, app.get()));
    auto changed = Message(ZDOCUMENTCHANGED);
    changed->AddObject("NewDocument", other);
    ruler->HandleZMessage(changed);
    EXPECT_EQ(ruler->Document(), other.get());
    EXPECT_EQ(ruler->ViewStartElement(), otherBegin);
    Changed();
    EXPECT_FLOAT_EQ(ruler->EndTime(), 4.0f);

    // ZDOCUMENTCLOSED: no document and no elements are left; later changes are harmless.
    ruler->HandleZMessage(Message(ZDOCUMENTCLOSED));
    EXPECT_EQ(ruler->Document(), nullptr);
    EXPECT_FALSE(ruler->ViewStartElement());
    EXPECT_FALSE(ruler->AudioFormatElement());
    EXPECT_EQ(otherBegin->CountTargets(), 0);
    other.reset();
    EXPECT_NO_THROW(Changed());
    EXPECT_FLOAT_EQ(ruler->EndTime(), 4.0f) << "the last range stays";
}

TEST_F(Ruler, ZoomInWritesTheRangeBackZoomOutOnlyShowsIt)
{
    Make(400);
    Show(441000, 882000);
    ruler->SetMouseMode(ZTimelineView::kTimelineMouseZoomIn);
    ruler->MouseDown(ZPoint{37, 5}, 1);
    EXPECT_EQ(ruler->MouseDownX(), 37);
    // Span 441000 / 1.1 = 400909.09 about the centre 661500: 461045.45 and 861954.54, truncated.
    EXPECT_EQ(viewBegin->GetZPos(), 461045);
    EXPECT_EQ(viewEnd->GetZPos(), 861954);
    EXPECT_NEAR(ruler->StartTime(), 10.4545f, 1e-4);
    EXPECT_NEAR(ruler->EndTime(), 19.5455f, 1e-4);

    Show(441000, 882000);
    ruler->SetMouseMode(ZTimelineView::kTimelineMouseZoomOut);
    ruler->MouseDown(ZPoint{0, 0}, 1);
    // Span 441000 / 0.9 = 490000: 9.4444 s to 20.5556 s, shown but not written.
    EXPECT_NEAR(ruler->StartTime(), 9.4444f, 1e-4);
    EXPECT_NEAR(ruler->EndTime(), 20.5556f, 1e-4);
    EXPECT_EQ(viewBegin->GetZPos(), 441000);
    EXPECT_EQ(viewEnd->GetZPos(), 882000);

    // Mode 1 and none: the click only records its x.
    Show(441000, 882000);
    ruler->SetMouseMode(1);
    ruler->MouseDown(ZPoint{12, 0}, 1);
    EXPECT_FLOAT_EQ(ruler->StartTime(), 10.0f);
}

TEST_F(Ruler, ZoomIsExactPast2To24FramesAndNeverEmptiesTheRange)
{
    // Frames a billion in (about 6.3 hours at 44100): a float holds such a frame count, or its time in
    // seconds, only to some tens of frames. Span 441000 about the centre 1000220501: the half span
    // after the zoom is 441000 / 1.1 / 2 = 200454.5454...
    Make(400);
    Show(1000000001, 1000441001);
    ruler->SetMouseMode(ZTimelineView::kTimelineMouseZoomIn);
    ruler->MouseDown(ZPoint{0, 0}, 1);
    EXPECT_EQ(viewBegin->GetZPos(), 1000020046); // trunc(1000220501 - 200454.545)
    EXPECT_EQ(viewEnd->GetZPos(), 1000420955);   // trunc(1000220501 + 200454.545)
    EXPECT_EQ(ruler->ViewStartFrame(), 1000020046);

    // One frame visible: a zoom in would leave none, so it is refused.
    Show(1000, 1001);
    ruler->MouseDown(ZPoint{0, 0}, 1);
    EXPECT_EQ(viewBegin->GetZPos(), 1000);
    EXPECT_EQ(viewEnd->GetZPos(), 1001);
}

TEST_F(Ruler, XMLReadsTheLastNameOfEachTargetAndWritesAllThree)
{
    auto xml = ReadXML("<view class=\"ZTimelineViewClass\" name=\"r\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                       "width=\"100\" height=\"20\"/>"
                       "<element name=\"First\" target=\"viewstart\"/><element name=\"ViewInfoBegin\" "
                       "target=\"viewstart\"/><element name=\"ViewInfoEnd\" target=\"viewend\"/>"
                       "<element name=\"Nope\" target=\"PlayPos\"/><element name=\"Nope2\"/>"
                       "<element name=\"PlayInfoPosition\" target=\"playpos\"/></view>");
    auto object = app->ClassRegistry()->ClassInstance("ZTimelineViewClass", xml);
    ruler = boost::dynamic_pointer_cast<ZTimelineView>(object);
    ASSERT_TRUE(ruler);
    Bind(document.get());
    EXPECT_EQ(ruler->ViewStartElement(), viewBegin);
    EXPECT_EQ(ruler->PlayPositionElement(), play);
    EXPECT_EQ(ruler->TimeFormat(), 0);
    EXPECT_EQ(ruler->MouseMode(), 0);

    auto header = ruler->ExtractHeader();
    ruler->ExtractBody(header);
    EXPECT_TRUE(header->IsValue("class", "ZTimelineViewClass"));
    std::vector<std::pair<std::string, std::string>> children;
    for (const auto& e : header->ChildElements("element"))
        if (e->HasAttr("name"))
            children.emplace_back(e->GetValue("name"), e->GetValue("target"));
    EXPECT_EQ(children, (std::vector<std::pair<std::string, std::string>>{{"PlayInfoPosition", "playpos"},
                                                                        {"ViewInfoBegin", "viewstart"},
                                                                        {"ViewInfoEnd", "viewend"}}));
}

// The ruler in a window, its ticks and the current-time marker on the screen.
TEST_F(Ruler, DrawsTicksAndTheCurrentTimeMarkerOnScreen)
{
    // 400 x 30 at (0, 50); 10 s to 20 s (40 px a second): frames ruler at 25 fps, step 5 s (200 px,
    // next 2 s 80 <= 160), ticks at 10 s (x 0), 15 s (x 200) and 20 s (x 400, outside).
    Open("<view class=\"ZTimelineViewClass\" name=\"ruler\"><rect name=\"bounds\" left=\"0\" top=\"50\" "
         "width=\"400\" height=\"30\"/><element name=\"PlayInfoPosition\" target=\"playpos\"/>"
         "<element name=\"ViewInfoBegin\" target=\"viewstart\"/><element name=\"ViewInfoEnd\" "
         "target=\"viewend\"/></view>");
    ZTimelineView* view = View<ZTimelineView>("ruler");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->ViewStartElement(), viewBegin) << "the window's document bound the ruler";
    view->SetTimeFormat(ZTimelineView::kTimelineFrames25);
    viewBegin->SetZPos(441000);
    viewEnd->SetZPos(882000);
    play->SetZPos(551250); // 12.5 s: x = 400 x 2.5 / 10 = 100
    Settle();
    EXPECT_FLOAT_EQ(view->StartTime(), 10.0f);
    // The drawing layer strokes a one-pixel line at x on the pixel column just left of x.
    // The tick at 15 s: grey at a quarter opacity over white (255 - 75 x 64 / 255 = 236), from y 1 to 20.
    EXPECT_TRUE(Is(Pixel(199, 53), 236, 236, 236));
    EXPECT_TRUE(Is(Pixel(199, 69), 236, 236, 236));
    EXPECT_TRUE(Is(Pixel(199, 70), 255, 255, 255));
    EXPECT_TRUE(Is(Pixel(201, 53), 255, 255, 255));
    // The current-time marker at x 100: a green frame from 98 to 102 (columns 97 and 101), filled with
    // green at a quarter opacity (255 - 200 x 64 / 255 = 204 in red and blue).
    EXPECT_TRUE(Is(Pixel(97, 53), 55, 255, 55));
    EXPECT_TRUE(Is(Pixel(101, 53), 55, 255, 55) || Is(Pixel(101, 53), 54, 255, 54));
    EXPECT_TRUE(Is(Pixel(99, 53), 204, 255, 204));
    EXPECT_TRUE(Is(Pixel(96, 53), 255, 255, 255));
    EXPECT_TRUE(Is(Pixel(102, 53), 255, 255, 255));
}

} // namespace
