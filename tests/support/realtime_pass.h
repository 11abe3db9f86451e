#pragma once
// Runs a host-driven signal looper on a thread of its own with the real-time probe armed, while the
// calling thread (the configuring thread, which built the bays and so owns their notifiers' timers)
// changes elements, serves its run-loop timers and hands the watchers their messages.
// Link tests/support/realtime_probe.cpp into the executable and export its symbols.

#include "baylib/common/ZSignalLooper.h"
#include "platform/cf/CFRunLoop.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/elements/ZElement.h"
#include "tests/support/realtime_probe.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace realtime_pass
{

// A watcher on the configuring thread's looper: the elements it heard changed.
class Watcher : public orvel::ZHandler
{
public:
    Watcher() : orvel::ZHandler("watcher", nullptr) {}
    void HandleZMessage(boost::shared_ptr<orvel::ZMessage> message) override
    {
        long id = 0;
        if (message->what == orvel::ZELEMENTCHANGED && message->FindObject("elementid", id))
            mChanged.insert(id);
    }
    bool Heard(const boost::shared_ptr<orvel::ZElement>& element) const
    {
        return mChanged.count(element->ElementID()) == 1;
    }
    std::set<long> mChanged;
};

struct Result
{
    realtime_probe::Counts counts;
    long audible = 0; // blocks whose output was not silent
    int changes = 0;  // rounds of changes the configuring thread made
};

// `blocks` host blocks of `block` frames of a sine in every channel, after `warmup` unarmed blocks (a
// thread's first blocks set up what it sets up once). `change(i)` runs on the calling thread for
// round i, as often as it can while the blocks run.
inline Result Run(orvel::ZSignalLooper& looper, long channels, unsigned long block, int warmup, int blocks,
                  orvel::ZLooper& ui, const std::function<void(int)>& change)
{
    Result result;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            std::vector<float> in(block), out(block);
            unsigned long at = 0;
            auto pass = [&]
            {
                for (unsigned long i = 0; i < block; i++)
                    in[i] = 0.5f * float(std::sin(0.031 * double(at + i)));
                at += block;
                for (long c = 0; c < channels; c++)
                    if (looper.FramesWriteable(c) >= block)
                        looper.Write(in.data(), block, c);
                looper.ProcessMessages();
                if (looper.FramesReadable(0) < block)
                    looper.ProcessInputToOutput(block);
                for (long c = 0; c < channels; c++)
                    if (looper.FramesReadable(c) >= block)
                    {
                        looper.Read(out.data(), block, c);
                        float peak = 0.0f;
                        for (float v : out)
                            peak = std::fmax(peak, std::fabs(v));
                        result.audible += peak > 0.01f;
                    }
            };
            for (int b = 0; b < warmup; b++)
                pass();
            realtime_probe::Arm();
            for (int b = 0; b < blocks; b++)
                pass();
            realtime_probe::Disarm();
            result.counts = realtime_probe::Read();
            done.store(true);
        });
    while (!done.load())
    {
        change(result.changes++);
        platform::cf::ServeDueRunLoopTimers();
        ui.ProcessAllMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    audio.join();
    return result;
}

} // namespace realtime_pass
