// The timeline control: its XML (defaults, absent attributes, colours, the writer and reader agreeing),
// the repaint areas its element changes ask for, enabling and disabling, messages it cannot take, and,
// in a headless window, clicks and drags on the strip, the triangle and the markers with the positions
// read back from the document's elements, exact far into a long document; and its strip on screen.
// Geometry of the window cases: the control 262 x 30 at (10, 40) with side offset 3, so its track is
// 256 pixels (3 to 259); the visible range 0 to 32768 frames, 128 frames a pixel: the frame under
// view x is (x - 3) x 128.

#include "tests/tessel/audioviews/ruler_test_support.h"

#include "tessel/audioviews/ZTimelineControl.h"

using namespace orvel;
using namespace ruler_test;

namespace
{

const char* const kControl =
    "<view class=\"ZTimelineControlClass\" name=\"timeline\" timelabel=\"true\" selectionoffset=\"8\" "
    "selectionheight=\"8\" sideoffset=\"3\" inoutoffset=\"1\" currentwidth=\"5\" currentheight=\"9\">"
    "<rect name=\"bounds\" left=\"10\" top=\"40\" width=\"262\" height=\"30\"/>"
    "<element name=\"PlayInfoPosition\" target=\"playpos\"/><element name=\"ViewInfoBegin\" target=\"viewstart\"/>"
    "<element name=\"ViewInfoEnd\" target=\"viewend\"/>"
    "<color type=\"selectOff\" red=\"0\" green=\"0\" blue=\"255\"/>"
    "<color type=\"currentFill\" red=\"255\" green=\"0\" blue=\"0\"/>"
    "<color type=\"inoutFill\" red=\"0\" green=\"160\" blue=\"0\"/></view>";

// A control built in code that keeps the areas it asks to repaint.
class RecordingControl : public ZTimelineControl
{
public:
    using ZTimelineControl::ZTimelineControl;
    using ZTimelineControl::Invalidate;
    void Invalidate(ZRect area) override
    {
        areas.push_back(area);
        ZTimelineControl::Invalidate(area);
    }
    void Invalidate() const override
    {
        whole++;
        ZTimelineControl::Invalidate();
    }
    std::vector<ZRect> areas;
    mutable int whole = 0;
};

class Timeline : public AudioViewWindow
{
protected:
    void TearDown() override
    {
        recorder.reset();
        AudioViewWindow::TearDown();
    }
    void Names(ZTimelineView& view)
    {
        auto name = [](const char* n) { return boost::shared_ptr<ZString>(new ZString(n)); };
        auto p = name("PlayInfoPosition"), s = name("ViewInfoBegin"), e = name("ViewInfoEnd");
        view.SetPlayPositionElementName(p);
        view.SetViewStartElementName(s);
        view.SetViewEndElementName(e);
    }
    // The code-built control of the element tree's rows, 262 x 20, bound to the document; the range
    // 0 to 32768 frames.
    void MakeRecorder()
    {
        viewBegin->SetZPos(0, true);
        viewEnd->SetZPos(32768, true);
        recorder.reset(new RecordingControl("timeline", ZRect(0, 0, 262, 20), app.get()));
        Names(*recorder);
        recorder->SetDocument(document.get());
        recorder->DocumentSet();
        app->ProcessAllMessages();
        recorder->areas.clear();
        recorder->whole = 0;
    }
    void OpenControl()
    {
        viewBegin->SetZPos(0, true);
        viewEnd->SetZPos(32768, true);
        Open(kControl);
        control = View<ZTimelineControl>("timeline");
        ASSERT_NE(control, nullptr);
    }
    // Gestures at view points of the control.
    Point Local(int x, int y) const { return At(10 + x, 40 + y); }
    void DragOn(int x1, int y1, int x2, int y2, int steps = 4)
    {
        input::Drag(Local(x1, y1), Local(x2, y2), steps);
        Settle();
    }
    void ClickOn(int x, int y)
    {
        input::Click(Local(x, y));
        Settle();
    }

    boost::shared_ptr<RecordingControl> recorder;
    ZTimelineControl* control = nullptr;
};

TEST_F(Timeline, XMLAbsentAttributesColoursAndTheRoundTrip)
{
    // No attributes of the control: the readers' values for absence, not the defaults.
    auto bare = boost::dynamic_pointer_cast<ZTimelineControl>(app->ClassRegistry()->ClassInstance(
        "ZTimelineControlClass", ReadXML("<view class=\"ZTimelineControlClass\" name=\"t\">"
                                         "<color type=\"selectOn\" red=\"1\" green=\"2\" blue=\"3\"/>"
                                         "<color type=\"SelectOff\" red=\"9\" green=\"9\" blue=\"9\"/></view>")));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->mSideOffset, -1);
    EXPECT_EQ(bare->CurrentWidth(), -1);
    EXPECT_EQ(bare->CurrentHeight(), -1);
    EXPECT_EQ(bare->mSelectionOffset, 0);
    EXPECT_EQ(bare->mSelectionHeight, 0);
    EXPECT_EQ(bare->InOutOffset(), 0);
    EXPECT_FALSE(bare->TimeLabel());
    EXPECT_FALSE(bare->SelectionOutline());
    EXPECT_FALSE(bare->mInOut);
    EXPECT_EQ(bare->mSelectOnColor, ZColor(1, 2, 3, 255)) << "an absent alpha is 255";
    EXPECT_EQ(bare->SelectOffColor(), ZColor(0, 0, 0, 255)) << "the type is compared with its case";

    // Written from the name constructor's defaults, then read back.
    ZTimelineControl made("t", ZRect(0, 0, 100, 20), app.get());
    Names(made);
    auto xml = ReadXML(Written(made));
    ASSERT_TRUE(xml);
    const std::pair<const char*, const char*> attributes[] = {
        {"timelabel", "true"}, {"selectionoffset", "8"}, {"selectionheight", "8"}, {"sideoffset", "3"},
        {"inoutoffset", "1"},  {"currentwidth", "5"},    {"currentheight", "9"},
    };
    for (const auto& [name, value] : attributes)
        EXPECT_TRUE(xml->IsValue(name, value)) << name;
    EXPECT_FALSE(xml->HasAttr("selectionoutline"));
    EXPECT_FALSE(xml->HasAttr("inout"));
    EXPECT_TRUE(xml->IsValue("class", "ZTimelineControlClass"));
    std::vector<std::string> types;
    for (const auto& c : xml->ChildElements("color"))
        types.push_back(c->GetValue("type"));
    EXPECT_EQ(types, (std::vector<std::string>{"selectOn", "selectOff", "currentFill", "currentOutline", "inoutFill",
                                               "inoutOutline"}));
    auto again = boost::dynamic_pointer_cast<ZTimelineControl>(
        app->ClassRegistry()->ClassInstance("ZTimelineControlClass", xml));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mSideOffset, 3);
    EXPECT_EQ(again->mSelectionHeight, 8);
    EXPECT_EQ(again->CurrentHeight(), 9);
    EXPECT_TRUE(again->TimeLabel());
    EXPECT_EQ(again->InOutFillColor(), ZColor(255, 255, 0, 255));
    EXPECT_EQ(again->CurrentFillColor(), ZColor(0, 0, 0, 255));
}

TEST_F(Timeline, ElementChangesAskForTheAreasTheyMove)
{
    MakeRecorder();
    ASSERT_EQ(recorder->SelectionBeginElement(), selBegin);
    EXPECT_FLOAT_EQ(recorder->EndTime(), 32768.0f / 44100.0f) << "the attach messages read the range";
    // Scale 256 / 32768 = 1/128 pixel a frame. The play position from 1280 to 2560, not in a time drag:
    // left trunc(1280 / 128) - 30 + 3 = -17, right 3 + trunc(2560 / 128) + 30 = 53, the full height.
    play->SetZPos(1280);
    app->ProcessAllMessages();
    recorder->areas.clear();
    play->SetZPos(2560);
    app->ProcessAllMessages();
    ASSERT_EQ(recorder->areas.size(), 1u);
    EXPECT_EQ(recorder->areas[0], ZRect(-17, 0, 53, 20));
    EXPECT_FLOAT_EQ(recorder->CurrentTime(), 2560.0f / 44100.0f);

    // The selection end from 2000 to 3000 with the begin at 1000: from the pixel of 1000 (7) + 3 - 30
    // to 3 + the pixel of 2999 (23) + 30, one row below the view.
    selBegin->SetZPos(1000);
    selEnd->SetZPos(2000);
    app->ProcessAllMessages();
    recorder->areas.clear();
    selEnd->SetZPos(3000);
    app->ProcessAllMessages();
    ASSERT_EQ(recorder->areas.size(), 1u);
    EXPECT_EQ(recorder->areas[0], ZRect(-20, 0, 56, 21));
    EXPECT_FLOAT_EQ(recorder->OutTime(), 3000.0f / 44100.0f);

    // ZDISABLE and ZENABLE switch the mouse only, with no repaint.
    recorder->areas.clear();
    recorder->whole = 0;
    recorder->HandleZMessage(Message(ZDISABLE));
    EXPECT_FALSE(recorder->IsEnabled());
    recorder->HandleZMessage(Message(ZENABLE));
    EXPECT_TRUE(recorder->IsEnabled());
    EXPECT_TRUE(recorder->areas.empty());
    EXPECT_EQ(recorder->whole, 0);

    // The view range moved: the next message refreshes it, without repainting for an element that
    // is neither the play position nor the selection.
    viewEnd->SetZPos(65536);
    app->ProcessAllMessages();
    EXPECT_FLOAT_EQ(recorder->EndTime(), 65536.0f / 44100.0f);
    EXPECT_TRUE(recorder->areas.empty());
}

TEST_F(Timeline, AMessageItCannotTakeLeavesTheControlUnbound)
{
    MakeRecorder();
    EXPECT_NO_THROW(recorder->HandleZMessage(Message(ZELEMENTCHANGED)));
    EXPECT_FALSE(recorder->PlayPositionElement());
    EXPECT_FALSE(recorder->SelectionBeginElement());
    EXPECT_EQ(recorder->Document(), nullptr);
    EXPECT_EQ(selBegin->CountTargets(), 0);
}

TEST_F(Timeline, ClosingOrChangingTheDocumentReleasesOrRebinds)
{
    MakeRecorder();
    recorder->HandleZMessage(Message(ZDOCUMENTCLOSED));
    EXPECT_EQ(recorder->Document(), nullptr);
    EXPECT_FALSE(recorder->PlayPositionElement());
    EXPECT_FALSE(recorder->SelectionEndElement());
    EXPECT_EQ(selEnd->CountTargets(), 0);
    EXPECT_EQ(play->CountTargets(), 0);

    boost::shared_ptr<ZDocument> other(new ZDocument(ReadXML("<doctype name=\"other\"/>"), app.get()));
    auto otherPlay = PositionElement("PlayInfoPosition", 0, app.get());
    other->AddChildElement(FormatElement(48000, app.get()));
    other->AddChildElement(otherPlay);
    auto changed = Message(ZDOCUMENTCHANGED);
    changed->AddObject("NewDocument", other);
    recorder->HandleZMessage(changed);
    EXPECT_EQ(recorder->PlayPositionElement(), otherPlay);
    EXPECT_FALSE(recorder->SelectionBeginElement()) << "the other document has no selection";
    recorder->HandleZMessage(Message(ZDOCUMENTCLOSED));
}

TEST_F(Timeline, ClicksAndDragsOnTheStripMoveThePlayPositionAndSelect)
{
    OpenControl();
    ASSERT_EQ(control->PlayPositionElement(), play);
    struct Case
    {
        const char* what;
        int x1, y1, x2, y2;
        int64_t play, begin, end; // -1: unchanged
    } cases[] = {
        // A click on the strip at x 103: frame 100 x 128; released in place, the selection stays.
        {"click on the strip", 103, 12, 103, 12, 12800, -1, -1},
        // From 100 to 40: in = frame of 40 (37 x 128), out = frame of 100 (97 x 128); the play
        // position lands on the in point.
        {"selection leftwards", 100, 12, 40, 12, 4736, 4736, 12416},
        // From 40 to 120: in 4736, out 117 x 128.
        {"selection rightwards", 40, 12, 120, 12, 4736, 4736, 14976},
        // Within two pixels of the press: no selection; the play position at the release, 99 x 128.
        {"within the threshold", 100, 12, 102, 12, 12672, 4736, 14976},
        // Below the markers, and in the side margin: time drags to the clicked time limited to the
        // range: x 1 is before the track, frame 0.
        {"below the markers", 150, 28, 150, 28, 147 * 128, 4736, 14976},
        {"side margin", 1, 12, 1, 12, 0, 4736, 14976},
        // The triangle at frame 0 (x 3, rect -2..8 x 1..9) dragged to 200: the time follows to 197 x 128.
        {"triangle drag", 3, 4, 200, 4, 197 * 128, 4736, 14976},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int64_t begin = selBegin->GetZPos(), end = selEnd->GetZPos();
        DragOn(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(play->GetZPos(), c.play);
        EXPECT_EQ(selBegin->GetZPos(), c.begin < 0 ? begin : c.begin);
        EXPECT_EQ(selEnd->GetZPos(), c.end < 0 ? end : c.end);
        EXPECT_EQ(window->MouseTrackingView(), nullptr) << "the release ends the capture";
    }
    EXPECT_EQ(control->DragMode(), ZTimelineControl::kDragCurrentTime);
}

TEST_F(Timeline, DraggingTheInMarkerPastTheOutMarkerHandsTheDragOver)
{
    OpenControl();
    DragOn(100, 12, 40, 12); // in 4736 (x 40), out 12416 (x 100); play 4736
    ASSERT_EQ(selBegin->GetZPos(), 4736);
    const int64_t before = play->GetZPos();
    // The in marker spans x 34 to 40, y 17 to 24. Moves to 65, 93, 121 and 150: the third crosses the
    // out point and sets in = 118 x 128; from then on the out point follows: 147 x 128. The release
    // puts the play position back where it was.
    DragOn(37, 20, 150, 20);
    EXPECT_EQ(selBegin->GetZPos(), 118 * 128);
    EXPECT_EQ(selEnd->GetZPos(), 147 * 128);
    EXPECT_EQ(play->GetZPos(), before);
    EXPECT_EQ(control->DragMode(), ZTimelineControl::kDragOutPoint);
}

TEST_F(Timeline, ADisabledControlOrElementIgnoresTheMouse)
{
    OpenControl();
    control->HandleZMessage(Message(ZDISABLE));
    ClickOn(103, 12);
    EXPECT_EQ(play->GetZPos(), 0);
    control->HandleZMessage(Message(ZENABLE));
    play->UIDisable(false);
    ClickOn(103, 12);
    EXPECT_EQ(play->GetZPos(), 0);
    play->ForceUIEnable(false);
    ClickOn(103, 12);
    EXPECT_EQ(play->GetZPos(), 12800);

    // A press while enabled and a release while disabled: the capture still ends.
    input::MouseDown(Local(150, 12));
    Settle();
    control->HandleZMessage(Message(ZDISABLE));
    input::MouseUp(Local(150, 12));
    Settle();
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
}

TEST_F(Timeline, PixelsMapToExactFramesFarIntoALongDocument)
{
    // A visible range a billion frames in: a float copy of its times would miss the frame by tens.
    OpenControl();
    viewBegin->SetZPos(1000000000);
    viewEnd->SetZPos(1000032768);
    Settle();
    ClickOn(103, 12);
    EXPECT_EQ(play->GetZPos(), 1000000000 + 12800);
    DragOn(100, 12, 40, 12);
    EXPECT_EQ(selBegin->GetZPos(), 1000000000 + 4736);
    EXPECT_EQ(selEnd->GetZPos(), 1000000000 + 12416);

    // An empty range maps every pixel to its start, without dividing by zero.
    viewEnd->SetZPos(1000000000);
    Settle();
    ClickOn(150, 12);
    EXPECT_EQ(play->GetZPos(), 1000000000);
}

TEST_F(Timeline, DrawsTheStripTheSelectionTheMarkersAndTheTriangle)
{
    OpenControl();
    DragOn(100, 12, 40, 12); // selection x 40 to 100, play at x 40
    ClickOn(200, 28);        // play at x 200
    // The strip (blue) from y 8 to 16, the selection (yellow) between x 40 and 100.
    EXPECT_TRUE(Is(Pixel(10 + 20, 40 + 12), 0, 0, 255));
    EXPECT_TRUE(Is(Pixel(10 + 70, 40 + 12), 255, 255, 0));
    EXPECT_TRUE(Is(Pixel(10 + 150, 40 + 12), 0, 0, 255));
    EXPECT_TRUE(Is(Pixel(10 + 70, 40 + 4), 255, 255, 255)) << "above the strip";
    // The in marker's triangle left of x 40 at the bottom row of the markers (y 17 to 24).
    EXPECT_TRUE(Is(Pixel(10 + 38, 40 + 23), 0, 160, 0));
    // The current-time triangle: red, its top edge from x 195 to 205 at y 1, its apex at y 9.
    EXPECT_TRUE(Is(Pixel(10 + 200, 40 + 3), 255, 0, 0));
    EXPECT_FALSE(Is(Pixel(10 + 200, 40 + 3), 255, 255, 255));
}

} // namespace
