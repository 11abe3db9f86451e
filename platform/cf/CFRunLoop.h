#pragma once
// Core Foundation run loops and timers. Each thread has one run loop, made on first use; running it
// waits for the timers added to it in the mode being run and calls them on that thread. Timers
// repeat at their interval (a fire missed while the thread was busy is skipped, not made up) or fire
// once. A timer's callback runs on the thread of the run loop it was added to.
// Thread: any. CFRunLoopStop, CFRunLoopAddTimer, CFRunLoopRemoveTimer and CFRunLoopTimerInvalidate
// may be called from any thread; CFRunLoopRun and CFRunLoopRunInMode only on the run loop's own.

#include "CFBase.h"
#include "CFString.h"

#include <condition_variable>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace platform::cf
{
class CFRunLoopTimer;
} // namespace platform::cf

typedef void (*CFRunLoopTimerCallBack)(platform::cf::CFRunLoopTimer* timer, void* info);

struct CFRunLoopTimerContext
{
    CFIndex version;
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info); // never called here
};

namespace platform::cf
{

class CFRunLoop;

// A timer: when it fires next, how often, and which run loop and modes hold it. Every field that
// changes is guarded by the one run-loop lock.
class CFRunLoopTimer final : public CFObject
{
public:
    CFRunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval interval, CFRunLoopTimerCallBack callout,
                   const CFRunLoopTimerContext* context);
    ~CFRunLoopTimer() override;

    CFAbsoluteTime mFireDate;
    const CFTimeInterval mInterval;
    const CFRunLoopTimerCallBack mCallout;
    CFRunLoopTimerContext mContext{};
    bool mValid = true;
    bool mFiring = false; // its callback is running
    CFRunLoop* mRunLoop = nullptr;
    std::set<std::string> mModes;
};

// One thread's run loop: the timers it holds (one reference each) and its innermost run.
class CFRunLoop final : public CFObject
{
public:
    // One call of RunInMode; runs nest on the run loop's thread.
    struct Run
    {
        bool stopped = false;
        Run* outer = nullptr;
    };

    CFRunLoop() : CFObject(kRunLoopTypeID) {}
    ~CFRunLoop() override;

    // Lets go of every timer (when the thread ends, or the run loop is freed).
    void DetachAll();
    // Takes the timer out of this run loop; the caller releases the reference it returns. Called
    // with the run-loop lock held.
    CFRunLoopTimer* DetachLocked(CFRunLoopTimer* timer);
    int32_t RunInMode(const std::string& mode, CFTimeInterval seconds);

    std::vector<CFRunLoopTimer*> mTimers;
    Run* mCurrentRun = nullptr;
    std::condition_variable mWake;
};

} // namespace platform::cf

typedef platform::cf::CFRunLoop* CFRunLoopRef;
typedef platform::cf::CFRunLoopTimer* CFRunLoopTimerRef;

// The results of CFRunLoopRunInMode.
enum : int32_t
{
    kCFRunLoopRunFinished = 1,      // the mode has no timers
    kCFRunLoopRunStopped = 2,       // CFRunLoopStop
    kCFRunLoopRunTimedOut = 3,      // the time given has passed
    kCFRunLoopRunHandledSource = 4, // never: this layer has timers only, and timers are not sources
};

extern const CFStringRef kCFRunLoopDefaultMode;
// Adding a timer in the common modes adds it to every mode in the set, which is the default mode.
extern const CFStringRef kCFRunLoopCommonModes;

CFTypeID CFRunLoopGetTypeID();
CFTypeID CFRunLoopTimerGetTypeID();

// The calling thread's run loop; the caller does not own it. It lives as long as the thread.
CFRunLoopRef CFRunLoopGetCurrent();
// Runs the current thread's run loop in the default mode until it is stopped or has no timers left.
void CFRunLoopRun();
// Runs the current thread's run loop in mode for at most seconds (0: serve the due timers once).
// Calls nest: a timer's callback may run the loop again, and CFRunLoopStop ends the innermost run.
int32_t CFRunLoopRunInMode(CFStringRef mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled);
// Ends the run loop's current run (the innermost one when runs nest); does nothing when it is not
// running.
void CFRunLoopStop(CFRunLoopRef rl);

// A timer that first fires at fireDate (an absolute time) and then every interval seconds (0 or less:
// once). order and flags are unused. When context has a retain callback, the timer retains info and
// releases it when the timer is freed. The caller owns the timer.
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                       CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                       CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context);
// The run loop retains the timer while it holds it. A timer belongs to one run loop; adding it to a
// second one does nothing. An invalidated timer is never added.
void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef mode);
void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef mode);
// Stops the timer for good and takes it out of its run loop. Once this returns on the run loop's own
// thread the callback is not called again; from another thread, a callback already running finishes.
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);

namespace platform::cf
{
// Calls the due default-mode timers of the calling thread's run loop and returns without waiting.
// A plug-in has no run loop of its own in a Linux host, so every call the host makes into it serves
// the timers of the thread it was made on this way. A timer whose callback is already running on
// this thread (the host called back into the plug-in from it) is not called again meanwhile.
void ServeDueRunLoopTimers();
} // namespace platform::cf
