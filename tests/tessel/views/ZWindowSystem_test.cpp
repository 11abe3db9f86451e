// Windows on the headless display: a window type from the test bundle's setup resource, opened for a
// document by the window manager, shown, clicked, dragged, typed at, resized, redrawn from another
// thread's element changes, and closed and reopened.

#include "tests/tessel/views/views_test_support.h"

#include "platform/toolbox/headless/test_input.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/elements/ZElement.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvel;
using namespace views_test;
namespace input = platform::toolbox::test;

namespace
{

class ZWindowSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        tessel_test::LoadTestBundle();
        ZApp::sIdentifier.AssignFrom("com.example.tesseltest");
        LogView::sLog = &log;
        app.reset(new ViewsApp);
        app->SetResource(ZString("views_window.xml"));
        try
        {
            app->Build();
        }
        catch (const ZException& e)
        {
            FAIL() << "build: " << Text(e.Message());
        }
        ASSERT_NE(app->WindowManager(), nullptr);
        document.reset(new ZDocument(ReadXML("<doctype name=\"doc\"/>"), app.get()));
        gain.reset(new ZElement("gain", ZFLOAT, app.get()));
        document->AddChildElement(gain);
        Open();
    }
    void TearDown() override
    {
        window.reset();
        app.reset();
        LogView::sLog = nullptr;
        input::Reset();
    }
    void Open()
    {
        auto opened = Message(ZDOCUMENTNEW);
        opened->AddObject("Document", document.get());
        app->WindowManager()->HandleZMessage(opened);
        ASSERT_EQ(app->WindowManager()->NumWindows(), 1);
        window = app->WindowManager()->Window(0);
        Settle();
    }
    void Close()
    {
        auto closed = Message(ZDOCUMENTCLOSED);
        closed->AddObject("CloseDocument", document);
        window.reset();
        app->WindowManager()->HandleZMessage(closed);
    }
    // Lets the event loop deliver what is queued and draw what is invalid.
    void Settle()
    {
        app->ProcessAllMessages();
        input::RunUntilIdle(0.2);
    }
    LogView* View(const char* name)
    {
        boost::shared_ptr<ZView> found;
        EXPECT_TRUE(window->FindView(found, name)) << name;
        return dynamic_cast<LogView*>(found.get());
    }
    // A window content point on the screen.
    Point At(int x, int y) const
    {
        const ZPoint origin = window->ScreenLocation();
        return Point{int16_t(origin.y + y), int16_t(origin.x + x)};
    }
    platform::graphics::Pixel Pixel(int x, int y) const { return input::ScreenPixel(At(x, y)); }

    std::vector<std::string> log;
    std::unique_ptr<ViewsApp> app;
    boost::shared_ptr<ZDocument> document;
    boost::shared_ptr<ZElement> gain;
    boost::shared_ptr<ZWindow> window;
};

bool Is(platform::graphics::Pixel p, int r, int g, int b)
{
    return p.r == r && p.g == g && p.b == b;
}

TEST_F(ZWindowSystem, TheSnapshotShowsEachViewWhereItsFrameSays)
{
    ASSERT_TRUE(window->IsShowing());
    EXPECT_EQ(window->ScreenLocation(), (ZPoint{100, 80}));
    // The panel is blue, the knob inside it red, the field green inside a black frame; the backdrop
    // white; the corner yellow. Sample well inside each and just outside the nested ones.
    EXPECT_TRUE(Is(Pixel(5, 5), 255, 255, 255));
    EXPECT_TRUE(Is(Pixel(25, 25), 0, 0, 255));
    EXPECT_TRUE(Is(Pixel(45, 45), 255, 0, 0));
    EXPECT_TRUE(Is(Pixel(69, 45), 255, 0, 0));
    EXPECT_TRUE(Is(Pixel(71, 45), 0, 0, 255));
    EXPECT_TRUE(Is(Pixel(120, 50), 0, 255, 0));
    EXPECT_TRUE(Is(Pixel(80, 50), 0, 0, 0)) << "the field's frame lies on its left edge";
    EXPECT_TRUE(Is(Pixel(260, 170), 255, 255, 0));
    EXPECT_TRUE(Is(Pixel(250, 100), 255, 255, 255)) << "the tile view with no bitmap paints nothing";
    EXPECT_TRUE(Is(Pixel(190, 100), 255, 255, 255));
}

TEST_F(ZWindowSystem, ClicksDragsAndFocusReachTheRightViews)
{
    log.clear();
    View("knob")->mCaptureOnDown = true;
    input::Click(At(45, 45));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"knob down 15,15 1", "knob up 15,15"}), log);

    // A drag that starts on the knob stays with it, wherever the mouse goes.
    log.clear();
    input::Drag(At(35, 35), At(250, 170), 2);
    Settle();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "knob down 5,5 1");
    EXPECT_EQ(log.back(), "knob up 220,140");
    for (const auto& line : log)
        EXPECT_EQ(line.rfind("knob", 0), 0u) << line;

    // The mouse entering and leaving views, the front-most first.
    log.clear();
    input::MouseMove(At(120, 50));
    input::MouseMove(At(260, 170));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"field entered", "field left", "corner entered"}), log);

    // Tab order and the focus: a click elsewhere takes it away again.
    window->NextNavigableView(1);
    EXPECT_EQ(window->FocusView(), View("field"));
    input::Click(At(5, 5));
    Settle();
    EXPECT_EQ(window->FocusView(), nullptr);
}

TEST_F(ZWindowSystem, ResizingFollowsTheFollowRules)
{
    window->Resize(400, 260);
    Settle();
    EXPECT_EQ(View("corner")->Frame(), ZRect(340, 210, 390, 250));
    EXPECT_EQ(View("panel")->Frame(), ZRect(20, 20, 180, 140));
    boost::shared_ptr<ZView> backdrop;
    ASSERT_TRUE(window->FindView(backdrop, "backdrop"));
    EXPECT_EQ(backdrop->Frame(), ZRect(0, 0, 400, 260));
    EXPECT_TRUE(Is(Pixel(360, 230), 255, 255, 0));
    EXPECT_TRUE(Is(Pixel(260, 170), 255, 255, 255));
}

TEST_F(ZWindowSystem, AViewBoundToAnElementRedrawsWhenItChangesAndOnlyThen)
{
    LogView* knob = View("knob");
    ASSERT_EQ(knob->Target().get(), gain.get());
    Settle();
    knob->mChanges = 0;
    const int quiet = knob->mDraws;
    Settle();
    EXPECT_EQ(knob->mDraws, quiet) << "nothing changed, nothing drawn";

    std::thread writer([&] { gain->SetZFloat(0.5f, false, nullptr); });
    writer.join();
    Settle();
    EXPECT_EQ(knob->mChanges, 1);
    EXPECT_GT(knob->mDraws, quiet);
    const int after = knob->mDraws;
    Settle();
    EXPECT_EQ(knob->mDraws, after);
}

TEST_F(ZWindowSystem, AThrowingViewLeavesNoDrawingPassOpen)
{
    LogView* knob = View("knob");
    knob->mThrowOnDraw = true;
    knob->Invalidate();
    Settle(); // the exception is shown to the user and the pass closed
    EXPECT_EQ(window->GetDrawingContext()->GetCGContext(), nullptr) << "the drawing pass was left open";
    knob->mThrowOnDraw = false;
    knob->Invalidate();
    const int before = knob->mDraws;
    Settle();
    EXPECT_GT(knob->mDraws, before);
    EXPECT_TRUE(Is(Pixel(45, 45), 255, 0, 0)) << "the next pass draws normally";
}

TEST_F(ZWindowSystem, ClosingAndReopeningLeavesNothingBehind)
{
    View("knob")->SetAnimated(true);
    ZElement* element = gain.get();
    EXPECT_EQ(element->CountTargets(), 1);
    Close();
    EXPECT_EQ(app->WindowManager()->NumWindows(), 0);
    EXPECT_EQ(element->CountTargets(), 0) << "the knob left its element";
    EXPECT_EQ(document->CountTargets(), 0) << "every view left the document";
    Settle(); // no timer ticks into the closed window

    Open();
    EXPECT_EQ(element->CountTargets(), 1);
    EXPECT_TRUE(Is(Pixel(45, 45), 255, 0, 0));
    Close();
    Settle();
}

} // namespace
