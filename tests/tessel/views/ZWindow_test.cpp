// The window's common half: construction from XML, titles, its view lists and its dispatcher,
// without a system window.

#include "tests/tessel/views/views_test_support.h"

#include "tessel/documents/ZDocument.h"
#include "tessel/elements/ZElement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace orvel;
using namespace views_test;

namespace
{

// Points in the mouse tests are content coordinates, so the 10,20 position never enters their
// sums. Only the 300 by 200 size matters to views that fill the window.
const char* const kPlain = "<window name=\"w\"><rect left=\"10\" top=\"20\" width=\"300\" height=\"200\"/></window>";

// One row of the table below: a window's XML and the values the constructor must read from it.
struct WindowCase
{
    const char* xml;
    unsigned long titleStyle;
    unsigned long closeStyle;
    bool resizable;
    long maxfps;
};

class ZWindowConstruction : public ::testing::TestWithParam<WindowCase>
{
};

// The app is declared before the window, so it is destroyed after the window that was given its
// address.
TEST_P(ZWindowConstruction, ReadsStylesAndFlags)
{
    ViewsApp app;
    ZWindow window(ReadXML(GetParam().xml), &app);
    EXPECT_EQ(window.TitleStyle(), GetParam().titleStyle);
    EXPECT_EQ(window.CloseStyle(), GetParam().closeStyle);
    EXPECT_EQ(window.IsResizable(), GetParam().resizable);
    EXPECT_EQ(window.MaxFrameRate(), GetParam().maxfps);
}

// The rows pin defaults and fallbacks. A missing title style, or "App" with a capital, reads 0,
// while "app-doc" gives 1 and "app" gives 3. A frame rate of 0 or -5 falls back to 30, and 12 is
// kept. A tool window with no close style gets 2, but an explicit "doc" wins over that and gives
// 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ZWindowConstruction,
    ::testing::Values(
        WindowCase{"<window name=\"w\"><rect/></window>", 0, 0, true, 30},
        WindowCase{"<window name=\"w\" titlestyle=\"App\" maxfps=\"0\"><rect/></window>", 0, 0, true, 30},
        WindowCase{"<window name=\"w\" titlestyle=\"app-doc\" maxfps=\"-5\" resize=\"yes\"><rect/></window>", 1, 0,
                   true, 30},
        WindowCase{"<window name=\"w\" tool=\"true\" titlestyle=\"app\" maxfps=\"12\"><rect/></window>", 3, 2, true,
                   12},
        WindowCase{"<window name=\"w\" tool=\"true\" closestyle=\"doc\" resize=\"false\"><rect/></window>", 0, 1,
                   false, 30}));

TEST(ZWindow, BuildsItsRootViewAndRequiresBounds)
{
    ViewsApp app;
    ZWindow window(ReadXML("<window name=\"main window\"><rect left=\"1\" top=\"2\" height=\"50\"/>"
                           "<subviews><view class=\"ZViewClass\" name=\"inner\"/></subviews></window>"),
                   &app);
    // Bounds start at 0,0 whatever the XML position, here 1,2, so the right edge is 0 + -1 = -1
    // and the bottom edge is 0 + 50 = 50.
    EXPECT_EQ(window.Bounds(), ZRect(0, 0, -1, 50)) << "a missing width reads -1";
    EXPECT_EQ(window.RootView()->Frame(), ZRect(0, 0, -1, 50));
    EXPECT_EQ(window.RootView()->Follow(), kFollowAll);
    boost::shared_ptr<ZView> found;
    // The root view answers to the window's own name, so a search by that name finds the root
    // itself, and not just views below it.
    ASSERT_TRUE(window.FindView(found, "main window"));
    EXPECT_EQ(found.get(), window.RootView().get());
    ASSERT_TRUE(window.FindView(found, "inner"));
    EXPECT_FALSE(window.FindView(found, "nobody"));
    // A window built directly, not through a window manager, is registered with none.
    EXPECT_EQ(window.NumWindowManagers(), 0);

    // The rect element is mandatory: without it the constructor throws. An empty rect, as in the
    // table above, is enough to avoid this.
    EXPECT_EQ(Thrown([&] { ZWindow bad(ReadXML("<window name=\"x\"/>"), &app); }),
              "-1 XML Parser error: No bounds information found in Window!\n");
}

TEST(ZWindow, StylesItsTitleFromTheDocument)
{
    ViewsApp app;
    ZWindow window(ReadXML("<window name=\"w\" titlestyle=\"app-doc\" title=\"Own\"><rect/></window>"), &app);
    ZDocument doc(ReadXML("<doctype name=\"d\"/>"), &app);
    doc.SetTitle(ZString("Take 1"));
    // Style "app-doc" joins the application's name and the document's title, and the window's own
    // title "Own" does not appear. With a null document the separator goes too, leaving just
    // "Mixer".
    window.StyleWindowTitle(&doc);
    EXPECT_EQ(Text(window.Title()), "Mixer - Take 1");
    window.StyleWindowTitle(nullptr);
    EXPECT_EQ(Text(window.Title()), "Mixer");
}

TEST(ZWindow, AttachesOnceAndViewsRegisterThen)
{
    ViewsApp app;
    std::vector<std::string> log;
    ZWindow window(ReadXML(kPlain), &app);
    auto a = MakeLogView("a", ZRect(0, 0, 10, 10), &log, &app, kViewNavigable);
    window.AddChild(a);
    // Adding a child before the window is attached only puts it in the tree. The view learns its
    // window and enters the tab list during Attach, and the second Attach must not list it again,
    // so the count stays at 1.
    EXPECT_EQ(window.NumNavigableViews(), 0);
    EXPECT_EQ(a->Window(), nullptr);
    window.Attach();
    window.Attach();
    EXPECT_EQ(a->Window(), &window);
    EXPECT_EQ(window.NumNavigableViews(), 1);
}

// Traced over the order a, b, c: with no focus, a step forward picks a. A step back from a wraps
// to c, and a step forward from c wraps to a. Once b and c are both hidden, the search comes round
// to a again and must stop there instead of looping.
TEST(ZWindowLists, TabOrderSkipsHiddenViewsAndWraps)
{
    ViewsApp app;
    std::vector<std::string> log;
    ZWindow window(ReadXML(kPlain), &app);
    auto a = MakeLogView("a", ZRect(0, 0, 10, 10), &log, &app, kViewNavigable);
    auto b = MakeLogView("b", ZRect(0, 20, 10, 30), &log, &app, kViewNavigable);
    auto c = MakeLogView("c", ZRect(0, 40, 10, 50), &log, &app, kViewNavigable);
    window.AddChild(a);
    window.AddChild(b);
    window.AddChild(c);
    window.Attach();
    window.NextNavigableView(1);
    EXPECT_EQ(window.FocusView(), a.get());
    b->Hide();
    window.NextNavigableView(-1);
    EXPECT_EQ(window.FocusView(), c.get());
    window.NextNavigableView(1);
    EXPECT_EQ(window.FocusView(), a.get()) << "from the last entry the focus wraps to the first";
    c->Hide();
    window.NextNavigableView(1);
    EXPECT_EQ(window.FocusView(), a.get()) << "with every other entry hidden the focus stays";
}

// The window's focus, mouse and tab entries have to be cleared by hand whenever a view goes. The
// test covers removal, where the test's own pointer keeps the view alive, and then destruction.
TEST(ZWindowLists, ViewsThatLeaveOrDieLeaveNoReferenceBehind)
{
    ViewsApp app;
    std::vector<std::string> log;
    ZWindow window(ReadXML(kPlain), &app);
    auto a = MakeLogView("a", ZRect(0, 0, 10, 10), &log, &app, kViewNavigable);
    auto b = MakeLogView("b", ZRect(0, 20, 10, 30), &log, &app, kViewNavigable);
    window.AddChild(a);
    window.AddChild(b);
    window.Attach();
    a->MakeFocus(true);
    a->SetAnimated(true);
    a->SetMouseTracking(true, true);
    window.SetMouseOverView(a.get());
    EXPECT_EQ(window.NumNavigableViews(), 2);
    EXPECT_EQ(window.NumAnimatedViews(), 1);
    EXPECT_EQ(window.MouseTrackingView(), a.get());

    // Removal has to clear the focus, the mouse tracking, the mouse-over view and both lists. As a
    // was the only animated view, the animation timer has to stop with it.
    window.RemoveChild(a);
    EXPECT_EQ(window.FocusView(), nullptr);
    EXPECT_EQ(window.MouseTrackingView(), nullptr);
    EXPECT_EQ(window.MouseOverView(), nullptr);
    EXPECT_EQ(window.NumNavigableViews(), 1);
    EXPECT_EQ(window.NumAnimatedViews(), 0);
    EXPECT_EQ(window.AnimationTimer(), kNoWindowTimer);

    // Added again: it is listed once, as before.
    window.AddChild(a);
    EXPECT_EQ(window.NumNavigableViews(), 2);
    a->MakeFocus(true);
    window.RemoveChild(a);

    // A view destroyed while it is still in the window's tree.
    b->MakeFocus(true);
    b->SetMouseTracking(true, true);
    // Kept only to compare addresses after the view is gone; it must not be dereferenced.
    ZView* dying = b.get();
    {
        boost::shared_ptr<ZView> root = window.RootView();
        root->RemoveAllChildren();
        b.reset();
    }
    EXPECT_NE(window.FocusView(), dying);
    EXPECT_NE(window.MouseTrackingView(), dying);
    window.NextNavigableView(1); // would reach a freed view if the list still named it
    EXPECT_EQ(window.NumNavigableViews(), 0);
}

// The survivor is created outside the inner scope, so the window is destroyed first and has to
// clear the view's back pointer as it goes.
TEST(ZWindowLists, AViewThatOutlivesItsWindowForgetsIt)
{
    ViewsApp app;
    std::vector<std::string> log;
    auto survivor = MakeLogView("s", ZRect(0, 0, 10, 10), &log, &app, kViewNavigable);
    {
        ZWindow window(ReadXML(kPlain), &app);
        window.AddChild(survivor);
        window.Attach();
        survivor->MakeFocus(true);
        EXPECT_EQ(survivor->Window(), &window);
    }
    EXPECT_EQ(survivor->Window(), nullptr);
    survivor->Invalidate(); // would reach the destroyed window
    survivor.reset();       // and so would the destructor
}

TEST(ZWindowLists, AnimationTimerFollowsTheAnimatedViews)
{
    ViewsApp app;
    std::vector<std::string> log;
    ZWindow window(ReadXML(kPlain), &app);
    auto a = MakeLogView("a", ZRect(0, 0, 10, 10), &log);
    // Adding a view twice is not filtered out: one PerformAnimation then animates it twice. A
    // single RemoveAnimatedView takes out both entries, which is why the timer is gone after one
    // call.
    window.AddAnimatedView(a.get());
    window.AddAnimatedView(a.get());
    ASSERT_NE(window.AnimationTimer(), kNoWindowTimer);
    window.PerformAnimation();
    EXPECT_EQ((std::vector<std::string>{"a animate", "a animate"}), log);
    const EventLoopTimerRef first = window.AnimationTimer();
    // Changing the rate while a view is animated replaces the running timer. The count of 1 shows
    // that the old one was removed from the window's timers.
    window.SetAnimationFrameRate(30);
    EXPECT_NE(window.AnimationTimer(), kNoWindowTimer);
    EXPECT_EQ(window.NumTimers(), 1) << "the old timer was replaced, not kept: " << first;
    window.RemoveAnimatedView(a.get());
    EXPECT_EQ(window.AnimationTimer(), kNoWindowTimer);
    EXPECT_EQ(window.NumTimers(), 0);

    window.SetAnimationFrameRate(0);
    window.AddAnimatedView(a.get());
    EXPECT_EQ(window.AnimationTimer(), kNoWindowTimer) << "a rate of 0 animates nothing";
    // This view was never put in the window's tree, and it is destroyed before the window because
    // it was declared later. It is therefore taken off the list explicitly.
    window.RemoveAnimatedView(a.get());
}

TEST(ZWindowLists, TimersEndWithTheirWindow)
{
    platform::toolbox::test::Reset();
    ViewsApp app;
    int ticks = 0;
    struct Counting : ZWindow
    {
        using ZWindow::ZWindow;
        // Returning true tells the window that the tick has been handled, so it does not go on to
        // the views. The counter pointer starts null and must be set before a timer is added.
        bool Timer(EventLoopTimerRef) override
        {
            ++*count;
            return true;
        }
        int* count = nullptr;
    };
    {
        Counting window(ReadXML(kPlain), &app);
        window.count = &ticks;
        window.AddTimer(1000);
        window.AddTimer(2000);
        EXPECT_EQ(window.NumTimers(), 2);
        // The loop serves the timers until one has ticked (at most 30 seconds).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waiting for the first tick, not for a fixed time, keeps the test quick on a fast machine
        // and tolerant on a slow one.
        while (ticks == 0 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            platform::toolbox::test::RunUntilIdle(0.05);
        }
        EXPECT_GT(ticks, 0);
    }
    // The counter lives outside the window's scope, so it can still be compared after the window
    // and its timers are gone.
    const int before = ticks;
    // A timer left installed would now tick into a destroyed window.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    platform::toolbox::test::RunUntilIdle(0.05);
    EXPECT_EQ(ticks, before);
}

// Logs its name before running the optional callback, so the log keeps the order of invocation
// even when the callback changes the handler list. The log is not owned and must outlive the
// handler.
class Recorder : public ZSpecialMessageHandler
{
public:
    Recorder(std::vector<std::string>* log, std::string name) : mLog(log), mName(std::move(name)) {}
    void Invoke(boost::shared_ptr<ZMessage>) override
    {
        mLog->push_back(mName);
        if (mOnInvoke)
            mOnInvoke();
    }
    std::vector<std::string>* mLog;
    std::string mName;
    std::function<void()> mOnInvoke;
};

// The first click runs the list as it stood when the click arrived: one, two, two, with the
// duplicate called twice. The handler added meanwhile waits for the next click. Removing two drops
// both its entries, so the second click reaches only late. In both cases the root view gets the
// click after the handlers.
TEST(ZWindowLists, SpecialHandlersSeeMessagesFirstFromASnapshot)
{
    ViewsApp app;
    std::vector<std::string> log;
    ZWindow window(ReadXML(kPlain), &app);
    auto root = MakeLogView("root", ZRect(0, 0, 300, 200), &log);
    window.AddChild(root);
    window.Attach();
    auto one = boost::shared_ptr<Recorder>(new Recorder(&log, "one"));
    auto two = boost::shared_ptr<Recorder>(new Recorder(&log, "two"));
    auto late = boost::shared_ptr<Recorder>(new Recorder(&log, "late"));
    window.AddSpecialMessageHandler(ZMOUSEDOWN, one);
    window.AddSpecialMessageHandler(ZMOUSEDOWN, two);
    window.AddSpecialMessageHandler(ZMOUSEDOWN, two);
    // The first handler removes itself and adds another during the click.
    one->mOnInvoke = [&] {
        window.RemoveSpecialMessageHandler(ZMOUSEDOWN, one);
        window.AddSpecialMessageHandler(ZMOUSEDOWN, late);
    };
    auto click = Message(ZMOUSEDOWN);
    click->AddObject("ClickPoint", ZPoint{5, 5});
    click->AddObject("MouseMods", 1ul);
    window.HandleZMessage(click);
    EXPECT_EQ((std::vector<std::string>{"one", "two", "two", "root down 5,5 1"}), log);
    log.clear();
    window.RemoveSpecialMessageHandler(ZMOUSEDOWN, two);
    window.HandleZMessage(click);
    EXPECT_EQ((std::vector<std::string>{"late", "root down 5,5 1"}), log);
}

// Holds b nested in a, with b's frame given in a's coordinates. A window point therefore loses
// 10,10 for a and then 30,40 for b: 45,55 becomes 5,5 in b.
class ZWindowDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.reset(new ZWindow(ReadXML(kPlain), &app));
        a = MakeLogView("a", ZRect(10, 10, 110, 110), &log, &app);
        b = MakeLogView("b", ZRect(30, 40, 80, 90), &log, &app);
        a->AddChild(b, false);
        window->AddChild(a);
        window->Attach();
    }
    // The item name must match the message: ClickPoint for a press, MovePoint for a move, UpPoint
    // for a release. The modifiers are required as well, and their value 1 is the last number in a
    // logged press.
    void Mouse(long what, const char* item, ZPoint p)
    {
        auto m = Message(what);
        m->AddObject(item, p);
        m->AddObject("MouseMods", 1ul);
        window->HandleZMessage(m);
    }

    ViewsApp app;
    std::vector<std::string> log;
    std::unique_ptr<ZWindow> window;
    boost::shared_ptr<LogView> a, b;
};

// The point 200,5 lies outside both views, yet it reaches b as 200-10-30 = 160 and 5-10-40 = -45.
// Coordinates may thus be negative during a capture. The release ends the capture.
TEST_F(ZWindowDispatch, ClicksGoToTheDeepestViewUnlessOneHasCaptured)
{
    b->mCaptureOnDown = true;
    Mouse(ZMOUSEDOWN, "ClickPoint", ZPoint{45, 55});
    EXPECT_EQ(window->MouseTrackingView(), b.get());
    // Captured: moves and the release go straight to b, in its own coordinates, wherever they are.
    Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{200, 5});
    Mouse(ZMOUSEUP, "UpPoint", ZPoint{200, 5});
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    EXPECT_EQ((std::vector<std::string>{"b down 5,5 1", "b moved 160,-45", "b up 160,-45"}), log);
}

// The second move stays inside a and so logs nothing. The third enters b, and a hears that it was
// left first. The last point is outside the window and changes nothing: b stays the mouse-over
// view and gets no "left".
TEST_F(ZWindowDispatch, MovesSendLeftThenEnteredThenTheMove)
{
    Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{15, 15});
    Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{20, 15});
    Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{45, 55});
    Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{500, 500});
    EXPECT_EQ((std::vector<std::string>{"a entered", "a left", "b entered"}), log);
    EXPECT_EQ(window->MouseOverView(), b.get());
    EXPECT_EQ(Thrown([&] {
                  auto m = Message(ZMOUSEMOVED);
                  m->AddObject("MovePoint", ZPoint{1, 1});
                  window->HandleZMessage(m);
              }),
              "-1 Couldn't find MouseMods in Message");
}

TEST_F(ZWindowDispatch, AClickTakesTheFocusFirst)
{
    a->MakeFocus(true);
    // Drops whatever gaining the focus logged, so that only the effects of the click are compared.
    log.clear();
    Mouse(ZMOUSEDOWN, "ClickPoint", ZPoint{45, 55});
    EXPECT_EQ((std::vector<std::string>{"a focus off", "b down 5,5 1"}), log);
    EXPECT_EQ(window->FocusView(), nullptr);
}

TEST_F(ZWindowDispatch, SizedResizesTheTreeByItsFollowRules)
{
    // a was attached without following; a fresh follower records its distances when added.
    auto c = MakeLogView("c", ZRect(0, 0, 300, 200), &log, &app);
    // The follow flags are set before the view is added, because the distances to the parent's
    // edges are recorded at that moment.
    c->SetFollow(kFollowAll);
    window->AddChild(c);
    auto sized = Message(ZSIZED);
    // The new size is 500-100 = 400 by 350-50 = 300. The bounds stay at 0,0, and c, which filled
    // the window, grows with it, while a keeps its frame.
    sized->AddObject("SizedRect", ZRect(100, 50, 500, 350));
    window->HandleZMessage(sized);
    EXPECT_EQ(window->Bounds(), ZRect(0, 0, 400, 300));
    EXPECT_EQ(c->Frame(), ZRect(0, 0, 400, 300));
    EXPECT_EQ(a->Frame(), ZRect(10, 10, 110, 110));
    auto moved = Message(ZMOVED);
    moved->AddObject("MovePoint", ZPoint{20, 40});
    window->HandleZMessage(moved);
    EXPECT_EQ(window->LeftTop(), (ZPoint{20, 40}));

    // Create and key messages stop at the window, whereas the user message and number 171 are
    // passed on to the application, once each.
    window->HandleZMessage(Message(ZCREATE));
    window->HandleZMessage(Message(ZKEYDOWN)); // no focus: dropped
    window->HandleZMessage(Message(ZUSERMESSAGESTART));
    window->HandleZMessage(Message(171));
    EXPECT_EQ(app.Count(ZCREATE), 0);
    EXPECT_EQ(app.Count(ZKEYDOWN), 0);
    EXPECT_EQ(app.Count(ZUSERMESSAGESTART), 1);
    EXPECT_EQ(app.Count(171), 1);
}

// Style 0 reports the close to the application once. Style 1 without a document and the unknown
// style 7 report nothing, so the count stays at 1.
TEST_F(ZWindowDispatch, CloseFollowsTheCloseStyle)
{
    app.SetQuitAllowed(false);
    window->HandleZMessage(Message(ZCLOSE));
    EXPECT_EQ(app.Count(ZWINDOWCLOSED), 1);
    window->SetCloseStyle(1); // "doc" without a document: nothing
    window->HandleZMessage(Message(ZCLOSE));
    window->SetCloseStyle(7);
    window->HandleZMessage(Message(ZCLOSE));
    EXPECT_EQ(app.Count(ZWINDOWCLOSED), 1);
}

// The host must see a touch and a release in pairs for each captured gesture. Repeating a capture
// or a release adds no entry, and hovering, although it tracks the mouse, adds none either.
TEST_F(ZWindowDispatch, OnlyACaptureTellsTheHostOfAnEditInPairs)
{
    boost::shared_ptr<ZElement> gain(new ZElement("gain", ZFLOAT, &app));
    a->SetTarget(gain);
    b->SetTarget(gain);
    const std::string id = std::to_string(gain->ElementID());
    // Hovering a view that has a help tag tracks it without capture: the host hears nothing.
    boost::shared_ptr<ZView> tipped(new ZView(ReadXML("<view class=\"ZViewClass\" name=\"tip\">"
                                                      "<rect name=\"bounds\" left=\"150\" top=\"150\" width=\"20\" "
                                                      "height=\"20\"/><tooltip type=\"short\" text=\"Gain\"/></view>"),
                                              &app));
    tipped->SetTarget(gain);
    window->AddChild(tipped);
    Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{155, 155});
    EXPECT_TRUE(tipped->MouseTracking());
    EXPECT_NE(tipped->HelpTagTimer(), kNoViewTimer);
    Mouse(ZMOUSEMOVED, "MovePoint", ZPoint{15, 15});
    EXPECT_FALSE(tipped->MouseTracking());
    EXPECT_EQ(tipped->HelpTagTimer(), kNoViewTimer);
    EXPECT_TRUE(app.mEdits.empty());

    b->mCaptureOnDown = true;
    Mouse(ZMOUSEDOWN, "ClickPoint", ZPoint{45, 55});
    b->SetMouseTracking(true, true); // again: already capturing
    Mouse(ZMOUSEUP, "UpPoint", ZPoint{45, 55});
    b->SetMouseTracking(false, true); // again: nothing captured any more
    EXPECT_EQ((std::vector<std::string>{"touch " + id, "release " + id}), app.mEdits);

    // A capture that ends because the view leaves its window still ends the gesture.
    Mouse(ZMOUSEDOWN, "ClickPoint", ZPoint{45, 55});
    // The fixture still holds b, so the second release comes from leaving the tree and not from
    // the view's destruction.
    a->RemoveChild(b);
    EXPECT_EQ((std::vector<std::string>{"touch " + id, "release " + id, "touch " + id, "release " + id}), app.mEdits);
    EXPECT_EQ(window->NumTimers(), 0) << "no help-tag timer is left behind";
}

TEST_F(ZWindowDispatch, TimersReachTheViewsUnlessTheWindowTakesThem)
{
    EXPECT_EQ(Thrown([&] { window->HandleZMessage(Message(ZTIMER)); }), "-1 Couldn't find TimerID in Message");
    a->SetAnimated(true);
    auto tick = Message(ZTIMER);
    // The timer reference travels as an unsigned long. Sending the message by hand exercises the
    // dispatch without waiting for the event loop.
    tick->AddObject("TimerID", reinterpret_cast<unsigned long>(window->AnimationTimer()));
    window->HandleZMessage(tick);
    EXPECT_EQ((std::vector<std::string>{"a animate"}), log);
    a->SetAnimated(false);
}

// The bound view sits three levels deep and finds its element by name when the document arrives.
// The document is local to the test, so the close message has to make the views forget it before
// it is destroyed.
TEST_F(ZWindowDispatch, DocumentsReachEveryViewAndBindTargetsByName)
{
    ZDocument doc(ReadXML("<doctype name=\"d\"/>"), &app);
    doc.AddChildElement(boost::shared_ptr<ZElement>(new ZElement("gain", ZFLOAT, &app)));
    boost::shared_ptr<ZView> bound(
        new ZView(ReadXML("<view class=\"ZViewClass\" name=\"bound\"><element target=\"gain\"/></view>"), &app));
    b->AddChild(bound, false);
    auto m = Message(ZDOCUMENTNEW);
    m->AddObject("Document", &doc);
    window->HandleZMessage(m);
    ASSERT_TRUE(bound->Target());
    EXPECT_EQ(Text(ZString(bound->Target()->mName)), "gain");
    EXPECT_EQ(bound->Document(), &doc);
    window->HandleZMessage(Message(ZDOCUMENTCLOSED));
    EXPECT_EQ(bound->Document(), nullptr);
    // After the close the view still holds its element, which is why it can be read here, but it
    // is no longer counted among the element's targets.
    EXPECT_EQ(bound->Target()->CountTargets(), 0);
}

} // namespace
