#include "editor/playback/rur_scrub_driver.h"

std::atomic<Ptr> gASIOScrubBufferA{nullptr}, gASIOScrubBufferB{nullptr};
int32_t gLastASIOScrubPos = -1;
std::atomic<int32_t> gScrubCounter{0};
std::atomic<int32_t> gASIOScrubFrames{0};
std::atomic<uint8_t> gASIOScrubSwitch{0};

Ptr RUR_ASIOScrubSource(int32_t blockFrames, int32_t* offset)
{
    const int32_t n = gASIOScrubFrames.load(std::memory_order_relaxed);
    const int32_t counter = n > 0 ? (gScrubCounter.load(std::memory_order_relaxed) + blockFrames) % n : 0;
    gScrubCounter.store(counter, std::memory_order_relaxed);
    uint8_t state = gASIOScrubSwitch.load(std::memory_order_acquire);
    // Only the main thread sets the ready bit and only this thread flips the played buffer, so a
    // failed exchange means the main thread took the snippet back to rewrite it: keep playing.
    if (counter == 0 && (state & kScrubSwitchReady) &&
        gASIOScrubSwitch.compare_exchange_strong(state, uint8_t((state ^ kScrubPlaysB) & kScrubPlaysB),
                                                 std::memory_order_acq_rel))
        state = uint8_t((state ^ kScrubPlaysB) & kScrubPlaysB);
    *offset = counter;
    return ((state & kScrubPlaysB) ? gASIOScrubBufferB : gASIOScrubBufferA).load(std::memory_order_acquire);
}

Ptr RUR_ASIOScrubClaimSpare()
{
    uint8_t state = gASIOScrubSwitch.load(std::memory_order_acquire);
    while (!gASIOScrubSwitch.compare_exchange_weak(state, uint8_t(state & kScrubPlaysB),
                                                   std::memory_order_acq_rel))
    {
    }
    return ((state & kScrubPlaysB) ? gASIOScrubBufferA : gASIOScrubBufferB).load(std::memory_order_relaxed);
}

void RUR_ASIOScrubPublish()
{
    gASIOScrubSwitch.fetch_or(kScrubSwitchReady, std::memory_order_release);
}
