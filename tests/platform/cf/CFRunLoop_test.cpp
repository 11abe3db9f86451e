/*
 * Checks when run loops fire timers, on which thread, and how a run ends: finished, timed out or
 * stopped. Timer callbacks report through a struct passed as their info pointer, which the test
 * reads once the run is over. Tests that run on the main test thread share its one run loop, so
 * each must take its timers off again or a later run would find something left to wait for.
 * Threaded tests hand their run loop over through a promise.
 */
#include "cf_test_support.h"
#include "platform/cf/CFDate.h"
#include "platform/cf/CFRunLoop.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using cftest::MakeString;
using cftest::Owned;

namespace
{

// What a timer's callback saw, and when it should stop its run loop.
struct Probe
{
    // Atomic because one test polls it while another thread's callback counts.
    std::atomic<int> fired{0};
    int stopAfter = 0; // stop the current run loop on this fire (0: never)
    bool invalidateOnFire = false;
    // Not atomic, so read it only on the firing thread or after joining that thread.
    std::thread::id thread;
};

void ProbeCallBack(CFRunLoopTimerRef timer, void* info)
{
    auto* probe = static_cast<Probe*>(info);
    probe->thread = std::this_thread::get_id();
    // Counts from 1, so a stopAfter of 0 never matches.
    int count = ++probe->fired;
    if (probe->invalidateOnFire)
        CFRunLoopTimerInvalidate(timer);
    if (count == probe->stopAfter)
        CFRunLoopStop(CFRunLoopGetCurrent());
}

// A delay of zero or less makes the timer due at once, and an interval of 0 makes it fire a single
// time. The caller owns the timer.
CFRunLoopTimerRef NewTimer(Probe* probe, CFTimeInterval delay, CFTimeInterval interval)
{
    // Without retain and release callbacks the timer only borrows probe, which must outlive its
    // last fire.
    CFRunLoopTimerContext context = {0, probe, nullptr, nullptr, nullptr};
    return CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + delay, interval, 0, 0, ProbeCallBack,
                                &context);
}

void NeverCalled(CFRunLoopTimerRef, void*)
{
    ADD_FAILURE() << "a timer far in the future fired";
}

// A timer a day away: it keeps a run loop from having nothing to wait for.
CFRunLoopTimerRef NewKeepAliveTimer()
{
    // 86400 seconds is one day, both for the first fire and for the interval. The caller owns the
    // timer.
    return CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 86400, 86400, 0, 0, NeverCalled,
                                nullptr);
}

} // namespace

TEST(CFRunLoop, EachThreadHasItsOwnRunLoop)
{
    CFRunLoopRef mine = CFRunLoopGetCurrent();
    EXPECT_EQ(mine, CFRunLoopGetCurrent());
    EXPECT_EQ(CFGetTypeID(mine), CFRunLoopGetTypeID());
    CFRunLoopRef theirs = nullptr;
    std::thread([&] { theirs = CFRunLoopGetCurrent(); }).join();
    // Only the addresses are compared. The other thread has ended by now, so theirs must not be
    // used for anything else.
    EXPECT_NE(theirs, mine);
}

TEST(CFRunLoop, RepeatingTimerFiresUntilStopped)
{
    Probe probe;
    probe.stopAfter = 3;
    Owned<CFRunLoopTimerRef> timer(NewTimer(&probe, 0, 0.001));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    // Returns only because the third callback stops it, as a repeating timer would otherwise keep
    // it going.
    CFRunLoopRun();
    EXPECT_EQ(probe.fired, 3);
    EXPECT_EQ(probe.thread, std::this_thread::get_id());
    CFRunLoopTimerInvalidate(timer);
    // With its only timer gone the run loop has nothing to wait for.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunFinished);
}

TEST(CFRunLoop, OneShotTimerFiresOnceAndLeavesTheRunLoop)
{
    Probe probe;
    Owned<CFRunLoopTimerRef> timer(NewTimer(&probe, 0, 0));
    // Added to the common modes but run in the default mode, which is one of them.
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
    EXPECT_EQ(CFGetRetainCount(timer), 2); // the run loop holds it
    // Finished, not timed out: firing makes a one-shot timer invalid and takes it off the run
    // loop, which then has nothing to wait for.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunFinished);
    EXPECT_EQ(probe.fired, 1);
    EXPECT_EQ(CFGetRetainCount(timer), 1);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode); // invalid: not added
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunFinished);
    EXPECT_EQ(probe.fired, 1);
}

TEST(CFRunLoop, RunInModeTimesOutAndServesOnlyThatMode)
{
    Owned<CFRunLoopTimerRef> keepAlive(NewKeepAliveTimer());
    Owned<CFStringRef> modal(MakeString("ModalMode"));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), keepAlive, modal);
    // The only timer belongs to the modal mode, so the default mode is empty and the run returns
    // at once in spite of its ten seconds.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunFinished);
    EXPECT_EQ(CFRunLoopRunInMode(modal, 0.02, false), kCFRunLoopRunTimedOut);

    Probe probe;
    // Due immediately, then again after half a second, much longer than the 0.02 s runs below, so
    // one fire is expected.
    Owned<CFRunLoopTimerRef> timer(NewTimer(&probe, 0, 0.5));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    EXPECT_EQ(CFRunLoopRunInMode(modal, 0.02, true), kCFRunLoopRunTimedOut);
    EXPECT_EQ(probe.fired, 0); // the default-mode timer waits while the loop runs in another mode
    // Even with the last argument true, a fired timer doesn't end the run early: that argument
    // concerns sources, so the result is still a timeout.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true), kCFRunLoopRunTimedOut);
    EXPECT_EQ(probe.fired, 1);

    // Removing a timer drops the run loop's reference but leaves the timer valid, hence the count
    // of 1 below.
    CFRunLoopRemoveTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    CFRunLoopRemoveTimer(CFRunLoopGetCurrent(), keepAlive, modal);
    EXPECT_EQ(CFGetRetainCount(timer), 1);
    EXPECT_EQ(CFRunLoopRunInMode(modal, 10, false), kCFRunLoopRunFinished);
}

TEST(CFRunLoop, InvalidatingInsideTheCallbackEndsTheRepeats)
{
    Probe probe;
    probe.invalidateOnFire = true;
    Owned<CFRunLoopTimerRef> timer(NewTimer(&probe, 0, 0.001));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    // With a 1 ms interval and ten seconds to run, any repeat after the invalidation would show up
    // in the count.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunFinished);
    EXPECT_EQ(probe.fired, 1);
}

TEST(CFRunLoop, TimersAddedFromAnotherThreadFireOnTheRunLoopsThread)
{
    std::promise<CFRunLoopRef> published;
    std::thread::id runner;
    Probe probe;
    probe.stopAfter = 2;
    std::thread thread(
        [&]
        {
            runner = std::this_thread::get_id();
            // Without a timer to wait for, the run could return before the other thread has added
            // its own.
            Owned<CFRunLoopTimerRef> keepAlive(NewKeepAliveTimer());
            CFRunLoopAddTimer(CFRunLoopGetCurrent(), keepAlive, kCFRunLoopDefaultMode);
            // Published only after the keep-alive timer is in place, so the receiver gets a run
            // loop that will stay running.
            published.set_value(CFRunLoopGetCurrent());
            CFRunLoopRun();
            CFRunLoopTimerInvalidate(keepAlive);
        });
    CFRunLoopRef other = published.get_future().get();
    Owned<CFRunLoopTimerRef> timer(NewTimer(&probe, 0.005, 0.005));
    // The loop may already be asleep until the keep-alive timer a day away, so adding a nearer
    // timer has to wake it.
    CFRunLoopAddTimer(other, timer, kCFRunLoopDefaultMode);
    // Returns once the second fire has stopped the run. It also makes runner and probe.thread
    // readable here without a race.
    thread.join();
    EXPECT_EQ(probe.fired, 2);
    EXPECT_EQ(probe.thread, runner);
    CFRunLoopTimerInvalidate(timer);
}

TEST(CFRunLoop, StopFromAnotherThreadEndsTheRun)
{
    std::promise<CFRunLoopRef> published;
    Probe probe; // fires every millisecond, so the run is surely under way when it is stopped
    std::atomic<bool> returned{false};
    std::thread thread(
        [&]
        {
            Owned<CFRunLoopTimerRef> timer(NewTimer(&probe, 0, 0.001));
            CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
            published.set_value(CFRunLoopGetCurrent());
            CFRunLoopRun();
            returned = true;
            CFRunLoopTimerInvalidate(timer);
        });
    CFRunLoopRef other = published.get_future().get();
    // A second fire shows that the loop is repeating inside its run, so the stop can't arrive
    // before the run has started.
    while (probe.fired < 2)
        std::this_thread::yield();
    CFRunLoopStop(other);
    thread.join();
    EXPECT_TRUE(returned);
}

TEST(CFRunLoop, StopEndsOnlyTheInnermostRun)
{
    struct Nest
    {
        int inner = 0;
        int32_t innerResult = 0;
    } nest;
    // The lambdas capture nothing, as they have to convert to plain function pointers. Their state
    // travels through info.
    auto outerCallBack = [](CFRunLoopTimerRef timer, void* info)
    {
        auto* n = static_cast<Nest*>(info);
        CFRunLoopTimerInvalidate(timer);
        // The inner run is stopped by its own timer; the outer run goes on until stopped itself.
        auto innerCallBack = [](CFRunLoopTimerRef t, void* i)
        {
            ++static_cast<Nest*>(i)->inner;
            CFRunLoopTimerInvalidate(t);
            CFRunLoopStop(CFRunLoopGetCurrent());
        };
        CFRunLoopTimerContext context = {0, n, nullptr, nullptr, nullptr};
        Owned<CFRunLoopTimerRef> inner(
            CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent(), 0.001, 0, 0, innerCallBack, &context));
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), inner, kCFRunLoopDefaultMode);
        // Runs the same loop again from within a callback. The keep-alive timer is in this mode
        // too, so the run can't end for lack of timers and a stopped result must come from the
        // inner callback.
        n->innerResult = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false);
        // The earlier stop was used up by the inner run, so the outer one needs its own.
        CFRunLoopStop(CFRunLoopGetCurrent());
    };
    CFRunLoopTimerContext context = {0, &nest, nullptr, nullptr, nullptr};
    Owned<CFRunLoopTimerRef> outer(
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent(), 0, 0, 0, outerCallBack, &context));
    Owned<CFRunLoopTimerRef> keepAlive(NewKeepAliveTimer());
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), keepAlive, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), outer, kCFRunLoopDefaultMode);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunStopped);
    EXPECT_EQ(nest.inner, 1);
    EXPECT_EQ(nest.innerResult, kCFRunLoopRunStopped);
    CFRunLoopTimerInvalidate(keepAlive);
}

TEST(CFRunLoop, ServingDueTimersNeverWaits)
{
    Probe due;
    Probe later;
    // Due a second ago with an interval of 0.1 s, so about ten fires have been missed.
    Owned<CFRunLoopTimerRef> dueTimer(NewTimer(&due, -1.0, 0.1));
    Owned<CFRunLoopTimerRef> laterTimer(NewTimer(&later, 3600, 0));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), dueTimer, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), laterTimer, kCFRunLoopDefaultMode);
    platform::cf::ServeDueRunLoopTimers();
    EXPECT_EQ(due.fired, 1); // a repeating timer late by many intervals fires once, not once per interval
    EXPECT_EQ(later.fired, 0);
    platform::cf::ServeDueRunLoopTimers();
    EXPECT_EQ(due.fired, 1); // not due again for 0.1 s
    CFRunLoopTimerInvalidate(dueTimer);
    CFRunLoopTimerInvalidate(laterTimer);
}

TEST(CFRunLoop, ServingFromInsideACallbackDoesNotCallTheSameTimerAgain)
{
    struct Reentry
    {
        int calls = 0;
    } reentry;
    auto callBack = [](CFRunLoopTimerRef, void* info)
    {
        // Serves again only from the first call. If the timer were called again, the count would
        // reach 2 and the test would fail instead of recursing without end.
        if (++static_cast<Reentry*>(info)->calls == 1)
            platform::cf::ServeDueRunLoopTimers();
    };
    CFRunLoopTimerContext context = {0, &reentry, nullptr, nullptr, nullptr};
    // With an interval of a microsecond the timer is practically due again while its callback is
    // still running, so lateness alone would not hold back a second call.
    Owned<CFRunLoopTimerRef> timer(
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() - 1, 0.000001, 0, 0, callBack, &context));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    platform::cf::ServeDueRunLoopTimers();
    EXPECT_EQ(reentry.calls, 1);
    CFRunLoopTimerInvalidate(timer);
}

TEST(CFRunLoop, TimerRetainsItsInfoWhenAskedAndReleasesItWhenFreed)
{
    // Static so that the lambdas can reach it without capturing, which would stop them from
    // converting to function pointers.
    static std::atomic<int> references{0};
    auto retain = [](const void* info) -> const void*
    {
        ++references;
        return info;
    };
    auto release = [](const void*) { --references; };
    CFRunLoopTimerContext context = {0, &references, retain, release, nullptr};
    // Time 0 is the start of 2001, so the timer is long overdue, but nothing here runs or serves
    // the loop and NeverCalled stays uncalled.
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(nullptr, 0, 0, 0, 0, NeverCalled, &context);
    EXPECT_EQ(references, 1);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    CFRelease(timer);
    EXPECT_EQ(references, 1); // the run loop still holds the timer
    // The pointer is still usable only through the run loop's reference. Invalidating drops that
    // last one, which frees the timer and releases its info.
    CFRunLoopTimerInvalidate(timer);
    EXPECT_EQ(references, 0);
}

TEST(CFRunLoop, TimersOfAnEndedThreadAreReleased)
{
    Probe probe;
    CFRunLoopTimerRef timer = NewTimer(&probe, 3600, 0);
    // The run loop goes away with its thread and must give up its reference to the timer, leaving
    // only ours.
    std::thread([&] { CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode); }).join();
    EXPECT_EQ(CFGetRetainCount(timer), 1);
    CFRelease(timer);
}
