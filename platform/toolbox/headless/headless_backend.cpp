// The headless backend: the screen stays in memory, input is whatever test_input.h posted, and waiting
// is plain sleeping so that timers keep real time.

#include "platform/toolbox/backend.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::toolbox
{

namespace
{

std::atomic<uint64_t> sPumps{0};
std::atomic<uint64_t> sWaits{0};

class HeadlessBackend : public Backend
{
public:
    const char* Name() const override { return "headless"; }
    bool ShowsScreen() const override { return false; }
    void Present(cairo_surface_t*) override {}
    void Pump() override { sPumps.fetch_add(1, std::memory_order_relaxed); }
    void WaitForInput(double seconds) override
    {
        // Nothing can arrive from another thread, so this is only a wait for the next timer.
        sWaits.fetch_add(1, std::memory_order_relaxed);
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    void SetCursorImage(const uint32_t*, Point) override {}
    void Beep() override {}
};

} // namespace

uint64_t HeadlessPumpCount()
{
    return sPumps.load(std::memory_order_relaxed);
}

uint64_t HeadlessWaitCount()
{
    return sWaits.load(std::memory_order_relaxed);
}

std::unique_ptr<Backend> MakeHeadlessBackend()
{
    return std::make_unique<HeadlessBackend>();
}

} // namespace platform::toolbox
