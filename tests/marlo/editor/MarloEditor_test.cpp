// Marlo's editor as a host opens it through the effect's dispatcher, in-process on the headless
// screen: the window built from the setup resource holds the editor's views, injected drags on a band
// handle and on a knob change that band's frequency, gain and Q and reach the host's callback as
// begin-edit, automate and end-edit, and the drawn curve passes through the band's analytic gain at
// its centre frequency.

#include "marlo/editor/MarloFilterMenu.h"
#include "marlo/editor/MarloNumberDisplay.h"
#include "marlo/editor/MarloProgramMenu.h"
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
#include "tessel/controls/ZFloatView.h"
#include "tessel/controls/ZKnob.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZWindow.h"
#include "tests/marlo/vst/vst_test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::string Text(const ZString& s)
{
    std::vector<char> text(size_t(s.Size()) + 1, '\0');
    return s.GetANSIString(text.data()) ? std::string(text.data()) : std::string();
}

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

// Every host parameter has a control and a number display in the editor: each band's frequency, gain
// and Q a knob ("freq0", "gain0", "q0" ...) with a display beneath it ("freq0value" ...), the output
// level the knob "output" with "outputvalue".
TEST_F(MarloEditor, EveryHostParameterHasAControlAndANumberDisplay)
{
    ASSERT_EQ(mEffect->numParams, 13);
    for (long i = 0; i < mEffect->numParams; i++)
    {
        const boost::shared_ptr<ZElement> element = Effect()->Application()->GetPublicElement(i);
        ASSERT_TRUE(element && element->mName) << i;
        std::string name = element->mName;
        // "Freq0" -> "freq0", "OutputGain" -> "output".
        std::string view = name == "OutputGain" ? "output" : name;
        std::transform(view.begin(), view.end(), view.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        ZKnob* knob = View<ZKnob>(view.c_str());
        ZFloatView* display = View<ZFloatView>((view + "value").c_str());
        ASSERT_NE(knob, nullptr) << name;
        ASSERT_NE(display, nullptr) << name;
        EXPECT_EQ(knob->Target(), element) << name;
        EXPECT_EQ(display->Target(), element) << name;
    }
}

// The number display under a knob shows the value while the knob turns. The output knob is 36 x 36 at
// (610, 264), its centre (628, 282), its sweep 45 to 315 degrees clockwise from straight down over -32
// to +16 dB: the press straight above the centre (180 degrees) gives -32 + 0.5 * 48 = -8 dB, the
// pointer then straight right (270 degrees) -32 + 225 / 270 * 48 = +8 dB, each shown to one decimal.
TEST_F(MarloEditor, TheNumberDisplayFollowsAKnobWhileItTurns)
{
    ZFloatView* display = View<ZFloatView>("outputvalue");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(Text(display->ValueText()), "0.0");
    input::MouseDown(OnEditor(628, 267));
    Settle();
    EXPECT_EQ(Text(display->ValueText()), "-8.0");
    input::MouseMove(OnEditor(643, 282));
    Settle();
    EXPECT_EQ(Text(display->ValueText()), "8.0");
    input::MouseUp(OnEditor(643, 282));
    Settle();
    EXPECT_NEAR(Element("OutputGain")->GetZFloat(), 8.0f, 0.01f);
    const std::vector<std::string> gesture = Gestures(vst_test::Host::TakeCalls(), Parameter("OutputGain"));
    EXPECT_EQ(gesture, (std::vector<std::string>{"begin", "automate", "end"}));
}

// A program the host selects shows in the editor's programs menu; the menu lists the programs in
// the setup resource's order.
TEST_F(MarloEditor, TheProgramsMenuShowsTheHostsProgram)
{
    MarloProgramMenu* menu = View<MarloProgramMenu>("program");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->ProgramCount(), 5);
    EXPECT_EQ(Text(menu->FaceText()), "Flat");
    Dispatch(effSetProgram, 0, 2);
    Settle();
    EXPECT_EQ(menu->CurrentProgram(), 2);
    EXPECT_EQ(Text(menu->FaceText()), "Bright");
}

// The graph's axes, read off the screen. The graph sits at (12, 46) with its frame at (40, 10) to
// (640, 154) of the view, so at (52, 56) to (652, 200) of the editor: 20 Hz to 20 kHz over three
// decades, 200 pixels a decade; -24 to +24 dB, 3 pixels a dB.
// Gain labels stand left of the frame, one every 6 dB, each centred on its row 56 + 3 (24 - dB).
// Frequency labels stand in a row below the frame: 20, 50, 100, 200, 500, 1K, 2K, 5K, 10K and 20K Hz,
// each centred on its column 52 + trunc(200 log10(f / 20)); the last, 20K (about 15 pixels wide),
// ends at the view's right edge (660) at the latest, so its centre may stand up to 4 pixels left.
namespace axes
{

// Label text (190, 196, 204) over the panel (46, 52, 60): a pixel of a label's ink.
bool Ink(const platform::graphics::Pixel& p)
{
    return p.r + p.g + p.b > 3 * 110;
}

// The centres of the runs of positions whose `inked` answer is true, runs closer than `gap` joined.
template <class F> std::vector<double> RunCentres(int from, int to, int gap, F inked)
{
    std::vector<double> centres;
    int first = -1, last = -1;
    for (int i = from; i <= to; i++)
    {
        if (!inked(i))
            continue;
        if (first >= 0 && i - last > gap)
        {
            centres.push_back((first + last) / 2.0);
            first = -1;
        }
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        centres.push_back((first + last) / 2.0);
    return centres;
}

} // namespace axes

TEST_F(MarloEditor, TheAxesLabelTheWholeRangesWhereTheCurvePlacesThem)
{
    // Frequency labels: ink in the label row, rows 209 to 221, columns 12 to 660.
    const std::vector<double> columns = axes::RunCentres(12, 660, 4, [](int x) {
        for (int y = 209; y <= 221; y++)
            if (axes::Ink(input::ScreenPixel(OnEditor(x, y))))
                return true;
        return false;
    });
    const double hz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    ASSERT_EQ(columns.size(), std::size(hz));
    for (size_t i = 0; i < std::size(hz); i++)
        EXPECT_NEAR(columns[i], 52 + std::trunc(200 * std::log10(hz[i] / 20)), i + 1 < std::size(hz) ? 2.0 : 4.0)
            << hz[i] << " Hz";

    // Gain labels: ink left of the frame, columns 12 to 43, rows 46 to 221.
    const std::vector<double> rows = axes::RunCentres(46, 221, 2, [](int y) {
        for (int x = 12; x <= 43; x++)
            if (axes::Ink(input::ScreenPixel(OnEditor(x, y))))
                return true;
        return false;
    });
    ASSERT_EQ(rows.size(), 9u);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(rows[size_t(i)], 56 + 3 * (24 - (24 - 6 * i)), 1.5) << 24 - 6 * i << " dB";

    // The frame's left edge (column 51) stops at the frame: nothing of it between the frame's bottom
    // and the label row, rows 201 to 208, where the panel shows.
    for (int y = 201; y <= 208; y++)
    {
        const platform::graphics::Pixel p = input::ScreenPixel(OnEditor(51, y));
        EXPECT_TRUE(p.r == 46 && p.g == 52 && p.b == 60) << "row " << y << ": " << int(p.r) << "," << int(p.g)
                                                         << "," << int(p.b);
    }
}

// The frame's shading darkens from top to bottom without a lighter band across the plot: down column
// 70 (between the grid's dashes and the frequency columns), over the top 24 rows (but the +18 dB row,
// 74), no pixel is lighter than the one above it.
TEST_F(MarloEditor, NoLightBandCrossesTheTopOfThePlot)
{
    int previous = 3 * 255;
    for (int y = 57; y <= 80; y++)
    {
        if (y == 74)
            continue;
        const platform::graphics::Pixel p = input::ScreenPixel(OnEditor(70, y));
        const int light = p.r + p.g + p.b;
        EXPECT_LE(light, previous + 1) << "row " << y;
        previous = light;
    }
}

// The frequency displays show three or four figures: one decimal below 100 Hz, whole hertz below
// 1000, then kilohertz with two decimals below 10 kHz and one above, each rounded.
TEST(MarloNumberDisplay, FrequenciesShowThreeOrFourFigures)
{
    const std::pair<float, const char*> cases[] = {
        {20.0f, "20.0"},    {79.62f, "79.6"},    {99.94f, "99.9"},   {316.98f, "317"},  {999.4f, "999"},
        {999.7f, "1.00k"},  {1261.91f, "1.26k"}, {5023.77f, "5.02k"}, {9994.0f, "9.99k"}, {9996.0f, "10.0k"},
        {20000.0f, "20.0k"}};
    for (auto [hertz, text] : cases)
        EXPECT_EQ(MarloNumberDisplay::FrequencyText(hertz), text) << hertz;
}

// A press and a drag on a number display change nothing and tell the host nothing: band 1's
// frequency display, 44 x 14 at (15, 317), shows its default 79.62 Hz as "79.6" before and after.
TEST_F(MarloEditor, ANumberDisplayIsNotAControl)
{
    MarloNumberDisplay* display = View<MarloNumberDisplay>("freq0value");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->Text(), "79.6");
    DragOnEditor(20, 324, 55, 324);
    EXPECT_NEAR(Element("Freq0")->GetZFloat(), 79.62f, 0.01f);
    EXPECT_EQ(display->Text(), "79.6");
    EXPECT_TRUE(Gestures(vst_test::Host::TakeCalls(), Parameter("Freq0")).empty());
}

} // namespace
