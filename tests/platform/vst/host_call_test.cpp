// A thread that never runs its run loop but keeps calling into the plug-in still gets its run-loop
// timers served, one call at a time.

#include "platform/cf/CFDate.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/vst/host_call.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(HostCallScope, ServesTheCallingThreadsDueTimers)
{
    std::atomic<int> fired{0};
    std::thread host(
        [&]
        {
            CFRunLoopTimerContext context = {0, &fired, nullptr, nullptr, nullptr};
            CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
                nullptr, CFAbsoluteTimeGetCurrent(), 0.01, 0, 0,
                [](CFRunLoopTimerRef, void* info) { static_cast<std::atomic<int>*>(info)->fetch_add(1); },
                &context);
            CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
            // Calls only: no run loop is ever run on this thread.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (fired < 3 && std::chrono::steady_clock::now() < end)
            {
                platform::vst::HostCallScope call;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            CFRunLoopTimerInvalidate(timer);
            CFRelease(reinterpret_cast<CFTypeRef>(timer));
        });
    host.join();
    EXPECT_GE(fired, 3);

    // Another thread's calls do not serve this thread's timers.
    std::atomic<int> elsewhere{0};
    CFRunLoopTimerContext context = {0, &elsewhere, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent(), 0.01, 0, 0,
        [](CFRunLoopTimerRef, void* info) { static_cast<std::atomic<int>*>(info)->fetch_add(1); }, &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    std::thread other(
        []
        {
            for (int i = 0; i < 5; i++)
            {
                platform::vst::HostCallScope call;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    other.join();
    EXPECT_EQ(elsewhere, 0);
    CFRunLoopTimerInvalidate(timer);
    CFRelease(reinterpret_cast<CFTypeRef>(timer));
}
