// The cost of a message through a looper: one post plus its dispatch, an element change with its
// coalescing records, and posting from two threads at once while a third drains.

#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

using namespace orvel;

namespace
{

class Sink : public ZHandler
{
public:
    explicit Sink(ZLooper* looper) : ZHandler("sink", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage>) override
    {
        mHandled.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<long> mHandled{0};
};

} // namespace

// One post and its delivery; the message is made once, as a sender that re-posts a shared one does.
static void BM_PostAndDispatch(benchmark::State& state)
{
    ZLooper looper("bench", nullptr);
    Sink sink(&looper);
    boost::shared_ptr<ZMessage> message(new ZMessage(ZFOO));
    for (auto _ : state)
    {
        looper.PostZMessage(message, &sink);
        looper.DispatchZMessage();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostAndDispatch);

// The same with a new message each time, as most posters send.
static void BM_MakePostAndDispatch(benchmark::State& state)
{
    ZLooper looper("bench", nullptr);
    Sink sink(&looper);
    for (auto _ : state)
    {
        sink.PostZMessage(ZFOO);
        looper.DispatchZMessage();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakePostAndDispatch);

// An element change: the poster's MessageQueueHasA, the post with its record, the dispatch that
// erases it.
static void BM_ElementChangeRoundTrip(benchmark::State& state)
{
    ZLooper looper("bench", nullptr);
    Sink sink(&looper);
    boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
    message->AddObject("elementid", 42L);
    for (auto _ : state)
    {
        if (!looper.MessageQueueHasA(message, &sink))
            looper.PostZMessage(message, &sink);
        looper.DispatchZMessage();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ElementChangeRoundTrip);

// Two threads post to one looper at once while a drainer empties it: the cost of a post under
// contention for the looper locker (per post, per posting thread).
static void BM_PostFromTwoThreads(benchmark::State& state)
{
    static ZLooper* looper = nullptr;
    static Sink* sink = nullptr;
    static std::atomic<bool> draining{false};
    static std::thread drainer;
    if (state.thread_index() == 0)
    {
        looper = new ZLooper("contended", nullptr);
        sink = new Sink(looper);
        draining = true;
        drainer = std::thread(
            []
            {
                while (draining.load(std::memory_order_relaxed))
                    looper->ProcessAllMessages();
            });
    }
    boost::shared_ptr<ZMessage> message(new ZMessage(ZFOO));
    for (auto _ : state)
        looper->PostZMessage(message, sink);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        draining = false;
        drainer.join();
        looper->ProcessAllMessages();
        delete sink;
        delete looper;
    }
}
BENCHMARK(BM_PostFromTwoThreads)->Threads(2)->UseRealTime();
