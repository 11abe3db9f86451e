// The waveform view and the overview strip outside a window: their XML, their binding to an audio
// document through its life (new, replaced, closed), failures inside message handlers, the frame and
// pixel mapping past 2^24, mouse selection with its undo step, the wheel, and the strip's thumb and
// drags. Expected values are worked out by hand beside each case.

#include "tests/tessel/audioviews/waveform_test_support.h"

#include "tessel/audiomemos/ZAudioMemos.h"
#include "tessel/core/ZXMLElement.h"

using namespace orvel;
using namespace waveform_test;

namespace
{

template <typename T = ZAudioWaveformView>
boost::shared_ptr<T> MakeView(ZApp* app, int width, int height, const std::string& extra = "",
                              const std::string& attributes = "")
{
    const char* cls = std::is_same_v<T, ZAudioOverview> ? "ZAudioOverviewClass" : "ZAudioWaveformViewClass";
    return boost::shared_ptr<T>(new T(ReadXML(std::string("<view class=\"") + cls + "\" name=\"w\"" + attributes +
                                              "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" +
                                              std::to_string(width) + "\" height=\"" + std::to_string(height) +
                                              "\"/><bgcolor red=\"255\" green=\"255\" blue=\"255\"/>" + extra +
                                              "</view>"),
                                      app));
}

void SendDocumentNew(ZView& view, ZDocument* document)
{
    auto message = Message(ZDOCUMENTNEW);
    message->AddObject("Document", document);
    view.HandleZMessage(message);
}

bool SameColor(const ZColor& c, int r, int g, int b, int a)
{
    return c.red == r && c.green == g && c.blue == b && c.alpha == a;
}

const char* const kBound[] = {"PlayInfoPosition", "ViewInfoBegin",         "ViewInfoEnd",          "SelectionInfoBegin",
                              "SelectionInfoEnd", "SelectionInfoChannels", "SelectionInfoPending", "EdlAlteredState"};

class WaveformUnit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tessel_test::LoadTestBundle();
        app.reset(new AudioViewsApp);
    }
    void TearDown() override
    {
        view.reset();
        document.reset();
        app.reset();
    }
    // A view `width` x `height` bound to a document of `frames` frames of the tone.
    void Bind(int width, int height, int64_t frames, long channels = 2, const std::string& attributes = "")
    {
        view.reset(); // views leave their document's targets as they go: they go first
        document = MakeAudioDocument(app.get(), boost::shared_ptr<ZAudioData>(new ToneData(frames, channels)),
                                     channels);
        view = MakeView(app.get(), width, height, "", attributes);
        SendDocumentNew(*view, document.get());
        app->ProcessAllMessages();
    }
    void SetView(int64_t begin, int64_t end)
    {
        Find(document, "ViewInfoBegin")->SetZPos(begin);
        Find(document, "ViewInfoEnd")->SetZPos(end);
        app->ProcessAllMessages();
    }
    int64_t Get(const char* name) { return Find(document, name)->GetZPos(); }

    std::unique_ptr<AudioViewsApp> app;
    boost::shared_ptr<ZAppAudioDocument> document;
    boost::shared_ptr<ZAudioWaveformView> view;
};

TEST_F(WaveformUnit, ReadsColoursAndSideOffsetFromItsElement)
{
    auto plain = MakeView(app.get(), 100, 50);
    EXPECT_TRUE(SameColor(plain->WaveEdgeColor(), 0, 0, 200, 255));
    EXPECT_TRUE(SameColor(plain->WaveFillColor(), 0, 0, 255, 255));
    EXPECT_TRUE(SameColor(plain->SelectionColor(), 50, 50, 50, 255));
    EXPECT_TRUE(SameColor(plain->WaveBackgroundColor(), 255, 255, 255, 255));
    EXPECT_EQ(plain->SideOffset(), 0);

    auto coloured = MakeView(app.get(), 100, 50,
                             "<waveedgecolor red=\"1\" green=\"2\" blue=\"3\"/>"
                             "<wavefillcolor red=\"4\" green=\"5\" blue=\"6\" alpha=\"7\"/>"
                             "<selectioncolor red=\"8\" green=\"9\" blue=\"10\" alpha=\"60\"/>");
    EXPECT_TRUE(SameColor(coloured->WaveEdgeColor(), 1, 2, 3, 255)); // alpha absent: 255
    EXPECT_TRUE(SameColor(coloured->WaveFillColor(), 4, 5, 6, 7));
    EXPECT_TRUE(SameColor(coloured->SelectionColor(), 8, 9, 10, 60));

    const struct
    {
        const char* attribute;
        long expected;
    } offsets[] = {{" sideoffset=\"-4\"", 0}, {" sideoffset=\"12\"", 12}, {"", 0}};
    for (const auto& o : offsets)
        EXPECT_EQ(MakeView(app.get(), 100, 50, "", o.attribute)->SideOffset(), o.expected) << o.attribute;
}

TEST_F(WaveformUnit, RegistryBuildsBothViewsAndTheyWriteTheirClassNames)
{
    const struct
    {
        const char* cls;
        bool overview;
    } classes[] = {{"ZAudioWaveformViewClass", false}, {"ZAudioOverviewClass", true}};
    for (const auto& c : classes)
    {
        auto made = app->ClassRegistry()->ClassInstance(
            c.cls, ReadXML(std::string("<view class=\"") + c.cls + "\" name=\"v\"><bgcolor red=\"0\"/></view>"));
        ASSERT_NE(boost::dynamic_pointer_cast<ZAudioWaveformView>(made), nullptr) << c.cls;
        EXPECT_EQ(boost::dynamic_pointer_cast<ZAudioOverview>(made) != nullptr, c.overview) << c.cls;
        EXPECT_NE(Written(*made).find(std::string("class=\"") + c.cls + "\""), std::string::npos) << c.cls;
    }
}

TEST_F(WaveformUnit, FollowsItsDocumentThroughNewReplacedAndClosed)
{
    Bind(400, 100, 44100);
    for (const char* name : kBound)
        EXPECT_TRUE(IsTargetOf(Find(document, name), view.get())) << name;
    EXPECT_EQ(view->Document(), document.get());

    // A single-document manager replaces the document with ZDOCUMENTCHANGED alone: the view lets go
    // of the old one's elements and follows the new one.
    auto replacement = MakeAudioDocument(app.get(), boost::shared_ptr<ZAudioData>(new ToneData(88200, 2)));
    auto changed = Message(ZDOCUMENTCHANGED);
    changed->AddObject("NewDocument", boost::shared_ptr<ZDocument>(replacement));
    view->HandleZMessage(changed);
    EXPECT_EQ(view->Document(), replacement.get());
    for (const char* name : kBound)
    {
        EXPECT_FALSE(IsTargetOf(Find(document, name), view.get())) << name;
        EXPECT_TRUE(IsTargetOf(Find(replacement, name), view.get())) << name;
    }
    EXPECT_EQ(view->GetViewEndFrame(), 88200);
    document.reset(); // the replaced document goes: nothing of the view points at it

    // Closing unbinds; the closed document may then go before the view.
    auto closed = Message(ZDOCUMENTCLOSED);
    closed->AddObject("CloseDocument", boost::shared_ptr<ZDocument>(replacement));
    view->HandleZMessage(closed);
    EXPECT_EQ(view->Document(), nullptr);
    for (const char* name : kBound)
        EXPECT_FALSE(IsTargetOf(Find(replacement, name), view.get())) << name;
    replacement.reset();
    EXPECT_EQ(view->GetViewEndFrame(), 0);
    view.reset(); // under the address sanitizer: no use of the freed document
}

TEST_F(WaveformUnit, DestroyedViewLeavesEveryTargetList)
{
    Bind(400, 100, 44100);
    view.reset();
    for (const char* name : kBound)
        EXPECT_EQ(Find(document, name)->CountTargets(), 0) << name;
}

TEST_F(WaveformUnit, AFailingHandlerLeavesTheViewUnboundAndThrowsNothing)
{
    Bind(400, 100, 44100);
    // A change message without the element's identity.
    EXPECT_NO_THROW(view->HandleZMessage(Message(ZELEMENTCHANGED)));
    EXPECT_EQ(view->Document(), nullptr);
    EXPECT_FALSE(IsTargetOf(Find(document, "ViewInfoBegin"), view.get()));

    // A channel choice that carries no flag makes the selection unreadable.
    Bind(400, 100, 44100);
    Find(document, "SelectionInfoChannels")->AddDiscreteValue(Str("bad"));
    Find(document, "SelectionInfoBegin")->SetZPos(10);
    EXPECT_NO_THROW(app->ProcessAllMessages());
    EXPECT_EQ(view->Document(), nullptr);
    EXPECT_EQ(view->SelectionBeginElement(), nullptr);
}

TEST_F(WaveformUnit, MapsFramesAndPixelsExactlyPastTwoToThe24)
{
    // W = 400: 400 / 44100 pixels per frame.
    Bind(400, 100, 30000000);
    const struct
    {
        int64_t start, end;
        long x;
        int64_t frame;
        long back; // the pixel of that frame
    } cases[] = {
        {0, 44100, 1, 110, 0},         // 110.25; frame 110 lies at 0.998
        {0, 44100, 100, 11025, 100},   // exactly
        {0, 44100, 400, 44100, 400},   // the end
        {20000000, 20044100, 100, 20011025, 100}, // single precision gives 20,011,024
        {16777217, 16777217 + 400 * 37, 3, 16777217 + 3 * 37, 3}, // odd frames past 2^24
    };
    for (const auto& c : cases)
    {
        SetView(c.start, c.end);
        EXPECT_EQ(view->XToFrame(c.x), c.frame) << c.start << " x " << c.x;
        EXPECT_EQ(view->FrameToX(c.frame), c.back) << c.start << " frame " << c.frame;
    }
    // With a side offset of 10: x 110 is frame 11025 and the selection [11025, 22050] spans 110..210.
    Bind(420, 100, 44100, 2, " sideoffset=\"10\"");
    SetView(0, 44100);
    EXPECT_EQ(view->XToFrame(110), 11025);
    EXPECT_EQ(view->FrameToX(11025), 110);
    EXPECT_EQ(view->FrameToX(22050), 210);
}

TEST_F(WaveformUnit, ClickAndDragSelectAsOneUndoableStep)
{
    // 400 x 101 pixels, 2 channels: lanes 50 pixels high; view 0 .. 44100.
    Bind(400, 101, 44100);
    auto begin = Find(document, "SelectionInfoBegin");
    auto end = Find(document, "SelectionInfoEnd");
    auto channels = Find(document, "SelectionInfoChannels");
    auto pending = Find(document, "SelectionInfoPending");
    begin->SetZPos(5);
    end->SetZPos(7);
    app->ProcessAllMessages();

    view->MouseDown(ZPoint{100, 100}, 1); // frame 11025, lane 1 (y 100 / 50 = 2, limited to 1)
    EXPECT_EQ(Get("PlayInfoPosition"), 11025);
    EXPECT_EQ(pending->GetDiscrete(), 1);
    EXPECT_EQ(begin->GetZPos(), 11025);
    EXPECT_EQ(end->GetZPos(), 11025);
    EXPECT_EQ(Flags(channels), (std::vector<bool>{false, true}));
    EXPECT_EQ(view->AnchorFrame(), 11025);
    EXPECT_EQ(view->AnchorChannel(), 1);

    view->MouseMoved(ZPoint{50, 10}, 1); // back to frame 5512 in lane 0: both lanes, range reversed
    EXPECT_EQ(begin->GetZPos(), 5512);
    EXPECT_EQ(end->GetZPos(), 11025);
    EXPECT_EQ(Get("PlayInfoPosition"), 5512);
    EXPECT_EQ(Flags(channels), (std::vector<bool>{true, true}));
    view->MouseUp(ZPoint{50, 10}, 1);
    EXPECT_EQ(pending->GetDiscrete(), 0);
    EXPECT_FALSE(view->MouseTracking());

    auto transactions = document->GetTransactionManager();
    ASSERT_TRUE(transactions->CanUndo());
    EXPECT_EQ(Text(*transactions->GetUndoString()), "Undo Selection");
    transactions->Undo();
    EXPECT_EQ(begin->GetZPos(), 5);
    EXPECT_EQ(end->GetZPos(), 7);
    EXPECT_EQ(Flags(channels), (std::vector<bool>{false, false}));
    transactions->Redo();
    EXPECT_EQ(begin->GetZPos(), 5512);
    EXPECT_EQ(end->GetZPos(), 11025);

    // A move without a press changes nothing.
    view->MouseMoved(ZPoint{300, 10}, 1);
    EXPECT_EQ(end->GetZPos(), 11025);
}

TEST_F(WaveformUnit, AGestureCutShortByClosingLeavesNoTransactionOpen)
{
    Bind(400, 100, 44100);
    view->MouseDown(ZPoint{100, 10}, 1);
    auto closed = Message(ZDOCUMENTCLOSED);
    closed->AddObject("CloseDocument", boost::shared_ptr<ZDocument>(document));
    view->HandleZMessage(closed);
    EXPECT_FALSE(view->MouseTracking());
    view->MouseUp(ZPoint{100, 10}, 1);
    // The next transaction is an outermost one of its own: it can be undone under its own name.
    auto transactions = document->GetTransactionManager();
    EXPECT_FALSE(transactions->CanUndo());
    transactions->BeginTransaction(Str("Gain"));
    transactions->AddMemo(boost::shared_ptr<ZMemo>(new ZSelectAudioMemo(
        Find(document, "SelectionInfoBegin"), Find(document, "SelectionInfoEnd"), Find(document, "SelectionInfoChannels"))));
    transactions->EndTransaction();
    ASSERT_TRUE(transactions->CanUndo());
    EXPECT_EQ(Text(*transactions->GetUndoString()), "Undo Gain");
}

TEST_F(WaveformUnit, SelectionStaysInsideTheDocument)
{
    // The view shows 0 .. 44100 of a document 30,000 frames long, margin 10 on each side.
    Bind(420, 100, 30000, 2, " sideoffset=\"10\"");
    SetView(0, 44100);
    view->MouseDown(ZPoint{200, 10}, 1); // frame 20947
    view->MouseMoved(ZPoint{-50, 10}, 1); // left of the margin: frame -6615 before the fix
    EXPECT_EQ(Get("SelectionInfoBegin"), 0);
    EXPECT_EQ(Get("PlayInfoPosition"), 0);
    view->MouseMoved(ZPoint{415, 10}, 1); // past the document's end
    EXPECT_EQ(Get("SelectionInfoBegin"), 20947);
    EXPECT_EQ(Get("SelectionInfoEnd"), 30000);
    view->MouseUp(ZPoint{415, 10}, 1);
    EXPECT_EQ(Get("SelectionInfoEnd"), 30000);
}

TEST_F(WaveformUnit, ShiftClickExtendsFromTheNearerEnd)
{
    // View 0 .. 4000 over 400 pixels: x pixels = frame 10 x. Selection [1000, 3000] anchored on
    // channel 0 (M = 2000).
    Bind(400, 100, 100000);
    SetView(0, 4000);
    auto select = [&]() {
        view->MouseDown(ZPoint{100, 10}, 1);
        view->MouseMoved(ZPoint{300, 10}, 1);
        view->MouseUp(ZPoint{300, 10}, 1);
    };
    const struct
    {
        long x, y;
        int64_t begin, end, anchor;
        std::vector<bool> flags;
    } cases[] = {
        {250, 10, 1000, 2500, 1000, {true, false}}, // after the middle: the end moves
        {200, 10, 2000, 3000, 3000, {true, false}}, // on the middle: the start moves
        {50, 10, 500, 3000, 3000, {true, false}},   // before the start
        {300, 10, 1000, 3000, 1000, {true, false}}, // on the end: unchanged
        {150, 90, 1000, 3000, 1000, {true, true}},  // another channel inside: added
        {350, 90, 1000, 3500, 1000, {true, true}},  // another channel after: added, end moves
    };
    for (const auto& c : cases)
    {
        select();
        ASSERT_EQ(Get("SelectionInfoBegin"), 1000);
        view->MouseDown(ZPoint{int32_t(c.x), int32_t(c.y)}, 1 | 2);
        view->MouseUp(ZPoint{int32_t(c.x), int32_t(c.y)}, 1 | 2);
        EXPECT_EQ(Get("SelectionInfoBegin"), c.begin) << c.x << "," << c.y;
        EXPECT_EQ(Get("SelectionInfoEnd"), c.end) << c.x << "," << c.y;
        EXPECT_EQ(view->AnchorFrame(), c.anchor) << c.x << "," << c.y;
        EXPECT_EQ(Flags(Find(document, "SelectionInfoChannels")), c.flags) << c.x << "," << c.y;
        EXPECT_EQ(view->AnchorChannel(), 0);
    }
}

TEST_F(WaveformUnit, WheelZoomsAroundThePointerAndScrollsWithinTheDocument)
{
    Bind(400, 100, 1000000);
    SetView(100000, 200000);
    // One step in at x 100 (frame 125000): span 100000 / 1.25 = 80000, frame 125000 stays at x 100:
    // start 125000 - 25000 * 0.8 = 105000.
    view->MouseWheelMoved(ZPoint{100, 10}, 1, 1, 1);
    app->ProcessAllMessages();
    EXPECT_EQ(Get("ViewInfoBegin"), 105000);
    EXPECT_EQ(Get("ViewInfoEnd"), 185000);
    // Shift scrolls by a tenth of the span per step; a step towards the user goes later.
    view->MouseWheelMoved(ZPoint{100, 10}, 1 | 2, 1, -2);
    app->ProcessAllMessages();
    EXPECT_EQ(Get("ViewInfoBegin"), 121000);
    EXPECT_EQ(Get("ViewInfoEnd"), 201000);
    // Far out: the range stops at the document's ends.
    view->MouseWheelMoved(ZPoint{100, 10}, 1, 0, 100);
    app->ProcessAllMessages();
    EXPECT_EQ(Get("ViewInfoBegin"), 0);
    EXPECT_EQ(Get("ViewInfoEnd"), 80000);
    view->MouseWheelMoved(ZPoint{100, 10}, 1, 1, -30);
    app->ProcessAllMessages();
    EXPECT_EQ(Get("ViewInfoBegin"), 0);
    EXPECT_EQ(Get("ViewInfoEnd"), 1000000);
}

TEST_F(WaveformUnit, AZoomScrollBarsScaleAndScrollSetTheRange)
{
    // 400 pixels over 1,000,000 frames: scale 4 shows 250,000 frames; scrolling to x 100 starts at
    // 100 * 1,000,000 / 400 = 250,000, and that start is reported back as pixel 100.
    Bind(400, 100, 1000000);
    auto scale = Message(ZSCALEHORIZONTAL);
    scale->AddObject<float>("Scale", 4.0f);
    view->HandleZMessage(scale);
    app->ProcessAllMessages();
    EXPECT_EQ(Get("ViewInfoBegin"), 0);
    EXPECT_EQ(Get("ViewInfoEnd"), 250000);
    view->ScrollTo(100, 0);
    app->ProcessAllMessages();
    EXPECT_EQ(Get("ViewInfoBegin"), 250000);
    EXPECT_EQ(Get("ViewInfoEnd"), 500000);
    EXPECT_EQ(view->ScrollOffset().x, 100);
    EXPECT_EQ(view->Bounds(), ZRect(0, 0, 400, 100)); // the view itself does not move
    view->ScrollTo(390, 0); // past the end: the range stops at the document's end
    app->ProcessAllMessages();
    EXPECT_EQ(Get("ViewInfoBegin"), 750000);
    EXPECT_EQ(Get("ViewInfoEnd"), 1000000);
}

// ---------------------------------------------------------------------------------------------------
// The overview strip

class OverviewUnit : public WaveformUnit
{
protected:
    // Width 500, a document of 1,000,000 frames, view range 100,000 .. 200,000: 2000 frames a pixel.
    void SetUp() override
    {
        WaveformUnit::SetUp();
        document = MakeAudioDocument(app.get(), boost::shared_ptr<ZAudioData>(new ToneData(1000000, 2)));
        strip = MakeView<ZAudioOverview>(app.get(), 500, 40);
        SendDocumentNew(*strip, document.get());
        SetView(100000, 200000);
    }
    void TearDown() override
    {
        strip.reset();
        WaveformUnit::TearDown();
    }
    void Drag(long from, long to)
    {
        strip->MouseDown(ZPoint{int32_t(from), 10}, 1);
        strip->MouseMoved(ZPoint{int32_t(to), 10}, 1);
        strip->MouseUp(ZPoint{int32_t(to), 10}, 1);
        app->ProcessAllMessages();
    }
    boost::shared_ptr<ZAudioOverview> strip;
};

TEST_F(OverviewUnit, ThumbAndGripsSitOverTheViewRange)
{
    EXPECT_EQ(strip->GetViewStartFrame(), 0);
    EXPECT_EQ(strip->GetViewEndFrame(), 1000000);
    ZRect box, left, right;
    strip->CalculateThumbRects(&box, &left, &right);
    EXPECT_EQ(box, ZRect(55, 0, 95, 39));
    EXPECT_EQ(left, ZRect(50, 0, 55, 39));
    EXPECT_EQ(right, ZRect(95, 0, 100, 39));

    const struct
    {
        long x;
        bool tracks;
        long part;
    } presses[] = {{55, true, ZAudioOverview::kDragLeftGrip}, // the shared column: the grip tested last
                   {60, true, ZAudioOverview::kDragBox},
                   {97, true, ZAudioOverview::kDragRightGrip},
                   {30, false, -1}};
    for (const auto& p : presses)
    {
        strip->MouseDown(ZPoint{int32_t(p.x), 10}, 1);
        EXPECT_EQ(strip->MouseTracking(), p.tracks) << p.x;
        if (p.tracks)
        {
            EXPECT_EQ(strip->DragPart(), p.part) << p.x;
        }
        strip->MouseUp(ZPoint{int32_t(p.x), 10}, 1);
    }
}

TEST_F(OverviewUnit, DraggingTheBoxScrollsAndStopsAtTheEnds)
{
    Drag(60, 70); // 10 pixels: 20,000 frames
    EXPECT_EQ(Get("ViewInfoBegin"), 120000);
    EXPECT_EQ(Get("ViewInfoEnd"), 220000);

    strip->MouseDown(ZPoint{70, 10}, 1);
    strip->MouseMoved(ZPoint{600, 10}, 1);
    EXPECT_EQ(Get("ViewInfoBegin"), 900000);
    EXPECT_EQ(Get("ViewInfoEnd"), 1000000);
    strip->MouseMoved(ZPoint{650, 10}, 1); // held: nothing moves, the reference stays
    EXPECT_EQ(strip->DragPoint().x, 600);
    EXPECT_EQ(Get("ViewInfoEnd"), 1000000);
    strip->MouseMoved(ZPoint{-400, 10}, 1);
    EXPECT_EQ(Get("ViewInfoBegin"), 0);
    EXPECT_EQ(Get("ViewInfoEnd"), 100000);
    strip->MouseUp(ZPoint{-400, 10}, 1);
}

TEST_F(OverviewUnit, GripsZoomButNeverCrossOrLeaveTheDocument)
{
    Drag(97, 147); // the right grip 50 pixels on: 100,000 frames
    EXPECT_EQ(Get("ViewInfoEnd"), 300000);
    Drag(147, 900); // past the end
    EXPECT_EQ(Get("ViewInfoEnd"), 1000000);
    Drag(52, -20); // the left grip past the start
    EXPECT_EQ(Get("ViewInfoBegin"), 0);

    SetView(100000, 200000);
    Drag(97, 10); // the right grip dragged left past the left one
    EXPECT_EQ(Get("ViewInfoBegin"), 100000);
    EXPECT_EQ(Get("ViewInfoEnd"), 100001);
    SetView(100000, 200000);
    Drag(52, 300); // the left grip dragged right past the right one
    EXPECT_EQ(Get("ViewInfoBegin"), 199999);
    EXPECT_EQ(Get("ViewInfoEnd"), 200000);
}

TEST_F(OverviewUnit, TakesNoSelectionAndNoWheel)
{
    strip->MouseDown(ZPoint{60, 10}, 1);
    strip->MouseUp(ZPoint{60, 10}, 1);
    EXPECT_FALSE(document->GetTransactionManager()->CanUndo());
    strip->MouseWheelMoved(ZPoint{60, 10}, 1, 1, 3);
    app->ProcessAllMessages();
    EXPECT_EQ(Get("ViewInfoBegin"), 100000);
    EXPECT_EQ(Get("ViewInfoEnd"), 200000);
}

} // namespace
