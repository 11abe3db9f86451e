// One spectrogram column per iteration, at the spectrum of a 1024-point transform (513 bins) on a
// view 512 wide and 256 high: the change notice through the application's queue and the column
// written into both histories; and the same followed by the draw that copies the new columns into
// the pictures and blits them.

#include "tessel/audioviews/ZSpectrogramDataView.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"
#include "zdsp/common/ZBuffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

using namespace orvel;

namespace
{

boost::shared_ptr<ZXMLElement> Parse(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

// Every change is due: the clock moves on by a tenth of a second at each reading.
class Spectrogram : public ZSpectrogramDataView
{
public:
    using ZSpectrogramDataView::ZSpectrogramDataView;

protected:
    unsigned long long Now() const override { return mClock += 100000; }

private:
    mutable unsigned long long mClock = 1ULL << 40;
};

constexpr unsigned long kBins = 513;

struct Fixture
{
    Fixture() : spectrum(kBins, "spectrum")
    {
        RegisterDocumentClasses(app.ClassRegistry());
        RegisterViewClasses(app.ClassRegistry());
        window.reset(new ZWindow(Parse("<window name=\"bench\"><rect left=\"40\" top=\"40\" width=\"512\" "
                                       "height=\"256\"></rect><subviews></subviews></window>"),
                                 &app));
        document.reset(new ZDocument(Parse("<doctype name=\"doc\"></doctype>"), &app));
        input.reset(new ZElement("SpecIn", ZBUFFER, &app, kBins));
        output.reset(new ZElement("SpecOut", ZBUFFER, &app, kBins));
        document->AddChildElement(input);
        document->AddChildElement(output);
        view.reset(new Spectrogram(Parse("<view name=\"spec\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                                         "width=\"512\" height=\"256\"></rect><element inputdata=\"SpecIn\" "
                                         "processeddata=\"SpecOut\"></element></view>"),
                                   &app));
        window->RootView()->AddChild(view, false);
        boost::shared_ptr<ZMessage> opened(new ZMessage(ZDOCUMENTNEW));
        opened->AddObject("Document", document.get());
        view->HandleZMessage(opened);
        window->CreateSysWindow(nullptr, nullptr);
        window->Show();
        app.ProcessAllMessages();
        // A spectrum falling from 0 dB at DC to -90 dB at the top.
        float* p = spectrum.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (unsigned long k = 0; k < kBins; k++)
            p[k] = float(std::pow(10.0, -9.0 * double(k) / double(kBins)));
    }
    ~Fixture()
    {
        view.reset();
        window.reset();
    }
    void Column()
    {
        input->SetZBuffer(&spectrum, false, nullptr);
        app.ProcessAllMessages();
    }
    ZPlugin app;
    std::unique_ptr<ZWindow> window;
    boost::shared_ptr<ZDocument> document;
    boost::shared_ptr<ZElement> input;
    boost::shared_ptr<ZElement> output;
    boost::shared_ptr<Spectrogram> view;
    ZBuffer spectrum;
};

} // namespace

static void SpectrogramColumn(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        f.Column();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SpectrogramColumn)->Unit(benchmark::kMicrosecond);

static void SpectrogramColumnAndDraw(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
    {
        f.Column();
        f.window->Redraw();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SpectrogramColumnAndDraw)->Unit(benchmark::kMicrosecond);
