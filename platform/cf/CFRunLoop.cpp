/*
 * Runs timers on the thread that owns them, by means of a mutex, a condition variable and a list
 * of timers per run loop. RunInMode is the core: each pass picks the earliest due timer of its
 * mode, calls it with the lock released, and otherwise sleeps until the next fire date, the
 * deadline or a notification. The C functions change timers and run loops under the same lock and
 * wake the sleeper. References are dropped only after the lock is let go, because freeing a timer
 * runs its context's release callback.
 */
#include "CFRunLoop.h"

#include "CFDate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

const CFStringRef kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFStringRef kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

namespace platform::cf
{

namespace
{
// One lock for every run loop and timer: adding, removing, invalidating and stopping come from any
// thread, and a timer moves between the states of its run loop. Callbacks run without it.
std::mutex sRunLoopMutex;

const std::string kDefaultMode = "kCFRunLoopDefaultMode";

// The mode a timer is stored under; the common modes are the default mode here.
std::string ModeName(CFStringRef mode)
{
    // A null mode becomes whatever name ToUTF8 gives for null, the empty one, which the default
    // mode does not match.
    std::string name = ToUTF8(mode);
    return name == "kCFRunLoopCommonModes" ? kDefaultMode : name;
}
} // namespace

CFRunLoopTimer::CFRunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval interval,
                               CFRunLoopTimerCallBack callout, const CFRunLoopTimerContext* context)
    : CFObject(kRunLoopTimerTypeID), mFireDate(fireDate), mInterval(interval), mCallout(callout)
{
    // Without a context mContext keeps its zeroed fields, so the callback gets a null info and
    // nothing is retained or released.
    if (context)
        mContext = *context;
    // What retain returns replaces info, so the callback and the release in the destructor see
    // that pointer, not the one passed in.
    if (mContext.retain && mContext.info)
        mContext.info = const_cast<void*>(mContext.retain(mContext.info));
}

CFRunLoopTimer::~CFRunLoopTimer()
{
    if (mContext.release && mContext.info)
        mContext.release(mContext.info);
}

CFRunLoop::~CFRunLoop()
{
    DetachAll();
}

void CFRunLoop::DetachAll()
{
    std::vector<CFRunLoopTimer*> timers;
    {
        std::lock_guard lock(sRunLoopMutex);
        // Emptying the list under the lock hands its references to this function. They are
        // released after the block, since a context's release callback may call a function here
        // that takes the same non-recursive mutex.
        timers.swap(mTimers);
        for (CFRunLoopTimer* timer : timers)
        {
            timer->mRunLoop = nullptr;
            timer->mModes.clear();
        }
    }
    for (CFRunLoopTimer* timer : timers)
        CFRelease(timer);
}

CFRunLoopTimer* CFRunLoop::DetachLocked(CFRunLoopTimer* timer)
{
    // Null means the timer was not held here, so there is no reference to release. Otherwise the
    // run loop's own reference passes to the caller, who must release it after unlocking.
    auto it = std::find(mTimers.begin(), mTimers.end(), timer);
    if (it == mTimers.end())
        return nullptr;
    mTimers.erase(it);
    timer->mRunLoop = nullptr;
    timer->mModes.clear();
    // A sleeping run looks at its timers again: if the last one of its mode has gone, it finishes
    // instead of waiting for the deadline.
    mWake.notify_all();
    return timer;
}

int32_t CFRunLoop::RunInMode(const std::string& mode, CFTimeInterval seconds)
{
    using Clock = std::chrono::steady_clock;
    // Beyond about 30 years the wait is for ever; this also keeps the time point from overflowing.
    constexpr double kForever = 1.0e9;
    // NaN and negative times become 0, and the 1.0e10 that CFRunLoopRun passes becomes 1.0e9.
    Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, kForever)));
    std::unique_lock lock(sRunLoopMutex);
    Run run;
    std::vector<CFRunLoopTimer*> fired; // after the time is up; compared by address only
    // Run lives on this stack frame and is linked to the one around it. The outer run must be put
    // back before returning, or CFRunLoopStop would write to a dead frame.
    run.outer = mCurrentRun;
    mCurrentRun = &run;
    int32_t result;
    for (;;)
    {
        // Tested before looking for timers, so a stop made in a callback takes effect before
        // another timer is called.
        if (run.stopped)
        {
            result = kCFRunLoopRunStopped;
            break;
        }
        // The timer due first, and when the next one is due.
        CFRunLoopTimer* due = nullptr;
        bool any = false;
        CFAbsoluteTime next = INFINITY;
        CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
        // Once the time is up, each due timer still gets its one call, but no more: a timer faster
        // than its own callback must not hold the run (or a serving of due timers) for ever.
        bool timeIsUp = Clock::now() >= deadline;
        for (CFRunLoopTimer* timer : mTimers)
        {
            if (!timer->mValid || !timer->mModes.count(mode))
                continue;
            // Set before the mFiring test, so a nested run whose only timer is the one now firing
            // waits for its deadline rather than finishing at once.
            any = true;
            // A skipped timer is left out of next too. Otherwise a nested run would wake at its
            // fire date with nothing to call, again and again.
            if (timer->mFiring || (timeIsUp && std::find(fired.begin(), fired.end(), timer) != fired.end()))
                continue;
            if (timer->mFireDate <= now && (!due || timer->mFireDate < due->mFireDate))
                due = timer;
            next = std::min(next, timer->mFireDate);
        }
        if (!any)
        {
            result = kCFRunLoopRunFinished;
            break;
        }
        if (due)
        {
            CFRunLoopTimer* released = nullptr;
            if (due->mInterval > 0)
            {
                // Skip the fires that passed while the thread was busy: the next one is in the future.
                double behind = std::floor((now - due->mFireDate) / due->mInterval) + 1.0;
                // With a fire date of 10, an interval of 2 and now at 15, behind is floor(2.5) + 1
                // = 3 and the new date is 16. A timer due exactly now moves on by one interval.
                due->mFireDate += behind * due->mInterval;
            }
            else
            {
                // A timer that fires once is invalid and detached before its callback runs, so the
                // callback cannot add it again.
                due->mValid = false;
                released = DetachLocked(due);
            }
            // Keeps the timer alive through its callback, which may invalidate it and so drop the
            // run loop's reference.
            due->Retain();
            due->mFiring = true;
            if (timeIsUp)
                fired.push_back(due);
            // The callback may add, remove or stop timers, or run the loop again, and each of
            // these takes the lock.
            lock.unlock();
            if (due->mCallout)
                due->mCallout(due, due->mContext.info);
            lock.lock();
            due->mFiring = false;
            lock.unlock();
            CFRelease(due);
            if (released)
                CFRelease(released);
            lock.lock();
            // The lock was open, so the list, the stop flag and the time may all have changed; the
            // search starts afresh.
            continue;
        }
        Clock::time_point wake = deadline;
        if (std::isfinite(next))
        {
            // Fire dates and the steady clock have different origins, so only the time left is
            // carried from one to the other.
            double wait = std::clamp(next - now, 0.0, kForever);
            wake = std::min(wake, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(wait)));
        }
        // Reached only when no timer can be called, which is why a run of 0 seconds still serves
        // the due ones.
        if (timeIsUp || Clock::now() >= deadline)
        {
            result = kCFRunLoopRunTimedOut;
            break;
        }
        mWake.wait_until(lock, wake);
    }
    mCurrentRun = run.outer;
    return result;
}

namespace
{

// Owns the thread's run loop and lets go of its timers when the thread ends.
struct ThreadRunLoop
{
    CFRunLoop* runLoop = nullptr;
    ~ThreadRunLoop()
    {
        if (runLoop)
        {
            // Detached explicitly because someone else may still hold a reference to the run loop,
            // and then CFRelease would not free it or its timers.
            runLoop->DetachAll();
            CFRelease(runLoop);
        }
    }
};

thread_local ThreadRunLoop tThreadRunLoop;

} // namespace

void ServeDueRunLoopTimers()
{
    CFRunLoopGetCurrent()->RunInMode(kDefaultMode, 0.0);
}

} // namespace platform::cf

using platform::cf::CFRunLoop;
using platform::cf::CFRunLoopTimer;

CFTypeID CFRunLoopGetTypeID()
{
    return platform::cf::kRunLoopTypeID;
}
CFTypeID CFRunLoopTimerGetTypeID()
{
    return platform::cf::kRunLoopTimerTypeID;
}

CFRunLoopRef CFRunLoopGetCurrent()
{
    auto& holder = platform::cf::tThreadRunLoop;
    if (!holder.runLoop)
        holder.runLoop = new CFRunLoop();
    return holder.runLoop;
}

void CFRunLoopRun()
{
    CFRunLoopRef runLoop = CFRunLoopGetCurrent();
    int32_t result;
    // A time-out only means that the clamped wait has passed, so the loop runs again.
    do
        result = runLoop->RunInMode(platform::cf::kDefaultMode, 1.0e10);
    while (result != kCFRunLoopRunStopped && result != kCFRunLoopRunFinished);
}

int32_t CFRunLoopRunInMode(CFStringRef mode, CFTimeInterval seconds, Boolean)
{
    return CFRunLoopGetCurrent()->RunInMode(platform::cf::ModeName(mode), seconds);
}

void CFRunLoopStop(CFRunLoopRef rl)
{
    if (!rl)
        return;
    std::lock_guard lock(platform::cf::sRunLoopMutex);
    if (rl->mCurrentRun)
    {
        // Marks the innermost run alone; the runs around it carry on when it returns.
        rl->mCurrentRun->stopped = true;
        rl->mWake.notify_all();
    }
}

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                       CFOptionFlags, CFIndex, CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context)
{
    return new CFRunLoopTimer(fireDate, interval, callout, context);
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef mode)
{
    if (!rl || !timer || !mode)
        return;
    std::string name = platform::cf::ModeName(mode);
    std::lock_guard lock(platform::cf::sRunLoopMutex);
    if (!timer->mValid || (timer->mRunLoop && timer->mRunLoop != rl))
        return;
    // One reference covers the timer however many modes it is in. Adding it again to the same run
    // loop only adds the mode.
    if (!timer->mRunLoop)
    {
        timer->Retain();
        timer->mRunLoop = rl;
        rl->mTimers.push_back(timer);
    }
    timer->mModes.insert(name);
    rl->mWake.notify_all();
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef mode)
{
    if (!rl || !timer || !mode)
        return;
    std::string name = platform::cf::ModeName(mode);
    CFRunLoopTimer* released = nullptr;
    {
        std::lock_guard lock(platform::cf::sRunLoopMutex);
        if (timer->mRunLoop != rl)
            return;
        timer->mModes.erase(name);
        // The timer stays in the run loop, with its reference, until its last mode is removed.
        if (timer->mModes.empty())
            released = rl->DetachLocked(timer);
    }
    if (released)
        CFRelease(released);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer)
{
    if (!timer)
        return;
    CFRunLoopTimer* released = nullptr;
    {
        std::lock_guard lock(platform::cf::sRunLoopMutex);
        // Set even when no run loop holds the timer, so that CFRunLoopAddTimer refuses it later.
        timer->mValid = false;
        if (timer->mRunLoop)
            released = timer->mRunLoop->DetachLocked(timer);
    }
    if (released)
        CFRelease(released);
}
