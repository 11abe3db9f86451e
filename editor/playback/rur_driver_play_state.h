#pragma once
// The driver play engine's state, a part of the one Playback object (playback.h), apart from
// rur_driver_play.h so that the files that hold the object need not take in the concern's routines.

#include <atomic>
#include <cstdint>
#include <optional>
#include <semaphore.h>
#include <thread>

// The deferred task: a thread woken through a semaphore (posting never blocks the audio thread).
struct DeferredTask
{
    sem_t wake{};
    std::optional<std::thread> thread; // engaged while the task runs
    std::atomic<bool> running{false};
    std::atomic<int32_t> half{0};
};

// This concern's state, a part of the one Playback object (playback.h).
struct DriverPlayState
{
    std::atomic<int32_t> gASIOWhichBuffer{0}; // the half the last idle switch was asked to fill
    std::atomic<uint8_t> gInASIOInterrupt{0};
    std::atomic<uint8_t> gASIOStarting{0};
    std::atomic<int64_t> gASIOStartTime{0};  // the driver's sample position at the start of play
    std::atomic<double> gASIOLastTime{-1.0}; // seconds
    std::atomic<uint32_t> gASIOLastTick{0};
    std::atomic<uint8_t> gASIOScrub{0};
    // The play rate: 1 or -1 (the direction) from each start of play on the driver, the rate over the base
    // rate during a tape-style scrub, the saved sample rate from start-up. At 0.06 or less either way the
    // play position stands still. Thread: written on the main thread, read by the buffer switch.
    float gRate = 44100.0f;
    // The switches of a play that had nothing ready to play (the refill of the buffer due was not done):
    // each sent silence and held the position. Counts on from launch. Thread: any.
    std::atomic<uint32_t> gASIOLateSwitches{0};
    // A start hands its first block to the audio thread rather than writing it into the driver's buffer
    // from the main thread: a main thread held up there (a loaded machine) would write the block after the
    // driver had played that half, and an idle switch working meanwhile would move the position on. The
    // first playing switch takes the position from here and sends the block faded in.
    std::atomic<bool> sFirstBlock{false};
    std::atomic<int32_t> sStartPosition{0};
    // A boundary whose refill the buffer callback could not ask for (it found the refill thread or the main
    // thread inside): the flip and the request are made at the next switch, before anything plays.
    std::atomic<bool> sBoundaryPending{false};
    DeferredTask sDeferred;
};
