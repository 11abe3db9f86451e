// Marlo's editor as a host opens it through the effect's dispatcher, in-process on the headless
// screen: the window built from the setup resource holds the editor's views, injected drags on a band
// handle and on a knob change that band's frequency, gain and Q and reach the host's callback as
// begin-edit, automate and end-edit, and the drawn curve passes through the band's analytic gain at
// its centre frequency.

#include "marlo/editor/MarloFilterMenu.h"
#include "marlo/editor/ZFreqGraph.h"
#include "marlo/editor/ZFreqPopupMenu.h"
#include "marlo/editor/ZPluginBackground.h"
#include "marlo/editor/ZPluginLogoView.h"
#include "marlo/vst/ZVSTEditor.h"
#include "marlo/vst/marlo_entry.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/cf/CFURL.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/headless/test_input.h"
#include "pluginwrappers/common/ZVSTPlugin.h"
#include "tessel/buttons/ZBitmapButton.h"
#include "tessel/controls/ZKnob.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZWindow.h"
#include "tests/marlo/vst/vst_test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace orvel;
namespace input = platform::toolbox::test;

namespace
{

// Where the host's window has its content on the screen.
constexpr int16_t kHostLeft = 100;
constexpr int16_t kHostTop = 120;

void RegisterMarloBundle()
{
    static const bool registered = [] {
        CFURLRef url = platform::cf::MakeFileURL(MARLO_BUNDLE, true);
        CFBundleCreate(nullptr, url);
        CFRelease(url);
        return true;
    }();
    (void)registered;
}

class MarloEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        RegisterMarloBundle();
        mEffect = CreateMarloEffect(&vst_test::Host::Callback);
        ASSERT_NE(mEffect, nullptr);
        Dispatch(effOpen);
        const Rect content{kHostTop, kHostLeft, int16_t(kHostTop + 400), int16_t(kHostLeft + 700)};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &mHostWindow),
                  noErr);
        ShowWindow(mHostWindow);
        input::RunUntilIdle(0.2);
        ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mHostWindow), 1);
        Settle();
        vst_test::Host::TakeCalls();
    }
    void TearDown() override
    {
        if (mEffect)
        {
            Dispatch(effEditClose);
            Dispatch(effClose);
        }
        if (mHostWindow)
            DisposeWindow(mHostWindow);
        input::Reset();
    }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr)
    {
        return mEffect->dispatcher(mEffect, opcode, index, value, ptr, 0.0f);
    }
    ZVSTPlugin* Effect() const { return static_cast<ZVSTPlugin*>(static_cast<AudioEffect*>(mEffect->object)); }
    boost::shared_ptr<ZWindow> Window() const
    {
        return dynamic_cast<ZVSTEditor*>(Effect()->getEditor())->Window();
    }
    template <typename T> T* View(const char* name) const
    {
        boost::shared_ptr<ZView> found;
        if (!Window()->FindView(found, name))
            return nullptr;
        return dynamic_cast<T*>(found.get());
    }
    // The host parameter that publishes the element of that name, or -1.
    long Parameter(const char* name) const
    {
        for (long i = 0; i < mEffect->numParams; i++)
            if (boost::shared_ptr<ZElement> e = Effect()->Application()->GetPublicElement(i); e && e->mName &&
                                                                                             std::string(e->mName) == name)
                return i;
        return -1;
    }
    boost::shared_ptr<ZElement> Element(const char* name) const
    {
        return Effect()->Application()->GetPublicElement(Parameter(name));
    }
    // The run loop turns as in a host: the views draw, and the application's queue timer (every 0.1
    // second) drains its queue, which reports changed parameters to the host.
    static void Settle()
    {
        input::RunUntilIdle(0.25);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.15, false);
        input::RunUntilIdle(0.25);
    }
    static Point OnEditor(int x, int y) { return Point{int16_t(kHostTop + y), int16_t(kHostLeft + x)}; }
    void DragOnEditor(int x1, int y1, int x2, int y2)
    {
        input::MouseDown(OnEditor(x1, y1));
        Settle();
        input::MouseMove(OnEditor((x1 + x2) / 2, (y1 + y2) / 2));
        Settle();
        input::MouseMove(OnEditor(x2, y2));
        Settle();
        input::MouseUp(OnEditor(x2, y2));
        Settle();
    }
    // The host calls of one parameter, as "begin", "automate" and "end" in the order they came.
    static std::vector<std::string> Gestures(const std::vector<vst_test::Call>& calls, long parameter)
    {
        std::vector<std::string> out;
        for (const vst_test::Call& c : calls)
        {
            if (c.index != parameter)
                continue;
            if (c.opcode == audioMasterBeginEdit)
                out.push_back("begin");
            else if (c.opcode == audioMasterEndEdit)
                out.push_back("end");
            else if (c.opcode == audioMasterAutomate && (out.empty() || out.back() != "automate"))
                out.push_back("automate");
        }
        return out;
    }

    AEffect* mEffect = nullptr;
    WindowRef mHostWindow = nullptr;
};

TEST_F(MarloEditor, OpeningBuildsTheWindowOfTheSetupResource)
{
    EXPECT_NE(View<ZPluginBackground>("panel"), nullptr);
    EXPECT_NE(View<ZPluginLogoView>("logo"), nullptr);
    ZFreqGraph* graph = View<ZFreqGraph>("graph");
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->NumBands(), 4);
    EXPECT_EQ(graph->MarkerBitmap()->Width(), 150) << "the bundle's handle strip";
    for (int band = 0; band < 4; band++)
    {
        const std::string n = std::to_string(band);
        EXPECT_NE(View<ZFreqPopupMenu>(("band" + n).c_str()), nullptr) << band;
        ASSERT_NE(View<MarloFilterMenu>(("shape" + n).c_str()), nullptr) << band;
        EXPECT_EQ(View<MarloFilterMenu>(("shape" + n).c_str())->Strip()->Width(), 162);
        EXPECT_NE(View<ZBitmapButton>(("bypass" + n).c_str()), nullptr) << band;
        const std::pair<const char*, const char*> knobs[] = {{"freq", "Freq"}, {"gain", "Gain"}, {"q", "Q"}};
        for (auto [view, element] : knobs)
        {
            ZKnob* k = View<ZKnob>((view + n).c_str());
            ASSERT_NE(k, nullptr) << view << band;
            EXPECT_EQ(k->Target(), Element((element + n).c_str())) << view << band;
        }
    }
}

// Band 0 starts at its default, 20 * 1000^(1/5) = 79.62 Hz and 0 dB. The graph sits at (12, 46) with
// its graph rectangle at (40, 10, 640, 154) of the view (w 600, h 144): x = trunc(log10(3.981) / 3 *
// 600) = trunc(0.2 * 600) = 120 and y = trunc(24 / 48 * 144) = 72, so the handle's centre is at
// (12 + 40 + 120, 46 + 10 + 72) = (172, 128) of the editor. Dragged to (352, 92), the graph point
// (340, 46): t = (340 - 40) / 600 = 0.5, f = 20 * 10^1.5 = 632.46 Hz; t = (46 - 10) / 144 = 0.25,
// G = 24 - 48 * 0.25 = 12 dB.
// Band 0's Q knob is 36 x 36 at (109, 264), its centre at (127, 282); angles run clockwise from
// straight down, 45 to 315 over the range 0.05 to 10. A press straight above the centre (180
// degrees) sets 0.05 + 0.5 * 9.95 = 5.025; the drag ends straight right (270 degrees):
// 0.05 + 225 / 270 * 9.95 = 8.342.
// Made a low shelf, the band gives half its gain at its own frequency, 6 dB, drawn at
// y = trunc(144 * (1 - 30 / 48) + 10) = 64 of the graph, 110 of the editor, in the column of the
// band's frequency, 352, below the handle (85 to 100).
TEST_F(MarloEditor, DragsOnAHandleAndAKnobReachTheHostAsEditsAndTheCurveFollows)
{
    const long freq = Parameter("Freq0"), gain = Parameter("Gain0"), q = Parameter("Q0");
    ASSERT_GE(freq, 0);
    ASSERT_GE(gain, 0);
    ASSERT_GE(q, 0);
    ZFreqGraph* graph = View<ZFreqGraph>("graph");
    ASSERT_NE(graph, nullptr);
    ASSERT_NEAR(Element("Freq0")->GetZFloat(), 79.62f, 0.01);
    const ZRect handle = graph->CalculateMarkerRect(0);
    EXPECT_EQ(handle.left + 7 + 12, 172);
    EXPECT_EQ(handle.top + 7 + 46, 128);

    DragOnEditor(172, 128, 352, 92);
    EXPECT_NEAR(Element("Freq0")->GetZFloat(), 632.46f, 0.05);
    EXPECT_NEAR(Element("Gain0")->GetZFloat(), 12.0f, 0.001);
    std::vector<vst_test::Call> calls = vst_test::Host::TakeCalls();
    EXPECT_EQ(Gestures(calls, freq), (std::vector<std::string>{"begin", "automate", "end"}));
    EXPECT_EQ(Gestures(calls, gain), (std::vector<std::string>{"begin", "automate", "end"}));
    EXPECT_TRUE(Gestures(calls, q).empty());
    // The last value the host heard for the gain: (12 + 24) / 48 of its range.
    float lastGain = -1;
    for (const vst_test::Call& c : calls)
        if (c.opcode == audioMasterAutomate && c.index == gain)
            lastGain = c.opt;
    EXPECT_NEAR(lastGain, 36.0f / 48.0f, 1e-4);

    DragOnEditor(127, 267, 142, 282);
    EXPECT_NEAR(Element("Q0")->GetZFloat(), 8.342f, 0.01);
    calls = vst_test::Host::TakeCalls();
    EXPECT_EQ(Gestures(calls, q), (std::vector<std::string>{"begin", "automate", "end"}));
    EXPECT_TRUE(Gestures(calls, freq).empty());

    // A loaded program makes band 0 a low shelf ("lowshelf", choice 2); the curve is redrawn.
    boost::shared_ptr<ZElement> type;
    ASSERT_TRUE(Effect()->Application()->CurrentDocument()->GetElement(ZString("filter type 0"), type) && type);
    type->SetDiscrete(2, false, nullptr);
    Settle();
    long row = -1;
    for (int y = 101; y < 46 + 154 && row < 0; y++)
    {
        const platform::graphics::Pixel p = input::ScreenPixel(OnEditor(352, y));
        if (p.g > 150 && p.b > 180)
            row = y;
    }
    EXPECT_NEAR(row, 110, 2);
}

} // namespace
