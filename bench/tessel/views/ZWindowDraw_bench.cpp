// Drawing a framework window on the headless display, per frame: a full redraw of a window of 50
// views (the draw-content pass the system asks for), and the redraw of one view driven by a change of
// its element (the notice through the application's queue, the view's invalidation and a pass over
// the area it invalidated).

#include "platform/toolbox/MacWindows.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace orvel;

namespace
{

// One backdrop, five panels and 44 leaves: 50 views, each painting a background, a third framed.
std::string WindowText()
{
    std::string xml = "<window name=\"bench\"><rect left=\"40\" top=\"40\" width=\"640\" height=\"480\"></rect>"
                      "<subviews><view class=\"ZViewClass\" name=\"backdrop\" fill=\"true\">"
                      "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"640\" height=\"480\"></rect>"
                      "<bgcolor red=\"240\" green=\"240\" blue=\"240\"></bgcolor></view>";
    int leaves = 0;
    for (int p = 0; p < 5; p++)
    {
        xml += "<view class=\"ZViewClass\" name=\"panel" + std::to_string(p) + "\"><rect name=\"bounds\" left=\"" +
               std::to_string(10 + p * 125) + "\" top=\"10\" width=\"120\" height=\"460\"></rect>"
               "<bgcolor red=\"200\" green=\"210\" blue=\"230\"></bgcolor><subviews>";
        const int count = p < 4 ? 9 : 8;
        for (int i = 0; i < count; i++, leaves++)
        {
            xml += "<view class=\"ZViewClass\" name=\"leaf" + std::to_string(leaves) +
                   "\"><rect name=\"bounds\" left=\"5\" top=\"" + std::to_string(5 + i * 50) +
                   "\" width=\"110\" height=\"45\"></rect><bgcolor red=\"" + std::to_string(20 * i) +
                   "\" green=\"120\" blue=\"60\"></bgcolor>";
            if (i % 3 == 0)
                xml += "<frame style=\"rect\" width=\"2\"><strokecolor red=\"0\" green=\"0\" blue=\"0\"></strokecolor>"
                       "<fillcolor red=\"250\" green=\"250\" blue=\"250\"></fillcolor></frame>";
            xml += "</view>";
        }
        xml += "</subviews></view>";
    }
    return xml + "</subviews></window>";
}

// A meter that shows its element: it redraws when the element changes.
class Meter : public ZView
{
public:
    explicit Meter(ZLooper* looper) : ZView("meter", ZRect(0, 0, 100, 30), looper, 0) {}
    void HandleElementChanged(long) override { Invalidate(); }
    void Draw(const ZRect&) override
    {
        const float v = Target() ? Target()->GetZFloat() : 0.0f;
        SetBrushColor(ZColor{0, 160, 0, 255});
        FillRect(ZRect(0, 0, int32_t(100 * v), 30));
    }
};

struct Fixture
{
    Fixture()
    {
        RegisterDocumentClasses(app.ClassRegistry());
        RegisterViewClasses(app.ClassRegistry());
        const std::string text = WindowText();
        ZXMLDocument doc(text.data(), int(text.size()));
        window.reset(new ZWindow(doc.GetChildElement(0), &app));
        boost::shared_ptr<ZView> panel;
        window->FindView(panel, "leaf3");
        meter.reset(new Meter(&app));
        panel->AddChild(meter, false);
        element.reset(new ZElement("level", ZFLOAT, &app));
        meter->SetTarget(element);
        window->CreateSysWindow(nullptr, nullptr);
        window->Show();
        app.ProcessAllMessages();
    }
    ~Fixture()
    {
        meter.reset();
        window.reset();
    }
    ZPlugin app;
    std::unique_ptr<ZWindow> window;
    boost::shared_ptr<Meter> meter;
    boost::shared_ptr<ZElement> element;
};

} // namespace

static void FullRedrawOf50Views(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        f.window->Redraw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FullRedrawOf50Views)->Unit(benchmark::kMicrosecond);

static void ElementDrivenRedrawOfOneView(benchmark::State& state)
{
    Fixture f;
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v > 0.9f ? 0.0f : v + 0.1f;
        f.element->SetZFloat(v, false, nullptr);
        f.app.ProcessAllMessages();
        // The pass over the area the meter invalidated.
        ZRect area = f.meter->WindowFrame();
        f.window->BeginDrawing(&area);
        boost::shared_ptr<ZMessage> draw(new ZMessage(ZDRAW));
        draw->AddObject("DrawRect", area);
        f.window->HandleZMessage(draw);
        f.window->EndDrawing(area);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ElementDrivenRedrawOfOneView)->Unit(benchmark::kMicrosecond);
