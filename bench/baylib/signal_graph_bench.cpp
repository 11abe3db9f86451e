// The cost of one pass of a ten-bay graph (input, thru and meter bays, a difference bay, a sink),
// two channels, at 64 and 512 frames: the whole pull (requests, each bay once, buffers lent) with the
// bays' own processing. "ns_per_frame" is the pass's cost divided by its frames.

#include "baylib/common/ZInputBay.h"
#include "signalbays/common/ZDiffBay.h"
#include "signalbays/common/ZMeterBay.h"
#include "signalbays/common/ZThruBay.h"
#include "tessel/core/ZLooper.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace orvel;

namespace
{

// The root of demand: two audio imports whose samples it takes as they are.
class Sink : public ZSignalBay
{
public:
    Sink() : ZSignalBay("sink")
    {
        for (int c = 0; c < 2; c++)
            AddImport(new ZSignalPort("in", kAudioPort));
    }
    long ChannelCount() const override { return 2; }
};

void Chain(ZSignalBay* down, ZSignalBay* up)
{
    for (long c = 0; c < 2; c++)
        down->Route(c, up, c);
}

void SignalGraphPass(benchmark::State& state)
{
    const auto frames = static_cast<unsigned long>(state.range(0));
    ZLooper looper("bench", nullptr);
    ZInputBay input("input", 2);
    ZThruBay t1("t1", 2), t2("t2", 2), t3("t3", 2), t4("t4", 2), t5("t5", 2);
    ZMeterBay m1("m1", 2), m2("m2", 2);
    ZDiffBay diff("diff", 2);
    Sink sink;
    m1.CreateElements();
    m2.CreateElements();
    // input -> t1 -> m1 -> t2 -> t3 -> m2 -> t4 -> diff (processed) -> t5 -> sink; t1 also feeds
    // the difference bay's input.
    Chain(&t1, &input);
    Chain(&m1, &t1);
    Chain(&t2, &m1);
    Chain(&t3, &t2);
    Chain(&m2, &t3);
    Chain(&t4, &m2);
    for (long c = 0; c < 2; c++)
    {
        diff.Route(c, &t1, c);
        diff.Route(2 + c, &t4, c);
    }
    Chain(&t5, &diff);
    Chain(&sink, &t5);
    std::vector<ZSignalBay*> bays = {&input, &t1, &m1, &t2, &t3, &m2, &t4, &diff, &t5, &sink};
    for (ZSignalBay* bay : bays)
    {
        bay->SetMaxBuffer(frames);
        bay->SetLooper(&looper);
    }
    sink.SetRoot(true);
    sink.Activate();
    for (ZSignalBay* bay : bays)
        bay->Initialize();
    looper.ProcessAllMessages();

    for (auto _ : state)
    {
        sink.SetFrameCount(frames);
        sink.MakeRequests();
        sink.ProcessRequests();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames));
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(frames) * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (ZSignalBay* bay : bays)
        bay->SetLooper(nullptr);
}

} // namespace

BENCHMARK(SignalGraphPass)->Arg(64)->Arg(512);
