// The waveform view of a one-hour stereo document in a window 1200 pixels wide on the headless
// display, per frame: a full redraw (the image rendered anew from the overview and copied), a scroll
// step (the image shifted and the uncovered strip rendered), and the selection overlay while the
// mouse drags (the element notices, the invalidated strips and their redraw).

#include "tessel/audio/ZAudioData.h"
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/audioviews/ZAudioViewClasses.h"
#include "tessel/audioviews/ZAudioWaveformView.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZAppAudioDocument.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"
#include "zdsp/common/ZBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

using namespace orvel;

namespace
{

constexpr int64_t kHour = 3600 * 44100;

// A 441 Hz tone whose loudness steps every million frames, computed on request.
class Tone : public ZAudioData
{
public:
    Tone() : ZAudioData(44100.0f, 2, 2) {}
    int64_t GetTotalFrames() const override { return kHour; }
    int64_t GetPosition() const override { return mPosition; }
    void SetPosition(int64_t frame) override { mPosition = frame; }
    unsigned long ReadBufferArray(ZBuffer** buffers, long count, unsigned long frames, int64_t position) override
    {
        const unsigned long got = PeekBufferArray(buffers, count, frames, position >= 0 ? position : mPosition);
        mPosition = (position >= 0 ? position : mPosition) + int64_t(got);
        return got;
    }
    unsigned long PeekBufferArray(ZBuffer** buffers, long count, unsigned long frames, int64_t position) override
    {
        const unsigned long got = (unsigned long)std::clamp<int64_t>(kHour - position, 0, int64_t(frames));
        for (long c = 0; c < count; c++)
        {
            float* d = buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long i = 0; i < frames; i++)
            {
                const int64_t f = position + int64_t(i);
                const float amplitude = 0.1f + 0.1f * float((f / 1000000 + c) % 9);
                d[i] = i < got ? amplitude * float(std::sin(double(f % 100) * 0.0628318530718)) : 0.0f;
            }
        }
        return got;
    }

private:
    int64_t mPosition = 0;
};

boost::shared_ptr<ZElement> Position(const char* name, int64_t value, ZLooper* looper)
{
    boost::shared_ptr<ZElement> e(new ZElement(name, ZPOS, looper));
    e->SetPosRange(0, int64_t(1) << 40);
    e->SetZPos(value, true);
    return e;
}

// The window, its waveform view and the document, made once: the hour's overview takes seconds.
struct Fixture
{
    Fixture()
    {
        RegisterDocumentClasses(app.ClassRegistry());
        RegisterViewClasses(app.ClassRegistry());
        RegisterAudioViewClasses(app.ClassRegistry());
        const std::string doctext = "<document name=\"audio\"></document>";
        ZXMLDocument docxml(doctext.data(), int(doctext.size()));
        document.reset(new ZAppAudioDocument(docxml.GetChildElement(0), &app));
        for (const char* name : {"PlayInfoPosition", "ViewInfoBegin", "SelectionInfoBegin", "SelectionInfoEnd",
                                 "EdlAlteredState"})
            document->AddChildElement(Position(name, 0, &app));
        document->AddChildElement(Position("ViewInfoEnd", kHour, &app));
        boost::shared_ptr<ZElement> channels(new ZElement("SelectionInfoChannels", ZDISCRETE, &app));
        for (int c = 0; c < 2; c++)
            channels->AddDiscreteValue<bool>(boost::shared_ptr<ZString>(new ZString("Channel")), false);
        document->AddChildElement(channels);
        edl.reset(new ZAudioEDL(boost::shared_ptr<ZAudioData>(new Tone)));
        document->SetAudioEDL(edl);

        const std::string text =
            "<window name=\"bench\"><rect left=\"20\" top=\"40\" width=\"1200\" height=\"200\"></rect><subviews>"
            "<view class=\"ZAudioWaveformViewClass\" name=\"wave\">"
            "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"1200\" height=\"200\"></rect>"
            "<bgcolor red=\"255\" green=\"255\" blue=\"255\"></bgcolor>"
            "<selectioncolor red=\"255\" green=\"160\" blue=\"0\" alpha=\"80\"></selectioncolor></view>"
            "</subviews></window>";
        ZXMLDocument doc(text.data(), int(text.size()));
        window.reset(new ZWindow(doc.GetChildElement(0), &app));
        window->CreateSysWindow(nullptr, nullptr);
        window->Show();
        boost::shared_ptr<ZMessage> opened(new ZMessage(ZDOCUMENTNEW));
        opened->AddObject("Document", static_cast<ZDocument*>(document.get()));
        window->HandleZMessage(opened);
        while (edl->GetReduxPercentDone() < 1.0f)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        boost::shared_ptr<ZView> found;
        window->FindView(found, "wave");
        wave = dynamic_cast<ZAudioWaveformView*>(found.get());
        app.ProcessAllMessages();
        window->Redraw();
    }
    ~Fixture()
    {
        window.reset();
        document.reset();
    }
    void SetRange(int64_t begin, int64_t end)
    {
        wave->ViewBeginElement()->SetZPos(begin);
        wave->ViewEndElement()->SetZPos(end);
        app.ProcessAllMessages();
    }

    ZPlugin app;
    boost::shared_ptr<ZAppAudioDocument> document;
    boost::shared_ptr<ZAudioEDL> edl;
    std::unique_ptr<ZWindow> window;
    ZAudioWaveformView* wave = nullptr;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

} // namespace

// The whole hour at 1200 pixels: 132,300 frames a column, each column the extremes of its 517
// overview points per channel.
static void FullRedrawOfOneHour(benchmark::State& state)
{
    Fixture& f = Shared();
    f.SetRange(0, kHour);
    for (auto _ : state)
    {
        f.wave->FrameResized(); // drops the image: the redraw renders it anew
        f.window->Redraw();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FullRedrawOfOneHour)->Unit(benchmark::kMillisecond);

// Ten minutes in view, moved on by a fiftieth of the span per step: the image shifts by 24 pixels
// and only the uncovered strip is rendered.
static void ScrollStep(benchmark::State& state)
{
    Fixture& f = Shared();
    const int64_t span = 10 * 60 * 44100;
    int64_t start = 0;
    f.SetRange(start, start + span);
    f.window->Redraw();
    for (auto _ : state)
    {
        start += span / 50;
        if (start + span > kHour)
            start = 0;
        f.SetRange(start, start + span);
        f.window->Redraw();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScrollStep)->Unit(benchmark::kMicrosecond);

// A drag across the view: each move writes the play position and the selection, whose notices
// invalidate the old and new selection strips, and the redraw copies the image there and paints the
// overlay.
static void SelectionOverlayDuringDrag(benchmark::State& state)
{
    Fixture& f = Shared();
    f.SetRange(0, kHour);
    f.window->Redraw();
    f.wave->MouseDown(ZPoint{100, 50}, 1);
    f.app.ProcessAllMessages();
    int32_t x = 100;
    for (auto _ : state)
    {
        x = x >= 1100 ? 100 : x + 10;
        f.wave->MouseMoved(ZPoint{x, 150}, 1);
        f.app.ProcessAllMessages();
        f.window->Redraw();
    }
    f.wave->MouseUp(ZPoint{x, 150}, 1);
    f.app.ProcessAllMessages();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SelectionOverlayDuringDrag)->Unit(benchmark::kMicrosecond);
