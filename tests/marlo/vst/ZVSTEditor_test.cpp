// The editor as a host drives it, in-process on the in-memory screen: a host window of the screen is
// handed to effEditOpen, the editor's window (built from the setup resource) shows in a child window
// over it, clicks reach its views, and closing removes the child and every way into the views.

#include "marlo/vst/ZPluginWindow.h"
#include "marlo/vst/ZVSTEditor.h"
#include "marlo/vst/marlo_entry.h"
#include "platform/alert/alert.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFURL.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/headless/test_input.h"
#include "tessel/core/ZMessage.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindow.h"
#include "tests/marlo/vst/vst_test_host.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orvel;
namespace input = platform::toolbox::test;

namespace
{

// The editor window's size and background colour, as numarlo_vst.xml describes them.
constexpr int16_t kEditorWidth = 672;
constexpr int16_t kEditorHeight = 348;
// Where the host's window has its content on the screen.
constexpr int16_t kHostLeft = 100;
constexpr int16_t kHostTop = 120;

void RegisterMarloBundle()
{
    static const bool registered = []
    {
        CFURLRef url = platform::cf::MakeFileURL(MARLO_BUNDLE, true);
        CFBundleCreate(nullptr, url);
        CFRelease(url);
        return true;
    }();
    (void)registered;
}

// Counts the mouse-downs the editor's window receives and keeps the last one.
class MouseDownLog : public ZSpecialMessageHandler
{
public:
    void Invoke(boost::shared_ptr<ZMessage> message) override
    {
        count++;
        message->FindObject("ClickPoint", point);
        message->FindObject("MouseMods", mods);
    }
    int count = 0;
    ZPoint point{0, 0};
    unsigned long mods = 0;
};

// The rates the editor's window hears of.
class RateLog : public ZSpecialMessageHandler
{
public:
    void Invoke(boost::shared_ptr<ZMessage> message) override
    {
        float rate = 0;
        message->FindObject("rate", rate);
        rates.push_back(rate);
    }
    std::vector<float> rates;
};

class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        platform::alert::ClearRecordedAlerts();
        RegisterMarloBundle();
        mEffect = CreateMarloEffect(&vst_test::Host::Callback);
        ASSERT_NE(mEffect, nullptr);
        Dispatch(effOpen);
        // The host's window: a document window with its content at (kHostLeft, kHostTop).
        const Rect content{kHostTop, kHostLeft, int16_t(kHostTop + 400), int16_t(kHostLeft + 700)};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &mHostWindow),
                  noErr);
        ShowWindow(mHostWindow);
        input::RunUntilIdle(0.2);
        mWindowsBefore = platform::toolbox::WindowList().size();
    }
    void TearDown() override
    {
        if (mEffect)
            Dispatch(effClose);
        if (mHostWindow)
            DisposeWindow(mHostWindow);
        input::Reset();
    }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr)
    {
        return mEffect->dispatcher(mEffect, opcode, index, value, ptr, 0.0f);
    }
    ZVSTEditor* Editor() const
    {
        return dynamic_cast<ZVSTEditor*>(static_cast<AudioEffect*>(mEffect->object)->getEditor());
    }
    // A point of the editor's content, in screen coordinates.
    static Point OnEditor(int16_t x, int16_t y) { return Point{int16_t(kHostTop + y), int16_t(kHostLeft + x)}; }

    AEffect* mEffect = nullptr;
    WindowRef mHostWindow = nullptr;
    size_t mWindowsBefore = 0;
};

TEST_F(EditorFixture, GetRectGivesTheSetupWindowSizeBeforeTheFirstOpen)
{
    EXPECT_TRUE(mEffect->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, kEditorHeight);
    EXPECT_EQ(rect->right, kEditorWidth);
    // The same rectangle every time: a host may keep its address.
    ERect* again = nullptr;
    Dispatch(effEditGetRect, 0, 0, &again);
    EXPECT_EQ(again, rect);
    auto* window = dynamic_cast<ZPluginWindow*>(Editor()->Window().get());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsChild());
}

TEST_F(EditorFixture, OpenShowsTheWindowInAChildOverTheHostWindowAndCloseRemovesIt)
{
    const platform::graphics::Pixel before = input::ScreenPixel(OnEditor(300, 20));
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1);
    input::RunUntilIdle(0.2);
    EXPECT_EQ(platform::toolbox::WindowList().size(), mWindowsBefore + 1);
    // The background view's colour (46, 52, 60) inside, both corners of the editor included.
    for (Point p : {OnEditor(300, 20), OnEditor(0, 0), OnEditor(kEditorWidth - 1, kEditorHeight - 1)})
    {
        const platform::graphics::Pixel pixel = input::ScreenPixel(p);
        EXPECT_EQ(pixel.r, 46) << p.h << "," << p.v;
        EXPECT_EQ(pixel.g, 52);
        EXPECT_EQ(pixel.b, 60);
    }
    // Beyond the editor's size the host's window shows.
    const platform::graphics::Pixel outside = input::ScreenPixel(OnEditor(kEditorWidth + 20, 10));
    EXPECT_FALSE(outside.r == 46 && outside.g == 52 && outside.b == 60);
    EXPECT_EQ(Dispatch(effEditIdle), 0);

    EXPECT_EQ(Dispatch(effEditClose), 0);
    input::RunUntilIdle(0.2);
    EXPECT_EQ(platform::toolbox::WindowList().size(), mWindowsBefore);
    const platform::graphics::Pixel after = input::ScreenPixel(OnEditor(300, 20));
    EXPECT_EQ(after.r, before.r);
    EXPECT_EQ(after.g, before.g);
    EXPECT_EQ(after.b, before.b);
}

TEST_F(EditorFixture, ClicksReachTheViewsOnceAfterEveryReopenAndNotAtAllAfterClose)
{
    boost::shared_ptr<ZWindow> window = Editor()->Window();
    auto log = boost::shared_ptr<MouseDownLog>(new MouseDownLog);
    window->AddSpecialMessageHandler(ZMOUSEDOWN, log);
    for (int round = 0; round < 3; round++)
    {
        ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1) << round;
        EXPECT_EQ(window->RootView()->Window(), window.get());
        input::RunUntilIdle(0.2);
        log->count = 0;
        input::Click(OnEditor(40, 30));
        input::RunUntilIdle(0.2);
        EXPECT_EQ(log->count, 1) << "round " << round;
        EXPECT_EQ(log->point.x, 40);
        EXPECT_EQ(log->point.y, 30);

        Dispatch(effEditClose);
        // The views know the window went: nothing of theirs draws into the host's window now.
        EXPECT_EQ(window->RootView()->Window(), nullptr);
        EXPECT_FALSE(dynamic_cast<ZPluginWindow*>(window.get())->IsAttached());
        log->count = 0;
        input::Click(OnEditor(40, 30));
        input::RunUntilIdle(0.2);
        EXPECT_EQ(log->count, 0) << "round " << round;
    }
    window->RemoveSpecialMessageHandler(ZMOUSEDOWN, log);
}

TEST_F(EditorFixture, TheWindowListensToTheFiveMouseEventsWithOneHandlerAtEveryOpen)
{
    boost::shared_ptr<ZWindow> window = Editor()->Window();
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kEventClassWindow, kEventWindowHandleContentClick},
        {kEventClassMouse, kEventMouseMoved},
        {kEventClassMouse, kEventMouseUp},
        {kEventClassMouse, kEventMouseDragged},
        {kEventClassMouse, kEventMouseWheelMoved},
    };
    for (int round = 0; round < 2; round++)
    {
        ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1);
        // The window's handlers on the child and on the host's window: one, on the child.
        int ours = 0;
        for (WindowRef w : {window->SysWindow(), mHostWindow})
            for (const auto& entry : w->target.handlers)
            {
                if (entry->removed || entry->userData != window.get())
                    continue;
                ours++;
                EXPECT_EQ(w, window->SysWindow());
                std::vector<std::pair<uint32_t, uint32_t>> types;
                for (const EventTypeSpec& spec : entry->types)
                    types.emplace_back(spec.eventClass, spec.eventKind);
                EXPECT_EQ(types, expected);
            }
        EXPECT_EQ(ours, 1) << "round " << round;
        Dispatch(effEditClose);
    }
    for (const auto& entry : mHostWindow->target.handlers)
        EXPECT_TRUE(entry->removed || entry->userData != window.get());
}

TEST_F(EditorFixture, DrawBeforeOpenAndAfterCloseDrawsNothing)
{
    const platform::graphics::Pixel before = input::ScreenPixel(OnEditor(300, 20));
    ERect any{0, 0, kEditorHeight, kEditorWidth};
    EXPECT_EQ(Dispatch(effEditDraw, 0, 0, &any), 0);
    EXPECT_EQ(Dispatch(effEditDraw), 0);
    input::RunUntilIdle(0.1);
    const platform::graphics::Pixel untouched = input::ScreenPixel(OnEditor(300, 20));
    EXPECT_EQ(untouched.r, before.r);
    EXPECT_EQ(untouched.g, before.g);
    EXPECT_EQ(untouched.b, before.b);

    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1);
    EXPECT_EQ(Dispatch(effEditDraw, 0, 0, &any), 0);
    Dispatch(effEditClose);
    // The host may dispose of its window once the editor closed; a late draw must not reach it.
    DisposeWindow(mHostWindow);
    mHostWindow = nullptr;
    EXPECT_EQ(Dispatch(effEditDraw, 0, 0, &any), 0);
    EXPECT_EQ(Dispatch(effEditIdle), 0);
    EXPECT_EQ(platform::toolbox::WindowList().size(), mWindowsBefore - 1);
}

TEST_F(EditorFixture, OpenWithoutAHostWindowIsRefusedWithAnAlertAndLeavesTheEditorUsable)
{
    EXPECT_EQ(Dispatch(effEditOpen, 0, 0, nullptr), 0);
    auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE((alerts[0].title + alerts[0].text).find("ZPluginWindow::CreateSysWindow without sysparent"),
              std::string::npos);
    EXPECT_FALSE(Editor()->isOpen());
    EXPECT_EQ(platform::toolbox::WindowList().size(), mWindowsBefore);
    EXPECT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1);
    EXPECT_TRUE(Editor()->isOpen());
}

TEST_F(EditorFixture, AWindowIdThatNoDisplayKnowsIsRefused)
{
    // No X server to ask: an id that is no window of the screen cannot be opened.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(0x2a00007))), 0);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(platform::alert::RecordedAlerts().size(), 1u);
    EXPECT_FALSE(Editor()->isOpen());
    EXPECT_EQ(platform::toolbox::WindowList().size(), mWindowsBefore);
}

TEST_F(EditorFixture, HostMouseCallsReachTheWindowUnchangedAndAnswerZero)
{
    boost::shared_ptr<ZWindow> window = Editor()->Window();
    auto log = boost::shared_ptr<MouseDownLog>(new MouseDownLog);
    window->AddSpecialMessageHandler(ZMOUSEDOWN, log);
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1);
    const std::pair<int32_t, int32_t> points[] = {{10, 20}, {-5, -7}, {kEditorWidth + 50, 4}};
    for (auto [x, y] : points)
    {
        EXPECT_EQ(Dispatch(effEditMouse, x, y), 0);
        EXPECT_EQ(log->point.x, x);
        EXPECT_EQ(log->point.y, y);
        EXPECT_EQ(log->mods, 1u);
    }
    EXPECT_EQ(log->count, 3);
    window->RemoveSpecialMessageHandler(ZMOUSEDOWN, log);
}

TEST_F(EditorFixture, ClosingTheEffectWithTheEditorOpenRemovesTheChildWindow)
{
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1);
    EXPECT_EQ(platform::toolbox::WindowList().size(), mWindowsBefore + 1);
    Dispatch(effClose);
    mEffect = nullptr;
    EXPECT_EQ(platform::toolbox::WindowList().size(), mWindowsBefore);
    // The host's window takes clicks as before: no handler of the editor is left to run.
    input::Click(OnEditor(40, 30));
    input::RunUntilIdle(0.2);
}

TEST_F(EditorFixture, TheWindowHearsOfEveryRealSampleRateChangeOnce)
{
    boost::shared_ptr<ZWindow> window = Editor()->Window();
    auto log = boost::shared_ptr<RateLog>(new RateLog);
    window->AddSpecialMessageHandler(ZSAMPLERATECHANGED, log);
    auto rate = [&](float r) { mEffect->dispatcher(mEffect, effSetSampleRate, 0, 0, nullptr, r); };
    rate(96000.0f);
    rate(96000.0f); // the same rate again: nothing changes
    rate(0.0f);     // no rate at all: refused
    rate(-1.0f);
    rate(48000.0f);
    EXPECT_EQ(log->rates, (std::vector<float>{96000.0f, 48000.0f}));
    // Also while the editor is open.
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1);
    rate(44100.0f);
    EXPECT_EQ(log->rates.back(), 44100.0f);
    window->RemoveSpecialMessageHandler(ZSAMPLERATECHANGED, log);
}

TEST(EditorMouseMods, ModifierKeysGiveTheMouseMessageBits)
{
    // 1 always; Command 4, Shift 2, Option 8, Control 16.
    const std::pair<uint32_t, unsigned long> cases[] = {
        {0, 1},
        {cmdKey | shiftKey, 7},
        {optionKey | controlKey, 25},
        {cmdKey | shiftKey | optionKey | controlKey, 31},
    };
    for (auto [modifiers, bits] : cases)
        EXPECT_EQ(EditorMouseMods(modifiers), bits) << modifiers;
}

TEST(EditorKeys, KeyCallsAreNotTakenAndKnobModeAnswersZero)
{
    RegisterMarloBundle();
    input::Reset();
    AEffect* effect = CreateMarloEffect(&vst_test::Host::Callback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->dispatcher(effect, effEditKey, 0, 'a', nullptr, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effect, effEditKeyDown, 'a', 0, nullptr, 0.0f), -1);
    EXPECT_EQ(effect->dispatcher(effect, effEditKeyUp, 'a', 0, nullptr, 0.0f), -1);
    EXPECT_EQ(effect->dispatcher(effect, effSetEditKnobMode, 0, 2, nullptr, 0.0f), 0);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace
