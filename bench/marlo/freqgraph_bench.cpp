// Marlo's response graph alone, per frame, in a window of the editor graph's size (536 x 170) on the
// headless display with four active bands: the frame after one band's gain changes (the notice, the
// curve recomputed over its 240 points and the view redrawn), and a full redraw without a change.

#include "marlo/editor/MarloEditorClasses.h"
#include "marlo/editor/ZFreqGraph.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace orvel;

namespace
{

boost::shared_ptr<ZXMLElement> Parse(const std::string& text, std::unique_ptr<ZXMLDocument>& holder)
{
    holder.reset(new ZXMLDocument(text.data(), int(text.size())));
    return holder->GetChildElement(0);
}

boost::shared_ptr<ZElement> Float(const std::string& name, float low, float high, float value, ZLooper* looper)
{
    boost::shared_ptr<ZElement> e(new ZElement(name.c_str(), ZFLOAT, looper));
    e->SetRange(low, high, true);
    e->SetZFloat(value, true, nullptr);
    return e;
}

boost::shared_ptr<ZElement> Discrete(const std::string& name, std::vector<const char*> choices, long value,
                                     ZLooper* looper)
{
    boost::shared_ptr<ZElement> e(new ZElement(name.c_str(), ZDISCRETE, looper));
    for (const char* c : choices)
        e->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString(c)));
    e->SetDiscrete(value, true, nullptr);
    return e;
}

struct Fixture
{
    Fixture()
    {
        RegisterDocumentClasses(app.ClassRegistry());
        RegisterMarloEditorClasses(app.ClassRegistry());
        std::unique_ptr<ZXMLDocument> xml;
        document.reset(new ZDocument(Parse("<doctype name=\"bench\"></doctype>", xml), &app));
        const float freqs[4] = {100, 400, 2000, 8000}, gains[4] = {6, -4, 3, -6}, qs[4] = {1, 2, 1.5f, 0.7f};
        const long types[4] = {2, 1, 1, 3};
        for (int i = 0; i < 4; i++)
        {
            const std::string n = std::to_string(i);
            document->AddChildElement(Float("Freq" + n, 20, 20000, freqs[i], &app));
            auto g = Float("Gain" + n, -24, 24, gains[i], &app);
            gains_.push_back(g);
            document->AddChildElement(g);
            document->AddChildElement(Float("Q" + n, 0.05f, 10, qs[i], &app));
            document->AddChildElement(Discrete("filter type " + n,
                                               {"thru", "peak", "lowshelf", "highshelf", "lowpass", "highpass"},
                                               types[i], &app));
            document->AddChildElement(Discrete("filter bypass " + n, {"Processing", "Bypassed"}, 0, &app));
        }
        const std::string text =
            "<window name=\"bench\"><rect left=\"20\" top=\"40\" width=\"536\" height=\"170\"></rect><subviews>"
            "<view class=\"ZFreqGraphClass\" name=\"graph\">"
            "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"536\" height=\"170\"></rect>"
            "<rect name=\"graphframe\" left=\"40\" top=\"8\" width=\"484\" height=\"140\"></rect>"
            "<color name=\"gradstartcolor\" red=\"20\" green=\"24\" blue=\"30\"></color>"
            "<color name=\"gradendcolor\" red=\"40\" green=\"46\" blue=\"56\"></color>"
            "<plotlinecolor red=\"120\" green=\"220\" blue=\"255\" alpha=\"255\"></plotlinecolor>"
            "<plotfillcolor red=\"60\" green=\"140\" blue=\"200\" alpha=\"90\"></plotfillcolor>"
            "</view></subviews></window>";
        window.reset(new ZWindow(Parse(text, xml), &app));
        window->CreateSysWindow(nullptr, nullptr);
        window->Show();
        boost::shared_ptr<ZMessage> opened(new ZMessage(ZDOCUMENTNEW));
        opened->AddObject("Document", document.get());
        window->HandleZMessage(opened);
        app.ProcessAllMessages();
        window->Redraw();
    }
    ~Fixture()
    {
        window.reset();
        document.reset();
    }

    ZPlugin app;
    boost::shared_ptr<ZDocument> document;
    std::vector<boost::shared_ptr<ZElement>> gains_;
    std::unique_ptr<ZWindow> window;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// One band's gain moves as a drag or the host would move it; its notice reaches the graph through the
// application's queue, the curve is recomputed and the window draws what is invalid.
void FrameAfterBandChange(benchmark::State& state)
{
    Fixture& f = Shared();
    float gain = 0;
    for (auto _ : state)
    {
        gain = gain > 10 ? -10 : gain + 0.5f;
        f.gains_[1]->SetZFloat(gain, false, nullptr);
        f.app.ProcessAllMessages();
        f.window->Redraw();
    }
}
BENCHMARK(FrameAfterBandChange)->Unit(benchmark::kMicrosecond);

// The curve alone: all four bands over the 240 plot points.
void CurveRecompute(benchmark::State& state)
{
    Fixture& f = Shared();
    boost::shared_ptr<ZView> found;
    f.window->FindView(found, "graph");
    auto* graph = dynamic_cast<ZFreqGraph*>(found.get());
    for (auto _ : state)
    {
        graph->CalculatePlotValues();
        benchmark::DoNotOptimize(graph->PlotValues().data());
    }
}
BENCHMARK(CurveRecompute)->Unit(benchmark::kMicrosecond);

// The whole graph drawn again without a change.
void FullRedraw(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        f.window->Redraw();
}
BENCHMARK(FullRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
