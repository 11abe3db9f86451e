/*
 * Hands scrub snippets from the main thread to the audio output through one atomic byte. The main
 * thread claims the spare buffer, fills it, then publishes it; the output flips buffers when its
 * counter wraps to 0, clearing the ready bit in the same exchange.
 */
#include "editor/playback/rur_scrub_driver.h"

#include "editor/playback/playback.h"

Ptr RUR_ASIOScrubSource(int32_t blockFrames, int32_t* offset)
{
    const int32_t n = ThePlayback().scrubDriver.gASIOScrubFrames.load(std::memory_order_relaxed);
    // With 1024 frames and blocks of 256, a counter of 768 becomes 0; a length of zero also gives
    // 0, avoiding a modulo by zero.
    const int32_t counter =
        n > 0 ? (ThePlayback().scrubDriver.gScrubCounter.load(std::memory_order_relaxed) + blockFrames) % n
              : 0;
    ThePlayback().scrubDriver.gScrubCounter.store(counter, std::memory_order_relaxed);
    uint8_t state = ThePlayback().scrubDriver.gASIOScrubSwitch.load(std::memory_order_acquire);
    // Only the main thread sets the ready bit and only this thread flips the played buffer, so a
    // failed exchange means the main thread took the snippet back to rewrite it: keep playing.
    if (counter == 0 && (state & kScrubSwitchReady) &&
        ThePlayback().scrubDriver.gASIOScrubSwitch.compare_exchange_strong(
            state, uint8_t((state ^ kScrubPlaysB) & kScrubPlaysB), std::memory_order_acq_rel))
        state = uint8_t((state ^ kScrubPlaysB) & kScrubPlaysB);
    *offset = counter;
    return ((state & kScrubPlaysB) ? ThePlayback().scrubDriver.gASIOScrubBufferB
                                   : ThePlayback().scrubDriver.gASIOScrubBufferA)
        .load(std::memory_order_acquire);
}

Ptr RUR_ASIOScrubClaimSpare()
{
    uint8_t state = ThePlayback().scrubDriver.gASIOScrubSwitch.load(std::memory_order_acquire);
    // A failed exchange reloads state, so a flip by the output meanwhile changes which buffer is
    // returned below.
    while (!ThePlayback().scrubDriver.gASIOScrubSwitch.compare_exchange_weak(
        state, uint8_t(state & kScrubPlaysB), std::memory_order_acq_rel))
    {
    }
    return ((state & kScrubPlaysB) ? ThePlayback().scrubDriver.gASIOScrubBufferA
                                   : ThePlayback().scrubDriver.gASIOScrubBufferB)
        .load(std::memory_order_relaxed);
}

void RUR_ASIOScrubPublish()
{
    // Release makes the snippet's samples visible before the ready bit; the or keeps the
    // played-buffer bit.
    ThePlayback().scrubDriver.gASIOScrubSwitch.fetch_or(kScrubSwitchReady, std::memory_order_release);
}
